// The controller logic on its own: bytes in, bytes out, state in a folder.

#include "sim/AnswerFaults.h"
#include "sim/Controller.h"
#include "sim/SampleState.h"
#include "sim/SimOptions.h"
#include "sim/StateFolder.h"
#include "tests/sim/StateFixture.h"

#include <QtTest>

#include <optional>

namespace ks = korvane::sim;

namespace {

// Whole passes all input to one feed call; ByteByByte passes one byte per call, so any parser
// state must carry over between calls and give the same output.
enum class Chunking { Whole, ByteByByte };

// Runs the simulator's own flag parser, so each row states its faults as a user would; flags it
// rejects give nullopt, and only the controller part of the options is kept.
std::optional<ks::ControllerOptions> optionsFrom(const QStringList& flags) {
    std::vector<std::string> args;
    for (const QString& flag : flags) {
        args.push_back(flag.toStdString());
    }
    const auto parsed = ks::parseSimOptions(args);
    if (!parsed.options) {
        return std::nullopt;
    }
    return parsed.options->controller;
}

// A controller over the folder, fed `input` and then, after `abandonAfter`
// bytes, told that the sender went quiet (when abandonAfter >= 0).
std::optional<QByteArray> converse(const QString& dir, const ks::ControllerOptions& options,
                                   const QByteArray& input, Chunking chunking,
                                   qsizetype abandonAfter = -1) {
    // Each conversation builds a new controller from what the folder holds now, which is how
    // writes() reads stored values back with a second call.
    ks::StateFolder folder(dir.toStdString());
    auto state = folder.loadOrCreate({}, nullptr);
    if (!state) {
        return std::nullopt;
    }
    ks::Controller controller(folder, std::move(*state), options);
    QByteArray output;
    // Output is the concatenation of what every feed call returns, so both chunkings are compared
    // against the same expected bytes.
    auto feed = [&](QByteArrayView bytes) {
        if (chunking == Chunking::Whole) {
            const std::string out = controller.feed(std::string_view(bytes.data(), bytes.size()));
            output += QByteArray::fromStdString(out);
            return;
        }
        for (char c : bytes) {
            output += QByteArray::fromStdString(controller.feed(std::string_view(&c, 1)));
        }
    };
    // Example: in the row 'abandoned after silence' abandonAfter is 14, covering '#3W\r' (4), the
    // start frame (3) and 'partial' (7); the abandon comes there, and the rest, '#R 1 1\r', must
    // be read as a command.
    if (abandonAfter >= 0) {
        feed(QByteArrayView(input).first(abandonAfter));
        controller.abandonSectionWrite();
        feed(QByteArrayView(input).sliced(abandonAfter));
    } else {
        feed(input);
    }
    return output;
}

// Builds the framed reply to a section read: the size line counts content bytes only, so section
// 3's 'Line one\r\nLine two\r\n' is 8+2+8+2 = 20 bytes, and the content goes out as stored,
// followed straight by ']'.
QByteArray sectionAnswer(int n, const QByteArray& content) {
    return "Section " + QByteArray::number(n) + "\r\n" + QByteArray::number(content.size()) +
           " bytes\r\n[\r\n" + content + "]\r\n";
}

// A write of section n: the command line, the start frame CR '<' CR, the raw content and the end
// frame CR '>' CR.
QByteArray sectionWrite(int n, const QByteArray& content) {
    return "#" + QByteArray::number(n) + "W\r" + "\r<\r" + content + "\r>\r";
}

// What the fixture's folder answers to '*3' and '*4'; kProbe is 23 bytes, which the silent-after
// rows count on.
const QByteArray kProbe = "Korvane mix log ready\r\n";
const QByteArray kMixLog = "12, 1001\r\nline a\r\nline b\r\n";

}  // namespace

class SimControllerTest : public QObject {
    Q_OBJECT

private slots:
    void answers_data();
    void answers();
    void writes_data();
    void writes();
    void sectionWriteRecovery_data();
    void sectionWriteRecovery();
    void logGrowsAfterEachDownload();
    void answerFaults_data();
    void answerFaults();
};

