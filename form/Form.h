#pragma once

#include "form/Controls.h"
#include "form/FormView.h"
#include "form/HistoryPanel.h"
#include "form/LinkView.h"
#include "form/TransferJobs.h"
#include "port/PortChoice.h"
#include "port/Ports.h"
#include "port/Timing.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class LinkThread;
class LinkWork;
struct PortReport;
struct ComChoice;
struct NetworkChoice;

// What the main window is built with. The programs take the defaults; tests put in their own
// transfers, help files and waits.
struct FormSetup {
    std::filesystem::path configPath;  // empty: config.ini where the program keeps it
    Timing timing = Timing::production();
    TransferJobs jobs = realTransferJobs();
    // Where help.txt is looked for, in order; empty: defaultHelpFiles(programFolder()).
    std::vector<std::filesystem::path> helpFiles;
    std::function<void()> beforeProbe;  // tests: runs on the link thread before discovery
};

// The main window without a toolkit: the mode and which panel shows, which controls are
// enabled, the status line and its dots, the recipe number, the questions, the backup folder,
// the port menu and the transfers. A view (FormView) draws it and calls the handlers below,
// named after the control and the event as the window names them.
//
// Thread: everything here runs on the window's thread, the one the view calls from. The form
// owns the link thread, which owns the port: discovery, port changes and every transfer run
// there one after the other, and report back through FormView::post(). While any of those
// runs, every control that would start a second exchange or change the port is disabled
// (Back-Up, Restore, Download, the recipe panel's OK, Compare with backup…, the Com Port
// items); the folder chooser, the mode options, the tabs, Options and Help stay usable. A
// transfer is given the backup folder when it starts and works in it to its end, while
// LblBackupFolder shows that folder; a folder chosen meanwhile is the next run's.
//
// Use, in a view:
//   1. Construct the Form with the view (it calls nothing of the view yet).
//   2. Build the controls: captions from caption() and tabCaption(), places and fonts from
//      FormLayout.h; all three panels visible with FrameFullInfo in front, "Full" selected.
//   3. Call DirBackup_Change() with the folder list's first folder (the working folder), then
//      Form_Load().
//   4. Size, centre, caption (windowCaption()) and show the window; once it has been painted
//      (or after a short fallback when no paint comes), call WindowPainted(): the port is
//      probed and opened on the link thread, and the view hears startUpDone().
//   5. Forward every click and the timer's ticks to the handlers; on a close request ask
//      Form_QueryUnload().
//   6. Destroy the Form before the view's controls go.
class Form {
public:
    Form(FormView& view, FormSetup setup = {});
    // Stops a running transfer, closes the port on its own thread and joins the link thread.
    ~Form();
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;

    // ---- Start-up ----
    // The controls' state at start: the interlock holds (nothing runs before the port has been
    // chosen), the Com Port items all disabled, Options as config.ini remembers.
    void Form_Load();
    // The window has been painted: the devices are looked at (the Com Port items as they are
    // now), then the port is chosen and opened on the link thread, the remembered one first.
    // Later calls do nothing.
    void WindowPainted();

