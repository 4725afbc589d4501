#include "protocol/Compare.h"

#include "protocol/LineQuiet.h"
#include "protocol/PortCheck.h"

#include "pc/FolderLock.h"
#include "protocol/Exchange.h"
#include "protocol/FullBackup.h"
#include "protocol/FullRestore.h"
#include "protocol/ProgressDots.h"
#include "protocol/RecipeBackup.h"
#include "protocol/RecipeRestore.h"
#include "report/CompareLines.h"
#include "report/RunWords.h"
#include "report/Texts.h"
#include "store/BackupReading.h"
#include "store/CommitRecord.h"
#include "store/FileNames.h"
#include "store/FolderClaim.h"

#include "protocol/Commands.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

constexpr int kSectionCount = 9;
constexpr int kMaxRecipeNumber = 199;
constexpr int kMaxValues = 50;

// ---- Shared steps ------------------------------------------------------------------------

Outcome refuse(Transfer& t, const RunEvent& refusal) {
    t.view.report(refusal);
    return Outcome::NotStarted;
}

Outcome stopped(Transfer& t) {
    t.view.report(events::end(Ending::Stopped, Outcome::Cancelled));
    return Outcome::Cancelled;
}

// A difference: its result line, then what each side holds there.
void showDifference(Transfer& t, const std::string& result, const FirstDifference& difference,
                    std::string_view absent) {
    t.view.showResult(result);
    for (const std::string& line : differenceLines(difference, absent))
        t.view.showResult(line);
}

// The final status once every section or recipe has been compared.
Outcome finish(Transfer& t, int differing, std::string_view what, bool afterRestore) {
    if (differing == 0) {
        RunEvent same = events::end(Ending::CompareIdentical, Outcome::Success);
        same.afterRestore = afterRestore;
        t.view.report(same);
        return Outcome::Success;
    }
    RunEvent differ = events::end(Ending::CompareDiffer, Outcome::Failed);
    differ.which = differing;
    differ.what = what;
    differ.afterRestore = afterRestore;
    t.view.report(differ);
    return Outcome::Failed;
}

Outcome incomplete(Transfer& t, std::string_view what, const std::string& which,
                   bool afterRestore) {
    RunEvent cut = events::end(Ending::CompareIncomplete, Outcome::Failed);
    cut.what = what;
    cut.label = which;
    cut.afterRestore = afterRestore;
    t.view.report(cut);
    return Outcome::Failed;
}

// ---- Sections ----------------------------------------------------------------------------

// The sections of a backup as the comparison takes them: each file's bytes cut into lines
// that keep their CR LF (see restoredLines), nothing for a section without a file.
struct SectionBackup {
    bool present = false;
    std::vector<std::string> lines;
};
using SectionBackups = std::array<SectionBackup, kSectionCount>;

SectionBackups sectionBackups(const SectionFiles& files) {
    SectionBackups sections;
    for (int n = 1; n <= kSectionCount; ++n) {
        if (const auto& bytes = files.section(n))
            sections[static_cast<std::size_t>(n - 1)] = {true, restoredLines(*bytes)};
    }
    return sections;
}

// Every section file read before the first command goes out, once and bounded as a restore
// reads them, so a file problem never shows after minutes of reading. The failure that refuses
// the set, or nothing.
std::optional<RunEvent> loadSections(const std::filesystem::path& folder,
                                     SectionBackups& sections) {
    const SectionFiles files = readSectionFiles(folder);
    if (files.problem == FileRead::TooLarge)
        return events::failure(Cause::BackupTooLarge, folder);
    if (files.problem != FileRead::Read)
        return events::failure(Cause::CannotReadFile, files.where);
    sections = sectionBackups(files);
    for (const SectionBackup& section : sections) {
        if (section.present)
            return std::nullopt;
    }
    return events::failure(Cause::BackupFilesNotFound);
}

// A line as the user is shown it: without the CR LF every line has; a last line of the file
// that lacks it says so.
std::optional<std::string> withoutLineEnd(const std::optional<std::string>& line) {
    if (!line)
        return line;
    if (line->size() >= 2 && line->compare(line->size() - 2, 2, "\r\n") == 0)
        return line->substr(0, line->size() - 2);
    return line;
}

void showSectionDifference(Transfer& t, int n, const FirstDifference& found) {
    FirstDifference shown{found.position, withoutLineEnd(found.backup),
                          withoutLineEnd(found.controller)};
    Lines lines = differenceLines(shown, texts::kNoLine);
    const bool backupCut = found.backup && shown.backup && *found.backup == *shown.backup;
    if (backupCut)
        lines[0] += texts::kNoLineEnd;
    t.view.showResult(texts::sectionResult(n, texts::differsAtLine(found.position)));
    for (const std::string& line : lines)
        t.view.showResult(line);
}

