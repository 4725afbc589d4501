/*
 * Tests CmdRestore_Full with QtTest, the nine-section upload in which section n is sent as
 * "#nW\r", a start frame "\r<\r", the file's bytes one send each, and an end frame "\r>\r". After
 * that, a single answer line "!" is expected. RestoreRun writes nine default files into a
 * QTemporaryDir and installs a controller lambda. The lambda remembers the section named by the
 * last "#nW", so the "<" and ">" sends that follow are answered from early[section] and
 * answers[section]. Each _data slot fills the rows of the test slot it precedes, and every row
 * builds a fresh RestoreRun.
 */
#include "FullRestore.h"
#include "PortLine.h"
#include "SectionRun.h"
#include "SerialLink.h"

#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <array>

using namespace sectionrun;
namespace fs = std::filesystem;

namespace {

std::string defaultContent(int n) {
    return "line " + std::to_string(n) + "\r\nsecond\r\n";
}

// Nine section files in a backup folder and a controller that answers the end frame of
// section n with answers[n] ("!" by default) and, when early[n] is set, answers the start
// frame too, while the upload is still to come.
struct RestoreRun {
    QTemporaryDir dir;
    fs::path folder;
    ScriptedLine line;
    RecordingView view;
    std::array<std::string, 10> answers;
    std::array<std::string, 10> early;
    // Starts at 0, so a frame sent before any "#nW" is answered from the empty slot 0, which is
    // silence.
    int section = 0;

    RestoreRun() {
        folder = fs::path(dir.path().toStdString());
        view.folder = folder;
        for (int n = 1; n <= 9; ++n) {
            bytefiles::write(file(n), defaultContent(n));
            answers[n] = "!\r";
        }
        line.controller = [this](const std::string& sent) -> std::string {
            // The controller receives each sent line without its CR. The "#nW" command itself gets
            // no reply; its digit only selects the slot used by the following frames.
            if (sent.size() == 3 && sent[0] == '#' && sent[2] == 'W') {
                section = sent[1] - '0';
                return {};
            }
            // The start frame "\r<\r" reaches the controller as "<", so early[n] is what the
            // controller says before the upload's data.
            if (sent == "<")
                return early[section];
            if (sent == ">")
                return answers[section];
            return {};
        };
    }

    Outcome run() { return run(line); }
    Outcome run(Line& via) {
        Transfer t{via, view, Timing::production()};
        return CmdRestore_Full(t);
    }
    fs::path file(int n) const { return sectionPath(folder, n); }
    void setAll(const std::string& content) {
        for (int n = 1; n <= 9; ++n)
            bytefiles::write(file(n), content);
    }
};

// e.g. upload(2, "x") is "#2W\r\r<\rx\r>\r".
QByteArray upload(int n, const std::string& content) {
    return "#" + QByteArray::number(n) + "W\r" + "\r<\r" + QByteArray::fromStdString(content) +
           "\r>\r";
}

// uploads(0) is empty, which the tests use when no section was sent.
QByteArray uploads(int last) {
    QByteArray out;
    for (int n = 1; n <= last; ++n)
        out += upload(n, defaultContent(n));
    return out;
}

QByteArrayList sentStatuses(int last) {
    QByteArrayList out;
    for (int n = 1; n <= last; ++n)
        out << "Sending data " + QByteArray::number(n) << "Sent data " + QByteArray::number(n);
    return out;
}

// All 256 byte values, CR and LF included, so exactly one CR pause per section is expected for
// this row.
QByteArray everyByteValue() {
    QByteArray out;
    for (int b = 0; b < 256; ++b)
        out += static_cast<char>(b);
    return out;
}

}  // namespace

class TestFullRestore : public QObject {
    Q_OBJECT

private slots:
    void uploadsEachFileByteForByte_data();
    void uploadsEachFileByteForByte();
    void oneSectionStepByStep();
    void acknowledgement_data();
    void acknowledgement();
    void firstLineAfterTheCommandIsTheAnswer_data();
    void firstLineAfterTheCommandIsTheAnswer();
    void fileNotFound_data();
    void fileNotFound();
    void readErrorSendsNoEndFrame();
    void folderChangeAppliesFromNextSection();
    void stop_data();
    void stop();
    void noPortOpenEndsAsSilentController();
};

