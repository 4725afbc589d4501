#include "RecipeRestore.h"

#include "Commands.h"
#include "PortCheck.h"
#include "Exchange.h"
#include "FileNames.h"
#include "FullRestore.h"
#include "ProgressDots.h"
#include "StopRun.h"
#include "Texts.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

namespace {

// Field 0 is the recipe number, fields 1 to 50 its values: all a recipe can hold.
constexpr int kMaxValues = 50;

enum class LineEnd { Cr, EndOfFile, ReadError };

// One line of the recipe file as the reading rules give it.
struct RecipeLine {
    std::array<std::string, kMaxValues + 1> fields;
    int valueCount = 0;  // TABs read; may pass kMaxValues, then the line is refused
    const std::string& recipe() const { return fields[0]; }
};

// Reads the recipe file line by line. TAB ends a field; CR ends the line, and so does a lone
// LF (a file edited on Linux), while the LF of a CR LF pair is dropped; blanks are dropped
// wherever they stand. Characters of fields past the 50th are not kept: such a line is
// refused whole.
class RecipeReader {
public:
    bool open(const std::filesystem::path& path) {
        m_in.open(path, std::ios::binary);
        m_afterCr = false;
        return m_in.is_open();
    }
    void close() { m_in.close(); }

    LineEnd next(RecipeLine& line) {
        for (;;) {
            const int c = m_in.get();
            if (c == std::char_traits<char>::eof()) {
                return m_in.bad() ? LineEnd::ReadError : LineEnd::EndOfFile;
            }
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
    std::ifstream m_in;
    bool m_afterCr = false;
};

// Reads the whole file once before anything is sent: the status that refuses it, or empty
// when every line can be sent.
std::string checkWholeFile(const std::filesystem::path& path) {
    RecipeReader reader;
    if (!reader.open(path))
        return std::string(texts::kRecipeFileNotFound);
    for (;;) {
        RecipeLine line;
        const LineEnd end = reader.next(line);
        if (end == LineEnd::ReadError)
            return std::string(texts::kRecipeFileReadFailed);
        if (line.valueCount > kMaxValues)
            return texts::tooManyValues(line.recipe());
        if (end == LineEnd::EndOfFile)
            return {};
    }
}

// One write-parameter exchange. The confirmation is the first two characters that came in
// by 500 ms after the drain; "00" alone means taken, whatever follows it.
bool writeParameter(Transfer& t, const RecipeLine& line, int parameter) {
    return askForConfirmation(
        t, commands::writeParameter(line.recipe(), parameter, line.fields[parameter]),
        t.timing.parameterReply, commands::kWriteTaken);
}

enum class Sent { All, Refused, Stopped };

Sent sendValues(Transfer& t, const RecipeLine& line) {
    for (int p = 1; p <= line.valueCount; ++p) {
        if (t.line.cancelled())
            return Sent::Stopped;
        const bool taken = writeParameter(t, line, p);
        if (t.line.cancelled())
            return Sent::Stopped;
        if (!taken)
            return Sent::Refused;
    }
    return Sent::All;
}

}  // namespace

Outcome RecipeRestore(Transfer& t) {
    // A fresh run.
    t.state.TransferFailed = false;
    t.state.TransferFile = recipeFilePath(t.view.backupFolder());
    ProgressDots dots(t.view);

    // The file, read through once; nothing is sent unless all of it can be.
    RecipeReader file;
    std::string refusal = isOrdinaryFile(t.state.TransferFile)
                              ? checkWholeFile(t.state.TransferFile)
                              : std::string(texts::kRecipeFileNotFound);
    if (refusal.empty() && !file.open(t.state.TransferFile))
        refusal = std::string(texts::kRecipeFileNotFound);
    if (!refusal.empty()) {
        t.view.setStatus(refusal);
        t.state.TransferFailed = true;
        return Outcome::NotStarted;
    }
    if (!t.view.confirmRestore(texts::restoreRecipesQuestion(t.state.TransferFile),
                               t.state.TransferFile))
        return Outcome::Declined;

    // Line by line until the end of the file or a refused write.
    bool lastLine = false;
    while (!lastLine && !t.state.TransferFailed) {
        if (t.line.cancelled())
            return stopRun(t, file, dots);
        RecipeLine line;
        t.state.SectionDone = false;
        const LineEnd end = file.next(line);
        t.state.SectionDone = true;
        if (end == LineEnd::ReadError) {
            t.view.setStatus(std::string(texts::kRecipeFileReadFailed));
            t.state.TransferFailed = true;
            break;
        }
        if (end == LineEnd::EndOfFile) {
            // A last line without its line end is still sent, after "Finished".
            lastLine = true;
            file.close();
            dots.stop();
            t.view.setStatus(std::string(texts::kFinished));
            t.line.Delay(t.timing.finishedPause);
        } else {
            t.view.setStatus(std::string(texts::kRecipe) + line.recipe());
            dots.start();
        }
        // The file may have changed since it was checked.
        if (line.valueCount > kMaxValues) {
            t.view.setStatus(texts::tooManyValues(line.recipe()));
            t.state.TransferFailed = true;
            break;
        }
        const Sent sent = sendValues(t, line);
        if (sent == Sent::Stopped)
            return stopRun(t, file, dots);
        if (sent == Sent::Refused)
            t.state.TransferFailed = true;
    }

    // Closed and quiet, whichever way the run ended.
    file.close();
    dots.stop();
    return t.state.TransferFailed ? Outcome::Failed : Outcome::Success;
}

RecipeFileContent readRecipeFile(const std::filesystem::path& path) {
    RecipeFileContent content;
    RecipeReader reader;
    if (!isOrdinaryFile(path) || !reader.open(path)) {
        content.error = std::string(texts::kRecipeFileNotFound);
        return content;
    }
    for (;;) {
        RecipeLine line;
        const LineEnd end = reader.next(line);
        if (end == LineEnd::ReadError) {
            content.error = std::string(texts::kRecipeFileReadFailed);
            return content;
        }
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

Outcome CmdRestore_Recipes(Transfer& t) {
    if (portMissing(t))
        return Outcome::NotStarted;
    const Outcome outcome = RecipeRestore(t);
    if (outcome == Outcome::NotStarted || outcome == Outcome::Cancelled ||
        outcome == Outcome::Declined)
        return outcome;
    return finishRestore(t);
}
