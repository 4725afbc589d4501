#include "Compare.h"

#include "PortCheck.h"

#include "CompareLines.h"
#include "FileNames.h"
#include "FullBackup.h"
#include "FullRestore.h"
#include "ProgressDots.h"
#include "RecipeBackup.h"
#include "RecipeRestore.h"
#include "Texts.h"

#include "Commands.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int kSectionCount = 9;
constexpr int kMaxRecipeNumber = 199;
constexpr int kMaxValues = 50;

// ---- Shared steps ------------------------------------------------------------------------

Outcome refuse(Transfer& t, const std::string& status) {
    t.view.setStatus(status);
    t.state.TransferFailed = true;
    return Outcome::NotStarted;
}

Outcome stopped(Transfer& t) {
    t.state.TransferFailed = true;
    t.view.setStatus(std::string(texts::kStopped));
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
        t.view.setStatus(texts::compareIdentical(afterRestore));
        return Outcome::Success;
    }
    t.state.TransferFailed = true;
    t.view.setStatus(texts::compareDiffer(differing, what, afterRestore));
    return Outcome::Failed;
}

Outcome incomplete(Transfer& t, std::string_view what, const std::string& which,
                   bool afterRestore) {
    t.state.TransferFailed = true;
    t.view.setStatus(texts::compareIncomplete(what, which, afterRestore));
    return Outcome::Failed;
}

// ---- Sections ----------------------------------------------------------------------------

// One section file's lines; nothing when there is no such file.
struct SectionBackup {
    bool present = false;
    std::vector<std::string> lines;
};

// False when the file cannot be opened or read to its end.
bool readWholeFile(const std::filesystem::path& path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open())
        return false;
    bytes.clear();
    char chunk[4096];
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0)
        bytes.append(chunk, static_cast<std::size_t>(in.gcount()));
    return !in.bad();
}

// Every section file read before the first command goes out, so a file problem never
// shows after minutes of reading. The status that refuses the set, or empty.
std::string loadSections(const std::filesystem::path& folder,
                         std::array<SectionBackup, kSectionCount>& sections) {
    bool any = false;
    for (int n = 1; n <= kSectionCount; ++n) {
        const auto path = sectionFilePath(folder, n);
        if (!isOrdinaryFile(path))
            continue;
        std::string bytes;
        if (!readWholeFile(path, bytes))
            return texts::cannotReadFile(path);
        sections[static_cast<std::size_t>(n - 1)] = {true, fileLines(bytes)};
        any = true;
    }
    return any ? std::string() : std::string(texts::kBackupFilesNotFound);
}

Outcome compareSections(Transfer& t, bool afterRestore) {
    std::array<SectionBackup, kSectionCount> sections;
    if (std::string refusal = loadSections(t.view.backupFolder(), sections); !refusal.empty())
        return refuse(t, refusal);

    t.state.TransferFailed = false;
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
        std::string failure;
        const BackupSectionEnd end = ReadSection(
            t, n,
            [&comparer](const std::string& line) {
                comparer.take(line);
                return true;
            },
            [&comparer] {
                comparer.restart();
                return true;
            },
            &failure);
        if (end == BackupSectionEnd::Stopped)
            return stopped(t);
        if (end != BackupSectionEnd::Received) {
            t.view.showResult(texts::sectionResult(n, failure));
            return incomplete(t, "section", std::to_string(n), afterRestore);
        }

        if (const auto difference = comparer.difference()) {
            showDifference(t, texts::sectionResult(n, texts::differsAtLine(difference->position)),
                           *difference, texts::kNoLine);
            ++differing;
        } else {
            t.view.showResult(texts::sectionResult(n, texts::kIdentical));
        }
    }
    return finish(t, differing, "section", afterRestore);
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
std::string refusal(const Transfer& t, int parameter) {
    const std::string_view error = t.state.ReplyOk && t.state.RxLine == commands::kNotReady
                                       ? texts::kWrongMode
                                       : texts::kNoResponse;
    return texts::readErrorAt(error, parameter);
}

Outcome compareRecipes(Transfer& t, const RecipeFileContent& file, const std::vector<int>& recipes,
                       bool afterRestore) {
    const RecipeBackupSet set = indexRecipes(file);
    t.state.TransferFailed = false;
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
        t.view.setStatus(texts::withNumber(texts::kRecipe, r));
        dots.start();
        const RecipeRead read = readRecipe(t, dots, r, values);
        if (read == RecipeRead::Stopped) {
            dots.stop();
            return stopped(t);
        }
        if (read == RecipeRead::Refused) {
            const int parameter = static_cast<int>(values.size()) + 1;
            t.view.showResult(texts::recipeResult(number, refusal(t, parameter)));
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

Outcome CmdCompare_Full(Transfer& t) {
    if (portMissing(t))
        return Outcome::NotStarted;
    return compareSections(t, false);
}

Outcome CmdCompare_Recipes(Transfer& t, int maxRecipe) {
    t.state.MaxRecipe = maxRecipe;
    if (portMissing(t))
        return Outcome::NotStarted;
    t.state.TransferFile = recipeFilePath(t.view.backupFolder());
    const RecipeFileContent file = readRecipeFile(t.state.TransferFile);
    if (!file.error.empty())
        return refuse(t, file.error);
    return compareRecipes(t, file, oneTo(maxRecipe), false);
}

Outcome CmdRestore_FullVerified(Transfer& t) {
    const Outcome restored = CmdRestore_Full(t);
    if (restored != Outcome::Success)
        return restored;
    return verifiedOutcome(compareSections(t, true));
}

Outcome CmdRestore_RecipesVerified(Transfer& t) {
    const Outcome restored = CmdRestore_Recipes(t);
    if (restored != Outcome::Success)
        return restored;
    // What was restored is what the file holds now; every recipe it names is read back.
    const RecipeFileContent file = readRecipeFile(t.state.TransferFile);
    if (!file.error.empty())
        return verifiedOutcome(refuse(t, file.error));
    const RecipeBackupSet named = indexRecipes(file);
    std::vector<int> recipes;
    for (const auto& entry : named.byNumber)
        recipes.push_back(entry.first);
    return compareRecipes(t, file, recipes, true);
}
