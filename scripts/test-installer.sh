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
#     and an update of that installation adds no PATH entry either; a PATH ending in ';' (or ';;',
#     or just ';') gets no ';;' and comes back as it was, also around an entry added later;
#   - the Explorer entries: their keys and the commands they hold; on a virtual display, the file
#     window they open (found by its title): a .md5 list opened through the shell (ShellExecute,
#     as a double-click), a folder's list, and two files started side by side as Explorer starts
#     a selection, which end in one window; md5twin-files.exe started twice without paths, which
#     opens two windows;
#   - md5twin-gui.exe, md5twin-files.exe (both on a virtual display) or md5twin.exe running: a
#     silent update and a silent uninstall (in place and by QuietUninstallString) fail with exit
#     code 2 and change nothing;
#   - a per-user and an all-users installation side by side: told apart in Apps, reported in the
#     log and by exit code 3;
#   - after the last uninstall, the prefix (every file name, both registry hives) is what it was
#     before the first install.
set -Eeuo pipefail
# A command that fails outside a check, with set -e on, ends the script: it says which, rather than
# end in silence.
trap '[[ $- == *e* ]] && echo "test-installer: stopped at line $LINENO by a failed command: $BASH_COMMAND" >&2' ERR
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

bash scripts/package-windows.sh >/dev/null
# What walks through the wizard (Wine cannot script it otherwise).
probe=$root/build/windows/wizard_probe.exe
if [ ! "$probe" -nt tests/installer/wizard_probe.cpp ]; then
  x86_64-w64-mingw32-g++ -std=c++20 -O1 -Wall -Wextra -Wpedantic -Wshadow -Werror -municode -static -o "$probe" \
    tests/installer/wizard_probe.cpp -lcomctl32
fi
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
expected=$(printf '%s\n' "$zipname/LICENSE.txt" "$zipname/README.txt" "$zipname/md5twin-files.exe" \
  "$zipname/md5twin-gui.exe" "$zipname/md5twin.exe")
check_eq "the zip holds the three programs, LICENSE.txt and README.txt" "$listing" "$expected"
check "the programs name the licence holder in their version resource" bash -c \
  "for f in md5twin.exe md5twin-gui.exe md5twin-files.exe; do strings -a -el '$stage/'\$f | grep -q -x 'Copyright (c) 2026 the md5twin developers. MIT licence.' || exit 1; done"
# The version resource's CompanyName, as strings shows it: the line after the name.
company() { strings -a -el "$1" | grep -A1 -x CompanyName | sed -n 2p; }
check_eq "CompanyName of the programs and the installer is the Uninstall key's Publisher" \
  "$(company "$stage/md5twin.exe")|$(company "$stage/md5twin-gui.exe")|$(company "$stage/md5twin-files.exe")|$(company "$setup")" \
  "the md5twin developers|the md5twin developers|the md5twin developers|the md5twin developers"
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
all_link="drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/md5twin (all users).lnk"
user_link="$user_dir/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/md5twin (current user).lnk"
uninstall_key='Software\Microsoft\Windows\CurrentVersion\Uninstall\md5twin'
system_env='HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\Environment'
user_log="$user_dir/Temp/md5twin-setup.log"
# The installer's log as text: UTF-16LE after its byte-order mark, which Notepad reads.
log_text() { [ "$(head -c 2 "$1" | od -An -tx1 | tr -d ' ')" = fffe ] && iconv -f UTF-16 -t UTF-8 "$1" | tr -d '\r'; }

