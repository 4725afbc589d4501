#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// The `korvane` program run as a child process, as a script would run it.
struct KorvaneResult {
    bool finished = false;
    int exitCode = -1;
    QByteArray out;
    QByteArray err;

    // Standard output split into lines (the last LF ends the last line).
    QByteArrayList lines() const {
        QByteArrayList l = out.split('\n');
        if (!l.isEmpty() && l.last().isEmpty())
            l.removeLast();
        return l;
    }
};

// The lines a run over the nine sections prints: for each section `during` and `after` with
// its number ("Receiving data 3", "Received data 3"), then `final`.
inline QByteArrayList sectionStatuses(const QByteArray& during, const QByteArray& after,
                                      const QByteArray& final) {
    QByteArrayList out;
    for (int n = 1; n <= 9; ++n)
        out << during + QByteArray::number(n) << after + QByteArray::number(n);
    return out << final;
}

// The program under test and the arguments before its own: $KORVANE_PROGRAM when set, a
// command line such as "build-windows/wine-run build-windows/bin/korvane.exe" (the Windows
// build under Wine); otherwise korvane in $KORVANE_BIN_DIR.
inline QStringList korvaneCommand() {
    const QString program = qEnvironmentVariable("KORVANE_PROGRAM");
    if (!program.isEmpty())
        return QProcess::splitCommand(program);
    return {QDir(qEnvironmentVariable("KORVANE_BIN_DIR")).filePath(QStringLiteral("korvane"))};
}

// A Windows program writes its lines ended CR LF; the tests compare them as LF-ended lines.
inline bool korvaneIsWindowsProgram() {
    const QStringList command = korvaneCommand();
    return !command.isEmpty() &&
           command.last().endsWith(QLatin1String(".exe"), Qt::CaseInsensitive);
}

inline QByteArray asLfText(QByteArray text) {
    return korvaneIsWindowsProgram() ? text.replace("\r\n", "\n") : text;
}

// A file or folder as the program names it in what it prints. A Windows program under Wine
// sees the Linux file system as drive Z: (a Wine prefix's own mapping), with backslashes.
inline QByteArray programPath(const QString& path) {
    if (!korvaneIsWindowsProgram())
        return path.toLocal8Bit();
    QString windows = path;
    windows.replace(u'/', u'\\');
    return "Z:" + windows.toLocal8Bit();
}

// The user's runtime folder each run gets unless the test names one (XDG_RUNTIME_DIR): a
// fresh one per run, so that the note a stopped or failed run leaves on its device (see
// pc/LineNote.h) never reaches a later test's run on a pseudo-terminal of the same name.
inline QString freshTempFolder() {
    static QTemporaryDir root;
    static int runs = 0;
    const QString folder = root.filePath(QStringLiteral("run-%1").arg(++runs));
    QDir().mkpath(folder);
    return folder;
}

inline void startKorvane(QProcess& process, const QStringList& args, const QProcessEnvironment& env,
                         const QString& workDir) {
    QProcessEnvironment runEnv = env;
    if (!runEnv.contains(QStringLiteral("XDG_RUNTIME_DIR")))
        runEnv.insert(QStringLiteral("XDG_RUNTIME_DIR"), freshTempFolder());
    process.setProcessEnvironment(runEnv);
    if (!workDir.isEmpty())
        process.setWorkingDirectory(workDir);
    QStringList command = korvaneCommand();
    const QString program = command.takeFirst();
    process.start(program, command + args);
}

// Runs to the end, or kills it after `timeoutMs` (then finished is false).
inline KorvaneResult runKorvane(
    const QStringList& args,
    const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment(),
    const QString& workDir = {}, int timeoutMs = 120000) {
    QProcess process;
    startKorvane(process, args, env, workDir);
    KorvaneResult result;
    result.finished = process.waitForStarted() && process.waitForFinished(timeoutMs) &&
                      process.exitStatus() == QProcess::NormalExit;
    if (!result.finished) {
        process.kill();
        process.waitForFinished();
    }
    result.exitCode = process.exitCode();
    result.out = asLfText(process.readAllStandardOutput());
    result.err = asLfText(process.readAllStandardError());
    return result;
}

inline QProcessEnvironment environmentWith(const QString& name, const QString& value) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(name, value);
    return env;
}
