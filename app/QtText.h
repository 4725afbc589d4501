#pragma once

#include <QString>

#include <string>

// The form's texts (UTF-8) as Qt text, and back.
inline QString qtext(const std::string& utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}
inline QString qtext(const char* utf8) {
    return QString::fromUtf8(utf8);
}
inline std::string utf8(const QString& text) {
    return text.toUtf8().toStdString();
}
