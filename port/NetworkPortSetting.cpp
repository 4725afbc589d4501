/*
 * Reads and writes the NetworkPort key of config.ini's Settings section; a stored value is
 * returned only when it parses as a network address, in the parser's own text form.
 */
#include "port/NetworkPortSetting.h"

#include "pc/IniFile.h"
#include "port/NetworkAddress.h"
#include "port/PortChoice.h"

std::string storedNetworkPort(const std::filesystem::path& configPath, std::string* error) {
    const std::string stored = ReadIniValue(kSettingsSection, kNetworkPortKey, configPath, error);
    const auto address = parseNetworkAddress(stored);
    return address ? address->text() : std::string();
}

void storeNetworkPort(const std::string& address, const std::filesystem::path& configPath) {
    WriteIniValue(kSettingsSection, kNetworkPortKey, address, configPath);
}
