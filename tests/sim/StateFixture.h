#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QTemporaryDir>

// A state folder with small, known content, so answers can be written out in
// full in the tests:
//   section 1 "ALPHA\r\nBETA\r\n", section 2 empty, section 3 two lines,
//   section n (4..9) "S<n>\r\n";
//   recipe 1: 10 20 30; recipe 2: "" 5; recipe 7: no values;
//   recipe 12: 100.5 45 6.5 1500 0.45 2 X; recipe 120: v1..v50;
//   every other recipe absent (so it holds no values);
//   mix log "H1, H2", "line a", "line b".
class StateFixture {
public:
    StateFixture();

    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }

    QByteArray file(const QString& name) const;
    // Every file in the folder by name.
    QMap<QString, QByteArray> snapshot() const;
    // recipes.tsv's line for recipe r, without its LF; empty if there is none.
    QByteArray recipeLine(int r) const;

    static QByteArray section(int n);
    static QByteArray recipesText();
    static QByteArray mixLogText();

private:
    QTemporaryDir m_dir;
};

// Reads a whole file; empty if it cannot be read.
QByteArray readWholeFile(const QString& path);
// Creates or empties the file and writes the bytes; false if any of that failed.
bool writeWholeFile(const QString& path, const QByteArray& bytes);
