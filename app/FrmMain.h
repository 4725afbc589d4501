#pragma once

#include "AppOptions.h"
#include "FrmHelp.h"
#include "LinkWorker.h"
#include "Ports.h"
#include "SharedFolder.h"

#include <QMainWindow>
#include <QPointer>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class DirList;
class DriveList;
class FolderChooser;
class LinkThread;
class OptionsMenu;
class PanelFrame;
class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QTimer;
class TabControl;

// The program's main window. It shows what the link thread reports and asks it for work;
// no exchange with the controller runs here. While any exchange runs, every control that
// would start another one or change the port is disabled.
class FrmMain : public QMainWindow {
    Q_OBJECT

public:
    explicit FrmMain(AppOptions options = {});
    ~FrmMain() override;

    // The start-up sequence: size, centre, caption, show; once the window has been painted,
    // the port is probed and chosen on the link thread.
    void Form_Load();

    const std::filesystem::path& configPath() const { return m_configPath; }
    const PortState& portState() const { return m_ports; }
    std::filesystem::path backupFolder() const { return m_folder.get(); }
    bool exchangeRunning() const { return m_exchangeRunning; }
    FrmHelp* helpWindow() const { return m_help; }

signals:
    // The port has been chosen (or none found) and the menu shows it.
    void startUpDone();
    // A transfer has ended and the controls are usable again.
    void transferEnded(Outcome outcome);

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // FrmMainWidgets.cpp: the controls, placed from the layout table.
    void buildWidgets();
    void buildMenus();
    void applyLayout();
    void applyTabOrder();
    template <class W, class... Args>
    W* add(std::string_view name, Args&&... args);
    QWidget* named(std::string_view name) const;

    // Start-up and end.
    void centreOnScreen();
    void startLink();
    void connectLink();

    // Handlers.
    void OptionFull_Click();
    void OptionRecipe_Click();
    void Timer1_Timer();
    void CmdBackUp_Click();
    void CmdRestore_Click();
    void CmdOK_Click();
    void CmdCancel_Click();
    void CmdMixLog_Click();
    void MnuCom_Click(int index);
    void MnuHelp_Click();
    // The Com Port menu as it opens: the devices looked at again, newcomers numbered.
    void MnuComPort_AboutToShow();
    // Captions and enabled state of the Com Port items from m_portSlots and the port state.
    void showComItems();

    // FrmMainCompare.cpp: "Compare with backup…" and the dialog with its result.
    void buildCompareItem();
    void MnuCompare_Click();
    void showCompareResult();

    // What the link thread reports.
    void portsChosen(const PortReport& report);
    void comChosen(int port, bool opened, PortOpenFailure failure);
    void portLost(int port);
    void jobFinished(Outcome outcome);

    // The exchange interlock.
    void runTransfer(LinkWorker::Job job);
    void setExchangeRunning(bool running);
    void inform(const char* text);

    AppOptions m_options;
    std::unique_ptr<Dialogs> m_ownDialogs;
    Dialogs* m_dialogs;
    std::filesystem::path m_configPath;
    SharedFolder m_folder;
    std::unique_ptr<LinkThread> m_link;

    std::map<std::string, QWidget*, std::less<>> m_named;
    QLabel* LblStatus = nullptr;
    TabControl* SSTab1 = nullptr;
    QRadioButton* OptionFull = nullptr;
    QRadioButton* OptionRecipe = nullptr;
    DriveList* Drive1 = nullptr;
    DirList* DirBackup = nullptr;
    QLineEdit* TextNewDir = nullptr;
    QPushButton* CmdNewDir = nullptr;
    QPushButton* CmdBackUp = nullptr;
    QPushButton* CmdRestore = nullptr;
    PanelFrame* FrameFullInfo = nullptr;
    PanelFrame* FrameRecNum = nullptr;
    PanelFrame* FrameRecipeInfo = nullptr;
    QLineEdit* TextNum = nullptr;
    QPushButton* CmdOK = nullptr;
    QPushButton* CmdCancel = nullptr;
    QLabel* LblMixLogFile = nullptr;
    QPushButton* CmdMixLog = nullptr;
    QTimer* Timer1 = nullptr;
    QMenu* MnuComPort = nullptr;
    QList<QAction*> MnuCom;
    QAction* MnuHelp = nullptr;
    QAction* MnuCompare = nullptr;
    OptionsMenu* m_optionsMenu = nullptr;
    FolderChooser* m_folderChooser = nullptr;
    QPointer<FrmHelp> m_help;

    PortState m_ports;
    std::vector<PortSlot> m_portSlots;  // the devices behind the numbers, as last looked at
    QString m_portFailureShown;         // the last "could not be opened" put on the status line
    int m_maxRecipe = -99;
    // What the recipe-number panel's OK starts: the backup, or a comparison.
    enum class RecipePanelFor { Backup, Compare } m_recipePanelFor = RecipePanelFor::Backup;
    // The recipe-number panel, shown in place of the instructions, for a backup or a compare.
    void openRecipePanel(RecipePanelFor purpose);
    QStringList m_compareResult;  // the result lines of the running comparison
    bool m_linkStarted = false;
    QSize m_centredFrame;
    bool m_exchangeRunning = false;
    bool m_transferRunning = false;
    bool m_closeRequested = false;
    bool m_fullRestoreRunning = false;  // the running transfer is a Full restore
    QString m_closeQuestion;            // the close question as it was asked
    bool m_closeQuestionUp = false;  // "A transfer is still running..." is waiting for an answer
    int m_portLostDuringTransfer = 0;
};
