#!/usr/bin/env bash
# Builds the libFuzzer targets (clang 14, AddressSanitizer + UndefinedBehaviorSanitizer) in
# build/fuzz and runs each one for SECONDS (default 20) on a copy of its seed corpus. Fails on the
# first crash, hang, mismatch or sanitizer report, and keeps the input that caused it in
# build/fuzz/findings/.
#
#   bash scripts/fuzz.sh [SECONDS] [TARGET...]     TARGET: engines, stream, lanes, check (default: all four)
#
# Each target runs in one process on one core, as many at once as there are cores.
# MD5TWIN_FUZZ_LOGS=DIR keeps the full logs in DIR.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
bash scripts/ensure-packages.sh

seconds=${1:-20}
[ $# -gt 0 ] && shift
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(engines stream lanes check)

cmake --preset fuzz >/dev/null
cmake --build build/fuzz -j "$(nproc)" --target "${targets[@]/#/fuzz_}"

export UBSAN_OPTIONS=halt_on_error=1:abort_on_error=1:print_stacktrace=1
export ASAN_OPTIONS=abort_on_error=1:detect_leaks=1
work=$(mktemp -d "${TMPDIR:-/tmp}/md5twin-fuzz-XXXXXX")
trap 'rm -rf "$work"' EXIT
logs=${MD5TWIN_FUZZ_LOGS:-$work}
mkdir -p "$logs"

# Runs target T for its time; returns non-zero on a finding (its log and input kept).
run_target() {
  local t=$1 max_len log
  # Texts of up to a few blocks keep the engines' target at tens of thousands of cases a second.
  case $t in
    engines) max_len=160 ;;
    *) max_len=4096 ;;
  esac
  mkdir -p "$work/$t/corpus" "$work/$t/findings"
  cp fuzz/corpus/"$t"/* "$work/$t/corpus/"
  log=$logs/fuzz_$t.log
  echo "== fuzz_$t for ${seconds} s"
  if ! (cd "$work/$t" && "$root/build/fuzz/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 \
          -max_len="$max_len" -print_final_stats=1 -artifact_prefix="$work/$t/findings/" corpus >"$log" 2>&1); then
    tail -n 80 "$log"
    mkdir -p build/fuzz/findings
    cp "$work/$t/findings/"* build/fuzz/findings/ 2>/dev/null || true
    echo "fuzz_$t: FAULT FOUND (input kept in build/fuzz/findings/; replay: build/fuzz/fuzz/fuzz_$t FILE)" >&2
    return 1
  fi
  grep -E '^Done [0-9]+ runs' "$log" || true
}

# One target per core at a time, each on its own core for its whole time.
cores=$(nproc)
pids=()
failed=0
for t in "${targets[@]}"; do
  if [ "${#pids[@]}" -ge "$cores" ]; then
    wait "${pids[0]}" || failed=1
    pids=("${pids[@]:1}")
  fi
  run_target "$t" &
  pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid" || failed=1; done
exit "$failed"
