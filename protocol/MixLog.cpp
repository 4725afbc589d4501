#include "protocol/MixLog.h"

#include "pc/SafeFiles.h"
#include "protocol/Commands.h"
#include "protocol/Exchange.h"
#include "protocol/LineFile.h"
#include "protocol/LineQuiet.h"
#include "protocol/PortCheck.h"
#include "report/Texts.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

// No controller's log comes near this: at 960 bytes a second it would take almost five hours.
constexpr std::uint64_t kMaxMixLogBytes = 16u << 20;

constexpr std::string_view kRule = "#=========================================================#";
constexpr std::string_view kTitle = "   Korvane Utility: ";
constexpr std::string_view kCreated = "Mix Log created: ";
constexpr std::string_view kColumns =
    "Recipe No., Batch No., Batch (kg), Target (%/L), Water Mode, Actual (L), Dry %, Final %, "
    "w/c, Trim (L), Error (L), Hand (L), 2nd Shot (L), Dry-mix (s), Wet-1 (s), Wet-2 (s), "
    "Total (s), Alarms-1, Alarms-2, I/P-1, I/P-2, I/P-3, Time, Date";

bool writeLines(LineFile& file, const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        if (!file.writeLine(line))
            return false;
    }
    return true;
}

// The run's end, with the file closed first.
Outcome ended(Transfer& t, LineFile& file, const RunEvent& end) {
    file.close();
    t.view.report(end);
    return end.outcome;
}

Outcome stopped(Transfer& t, LineFile& file) {
    return ended(t, file, events::end(Ending::Stopped, Outcome::Cancelled));
}

void send(Transfer& t, std::string_view command) {
    sendFresh(t, command);
    t.line.WaitDrained();
}

}  // namespace

std::vector<std::string> mixLogHeaderLines(const MixLogHeader& header) {
    const std::string date = header.dateText();
    const std::string time = header.timeText();
    return {
        std::string(kRule), std::string(kTitle) + header.versionLabel,
        std::string(kRule), std::string(kCreated) + date + "  " + time,
        std::string(),      std::string(kColumns),
    };
}

Outcome downloadMixLog(Transfer& t, const std::filesystem::path& file, const MixLogHeader& header) {
    // Without a port no file is touched and nothing is sent.
    if (portMissing(t))
        return Outcome::NotStarted;
    if (const auto ended = waitForQuietLine(t))
        return *ended;

    // A name and a file that opens for appending: both before the controller hears anything.
    // The header is dated now, when the download starts, but written only once the
    // controller has answered: a controller that never answers leaves no block behind, and
    // nothing already in the file is ever taken back.
    LineFile log;
    if (file.empty())
        return ended(t, log,
                     events::endWith(events::failure(Cause::InvalidFilename), Outcome::NotStarted));
    if (!log.open(file, LineFile::Mode::Append)) {
        return ended(
            t, log, events::endWith(events::failure(Cause::MixLogFileFailed), Outcome::NotStarted));
    }
    const std::vector<std::string> headerLines = mixLogHeaderLines(header);

    // The probe: one line of any text says the controller is there; it is not kept.
    t.line.Delay(t.timing.mixLogStart);
    if (t.line.cancelled())
        return stopped(t, log);
    Reply probe = askForLine(t, commands::kMixLogProbe, t.timing.probeReply);
    // A fast probe whose answer does not stand is asked again at the default pace.
    if (passToRedo(t, probe.ended))
        probe = askForLine(t, commands::kMixLogProbe, t.timing.probeReply);
    if (t.line.cancelled())
        return stopped(t, log);
    if (!probe.ended)
        return ended(
            t, log,
            events::endWith(events::failure(Cause::NoResponseFromKorvane), Outcome::Failed));
    if (!writeLines(log, headerLines))
        return ended(t, log,
                     events::endWith(events::failure(Cause::MixLogFileFailed), Outcome::Failed));
    t.view.report(events::progress(Step::ReadingMixLog));

    // The request; ClearBuffers drops whatever followed the probe's answer. From here on every
    // wait is the default one at either pace: only a silence says where the log ends.
    t.line.Delay(t.timing.beforeMixLogRequest);
    if (t.line.cancelled())
        return stopped(t, log);
    send(t, commands::kMixLogRequest);
    t.line.Delay(t.timing.mixLogGather);

    // Every line until the first silence; the silent read's text is the block's last line.
    // A log far larger than any controller holds means something else is talking: the run
    // ends there rather than filling the disk.
    std::uint64_t logBytes = 0;
    Reply line;
    do {
        line.ended = t.line.ReadReply(line.text);
        if (!log.writeLine(line.text)) {
            return ended(
                t, log, events::endWith(events::failure(Cause::MixLogFileFailed), Outcome::Failed));
        }
        if (t.line.cancelled())
            return stopped(t, log);
        logBytes += line.text.size() + 2;
        if (logBytes > kMaxMixLogBytes)
            return ended(t, log,
                         events::endWith(events::failure(Cause::MixLogTooLarge), Outcome::Failed));
    } while (line.ended);

    // The log ends with a silence; a port that went away ends it too, but then what came may
    // be cut anywhere, and the run failed. So does a line that never ended, or more bytes
    // than the link holds: that is no silence. What arrived stays in the file.
    if (!t.line.portOpen() || t.line.readLimitReached())
        return ended(
            t, log,
            events::endWith(events::failure(Cause::NoResponseFromKorvane), Outcome::Failed));
    answerComplete(t);

    // Captured only when it all reached the disk.
    if (!log.close() || !syncFile(file))
        return ended(t, log,
                     events::endWith(events::failure(Cause::MixLogFileFailed), Outcome::Failed));
    return ended(t, log, events::end(Ending::MixLogCaptured, Outcome::Success));
}
