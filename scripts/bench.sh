#!/usr/bin/env bash
# Benchmarks md5twin (not part of the test command):
#  1. both engines against OpenSSL's MD5 at 64 B, 4 KiB, 32 KiB, 1 MiB and 64 MiB, with a table of
#     each engine's speed and ratio to OpenSSL, the lane engine (Md5Lanes) at 1, 4, 8, 16 and 32
#     lanes for every instruction set the processor has, with its ratio to OpenSSL's single stream,
#     and the window's click on a 32 KiB text;
#  2. md5twin against md5sum on a 256 MiB file, as whole processes (hyperfine);
#  3. md5twin -j 1 against -j 2 on four 64 MiB files;
#  4. md5twin on 64 files of 16 MiB (the lanes) against md5sum on the same files and against two
#     md5sum processes splitting the list (xargs -P 2), wall time, with the ratios;
#  5. peak memory (max RSS): md5twin on a 1 GiB file and on the 64 files, and Md5_File_Calc on
#     64 MiB against 1 GiB.
# Usage: bash scripts/bench.sh
# Environment: CXX picks the compiler (default: clang++-14, as the release build); BUILD_DIR (default build/bench);
# BENCH_ARGS are passed on to the benchmark program (e.g. --benchmark_filter=TextDigest).
# Installs only what scripts/debian-packages.txt lists. Temporary files go to a folder under
# $TMPDIR (default /tmp), removed at the end. Run it on an otherwise idle machine.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
bash scripts/ensure-packages.sh

build=${BUILD_DIR:-build/bench}
cmake --preset bench -B "$build" -DCMAKE_CXX_COMPILER="${CXX:-clang++-14}" >/dev/null
cmake --build "$build" -j "$(nproc)" --target md5twin_bench md5twin_file_digest md5twin

tmp=$(mktemp -d "${TMPDIR:-/tmp}/md5twin-bench.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
export TMPDIR="$tmp"

echo "== machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//'), $(${CXX:-clang++-14} --version | head -1)"
echo
echo "== engines against OpenSSL"
# shellcheck disable=SC2086
"$build/bench/md5twin_bench" --benchmark_min_time=0.5 ${BENCH_ARGS:-}

# Files of pseudo-random bytes (written once, then in the page cache).
make_file() { head -c "$2" /dev/urandom >"$tmp/$1"; cat "$tmp/$1" >/dev/null; }
make_file f256 $((256 << 20))
for i in 1 2 3 4; do make_file "q$i" $((64 << 20)); done

md5twin=$(realpath "$build/cli/md5twin")
echo
echo "== md5twin against md5sum, 256 MiB file"
hyperfine --warmup 1 --runs 5 -N "$md5twin $tmp/f256" "md5sum $tmp/f256"

echo
echo "== md5twin -j 1 against -j 2, four 64 MiB files"
if pgrep -f fuzz_ >/dev/null; then echo "note: fuzz_* processes are running; the -j 2 figure shares a core with them"; fi
hyperfine --warmup 1 --runs 5 -N "$md5twin -j 1 $tmp/q1 $tmp/q2 $tmp/q3 $tmp/q4" "$md5twin -j 2 $tmp/q1 $tmp/q2 $tmp/q3 $tmp/q4"

rm -f "$tmp"/q* "$tmp/f256"
mkdir "$tmp/many"
for i in $(seq -w 1 64); do make_file "many/m$i" $((16 << 20)); done
ls "$tmp"/many/m* >"$tmp/many.list"
echo
echo "== md5twin against md5sum and two md5sum processes (xargs -P 2), 64 files of 16 MiB"
hyperfine --warmup 1 --runs 5 -N --export-csv "$tmp/many.csv" \
  "$md5twin $(tr '\n' ' ' <"$tmp/many.list")" \
  "md5sum $(tr '\n' ' ' <"$tmp/many.list")" \
  "xargs -a $tmp/many.list -P 2 -n 32 md5sum"
# Ratios of the best (least) wall times, the csv's column "min": above 1.0 md5twin is the faster.
awk -F, 'NR > 1 { t[NR - 1] = $7 } END {
  printf "best of 5: md5twin %.3f s, md5sum %.3f s, 2 x md5sum %.3f s\n", t[1], t[2], t[3]
  printf "md5twin against one md5sum: %.2fx (target >= 1.0)\n", t[2] / t[1]
  printf "md5twin against two md5sum processes: %.2fx (target >= 0.5)\n", t[3] / t[1]
}' "$tmp/many.csv"
echo
echo "== peak memory (max resident set size)"
truncate -s 1G "$tmp/g1"  # sparse: reads as zeros, nothing on disk
truncate -s 64M "$tmp/m64"
peak() { /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F': ' '/Maximum resident set size/ {print $2 " KiB"}'; }
echo "md5twin, 1 GiB file:              $(peak "$md5twin" "$tmp/g1")   (target < 16 MiB = 16384 KiB)"
echo "md5sum, 1 GiB file:               $(peak md5sum "$tmp/g1")"
# shellcheck disable=SC2046
echo "md5twin, 64 files of 16 MiB:      $(peak "$md5twin" $(cat "$tmp/many.list"))   (target < 16 MiB = 16384 KiB)"
rm -rf "$tmp/many"
echo "Md5_File_Calc, 64 MiB file:       $(peak "$build/bench/md5twin_file_digest" "$tmp/m64")"
echo "Md5_File_Calc, 1 GiB file:        $(peak "$build/bench/md5twin_file_digest" "$tmp/g1")   (must not grow with the file)"
