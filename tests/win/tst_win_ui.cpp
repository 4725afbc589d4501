// korvane-utility.exe under Wine, driven from this separate program through window messages,
// against korvane-sim on COM1 (tests/win/run-ui-test: Xvfb, openbox, the simulator and the
// folders named by the environment). The cases run in order on one window, as one visit of a
// technician: start-up, a Full backup, the restore question, Fast transfers, a recipe backup,
// the mix log, and closing during a transfer. "no port" runs on its own, before the simulator
// is there.
#include "form/BatchTexts.h"
#include "form/FormTexts.h"
#include "mixlog/MixLogColumns.h"
#include "report/Texts.h"
#include "tests/form/BatchFixture.h"
#include "tests/win/WindowDriver.h"

#include <doctest/doctest.h>

#include <commctrl.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ui::Program;

namespace {

fs::path envPath(const char* name) {
    return fs::path(ui::wide(ui::environment(name)));
}

// The whole file, read as the program's own writer allows: sharing read, write and delete, so
// that the read never makes the window's replacement of config.ini fail meanwhile.
std::string readFile(const fs::path& file) {
    const HANDLE h = ::CreateFileW(file.c_str(), GENERIC_READ,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return {};
    std::string bytes;
    char buffer[4096];
    DWORD n = 0;
    while (::ReadFile(h, buffer, sizeof(buffer), &n, nullptr) && n > 0)
        bytes.append(buffer, n);
    ::CloseHandle(h);
    return bytes;
}

std::wstring w(std::string_view utf8) {
    return ui::wide(std::string(utf8));
}

// A message box shows every line break as CR LF.
std::wstring boxed(std::string_view utf8) {
    std::wstring out;
    for (const wchar_t c : w(utf8)) {
        if (c == L'\n' && !out.empty() && out.back() == L'\r')
            continue;
        if (c == L'\r' || c == L'\n')
            out += L"\r\n";
        else
            out += c;
    }
    return out;
}

// The section a restore's progress names ("Sending data 3 of 9 ...", "Sent data 3 of 9"), or 0.
int sectionOfRestoreStatus(const std::wstring& status) {
    for (const std::string_view prefix : {texts::kSendingData, texts::kSentData}) {
        const std::wstring start = w(prefix);
        if (status.starts_with(start) && status.size() > start.size() &&
            status[start.size()] >= L'1' && status[start.size()] <= L'9')
            return status[start.size()] - L'0';
    }
    return 0;
}

int clientHeight(HWND window) {
    RECT r{};
    ::GetClientRect(window, &r);
    return r.bottom - r.top;
}

// The simulator's running count of bytes received ("received N" in its report).
long receivedBySimulator() {
    std::istringstream report(readFile(envPath("KORVANE_UI_SIM_REPORT")));
    std::string word;
    long n = -1;
    while (report >> word)
        if (word == "received")
            report >> n;
    return n;
}

struct Visit {
    fs::path work = envPath("KORVANE_UI_WORK");
    fs::path backup = work / "backup";
    fs::path config = work / "config.ini";
    fs::path simState = envPath("KORVANE_UI_SIM_STATE");
    Program program;
};

Visit& visit() {
    static Visit v;
    return v;
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::string::size_type start = 0;
    for (auto end = text.find("\r\n"); end != std::string::npos; end = text.find("\r\n", start)) {
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

}  // namespace

TEST_CASE("no port: the message comes over the window that is already shown") {
    const fs::path work = envPath("KORVANE_UI_WORK");
    Program program;
    REQUIRE(program.start(envPath("KORVANE_UI_PROGRAM"), work.wstring(),
                          (work / "noport.ini").wstring()));
    const HWND box = ui::waitForBox(program.main, 20s);
    REQUIRE(box);
    CHECK(ui::textOf(box) == w(formtexts::kMessageCaption));
    CHECK(ui::boxText(box) == boxed(formtexts::kNoComPort));
    CHECK(::IsWindowVisible(program.main));
    CHECK(ui::textOf(program.main) == w(formtexts::caption()));
    ui::pressBox(box, IDOK);
    CHECK(ui::waitUntil([&] { return program.property(kStartUpDoneProperty) == 1; }, 5s));
    // Nothing to talk to: the transfer buttons do nothing harmful, and the window closes at once.
    ::PostMessageW(program.main, WM_CLOSE, 0, 0);
    CHECK(program.waitForExit(10s));
}

TEST_CASE("start-up: the remembered port is chosen and the window is ready") {
    Visit& v = visit();
    REQUIRE(v.program.start(envPath("KORVANE_UI_PROGRAM"), v.backup.wstring(), v.config.wstring()));
    CHECK(ui::textOf(v.program.main) == w(formtexts::caption()));
    REQUIRE(ui::waitUntil([&] { return v.program.property(kStartUpDoneProperty) == 1; }, 20s));
    // No message: the port opened, and the status line says which.
    CHECK_FALSE(ui::waitForBox(v.program.main, 300ms));
    CHECK(v.program.status().starts_with(L"Com 1 open"));
    // Stop has nothing to stop yet.
    CHECK_FALSE(::IsWindowEnabled(v.program.control(Control::CmdStop)));
    CHECK(ui::textOf(v.program.control(Control::CmdStop)) == w(formtexts::kStop));
    CHECK(::IsWindowEnabled(v.program.control(Control::CmdBackUp)));
    CHECK(::IsWindowVisible(v.program.control(Control::FrameFullInfo)));
    CHECK(::SendMessageW(v.program.control(Control::OptionFull), BM_GETCHECK, 0, 0) == BST_CHECKED);
    CHECK(ui::textOf(v.program.control(Control::CmdBackUp)) == w(formtexts::kBackUp));
}

TEST_CASE("a Full backup: every section byte for byte, the window answering throughout") {
    Visit& v = visit();
    REQUIRE(v.program.main);
    v.program.click(Control::CmdBackUp);
    std::vector<std::wstring> seen;
    bool shot = false;
    std::chrono::milliseconds slowest{0};
    const bool ended = ui::waitUntil(
        [&] {
            // The window answers a message within 1 s at every moment of the backup.
            const auto asked = std::chrono::steady_clock::now();
            DWORD_PTR ignored = 0;
            const bool answered = ::SendMessageTimeoutW(v.program.main, WM_NULL, 0, 0,
                                                        SMTO_ABORTIFHUNG, 1000, &ignored) != 0;
            const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now() - asked);
            slowest = std::max(slowest, took);
            REQUIRE(answered);
            const std::wstring status = v.program.status();
            if (seen.empty() || seen.back() != status)
                seen.push_back(status);
            if (!shot && status.starts_with(L"Receiving data 5 of 9") && status.ends_with(L"..")) {
                // A moment worth a picture, for the README.
                std::ofstream(envPath("KORVANE_UI_SHOT")) << "now\n";
                shot = true;
            }
            return v.program.transfersEnded() >= 1;
        },
        120s);
    REQUIRE(ended);
    MESSAGE("slowest answer during the backup: " << slowest.count() << " ms");
    CHECK(slowest < 1000ms);
    // Where it went.
    // Where it went; a set it replaced is named where it went under History (the newest).
    std::wstring done = w(texts::kSuccessfulBackup) + L" - " + v.backup.wstring();
    std::wstring newest;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(v.backup / "History", ec))
        newest = std::max(newest, entry.path().filename().wstring());
    if (!newest.empty())
        done += L" - previous set kept in History/" + newest;
    CHECK(v.program.status() == done);
    // The progress texts with their dots went by.
    const auto progress = std::count_if(seen.begin(), seen.end(), [](const std::wstring& s) {
        return s.starts_with(L"Receiving data ") && s.ends_with(L".");
    });
    CHECK(progress >= 9);
    for (int n = 1; n <= 9; ++n) {
        const std::string name = std::to_string(n) + ".KVX";
        INFO(name);
        CHECK(readFile(v.backup / name) ==
              readFile(v.simState / ("section-" + std::to_string(n) + ".dat")));
    }
    CHECK(::IsWindowEnabled(v.program.control(Control::CmdBackUp)));
}

TEST_CASE("the restore question: Cancel sends nothing, OK restores") {
    Visit& v = visit();
    REQUIRE(v.program.main);
    const long before = receivedBySimulator();
    v.program.click(Control::CmdRestore);
    HWND box = ui::waitForBox(v.program.main, 10s);
    REQUIRE(box);
    CHECK(ui::boxText(box).starts_with(boxed(texts::restoreFullQuestion(v.backup))));
    CHECK(ui::boxText(box).find(L"This backup was made ") != std::wstring::npos);
    // OK carries its access key (Alt+O); Cancel keeps its own caption.
    CHECK(ui::textOf(::GetDlgItem(box, IDOK)) == L"&OK");
    ui::pressBox(box, IDCANCEL);
    REQUIRE(v.program.waitForTransfers(2, 10s));
    CHECK(v.program.status() == w(formtexts::kRestoreCancelled));
    std::this_thread::sleep_for(300ms);
    CHECK(receivedBySimulator() == before);
    CHECK(::IsWindowEnabled(v.program.control(Control::CmdRestore)));

    // A restore stopped once its second section is stored: the line below the tabs says the
    // controller must be switched off and on, and the window has grown to show it. (Stopped
    // between two sections, the simulator is not left inside one.)
    const HWND notice = v.program.control(Control::LblRestoreNotice);
    REQUIRE(notice);
    CHECK_FALSE(::IsWindowVisible(notice));
    const int plainHeight = clientHeight(v.program.main);
    v.program.click(Control::CmdRestore);
    box = ui::waitForBox(v.program.main, 10s);
    REQUIRE(box);
    ui::pressBox(box, IDOK);
    std::wstring lastStatus;
    const bool sectionStored = ui::waitUntil(
        [&] {
            lastStatus = v.program.status();
            return lastStatus.starts_with(w(texts::withNumber(texts::kSentData, 2)));
        },
        60s);
    INFO("status: " << ui::narrow(lastStatus));
    REQUIRE(sectionStored);
    v.program.click(Control::CmdStop);
    HWND stopBox = ui::waitForBox(v.program.main, 10s);
    REQUIRE(stopBox);
    ui::pressBox(stopBox, IDOK);
    REQUIRE(v.program.waitForTransfers(3, 30s));
    CHECK(ui::waitUntil([&] { return ::IsWindowVisible(notice) != FALSE; }, 5s));
    CHECK(ui::textOf(notice) == w(formtexts::kRestoreUnfinishedNotice));
    CHECK(ui::waitUntil([&] { return clientHeight(v.program.main) > plainHeight; }, 5s));
    RECT noticeBox{};
    ::GetWindowRect(notice, &noticeBox);
    ::MapWindowPoints(nullptr, v.program.main, reinterpret_cast<POINT*>(&noticeBox), 2);
    CHECK(noticeBox.bottom <= clientHeight(v.program.main));

    v.program.click(Control::CmdRestore);
    box = ui::waitForBox(v.program.main, 10s);
    REQUIRE(box);
    ui::pressBox(box, IDOK);
    // Stop asks first during a Full restore. Left unanswered, its box is taken down (found by
    // the question's id) when the restore ends, and the restore has ended as it would have.
    // Stop goes while section 4 to 7 is on its way or being stored: each section's upload lasts
    // a few tens of milliseconds, less than a busy machine may take between two looks, while
    // the range holds several seconds and leaves more for the question to show before the end.
    const bool midRestore = ui::waitUntil(
        [&] {
            lastStatus = v.program.status();
            const int n = sectionOfRestoreStatus(lastStatus);
            return n >= 4 && n <= 7;
        },
        60s);
    INFO("status: " << ui::narrow(lastStatus));
    REQUIRE(midRestore);
    v.program.click(Control::CmdStop);
    stopBox = ui::waitForBox(v.program.main, 10s);
    REQUIRE(stopBox);
    CHECK(ui::boxText(stopBox) == boxed(formtexts::kStopRestoreNowQuestion));
    CHECK(ui::waitUntil([&] { return !::IsWindow(stopBox); }, 30s));
    REQUIRE(v.program.waitForTransfers(4, 120s));
    CHECK(v.program.status() == w(texts::kSuccessfulRestore) + L" - " + v.backup.wstring());
    // A restore that ended well: the notice has gone, and the window is its own size again.
    CHECK_FALSE(::IsWindowVisible(notice));
    CHECK(clientHeight(v.program.main) == plainHeight);
    long setBytes = 0;
    for (int n = 1; n <= 9; ++n) {
        const std::string section = "section-" + std::to_string(n) + ".dat";
        setBytes += static_cast<long>(readFile(v.simState / section).size());
        // The controller holds what the backup holds.
        CHECK(readFile(v.simState / section) == readFile(v.backup / (std::to_string(n) + ".KVX")));
    }
    CHECK(receivedBySimulator() - before >= setBytes);
}

namespace {

// The clipboard's Unicode text, as another program pasting it would get it.
std::wstring clipboardText() {
    std::wstring text;
    if (!::OpenClipboard(nullptr))
        return text;
    if (HANDLE data = ::GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* at = static_cast<const wchar_t*>(::GlobalLock(data))) {
            text = at;
            ::GlobalUnlock(data);
        }
    }
    ::CloseClipboard();
    return text;
}

void emptyClipboard() {
    if (::OpenClipboard(nullptr)) {
        ::EmptyClipboard();
        ::CloseClipboard();
    }
}

}  // namespace