    // ---- Handlers ----
    void OptionFull_Click();
    void OptionRecipe_Click();
    void CmdBackUp_Click();
    void CmdRestore_Click();
    // The recipe-number panel's OK with what TextNum holds (UTF-8, as typed).
    void CmdOK_Click(std::string_view typedNumber);
    void CmdCancel_Click();
    void CmdMixLog_Click();
    // "View batches…": the batches of the log file last downloaded into (LblMixLogFile), or,
    // before any download, of a log file the user picks.
    void CmdViewBatches_Click();
    // "Stop": the running transfer is stopped; during a Full restore only after the user has
    // said OK to leaving the section being sent incomplete in the controller.
    void CmdStop_Click();
    // Esc on the main window: presses Stop while a transfer runs, else Cancel on the
    // recipe-number panel when that panel shows.
    void Form_Escape();
    // Item `index` (0 to 9) of the "Com Port" menu.
    void MnuCom_Click(int index);
    // The "Com Port" menu is about to open: the devices are looked at again (a device plugged
    // in since takes the next free number; one that went away keeps its number, disabled).
    void MnuComPort_AboutToShow();
    // "Network port…": the address is asked (the current one offered), checked, remembered in
    // config.ini (NetworkPort) and opened on the link thread, instead of a numbered port.
    void MnuNetworkPort_Click();
    // "Fast transfers" checked or cleared by the user: applies from the next transfer on and
    // is remembered in config.ini.
    void MnuFastTransfers_Click(bool checked);
    // "Compare with backup…".
    void MnuCompare_Click();
    // "Tidy incomplete backups…": the backup folder's "Incomplete backup …" folders are
    // listed (FormView::askTidy); the ticked ones go to the trash, and a message says what
    // went and what was left alone. Usable while a transfer runs: a running backup's own
    // folder is not made until it ends, and nothing else is touched.
    void MnuTidy_Click();
    // "Help": the help window on help.txt, or "Help File could not be found".
    void MnuHelp_Click();
    // "History…": the sets the backup folder keeps (FormView::showHistory), or a message when
    // it holds none.
    void MnuHistory_Click();
    // The History dialog's buttons, for row `index` of the list last shown.
    void CmdShowDifferences_Click(int index);
    void CmdCompareVersion_Click(int index);
    // The usual restore question first, naming the version's folder.
    void CmdRestoreVersion_Click(int index);
    // One tick of Timer1: a dot behind the status.
    void Timer1_Timer();
    // A click on the status line: its whole text in the details box, with Copy.
    void LblStatus_Click();
    // The status line's box changed size: the status is fitted into it again.
    void StatusBox_Resize();
    // The folder list's highlighted entry has changed (a click, the arrow keys, a double-click,
    // a drive change, a new folder): that folder is the backup folder of the next transfer,
    // shown on LblBackupFolder (once the transfer that runs, if one does, has ended).
    void DirBackup_Change(const std::filesystem::path& folder);
    // "New Folder" with TextNewDir's text (UTF-8, as typed): the folder is made inside the
    // backup folder, the one LblBackupFolder shows (the highlighted entry, which need not be
    // the folder the list has open). Returns the folder made; the view then pauses
    // (Timing::newFolderPause), refreshes its list and opens it. Empty when nothing was made:
    // the form has shown why.
    std::filesystem::path CmdNewDir_Click(std::string_view typedName);
    // The user asks to close the main window. True: close now (the port has been closed).
    // False: keep the window; a transfer runs and the form either let it run (the user said
    // Cancel) or is stopping it and calls FormView::closeWindow() once it has ended.
    bool Form_QueryUnload();

    // ---- What the window shows, for a view and for tests ----
    // The text of a control that never changes while the program runs (labels, buttons,
    // options, tabs, menus), UTF-8. Label2 and Label7 carry the access codes of config.ini.
    std::string caption(Control control) const;
    // A menu's caption with its access key marked (Keyboard.h): "&Com Port" (Alt+C),
    // "&Options" (Alt+O), "&Help" (Alt+H); any other control's as caption() gives it.
    std::string menuCaption(Control control) const;
    // The tab captions: "Backup/Restore", "Mix Log".
    static std::string tabCaption(int tab);
    // "Korvane Utility (QT4815 V1.1)".
    static std::string windowCaption();
    // The caption as the window shows it now: windowCaption(), and " - fast transfers" behind
    // it while Options -> Fast transfers is on. The form sets it again (setText of
    // Control::FrmMain) whenever that changes.
    std::string windowTitle() const;
    // Where the folder list opens at start: the backup folder used last (config.ini,
    // BackupFolder) when it is still a folder of its own (not a link), else `fallback`, the
    // working folder.
    std::filesystem::path startFolder(const std::filesystem::path& fallback) const;
    // The status line's text as last shown.
    const std::string& statusText() const;
    // The backup folder the next transfer is given.
    std::filesystem::path backupFolder() const;
    const std::filesystem::path& configPath() const;
    const PortState& portState() const;
    bool recipeMode() const;
    bool fastTransfers() const;
    // An exchange (discovery, a port change, a transfer) runs on the link thread.
    bool exchangeRunning() const;
    // A transfer runs on the link thread.
    bool transferRunning() const;

private:
    // What the link thread is doing, as the window sees it.
    enum class Activity {
        NotStarted,    // the window has not been painted yet: nothing probed
        ChoosingPort,  // discovery at start-up, or a choice from the Com Port menu
        Idle,
        Transfer,
    };
    // What a transfer is for, as its final status tells it.
    enum class Purpose { Other, Backup, Restore };
    // The transfer that runs, told once when it starts.
    struct RunningTransfer {
        bool fullRestore = false;  // a stop leaves a section incomplete in the controller
        Purpose purpose = Purpose::Other;
        int portLost = 0;                       // the port that went away while it ran
        std::vector<std::string> compareLines;  // a comparison's result, shown at its end
    };
    // A close asked for while a transfer runs.
    enum class Closing {
        No,
        Asking,    // the close question is up
        Stopping,  // close once the transfer has ended
    };
    // What the recipe-number panel's OK starts.
    enum class RecipePanelFor { Backup, Compare };