void SimControllerTest::answers_data() {
    QTest::addColumn<QStringList>("flags");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("expected");
    const QStringList none;

    // Section 3 is spelled out by hand so the whole frame format is pinned down once without the
    // helper.
    QTest::newRow("read-section 3") << none << QByteArray("#3R\r")
                                    << QByteArray(
                                           "Section 3\r\n20 bytes\r\n[\r\nLine one\r\nLine "
                                           "two\r\n]\r\n");
    QTest::newRow("read-section 1")
        << none << QByteArray("#1R\r") << sectionAnswer(1, StateFixture::section(1));
    QTest::newRow("read-section 9")
        << none << QByteArray("#9R\r") << sectionAnswer(9, StateFixture::section(9));
    QTest::newRow("read-section empty")
        << none << QByteArray("#2R\r") << QByteArray("Section 2\r\n0 bytes\r\n[\r\n]\r\n");
    // '#R recipe parameter': recipe 12 holds seven values, 100.5 through X, so 7 is the last and 8
    // is past the end; a value comes back with CR LF, a refusal such as '?12' with CR only.
    QTest::newRow("read-parameter first")
        << none << QByteArray("#R 12 1\r") << QByteArray("100.5\r\n");
    QTest::newRow("read-parameter last") << none << QByteArray("#R 12 7\r") << QByteArray("X\r\n");
    QTest::newRow("read-parameter 50 of 50")
        << none << QByteArray("#R 120 50\r") << QByteArray("v50\r\n");
    QTest::newRow("read-parameter empty value")
        << none << QByteArray("#R 2 1\r") << QByteArray("\r\n");
    QTest::newRow("read-parameter past end")
        << none << QByteArray("#R 12 8\r") << QByteArray("?12\r");
    // A recipe with no values, or absent from recipes.tsv, is refused like a parameter past the
    // end rather than ignored.
    QTest::newRow("read-parameter recipe without values")
        << none << QByteArray("#R 7 1\r") << QByteArray("?12\r");
    QTest::newRow("read-parameter recipe not in file")
        << none << QByteArray("#R 199 1\r") << QByteArray("?12\r");
    // The LF after each CR is not taken as part of the next command, unlike the leading space in
    // the ignored rows below.
    QTest::newRow("commands ended CR LF")
        << none << QByteArray("#R 1 2\r\n#R 1 3\r\n") << QByteArray("20\r\n30\r\n");
    QTest::newRow("commands back to back")
        << none << QByteArray("#R 1 3\r*3\r#R 2 2\r") << QByteArray("30\r\n" + kProbe + "5\r\n");
    QTest::newRow("mix log probe") << none << QByteArray("*3\r") << kProbe;
    QTest::newRow("mix log request") << none << QByteArray("*4\r") << kMixLog;
    QTest::newRow("no CR yet") << none << QByteArray("#R 1 1") << QByteArray();

    // Each line gets a CR and must draw no answer at all, not even an error: sections run 1-9,
    // recipes 1-199 and parameters 1-50, numbers take no sign or leading zero, fields are split by
    // exactly one space, and '#R' must be upper case. The last entry is a write whose value holds
    // a tab.
    const char* const ignored[] = {
        "#0R",      "#10R",   "#3X",     "#3r",     "#3",      "3R",          "#R 0 1",
        "#R 200 1", "#R 1 0", "#R 1 51", "#R 01 1", "#R 1 01", "#R 1  1",     "#R 1 1x",
        " #R 1 1",  "#R1 1",  "#R 1",    "#R -1 1", "#R +1 1", "*5",          "*",
        "*3 ",      "*4x",    "hello",   "",        "#r 1 1",  "#R 1 1 a\tb",
    };
    for (const char* line : ignored) {
        QTest::addRow("ignored '%s'", line) << none << QByteArray(line) + '\r' << QByteArray();
    }
    // The length is given because of the NUL bytes; the '#3R' buried inside the line must not be
    // answered.
    QTest::newRow("ignored NUL and high bytes")
        << none << QByteArray("\0\xff\x80#3R\x00\r", 8) << QByteArray();
    // After a 3000-byte line the next command is still read, while a 1100-byte line that ends like
    // a command is thrown away whole, so an overlong line is never matched by its tail.
    QTest::newRow("overlong line then a command")
        << none << QByteArray(3000, 'x') + "\r#R 1 1\r" << QByteArray("10\r\n");
    QTest::newRow("overlong line ending like a command")
        << none << QByteArray(1100, 'x') + "#R 1 1\r" << QByteArray();

    // --not-ready refuses reads and writes with '?10' but still answers the probe and the mix log.
    const QStringList notReady{QStringLiteral("--not-ready")};
    QTest::newRow("not-ready read-section")
        << notReady << QByteArray("#3R\r") << QByteArray("?10\r");
    QTest::newRow("not-ready read-parameter")
        << notReady << QByteArray("#R 1 1\r") << QByteArray("?10\r");
    QTest::newRow("not-ready write-parameter")
        << notReady << QByteArray("#R 1 1 5\r") << QByteArray("?10\r");
    // A refused section write still consumes its whole framed content: one '?10' for all of it,
    // the '#R 1 1' and '*4' inside are not run, and the '*3' after the end frame is.
    QTest::newRow("not-ready write-section answered once")
        << notReady << sectionWrite(3, "new\r\n") << QByteArray("?10\r");
    QTest::newRow("not-ready write-section content is not run")
        << notReady << sectionWrite(3, "#R 1 1\r*4\r") + "*3\r" << QByteArray("?10\r" + kProbe);
    QTest::newRow("not-ready probe") << notReady << QByteArray("*3\r") << kProbe;
    QTest::newRow("not-ready mix log") << notReady << QByteArray("*4\r") << kMixLog;

    const QStringList silent{QStringLiteral("--silent")};
    QTest::newRow("silent") << silent << QByteArray("#3R\r*3\r*4\r#R 1 1\r#R 1 9\r")
                            << QByteArray();

    // --silent-after N passes on only the first N answer bytes of the whole session: 26 is one
    // 23-byte probe plus the first 3 bytes of the next.
    QTest::newRow("silent-after 0")
        << QStringList{"--silent-after", "0"} << QByteArray("*3\r") << QByteArray();
    QTest::newRow("silent-after within a reply")
        << QStringList{"--silent-after", "5"} << QByteArray("#3R\r") << QByteArray("Secti");
    QTest::newRow("silent-after across replies")
        << QStringList{"--silent-after", "26"} << QByteArray("*3\r*3\r*3\r")
        << kProbe + kProbe.left(3);
    QTest::newRow("silent-after not reached")
        << QStringList{"--silent-after", "100"} << QByteArray("#R 1 1\r#R 1 2\r")
        << QByteArray("10\r\n20\r\n");

    // One byte changed, never a line end, and only in the section asked for; the memory
    // itself stays as it was.
    const QStringList corrupt1{"--corrupt-section", "1"};
    // The answer carries one altered byte while the folder stays as it was; writes() shows a
    // stored '#' sent as '*', so the replacement is not fixed to '#'.
    QTest::newRow("corrupt-section: the byte in the middle, or the next that is no line end")
        << corrupt1 << QByteArray("#1R\r") << sectionAnswer(1, "ALPHA\r\n#ETA\r\n");
    QTest::newRow("corrupt-section: other sections as they are")
        << corrupt1 << QByteArray("#3R\r") << sectionAnswer(3, StateFixture::section(3));
    QTest::newRow("corrupt-section: the byte before the line end that ends the section")
        << QStringList{"--corrupt-section=4"} << QByteArray("#4R\r") << sectionAnswer(4, "S#\r\n");
    // The size line still reads 0 bytes though the data now holds the added line '#\r\n'.
    QTest::newRow("corrupt-section: an empty section gains a line")
        << QStringList{"--corrupt-section", "2"} << QByteArray("#2R\r")
        << QByteArray("Section 2\r\n0 bytes\r\n[\r\n#\r\n]\r\n");

    const QStringList noCr{QStringLiteral("--no-cr")};
    // --no-cr drops only the final line end of each answer: CR LF after a value, the lone CR after
    // an error, the CR LF after ']'; line ends inside a section or mix log stay.
    QTest::newRow("no-cr read-section")
        << noCr << QByteArray("#3R\r")
        << QByteArray("Section 3\r\n20 bytes\r\n[\r\nLine one\r\nLine two\r\n]");
    QTest::newRow("no-cr read-parameter") << noCr << QByteArray("#R 1 1\r") << QByteArray("10");
    // An empty value is nothing but its line end, so nothing at all is sent.
    QTest::newRow("no-cr empty value sends nothing")
        << noCr << QByteArray("#R 2 1\r") << QByteArray();
    QTest::newRow("no-cr past end") << noCr << QByteArray("#R 1 4\r") << QByteArray("?12");
    QTest::newRow("no-cr probe") << noCr << QByteArray("*3\r")
                                 << QByteArray("Korvane mix log ready");
    QTest::newRow("no-cr mix log")
        << noCr << QByteArray("*4\r") << QByteArray("12, 1001\r\nline a\r\nline b");
    QTest::newRow("no-cr each reply")
        << noCr << QByteArray("#R 1 1\r#R 1 2\r") << QByteArray("1020");
    QTest::newRow("no-cr with not-ready")
        << QStringList{"--no-cr", "--not-ready"} << QByteArray("#1R\r") << QByteArray("?10");
}

