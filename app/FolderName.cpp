/*
 * Converts between Qt text and paths: wide strings on Windows, QFile's file-name encoding
 * elsewhere; the QString overload of newFolderPath passes the typed name on as UTF-8 bytes.
 */
#include "app/FolderName.h"

#include "form/NewFolder.h"

#include <QFile>

#include <string>
#include <string_view>

std::filesystem::path pathFromText(const QString& text) {
#ifdef _WIN32
    return std::filesystem::path(text.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(text).toStdString());
#endif
}

QString textFromPath(const std::filesystem::path& path) {
#ifdef _WIN32
    return QString::fromStdWString(path.native());
#else
    return QFile::decodeName(QByteArray::fromStdString(path.native()));
#endif
}

std::filesystem::path newFolderPath(const std::filesystem::path& folder, const QString& name) {
    // The std::string holds the bytes the string_view overload reads, so it must outlive that
    // call.
    const std::string typed = name.toUtf8().toStdString();
    return newFolderPath(folder, std::string_view(typed));
}
