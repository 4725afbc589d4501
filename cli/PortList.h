#pragma once

#include <cstdio>

// `korvane ports`: ports 1 to 10, one line each: "Com n", the device (or "-"), and whether
// it opens, separated by TABs.
int listPorts(std::FILE* out);
