// The backup folder chooser: "New Folder", the drive list, and the folder list's
// double-click against a single click. Every folder lives in the bench's temporary folder;
// the root rule of the new folder's path is checked on the path alone.
#include "app/DirList.h"
#include "app/DriveList.h"
#include "app/FolderName.h"
#include "tests/app/WindowBench.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

namespace fs = std::filesystem;

namespace {

// Collects the text of every row from top to bottom, so one QCOMPARE can check the whole order the
// list shows.
QStringList entries(const QListWidget* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

// Returns the last exact match, which is the lowest such row in the folder list, or nullptr when
// no row has that text, so callers can QVERIFY the result before using it.
QListWidgetItem* entry(QListWidget* list, const QString& name) {
    const auto found = list->findItems(name, Qt::MatchExactly);
    return found.isEmpty() ? nullptr : found.back();
}

// Double-clicks the centre of the row's on-screen rectangle, so the list reacts as it would to a
// user. The failure message names the entry that was not found.
void openEntry(QListWidget* list, const QString& name) {
    QListWidgetItem* item = entry(list, name);
    QVERIFY2(item, qPrintable(name));
    WindowBench::doubleClick(list->viewport(), list->visualItemRect(item).center());
}

// Both steps are needed. setCurrentIndex changes the shown drive but does not emit activated, and
// activated is the signal for a pick made by the user.
void pickDrive(QComboBox* drives, int index) {
    drives->setCurrentIndex(index);
    emit drives->activated(index);  // what a pick in the drop-down list sends
}

}  // namespace

// Each slot that needs a window builds its own WindowBench, so no folder made, drive list or
// chosen folder carries over from one test to the next.
class TestAppFolders : public QObject {
    Q_OBJECT

private slots:
    // Rows are per platform. On non-Windows builds, "/" with "Jobs" gives "/Jobs", so the root's
    // separator is not doubled. A name starting with "/" is appended as typed, which gives
    // "/srv//etc" rather than "/etc".
    void newFolderPath_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("path");
#ifdef _WIN32
        QTest::newRow("drive root") << "C:\\"
                                    << "Jobs"
                                    << "C:\\Jobs";
        QTest::newRow("folder") << "C:\\Data"
                                << "Jobs"
                                << "C:\\Data\\Jobs";
#else
        QTest::newRow("root") << "/"
                              << "Jobs"
                              << "/Jobs";
        QTest::newRow("folder") << "/srv/data"
                                << "Jobs"
                                << "/srv/data/Jobs";
        QTest::newRow("name kept as typed") << "/srv"
                                            << " Site A "
                                            << "/srv/ Site A ";
        QTest::newRow("two names") << "/srv"
                                   << "a/b"
                                   << "/srv/a/b";
        // A name that looks absolute still lands inside the backup folder.
        QTest::newRow("absolute-looking name") << "/srv"
                                               << "/etc"
                                               << "/srv//etc";
#endif
    }

    // Checks only the path arithmetic, from text to path, joined, and back to text. No folder is
    // created and no window is built.
    void newFolderPath() {
        QFETCH(QString, folder);
        QFETCH(QString, name);
        QFETCH(QString, path);
        QCOMPARE(textFromPath(::newFolderPath(pathFromText(folder), name)), path);
    }

