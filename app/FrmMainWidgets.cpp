// Building FrmMain's controls: each one is made in its container, named as in the layout
// table, and then placed, sized and given its font from the table alone.
#include "app/DirList.h"
#include "app/DriveList.h"
#include "app/FrmHelp.h"
#include "app/FrmMain.h"
#include "app/Layout.h"
#include "app/PanelFrame.h"
#include "app/QtText.h"
#include "app/StatusLabel.h"
#include "app/TabControl.h"
#include "form/FormTexts.h"
#include "port/Ports.h"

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

// setPointSizeF keeps fractional sizes from the layout table, such as 8.25, that an integer point
// size would round.
QFont arial(double pointSize, bool bold = false, bool italic = false) {
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    font.setItalic(italic);
    return font;
}

// Follows the focus-proxy chain to the widget that actually receives focus, so a composite control
// counts as focusable when its inner editor is, even if the outer widget has NoFocus.
bool takesFocus(const QWidget* widget) {
    while (widget->focusProxy())
        widget = widget->focusProxy();
    return widget->focusPolicy() != Qt::NoFocus;
}

}  // namespace

// The parent is the widget registered under the Place's parent name, so a container must be added
// before anything placed in it; the layout arguments come first because Qt constructors take the
// parent last, as in QPushButton(text, parent).
template <class W, class... Args>
W* FrmMain::add(std::string_view name, Args&&... args) {
    const Place& place = placeOf(frmMainLayout(), name);
    auto* widget = new W(std::forward<Args>(args)..., named(place.parent));
    // The explicit size is needed because a string_view need not end in a null character.
    widget->setObjectName(QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())));
    // emplace keeps an existing entry, so adding a second widget under a name already used leaves
    // the first one registered.
    m_named.emplace(std::string(name), widget);
    return widget;
}

QWidget* FrmMain::named(std::string_view name) const {
    // Returns nullptr for a name never registered; callers such as applyLayout dereference the
    // result without checking.
    const auto it = m_named.find(name);
    return it == m_named.end() ? nullptr : it->second;
}

QString FrmMain::caption(Control control) const {
    return qtext(m_form->caption(control));
}

QObject* FrmMain::control(Control control) const {
    // Menus and menu items are not in m_named, so they are mapped by hand; the two submenus give
    // their menuAction so that enabling or checking acts on the entry in the menu bar, while every
    // other control is found by its layout name.
    switch (control) {
        case Control::MnuComPort:
            return MnuComPort->menuAction();
        case Control::MnuOptions:
            return MnuOptions->menuAction();
        case Control::MnuFastTransfers:
            return MnuFastTransfers;
        case Control::MnuCompare:
            return MnuCompare;
        case Control::MnuHelp:
            return MnuHelp;
        case Control::MnuHistory:
            return MnuHistory;
        case Control::MnuNetworkPort:
            return MnuNetworkPort;
        case Control::MnuTidy:
            return MnuTidy;
        default:
            return named(controlName(control));
    }
}

