#pragma once

#include "form/Controls.h"
#include "form/HistoryPanel.h"
#include "form/StatusFit.h"
#include "port/Ports.h"
#include "report/Outcome.h"

#include <array>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// What the main window's form asks of the toolkit that draws it: the one interface a window
// (Qt, Win32) implements, and the tests' fake view. The form decides; the view only shows
// and forwards the user's clicks to the form's handlers (Form.h).
//
// Thread: the form calls every member on the window's thread, except post(), which any thread
// may call (the link thread reports through it).
//
// Text: every text the form hands over is UTF-8. The form has already decoded the bytes of
// the controller and of the files from the system's 8-bit code page, so a view converts only
// from UTF-8 (Qt: QString::fromUtf8; Win32: MultiByteToWideChar with CP_UTF8). Texts may hold
// line breaks as "\r", "\n" or "\r\n"; a view shows each as a line break. Paths are paths.
//
// Dialogs: a question and the save-as dialog report their answer through a callback, which
// the view calls exactly once, on the window's thread. A view with modal boxes (QMessageBox,
// MessageBoxW, GetSaveFileNameW) simply calls it before ask() returns; a view may also keep
// the box open and answer later (the tests' fake view does, to answer while a transfer runs).
// The form copes with both, and with its own handlers being called from inside a modal loop
// while a box is up.

// The colour of the status line's text.
enum class StatusTone {
    Alert,   // pure red (255, 0, 0): an error, a failed or stopped transfer
    Normal,  // the window's ordinary text colour: progress, success, a cancelled question
};

// The icon of a message box.
enum class BoxIcon { None, Question, Critical };

// The questions the form asks: each with OK and Cancel, Cancel the default and the escape
// button; `ok` is true only for OK.
enum class QuestionKind {
    Overwrite,     // a backup would overwrite files in the backup folder
    Restore,       // a restore is about to overwrite the controller
    StopTransfer,  // the window is being closed while a transfer runs
    StopRestore,   // the same during a Full restore, which leaves a section incomplete
    Stop,          // Stop pressed during a Full restore
};

struct Question {
    QuestionKind kind = QuestionKind::Overwrite;
    std::string text;
    BoxIcon icon = BoxIcon::Critical;
    // Given by the form when it asks, different for every question; withdraw() names it.
    int id = 0;
};

// The mix log's save-as dialog. The chosen file is appended to, so choosing an existing one
// is no overwrite and asks nothing.
struct SaveFileRequest {
    std::filesystem::path folder;  // where the dialog opens: the backup folder
    std::string defaultName;       // the name offered: "KorvaneMixLog"
    std::string filterText;        // the filter as shown: "(*.txt)"
    std::string filterPattern;     // what it matches: "*.txt"
};

// The dialog that picks a mix log file to read ("View batches…" before any download): an
// existing file only.
struct OpenFileRequest {
    std::filesystem::path folder;  // where the dialog opens: the backup folder
    std::string filterText;        // "(*.txt)"
    std::string filterPattern;     // "*.txt"
};

// One item "Com n" of the "Com Port" menu, n = index + 1.
struct PortMenuItem {
    std::string caption;  // "Com 3", or "Com 3  /dev/ttyUSB0  FT232R USB UART"
    bool enabled = false;
    bool checked = false;
};
using PortMenu = std::array<PortMenuItem, kPortCount>;

// One row of "Tidy incomplete backups…": a folder a stopped or failed backup left.
struct TidyRow {
    std::string name;      // "Incomplete backup 2026-12-17 140109"
    std::string sections;  // "1, 2, 3 (cut short)"
    std::string made;      // "2026-12-17 14:01:09"
};

class FormView {
public:
    virtual ~FormView() = default;

    // Runs `call` on the window's thread, after every call posted before it, never inside
    // post() itself (not even when post() is called on the window's thread). Qt: a queued
    // call; Win32: PostMessage with the call on the heap. A view that is being destroyed may
    // drop what it has not run yet: each call checks that its form is still there.
    virtual void post(std::function<void()> call) = 0;

    // The text of the status line (LblStatus), replacing what it showed: the status as the
    // form fitted it into the box that statusBox() measures (StatusFit.h). The view wraps it
    // within its box in the window's normal font, never smaller.
    virtual void setStatus(const std::string& text, StatusTone tone) = 0;
    // The status line's box and how the view measures text in it; a view that measures
    // nothing is given every status whole.
    virtual StatusBox statusBox() const { return {}; }
    // The whole status, as the tooltip of the status line shows it; `whole`: the line shows
    // all of it.
    virtual void setStatusTip(const std::string& text, bool whole) {
        (void)text;
        (void)whole;
    }
    // The line below the tabs that says a Full restore did not finish (red, bold, wrapped):
    // shown with `text`, or gone when `text` is empty. The window grows by kRestoreNoticeStrip
    // (FormLayout.h) while it shows, and takes that room back when it goes.
    virtual void showRestoreNotice(const std::string& text) = 0;
    // The details box: the whole status in a box of its own that can be copied from, with a
    // Copy button (to the clipboard) and Close. Opened by a click on the status line.
    virtual void showStatusDetails(const std::string& text) { (void)text; }

