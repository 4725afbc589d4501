#!/usr/bin/env bash
# The scheduled job units as systemd reads them: systemd-analyze verify on an instance of the
# mix log service and its timer and of the backup service, with korvane and the controller's
# conf put where this build has them; then the mix log service's commands run as systemd would
# run them, against a controller that does not answer and with the file's CSV. Skipped (77)
# where systemd-analyze is missing.
set -euo pipefail
source_dir=$1
korvane=$2
command -v systemd-analyze >/dev/null || { echo "SKIP: no systemd-analyze"; exit 77; }

work=$(mktemp -d "${TMPDIR:-/tmp}/korvane-units.XXXXXX")
trap 'rm -rf "$work"' EXIT
cp "$source_dir/packaging/linux/korvane.conf" "$work/plant.conf"
units=(korvane-mixlog@.service korvane-mixlog@.timer korvane-backup@.service)
for unit in "${units[@]}"; do
  sed -e "s|/usr/bin/korvane|$korvane|g" -e "s|/etc/korvane/%i.conf|$work/%i.conf|" \
    "$source_dir/packaging/linux/$unit" >"$work/${unit/@./@plant.}"
done
[ ! -e "$source_dir/packaging/linux/korvane-backup@.timer" ] || { echo "FAIL: a backup timer"; exit 1; }
# The sample's device, files and folder are the words a run would be given, one each.
# shellcheck disable=SC1091
. "$work/plant.conf"
[[ $KORVANE_DEVICE == rfc2217://* && -n $KORVANE_MIXLOG && -n $KORVANE_CSV && -n $KORVANE_DIR ]] ||
  { echo "FAIL: sample conf"; exit 1; }

if ! systemd-analyze verify --man=no "$work/korvane-mixlog@plant.service" \
  "$work/korvane-mixlog@plant.timer" "$work/korvane-backup@plant.service" \
  >"$work/verify.log" 2>&1; then
  cat "$work/verify.log"
  echo "FAIL: systemd-analyze verify"
  exit 1
fi
# verify reports some problems without failing: none may be about these units.
if grep -i 'korvane-' "$work/verify.log"; then
  echo "FAIL: systemd-analyze has something to say about the units"
  exit 1
fi

# The service's shell steps as systemd hands them to /bin/sh ($$ is a dollar sign), with the
# conf's variables in the environment: the folder made, then the CSV of a file that holds
# one download of two batches and a line that is not one (exit status 1 does not fail it).
command_of() {
  sed -n "s/^$1=\/bin\/sh -c '\(.*\)'\$/\1/p" "$work/korvane-mixlog@plant.service" | sed 's/\$\$/$/g'
}
export KORVANE_MIXLOG="$work/plant/mix log.txt" KORVANE_CSV="$work/plant/batches.csv"
sh -c "$(command_of ExecStartPre)" || { echo "FAIL: ExecStartPre"; exit 1; }
[ -d "$work/plant" ] || { echo "FAIL: the mix log's folder was not made"; exit 1; }
rule='#=========================================================#'
header="Recipe No., Batch No., Batch (kg), Target (%/L), Water Mode, Actual (L), Dry %, Final %, \
w/c, Trim (L), Error (L), Hand (L), 2nd Shot (L), Dry-mix (s), Wet-1 (s), Wet-2 (s), Total (s), \
Alarms-1, Alarms-2, I/P-1, I/P-2, I/P-3, Time, Date"
line() { echo "3, $1, 1500, 5.5, AUTO, 812.4, 3.1, 5.4, 0.45, 10.2, -1.5, 0.0, 0.0, 15, 30, 40, 85, 00, 00, 0, 1, 0, 06:12:30, 04/03/24"; }
printf '%s\r\n' "$rule" "   Korvane Utility: QT4815 V1.1" "$rule" "Mix Log created: 17/12/2026  02:30:05" \
  "" "$header" "$(line 1001)" "noise" "$(line 1002)" "" >"$KORVANE_MIXLOG"
sh -c "$(command_of ExecStartPost)" >"$work/post.log" 2>&1 || { cat "$work/post.log"; echo "FAIL: ExecStartPost"; exit 1; }
rows=$(wc -l <"$KORVANE_CSV")
[ "$rows" -eq 3 ] || { cat "$KORVANE_CSV"; echo "FAIL: the CSV has $rows lines, not 3"; exit 1; }
grep -q 'Unparsed: mix log.txt, block 1, line 8' "$work/post.log" ||
  { cat "$work/post.log"; echo "FAIL: the unparsed line is not in the journal"; exit 1; }
# Without KORVANE_CSV nothing is written; a file that cannot be read fails the run.
rm "$KORVANE_CSV"
KORVANE_CSV='' sh -c "$(command_of ExecStartPost)" || { echo "FAIL: ExecStartPost without CSV"; exit 1; }
[ ! -e "$KORVANE_CSV" ] || { echo "FAIL: a CSV without KORVANE_CSV"; exit 1; }
if KORVANE_MIXLOG="$work/none.txt" sh -c "$(command_of ExecStartPost)" 2>/dev/null; then
  echo "FAIL: a missing mix log file did not fail the run"
  exit 1
fi
echo "units verified"
