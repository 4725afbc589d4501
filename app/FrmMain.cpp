#include "FrmMain.h"

#include "AppIcon.h"
#include "AppLog.h"
#include "AppTexts.h"
#include "CommitRecord.h"
#include "Dialogs.h"
#include "DirList.h"
#include "DriveList.h"
#include "EightBitText.h"
#include "FolderChooser.h"
#include "FolderName.h"
#include "FrmHelp.h"
#include "GuiQuestion.h"
#include "HelpFile.h"
#include "LinkThread.h"
#include "OptionsMenu.h"
#include "PanelFrame.h"
#include "PortTexts.h"
#include "RecipeBackup.h"
#include "Settings.h"
#include "TabControl.h"
#include "Texts.h"

#include <QAction>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTimer>

namespace {

// Without a first paint (a window started minimised, say) the port is probed after this.
constexpr int kPaintFallbackMs = 250;

QString text(const char* latin1) {
    return QString::fromLatin1(latin1);
}

QString portOpenFailed(int port, PortOpenFailure failure) {
    return QString::fromStdString(portOpenFailedText(comName(port), failure));
}

}  // namespace

FrmMain::FrmMain(AppOptions options)
    : QMainWindow(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                               Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                               Qt::MSWindowsFixedSizeDialogHint),
      m_options(std::move(options)),
      // The panels show the access codes kept in config.ini.
      m_configPath(defaultConfigPath()) {
    setObjectName(QStringLiteral("FrmMain"));
    setWindowTitle(text(apptexts::kInitialCaption));
    setWindowIcon(appIcon());
    if (!m_options.dialogs)
        m_ownDialogs = std::make_unique<QtDialogs>();
    m_dialogs = m_options.dialogs ? m_options.dialogs : m_ownDialogs.get();
    if (m_options.helpFiles.empty())
        m_options.helpFiles = defaultHelpFiles();
    // Which help.txt the Help menu would open now, so an installation can be checked with
    // QT_LOGGING_RULES="korvane.app.debug=true".
    if (const auto help = findHelpFile(m_options.helpFiles))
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
    connect(Timer1, &QTimer::timeout, this, &FrmMain::Timer1_Timer);

    connect(OptionFull, &QRadioButton::clicked, this, &FrmMain::OptionFull_Click);
    connect(OptionRecipe, &QRadioButton::clicked, this, &FrmMain::OptionRecipe_Click);
    connect(CmdBackUp, &QPushButton::clicked, this, &FrmMain::CmdBackUp_Click);
    connect(CmdRestore, &QPushButton::clicked, this, &FrmMain::CmdRestore_Click);
    connect(CmdOK, &QPushButton::clicked, this, &FrmMain::CmdOK_Click);
    connect(CmdCancel, &QPushButton::clicked, this, &FrmMain::CmdCancel_Click);
    connect(CmdMixLog, &QPushButton::clicked, this, &FrmMain::CmdMixLog_Click);

    m_folderChooser = new FolderChooser({Drive1, DirBackup, TextNewDir, CmdNewDir}, *m_dialogs,
                                        m_options.timing.newFolderPause, this);
    // A backup cut off while it moved its set into place is finished as soon as the window
    // meets its folder, at start or when the user picks it (a folder without one is only
    // looked at).
    connect(DirBackup, &DirList::pathChanged, this, [this](const std::filesystem::path& folder) {
        m_folder.set(folder);
        finishInterruptedCommit(folder);
    });
    m_folderChooser->start(m_options.workingFolder.empty() ? std::filesystem::current_path()
                                                           : m_options.workingFolder);
    m_folder.set(DirBackup->path());
    finishInterruptedCommit(DirBackup->path());

    LinkWorker::Setup setup;
    setup.timing = m_options.timing;
    setup.folder = &m_folder;
    setup.beforeProbe = m_options.beforeProbe;
    setup.confirm = [this](const std::string& question, const std::function<bool()>& stop) {
        return askOnGuiThread(
            this, [this, question] { return m_dialogs->confirm(this, fromEightBit(question)); },
            stop);
    };
    m_link = std::make_unique<LinkThread>(std::move(setup));
    connectLink();
    // Nothing is probed until the window has shown itself.
    setExchangeRunning(true);
}

FrmMain::~FrmMain() {
    m_link->stop();
    delete m_help;
}

