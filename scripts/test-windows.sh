#!/usr/bin/env bash
# Cross-builds md5twin for Windows (x86-64, mingw-w64) in build/windows and runs its tests under
# Wine: the platform and engine suites headless, the window's suite in-process on a virtual
# display (Xvfb) at 96 and at 144 DPI. The gigabyte tests (label "large") run on Linux only.
# MD5TWIN_JUNIT_DIR=DIR keeps ctest's JUnit reports there (scripts/test.sh counts them).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
bash scripts/ensure-packages.sh
jobs=$(nproc)
export CTEST_OUTPUT_ON_FAILURE=1
# ctest's JUnit report for one run, named NAME, when they are asked for.
junit() { [ -n "${MD5TWIN_JUNIT_DIR:-}" ] && echo "--output-junit $MD5TWIN_JUNIT_DIR/windows-$1.xml" || true; }

echo "== Windows build (mingw-w64), tests under Wine"
cmake --preset windows >/dev/null
cmake --build build/windows -j "$jobs"
. scripts/wine-env.sh

# Runs a ctest command (the arguments) with its JUnit report NAME. Wine itself now and then drops a
# program's connection to its server as the program starts ("wine client error: ... Connection
# reset by peer"), before any code of ours runs: a run that failed with that message is run once
# more, whole, and says so. Any other failure stands, and so does a second one.
wine_ctest() {  # name, command...
  local name=$1 out
  shift
  out=$(mktemp)
  # shellcheck disable=SC2046
  if "$@" $(junit "$name") 2>&1 | tee "$out"; then
    rm -f "$out"
    return 0
  fi
  if ! grep -q 'wine client error' "$out"; then
    rm -f "$out"
    return 1
  fi
  rm -f "$out"
  echo "-- Wine dropped a program's connection to its server: the $name run once more"
  # shellcheck disable=SC2046
  "$@" $(junit "$name")
}

wine_set_dpi 96
# Headless: no display at all.
wine_ctest suites env DISPLAY= ctest --test-dir build/windows -j "$jobs" -LE 'large|window'
for dpi in 96 144; do
  echo "-- the window at $dpi DPI"
  wine_set_dpi "$dpi"
  wine_ctest "window-$dpi" env MD5TWIN_TEST_DPI="$dpi" xvfb-run -a -s "-screen 0 1280x1024x24" \
    ctest --test-dir build/windows -L window
done
wine_set_dpi 96