void TestFullRestore::uploadsEachFileByteForByte_data() {
    QTest::addColumn<QByteArray>("content");

    QTest::newRow("CR LF lines") << QByteArray("first\r\nsecond\r\n");
    QTest::newRow("zero bytes") << QByteArray();
    QTest::newRow("LF without CR") << QByteArray("a\nb\n");
    QTest::newRow("no line end at the end") << QByteArray("a\r\nb");
    QTest::newRow("every byte value") << everyByteValue();
}

void TestFullRestore::uploadsEachFileByteForByte() {
    QFETCH(QByteArray, content);
    RestoreRun r;
    r.setAll(bytes(content));

    QCOMPARE(r.run(), Outcome::Success);

    QByteArray expected;
    for (int n = 1; n <= 9; ++n)
        expected += upload(n, bytes(content));
    QCOMPARE(QByteArray::fromStdString(r.line.sent()), expected);
    // One send per byte of the file, between the two frames.
    const auto sends = r.line.eventsOf(ScriptedLine::Op::Send);
    const auto start =
        std::find_if(sends.begin(), sends.end(), [](const auto& e) { return e.bytes == "\r<\r"; });
    QVERIFY(start != sends.end());
    // start + 1 + i is the i-th send after the start frame; each must carry exactly byte i of the
    // file.
    for (qsizetype i = 0; i < content.size(); ++i)
        QCOMPARE((start + 1 + i)->bytes, std::string(1, content[i]));
    QCOMPARE((start + 1 + content.size())->bytes, std::string("\r>\r"));
    // 5 ms before each CR byte and only there; 2 s closing every section.
    const auto& events = r.line.events();
    // Starts at 1 to pair each event with the one before it: a 5 ms delay and a following CR-byte
    // send must always occur together.
    for (std::size_t i = 1; i < events.size(); ++i) {
        const bool crByte = events[i].op == ScriptedLine::Op::Send && events[i].bytes == "\r";
        const bool pause = events[i - 1].op == ScriptedLine::Op::Delay && events[i - 1].ms == 5;
        QCOMPARE(pause, crByte);
    }
    const auto crs = content.count('\r');
    const auto all = delays(r.line);
    QCOMPARE(std::count(all.begin(), all.end(), 5), 9 * crs);
    QCOMPARE(std::count(all.begin(), all.end(), 2000), 9);
    // Every delay is either a CR pause or a closing wait, e.g. "first\r\nsecond\r\n" has 2 CRs, so
    // 9 * 3 = 27 delays.
    QCOMPARE(all.size(), std::size_t(9 * (crs + 1)));
    QCOMPARE(toList(r.view.statuses), sentStatuses(9) << "Successful restore");
    QCOMPARE(r.view.dots, dotPairs(9));
}

void TestFullRestore::oneSectionStepByStep() {
    RestoreRun r;
    r.setAll("A\r\nB");

    QCOMPARE(r.run(), Outcome::Success);

    // The first 19 events cover section 1 and the clear that opens section 2: every send is
    // followed by a drain, the LF byte 0a goes out as it is, one read takes the answer, and the
    // 2000 ms wait comes after that read.
    const QByteArrayList section1 = trace(r.line.events()).mid(0, 19);
    QCOMPARE(section1, QByteArrayList({"clear", "send 23 31 57 0d", "drain", "send 0d 3c 0d",
                                       "drain", "send 41", "drain", "delay 5", "send 0d", "drain",
                                       "send 0a", "drain", "send 42", "drain", "send 0d 3e 0d",
                                       "drain", "read", "delay 2000", "clear"}));
}

void TestFullRestore::acknowledgement_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QByteArray>("status");  // empty: the whole restore succeeds

    // Only a line that is exactly "!" once LF bytes are dropped is accepted; any other complete
    // line is reported as "Unusual response - Section 1: " followed by the line as received, and
    // an answer without its CR is treated as no response.
    QTest::newRow("LF around ! is dropped") << QByteArray("\n!\n\r") << QByteArray();
    QTest::newRow("! and a blank")
        << QByteArray("! \r") << QByteArray("Unusual response - Section 1: ! ");
    QTest::newRow("empty line") << QByteArray("\r") << QByteArray("Unusual response - Section 1: ");
    QTest::newRow("?10") << QByteArray("?10\r") << QByteArray("Unusual response - Section 1: ?10");
    QTest::newRow("silent") << QByteArray() << QByteArray("Error - no response");
    QTest::newRow("! without its CR") << QByteArray("!") << QByteArray("Error - no response");
}