TEST_CASE("a click on the status line opens the details box; Copy copies the whole status") {
    Visit& v = visit();
    REQUIRE(v.program.main);
    // The label's text is the whole status (the restore's, with its folder), however it is
    // drawn.
    const std::wstring whole = v.program.status();
    REQUIRE_FALSE(whole.empty());
    const HWND label = v.program.control(Control::LblStatus);
    ::PostMessageW(label, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 4));
    ::PostMessageW(label, WM_LBUTTONUP, 0, MAKELPARAM(4, 4));
    const HWND box = ui::waitForBox(v.program.main, 10s);
    REQUIRE(box);
    CHECK(ui::textOf(box) == w(formtexts::kStatusDetailsCaption));
    const HWND text = ui::findChildOfClass(box, L"Edit");
    REQUIRE(text);
    CHECK(ui::textOf(text) == whole);
    CHECK((::GetWindowLongW(text, GWL_STYLE) & ES_READONLY) != 0);

    emptyClipboard();
    HWND copy = nullptr;
    for (HWND child = ::GetWindow(box, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        if (ui::textOf(child) == w(formtexts::kCopy))
            copy = child;
    }
    REQUIRE(copy);
    ::PostMessageW(copy, BM_CLICK, 0, 0);
    CHECK(ui::waitUntil([&] { return clipboardText() == whole; }, 10s));
    ui::pressBox(box, IDCANCEL);
    CHECK(ui::waitUntil([&] { return !::IsWindow(box); }, 10s));
    // The status is as it was.
    CHECK(v.program.status() == whole);
}

