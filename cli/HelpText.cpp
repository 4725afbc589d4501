/*
 * Supplies the text printed for --help and for --version, each as a std::string built from
 * literals. Nothing is read at run time; the only input is the KORVANE_VERSION macro, fixed when
 * the program is built. The help text states the option names, ranges and rules that
 * parseArguments and checkAgainstCommand enforce, for example which options apply to batches only
 * and which commands need --max or --out. A change to one side needs the matching edit on the
 * other, or the printed usage will describe a different program.
 */
#include "cli/HelpText.h"

#ifndef KORVANE_VERSION
// With no KORVANE_VERSION from the build, the version line reads "korvane unknown" followed by the
// fixed tag. A definition must expand to a string literal, because versionText joins it to its
// neighbours as adjacent literals. A bare number or token there would not compile.
#define KORVANE_VERSION "unknown"
#endif

// Returns the whole usage text, which runCommand writes with fputs and no formatting, so no
// character in it is treated as a conversion. The ranges printed here match the checks elsewhere:
// --timeout 1 to 604800 is kMaxTimeout, seven days in seconds. --max 1 to 199 is not checked by
// parseArguments, which keeps the text as typed; runCommand checks it before any port is touched.
// Each line is a fixed column layout with spaces, so editing one description means keeping its
// continuation lines indented to the same column.
std::string helpText() {
    return R"(Usage:
  korvane [--port N | --device PATH] [--fast] [--dir DIR] backup [--yes]
  korvane [--port N | --device PATH] [--fast] [--dir DIR] restore [--verify]
  korvane [--port N | --device PATH] [--fast] [--dir DIR] recipes-backup --max N [--yes]
  korvane [--port N | --device PATH] [--fast] [--dir DIR] recipes-restore [--verify]
  korvane [--port N | --device PATH] [--fast] [--dir DIR] compare
  korvane [--port N | --device PATH] [--fast] [--dir DIR] compare-recipes --max N
  korvane [--port N | --device PATH] [--fast] mixlog --out FILE
  korvane [--dir DIR] history
  korvane [--dir DIR] diff VERSION [VERSION2]
  korvane batches FILE... [--csv OUT] [--from YYYY-MM-DD] [--to YYYY-MM-DD]
          [--recipe N]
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
  compare          Reads sections 1 to 9 as a backup does, into memory, and
                   compares each with its n.KVX line by line. Writes no file.
  compare-recipes  Reads recipes 1 to N as recipes-backup does and compares
                   them with Recipes.KVX value by value. Writes no file.
  history          Lists the sets the backup folder keeps, newest first: the
                   current one, then each earlier version in History, with
                   its time and what changed from the set before it.
  diff             Compares VERSION (a name history prints) with the current
                   set, or with VERSION2, as compare does. Writes nothing.
  batches          Reads mix log FILEs (as mixlog writes them) and lists what
                   they hold: each batch once, where it first appeared. Each
                   download repeats every batch the controller still keeps;
                   lines equal in all 24 fields within one file are one batch,
                   nothing else is merged (never across files). No port.
  ports            Lists ports 1 to 10, their devices and whether each opens.

Options:
  --port N         Port number 1 to 10. Default: Port in [Settings] of the
                   window program's config.ini (read, never written).
  --device PATH    The serial device itself, instead of a port number; or a
                   port on a serial device server: tcp://HOST:PORT (raw TCP)
                   or rfc2217://HOST:PORT (Telnet COM port control, which
                   also sets the far port to 9600,N,8,1). IPv6 addresses go in
                   brackets: rfc2217://[fd00::5]:4001. Default when neither
                   option is given: NetworkPort in [Settings] of config.ini
                   (the window's "Network port..."), else Port.
  --dir DIR        Backup folder. Default: the working folder.
  --yes            Overwrite 1.KVX or Recipes.KVX without asking. Without it
                   an existing file stops the command with exit status 2.
  --max N          Highest recipe number to back up or compare, 1 to 199.
  --verify         After a successful restore, compare the controller with
                   what was restored (as compare or compare-recipes does).
  --out FILE       Mix log file; created when missing, appended to otherwise.
  --csv OUT        batches: write the batches as CSV (RFC 4180, UTF-8, CR LF)
                   to OUT, whole or not at all; "-" for standard output. A
                   header row of the 24 column names, one row per batch; with
                   several FILEs a first column "Source" names each batch's
                   file.
  --from YYYY-MM-DD, --to YYYY-MM-DD
                   batches: only the batches of those days (both included),
                   by the log's Date column read as day/month/year; a batch
                   whose Date and Time do not read so is left out.
  --recipe N       batches: only the batches of recipe N.
  --fast           Fast transfers: take each answer of the controller as soon
                   as it is complete instead of after the protocol's fixed
                   wait, and send the next command at once. A Full backup
                   then takes about as long as its bytes need on the line, a
                   recipe backup or restore a few milliseconds per value
                   instead of half a second. The run is checked as it goes:
                   an answer that begins late, bytes after the first answer
                   or after the last, a missing answer or a refusal, and the
                   whole run is made again at the default pace (after the
                   line has been quiet for 10.5 s), so no transfer fails that
                   would succeed without it and none succeeds with other
                   data. Full restore and the mix log itself (after its
                   first answer) keep every wait. Leave it off when a
                   controller keeps needing the second run (a slow or busy
                   controller, a noisy line, a converter that buffers).
  --timeout SECONDS
                   End the transfer after SECONDS (1 to 604800), for scheduled
                   jobs: it stops as Ctrl-C stops it, its final status is
                   "Error - time limit of SECONDS s reached", exit status 1.

Output:
  Every status the window would show is printed on a line of its own, as it
  is set; the last line is the final status. On a terminal progress dots
  follow the status, and recipes-backup shows "of N" after "Recipe n".

  compare prints one line per section: "Section n: identical", "Section n:
  differs at line k" followed by the backup's and the controller's line
  (bytes outside printable ASCII shown as \xHH, a backslash as \\, long
  lines cut around the difference), "Section n: no backup file" (that
  section is not read), or the error that ended the section's read. The
  last line is "Controller and backup identical", "Controller and backup
  differ in N sections", or, when a read failed, "Compare incomplete -
  section n could not be read" (the comparison stops there).
  compare-recipes does the same per recipe: identical, "differs at
  parameter p", "missing in file", or "extra in file" for a line of
  Recipes.KVX naming a recipe above N (or no recipe at all); values are
  compared as a restore sends them, without blanks.
  diff prints the same lines per section, labelled with the two versions'
  names; the last line is "Versions identical" or "Versions differ in N
  sections".
  batches prints one line per FILE: its blocks (downloads; those without
  lines are downloads the controller did not answer), lines (the
  controller's, headers and empty lines aside), batches,
  repeats dropped and unparsed lines; with several FILEs a line for all;
  then each unparsed line (another number of fields than 24, text before
  the first header, or a line over 4096 bytes) with its file, block and
  line number (the first 1000 of them); with a filter, the batches in it.
  With --csv - this goes to standard error.
  With --verify the restore's statuses come first; the last line is then
  "Restore verified: controller and backup identical", or "Restore not
  verified: ..." with the differences above it.

Exit status:
  0    success ("Successful backup", "Successful restore", "Backup complete",
       "Mix log captured"); compare and --verify: controller and backup
       identical; diff: versions identical; batches: every line read
  1    the transfer failed, was stopped by Ctrl-C, SIGTERM or SIGHUP, or
       reached its --timeout; compare and --verify: a difference, or a read
       that failed; diff: a difference; batches: a line that is not a batch
       (the CSV is still written)
  2    usage error, a port that cannot be opened, an existing file without
       --yes, a backup folder another run is using, or a folder or file
       problem found before anything was sent (compare: no n.KVX at all, or
       one that cannot be read; a backup over 16 MB; diff: no such version;
       batches: a FILE that is not an ordinary file or cannot be read, a
       CSV that cannot be written, or a CSV named as one of the FILEs)

History:
  A backup that replaces a different set first moves the old one, by
  renames only, into the folder's History: History/YYYY-MM-DD HHMMSS/ for
  the nine sections (an ordinary backup folder: restore --dir it), and
  History/Recipes YYYY-MM-DD HHMMSS.KVX for the recipe file, named by the
  time the replaced set was made. A backup that receives exactly the set in
  place changes nothing and prints "unchanged since" its time. HistoryKeep=N
  in [Settings] of config.ini keeps only the newest N versions (absent or
  0: all).

Ctrl-C, SIGTERM and SIGHUP (in a Windows console Ctrl-C and Ctrl-Break) stop
a running transfer at its next step: its file is closed and the status
"Transfer stopped by user" is printed. A second one ends the program at once.
A file-size limit (ulimit -f) is reported as a failed write.

Every transfer first drops what the line brings until it has been quiet for
250 ms (after its question, if it asks one). After a transfer that may have
left an answer on its way (stopped or killed while a command was out, or
ended waiting for an answer; it leaves an empty unsettled-... file in the
user's own folder: $XDG_RUNTIME_DIR/korvane, else ~/.cache/korvane;
%LOCALAPPDATA%\Korvane on Windows) the next one on that port says it is
waiting for the line to go quiet, and waits until the line has been quiet
for 10.5 s; a line that keeps talking for 30 s ends it with exit status 1,
nothing sent. That wait has then run its course, so the run after it waits
only the 250 ms again.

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

// Gives one line for --version: the program name, the build's version, then a fixed tag in
// parentheses that does not change with KORVANE_VERSION. The trailing newline makes the fputs in
// runCommand print a whole line.
std::string versionText() {
    // The three pieces are adjacent string literals, joined into one at compile time. A new
    // std::string is built from it on each call.
    return "korvane " KORVANE_VERSION " (QT4815 V1.1)\n";
}
