#!/usr/bin/env bash
# Makes what Windows users download, in dist/:
#   md5twin-VERSION-windows-x86_64.zip     the three programs (statically linked, nothing else
#                                           needed beside them), LICENSE.txt and README.txt
#   md5twin-VERSION-setup-x86_64.exe       the installer of the same five files (NSIS, 64-bit)
#   SHA256SUMS                             sha256sum's list of both
# from the release cross build in build/windows (built here if it is not up to date). The README
# is the Windows guide packaging/windows/README.txt; it and the licence get CRLF line ends.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
bash scripts/ensure-packages.sh
cmake --preset windows >/dev/null
cmake --build build/windows -j "$(nproc)" --target md5twin md5twin-gui md5twin-files
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/windows/CMakeCache.txt)
name=md5twin-$version-windows-x86_64
setup=md5twin-$version-setup-x86_64.exe
stage=build/windows/package/$name
rm -rf "$stage"
mkdir -p "$stage" dist
# The window, the command line and the file window; all must be there.
for program in build/windows/app/md5twin-gui.exe build/windows/cli/md5twin.exe \
  build/windows/filewindow/win32/md5twin-files.exe; do
  [ -f "$program" ] || { echo "package-windows.sh: $program was not built" >&2; exit 1; }
  x86_64-w64-mingw32-strip -o "$stage/$(basename "$program")" "$program"
done
crlf() { sed -e 's/\r$//' -e 's/$/\r/' "$1" > "$2"; }
crlf packaging/windows/README.txt "$stage/README.txt"
crlf LICENSE "$stage/LICENSE.txt"

rm -f "dist/$name.zip" "dist/$setup" dist/SHA256SUMS
(cd build/windows/package && cmake -E tar cf "$root/dist/$name.zip" --format=zip "$name")
# -WX: a warning of makensis fails the build, as a compiler warning does.
makensis -V2 -WX -DVERSION="$version" -DSTAGE="$root/$stage" -DICON="$root/app/share/md5twin.ico" \
  -DOUTFILE="$root/dist/$setup" packaging/windows/md5twin.nsi
(cd dist && sha256sum "$name.zip" "$setup" > SHA256SUMS)
echo "made in dist/: $name.zip, $setup, SHA256SUMS; the zip holds:"
(cd build/windows/package && find "$name" -type f | sort)
