#pragma once

#include <QByteArray>
#include <QtGlobal>

// Reproducible junk for the controller: random bytes mixed with pieces of real
// commands and frames, so that the parser's every state is reached, not just
// "line of garbage, CR".
QByteArray randomStream(quint32 seed, qsizetype length);

// Brings the controller back to reading commands whatever state junk left it
// in: ends a section write however far its start frame got, then ends any
// partial command line. May itself finish a section write (answered "!").
QByteArray resyncBytes();
