#!/usr/bin/env bash
# Takes the pictures of md5twin-files in docs/: the check of a list with failures
# (docs/files-check.png), a folder made into a list (docs/files-make.png) and the compare box
# finding a file (docs/files-compare.png), on a virtual display (Xvfb), driven by xdotool and
# captured with ImageMagick's import. DPI=144 takes them at 144 DPI instead (files-*-144dpi.png).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
bash scripts/ensure-packages.sh

cmake --preset release >/dev/null
cmake --build build/release -j 2 --target md5twin-files md5twin
mkdir -p docs
dpi=${DPI:-96}
suffix=$([ "$dpi" = 96 ] && echo "" || echo "-${dpi}dpi")

# A small tree of photos and its list, made with md5twin -r; then one photo changes, one goes,
# and a line is spoiled.
work=$(mktemp -d "${TMPDIR:-/tmp}/md5twin-shots-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/Holiday 2026/day 1" "$work/Holiday 2026/day 2"
for i in $(seq 1 9); do head -c $((i * 70000)) /dev/urandom > "$work/Holiday 2026/day 1/IMG_10$i.jpg"; done
for i in $(seq 1 6); do head -c $((i * 90000)) /dev/urandom > "$work/Holiday 2026/day 2/IMG_20$i.jpg"; done
head -c 5000 /dev/urandom > "$work/Holiday 2026/notes.txt"
(cd "$work" && build_md5twin="$root/build/release/cli/md5twin" && "$build_md5twin" -r "Holiday 2026" > "Holiday 2026.md5")
echo "this line was spoiled by an editor" >> "$work/Holiday 2026.md5"
head -c 1000 /dev/urandom >> "$work/Holiday 2026/day 1/IMG_104.jpg"
rm "$work/Holiday 2026/day 2/IMG_203.jpg"
compare=$(md5sum "$work/Holiday 2026/day 2/IMG_205.jpg" | cut -c1-32 | tr a-f A-F)

# Everything below runs inside the virtual display.
drive='
set -euo pipefail
program=$1 work=$2 out=$3 suffix=$4 compare=$5
unset QT_QPA_PLATFORM
export QT_FONT_DPI=$DPI
shot() {  # shot NAME ARGS...: starts the window, waits for the run to end, lets $ACT act, captures
  local name=$1; shift
  "$program" "$@" &
  local pid=$!
  local wid
  wid=$(timeout 20 xdotool search --sync --onlyvisible --name "^md5twin Files" | head -n 1)
  sleep 2
  if [ -n "${ACT:-}" ]; then eval "$ACT"; sleep 1; fi
  xdotool mousemove 0 0
  sleep 0.3
  import -window "$wid" "$out/files-$name$suffix.png"
  kill $pid
  wait $pid 2>/dev/null || true
}
cd "$work"
ACT="" shot check --check "$work/Holiday 2026.md5"
ACT="" shot make --make "$work/Holiday 2026"
# The compare box, reached by its key (Alt+O), and a digest typed into it as pasted: upper case.
ACT="xdotool windowfocus --sync \$wid; xdotool key alt+o; xdotool type --delay 20 \"$compare\"" shot compare --make "$work/Holiday 2026"
'
DPI=$dpi xvfb-run -a -s "-screen 0 1280x900x24 -dpi $dpi" bash -c "$drive" drive "$root/build/release/filewindow/md5twin-files" \
  "$work" "$root/docs" "$suffix" "$compare"
echo "saved docs/files-check$suffix.png, docs/files-make$suffix.png, docs/files-compare$suffix.png"
