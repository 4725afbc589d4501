// The state folder: its file formats and the samples a fresh folder gets.

#include "sim/ControllerState.h"
#include "sim/StateFolder.h"
#include "tests/sim/StateFixture.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <cctype>
#include <optional>

namespace ks = korvane::sim;

namespace {

// Each call makes its own StateFolder over dir, so a second call reads back what the first one
// wrote; seed and mixLogBytes only shape the sample files it creates.
std::optional<ks::ControllerState> load(const QString& dir, quint64 seed = 1,
                                        std::optional<std::size_t> mixLogBytes = {}) {
    ks::StateFolder folder(dir.toStdString());
    return folder.loadOrCreate({seed, mixLogBytes}, nullptr);
}

// recipes.tsv read by the test itself: values per recipe, in file order.
QList<QList<QByteArray>> recipesInFile(const QString& dir) {
    QList<QList<QByteArray>> recipes;
    QByteArray text = readWholeFile(dir + "/recipes.tsv");
    if (text.endsWith('\n')) {
        // The final LF is chopped so that split does not produce an empty last line, which would
        // fail the numbering check.
        text.chop(1);
    }
    for (const QByteArray& line : text.split('\n')) {
        QList<QByteArray> fields = line.split('\t');
        // Lines must be numbered 1, 2, 3 in order; the first wrong number returns an empty list,
        // which the later size checks of 199 reject.
        if (fields.takeFirst() != QByteArray::number(recipes.size() + 1)) {
            return {};  // out of order or numbered wrongly
        }
        recipes.append(fields);
    }
    return recipes;
}

QStringList toStrings(const std::vector<std::string>& values) {
    QStringList list;
    for (const std::string& value : values) {
        list.append(QString::fromStdString(value));
    }
    return list;
}

}  // namespace

class SimStateTest : public QObject {
    Q_OBJECT

private slots:
    void emptyFolderGetsSamples();
    void sampleRecipes();
    void sampleMixLog_data();
    void sampleMixLog();
    void existingFileKept_data();
    void existingFileKept();
    void recipesFileRead_data();
    void recipesFileRead();
};

void SimStateTest::emptyFolderGetsSamples() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const auto state = load(dir.path());
    QVERIFY(state);

    QStringList expectedFiles{"mixlog.txt", "recipes.tsv"};
    for (int n = 1; n <= 9; ++n) {
        expectedFiles.append(QStringLiteral("section-%1.dat").arg(n));
    }
    expectedFiles.sort();
    // Hidden files are listed too, so any hidden leftover in the folder fails the comparison.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name), expectedFiles);

    const QRegularExpression printable(QStringLiteral("^[\\x20-\\x7e]+$"));
    for (int n = 1; n <= 9; ++n) {
        const QByteArray bytes =
            readWholeFile(dir.filePath(QStringLiteral("section-%1.dat").arg(n)));
        QVERIFY2(bytes.size() > 100, qPrintable(QString::number(n)));
        QVERIFY(bytes.endsWith("\r\n"));
        // Counting LF and CR each against CR LF pairs shows that no bare CR or bare LF occurs.
        QCOMPARE(bytes.count('\n'), bytes.count("\r\n"));
        QCOMPARE(bytes.count('\r'), bytes.count("\r\n"));
        // chopped(2) drops the final CR LF, so splitting on LF leaves each line with its CR, which
        // chopped(1) removes before the printable check.
        for (const QByteArray& line : bytes.chopped(2).split('\n')) {
            QVERIFY2(printable.match(QString::fromLatin1(line.chopped(1))).hasMatch(),
                     line.constData());
        }
        QCOMPARE(QByteArray::fromStdString(state->sections[static_cast<std::size_t>(n - 1)]),
                 bytes);
    }

    // What was written is what a later run reads back.
    const auto reloaded = load(dir.path(), 99, 10);
    QVERIFY(reloaded);
    QVERIFY(reloaded->sections == state->sections);
    QVERIFY(reloaded->recipes == state->recipes);
    QVERIFY(reloaded->mixLog == state->mixLog);
}

