#include "protocol/RecipeRestore.h"

#include "pc/PlainFile.h"
#include "protocol/Commands.h"
#include "protocol/Exchange.h"
#include "protocol/FullRestore.h"
#include "protocol/LineQuiet.h"
#include "protocol/PortCheck.h"
#include "protocol/ProgressDots.h"
#include "protocol/StopRun.h"
#include "report/Texts.h"
#include "store/BackupReading.h"
#include "store/FileNames.h"
#include "store/FolderClaim.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

namespace {

// Field 0 is the recipe number, fields 1 to 50 its values: all a recipe can hold.
constexpr int kMaxValues = 50;

enum class LineEnd { Cr, EndOfFile };

// One line of the recipe file as the reading rules give it.
struct RecipeLine {
    std::array<std::string, kMaxValues + 1> fields;
    int valueCount = 0;  // TABs read; may pass kMaxValues, then the line is refused
    const std::string& recipe() const { return fields[0]; }
};

// Reads the recipe file's bytes line by line. TAB ends a field; CR ends the line, and so does
// a lone LF (a file edited on Linux), while the LF of a CR LF pair is dropped; blanks are
// dropped wherever they stand. Characters of fields past the 50th are not kept: such a line
// is refused whole.
class RecipeReader {
public:
    explicit RecipeReader(std::string_view bytes) : m_rest(bytes) {}

    LineEnd next(RecipeLine& line) {
        for (;;) {
            if (m_rest.empty())
                return LineEnd::EndOfFile;
            const unsigned char c = static_cast<unsigned char>(m_rest.front());
            m_rest.remove_prefix(1);
            const bool afterCr = std::exchange(m_afterCr, false);
            switch (c) {
                case '\t':
                    ++line.valueCount;
                    break;
                case '\n':
                    // A value never holds an LF (reply lines drop it), so a lone one can only
                    // be a line end.
                    if (!afterCr)
                        return LineEnd::Cr;
                    break;
                case ' ':
                    break;
                case '\r':
                    m_afterCr = true;
                    return LineEnd::Cr;
                default:
                    if (line.valueCount <= kMaxValues)
                        line.fields[line.valueCount] += char(c);
                    break;
            }
        }
    }

private:
    std::string_view m_rest;
    bool m_afterCr = false;
};

// Recipes.KVX read once, whole: the failure that refuses it, or nothing.
std::optional<RunEvent> readRecipeBytes(const std::filesystem::path& path, std::string& bytes) {
    // A link or a pipe in its place is never followed: refused as a missing file, and named.
    const PlainKind kind = plainKind(path);
    if (kind == PlainKind::Other)
        return events::failure(Cause::RecipeFileNotFound, path);
    if (!isOrdinaryFile(path))
        return events::failure(Cause::RecipeFileNotFound);
    switch (readBounded(path, bytes, texts::kMaxBackupBytes)) {
        case FileRead::Read:
            return std::nullopt;
        case FileRead::NotPlain:
            return events::failure(Cause::RecipeFileNotFound, path);
        case FileRead::TooLarge:
            return events::failure(Cause::BackupTooLarge, path);
        case FileRead::Unreadable:
            return events::failure(Cause::RecipeFileReadFailed, path);
        case FileRead::Unopened:
            break;
    }
    return events::failure(Cause::RecipeFileNotFound);
}

// Goes through the whole file before anything is sent: the failure that refuses it, or
// nothing when every line can be sent.
std::optional<RunEvent> checkWholeFile(std::string_view bytes) {
    RecipeReader reader(bytes);
    for (;;) {
        RecipeLine line;
        const LineEnd end = reader.next(line);
        if (line.valueCount > kMaxValues) {
            RunEvent refusal = events::failure(Cause::TooManyValues);
            refusal.label = line.recipe();
            return refusal;
        }
        if (end == LineEnd::EndOfFile)
            return std::nullopt;
    }
}

// One write-parameter exchange. The confirmation is the first two characters that came in
// by 500 ms after the drain; "00" alone means taken, whatever follows it. `answer` receives
// what the controller said.
bool writeParameter(Transfer& t, const RecipeLine& line, int parameter, std::string& answer) {
    return askForConfirmation(
        t, commands::writeParameter(line.recipe(), parameter, line.fields[parameter]),
        t.timing.parameterReply, commands::kWriteTaken, &answer);
}

enum class Sent { All, Refused, Stopped };

// The values of one line, in order, until one is refused; `refusal` then says which and how.
Sent sendValues(Transfer& t, const RecipeLine& line, std::string& refusal) {
    for (int p = 1; p <= line.valueCount; ++p) {
        if (t.line.cancelled())
            return Sent::Stopped;
        std::string answer;
        const bool taken = writeParameter(t, line, p, answer);
        if (t.line.cancelled())
            return Sent::Stopped;
        if (!taken) {
            refusal = texts::recipeWriteRefused(line.recipe(), p, answer);
            return Sent::Refused;
        }
        // A fast pass that cannot be trusted ends here; it is made again at the default pace.
        if (t.pace.distrusted())
            return Sent::Refused;
    }
    return Sent::All;
}

// One pass over the whole file: line by line until the end of the file or a refused write.
Sent sendFile(Transfer& t, std::string_view bytes, ProgressDots& dots, std::string& refusal) {
    RecipeReader file(bytes);
    bool lastLine = false;
    while (!lastLine) {
        if (t.line.cancelled())
            return Sent::Stopped;
        RecipeLine line;
        const LineEnd end = file.next(line);
        if (end == LineEnd::EndOfFile) {
            // A last line without its line end is still sent, after "Finished".
            lastLine = true;
            dots.stop();
            t.view.report(events::progress(Step::Finished));
            t.line.Delay(t.timing.finishedPause);
        } else {
            t.view.report(events::recipeProgress(line.recipe()));
            dots.start();
        }
        const Sent sent = sendValues(t, line, refusal);
        if (sent != Sent::All)
            return sent;
    }
    return Sent::All;
}

}  // namespace

