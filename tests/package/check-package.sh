#!/usr/bin/env bash
# Builds the Debian package from a built tree, checks it with lintian, AppStream and
# desktop-file-validate, then unpacks it into a temporary root and runs the three programs from
# there: korvane --version, korvane-sim --help, and the window offscreen until it has said which
# help.txt it found, which must be the package's own /usr/share/korvane/help.txt.
#
# Usage: check-package.sh CPACK BUILD_DIR VERSION
# Exit status 77 (a skipped test) on a system without dpkg, where no Debian package can be made.
set -euo pipefail
cpack=$1
build=$2
version=$3

if ! command -v dpkg-deb >/dev/null; then
  echo "SKIP: no dpkg-deb here, so no Debian package can be made"
  exit 77
fi
for tool in dpkg-shlibdeps lintian appstreamcli desktop-file-validate readelf; do
  if ! command -v "$tool" >/dev/null; then
    echo "FAIL: $tool is missing (./scripts/setup-deps installs it)"
    exit 1
  fi
done

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

work=$(mktemp -d "${TMPDIR:-/tmp}/korvane-package.XXXXXX")
window=""
cleanup() {
  if [ -n "$window" ]; then kill "$window" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# The package, made from this tree as ./scripts/package makes it from its own.
if ! "$cpack" --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  echo "FAIL: cpack"
  exit 1
fi
deb=$work/out/korvane-utility_${version}_$(dpkg --print-architecture).deb
if [ ! -f "$deb" ]; then
  ls "$work/out"
  echo "FAIL: no $(basename "$deb")"
  exit 1
fi
echo "built $(basename "$deb")"

# The control fields. The library dependencies come from dpkg-shlibdeps; the Qt platform
# plugins are named by hand, since shlibdeps cannot see a library loaded at run time.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = korvane-utility ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', not $version"
[ "$(field Priority)" = optional ] || fail "Priority is '$(field Priority)'"
[ -n "$(field Section)" ] || fail "no Section"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
depends=$(field Depends)
for lib in libc6 libstdc++6 libqt6core6 libqt6widgets6 qt6-qpa-plugins; do
  [[ ", $depends," == *", $lib "* || ", $depends," == *", $lib,"* ]] ||
    fail "Depends lacks $lib: $depends"
done
description=$(field Description)
[ "$(printf '%s\n' "$description" | wc -l)" -ge 3 ] || fail "no long description: $description"

# lintian: no errors and no warnings (its informational notes are printed, not failed on).
lintian --allow-root --display-info "$deb" >"$work/lintian.log" 2>&1 || true
cat "$work/lintian.log"
if grep -E '^(E|W): ' "$work/lintian.log" >/dev/null; then
  fail "lintian reports errors or warnings"
fi
if grep -E '^(internal error|lintian: )' "$work/lintian.log" >/dev/null; then
  fail "lintian did not run through"
fi

root=$work/root
dpkg-deb -x "$deb" "$root"
root=$(cd "$root" && pwd -P)

# The nightly Full backup is gone: it needs a person at the controller.
[ ! -e "$root/usr/lib/systemd/system/korvane-backup@.timer" ] || fail "the package has a backup timer"
for file in usr/bin/korvane-utility usr/bin/korvane usr/bin/korvane-sim \
  usr/share/korvane/help.txt \
  usr/share/applications/korvane-utility.desktop \
  usr/share/metainfo/org.korvane.Utility.metainfo.xml \
  usr/share/man/man1/korvane.1.gz usr/share/man/man1/korvane-sim.1.gz \
  usr/share/man/man1/korvane-utility.1.gz \
  usr/share/doc/korvane-utility/copyright \
  usr/share/doc/korvane-utility/examples/korvane.conf \
  usr/lib/systemd/system/korvane-mixlog@.service usr/lib/systemd/system/korvane-mixlog@.timer \
  usr/lib/systemd/system/korvane-backup@.service; do
  [ -f "$root/$file" ] || fail "the package lacks /$file"
done
# The menu entry's icon, in every size of the hicolor theme it is drawn at.
icon=$(sed -n 's/^Icon=//p' "$root/usr/share/applications/korvane-utility.desktop")
[ "$icon" = korvane-utility ] || fail "the menu entry's Icon is '$icon'"
for size in 16 22 24 32 48 64 128 256; do
  png=$root/usr/share/icons/hicolor/${size}x${size}/apps/$icon.png
  if [ ! -f "$png" ]; then
    fail "no ${size}x${size} icon"
  elif ! head -c 24 "$png" | od -An -tx1 | tr -d ' \n' |
    grep -q "^89504e470d0a1a0a.\{16\}$(printf '%08x%08x' "$size" "$size")$"; then
    fail "${size}x${size}/apps/$icon.png is not a ${size} x ${size} PNG"
  fi
done
for program in korvane-utility korvane korvane-sim; do
  if readelf -S "$root/usr/bin/$program" | grep -E '\.(symtab|debug_info)' >/dev/null; then
    fail "/usr/bin/$program is not stripped"
  fi
done

# The menu entry and the AppStream description, checked as installed, together.
desktop-file-validate "$root/usr/share/applications/korvane-utility.desktop" ||
  fail "desktop-file-validate"
appstreamcli validate-tree --no-net --strict "$root" || fail "appstreamcli validate-tree"

# The programs run from the unpacked root.
out=$("$root/usr/bin/korvane" --version) || fail "korvane --version: exit status $?"
[[ "$out" == "korvane $version"* ]] || fail "korvane --version printed '$out'"
echo "korvane --version: $out"
out=$("$root/usr/bin/korvane-sim" --help) || fail "korvane-sim --help: exit status $?"
[[ "$out" == "usage: korvane-sim "* ]] || fail "korvane-sim --help printed '${out%%$'\n'*}'"

# The window, offscreen, with no port to open and its settings in the temporary folder. Its
# debug log names the help.txt the Help menu would open; the form's "ports found" follows once
# the start-up's port search is over, so the window is up by then.
mkdir -p "$work/home" "$work/run"
chmod 700 "$work/run"
(cd "$work" && exec env -u QT_MESSAGE_PATTERN HOME="$work/home" \
  XDG_CONFIG_HOME="$work/home/.config" XDG_RUNTIME_DIR="$work/run" \
  KORVANE_PORTS="$work/no-such-port" KORVANE_CONFIG="$work/config.ini" \
  QT_QPA_PLATFORM=offscreen QT_LOGGING_RULES="korvane.app.debug=true" KORVANE_FORM_DEBUG=1 \
  "$root/usr/bin/korvane-utility" >"$work/window.log" 2>&1) &
window=$!
for _ in $(seq 150); do
  grep -q 'ports found' "$work/window.log" && break
  kill -0 "$window" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$window" 2>/dev/null; then
  kill "$window"
  wait "$window" 2>/dev/null || true
else
  wait "$window" && status=0 || status=$?
  fail "the window program ended by itself, exit status $status"
fi
window=""
cat "$work/window.log"
grep -Fxq "korvane.app: help file: $root/usr/share/korvane/help.txt" "$work/window.log" ||
  fail "the window did not find $root/usr/share/korvane/help.txt"
grep -q 'ports found' "$work/window.log" || fail "the window did not start up within 15 s"

if ((failures)); then
  echo "$failures check(s) failed"
  exit 1
fi
echo "the package is good"
