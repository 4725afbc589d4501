// The main window as it opens: size, place, caption, menus, and every control at its place
// with its text, font and focus order. The expected figures are the window's own twips,
// written out here once more rather than read from the layout table under test.
#include "app/AppIcon.h"
#include "app/PanelFrame.h"
#include "app/QtText.h"
#include "app/StatusLabel.h"
#include "tests/app/WindowBench.h"

#include <QAction>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTabBar>

#include <cmath>

namespace {

// Converts twips to pixels at 15 twips a pixel, which is 96 pixels to the 1440-twip inch, and
// rounds half away from zero. For example, 7095 gives 473, 375 gives 25, and 2292 gives 152.8,
// which rounds to 153.
int px(int twips) {
    return static_cast<int>(std::lround(twips / 15.0));
}

// What a reader sees of the status line: the rows and columns its red text covers, and how
// many separate bands of text (lines) it makes.
struct Ink {
    QRect box;  // empty: no ink at all
    // A band is a run of inked rows with no blank row inside it, so a gap of even one red-free row
    // starts a new line.
    int lines = 0;
};

// Paints the widget into an image and scans every pixel, row by row. A pixel counts as red when
// red is above 160 and green and blue are both under 110. Pure red and shades near it pass; white,
// grey and black fail, because their three channels are equal.
Ink redInk(QWidget* widget) {
    const QImage image = widget->grab().toImage();
    Ink ink;
    bool inLine = false;
    for (int y = 0; y < image.height(); ++y) {
        bool rowInked = false;
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 160 && c.green() < 110 && c.blue() < 110) {
                rowInked = true;
                // Uniting one-pixel rectangles grows the box to the bounding rectangle of every
                // red pixel. Uniting with the default null QRect yields the other rectangle, so
                // the first hit starts the box.
                ink.box |= QRect(x, y, 1, 1);
            }
        }
        // Counts a line only where an inked row follows a non-inked one. For example, rows 3 to 14
        // and 18 to 29 inked, with blanks between, give lines == 2.
        if (rowInked && !inLine)
            ++ink.lines;
        inLine = rowInked;
    }
    return ink;
}

// Repeats the words until there are at least length characters, cuts to exactly length, then trims
// blanks at both ends. A cut that lands on a blank therefore returns fewer than length characters.
QString repeatedTo(const QString& words, int length) {
    QString out;
    while (out.size() < length)
        out += words;
    return out.left(length).trimmed();
}

}  // namespace

