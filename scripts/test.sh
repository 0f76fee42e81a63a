#!/usr/bin/env bash
# Builds and runs every test twice: an optimized build, and a build under AddressSanitizer and
# UndefinedBehaviorSanitizer (signed-integer overflow included) that aborts on the first report.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
bash scripts/ensure-packages.sh

jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen
export UBSAN_OPTIONS=halt_on_error=1:abort_on_error=1:print_stacktrace=1
export ASAN_OPTIONS=abort_on_error=1:detect_leaks=1
export CTEST_OUTPUT_ON_FAILURE=1

logs=$(mktemp -d "${TMPDIR:-/tmp}/md5twin-test-XXXXXX")
trap 'rm -rf "$logs"' EXIT
# Runs ctest and adds its counts to the summary (set -e ends the run on a failure).
passed=0 skipped=0
run_ctest() {
  ctest "$@" | tee "$logs/ctest.log"
  local total skips
  total=$(sed -n 's/.*tests passed, 0 tests failed out of \([0-9]*\).*/\1/p' "$logs/ctest.log")
  skips=$(grep -c '(Skipped)$' "$logs/ctest.log" || true)
  passed=$((passed + total - skips))
  skipped=$((skipped + skips))
}

echo "== optimized build"
bash scripts/configure-release.sh
cmake --build build/release -j "$jobs"
run_ctest --test-dir build/release -j "$jobs"

echo "== AddressSanitizer + UndefinedBehaviorSanitizer build"
cmake -S . -B build/sanitize -G Ninja -DCMAKE_CXX_COMPILER=g++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMD5TWIN_WERROR=ON -DMD5TWIN_SANITIZE=ON >/dev/null
cmake --build build/sanitize -j "$jobs"
# Tests labelled "large" digest gigabytes; they run in the optimized build only.
run_ctest --test-dir build/sanitize -j "$jobs" -LE large

bash scripts/test-windows.sh  # the Windows cross build and its suites under Wine (ctest reports their counts)
echo "== fuzz targets"
bash scripts/fuzz.sh 20
passed=$((passed + 3))

echo "Summary: $passed passed, 0 failed, $skipped skipped"
