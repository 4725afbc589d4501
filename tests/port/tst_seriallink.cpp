#include "port/SerialLink.h"
#include "tests/port/PtyPeer.h"
#include "tests/port/ServerBytes.h"
#include "tests/port/TcpPeer.h"

#include <QElapsedTimer>
#include <QTest>

#include <atomic>
#include <thread>

using namespace std::chrono_literals;

namespace {

struct Read {
    bool ok;
    QByteArray line;
};

}  // namespace

Q_DECLARE_METATYPE(QList<Read>)

class TestSerialLink : public QObject {
    Q_OBJECT

private slots:
    void framing_data() {
        QTest::addColumn<QByteArray>("incoming");
        QTest::addColumn<QList<Read>>("reads");

        QTest::newRow("A B CR") << QByteArray("AB\r") << QList<Read>{{true, "AB"}};
        QTest::newRow("LF inside and after")
            << QByteArray("A\nB\r\n") << QList<Read>{{true, "AB"}, {false, ""}};
        QTest::newRow("CR alone is an empty line") << QByteArray("\r") << QList<Read>{{true, ""}};
        QTest::newRow("LF then CR is an empty line")
            << QByteArray("\n\n\r") << QList<Read>{{true, ""}};
        QTest::newRow("two lines waiting")
            << QByteArray("A\rB\r") << QList<Read>{{true, "A"}, {true, "B"}, {false, ""}};
        QTest::newRow("nothing") << QByteArray() << QList<Read>{{false, ""}};
        QTest::newRow("no CR keeps what came") << QByteArray("AB") << QList<Read>{{false, "AB"}};
        QTest::newRow("NUL and high bytes kept")
            << QByteArray(
                   "a\0\x01\x7f\x80\xff"
                   "b\r",
                   8)
            << QList<Read>{{true, QByteArray("a\0\x01\x7f\x80\xff"
                                             "b",
                                             7)}};
        QTest::newRow("CR LF pairs")
            << QByteArray("[\r\nx\r\n]\r\n") << QList<Read>{{true, "["}, {true, "x"}, {true, "]"}};
    }

    void framing() {
        QFETCH(QByteArray, incoming);
        QFETCH(QList<Read>, reads);
        PtyPeer peer;
        QVERIFY(peer.ok());
        SerialLink link;
        QVERIFY(link.open(peer.path()));
        QVERIFY(peer.write(incoming.toStdString()));
        link.Delay(50ms);
        for (const Read& expected : reads) {
            std::string line = "left over";
            QCOMPARE(link.ReadReply(line), expected.ok);
            QCOMPARE(QByteArray::fromStdString(line), expected.line);
        }
    }

    // Every byte of a line counts as life: a line that trickles in slower than the give-up
    // silence between bursts but faster than it between bytes is read whole.
    void slowLineIsNotCut() {
        PtyPeer peer;
        QVERIFY(peer.ok());
        SerialLink link;
        link.setReplySilence(150ms);
        QVERIFY(link.open(peer.path()));
        std::thread writer([&] {
            for (char c : std::string("SLOWLINE")) {
                std::this_thread::sleep_for(std::chrono::milliseconds(60));
                peer.write(std::string(1, c));
            }
            peer.write("\r");
        });
        std::string line;
        const bool ok = link.ReadReply(line);
        writer.join();
        QVERIFY(ok);
        QCOMPARE(line, std::string("SLOWLINE"));
    }

