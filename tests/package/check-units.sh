#!/usr/bin/env bash
# The scheduled backup units as systemd reads them: systemd-analyze verify on an instance of
# the service and the timer, with korvane and the controller's conf put where this build has
# them. Skipped (77) where systemd-analyze is missing.
set -euo pipefail
source_dir=$1
korvane=$2
command -v systemd-analyze >/dev/null || { echo "SKIP: no systemd-analyze"; exit 77; }

work=$(mktemp -d "${TMPDIR:-/tmp}/korvane-units.XXXXXX")
trap 'rm -rf "$work"' EXIT
cp "$source_dir/packaging/linux/korvane-backup.conf" "$work/plant.conf"
for unit in service timer; do
  sed -e "s|/usr/bin/korvane|$korvane|" -e "s|/etc/korvane/%i.conf|$work/%i.conf|" \
    "$source_dir/packaging/linux/korvane-backup@.$unit" >"$work/korvane-backup@plant.$unit"
done
# The sample's device and folder are the words a run would be given, one each.
# shellcheck disable=SC1091
. "$work/plant.conf"
[[ $KORVANE_DEVICE == rfc2217://* && -n $KORVANE_DIR ]] || { echo "FAIL: sample conf"; exit 1; }

if ! systemd-analyze verify --man=no "$work/korvane-backup@plant.service" \
  "$work/korvane-backup@plant.timer" >"$work/verify.log" 2>&1; then
  cat "$work/verify.log"
  echo "FAIL: systemd-analyze verify"
  exit 1
fi
# verify reports some problems without failing: none may be about these units.
if grep -i 'korvane-backup' "$work/verify.log"; then
  echo "FAIL: systemd-analyze has something to say about the units"
  exit 1
fi
echo "units verified"
