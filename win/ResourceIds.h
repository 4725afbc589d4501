#pragma once

// Resources of korvane-utility.exe, shared by the resource script and the code.
#define IDI_KORVANE 1
#define IDI_KORVANE_HELP 2