void FrmMain::connectLink() {
    LinkWorker* worker = &m_link->worker();
    connect(worker, &LinkWorker::portsChosen, this, &FrmMain::portsChosen);
    connect(worker, &LinkWorker::comChosen, this,
            [this](int port, bool opened, PortOpenFailure failure, const QString&) {
                comChosen(port, opened, failure);
            });
    connect(worker, &LinkWorker::portLost, this,
            [this](int port, const QString&) { portLost(port); });
    connect(worker, &LinkWorker::statusChanged, LblStatus, &QLabel::setText);
    connect(worker, &LinkWorker::dotsChanged, this, [this](bool running) {
        if (running)
            Timer1->start();
        else
            Timer1->stop();
    });
    connect(worker, &LinkWorker::resultLine, this,
            [this](const QString& line) { m_compareResult << line; });
    connect(worker, &LinkWorker::jobFinished, this, &FrmMain::jobFinished);
}

// ---- Start-up and end -----------------------------------------------------------------

void FrmMain::Form_Load() {
    // The size is fixed by the layout; the version label is apptexts::kVersionLabel.
    adjustSize();
    // Centred on the screen.
    centreOnScreen();
    // The caption with the version label.
    setWindowTitle(apptexts::caption());
    // Shown; the port is probed once it has been painted (see event()).
    show();
    QTimer::singleShot(kPaintFallbackMs, this, &FrmMain::startLink);
}

void FrmMain::centreOnScreen() {
    const QRect screen = this->screen()->geometry();
    m_centredFrame = frameGeometry().size();
    move(screen.x() + (screen.width() - m_centredFrame.width()) / 2,
         screen.y() + (screen.height() - m_centredFrame.height()) / 2);
}

bool FrmMain::event(QEvent* event) {
    if (event->type() == QEvent::Paint && !m_linkStarted && isVisible()) {
        // The window system only now knows the frame round the window.
        if (frameGeometry().size() != m_centredFrame)
            centreOnScreen();
        QTimer::singleShot(0, this, &FrmMain::startLink);
    }
    return QMainWindow::event(event);
}

void FrmMain::startLink() {
    if (m_linkStarted)
        return;
    m_linkStarted = true;
    // The port is chosen and opened on the link thread, with the remembered one first.
    m_link->post([path = m_configPath](LinkWorker& worker) { worker.setComPort(path); });
}

void FrmMain::closeEvent(QCloseEvent* event) {
    if (!m_transferRunning) {
        m_link->stop();
        event->accept();
        return;
    }
    // A transfer runs: stop it only if the user says so, and close once it has ended.
    event->ignore();
    if (m_closeRequested || m_closeQuestionUp)
        return;
    m_closeQuestionUp = true;
    m_closeQuestion = text(m_fullRestoreRunning ? apptexts::kStopRestoreQuestion
                                                : apptexts::kStopTransferQuestion);
    const bool stopIt = m_dialogs->confirm(this, m_closeQuestion);
    m_closeQuestionUp = false;
    // A question taken down because the transfer ended meanwhile still means "close".
    if (!stopIt && !m_closeRequested)
        return;
    m_closeRequested = true;
    if (m_transferRunning) {
        qCInfo(lcApp) << "stopping the transfer to close the window";
        m_link->cancel();
    } else {
        QTimer::singleShot(0, this, &QWidget::close);  // it ended while the question was up
    }
}

// ---- Mode options and the status line ---------------------------------------------------

void FrmMain::OptionFull_Click() {
    FrameRecipeInfo->hide();
    FrameRecNum->hide();
    FrameFullInfo->show();
}

void FrmMain::OptionRecipe_Click() {
    FrameRecipeInfo->show();
    FrameRecNum->hide();
    FrameFullInfo->hide();
}

void FrmMain::Timer1_Timer() {
    LblStatus->setText(LblStatus->text() + QLatin1Char('.'));
}

// ---- The "Back-Up" and "Restore" frame ---------------------------------------------------

void FrmMain::CmdBackUp_Click() {
    // A fresh status, and no second click while this one is handled.
    LblStatus->clear();
    CmdBackUp->setEnabled(false);
    CmdRestore->setEnabled(false);
    // The Recipes branch only asks for the highest recipe number.
    if (OptionRecipe->isChecked()) {
        openRecipePanel(RecipePanelFor::Backup);
        // Nothing runs yet: the panel's OK starts the backup.
        CmdBackUp->setEnabled(true);
        CmdRestore->setEnabled(true);
        return;
    }
    // The Full branch; both buttons come back when it has ended.
    runTransfer(m_options.jobs.fullBackup);
}

void FrmMain::openRecipePanel(RecipePanelFor purpose) {
    m_recipePanelFor = purpose;
    m_maxRecipe = -99;
    TextNum->clear();
    FrameRecipeInfo->hide();
    FrameFullInfo->hide();
    FrameRecNum->show();
}