TEST_CASE("Fast transfers: chosen from the Options menu and remembered") {
    Visit& v = visit();
    REQUIRE(v.program.main);
    v.program.chooseMenu(Control::MnuFastTransfers);
    CHECK(ui::waitUntil(
        [&] { return readFile(v.config).find("FastTransfers=1") != std::string::npos; }, 5s));
    // The caption says so while they are on.
    CHECK(ui::waitUntil(
        [&] {
            return ui::textOf(v.program.main) == w(formtexts::caption()) + L" - fast transfers";
        },
        5s));
}

// Ctrl+Tab and Ctrl+PageUp switch the tabs, typed as a person types them (the keys' state
// goes with the input, so they cannot be posted).
TEST_CASE("Ctrl+Tab and Ctrl+PageUp switch the tabs") {
    Visit& v = visit();
    REQUIRE(v.program.main);
    const HWND tabs = v.program.control(Control::SSTab1);
    REQUIRE(::SendMessageW(tabs, TCM_GETCURSEL, 0, 0) == 0);
    ::SetForegroundWindow(v.program.main);
    REQUIRE(ui::waitUntil([&] { return ::GetForegroundWindow() == v.program.main; }, 5s));
    const auto type = [](WORD key) {
        INPUT keys[4] = {};
        for (INPUT& k : keys)
            k.type = INPUT_KEYBOARD;
        keys[0].ki.wVk = VK_CONTROL;
        keys[1].ki.wVk = key;
        keys[2].ki.wVk = key;
        keys[2].ki.dwFlags = KEYEVENTF_KEYUP;
        keys[3].ki.wVk = VK_CONTROL;
        keys[3].ki.dwFlags = KEYEVENTF_KEYUP;
        ::SendInput(4, keys, sizeof(INPUT));
    };
    type(VK_TAB);
    CHECK(ui::waitUntil([&] { return ::SendMessageW(tabs, TCM_GETCURSEL, 0, 0) == 1; }, 5s));
    CHECK(::IsWindowVisible(v.program.control(Control::CmdMixLog)));
    type(VK_PRIOR);
    CHECK(ui::waitUntil([&] { return ::SendMessageW(tabs, TCM_GETCURSEL, 0, 0) == 0; }, 5s));
    CHECK(::IsWindowVisible(v.program.control(Control::CmdBackUp)));

    // Alt+C opens the Com Port menu (a popup menu window comes up); Esc twice closes it.
    const auto menuUp = [] {
        const HWND menu = ::FindWindowW(L"#32768", nullptr);
        return menu && ::IsWindowVisible(menu);
    };
    REQUIRE_FALSE(menuUp());
    INPUT keys[4] = {};
    for (INPUT& k : keys)
        k.type = INPUT_KEYBOARD;
    keys[0].ki.wVk = VK_MENU;
    keys[1].ki.wVk = 'C';
    keys[2].ki.wVk = 'C';
    keys[2].ki.dwFlags = KEYEVENTF_KEYUP;
    keys[3].ki.wVk = VK_MENU;
    keys[3].ki.dwFlags = KEYEVENTF_KEYUP;
    ::SendInput(4, keys, sizeof(INPUT));
    CHECK(ui::waitUntil(menuUp, 5s));
    for (int i = 0; i < 2; ++i) {
        INPUT esc[2] = {};
        esc[0].type = esc[1].type = INPUT_KEYBOARD;
        esc[0].ki.wVk = esc[1].ki.wVk = VK_ESCAPE;
        esc[1].ki.dwFlags = KEYEVENTF_KEYUP;
        ::SendInput(2, esc, sizeof(INPUT));
        std::this_thread::sleep_for(100ms);
    }
    CHECK(ui::waitUntil([&] { return !menuUp(); }, 5s));
}

