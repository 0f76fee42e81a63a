#!/usr/bin/env bash
# Makes the Debian package from the optimized build (build/release, which scripts/test.sh and
# scripts/run.sh configure) and checks it as Debian's own tools do: lintian without errors, the
# desktop entries and the AppStream metainfo valid, the MD5 lists' MIME type taken by
# update-mime-database and opened by md5twin-files, Dolphin's service menus starting it, the
# copyright naming the licence, and the programs, taken from the unpacked package, running:
# md5twin --self-test and --version (naming the licence), md5twin-files --help, every man page
# rendering without warnings, and every shared library of the programs found.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

build=build/release
[ -f "$build/CMakeCache.txt" ] || { echo "error: $build is not configured; run cmake --preset release first" >&2; exit 1; }
cmake --build "$build" --target deb
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
deb="$build/md5twin_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || { echo "error: $deb was not made" >&2; exit 1; }

unpacked=$(mktemp -d "${TMPDIR:-/tmp}/md5twin-package-XXXXXX")
trap 'rm -rf "$unpacked"' EXIT
fail() { echo "package check failed: $*" >&2; exit 1; }

echo "== lintian $deb"
# Errors fail the check; warnings and informational tags are shown (docs/development.md names the
# ones left).
lintian --fail-on error --display-info "$deb" 2> >(grep -v 'running with root privileges' >&2) || fail "lintian reports errors"

dpkg-deb -x "$deb" "$unpacked"
usr="$unpacked/usr"
for f in bin/md5twin bin/md5twin-gui bin/md5twin-files share/man/man1/md5twin.1.gz share/man/man1/md5twin-gui.1.gz \
         share/man/man1/md5twin-files.1.gz share/applications/md5twin.desktop share/applications/md5twin-files.desktop \
         share/mime/packages/md5twin-files.xml share/kio/servicemenus/md5twin-files-check.desktop \
         share/kio/servicemenus/md5twin-files-make.desktop share/icons/hicolor/scalable/apps/md5twin.svg \
         share/doc/md5twin/copyright share/doc/md5twin/changelog.gz; do
  [ -e "$usr/$f" ] || fail "/usr/$f is missing"
done
metainfo=("$usr"/share/metainfo/*.metainfo.xml)
[ -f "${metainfo[0]}" ] || fail "no AppStream metainfo"
if dpkg-deb -c "$deb" | grep -q -e '\.a$' -e '/include/'; then fail "libraries or headers in the package"; fi

echo "== desktop-file-validate, appstreamcli validate, the MIME type and the service menus"
for entry in md5twin md5twin-files; do
  desktop-file-validate "$usr/share/applications/$entry.desktop" || fail "desktop entry $entry"
done
# The MD5 lists' type: valid for the shared MIME database, it names *.md5, and the window opens it.
xmllint --noout "$usr/share/mime/packages/md5twin-files.xml" || fail "MIME type"
mimedb="$unpacked/mimedb"
mkdir -p "$mimedb/packages"
cp "$usr/share/mime/packages/md5twin-files.xml" "$mimedb/packages/"
update-mime-database "$mimedb" || fail "update-mime-database refuses the MIME type"
grep -q '^text/x-md5:\*\.md5$' "$mimedb/globs" || fail "the MIME type does not claim *.md5"
grep -qx 'MimeType=text/x-md5;' "$usr/share/applications/md5twin-files.desktop" || fail "md5twin-files does not open MD5 lists"
grep -qx 'Exec=md5twin-files %F' "$usr/share/applications/md5twin-files.desktop" || fail "md5twin-files.desktop does not pass the files"
# Dolphin's service menus (KDE's own format, which desktop-file-validate does not know).
grep -qx 'Exec=md5twin-files --check %F' "$usr/share/kio/servicemenus/md5twin-files-check.desktop" || fail "service menu: check"
grep -qx 'Exec=md5twin-files --make %F' "$usr/share/kio/servicemenus/md5twin-files-make.desktop" || fail "service menu: make"
appstreamcli validate --no-net "${metainfo[0]}" || fail "AppStream metainfo"

echo "== the unpacked programs"
"$usr/bin/md5twin" --self-test || fail "md5twin --self-test"
"$usr/bin/md5twin" --version | grep -qx "md5twin $version" || fail "md5twin --version does not say $version"
"$usr/bin/md5twin" --version | grep -q '^License MIT: ' || fail "md5twin --version does not name the licence"
grep -qx 'License: Expat' "$usr/share/doc/md5twin/copyright" || fail "the copyright file does not name the licence"
"$usr/bin/md5twin-files" --help | grep -q '^Usage: md5twin-files' || fail "md5twin-files --help"
for program in md5twin md5twin-gui md5twin-files; do
  if ldd "$usr/bin/$program" | grep 'not found'; then fail "$program lacks a shared library"; fi
done
for page in md5twin md5twin-gui md5twin-files; do
  warnings=$(MANWIDTH=80 man --warnings -l "$usr/share/man/man1/$page.1.gz" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man page $page: $warnings"
  MANWIDTH=80 man -l "$usr/share/man/man1/$page.1.gz" | grep -q . || fail "man page $page renders empty"
done
echo "package checks passed: $deb"
