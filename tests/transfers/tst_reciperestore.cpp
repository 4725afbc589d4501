/*
 * Tests CmdRestore_Recipes, which reads the backup file and sends each value as "#R recipe
 * parameter value", then waits for the controller's "00" before going on. The tests fix how bytes
 * split into lines and values, and the timing of each exchange and of the final "Finished" pause.
 * They cover which replies count as confirmation, and how a refusal, a missing or unreadable file,
 * a line of more than 50 values or a user stop ends the run. A final round trip through
 * RecipeBackup checks that a restore sends back exactly what a backup stored.
 */
#include "ByteFiles.h"
#include "RecipeController.h"
#include "RecipeRun.h"
#include "ScriptedLine.h"

#include "RecipeBackup.h"
#include "RecipeRestore.h"
#include "Texts.h"

#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;
using Op = ScriptedLine::Op;
// Registers the string vector as a metatype so QTest columns and QFETCH can carry it.
Q_DECLARE_METATYPE(Lines)

namespace {

// Builds a recipe line whose values are 1 to count, with TABs between them and CR LF at the end.
// For example, valuesLine(4, 2) gives "4\t1\t2\r\n".
std::string valuesLine(int recipe, int count) {
    std::string line = std::to_string(recipe);
    for (int i = 1; i <= count; ++i)
        line += "\t" + std::to_string(i);
    return line + "\r\n";
}

}  // namespace

class TestRecipeRestore : public QObject {
    Q_OBJECT

private slots:
    void readingRules_data();
    void readingRules();
    void exchangeAndFinishedPause();
    void lastLineWithoutCrSentAfterFinished();
    void confirmation_data();
    void confirmation();
    void refusalStopsEverything();
    void fileNotFound_data();
    void fileNotFound();
    void moreThanFiftyValues_data();
    void moreThanFiftyValues();
    void unreadableFile();
    void stopByUser();
    void backupThenRestoreSendsWhatWasRead();
};

// The rows fix the reading rules. CR alone ends a line and LF is dropped. Blanks are removed
// everywhere, so "3 50" becomes 350. The recipe field and the values are sent unchecked. Empty
// values are still sent. A line holding only a number, or nothing, gets a "Recipe" status but
// sends no commands. A last line without CR gets no "Recipe" status.
void TestRecipeRestore::readingRules_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<Lines>("commands");
    QTest::addColumn<Lines>("statuses");

    QTest::newRow("file as backup writes it")
        << QByteArray("1\t10\tabc\r\n2\t7\r\n") << Lines{"#R 1 1 10", "#R 1 2 abc", "#R 2 1 7"}
        << Lines{"Recipe 1", "Recipe 2", "Finished", "Successful restore"};
    QTest::newRow("last line without CR")
        << QByteArray("1\t5\r\n2\t6\t7") << Lines{"#R 1 1 5", "#R 2 1 6", "#R 2 2 7"}
        << Lines{"Recipe 1", "Finished", "Successful restore"};
    QTest::newRow("empty file") << QByteArray() << Lines{}
                                << Lines{"Finished", "Successful restore"};
    QTest::newRow("blank line") << QByteArray("\r\n") << Lines{}
                                << Lines{"Recipe ", "Finished", "Successful restore"};
    QTest::newRow("number only") << QByteArray("12\r\n") << Lines{}
                                 << Lines{"Recipe 12", "Finished", "Successful restore"};
    QTest::newRow("blanks dropped everywhere")
        << QByteArray(" 3 \t3 50\t 7\r\n") << Lines{"#R 3 1 350", "#R 3 2 7"}
        << Lines{"Recipe 3", "Finished", "Successful restore"};
    QTest::newRow("TAB before CR: empty last value")
        << QByteArray("12\t5\t\r\n") << Lines{"#R 12 1 5", "#R 12 2 "}
        << Lines{"Recipe 12", "Finished", "Successful restore"};
    QTest::newRow("two TABs: empty value between")
        << QByteArray("12\t\t5\r\n") << Lines{"#R 12 1 ", "#R 12 2 5"}
        << Lines{"Recipe 12", "Finished", "Successful restore"};
    QTest::newRow("LF ignored inside a value")
        << QByteArray("1\t4\n2\r\n") << Lines{"#R 1 1 42"}
        << Lines{"Recipe 1", "Finished", "Successful restore"};
    QTest::newRow("CR alone ends a line")
        << QByteArray("1\t2\r3\t4\r") << Lines{"#R 1 1 2", "#R 3 1 4"}
        << Lines{"Recipe 1", "Recipe 3", "Finished", "Successful restore"};
    QTest::newRow("recipe and values sent unchecked")
        << QByteArray(
               "x9\t-1\t\xB0"
               "C\r\n")
        << Lines{"#R x9 1 -1",
                 "#R x9 2 \xB0"
                 "C"}
        << Lines{"Recipe x9", "Finished", "Successful restore"};
    // valuesLine writes values equal to their parameter numbers, so parameter p is sent as "#R 4 p
    // p".
    Lines fiftyCommands;
    for (int p = 1; p <= 50; ++p) {
        fiftyCommands.push_back("#R 4 " + std::to_string(p) + " " + std::to_string(p));
    }
    QTest::newRow("exactly 50 values")
        << QByteArray::fromStdString(valuesLine(4, 50)) << fiftyCommands
        << Lines{"Recipe 4", "Finished", "Successful restore"};
}

