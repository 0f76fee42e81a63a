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

wine_set_dpi 96
# Headless: no display at all.
# shellcheck disable=SC2046
DISPLAY= ctest --test-dir build/windows -j "$jobs" -LE 'large|window' $(junit suites)
for dpi in 96 144; do
  echo "-- the window at $dpi DPI"
  wine_set_dpi "$dpi"
  # shellcheck disable=SC2046
  MD5TWIN_TEST_DPI=$dpi xvfb-run -a -s "-screen 0 1280x1024x24" ctest --test-dir build/windows -L window $(junit "window-$dpi")
done
wine_set_dpi 96
