#include "tests/sim/RandomStream.h"

#include <QRandomGenerator>

QByteArray randomStream(quint32 seed, qsizetype length) {
    static const char* const pieces[] = {
        "#",     "R",     "W",     " ",   "\r",     "\n",    "\r<\r",  "\r>\r", "<",
        ">",     "#3W\r", "#1W\r", "#R ", "#R 12 ", "#R 7 ", "#R 1 1", "*3\r",  "*",
        "#2R\r", "199",   "50",    "0",   "12",     "\t",    "00",     "?10",   "#9W",
    };
    constexpr int pieceCount = static_cast<int>(std::size(pieces));
    QRandomGenerator rng(seed);
    QByteArray bytes;
    while (bytes.size() < length) {
        const int pick = rng.bounded(100);
        if (pick < 40) {
            bytes += pieces[rng.bounded(pieceCount)];
        } else if (pick < 41) {
            bytes += "*4\r";  // rare: its answer is the whole mix log
        } else if (pick < 46) {
            bytes += QByteArray::number(rng.bounded(300));
        } else if (pick < 96) {
            bytes += static_cast<char>(rng.bounded(256));
        } else {
            const int run = rng.bounded(1, 60);
            for (int i = 0; i < run; ++i) {
                bytes += static_cast<char>(rng.bounded(256));
            }
        }
    }
    bytes.truncate(length);
    return bytes;
}

QByteArray resyncBytes() {
    // One end frame closes a write already in its content; if the start frame
    // was one CR short, the first end frame's CR completes it and the second
    // closes the write. The last CR ends whatever command line is left.
    return "\r>\r\r>\r\r";
}
