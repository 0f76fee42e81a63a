#!/usr/bin/env bash
# Takes docs/screenshot-windows.png: the Windows window (md5twin-gui.exe under Wine) after typing
# "abc" and clicking Command1, in a Wine desktop of its own on a virtual display (Xvfb), driven by
# xdotool and captured with ImageMagick's import.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
bash scripts/ensure-packages.sh
cmake --preset windows >/dev/null
cmake --build build/windows -j "$(nproc)" --target md5twin-gui
. scripts/wine-env.sh
wine_set_dpi 96
mkdir -p docs

drive='
set -euo pipefail
gui=$1 out=$2
wine explorer /desktop=md5twin,440x240 "$gui" &
trap "wineserver -k 2>/dev/null || true" EXIT
wid=$(timeout 30 xdotool search --sync --onlyvisible --name "^md5twin - Wine desktop\$" | head -n 1)
sleep 4
eval "$(xdotool getwindowgeometry --shell "$wid")"
# Form1 is centred in the 440 x 240 desktop: its client area starts at (72, 68) with the caption
# Wine draws at 96 DPI. Text1 and Command1 at their places in it.
xdotool mousemove $((X + 72 + 148)) $((Y + 68 + 25)) click 1
xdotool type --delay 60 abc
xdotool mousemove $((X + 72 + 140)) $((Y + 68 + 104)) click 1
sleep 1
xdotool mousemove 0 0
sleep 0.3
import -window "$wid" "$out"
'
xvfb-run -a -s "-screen 0 800x600x24" bash -c "$drive" drive "$root/build/windows/app/md5twin-gui.exe" \
  "$root/docs/screenshot-windows.png"
echo "saved docs/screenshot-windows.png"