    // A fast read: a silence before notBefore does not end it, a CR ends it at once, and with
    // nothing coming it gives up at notBefore plus the silence, never sooner.
    void readReplyNotBefore() {
        PtyPeer peer;
        QVERIFY(peer.ok());
        SerialLink link;
        link.setReplySilence(100ms);
        QVERIFY(link.open(peer.path()));
        using namespace std::chrono;
        std::string line;

        auto start = steady_clock::now();
        std::thread late([&] {
            std::this_thread::sleep_for(milliseconds(300));
            peer.write("LATE\r");
        });
        QVERIFY(link.ReadReplyNotBefore(line, start + milliseconds(2000)));
        late.join();
        QCOMPARE(line, std::string("LATE"));
        // Taken at its CR, not at the end of the wait it may last.
        QVERIFY(steady_clock::now() - start < milliseconds(1500));

        start = steady_clock::now();
        QVERIFY(peer.write("CUT"));
        QVERIFY(!link.ReadReplyNotBefore(line, start + milliseconds(400)));
        QCOMPARE(line, std::string("CUT"));
        QVERIFY(steady_clock::now() - start >= milliseconds(500));

        // A notBefore already past is a plain ReadReply.
        QVERIFY(peer.write("A\rB"));
        QVERIFY(link.ReadReplyNotBefore(line, start));
        QCOMPARE(line, std::string("A"));
        QVERIFY(!link.ReadReplyNotBefore(line, start));
        QCOMPARE(line, std::string("B"));
    }

    // Waiting for a whole line takes nothing: what came is still there for the reads after.
    void waitForLine() {
        PtyPeer peer;
        QVERIFY(peer.ok());
        SerialLink link;
        QVERIFY(link.open(peer.path()));
        using namespace std::chrono;

        auto start = steady_clock::now();
        QVERIFY(peer.write("00"));
        QVERIFY(!link.waitForLine(start + milliseconds(200)));
        QVERIFY(steady_clock::now() - start >= milliseconds(200));
        QCOMPARE(link.pendingBytes(), std::size_t(2));

        start = steady_clock::now();
        std::thread rest([&] {
            std::this_thread::sleep_for(milliseconds(100));
            peer.write("\r\n?1");
        });
        QVERIFY(link.waitForLine(start + milliseconds(3000)));
        rest.join();
        QVERIFY(steady_clock::now() - start < milliseconds(2000));
        QCOMPARE(link.takeChar(), std::optional<char>('0'));
        QCOMPARE(link.takeChar(), std::optional<char>('0'));
        // A line already waiting: at once, and again until it is taken.
        QVERIFY(link.waitForLine(steady_clock::now()));
        QVERIFY(link.waitForLine(steady_clock::now()));
        std::string line;
        QVERIFY(link.ReadReply(line));
        QCOMPARE(line, std::string());
        QVERIFY(!link.waitForLine(steady_clock::now() + milliseconds(50)));

        link.requestCancel();
        start = steady_clock::now();
        QVERIFY(!link.waitForLine(start + milliseconds(20000)));
        QVERIFY(steady_clock::now() - start < milliseconds(10000));
    }

    // waitQuiet drops what waits and what comes, and measures the quiet from the last byte:
    // line ends alone are told apart from other bytes; a line that keeps talking meets the
    // deadline.
    void waitQuiet() {
        using namespace std::chrono_literals;
        PtyPeer peer;
        QVERIFY(peer.ok());
        SerialLink link;
        QVERIFY(link.open(peer.path()));

        QVERIFY(peer.write("\r\n"));
        link.Delay(20ms);
        QElapsedTimer clock;
        clock.start();
        SerialLink::QuietResult r = link.waitQuiet(100ms, SerialLink::Clock::now() + 2s);
        QVERIFY(r.quiet && r.onlyLineEnds);
        QVERIFY(clock.elapsed() >= 100);
        QCOMPARE(link.pendingBytes(), std::size_t(0));

        // A byte 150 ms in starts the quiet afresh, and it is no line end.
        std::thread late([&peer] {
            std::this_thread::sleep_for(150ms);
            peer.write("x");
        });
        clock.restart();
        r = link.waitQuiet(300ms, SerialLink::Clock::now() + 5s);
        late.join();
        QVERIFY(r.quiet && !r.onlyLineEnds);
        QVERIFY2(clock.elapsed() >= 440, qPrintable(QString::number(clock.elapsed())));

        // A line that keeps talking: not quiet by the deadline.
        std::atomic<bool> talking{true};
        std::thread babble([&] {
            while (talking) {
                peer.write("\r");
                std::this_thread::sleep_for(20ms);
            }
        });
        clock.restart();
        r = link.waitQuiet(200ms, SerialLink::Clock::now() + 500ms);
        talking = false;
        babble.join();
        QVERIFY(!r.quiet && r.onlyLineEnds);
        QVERIFY(clock.elapsed() >= 490 && clock.elapsed() < 2000);
    }

