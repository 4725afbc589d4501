#include "form/Form.h"

#include "form/FormLog.h"
#include "form/FormTexts.h"
#include "form/HelpFile.h"
#include "form/LinkThread.h"
#include "form/LinkWork.h"
#include "form/NewFolder.h"
#include "pc/IniFile.h"
#include "pc/Settings.h"
#include "pc/Utf8Text.h"
#include "port/PortTexts.h"
#include "protocol/RecipeBackup.h"
#include "report/Texts.h"
#include "store/CommitRecord.h"

#include <algorithm>
#include <system_error>

namespace {

constexpr const char* kFastTransfersKey = "FastTransfers";

std::string portOpenFailed(int port, PortOpenFailure failure) {
    return utf8FromEightBit(portOpenFailedText(comName(port), failure));
}

// The mix log file for the name the save-as dialog returned: ".txt" added to a name without an
// extension, unless something already stands at the name as typed (then that is the file
// meant, and appending to it goes on as before). Empty stays empty (a cancelled dialog).
std::filesystem::path mixLogFileName(std::filesystem::path chosen) {
    std::error_code ec;
    if (chosen.empty() || chosen.has_extension() ||
        std::filesystem::symlink_status(chosen, ec).type() != std::filesystem::file_type::not_found)
        return chosen;
    return chosen += ".txt";
}

}  // namespace

Form::Form(FormView& view, FormSetup setup)
    : m_view(view), m_setup(std::move(setup)), m_self(std::make_shared<Form*>(this)) {
    if (m_setup.configPath.empty())
        m_setup.configPath = defaultConfigPath();
    if (m_setup.helpFiles.empty())
        m_setup.helpFiles = defaultHelpFiles(programFolder());
    m_fastTransfers = ReadIniValue(kSettingsSection, kFastTransfersKey, m_setup.configPath) == "1";

    m_work = std::make_unique<LinkWork>(m_setup.configPath, m_setup.beforeProbe);
    m_link = std::make_unique<LinkThread>(m_setup.timing.replySilence, m_setup.timing.portLook);
    // A port that goes away is told to the window, whatever runs at the time.
    m_link->post([this](SerialLink& com1) {
        com1.setPortLostHandler([this](const std::string&) {
            const int port = m_work->comPort();
            toWindow([port](Form& form) { form.portLost(port); });
        });
    });
}

Form::~Form() {
    m_link->stop();
}

void Form::toWindow(std::function<void(Form&)> call) const {
    m_view.post([self = std::weak_ptr<Form*>(m_self), call = std::move(call)] {
        if (const auto form = self.lock())
            call(**form);
    });
}

// ---- Start-up ----------------------------------------------------------------------------

void Form::Form_Load() {
    m_view.setChecked(Control::MnuFastTransfers, m_fastTransfers);
    // A Full restore that an earlier run of the program began and never saw end well: the
    // window closed during it, the program was killed, or it failed.
    if (restoreUnfinished(m_setup.configPath)) {
        m_restoreUnfinished = true;
        m_view.showRestoreNotice(formtexts::kRestoreUnfinishedNotice);
    }
    // Nothing is probed until the window has shown itself.
    setActivity(Activity::NotStarted);
}

void Form::WindowPainted() {
    if (m_activity != Activity::NotStarted)
        return;
    // The devices are looked at once the window shows (on Windows the system's device list
    // takes a while to load), and then each time the menu opens.
    m_portSlots = refreshPortSlots();
    setActivity(Activity::ChoosingPort);
    // The port is chosen and opened on the link thread, with the remembered one first.
    m_link->post([this](SerialLink& com1) {
        const PortReport report = m_work->setComPort(com1);
        toWindow([report](Form& form) { form.portsChosen(report); });
    });
}