void FrmMain::CmdRestore_Click() {
    LblStatus->clear();
    CmdRestore->setEnabled(false);
    CmdBackUp->setEnabled(false);
    const bool full = !OptionRecipe->isChecked();
    runTransfer(full ? m_options.jobs.fullRestore : m_options.jobs.recipeRestore);
    // Set after runTransfer, which clears it: only a Full restore leaves the controller
    // waiting in the middle of a section when it is stopped.
    m_fullRestoreRunning = full;
}

// ---- The recipe-number panel ------------------------------------------------------------

void FrmMain::CmdOK_Click() {
    // A whole number from 1 to 199, else the panel stays open.
    const RecipeNumberCheck check = checkRecipeNumber(toEightBit(TextNum->text()));
    if (check.result != RecipeNumberCheck::Result::Ok) {
        const std::string_view message = check.message();
        m_dialogs->inform(
            this, QString::fromLatin1(message.data(), static_cast<qsizetype>(message.size())));
        return;
    }
    // The number is taken: the panel gives way to the Recipes instructions.
    m_maxRecipe = check.value;
    FrameRecNum->hide();
    FrameRecipeInfo->show();
    FrameFullInfo->hide();
    // The overwrite question and the backup run on the link thread.
    CmdBackUp->setEnabled(false);
    CmdRestore->setEnabled(false);
    if (m_recipePanelFor == RecipePanelFor::Compare) {
        runTransfer([compare = m_options.jobs.compareRecipes, max = m_maxRecipe](Transfer& t) {
            return compare(t, max);
        });
        return;
    }
    runTransfer([backup = m_options.jobs.recipeBackup, max = m_maxRecipe](Transfer& t) {
        return backup(t, max);
    });
}

void FrmMain::CmdCancel_Click() {
    FrameRecNum->hide();
    FrameRecipeInfo->show();
    FrameFullInfo->hide();
    if (m_recipePanelFor == RecipePanelFor::Compare) {
        LblStatus->setText(text(apptexts::kCompareCancelled));
        return;
    }
    LblStatus->setText(fromEightBit(std::string(texts::kRecipeBackupCancelled)));
}

// ---- The mix log ------------------------------------------------------------------------

void FrmMain::CmdMixLog_Click() {
    LblStatus->clear();
    CmdMixLog->setEnabled(false);
    // The dialog opens in the backup folder, where the technician keeps this controller's
    // files.
    const QString file =
        m_dialogs->saveFileName(this, textFromPath(m_folder.get()),
                                text(apptexts::kMixLogDefaultName), text(apptexts::kMixLogFilter));
    if (!file.isEmpty())
        LblMixLogFile->setText(file);
    runTransfer([download = m_options.jobs.mixLog, path = pathFromText(file)](Transfer& t) {
        return download(t, path);
    });
}

// ---- The menus ----------------------------------------------------------------------------

void FrmMain::MnuCom_Click(int index) {
    // The check mark moves at once.
    if (m_ports.ComPort >= 1)
        MnuCom[m_ports.ComPort - 1]->setChecked(false);
    m_ports.ComPort = index + 1;
    MnuCom[index]->setChecked(true);
    // Remembered and opened on the link thread.
    setExchangeRunning(true);
    m_link->post(
        [index, path = m_configPath](LinkWorker& worker) { worker.chooseCom(index, path); });
}

void FrmMain::MnuComPort_AboutToShow() {
    // A device plugged in since takes the next free number; one that went away keeps its
    // number and shows disabled; no other number moves.
    m_portSlots = refreshPortSlots();
    showComItems();
}

void FrmMain::showComItems() {
    const bool idle = !m_exchangeRunning;
    for (int i = 0; i < MnuCom.size(); ++i) {
        const auto index = static_cast<std::size_t>(i);
        const PortSlot slot = index < m_portSlots.size() ? m_portSlots[index] : PortSlot{};
        QString caption = apptexts::comItem(i + 1);
        // Beside the number, where numbers are not the system's own names for its ports.
        if (const std::string detail = portDetail(slot); !detail.empty())
            caption += QStringLiteral("  ") + QString::fromLocal8Bit(detail);
        MnuCom[i]->setText(caption);
        // Where devices come and go, any device that is there may be chosen (one plugged in
        // after start-up was never probed); elsewhere only the ports that opened at start-up.
        const bool usable = portsComeAndGo() ? slot.present : m_ports.PortFound[index + 1];
        MnuCom[i]->setEnabled(idle && usable);
    }
}