void FrmMain::buildWidgets() {
    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("ClientArea"));
    // The client area gets its fixed pixel size from the table's twips before any child is placed.
    client->setFixedSize(twipsToPixels(kMainClientWidth, kMainClientHeight));
    setCentralWidget(client);
    // Registered under the empty name, so table entries with an empty parent are created inside
    // the client area.
    m_named.emplace("", client);

    LblStatus = add<StatusLabel>("LblStatus");
    LblStatus->setAlignment(Qt::AlignCenter);
    LblStatus->setAutoFillBackground(true);
    QPalette status = LblStatus->palette();
    status.setColor(QPalette::WindowText, QColor(255, 0, 0));
    // Red text on the palette's highlighted-text colour as background, which autoFillBackground
    // then paints.
    status.setColor(QPalette::Window, status.color(QPalette::HighlightedText));
    LblStatus->setPalette(status);

    SSTab1 = add<TabControl>("SSTab1",
                             QStringList{qtext(Form::tabCaption(0)), qtext(Form::tabCaption(1))},
                             twipsToPixels(kTabRowHeight));
    // The tab control makes its pages itself; naming and registering them here lets table entries
    // whose parent is a page name land on the right page.
    for (int i = 0; i < 2; ++i) {
        const std::string_view pageName = i == 0 ? kBackupPage : kMixLogPage;
        SSTab1->page(i)->setObjectName(QString::fromLatin1(pageName.data(), pageName.size()));
        m_named.emplace(std::string(pageName), SSTab1->page(i));
    }

    // Tab "Backup/Restore".
    OptionFull = add<QRadioButton>("OptionFull", caption(Control::OptionFull));
    // Full is the choice selected at start.
    OptionFull->setChecked(true);
    OptionRecipe = add<QRadioButton>("OptionRecipe", caption(Control::OptionRecipe));
    add<QLabel>("Label5", caption(Control::Label5));
    Drive1 = add<DriveList>("Drive1", m_options.drives);
    DirBackup = add<DirList>("DirBackup");
    TextNewDir = add<QLineEdit>("TextNewDir");
    CmdNewDir = add<QPushButton>("CmdNewDir", caption(Control::CmdNewDir));
    CmdBackUp = add<QPushButton>("CmdBackUp", caption(Control::CmdBackUp));
    CmdRestore = add<QPushButton>("CmdRestore", caption(Control::CmdRestore));
    CmdStop = add<QPushButton>("CmdStop", caption(Control::CmdStop));
    // Stop starts disabled.
    CmdStop->setEnabled(false);
    // One line, cut in the middle when the path is long (FrmMainView::setText).
    LblBackupFolder = add<QLabel>("LblBackupFolder");
    LblBackupFolder->setTextInteractionFlags(Qt::TextSelectableByMouse);

    // Below the tabs, red and hidden until a Full restore is left unfinished.
    LblRestoreNotice = add<QLabel>("LblRestoreNotice");
    QPalette notice = LblRestoreNotice->palette();
    notice.setColor(QPalette::WindowText, QColor(255, 0, 0));
    LblRestoreNotice->setPalette(notice);
    LblRestoreNotice->hide();

    // The three panels, back to front.
    FrameRecipeInfo = add<PanelFrame>("FrameRecipeInfo");
    // The three frames are created before the labels and buttons whose Places name them as parent.
    FrameRecNum = add<PanelFrame>("FrameRecNum");
    FrameFullInfo = add<PanelFrame>("FrameFullInfo");
    add<QLabel>("Label2", caption(Control::Label2));
    add<QLabel>("Label3", caption(Control::Label3));
    add<QLabel>("Label4", caption(Control::Label4));
    add<QLabel>("Label9", caption(Control::Label9));
    add<QLabel>("Label6", caption(Control::Label6));
    TextNum = add<QLineEdit>("TextNum");
    CmdOK = add<QPushButton>("CmdOK", caption(Control::CmdOK));
    CmdCancel = add<QPushButton>("CmdCancel", caption(Control::CmdCancel));
    add<QLabel>("Label7", caption(Control::Label7));
    add<QLabel>("Label1", caption(Control::Label1));

    // Tab "Mix Log".
    auto* frame3 = add<PanelFrame>("Frame3");
    frame3->setCaption(caption(Control::Frame3));
    auto* label8 = add<QLabel>("Label8", caption(Control::Label8));
    LblMixLogFile = add<QLabel>("LblMixLogFile");
    CmdMixLog = add<QPushButton>("CmdMixLog", caption(Control::CmdMixLog));
    CmdViewBatches = add<QPushButton>("CmdViewBatches", caption(Control::CmdViewBatches));

    // Labels wrap inside their boxes from the top left, as the old ones did.
    for (QLabel* label : client->findChildren<QLabel*>()) {
        if (label == LblStatus || label == LblBackupFolder)
            continue;
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }
    // Runs after the loop, which made every label left-aligned, so Label8 alone ends up
    // right-aligned.
    label8->setAlignment(Qt::AlignRight | Qt::AlignTop);

    // Enter presses a focused button, as Space does.
    for (QPushButton* button : client->findChildren<QPushButton*>())
        button->setAutoDefault(true);
}