void TestFullRestore::acknowledgement() {
    QFETCH(QByteArray, answer);
    QFETCH(QByteArray, status);
    RestoreRun r;
    r.answers[1] = bytes(answer);

    const Outcome outcome = r.run();

    if (status.isEmpty()) {
        QCOMPARE(outcome, Outcome::Success);
        QCOMPARE(toList(r.view.statuses), sentStatuses(9) << "Successful restore");
        return;
    }
    QCOMPARE(outcome, Outcome::Failed);
    QCOMPARE(toList(r.view.statuses),
             QByteArrayList({"Sending data 1", status, "Error - Incomplete restore"}));
    QCOMPARE(QByteArray::fromStdString(r.line.sent()), uploads(1));
    // Both CR pauses and the closing wait of section 1 still happen when its answer fails, and no
    // later section is sent.
    QCOMPARE(delays(r.line), std::vector<int>({5, 5, 2000}));
}

void TestFullRestore::firstLineAfterTheCommandIsTheAnswer_data() {
    QTest::addColumn<QByteArray>("early");
    QTest::addColumn<QByteArray>("late");
    QTest::addColumn<QByteArray>("status");

    // The answer is the first line after the command: an early "?10" fails section 1 despite the
    // later "!", and an early "!" passes it despite the later "?10".
    QTest::newRow("refusal during the upload") << QByteArray("?10\r") << QByteArray("!\r")
                                               << QByteArray("Unusual response - Section 1: ?10");
    QTest::newRow("! during the upload")
        << QByteArray("!\r") << QByteArray("?10\r") << QByteArray("Sent data 1");
}

void TestFullRestore::firstLineAfterTheCommandIsTheAnswer() {
    QFETCH(QByteArray, early);
    QFETCH(QByteArray, late);
    QFETCH(QByteArray, status);
    RestoreRun r;
    r.early[1] = bytes(early);
    r.answers[1] = bytes(late);

    // The outcome is not checked here; only the status that follows "Sending data 1" is compared.
    r.run();

    QVERIFY(r.view.statuses.size() >= 2);
    QCOMPARE(QByteArray::fromStdString(r.view.statuses[1]), status);
}

void TestFullRestore::fileNotFound_data() {
    QTest::addColumn<int>("missing");
    QTest::addColumn<bool>("asFolder");
    QTest::addColumn<int>("outcome");

    // A missing 1.KVX sends nothing and gives NotStarted; a missing or folder-shaped file later on
    // fails after the earlier sections went through.
    QTest::newRow("1.KVX missing: nothing sent") << 1 << false << int(Outcome::NotStarted);
    QTest::newRow("6.KVX missing") << 6 << false << int(Outcome::Failed);
    QTest::newRow("6.KVX is a folder") << 6 << true << int(Outcome::Failed);
}

void TestFullRestore::fileNotFound() {
    QFETCH(int, missing);
    QFETCH(bool, asFolder);
    QFETCH(int, outcome);
    RestoreRun r;
    fs::remove(r.file(missing));
    if (asFolder)
        fs::create_directory(r.file(missing));

    QCOMPARE(int(r.run()), outcome);

    const int sent = missing - 1;
    QCOMPARE(toList(r.view.statuses), sentStatuses(sent)
                                          << "BackUp Files not found - please check directory");
    QCOMPARE(QByteArray::fromStdString(r.line.sent()), uploads(sent));
    QCOMPARE(r.view.dots, dotPairs(sent));
    // The missing section still ends with the closing wait.
    const auto all = delays(r.line);
    QCOMPARE(all.back(), 2000);
    // e.g. missing 6 gives 5 uploaded sections plus the missing one's own wait, 6 waits of 2000
    // ms.
    QCOMPARE(std::count(all.begin(), all.end(), 2000), sent + 1);
}