void SimStateTest::sampleRecipes() {
    QTemporaryDir seed1, seed2, seed1Again;
    QVERIFY(load(seed1.path(), 1));
    QVERIFY(load(seed2.path(), 2));
    QVERIFY(load(seed1Again.path(), 1));
    const auto recipes1 = recipesInFile(seed1.path());
    const auto recipes2 = recipesInFile(seed2.path());
    QCOMPARE(recipes1.size(), 199);
    QCOMPARE(recipes2.size(), 199);
    // The same seed in a new folder must give a byte-identical recipes.tsv.
    QCOMPARE(readWholeFile(seed1Again.path() + "/recipes.tsv"),
             readWholeFile(seed1.path() + "/recipes.tsv"));

    int typicalLength = 0;
    int withFifty = 0;
    int values = 0;
    int emptyValues = 0;
    int differing = 0;
    const QRegularExpression decimal(QStringLiteral("^(0|[1-9][0-9]*)(\\.[0-9]+)?$"));
    for (int i = 0; i < 199; ++i) {
        const auto& a = recipes1[i];
        const auto& b = recipes2[i];
        // The number of values per recipe matches between seeds; only the values themselves may
        // differ.
        QCOMPARE(a.size(), b.size());  // the shape does not depend on the seed
        QVERIFY(a.size() <= 50);
        withFifty += a.size() == 50;
        typicalLength += a.size() >= 10 && a.size() <= 30;
        for (int p = 0; p < a.size(); ++p) {
            ++values;
            differing += a[p] != b[p];
            for (const QByteArray& value : {a[p], b[p]}) {
                if (value.isEmpty()) {
                    ++emptyValues;
                } else {
                    QVERIFY2(decimal.match(QString::fromLatin1(value)).hasMatch(),
                             value.constData());
                }
            }
        }
    }
    // Recipe 7 sits at index 6 and has no values at all.
    QCOMPARE(recipes1[6].size(), 0);  // recipe 7
    QCOMPARE(withFifty, 1);
    QVERIFY2(typicalLength >= 150, qPrintable(QString::number(typicalLength)));
    QVERIFY(values > 199 * 10);
    // emptyValues counts the values of both seeds while values counts positions once: with 4000
    // positions, fewer than 400 may be empty across the 8000 values.
    QVERIFY2(emptyValues < values / 10, qPrintable(QString::number(emptyValues)));
    // More than two thirds of positions must differ between seed 1 and seed 2, so the seed really
    // drives the values.
    QVERIFY2(differing > values * 2 / 3, qPrintable(QString::number(differing)));
}

void SimStateTest::sampleMixLog_data() {
    QTest::addColumn<int>("bytes");  // 0: the default length
    QTest::newRow("default") << 0;
    QTest::newRow("2000 bytes") << 2000;
    QTest::newRow("20000 bytes") << 20000;
    QTest::newRow("300000 bytes") << 300000;
}

void SimStateTest::sampleMixLog() {
    QFETCH(int, bytes);
    QTemporaryDir dir;
    std::optional<std::size_t> size;
    // A bytes value of 0 leaves size unset, so the folder's default length applies.
    if (bytes > 0) {
        size = static_cast<std::size_t>(bytes);
    }
    QVERIFY(load(dir.path(), 5, size));
    const QByteArray text = readWholeFile(dir.filePath("mixlog.txt"));
    QVERIFY(text.endsWith('\n'));
    QVERIFY(!text.contains('\r'));
    const QList<QByteArray> lines = text.chopped(1).split('\n');
    // The controller sends batch lines only, from the first line on: no column heading,
    // which the downloading program writes above them itself.
    QVERIFY2(!lines.first().isEmpty() && std::isdigit(static_cast<unsigned char>(lines.first()[0])),
             lines.first());
    // The second field of the first line, trimmed, is the first batch number, 1001.
    QCOMPARE(lines.first().split(',').value(1).trimmed(), QByteArray("1001"));
    if (bytes > 0) {
        // A given size is an upper bound filled to within 300 bytes: for 2000, the file must be
        // 1701 to 2000 bytes long.
        QVERIFY2(text.size() <= bytes && text.size() > bytes - 300,
                 qPrintable(QString::number(text.size())));
    } else {
        QVERIFY(lines.size() > 20 && lines.size() < 500);
    }

    const QRegularExpression time(QStringLiteral("^([01][0-9]|2[0-3]):[0-5][0-9]:[0-5][0-9]$"));
    const QRegularExpression date(
        QStringLiteral("^(0[1-9]|[12][0-9]|3[01])/(0[1-9]|1[0-2])/[0-9]{2}$"));
    int lastBatch = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QList<QByteArray> fields = lines[i].split(',');
        // Every line has 24 comma-separated fields; fields 22 and 23 are checked below as a
        // 24-hour time and a day/month/two-digit-year date.
        QCOMPARE(fields.size(), 24);
        const int recipe = fields[0].toInt();
        QVERIFY(recipe >= 1 && recipe <= 199);
        const int batch = fields[1].trimmed().toInt();
        // Batch numbers must rise strictly from line to line.
        QVERIFY(batch > lastBatch);
        lastBatch = batch;
        QVERIFY2(time.match(QString::fromLatin1(fields[22].trimmed())).hasMatch(), lines[i]);
        QVERIFY2(date.match(QString::fromLatin1(fields[23].trimmed())).hasMatch(), lines[i]);
    }
}