void FrmMain::buildMenus() {
    MnuComPort = menuBar()->addMenu(qtext(m_form->menuCaption(Control::MnuComPort)));
    MnuComPort->setObjectName(QStringLiteral("MnuComPort"));
    // One checkable item per port, all unchecked and disabled here; object names are zero-based,
    // so port 1 becomes MnuCom0 and sits at index 0 of MnuCom.
    for (int port = 1; port <= kPortCount; ++port) {
        QAction* item = MnuComPort->addAction(qtext(formtexts::comItem(port)));
        item->setObjectName(QStringLiteral("MnuCom%1").arg(port - 1));
        item->setCheckable(true);
        item->setChecked(false);
        item->setEnabled(false);
        MnuCom << item;
    }
    MnuComPort->addSeparator();
    MnuNetworkPort = MnuComPort->addAction(caption(Control::MnuNetworkPort));
    MnuNetworkPort->setObjectName(QStringLiteral("MnuNetworkPort"));
    MnuNetworkPort->setCheckable(true);
    // Like the COM items, the network entry starts disabled.
    MnuNetworkPort->setEnabled(false);

    // "Options": choices about how the transfers run, each applying from the next transfer
    // on and remembered in config.ini; usable while a transfer runs.
    MnuOptions = menuBar()->addMenu(qtext(m_form->menuCaption(Control::MnuOptions)));
    MnuOptions->setObjectName(QStringLiteral("MnuOptions"));
    // The window has no status bar: what an item does shows as its tooltip.
    MnuOptions->setToolTipsVisible(true);
    MnuFastTransfers = MnuOptions->addAction(caption(Control::MnuFastTransfers));
    MnuFastTransfers->setObjectName(QStringLiteral("MnuFastTransfers"));
    MnuFastTransfers->setCheckable(true);
    MnuFastTransfers->setToolTip(qtext(formtexts::kFastTransfersTip));
    // The status tip repeats the tooltip text.
    MnuFastTransfers->setStatusTip(MnuFastTransfers->toolTip());
    MnuOptions->addSeparator();
    MnuCompare = MnuOptions->addAction(caption(Control::MnuCompare));
    MnuCompare->setObjectName(QStringLiteral("MnuCompare"));
    MnuHistory = MnuOptions->addAction(caption(Control::MnuHistory));
    MnuHistory->setObjectName(QStringLiteral("MnuHistory"));
    MnuTidy = MnuOptions->addAction(caption(Control::MnuTidy));
    MnuTidy->setObjectName(QStringLiteral("MnuTidy"));

    // Help is an action placed straight on the menu bar, not a menu, so it runs on click without
    // opening a list.
    MnuHelp = menuBar()->addAction(qtext(m_form->menuCaption(Control::MnuHelp)));
    MnuHelp->setObjectName(QStringLiteral("MnuHelp"));
}

void FrmMain::applyLayout() {
    setFont(arial(kMainPointSize));
    // Must run after buildWidgets: each table entry is looked up by name and used without a null
    // check, so every Place needs a widget added under its name.
    for (const Place& place : frmMainLayout()) {
        QWidget* widget = named(place.name);
        widget->setGeometry(pixels(place));
        // A point size of zero or less leaves the widget with the window's Arial font set above.
        if (place.pointSize > 0)
            widget->setFont(arial(place.pointSize, place.bold, place.italic));
    }
    // The window keeps the size of its client area and menu bar.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

void FrmMain::applyTabOrder() {
    std::vector<const Place*> order;
    for (const Place& place : frmMainLayout()) {
        // Entries with a negative tab index and widgets that cannot take focus, such as labels and
        // frames, are left out of the chain.
        if (place.tabIndex >= 0 && takesFocus(named(place.name)))
            order.push_back(&place);
    }
    // std::sort is not stable, so widgets that share a tab index end up in an unspecified order.
    std::sort(order.begin(), order.end(),
              [](const Place* a, const Place* b) { return a->tabIndex < b->tabIndex; });
    // Links neighbours pairwise: tab indices 3, 0 and 5 sort to 0, 3, 5 and give setTabOrder(0, 3)
    // then setTabOrder(3, 5).
    for (std::size_t i = 1; i < order.size(); ++i)
        setTabOrder(named(order[i - 1]->name), named(order[i]->name));
}
