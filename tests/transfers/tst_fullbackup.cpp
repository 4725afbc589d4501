#include "FullBackup.h"
#include "PortLine.h"
#include "SectionRun.h"
#include "SerialLink.h"

#include <QTemporaryDir>
#include <QtTest>

#include <array>

using namespace sectionrun;
namespace fs = std::filesystem;

namespace {

const QByteArray kQuestion =
    "Backup file already exists.\rPress OK to overwrite this file or Cancel to select another "
    "directory";

// A backup folder and a controller that answers every read-section command "#nR" with
// replies[n] (by default the section's one data line between the markers).
struct BackupRun {
    QTemporaryDir dir;
    fs::path folder;
    ScriptedLine line;
    RecordingView view;
    std::array<std::string, 10> replies;

    BackupRun() {
        folder = fs::path(dir.path().toStdString());
        view.folder = folder;
        for (int n = 1; n <= 9; ++n)
            replies[n] = "[\rsection " + std::to_string(n) + "\r]\r";
        line.controller = [this](const std::string& sent) -> std::string {
            if (sent.size() == 3 && sent[0] == '#' && sent[2] == 'R' && sent[1] >= '1' &&
                sent[1] <= '9')
                return replies[sent[1] - '0'];
            return {};
        };
    }

    Outcome run() { return run(line); }
    Outcome run(Line& via) {
        Transfer t{via, view, Timing::production()};
        return CmdBackUp_Full(t);
    }
    fs::path file(int n) const { return sectionPath(folder, n); }
};

QByteArray commands(int first, int last) {
    QByteArray out;
    for (int n = first; n <= last; ++n)
        out += "#" + QByteArray::number(n) + "R\r";
    return out;
}

// The status line of sections first to last received in order.
QByteArrayList receivedStatuses(int last) {
    QByteArrayList out;
    for (int n = 1; n <= last; ++n)
        out << "Receiving data " + QByteArray::number(n)
            << "Received data " + QByteArray::number(n);
    return out;
}

QByteArray everyByteButCrLf() {
    QByteArray out;
    for (int b = 0; b < 256; ++b)
        if (b != '\r' && b != '\n')
            out += static_cast<char>(b);
    return out;
}

}  // namespace

class TestFullBackup : public QObject {
    Q_OBJECT

private slots:
    void nineSectionsInOrder();
    void sectionOneReplies_data();
    void sectionOneReplies();
    void overwriteQuestion_data();
    void overwriteQuestion();
    void fileCannotBeCreated_data();
    void fileCannotBeCreated();
    void failedWriteIsIncomplete();
    void folderChangeAppliesFromNextSection();
    void stop_data();
    void stop();
    void noPortOpenEndsAsSilentController();
};

void TestFullBackup::nineSectionsInOrder() {
    BackupRun r;

    QCOMPARE(r.run(), Outcome::Success);

    QCOMPARE(QByteArray::fromStdString(r.line.sent()), commands(1, 9));
    QVERIFY(QByteArray::fromStdString(r.line.sent()).toHex(' ').contains("23 33 52 0d"));
    // Each section: buffers emptied, command, drain, the 5 s for the controller, then reads.
    const QByteArrayList section1 = trace(r.line.events()).mid(0, 7);
    QCOMPARE(section1, QByteArrayList({"clear", "send 23 31 52 0d", "drain", "delay 5000", "read",
                                       "read", "read"}));
    QCOMPARE(delays(r.line), std::vector<int>(9, 5000));
    QCOMPARE(toList(r.view.statuses), receivedStatuses(9) << "Successful backup");
    QCOMPARE(r.view.dots, dotPairs(9));
    QVERIFY(r.view.questions.empty());
    for (int n = 1; n <= 9; ++n)
        QCOMPARE(bytefiles::read(r.file(n)), "section " + std::to_string(n) + "\r\n");
}

