#include "app/FrmMain.h"

#include "app/AppIcon.h"
#include "app/AppLog.h"
#include "app/Dialogs.h"
#include "app/DirList.h"
#include "app/FolderChooser.h"
#include "app/FolderName.h"
#include "app/FrmMainView.h"
#include "app/QtText.h"
#include "app/StatusLabel.h"
#include "app/TabControl.h"
#include "form/FormTexts.h"
#include "form/HelpFile.h"
#include "form/Keyboard.h"
#include "pc/Settings.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QShortcut>
#include <QTimer>

namespace {

// Without a first paint (a window started minimised, say) the port is probed after this.
constexpr int kPaintFallbackMs = 250;

FormSetup formSetup(const AppOptions& options) {
    FormSetup setup;
    setup.timing = options.timing;
    setup.jobs = options.jobs;
    setup.helpFiles = options.helpFiles.empty()
                          ? defaultHelpFiles(pathFromText(QCoreApplication::applicationDirPath()))
                          : options.helpFiles;
    setup.beforeProbe = options.beforeProbe;
    return setup;
}

}  // namespace

FrmMain::FrmMain(AppOptions options)
    : QMainWindow(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                               Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                               Qt::MSWindowsFixedSizeDialogHint),
      m_options(std::move(options)) {
    setObjectName(QStringLiteral("FrmMain"));
    setWindowTitle(qtext(formtexts::kInitialCaption));
    setWindowIcon(appIcon());
    if (!m_options.dialogs)
        m_ownDialogs = std::make_unique<QtDialogs>();
    m_dialogs = m_options.dialogs ? m_options.dialogs : m_ownDialogs.get();
    m_view = std::make_unique<FrmMainView>(*this);
    // The panels show the access codes kept in config.ini, which the form reads.
    m_form = std::make_unique<Form>(*m_view, formSetup(m_options));
    // Which help.txt the Help menu would open now, so an installation can be checked with
    // QT_LOGGING_RULES="korvane.app.debug=true".
    if (const auto help = findHelpFile(formSetup(m_options).helpFiles))
        qCDebug(lcApp).noquote() << "help file:" << textFromPath(*help);
    else
        qCDebug(lcApp) << "help file: none found";

    buildWidgets();
    buildMenus();
    applyLayout();
    applyTabOrder();

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(m_options.timing.dotInterval);
    connectControls();

    m_folderChooser = new FolderChooser(
        {Drive1, DirBackup, TextNewDir, CmdNewDir}, *m_dialogs,
        [this](const std::string& typed) {
            return m_form ? m_form->CmdNewDir_Click(typed) : std::filesystem::path();
        },
        m_options.timing.newFolderPause, this);
    // The folder used last, while it is still there; else the working folder.
    m_folderChooser->start(m_form->startFolder(m_options.workingFolder.empty()
                                                   ? std::filesystem::current_path()
                                                   : m_options.workingFolder));
    m_form->DirBackup_Change(DirBackup->path());
    m_form->Form_Load();
}

FrmMain::~FrmMain() {
    // The link thread goes first: nothing it reports may reach a control that has gone.
    m_form.reset();
    delete m_help;
}

