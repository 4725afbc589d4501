#include "sim/Controller.h"

#include "sim/Reply.h"
#include "sim/SampleState.h"
#include "sim/StateFolder.h"

#include <algorithm>

namespace korvane::sim {

namespace {

constexpr char kCr = '\r';
constexpr char kLf = '\n';
constexpr std::string_view kStartFrame = "\r<\r";
constexpr std::string_view kEndFrame = "\r>\r";
constexpr std::string_view kNotReady = "?10";
constexpr std::string_view kNoSuchParameter = "?12";
constexpr std::string_view kProbeAnswer = "Korvane mix log ready";

// The section's bytes with one changed, as a faulty memory or line would show them: the byte
// in the middle of the section, or the nearest one after it (else before it) that is not a
// line end, becomes '#' ('*' if it was '#'), so the lines stay as they were and one of them
// differs. A section without such a byte gets a line "#" of its own.
std::string withOneByteChanged(std::string bytes) {
    const auto isLineEnd = [](char c) { return c == kCr || c == kLf; };
    std::size_t at = bytes.size() / 2;
    while (at < bytes.size() && isLineEnd(bytes[at]))
        ++at;
    if (at == bytes.size()) {
        at = bytes.size() / 2;
        while (at > 0 && isLineEnd(bytes[at - 1]))
            --at;
        if (at == 0)
            return bytes + "#\r\n";
        --at;
    }
    bytes[at] = bytes[at] == '#' ? '*' : '#';
    return bytes;
}

template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

}  // namespace

Controller::Controller(StateFolder& folder, ControllerState state, ControllerOptions options)
    : m_folder(folder), m_state(std::move(state)), m_options(options) {}

std::string Controller::feed(std::string_view bytes) {
    std::string out;
    for (char c : bytes) {
        takeByte(c, out);
    }
    return out;
}

void Controller::abandonSectionWrite() {
    m_mode = Mode::Command;
    m_body.clear();
    m_body.shrink_to_fit();
}

void Controller::powerCycle() {
    abandonSectionWrite();
    m_line.clear();
    m_lineTooLong = false;
    m_framePos = 0;
    m_writeSection = 0;
    m_writeAlreadyRefused = false;
    m_streaming = false;
}

void Controller::takeByte(char c, std::string& out) {
    switch (m_mode) {
        case Mode::Command:
            takeCommandByte(c, out);
            break;
        case Mode::StartFrame:
            takeStartFrameByte(c, out);
            break;
        case Mode::SectionBody:
            takeSectionByte(c, out);
            break;
    }
}

void Controller::takeCommandByte(char c, std::string& out) {
    if (c == kLf) {
        return;  // a PC that ends commands with CR LF is still understood
    }
    if (c != kCr) {
        if (m_line.size() < kMaxCommandLength) {
            m_line += c;
        } else {
            m_lineTooLong = true;
        }
        return;
    }
    const bool usable = !m_lineTooLong && !m_busy;
    std::string line;
    line.swap(m_line);
    m_lineTooLong = false;
    if (!usable) {
        return;
    }
    if (auto command = parseCommand(line)) {
        execute(*command, out);
    }
}

void Controller::takeStartFrameByte(char c, std::string& out) {
    if (c == kStartFrame[m_framePos]) {
        if (++m_framePos == kStartFrame.size()) {
            m_mode = Mode::SectionBody;
            m_body.clear();
        }
        return;
    }
    // Not a section write after all; the byte may begin the next command.
    m_mode = Mode::Command;
    takeCommandByte(c, out);
}

void Controller::takeSectionByte(char c, std::string& out) {
    m_body += c;
    if (m_body.size() >= kEndFrame.size() &&
        std::string_view(m_body).substr(m_body.size() - kEndFrame.size()) == kEndFrame) {
        m_body.resize(m_body.size() - kEndFrame.size());
        finishSectionWrite(out);
        return;
    }
    if (m_body.size() > m_options.maxSectionBytes + kEndFrame.size()) {
        abandonSectionWrite();
    }
}

void Controller::finishSectionWrite(std::string& out) {
    m_mode = Mode::Command;
    std::string body;
    body.swap(m_body);
    if (m_writeAlreadyRefused) {
        return;
    }
    if (m_options.refuseSectionWrites) {
        sendStatus(kNotReady, out);
        return;
    }
    // A controller that drops what it was sent still says it took it.
    if (!m_options.dropSectionWrites) {
        m_state.sections[static_cast<std::size_t>(m_writeSection - 1)] = body;
        m_folder.saveSection(m_writeSection, body);
    }
    sendStatus("!", out);
}

void Controller::execute(const Command& command, std::string& out) {
    std::visit(Overloaded{
                   [&](const ReadSection& c) { readSection(c.section, out); },
                   [&](const WriteSection& c) { beginSectionWrite(c.section, out); },
                   [&](const ReadParameter& c) { readParameter(c, out); },
                   [&](const WriteParameter& c) { writeParameter(c, out); },
                   [&](const MixLogProbe&) {
                       Reply reply;
                       reply.dataLine(kProbeAnswer);
                       send(reply, out);
                   },
                   [&](const MixLogRequest&) { sendMixLog(out); },
               },
               command);
}

void Controller::readSection(int n, std::string& out) {
    if (m_options.notReady) {
        sendStatus(kNotReady, out);
        return;
    }
    const std::string& bytes = m_state.sections[static_cast<std::size_t>(n - 1)];
    Reply reply;
    reply.dataLine("Section " + std::to_string(n));
    reply.dataLine(std::to_string(bytes.size()) + " bytes");
    reply.dataLine("[");
    reply.raw(m_options.corruptSection == n ? withOneByteChanged(bytes) : bytes);
    reply.dataLine("]");
    send(reply, out);
}

void Controller::beginSectionWrite(int n, std::string& out) {
    m_mode = Mode::StartFrame;
    m_framePos = 0;
    m_writeSection = n;
    // A controller that is not ready says so at once, yet still swallows the
    // framed content the PC sends regardless, so none of it runs as commands.
    m_writeAlreadyRefused = m_options.notReady;
    if (m_writeAlreadyRefused) {
        sendStatus(kNotReady, out);
    }
}

void Controller::readParameter(const ReadParameter& command, std::string& out) {
    if (m_options.notReady) {
        sendStatus(kNotReady, out);
        return;
    }
    const auto& values = m_state.recipes[static_cast<std::size_t>(command.recipe - 1)];
    if (static_cast<std::size_t>(command.parameter) > values.size()) {
        sendStatus(kNoSuchParameter, out);
        return;
    }
    Reply reply;
    reply.dataLine(values[static_cast<std::size_t>(command.parameter - 1)]);
    send(reply, out);
}

void Controller::writeParameter(const WriteParameter& command, std::string& out) {
    ++m_parameterWrites;
    if (m_options.notReady || (m_options.refuseParamWritesFrom &&
                               m_parameterWrites >= *m_options.refuseParamWritesFrom)) {
        sendStatus(kNotReady, out);
        return;
    }
    auto& values = m_state.recipes[static_cast<std::size_t>(command.recipe - 1)];
    // A recipe's length is fixed by the controller; writing past it is refused
    // the same way reading past it is.
    if (static_cast<std::size_t>(command.parameter) > values.size()) {
        sendStatus(kNoSuchParameter, out);
        return;
    }
    values[static_cast<std::size_t>(command.parameter - 1)] = command.value;
    m_folder.saveRecipes(m_state);
    sendStatus("00", out);
}

void Controller::sendMixLog(std::string& out) {
    Reply reply;
    for (const std::string& line : m_state.mixLog) {
        reply.dataLine(line);
    }
    send(reply, out);
    // The batches mixed until the next download, as a working plant adds them.
    std::vector<std::string>& log = m_state.mixLog;
    const std::size_t room = ControllerOptions::kMaxMixLogLines -
                             std::min(log.size(), ControllerOptions::kMaxMixLogLines);
    if (const std::size_t more = std::min(m_options.growLog, room); more > 0) {
        std::vector<std::string> batches = moreSampleMixLog(m_options.sampleSeed, log.size(), more);
        log.insert(log.end(), batches.begin(), batches.end());
        m_folder.saveMixLog(m_state);
    }
}

void Controller::sendStatus(std::string_view status, std::string& out) {
    Reply reply;
    reply.statusLine(status);
    send(reply, out);
}

void Controller::send(const Reply& reply, std::string& out) {
    if (m_options.silent) {
        return;
    }
    if (m_options.endlessAnswer) {
        // The line does the sending, for as long as it runs.
        m_streaming = true;
        return;
    }
    std::string bytes = reply.bytes(m_options.noCr);
    if (m_options.silentAfter) {
        const std::uint64_t left =
            *m_options.silentAfter > m_bytesSent ? *m_options.silentAfter - m_bytesSent : 0;
        bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(left, bytes.size())));
    }
    m_bytesSent += bytes.size();
    out += bytes;
}

}  // namespace korvane::sim
