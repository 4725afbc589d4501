#include "FullRestore.h"

#include "Commands.h"
#include "Exchange.h"
#include "FileNames.h"
#include "PortCheck.h"
#include "Texts.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace {

constexpr int kSectionCount = 9;

enum class UploadEnd { Complete, ReadError, Stopped };

RestoreSectionEnd failSection(Transfer& t, RestoreSectionEnd end) {
    t.state.TransferFailed = true;
    return end;
}

// The section file's bytes, one at a time, each drained before the next is read. The
// controller needs a moment before every CR; nothing else is paced.
UploadEnd uploadFile(Transfer& t, std::ifstream& file) {
    t.state.SectionDone = false;
    while (!t.state.SectionDone) {
        if (t.line.cancelled())
            return UploadEnd::Stopped;
        const int c = file.get();
        if (c == std::char_traits<char>::eof()) {
            // A read error also gives no byte; it must not pass for the end of the file.
            if (file.bad())
                return UploadEnd::ReadError;
            t.state.SectionDone = true;
            continue;
        }
        const char byte = static_cast<char>(c);
        if (byte == commands::kCr)
            t.line.Delay(t.timing.beforeUploadCr);
        t.line.sendBytes(std::string_view(&byte, 1));
        t.line.WaitDrained();
    }
    return UploadEnd::Complete;
}

// The first complete line since the command, whenever it came, is the controller's answer.
RestoreSectionEnd judgeAnswer(Transfer& t, int n) {
    if (!t.state.ReplyOk) {
        t.view.setStatus(std::string(texts::kNoResponse));
        return failSection(t, RestoreSectionEnd::Failed);
    }
    if (t.state.RxLine == commands::kSectionTaken) {
        t.view.setStatus(texts::withNumber(texts::kSentData, n));
        return RestoreSectionEnd::Sent;
    }
    t.view.setStatus(texts::withNumber(texts::kUnusualResponse, n) + ": " + t.state.RxLine);
    return failSection(t, RestoreSectionEnd::Failed);
}

// Why a section file cannot be sent safely, or empty when it can. A line "]" or "?10" is
// something no backup writes (either would have ended the section it came in), and the bytes
// CR ">" CR inside the upload would end the controller's frame early and turn the rest of
// the file into commands. The file follows the start frame's CR, so it is read as if one CR
// came first. False is returned in `readable` when the file cannot be read to its end.
std::string unsafeContent(const std::filesystem::path& path, bool& readable) {
    std::ifstream in(path, std::ios::binary);
    readable = in.is_open();
    if (!readable)
        return {};
    std::string line;       // the current line without LF bytes, as far as it matters
    bool longLine = false;  // longer than any line looked for
    char before = '\r';     // the byte before the last one
    char last = '\r';       // the start frame ends with a CR
    auto lineEnded = [&]() -> std::string {
        std::string found;
        if (!longLine && (line == commands::kDataEnd || line == commands::kNotReady))
            found = "it holds a line \"" + line + "\"";
        line.clear();
        longLine = false;
        return found;
    };
    for (int c = in.get(); c != std::char_traits<char>::eof(); c = in.get()) {
        const char byte = static_cast<char>(c);
        if (before == '\r' && last == '>' && byte == '\r')
            return "it holds the end frame CR > CR";
        before = last;
        last = byte;
        if (byte == '\r') {
            if (auto found = lineEnded(); !found.empty())
                return found;
        } else if (byte != '\n') {
            if (line.size() < 4)
                line += byte;
            else
                longLine = true;
        }
    }
    if (in.bad()) {
        readable = false;
        return {};
    }
    // A file that ends in CR ">" would make one with the end frame's first CR.
    if (last == '>' && before == '\r')
        return "it holds the end frame CR > CR";
    return lineEnded();
}

// A stop. One that cut the upload short leaves the controller waiting for the rest of its
// section: the end frame is not sent (the controller would take the cut section for a whole
// one), so the user is told the section is incomplete and how to get the controller back.
RestoreSectionEnd stopSection(Transfer& t, int n, bool midUpload) {
    t.line.clearTransmit();
    t.view.setFinalStatus(std::string(texts::kStopped),
                          midUpload ? texts::sectionLeftIncomplete(n) : std::string());
    return failSection(t, RestoreSectionEnd::Stopped);
}

}  // namespace

