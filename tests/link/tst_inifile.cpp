#include "ByteFiles.h"
#include "IniFile.h"
#include "NumberText.h"

#include <QTemporaryDir>
#include <QTest>

class TestIniFile : public QObject {
    Q_OBJECT

private slots:
    void readValue_data() {
        QTest::addColumn<QByteArray>("file");  // empty: no file at all
        QTest::addColumn<QByteArray>("section");
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("expected");

        QTest::newRow("plain") << QByteArray("[Settings]\nPort=3\n") << QByteArray("Settings")
                               << QByteArray("Port") << QByteArray("3");
        QTest::newRow("names ignore case") << QByteArray("[SETTINGS]\nport=4\n")
                                           << QByteArray("settings") << QByteArray("PORT")
                                           << QByteArray("4");
        QTest::newRow("blanks around value dropped")
            << QByteArray("[Settings]\nPort=  4  \r\n") << QByteArray("Settings")
            << QByteArray("Port") << QByteArray("4");
        QTest::newRow("blanks around key and section")
            << QByteArray(" [ Settings ] \n  Port =5\n") << QByteArray("Settings")
            << QByteArray("Port") << QByteArray("5");
        QTest::newRow("no file") << QByteArray() << QByteArray("Settings") << QByteArray("Port")
                                 << QByteArray();
        QTest::newRow("no section") << QByteArray("[Other]\nPort=3\n") << QByteArray("Settings")
                                    << QByteArray("Port") << QByteArray();
        QTest::newRow("key in another section only")
            << QByteArray("[Settings]\nBaud=9600\n[Other]\nPort=3\n") << QByteArray("Settings")
            << QByteArray("Port") << QByteArray();
        QTest::newRow("empty value") << QByteArray("[Settings]\nPort=\n") << QByteArray("Settings")
                                     << QByteArray("Port") << QByteArray();
        QTest::newRow("comment is not a key")
            << QByteArray("[Settings]\n;Port=7\nPort=2\n") << QByteArray("Settings")
            << QByteArray("Port") << QByteArray("2");
        QTest::newRow("value holding '='") << QByteArray("[S]\nK=a=b\n") << QByteArray("S")
                                           << QByteArray("K") << QByteArray("a=b");
        QTest::newRow("cut at 149")
            << (QByteArray("[S]\nK=") + QByteArray(200, 'x') + "\n") << QByteArray("S")
            << QByteArray("K") << QByteArray(149, 'x');
        QTest::newRow("exactly 149 kept")
            << (QByteArray("[S]\nK=") + QByteArray(149, 'y') + "\n") << QByteArray("S")
            << QByteArray("K") << QByteArray(149, 'y');
    }

    void readValue() {
        QFETCH(QByteArray, file);
        QFETCH(QByteArray, section);
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, expected);
        QTemporaryDir dir;
        const std::filesystem::path path = dir.filePath("config.ini").toStdString();
        if (!file.isEmpty()) bytefiles::write(path, file.toStdString());
        QCOMPARE(QByteArray::fromStdString(
                     ReadIniValue(section.toStdString(), key.toStdString(), path)),
                 expected);
    }

    void writeValue_data() {
        QTest::addColumn<QByteArray>("before");  // empty: no file
        QTest::addColumn<QByteArray>("after");

        QTest::newRow("creates file and section") << QByteArray() << QByteArray("[Settings]\nPort=3\n");
        QTest::newRow("adds section at end, keeps the rest")
            << QByteArray("; plant 4\n[Other]\nA=1\n")
            << QByteArray("; plant 4\n[Other]\nA=1\n[Settings]\nPort=3\n");
        QTest::newRow("replaces value in place, case-blind")
            << QByteArray("[other]\nx=1\n[settings]\n; chosen port\nPORT=7\nBaud=9600\n")
            << QByteArray("[other]\nx=1\n[settings]\n; chosen port\nPort=3\nBaud=9600\n");
        QTest::newRow("adds key at the end of its section")
            << QByteArray("[Settings]\nBaud=9600\n\n[Other]\nA=1\n")
            << QByteArray("[Settings]\nBaud=9600\nPort=3\n\n[Other]\nA=1\n");
        QTest::newRow("keeps CR LF files CR LF")
            << QByteArray("[Settings]\r\nPort=1\r\n")
            << QByteArray("[Settings]\r\nPort=3\r\n");
    }

    void writeValue() {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        QTemporaryDir dir;
        const std::filesystem::path path = dir.filePath("config.ini").toStdString();
        if (!before.isEmpty()) bytefiles::write(path, before.toStdString());
        WriteIniValue("Settings", "Port", "3", path);
        QCOMPARE(QByteArray::fromStdString(bytefiles::read(path)), after);
        QCOMPARE(ReadIniValue("Settings", "Port", path), std::string("3"));
    }

    void writeIntoMissingFolderFailsQuietly() {
        QTemporaryDir dir;
        const std::filesystem::path path = dir.filePath("no/such/config.ini").toStdString();
        WriteIniValue("Settings", "Port", "3", path);
        QVERIFY(!std::filesystem::exists(path));
        QCOMPARE(ReadIniValue("Settings", "Port", path), std::string());
    }

    void wholeNumber_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("isNumber");
        QTest::addColumn<int>("value");
        QTest::newRow("plain") << "12" << true << 12;
        QTest::newRow("blanks") << "  12 " << true << 12;
        QTest::newRow("sign") << "-5" << true << -5;
        QTest::newRow("plus") << "+7" << true << 7;
        QTest::newRow("half to even down") << "12.5" << true << 12;
        QTest::newRow("half to even up") << "13.5" << true << 14;
        QTest::newRow("above half") << "12.51" << true << 13;
        QTest::newRow("below half") << "12.49" << true << 12;
        QTest::newRow("negative half") << "-2.5" << true << -2;
        QTest::newRow("fraction only") << ".6" << true << 1;
        QTest::newRow("letters") << "abc" << false << 0;
        QTest::newRow("empty") << "" << false << 0;
        QTest::newRow("blank") << "   " << false << 0;
        QTest::newRow("trailing letter") << "12a" << false << 0;
        QTest::newRow("inner blank") << "1 2" << false << 0;
        QTest::newRow("sign alone") << "-" << false << 0;
        QTest::newRow("point alone") << "." << false << 0;
    }

    void wholeNumber() {
        QFETCH(QString, text);
        QFETCH(bool, isNumber);
        QFETCH(int, value);
        const auto n = readWholeNumber(text.toStdString());
        QCOMPARE(n.has_value(), isNumber);
        if (isNumber) QCOMPARE(*n, value);
    }

    void shortRange() {
        QCOMPARE(readShortNumber("32767").value_or(0), 32767);
        QCOMPARE(readShortNumber("-32768").value_or(0), -32768);
        QVERIFY(!readShortNumber("32768"));
        QVERIFY(!readShortNumber("99999999999999999999999"));
    }
};

QTEST_APPLESS_MAIN(TestIniFile)
#include "tst_inifile.moc"