void Form::portsChosen(const PortReport& report) {
    m_ports = report.state;
    m_checkedPort = report.noPortFound ? 0 : m_ports.ComPort;
    m_networkPort = report.network.address;
    formlog::debug("ports found: " + std::to_string(m_ports.PortCount) + " chosen: " +
                   std::to_string(m_ports.ComPort) + (report.opened ? " opened" : " not opened"));
    setActivity(Activity::Idle);
    if (!report.network.address.empty()) {
        // The network port remembered in config.ini is the one in use; the numbered ports
        // were looked at for the menu only.
        if (!report.network.opened)
            showStatus(report.network.failure, StatusTone::Alert);
        else
            showStatus(formtexts::networkOpen(report.network.address), StatusTone::Normal);
        m_view.startUpDone();
        return;
    }
    if (report.noPortFound) {
        // A user who may not open the serial devices finds none; the status says why.
        if (report.deniedPort) {
            showStatus(portOpenFailed(report.deniedPort, PortOpenFailure::PermissionDenied),
                       StatusTone::Alert);
        }
        m_view.showMessage(formtexts::kNoComPort);
    } else if (!report.opened) {
        showStatus(portOpenFailed(m_ports.ComPort, report.openFailure), StatusTone::Alert);
    } else {
        // Which port the transfers will use, and which device is behind it.
        showStatus(formtexts::comOpen(m_ports.ComPort, portDevice(m_ports.ComPort)),
                   StatusTone::Normal);
    }
    m_view.startUpDone();
}

// ---- Mode options and the status line --------------------------------------------------

void Form::OptionFull_Click() {
    m_recipeMode = false;
    m_panel = Control::FrameFullInfo;
    m_view.showPanel(Control::FrameFullInfo);
    clearRunError();
}

void Form::OptionRecipe_Click() {
    m_recipeMode = true;
    m_panel = Control::FrameRecipeInfo;
    m_view.showPanel(Control::FrameRecipeInfo);
    clearRunError();
}

void Form::Timer1_Timer() {
    const int dots = m_dotsShown + 1;
    showStatus(m_status + '.', m_tone);
    m_dotsShown = dots;
}

void Form::showStatus(std::string text, StatusTone tone) {
    m_status = std::move(text);
    m_tone = tone;
    m_runErrorShown = false;
    m_dotsShown = 0;
    fitStatus();
}

void Form::fitStatus() {
    const FittedStatus fitted = ::fitStatus(m_status, m_statusPaths, m_view.statusBox());
    m_view.setStatus(fitted.shown, m_tone);
    m_view.setStatusTip(m_status, fitted.whole);
}

void Form::StatusBox_Resize() {
    fitStatus();
}

void Form::LblStatus_Click() {
    if (!m_status.empty())
        m_view.showStatusDetails(m_status);
}