RestoreSectionEnd RestoreSection(Transfer& t, int n, const std::filesystem::path& folder) {
    t.state.TransferFile = sectionFilePath(folder, n);

    // A file that went away since the run's check sends nothing for this section.
    std::ifstream file;
    if (isOrdinaryFile(t.state.TransferFile))
        file.open(t.state.TransferFile, std::ios::binary);
    if (!file.is_open()) {
        t.view.setStatus(std::string(texts::kBackupFilesNotFound));
        t.line.Delay(t.timing.afterSectionWrite);
        return failSection(t, RestoreSectionEnd::NotFound);
    }

    // The write-section command and the start frame.
    sendFresh(t, commands::writeSection(n));
    t.view.setStatus(texts::withNumber(texts::kSendingData, n));
    t.view.setDots(true);
    t.line.WaitDrained();
    t.line.sendBytes(commands::kStartFrame);
    t.line.WaitDrained();

    // The file's bytes.
    const UploadEnd upload = uploadFile(t, file);

    // The end frame, only after the whole file: without it the controller does not
    // take a short section for a complete one.
    t.view.setDots(false);
    file.close();
    if (upload == UploadEnd::Stopped)
        return stopSection(t, n, true);
    if (upload == UploadEnd::ReadError) {
        t.line.clearTransmit();
        t.line.Delay(t.timing.afterSectionWrite);
        return failSection(t, RestoreSectionEnd::Failed);
    }
    // The transmit buffer is not emptied here: the last bytes of the section may still be
    // on their way (a drained driver count says nothing of a UART's FIFO or the far end of a
    // pseudo-terminal), and emptying it would cut them off the section.
    t.line.sendBytes(commands::kEndFrame);
    t.line.WaitDrained();

    // The controller's answer.
    t.state.ReplyOk = t.line.ReadReply(t.state.RxLine);
    // A stop cuts the read short; that is not the controller's silence.
    if (!t.state.ReplyOk && t.line.cancelled())
        return stopSection(t, n, false);
    if (t.state.ReplyOk)
        answerComplete(t);

    const RestoreSectionEnd end = judgeAnswer(t, n);

    // Every section ends with this wait, the controller's time to store what it took.
    t.line.Delay(t.timing.afterSectionWrite);
    return end;
}

Outcome CmdRestore_Full(Transfer& t) {
    if (portMissing(t))
        return Outcome::NotStarted;
    t.state.TransferFailed = false;

    // The whole set is checked before the first byte goes out, so a missing or unreadable
    // section can never leave the controller half restored. The run sends from this folder.
    const std::filesystem::path folder = t.view.backupFolder();
    for (int n = 1; n <= kSectionCount; ++n) {
        const auto path = sectionFilePath(folder, n);
        bool readable = isOrdinaryFile(path);
        const std::string unsafe = readable ? unsafeContent(path, readable) : std::string();
        if (!readable) {
            t.view.setStatus(std::string(texts::kBackupFilesNotFound));
            t.state.TransferFailed = true;
            return Outcome::NotStarted;
        }
        if (!unsafe.empty()) {
            t.view.setStatus(texts::unsafeSectionFile(path, unsafe));
            t.state.TransferFailed = true;
            return Outcome::NotStarted;
        }
    }
    if (!t.view.confirmRestore(texts::restoreFullQuestion(folder), folder))
        return Outcome::Declined;

    // Sections 1 to 9 until one fails.
    for (int n = 1; n <= kSectionCount; ++n) {
        if (t.line.cancelled()) {
            t.view.setStatus(std::string(texts::kStopped));
            return Outcome::Cancelled;
        }
        switch (RestoreSection(t, n, folder)) {
            case RestoreSectionEnd::Sent:
                continue;
            case RestoreSectionEnd::Stopped:
                return Outcome::Cancelled;
            case RestoreSectionEnd::NotFound:
                // The not-found text stays as the final status.
                return Outcome::Failed;
            case RestoreSectionEnd::Failed:
                return finishRestore(t);
        }
    }

    return finishRestore(t);
}

Outcome finishRestore(Transfer& t) {
    if (t.state.TransferFailed) {
        t.view.setStatus(std::string(texts::kIncompleteRestore));
        return Outcome::Failed;
    }
    t.view.setStatus(std::string(texts::kSuccessfulRestore));
    return Outcome::Success;
}