void SimStateTest::existingFileKept_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    // The length 8 is given explicitly so the leading zero byte is kept rather than ending the
    // string at the NUL.
    QTest::newRow("section") << "section-4.dat" << QByteArray("\x00\xffmine\r\n", 8);
    QTest::newRow("empty section") << "section-9.dat" << QByteArray();
    QTest::newRow("recipes") << "recipes.tsv" << QByteArray("5\ta\tb\n");
    QTest::newRow("mix log") << "mixlog.txt" << QByteArray("x\ny\n");
}

// Only missing files get samples; one that is there is read, never replaced.
void SimStateTest::existingFileKept() {
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    {
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    const auto state = load(dir.path());
    QVERIFY(state);
    QCOMPARE(readWholeFile(dir.filePath(name)), content);
    const QStringList files = QDir(dir.path()).entryList(QDir::Files);
    // 11 files: the one written here plus the ten samples created for the missing ones.
    QCOMPARE(files.size(), 11);
    for (const QString& other : files) {
        if (other != name) {
            QVERIFY2(!readWholeFile(dir.filePath(other)).isEmpty(), qPrintable(other));
        }
    }

    if (name == "section-4.dat") {
        QCOMPARE(QByteArray::fromStdString(state->sections[3]), content);
    } else if (name == "section-9.dat") {
        // An existing empty file is read as an empty section and is not filled with a sample.
        QVERIFY(state->sections[8].empty());
    } else if (name == "recipes.tsv") {
        // The line "5\ta\tb" fills recipe 5, at index 4, with a and b; recipe 1 is absent from the
        // file and has no values.
        QCOMPARE(toStrings(state->recipes[4]), (QStringList{"a", "b"}));
        QVERIFY(state->recipes[0].empty());
    } else {
        QCOMPARE(toStrings(state->mixLog), (QStringList{"x", "y"}));
    }
}

void SimStateTest::recipesFileRead_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("recipe");
    QTest::addColumn<QStringList>("values");

    QTest::newRow("values") << QByteArray("3\ta\tb\n") << 3 << QStringList{"a", "b"};
    QTest::newRow("empty values kept") << QByteArray("3\t\t\t\n") << 3 << QStringList{"", "", ""};
    QTest::newRow("one empty value") << QByteArray("3\t\n") << 3 << QStringList{""};
    QTest::newRow("no values") << QByteArray("3\n") << 3 << QStringList{};
    // The last line lacks its LF and is still read.
    QTest::newRow("no final LF") << QByteArray("1\tx\n3\ta") << 3 << QStringList{"a"};
    // The CR of a CR LF line end is not kept as part of the last value.
    QTest::newRow("CR LF lines") << QByteArray("3\ta\r\n4\tb\r\n") << 3 << QStringList{"a"};
    QTest::newRow("spaces kept") << QByteArray("3\t a b \n") << 3 << QStringList{" a b "};
    QTest::newRow("recipe 199") << QByteArray("199\tlast\n") << 199 << QStringList{"last"};
    // Each junk line is skipped: text in place of a number, a blank line, 0, 200 (above 199), a
    // negative number and "3x"; only "3\tb" counts.
    QTest::newRow("junk lines skipped")
        << QByteArray("x\ta\n\n0\tzero\n200\tbig\n-3\tneg\n3x\tc\n3\tb\n") << 3 << QStringList{"b"};
    QTest::newRow("absent recipe") << QByteArray("1\ta\n") << 5 << QStringList{};
    QStringList fifty;
    QByteArray line = "3";
    // Builds recipe 3 with 55 values; only the first 50 are expected to be kept.
    for (int p = 1; p <= 55; ++p) {
        line += "\t" + QByteArray::number(p);
        if (p <= 50) {
            fifty.append(QString::number(p));
        }
    }
    QTest::newRow("past 50 dropped") << line + "\n" << 3 << fifty;
}

void SimStateTest::recipesFileRead() {
    QFETCH(QByteArray, text);
    QFETCH(int, recipe);
    QFETCH(QStringList, values);
    ks::ControllerState state;
    // Every recipe starts as {"stale"}, so the test shows parseRecipes resets all 199: an absent
    // recipe comes back empty, not stale.
    state.recipes.assign(199, {"stale"});
    ks::StateFolder::parseRecipes(text.toStdString(), state);
    QCOMPARE(state.recipes.size(), std::size_t(199));
    QCOMPARE(toStrings(state.recipes[static_cast<std::size_t>(recipe - 1)]), values);

    // Written out again, the values read back unchanged.
    ks::ControllerState again;
    // A round trip through formatRecipes and parseRecipes must reproduce every recipe exactly,
    // empty values and spaces included.
    ks::StateFolder::parseRecipes(ks::StateFolder::formatRecipes(state), again);
    QVERIFY(again.recipes == state.recipes);
}

QTEST_GUILESS_MAIN(SimStateTest)
#include "SimStateTest.moc"