void Form::knowPath(std::string path) {
    if (path.empty() ||
        std::find(m_statusPaths.begin(), m_statusPaths.end(), path) != m_statusPaths.end())
        return;
    // A few are enough: those of the status shown and the one before it.
    constexpr std::size_t kKept = 8;
    if (m_statusPaths.size() >= kKept)
        m_statusPaths.erase(m_statusPaths.begin());
    m_statusPaths.push_back(std::move(path));
    std::stable_sort(
        m_statusPaths.begin(), m_statusPaths.end(),
        [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
}

void Form::showProgress(const ShownStatus& status) {
    if (status.sendingSection && m_transfer && m_transfer->fullRestore)
        restoreBegun();
    for (const std::string& path : status.paths)
        knowPath(path);
    const int dots = status.continues ? m_dotsShown : 0;
    showStatus(status.text + std::string(static_cast<std::size_t>(dots), '.'), status.tone);
    m_dotsShown = dots;
}

void Form::clearRunError() {
    if (m_runErrorShown && !m_transfer)
        showStatus({}, StatusTone::Normal);
}

// ---- The "Back-Up" and "Restore" frame ---------------------------------------------------

void Form::CmdBackUp_Click() {
    // A fresh status, and no second click while this one is handled.
    showStatus({}, StatusTone::Normal);
    m_view.setEnabled(Control::CmdBackUp, false);
    m_view.setEnabled(Control::CmdRestore, false);
    // The Recipes branch only asks for the highest recipe number.
    if (m_recipeMode) {
        openRecipePanel(RecipePanelFor::Backup);
        // Nothing runs yet: the panel's OK starts the backup.
        m_view.setEnabled(Control::CmdBackUp, true);
        m_view.setEnabled(Control::CmdRestore, true);
        return;
    }
    // The Full branch; both buttons come back when it has ended.
    runTransfer(m_setup.jobs.fullBackup, false, Purpose::Backup);
}

void Form::CmdRestore_Click() {
    showStatus({}, StatusTone::Normal);
    m_view.setEnabled(Control::CmdRestore, false);
    m_view.setEnabled(Control::CmdBackUp, false);
    // Only a Full restore leaves the controller waiting in the middle of a section when it
    // is stopped.
    if (m_recipeMode)
        runTransfer(m_setup.jobs.recipeRestore, false, Purpose::Restore);
    else
        runTransfer(m_setup.jobs.fullRestore, true, Purpose::Restore);
}

// ---- The recipe-number panel ------------------------------------------------------------

void Form::openRecipePanel(RecipePanelFor purpose) {
    m_recipePanelFor = purpose;
    m_view.setText(Control::TextNum, {});
    m_panel = Control::FrameRecNum;
    m_view.showPanel(Control::FrameRecNum);
    // What the user types next is the number.
    m_view.focus(Control::TextNum);
}

void Form::CmdOK_Click(std::string_view typedNumber) {
    // A whole number from 1 to 199, else the panel stays open.
    const RecipeNumberCheck check = checkRecipeNumber(eightBitFromUtf8(typedNumber));
    if (check.result != RecipeNumberCheck::Result::Ok) {
        m_view.showMessage(utf8FromEightBit(check.message()));
        return;
    }
    // The number is taken: the panel gives way to the Recipes instructions.
    const int maxRecipe = check.value;
    m_panel = Control::FrameRecipeInfo;
    m_view.showPanel(Control::FrameRecipeInfo);
    // The overwrite question and the backup run on the link thread.
    m_view.setEnabled(Control::CmdBackUp, false);
    m_view.setEnabled(Control::CmdRestore, false);
    if (m_recipePanelFor == RecipePanelFor::Compare) {
        runTransfer([compare = m_setup.jobs.compareRecipes,
                     maxRecipe](Transfer& t) { return compare(t, maxRecipe); },
                    false);
        return;
    }
    runTransfer([backup = m_setup.jobs.recipeBackup,
                 maxRecipe](Transfer& t) { return backup(t, maxRecipe); },
                false, Purpose::Backup);
}

void Form::CmdCancel_Click() {
    m_panel = Control::FrameRecipeInfo;
    m_view.showPanel(Control::FrameRecipeInfo);
    if (m_recipePanelFor == RecipePanelFor::Compare)
        showStatus(formtexts::kCompareCancelled, StatusTone::Normal);
    else
        showStatus(utf8FromEightBit(texts::kRecipeBackupCancelled), StatusTone::Normal);
}

// ---- The mix log ------------------------------------------------------------------------

void Form::CmdMixLog_Click() {
    showStatus({}, StatusTone::Normal);
    m_view.setEnabled(Control::CmdMixLog, false);
    // The dialog opens in the backup folder, where the technician keeps this controller's
    // files.
    const SaveFileRequest request{m_folder, formtexts::kMixLogDefaultName, formtexts::kMixLogFilter,
                                  formtexts::kMixLogPattern};
    m_view.chooseSaveFile(request,
                          [self = std::weak_ptr<Form*>(m_self)](std::filesystem::path file) {
                              const auto alive = self.lock();
                              if (!alive)
                                  return;
                              Form& form = **alive;
                              // The dialog offers text files: a name typed without an
                              // extension is one, unless a file of that very name is there
                              // (a log kept as "KorvaneMixLog" for years goes on in it).
                              file = mixLogFileName(file);
                              if (!file.empty()) {
                                  form.m_view.setText(Control::LblMixLogFile, utf8FromPath(file));
                                  form.m_mixLogFile = file;
                              }
                              // A cancelled dialog still runs the download, which says that no file
                              // was given.
                              form.runTransfer([download = form.m_setup.jobs.mixLog,
                                                file](Transfer& t) { return download(t, file); },
                                               false);
                          });
}

void Form::CmdViewBatches_Click() {
    if (!m_mixLogFile.empty()) {
        m_view.showBatches(m_mixLogFile);
        return;
    }
    const OpenFileRequest request{m_folder, formtexts::kMixLogFilter, formtexts::kMixLogPattern};
    m_view.chooseOpenFile(request,
                          [self = std::weak_ptr<Form*>(m_self)](const std::filesystem::path& file) {
                              const auto alive = self.lock();
                              if (alive && !file.empty())
                                  (**alive).m_view.showBatches(file);
                          });
}

// ---- The menus ----------------------------------------------------------------------------

void Form::MnuCom_Click(int index) {
    if (index < 0 || index >= kPortCount)
        return;
    // The check mark moves at once; the port is remembered and opened on the link thread.
    m_ports.ComPort = index + 1;
    m_checkedPort = index + 1;
    m_networkPort.clear();
    setActivity(Activity::ChoosingPort);
    m_link->post([this, index](SerialLink& com1) {
        const ComChoice choice = m_work->chooseCom(com1, index);
        toWindow([choice](Form& form) { form.comChosen(choice); });
    });
}

void Form::comChosen(const ComChoice& choice) {
    setActivity(Activity::Idle);
    formlog::debug("port " + std::to_string(choice.port) +
                   (choice.opened ? " opened" : " could not be opened"));
    if (!choice.opened) {
        showStatus(portOpenFailed(choice.port, choice.failure), StatusTone::Alert);
    } else {
        // Why the last choice failed, or that the port was lost, no longer holds.
        showStatus(formtexts::comOpen(choice.port, portDevice(choice.port)), StatusTone::Normal);
    }
}

void Form::portLost(int port) {
    formlog::warning("port " + std::to_string(port) + " lost");
    showStatus(lostPortText(port), StatusTone::Alert);
    if (m_transfer)
        m_transfer->portLost = m_networkPort.empty() ? port : -1;
}

void Form::MnuComPort_AboutToShow() {
    // A device plugged in since takes the next free number; one that went away keeps its
    // number and shows disabled; no other number moves.
    m_portSlots = refreshPortSlots();
    showComItems();
}

void Form::showComItems() {
    const bool idle = m_activity == Activity::Idle;
    PortMenu items;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const int port = static_cast<int>(i) + 1;
        const PortSlot slot = i < m_portSlots.size() ? m_portSlots[i] : PortSlot{};
        PortMenuItem& item = items[i];
        item.caption = formtexts::comItem(port);
        // Beside the number, where numbers are not the system's own names for its ports.
        if (const std::string detail = portDetail(slot); !detail.empty())
            item.caption += "  " + detail;
        // Where devices come and go, any device that is there may be chosen (one plugged in
        // after start-up was never probed); elsewhere only the ports that opened at start-up.
        const bool usable = portsComeAndGo() ? slot.present : m_ports.PortFound[i + 1];
        item.enabled = idle && usable;
        item.checked = m_networkPort.empty() && m_checkedPort == port;
    }
    m_view.showPortMenu(items);
    m_view.setEnabled(Control::MnuNetworkPort, idle);
    m_view.setChecked(Control::MnuNetworkPort, !m_networkPort.empty());
}

void Form::MnuFastTransfers_Click(bool checked) {
    m_fastTransfers = checked;
    WriteIniValue(kSettingsSection, kFastTransfersKey, checked ? "1" : "0", m_setup.configPath);
    // The caption says which pace the next transfer takes.
    m_view.setText(Control::FrmMain, windowTitle());
}

void Form::MnuCompare_Click() {
    showStatus({}, StatusTone::Normal);
    // Recipes: the highest recipe number is asked on the panel, as for a backup; its OK
    // starts the comparison.
    if (m_recipeMode) {
        openRecipePanel(RecipePanelFor::Compare);
        return;
    }
    runTransfer(m_setup.jobs.compareFull, false);
}

void Form::MnuHelp_Click() {
    const auto file = findHelpFile(m_setup.helpFiles);
    if (!file) {
        m_view.showMessage(formtexts::kHelpNotFound);
        return;
    }
    m_view.showHelp(*file);
}

// ---- The backup folder -------------------------------------------------------------------

void Form::DirBackup_Change(const std::filesystem::path& folder) {
    m_folder = folder;
    // While a transfer runs, the line keeps showing the folder it works in.
    if (!m_transfer)
        showFolderLine(folder);
    clearRunError();
    // A backup cut off while it moved its set into place is finished as soon as the window
    // meets its folder, at start or when the user picks it (a folder without one is only
    // looked at).
    finishInterruptedCommit(folder);
}

void Form::showFolderLine(const std::filesystem::path& folder) {
    m_view.setText(Control::LblBackupFolder, formtexts::backupFolderLine(utf8FromPath(folder)));
}

std::filesystem::path Form::CmdNewDir_Click(std::string_view typedName) {
    const NewFolder made = makeNewFolder(m_folder, typedName);
    if (made.created.empty())
        m_view.showMessage(made.message);
    return made.created;
}