    // "exists already" and "parent missing" expect the same message, so these rows check only that
    // nothing is created. "Old/New" shows that a name holding a separator makes one new level when
    // its parent is already there.
    void newFolder_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("existing");  // folders made under work/ first
        QTest::addColumn<QString>("message");       // empty: created
        QTest::addColumn<QString>("created");       // under work/, when created
        QTest::newRow("a new name") << "Jobs" << QStringList() << QString() << "Jobs";
        QTest::newRow("blanks kept") << " Site A " << QStringList() << QString() << " Site A ";
        QTest::newRow("empty name")
            << "" << QStringList() << "Please enter a directory name in the box provided"
            << QString();
        QTest::newRow("exists already")
            << "Old" << QStringList{"Old"} << "Error creating directory. Please check" << QString();
        QTest::newRow("parent missing") << "nothere/child" << QStringList()
                                        << "Error creating directory. Please check" << QString();
        QTest::newRow("inside an existing folder")
            << "Old/New" << QStringList{"Old"} << QString() << "Old/New";
    }

    void newFolder() {
        QFETCH(QString, name);
        QFETCH(QStringList, existing);
        QFETCH(QString, message);
        QFETCH(QString, created);
        WindowBench bench({1});
        // The pause is shortened to 100 ms so that the 150 ms wait in the failure branch outlasts
        // it.
        bench.options.timing.newFolderPause = std::chrono::milliseconds(100);
        for (const QString& folder : existing)
            QDir(bench.dir.path()).mkpath(QStringLiteral("work/") + folder);
        FrmMain& w = bench.start();
        // Messages shown while the window started are dropped, so texts() then holds only what
        // this click brought up.
        bench.dialogs.shown.clear();
        auto* list = bench.find<DirList>("DirBackup");
        bench.find<QLineEdit>("TextNewDir")->setText(name);
        bench.find<QPushButton>("CmdNewDir")->click();

        const fs::path work = bench.path("work");
        if (!message.isEmpty()) {
            QCOMPARE(bench.dialogs.texts(), QStringList{message});
            QCOMPARE(bench.dialogs.shown.front().message.icon, QMessageBox::NoIcon);
            QCOMPARE(bench.dialogs.shown.front().message.buttons,
                     QMessageBox::StandardButtons(QMessageBox::Ok));
            // Waits past the 100 ms pause, so a failed create that still moved the folder or the
            // list afterwards would show in the checks below.
            QTest::qWait(150);
            QCOMPARE(w.backupFolder(), work);
            QCOMPARE(list->path(), work);
            // Covers the "nothere/child" row: a failed create leaves no part of the path behind.
            QVERIFY(!fs::exists(work / "nothere"));
            return;
        }
        // `created` is text relative to work/ and may hold a "/" (as "Old/New" does), so it is
        // appended as one path.
        const fs::path made = work / created.toStdString();
        // The folder already exists when the click returns; only the move of the list waits for
        // the pause.
        QVERIFY(fs::is_directory(made));
        // The list moves only after its pause, the window live meanwhile.
        QCOMPARE(w.backupFolder(), work);
        // Polls until the pause has run out and the list has moved.
        QTRY_COMPARE(w.backupFolder(), made);
        QCOMPARE(list->path(), made);
        QVERIFY(bench.dialogs.shown.empty());
        QCOMPARE(bench.find<QLineEdit>("TextNewDir")->text(), name);  // never cleared
    }

    // The name box keeps "Jobs" and the first click made work/Jobs the backup folder. The second
    // click therefore nests the same name one level deeper instead of reporting that it exists.
    void secondClickCreatesInsideTheFirst() {
        WindowBench bench({1});
        // A 10 ms pause keeps the QTRY waits short.
        bench.options.timing.newFolderPause = std::chrono::milliseconds(10);
        FrmMain& w = bench.start();
        bench.find<QLineEdit>("TextNewDir")->setText(QStringLiteral("Jobs"));
        auto* button = bench.find<QPushButton>("CmdNewDir");
        button->click();
        QTRY_COMPARE(w.backupFolder(), bench.path("work") / "Jobs");
        button->click();
        QTRY_COMPARE(w.backupFolder(), bench.path("work") / "Jobs" / "Jobs");
        QVERIFY(fs::is_directory(bench.path("work") / "Jobs" / "Jobs"));
    }

    // A click on "sub" makes it the backup folder while the list still has its parent open:
    // the new folder goes inside "sub", where the line under the list says the backup goes.
    void newFolderInsideTheHighlightedFolder() {
        WindowBench bench({1});
        bench.options.timing.newFolderPause = std::chrono::milliseconds(10);
        QDir(bench.dir.path()).mkpath(QStringLiteral("work/sub"));
        FrmMain& w = bench.start();
        auto* list = bench.find<DirList>("DirBackup");
        QListWidgetItem* sub = entry(list, "sub");
        QVERIFY(sub);
        // A single click selects without opening. The backup folder changes while the list itself
        // stays at work, which is the split this test depends on.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(sub).center());
        QCOMPARE(w.backupFolder(), bench.path("work") / "sub");
        QCOMPARE(list->path(), bench.path("work"));
        bench.find<QLineEdit>("TextNewDir")->setText(QStringLiteral("2027"));
        bench.find<QPushButton>("CmdNewDir")->click();
        // The new folder must not also appear beside "sub" in the folder the list shows.
        QVERIFY(fs::is_directory(bench.path("work") / "sub" / "2027"));
        QVERIFY(!fs::exists(bench.path("work") / "2027"));
        QTRY_COMPARE(w.backupFolder(), bench.path("work") / "sub" / "2027");
        QCOMPARE(list->path(), bench.path("work") / "sub" / "2027");
    }

    void folderListShowsTheWayAndTheSubfolders() {
        WindowBench bench({1});
        for (const char* name : {"work/beta", "work/Alpha", "work/.hidden", "work/gamma/deep"})
            QDir(bench.dir.path()).mkpath(QLatin1String(name));
        bench.start();
        auto* list = bench.find<DirList>("DirBackup");
        QStringList expected;
        // Built from the root, then each part of the temporary folder's own path, so the
        // expectation holds wherever that folder lives. After "work" come its subfolders: "Alpha"
        // before "beta" regardless of case, ".hidden" left out, and "gamma" without its "deep"
        // child, since only one level below the current folder is listed.
        expected << "/";
        for (const fs::path& part : fs::path(bench.dir.path().toStdString()).relative_path())
            expected << QString::fromStdString(part.string());
        expected << "work"
                 << "Alpha"
                 << "beta"
                 << "gamma";
        QCOMPARE(entries(list), expected);
        // The current folder is the highlighted entry, its subfolders one step deeper.
        QCOMPARE(list->currentItem()->text(), QStringLiteral("work"));
        // Levels are relative: "/" sits at 0 and each subfolder one deeper than "work", wherever
        // the temporary folder is.
        const int workLevel = entry(list, "work")->data(DirList::kLevelRole).toInt();
        QCOMPARE(entry(list, "Alpha")->data(DirList::kLevelRole).toInt(), workLevel + 1);
        QCOMPARE(entry(list, "/")->data(DirList::kLevelRole).toInt(), 0);
    }

    void singleClickChoosesTheHighlightedFolder() {
        WindowBench bench({1});
        QDir(bench.dir.path()).mkpath(QStringLiteral("work/Site"));
        FrmMain& w = bench.start();
        auto* list = bench.find<DirList>("DirBackup");
        auto* line = bench.find<QLabel>("LblBackupFolder");
        // The tooltip carries the full path, and the test compares it before and after the click.
        QCOMPARE(line->toolTip(), QStringLiteral("Backup folder: ") + bench.dir.path() + "/work");
        QListWidgetItem* site = entry(list, "Site");
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(site).center());
        QCOMPARE(list->currentItem(), site);
        // The highlighted folder is the one used, and the line under the list says so.
        QCOMPARE(w.backupFolder(), bench.path("work") / "Site");
        QCOMPARE(line->toolTip(),
                 QStringLiteral("Backup folder: ") + bench.dir.path() + "/work/Site");
        // The arrow keys move it as a click does.
        QTest::keyClick(list, Qt::Key_Up);
        QCOMPARE(w.backupFolder(), bench.path("work"));
        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(w.backupFolder(), bench.path("work") / "Site");

        // A double-click on the folder already chosen opens it, and the backup folder stays the
        // same.
        openEntry(list, "Site");
        QCOMPARE(w.backupFolder(), bench.path("work") / "Site");
        // Up the way again: a double-click on an entry above.
        openEntry(list, "work");
        QCOMPARE(w.backupFolder(), bench.path("work"));
    }

    // The second drive's path is never created, so opening it has to fail.
    void driveThatCannotBeOpened() {
        WindowBench bench({1});
        const fs::path gone = bench.path("no-medium");
        // The drive list is the bench's temporary folder plus the path that does not exist.
        bench.options.drives = [&] {
            return std::vector<fs::path>{bench.dir.path().toStdString(), gone};
        };
        FrmMain& w = bench.start();
        auto* drives = bench.find<QComboBox>("Drive1");
        QCOMPARE(drives->currentIndex(), 0);  // the working folder's drive
        pickDrive(drives, 1);
        QCOMPARE(bench.dialogs.texts(), QStringList{"Invalid Directory - please select another"});
        QCOMPARE(bench.dialogs.shown.front().message.icon, QMessageBox::NoIcon);
        // Back to the folder before; the drive list keeps showing the drive that failed.
        QCOMPARE(w.backupFolder(), bench.path("work"));
        QCOMPARE(bench.find<DirList>("DirBackup")->path(), bench.path("work"));
        // The combo box is not moved back; only the folder and the list are.
        QCOMPARE(drives->currentText(), QString::fromStdString(gone.string()));
    }

    void driveGoesToItsCurrentFolder() {
        // Two "drives" side by side: picking one goes back to where the user last was on it,
        // which need not be its root; a drive not visited yet opens at its root.
        WindowBench bench({1});
        for (const char* name : {"A/sub", "B/x"})
            QDir(bench.dir.path()).mkpath(QLatin1String(name));
        const fs::path a = bench.path("A");
        const fs::path b = bench.path("B");
        bench.options.drives = [&] { return std::vector<fs::path>{a, b}; };
        // Starting in A/sub makes A the current drive (index 0) and records A/sub as the folder
        // last visited on it.
        bench.options.workingFolder = a / "sub";
        FrmMain& w = bench.start();
        auto* drives = bench.find<QComboBox>("Drive1");
        QCOMPARE(drives->currentIndex(), 0);
        // B has not been visited, so it opens at its root.
        pickDrive(drives, 1);
        QCOMPARE(w.backupFolder(), b);
        openEntry(bench.find<DirList>("DirBackup"), "x");
        QCOMPARE(w.backupFolder(), b / "x");
        pickDrive(drives, 0);
        // Returning to A restores A/sub, not A's root.
        QCOMPARE(w.backupFolder(), a / "sub");
        pickDrive(drives, 1);
        QCOMPARE(w.backupFolder(), b / "x");
        QVERIFY(bench.dialogs.shown.empty());
    }

#ifndef _WIN32
    // Matching goes by whole path elements. "/media/usbstick" does not fall under "/media/usb" and
    // drops to "/". "/media/usb2" picks the drive of exactly that path over its shorter neighbour.
    void driveOfAFolder() {
        DriveList drives([] { return std::vector<fs::path>{"/", "/media/usb", "/media/usb2"}; });
        QCOMPARE(drives.driveOf("/media/usb/jobs"), fs::path("/media/usb"));
        QCOMPARE(drives.driveOf("/media/usb2"), fs::path("/media/usb2"));
        QCOMPARE(drives.driveOf("/media/usbstick"), fs::path("/"));
        QCOMPARE(drives.driveOf("/home/op"), fs::path("/"));
    }
#endif
};

QTEST_MAIN(TestAppFolders)
#include "tst_app_folders.moc"