TEST_CASE("a recipe backup through the recipe-number panel, at the fast pace") {
    Visit& v = visit();
    REQUIRE(v.program.main);
    // All three panels are visible at start, stacked: each step is seen by what it hides.
    v.program.click(Control::OptionRecipe);
    REQUIRE(ui::waitUntil(
        [&] {
            return !::IsWindowVisible(v.program.control(Control::FrameFullInfo)) &&
                   !::IsWindowVisible(v.program.control(Control::FrameRecNum));
        },
        5s));
    CHECK(::IsWindowVisible(v.program.control(Control::FrameRecipeInfo)));
    v.program.click(Control::CmdBackUp);
    REQUIRE(ui::waitUntil(
        [&] { return !::IsWindowVisible(v.program.control(Control::FrameRecipeInfo)); }, 5s));
    // Shown just after the other is hidden: seen from here, the two steps may fall apart.
    CHECK(ui::waitUntil(
        [&] { return ::IsWindowVisible(v.program.control(Control::FrameRecNum)) != 0; }, 5s));
    // Esc leaves the panel as its Cancel does.
    ::PostMessageW(v.program.control(Control::TextNum), WM_KEYDOWN, VK_ESCAPE, 0);
    REQUIRE(ui::waitUntil(
        [&] { return ::IsWindowVisible(v.program.control(Control::FrameRecipeInfo)) != 0; }, 5s));
    CHECK_FALSE(::IsWindowVisible(v.program.control(Control::FrameRecNum)));
    CHECK(
        ui::waitUntil([&] { return v.program.status() == w(texts::kRecipeBackupCancelled); }, 5s));
    CHECK(v.program.transfersEnded() == 4);

    v.program.click(Control::CmdBackUp);
    REQUIRE(ui::waitUntil(
        [&] { return !::IsWindowVisible(v.program.control(Control::FrameRecipeInfo)); }, 5s));
    ::SendMessageW(v.program.control(Control::TextNum), WM_SETTEXT, 0,
                   reinterpret_cast<LPARAM>(L"2"));
    // Enter in the number box presses OK.
    ::PostMessageW(v.program.control(Control::TextNum), WM_KEYDOWN, VK_RETURN, 0);
    const bool ended = v.program.waitForTransfers(5, 60s);
    const HWND box = ui::waitForBox(v.program.main, 0ms);
    INFO("status: " << ui::narrow(v.program.status()));
    INFO("a box says: " << (box ? ui::narrow(ui::boxText(box)) : std::string("(none)")));
    REQUIRE(ended);
    CHECK(v.program.status() == w(texts::kBackupComplete) + L" - " + v.backup.wstring());
    CHECK(readFile(v.backup / "Recipes.KVX") == "1\t10\t20\r\n2\t30\r\n");
    CHECK(::IsWindowVisible(v.program.control(Control::FrameRecipeInfo)));
}