// Reading never changes the folder, and the answer does not depend on how the
// bytes are split into reads.
void SimControllerTest::answers() {
    QFETCH(QStringList, flags);
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, expected);
    const auto options = optionsFrom(flags);
    QVERIFY(options);

    // Each chunking gets a fresh fixture, and the folder must match its snapshot afterwards, since
    // no row here may store anything.
    for (Chunking chunking : {Chunking::Whole, Chunking::ByteByByte}) {
        StateFixture fixture;
        QVERIFY(fixture.isValid());
        const auto before = fixture.snapshot();
        const auto output = converse(fixture.path(), *options, input, chunking);
        QVERIFY(output);
        QCOMPARE(*output, expected);
        QCOMPARE(fixture.snapshot(), before);
    }
}

void SimControllerTest::writes_data() {
    QTest::addColumn<QStringList>("flags");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("expected");
    // The one file allowed to change: a section file compared whole, or
    // recipes.tsv compared on the line of `recipe`. Empty: nothing changes.
    QTest::addColumn<QString>("changedFile");
    QTest::addColumn<int>("recipe");
    QTest::addColumn<QByteArray>("content");
    // Asked of a fresh controller over the folder afterwards.
    QTest::addColumn<QByteArray>("readBack");
    QTest::addColumn<QByteArray>("readBackAnswer");
    const QStringList none;

    // everyByte holds each value 0-255 twice, then a plain last line, 512 + 13 = 525 bytes; CR,
    // '<' and '>' all occur but never side by side as a frame, so every byte must pass through
    // unchanged.
    QByteArray everyByte;
    for (int i = 0; i < 256; ++i) {
        everyByte += static_cast<char>(i);
    }
    everyByte += everyByte + "\r\nlast line\r\n";
    QTest::newRow("section every byte value")
        << none << sectionWrite(5, everyByte) << QByteArray("!\r") << "section-5.dat" << 0
        << everyByte << QByteArray("#5R\r") << sectionAnswer(5, everyByte);
    // A start frame followed straight by an end frame stores an empty file and is still
    // acknowledged with '!'.
    QTest::newRow("section zero bytes")
        << none << QByteArray("#1W\r\r<\r\r>\r") << QByteArray("!\r") << "section-1.dat" << 0
        << QByteArray() << QByteArray("#1R\r") << sectionAnswer(1, {});
    // The content holds a full start frame and pieces that look like an end frame ('\r>y',
    // '\n>\r\n', 'z>\r'); only the '\r>\r' appended by sectionWrite may end the write.
    const QByteArray nearFrames = "x\r>y\r\n>\r\n\r<\rz>\r";
    QTest::newRow("section with near-frames inside")
        << none << sectionWrite(4, nearFrames) << QByteArray("!\r") << "section-4.dat" << 0
        << nearFrames << QByteArray("#4R\r") << sectionAnswer(4, nearFrames);
    // The content's first CR follows the start frame and its last CR precedes the end frame, so
    // neither may be taken as part of a frame.
    QTest::newRow("section starting and ending with CR")
        << none << sectionWrite(6, "\rabc\r") << QByteArray("!\r") << "section-6.dat" << 0
        << QByteArray("\rabc\r") << QByteArray("#6R\r") << sectionAnswer(6, "\rabc\r");
    // Commands inside section content are stored, not run: parameter 1 of recipe 1 still reads 10,
    // not 9.
    QTest::newRow("section holding commands")
        << none << sectionWrite(9, "#3R\r*4\r#R 1 1 9\r") << QByteArray("!\r") << "section-9.dat"
        << 0 << QByteArray("#3R\r*4\r#R 1 1 9\r") << QByteArray("#R 1 1\r") << QByteArray("10\r\n");
    // Two writes to one section are each acknowledged and the second replaces the first.
    QTest::newRow("section written twice")
        << none << sectionWrite(8, "first\r\n") + sectionWrite(8, "second\r\n")
        << QByteArray("!\r!\r") << "section-8.dat" << 0 << QByteArray("second\r\n")
        << QByteArray("#8R\r") << sectionAnswer(8, "second\r\n");
    QTest::newRow("section then command")
        << none << sectionWrite(2, "A\r\n") + "#R 1 3\r" << QByteArray("!\r30\r\n")
        << "section-2.dat" << 0 << QByteArray("A\r\n") << QByteArray("#2R\r")
        << sectionAnswer(2, "A\r\n");

    // '#R recipe parameter value' writes one value, answered '00'; content is recipe 12's whole
    // line afterwards, with parameter 3 changed from 6.5 to 7.25.
    QTest::newRow("parameter") << none << QByteArray("#R 12 3 7.25\r") << QByteArray("00\r")
                               << "recipes.tsv" << 12
                               << QByteArray("12\t100.5\t45\t7.25\t1500\t0.45\t2\tX")
                               << QByteArray("#R 12 3\r") << QByteArray("7.25\r\n");
    // The value is everything after the third space up to the CR: a lone space clears it, and
    // spaces inside or after a value are kept.
    QTest::newRow("parameter empty value")
        << none << QByteArray("#R 12 2 \r") << QByteArray("00\r") << "recipes.tsv" << 12
        << QByteArray("12\t100.5\t\t6.5\t1500\t0.45\t2\tX") << QByteArray("#R 12 2\r")
        << QByteArray("\r\n");
    QTest::newRow("parameter value with spaces")
        << none << QByteArray("#R 1 1 A B \r") << QByteArray("00\r") << "recipes.tsv" << 1
        << QByteArray("1\tA B \t20\t30") << QByteArray("#R 1 1\r") << QByteArray("A B \r\n");
    QByteArray recipe120 = "120";
    for (int p = 1; p <= 50; ++p) {
        recipe120 += p == 50 ? QByteArray("\tend") : "\tv" + QByteArray::number(p);
    }
    QTest::newRow("parameter 50 of 50")
        << none << QByteArray("#R 120 50 end\r") << QByteArray("00\r") << "recipes.tsv" << 120
        << recipe120 << QByteArray("#R 120 50\r") << QByteArray("end\r\n");
    // Recipe 2's first value, empty in the fixture, is filled without moving its second value, 5.
    QTest::newRow("parameter filling an empty value")
        << none << QByteArray("#R 2 1 8\r") << QByteArray("00\r") << "recipes.tsv" << 2
        << QByteArray("2\t8\t5") << QByteArray("#R 2 1\r") << QByteArray("8\r\n");
    QTest::newRow("parameter past end refused")
        << none << QByteArray("#R 12 8 9\r") << QByteArray("?12\r") << QString() << 0
        << QByteArray() << QByteArray("#R 12 8\r") << QByteArray("?12\r");

    // --refuse-section-writes answers '?10' and --drop-section-writes answers '!', yet both leave
    // section 3 as it was.
    QTest::newRow("refuse-section-writes keeps old content")
        << QStringList{"--refuse-section-writes"} << sectionWrite(3, "new\r\n")
        << QByteArray("?10\r") << QString() << 0 << QByteArray() << QByteArray("#3R\r")
        << sectionAnswer(3, StateFixture::section(3));
    QTest::newRow("drop-section-writes answers as if taken and keeps old content")
        << QStringList{"--drop-section-writes"} << sectionWrite(3, "new\r\n") << QByteArray("!\r")
        << QString() << 0 << QByteArray() << QByteArray("#3R\r")
        << sectionAnswer(3, StateFixture::section(3));
    // --corrupt-section alters only what is sent: the file keeps 'S#\r\n' and a fresh controller
    // without the flag reads it back unchanged.
    QTest::newRow("corrupt-section sends a stored '#' as '*'")
        << QStringList{"--corrupt-section", "4"} << sectionWrite(4, "S#\r\n") + "#4R\r"
        << "!\r" + sectionAnswer(4, "S*\r\n") << "section-4.dat" << 0 << QByteArray("S#\r\n")
        << QByteArray("#4R\r") << sectionAnswer(4, "S#\r\n");
    // --refuse-param-writes-from N refuses the Nth parameter write and each one after; reads are
    // not counted, so with N = 2 a first write after two reads is still taken.
    QTest::newRow("refuse-param-writes-from 2")
        << QStringList{"--refuse-param-writes-from", "2"}
        << QByteArray("#R 1 1 5\r#R 1 2 6\r#R 1 3 7\r") << QByteArray("00\r?10\r?10\r")
        << "recipes.tsv" << 1 << QByteArray("1\t5\t20\t30") << QByteArray("#R 1 2\r")
        << QByteArray("20\r\n");
    QTest::newRow("refuse-param-writes-from 1")
        << QStringList{"--refuse-param-writes-from", "1"} << QByteArray("#R 1 1 5\r")
        << QByteArray("?10\r") << QString() << 0 << QByteArray() << QByteArray("#R 1 1\r")
        << QByteArray("10\r\n");
    QTest::newRow("refuse-param-writes-from counts writes only")
        << QStringList{"--refuse-param-writes-from", "2"}
        << QByteArray("#R 1 1\r#R 1 2\r#R 1 1 5\r") << QByteArray("10\r\n20\r\n00\r")
        << "recipes.tsv" << 1 << QByteArray("1\t5\t20\t30") << QByteArray("#R 1 1\r")
        << QByteArray("5\r\n");
    QTest::newRow("not-ready stores no section")
        << QStringList{"--not-ready"} << sectionWrite(3, "new\r\n") << QByteArray("?10\r")
        << QString() << 0 << QByteArray() << QByteArray("#3R\r")
        << sectionAnswer(3, StateFixture::section(3));
    QTest::newRow("not-ready stores no parameter")
        << QStringList{"--not-ready"} << QByteArray("#R 1 1 5\r") << QByteArray("?10\r")
        << QString() << 0 << QByteArray() << QByteArray("#R 1 1\r") << QByteArray("10\r\n");
    // --silent suppresses the answer but the write still reaches recipes.tsv.
    QTest::newRow("silent still stores")
        << QStringList{"--silent"} << QByteArray("#R 1 1 5\r") << QByteArray() << "recipes.tsv" << 1
        << QByteArray("1\t5\t20\t30") << QByteArray("#R 1 1\r") << QByteArray("5\r\n");
    QTest::newRow("no-cr section write")
        << QStringList{"--no-cr"} << sectionWrite(7, "N\r\n") << QByteArray("!") << "section-7.dat"
        << 0 << QByteArray("N\r\n") << QByteArray("#7R\r") << sectionAnswer(7, "N\r\n");
}

