#!/usr/bin/env bash
# Makes the Windows downloads (scripts/package-windows.sh: zip, installer, SHA256SUMS) and tests
# them under Wine, in a Wine prefix of their own that no installation has touched (a copy of the
# shared one):
#   - the zip and SHA256SUMS hold what they should, README.txt and LICENSE.txt with CRLF;
#   - all users (Wine runs programs as an administrator): an older version installed silently, then
#     this one over it; the files, the Start-menu shortcut, the Uninstall key and its values, one
#     entry in the system's PATH; md5twin.exe --self-test found through PATH by a new cmd; the
#     silent uninstall by QuietUninstallString keeps a PATH entry added after ours;
#   - for the user alone (/CurrentUser): the same in the user's own folders, HKCU and the user's
#     PATH (made by the installer, taken away by the uninstaller); installed again into another
#     folder, the first installation goes;
#   - a user PATH too long for the installer to read, or to take our entry, is left untouched,
#     and an update of that installation adds no PATH entry either;
#   - after the last uninstall, the prefix (every file name, both registry hives) is what it was
#     before the first install.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

bash scripts/package-windows.sh >/dev/null
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/windows/CMakeCache.txt)
zipname=md5twin-$version-windows-x86_64
setup=$root/dist/md5twin-$version-setup-x86_64.exe
stage=$root/build/windows/package/$zipname

fails=0
fail() { echo "installer check failed: $*" >&2; fails=$((fails + 1)); }
pass() { echo "ok: $*"; }
check() { local what=$1; shift; if "$@"; then pass "$what"; else fail "$what"; fi; }
check_eq() { if [ "$2" = "$3" ]; then pass "$1"; else fail "$1: got '$2', expected '$3'"; fi; }

echo "== the zip and SHA256SUMS"
check "SHA256SUMS lists the zip and the installer, and they match" \
  bash -c "cd dist && [ \$(wc -l < SHA256SUMS) -eq 2 ] && sha256sum --quiet -c SHA256SUMS"
listing=$(cmake -E tar tf "dist/$zipname.zip" | grep -v '/$' | LC_ALL=C sort)
expected=$(printf '%s\n' "$zipname/LICENSE.txt" "$zipname/README.txt" "$zipname/md5twin-gui.exe" "$zipname/md5twin.exe")
check_eq "the zip holds both programs, LICENSE.txt and README.txt" "$listing" "$expected"
check "both programs name the licence holder in their version resource" bash -c \
  "for f in md5twin.exe md5twin-gui.exe; do strings -a -el '$stage/'\$f | grep -q -x 'Copyright (c) 2026 the md5twin developers. MIT licence.' || exit 1; done"
crlf_only() { ! grep -q $'[^\r]$' "$1" && [ -s "$1" ]; }
check "README.txt and LICENSE.txt end every line with CRLF" bash -c "$(declare -f crlf_only); crlf_only '$stage/README.txt' && crlf_only '$stage/LICENSE.txt'"

# The shared prefix, then a copy of it. Wine's own DLLs (system32, syswow64) are hard links: Wine
# never writes them, and copying them would take longer than all the rest.
. scripts/wine-env.sh
wineserver -w
prefix=$root/build/wine-installer-prefix
rm -rf "$prefix"
mkdir -p "$prefix/drive_c/windows"
(cd build/wine-prefix && find . -mindepth 1 -maxdepth 1 ! -name drive_c -exec cp -a {} "$prefix/" \;)
(cd build/wine-prefix/drive_c && find . -mindepth 1 -maxdepth 1 ! -name windows -exec cp -a {} "$prefix/drive_c/" \;)
for sub in build/wine-prefix/drive_c/windows/*; do
  case ${sub##*/} in
    system32 | syswow64) cp -al "$sub" "$prefix/drive_c/windows/" ;;
    *) cp -a "$sub" "$prefix/drive_c/windows/" ;;
  esac
done
export WINEPREFIX=$prefix
# No Linux menu entries for the Start-menu shortcut.
export WINEDLLOVERRIDES="$WINEDLLOVERRIDES;winemenubuilder.exe="
export DISPLAY=
cd "$prefix"   # no md5twin.exe here, so cmd finds it through PATH or not at all
# One Wine session for everything between two snapshots: starting one takes seconds.
wineserver -p
trap 'WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true' EXIT

wine_user=$(ls drive_c/users | grep -v -i -x public | head -n 1)
user_dir=drive_c/users/$wine_user
user_windir="C:\\users\\$wine_user\\AppData\\Local\\Programs\\md5twin"
all_dir="drive_c/Program Files/md5twin"
user_install="$user_dir/AppData/Local/Programs/md5twin"
all_link="drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/md5twin.lnk"
user_link="$user_dir/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/md5twin.lnk"
uninstall_key='Software\Microsoft\Windows\CurrentVersion\Uninstall\md5twin'
system_env='HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\Environment'

