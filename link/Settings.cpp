/*
 * Finds where the configuration file lives and reads the two access codes from its Settings
 * section, each code falling back to a built-in one when the read gives empty text.
 */
#include "Settings.h"

#include "IniFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

// An empty read gives the fallback, so a key that is present but blank counts the same as one that
// is absent.
std::string valueOr(const std::filesystem::path& file, const char* key, const char* fallback) {
    const std::string v = ReadIniValue("Settings", key, file);
    return v.empty() ? fallback : v;
}

}  // namespace

// The environment variable wins outright. Next comes config.ini beside the executable: an existing
// file must itself be writable, and a missing one needs a writable folder to be created in.
// Otherwise the file goes in a korvane folder under the user's config location.
std::filesystem::path defaultConfigPath() {
    const QString env = qEnvironmentVariable("KORVANE_CONFIG");
    if (!env.isEmpty()) return env.toStdString();

    const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/config.ini");
    const QFileInfo file(beside);
    const QFileInfo folder(QCoreApplication::applicationDirPath());
    if (file.exists() ? file.isWritable() : folder.isWritable()) return beside.toStdString();

    const QString userFolder =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
        QStringLiteral("/korvane");
    // The folder is made here so that a later write of the file has a place to go.
    QDir().mkpath(userFolder);
    return (userFolder + QStringLiteral("/config.ini")).toStdString();
}

std::string fullModeAccessCode(const std::filesystem::path& configPath) {
    return valueOr(configPath, "FullModeCode", "58062");
}

std::string recipeModeAccessCode(const std::filesystem::path& configPath) {
    return valueOr(configPath, "RecipeModeCode", "730985");
}