TEST_CASE("the mix log through the save dialog, which opens in the backup folder") {
    Visit& v = visit();
    REQUIRE(v.program.main);
    v.program.showTab(1);
    REQUIRE(ui::waitUntil(
        [&] { return ::IsWindowVisible(v.program.control(Control::CmdMixLog)) != 0; }, 5s));
    v.program.click(Control::CmdMixLog);
    const HWND dialog = ui::waitForBox(v.program.main, 20s);
    REQUIRE(dialog);
    // The name box offers "KorvaneMixLog"; a bare name lands in the folder the dialog opened in.
    HWND name = nullptr;
    REQUIRE(ui::waitUntil(
        [&] {
            name = ui::findChildOfClass(dialog, L"Edit");
            return name && ui::textOf(name) == w(formtexts::kMixLogDefaultName);
        },
        5s));
    ::SendMessageW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"mixlog.txt"));
    ui::pressBox(dialog, IDOK);
    REQUIRE(v.program.waitForTransfers(6, 60s));
    CHECK(v.program.status() == w(texts::kMixLogCaptured));
    CHECK(ui::textOf(v.program.control(Control::LblMixLogFile)) ==
          (v.backup / "mixlog.txt").wstring());
    const std::vector<std::string> lines = linesOf(readFile(v.backup / "mixlog.txt"));
    REQUIRE(lines.size() == 9);
    const std::string rule = "#" + std::string(57, '=') + "#";
    CHECK(lines[0] == rule);
    CHECK(lines[1] == std::string("   Korvane Utility: ") + formtexts::kVersionLabel);
    CHECK(lines[2] == rule);
    CHECK(lines[3].starts_with("Mix Log created: "));
    CHECK(lines[4].empty());
    CHECK(lines[5].starts_with("Recipe No., Batch No.,"));
    CHECK(lines[6] == "line a");
    CHECK(lines[7] == "line b");
    CHECK(lines[8].empty());
    v.program.showTab(0);
}

