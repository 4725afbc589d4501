// The help window: the missing file, one window at a time, its place under the main window,
// reading the file whole as 8-bit text, and a fresh read after it was closed.
#include "app/FrmHelp.h"
#include "form/HelpFile.h"
#include "tests/app/WindowBench.h"

#include <QAction>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextDocument>

#include <cmath>

namespace {

struct HelpBench : WindowBench {
    HelpBench() : WindowBench({1}) {
        start();
        dialogs.shown.clear();
    }

    QString helpFile() const { return dir.filePath(QStringLiteral("help.txt")); }
    void writeHelp(const QByteArray& bytes) const { writeFile(helpFile(), bytes); }

    // Clicks "Help"; the window that is open afterwards (loaded), or null.
    FrmHelp* clickHelp() {
        FrmHelp* before = window->helpWindow();
        find<QAction>("MnuHelp")->trigger();
        FrmHelp* help = window->helpWindow();
        if (help && help != before) {
            // The text is read once the window has been shown: wait for that.
            QSignalSpy loaded(help, &FrmHelp::textLoaded);
            loaded.wait(2000);
        }
        return help;
    }
    QString text(FrmHelp* help) const {
        return help->findChild<QPlainTextEdit*>(QStringLiteral("TextHelp"))->toPlainText();
    }
    QPoint expectedPlace() const { return window->pos() + QPoint(0, 30); }
};

}  // namespace

class TestAppHelp : public QObject {
    Q_OBJECT

private slots:
    void missingFile() {
        HelpBench bench;
        QVERIFY(!bench.clickHelp());
        QCOMPARE(bench.dialogs.texts(), QStringList{"Help File could not be found"});
        QCOMPARE(bench.dialogs.shown.front().message.icon, QMessageBox::NoIcon);
        QCOMPARE(bench.dialogs.shown.front().message.buttons,
                 QMessageBox::StandardButtons(QMessageBox::Ok));
    }

    void aFolderIsNoHelpFile() {
        HelpBench bench;
        QDir(bench.dir.path()).mkdir(QStringLiteral("help.txt"));
        QVERIFY(!bench.clickHelp());
        QCOMPARE(bench.dialogs.texts(), QStringList{"Help File could not be found"});
    }

