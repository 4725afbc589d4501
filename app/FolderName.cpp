#include "FolderName.h"

#include <QFile>

namespace {

bool isSeparator(std::filesystem::path::value_type c) {
#ifdef _WIN32
    return c == L'\\' || c == L'/';
#else
    return c == '/';
#endif
}

}  // namespace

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
    std::filesystem::path result = folder;
    const auto& text = folder.native();
    if (text.empty() || !isSeparator(text.back()))
        result += std::filesystem::path::preferred_separator;
    result += pathFromText(name).native();
    return result;
}

std::vector<std::filesystem::path> foldersFromRoot(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> chain;
    std::filesystem::path walk = folder;
    for (;;) {
        chain.push_back(walk);
        const std::filesystem::path up = walk.parent_path();
        if (up == walk || up.empty())
            break;
        walk = up;
    }
    return {chain.rbegin(), chain.rend()};
}