// Every slot makes its own WindowBench, so no window, config or port state carries from one slot
// to the next.
class TestAppLayout : public QObject {
    Q_OBJECT

private slots:
    void windowSizeCaptionAndPlace() {
        WindowBench bench({2});
        FrmMain& w = bench.build();
        QCOMPARE(w.windowTitle(), QStringLiteral("Korvane Utility"));
        // Drops the built window, so the checks below apply to the window start() returns. The
        // captions differ: build() alone gives the bare title, and after start() the version
        // suffix is added.
        bench.window.reset();
        FrmMain& started = bench.start();

        QCOMPARE(started.windowTitle(), QStringLiteral("Korvane Utility (QT4815 V1.1)"));
        QCOMPARE(started.centralWidget()->size(), QSize(488, 331));
        // Fixed: no size but its own, no minimise or maximise button.
        QCOMPARE(started.minimumSize(), started.maximumSize());
        // With minimum equal to maximum, the window can take no other size; this line also pins
        // the current size to that one size.
        QCOMPARE(started.size(), started.minimumSize());
        QVERIFY(!(started.windowFlags() & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(started.windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(started.windowFlags() & Qt::WindowCloseButtonHint);
        // Centred on the screen, frame included.
        const QPoint screenCentre = started.screen()->geometry().center();
        const QPoint windowCentre = started.frameGeometry().center();
        // Allows two pixels in Manhattan distance, because QRect::center halves odd widths and
        // heights with integer division on both the screen and the frame.
        QVERIFY2((screenCentre - windowCentre).manhattanLength() <= 2,
                 qPrintable(QStringLiteral("window centre %1,%2 screen centre %3,%4")
                                .arg(windowCentre.x())
                                .arg(windowCentre.y())
                                .arg(screenCentre.x())
                                .arg(screenCentre.y())));
        const QIcon icon = started.windowIcon();
        QVERIFY(!icon.isNull());
        // Both the 16 and 32 pixel images must be present in the one icon, not just one scaled to
        // the other.
        QVERIFY(icon.availableSizes().contains(QSize(16, 16)));
        QVERIFY(icon.availableSizes().contains(QSize(32, 32)));
        // A different cache key shows the main window has its own icon rather than the help icon.
        QVERIFY(icon.cacheKey() != helpIcon().cacheKey());
    }

    // Each row gives a control's object name, its expected parent's object name and its geometry
    // in twips, converted in places().
    void places_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QRect>("twips");
        const QString client = QStringLiteral("ClientArea");
        const QString tab0 = QStringLiteral("SSTab1Page0");
        const QString tab1 = QStringLiteral("SSTab1Page1");
        const QString full = QStringLiteral("FrameFullInfo");
        const QString recNum = QStringLiteral("FrameRecNum");
        const QString recipe = QStringLiteral("FrameRecipeInfo");
        const QString frame3 = QStringLiteral("Frame3");
        struct Row {
            const char* name;
            QString parent;
            QRect twips;
        };
        // The three instruction frames share one rectangle, 3600,360 at 3612 by 2175, because they
        // lie stacked on each other; panelsAtStart checks which one is on top.
        const Row rows[] = {
            {"LblStatus", client, {120, 0, 7095, 375}},
            {"SSTab1", client, {0, 480, 7335, 4485}},
            {"OptionFull", tab0, {480, 480, 2292, 252}},
            {"OptionRecipe", tab0, {480, 840, 2412, 252}},
            {"Label5", tab0, {240, 1500, 3375, 495}},
            {"Drive1", tab0, {240, 2040, 3132, 330}},
            {"DirBackup", tab0, {240, 2400, 3135, 1290}},
            {"TextNewDir", tab0, {240, 3840, 1935, 315}},
            {"CmdNewDir", tab0, {2280, 3840, 1095, 288}},
            {"CmdBackUp", tab0, {4680, 2880, 1455, 372}},
            {"CmdRestore", tab0, {4680, 3480, 1455, 372}},
            {"FrameFullInfo", tab0, {3600, 360, 3612, 2175}},
            {"FrameRecNum", tab0, {3600, 360, 3612, 2175}},
            {"FrameRecipeInfo", tab0, {3600, 360, 3612, 2175}},
            {"Label2", full, {240, 240, 3135, 495}},
            {"Label3", full, {240, 840, 3135, 495}},
            {"Label4", full, {240, 1200, 3135, 855}},
            {"Label9", recNum, {240, 240, 2535, 615}},
            {"Label6", recNum, {240, 840, 3015, 615}},
            {"TextNum", recNum, {2880, 360, 432, 300}},
            {"CmdOK", recNum, {1080, 1680, 495, 375}},
            {"CmdCancel", recNum, {1680, 1680, 855, 375}},
            {"Label7", recipe, {240, 240, 3135, 495}},
            {"Label1", recipe, {240, 840, 3135, 1095}},
            {"Frame3", tab1, {960, 960, 5295, 2295}},
            {"Label8", frame3, {360, 420, 735, 255}},
            {"LblMixLogFile", frame3, {1200, 420, 3855, 735}},
            {"CmdMixLog", frame3, {1560, 1680, 2055, 372}},
        };
        // The control name is also the row tag, so each name appears once in the table.
        for (const Row& row : rows)
            QTest::newRow(row.name) << row.name << row.parent << row.twips;
    }

    void places() {
        QFETCH(QString, name);
        QFETCH(QString, parent);
        QFETCH(QRect, twips);
        WindowBench bench;
        FrmMain& w = bench.build();
        QWidget* widget = w.findChild<QWidget*>(name);
        QVERIFY(widget);
        // Checking the parent's name pins the hierarchy: a control on the wrong page or frame
        // fails even when its coordinates match.
        QCOMPARE(widget->parentWidget()->objectName(), parent);
        // Each twip figure is converted on its own, so the width is px(w) rather than px(x + w) -
        // px(x). For example, CmdNewDir gives x 2280 → 152 and width 1095 → 73.
        QCOMPARE(widget->geometry(),
                 QRect(px(twips.x()), px(twips.y()), px(twips.width()), px(twips.height())));
    }

    void tabPagesCoverTheTabControl() {
        // The pages' controls are placed relative to SSTab1 itself, tab row included.
        WindowBench bench;
        FrmMain& w = bench.build();
        auto* tab = w.findChild<QWidget*>(QStringLiteral("SSTab1"));
        for (const char* page : {"SSTab1Page0", "SSTab1Page1"})
            QCOMPARE(w.findChild<QWidget*>(QLatin1String(page))->geometry(), tab->rect());
        QTabBar* bar = tab->findChild<QTabBar*>();
        QCOMPARE(bar->count(), 2);
        QCOMPARE(bar->tabText(0), QStringLiteral("Backup/Restore"));
        QCOMPARE(bar->tabText(1), QStringLiteral("Mix Log"));
        QCOMPARE(bar->currentIndex(), 0);
        // The tab row is px(420) = 28 pixels high.
        QCOMPARE(bar->tabRect(0).height(), px(420));
        // Equal y for both tabs means the two captions fit in a single row.
        QCOMPARE(bar->tabRect(1).y(), bar->tabRect(0).y());  // one row
    }

    void texts_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        const char* rows[][2] = {
            {"OptionFull", "Full"},
            {"OptionRecipe", "Recipes"},
            {"Label5",
             "Select a backup/restore directory by double-clicking an entry in the list box "
             "below:"},
            {"CmdNewDir", "New Folder"},
            {"CmdBackUp", "Back-Up"},
            {"CmdRestore", "Restore"},
            {"Label2", "1. On the Korvane log into the operator panel using the code 58062"},
            {"Label3", "2. From Main Menu select: Backup/restore."},
            {"Label4",
             "The screen will display \"Backup/restore\" and can only be reset by switching off "
             "power to the Korvane. Do not disconnect during operation!"},
            {"Label9", "Please enter the maximum recipe number for Backup (1-199)"},
            {"Label6",
             "e.g. entering 10 will mean recipes 1-10 will be backed up, 20 will backup recipes "
             "1-20 etc."},
            {"CmdOK", "OK"},
            {"CmdCancel", "Cancel"},
            {"Label7", "On the Korvane log into the operator panel using the code 730985"},
            {"Label1",
             "Note: Under the mixer control setup menu ensure that the parameter 'RS232 port "
             "usage' has been set to Remote Link and the parameter 'Recipe number source' has "
             "been set to RS232."},
            {"Label8", "Log File:"},
            {"LblMixLogFile", ""},
            {"CmdMixLog", "Download"},
            {"LblStatus", ""},
            {"TextNum", ""},
            {"TextNewDir", ""},
        };
        // Empty expected texts stand for controls that open with nothing in them.
        for (const auto& row : rows)
            QTest::newRow(row[0]) << row[0] << row[1];
    }

    void texts() {
        QFETCH(QString, name);
        QFETCH(QString, text);
        WindowBench bench;
        FrmMain& w = bench.build();
        QObject* o = w.findChild<QObject*>(name);
        QVERIFY(o);
        // Tries QLabel, then QAbstractButton, which covers the push and radio buttons, then
        // QLineEdit. An object of any other type fails instead of passing without a comparison.
        if (auto* label = qobject_cast<QLabel*>(o))
            QCOMPARE(label->text(), text);
        else if (auto* button = qobject_cast<QAbstractButton*>(o))
            QCOMPARE(button->text(), text);
        else if (auto* edit = qobject_cast<QLineEdit*>(o))
            QCOMPARE(edit->text(), text);
        else
            QFAIL("no text to compare");
    }

    void frame3Caption() {
        WindowBench bench;
        FrmMain& w = bench.build();
        // Frame3's text is read through PanelFrame::caption(), so the object must be a PanelFrame
        // and not just any QWidget.
        auto* frame = w.findChild<PanelFrame*>(QStringLiteral("Frame3"));
        QVERIFY(frame);
        QCOMPARE(frame->caption(), QStringLiteral("Download Mix Log"));
    }

    void accessCodesFromSettings() {
        // The two codes in the ini replace the ones the texts() rows expect under the bench's
        // default config.
        WindowBench bench({}, "[Settings]\nFullModeCode=11111\nRecipeModeCode=22222\n");
        FrmMain& w = bench.build();
        QCOMPARE(
            bench.find<QLabel>("Label2")->text(),
            QStringLiteral("1. On the Korvane log into the operator panel using the code 11111"));
        QCOMPARE(bench.find<QLabel>("Label7")->text(),
                 QStringLiteral("On the Korvane log into the operator panel using the code 22222"));
        // The reference is kept only to make sure build() ran; Q_UNUSED silences the
        // unused-variable warning.
        Q_UNUSED(w);
    }

    void fonts_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<double>("points");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<bool>("italic");
        struct Row {
            const char* name;
            double points;
            bool bold;
            bool italic;
        };
        // Each size is a whole number of pixels at 96 per inch: 7.5 pt is 10 px, 8.25 is 11, 9 is
        // 12 and 10.5 is 14.
        const Row rows[] = {
            {"FrmMain", 8.25, false, false},        {"LblStatus", 9, true, false},
            {"SSTab1", 8.25, false, false},         {"OptionFull", 9, true, false},
            {"OptionRecipe", 9, true, false},       {"Label5", 8.25, false, false},
            {"Drive1", 8.25, false, false},         {"DirBackup", 8.25, false, false},
            {"TextNewDir", 8.25, false, false},     {"CmdNewDir", 8.25, false, false},
            {"CmdBackUp", 8.25, true, false},       {"CmdRestore", 8.25, true, false},
            {"FrameFullInfo", 7.5, false, false},   {"FrameRecNum", 7.5, false, false},
            {"FrameRecipeInfo", 7.5, false, false}, {"Label2", 7.5, false, false},
            {"Label3", 7.5, false, false},          {"Label4", 7.5, false, false},
            {"Label9", 7.5, false, false},          {"Label6", 7.5, false, false},
            {"TextNum", 10.5, true, false},         {"CmdOK", 7.5, false, false},
            {"CmdCancel", 7.5, false, false},       {"Label7", 7.5, false, false},
            {"Label1", 7.5, false, false},          {"Frame3", 9, true, true},
            {"Label8", 7.5, true, false},           {"LblMixLogFile", 7.5, false, false},
            {"CmdMixLog", 7.5, true, false},
        };
        for (const Row& row : rows)
            QTest::newRow(row.name) << row.name << row.points << row.bold << row.italic;
    }

