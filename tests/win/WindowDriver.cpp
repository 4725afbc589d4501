/*
 * Drives windows of another process from outside. waitUntil polls a condition. The find callbacks
 * receive a small search struct through LPARAM, record the first window that matches and return
 * FALSE to end the enumeration. Texts are read with time-limited messages, so a hung window yields
 * an empty string instead of blocking. Program keeps the started process's handles and the main
 * window found by start; control, menu, tab and property calls all go through that handle, so
 * start must succeed first. close resets the process info, so a later close or the destructor
 * returns at once.
 */
#include "tests/win/WindowDriver.h"

#include <commctrl.h>

#include <algorithm>

#include <thread>
#include <vector>

namespace ui {

// The condition is checked before the deadline, so with a limit of 0 ms it is still tested once:
// true returns true, false returns false without sleeping.
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

std::wstring textOf(HWND hwnd) {
    DWORD_PTR length = 0;
    // WM_GETTEXTLENGTH leaves out the terminator, so the buffer gets one more slot. For a length
    // of 5 it holds 6 characters, and WM_GETTEXT copies at most 5.
    if (!::SendMessageTimeoutW(hwnd, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 1000, &length))
        return {};
    std::vector<wchar_t> text(length + 1, L'\0');
    DWORD_PTR copied = 0;
    if (!::SendMessageTimeoutW(hwnd, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()),
                               SMTO_ABORTIFHUNG, 1000, &copied))
        return {};
    // copied counts the characters without the terminator. Text that grew between the two messages
    // is cut to the buffer.
    return std::wstring(text.data(), copied);
}

namespace {

struct MainSearch {
    DWORD processId;
    HWND found = nullptr;
};

// A window that is not yet visible is skipped, so start keeps polling until the main window is
// actually shown.
BOOL CALLBACK findMain(HWND hwnd, LPARAM lParam) {
    auto& search = *reinterpret_cast<MainSearch*>(lParam);
    DWORD pid = 0;
    ::GetWindowThreadProcessId(hwnd, &pid);
    wchar_t cls[64] = {};
    ::GetClassNameW(hwnd, cls, 64);
    if (pid == search.processId && lstrcmpW(cls, kMainWindowClass) == 0 &&
        ::IsWindowVisible(hwnd)) {
        search.found = hwnd;
        return FALSE;
    }
    return TRUE;
}

struct ChildSearch {
    int id = 0;
    const wchar_t* cls = nullptr;
    HWND found = nullptr;
};

// With a class given, the id is ignored and classes compare case-insensitively; otherwise the
// control id must match. EnumChildWindows also walks grandchildren, so controls inside panels and
// pages are found.
BOOL CALLBACK findChild(HWND hwnd, LPARAM lParam) {
    auto& search = *reinterpret_cast<ChildSearch*>(lParam);
    if (search.cls) {
        wchar_t cls[64] = {};
        ::GetClassNameW(hwnd, cls, 64);
        if (lstrcmpiW(cls, search.cls) != 0)
            return TRUE;
    } else if (::GetDlgCtrlID(hwnd) != search.id) {
        return TRUE;
    }
    search.found = hwnd;
    return FALSE;
}

struct BoxSearch {
    HWND owner;
    HWND found = nullptr;
};

BOOL CALLBACK findBox(HWND hwnd, LPARAM lParam) {
    auto& search = *reinterpret_cast<BoxSearch*>(lParam);
    wchar_t cls[16] = {};
    ::GetClassNameW(hwnd, cls, 16);
    if (lstrcmpW(cls, L"#32770") == 0 && ::GetWindow(hwnd, GW_OWNER) == search.owner &&
        ::IsWindowVisible(hwnd)) {
        search.found = hwnd;
        return FALSE;
    }
    return TRUE;
}

}  // namespace

// The variable is set in this process and reaches the child because a null environment makes the
// child inherit the caller's.
bool Program::start(const std::wstring& program, const std::wstring& folder,
                    const std::wstring& config) {
    ::SetEnvironmentVariableW(L"KORVANE_CONFIG", config.c_str());
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    // CreateProcessW may write into the command line buffer, so it is passed as a mutable string.
    std::wstring commandLine = L"\"" + program + L"\"";
    if (!::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                          folder.c_str(), &startup, &process))
        return false;
    // main is refreshed on each poll and stays null if no window appears within 20 s.
    return waitUntil(
        [this] {
            MainSearch search{process.dwProcessId};
            ::EnumWindows(findMain, reinterpret_cast<LPARAM>(&search));
            main = search.found;
            return main != nullptr;
        },
        20s);
}

