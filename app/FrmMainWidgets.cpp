// Building FrmMain's controls: each one is made in its container, named as in the layout
// table, and then placed, sized and given its font from the table alone.
#include "AppTexts.h"
#include "DirList.h"
#include "DriveList.h"
#include "FrmHelp.h"
#include "FrmMain.h"
#include "Layout.h"
#include "OptionsMenu.h"
#include "PanelFrame.h"
#include "Ports.h"
#include "Settings.h"
#include "StatusLabel.h"
#include "TabControl.h"

#include <QAction>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>
#include <vector>

namespace {

QString text(const char* latin1) {
    return QString::fromLatin1(latin1);
}

QFont arial(double pointSize, bool bold = false, bool italic = false) {
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    font.setItalic(italic);
    return font;
}

QString code(const std::string& value) {
    return QString::fromStdString(value);
}

bool takesFocus(const QWidget* widget) {
    while (widget->focusProxy())
        widget = widget->focusProxy();
    return widget->focusPolicy() != Qt::NoFocus;
}

}  // namespace

template <class W, class... Args>
W* FrmMain::add(std::string_view name, Args&&... args) {
    const Place& place = placeOf(frmMainLayout(), name);
    auto* widget = new W(std::forward<Args>(args)..., named(place.parent));
    widget->setObjectName(QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())));
    m_named.emplace(std::string(name), widget);
    return widget;
}

QWidget* FrmMain::named(std::string_view name) const {
    const auto it = m_named.find(name);
    return it == m_named.end() ? nullptr : it->second;
}

void FrmMain::buildWidgets() {
    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("ClientArea"));
    client->setFixedSize(twipsToPixels(kMainClientWidth, kMainClientHeight));
    setCentralWidget(client);
    m_named.emplace("", client);

    LblStatus = add<StatusLabel>("LblStatus");
    LblStatus->setAlignment(Qt::AlignCenter);
    LblStatus->setAutoFillBackground(true);
    QPalette status = LblStatus->palette();
    status.setColor(QPalette::WindowText, QColor(255, 0, 0));
    status.setColor(QPalette::Window, status.color(QPalette::HighlightedText));
    LblStatus->setPalette(status);

    SSTab1 = add<TabControl>("SSTab1",
                             QStringList{text(apptexts::kTabBackup), text(apptexts::kTabMixLog)},
                             twipsToPixels(kTabRowHeight));
    for (int i = 0; i < 2; ++i) {
        const std::string_view pageName = i == 0 ? kBackupPage : kMixLogPage;
        SSTab1->page(i)->setObjectName(QString::fromLatin1(pageName.data(), pageName.size()));
        m_named.emplace(std::string(pageName), SSTab1->page(i));
    }

    // Tab "Backup/Restore".
    OptionFull = add<QRadioButton>("OptionFull", text(apptexts::kOptionFull));
    OptionFull->setChecked(true);
    OptionRecipe = add<QRadioButton>("OptionRecipe", text(apptexts::kOptionRecipe));
    add<QLabel>("Label5", text(apptexts::kLabel5));
    Drive1 = add<DriveList>("Drive1", m_options.drives);
    DirBackup = add<DirList>("DirBackup");
    TextNewDir = add<QLineEdit>("TextNewDir");
    CmdNewDir = add<QPushButton>("CmdNewDir", text(apptexts::kNewFolder));
    CmdBackUp = add<QPushButton>("CmdBackUp", text(apptexts::kBackUp));
    CmdRestore = add<QPushButton>("CmdRestore", text(apptexts::kRestore));

    // The three panels, back to front.
    FrameRecipeInfo = add<PanelFrame>("FrameRecipeInfo");
    FrameRecNum = add<PanelFrame>("FrameRecNum");
    FrameFullInfo = add<PanelFrame>("FrameFullInfo");
    add<QLabel>("Label2", apptexts::label2(code(fullModeAccessCode(m_configPath))));
    add<QLabel>("Label3", text(apptexts::kLabel3));
    add<QLabel>("Label4", text(apptexts::kLabel4));
    add<QLabel>("Label9", text(apptexts::kLabel9));
    add<QLabel>("Label6", text(apptexts::kLabel6));
    TextNum = add<QLineEdit>("TextNum");
    CmdOK = add<QPushButton>("CmdOK", text(apptexts::kOk));
    CmdCancel = add<QPushButton>("CmdCancel", text(apptexts::kCancel));
    add<QLabel>("Label7", apptexts::label7(code(recipeModeAccessCode(m_configPath))));
    add<QLabel>("Label1", text(apptexts::kLabel1));

    // Tab "Mix Log".
    auto* frame3 = add<PanelFrame>("Frame3");
    frame3->setCaption(text(apptexts::kFrame3));
    auto* label8 = add<QLabel>("Label8", text(apptexts::kLabel8));
    LblMixLogFile = add<QLabel>("LblMixLogFile");
    CmdMixLog = add<QPushButton>("CmdMixLog", text(apptexts::kDownload));

    // Labels wrap inside their boxes from the top left, as the old ones did.
    for (QLabel* label : client->findChildren<QLabel*>()) {
        if (label == LblStatus)
            continue;
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }
    label8->setAlignment(Qt::AlignRight | Qt::AlignTop);
}

void FrmMain::buildMenus() {
    MnuComPort = menuBar()->addMenu(text(apptexts::kComPortMenu));
    MnuComPort->setObjectName(QStringLiteral("MnuComPort"));
    for (int port = 1; port <= kPortCount; ++port) {
        QAction* item = MnuComPort->addAction(apptexts::comItem(port));
        item->setObjectName(QStringLiteral("MnuCom%1").arg(port - 1));
        item->setCheckable(true);
        item->setChecked(false);
        item->setEnabled(false);
        connect(item, &QAction::triggered, this, [this, port] { MnuCom_Click(port - 1); });
        MnuCom << item;
    }
    // The devices are looked at once here, at start-up, and then each time the menu opens.
    m_portSlots = refreshPortSlots();
    showComItems();
    connect(MnuComPort, &QMenu::aboutToShow, this, &FrmMain::MnuComPort_AboutToShow);
    m_optionsMenu = new OptionsMenu(menuBar(), m_configPath, this);
    buildCompareItem();
    MnuHelp = menuBar()->addAction(text(apptexts::kHelpMenu));
    MnuHelp->setObjectName(QStringLiteral("MnuHelp"));
    connect(MnuHelp, &QAction::triggered, this, &FrmMain::MnuHelp_Click);
}

void FrmMain::applyLayout() {
    setFont(arial(kMainPointSize));
    for (const Place& place : frmMainLayout()) {
        QWidget* widget = named(place.name);
        widget->setGeometry(place.pixels());
        if (place.pointSize > 0)
            widget->setFont(arial(place.pointSize, place.bold, place.italic));
    }
    // The window keeps the size of its client area and menu bar.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

void FrmMain::applyTabOrder() {
    std::vector<const Place*> order;
    for (const Place& place : frmMainLayout()) {
        if (place.tabIndex >= 0 && takesFocus(named(place.name)))
            order.push_back(&place);
    }
    std::sort(order.begin(), order.end(),
              [](const Place* a, const Place* b) { return a->tabIndex < b->tabIndex; });
    for (std::size_t i = 1; i < order.size(); ++i)
        setTabOrder(named(order[i - 1]->name), named(order[i]->name));
}
