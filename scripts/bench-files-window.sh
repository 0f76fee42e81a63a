#!/usr/bin/env bash
# Measures md5twin-files (not part of the test command):
#  1. the check of a generated tree's list by the window's session (no window, pumped as often as
#     the window pumps it), from its start to its last row, beside md5twin -c's whole process on
#     the same list: wall time, best of RUNS (default 3), warm cache, and their ratio;
#  2. the Qt window (offscreen) taking ROWS rows (default 200,000) from a run as fast as it can
#     hand them over: the longest the window went without answering, the time of failures only,
#     compare and a scroll, and the peak memory;
#  3. the same for the Win32 window (build/windows, under Wine and Xvfb), its peak working set also
#     without what the process held with the window open and empty (Wine's own share).
# Environment: TREE_FILES (default 20,000) and TREE_BYTES (default 1,000,000,000) for the tree:
# sizes spread over four orders of magnitude, in nested folders, seeded (TREE_SEED); RUNS; ROWS.
# Builds in build/release and build/windows; temporary files under $TMPDIR (default /tmp), removed at the end.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
bash scripts/ensure-packages.sh
cmake --preset release >/dev/null
cmake --build build/release -j 2 --target md5twin filewindow_bench
md5twin=$root/build/release/cli/md5twin
bench=$root/build/release/filewindow/filewindow_bench
files=${TREE_FILES:-20000} bytes=${TREE_BYTES:-1000000000} seed=${TREE_SEED:-7} runs=${RUNS:-3} rows=${ROWS:-200000}

work=$(mktemp -d "${TMPDIR:-/tmp}/md5twin-bench-files-XXXXXX")
trap 'rm -rf "$work"' EXIT
echo "== a tree of $files files, $bytes bytes"
python3 - "$work/tree" "$files" "$bytes" "$seed" <<'PY'
import os, random, sys
top, files, total, seed = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
rng = random.Random(seed)
weights = [rng.lognormvariate(0, 2.2) for _ in range(files)]
scale = total / sum(weights)
pool = os.urandom(1 << 20)
for i, w in enumerate(weights):
    folder = os.path.join(top, "d%02d" % (i % 37), "e%02d" % (i // 37 % 23))
    os.makedirs(folder, exist_ok=True)
    size = int(w * scale)
    with open(os.path.join(folder, "f%06d.bin" % i), "wb") as f:
        while size > 0:
            n = min(size, len(pool))
            f.write(pool[:n])
            size -= n
PY
(cd "$work" && "$md5twin" -r tree > tree.md5)
cat "$work"/tree/*/*/* > /dev/null  # warm the cache

best() {  # best wall time of $runs runs of "$@", in seconds
  local best_time="" start end t
  for _ in $(seq "$runs"); do
    start=$(date +%s.%N)
    "$@" > /dev/null 2>&1 || true
    end=$(date +%s.%N)
    t=$(awk "BEGIN{printf \"%.3f\", $end - $start}")
    if [ -z "$best_time" ] || awk "BEGIN{exit !($t < $best_time)}"; then best_time=$t; fi
  done
  echo "$best_time"
}
cd "$work"
cli=$(best "$md5twin" -c tree.md5)
# The window's time runs from the start of the check to the last row shown (the program's own start,
# Qt's libraries and all, is left out: the window is open before the user starts a check).
window=""
for _ in $(seq "$runs"); do
  t=$("$bench" check "$work/tree.md5" | head -n 1 | cut -d' ' -f1)
  if [ -z "$window" ] || awk "BEGIN{exit !($t < $window)}"; then window=$t; fi
done
echo "md5twin -c:             $cli s"
echo "the window's check:     $window s"
awk "BEGIN{printf \"ratio (window / md5twin -c): %.2f\n\", $window / $cli}"

echo "== the window taking $rows rows"
QT_QPA_PLATFORM=offscreen "$bench" smooth "$rows" 2>/dev/null

echo "== the Win32 window under Wine taking $rows rows"
cd "$root"
cmake --preset windows >/dev/null
cmake --build build/windows -j 2 --target filewindow_win32_bench
. scripts/wine-env.sh
xvfb-run -a -s "-screen 0 1280x1024x24" wine build/windows/filewindow/win32/filewindow_win32_bench.exe "$rows" 2>/dev/null