HWND Program::control(Control c) const {
    ChildSearch search{controlId(c)};
    ::EnumChildWindows(main, findChild, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

void Program::click(Control c) const {
    ::PostMessageW(control(c), BM_CLICK, 0, 0);
}

void Program::chooseMenu(int command) const {
    ::PostMessageW(main, WM_COMMAND, MAKEWPARAM(command, 0), 0);
}

void Program::showTab(int index) const {
    // Like a click on the tab: the tab control tells its parent, which shows the page.
    ::PostMessageW(control(Control::SSTab1), TCM_SETCURFOCUS, static_cast<WPARAM>(index), 0);
}

intptr_t Program::property(const wchar_t* name) const {
    return reinterpret_cast<intptr_t>(::GetPropW(main, name));
}

bool Program::waitForTransfers(intptr_t count, std::chrono::milliseconds limit) const {
    return waitUntil([&] { return transfersEnded() >= count; }, limit);
}

bool Program::waitForExit(std::chrono::milliseconds limit) const {
    return ::WaitForSingleObject(process.hProcess, static_cast<DWORD>(limit.count())) ==
           WAIT_OBJECT_0;
}

void Program::close() {
    if (!process.hProcess)
        return;
    // A process that has already ended is only released. Otherwise WM_CLOSE gets 5 s before the
    // process is ended with exit code 1.
    if (!waitForExit(0ms)) {
        ::PostMessageW(main, WM_CLOSE, 0, 0);
        if (!waitForExit(5s))
            ::TerminateProcess(process.hProcess, 1);
    }
    ::CloseHandle(process.hProcess);
    ::CloseHandle(process.hThread);
    process = {};
}

Program::~Program() {
    close();
}

// The result of waitUntil is not needed, because box stays null when nothing shows up within the
// limit.
HWND waitForBox(HWND owner, std::chrono::milliseconds limit) {
    HWND box = nullptr;
    waitUntil(
        [&] {
            BoxSearch search{owner};
            ::EnumWindows(findBox, reinterpret_cast<LPARAM>(&search));
            box = search.found;
            return box != nullptr;
        },
        limit);
    return box;
}

std::wstring boxText(HWND box) {
    return textOf(::GetDlgItem(box, 0xFFFF));
}

// The posted message matches the notification the button itself sends on a click. Posting returns
// at once, even when the press opens another modal box.
void pressBox(HWND box, int button) {
    ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                   reinterpret_cast<LPARAM>(::GetDlgItem(box, button)));
}

// A single block in the target holds the LVITEMW followed by a 512-character buffer that pszText
// points into, so the list view writes the text where ReadProcessMemory can fetch it. The block is
// freed on every path once allocated.
std::wstring listViewText(HANDLE process, HWND list, int row, int column) {
    constexpr int kChars = 512;
    const SIZE_T bytes = sizeof(LVITEMW) + kChars * sizeof(wchar_t);
    auto* remote = static_cast<char*>(
        ::VirtualAllocEx(process, nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    if (!remote)
        return {};
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    item.iSubItem = column;
    item.pszText = reinterpret_cast<wchar_t*>(remote + sizeof(LVITEMW));
    item.cchTextMax = kChars;
    std::wstring text;
    if (::WriteProcessMemory(process, remote, &item, sizeof(item), nullptr)) {
        DWORD_PTR n = 0;
        ::SendMessageTimeoutW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row),
                              reinterpret_cast<LPARAM>(remote), SMTO_ABORTIFHUNG, 2000, &n);
        std::vector<wchar_t> buffer(kChars, L'\0');
        if (::ReadProcessMemory(process, remote + sizeof(LVITEMW), buffer.data(),
                                kChars * sizeof(wchar_t), nullptr))
            text.assign(buffer.data(), std::min<std::size_t>(n, kChars - 1));
    }
    ::VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    return text;
}

HWND findChildOfClass(HWND parent, const wchar_t* cls) {
    ChildSearch search{0, cls};
    ::EnumChildWindows(parent, findChild, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The first call measures the output and the second fills it. Empty input gives n = 0 and an empty
// result.
std::wstring wide(const std::string& utf8) {
    const int n =
        ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

std::string narrow(const std::wstring& text) {
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                        nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n,
                          nullptr, nullptr);
    return out;
}

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    // An unset variable yields an empty string.
    return value ? value : "";
}

}  // namespace ui
