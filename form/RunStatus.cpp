#include "RunStatus.h"

#include "FileNames.h"
#include "FormTexts.h"
#include "Texts.h"
#include "Utf8Text.h"

#include <array>
#include <fstream>

namespace fs = std::filesystem;

namespace {

bool startsWith(std::string_view text, std::string_view start) {
    return text.substr(0, start.size()) == start;
}

// Texts that tell how a run goes or that it went well.
constexpr std::array<std::string_view, 15> kNormalStarts{
    texts::kReceivingData,    texts::kReceivedData,
    texts::kSendingData,      texts::kSentData,
    texts::kRecipe,  // "Recipe 12", "Recipe Backup Cancelled"
    texts::kReadingMixLog,    texts::kWaitingForQuiet,
    texts::kSuccessfulBackup, texts::kSuccessfulRestore,
    texts::kBackupComplete,   texts::kFinished,
    texts::kMixLogCaptured,   "Controller and backup identical",
    "Restore verified",       formtexts::kCompareCancelled,
};

constexpr std::array<std::string_view, 2> kCancelledTexts{formtexts::kBackupCancelled,
                                                          formtexts::kRestoreCancelled};

// "Com 1 open" or "Com 1 open (/dev/ttyUSB0)".
bool isComOpen(std::string_view text) {
    if (!startsWith(text, "Com "))
        return false;
    std::size_t i = 4;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9')
        ++i;
    if (i == 4)
        return false;
    const std::string_view rest = text.substr(i);
    return rest == " open" || startsWith(rest, " open (");
}

// The progress of a run: a cause shown before it has been dealt with.
bool isProgress(std::string_view text) {
    return text.empty() || startsWith(text, texts::kReceivingData) ||
           startsWith(text, texts::kReceivedData) || startsWith(text, texts::kSendingData) ||
           startsWith(text, texts::kSentData) || startsWith(text, texts::kRecipe) ||
           text == texts::kReadingMixLog || text == texts::kWaitingForQuiet;
}

// The final texts of a run that failed part-way: each one says that it failed, not why.
bool saysOnlyThatItFailed(std::string_view text) {
    return text == texts::kIncompleteBackup || text == texts::kIncompleteRestore ||
           startsWith(text, "Compare incomplete - ") || startsWith(text, "Restore not verified - ");
}

bool readable(const fs::path& file) {
    if (!isOrdinaryFile(file))
        return false;
    std::ifstream in(file, std::ios::binary);
    return in.good();
}

// The first section or recipe file of `folder` that is not there to be read.
fs::path firstMissing(const fs::path& folder, bool recipes) {
    if (recipes)
        return readable(recipeFilePath(folder)) ? fs::path() : recipeFilePath(folder);
    for (int n = 1; n <= 9; ++n)
        if (!readable(sectionFilePath(folder, n)))
            return sectionFilePath(folder, n);
    return {};
}

bool readOnlyFolder(const fs::path& folder) {
    std::error_code ec;
    const fs::file_status st = fs::status(folder, ec);
    if (ec || !fs::is_directory(st))
        return false;
    return (st.permissions() & fs::perms::owner_write) == fs::perms::none;
}

}  // namespace

StatusTone statusTone(std::string_view text) {
    if (text.empty())
        return StatusTone::Normal;
    if (isComOpen(text))
        return StatusTone::Normal;
    for (std::string_view start : kNormalStarts)
        if (startsWith(text, start))
            return StatusTone::Normal;
    for (std::string_view cancelled : kCancelledTexts)
        if (text == cancelled)
            return StatusTone::Normal;
    return StatusTone::Alert;
}

void RunStatus::folderRead(const fs::path& folder) {
    if (m_folderKnown)
        return;
    m_folder = folder;
    m_folderKnown = true;
}

std::string RunStatus::status(const std::string& text) {
    if (isProgress(text)) {
        m_cause.clear();
        return text;
    }
    if (saysOnlyThatItFailed(text))
        return withCause(text);
    const std::string shown = named(text);
    if (statusTone(text) == StatusTone::Alert)
        m_cause = shown;
    return shown;
}

std::string RunStatus::finalStatus(const std::string& text, const std::string& note) {
    std::string shown = saysOnlyThatItFailed(text) ? withCause(text) : named(text);
    return note.empty() ? shown : shown + " - " + note;
}

std::string RunStatus::withCause(const std::string& text) {
    std::string shown = m_cause.empty() ? text : m_cause + " - " + text;
    m_cause.clear();
    return shown;
}

std::string RunStatus::named(const std::string& text) const {
    if (!m_folderKnown)
        return text;
    const bool sections = text == texts::kBackupFilesNotFound;
    if (sections || text == texts::kRecipeFileNotFound) {
        const fs::path missing = firstMissing(m_folder, !sections);
        return missing.empty() ? text
                               : text + " - " + formtexts::missingFile(utf8FromPath(missing));
    }
    if (text == texts::kInvalidDirectory && readOnlyFolder(m_folder))
        return text + " - " + formtexts::folderReadOnly(utf8FromPath(m_folder));
    return text;
}