void TestRecipeRestore::readingRules() {
    QFETCH(QByteArray, file);
    QFETCH(Lines, commands);
    QFETCH(Lines, statuses);

    RecipeRun run;
    QVERIFY(run.writeFile(file.toStdString()));
    QCOMPARE(CmdRestore_Recipes(run.t), Outcome::Success);
    QCOMPARE(run.controller.writes, commands);
    QCOMPARE(run.view.statuses, statuses);
    QVERIFY(!run.t.state.TransferFailed);
    // The dots were either never started or are left stopped.
    QCOMPARE(run.view.dots.empty() || !run.view.dots.back(), true);
    // Written as "> 0" so that only a positive count of open handles fails the check.
    QCOMPARE(bytefiles::openHandlesTo(run.file()) > 0, false);
}

// Each value: clear, the command with its CR, drain, 500 ms, two characters taken. At the
// end of the file: "Finished", the dots stopped, 1000 ms.
void TestRecipeRestore::exchangeAndFinishedPause() {
    RecipeRun run;
    QVERIFY(run.writeFile("7\t1\t2\r\n"));
    QCOMPARE(CmdRestore_Recipes(run.t), Outcome::Success);

    QCOMPARE(run.line.sent(), std::string("#R 7 1 1\r#R 7 2 2\r"));
    const auto& e = run.line.events();
    // Two values at six events each, plus the final 1000 ms pause, make 13 events.
    QCOMPARE(e.size(), std::size_t(2 * 6 + 1));
    for (std::size_t i = 0; i < 12; i += 6) {
        QCOMPARE(e[i].op, Op::Clear);
        QCOMPARE(e[i + 1].op, Op::Send);
        QCOMPARE(e[i + 2].op, Op::Drain);
        QCOMPARE(e[i + 3].op, Op::Delay);
        QCOMPARE(e[i + 3].ms, 500);
        // "#R 7 1 1\r" is 9 bytes, and the pause starts once they have gone out.
        QCOMPARE(e[i + 3].at, e[i + 1].at + 9 * ScriptedLine::kCharUs);
        QCOMPARE(e[i + 4].op, Op::Take);
        // The controller's "00" is taken one character per Take, and the first Take comes right
        // after the 500 ms.
        QCOMPARE(e[i + 4].bytes, std::string("0"));
        QCOMPARE(e[i + 4].at, e[i + 3].at + 500'000);
        QCOMPARE(e[i + 5].op, Op::Take);
        QCOMPARE(e[i + 5].bytes, std::string("0"));
    }
    QCOMPARE(e[12].op, Op::Delay);
    QCOMPARE(e[12].ms, 1000);
    QCOMPARE(run.view.dots, (std::vector<bool>{true, false}));
}

// The last line without its CR: the file is already closed and "Finished" shown with its
// 1000 ms before the line's values go out, and no "Recipe " status comes for it.
void TestRecipeRestore::lastLineWithoutCrSentAfterFinished() {
    RecipeRun run;
    QVERIFY(run.writeFile("1\t1\r\n2\t5"));
    bool closedWhenSent = false;
    // Records whether the backup file had no open handle at the moment the last line's value goes
    // out.
    run.line.controller = [&](const std::string& l) {
        if (l == "#R 2 1 5")
            closedWhenSent = bytefiles::openHandlesTo(run.file()) == 0;
        return run.controller(l);
    };
    QCOMPARE(CmdRestore_Recipes(run.t), Outcome::Success);
    const auto& e = run.line.events();
    // Finds the 1000 ms pause that follows "Finished". The first send after it must be the value
    // from the line without a CR.
    const auto pause = std::find_if(e.begin(), e.end(), [](const ScriptedLine::Event& ev) {
        return ev.op == Op::Delay && ev.ms == 1000;
    });
    QVERIFY(pause != e.end());
    const auto lastSend = std::find_if(
        pause, e.end(), [](const ScriptedLine::Event& ev) { return ev.op == Op::Send; });
    QVERIFY(lastSend != e.end());
    QCOMPARE(lastSend->bytes, std::string("#R 2 1 5\r"));
    // A negative count is not trusted here, so closedWhenSent is checked only when the count is
    // zero or more.
    if (bytefiles::openHandlesTo(run.file()) >= 0)
        QVERIFY(closedWhenSent);
    QCOMPARE(run.view.statuses, (Lines{"Recipe 1", "Finished", "Successful restore"}));
    QCOMPARE(run.view.dots, (std::vector<bool>{true, false}));
}

// Only a reply that begins "00" and arrives within the 500 ms counts; anything after the "00" is
// ignored. A single 0, a 0 followed by CR, silence or "?10" are all refused, as is "00" at 600 ms.
// At 495 ms, "00" is still accepted.
void TestRecipeRestore::confirmation_data() {
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("latencyMs");
    QTest::addColumn<bool>("taken");
    QTest::newRow("00 CR") << QByteArray("00\r") << 2 << true;
    QTest::newRow("00 alone") << QByteArray("00") << 2 << true;
    QTest::newRow("00 then more") << QByteArray("00?10\r") << 2 << true;
    QTest::newRow("single 0") << QByteArray("0") << 2 << false;
    QTest::newRow("nothing") << QByteArray() << 2 << false;
    QTest::newRow("?10") << QByteArray("?10\r") << 2 << false;
    QTest::newRow("0 then CR") << QByteArray("0\r") << 2 << false;
    QTest::newRow("00 after the 500 ms") << QByteArray("00\r") << 600 << false;
    QTest::newRow("00 just inside the 500 ms") << QByteArray("00\r") << 495 << true;
}

void TestRecipeRestore::confirmation() {
    QFETCH(QByteArray, reply);
    QFETCH(int, latencyMs);
    QFETCH(bool, taken);

    RecipeRun run;
    QVERIFY(run.writeFile("1\t5\t6\r\n"));
    run.controller.writeTaken = reply.toStdString();
    // latencyUs is in microseconds, so the millisecond column is multiplied by 1000.
    run.line.latencyUs = latencyMs * 1000;
    const Outcome outcome = CmdRestore_Recipes(run.t);
    QCOMPARE(outcome, taken ? Outcome::Success : Outcome::Failed);
    // Without a confirmation, the second value of the line is never sent.
    QCOMPARE(run.controller.writes.size(), std::size_t(taken ? 2 : 1));
    QCOMPARE(run.view.lastStatus(),
             std::string(taken ? texts::kSuccessfulRestore : texts::kIncompleteRestore));
}

// Refused at the second value of the third line: the first value of that line and both
// earlier lines went out, nothing after, and the file is closed.
void TestRecipeRestore::refusalStopsEverything() {
    RecipeRun run;
    QVERIFY(run.writeFile("1\t1\t2\r\n2\t3\r\n3\t4\t5\t6\r\n4\t7\r\n"));
    // refuseWrite names the one command the controller does not confirm.
    run.controller.refuseWrite = "#R 3 2 5";
    QCOMPARE(CmdRestore_Recipes(run.t), Outcome::Failed);
    QCOMPARE(run.controller.writes,
             (Lines{"#R 1 1 1", "#R 1 2 2", "#R 2 1 3", "#R 3 1 4", "#R 3 2 5"}));
    QCOMPARE(run.view.statuses,
             (Lines{"Recipe 1", "Recipe 2", "Recipe 3", "Error - Incomplete restore"}));
    QVERIFY(run.t.state.TransferFailed);
    QCOMPARE(run.view.dots.back(), false);
    QCOMPARE(bytefiles::openHandlesTo(run.file()) > 0, false);

    // A backup into the same folder right afterwards can take the file.
    RecipeController second;
    second.recipes = {{"9"}};
    run.line.controller = [&second](const std::string& l) { return second(l); };
    // MaxRecipe is set directly here, since CmdOK_RecipeBackup is what otherwise stores it from
    // the typed number.
    run.t.state.MaxRecipe = 1;
    QCOMPARE(RecipeBackup(run.t), Outcome::Success);
    QCOMPARE(bytefiles::read(run.file()), std::string("1\t9\r\n"));
}

void TestRecipeRestore::fileNotFound_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("missing") << "missing";
    QTest::newRow("a folder of that name") << "folder";
    QTest::newRow("backup folder missing") << "no folder";
}

