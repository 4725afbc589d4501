// The Telnet stream of a network port against what it promises: the same data and commands
// however the bytes are cut, every data byte through escape() and back unchanged, and the
// COM port control session neither fails on data alone nor answers without end.
#include "port/ComPortSession.h"
#include "port/TelnetCodec.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    // The first byte says where to cut the rest.
    const std::string_view stream(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::size_t cut = data[0] % (stream.size() + 1);

    telnet::Decoder whole;
    std::string wholeData;
    std::vector<telnet::Event> wholeEvents;
    whole.feed(stream, wholeData, wholeEvents);

    telnet::Decoder pieces;
    std::string pieceData;
    std::vector<telnet::Event> pieceEvents;
    pieces.feed(stream.substr(0, cut), pieceData, pieceEvents);
    pieces.feed(stream.substr(cut), pieceData, pieceEvents);
    if (pieceData != wholeData || pieceEvents != wholeEvents)
        std::abort();
    for (const telnet::Event& e : wholeEvents)
        if (e.payload.size() > telnet::Decoder::kPayloadLimit)
            std::abort();

    // Any bytes as data: doubled IAC and back, nothing else.
    telnet::Decoder back;
    std::string same;
    std::vector<telnet::Event> none;
    back.feed(telnet::escape(stream), same, none);
    if (same != stream || !none.empty())
        std::abort();

    // The session on the server's bytes: its answers stay in proportion to what came (no
    // loop of replies), and escaped data alone never fails it.
    ComPortSession session;
    const std::string offer = session.start();
    std::string out, reply;
    session.receive(stream, out, reply);
    if (reply.size() > offer.size() + 64 + 3 * stream.size())
        std::abort();
    ComPortSession quiet;
    quiet.start();
    std::string quietOut, quietReply;
    quiet.receive(telnet::escape(stream), quietOut, quietReply);
    if (quiet.stage() == ComPortSession::Stage::Failed || !quietReply.empty() || quietOut != stream)
        std::abort();
    return 0;
}
