#!/usr/bin/env bash
# Takes docs/screenshot.png: md5twin's window after typing "abc" and clicking Command1, on a virtual
# display (Xvfb), driven by xdotool and captured with ImageMagick's import.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
bash scripts/ensure-packages.sh

cmake --preset release >/dev/null
cmake --build build/release -j "$(nproc)" --target md5twin-gui
mkdir -p docs

# Everything below runs inside the virtual display.
drive='
set -euo pipefail
gui=$1 out=$2
unset QT_QPA_PLATFORM
"$gui" &
pid=$!
trap "kill $pid 2>/dev/null || true" EXIT
wid=$(timeout 20 xdotool search --sync --onlyvisible --name "^Form1\$" | head -n 1)
eval "$(xdotool getwindowgeometry --shell "$wid")"
# Places inside the window, in pixels at 96 DPI, scaled to the size the window really has.
at() { echo $(( $1 * WIDTH / 296 )) $(( $2 * HEIGHT / 125 )); }
xdotool mousemove --window "$wid" $(at 150 25) click 1
xdotool type --delay 60 abc
xdotool mousemove --window "$wid" $(at 140 104) click 1
sleep 1
xdotool mousemove 0 0
sleep 0.3
import -window "$wid" "$out"
'
xvfb-run -a -s "-screen 0 800x600x24" bash -c "$drive" drive "$root/build/release/app/md5twin-gui" "$root/docs/screenshot.png"
echo "saved docs/screenshot.png"
