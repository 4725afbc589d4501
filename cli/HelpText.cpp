#include "HelpText.h"

#ifndef KORVANE_VERSION
#define KORVANE_VERSION "unknown"
#endif

std::string helpText() {
    return R"(Usage:
  korvane [--port N | --device PATH] [--dir DIR] backup [--yes]
  korvane [--port N | --device PATH] [--dir DIR] restore
  korvane [--port N | --device PATH] [--dir DIR] recipes-backup --max N [--yes]
  korvane [--port N | --device PATH] [--dir DIR] recipes-restore
  korvane [--port N | --device PATH] mixlog --out FILE
  korvane ports
  korvane --help | --version

Talks to a Korvane mixer water controller over a serial line at 9600,N,8,1.

Commands:
  backup           Full backup: reads memory sections 1 to 9 into 1.KVX to 9.KVX.
                   The controller must show its Backup/restore screen.
  restore          Full restore: sends 1.KVX to 9.KVX back to the controller.
  recipes-backup   Reads recipes 1 to N (N from 1 to 199) into Recipes.KVX.
  recipes-restore  Sends Recipes.KVX back to the controller, value by value.
  mixlog           Appends the controller's mix log, under a header, to FILE.
  ports            Lists ports 1 to 10, their devices and whether each opens.

Options:
  --port N         Port number 1 to 10. Default: Port in [Settings] of the
                   window program's config.ini (read, never written).
  --device PATH    The serial device itself, instead of a port number.
  --dir DIR        Backup folder. Default: the working folder.
  --yes            Overwrite 1.KVX or Recipes.KVX without asking. Without it
                   an existing file stops the command with exit status 2.
  --max N          Highest recipe number to back up, 1 to 199.
  --out FILE       Mix log file; created when missing, appended to otherwise.
  --timeout SECONDS
                   End the transfer after SECONDS (1 to 604800), for scheduled
                   jobs: it stops as Ctrl-C stops it, its final status is
                   "Error - time limit of SECONDS s reached", exit status 1.

Output:
  Every status the window would show is printed on a line of its own, as it
  is set; the last line is the final status. On a terminal progress dots
  follow the status, and recipes-backup shows "of N" after "Recipe n".

Exit status:
  0    success ("Successful backup", "Successful restore", "Backup complete",
       "Mix log captured")
  1    the transfer failed, was stopped by Ctrl-C, SIGTERM or SIGHUP, or
       reached its --timeout
  2    usage error, a port that cannot be opened, an existing file without
       --yes, or a folder or file problem found before anything was sent

Ctrl-C, SIGTERM and SIGHUP (in a Windows console Ctrl-C and Ctrl-Break) stop
a running transfer at its next step: its file is closed and the status
"Transfer stopped by user" is printed. A second one ends the program at once.
A file-size limit (ulimit -f) is reported as a failed write.

On a terminal, control characters in a status (the controller's bytes, the
fields of a recipe file) are shown as \xNN instead of being obeyed.

Environment:
  KORVANE_PORTS    Devices of ports 1 to 10, separated by ':' (not on Windows,
                   where port n is COMn). Unset: the system's serial devices,
                   sorted by name.
  KORVANE_CONFIG   The settings file to read the default port from, instead of
                   config.ini beside the programs.
  KORVANE_WIRE_TRACE  Set to trace every byte on the line (to stderr).
  KORVANE_LINK_DEBUG  Set to log the opening and closing of ports (to stderr).
)";
}

std::string versionText() {
    return "korvane " KORVANE_VERSION " (QT4815 V1.1)\n";
}
