/*
 * End-to-end tests that run the korvane program as a child process, as a script would, for
 * everything that needs no controller: usage errors, help, version, ports that do not open, a
 * device locked by another program, and config files that cannot be read. Each failing case
 * expects exit status 2, a specific message on standard error and nothing on standard output. Most
 * runs use an empty temporary working folder, which must still be empty afterwards, so the program
 * creates nothing before its port is open.
 */
#include "tests/e2e/KorvaneProcess.h"

#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A serial device held by another program: a pseudo-terminal's device, opened and locked as
// a program that wants it for itself does.
class HeldDevice {
public:
    // Opens a pseudo-terminal, then opens its slave device and takes an exclusive lock on it,
    // holding the device the way a program that wants it alone does.
    HeldDevice() {
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0)
            return;
        // ptsname gives the slave's path, which is the device the tests pass to korvane.
        if (const char* name = ::ptsname(m_master))
            m_device = QString::fromLocal8Bit(name);
        m_held = ::open(qPrintable(m_device), O_RDWR | O_NOCTTY);
        // LOCK_NB makes a failed lock return at once instead of blocking. The path is then
        // cleared, so the test's check on device() fails.
        if (m_held >= 0 && ::flock(m_held, LOCK_EX | LOCK_NB) != 0)
            m_device.clear();
    }
    ~HeldDevice() {
        if (m_held >= 0)
            ::close(m_held);
        if (m_master >= 0)
            ::close(m_master);
    }
    HeldDevice(const HeldDevice&) = delete;
    HeldDevice& operator=(const HeldDevice&) = delete;
    // Empty unless the slave was opened, so a failed setup is caught by a single isEmpty check.
    QString device() const { return m_held >= 0 ? m_device : QString(); }

private:
    int m_master = -1;
    int m_held = -1;
    QString m_device;
};

}  // namespace

// The korvane program's contract without a controller: usage, help, ports that do not open.
// How statuses reach standard output is tested on TerminalView itself (tests/cli).
class TestCli : public QObject {
    Q_OBJECT

private slots:
    void usageErrors_data();
    void usageErrors();
    void helpListsCommandsExitStatusesAndEnvironment();
    void version();
    void portCannotBeOpened_data();
    void portCannotBeOpened();
    void portHeldByAnotherProgram_data();
    void portHeldByAnotherProgram();
    void unreadableConfig_data();
    void unreadableConfig();
};

void TestCli::usageErrors_data() {
    // message is a substring that must appear on standard error; the rows check wording, not the
    // whole line.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("message");

    QTest::newRow("no command") << QStringList{} << QByteArray("no command");
    QTest::newRow("unknown command") << QStringList{"frobnicate"} << QByteArray("frobnicate");
    QTest::newRow("two commands") << QStringList{"backup", "restore"} << QByteArray("one command");
    QTest::newRow("unknown option") << QStringList{"--speed", "backup"} << QByteArray("--speed");
    QTest::newRow("port 0") << QStringList{"--port", "0", "backup"} << QByteArray("1 to 10");
    QTest::newRow("port 11") << QStringList{"--port", "11", "backup"} << QByteArray("1 to 10");
    QTest::newRow("port not a number")
        << QStringList{"--port", "x", "backup"} << QByteArray("1 to 10");
    QTest::newRow("port and device")
        << QStringList{"--port", "1", "--device", "/dev/null", "backup"} << QByteArray("not both");
    QTest::newRow("option given twice")
        << QStringList{"--dir", "a", "--dir", "b", "backup"} << QByteArray("twice");
    QTest::newRow("option without its value")
        << QStringList{"backup", "--dir"} << QByteArray("needs a value");
    QTest::newRow("--yes for restore") << QStringList{"restore", "--yes"} << QByteArray("--yes");
    QTest::newRow("--max for backup") << QStringList{"backup", "--max", "3"} << QByteArray("--max");
    QTest::newRow("recipes-backup without --max")
        << QStringList{"recipes-backup"} << QByteArray("--max");
    QTest::newRow("mixlog without --out") << QStringList{"mixlog"} << QByteArray("--out");
    QTest::newRow("--dir for mixlog")
        << QStringList{"mixlog", "--out", "x.txt", "--dir", "."} << QByteArray("--dir");
    QTest::newRow("--port for ports")
        << QStringList{"ports", "--port", "1"} << QByteArray("--port");
    // The recipe number is judged before the port is touched, in the window's own words.
    QTest::newRow("recipe number out of range")
        << QStringList{"--device", "/nonexistent/tty", "recipes-backup", "--max", "200"}
        << QByteArray("Error: Maximum recipe number must be between 1 and 199");
    // /nonexistent/tty would make any open fail with "cannot open", which usageErrors rules out,
    // so these rows show the recipe number is checked first.
    QTest::newRow("recipe number not a number")
        << QStringList{"--device", "/nonexistent/tty", "recipes-backup", "--max", "abc"}
        << QByteArray("Error: invalid recipe number");
}

void TestCli::usageErrors() {
    QFETCH(QStringList, args);
    QFETCH(QByteArray, message);
    QTemporaryDir cwd;

    const KorvaneResult r = runKorvane(args, QProcessEnvironment::systemEnvironment(), cwd.path());

    QVERIFY(r.finished);
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.err.contains(message), r.err.constData());
    // A usage error must be reported before any port is opened.
    QVERIFY(!r.err.contains("cannot open"));
    QCOMPARE(r.out, QByteArray());
    // The program wrote no file in its working folder.
    QVERIFY(QDir(cwd.path()).isEmpty());
}

