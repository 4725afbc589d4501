#pragma once

#include <filesystem>
#include <string>

// The network port chosen in the window, kept in config.ini under its own key
// (NetworkPort in [Settings]), beside Port, which keeps the numbered port as before: a copy
// of the program that knows nothing of network ports still reads its Port as it always did.
// While NetworkPort holds an address, it is the port the window opens and korvane uses by
// default; choosing a numbered port empties it. Thread: any.
inline constexpr const char* kNetworkPortKey = "NetworkPort";

// The stored address ("rfc2217://plant-ser2net:4001"), or empty text when none is stored or
// what is stored is not a network port address (it is then ignored, never connected to).
// A file that cannot be read is said in `error` when one is given (see IniFile.h).
std::string storedNetworkPort(const std::filesystem::path& configPath,
                              std::string* error = nullptr);
// Stores `address` (empty text: no network port). Failures are not reported, as for Port.
void storeNetworkPort(const std::string& address, const std::filesystem::path& configPath);
