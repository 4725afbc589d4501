/*
 * Fills a temporary folder with fixed state files on construction, then reads them back one by
 * name, all together as a map, or as one recipe's line. The static builders give the exact bytes
 * written, so tests can compare against them directly.
 */
#include "tests/sim/StateFixture.h"

#include <QDir>
#include <QFile>

QByteArray readWholeFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.readAll();
}

bool writeWholeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

StateFixture::StateFixture() {
    for (int n = 1; n <= 9; ++n) {
        writeWholeFile(m_dir.filePath(QStringLiteral("section-%1.dat").arg(n)), section(n));
    }
    writeWholeFile(m_dir.filePath(QStringLiteral("recipes.tsv")), recipesText());
    writeWholeFile(m_dir.filePath(QStringLiteral("mixlog.txt")), mixLogText());
}

QByteArray StateFixture::section(int n) {
    switch (n) {
        case 1:
            return "ALPHA\r\nBETA\r\n";
        case 2:
            return {};
        case 3:
            return "Line one\r\nLine two\r\n";
        default:
            // For example, n = 4 gives "S4\r\n".
            return "S" + QByteArray::number(n) + "\r\n";
    }
}

QByteArray StateFixture::recipesText() {
    // The empty field between tabs gives recipe 2 an empty first value, and the bare "7" gives
    // recipe 7 none; the loop appends recipe 120's fifty values.
    QByteArray text = "1\t10\t20\t30\n2\t\t5\n7\n12\t100.5\t45\t6.5\t1500\t0.45\t2\tX\n120";
    for (int p = 1; p <= 50; ++p) {
        text += "\tv" + QByteArray::number(p);
    }
    return text + "\n";
}

QByteArray StateFixture::mixLogText() {
    return "12, 1001\nline a\nline b\n";
}

QByteArray StateFixture::file(const QString& name) const {
    return readWholeFile(m_dir.filePath(name));
}

QMap<QString, QByteArray> StateFixture::snapshot() const {
    QMap<QString, QByteArray> files;
    // Hidden adds dot files, and Files leaves out folders, including "." and "..".
    const QStringList names = QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden);
    for (const QString& name : names) {
        files.insert(name, file(name));
    }
    return files;
}

QByteArray StateFixture::recipeLine(int r) const {
    const QByteArray prefix = QByteArray::number(r) + "\t";
    const QList<QByteArray> lines = file(QStringLiteral("recipes.tsv")).split('\n');
    for (const QByteArray& line : lines) {
        // The tab in the prefix keeps recipe 1 from matching "12" or "120", and the exact
        // comparison catches a recipe with no values such as "7".
        if (line.startsWith(prefix) || line == QByteArray::number(r)) {
            return line;
        }
    }
    return {};
}
