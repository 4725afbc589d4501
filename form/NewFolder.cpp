#include "form/NewFolder.h"

#include "form/FormTexts.h"
#include "pc/Utf8Text.h"

#include <system_error>

namespace {

bool isSeparator(std::filesystem::path::value_type c) {
#ifdef _WIN32
    return c == L'\\' || c == L'/';
#else
    return c == '/';
#endif
}

}  // namespace

std::filesystem::path newFolderPath(const std::filesystem::path& folder, std::string_view name) {
    std::filesystem::path result = folder;
    const auto& text = folder.native();
    if (text.empty() || !isSeparator(text.back()))
        result += std::filesystem::path::preferred_separator;
    result += pathFromUtf8(name).native();
    return result;
}

NewFolder makeNewFolder(const std::filesystem::path& backupFolder, std::string_view typedName) {
    // An empty box names nothing.
    if (typedName.empty())
        return {{}, formtexts::kEnterFolderName};
    // That one folder, inside the backup folder, as typed; no folders on the way.
    const std::filesystem::path created = newFolderPath(backupFolder, typedName);
    std::error_code ec;
    if (!std::filesystem::create_directory(created, ec)) {
        // It exists already, the name is not valid, or the system refused.
        return {{}, formtexts::kCreateFolderFailed};
    }
    return {created, {}};
}
