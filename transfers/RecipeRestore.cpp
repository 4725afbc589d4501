#include "RecipeRestore.h"

#include "Commands.h"
#include "FileNames.h"
#include "FullRestore.h"
#include "ProgressDots.h"
#include "StopRun.h"
#include "Texts.h"

#include <array>
#include <fstream>
#include <string>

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

// TAB ends a field, CR the line; LF and blanks are dropped wherever they stand. Characters of
// fields past the 50th are not kept: such a line is refused whole.
LineEnd readLine(std::ifstream& file, RecipeLine& line) {
    for (;;) {
        const int c = file.get();
        if (c == std::char_traits<char>::eof()) {
            return file.bad() ? LineEnd::ReadError : LineEnd::EndOfFile;
        }
        switch (c) {
            case '\t':
                ++line.valueCount;
                break;
            case '\n':
            case ' ':
                break;
            case '\r':
                return LineEnd::Cr;
            default:
                if (line.valueCount <= kMaxValues)
                    line.fields[line.valueCount] += char(c);
                break;
        }
    }
}

// One write-parameter exchange. The confirmation is the first two characters that came in
// by 500 ms after the drain; "00" alone means taken, whatever follows it.
bool writeParameter(Transfer& t, const RecipeLine& line, int parameter) {
    t.line.ClearBuffers();
    t.line.sendCommand(commands::writeParameter(line.recipe(), parameter, line.fields[parameter]));
    t.line.WaitDrained();
    t.line.Delay(t.timing.parameterReply);
    std::string confirmation;
    for (int i = 0; i < 2; ++i) {
        if (const auto c = t.line.takeChar())
            confirmation += *c;
    }
    return confirmation == commands::kWriteTaken;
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

    // The file; nothing is sent without it.
    std::ifstream file;
    if (isOrdinaryFile(t.state.TransferFile)) {
        file.open(t.state.TransferFile, std::ios::binary);
    }
    if (!file.is_open()) {
        t.view.setStatus(std::string(texts::kRecipeFileNotFound));
        t.state.TransferFailed = true;
        dots.stop();
        return Outcome::NotStarted;
    }

    // Line by line until the end of the file or a refused write.
    bool lastLine = false;
    while (!lastLine && !t.state.TransferFailed) {
        if (t.line.cancelled())
            return stopRun(t, file, dots);
        RecipeLine line;
        t.state.SectionDone = false;
        const LineEnd end = readLine(file, line);
        t.state.SectionDone = true;
        if (end == LineEnd::ReadError) {
            t.view.setStatus(std::string(texts::kRecipeFileReadFailed));
            t.state.TransferFailed = true;
            break;
        }
        if (end == LineEnd::EndOfFile) {
            // A last line without its CR is still sent, after "Finished".
            lastLine = true;
            file.close();
            dots.stop();
            t.view.setStatus(std::string(texts::kFinished));
            t.line.Delay(t.timing.finishedPause);
        } else {
            t.view.setStatus(std::string(texts::kRecipe) + line.recipe());
            dots.start();
        }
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

Outcome CmdRestore_Recipes(Transfer& t) {
    const Outcome outcome = RecipeRestore(t);
    if (outcome == Outcome::NotStarted || outcome == Outcome::Cancelled)
        return outcome;
    return finishRestore(t);
}