    void commandIsTextAndOneCr() {
        PtyPeer peer;
        QVERIFY(peer.ok());
        SerialLink link;
        QVERIFY(link.open(peer.path()));
        link.sendCommand("*3");
        link.WaitDrained();
        QCOMPARE(QByteArray::fromStdString(peer.readAvailable()), QByteArray("\x2a\x33\x0d"));
        link.send(std::string("\r<\r\0\xff", 5));
        link.WaitDrained();
        QCOMPARE(QByteArray::fromStdString(peer.readAvailable()), QByteArray("\r<\r\0\xff", 5));
    }

    // A send larger than the system takes at once goes out whole and in order once the far
    // end reads, and the link keeps receiving while it waits to hand over the rest: here the
    // far end first sends more than the system holds for us, and reads only after that, so a
    // link that stopped receiving during its send would leave both ends waiting (the far end
    // stops it after 5 s).
    void largeSendWhileTheFarEndSendsToo() {
        PtyPeer peer;
        QVERIFY(peer.ok());
        SerialLink link;
        QVERIFY(link.open(peer.path()));
        std::string block(256 * 1024, '\0');
        for (std::size_t i = 0; i < block.size(); ++i)
            block[i] = static_cast<char>('a' + i % 23);
        std::string answer(100 * 1024, '\0');
        for (std::size_t i = 0; i < answer.size(); ++i)
            answer[i] = static_cast<char>('A' + i % 19);
        std::string got;
        std::atomic<bool> peerDone{false};
        std::thread far([&] {
            const bool wrote = peer.writeWithin(answer, 5000);
            QElapsedTimer clock;
            clock.start();
            while (wrote && got.size() < block.size() && clock.elapsed() < 5000)
                got += peer.readAvailable(100);
            if (got.size() < block.size())
                link.requestCancel();
            peerDone = true;
        });
        link.send(block);
        link.WaitDrained();
        far.join();
        QVERIFY(peerDone);
        QVERIFY(!link.cancelled());
        QCOMPARE(got.size(), block.size());
        QVERIFY(got == block);
        link.Delay(50ms);
        QCOMPARE(link.pendingBytes(), answer.size());
        std::string received;
        while (const std::optional<char> c = link.takeChar())
            received += *c;
        QVERIFY(received == answer);
    }

    void clearBuffersDropsWhatWaits() {
        PtyPeer peer;
        QVERIFY(peer.ok());
        SerialLink link;
        QVERIFY(link.open(peer.path()));
        QVERIFY(peer.write("old reply\r"));
        link.Delay(50ms);
        QVERIFY(peer.write("unread by us\r"));  // still in the system's buffer
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        link.ClearBuffers();
        std::string line;
        QVERIFY(!link.ReadReply(line));
        QVERIFY(peer.write("fresh\r"));
        QVERIFY(link.ReadReply(line));
        QCOMPARE(line, std::string("fresh"));
    }

    void takeCharTakesOneAtATime() {
        PtyPeer peer;
        QVERIFY(peer.ok());
        SerialLink link;
        QVERIFY(link.open(peer.path()));
        QCOMPARE(link.takeChar(), std::optional<char>());
        QVERIFY(peer.write("00\r"));
        link.Delay(50ms);
        QCOMPARE(link.takeChar(), std::optional<char>('0'));
        QCOMPARE(link.takeChar(), std::optional<char>('0'));
        QCOMPARE(link.takeChar(), std::optional<char>('\r'));
        QCOMPARE(link.takeChar(), std::optional<char>());
    }

