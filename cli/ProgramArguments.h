#pragma once

#include <filesystem>
#include <string>
#include <vector>

// The command line as 8-bit text, and paths to and from it.
// POSIX: the bytes as given, whatever the locale. Windows: the wide command line
// (GetCommandLineW) as UTF-8, so a folder or file named in any script reaches the file
// system unchanged, whatever the console's code page.

// The program's arguments without its name.
std::vector<std::string> programArguments(int argc, char* argv[]);

// An argument that names a file or folder, as a path.
std::filesystem::path argumentPath(const std::string& text);

// A path as text for a message (UTF-8 on Windows).
std::string pathText(const std::filesystem::path& path);