void SimControllerTest::writes() {
    QFETCH(QStringList, flags);
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, expected);
    QFETCH(QString, changedFile);
    QFETCH(int, recipe);
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, readBack);
    QFETCH(QByteArray, readBackAnswer);
    const auto options = optionsFrom(flags);
    QVERIFY(options);

    for (Chunking chunking : {Chunking::Whole, Chunking::ByteByByte}) {
        StateFixture fixture;
        QVERIFY(fixture.isValid());
        const auto before = fixture.snapshot();
        const auto output = converse(fixture.path(), *options, input, chunking);
        QVERIFY(output);
        QCOMPARE(*output, expected);

        // The set of files must stay the same, and only changedFile may differ from before.
        const auto after = fixture.snapshot();
        QCOMPARE(after.keys(), before.keys());
        for (const QString& name : before.keys()) {
            if (name != changedFile) {
                QVERIFY2(after[name] == before[name], qPrintable(name + " changed"));
            } else if (recipe > 0) {
                // For a parameter write only the line of `recipe` is compared, and the count of
                // 199 LFs shows no line of recipes.tsv was added or lost.
                QCOMPARE(fixture.recipeLine(recipe), content);
                QCOMPARE(fixture.file(name).count('\n'), qsizetype(199));
            } else {
                QCOMPARE(after[name], content);
            }
        }

        // Read-back uses default options, so it shows what was stored rather than what a fault
        // would send.
        const auto answer = converse(fixture.path(), {}, readBack, Chunking::Whole);
        QVERIFY(answer);
        QCOMPARE(*answer, readBackAnswer);
    }
}

