#!/usr/bin/env bash
# Benchmarks md5twin (not part of the test command):
#  1. both engines against OpenSSL's MD5 at 64 B, 4 KiB, 32 KiB, 1 MiB and 64 MiB, with a table of
#     each engine's speed and ratio to OpenSSL, the lane engine (Md5Lanes) at every lane count for
#     every instruction set the processor has, with its ratio to one message and to OpenSSL's single
#     stream, and the window's click on a 32 KiB text;
#  2. whole processes (hyperfine): md5twin (default -j, -j 1, -j 2) against md5sum, two md5sum
#     processes splitting the list (xargs -P 2) and md5deep -j2, on 1, 2, 4 and 8 files of 64 MiB,
#     10,000 files of 4 KiB, 2,000 files of 256 KiB and 64 files of 16 MiB: wall time (best of the
#     runs), CPU time (user + system, mean) and each one's ratio to md5sum's wall time;
#  3. peak memory (max RSS): md5twin at -j 1, 2, 64 and 1000 on the 10,000 files, at its default on
#     the 64 files and on a 1 GiB file, and Md5_File_Calc on 64 MiB against 1 GiB.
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
make_file() { head -c "$2" /dev/urandom >"$1"; cat "$1" >/dev/null; }
make_set() {  # folder, count, size
  mkdir -p "$tmp/$1"
  for i in $(seq -w 1 "$2"); do make_file "$tmp/$1/f$i" "$3"; done
}
md5twin=$(realpath "$build/cli/md5twin")
runs=${RUNS:-5}

# One set against every peer: a table row per command with the best wall time, the mean CPU time,
# and md5sum's wall time over the command's (above 1.0 the command is the faster).
compare() {  # title, folder
  local title=$1 dir=$tmp/$2 files half
  files=$(cd "$dir" && ls | tr '\n' ' ')
  (cd "$dir" && ls) >"$tmp/$2.list"
  half=$(( ($(ls "$dir" | wc -l) + 1) / 2 ))
  echo
  echo "== $title"
  (cd "$dir" && hyperfine --warmup 1 --runs "$runs" -N --style none --export-csv "$tmp/run.csv" \
    -n "md5sum" "md5sum $files" \
    -n "md5twin" "$md5twin $files" \
    -n "md5twin -j 1" "$md5twin -j 1 $files" \
    -n "md5twin -j 2" "$md5twin -j 2 $files" \
    -n "xargs -P 2 md5sum" "xargs -a $tmp/$2.list -P 2 -n $half md5sum" \
    -n "md5deep -j2" "md5deep -j2 $files" >/dev/null 2>&1) || { echo "(a command failed)"; return; }
  # hyperfine's columns: command,mean,stddev,median,user,system,min,max
  awk -F, 'NR > 1 { name[NR - 1] = $1; wall[NR - 1] = $7; cpu[NR - 1] = $5 + $6 }
    END {
      printf "| %-20s | %9s | %9s | %13s |\n", "command", "wall", "CPU", "vs md5sum"
      for (i = 1; i < NR; ++i)
        printf "| %-20s | %7.3f s | %7.3f s | %12.2fx |\n", name[i], wall[i], cpu[i], wall[1] / wall[i]
      printf "md5twin -j 2 against -j 1: %.2fx\n", wall[3] / wall[4]
    }' "$tmp/run.csv"
}

for n in 1 2 4 8; do make_set "big$n" "$n" $((64 << 20)); done
for n in 1 2 4 8; do compare "$n file(s) of 64 MiB" "big$n"; done
rm -rf "$tmp"/big*
make_set small 10000 4096
make_set middle 2000 $((256 << 10))
compare "10,000 files of 4 KiB" small
compare "2,000 files of 256 KiB" middle
rm -rf "$tmp/middle"
make_set many 64 $((16 << 20))
compare "64 files of 16 MiB" many

echo
echo "== peak memory (max resident set size)"
peak() { /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F': ' '/Maximum resident set size/ {print $2 " KiB"}'; }
seconds() { /usr/bin/time -f %e "$@" 2>&1 >/dev/null | tail -1; }
for j in 1 2 64 1000; do
  echo "md5twin -j $j, 10,000 files of 4 KiB: $(cd "$tmp/small" && peak "$md5twin" -j "$j" f*), $(cd "$tmp/small" && seconds "$md5twin" -j "$j" f*) s   (target < 64 MiB; time at most 2x -j 2's)"
done
echo "md5twin, 64 files of 16 MiB:        $(cd "$tmp/many" && peak "$md5twin" f*)   (target < 16 MiB = 16384 KiB)"
rm -rf "$tmp/many" "$tmp/small"
truncate -s 1G "$tmp/g1"  # sparse: reads as zeros, nothing on disk
truncate -s 64M "$tmp/m64"
echo "md5twin, 1 GiB file:                $(peak "$md5twin" "$tmp/g1")   (target < 16 MiB = 16384 KiB)"
echo "md5sum, 1 GiB file:                 $(peak md5sum "$tmp/g1")"
echo "Md5_File_Calc, 64 MiB file:         $(peak "$build/bench/md5twin_file_digest" "$tmp/m64")"
echo "Md5_File_Calc, 1 GiB file:          $(peak "$build/bench/md5twin_file_digest" "$tmp/g1")   (must not grow with the file)"
