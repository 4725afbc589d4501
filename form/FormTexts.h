#pragma once

#include <string>

// Every text the main window shows of its own, exactly as the user sees it, for every view
// (UTF-8). The transfers' status texts live in report/Texts.h, the port's in
// port/PortTexts.h.
namespace formtexts {

inline constexpr char kVersionLabel[] = "QT4815 V1.1";
inline constexpr char kInitialCaption[] = "Korvane Utility";
inline std::string caption() {
    return std::string("Korvane Utility (") + kVersionLabel + ")";
}
// Behind the caption while Options -> Fast transfers is on.
inline constexpr char kFastCaptionTail[] = " - fast transfers";
// The program's title, on every message box.
inline constexpr char kMessageCaption[] = "KorvaneUtility";

// Menus
inline constexpr char kComPortMenu[] = "Com Port";
inline std::string comItem(int port) {
    return "Com " + std::to_string(port);
}
inline constexpr char kOptionsMenu[] = "Options";
inline constexpr char kFastTransfers[] = "Fast transfers";
// What "Fast transfers" does, shown as its tooltip (the window has no status bar).
inline constexpr char kFastTransfersTip[] =
    "Take each answer of the Korvane as soon as it is complete instead of after the fixed "
    "wait (Full and recipe backups, recipe restore). A run whose answers cannot all be "
    "trusted is made again at the normal pace. Turn it off if transfers often run twice.";
inline constexpr char kHelpMenu[] = "Help";
// The History dialog: its menu item, its caption and buttons, and its list's columns.
inline constexpr char kHistoryItem[] = "History\xE2\x80\xA6";
inline constexpr char kHistoryCaption[] = "History";
// The details box: the whole status, opened by a click on the status line.
inline constexpr char kStatusDetailsCaption[] = "Status";
inline constexpr char kCopy[] = "Copy";
inline constexpr char kClose[] = "Close";
inline constexpr char kShowDifferences[] = "Show differences";
inline constexpr char kCompareVersion[] = "Compare with controller";
inline constexpr char kRestoreVersion[] = "Restore this version\xE2\x80\xA6";
inline constexpr char kHistoryNameColumn[] = "Set";
inline constexpr char kHistoryTimeColumn[] = "Made";
inline constexpr char kHistoryChangeColumn[] = "Changed";
inline constexpr char kNoHistory[] = "There is no backup in this folder.";
// "Show differences" on a set with no other set to compare it with.
inline constexpr char kNothingToCompare[] =
    "There is nothing to compare this set with: the folder keeps no earlier version of it.";
inline constexpr char kCompareItem[] = "Compare with backup\u2026";
// The folders stopped and failed backups leave, tidied away (IncompleteBackups.h).
inline constexpr char kTidyItem[] = "Tidy incomplete backups\u2026";
inline constexpr char kTidyCaption[] = "Tidy incomplete backups";
inline constexpr char kTidyPrompt[] =
    "Tick the incomplete backups to move to the trash (or the Recycle Bin). The backup itself "
    "and History are never touched.";
inline constexpr char kTidyNameColumn[] = "Folder";
inline constexpr char kTidySectionsColumn[] = "Sections";
inline constexpr char kTidyMadeColumn[] = "Made";
inline constexpr char kNoIncompleteBackups[] = "There is no incomplete backup in this folder.";
// Cancel on the recipe-number panel when it was opened to compare.
inline constexpr char kCompareCancelled[] = "Compare cancelled";
inline constexpr char kNoComPort[] = "No Com Port found - please check";

// Tab "Backup/Restore"
inline constexpr char kTabBackup[] = "Backup/Restore";
inline constexpr char kTabMixLog[] = "Mix Log";
inline constexpr char kOptionFull[] = "Full";
inline constexpr char kOptionRecipe[] = "Recipes";
inline constexpr char kLabel5[] =
    "Select a backup/restore directory by double-clicking an entry in the list box below:";
inline constexpr char kNewFolder[] = "New Folder";
inline constexpr char kBackUp[] = "Back-Up";
inline constexpr char kRestore[] = "Restore";
inline constexpr char kStop[] = "Stop";
// The line under the folder list: where a transfer started now reads and writes.
inline std::string backupFolderLine(const std::string& folder) {
    return "Backup folder: " + folder;
}

// The instruction panels; the access codes come from config.ini.
inline std::string label2(const std::string& code) {
    return "1. On the Korvane log into the operator panel using the code " + code;
}
inline constexpr char kLabel3[] = "2. From Main Menu select: Backup/restore.";
inline constexpr char kLabel4[] =
    "The screen will display \"Backup/restore\" and can only be reset by switching off power "
    "to the Korvane. Do not disconnect during operation!";
inline constexpr char kLabel9[] = "Please enter the maximum recipe number for Backup (1-199)";
inline constexpr char kLabel6[] =
    "e.g. entering 10 will mean recipes 1-10 will be backed up, 20 will backup recipes 1-20 "
    "etc.";
inline constexpr char kOk[] = "OK";
inline constexpr char kCancel[] = "Cancel";
inline std::string label7(const std::string& code) {
    return "On the Korvane log into the operator panel using the code " + code;
}
inline constexpr char kLabel1[] =
    "Note: Under the mixer control setup menu ensure that the parameter 'RS232 port usage' has "
    "been set to Remote Link and the parameter 'Recipe number source' has been set to RS232.";

// Tab "Mix Log"
inline constexpr char kFrame3[] = "Download Mix Log";
inline constexpr char kLabel8[] = "Log File:";
inline constexpr char kDownload[] = "Download";
inline constexpr char kMixLogDefaultName[] = "KorvaneMixLog";
inline constexpr char kMixLogFilter[] = "(*.txt)";
inline constexpr char kMixLogPattern[] = "*.txt";
inline constexpr char kViewBatches[] = "View batches\u2026";

// Folder chooser
inline constexpr char kEnterFolderName[] = "Please enter a directory name in the box provided";
inline constexpr char kCreateFolderFailed[] = "Error creating directory. Please check";
inline constexpr char kInvalidDirectory[] = "Invalid Directory - please select another";

// Help
inline constexpr char kHelpNotFound[] = "Help File could not be found";
inline constexpr char kHelpCaption[] = "Korvane Utility - Help";

// The port and the end of the program, where the window has to say something of its own.
// (A port that does not open is told in the words korvane uses too: port/PortTexts.h.)
inline std::string comLost(int port) {
    return "Com " + std::to_string(port) +
           " connection lost - check the cable, then choose the port again";
}
// The port at start-up and after a choice from the Com Port menu.
inline std::string comOpen(int port, const std::string& device) {
    return "Com " + std::to_string(port) + " open" + (device.empty() ? "" : " (" + device + ")");
}
// A question about overwriting files or the controller answered Cancel.
inline constexpr char kBackupCancelled[] = "Backup cancelled";
inline constexpr char kRestoreCancelled[] = "Restore cancelled";
// Behind the folder error when the folder cannot be written at all.
inline std::string folderReadOnly(const std::string& folder) {
    return folder + " is read-only";
}
// Behind "not found" when the window can say which file is missing.
inline std::string missingFile(const std::string& file) {
    return "missing: " + file;
}
// The line below the tabs once a Full restore that began sending has not ended well (stopped,
// cut, closed, killed), at every start meanwhile, until a Full restore ends well.
inline constexpr char kRestoreUnfinishedNotice[] =
    "The last restore did not finish - switch the Korvane off and on before the next transfer, "
    "then restore again";
// The Stop button during a Full restore.
inline constexpr char kStopRestoreNowQuestion[] =
    "A restore is still running. Stopping it leaves the section being sent incomplete in the "
    "Korvane, which must then be switched off and on before the next transfer.\nPress OK to "
    "stop it, or Cancel to let it finish";
// A port on a serial device server, chosen with "Network port…" in the Com Port menu.
inline constexpr char kNetworkPortItem[] = "Network port\u2026";
inline constexpr char kNetworkPortPrompt[] =
    "The port on the serial device server:\n"
    "  tcp://HOST:PORT (raw TCP), or\n"
    "  rfc2217://HOST:PORT (Telnet COM port control)";
inline std::string badNetworkAddress(const std::string& typed, const std::string& why) {
    return typed + " is no network port address: " + why;
}
// The network port at start-up and after it is chosen.
inline std::string networkOpen(const std::string& address) {
    return address + " open";
}
inline std::string networkLost(const std::string& address) {
    return address +
           " connection lost - check the network and the device server, then choose "
           "the port again";
}
// During a Full restore: a stop leaves the section being sent incomplete in the controller.
inline constexpr char kStopRestoreQuestion[] =
    "A restore is still running. Stopping it leaves the section being sent incomplete in the "
    "Korvane, which must then be switched off and on before the next transfer.\nPress OK to "
    "stop it and close the program, or Cancel to let it finish";
// Behind the restore question: when the backup was made (its newest file) and how long ago.
inline std::string backupMade(const std::string& when, long long minutesAgo) {
    std::string ago;
    if (minutesAgo < 0)
        ago = "in the future by this computer's clock";
    else if (minutesAgo < 60)
        ago = std::to_string(minutesAgo) + (minutesAgo == 1 ? " minute ago" : " minutes ago");
    else if (minutesAgo < 48 * 60)
        ago = std::to_string(minutesAgo / 60) + (minutesAgo / 60 == 1 ? " hour ago" : " hours ago");
    else
        ago = std::to_string(minutesAgo / (24 * 60)) + " days ago";
    return "\r\rThis backup was made " + when + " (" + ago + ").";
}
// Behind a backup's success that replaced a set: the version it went to under History.
inline std::string previousKeptIn(const std::string& version) {
    return "previous set kept in History/" + version;
}
// Behind the overwrite question: what happens to what the folder holds now.
inline constexpr char kKeptInHistory[] =
    "\r\rThe backup in this folder now will be kept in History, from where it can be restored.";
// What a backup that did not finish comes to, said first on its final status: how it ended and
// what it left of the one before ("Backup stopped - previous backup unchanged").
inline std::string backupConclusion(bool recipes, bool stopped, bool previousUnchanged) {
    std::string text = recipes ? "Recipe backup " : "Backup ";
    text += stopped ? "stopped" : "incomplete";
    text += " - ";
    if (recipes)
        text += previousUnchanged ? "Recipes.KVX unchanged" : "no recipe file written";
    else
        text += previousUnchanged ? "previous backup unchanged" : "no backup written";
    return text;
}
// A section read from the controller to be compared with its file, and once it has come.
inline std::string comparingSection(int n, bool done) {
    return (done ? "Compared section " : "Comparing section ") + std::to_string(n);
}
inline constexpr char kStopTransferQuestion[] =
    "A transfer is still running.\nPress OK to stop it and close the program, or Cancel to let "
    "it finish";

}  // namespace formtexts
