/*
 * Builds the mix log's date and time texts from the system locale and the current clock, each
 * turned into 8-bit bytes by eightBit.
 */
#include "MixLogClock.h"

#include <QDate>
#include <QTime>

namespace {

std::string eightBit(const QString& text) {
#ifdef _WIN32
    const QByteArray bytes = text.toLocal8Bit();
#else
    const QByteArray bytes = text.toLatin1();
#endif
    return bytes.toStdString();
}

}  // namespace

QString timeFormatWithSeconds(const QLocale& locale) {
    const QString format = locale.timeFormat(QLocale::LongFormat);
    QString kept;
    // Text between single quotes is literal in Qt formats, so a 't' there is kept, as are the
    // quote marks.
    bool quoted = false;
    for (const QChar c : format) {
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        if (!quoted && c == QLatin1Char('t'))
            continue;
        kept += c;
    }
    // simplified collapses the space left where a zone token stood, e.g. "HH:mm:ss t" becomes
    // "HH:mm:ss".
    return kept.simplified();
}

std::string systemDateText() {
    const QLocale locale = QLocale::system();
    return eightBit(locale.toString(QDate::currentDate(), QLocale::ShortFormat));
}

std::string systemTimeText() {
    const QLocale locale = QLocale::system();
    return eightBit(locale.toString(QTime::currentTime(), timeFormatWithSeconds(locale)));
}
