// What the form tells its views and tests: the fixed captions and the state it shows.
#include "form/Form.h"

#include "form/FormTexts.h"
#include "form/Keyboard.h"
#include "pc/Settings.h"

#include <system_error>

// ---- What the window shows ----------------------------------------------------------------

std::string Form::caption(Control control) const {
    // Only Label2 and Label7 are built at call time, from the access codes looked up for
    // m_setup.configPath. Every other case returns a fixed text.
    switch (control) {
        case Control::OptionFull:
            return formtexts::kOptionFull;
        case Control::OptionRecipe:
            return formtexts::kOptionRecipe;
        case Control::Label5:
            return formtexts::kLabel5;
        case Control::CmdNewDir:
            return formtexts::kNewFolder;
        case Control::CmdBackUp:
            return formtexts::kBackUp;
        case Control::CmdRestore:
            return formtexts::kRestore;
        case Control::Label2:
            // The caption depends on the configured path, so two forms set up with different
            // config files can show different Label2 texts.
            return formtexts::label2(fullModeAccessCode(m_setup.configPath));
        case Control::Label3:
            return formtexts::kLabel3;
        case Control::Label4:
            return formtexts::kLabel4;
        case Control::Label9:
            return formtexts::kLabel9;
        case Control::Label6:
            return formtexts::kLabel6;
        case Control::CmdOK:
            return formtexts::kOk;
        case Control::CmdCancel:
            return formtexts::kCancel;
        case Control::Label7:
            return formtexts::label7(recipeModeAccessCode(m_setup.configPath));
        case Control::Label1:
            return formtexts::kLabel1;
        case Control::Frame3:
            return formtexts::kFrame3;
        case Control::Label8:
            return formtexts::kLabel8;
        case Control::CmdMixLog:
            return formtexts::kDownload;
        case Control::MnuComPort:
            return formtexts::kComPortMenu;
        case Control::MnuOptions:
            return formtexts::kOptionsMenu;
        case Control::MnuFastTransfers:
            return formtexts::kFastTransfers;
        case Control::MnuCompare:
            return formtexts::kCompareItem;
        case Control::MnuHelp:
            return formtexts::kHelpMenu;
        case Control::CmdStop:
            return formtexts::kStop;
        case Control::MnuHistory:
            return formtexts::kHistoryItem;
        case Control::MnuNetworkPort:
            return formtexts::kNetworkPortItem;
        case Control::CmdViewBatches:
            return formtexts::kViewBatches;
        case Control::MnuTidy:
            return formtexts::kTidyItem;
        default:
            // An empty string means the view should not set a caption from here.
            return {};  // no caption, or one that changes (LblStatus, TextNum, ...)
    }
}

// Only the three top-level menus get an access-key mark. For example, MnuFastTransfers falls
// through and gives exactly what caption() gives.
std::string Form::menuCaption(Control control) const {
    switch (control) {
        case Control::MnuComPort:
            return withAccessKey(formtexts::kComPortMenu, 'C');
        case Control::MnuOptions:
            return withAccessKey(formtexts::kOptionsMenu, 'O');
        case Control::MnuHelp:
            return withAccessKey(formtexts::kHelpMenu, 'H');
        default:
            return caption(control);
    }
}

// Any index other than 0, including -1 or 2, yields the Mix Log caption.
std::string Form::tabCaption(int tab) {
    return tab == 0 ? formtexts::kTabBackup : formtexts::kTabMixLog;
}

std::string Form::windowCaption() {
    return formtexts::caption();
}

// The tail is appended only while m_fastTransfers is set. Otherwise the title equals
// windowCaption().
std::string Form::windowTitle() const {
    return m_fastTransfers ? formtexts::caption() + formtexts::kFastCaptionTail
                           : formtexts::caption();
}

// symlink_status does not follow links, so a remembered folder that is a symbolic link reports a
// symlink type and the fallback is used.
std::filesystem::path Form::startFolder(const std::filesystem::path& fallback) const {
    const std::filesystem::path remembered = rememberedBackupFolder(m_setup.configPath);
    std::error_code ec;
    // The error_code overload keeps a missing or unreadable folder from throwing. Such a folder is
    // reported as not a directory, so the fallback is returned.
    if (!remembered.empty() && std::filesystem::symlink_status(remembered, ec).type() ==
                                   std::filesystem::file_type::directory)
        return remembered;
    return fallback;
}

const std::string& Form::statusText() const {
    return m_status;
}

// Returns a copy of the chosen folder, so a later DirBackup_Change does not alter a path the
// caller already holds.
std::filesystem::path Form::backupFolder() const {
    return m_folder;
}

const std::filesystem::path& Form::configPath() const {
    return m_setup.configPath;
}

const PortState& Form::portState() const {
    return m_ports;
}

bool Form::recipeMode() const {
    return m_recipeMode;
}

bool Form::fastTransfers() const {
    return m_fastTransfers;
}

// NotStarted also counts as running, so before WindowPainted() the controls stay locked just as
// during discovery.
bool Form::exchangeRunning() const {
    return m_activity != Activity::Idle;
}

// This follows m_transfer alone: while a port is being chosen, exchangeRunning() is true but this
// is false.
bool Form::transferRunning() const {
    return m_transfer.has_value();
}
