#include "ByteFiles.h"
#include "RecipeController.h"
#include "RecipeRun.h"
#include "ScriptedLine.h"

#include "RecipeBackup.h"
#include "Texts.h"

#include <QTemporaryDir>
#include <QtTest>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Recipes = std::vector<std::vector<std::string>>;
using Op = ScriptedLine::Op;
Q_DECLARE_METATYPE(Recipes)
Q_DECLARE_METATYPE(RecipeNumberCheck::Result)

namespace {

std::string tabbed(int recipe, const std::vector<std::string>& values) {
    std::string line = std::to_string(recipe);
    for (const auto& v : values)
        line += "\t" + v;
    return line + "\r\n";
}

std::vector<std::string> numbered(int count) {
    std::vector<std::string> values;
    for (int i = 1; i <= count; ++i)
        values.push_back("v" + std::to_string(i));
    return values;
}

}  // namespace

class TestRecipeBackup : public QObject {
    Q_OBJECT

private slots:
    void recipeNumber_data();
    void recipeNumber();
    void exchangeBytesAndWaits();
    void fileLayout_data();
    void fileLayout();
    void refusal_data();
    void refusal();
    void failureAtFirstRecipeEmptiesOldFile();
    void overwriteQuestion_data();
    void overwriteQuestion();
    void folderCannotTakeFile();
    void lineCannotBeWritten();
    void fileCannotBeReopened();
    void stopByUser();
};

void TestRecipeBackup::recipeNumber_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<RecipeNumberCheck::Result>("result");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("message");
    using R = RecipeNumberCheck::Result;
    const QString invalid = QString::fromLatin1(texts::kInvalidRecipeNumber);
    const QString range = QString::fromLatin1(texts::kRecipeRange);
    QTest::newRow("1") << "1" << R::Ok << 1 << "";
    QTest::newRow("199") << "199" << R::Ok << 199 << "";
    QTest::newRow("0") << "0" << R::OutOfRange << 0 << range;
    QTest::newRow("200") << "200" << R::OutOfRange << 200 << range;
    QTest::newRow("-5") << "-5" << R::OutOfRange << -5 << range;
    QTest::newRow("16-bit top is a number but out of range")
        << "32767" << R::OutOfRange << 32767 << range;
    QTest::newRow("abc") << "abc" << R::Invalid << 0 << invalid;
    QTest::newRow("empty") << "" << R::Invalid << 0 << invalid;
    QTest::newRow("blanks only") << "   " << R::Invalid << 0 << invalid;
    QTest::newRow("99999 too large for 16 bits") << "99999" << R::Invalid << 0 << invalid;
    QTest::newRow("32768 too large for 16 bits") << "32768" << R::Invalid << 0 << invalid;
    QTest::newRow("-32769 too small for 16 bits") << "-32769" << R::Invalid << 0 << invalid;
    QTest::newRow("blanks around") << " 12 " << R::Ok << 12 << "";
    QTest::newRow("12.5 to even 12") << "12.5" << R::Ok << 12 << "";
    QTest::newRow("13.5 to even 14") << "13.5" << R::Ok << 14 << "";
    QTest::newRow("199.5 rounds out of range") << "199.5" << R::OutOfRange << 200 << range;
    QTest::newRow("0.5 rounds to 0") << "0.5" << R::OutOfRange << 0 << range;
    QTest::newRow("digits then letters") << "12a" << R::Invalid << 0 << invalid;
}

void TestRecipeBackup::recipeNumber() {
    QFETCH(QString, text);
    QFETCH(RecipeNumberCheck::Result, result);
    QFETCH(int, value);
    QFETCH(QString, message);

    const RecipeNumberCheck check = checkRecipeNumber(text.toStdString());
    QCOMPARE(check.result, result);
    if (result != RecipeNumberCheck::Result::Invalid)
        QCOMPARE(check.value, value);
    QCOMPARE(QString::fromLatin1(check.message().data(), qsizetype(check.message().size())),
             message);
}

