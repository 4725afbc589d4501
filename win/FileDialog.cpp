/*
 * Turns a FileDialogAsk into an OPENFILENAMEW and runs the system's save or open dialog, then
 * returns the path the dialog wrote into the buffer. The filter, the buffer and the folder string
 * it points into are locals, and they outlive the dialog call.
 */
#include "win/FileDialog.h"

#include "win/WideText.h"

#include <algorithm>
#include <vector>

std::filesystem::path askFileName(HWND owner, const FileDialogAsk& ask) {
    // "(*.txt)" listing *.txt: the filter's text and pattern, each ended by a nul.
    std::wstring filter = wideFromUtf8(ask.filterText);
    // The filter is a list of text-and-pattern pairs, each part ended by a nul; c_str supplies the
    // extra nul that ends the list.
    filter.push_back(L'\0');
    filter += wideFromUtf8(ask.filterPattern);
    filter.push_back(L'\0');
    // The buffer is zeroed, so the default name copied to its start stays nul-ended while it is
    // shorter than the buffer.
    std::vector<wchar_t> file(32768, L'\0');
    const std::wstring name = wideFromUtf8(ask.defaultName);
    std::copy(name.begin(), name.end(), file.begin());
    const std::wstring folder = ask.folder.wstring();

    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = filter.c_str();
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = file.data();
    dialog.nMaxFile = static_cast<DWORD>(file.size());
    dialog.lpstrInitialDir = folder.c_str();
    dialog.lpstrDefExt = ask.defaultExtension;
    dialog.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_NOCHANGEDIR | ask.flags;
    const BOOL chosen = ask.save ? ::GetSaveFileNameW(&dialog) : ::GetOpenFileNameW(&dialog);
    // On cancel or error both functions return FALSE, which gives the empty path.
    return chosen ? std::filesystem::path(file.data()) : std::filesystem::path();
}
