#!/usr/bin/env bash
# Configures the optimized build in build/release, the one the window, the tests and the screenshot
# share. Clang 14 is the default compiler there: it makes the text digest about 1.4x faster than
# GCC 12 and the digest object as fast (see the benchmarks in the README). The sanitizer build in
# scripts/test.sh uses GCC, so every change is compiled and tested by both.
set -euo pipefail
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DMD5TWIN_WERROR=ON \
  -DCMAKE_CXX_COMPILER="${MD5TWIN_RELEASE_CXX:-clang++-14}" "$@" >/dev/null
