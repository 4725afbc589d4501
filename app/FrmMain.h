#pragma once

#include "app/AppOptions.h"
#include "app/FrmHelp.h"
#include "form/Form.h"

#include <QMainWindow>
#include <QPointer>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>

class DirList;
class FrmMainView;
class DriveList;
class FolderChooser;
class PanelFrame;
class StatusLabel;
class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QTimer;
class TabControl;

// The program's main window: the Qt view of the form (Form), which decides everything. The
// window builds and places the controls, draws what the form says and hands every click to
// the form's handler of the same name.
class FrmMain : public QMainWindow {
    Q_OBJECT

public:
    explicit FrmMain(AppOptions options = {});
    ~FrmMain() override;

    // The start-up sequence: size, centre, caption, show; once the window has been painted,
    // the port is probed and chosen on the link thread.
    void Form_Load();

    const std::filesystem::path& configPath() const { return m_form->configPath(); }
    const PortState& portState() const { return m_form->portState(); }
    std::filesystem::path backupFolder() const { return m_form->backupFolder(); }
    bool exchangeRunning() const { return m_form->exchangeRunning(); }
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
    void connectControls();
    template <class W, class... Args>
    W* add(std::string_view name, Args&&... args);
    QWidget* named(std::string_view name) const;
    QObject* control(Control control) const;
    QString caption(Control control) const;

    void centreOnScreen();
    void windowPainted();

    AppOptions m_options;
    std::unique_ptr<Dialogs> m_ownDialogs;
    Dialogs* m_dialogs;
    // The view goes after the form, which may call it until it has gone.
    friend class FrmMainView;
    std::unique_ptr<FrmMainView> m_view;
    std::unique_ptr<Form> m_form;

    std::map<std::string, QWidget*, std::less<>> m_named;
    StatusLabel* LblStatus = nullptr;
    TabControl* SSTab1 = nullptr;
    QRadioButton* OptionFull = nullptr;
    QRadioButton* OptionRecipe = nullptr;
    DriveList* Drive1 = nullptr;
    DirList* DirBackup = nullptr;
    QLineEdit* TextNewDir = nullptr;
    QPushButton* CmdNewDir = nullptr;
    QPushButton* CmdBackUp = nullptr;
    QPushButton* CmdRestore = nullptr;
    QPushButton* CmdStop = nullptr;
    QLabel* LblBackupFolder = nullptr;
    QLabel* LblRestoreNotice = nullptr;
    PanelFrame* FrameFullInfo = nullptr;
    PanelFrame* FrameRecNum = nullptr;
    PanelFrame* FrameRecipeInfo = nullptr;
    QLineEdit* TextNum = nullptr;
    QPushButton* CmdOK = nullptr;
    QPushButton* CmdCancel = nullptr;
    QLabel* LblMixLogFile = nullptr;
    QPushButton* CmdMixLog = nullptr;
    QPushButton* CmdViewBatches = nullptr;
    QTimer* Timer1 = nullptr;
    QMenu* MnuComPort = nullptr;
    QList<QAction*> MnuCom;
    QMenu* MnuOptions = nullptr;
    QAction* MnuFastTransfers = nullptr;
    QAction* MnuCompare = nullptr;
    QAction* MnuHelp = nullptr;
    QAction* MnuHistory = nullptr;
    QAction* MnuNetworkPort = nullptr;
    QAction* MnuTidy = nullptr;
    FolderChooser* m_folderChooser = nullptr;
    QPointer<FrmHelp> m_help;

    bool m_painted = false;
    QSize m_centredFrame;
};
