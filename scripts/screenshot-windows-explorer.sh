#!/usr/bin/env bash
# Takes docs/screenshot-windows-explorer.png: the console window that the Explorer entry "Check
# with md5twin" opens (md5twin.exe --explorer -c LIST under Wine), after checking a small list with
# one changed file, in a Wine desktop of its own on a virtual display (Xvfb), captured with
# ImageMagick's import.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
bash scripts/ensure-packages.sh
cmake --preset windows >/dev/null
cmake --build build/windows -j "$(nproc)" --target md5twin
. scripts/wine-env.sh
wine_set_dpi 96
mkdir -p docs

# The list: photos checked in their own folder, one of them changed since.
work=$root/build/screenshot-explorer
rm -rf "$work"
mkdir -p "$work/Holiday"
for n in 1 2 3; do head -c $((n * 1000)) /dev/zero | tr '\0' "$n" > "$work/Holiday/IMG_000$n.jpg"; done
(cd "$work/Holiday" && md5sum IMG_*.jpg > Holiday.md5)
printf 'changed' >> "$work/Holiday/IMG_0002.jpg"
list="Z:${work//\//\\}\\Holiday\\Holiday.md5"

drive='
set -euo pipefail
exe=$1 list=$2 out=$3
# start.exe gives the console program a console window of its own, as Explorer does.
wine explorer /desktop=md5twin,660x260 start /wait /unix "$exe" --explorer -c "$list" </dev/null >/dev/null 2>&1 &
trap "wineserver -k 2>/dev/null || true" EXIT
wid=$(timeout 30 xdotool search --sync --onlyvisible --name "^md5twin - Wine desktop\$" | head -n 1)
sleep 5
import -window "$wid" "$out"
'
# Where the installer puts it, so that the window's title reads as a user sees it; removed after.
installed="$WINEPREFIX/drive_c/Program Files/md5twin"
if [ -e "$installed" ]; then echo "$installed exists: not touching it" >&2; exit 1; fi
mkdir -p "$installed"
trap 'rm -rf "$installed" "$work"' EXIT
cp "$root/build/windows/cli/md5twin.exe" "$installed/"
xvfb-run -a -s "-screen 0 800x600x24" bash -c "$drive" drive "$installed/md5twin.exe" "$list" \
  "$root/docs/screenshot-windows-explorer.png"
echo "saved docs/screenshot-windows-explorer.png"