void FrmMain::MnuHelp_Click() {
    const auto file = findHelpFile(m_options.helpFiles);
    if (!file) {
        inform(apptexts::kHelpNotFound);
        return;
    }
    if (m_help)
        return;  // open already: neither read again nor moved
    m_help = new FrmHelp();
    m_help->Form_Load(pos(), *file);
}

// ---- What the link thread reports ----------------------------------------------------------

void FrmMain::portsChosen(const PortReport& report) {
    m_ports = report.state;
    qCDebug(lcApp) << "ports found:" << m_ports.PortCount << "chosen:" << m_ports.ComPort
                   << "opened:" << report.opened;
    setExchangeRunning(false);
    if (report.noPortFound) {
        // A user who may not open the serial devices finds none; the status says why.
        if (report.deniedPort) {
            m_portFailureShown =
                portOpenFailed(report.deniedPort, PortOpenFailure::PermissionDenied);
            LblStatus->setText(m_portFailureShown);
        }
        inform(apptexts::kNoComPort);
    } else {
        MnuCom[m_ports.ComPort - 1]->setChecked(true);
        if (!report.opened) {
            m_portFailureShown = portOpenFailed(m_ports.ComPort, report.openFailure);
            LblStatus->setText(m_portFailureShown);
        }
    }
    emit startUpDone();
}

void FrmMain::comChosen(int port, bool opened, PortOpenFailure failure) {
    setExchangeRunning(false);
    qCDebug(lcApp) << "port" << port << (opened ? "opened" : "could not be opened");
    if (!opened) {
        m_portFailureShown = portOpenFailed(port, failure);
        LblStatus->setText(m_portFailureShown);
    } else if (!m_portFailureShown.isEmpty() && LblStatus->text() == m_portFailureShown) {
        // Why the last choice failed no longer holds.
        LblStatus->clear();
    }
}

void FrmMain::portLost(int port) {
    qCInfo(lcApp) << "port" << port << "lost";
    LblStatus->setText(apptexts::comLost(port));
    if (m_transferRunning)
        m_portLostDuringTransfer = port;
}

void FrmMain::jobFinished(Outcome outcome) {
    // A transfer that was stopped may have left its dots running.
    Timer1->stop();
    m_transferRunning = false;
    setExchangeRunning(false);
    qCDebug(lcApp) << "transfer ended:" << static_cast<int>(outcome);
    if (m_portLostDuringTransfer) {
        // The final status would otherwise hide why the transfer failed.
        LblStatus->setText(LblStatus->text() + QStringLiteral(" (") +
                           apptexts::comLost(m_portLostDuringTransfer) + QLatin1Char(')'));
        m_portLostDuringTransfer = 0;
    }
    // A comparison's result is shown once the controls are usable again, unless the window is
    // closing.
    if (!m_compareResult.isEmpty() && !m_closeRequested && !m_closeQuestionUp)
        showCompareResult();
    m_compareResult.clear();
    emit transferEnded(outcome);
    if (m_closeQuestionUp) {
        // The user asked to close while it ran: there is nothing left to ask about, so the
        // question goes and the window closes once it has (see closeEvent).
        qCInfo(lcApp) << "the transfer ended while the close question was up";
        m_closeRequested = true;
        m_dialogs->withdraw(m_closeQuestion);
    } else if (m_closeRequested) {
        QTimer::singleShot(0, this, &QWidget::close);
    }
}

// ---- The interlock ------------------------------------------------------------------------

void FrmMain::runTransfer(LinkWorker::Job job) {
    m_transferRunning = true;
    m_fullRestoreRunning = false;
    m_compareResult.clear();
    setExchangeRunning(true);
    // The pace chosen in the Options menu now holds for the whole run.
    const bool fast = m_optionsMenu->fastTransfers();
    m_link->post([job = std::move(job), fast](LinkWorker& worker) {
        worker.runJob([&job, fast](Transfer& t) {
            t.pace = fast ? Pace::fast() : Pace::standard();
            return job(t);
        });
    });
}

void FrmMain::setExchangeRunning(bool running) {
    m_exchangeRunning = running;
    const bool idle = !running;
    CmdBackUp->setEnabled(idle);
    CmdRestore->setEnabled(idle);
    CmdOK->setEnabled(idle);
    CmdMixLog->setEnabled(idle);
    MnuCompare->setEnabled(idle);
    showComItems();
}

void FrmMain::inform(const char* message) {
    m_dialogs->inform(this, text(message));
}
