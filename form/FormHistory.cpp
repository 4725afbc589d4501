// The form's History dialog: the sets the backup folder keeps, their differences, and a
// version compared with the controller or restored to it.
#include "Form.h"

#include "FormTexts.h"

void Form::MnuHistory_Click() {
    m_history.load(m_folder);
    if (m_history.rows().empty()) {
        m_view.showMessage(formtexts::kNoHistory);
        return;
    }
    m_view.showHistory(m_history.rows());
}

void Form::CmdShowDifferences_Click(int index) {
    if (const auto shown = m_history.differences(index))
        m_view.showCompareResult(shown->lines, shown->summary);
    else if (m_history.folderOf(index))
        m_view.showMessage(formtexts::kNothingToCompare);
}

void Form::CmdCompareVersion_Click(int index) {
    const auto folder = m_history.folderOf(index);
    // Nothing starts while another exchange runs, as for the menu's own comparison.
    if (!folder || m_activity != Activity::Idle)
        return;
    showStatus({}, StatusTone::Normal);
    runTransfer(m_setup.jobs.compareFull, false, Purpose::Other, *folder);
}

void Form::CmdRestoreVersion_Click(int index) {
    const auto folder = m_history.folderOf(index);
    if (!folder || m_activity != Activity::Idle)
        return;
    showStatus({}, StatusTone::Normal);
    m_view.setEnabled(Control::CmdRestore, false);
    m_view.setEnabled(Control::CmdBackUp, false);
    // A restore as the button's: its final status names the folder, here the version's.
    runTransfer(m_setup.jobs.fullRestore, true, Purpose::Restore, *folder);
}
