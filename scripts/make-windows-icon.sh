#!/usr/bin/env bash
# Makes app/share/md5twin.ico, the Windows program's icon, from app/share/md5twin.svg. The icon is
# drawn of rounded rectangles only, so ImageMagick paints them itself (no SVG renderer needed) at
# 256 x 256 and scales that to 48, 32 and 16 pixels. Run it after changing the SVG; the .ico is
# kept in the repository so the Windows build needs no ImageMagick.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
svg=$root/app/share/md5twin.svg
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Each <rect> becomes a "-draw roundrectangle" at four times the SVG's 64-unit size.
python3 - "$svg" >"$work/draw.txt" <<'PY'
import re, sys
for m in re.finditer(r'<rect ([^>]*)/>', open(sys.argv[1]).read()):
    a = dict(re.findall(r'([\w-]+)="([^"]*)"', m.group(1)))
    s = 4.0
    x, y, w, h = (float(a[k]) * s for k in ('x', 'y', 'width', 'height'))
    r = float(a.get('rx', 0)) * s
    stroke = a.get('stroke', 'none')
    sw = float(a.get('stroke-width', 0)) * s if stroke != 'none' else 0
    print(f"-fill {a.get('fill', 'none')} -stroke {stroke} -strokewidth {sw:g} "
          f"-draw roundrectangle_{x:g},{y:g},{x + w:g},{y + h:g},{r:g},{r:g}")
PY
args=()
while read -r line; do
  for word in $line; do args+=("${word/_/ }"); done
done <"$work/draw.txt"
convert -size 256x256 xc:none "${args[@]}" "$work/256.png"
for size in 48 32 16; do convert "$work/256.png" -resize ${size}x${size} "$work/$size.png"; done
convert "$work/256.png" "$work/48.png" "$work/32.png" "$work/16.png" "$root/app/share/md5twin.ico"
echo "wrote app/share/md5twin.ico"
