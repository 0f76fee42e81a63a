#!/usr/bin/env bash
# Builds and runs every test twice: an optimized build, and a build under AddressSanitizer and
# UndefinedBehaviorSanitizer (signed-integer overflow included) that aborts on the first report;
# then runs each fuzz target for a short while. Ends with one summary line counted from ctest's
# and libFuzzer's own reports, and fails if anything failed.
#
# The Windows suites and the installer test run under Wine beside the sanitizer build, its tests
# and the fuzz targets: they spend most of their time waiting for Wine to start programs (the
# installer test uses a tenth of its time on the processor), so the build loses little to them.
# Their output is shown when they are done.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
bash scripts/ensure-packages.sh

jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen
# One locale whatever the caller has (CI may set none): the tests make files with names in many
# scripts, and Wine maps Windows names to Linux ones through the locale's character set.
export LC_ALL=C.UTF-8
# The sanitizer options for the fuzz targets (the sanitize test preset sets its own).
export UBSAN_OPTIONS=halt_on_error=1:abort_on_error=1:print_stacktrace=1
export ASAN_OPTIONS=abort_on_error=1:detect_leaks=1

logs=$(mktemp -d "${TMPDIR:-/tmp}/md5twin-test-XXXXXX")
trap 'kill "${windows_pid:-}" 2>/dev/null || true; rm -rf "$logs"' EXIT
failed_runs=0
# Runs ctest with a JUnit report in $logs; a failure is counted, and the run goes on.
run_ctest() {
  local name=$1
  shift
  ctest "$@" --output-junit "$logs/$name.xml" || failed_runs=$((failed_runs + 1))
}
# Adds up one attribute of every <testsuite> in the JUnit reports (ctest puts each attribute on a line of its own).
junit_sum() {
  for report in "$logs"/*.xml; do
    [ -f "$report" ] || continue
    awk -v RS='>' -v name="$1" '/<testsuite/ {
      if (match($0, name "=\"[0-9]+\"")) { v = substr($0, RSTART, RLENGTH); gsub(/[^0-9]/, "", v); print v }
      exit }' "$report"
  done | awk '{ n += $1 } END { print n + 0 }'
}

echo "== optimized build"
cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs"
run_ctest release --preset release -j "$jobs"
echo "== the Debian package"
checks_passed=0 checks_failed=0
if bash scripts/test-package.sh 2> >(tee "$logs/package.log" >&2); then checks_passed=$((checks_passed + 1)); else checks_failed=$((checks_failed + 1)); fi

echo "== Windows build (mingw-w64)"
# Built here, before the sanitizer build, so that the two builds do not share the processor; the
# Wine runs that follow need little of it.
cmake --preset windows >/dev/null
cmake --build build/windows -j "$jobs"
echo "== Windows suites and installer under Wine, beside what follows (their output at the end)"
(
  rc=0
  # The cross build and its suites under Wine; their reports join the count.
  MD5TWIN_JUNIT_DIR="$logs" bash scripts/test-windows.sh || rc=1
  echo "== the Windows zip and installer"
  # Made from the cross build above, installed and uninstalled under Wine; one check in the count.
  if bash scripts/test-installer.sh; then echo passed >"$logs/installer.result"; else echo failed >"$logs/installer.result"; fi
  exit "$rc"
) >"$logs/windows.log" 2>&1 &
windows_pid=$!

echo "== AddressSanitizer + UndefinedBehaviorSanitizer build"
cmake --preset sanitize >/dev/null
cmake --build --preset sanitize -j "$jobs"
# The preset leaves out the tests labelled "large" (they digest gigabytes) and sets the sanitizers'
# options.
run_ctest sanitize --preset sanitize -j "$jobs"

echo "== fuzz targets"
fuzz_ok=0
if MD5TWIN_FUZZ_LOGS="$logs/fuzz" bash scripts/fuzz.sh 20; then fuzz_ok=1; else failed_runs=$((failed_runs + 1)); fi
# A target that finished its time prints libFuzzer's "Done N runs" line.
fuzz_done=$(cat "$logs"/fuzz/fuzz_*.log 2>/dev/null | grep -c '^Done [0-9]* runs' || true)

echo "== Windows (output of the runs beside the above)"
wait "$windows_pid" || failed_runs=$((failed_runs + 1))
cat "$logs/windows.log"
if [ "$(cat "$logs/installer.result" 2>/dev/null)" = passed ]; then checks_passed=$((checks_passed + 1)); else checks_failed=$((checks_failed + 1)); fi

# What failed, named again at the end, where a log cut in the middle still shows it: each failed
# or errored test case of the JUnit reports, and each failed check of the scripts above.
failed_names() {
  for report in "$logs"/*.xml; do
    [ -f "$report" ] || continue
    awk -v RS='<testcase' -v suite="$(basename "$report" .xml)" 'NR > 1 && /status="fail|<failure|<error/ {
      if (match($0, /name="[^"]*"/)) print suite ": " substr($0, RSTART + 6, RLENGTH - 7) }' "$report"
  done
  grep -hE '^(installer check failed|package check failed|test-installer: stopped)' "$logs/windows.log" "$logs/package.log" 2>/dev/null || true
  [ "$fuzz_ok" = 1 ] || echo "fuzz: a target failed (its report is above)"
}
# Wine runs that failed once and were run again: not failures, but worth seeing where Wine is slow.
retried=$(grep -h '^installer run retried' "$logs/windows.log" 2>/dev/null || true)
if [ -n "$retried" ]; then
  echo "== run again after a failure under Wine"
  echo "$retried"
fi
recap=$(failed_names)
if [ -n "$recap" ]; then
  echo "== what failed"
  echo "$recap"
fi

tests=$(junit_sum tests)
failures=$(junit_sum failures)
skipped=$(junit_sum skipped)
fuzz_failed=$((fuzz_ok == 1 ? 0 : 1))
echo "Summary: $((tests - failures - skipped + fuzz_done + checks_passed)) passed, $((failures + fuzz_failed + checks_failed)) failed, $skipped skipped"
[ "$failed_runs" -eq 0 ] && [ "$checks_failed" -eq 0 ]