TEST_CASE("View batches…: the downloaded log as batches, sorted, filtered and exported") {
    Visit& v = visit();
    REQUIRE(v.program.main);
    // The download's file, grown by three more downloads of a plant's batches.
    const fs::path log = v.backup / "mixlog.txt";
    {
        std::ofstream out(log, std::ios::binary | std::ios::app);
        out << batchfixture::threeDownloads();
    }
    v.program.showTab(1);
    REQUIRE(ui::waitUntil(
        [&] { return ::IsWindowVisible(v.program.control(Control::CmdViewBatches)) != 0; }, 5s));
    v.program.click(Control::CmdViewBatches);
    HWND batches = nullptr;
    REQUIRE(ui::waitUntil(
        [&] {
            batches = ::FindWindowW(kBatchWindowClass, nullptr);
            return batches && ::IsWindowVisible(batches);
        },
        10s));
    CHECK(ui::waitUntil(
        [&] {
            const std::wstring title = ui::textOf(batches);
            return title.starts_with(L"Batches - ") && title.ends_with(L"mixlog.txt");
        },
        5s));
    const HWND summary = ::GetDlgItem(batches, kBatchSummaryId);
    REQUIRE(ui::waitUntil([&] { return ui::textOf(summary).starts_with(L"4 blocks"); }, 10s));
    CHECK(ui::textOf(summary) ==
          L"4 blocks, 10 lines, 4 batches, 3 repeats dropped, 3 unparsed lines: block 1 line 7, "
          L"block 1 line 8, block 4 line 36\r\nShowing 4 of 4 batches");

    const HWND list = ::GetDlgItem(batches, kBatchListId);
    const HANDLE process = v.program.process.hProcess;
    auto numbers = [&] {
        std::vector<std::wstring> out;
        const auto rows = ::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0);
        for (int r = 0; r < rows; ++r)
            out.push_back(ui::listViewText(process, list, r, MixLogColumn::BatchNo));
        return out;
    };
    using Rows = std::vector<std::wstring>;
    CHECK(numbers() == Rows{L"1", L"2", L"3", L"4"});
    CHECK(ui::listViewText(process, list, 0, MixLogColumn::Actual) == L"118.5");

    // A click on the title "Actual (L)", twice.
    const HWND titles = reinterpret_cast<HWND>(::SendMessageW(list, LVM_GETHEADER, 0, 0));
    auto clickTitle = [&](int column) {
        // The middle of the title, away from the dividers (where a press resizes instead).
        int x = static_cast<int>(::SendMessageW(list, LVM_GETCOLUMNWIDTH, column, 0)) / 2;
        for (int c = 0; c < column; ++c)
            x += static_cast<int>(::SendMessageW(list, LVM_GETCOLUMNWIDTH, c, 0));
        ::PostMessageW(titles, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, 4));
        ::PostMessageW(titles, WM_LBUTTONUP, 0, MAKELPARAM(x, 4));
    };
    clickTitle(MixLogColumn::Actual);
    CHECK(ui::waitUntil([&] { return numbers() == Rows{L"4", L"1", L"2", L"3"}; }, 5s));
    clickTitle(MixLogColumn::Actual);
    CHECK(ui::waitUntil([&] { return numbers() == Rows{L"2", L"1", L"4", L"3"}; }, 5s));

    // The filter: recipe 5; then a date that does not read, said under the filter.
    const HWND recipe = ::GetDlgItem(batches, kBatchRecipeId);
    const HWND from = ::GetDlgItem(batches, kBatchFromId);
    const HWND apply = ::GetDlgItem(batches, kBatchApplyId);
    const HWND note = ::GetDlgItem(batches, kBatchNoteId);
    ::SendMessageW(recipe, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"5"));
    ::PostMessageW(apply, BM_CLICK, 0, 0);
    CHECK(ui::waitUntil([&] { return numbers() == Rows{L"2", L"4"}; }, 5s));
    ::SendMessageW(from, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"2026-13-01"));
    ::PostMessageW(apply, BM_CLICK, 0, 0);
    CHECK(ui::waitUntil([&] { return ui::textOf(note) == w(batchtexts::kBadFrom); }, 5s));
    CHECK(numbers() == Rows{L"2", L"4"});
    ::SendMessageW(from, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L""));

    // Export CSV…: the save dialog offers the log's name as .csv; the filter's batches land.
    ::PostMessageW(::GetDlgItem(batches, kBatchExportId), BM_CLICK, 0, 0);
    const HWND dialog = ui::waitForBox(batches, 20s);
    REQUIRE(dialog);
    HWND name = nullptr;
    REQUIRE(ui::waitUntil(
        [&] {
            name = ui::findChildOfClass(dialog, L"Edit");
            return name && ui::textOf(name) == L"mixlog.csv";
        },
        5s));
    ::SendMessageW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"batches.csv"));
    ui::pressBox(dialog, IDOK);
    const fs::path csv = v.backup / "batches.csv";
    REQUIRE(ui::waitUntil([&] { return ui::textOf(note).starts_with(L"2 batches written"); }, 10s));
    const std::vector<std::string> rows = linesOf(readFile(csv));
    REQUIRE(rows.size() == 3);
    CHECK(rows[0].starts_with("Recipe No.,Batch No.,Batch (kg),"));
    CHECK(rows[1].starts_with("5,2,"));
    CHECK(rows[2].starts_with("5,4,"));

    ::PostMessageW(batches, WM_CLOSE, 0, 0);
    CHECK(ui::waitUntil([&] { return ::FindWindowW(kBatchWindowClass, nullptr) == nullptr; }, 5s));
    v.program.showTab(0);
}

TEST_CASE("Help: help.txt in its own window, below the main window's top; Esc closes it") {
    Visit& v = visit();
    REQUIRE(v.program.main);
    v.program.chooseMenu(Control::MnuHelp);
    HWND help = nullptr;
    REQUIRE(ui::waitUntil(
        [&] {
            help = ::FindWindowW(kHelpWindowClass, nullptr);
            return help && ::IsWindowVisible(help);
        },
        10s));
    CHECK(ui::textOf(help) == w(formtexts::kHelpCaption));
    const HWND text = ui::findChildOfClass(help, L"Edit");
    REQUIRE(text);
    CHECK(ui::waitUntil([&] { return ui::textOf(text).starts_with(L"KORVANE UTILITY"); }, 5s));
    CHECK((::GetWindowLongW(text, GWL_STYLE) & ES_READONLY) != 0);
    RECT main{}, placed{};
    ::GetWindowRect(v.program.main, &main);
    ::GetWindowRect(help, &placed);
    CHECK(placed.left == main.left);
    CHECK(placed.top == main.top + 30);  // 450 twips at 96 dots per inch
    ::PostMessageW(text, WM_KEYDOWN, VK_ESCAPE, 0);
    CHECK(ui::waitUntil([&] { return !::IsWindow(help); }, 5s));
    // The main window stays.
    CHECK(::IsWindowVisible(v.program.main));
}