// Each section against its backup file, byte for byte as a restore would send the file: the
// controller's lines, each with the CR LF a backup writes behind it, against the file cut
// into lines that keep theirs.
Outcome compareSections(Transfer& t, SectionBackups sections, bool afterRestore) {
    // The sections are read as a backup reads them, and said to be compared.
    struct Comparing {
        Transfer& t;
        explicit Comparing(Transfer& run) : t(run) { t.comparing = true; }
        ~Comparing() { t.comparing = false; }
        Comparing(const Comparing&) = delete;
        Comparing& operator=(const Comparing&) = delete;
    } comparing(t);
    int differing = 0;
    for (int n = 1; n <= kSectionCount; ++n) {
        if (t.line.cancelled())
            return stopped(t);
        SectionBackup& backup = sections[static_cast<std::size_t>(n - 1)];
        // A section without its file differs whatever it holds: it is not read.
        if (!backup.present) {
            t.view.showResult(texts::sectionResult(n, texts::kNoBackupFile));
            ++differing;
            continue;
        }

        // The section, read as a backup reads it, compared line by line as it comes.
        ItemComparer comparer(std::move(backup.lines));
        // At the fast pace each section is a pass of its own: one whose answers do not stand
        // is read again at the default pace before its result is shown.
        std::optional<Cause> failure;
        BackupSectionEnd end = BackupSectionEnd::Stopped;
        do {
            failure.reset();
            comparer.restart();
            end = ReadSection(
                t, n,
                [&comparer](const std::string& line) {
                    comparer.take(line + "\r\n");
                    return true;
                },
                &failure);
        } while (end != BackupSectionEnd::Stopped &&
                 passToRedo(t, end == BackupSectionEnd::Received));
        if (end == BackupSectionEnd::Stopped)
            return stopped(t);
        if (end != BackupSectionEnd::Received) {
            // The section's result is the error its read ended with.
            const std::string error =
                failure ? texts::words(events::failure(*failure)) : std::string();
            t.view.showResult(texts::sectionResult(n, error));
            return incomplete(t, "section", std::to_string(n), afterRestore);
        }

        if (const auto difference = comparer.difference()) {
            showSectionDifference(t, n, *difference);
            ++differing;
        } else {
            t.view.showResult(texts::sectionResult(n, texts::kIdentical));
        }
    }
    return finish(t, differing, "section", afterRestore);
}

// A Full comparison's first steps in its folder: the folder taken (a comparison only reads,
// so it shares the folder with other comparisons, but no backup may move a new set in while
// it reads the old one) and a cut-off set finished.
std::optional<RunEvent> fullRefusal(const FolderLock& lock, const std::filesystem::path& folder) {
    return sectionSetRefusal(lock, folder, false);
}

// ---- Recipes -----------------------------------------------------------------------------

// A recipe number as a backup writes it: 1 to 199 in plain decimal.
std::optional<int> recipeNumber(const std::string& text) {
    if (text.empty() || text.size() > 3 || text.front() == '0' ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    const int n = std::stoi(text);
    return n <= kMaxRecipeNumber ? std::optional<int>(n) : std::nullopt;
}

// Values are compared as a restore would send them: the restore drops every blank.
std::string withoutBlanks(std::string value) {
    std::erase(value, ' ');
    return value;
}

// The recipe file by recipe number, and the lines that name no recipe or one already named.
struct RecipeBackupSet {
    std::map<int, const RecipeFileLine*> byNumber;
    std::vector<const RecipeFileLine*> unnamed;
};

RecipeBackupSet indexRecipes(const RecipeFileContent& file) {
    RecipeBackupSet set;
    for (const RecipeFileLine& line : file.lines) {
        // A blank line sends nothing in a restore; it is no recipe.
        if (line.recipe.empty() && line.valueCount == 0)
            continue;
        const auto n = recipeNumber(line.recipe);
        if (n && set.byNumber.emplace(*n, &line).second)
            continue;
        set.unnamed.push_back(&line);
    }
    return set;
}

// Why a recipe read was refused, as the result line says it.
std::string refusal(const Reply& answer, int parameter) {
    const std::string_view error =
        answer.ended && answer.text == commands::kNotReady ? texts::kWrongMode : texts::kNoResponse;
    return texts::readErrorAt(error, parameter);
}

Outcome compareRecipes(Transfer& t, const RecipeFileContent& file, const std::vector<int>& recipes,
                       bool afterRestore) {
    const RecipeBackupSet set = indexRecipes(file);
    ProgressDots dots(t.view);
    std::vector<std::string> values;
    values.reserve(kMaxValues);
    int differing = 0;

    for (const int r : recipes) {
        const std::string number = std::to_string(r);
        const auto found = set.byNumber.find(r);
        if (found == set.byNumber.end()) {
            t.view.showResult(texts::recipeResult(number, texts::kMissingInFile));
            ++differing;
            continue;
        }
        const RecipeFileLine& backup = *found->second;

        // The recipe, read as a backup reads it.
        t.view.report(events::progress(Step::Recipe, r));
        // At the fast pace each recipe is a pass of its own (see the sections).
        RecipeRead read = RecipeRead::Stopped;
        Reply refused;
        do {
            dots.start();
            read = readRecipe(t, dots, r, values, &refused);
        } while (read != RecipeRead::Stopped && passToRedo(t, read == RecipeRead::Complete));
        if (read == RecipeRead::Stopped) {
            dots.stop();
            return stopped(t);
        }
        if (read == RecipeRead::Refused) {
            const int parameter = static_cast<int>(values.size()) + 1;
            t.view.showResult(texts::recipeResult(number, refusal(refused, parameter)));
            return incomplete(t, "recipe", number, afterRestore);
        }

        ItemComparer comparer(backup.values, [](const std::string& b, const std::string& c) {
            return b == withoutBlanks(c);
        });
        for (const std::string& value : values)
            comparer.take(value);
        std::optional<FirstDifference> difference = comparer.difference();
        // A line of more values than any recipe holds can never have been restored whole.
        if (!difference && backup.valueCount > kMaxValues)
            difference = FirstDifference{kMaxValues + 1, std::string(), std::nullopt};
        if (!difference) {
            t.view.showResult(texts::recipeResult(number, texts::kIdentical));
            continue;
        }
        ++differing;
        const std::string result =
            texts::recipeResult(number, texts::differsAtParameter(difference->position));
        if (backup.valueCount > kMaxValues && difference->position > kMaxValues) {
            t.view.showResult(result);
            t.view.showResult(std::string(texts::kBackupSide) + std::string(texts::kTooManyValues));
            t.view.showResult(std::string(texts::kControllerSide) + std::string(texts::kNoValue));
        } else {
            showDifference(t, result, *difference, texts::kNoValue);
        }
    }
    dots.stop();

    // Lines of the file that no recipe compared here accounts for.
    std::vector<const RecipeFileLine*> extra = set.unnamed;
    for (const auto& [n, line] : set.byNumber)
        if (!std::binary_search(recipes.begin(), recipes.end(), n))
            extra.push_back(line);
    for (const RecipeFileLine* line : extra) {
        t.view.showResult(texts::recipeResult(shownLine(line->recipe), texts::kExtraInFile));
        ++differing;
    }
    return finish(t, differing, "recipe", afterRestore);
}

std::vector<int> oneTo(int last) {
    std::vector<int> out;
    for (int r = 1; r <= last; ++r)
        out.push_back(r);
    return out;
}

// After a restore has sent something, no refusal of its comparison means "nothing sent".
Outcome verifiedOutcome(Outcome verified) {
    return verified == Outcome::NotStarted ? Outcome::Failed : verified;
}

}  // namespace