    void fonts() {
        QFETCH(QString, name);
        QFETCH(double, points);
        QFETCH(bool, bold);
        QFETCH(bool, italic);
        WindowBench bench;
        FrmMain& w = bench.build();
        // findChild searches only descendants, so the row named FrmMain is matched to the window
        // itself.
        QWidget* widget = name == QLatin1String("FrmMain") ? &w : w.findChild<QWidget*>(name);
        QVERIFY(widget);
        const QFont font = widget->font();
        QCOMPARE(font.family(), QStringLiteral("Arial"));
        // QCOMPARE on doubles compares fuzzily, so a size such as 8.25 is matched without exact
        // binary equality.
        QCOMPARE(font.pointSizeF(), points);
        QCOMPARE(font.bold(), bold);
        QCOMPARE(font.italic(), italic);
    }

    void statusLineLooks() {
        WindowBench bench;
        FrmMain& w = bench.build();
        auto* status = bench.find<QLabel>("LblStatus");
        QCOMPARE(status->palette().color(QPalette::WindowText), QColor(255, 0, 0));
        // The background is compared with the window's own HighlightedText colour rather than a
        // fixed colour, so it follows the palette in use.
        QCOMPARE(status->palette().color(QPalette::Window),
                 w.palette().color(QPalette::HighlightedText));
        // A QLabel paints its Window colour only with autoFillBackground on; without it, the
        // background set above would not show.
        QVERIFY(status->autoFillBackground());
        QVERIFY(status->alignment() & Qt::AlignHCenter);
        QVERIFY(bench.find<QLabel>("Label8")->alignment() & Qt::AlignRight);
    }