TEST_CASE("the line under the folder list follows the highlighted folder") {
    Visit& v = visit();
    REQUIRE(v.program.main);
    const HWND line = v.program.control(Control::LblBackupFolder);
    const HWND list = v.program.control(Control::DirBackup);
    const std::wstring here = w(formtexts::backupFolderLine(ui::narrow(v.backup.wstring())));
    CHECK(ui::textOf(line) == here);
    // The arrow keys move the highlight up to the parent folder, which is then the one used.
    ::PostMessageW(list, WM_KEYDOWN, VK_UP, 0);
    const std::wstring parent =
        w(formtexts::backupFolderLine(ui::narrow(v.backup.parent_path().wstring())));
    CHECK(ui::waitUntil([&] { return ui::textOf(line) == parent; }, 5s));
    ::PostMessageW(list, WM_KEYDOWN, VK_DOWN, 0);
    CHECK(ui::waitUntil([&] { return ui::textOf(line) == here; }, 5s));
}

TEST_CASE("Stop, and Esc, stop a running backup; Enter on Back-Up presses it") {
    Visit& v = visit();
    REQUIRE(v.program.main);
    // At the default pace, where each section takes its 5 s.
    v.program.chooseMenu(Control::MnuFastTransfers);
    REQUIRE(ui::waitUntil(
        [&] { return readFile(v.config).find("FastTransfers=0") != std::string::npos; }, 5s));
    v.program.click(Control::OptionFull);
    const HWND stop = v.program.control(Control::CmdStop);
    intptr_t ended = v.program.transfersEnded();
    for (const bool byEscape : {false, true}) {
        INFO("by Esc: " << byEscape);
        // Enter on the button presses it. After a stop the line is first left to go quiet for
        // 10.5 s, before the question.
        ::PostMessageW(v.program.control(Control::CmdBackUp), WM_KEYDOWN, VK_RETURN, 0);
        const HWND box = ui::waitForBox(v.program.main, 25s);
        REQUIRE(box);
        ui::pressBox(box, IDOK);
        REQUIRE(ui::waitUntil([&] { return v.program.status().starts_with(L"Receiving data 1"); },
                              25s));
        CHECK(::IsWindowEnabled(stop));
        if (byEscape)
            ::PostMessageW(v.program.control(Control::CmdRestore), WM_KEYDOWN, VK_ESCAPE, 0);
        else
            v.program.click(Control::CmdStop);
        REQUIRE(v.program.waitForTransfers(++ended, 10s));
        // What it comes to first, then the run's own words.
        CHECK(v.program.status().starts_with(w(formtexts::backupConclusion(false, true, true) +
                                               " - " + std::string(texts::kStopped))));
        CHECK_FALSE(::IsWindowEnabled(stop));
        CHECK(::IsWindowEnabled(v.program.control(Control::CmdBackUp)));
    }
    // Fast again, as the visit had it.
    v.program.chooseMenu(Control::MnuFastTransfers);
    REQUIRE(ui::waitUntil(
        [&] { return readFile(v.config).find("FastTransfers=1") != std::string::npos; }, 5s));
}

TEST_CASE("History: the folder's sets listed; a version restored only after its question") {
    Visit& v = visit();
    REQUIRE(v.program.main);
    // An earlier version beside the set the backup made: section 6 differs.
    const fs::path version = v.backup / "History" / "2026-03-02 101500";
    fs::create_directories(version);
    for (int n = 1; n <= 9; ++n) {
        const std::string name = std::to_string(n) + ".KVX";
        std::ofstream(version / name, std::ios::binary)
            << (n == 6 ? std::string("older\r\n") : readFile(v.backup / name));
    }
    v.program.chooseMenu(Control::MnuHistory);
    HWND history = nullptr;
    REQUIRE(ui::waitUntil(
        [&] {
            history = ::FindWindowW(kHistoryWindowClass, nullptr);
            return history && ::IsWindowVisible(history);
        },
        10s));
    CHECK(ui::textOf(history) == w(formtexts::kHistoryCaption));
    const HWND list = ::GetDlgItem(history, kHistoryListId);
    REQUIRE(list);
    REQUIRE(::SendMessageW(list, LB_GETCOUNT, 0, 0) == 2);
    wchar_t row[256] = {};
    ::SendMessageW(list, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(row));
    CHECK(std::wstring(row).starts_with(L"current\t"));
    CHECK(std::wstring(row).ends_with(L"\tsection 6 changed"));
    ::SendMessageW(list, LB_GETTEXT, 1, reinterpret_cast<LPARAM>(row));
    CHECK(std::wstring(row).starts_with(L"2026-03-02 101500\t"));

    // The version, restored: the list closes and the restore question names its folder.
    const intptr_t ended = v.program.transfersEnded();
    const long before = receivedBySimulator();
    ::SendMessageW(list, LB_SETCURSEL, 1, 0);
    ::PostMessageW(::GetDlgItem(history, kRestoreVersionId), BM_CLICK, 0, 0);
    HWND box = ui::waitForBox(v.program.main, 10s);
    REQUIRE(box);
    CHECK(ui::boxText(box).starts_with(boxed(texts::restoreFullQuestion(version))));
    CHECK(ui::boxText(box).find(L"This backup was made ") != std::wstring::npos);
    CHECK_FALSE(::IsWindow(history));
    ui::pressBox(box, IDCANCEL);
    REQUIRE(v.program.waitForTransfers(ended + 1, 10s));
    std::this_thread::sleep_for(300ms);
    CHECK(receivedBySimulator() == before);
}