# What reg query shows for KEY with the ARGUMENTS after it, without CRs (nothing when it fails).
# Under load Wine's reg now and then fails on a key that is there: a failed query is asked again,
# up to three times, and one still failing gives nothing, never the end of the script.
reg_query() {
  local out
  for _ in 1 2 3; do
    if out=$(wine reg query "$@" 2>/dev/null); then
      printf '%s\n' "$out" | tr -d '\r'
      return 0
    fi
    sleep 1
  done
  return 0
}
# A registry value as reg query shows it (empty when missing).
reg_value() { reg_query "$1" /v "$2" | sed -n "s/^ *$2 *REG_[A-Z_]* *//Ip"; }
# Whether Wine's Add/Remove Programs lists NAME. Its listing, like reg, now and then misses what is
# there under load: asked up to three times.
listed_in_apps() {
  local listed
  for _ in 1 2 3; do
    listed=$(wine uninstaller --list 2>/dev/null || true)
    grep -q -x -F "md5twin|||$1"$'\r' <<<"$listed" && return 0
    sleep 1
  done
  return 1
}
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
        keep && !/^#time=/' volatile='networkcards|[{]4d36e968-|[{]4d36e96e-|[\\\\]+enum[\\\\]+display|\\\\video\\\\|hardware\\\\|wine[\\\\]+winedbg[]]' \
     system.reg user.reg
  ) > "$1"
  wineserver -p
}
# The processes of this test's prefix whose command line matches PATTERN (an extended regular
# expression), one id a line: another Wine prefix's programs, of a test run beside this one, are
# none of its business.
own_processes() {
  local pid
  for pid in $(grep -l -a -E "$1" /proc/[0-9]*/cmdline 2>/dev/null | cut -d/ -f3); do
    tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -q -x -F "WINEPREFIX=$prefix" && echo "$pid"
  done
  return 0
}
# Waits up to two minutes for the processes own_processes finds for PATTERN to end; false if some
# are still there.
own_processes_end() {
  for _ in $(seq 240); do
    [ -n "$(own_processes "$1")" ] || return 0
    sleep 0.5
  done
  return 1
}
# Runs Wine's EXE with ARGUMENTS, a silent (un)installation that should succeed. One that fails
# says how (its exit code, the end of the installer's log, what Wine printed) and is run once more
# when what it started has ended: under load Wine now and then fails a program, as it fails reg
# queries. A second failure is a failed check, and the test goes on.
setup_silently() {
  local rc try
  for try in 1 2; do
    rc=0
    touch "$prefix.started"
    WINEDEBUG=fixme-all wine "$@" 2>"$prefix.wine.log" || rc=$?
    [ "$rc" = 0 ] && { rm -f "$prefix.started" "$prefix.wine.log"; return 0; }
    echo "installer run retried: '${1##*/} ${*:2}' exited with $rc (try $try)" >&2
    if [ "$user_log" -nt "$prefix.started" ]; then
      echo "  the installer's log ends:"; log_text "$user_log" | tail -n 8 | sed 's/^/    /'
    else
      echo "  (it wrote no log)"
    fi
    echo "  Wine printed:"; tail -n 20 "$prefix.wine.log" | sed 's/^/    /'
    echo "  crashes so far:"; crash_reports | tail -n 30 | sed 's/^/    /'
    own_processes_end '(~nsu[0-9A-Za-z]*|setup-x86_64)[.](tmp|exe)' || true
  done
  fail "'${1##*/} ${*:2}' exited with $rc twice"
  rm -f "$prefix.started" "$prefix.wine.log"
}
# Uninstalls as Apps & Features does it silently: by the QuietUninstallString of ROOT's key. The
# uninstaller hands over to a copy of itself in the temporary folder; it is waited for.
uninstall() {
  local quiet exe
  quiet=$(reg_value "$1\\$uninstall_key" QuietUninstallString)
  [ -n "$quiet" ] || { fail "no QuietUninstallString in $1"; return; }
  exe=${quiet#\"}; exe=${exe%%\"*}
  # shellcheck disable=SC2086
  setup_silently "$exe" ${quiet#\""$exe"\"}
  # (a pattern that does not match its own text in grep's command line)
  own_processes_end '~nsu[0-9A-Za-z]*[.]tmp' || fail "the uninstaller did not finish within two minutes"
}
# Checks an installation in DIR (in the prefix; WINDIR as Windows names it) with its shortcut
# LINK, Uninstall key under ROOT_KEY (HKLM or HKCU) and the PATH read by PATH_OF.
check_installed() {
  local dir=$1 windir=$2 link=$3 root_key=$4 path_of=$5 files
  files=$(cd "$dir" && ls | sort | tr '\n' ' ')
  check_eq "$root_key: the installed files" "$files" \
    "LICENSE.txt README.txt md5twin-files.exe md5twin-gui.exe md5twin.exe uninstall.exe "
  check "$root_key: the programs, README.txt and LICENSE.txt are the packaged ones" bash -c \
    "for f in md5twin.exe md5twin-gui.exe md5twin-files.exe README.txt LICENSE.txt; do cmp -s '$stage/'\$f '$dir/'\$f || exit 1; done"
  check "$root_key: the Start-menu shortcut opens md5twin-gui.exe" \
    bash -c "[ -f '$link' ] && strings -a -el '$link' | grep -q -i -F '$windir\\md5twin-gui.exe'"
  # The key read once; value NAME of it.
  local key
  key=$(wine reg query "$root_key\\$uninstall_key" | tr -d '\r' || true)
  value() { sed -n "s/^ *$1 *REG_[A-Z_]* *//p" <<<"$key"; }
  local name="md5twin (current user)"
  [ "$root_key" = HKLM ] && name="md5twin (all users)"
  check_eq "$root_key: Uninstall key: name, version, publisher, icon" \
    "$(value DisplayName)|$(value DisplayVersion)|$(value Publisher)|$(value DisplayIcon)" \
    "$name|$version|the md5twin developers|$windir\\md5twin-gui.exe"
  check_eq "$root_key: Uninstall key: UninstallString and QuietUninstallString" \
    "$(value UninstallString)|$(value QuietUninstallString)" \
    "\"$windir\\uninstall.exe\"|\"$windir\\uninstall.exe\" /S"
  local size
  size=$(value EstimatedSize)
  check "$root_key: EstimatedSize ($size) is the folder's size in KiB" \
    [ $((size)) -ge $(($(du -k -s --apparent-size "$dir" | cut -f1) - 8)) ]
  check "$root_key: Wine's Add/Remove Programs lists md5twin" listed_in_apps "$name"
  check "$root_key: PATH names the folder once" [ "$($path_of | tr ';' '\n' | grep -c -i -x -F "$windir")" -eq 1 ]
  check "$root_key: a new cmd finds md5twin.exe through PATH and it passes --self-test" \
    bash -c "wine cmd /c 'md5twin.exe --self-test' >/dev/null"
  check "$root_key: md5twin.exe --version names the licence" \
    bash -c "wine cmd /c 'md5twin.exe --version' | tr -d '\r' | grep -q '^License MIT: '"
}

quietly() { "$@" >/dev/null 2>&1; }
# Runs the installer's wizard with ARGUMENTS (up to --) on the virtual display, walked through by
# tests/installer/wizard_probe.cpp with the STEPS after --; sets wizard_out to what the probe saw.
wizard() {
  local args=() setup_pid
  while [ "$1" != -- ]; do args+=("$1"); shift; done
  shift
  DISPLAY=$display wine "$setup" "${args[@]}" >/dev/null 2>&1 &
  setup_pid=$!
  wizard_out=$(DISPLAY=$display timeout 300 wine "$probe" "$@" 2>/dev/null | tr -d '\r')
  for _ in $(seq 300); do kill -0 "$setup_pid" 2>/dev/null || break; sleep 0.2; done
  kill "$setup_pid" 2>/dev/null || true
  wait "$setup_pid" 2>/dev/null || true
}
# The default value of a key (empty when missing).
default_value() { reg_query "$1" /ve | sed -n 's/^ *(Default) *REG_[A-Z_]* *//p'; }
# Runs an Explorer verb's COMMAND on PATH (for "%1" or "%V") as Windows splits that command line,
# in the background, in the window session (the display in $display).
start_verb() {
  local command=${1//'%1'/$2}
  command=${command//'%V'/$2}
  command=$(printf '%s' "$command" | sed 's/\\/\\\\/g')
  eval "set -- $command"
  DISPLAY=$display wine "$@" >/dev/null 2>&1 &
}
# The X windows whose title is TITLE (the whole title), within 60 seconds; their ids, one a line.
windows_titled() {
  local ids=""
  for _ in $(seq 120); do
    ids=$(DISPLAY=$display xdotool search --onlyvisible --name "^$1\$" 2>/dev/null || true)
    [ -n "$ids" ] && break
    sleep 0.5
  done
  printf '%s' "$ids"
}
# Closes every md5twin-files window (Esc presses Close) and waits for the programs to end.
close_file_windows() {
  local id
  for id in $(DISPLAY=$display xdotool search --name '^md5twin Files' 2>/dev/null); do
    DISPLAY=$display xdotool windowactivate --sync "$id" key Escape 2>/dev/null || true
  done
  for _ in $(seq 40); do
    [ -n "$(own_processes 'md5twin-files[.]exe')" ] || return 0
    sleep 0.25
  done
  own_processes 'md5twin-files[.]exe' | xargs -r kill 2>/dev/null || true
}
# Checks the Explorer entries of an installation in WINDIR whose keys are under ROOT_KEY (HKLM or
# HKCU), and opens the file window through them on the files in C:\lists.
check_explorer() {
  local classes="$1\\Software\\Classes" exe="\"$2\\md5twin-files.exe\""
  local open="$classes\\md5twin.md5list\\shell\\open" file="$classes\\*\\shell\\md5twin.digests"
  local folder="$classes\\Directory\\shell\\md5twin.digests" drive="$classes\\Drive\\shell\\md5twin.digests"
  local background="$classes\\Directory\\Background\\shell\\md5twin.digests"
  check_eq "$1: Explorer: the entries' names" \
    "$(default_value "$open")|$(default_value "$file")|$(default_value "$folder")|$(default_value "$drive")|$(default_value "$background")" \
    "Check with md5twin|Make an MD5 list (md5twin)|Make an MD5 list (md5twin)|Make an MD5 list (md5twin)|Make an MD5 list of this folder (md5twin)"
  check_eq "$1: Explorer: the commands open the file window: --check a list, --make the rest" \
    "$(default_value "$open\\command")|$(default_value "$file\\command")|$(default_value "$folder\\command")|$(default_value "$drive\\command")|$(default_value "$background\\command")" \
    "$exe --check \"%1\"|$exe --make \"%1\"|$exe --make \"%1\"|$exe --make \"%1\"|$exe --make \"%V\""
  check_eq "$1: Explorer: every entry takes a selection of many (MultiSelectModel Player)" \
    "$(for key in "$open" "$file" "$folder" "$drive" "$background"; do reg_value "$key" MultiSelectModel; done | tr '\n' ' ')" \
    "Player Player Player Player Player "
  check_eq "$1: Explorer: .md5 is opened by md5twin's ProgID" "$(default_value "$classes\\.md5")" md5twin.md5list
  check "$1: Explorer: the ProgID is among .md5's OpenWithProgids" \
    quietly wine reg query "$classes\\.md5\\OpenWithProgids" /v md5twin.md5list

  # The window, on a display of its own: a Wine session whose desktop has a display.
  Xvfb -displayfd 3 -screen 0 1024x768x24 3>"$prefix.display" >/dev/null 2>&1 &
  local xvfb=$!
  for _ in $(seq 50); do [ -s "$prefix.display" ] && break; sleep 0.1; done
  display=:$(cat "$prefix.display")
  # One session for all the windows, as a user's: started once, its desktop on the display. (Two
  # programs that both start a session find no window of each other.)
  wineserver -k 2>/dev/null || true; wineserver -w
  wineserver -p
  DISPLAY=$display wine cmd /c exit
  # A double-click: the shell finds the ProgID and starts its command. (Wine's shell does not read
  # HKCU's classes: the per-user command is started as it stands in the key.)
  if [ "$1" = HKLM ]; then
    DISPLAY=$display wine start 'C:\lists\SUMS.md5' >/dev/null 2>&1
  else
    start_verb "$(default_value "$open\\command")" 'C:\lists\SUMS.md5'
  fi
  check "$1: Explorer: opening a .md5 list shows the window checking it" \
    test -n "$(windows_titled 'md5twin Files — Check SUMS.md5')"
  close_file_windows
  start_verb "$(default_value "$folder\\command")" 'C:\lists\sub'
  check "$1: Explorer: the folder entry shows the window making its list" \
    test -n "$(windows_titled 'md5twin Files — Make a list of sub')"
  close_file_windows
  # Two selected files: Explorer starts the command once for each, side by side.
  start_verb "$(default_value "$file\\command")" 'C:\lists\a.txt'
  start_verb "$(default_value "$file\\command")" 'C:\lists\sub\b.txt'
  local shown
  shown=$(windows_titled 'md5twin Files — Make a list of (a|b)[.]txt and 1 more')
  sleep 2
  shown=$(DISPLAY=$display xdotool search --onlyvisible --name '^md5twin Files' 2>/dev/null | wc -l)
  check_eq "$1: Explorer: two files started side by side end in one window of both" "$shown" 1
  close_file_windows
  # The program started twice without paths, as two double-clicks on it: each start is a user's,
  # not part of a selection, and opens a window of its own that asks.
  DISPLAY=$display wine "$2\\md5twin-files.exe" >/dev/null 2>&1 &
  DISPLAY=$display wine "$2\\md5twin-files.exe" >/dev/null 2>&1 &
  for _ in $(seq 120); do
    shown=$({ DISPLAY=$display xdotool search --onlyvisible --name '^md5twin Files$' 2>/dev/null || true; } | wc -l)
    [ "$shown" -ge 2 ] && break
    sleep 0.5
  done
  check_eq "$1: md5twin-files.exe started twice without paths opens two windows that ask" "$shown" 2
  close_file_windows
  wineserver -k 2>/dev/null || true; wineserver -w
  kill "$xvfb" 2>/dev/null || true
  wait "$xvfb" 2>/dev/null || true
  rm -f "$prefix.display"
  wineserver -p
}

# Runs COMMAND on PATH (for "%1") as Windows splits that command line, with a key fed to its
# wait; sets out (standard output) and rc.
run_verb() {
  local placeholder='%1' command
  command=${1//"$placeholder"/"$2"}
  command=$(printf '%s' "$command" | sed 's/\\/\\\\/g')
  eval "set -- $command"
  rc=0
  printf '\n' | wine "$@" >"$prefix.out" 2>/dev/null || rc=$?
  out=$(tr -d '\r' <"$prefix.out")
  rm -f "$prefix.out"
}
# md5twin.exe --explorer, the console form of the entries (the Explorer entries open the file
# window now; the console form stays for shortcuts and scripts): a list checked in its folder, a
# file's digest with the hint to save it in cmd and in PowerShell without PATH, a folder walked.
check_console_form() {
  local exe="\"$2\\md5twin.exe\" --explorer"
  local open="$exe -c \"%1\"" file="$exe \"%1\"" folder="$exe -r \"%1\""
  local done_line="Press any key to close this window."
  run_verb "$open" 'C:\lists\SUMS.md5'
  check_eq "$1: md5twin.exe --explorer: opening a good list checks it in its folder and waits" "$rc|$out" \
    "0|a.txt: OK

Every file listed in SUMS.md5 is as the list says.
$done_line"
  run_verb "$open" 'C:\lists\BAD.md5'
  check_eq "$1: md5twin.exe --explorer: opening a list that fails says so, exit code 1" "$rc|$(sed -n '1p;3p' <<<"$out")" \
    "1|a.txt: FAILED
Not every file listed in BAD.md5 is as the list says: see above."
  run_verb "$file" 'C:\lists\a.txt'
  check_eq "$1: md5twin.exe --explorer: a file's digest, with how to save it as a list in cmd and in PowerShell" "$rc|$out" \
    "0|900150983cd24fb0d6963f7d28e17f72  a.txt

To save these digests as a list, in cmd:
  cd /d \"C:\\lists\"
  \"$2\\md5twin.exe\" \"a.txt\" > \"a.txt.md5\"
or in PowerShell:
  Set-Location -LiteralPath 'C:\\lists'
  [Console]::OutputEncoding = [Text.Encoding]::UTF8
  & '$2\\md5twin.exe' 'a.txt' > 'a.txt.md5'
A double-click on a.txt.md5 checks them later.
$done_line"
  # The cmd lines as given, in a cmd whose PATH does not name md5twin's folder. (Wine has no
  # PowerShell: its powershell.exe is a stub.)
  { printf '@echo off\r\nset PATH=C:\\windows\\system32;C:\\windows\r\n'
    sed -n '4,5{s/^  //;s/$/\r/;p}' <<<"$out"; } >drive_c/lists/save.bat
  wine cmd /c 'C:\lists\save.bat' >/dev/null 2>&1
  check_eq "$1: md5twin.exe --explorer: the cmd lines of the hint, without PATH, save the list" \
    "$(cat drive_c/lists/a.txt.md5 2>/dev/null)" "900150983cd24fb0d6963f7d28e17f72  a.txt"
  rm -f drive_c/lists/save.bat drive_c/lists/a.txt.md5
  run_verb "$folder" 'C:\lists\sub'
  check_eq "$1: md5twin.exe --explorer: a folder's digests, walked as -r walks it" "$rc|$(head -n 1 <<<"$out")" \
    "0|$(printf x | md5sum | cut -c1-32)  sub\\b.txt"
}

# Files for the Explorer entries' commands: a list that checks, one that fails, a folder.
mkdir -p drive_c/lists/sub
printf abc > drive_c/lists/a.txt
printf x > drive_c/lists/sub/b.txt
(cd drive_c/lists && md5sum a.txt > SUMS.md5 && printf '%032d  a.txt\n' 0 > BAD.md5)

check "before installing: the user has no PATH of their own" [ -z "$(user_path)" ]
system_path_before=$(system_path)
check "before installing: cmd does not find md5twin.exe" bash -c "! wine cmd /c 'md5twin.exe --version' >/dev/null 2>&1"
# A program that crashes under Wine has winedbg write its report where the test reads it, in the
# temporary folder that the comparison of before and after leaves out: Wine's messages are off and
# most programs' output is not kept, so a crash would show only as a check failing, or not at all.
crashes=drive_c/windows/temp/md5twin-test-crashes.txt
wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /t REG_SZ /f \
  /d 'C:\windows\system32\cmd.exe /c C:\windows\system32\winedbg.exe --auto %ld %ld >> C:\windows\temp\md5twin-test-crashes.txt 2>&1' >/dev/null
# The reports so far, each as its exception and backtrace.
crash_reports() { [ -s "$crashes" ] && tr -d '\r' <"$crashes" | grep -E '^(Unhandled exception|Backtrace:|=>| +[0-9]+ 0x)'; return 0; }
snapshot "$prefix.before"

echo "== all users: an older version, then this one over it"
older=$root/build/windows/package/md5twin-0.9.0-setup-x86_64.exe
makensis -V2 -WX -DVERSION=0.9.0 -DSTAGE="$stage" -DICON="$root/app/share/md5twin.ico" -DOUTFILE="$older" \
  "$root/packaging/windows/md5twin.nsi"
setup_silently "$older" /S
check_eq "0.9.0 installed for all users" "$(reg_value "HKLM\\$uninstall_key" DisplayVersion)" 0.9.0
setup_silently "$setup" /S
check_installed "$all_dir" 'C:\Program Files\md5twin' "$all_link" HKLM system_path
check_eq "all users: the system's PATH keeps its entries before ours" \
  "$(system_path)" "$system_path_before;C:\\Program Files\\md5twin"
check_explorer HKLM 'C:\Program Files\md5twin'
check_console_form HKLM 'C:\Program Files\md5twin'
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
setup_silently "$setup" /S /CurrentUser
check_installed "$user_install" "$user_windir" "$user_link" HKCU user_path
check_explorer HKCU "$user_windir"
check_eq "this user: the user's PATH is made, holding our entry" "$(user_path)" "$user_windir"
check_eq "this user: the system's PATH and HKLM untouched" \
  "$(system_path)|$(reg_value "HKLM\\$uninstall_key" DisplayName)" "$system_path_before|"
# Installed again into another folder, the old installation goes first.
moved='C:\md5twin-moved'
setup_silently "$setup" /S /CurrentUser "/D=$moved"
check "this user, moved: the new folder installed, the old one and its parent gone" \
  [ -f drive_c/md5twin-moved/md5twin.exe -a ! -e "$user_install" -a ! -e "$(dirname "$user_install")" ]
check_eq "this user, moved: the key and the PATH name the new folder only" \
  "$(reg_value "HKCU\\$uninstall_key" InstallLocation)|$(user_path)" "$moved|$moved"
reg_set_user_path "$(user_path);C:\\later"
uninstall HKCU
check_eq "this user: uninstalled; the user's PATH lost our entry only" "$(user_path)" 'C:\later'
check "this user: no files, shortcut or Uninstall key left" \
  bash -c "[ ! -e drive_c/md5twin-moved ] && [ ! -e '$user_link' ] && ! wine reg query 'HKCU\\$uninstall_key' >/dev/null 2>&1"

echo "== md5twin running during an update and an uninstall"
wine reg delete 'HKCU\Environment' /v Path /f >/dev/null
# The window needs a display: a virtual one, for it alone.
start_display() {
  rm -f "$prefix.display"
  Xvfb -displayfd 3 -screen 0 800x600x24 3>"$prefix.display" >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do [ -s "$prefix.display" ] && break; sleep 0.1; done
  display=:$(cat "$prefix.display")
}
start_display
trap 'kill $xvfb_pid 2>/dev/null; WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true' EXIT
setup_silently "$older" /S /CurrentUser
user_key="HKCU\\$uninstall_key"
files_before=$(cd "$user_install" && md5sum -- * | sort)
# Whether the whole 0.9.0 installation is still there, files and key.
untouched() { [ "$(cd "$user_install" && md5sum -- * | sort)" = "$files_before" ] && [ "$(reg_value "$user_key" DisplayVersion)" = 0.9.0 ]; }
rm -f "$prefix.fifo"; mkfifo "$prefix.fifo"
# Why a window did not show: whether the program and the display are still there, the windows the
# display has, and what the program printed.
tell_why_no_window() {
  echo "  (the program is $(kill -0 "$running_pid" 2>/dev/null && echo running || echo gone);" \
    "the display is $(kill -0 "$xvfb_pid" 2>/dev/null && echo there || echo gone))"
  echo "  windows on $display:"
  for id in $(DISPLAY=$display xdotool search --name . 2>/dev/null); do
    echo "    $(DISPLAY=$display xdotool getwindowname "$id" 2>/dev/null)"
  done
  echo "  what it printed:"; tail -n 20 "$prefix.program.log" 2>/dev/null | sed 's/^/    /'
}
for program in md5twin-gui.exe md5twin-files.exe md5twin.exe; do
  # Each program meets 0.9.0 installed, even when the one before it was not stopped and the update
  # went through: one failure here stays one.
  # (What the update and the uninstalls left goes first, as a user would remove it, so that the
  # folders made are the new installation's own and the check of what is left behind holds.)
  if ! untouched 2>/dev/null; then
    echo "(0.9.0 is installed again)"
    rm -rf "$user_install"; rmdir "$(dirname "$user_install")" 2>/dev/null || true
    setup_silently "$older" /S /CurrentUser
  fi
  # Running once it has shown that it runs: its window is there, or it answered. (Its file being
  # mapped is not enough: under load Wine may map it well before the program is under way.)
  started=0
  if [ "$program" != md5twin.exe ]; then
    title='^Form1$'
    [ "$program" = md5twin-files.exe ] && title='^md5twin Files$'
    # Started a second time, once, if its window does not show: what it is tested for here is the
    # installer's answer to a running program, not the start of a window under load (the start is
    # tested elsewhere); why it did not show is printed.
    for attempt in 1 2; do
      # A window needs a Wine session whose desktop has a display: a new session, the window's.
      # md5twin-files.exe started without paths opens its window and asks what to check.
      wineserver -k 2>/dev/null || true; wineserver -w
      DISPLAY=$display wine "$user_install/$program" >"$prefix.program.log" 2>&1 &
      running_pid=$!
      for _ in $(seq 600); do
        DISPLAY=$display xdotool search --name "$title" >/dev/null 2>&1 && { started=1; break; }
        sleep 0.2
      done
      [ "$started" = 1 ] && break
      echo "$program: no window after two minutes (start $attempt)"
      tell_why_no_window
      kill "$running_pid" 2>/dev/null || true
      wait "$running_pid" 2>/dev/null || true
      kill -0 "$xvfb_pid" 2>/dev/null || start_display
    done
  else
    # md5twin.exe checking a list from standard input, which answers each line as it comes and
    # ends when the test closes the pipe's other end.
    wine "$user_install/$program" -c - <"$prefix.fifo" >"$prefix.answer" 2>&1 &
    running_pid=$!
    exec 4>"$prefix.fifo"
    printf '900150983cd24fb0d6963f7d28e17f72  C:\\lists\\a.txt\n' >&4
    for _ in $(seq 900); do
      grep -q -F 'a.txt: OK' "$prefix.answer" 2>/dev/null && { started=1; break; }
      sleep 0.2
    done
  fi
  check "$program started within three minutes" [ "$started" = 1 ]
  set +e
  wine "$setup" /S /CurrentUser; update_rc=$?
  check "$program running: the silent update names it in its log (UTF-16 with a mark)" \
    grep -q -F "Stopped, nothing changed: $user_windir\\$program is running" <<<"$(log_text "$user_log")"
  wine "$user_install/uninstall.exe" /S "_?=$user_windir"; uninstall_rc=$?
  set -e
  check_eq "$program running: a silent update and a silent uninstall fail with exit code 2" \
    "$update_rc|$uninstall_rc" "2|2"
  uninstall HKCU
  check "$program running: after the update and both uninstalls, 0.9.0 is there as it was" untouched
  if [ "$program" = md5twin-gui.exe ]; then
    # The wizard, as a user goes through it, while the window runs: asked to close md5twin, the
    # user cancels, and the last page says that nothing was changed.
    wizard /CurrentUser -- next next next box:2 until:Installation header close
    check_eq "the wizard, md5twin running: Cancel stops it, and it says nothing was changed" "$wizard_out" \
      "box: md5twin is running from $user_windir (md5twin-gui.exe). Close every md5twin window, then choose Retry.
header: Installation stopped | Nothing was changed; below is why."
    check "the wizard, md5twin running: 0.9.0 is there as it was" untouched
    # An administrator may install just for themselves; the components' names are shown whole;
    # Cancel says that nothing has been changed yet.
    wizard -- next header radios pick:Just next tree next dir cancel box:6
    check_eq "the wizard: for all users or just for me, the components shown whole, Cancel" "$wizard_out" \
      "header: Choose Users | Install md5twin for every user of this computer, or just for you.
radio: For all users of this computer, in C:\\Program Files\\md5twin (chosen)
radio: Just for me, in C:\\users\\$wine_user\\AppData\\Local\\Programs\\md5twin
scroll bars: none
component: md5twin: shown whole
component: md5twin.exe on PATH: shown whole
component: Explorer entries: shown whole
folder: $user_windir
box: Quit md5twin Setup? Nothing has been changed yet."
    check "the wizard, cancelled: 0.9.0 is there as it was, nothing for all users" untouched
    check "the wizard, cancelled: nothing for all users" [ ! -e "$all_dir" ]
  fi
  if [ "$program" != md5twin.exe ]; then
    kill "$running_pid" 2>/dev/null || true
    wait "$running_pid" 2>/dev/null || true
    # Back to one lasting session without a display.
    wineserver -w
    wineserver -p
  else
    exec 4>&-
    wait "$running_pid" 2>/dev/null || true
  fi
done
rm -f "$prefix.fifo" "$prefix.answer" "$prefix.program.log"
set +e; wine "$setup" /S /CurrentUser; update_rc=$?; set -e
check_eq "closed: the update succeeds" "$update_rc|$(reg_value "$user_key" DisplayVersion)" "0|$version"
uninstall HKCU
check "closed: the uninstall succeeds" [ ! -e "$user_install" ]
check_eq "closed: the user's PATH is gone again" "$(user_path)" ""

echo "== a PATH ending in ';'"
# Before | added later by another program ("" for none) | after installing | after uninstalling.
while IFS='|' read -r before later installed after; do
  installed=${installed//DIR/$user_windir}
  reg_set_user_path "$before"
  setup_silently "$setup" /S /CurrentUser
  check_eq "user PATH '$before': installed" "$(user_path)" "$installed"
  # A program that adds an entry the careful way: a ';' only where the PATH lacks one.
  if [ -n "$later" ]; then
    current=$(user_path)
    case $current in *\;) reg_set_user_path "$current$later" ;; *) reg_set_user_path "$current;$later" ;; esac
  fi
  uninstall HKCU
  check_eq "user PATH '$before'${later:+, then $later}: uninstalled" "$(user_path)" "$after"
done <<'CASES'
C:\tools;||C:\tools;DIR;|C:\tools;
C:\tools;|C:\later|C:\tools;DIR;|C:\tools;C:\later
C:\tools;;||C:\tools;;DIR;|C:\tools;;
;||;DIR;|;
C:\tools|C:\later|C:\tools;DIR|C:\tools;C:\later
CASES
wine reg delete 'HKCU\Environment' /v Path /f >/dev/null

echo "== per user and all users side by side"
setup_silently "$setup" /S /CurrentUser
set +e; wine "$setup" /S /AllUsers; side_rc=$?; set -e
check_eq "the second kind installs, and says by exit code 3 that the other is there" "$side_rc" 3
check "the log names the other installation" \
  grep -q -F "also installed for you alone in $user_windir" <<<"$(log_text "$user_log")"
check_eq "Apps tells the two apart by name" \
  "$(wine uninstaller --list | tr -d '\r' | grep '^md5twin|' | sort | tr '\n' ' ')" \
  "md5twin|||md5twin (all users) md5twin|||md5twin (current user) "
uninstall HKLM
uninstall HKCU
check "both uninstalled: no folders, no keys" bash -c \
  "[ ! -e '$all_dir' ] && [ ! -e '$user_install' ] && ! wine reg query 'HKLM\\$uninstall_key' >/dev/null 2>&1 && ! wine reg query 'HKCU\\$uninstall_key' >/dev/null 2>&1"
check_eq "both uninstalled: both PATHs as they were" "$(system_path)|$(user_path)" "$system_path_before|"
wine reg delete 'HKCU\Environment' /v Path /f >/dev/null 2>&1 || true

echo "== a PATH too long to edit"
# Too long to read into NSIS's strings (1024 characters), then too long to take our entry.
for entries in 100 70; do
  long_path="C:\\tools$(printf ';C:\\folder%04d' $(seq 1 "$entries"))"
  reg_set_user_path "$long_path"
  setup_silently "$setup" /S /CurrentUser
  check_eq "a user PATH of ${#long_path} characters is left as it was" "$(user_path)" "$long_path"
  check "and the rest is installed" [ -f "$user_install/md5twin.exe" -a -f "$user_link" ]
  if [ "$entries" = 70 ]; then
    # That installation added no PATH entry, so an update adds none either, PATH short or not.
    wine reg delete 'HKCU\Environment' /v Path /f >/dev/null
    setup_silently "$setup" /S /CurrentUser
    check_eq "an update keeps the choice of no PATH entry" "$(user_path)" ""
    reg_set_user_path "$long_path"
  fi
  uninstall HKCU
  check_eq "and uninstalled, the PATH still as it was" "$(user_path)" "$long_path"
done
wine reg delete 'HKCU\Environment' /v Path /f >/dev/null

echo "== no program crashed"
if [ -s "$crashes" ]; then
  fail "a program crashed under Wine; winedbg's reports:"
  crash_reports | head -n 200 >&2
else
  pass "no program crashed under Wine"
fi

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
kill $xvfb_pid 2>/dev/null || true
rm -rf "$prefix" "$prefix.before" "$prefix.after" "$prefix.display"
echo "installer checks passed: $setup"