Outcome compareFullSet(Transfer& t) {
    if (portMissing(t))
        return Outcome::NotStarted;
    if (const auto ended = waitForQuietLine(t))
        return *ended;
    const std::filesystem::path folder = t.folder;
    // Readers share the folder; one that has a cut-off commit to finish needs it alone.
    const FolderLock lock(folder, readerUse(folder));
    if (const auto refusal = fullRefusal(lock, folder))
        return refuse(t, *refusal);
    SectionBackups sections;
    if (const auto refusal = loadSections(folder, sections))
        return refuse(t, *refusal);
    return compareSections(t, std::move(sections), false);
}

Outcome compareRecipeFile(Transfer& t, int maxRecipe) {
    if (portMissing(t))
        return Outcome::NotStarted;
    if (const auto ended = waitForQuietLine(t))
        return *ended;
    const std::filesystem::path folder = t.folder;
    const FolderLock lock(folder, FolderLock::Use::Shared);
    if (const auto refusal = folderRefusal(lock, folder, false))
        return refuse(t, *refusal);
    const RecipeFileContent file = readRecipeFile(recipeFilePath(folder));
    if (file.error)
        return refuse(t, *file.error);
    return compareRecipes(t, file, oneTo(maxRecipe), false);
}

Outcome restoreFullSetVerified(Transfer& t) {
    if (portMissing(t))
        return Outcome::NotStarted;
    // One hold on the folder for the restore and its check; the check compares the bytes that
    // were sent.
    const std::filesystem::path folder = t.folder;
    const FolderLock lock(folder, readerUse(folder));
    SectionFiles files;
    const Outcome restored = restoreFullInHeldFolder(t, lock, folder, files);
    if (restored != Outcome::Success)
        return restored;
    return verifiedOutcome(compareSections(t, sectionBackups(files), true));
}

Outcome restoreRecipesVerified(Transfer& t) {
    if (portMissing(t))
        return Outcome::NotStarted;
    const std::filesystem::path folder = t.folder;
    const FolderLock lock(folder, FolderLock::Use::Shared);
    std::string bytes;
    const Outcome sent = recipeRestoreInHeldFolder(t, lock, folder, bytes);
    if (sent != Outcome::Success)
        return sent;
    // What was restored is what was sent; every recipe it names is read back.
    const RecipeFileContent file = recipeFileContent(bytes);
    const RecipeBackupSet named = indexRecipes(file);
    std::vector<int> recipes;
    for (const auto& entry : named.byNumber)
        recipes.push_back(entry.first);
    return compareRecipes(t, file, recipes, true);
}
