/*
 * Turns the form's requests, which name controls by Control and carry std::string text, into
 * changes on FrmMain's widgets, reaching its private members as a friend. Every message, question
 * and file dialog goes through the window's Dialogs object. ask, chooseSaveFile, chooseOpenFile
 * and askNetworkPort call their callback before they return. askTidy and showHistory open a dialog
 * and hand the callbacks to it. post moves a call onto the window's thread through its event
 * queue.
 */
#include "app/FrmMainView.h"

#include "app/BatchWindow.h"
#include "app/Dialogs.h"
#include "app/FolderName.h"
#include "app/FrmMain.h"
#include "app/HistoryDialog.h"
#include "app/Layout.h"
#include "app/PanelFrame.h"
#include "app/QtText.h"
#include "app/StatusDetails.h"
#include "app/StatusLabel.h"
#include "app/TidyDialog.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QRadioButton>
#include <QTimer>

namespace {

// Maps the form's BoxIcon to the QMessageBox icon the dialog shows.
QMessageBox::Icon boxIcon(BoxIcon icon) {
    switch (icon) {
        case BoxIcon::None:
            return QMessageBox::NoIcon;
        case BoxIcon::Question:
            return QMessageBox::Question;
        case BoxIcon::Critical:
            return QMessageBox::Critical;
    }
    // Only a value outside the three cases gets here, and it shows no icon.
    return QMessageBox::NoIcon;
}

}  // namespace

void FrmMainView::post(std::function<void()> call) {
    // Queued on the window, so a call still waiting when the window goes is dropped with it.
    QMetaObject::invokeMethod(&m_window, std::move(call), Qt::QueuedConnection);
}

void FrmMainView::setStatus(const std::string& text, StatusTone tone) {
    QPalette palette = m_window.LblStatus->palette();
    // Alert is red; any other tone uses the window's own text colour, which clears the red of an
    // earlier alert.
    palette.setColor(QPalette::WindowText, tone == StatusTone::Alert
                                               ? QColor(255, 0, 0)
                                               : m_window.palette().color(QPalette::WindowText));
    m_window.LblStatus->setPalette(palette);
    m_window.LblStatus->setText(qtext(text));
}

StatusBox FrmMainView::statusBox() const {
    return m_window.LblStatus->box();
}

// The flag is not read; the whole text becomes the tooltip.
void FrmMainView::setStatusTip(const std::string& text, bool) {
    m_window.LblStatus->setToolTip(qtext(text));
}

// A new details window is made on each call, with the main window as its Qt parent.
void FrmMainView::showStatusDetails(const std::string& text) {
    (new StatusDetails(&m_window, qtext(text)))->open();
}

void FrmMainView::showRestoreNotice(const std::string& text) {
    QLabel* notice = m_window.LblRestoreNotice;
    notice->setText(qtext(text));
    // An empty text hides the notice, and the fixed height below then leaves out the strip.
    notice->setVisible(!text.empty());
    // The window follows its client area's fixed size.
    m_window.named("")->setFixedSize(twipsToPixels(
        kMainClientWidth, kMainClientHeight + (text.empty() ? 0 : kRestoreNoticeStrip)));
}

void FrmMainView::startDots(std::chrono::milliseconds interval) {
    // QTimer::start takes int milliseconds and restarts a timer that is already running.
    m_window.Timer1->start(static_cast<int>(interval.count()));
}

void FrmMainView::stopDots() {
    m_window.Timer1->stop();
}

void FrmMainView::setEnabled(Control control, bool enabled) {
    // control() may give a widget or a menu action; anything else, or null, is ignored.
    QObject* object = m_window.control(control);
    if (auto* widget = qobject_cast<QWidget*>(object))
        widget->setEnabled(enabled);
    else if (auto* action = qobject_cast<QAction*>(object))
        action->setEnabled(enabled);
}

void FrmMainView::setChecked(Control control, bool checked) {
    QObject* object = m_window.control(control);
    // Only radio buttons and actions take a check; other controls are left as they are.
    if (auto* option = qobject_cast<QRadioButton*>(object))
        option->setChecked(checked);
    else if (auto* action = qobject_cast<QAction*>(object))
        action->setChecked(checked);
}

void FrmMainView::focus(Control control) {
    if (auto* widget = qobject_cast<QWidget*>(m_window.control(control)))
        widget->setFocus(Qt::OtherFocusReason);
}

void FrmMainView::setText(Control control, const std::string& text) {
    // The window's caption is handled before the control lookup.
    if (control == Control::FrmMain) {
        m_window.setWindowTitle(qtext(text));
        return;
    }
    QObject* object = m_window.control(control);
    if (control == Control::LblBackupFolder) {
        // One line: a long path loses its middle, and shows whole as the tooltip.
        QLabel* label = m_window.LblBackupFolder;
        label->setToolTip(qtext(text));
        // Elided to the label's current width; for example, a long path can show as its start, an
        // ellipsis and its last folder.
        label->setText(
            label->fontMetrics().elidedText(qtext(text), Qt::ElideMiddle, label->width()));
        return;
    }
    // Any other control gets no text.
    if (auto* box = qobject_cast<QLineEdit*>(object))
        box->setText(qtext(text));
    else if (auto* label = qobject_cast<QLabel*>(object))
        label->setText(qtext(text));
}

