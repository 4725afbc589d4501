#include "FullBackup.h"

#include "Commands.h"
#include "FileNames.h"
#include "LineFile.h"
#include "Texts.h"

#include <string>

namespace {

constexpr int kSectionCount = 9;

BackupSectionEnd endSection(Transfer& t, BackupSectionEnd end) {
    t.state.SectionDone = true;
    if (end != BackupSectionEnd::Received)
        t.state.TransferFailed = true;
    return end;
}

// The error stays on the status line for a moment before the run's final text replaces it.
BackupSectionEnd failWith(Transfer& t, std::string_view status) {
    t.view.setStatus(std::string(status));
    t.line.Delay(t.timing.afterError);
    return endSection(t, BackupSectionEnd::Failed);
}

// Reply lines up to "]": those before "[" are skipped, those after it are the section.
BackupSectionEnd receiveLines(Transfer& t, int n, BackupFile& file) {
    bool dataStarted = false;
    t.state.SectionDone = false;
    for (;;) {
        if (t.line.cancelled())
            return endSection(t, BackupSectionEnd::Stopped);
        t.state.ReplyOk = t.line.ReadReply(t.state.RxLine);
        // A stop cuts the read short; that is not the controller's silence.
        if (!t.state.ReplyOk && t.line.cancelled())
            return endSection(t, BackupSectionEnd::Stopped);
        // Text that came without its CR is a cut line: it is neither judged nor stored.
        if (!t.state.ReplyOk)
            return failWith(t, texts::kNoResponse);
        const std::string& line = t.state.RxLine;
        if (line == commands::kNotReady)
            return failWith(t, texts::kWrongMode);
        if (!dataStarted) {
            dataStarted = line == commands::kDataStart;
            continue;
        }
        if (line == commands::kDataEnd) {
            t.view.setStatus(texts::withNumber(texts::kReceivedData, n));
            return endSection(t, BackupSectionEnd::Received);
        }
        if (!file.writeLine(line))
            return endSection(t, BackupSectionEnd::Failed);
    }
}

Outcome finalStatus(Transfer& t, BackupSectionEnd end, int section) {
    switch (end) {
        case BackupSectionEnd::Received:
            break;
        case BackupSectionEnd::FileProblem:
            // The folder error stays as the final text.
            return section == 1 ? Outcome::NotStarted : Outcome::Failed;
        case BackupSectionEnd::Stopped:
            return Outcome::Cancelled;
        case BackupSectionEnd::Failed:
            t.view.setStatus(std::string(texts::kIncompleteBackup));
            return Outcome::Failed;
    }
    t.view.setStatus(std::string(texts::kSuccessfulBackup));
    return Outcome::Success;
}

}  // namespace

BackupSectionEnd BackupSection(Transfer& t, int n) {
    // The folder is read afresh, so a change made during a run applies from here on.
    t.state.TransferFile = sectionFilePath(t.view.backupFolder(), n);

    // Create or empty the file; nothing is sent when that fails.
    BackupFile file;
    if (!file.create(t.state.TransferFile)) {
        t.view.setStatus(std::string(texts::kInvalidDirectory));
        return endSection(t, BackupSectionEnd::FileProblem);
    }

    // Ask for the section.
    t.line.ClearBuffers();
    t.line.sendCommand(commands::readSection(n));
    t.view.setStatus(texts::withNumber(texts::kReceivingData, n));
    t.view.setDots(true);

    // The controller needs this long to gather the section before it answers.
    t.line.WaitDrained();
    t.line.Delay(t.timing.afterSectionRead);

    // The reply lines, into the file.
    const BackupSectionEnd end = receiveLines(t, n, file);

    // The dots stop and the file is closed, however the section ended.
    t.view.setDots(false);
    const bool closed = file.close();

    if (end == BackupSectionEnd::Stopped) {
        t.view.setStatus(std::string(texts::kStopped));
        return endSection(t, end);
    }
    if (!closed)
        return endSection(t, BackupSectionEnd::Failed);
    return end;
}

Outcome CmdBackUp_Full(Transfer& t) {
    // Only 1.KVX is asked about; the other sections are overwritten silently.
    if (isOrdinaryFile(sectionFilePath(t.view.backupFolder(), 1)) &&
        !t.view.confirmOverwrite(std::string(texts::kOverwriteQuestion))) {
        return Outcome::Declined;
    }

    // A fresh run.
    t.state.TransferFailed = false;

    // Sections 1 to 9 until one fails.
    for (int n = 1; n <= kSectionCount; ++n) {
        if (t.line.cancelled()) {
            t.view.setStatus(std::string(texts::kStopped));
            return Outcome::Cancelled;
        }
        const BackupSectionEnd end = BackupSection(t, n);
        if (end != BackupSectionEnd::Received)
            return finalStatus(t, end, n);
    }

    // All nine came in.
    return finalStatus(t, BackupSectionEnd::Received, kSectionCount);
}