# A registry value as reg query shows it (empty when missing).
reg_value() { wine reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' | sed -n "s/^ *$2 *REG_[A-Z_]* *//Ip"; }
reg_set_user_path() { wine reg add 'HKCU\Environment' /v Path /t REG_EXPAND_SZ /d "$1" /f >/dev/null; }
system_path() { reg_value "$system_env" PATH; }
user_path() { reg_value 'HKCU\Environment' Path; }
# The prefix as files and registry, after a restart of Wine (which writes the registry out and,
# as a boot does, carries out the deletions left for it). Left out: the temporary folders, logs,
# the registry's time stamps and the keys Wine writes afresh in every session (display, monitor
# and network devices).
snapshot() {
  wineserver -k 2>/dev/null || true; wineserver -w
  wine cmd /c exit
  wineserver -k 2>/dev/null || true; wineserver -w
  (find drive_c dosdevices -path '*/[Tt]emp' -prune -o -print | grep -v -i -e '\.log$' | sort
   awk '/^\[/ { key = tolower($0); keep = key !~ volatile; sub(/\] [0-9]+$/, "]") }
        keep && !/^#time=/' volatile='networkcards|[{]4d36e968-|[{]4d36e96e-|\\\\enum\\\\display|\\\\video\\\\|hardware\\\\' \
     system.reg user.reg
  ) > "$1"
  wineserver -p
}
# Uninstalls as Apps & Features does it silently: by the QuietUninstallString of ROOT's key. The
# uninstaller hands over to a copy of itself in the temporary folder; it is waited for.
uninstall() {
  local quiet exe
  quiet=$(reg_value "$1\\$uninstall_key" QuietUninstallString)
  [ -n "$quiet" ] || { fail "no QuietUninstallString in $1"; return; }
  exe=${quiet#\"}; exe=${exe%%\"*}
  # shellcheck disable=SC2086
  wine "$exe" ${quiet#\""$exe"\"}
  for _ in $(seq 240); do
    # (a pattern that does not match its own text in grep's command line)
    grep -q -a -E '~nsu[0-9A-Za-z]*[.]tmp' /proc/[0-9]*/cmdline 2>/dev/null || return 0
    sleep 0.5
  done
  fail "the uninstaller did not finish within two minutes"
}
# Checks an installation in DIR (in the prefix; WINDIR as Windows names it) with its shortcut
# LINK, Uninstall key under ROOT_KEY (HKLM or HKCU) and the PATH read by PATH_OF.
check_installed() {
  local dir=$1 windir=$2 link=$3 root_key=$4 path_of=$5 files
  files=$(cd "$dir" && ls | sort | tr '\n' ' ')
  check_eq "$root_key: the installed files" "$files" "LICENSE.txt README.txt md5twin-gui.exe md5twin.exe uninstall.exe "
  check "$root_key: the programs, README.txt and LICENSE.txt are the packaged ones" bash -c \
    "for f in md5twin.exe md5twin-gui.exe README.txt LICENSE.txt; do cmp -s '$stage/'\$f '$dir/'\$f || exit 1; done"
  check "$root_key: the Start-menu shortcut opens md5twin-gui.exe" \
    bash -c "[ -f '$link' ] && strings -a -el '$link' | grep -q -i -F '$windir\\md5twin-gui.exe'"
  # The key read once; value NAME of it.
  local key
  key=$(wine reg query "$root_key\\$uninstall_key" | tr -d '\r' || true)
  value() { sed -n "s/^ *$1 *REG_[A-Z_]* *//p" <<<"$key"; }
  check_eq "$root_key: Uninstall key: name, version, publisher, icon" \
    "$(value DisplayName)|$(value DisplayVersion)|$(value Publisher)|$(value DisplayIcon)" \
    "md5twin|$version|the md5twin developers|$windir\\md5twin-gui.exe"
  check_eq "$root_key: Uninstall key: UninstallString and QuietUninstallString" \
    "$(value UninstallString)|$(value QuietUninstallString)" \
    "\"$windir\\uninstall.exe\"|\"$windir\\uninstall.exe\" /S"
  local size
  size=$(value EstimatedSize)
  check "$root_key: EstimatedSize ($size) is the folder's size in KiB" \
    [ $((size)) -ge $(($(du -k -s --apparent-size "$dir" | cut -f1) - 8)) ]
  check "$root_key: Wine's Add/Remove Programs lists md5twin" bash -c "wine uninstaller --list | grep -q -x -F \$'md5twin|||md5twin\r'"
  check "$root_key: PATH names the folder once" [ "$($path_of | tr ';' '\n' | grep -c -i -x -F "$windir")" -eq 1 ]
  check "$root_key: a new cmd finds md5twin.exe through PATH and it passes --self-test" \
    bash -c "wine cmd /c 'md5twin.exe --self-test' >/dev/null"
  check "$root_key: md5twin.exe --version names the licence" \
    bash -c "wine cmd /c 'md5twin.exe --version' | tr -d '\r' | grep -q '^License MIT: '"
}

check "before installing: the user has no PATH of their own" [ -z "$(user_path)" ]
system_path_before=$(system_path)
check "before installing: cmd does not find md5twin.exe" bash -c "! wine cmd /c 'md5twin.exe --version' >/dev/null 2>&1"
snapshot "$prefix.before"

echo "== all users: an older version, then this one over it"
older=$root/build/windows/package/md5twin-0.9.0-setup-x86_64.exe
makensis -V2 -WX -DVERSION=0.9.0 -DSTAGE="$stage" -DICON="$root/app/share/md5twin.ico" -DOUTFILE="$older" \
  "$root/packaging/windows/md5twin.nsi"
wine "$older" /S
check_eq "0.9.0 installed for all users" "$(reg_value "HKLM\\$uninstall_key" DisplayVersion)" 0.9.0
wine "$setup" /S
check_installed "$all_dir" 'C:\Program Files\md5twin' "$all_link" HKLM system_path
check_eq "all users: the system's PATH keeps its entries before ours" \
  "$(system_path)" "$system_path_before;C:\\Program Files\\md5twin"
check "all users: nothing in HKCU's Uninstall key or the user's PATH" \
  [ -z "$(reg_value "HKCU\\$uninstall_key" DisplayName)" -a -z "$(user_path)" ]
# Another program adds its own entry after ours; uninstalling must keep it.
wine reg add "$system_env" /v PATH /t REG_EXPAND_SZ /d "$(system_path);C:\\later" /f >/dev/null
uninstall HKLM
check_eq "all users: uninstalled; the system's PATH lost our entry only" "$(system_path)" "$system_path_before;C:\\later"
check "all users: no files, shortcut or Uninstall key left" \
  bash -c "[ ! -e '$all_dir' ] && [ ! -e '$all_link' ] && ! wine reg query 'HKLM\\$uninstall_key' >/dev/null 2>&1"
wine reg add "$system_env" /v PATH /t REG_EXPAND_SZ /d "$system_path_before" /f >/dev/null

echo "== this user alone (/CurrentUser)"
wine "$setup" /S /CurrentUser
check_installed "$user_install" "$user_windir" "$user_link" HKCU user_path
check_eq "this user: the user's PATH is made, holding our entry" "$(user_path)" "$user_windir"
check_eq "this user: the system's PATH and HKLM untouched" \
  "$(system_path)|$(reg_value "HKLM\\$uninstall_key" DisplayName)" "$system_path_before|"
# Installed again into another folder, the old installation goes first.
moved='C:\md5twin-moved'
wine "$setup" /S /CurrentUser "/D=$moved"
check "this user, moved: the new folder installed, the old one and its parent gone" \
  [ -f drive_c/md5twin-moved/md5twin.exe -a ! -e "$user_install" -a ! -e "$(dirname "$user_install")" ]
check_eq "this user, moved: the key and the PATH name the new folder only" \
  "$(reg_value "HKCU\\$uninstall_key" InstallLocation)|$(user_path)" "$moved|$moved"
reg_set_user_path "$(user_path);C:\\later"
uninstall HKCU
check_eq "this user: uninstalled; the user's PATH lost our entry only" "$(user_path)" 'C:\later'
check "this user: no files, shortcut or Uninstall key left" \
  bash -c "[ ! -e drive_c/md5twin-moved ] && [ ! -e '$user_link' ] && ! wine reg query 'HKCU\\$uninstall_key' >/dev/null 2>&1"

echo "== a PATH too long to edit"
# Too long to read into NSIS's strings (1024 characters), then too long to take our entry.
for entries in 100 70; do
  long_path="C:\\tools$(printf ';C:\\folder%04d' $(seq 1 "$entries"))"
  reg_set_user_path "$long_path"
  wine "$setup" /S /CurrentUser
  check_eq "a user PATH of ${#long_path} characters is left as it was" "$(user_path)" "$long_path"
  check "and the rest is installed" [ -f "$user_install/md5twin.exe" -a -f "$user_link" ]
  if [ "$entries" = 70 ]; then
    # That installation added no PATH entry, so an update adds none either, PATH short or not.
    wine reg delete 'HKCU\Environment' /v Path /f >/dev/null
    wine "$setup" /S /CurrentUser
    check_eq "an update keeps the choice of no PATH entry" "$(user_path)" ""
    reg_set_user_path "$long_path"
  fi
  uninstall HKCU
  check_eq "and uninstalled, the PATH still as it was" "$(user_path)" "$long_path"
done
wine reg delete 'HKCU\Environment' /v Path /f >/dev/null

echo "== nothing left behind"
snapshot "$prefix.after"
if diff -u "$prefix.before" "$prefix.after"; then pass "the prefix is as it was before the first install"
else fail "the prefix differs from the one before the first install (above)"; fi

if [ "$fails" -ne 0 ]; then
  echo "installer checks: $fails failed" >&2
  exit 1
fi
wineserver -k 2>/dev/null || true; wineserver -w
trap - EXIT
rm -rf "$prefix" "$prefix.before" "$prefix.after"
echo "installer checks passed: $setup"
