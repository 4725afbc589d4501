#pragma once

#include <string>

// What `korvane --help` and `korvane --version` print.
std::string helpText();
std::string versionText();