    // Timer1: while started, the view calls Form::Timer1_Timer() every `interval`, which adds
    // a dot to the status. Starting a started timer restarts its interval.
    virtual void startDots(std::chrono::milliseconds interval) = 0;
    virtual void stopDots() = 0;

    // Puts the keyboard focus on a control (TextNum when the recipe-number panel opens).
    virtual void focus(Control control) = 0;
    // Enables or disables a control or a menu item.
    virtual void setEnabled(Control control, bool enabled) = 0;
    // Selects an option button (OptionFull, OptionRecipe; selecting one clears the other) or
    // checks a menu item (MnuFastTransfers).
    virtual void setChecked(Control control, bool checked) = 0;
    // The text of a text box or a label that changes while the program runs (TextNum,
    // LblMixLogFile, LblBackupFolder), or the main window's caption (FrmMain).
    virtual void setText(Control control, const std::string& text) = 0;
    // Shows one of the three panels stacked on the first tab (FrameFullInfo, FrameRecNum,
    // FrameRecipeInfo) and hides the other two. At start all three are visible, FrameFullInfo
    // in front, until the first call.
    virtual void showPanel(Control panel) = 0;
    // The ten items of the "Com Port" menu: captions, enabled and checked.
    virtual void showPortMenu(const PortMenu& items) = 0;

    // A message box captioned "KorvaneUtility" with the text, an OK button and no icon. May
    // return before or after the user has closed it.
    virtual void showMessage(const std::string& text) = 0;
    // A message box captioned "KorvaneUtility" with OK and Cancel (see above).
    virtual void ask(const Question& question, std::function<void(bool ok)> answered) = 0;
    // Takes down the box of the question with `questionId` if it is up, as if Cancel had been
    // pressed (its callback is then called with false): its reason has gone while it waited.
    // Nothing happens when that box is not up. The box is found by the id it was asked with,
    // never by its text.
    virtual void withdraw(int questionId) = 0;
    // The save-as dialog; `chosen` gets the full path of the file, or an empty path after
    // Cancel.
    virtual void chooseSaveFile(const SaveFileRequest& request,
                                std::function<void(const std::filesystem::path& file)> chosen) = 0;
    // The result of "Compare with backup…": one line per section or recipe, then the summary
    // the status line shows. The Qt view shows it as a message box.
    virtual void showCompareResult(const std::vector<std::string>& lines,
                                   const std::string& summary) = 0;
    // "History…": the sets the backup folder keeps, newest first, in a dialog with "Show
    // differences", "Compare with controller" and "Restore this version…" for the selected
    // row. They call Form::CmdShowDifferences_Click, CmdCompareVersion_Click and
    // CmdRestoreVersion_Click with the row's index; the last two close the dialog first.
    virtual void showHistory(const std::vector<HistoryRow>& rows) = 0;
    // The "Network port…" dialog: the prompt, one line of text that starts as `current`, OK
    // and Cancel. `answered` gets the line as typed (UTF-8) after OK, nothing after Cancel.
    virtual void askNetworkPort(const std::string& prompt, const std::string& current,
                                std::function<void(std::optional<std::string> typed)> answered) = 0;
    // The open dialog; `chosen` gets the full path of the file, or an empty path after Cancel.
    virtual void chooseOpenFile(const OpenFileRequest& request,
                                std::function<void(const std::filesystem::path& file)> chosen) = 0;
    // "View batches…": a window of its own over a BatchView (BatchView.h) of `file`, which
    // reads the file on its own thread; the main window stays usable meanwhile. Each call
    // opens another such window.
    virtual void showBatches(const std::filesystem::path& file) = 0;
    // The help window on `file` (help.txt), read-only. If it is open already it stays as it
    // is: neither read again nor moved.
    virtual void showHelp(const std::filesystem::path& file) = 0;
    // "Tidy incomplete backups…": the rows, each with a box to tick (none ticked at first),
    // OK and Cancel. `chosen` gets the indices of the rows ticked after OK, nothing after
    // Cancel.
    virtual void askTidy(const std::vector<TidyRow>& rows,
                         std::function<void(std::optional<std::vector<int>> ticked)> chosen) = 0;
    // Closes the main window. The form asks this once a transfer that was stopped for a close
    // has ended; the view closes as if the user closed it, and Form_QueryUnload() then says yes.
    virtual void closeWindow() = 0;

    // Notices for those who watch the window (tests, a UI test's probe); nothing to do by
    // default. The port has been chosen (or none found) and the menu shows it:
    virtual void startUpDone() {}
    // A transfer has ended and the controls are usable again:
    virtual void transferEnded(Outcome outcome) { (void)outcome; }
};