void FrmMain::connectControls() {
    // Each click goes to the form's handler of the same name, while there is a form (it goes
    // before the controls when the window is destroyed).
    const auto to = [this](void (Form::*handler)()) {
        return [this, handler] {
            if (m_form)
                (m_form.get()->*handler)();
        };
    };
    connect(Timer1, &QTimer::timeout, this, to(&Form::Timer1_Timer));
    connect(LblStatus, &StatusLabel::clicked, this, to(&Form::LblStatus_Click));
    connect(LblStatus, &StatusLabel::resized, this, to(&Form::StatusBox_Resize));
    connect(OptionFull, &QRadioButton::clicked, this, to(&Form::OptionFull_Click));
    connect(OptionRecipe, &QRadioButton::clicked, this, to(&Form::OptionRecipe_Click));
    connect(CmdBackUp, &QPushButton::clicked, this, to(&Form::CmdBackUp_Click));
    connect(CmdRestore, &QPushButton::clicked, this, to(&Form::CmdRestore_Click));
    connect(CmdOK, &QPushButton::clicked, this, [this] {
        if (m_form)
            m_form->CmdOK_Click(utf8(TextNum->text()));
    });
    connect(CmdCancel, &QPushButton::clicked, this, to(&Form::CmdCancel_Click));
    connect(CmdMixLog, &QPushButton::clicked, this, to(&Form::CmdMixLog_Click));
    connect(CmdViewBatches, &QPushButton::clicked, this, to(&Form::CmdViewBatches_Click));
    connect(CmdStop, &QPushButton::clicked, this, to(&Form::CmdStop_Click));
    // Enter in the recipe-number box presses OK; in the New Folder box, New Folder.
    connect(TextNum, &QLineEdit::returnPressed, CmdOK, &QPushButton::click);
    connect(TextNewDir, &QLineEdit::returnPressed, CmdNewDir, &QPushButton::click);
    // Ctrl+Tab and Ctrl+PageDown show the next tab, Ctrl+Shift+Tab and Ctrl+PageUp the one
    // before, wherever the focus is in the window.
    const auto tabKey = [this](QKeyCombination keys, TabStep step) {
        auto* shortcut = new QShortcut(QKeySequence(keys), this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, [this, step] {
            SSTab1->setCurrentIndex(switchedTab(SSTab1->currentIndex(), step, 2));
        });
    };
    tabKey(Qt::CTRL | Qt::Key_Tab, TabStep::Next);
    tabKey(Qt::CTRL | Qt::Key_PageDown, TabStep::Next);
    tabKey(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab, TabStep::Previous);
    tabKey(Qt::CTRL | Qt::Key_Backtab, TabStep::Previous);
    tabKey(Qt::CTRL | Qt::Key_PageUp, TabStep::Previous);
    // Esc: Stop while a transfer runs, else Cancel on the recipe-number panel.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, to(&Form::Form_Escape));
    for (int index = 0; index < MnuCom.size(); ++index) {
        connect(MnuCom[index], &QAction::triggered, this, [this, index] {
            if (m_form)
                m_form->MnuCom_Click(index);
        });
    }
    connect(MnuComPort, &QMenu::aboutToShow, this, to(&Form::MnuComPort_AboutToShow));
    // Only the user's choice is remembered, not the check the form puts there at start.
    connect(MnuFastTransfers, &QAction::triggered, this, [this](bool checked) {
        if (m_form)
            m_form->MnuFastTransfers_Click(checked);
    });
    connect(MnuCompare, &QAction::triggered, this, to(&Form::MnuCompare_Click));
    connect(MnuNetworkPort, &QAction::triggered, this, [this] {
        // The check mark is the form's to set, whatever the click did to it.
        MnuNetworkPort->setChecked(!MnuNetworkPort->isChecked());
        if (m_form)
            m_form->MnuNetworkPort_Click();
    });
    connect(MnuHelp, &QAction::triggered, this, to(&Form::MnuHelp_Click));
    connect(MnuHistory, &QAction::triggered, this, to(&Form::MnuHistory_Click));
    connect(MnuTidy, &QAction::triggered, this, to(&Form::MnuTidy_Click));
    // The highlighted folder is the backup folder, whether a click, the arrow keys or an
    // opened folder put the highlight there.
    connect(DirBackup, &DirList::highlighted, this, [this](const std::filesystem::path& folder) {
        if (m_form)
            m_form->DirBackup_Change(folder);
    });
}

// ---- Start-up and end -----------------------------------------------------------------

void FrmMain::Form_Load() {
    // The size is fixed by the layout.
    adjustSize();
    // Centred on the screen.
    centreOnScreen();
    // The caption with the version label.
    setWindowTitle(qtext(m_form->windowTitle()));
    // Shown; the port is probed once it has been painted (see event()).
    show();
    QTimer::singleShot(kPaintFallbackMs, this, &FrmMain::windowPainted);
}

void FrmMain::centreOnScreen() {
    const QRect screen = this->screen()->geometry();
    m_centredFrame = frameGeometry().size();
    move(screen.x() + (screen.width() - m_centredFrame.width()) / 2,
         screen.y() + (screen.height() - m_centredFrame.height()) / 2);
}

bool FrmMain::event(QEvent* event) {
    if (event->type() == QEvent::Paint && !m_painted && isVisible()) {
        // The window system only now knows the frame round the window.
        if (frameGeometry().size() != m_centredFrame)
            centreOnScreen();
        QTimer::singleShot(0, this, &FrmMain::windowPainted);
    }
    return QMainWindow::event(event);
}

void FrmMain::windowPainted() {
    if (m_painted)
        return;
    m_painted = true;
    m_form->WindowPainted();
}

void FrmMain::closeEvent(QCloseEvent* event) {
    // The form says whether the window may go now; during a transfer it asks first.
    if (m_form->Form_QueryUnload())
        event->accept();
    else
        event->ignore();
}