    void longStatusShowsWhole_data() {
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("minLines");
        QTest::addColumn<int>("maxLines");
        // minLines and maxLines bound the painted lines; longStatusShowsWhole caps both by the
        // lines the box can hold.
        QTest::newRow("short, one line in the label's own size") << "Successful backup" << 1 << 1;
        QTest::newRow("a lost port after an incomplete backup")
            << "Incomplete backup (Com 1 connection lost - check the cable, then choose the "
               "port again)"
            << 1 << 2;
        // Two copies of the 65-character phrase make 130 characters. The cut at 120 falls inside
        // the second "while", so nothing is trimmed and the status is exactly 120 long.
        const QString long120 = repeatedTo(
            QStringLiteral("Error - recipe 123 parameter 45 - Backup cancelled while waiting "),
            120);
        QTest::newRow("120 characters") << long120 << 2 << 4;
        // A 30-character prefix plus 70 X's makes 100 characters, with no blank inside the run, so
        // any wrap must break within a word.
        QTest::newRow("a reply with no blank in it")
            << "Unusual response - Section 3: " + QString(70, QLatin1Char('X')) << 2 << 4;
    }

    void longStatusShowsWhole() {
        // The box keeps its size and the font its own size; the status as the form fits it by
        // the label's measure is inside the box, wrapped, never cut at its ends as a centred
        // single line wider than the box would be, nor at its bottom.
        QFETCH(QString, status);
        QFETCH(int, minLines);
        QFETCH(int, maxLines);
        WindowBench bench({2});
        FrmMain& w = bench.start();
        auto* label = bench.find<StatusLabel>("LblStatus");
        QVERIFY(label);
        // Drawn in red, as an error is.
        QPalette red = label->palette();
        red.setColor(QPalette::WindowText, QColor(255, 0, 0));
        label->setPalette(red);
        // In pixels this is 8,0 at 473 by 25, the size the label must keep whatever text it gets.
        QCOMPARE(label->geometry(), QRect(px(120), px(0), px(7095), px(375)));
        const StatusBox measured = label->box();
        // fitted.shown is the text fitStatus chose for the measured box, and fitted.whole tells
        // whether it is the status unshortened. Both go through utf8 and qtext because fitStatus
        // works on the converted string.
        const FittedStatus fitted = fitStatus(utf8(status), {}, measured);
        const QString shown = qtext(fitted.shown);
        label->setText(shown);
        // What is shown is the status, or its start with the ellipsis for the rest.
        QVERIFY(fitted.whole ? shown == status : shown.endsWith(QChar(0x2026)));
        // The first 12 characters, or all of a shorter text, must begin the status, so a shortened
        // text still starts where the status starts.
        QVERIFY(status.startsWith(shown.left(std::min<qsizetype>(shown.size(), 12))));

        // fit() gives the font and flags the label paints with. Requiring whole and an unchanged
        // point size means the text was never shrunk to fit.
        const StatusLabel::Fit fit = label->fit();
        QVERIFY(fit.whole);
        QCOMPARE(fit.font.pointSizeF(), label->font().pointSizeF());
        const QRectF box(label->contentsRect());
        // boundingRect with the box and the flags gives the area the wrapped text takes;
        // containment shows no line spills past any edge.
        const QRectF needed = QFontMetricsF(fit.font).boundingRect(box, fit.flags, shown);
        QVERIFY2(box.contains(needed), qPrintable(QStringLiteral("needs %1 x %2 in %3 x %4")
                                                      .arg(needed.width())
                                                      .arg(needed.height())
                                                      .arg(box.width())
                                                      .arg(box.height())));

        // What is painted: the text clear of the box's left and right edges (a cut line
        // runs into both), in as many lines as it needs.
        const Ink ink = redInk(label);
        // An empty box would mean nothing red was painted, and the edge and line checks below
        // would prove nothing.
        QVERIFY(!ink.box.isEmpty());
        // No red pixel may touch the outermost columns; a clipped single line runs into both of
        // them.
        QVERIFY2(ink.box.left() > 0 && ink.box.right() < label->width() - 1,
                 qPrintable(QStringLiteral("ink from x %1 to %2 in a box %3 wide")
                                .arg(ink.box.left())
                                .arg(ink.box.right())
                                .arg(label->width())));
        QVERIFY2(ink.lines >= std::min(minLines, measured.lines) &&
                     ink.lines <= std::min(maxLines, measured.lines),
                 qPrintable(QString::number(ink.lines)));
        // Centred: as much room on the left as on the right, give or take a letter.
        QVERIFY(std::abs(ink.box.left() - (label->width() - 1 - ink.box.right())) < 12);
        // The label's own font is what the layout gives it, and what the text is drawn in.
        QCOMPARE(label->font().pointSizeF(), 9.0);
        QVERIFY(w.isVisible());
    }

