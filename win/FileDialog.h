#pragma once

#include <windows.h>

#include <filesystem>
#include <string>

// The system's open and save-as dialogs, modal over `owner`. Thread: the window's.
struct FileDialogAsk {
    std::string filterText;     // UTF-8, e.g. "(*.txt)"
    std::string filterPattern;  // e.g. "*.txt"
    std::string defaultName;    // UTF-8, may be empty
    std::filesystem::path folder;
    const wchar_t* defaultExtension = nullptr;  // added to a name typed without one
    DWORD flags = 0;                            // OFN_ flags beyond OFN_EXPLORER and the usual
    bool save = true;                           // save-as, or open
};

// The chosen file, or an empty path when the dialog was cancelled.
std::filesystem::path askFileName(HWND owner, const FileDialogAsk& ask);
