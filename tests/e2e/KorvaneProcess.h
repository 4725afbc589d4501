#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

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

inline QString korvaneProgram() {
    return QDir(qEnvironmentVariable("KORVANE_BIN_DIR")).filePath(QStringLiteral("korvane"));
}

inline void startKorvane(QProcess& process, const QStringList& args, const QProcessEnvironment& env,
                         const QString& workDir) {
    process.setProcessEnvironment(env);
    if (!workDir.isEmpty())
        process.setWorkingDirectory(workDir);
    process.start(korvaneProgram(), args);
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
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

inline QProcessEnvironment environmentWith(const QString& name, const QString& value) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(name, value);
    return env;
}
