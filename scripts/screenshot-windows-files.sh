#!/usr/bin/env bash
# Takes the screenshots of the Windows file window (md5twin-files.exe under Wine), each in a Wine
# desktop of its own on a virtual display (Xvfb), driven by xdotool and captured with
# ImageMagick's import:
#   docs/screenshot-windows-files-check.png    a list checked, one file changed and one missing
#   docs/screenshot-windows-files-make.png     a folder made into a list
#   docs/screenshot-windows-files-compare.png  the same, with a pasted digest found
#   docs/screenshot-windows-files-start.png    started without paths: the window asks
# at 96 DPI; with DPI=144 (or another), at that DPI, each name ending in -144dpi.png.
#   docs/screenshot-windows-files-start.png    started without paths: the window asks
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
bash scripts/ensure-packages.sh
cmake --preset windows >/dev/null
cmake --build build/windows -j "$(nproc)" --target md5twin-files
. scripts/wine-env.sh
dpi=${DPI:-96}
wine_set_dpi "$dpi"
suffix=; [ "$dpi" = 96 ] || suffix=-${dpi}dpi
# The Wine desktop and the points clicked in it grow with the DPI.
scale() { echo $(( $1 * dpi / 96 )); }
mkdir -p docs

# Photos in a folder, a list of them made on the day; since then one changed and one was deleted.
# On the Wine prefix's drive C:, so that the window shows the names a Windows user would see.
work=$WINEPREFIX/drive_c/Photos
if [ -e "$work" ]; then echo "$work exists: not touching it" >&2; exit 1; fi
mkdir -p "$work/Holiday/2024"
for n in 1 2 3 4 5 6; do head -c $((n * 150000)) /dev/zero | tr '\0' "$n" > "$work/Holiday/2024/IMG_000$n.jpg"; done
printf 'notes' > "$work/Holiday/notes.txt"
(cd "$work" && md5sum Holiday/2024/IMG_*.jpg Holiday/notes.txt > Holiday.md5)
printf 'changed' >> "$work/Holiday/2024/IMG_0002.jpg"
rm "$work/Holiday/2024/IMG_0005.jpg"
winwork='C:\Photos'
trap 'rm -rf "$work"' EXIT

drive='
set -euo pipefail
exe=$1 out=$2 compare=$3
shift 3
wine explorer /desktop=md5twin,${size} "$exe" "$@" </dev/null >/dev/null 2>&1 &
trap "wineserver -k 2>/dev/null || true" EXIT
wid=$(timeout 120 xdotool search --sync --onlyvisible --name "^md5twin - Wine desktop\$" | head -n 1)
sleep 6
if [ -n "$compare" ]; then
  # Into the compare box (after the list in the tab order), as a user pastes it.
  eval "$(xdotool getwindowgeometry --shell "$wid")"
  xdotool mousemove $((X + ${click%,*})) $((Y + ${click#*,})) click 1
  sleep 0.5
  xdotool key Tab
  xdotool type --delay 20 "$compare"
  sleep 1
fi
xdotool mousemove 0 0
sleep 0.5
import -window "$wid" "$out"
'
shoot() {  # out, compare text, arguments...
  local out=${1%.png}$suffix.png
  shift
  size=$(scale 800)x$(scale 560) click=$(scale 400),$(scale 300) \
    xvfb-run -a -s "-screen 0 $(scale 1024)x$(scale 768)x24" bash -c "$drive" drive \
    "$root/build/windows/filewindow/win32/md5twin-files.exe" "$out" "$@"
  echo "saved ${out#"$root/"}"
}
shoot "$root/docs/screenshot-windows-files-check.png" "" --check "$winwork\\Holiday.md5"
shoot "$root/docs/screenshot-windows-files-make.png" "" --make "$winwork\\Holiday"
shoot "$root/docs/screenshot-windows-files-compare.png" \
  " $(md5sum "$work/Holiday/2024/IMG_0003.jpg" | cut -c1-32 | tr a-f A-F) " --make "$winwork\\Holiday"
shoot "$root/docs/screenshot-windows-files-start.png" ""
[ "$dpi" = 96 ] || wine_set_dpi 96