void TestFullRestore::readErrorSendsNoEndFrame() {
#ifndef __linux__
    QSKIP("needs a file whose reading fails (Linux /proc/self/mem)");
#endif
    RestoreRun r;
    // An ordinary file that opens but whose first read fails.
    fs::remove(r.file(3));
    // Opening /proc/self/mem succeeds, but a read from its start fails.
    fs::create_symlink("/proc/self/mem", r.file(3));

    QCOMPARE(r.run(), Outcome::Failed);

    // The command and start frame of section 3 are sent, then the run stops without file bytes or
    // an end frame.
    QCOMPARE(QByteArray::fromStdString(r.line.sent()), uploads(2) + "#3W\r\r<\r");
    QCOMPARE(toList(r.view.statuses), sentStatuses(2) << "Sending data 3"
                                                      << "Error - Incomplete restore");
    // Section 3 still gets its dots, although "Sent data 3" is never shown.
    QCOMPARE(r.view.dots, dotPairs(3));
}

void TestFullRestore::folderChangeAppliesFromNextSection() {
    RestoreRun r;
    QTemporaryDir other;
    const fs::path second(other.path().toStdString());
    for (int n = 1; n <= 9; ++n)
        bytefiles::write(sectionPath(second, n), "other");
    auto answer = r.line.controller;
    // The user picks another folder while section 2 is being sent.
    r.line.controller = [&](const std::string& sent) {
        if (sent == "#2W")
            r.view.folder = second;
        return answer(sent);
    };

    QCOMPARE(r.run(), Outcome::Success);

    // Section 2 is still read from the first folder; the "other" files are uploaded only from
    // section 3 onward.
    QByteArray expected = uploads(2);
    for (int n = 3; n <= 9; ++n)
        expected += upload(n, "other");
    QCOMPARE(QByteArray::fromStdString(r.line.sent()), expected);
}

void TestFullRestore::stop_data() {
    QTest::addColumn<ScriptedLine::Op>("op");
    QTest::addColumn<int>("count");  // the stop comes right after this many calls of op
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<QByteArrayList>("statuses");
    // lastSection is the section whose dots are the last expected and whose file must be closed
    // after the stop.
    QTest::addColumn<int>("lastSection");

    // Section 1 takes 1 + 1 + 16 + 1 sends; section 2 then the command, start and "lin".
    QTest::newRow("mid-upload: no end frame")
        << ScriptedLine::Op::Send << 24 << uploads(1) + "#2W\r\r<\rlin"
        << QByteArrayList({"Sending data 1", "Sent data 1", "Sending data 2"}) << 2;
    // Section 1 pauses before its two CR bytes, then closes with the third wait.
    QTest::newRow("during the closing wait")
        << ScriptedLine::Op::Delay << 3 << uploads(1)
        << QByteArrayList({"Sending data 1", "Sent data 1"}) << 1;
}

void TestFullRestore::stop() {
    QFETCH(ScriptedLine::Op, op);
    QFETCH(int, count);
    QFETCH(QByteArray, sent);
    QFETCH(QByteArrayList, statuses);
    QFETCH(int, lastSection);
    RestoreRun r;
    StopAfter line(r.line, op, count);

    QCOMPARE(r.run(line), Outcome::Cancelled);

    QCOMPARE(QByteArray::fromStdString(r.line.sent()), sent);
    QCOMPARE(toList(r.view.statuses), statuses << "Transfer stopped by user");
    QCOMPARE(r.view.dots, dotPairs(lastSection));
    // Only a count of zero or more is compared; a negative count leaves the check out.
    const int handles = bytefiles::openHandlesTo(r.file(lastSection));
    if (handles >= 0)
        QCOMPARE(handles, 0);
}

void TestFullRestore::noPortOpenEndsAsSilentController() {
    RestoreRun r;
    SerialLink link;  // never opened
    PortLine line(link);

    QCOMPARE(r.run(line), Outcome::Failed);

    // With no open port, the first section ends with the same statuses as a silent controller.
    QCOMPARE(toList(r.view.statuses), QByteArrayList({"Sending data 1", "Error - no response",
                                                      "Error - Incomplete restore"}));
}

QTEST_GUILESS_MAIN(TestFullRestore)
#include "tst_fullrestore.moc"