void TestFullBackup::sectionOneReplies_data() {
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("error");  // empty: the whole backup succeeds

    QTest::newRow("lines before [ are skipped, ] and empty ones too")
        << QByteArray("hello\r]\r\r[\rA\rB\r]\r") << QByteArray("A\r\nB\r\n") << QByteArray();
    QTest::newRow("lines after ] are not stored")
        << QByteArray("[\rA\r]\rB\r") << QByteArray("A\r\n") << QByteArray();
    QTest::newRow("second [ is data")
        << QByteArray("[\r[\rA\r]\r") << QByteArray("[\r\nA\r\n") << QByteArray();
    QTest::newRow("empty data line")
        << QByteArray("[\r\r]\r") << QByteArray("\r\n") << QByteArray();
    QTest::newRow("[ then ] gives zero bytes")
        << QByteArray("[\r]\r") << QByteArray() << QByteArray();
    QTest::newRow("LF dropped wherever it stands")
        << QByteArray("\n[\n\r\nA\nB\r\n]\r\n") << QByteArray("AB\r\n") << QByteArray();
    QTest::newRow("every byte value but CR and LF")
        << "[\r" + everyByteButCrLf() + "\r]\r" << everyByteButCrLf() + "\r\n"
        << QByteArray();
    QTest::newRow("near-markers are data")
        << QByteArray("[\r ]\r]]\r[ \r?10 \r?1O\r]\r")
        << QByteArray(" ]\r\n]]\r\n[ \r\n?10 \r\n?1O\r\n") << QByteArray();
    QTest::newRow("?10 before [") << QByteArray("?10\r[\rA\r]\r") << QByteArray()
                                  << QByteArray("Error - check Korvane is in correct mode");
    QTest::newRow("?10 mid-data keeps the earlier lines")
        << QByteArray("[\rA\rB\r?10\rC\r]\r") << QByteArray("A\r\nB\r\n")
        << QByteArray("Error - check Korvane is in correct mode");
    QTest::newRow("silent controller")
        << QByteArray() << QByteArray() << QByteArray("Error - no response");
    QTest::newRow("cut off mid-data: the partial line is not stored")
        << QByteArray("[\rA\rpart") << QByteArray("A\r\n") << QByteArray("Error - no response");
    QTest::newRow("] without its CR does not end the section")
        << QByteArray("[\rA\r]") << QByteArray("A\r\n") << QByteArray("Error - no response");
    QTest::newRow("?10 without its CR is no answer")
        << QByteArray("[\rA\r?10") << QByteArray("A\r\n") << QByteArray("Error - no response");
}

void TestFullBackup::sectionOneReplies() {
    QFETCH(QByteArray, reply);
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, error);
    BackupRun r;
    r.replies[1] = bytes(reply);

    const Outcome outcome = r.run();

    QVERIFY(fs::exists(r.file(1)));
    QCOMPARE(QByteArray::fromStdString(bytefiles::read(r.file(1))), file);
    if (error.isEmpty()) {
        QCOMPARE(outcome, Outcome::Success);
        QCOMPARE(toList(r.view.statuses), receivedStatuses(9) << "Successful backup");
        QCOMPARE(QByteArray::fromStdString(r.line.sent()), commands(1, 9));
        return;
    }
    QCOMPARE(outcome, Outcome::Failed);
    QCOMPARE(toList(r.view.statuses),
             QByteArrayList({"Receiving data 1", error, "Incomplete backup"}));
    QCOMPARE(QByteArray::fromStdString(r.line.sent()), commands(1, 1));
    QCOMPARE(delays(r.line), std::vector<int>({5000, 100}));
    QCOMPARE(r.view.dots, dotPairs(1));
    QVERIFY(!fs::exists(r.file(2)));
}

void TestFullBackup::overwriteQuestion_data() {
    QTest::addColumn<QByteArray>("existing");  // section digits with an old file
    QTest::addColumn<bool>("answerOk");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<int>("outcome");

    QTest::newRow("1.KVX there, Cancel")
        << QByteArray("1") << false << true << int(Outcome::Declined);
    QTest::newRow("all there, OK overwrites all")
        << QByteArray("123456789") << true << true << int(Outcome::Success);
    QTest::newRow("only 2 to 9 there: no question")
        << QByteArray("23456789") << false << false << int(Outcome::Success);
}

void TestFullBackup::overwriteQuestion() {
    QFETCH(QByteArray, existing);
    QFETCH(bool, answerOk);
    QFETCH(bool, asked);
    QFETCH(int, outcome);
    BackupRun r;
    for (char digit : existing)
        bytefiles::write(r.file(digit - '0'), "old\r\n");
    r.view.answerOk = answerOk;

    QCOMPARE(int(r.run()), outcome);

    QCOMPARE(toList(r.view.questions), asked ? QByteArrayList{kQuestion} : QByteArrayList{});
    if (outcome == int(Outcome::Declined)) {
        QVERIFY(r.line.sent().empty());
        QVERIFY(r.view.statuses.empty());
        QVERIFY(r.view.dots.empty());
        QCOMPARE(bytefiles::read(r.file(1)), std::string("old\r\n"));
        return;
    }
    for (int n = 1; n <= 9; ++n)
        QCOMPARE(bytefiles::read(r.file(n)), "section " + std::to_string(n) + "\r\n");
}

void TestFullBackup::fileCannotBeCreated_data() {
    QTest::addColumn<int>("blocked");  // the section whose file name is taken by a folder
    QTest::addColumn<bool>("folderMissing");
    QTest::addColumn<int>("outcome");

    QTest::newRow("backup folder missing") << 1 << true << int(Outcome::NotStarted);
    QTest::newRow("1.KVX is a folder") << 1 << false << int(Outcome::NotStarted);
    QTest::newRow("4.KVX is a folder after 1 to 3") << 4 << false << int(Outcome::Failed);
}