void SimControllerTest::sectionWriteRecovery_data() {
    QTest::addColumn<int>("maxSectionBytes");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("abandonAfter");
    QTest::addColumn<QByteArray>("expected");

    // When the bytes after '#3W\r' are not exactly the start frame, the write is given up and
    // those bytes are read as commands, so the '#R 1 1' that follows is answered.
    QTest::newRow("no start frame")
        << 1024 << QByteArray("#3W\r#R 1 1\r") << -1 << QByteArray("10\r\n");
    QTest::newRow("start frame broken")
        << 1024 << QByteArray("#3W\r\rX\r#R 1 1\r") << -1 << QByteArray("10\r\n");
    QTest::newRow("start frame cut short")
        << 1024 << QByteArray("#3W\r\r<#R 1 1\r") << -1 << QByteArray("10\r\n");
    // Content over maxSectionBytes (40 > 16) is dropped with no answer at all, while exactly 16
    // bytes is stored and acknowledged.
    QTest::newRow("too long, dropped")
        << 16 << sectionWrite(3, QByteArray(40, 'x')) + "*3\r" << -1 << kProbe;
    QTest::newRow("exactly the limit is kept")
        << 16 << sectionWrite(2, QByteArray(16, 'y')) + "*3\r" << -1 << "!\r" + kProbe;
    QTest::newRow("abandoned after silence")
        << 1024 << QByteArray("#3W\r\r<\rpartial#R 1 1\r") << 14 << QByteArray("10\r\n");
    // Here 6 bytes is '#3W\r' plus '\r<', a start frame missing its last CR; that CR and the
    // command come after the abandon.
    QTest::newRow("abandoned while waiting for the start frame")
        << 1024 << QByteArray("#3W\r\r<\r#R 1 1\r") << 6 << QByteArray("10\r\n");
}