TEST_CASE("Tidy incomplete backups: the ticked folder goes, the message says so") {
    Visit& v = visit();
    REQUIRE(v.program.main);
    const fs::path kept = v.backup / "Incomplete backup 2020-01-01 000000";
    fs::create_directory(kept);
    {
        std::ofstream out(kept / "1.KVX", std::ios::binary);
        out << "line\r\n";
    }
    v.program.chooseMenu(Control::MnuTidy);
    const HWND dialog = ui::waitForBox(v.program.main, 10s);
    REQUIRE(dialog);
    CHECK(ui::textOf(dialog) == w(formtexts::kTidyCaption));
    const HWND list = ui::findChildOfClass(dialog, WC_LISTVIEWW);
    REQUIRE(list);
    // The oldest first: this one, then any the stops earlier in the visit left.
    const auto keptFolders = [&] {
        int n = 0;
        for (const auto& entry : fs::directory_iterator(v.backup))
            n += entry.path().filename().wstring().rfind(L"Incomplete backup ", 0) == 0 ? 1 : 0;
        return n;
    };
    const int before = keptFolders();
    CHECK(::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0) == before);
    CHECK(ui::listViewText(v.program.process.hProcess, list, 0, 0) ==
          L"Incomplete backup 2020-01-01 000000");
    CHECK(ui::listViewText(v.program.process.hProcess, list, 0, 1) == L"1");
    // Space ticks the focused row; OK takes it away.
    ::PostMessageW(list, WM_KEYDOWN, VK_SPACE, 0);
    CHECK(ui::waitUntil(
        [&] {
            return (::SendMessageW(list, LVM_GETITEMSTATE, 0, LVIS_STATEIMAGEMASK) &
                    LVIS_STATEIMAGEMASK) == INDEXTOSTATEIMAGEMASK(2);
        },
        5s));
    ui::pressBox(dialog, IDOK);
    REQUIRE(ui::waitUntil([&] { return !::IsWindow(dialog); }, 5s));
    const HWND message = ui::waitForBox(v.program.main, 10s);
    REQUIRE(message);
    CHECK(ui::boxText(message).rfind(L"1 incomplete backup ", 0) == 0);
    ui::pressBox(message, IDOK);
    CHECK_FALSE(fs::exists(kept));
    CHECK(keptFolders() == before - 1);
}

TEST_CASE("closing during a transfer asks first; Cancel lets it run, OK stops it and closes") {
    Visit& v = visit();
    REQUIRE(v.program.main);
    const std::string firstSection = readFile(v.backup / "1.KVX");
    // Back at the default pace, where each section takes its 5 s.
    v.program.chooseMenu(Control::MnuFastTransfers);
    REQUIRE(ui::waitUntil(
        [&] { return readFile(v.config).find("FastTransfers=0") != std::string::npos; }, 5s));
    v.program.click(Control::OptionFull);
    v.program.click(Control::CmdBackUp);
    // A stopped transfer before this one: the line is first left to go quiet for 10.5 s.
    HWND box = ui::waitForBox(v.program.main, 25s);
    REQUIRE(box);
    CHECK(ui::boxText(box) ==
          boxed(std::string(texts::kOverwriteQuestion) + formtexts::kKeptInHistory));
    ui::pressBox(box, IDOK);
    REQUIRE(
        ui::waitUntil([&] { return v.program.status().starts_with(L"Receiving data 1"); }, 25s));

    ::PostMessageW(v.program.main, WM_CLOSE, 0, 0);
    box = ui::waitForBox(v.program.main, 10s);
    REQUIRE(box);
    CHECK(ui::boxText(box) == boxed(formtexts::kStopTransferQuestion));
    ui::pressBox(box, IDCANCEL);
    // Still there, still backing up.
    CHECK(ui::waitUntil([&] { return v.program.status().starts_with(L"Receiving data 2"); }, 15s));
    CHECK_FALSE(v.program.waitForExit(0ms));

    ::PostMessageW(v.program.main, WM_CLOSE, 0, 0);
    box = ui::waitForBox(v.program.main, 10s);
    REQUIRE(box);
    ui::pressBox(box, IDOK);
    CHECK(v.program.waitForExit(20s));
    // A stopped backup leaves the previous set as it was.
    CHECK(readFile(v.backup / "1.KVX") == firstSection);
}

// The backup folder used last is remembered: started again in another folder, the window opens
// where the technician last worked.
TEST_CASE("the next start opens the backup folder used last") {
    Visit& v = visit();
    CHECK(readFile(v.config).find("BackupFolder=") != std::string::npos);
    Program again;
    REQUIRE(again.start(envPath("KORVANE_UI_PROGRAM"), v.work.wstring(), v.config.wstring()));
    REQUIRE(ui::waitUntil([&] { return again.property(kStartUpDoneProperty) == 1; }, 20s));
    CHECK(ui::textOf(again.control(Control::LblBackupFolder)) ==
          w(formtexts::backupFolderLine(ui::narrow(v.backup.wstring()))));
    ::PostMessageW(again.main, WM_CLOSE, 0, 0);
    CHECK(again.waitForExit(20s));
}