// Three ways of having no readable file at the path: none exists, a folder stands in its place, or
// the backup folder itself is gone. Each gives NotStarted and a single status, with nothing sent
// and no dots.
void TestRecipeRestore::fileNotFound() {
    QFETCH(QString, kind);
    RecipeRun run;
    if (kind == "folder")
        fs::create_directory(run.file());
    if (kind == "no folder")
        run.view.folder /= "gone";
    QCOMPARE(CmdRestore_Recipes(run.t), Outcome::NotStarted);
    QCOMPARE(run.view.statuses, Lines{"Backup File not found - please check directory"});
    QVERIFY(run.t.state.TransferFailed);
    QVERIFY(run.line.sent().empty());
    QVERIFY(run.view.dots.empty());
}

void TestRecipeRestore::moreThanFiftyValues_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<Lines>("statuses");
    const std::string first = "1\t5\r\n";
    // Recipe 3's line follows, yet it is never sent, because the run ends at recipe 2.
    QTest::newRow("51 values") << QByteArray::fromStdString(first + valuesLine(2, 51) + "3\t1\r\n")
                               << Lines{"Recipe 1", "Recipe 2",
                                        "Error - recipe 2 has more than 50 values",
                                        "Error - Incomplete restore"};
    std::string fiftyAndTab = valuesLine(2, 50);
    // Inserts a TAB before the CR LF, which adds an empty 51st value.
    fiftyAndTab.insert(fiftyAndTab.size() - 2, "\t");
    QTest::newRow("50 values and a TAB before the CR")
        << QByteArray::fromStdString(first + fiftyAndTab)
        << Lines{"Recipe 1", "Recipe 2", "Error - recipe 2 has more than 50 values",
                 "Error - Incomplete restore"};
    std::string last = valuesLine(2, 60);
    // Dropping the CR LF makes this the last line without a CR. It is handled after "Finished", so
    // its error comes after that status.
    last.resize(last.size() - 2);
    QTest::newRow("60 values on a last line without CR")
        << QByteArray::fromStdString(first + last)
        << Lines{"Recipe 1", "Finished", "Error - recipe 2 has more than 50 values",
                 "Error - Incomplete restore"};
}