// A section write that goes wrong must neither change section 3 nor leave the
// controller deaf to the next command.
void SimControllerTest::sectionWriteRecovery() {
    QFETCH(int, maxSectionBytes);
    QFETCH(QByteArray, input);
    QFETCH(int, abandonAfter);
    QFETCH(QByteArray, expected);
    // Default options apart from the section size limit, so no fault flag hides an answer.
    ks::ControllerOptions options;
    options.maxSectionBytes = static_cast<std::size_t>(maxSectionBytes);

    for (Chunking chunking : {Chunking::Whole, Chunking::ByteByByte}) {
        StateFixture fixture;
        QVERIFY(fixture.isValid());
        const auto output = converse(fixture.path(), options, input, chunking, abandonAfter);
        QVERIFY(output);
        QCOMPARE(*output, expected);
        // Only section 3 is checked, since each row here aims its failing write there; 'exactly
        // the limit' writes section 2 and succeeds.
        QCOMPARE(fixture.file(QStringLiteral("section-3.dat")), StateFixture::section(3));
    }
}

// How an answer goes out with the faults asked for: its parts, each after its pause.
void SimControllerTest::answerFaults_data() {
    QTest::addColumn<QStringList>("flags");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QList<qint64>>("gapsMs");
    QTest::addColumn<QByteArrayList>("parts");

    const QByteArray section = "S1\r\n[\r\nab\r\ncd\r\n]\r\n";
    // The stray 0x7f lands in the data between '[' and ']' and is sent 300 ms after the first
    // part; the literal is split so the hex escape does not swallow the 'd'.
    QTest::newRow("a stray byte in the middle of a section's data")
        << QStringList{"--stray-in-section", "300"} << section << QList<qint64>{0, 300}
        << QByteArrayList{"S1\r\n[\r\nab\r\nc",
                          "\x7f"
                          "d\r\n]\r\n"};
    // An answer with no section frame stays one part, sent at once, even with the flag set.
    QTest::newRow("no section, no stray")
        << QStringList{"--stray-in-section", "300"} << QByteArray("42\r\n") << QList<qint64>{0}
        << QByteArrayList{"42\r\n"};
    // The split comes before '[' and the stray byte after it, each part waiting its own pause: 100
    // ms, then 300 ms.
    QTest::newRow("split before [, then the stray in the data")
        << QStringList{"--split-sections", "100", "--stray-in-section", "300"} << section
        << QList<qint64>{0, 100, 300}
        << QByteArrayList{"S1\r\n", "[\r\nab\r\nc",
                          "\x7f"
                          "d\r\n]\r\n"};
    // --junk-after adds a separate 'JUNK\r\n' part 600 ms after the answer.
    QTest::newRow("a junk line 600 ms after the answer")
        << QStringList{"--junk-after", "600"} << QByteArray("42\r\n") << QList<qint64>{0, 600}
        << QByteArrayList{"42\r\n", "JUNK\r\n"};
}

