// The form's History dialog: the sets the backup folder keeps, their differences, and a
// version compared with the controller or restored to it; and the incomplete backups tidied
// away.
#include "form/Form.h"

#include "form/FormTexts.h"
#include "form/IncompleteBackups.h"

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

// ---- Tidying the incomplete backups away ---------------------------------------------------

void Form::MnuTidy_Click() {
    // The folder as it is now; the answer applies to it, whatever the list shows by then.
    const std::filesystem::path folder = m_folder;
    std::vector<IncompleteBackup> found = listIncompleteBackups(folder);
    if (found.empty()) {
        m_view.showMessage(formtexts::kNoIncompleteBackups);
        return;
    }
    std::vector<TidyRow> rows;
    rows.reserve(found.size());
    for (const IncompleteBackup& b : found)
        rows.push_back({b.name, b.sections, b.made});
    m_view.askTidy(rows, [self = std::weak_ptr<Form*>(m_self), folder,
                          found = std::move(found)](std::optional<std::vector<int>> ticked) {
        const auto alive = self.lock();
        if (!alive || !ticked || ticked->empty())
            return;
        std::vector<IncompleteBackup> chosen;
        for (const int i : *ticked) {
            if (i >= 0 && static_cast<std::size_t>(i) < found.size())
                chosen.push_back(found[static_cast<std::size_t>(i)]);
        }
        (**alive).m_view.showMessage(tidySummary(tidyIncompleteBackups(folder, chosen)));
    });
}