void FrmMainView::showPanel(Control panel) {
    // The other two panels are hidden first. A Control that is none of the three hides all of
    // them.
    for (PanelFrame* frame :
         {m_window.FrameRecipeInfo, m_window.FrameRecNum, m_window.FrameFullInfo}) {
        if (frame != m_window.control(panel))
            frame->hide();
    }
    if (auto* shown = qobject_cast<QWidget*>(m_window.control(panel)))
        shown->show();
}

void FrmMainView::showPortMenu(const PortMenu& items) {
    // Item i fills MnuCom[i], so the list must not be longer than MnuCom. Entries past the list
    // keep their earlier text and state.
    for (std::size_t i = 0; i < items.size(); ++i) {
        QAction* item = m_window.MnuCom[static_cast<qsizetype>(i)];
        item->setText(qtext(items[i].caption));
        item->setEnabled(items[i].enabled);
        item->setChecked(items[i].checked);
    }
}

void FrmMainView::showMessage(const std::string& text) {
    m_window.m_dialogs->inform(&m_window, qtext(text));
}

void FrmMainView::ask(const Question& question, std::function<void(bool ok)> answered) {
    // Cancel is the default button, and question.id is what withdraw later uses to take this box
    // away.
    const Dialogs::Message box{qtext(question.text), QMessageBox::Ok | QMessageBox::Cancel,
                               boxIcon(question.icon), QMessageBox::Cancel, question.id};
    // Only Ok counts as yes. Cancel, or closing the box, answers false.
    answered(m_window.m_dialogs->show(&m_window, box) == QMessageBox::Ok);
}

void FrmMainView::withdraw(int questionId) {
    m_window.m_dialogs->withdraw(questionId);
}

void FrmMainView::chooseSaveFile(const SaveFileRequest& request,
                                 std::function<void(const std::filesystem::path& file)> chosen) {
    const QString file =
        m_window.m_dialogs->saveFileName(&m_window, textFromPath(request.folder),
                                         qtext(request.defaultName), qtext(request.filterText));
    // A cancelled dialog gives an empty name, which is passed on as an empty path.
    chosen(file.isEmpty() ? std::filesystem::path() : pathFromText(file));
}

// One line per section or recipe, then the summary the status line shows.
void FrmMainView::showCompareResult(const std::vector<std::string>& lines,
                                    const std::string& summary) {
    // The lines come first, then a blank line, then the summary.
    QStringList text;
    for (const std::string& line : lines)
        text << qtext(line);
    m_window.m_dialogs->inform(
        &m_window, text.join(QLatin1Char('\n')) + QStringLiteral("\n\n") + qtext(summary));
}

void FrmMainView::askTidy(const std::vector<TidyRow>& rows,
                          std::function<void(std::optional<std::vector<int>> ticked)> chosen) {
    // chosen is not called here; the dialog calls it when the user answers.
    auto* dialog = new TidyDialog(&m_window, rows, std::move(chosen));
    dialog->open();
}

void FrmMainView::showHistory(const std::vector<HistoryRow>& rows) {
    // Each button reaches the form only while the window still has it.
    auto forward = [window = &m_window](void (Form::*handler)(int)) {
        return [window, handler](int row) {
            if (window->m_form)
                (window->m_form.get()->*handler)(row);
        };
    };
    // The buttons run, in this order, show differences, compare version and restore version, each
    // with the row it was pressed for.
    auto* dialog = new HistoryDialog(
        &m_window, rows,
        {forward(&Form::CmdShowDifferences_Click), forward(&Form::CmdCompareVersion_Click),
         forward(&Form::CmdRestoreVersion_Click)});
    dialog->open();
}

void FrmMainView::askNetworkPort(const std::string& prompt, const std::string& current,
                                 std::function<void(std::optional<std::string> typed)> answered) {
    const auto typed = m_window.m_dialogs->textLine(&m_window, qtext(prompt), qtext(current));
    // A cancelled prompt gives nullopt; typed text is handed on as UTF-8.
    answered(typed ? std::optional<std::string>(typed->toStdString()) : std::nullopt);
}

void FrmMainView::chooseOpenFile(const OpenFileRequest& request,
                                 std::function<void(const std::filesystem::path& file)> chosen) {
    const QString file = m_window.m_dialogs->openFileName(&m_window, textFromPath(request.folder),
                                                          qtext(request.filterText));
    chosen(file.isEmpty() ? std::filesystem::path() : pathFromText(file));
}

void FrmMainView::showBatches(const std::filesystem::path& file) {
    // A new, non-modal batch window opens on each call.
    auto* window = new BatchWindow(&m_window, *m_window.m_dialogs, file);
    window->show();
}

void FrmMainView::showHelp(const std::filesystem::path& file) {
    if (m_window.m_help)
        return;  // open already: neither read again nor moved
    // It has no parent and deletes itself on close, which empties the QPointer so the next call
    // builds a fresh one.
    m_window.m_help = new FrmHelp();
    m_window.m_help->Form_Load(m_window.pos(), file);
}

void FrmMainView::closeWindow() {
    // Deferred to the event loop, so the window closes only after the form's current call has
    // returned. The close still goes through closeEvent.
    QTimer::singleShot(0, &m_window, &QWidget::close);
}

// Re-emitted as the window's own signal.
void FrmMainView::startUpDone() {
    emit m_window.startUpDone();
}

void FrmMainView::transferEnded(Outcome outcome) {
    emit m_window.transferEnded(outcome);
}
