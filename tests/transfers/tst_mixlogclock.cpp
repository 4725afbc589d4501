/*
 * Checks that timeFormatWithSeconds turns a locale's time form into one that shows seconds,
 * keeping that locale's separators and AM/PM marker. It also checks that systemDateText and
 * systemTimeText give the day/month/year date and the 24-hour time with seconds.
 */
#include "MixLogClock.h"

#include <QRegularExpression>
#include <QtTest>

// The mix log's time stamp in the system's forms. This test runs with LC_ALL=en_GB.UTF-8, a
// locale whose short time form has no seconds.
class TestMixLogClock : public QObject {
    Q_OBJECT

private slots:
    void timeFormatKeepsSeconds_data();
    void timeFormatKeepsSeconds();
    void systemTexts();
};

// Each row pairs a locale name with the exact format expected back. In en_US the AP marker stays
// in place, and in fi_FI the dots stay as separators.
void TestMixLogClock::timeFormatKeepsSeconds_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("format");
    QTest::newRow("C") << "C"
                       << "HH:mm:ss";
    QTest::newRow("en_GB, short form without seconds") << "en_GB"
                                                       << "HH:mm:ss";
    QTest::newRow("en_US, AM/PM kept") << "en_US"
                                       << "h:mm:ss AP";
    QTest::newRow("fi_FI, dots") << "fi_FI"
                                 << "H.mm.ss";
    QTest::newRow("zh_CN, zone first") << "zh_CN"
                                       << "HH:mm:ss";
}

void TestMixLogClock::timeFormatKeepsSeconds() {
    QFETCH(QString, locale);
    QFETCH(QString, format);
    QCOMPARE(timeFormatWithSeconds(QLocale(locale)), format);
}

void TestMixLogClock::systemTexts() {
    // The regular expressions below fix en_GB's forms, so any other system locale skips the test
    // rather than failing it.
    if (QLocale::system().name() != QLatin1String("en_GB")) {
        QSKIP("run with LC_ALL=en_GB.UTF-8 (as ctest does)");
    }
    // The date is read between two calls to currentDate, so a run that crosses midnight passes
    // with either day.
    const QDate before = QDate::currentDate();
    const QString date = QString::fromStdString(systemDateText());
    const QString time = QString::fromStdString(systemTimeText());
    const QDate after = QDate::currentDate();
    QVERIFY2(QRegularExpression("^\\d\\d/\\d\\d/\\d{4}$").match(date).hasMatch(), qPrintable(date));
    QVERIFY2(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d$").match(time).hasMatch(), qPrintable(time));
    const QDate shown = QDate::fromString(date, "dd/MM/yyyy");
    QVERIFY(shown == before || shown == after);
}

QTEST_GUILESS_MAIN(TestMixLogClock)
#include "tst_mixlogclock.moc"