    void tabOrder() {
        // The focusable controls in the window's focus order, starting at the tab row.
        WindowBench bench;
        FrmMain& w = bench.build();
        const QStringList expected{
            "SSTab1",     "CmdMixLog",    "CmdCancel",  "CmdOK",     "TextNum",
            "OptionFull", "OptionRecipe", "DirBackup",  "CmdBackUp", "CmdRestore",
            "CmdNewDir",  "Drive1",       "TextNewDir",
        };
        // SSTab1 takes focus through its proxy, the tab row, so the walk starts and ends there.
        QWidget* tabRow = w.findChild<QWidget*>(QStringLiteral("SSTab1"))->focusProxy();
        QVERIFY(tabRow);
        QStringList seen{QStringLiteral("SSTab1")};
        // Follows nextInFocusChain until it comes back to the tab row, one full cycle of the
        // window's chain.
        for (QWidget* next = tabRow->nextInFocusChain(); next != tabRow;
             next = next->nextInFocusChain()) {
            const QString name = next->objectName();
            // Keeps only the first appearance of each listed name and skips unnamed or unlisted
            // widgets. Only the relative order of the listed controls is compared.
            if (expected.contains(name) && !seen.contains(name))
                seen << name;
        }
        QCOMPARE(seen, expected);
    }

