#!/usr/bin/env bash
# Makes dist/md5twin-VERSION-windows-x86_64.zip: the Windows programs (statically linked, nothing
# else needed beside them), the README and the licence, from a fresh release cross build.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
bash scripts/ensure-packages.sh
cmake --preset windows >/dev/null
cmake --build build/windows -j "$(nproc)"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/windows/CMakeCache.txt)
name=md5twin-$version-windows-x86_64
stage=build/windows/package/$name
rm -rf "$stage"
mkdir -p "$stage" dist
# The window and the command line; both must be there.
for program in build/windows/app/md5twin-gui.exe build/windows/cli/md5twin.exe; do
  [ -f "$program" ] || { echo "package-windows.sh: $program was not built" >&2; exit 1; }
  x86_64-w64-mingw32-strip -o "$stage/$(basename "$program")" "$program"
done
cp README.md "$stage/"
for licence in LICENSE LICENSE.md LICENSE.txt COPYING; do
  [ -f "$licence" ] && cp "$licence" "$stage/"
done
rm -f "dist/$name.zip"
(cd build/windows/package && cmake -E tar cf "$root/dist/$name.zip" --format=zip "$name")
echo "made dist/$name.zip:"
(cd build/windows/package && find "$name" -type f | sort)