    // The exchange interlock.
    // `folder`: the run's backup folder; the one chosen now unless given (a History version).
    void runTransfer(TransferJob job, bool fullRestore, Purpose purpose = Purpose::Other,
                     std::optional<std::filesystem::path> folder = std::nullopt);
    LinkView::Sinks linkSinks();  // on the link thread
    void setActivity(Activity activity);
    void showComItems();
    void openRecipePanel(RecipePanelFor purpose);
    void showStatus(std::string text, StatusTone tone);
    // A run's status from the link thread; one that continues keeps the dots shown behind the
    // last.
    void showProgress(const ShownStatus& status);
    void restoreBegun();
    void restoreEnded(Outcome outcome);
    // The status fitted into the view's box again, shown, and its whole text in the tooltip.
    void fitStatus();
    // A path the status may hold, which the line may shorten.
    void knowPath(std::string path);
    void showFolderLine(const std::filesystem::path& folder);
    // A change of folder or mode: the error a transfer left no longer holds.
    void clearRunError();

    // What the link thread reports, on the window's thread.
    void toWindow(std::function<void(Form&)> call) const;
    void portsChosen(const PortReport& report);
    void comChosen(const ComChoice& choice);
    void portLost(int port);
    void networkChosen(const NetworkChoice& choice);
    void networkPortTyped(const std::string& typed);
    // What the status says of a lost port: the numbered one, or the network port.
    std::string lostPortText(int port) const;
    void jobFinished(Outcome outcome, const std::filesystem::path& folder,
                     const std::filesystem::path& previousKept);
    void finalStatus(Outcome outcome, const RunningTransfer& ended,
                     const std::filesystem::path& folder);
    Question stopQuestion() const;
    // `question` with an id of its own, ready to be asked.
    Question numbered(Question question);

    // Closing during a transfer.
    Question closeQuestion() const;
    void closeAnswered(bool ok);

    FormView& m_view;
    FormSetup m_setup;
    std::filesystem::path m_folder;  // the backup folder chosen: the next transfer's
    // Calls posted to the window hold this weakly: one that runs after the form has gone
    // does nothing.
    std::shared_ptr<Form*> m_self;
    std::unique_ptr<LinkWork> m_work;  // used on the link thread only
    std::unique_ptr<LinkThread> m_link;

    std::string m_status;
    StatusTone m_tone = StatusTone::Normal;
    int m_dotsShown = 0;                     // the dots Timer1 has added behind the current status
    std::vector<std::string> m_statusPaths;  // the paths statuses held lately, longest first
    bool m_runErrorShown = false;            // the status is the error a transfer ended with
    int m_stopAsked = 0;  // the id of the Stop question while it is up; 0: not up
    int m_lastQuestionId = 0;
    Control m_panel = Control::FrameFullInfo;
    Activity m_activity = Activity::NotStarted;
    std::optional<RunningTransfer> m_transfer;
    Closing m_closing = Closing::No;
    int m_closeAsked = 0;  // the id of the close question while m_closing is Asking
    RecipePanelFor m_recipePanelFor = RecipePanelFor::Backup;
    bool m_recipeMode = false;
    bool m_fastTransfers = false;
    // A Full restore has begun sending and none has ended well since (config.ini keeps it).
    bool m_restoreUnfinished = false;
    HistoryPanel m_history;
    PortState m_ports;
    int m_checkedPort = 0;               // the Com Port item with the check mark; 0: none
    std::string m_networkPort;           // the network port in use; empty: a numbered one
    std::vector<PortSlot> m_portSlots;   // the devices behind the numbers, as last looked at
    std::filesystem::path m_mixLogFile;  // the file LblMixLogFile shows; empty before one
};