void TestFullBackup::fileCannotBeCreated() {
    QFETCH(int, blocked);
    QFETCH(bool, folderMissing);
    QFETCH(int, outcome);
    BackupRun r;
    if (folderMissing)
        r.view.folder = r.folder / "missing";
    else
        fs::create_directory(r.file(blocked));

    QCOMPARE(int(r.run()), outcome);

    const int done = blocked - 1;
    QCOMPARE(toList(r.view.statuses), receivedStatuses(done)
                                          << "Invalid directory name - please check");
    QCOMPARE(QByteArray::fromStdString(r.line.sent()), commands(1, done));
    QCOMPARE(r.view.dots, dotPairs(done));
    QVERIFY(r.view.questions.empty());
    for (int n = 1; n <= done; ++n)
        QCOMPARE(bytefiles::read(r.file(n)), "section " + std::to_string(n) + "\r\n");
    QVERIFY(!fs::exists(r.file(blocked + 1)));
}

void TestFullBackup::failedWriteIsIncomplete() {
    if (!fs::exists("/dev/full"))
        QSKIP("needs /dev/full");
    BackupRun r;
    // Every write to 2.KVX fails as on a full disk.
    fs::create_symlink("/dev/full", r.file(2));

    QCOMPARE(r.run(), Outcome::Failed);

    QCOMPARE(toList(r.view.statuses), receivedStatuses(1) << "Receiving data 2"
                                                          << "Incomplete backup");
    QCOMPARE(QByteArray::fromStdString(r.line.sent()), commands(1, 2));
    QCOMPARE(r.view.dots, dotPairs(2));
}

void TestFullBackup::folderChangeAppliesFromNextSection() {
    BackupRun r;
    QTemporaryDir other;
    const fs::path second(other.path().toStdString());
    auto answer = r.line.controller;
    // The user picks another folder while section 2 is being read.
    r.line.controller = [&](const std::string& sent) {
        if (sent == "#2R")
            r.view.folder = second;
        return answer(sent);
    };

    QCOMPARE(r.run(), Outcome::Success);

    for (int n = 1; n <= 9; ++n) {
        const bool inFirst = n <= 2;
        QCOMPARE(fs::exists(sectionPath(r.folder, n)), inFirst);
        QCOMPARE(fs::exists(sectionPath(second, n)), !inFirst);
        QCOMPARE(bytefiles::read(sectionPath(inFirst ? r.folder : second, n)),
                 "section " + std::to_string(n) + "\r\n");
    }
}

void TestFullBackup::stop_data() {
    QTest::addColumn<ScriptedLine::Op>("op");
    QTest::addColumn<int>("count");  // the stop comes right after this many calls of op
    QTest::addColumn<QByteArray>("reply1");
    QTest::addColumn<int>("lastSection");
    QTest::addColumn<QByteArray>("lastFile");
    QTest::addColumn<QByteArrayList>("statuses");

    QTest::newRow("while section 2 waits for its data")
        << ScriptedLine::Op::Send << 2 << QByteArray("[\rA\r]\r") << 2 << QByteArray()
        << QByteArrayList({"Receiving data 1", "Received data 1", "Receiving data 2"});
    QTest::newRow("after two data lines")
        << ScriptedLine::Op::Read << 3 << QByteArray("[\rA\rB\rC\r]\r") << 1
        << QByteArray("A\r\nB\r\n") << QByteArrayList({"Receiving data 1"});
    QTest::newRow("between two sections")
        << ScriptedLine::Op::Read << 3 << QByteArray("[\rA\r]\r") << 1 << QByteArray("A\r\n")
        << QByteArrayList({"Receiving data 1", "Received data 1"});
}

void TestFullBackup::stop() {
    QFETCH(ScriptedLine::Op, op);
    QFETCH(int, count);
    QFETCH(QByteArray, reply1);
    QFETCH(int, lastSection);
    QFETCH(QByteArray, lastFile);
    QFETCH(QByteArrayList, statuses);
    BackupRun r;
    r.replies[1] = bytes(reply1);
    StopAfter line(r.line, op, count);

    QCOMPARE(r.run(line), Outcome::Cancelled);

    QCOMPARE(toList(r.view.statuses), statuses << "Transfer stopped by user");
    QCOMPARE(QByteArray::fromStdString(bytefiles::read(r.file(lastSection))), lastFile);
    QCOMPARE(QByteArray::fromStdString(r.line.sent()), commands(1, lastSection));
    QVERIFY(!fs::exists(r.file(lastSection + 1)));
    QCOMPARE(r.view.dots, dotPairs(lastSection));
    const int handles = bytefiles::openHandlesTo(r.file(lastSection));
    if (handles >= 0)
        QCOMPARE(handles, 0);
}

void TestFullBackup::noPortOpenEndsAsSilentController() {
    BackupRun r;
    SerialLink link;  // never opened
    PortLine line(link);

    QCOMPARE(r.run(line), Outcome::Failed);

    QCOMPARE(toList(r.view.statuses),
             QByteArrayList({"Receiving data 1", "Error - no response", "Incomplete backup"}));
    QCOMPARE(bytefiles::read(r.file(1)), std::string());
    QVERIFY(!fs::exists(r.file(2)));
}

QTEST_GUILESS_MAIN(TestFullBackup)
#include "tst_fullbackup.moc"