    void panelsAtStart() {
        // All three visible, stacked, the Full instructions in front.
        WindowBench bench;
        bench.start();
        QWidget* page = bench.find<QWidget>("SSTab1Page0");
        for (const char* name : {"FrameFullInfo", "FrameRecNum", "FrameRecipeInfo"})
            QVERIFY2(bench.find<QWidget>(name)->isVisible(), name);
        auto* full = bench.find<QWidget>("FrameFullInfo");
        // childAt returns the topmost widget at that point. The frame's geometry is in page
        // coordinates, the same ones childAt takes, so this finds what lies over FrameFullInfo's
        // centre.
        QWidget* top = page->childAt(full->geometry().center());
        // Accepting a descendant lets the point land on a label inside the frame and still prove
        // the Full frame is the one in front.
        QVERIFY(top == full || full->isAncestorOf(top));
        QVERIFY(bench.find<QRadioButton>("OptionFull")->isChecked());
        QVERIFY(!bench.find<QRadioButton>("OptionRecipe")->isChecked());
    }

    void menusBeforeStartUp() {
        WindowBench bench;
        FrmMain& w = bench.build();
        const QList<QAction*> top = w.menuBar()->actions();
        QCOMPARE(top.size(), 3);
        // The captions as shown, each with its access key (Alt+C, Alt+O, Alt+H) marked.
        QCOMPARE(top[0]->text(), QStringLiteral("&Com Port"));
        QCOMPARE(top[1]->text(), QStringLiteral("&Options"));  // tst_app_options
        QCOMPARE(top[2]->text(), QStringLiteral("&Help"));
        // A top-level action with no menu runs on its own when chosen, rather than dropping a
        // list.
        QVERIFY(!top[2]->menu());  // "Help" opens the help window itself
        // "Compare with backup…" below "Fast transfers", off while nothing may run on the line;
        // "History…" below it, usable at any time (it only reads the folder).
        const QList<QAction*> options = top[1]->menu()->actions();
        QCOMPARE(options.size(), 5);
        QCOMPARE(options[0]->text(), QStringLiteral("Fast transfers"));
        QVERIFY(options[1]->isSeparator());
        QCOMPARE(options[2]->text(), QStringLiteral("Compare with backup\u2026"));
        QVERIFY(!options[2]->isEnabled());  // nothing runs on the line before start-up
        QCOMPARE(options[3]->text(), QStringLiteral("History\u2026"));
        QVERIFY(options[3]->isEnabled());
        // "Tidy incomplete backups…" below it, usable at any time too.
        QCOMPARE(options[4]->text(), QStringLiteral("Tidy incomplete backups\u2026"));
        QVERIFY(options[4]->isEnabled());
        const QList<QAction*> items = top[0]->menu()->actions();
        // The ten numbered ports, then "Network port…" below a separator, off like them.
        QCOMPARE(items.size(), 12);
        QVERIFY(items[10]->isSeparator());
        QCOMPARE(items[11]->text(), QStringLiteral("Network port\u2026"));
        QVERIFY(items[11]->isCheckable());
        QVERIFY(!items[11]->isChecked());
        QVERIFY(!items[11]->isEnabled());
        for (int i = 0; i < 10; ++i) {
            // Each number alone: the devices are looked at once the window has been painted.
            QCOMPARE(items[i]->text(), QStringLiteral("Com %1").arg(i + 1));
            QVERIFY(items[i]->isCheckable());
            QVERIFY(!items[i]->isChecked());
            QVERIFY(!items[i]->isEnabled());
        }
        // Shown and painted: each number with the device behind it.
        QSignalSpy done(&w, &FrmMain::startUpDone);
        // Runs start-up directly on the built window; the device lookup happens here, not in
        // build().
        w.Form_Load();
        // The signal may already have fired inside Form_Load, so the spy is checked before waiting
        // up to five seconds.
        QVERIFY(!done.isEmpty() || done.wait(5000));
        const QList<QAction*> looked = w.menuBar()->actions()[0]->menu()->actions();
        QCOMPARE(looked.size(), 12);
        for (int i = 0; i < 10; ++i) {
            // Each caption joins the number and the device path with two spaces; the path is the
            // bench folder's file no-port-N.
            const QString device = bench.dir.filePath(QStringLiteral("no-port-%1").arg(i + 1));
            QCOMPARE(looked[i]->text(), QStringLiteral("Com %1  %2").arg(i + 1).arg(device));
        }
    }
};

// QTEST_MAIN supplies main(), which creates the application and runs each private slot in turn.
// The moc include is needed because the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TestAppLayout)
#include "tst_app_layout.moc"