Outcome RecipeRestore(Transfer& t) {
    const std::filesystem::path folder = t.folder;
    const FolderLock lock(folder, FolderLock::Use::Shared);
    std::string bytes;
    return recipeRestoreInHeldFolder(t, lock, folder, bytes);
}

Outcome recipeRestoreInHeldFolder(Transfer& t, const FolderLock& lock,
                                  const std::filesystem::path& folder, std::string& bytes) {
    const std::filesystem::path file = recipeFilePath(folder);
    ProgressDots dots(t.view);

    // No backup writes beside it; the file is read once, whole, and gone through; nothing
    // is sent unless all of it can be, and what is sent is what was checked.
    std::optional<RunEvent> refusal = folderRefusal(lock, folder, false);
    if (!refusal)
        refusal = readRecipeBytes(file, bytes);
    if (!refusal)
        refusal = checkWholeFile(bytes);
    if (refusal) {
        t.view.report(*refusal);
        return Outcome::NotStarted;
    }
    if (!t.view.confirmRestore(texts::restoreRecipesQuestion(file), file))
        return Outcome::Declined;
    // The line goes quiet once the question has been answered: nothing is sent before.
    if (const auto ended = waitForQuietLine(t))
        return *ended;

    // Line by line until the end of the file or a refused write. A fast pass whose answers do
    // not stand is made again whole at the default pace: every value is written once more,
    // the same value each time, so one a deaf controller missed is written too.
    struct NoFile {
        void close() {}
    } closed;
    std::string refused;
    Sent sent = Sent::All;
    do {
        refused.clear();
        sent = sendFile(t, bytes, dots, refused);
        if (sent == Sent::Stopped)
            return stopRun(t, closed, dots);
    } while (passToRedo(t, sent == Sent::All));

    // Quiet, whichever way the run ended. A refused write is named after the run's words.
    dots.stop();
    if (sent == Sent::Refused) {
        t.view.report(events::end(Ending::IncompleteRestore, Outcome::Failed, refused));
        return Outcome::Failed;
    }
    return finishRestore(t, false);
}

RecipeFileContent recipeFileContent(std::string_view bytes) {
    RecipeFileContent content;
    RecipeReader reader(bytes);
    for (;;) {
        RecipeLine line;
        const LineEnd end = reader.next(line);
        // The end of the file after a last line end leaves nothing: no line is sent for it.
        const bool nothing =
            end == LineEnd::EndOfFile && line.valueCount == 0 && line.recipe().empty();
        if (!nothing) {
            RecipeFileLine kept;
            kept.recipe = line.recipe();
            kept.valueCount = line.valueCount;
            const int stored = std::min(line.valueCount, kMaxValues);
            kept.values.assign(line.fields.begin() + 1, line.fields.begin() + 1 + stored);
            content.lines.push_back(std::move(kept));
        }
        if (end == LineEnd::EndOfFile)
            return content;
    }
}

RecipeFileContent readRecipeFile(const std::filesystem::path& path) {
    std::string bytes;
    if (auto refusal = readRecipeBytes(path, bytes)) {
        RecipeFileContent content;
        content.error = std::move(refusal);
        return content;
    }
    return recipeFileContent(bytes);
}

Outcome restoreRecipes(Transfer& t) {
    if (portMissing(t))
        return Outcome::NotStarted;
    return RecipeRestore(t);
}