void SimControllerTest::answerFaults() {
    QFETCH(QStringList, flags);
    QFETCH(QByteArray, answer);
    QFETCH(QList<qint64>, gapsMs);
    QFETCH(QByteArrayList, parts);
    std::vector<std::string> args;
    for (const QString& flag : flags)
        args.push_back(flag.toStdString());
    const auto parsed = ks::parseSimOptions(args);
    QVERIFY(parsed.options);
    // shapeAnswer is tested alone, without a controller; pauses come back in nanoseconds, hence
    // the 1'000'000 factor.
    const auto shaped = ks::shapeAnswer(answer.toStdString(), parsed.options->answerFaults);
    QCOMPARE(qsizetype(shaped.size()), parts.size());
    for (qsizetype i = 0; i < parts.size(); ++i) {
        QCOMPARE(shaped[std::size_t(i)].gapNs, gapsMs[i] * 1'000'000);
        QCOMPARE(QByteArray::fromStdString(shaped[std::size_t(i)].bytes), parts[i]);
    }
}

// logGrowsAfterEachDownload is defined after this macro and the moc include; its slot declaration
// in the class is enough for it to run.
QTEST_GUILESS_MAIN(SimControllerTest)
#include "SimControllerTest.moc"

// With --grow-log the controller adds batches after each mix log it sends: the next download
// brings the earlier lines again and the new ones after them, and the folder keeps them.
void SimControllerTest::logGrowsAfterEachDownload() {
    const auto options = optionsFrom({"--grow-log", "2"});
    QVERIFY(options);
    StateFixture dir;
    QVERIFY(dir.isValid());
    // The log after n downloads: the fixture's three lines and 2n of the sample log's next.
    const auto more = ks::moreSampleMixLog(1, 3, 6);
    QCOMPARE(more.size(), std::size_t{6});
    QCOMPARE(QByteArray::fromStdString(more[0]).split(',').value(1).trimmed(), QByteArray("1004"));
    // after(n) is the log once n downloads have each added two lines: after(0) is the fixture's
    // log, after(1) adds more[0] and more[1], and so on.
    const auto after = [&](std::size_t downloads) {
        QByteArray log = kMixLog;
        for (std::size_t i = 0; i < 2 * downloads; ++i)
            log += QByteArray::fromStdString(more[i]) + "\r\n";
        return log;
    };
    const auto output = converse(dir.path(), *options, "*4\r*4\r*4\r", Chunking::Whole);
    QVERIFY(output);
    // Three '*4' requests answer after(0), after(1) and after(2): each download sends the log as
    // it was before its own growth.
    QCOMPARE(*output, after(0) + after(1) + after(2));
    // The third download's growth shows only in the folder, which stores lines ended by LF where
    // the wire sends CR LF.
    QCOMPARE(dir.file("mixlog.txt"), after(3).replace("\r\n", "\n"));
}