void TestCli::helpListsCommandsExitStatusesAndEnvironment() {
    const KorvaneResult r = runKorvane({"--help"});

    QVERIFY(r.finished);
    QCOMPARE(r.exitCode, 0);
    for (const char* word :
         {"backup",         "restore", "recipes-backup", "recipes-restore", "mixlog",
          "ports",          "--port",  "--device",       "--dir",           "--yes",
          "--max",          "--out",   "--fast",         "Exit status",     "KORVANE_PORTS",
          "KORVANE_CONFIG", "SIGTERM", "SIGHUP",         "--timeout",       "\\xNN"})
        QVERIFY2(r.out.contains(word), word);
    // The exit statuses 0, 1 and 2 must each appear in the help, indented two spaces.
    for (const char* status : {"  0 ", "  1 ", "  2 "})
        QVERIFY2(r.out.contains(status), status);
}

void TestCli::version() {
    const KorvaneResult r = runKorvane({"--version"});

    QVERIFY(r.finished);
    QCOMPARE(r.exitCode, 0);
    QVERIFY(r.out.startsWith("korvane "));
    QVERIFY(r.out.contains("QT4815 V1.1"));
}

void TestCli::portCannotBeOpened_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("ports");  // KORVANE_PORTS
    QTest::addColumn<QByteArray>("message");

    // QString() sets KORVANE_PORTS to an empty value, so only --device names a device.
    QTest::newRow("device missing") << QStringList{"--device", "/nonexistent/tty", "backup"}
                                    << QString() << QByteArray("cannot open /nonexistent/tty");
    // The list has two entries, so port 3 has no device, while port 2 resolves to /nonexistent/b.
    QTest::newRow("port without a device")
        << QStringList{"--port", "3", "restore"} << QString("/nonexistent/a:/nonexistent/b")
        << QByteArray("port 3 has no device");
    QTest::newRow("port whose device is missing")
        << QStringList{"--port", "2", "backup", "--yes"} << QString("/nonexistent/a:/nonexistent/b")
        << QByteArray("cannot open /nonexistent/b");
}

void TestCli::portCannotBeOpened() {
    QFETCH(QStringList, args);
    QFETCH(QString, ports);
    QFETCH(QByteArray, message);
    QTemporaryDir cwd;

    const KorvaneResult r = runKorvane(args, environmentWith("KORVANE_PORTS", ports), cwd.path());

    QVERIFY(r.finished);
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.err.contains(message), r.err.constData());
    QCOMPARE(r.out, QByteArray());
    // Nothing is created before the port is open.
    QVERIFY(QDir(cwd.path()).isEmpty());
}

void TestCli::portHeldByAnotherProgram_data() {
    QTest::addColumn<bool>("byNumber");
    QTest::newRow("--port") << true;
    QTest::newRow("--device") << false;
}

// The window's words: the port by its number, or the device given by its path.
void TestCli::portHeldByAnotherProgram() {
    QFETCH(bool, byNumber);
    HeldDevice held;
    QVERIFY(!held.device().isEmpty());
    QTemporaryDir cwd;

    const QStringList args = byNumber ? QStringList{"--port", "2", "restore"}
                                      : QStringList{"--device", held.device(), "restore"};
    // The held device is the second entry of KORVANE_PORTS, so --port 2 reaches the same locked
    // device as --device.
    const KorvaneResult r = runKorvane(
        args, environmentWith("KORVANE_PORTS", "/nonexistent/a:" + held.device()), cwd.path());

    QVERIFY(r.finished);
    QCOMPARE(r.exitCode, 2);
    const QByteArray name = byNumber ? QByteArray("Com 2") : held.device().toLocal8Bit();
    // The whole error line is compared: "Com 2" when the port was chosen by number, and the device
    // path otherwise.
    QCOMPARE(r.err, "korvane: " + name + " is in use by another program\n");
    QCOMPARE(r.out, QByteArray());
    QVERIFY(QDir(cwd.path()).isEmpty());
}

// The default port comes from config.ini; a file that is no small ordinary file is refused
// at once with the reason (before, /dev/zero was read until memory ran out and a FIFO
// waited for a writer for ever).
void TestCli::unreadableConfig_data() {
    QTest::addColumn<QString>("kind");

    QTest::newRow("/dev/zero") << "device";
    QTest::newRow("a FIFO") << "fifo";
    QTest::newRow("a huge file") << "huge";
    QTest::newRow("a folder") << "folder";
}

void TestCli::unreadableConfig() {
    QFETCH(QString, kind);
    QTemporaryDir cwd;
    // For "fifo", "huge" and "folder" the config path is a file or folder created in cwd; for
    // "device" it points to /dev/zero.
    QString config = cwd.filePath("config.ini");
    QByteArray reason = "not an ordinary file";
    if (kind == "device") {
        config = "/dev/zero";
    } else if (kind == "fifo") {
        QVERIFY(::mkfifo(QFile::encodeName(config).constData(), 0600) == 0);
    } else if (kind == "huge") {
        QFile file(config);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[Settings]\nPort=1\n");
        // qint64(2) << 30 is 2147483648 bytes. The file keeps a valid [Settings] start, so only
        // its size makes it unreadable.
        QVERIFY(file.resize(qint64(2) << 30));  // sparse: 2 GB that take no disk
        reason = "larger than 1 MB";
    } else {
        QVERIFY(QDir().mkdir(config));
    }

    const KorvaneResult r =
        runKorvane({"backup"}, environmentWith("KORVANE_CONFIG", config), cwd.path(), 10000);

    QVERIFY(r.finished);
    QCOMPARE(r.exitCode, 2);
    QCOMPARE(r.err, "korvane: cannot read " + QFile::encodeName(config) + ": " + reason +
                        "; give --port N or --device PATH\n");
    QCOMPARE(r.out, QByteArray());
}

// QTEST_GUILESS_MAIN runs the slots without a GUI application, and the .moc include is needed
// because the Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