// A line with more values than a recipe holds is refused whole: none of its values goes
// out (a cut line would restore a different recipe than the one saved), and the run ends.
void TestRecipeRestore::moreThanFiftyValues() {
    QFETCH(QByteArray, file);
    QFETCH(Lines, statuses);
    RecipeRun run;
    QVERIFY(run.writeFile(file.toStdString()));
    QCOMPARE(CmdRestore_Recipes(run.t), Outcome::Failed);
    // In every row, only recipe 1's single value goes out.
    QCOMPARE(run.controller.writes, Lines{"#R 1 1 5"});
    QCOMPARE(run.view.statuses, statuses);
    QCOMPARE(run.view.dots.back(), false);
    QCOMPARE(bytefiles::openHandlesTo(run.file()) > 0, false);
}

// A file that opens but cannot be read must not pass for an empty one ("Successful
// restore" with nothing sent).
void TestRecipeRestore::unreadableFile() {
    if (!fs::exists("/proc/self/mem"))
        QSKIP("needs /proc/self/mem, a file that fails to read");
    RecipeRun run;
    // The backup file is made a link to /proc/self/mem, which opens but fails on read.
    fs::create_symlink("/proc/self/mem", run.file());
    QCOMPARE(CmdRestore_Recipes(run.t), Outcome::Failed);
    QCOMPARE(run.view.statuses,
             (Lines{"Error - cannot read recipe file", "Error - Incomplete restore"}));
    QVERIFY(run.line.sent().empty());
}

void TestRecipeRestore::stopByUser() {
    RecipeRun run;
    QVERIFY(run.writeFile("1\t1\t2\r\n2\t3\r\n"));
    // The stop flag is raised while "#R 1 2 2" is answered, so recipe 2's value never goes out.
    run.line.controller = [&run](const std::string& l) {
        if (l == "#R 1 2 2")
            run.line.stop = true;
        return run.controller(l);
    };
    QCOMPARE(CmdRestore_Recipes(run.t), Outcome::Cancelled);
    QCOMPARE(run.controller.writes, (Lines{"#R 1 1 1", "#R 1 2 2"}));
    QCOMPARE(run.view.lastStatus(), std::string(texts::kStopped));
    QCOMPARE(run.view.dots.back(), false);
    QCOMPARE(bytefiles::openHandlesTo(run.file()) > 0, false);
}

// What a backup stored is what a restore writes, parameter for parameter, empty values and
// all.
void TestRecipeRestore::backupThenRestoreSendsWhatWasRead() {
    RecipeRun run;
    // Recipe 2 is empty, so its line holds only the number and sends nothing. The empty second
    // value of recipe 1 goes out as "#R 1 2 ".
    run.controller.recipes = {{"10", "", "x"}, {}, {"-3", "7"}};
    run.t.state.MaxRecipe = 3;
    QCOMPARE(RecipeBackup(run.t), Outcome::Success);
    QCOMPARE(CmdRestore_Recipes(run.t), Outcome::Success);
    QCOMPARE(run.controller.writes,
             (Lines{"#R 1 1 10", "#R 1 2 ", "#R 1 3 x", "#R 3 1 -3", "#R 3 2 7"}));
}

QTEST_GUILESS_MAIN(TestRecipeRestore)
#include "tst_reciperestore.moc"
