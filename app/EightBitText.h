#pragma once

#include <QString>

#include <string>

// Bytes from the controller or a file, shown as text: one byte is one character of the
// system's 8-bit code page (Latin-1 on POSIX, the ANSI code page on Windows).
inline QString fromEightBit(const std::string& bytes) {
#ifdef _WIN32
    return QString::fromLocal8Bit(bytes.data(), static_cast<qsizetype>(bytes.size()));
#else
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
#endif
}

inline std::string toEightBit(const QString& text) {
#ifdef _WIN32
    return text.toLocal8Bit().toStdString();
#else
    return text.toLatin1().toStdString();
#endif
}