    // 20,000 bytes arriving during a 10-second pause are all held by the link itself, in
    // order: nothing is left to the system's smaller buffer.
    void nothingLostDuringLongDelay() {
        PtyPeer peer;
        QVERIFY(peer.ok());
        SerialLink link;
        QVERIFY(link.open(peer.path()));
        std::string sent;
        for (int i = 0; sent.size() < 20000; ++i)
            sent += "line " + std::to_string(i) + "\r\n";
        sent.resize(20000 - 2);
        sent += "\r\n";
        std::thread writer([&] {
            // About 2,500 bytes a second, in 100 small writes spread over 8 seconds: all of it
            // arrives within the pause even on a busy machine.
            const std::size_t chunk = sent.size() / 100 + 1;
            for (std::size_t at = 0; at < sent.size(); at += chunk) {
                peer.write(std::string_view(sent).substr(at, chunk));
                std::this_thread::sleep_for(std::chrono::milliseconds(80));
            }
        });
        link.Delay(10000ms);
        writer.join();
        QCOMPARE(link.pendingBytes(), sent.size());
        std::string got;
        std::string line;
        while (link.ReadReply(line))
            got += line + "|";
        std::string expected;
        for (char c : sent) {
            if (c == '\r')
                expected += '|';
            else if (c != '\n')
                expected += c;
        }
        QCOMPARE(got, expected);
    }