    void opensBesideTheMainWindow() {
        HelpBench bench;
        // 8-bit text with both kinds of line end: shown with its line breaks.
        bench.writeHelp("Korvane help\r\nCaf\xE9 line\nlast");
        FrmHelp* help = bench.clickHelp();
        QVERIFY(help);
        QTRY_COMPARE(bench.text(help), QStringLiteral("Korvane help\nCaf\u00E9 line\nlast"));
        QVERIFY(bench.dialogs.shown.empty());
        QCOMPARE(help->windowTitle(), QStringLiteral("Korvane Utility - Help"));
        QCOMPARE(help->size(), QSize(598, 453));
        QCOMPARE(help->minimumSize(), help->maximumSize());
        QCOMPARE(help->pos(), bench.expectedPlace());
        QVERIFY(help->isVisible());
        QCOMPARE(help->windowModality(), Qt::NonModal);
        QVERIFY(!(help->windowFlags() & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(help->windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(!help->windowIcon().isNull());
        auto* box = help->findChild<QPlainTextEdit*>(QStringLiteral("TextHelp"));
        QCOMPARE(box->geometry(), QRect(8, 8, 585, 441));
        QCOMPARE(box->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QCOMPARE(box->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QVERIFY(box->isReadOnly());
        QCOMPARE(box->font().family(), QStringLiteral("Arial"));
        QCOMPARE(box->font().pointSizeF(), 8.25);
        // The main window stays usable.
        QVERIFY(bench.window->isEnabled());
        QVERIFY(bench.find<QWidget>("CmdBackUp")->isEnabled());
    }

    void alreadyOpen() {
        // Neither read again nor moved, even when the file changed.
        HelpBench bench;
        bench.writeHelp("first");
        FrmHelp* help = bench.clickHelp();
        QTRY_COMPARE(bench.text(help), QStringLiteral("first"));
        help->move(help->pos() + QPoint(40, 40));
        const QPoint moved = help->pos();
        bench.writeHelp("second");
        QCOMPARE(bench.clickHelp(), help);
        QTest::qWait(20);
        QCOMPARE(bench.text(help), QStringLiteral("first"));
        QCOMPARE(help->pos(), moved);
        QVERIFY(bench.dialogs.shown.empty());
    }

    void removedWhileOpen() {
        HelpBench bench;
        bench.writeHelp("text");
        FrmHelp* help = bench.clickHelp();
        QTRY_COMPARE(bench.text(help), QStringLiteral("text"));
        QFile::remove(bench.helpFile());
        QCOMPARE(bench.clickHelp(), help);
        QCOMPARE(bench.dialogs.texts(), QStringList{"Help File could not be found"});
        QCOMPARE(bench.text(help), QStringLiteral("text"));
    }

    void reopenedAfterClosing() {
        // Closing destroys the window: what was typed is gone, the file is read afresh and
        // the window is placed again under the main window, which has moved meanwhile.
        HelpBench bench;
        bench.writeHelp("old text");
        QPointer<FrmHelp> first = bench.clickHelp();
        QTRY_COMPARE(bench.text(first), QStringLiteral("old text"));
        first->findChild<QPlainTextEdit*>()->appendPlainText(QStringLiteral("typed"));
        first->close();
        QTRY_VERIFY(!first);
        bench.writeHelp("new text");
        bench.window->move(bench.window->pos() + QPoint(37, 21));
        FrmHelp* second = bench.clickHelp();
        QVERIFY(second);
        QTRY_COMPARE(bench.text(second), QStringLiteral("new text"));
        QCOMPARE(second->pos(), bench.expectedPlace());
    }

    void emptyFile() {
        HelpBench bench;
        bench.writeHelp("");
        FrmHelp* help = bench.clickHelp();
        QVERIFY(help);
        QCOMPARE(bench.text(help), QString());
        QVERIFY(bench.dialogs.shown.empty());
    }

    void installedCopyWhenNoneBesideTheProgram() {
        HelpBench bench;
        QDir(bench.dir.path()).mkpath(QStringLiteral("share/korvane"));
        const QString installed = bench.dir.filePath(QStringLiteral("share/korvane/help.txt"));
        WindowBench::writeFile(installed, "installed help");
        const auto found = findHelpFile({bench.helpFile().toStdString(), installed.toStdString()});
        QVERIFY(found);
        QCOMPARE(QString::fromStdString(found->string()), installed);
        // Beside the program wins when both are there.
        bench.writeHelp("beside");
        QCOMPARE(
            QString::fromStdString(
                findHelpFile({bench.helpFile().toStdString(), installed.toStdString()})->string()),
            bench.helpFile());
    }

    void defaultPlacesFollowTheProgram() {
        // The program's folder first, then <prefix>/share/korvane relative to <prefix>/bin.
        const auto places = defaultHelpFiles(QCoreApplication::applicationDirPath().toStdString());
        QCOMPARE(places.size(), std::size_t(2));
        const std::filesystem::path bin = QCoreApplication::applicationDirPath().toStdString();
        QCOMPARE(places[0], bin / "help.txt");
        QCOMPARE(places[1], (bin.parent_path() / "share" / "korvane" / "help.txt"));
    }

    void shippedHelpIsBesideTheBuiltProgram() {
        // The build copies help.txt beside the programs, so a build-tree run finds it.
        const QString bin = qEnvironmentVariable("KORVANE_BIN_DIR");
        if (bin.isEmpty())
            QSKIP("KORVANE_BIN_DIR not set");
        const QByteArray text = WindowBench::readFile(bin + QStringLiteral("/help.txt"));
        QVERIFY(text.contains("KORVANE UTILITY"));
        QVERIFY(text.contains("Successful backup"));
    }

    void shippedHelpReadsInTheHelpWindowsFont() {
        // The help window's font is proportional: text set out in columns with runs of blanks
        // runs together there, and a line wider than the box breaks into a ragged fragment.
        const QString bin = qEnvironmentVariable("KORVANE_BIN_DIR");
        if (bin.isEmpty())
            QSKIP("KORVANE_BIN_DIR not set");
        HelpBench bench;
        bench.writeHelp(WindowBench::readFile(bin + QStringLiteral("/help.txt")));
        FrmHelp* help = bench.clickHelp();
        QVERIFY(help);
        auto* box = help->findChild<QPlainTextEdit*>(QStringLiteral("TextHelp"));
        const QStringList lines = box->toPlainText().split(QLatin1Char('\n'));
        QVERIFY(lines.size() > 100);
        const QRegularExpression columns(QStringLiteral("\\S {2,}\\S"));
        const QFontMetrics metrics(box->font());
        const int room = box->viewport()->width() -
                         2 * static_cast<int>(std::ceil(box->document()->documentMargin()));
        for (const QString& line : lines) {
            QVERIFY2(!columns.match(line).hasMatch(), qPrintable(line));
            QVERIFY2(metrics.horizontalAdvance(line) <= room, qPrintable(line));
            // The progress dots follow their status without a blank.
            QVERIFY2(!line.contains(QStringLiteral(" ..")), qPrintable(line));
        }
    }
};

QTEST_MAIN(TestAppHelp)
#include "tst_app_help.moc"
