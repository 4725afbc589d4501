#include "protocol/FullRestore.h"

#include "protocol/Commands.h"
#include "protocol/Exchange.h"
#include "protocol/LineQuiet.h"
#include "protocol/PortCheck.h"
#include "report/Texts.h"
#include "store/BackupReading.h"
#include "store/FileNames.h"
#include "store/FolderClaim.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>

namespace {

constexpr int kSectionCount = 9;

enum class UploadEnd { Complete, Stopped };

// The section's bytes, one at a time, each drained before the next. The controller needs a
// moment before every CR; nothing else is paced.
UploadEnd uploadBytes(Transfer& t, std::string_view bytes) {
    for (const char byte : bytes) {
        if (t.line.cancelled())
            return UploadEnd::Stopped;
        if (byte == commands::kCr)
            t.line.Delay(t.timing.beforeUploadCr);
        t.line.sendBytes(std::string_view(&byte, 1));
        t.line.WaitDrained();
    }
    return UploadEnd::Complete;
}

// The first complete line since the command, whenever it came, is the controller's answer.
RestoreSectionEnd judgeAnswer(Transfer& t, int n, const Reply& reply) {
    if (!reply.ended) {
        t.view.report(events::failure(Cause::NoResponse));
        return RestoreSectionEnd::Failed;
    }
    if (reply.text == commands::kSectionTaken) {
        t.view.report(events::progress(Step::Sent, n, kSectionCount));
        return RestoreSectionEnd::Sent;
    }
    RunEvent unusual = events::failure(Cause::UnusualResponse);
    unusual.which = n;
    unusual.answer = reply.text;
    unusual.answerEnded = true;
    t.view.report(unusual);
    return RestoreSectionEnd::Failed;
}

// Why a section file cannot be sent safely, or empty when it can. A line "]" or "?10" is
// something no backup writes (either would have ended the section it came in), and the bytes
// CR ">" CR inside the upload would end the controller's frame early and turn the rest of
// the file into commands. The file follows the start frame's CR, so it is read as if one CR
// came first.
std::string unsafeContent(std::string_view bytes) {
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
    for (const char byte : bytes) {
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
    t.view.report(events::end(Ending::Stopped, Outcome::Cancelled,
                              midUpload ? texts::sectionLeftIncomplete(n) : std::string()));
    return RestoreSectionEnd::Stopped;
}

}  // namespace

RestoreSectionEnd RestoreSection(Transfer& t, int n, std::string_view bytes) {
    // The write-section command and the start frame.
    sendFresh(t, commands::writeSection(n));
    // The controller's own waits: one before every CR of the section, one after it.
    const auto crs = std::count(bytes.begin(), bytes.end(), '\r');
    t.view.report(events::progress(
        Step::Sending, n, kSectionCount,
        std::chrono::milliseconds(t.timing.afterSectionWrite + t.timing.beforeUploadCr * crs)));
    t.view.setDots(true);
    t.line.WaitDrained();
    t.line.sendBytes(commands::kStartFrame);
    t.line.WaitDrained();

    // The section's bytes, as they were read and checked before the run sent anything.
    const UploadEnd upload = uploadBytes(t, bytes);

    // The end frame, only after the whole file: without it the controller does not
    // take a short section for a complete one.
    t.view.setDots(false);
    if (upload == UploadEnd::Stopped)
        return stopSection(t, n, true);
    // The transmit buffer is not emptied here: the last bytes of the section may still be
    // on their way (a drained driver count says nothing of a UART's FIFO or the far end of a
    // pseudo-terminal), and emptying it would cut them off the section.
    t.line.sendBytes(commands::kEndFrame);
    t.line.WaitDrained();

    // The controller's answer.
    Reply reply;
    reply.ended = t.line.ReadReply(reply.text);
    // A stop cuts the read short; that is not the controller's silence.
    if (!reply.ended && t.line.cancelled())
        return stopSection(t, n, false);
    if (reply.ended)
        answerComplete(t);

    const RestoreSectionEnd end = judgeAnswer(t, n, reply);

    // Every section ends with this wait, the controller's time to store what it took.
    t.line.Delay(t.timing.afterSectionWrite);
    return end;
}

Outcome restoreFullSet(Transfer& t) {
    if (portMissing(t))
        return Outcome::NotStarted;
    const std::filesystem::path folder = t.folder;
    const FolderLock lock(folder, readerUse(folder));
    SectionFiles files;
    return restoreFullInHeldFolder(t, lock, folder, files);
}

Outcome restoreFullInHeldFolder(Transfer& t, const FolderLock& lock,
                                const std::filesystem::path& folder, SectionFiles& files) {
    auto refuse = [&t](const RunEvent& refusal) {
        t.view.report(refusal);
        return Outcome::NotStarted;
    };

    // No backup can move a new set in while the old one is being sent (restores and
    // comparisons may read beside it). A set an earlier backup left cut off is finished first.
    if (const auto refusal = sectionSetRefusal(lock, folder, false))
        return refuse(*refusal);

    // The whole set is read and checked before the first byte goes out, so a missing or
    // unreadable section can never leave the controller half restored, and what is sent is
    // exactly what was checked.
    files = readSectionFiles(folder);
    if (files.problem == FileRead::TooLarge)
        return refuse(events::failure(Cause::BackupTooLarge, folder));
    if (files.problem == FileRead::NotPlain)
        return refuse(events::failure(Cause::BackupFilesNotFound, files.where));
    if (files.problem != FileRead::Read)
        return refuse(events::failure(Cause::BackupFilesNotFound));
    for (int n = 1; n <= kSectionCount; ++n) {
        if (!files.section(n))
            return refuse(events::failure(Cause::BackupFilesNotFound));
        if (std::string unsafe = unsafeContent(*files.section(n)); !unsafe.empty())
            return refuse(events::failure(Cause::UnsafeSectionFile, sectionFilePath(folder, n),
                                          std::move(unsafe)));
    }
    if (!t.view.confirmRestore(texts::restoreFullQuestion(folder), folder))
        return Outcome::Declined;
    // The line goes quiet once the question has been answered: nothing is sent before.
    if (const auto ended = waitForQuietLine(t))
        return *ended;

    // Sections 1 to 9 until one fails.
    for (int n = 1; n <= kSectionCount; ++n) {
        if (t.line.cancelled()) {
            t.view.report(events::end(Ending::Stopped, Outcome::Cancelled));
            return Outcome::Cancelled;
        }
        switch (RestoreSection(t, n, *files.section(n))) {
            case RestoreSectionEnd::Sent:
                continue;
            case RestoreSectionEnd::Stopped:
                return Outcome::Cancelled;
            case RestoreSectionEnd::NotFound:
                // The not-found text stays as the final status.
                return Outcome::Failed;
            case RestoreSectionEnd::Failed:
                return finishRestore(t, true);
        }
    }

    return finishRestore(t, false);
}

Outcome finishRestore(Transfer& t, bool failed) {
    if (failed) {
        t.view.report(events::end(Ending::IncompleteRestore, Outcome::Failed));
        return Outcome::Failed;
    }
    RunEvent done = events::end(Ending::SuccessfulRestore, Outcome::Success);
    done.where = t.folder;
    t.view.report(done);
    return Outcome::Success;
}