    // A pause never ends early: the controller's timing (5 ms before every CR of an upload)
    // is a minimum. Twenty 5 ms pauses must take at least 100 ms.
    void delayLastsAtLeastItsTime() {
        PtyPeer peer;
        QVERIFY(peer.ok());
        SerialLink link;
        QVERIFY(link.open(peer.path()));
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < 20; ++i)
            link.Delay(5ms);
        QVERIFY(std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(100));
    }

    void noPortReturnsAtOnce() {
        SerialLink link;
        QElapsedTimer clock;
        clock.start();
        link.ClearBuffers();
        link.sendCommand("#1R");
        link.WaitDrained();
        link.Delay(5000ms);
        std::string line = "x";
        QVERIFY(!link.ReadReply(line));
        QCOMPARE(line, std::string());
        QCOMPARE(link.takeChar(), std::optional<char>());
        // Not a timing requirement: a closed port that waited would take 5 s here.
        QVERIFY(clock.elapsed() < 2000);
        QVERIFY(!link.open(std::string()));
        QVERIFY(!link.open("/nonexistent/tty"));
    }

    void lostPortIsReportedOnceAndClosed() {
        auto peer = std::make_unique<PtyPeer>();
        QVERIFY(peer->ok());
        SerialLink link;
        int reports = 0;
        link.setPortLostHandler([&](const std::string&) { ++reports; });
        QVERIFY(link.open(peer->path()));
        peer->hangUp();
        link.Delay(300ms);
        std::string line;
        QVERIFY(!link.ReadReply(line));
        link.Delay(300ms);
        QVERIFY(!link.isOpen());
        QCOMPARE(reports, 1);
    }

    // The far end goes away in the middle of an exchange, a cable pulled or a server closing:
    // the report names the device and the reason, exactly (the reason once lived in the port
    // that the close frees).
    void lostPortMessage_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("pseudo-terminal") << "pty"
                                         << "End of file";
        QTest::newRow("tcp") << "tcp"
                             << "connection closed by the server";
    }

    void lostPortMessage() {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        PtyPeer pty;
        TcpPeer tcp;
        QVERIFY(pty.ok() && tcp.ok());
        const std::string device = kind == "pty" ? pty.path() : tcp.address("tcp");
        SerialLink link;
        std::vector<std::string> reports;
        link.setPortLostHandler([&](const std::string& why) { reports.push_back(why); });
        QVERIFY(link.open(device));
        QVERIFY(kind == "pty" || tcp.accept());
        link.sendCommand("#1R");
        link.WaitDrained();
        QCOMPARE(kind == "pty" ? pty.readAvailable() : tcp.readAvailable(), std::string("#1R\r"));
        QVERIFY(kind == "pty" ? pty.write("[\r") : tcp.write("[\r"));
        std::string line;
        QVERIFY(link.ReadReply(line));
        QCOMPARE(line, std::string("["));
        if (kind == "pty")
            pty.hangUp();
        else
            tcp.hangUp();
        QVERIFY(!link.ReadReply(line));
        QVERIFY(!link.isOpen());
        QCOMPARE(reports, std::vector<std::string>{device + ": " + reason.toStdString()});
    }

    // Between exchanges the window's link thread only looks at the port: a far end that went
    // away is found and told once, without waiting, and the bytes that came before it stay for
    // the next read (a talkative device keeps only the newest kIdleHold of them).
    void lookAtPortBetweenExchanges_data() { lostPortMessage_data(); }

    void lookAtPortBetweenExchanges() {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        PtyPeer pty;
        TcpPeer tcp;
        QVERIFY(pty.ok() && tcp.ok());
        const std::string device = kind == "pty" ? pty.path() : tcp.address("tcp");
        SerialLink link;
        std::vector<std::string> reports;
        link.setPortLostHandler([&](const std::string& why) { reports.push_back(why); });
        QVERIFY(link.open(device));
        QVERIFY(kind == "pty" || tcp.accept());
        link.ClearBuffers();
        QVERIFY(kind == "pty" ? pty.write("idle\r") : tcp.write("idle\r"));
        // Looks until the line has been taken in, within a bound.
        for (int i = 0; i < 200 && link.pendingBytes() < 5; ++i) {
            link.lookAtPort();
            QThread::msleep(5);
        }
        QCOMPARE(link.pendingBytes(), std::size_t(5));
        QVERIFY(reports.empty());
        std::string line;
        QVERIFY(link.ReadReply(line));
        QCOMPARE(line, std::string("idle"));

        if (kind == "pty")
            pty.hangUp();
        else
            tcp.hangUp();
        for (int i = 0; i < 200 && link.isOpen(); ++i) {
            link.lookAtPort();
            QThread::msleep(5);
        }
        QVERIFY(!link.isOpen());
        link.lookAtPort();
        QCOMPARE(reports, std::vector<std::string>{device + ": " + reason.toStdString()});
    }

    void lookAtPortKeepsTheNewestBytes() {
        PtyPeer pty;
        QVERIFY(pty.ok());
        SerialLink link;
        QVERIFY(link.open(pty.path()));
        link.ClearBuffers();
        // Twice what is held, ending with a line that must survive; the test's own bound.
        const std::size_t total = 2 * SerialLink::kIdleHold;
        std::string bytes(total - 5, 'x');
        bytes += "last\r";
        std::atomic<bool> written{false};
        std::thread writer([&] {
            pty.write(bytes);
            written = true;
        });
        std::size_t most = 0;
        for (int i = 0; i < 20000 && !written; ++i) {
            link.lookAtPort();
            most = std::max(most, link.pendingBytes());
            QThread::usleep(200);
        }
        writer.join();
        for (int i = 0; i < 200; ++i) {
            link.lookAtPort();
            most = std::max(most, link.pendingBytes());
        }
        QVERIFY(most <= SerialLink::kIdleHold);
        QCOMPARE(link.pendingBytes(), SerialLink::kIdleHold);
        std::string line;
        QVERIFY(link.ReadReply(line));
        QCOMPARE(line.size(), SerialLink::kIdleHold - 1);
        QCOMPARE(line.substr(line.size() - 4), std::string("last"));
    }

    // A Telnet server that floods the connection with option requests and reads nothing,
    // while the link connects or once it is in use: the answers owed to it stay a few bytes
    // (each option is refused once), and the server is dropped with its own reason.
    void floodingServer_data() {
        QTest::addColumn<bool>("negotiates");
        QTest::newRow("while connecting") << false;
        QTest::newRow("once connected") << true;
    }

    void floodingServer() {
        QFETCH(bool, negotiates);
        TcpPeer server;
        QVERIFY(server.ok());
        server.shrinkReceiveBuffer();
        const std::string device = server.address("rfc2217");
        const std::string flood = [] {
            std::string out;
            for (int i = 0; i < 1000; ++i)
                out += telnet::command(telnet::kDo, 99);
            return out;
        }();
        // The flood is bounded here too: at most 64 MB, and it ends when the link goes.
        constexpr std::size_t kMostFlooded = std::size_t(64) << 20;
        std::atomic<bool> ready{false};
        std::atomic<bool> done{false};
        std::size_t flooded = 0;
        std::thread peer([&] {
            if (!server.accept())
                return;
            if (negotiates) {
                server.readAvailable(2000);
                server.write(serverbytes::agreeingServer());
                server.readAvailable(2000);
                server.write(serverbytes::rightAnswers());
                while (!ready && !done)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            while (!done && flooded < kMostFlooded) {
                const std::size_t n = server.writeSome(flood);
                flooded += n;
                if (n == 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        SerialLink link;
        link.setConnectLimit(std::chrono::milliseconds(5000));
        std::vector<std::string> reports;
        link.setPortLostHandler([&](const std::string& why) { reports.push_back(why); });
        std::string error;
        const bool opened = link.open(device, &error);
        const std::string reason = "the server sent 4096 Telnet commands in a row and no data";
        if (!negotiates) {
            done = true;
            peer.join();
            QVERIFY(!opened);
            QCOMPARE(error, "cannot connect to 127.0.0.1:" + std::to_string(server.port()) + " - " +
                                reason);
            return;
        }
        QVERIFY2(opened, error.c_str());
        ready = true;
        std::size_t mostOwed = 0;
        for (int i = 0; i < 100 && link.isOpen(); ++i) {
            link.Delay(20ms);
            mostOwed = std::max(mostOwed, link.pendingControlBytes());
        }
        done = true;
        peer.join();
        QVERIFY(!link.isOpen());
        QVERIFY2(mostOwed <= 64, std::to_string(mostOwed).c_str());
        QCOMPARE(reports, std::vector<std::string>{device + ": " + reason});
    }

    // Through a network an answer comes later than on a cable. Each way the link waits for
    // the first byte of an answer, the network's share is waited for too; once bytes have
    // come, the reply silence alone ends a read. The server answers 700 ms after the command,
    // far past the 250 ms reply silence.
    void networkAnswerComesLate_data() {
        QTest::addColumn<QString>("wait");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("ReadReply") << "read" << QByteArray("00\r") << QByteArray("00");
        QTest::newRow("waitForLine") << "line" << QByteArray("00\r") << QByteArray("00");
        QTest::newRow("takeChar") << "chars" << QByteArray("00\r") << QByteArray("00");
        QTest::newRow("ReadReply, no answer") << "read" << QByteArray() << QByteArray();
        QTest::newRow("takeChar, no answer") << "chars" << QByteArray() << QByteArray();
    }

    void networkAnswerComesLate() {
        QFETCH(QString, wait);
        QFETCH(QByteArray, answer);
        QFETCH(QByteArray, expected);
        TcpPeer server;
        QVERIFY(server.ok());
        SerialLink link;
        QVERIFY(link.open(server.address("tcp")));
        QVERIFY(server.accept());
        // A quick local connection: the floor alone.
        QVERIFY(link.answerShare() >= std::chrono::milliseconds(1000));
        QVERIFY(link.answerShare() <= std::chrono::milliseconds(1100));
        link.sendCommand("#1P1");
        link.WaitDrained();
        QElapsedTimer clock;
        clock.start();
        std::string command;
        std::thread peer([&] {
            command = server.readCount(5, 2000);
            std::this_thread::sleep_for(std::chrono::milliseconds(700));
            server.write(answer.toStdString());
        });
        std::string got;
        if (wait == "read") {
            link.ReadReply(got);
        } else if (wait == "line") {
            QCOMPARE(
                link.waitForLine(std::chrono::steady_clock::now() + std::chrono::milliseconds(100)),
                !expected.isEmpty());
            got = {*link.takeChar(), *link.takeChar()};
        } else {
            link.Delay(100ms);
            for (int i = 0; i < 2; ++i)
                if (const auto c = link.takeChar())
                    got += *c;
        }
        const qint64 took = clock.elapsed();
        peer.join();
        QCOMPARE(command, std::string("#1P1\r"));
        QCOMPARE(QByteArray::fromStdString(got), expected);
        // With no answer at all the wait ends, after the share and not much later.
        if (expected.isEmpty()) {
            QVERIFY2(took >= 1000, QByteArray::number(took).constData());
            QVERIFY2(took < 4000, QByteArray::number(took).constData());
        }
        // Once the answer has begun, a silence is the reply silence: no share.
        QVERIFY(server.write("12"));
        link.ClearBuffers();
        link.Delay(50ms);
        clock.restart();
        std::string line;
        QVERIFY(link.ReadReply(line) == false);
        QVERIFY2(clock.elapsed() < 900, QByteArray::number(clock.elapsed()).constData());
    }

    void cancelEndsWaits() {
        PtyPeer peer;
        QVERIFY(peer.ok());
        SerialLink link;
        QVERIFY(link.open(peer.path()));
        std::thread stopper([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            link.requestCancel();
        });
        QElapsedTimer clock;
        clock.start();
        link.Delay(20000ms);
        stopper.join();
        QVERIFY(clock.elapsed() < 10000);
        std::string line;
        QVERIFY(peer.write("late\r"));
        QVERIFY(!link.ReadReply(line));
        link.clearCancel();
        QVERIFY(link.ReadReply(line));
        QCOMPARE(line, std::string("late"));
    }

    // What arrives past a limit ends the exchange: reads fail, whatever follows is dropped,
    // and only ClearBuffers (the next command's start) makes the link read again. Limits of
    // 64 bytes a line and 1024 unread bytes stand in for the real megabytes.
    void limits_data() {
        QTest::addColumn<QByteArray>("incoming");
        QTest::addColumn<bool>("waitFirst");  // let it all arrive before the first read
        QTest::addColumn<QList<Read>>("reads");
        QTest::addColumn<bool>("reached");

        const QByteArray line64(64, 'x');
        QTest::newRow("a line of exactly the limit is read")
            << line64 + "\r" << true << QList<Read>{{true, line64}} << false;
        QTest::newRow("LF does not count towards a line")
            << line64 + "\n\n\r" << true << QList<Read>{{true, line64}} << false;
        QTest::newRow("one byte more ends the exchange, later lines too")
            << line64 + "y\rnext\r" << true << QList<Read>{{false, line64}, {false, ""}} << true;
        QTest::newRow("a line over the limit while it trickles in")
            << QByteArray(200, 'z') << false << QList<Read>{{false, QByteArray(64, 'z')}} << true;
        QByteArray shortLines;
        while (shortLines.size() <= 1024)
            shortLines += "ab\r";
        QTest::newRow("more unread bytes than the buffer holds")
            << shortLines << true << QList<Read>{{false, ""}, {false, ""}} << true;
        QTest::newRow("as much as the buffer holds is kept")
            << shortLines.left(1023) + "\r" << true << QList<Read>{{true, "ab"}, {true, "ab"}}
            << false;
    }

    void limits() {
        QFETCH(QByteArray, incoming);
        QFETCH(bool, waitFirst);
        QFETCH(QList<Read>, reads);
        QFETCH(bool, reached);
        PtyPeer peer;
        QVERIFY(peer.ok());
        SerialLink link(SerialLink::Limits{64, 1024});
        link.setReplySilence(150ms);
        QVERIFY(link.open(peer.path()));
        QVERIFY(peer.write(incoming.toStdString()));
        if (waitFirst)
            link.Delay(100ms);
        for (const Read& expected : reads) {
            std::string line;
            QCOMPARE(link.ReadReply(line), expected.ok);
            QCOMPARE(QByteArray::fromStdString(line), expected.line);
        }
        QCOMPARE(link.limitReached(), reached);
        if (!reached)
            return;
        // Bytes that keep coming are dropped, not held.
        QCOMPARE(link.pendingBytes(), std::size_t(0));
        QCOMPARE(link.takeChar(), std::optional<char>());
        QVERIFY(peer.write("late\r"));
        link.Delay(100ms);
        QCOMPARE(link.pendingBytes(), std::size_t(0));
        std::string line;
        QVERIFY(!link.ReadReply(line));
        // A new exchange reads again.
        link.ClearBuffers();
        QVERIFY(!link.limitReached());
        QVERIFY(peer.write("fresh\r"));
        QVERIFY(link.ReadReply(line));
        QCOMPARE(line, std::string("fresh"));
    }
};

QTEST_GUILESS_MAIN(TestSerialLink)
#include "tst_seriallink.moc"