// Every parameter is one exchange: clear, the command and its CR in one write, drain, the
// 500 ms pause (measured from the end of the drain), one read.
void TestRecipeBackup::exchangeBytesAndWaits() {
    RecipeRun run;
    run.controller.recipes = {{"10", "20"}, {}};
    QCOMPARE(run.backup(2), Outcome::Success);

    QCOMPARE(run.line.sent(), std::string("#R 1 1\r#R 1 2\r#R 1 3\r#R 2 1\r"));
    const auto& events = run.line.events();
    QCOMPARE(events.size(), std::size_t(4 * 5));
    for (std::size_t i = 0; i < events.size(); i += 5) {
        QCOMPARE(events[i].op, Op::Clear);
        QCOMPARE(events[i + 1].op, Op::Send);
        QCOMPARE(events[i + 2].op, Op::Drain);
        QCOMPARE(events[i + 3].op, Op::Delay);
        QCOMPARE(events[i + 3].ms, 500);
        QCOMPARE(events[i + 4].op, Op::Read);
        // The pause starts once the command has gone out, and the read only after it.
        const auto commandTime =
            ScriptedLine::Us(events[i + 1].bytes.size()) * ScriptedLine::kCharUs;
        QCOMPARE(events[i + 3].at, events[i + 1].at + commandTime);
        QCOMPARE(events[i + 4].at, events[i + 3].at + 500'000);
    }
    QCOMPARE(run.view.statuses,
             (std::vector<std::string>{"", "Recipe 1", "Recipe 2", "Backup complete"}));
    QCOMPARE(run.view.dots, (std::vector<bool>{true, false}));
    QVERIFY(!run.t.state.TransferFailed);
    QCOMPARE(run.t.state.TransferFile, run.file());
}

void TestRecipeBackup::fileLayout_data() {
    QTest::addColumn<Recipes>("recipes");
    QTest::addColumn<int>("maxRecipe");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("commands");

    QTest::newRow("values TAB-separated, lines CR LF")
        << Recipes{{"10", "abc"}, {"7"}} << 2 << QByteArray("1\t10\tabc\r\n2\t7\r\n") << 5;
    QTest::newRow("?12 at parameter 1 gives the number alone")
        << Recipes{{}} << 1 << QByteArray("1\r\n") << 1;
    QTest::newRow("empty replies are values")
        << Recipes{{"", "5", ""}} << 1 << QByteArray("1\t\t5\t\r\n") << 4;
    QTest::newRow("bytes kept as sent") << Recipes{{std::string("\xB0"
                                                                "C"),
                                                    std::string("a\0b", 3), " x "}}
                                        << 1
                                        << QByteArray(
                                               "1\t\xB0"
                                               "C\ta\0b\t x \r\n",
                                               14)
                                        << 4;
    QTest::newRow("whole lines compared: ?10x, ?123 and ?12 with a blank are values")
        << Recipes{{"?10x", "?123", "?12 "}} << 1 << QByteArray("1\t?10x\t?123\t?12 \r\n") << 4;
    QTest::newRow("only up to the maximum recipe")
        << Recipes{{"1"}, {"2"}, {"3"}} << 2 << QByteArray("1\t1\r\n2\t2\r\n") << 4;

    const std::vector<std::string> fifty = numbered(50);
    QTest::newRow("50 values: 50 TABs, parameter 51 never asked")
        << Recipes{fifty} << 1 << QByteArray::fromStdString(tabbed(1, fifty)) << 50;

    std::string all;
    for (int r = 1; r <= 199; ++r)
        all += std::to_string(r) + "\r\n";
    QTest::newRow("199 recipes") << Recipes(199) << 199 << QByteArray::fromStdString(all) << 199;
}

void TestRecipeBackup::fileLayout() {
    QFETCH(Recipes, recipes);
    QFETCH(int, maxRecipe);
    QFETCH(QByteArray, file);
    QFETCH(int, commands);

    RecipeRun run;
    run.controller.recipes = recipes;
    QCOMPARE(run.backup(maxRecipe), Outcome::Success);
    QCOMPARE(QByteArray::fromStdString(bytefiles::read(run.file())), file);
    QCOMPARE(int(run.controller.reads.size()), commands);
    QCOMPARE(run.view.lastStatus(), std::string(texts::kBackupComplete));
    QCOMPARE(bytefiles::openHandlesTo(run.file()) > 0, false);
}

void TestRecipeBackup::refusal_data() {
    QTest::addColumn<int>("recipe");
    QTest::addColumn<int>("parameter");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QByteArray>("file");

    const QByteArray firstTwo =
        QByteArray::fromStdString(tabbed(1, numbered(9)) + tabbed(2, numbered(9)));
    QTest::newRow("?10 at recipe 3 parameter 7") << 3 << 7 << QByteArray("?10\r") << firstTwo;
    QTest::newRow("silence at recipe 3 parameter 7") << 3 << 7 << QByteArray() << firstTwo;
    QTest::newRow("?10 without its CR") << 3 << 7 << QByteArray("?10") << firstTwo;
    QTest::newRow("a value without its CR") << 3 << 7 << QByteArray("42") << firstTwo;
    QTest::newRow("?10 at recipe 2 parameter 1")
        << 2 << 1 << QByteArray("?10\r") << QByteArray::fromStdString(tabbed(1, numbered(9)));
}

// A refused or unanswered parameter: the dots stop, the text names recipe and parameter,
// nothing more is asked, and the file holds exactly the recipes before it.
void TestRecipeBackup::refusal() {
    QFETCH(int, recipe);
    QFETCH(int, parameter);
    QFETCH(QByteArray, reply);
    QFETCH(QByteArray, file);

    RecipeRun run;
    run.controller.recipes = Recipes(5, numbered(9));
    run.controller.failRead = {recipe, parameter};
    run.controller.failReply = reply.toStdString();
    QCOMPARE(run.backup(5), Outcome::Failed);

    const std::string text = "Error - recipe " + std::to_string(recipe) + " parameter " +
                             std::to_string(parameter) + " - Backup cancelled";
    QCOMPARE(run.view.lastStatus(), text);
    QCOMPARE(run.view.dots.back(), false);
    QVERIFY(run.t.state.TransferFailed);
    QCOMPARE(run.controller.reads.back(), std::make_pair(recipe, parameter));
    QCOMPARE(QByteArray::fromStdString(bytefiles::read(run.file())), file);
    QCOMPARE(bytefiles::openHandlesTo(run.file()) > 0, false);
}

void TestRecipeBackup::failureAtFirstRecipeEmptiesOldFile() {
    RecipeRun run;
    QVERIFY(bytefiles::write(run.file(), "1\told\r\n"));
    run.controller.recipes = Recipes(3, numbered(2));
    run.controller.failRead = {1, 1};
    QCOMPARE(run.backup(3), Outcome::Failed);
    QVERIFY(fs::exists(run.file()));
    QCOMPARE(fs::file_size(run.file()), std::uintmax_t(0));
    QCOMPARE(run.view.lastStatus(), std::string("Error - recipe 1 parameter 1 - Backup cancelled"));
}

void TestRecipeBackup::overwriteQuestion_data() {
    QTest::addColumn<bool>("existing");
    QTest::addColumn<bool>("answerOk");
    QTest::newRow("no file: no question") << false << true;
    QTest::newRow("file, OK: overwritten") << true << true;
    QTest::newRow("file, Cancel: untouched") << true << false;
}

void TestRecipeBackup::overwriteQuestion() {
    QFETCH(bool, existing);
    QFETCH(bool, answerOk);

    RecipeRun run;
    const std::string old = "1\tkeep\r\n2\t\xFF\r\n";
    if (existing)
        QVERIFY(bytefiles::write(run.file(), old));
    run.view.answerOk = answerOk;
    run.controller.recipes = {{"new"}};

    const Outcome outcome = CmdOK_RecipeBackup(run.t, 1);
    QCOMPARE(run.t.state.MaxRecipe, 1);
    if (!existing) {
        QVERIFY(run.view.questions.empty());
    } else {
        QCOMPARE(run.view.questions,
                 std::vector<std::string>{"Backup file already exists.\rPress OK to overwrite "
                                          "this file or Cancel to select another directory"});
    }
    if (answerOk) {
        QCOMPARE(outcome, Outcome::Success);
        QCOMPARE(bytefiles::read(run.file()), std::string("1\tnew\r\n"));
    } else {
        QCOMPARE(outcome, Outcome::Declined);
        QCOMPARE(bytefiles::read(run.file()), old);
        QVERIFY(run.line.sent().empty());
        QVERIFY(run.view.statuses.empty());
        QVERIFY(run.view.dots.empty());
    }
}

void TestRecipeBackup::folderCannotTakeFile() {
    RecipeRun run;
    run.view.folder = run.view.folder / "no such folder";
    run.controller.recipes = {{"1"}};
    QCOMPARE(run.backup(1), Outcome::NotStarted);
    QCOMPARE(run.view.lastStatus(), std::string(texts::kInvalidDirectory));
    QVERIFY(run.t.state.TransferFailed);
    QVERIFY(run.line.sent().empty());
    QVERIFY(run.view.dots.empty());
}

// A disk that takes no bytes: the first line fails, and the run must not go on asking the
// controller for recipes it cannot keep, nor end with "Backup complete".
void TestRecipeBackup::lineCannotBeWritten() {
    if (!fs::exists("/dev/full"))
        QSKIP("needs /dev/full");
    RecipeRun run;
    fs::create_symlink("/dev/full", run.file());
    run.controller.recipes = Recipes(3, numbered(2));
    QCOMPARE(run.backup(3), Outcome::Failed);
    QCOMPARE(run.view.lastStatus(), std::string(texts::kRecipeFileWriteFailed));
    QVERIFY(run.t.state.TransferFailed);
    QCOMPARE(run.controller.reads.back(), std::make_pair(1, 3));
    QCOMPARE(run.view.dots.back(), false);
}

// The file is swapped for a folder while recipe 1 is read: its line reaches the first
// opening, the reopening for appending fails, and the run stops there.
void TestRecipeBackup::fileCannotBeReopened() {
    RecipeRun run;
    run.controller.recipes = Recipes(3, numbered(2));
    const fs::path file = run.file();
    run.line.controller = [&run, file](const std::string& l) {
        if (l == "#R 1 3") {
            fs::remove(file);
            fs::create_directory(file);
        }
        return run.controller(l);
    };
    QCOMPARE(run.backup(3), Outcome::Failed);
    QCOMPARE(run.view.lastStatus(), std::string(texts::kRecipeFileWriteFailed));
    QVERIFY(run.t.state.TransferFailed);
    QCOMPARE(run.controller.reads.back(), std::make_pair(1, 3));
}

void TestRecipeBackup::stopByUser() {
    RecipeRun run;
    run.controller.recipes = Recipes(5, numbered(3));
    run.line.controller = [&run](const std::string& l) {
        if (l == "#R 2 2")
            run.line.stop = true;
        return run.controller(l);
    };
    QCOMPARE(run.backup(5), Outcome::Cancelled);
    QCOMPARE(run.view.lastStatus(), std::string(texts::kStopped));
    QCOMPARE(run.controller.reads.back(), std::make_pair(2, 2));
    QCOMPARE(bytefiles::read(run.file()), tabbed(1, numbered(3)));
    QCOMPARE(run.view.dots.back(), false);
    QCOMPARE(bytefiles::openHandlesTo(run.file()) > 0, false);
}

QTEST_GUILESS_MAIN(TestRecipeBackup)
#include "tst_recipebackup.moc"
