#pragma once

#include "form/Controls.h"
#include "form/Form.h"
#include "form/FormLayout.h"
#include "form/FormView.h"
#include "win/DriveList.h"
#include "win/FolderList.h"
#include "win/FontSet.h"
#include "win/HelpWindow.h"
#include "win/HistoryWindow.h"

#include <windows.h>

#include <array>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>

// The main window (FrmMain) in plain Win32 and common controls: it draws what the form
// decides and forwards the user's clicks to the form's handlers. No exchange with the
// controller, and no rule of the form, lives here; the folder chooser's drive list and folder
// list are this window's own controls, and "New Folder" follows the form's rule (NewFolder.h).
//
// Layout: the form's table of twips (FormLayout.h) at the monitor's DPI, measured again on
// WM_DPICHANGED. The pages of the tab control are children of it; the panels are children of
// the first page; each control is a child of the container the table names, created in the
// order of the table's tab indexes, which makes Tab follow them.
//
// Thread: the window's thread, except post(), which the link thread calls.
class MainWindow final : public FormView {
public:
    static void registerClasses(HINSTANCE instance);

    // Builds the window and the form, sizes and centres the window, shows it and, once it
    // has been painted, lets the form choose the port.
    MainWindow(HINSTANCE instance, FormSetup setup);
    ~MainWindow() override;
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    HWND handle() const { return m_hwnd; }
    // The main window and the help window are gone: the program may end.
    bool allClosed() const { return !m_hwnd && !m_help; }
    // Keyboard handling of the message loop: Tab between controls, Enter presses the default
    // button, Esc presses Stop during a transfer, else closes the recipe-number panel or the
    // help window. True when `msg` was used.
    bool preTranslate(MSG& msg);

    // FormView
    void post(std::function<void()> call) override;
    void setStatus(const std::string& text, StatusTone tone) override;
    StatusBox statusBox() const override;
    void setStatusTip(const std::string& text, bool whole) override;
    void showStatusDetails(const std::string& text) override;
    void showRestoreNotice(const std::string& text) override;
    void startDots(std::chrono::milliseconds interval) override;
    void stopDots() override;
    void focus(Control control) override;
    void setEnabled(Control control, bool enabled) override;
    void setChecked(Control control, bool checked) override;
    void setText(Control control, const std::string& text) override;
    void showPanel(Control panel) override;
    void showPortMenu(const PortMenu& items) override;
    void showMessage(const std::string& text) override;
    void ask(const Question& question, std::function<void(bool ok)> answered) override;
    void withdraw(int questionId) override;
    void chooseSaveFile(const SaveFileRequest& request,
                        std::function<void(const std::filesystem::path& file)> chosen) override;
    void showCompareResult(const std::vector<std::string>& lines,
                           const std::string& summary) override;
    void showHistory(const std::vector<HistoryRow>& rows) override;
    void askTidy(const std::vector<TidyRow>& rows,
                 std::function<void(std::optional<std::vector<int>> ticked)> chosen) override;
    void askNetworkPort(const std::string& prompt, const std::string& current,
                        std::function<void(std::optional<std::string> typed)> answered) override;
    void chooseOpenFile(const OpenFileRequest& request,
                        std::function<void(const std::filesystem::path& file)> chosen) override;
    void showBatches(const std::filesystem::path& file) override;
    void showHelp(const std::filesystem::path& file) override;
    void closeWindow() override;
    void startUpDone() override;
    void transferEnded(Outcome outcome) override;

private:
    static LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);

    // MainWindowBuild.cpp: the controls, menus and their places.
    void buildControls();
    void buildChildren(std::string_view container);
    HWND createControl(const Place& place, HWND parent);
    void buildMenus();
    void setCaptions();
    void applyLayout();
    SIZE outer() const;
    void centreOnScreen();
    HWND named(std::string_view name) const;
    HWND control(Control c) const { return m_controls[static_cast<std::size_t>(c)]; }

    // MainWindowInput.cpp: what the controls and menus report.
    void command(int id, int code);
    void menuCommand(int id);
    void showPage(int index);
    void Drive1_Change();
    void DirBackup_DblClick();
    void DirBackup_SelChange();
    void CmdNewDir_Click();
    void newFolderPauseEnded();
    // Once the window has been painted: the folder list on the working folder, the drive list
    // on its drive.
    void fillFolderLists();
    // Enter, for `target` (null: the window with the focus).
    void enterPressed(HWND target);
    void escapePressed();
    void drawStatus(const DRAWITEMSTRUCT& item);

    HINSTANCE m_instance;
    HWND m_hwnd = nullptr;
    UINT m_dpi = 96;
    bool m_restoreNoticeShown = false;  // the window has grown by the notice's strip
    std::unique_ptr<FontSet> m_fonts;
    std::array<HWND, kControlCount> m_controls{};
    std::map<std::string_view, HWND> m_named;  // every row of the layout table, and ""
    std::map<int, HWND> m_questionBoxes;       // the boxes up now, by their question's id
    HMENU m_menuBar = nullptr;
    HMENU m_comMenu = nullptr;
    HMENU m_optionsMenu = nullptr;

    DriveList m_drive1;
    FolderList m_dirBackup;
    std::map<std::wstring, std::filesystem::path> m_driveFolders;  // last folder on each drive
    std::filesystem::path m_startFolder;  // the working folder at start, the first backup folder
    std::filesystem::path m_newFolder;    // made, waiting for the pause before it is opened
    std::chrono::milliseconds m_newFolderPause{250};

    std::wstring m_status;       // as drawn: fitted to the box by the form
    HWND m_statusTip = nullptr;  // the tooltip that holds the whole status
    StatusTone m_statusTone = StatusTone::Alert;
    std::unique_ptr<HelpWindow> m_help;
    std::unique_ptr<HelpWindow> m_closedHelp;  // gone, deleted on the next message
    std::unique_ptr<HistoryWindow> m_history;
    std::unique_ptr<HistoryWindow> m_closedHistory;  // gone, deleted on the next message
    std::unique_ptr<Form> m_form;
    intptr_t m_transfersEnded = 0;
};
