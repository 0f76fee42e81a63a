#!/usr/bin/env bash
# md5twin.exe run under Wine on real files, its output compared byte for byte with what md5sum
# writes for the same files on Linux: plain and non-ASCII names, Windows paths written and read
# back with -c, lists from md5sum with LF and CRLF line ends, standard input in binary mode, -j,
# and the inputs that are no file (a folder, a missing file, devices, a named pipe).
#   windows_program_test.sh PATH/md5twin.exe [WINE]
set -uo pipefail
exe=$(realpath "$1")
wine=${2:-wine}
if [ -z "${WINEPREFIX:-}" ]; then
  root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
  # shellcheck disable=SC1091
  . "$root/scripts/wine-env.sh"
fi
export WINEDEBUG=-all

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
files=$work/files
mkdir -p "$files/sub" "$files/folder"
failures=0

# The Windows form of a Linux path: Wine's drive Z: is the root.
winpath() { local p=${1//\//\\}; printf 'Z:%s' "$p"; }

# Runs md5twin.exe in $files (or in $at) with the arguments, standard input from $stdin (default:
# nothing); sets out, err (exactly as written) and rc.
run() {
  (cd "${at:-$files}" && timeout 120 "$wine" "$exe" "$@" <"${stdin:-/dev/null}" >"$work/out" 2>"$work/err")
  rc=$?
  out=$(cat "$work/out"; echo .)
  out=${out%.}
  err=$(cat "$work/err"; echo .)
  err=${err%.}
}

expect() {  # what, expected, actual
  if [ "$2" == "$3" ]; then
    echo "ok   $1"
  else
    echo "FAIL $1"
    diff <(printf '%s' "$2" | od -c) <(printf '%s' "$3" | od -c) | head -20
    failures=$((failures + 1))
  fi
}

# The inputs: text, binary bytes that a text mode would change (Ctrl+Z, CR LF, a lone CR), the
# empty file, one of 3 MiB, and names beyond ASCII.
printf 'abc' >"$files/abc.txt"
printf 'x\x1a\r\ny\rz\n\x00' >"$files/binary.bin"
: >"$files/empty"
head -c 3145728 /dev/urandom >"$files/big.bin"
printf 'message digest' >"$files/sub/nested.txt"
printf 'caf\xc3\xa9' >"$files/$(printf 'r\xc3\xa9sum\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80.txt')"
unicode=$(printf 'r\xc3\xa9sum\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80.txt')
# For the wildcards: files whose content is their own path in wild, a hidden file (Wine hides a
# name starting with a dot, and attrib +h another) and a system file, which a plain dir leaves out,
# and a list.
wild=$files/wild
mkdir -p "$wild/sub"
for name in b.txt A.txt c.TXT "$(printf '\xc3\x84.txt')" .dot.txt hidden.txt system.txt sub/n.txt sub/M.txt; do
  printf '%s' "$name" >"$wild/$name"
done
printf '%s  wild/b.txt\r\n%s  wild\\sub\\*.txt\r\n' "$(printf b.txt | md5sum | cut -c1-32)" "$(printf x | md5sum | cut -c1-32)" \
  >"$wild/list.md5"
(cd "$wild" && "$wine" attrib +h hidden.txt && "$wine" attrib +s system.txt) >/dev/null 2>&1
before=$(cd "$files" && find . | sort)

peer() { (cd "$files" && md5sum "$@"); }

# -- Digests of files, in the order given, as md5sum writes them; with -j 2 the same.
run abc.txt binary.bin empty big.bin "$unicode"
expect "files: output" "$(peer abc.txt binary.bin empty big.bin "$unicode")"$'\n' "$out"
expect "files: exit code" 0 "$rc"
run -j 2 big.bin abc.txt "$unicode" binary.bin empty
expect "-j 2: output in argument order" "$(peer big.bin abc.txt "$unicode" binary.bin empty)"$'\n' "$out"
run --tag -b abc.txt
expect "--tag" "$(peer --tag abc.txt)"$'\n' "$out"

# -- Every engine and instruction set gives md5sum's lines, files and standard input alike; a name
# that is no set warns and digests with the widest set.
for engine in native class1 both; do
  stdin=$files/binary.bin run --engine "$engine" abc.txt big.bin - empty
  expect "--engine $engine" "$(peer abc.txt big.bin)"$'\n'"$(md5sum <"$files/binary.bin")"$'\n'"$(peer empty)"$'\n' "$out"
  expect "--engine $engine: exit code" 0 "$rc"
done
for isa in baseline avx2 avx512; do
  grep -qw "$isa" <(grep -m1 '^flags' /proc/cpuinfo | sed 's/avx512bw/avx512/') || [ "$isa" == baseline ] || continue
  MD5TWIN_ISA=$isa run -j 2 big.bin abc.txt "$unicode"
  expect "MD5TWIN_ISA=$isa" "$(peer big.bin abc.txt "$unicode")"$'\n' "$out"
done
MD5TWIN_ISA=SSE2 run abc.txt
expect "MD5TWIN_ISA=SSE2 is the baseline" "0: $(peer abc.txt): " "$rc: $out: $err"
MD5TWIN_ISA=sse9 run abc.txt
expect "MD5TWIN_ISA=sse9: a warning" "0: $(peer abc.txt): md5twin: warning: MD5TWIN_ISA=sse9: no such instruction set (baseline or sse2, avx2, avx512 or avx-512, in any case): using " "$rc: $out: ${err%%using *}using "
run --verbose abc.txt
want="md5twin: engine native, instruction set"
expect "--verbose names the engine" "$want" "${err:0:${#want}}"

# -- Standard input, binary: Ctrl+Z, CR LF and NUL reach the digest unchanged, from a file and
# from a pipe.
stdin=$files/binary.bin run
expect "stdin from a file" "$(md5sum <"$files/binary.bin")"$'\n' "$out"
stdin=$files/binary.bin run -
expect "stdin as -" "$(md5sum <"$files/binary.bin")"$'\n' "$out"
# shellcheck disable=SC2002 # cat, so that standard input is a pipe
out=$(cat "$files/binary.bin" | (cd "$files" && timeout 120 "$wine" "$exe" 2>/dev/null))
expect "stdin from a pipe" "$(md5sum <"$files/binary.bin")" "$out"

# -- Texts from UTF-16 arguments: the code page from --codepage or MD5TWIN_ANSI_CODEPAGE (the
# digests are md5sum's of the same bytes, printed twice in upper case), and the self-test.
upper() { tr a-f A-F <<<"$1"; }
run --text abc
expect "--text" "900150983CD24FB0D6963F7D28E17F72"$'\n'"900150983CD24FB0D6963F7D28E17F72"$'\n' "$out"
hex=$(upper "$(printf '\xe9' | md5sum | cut -c1-32)")
run --codepage 1252 --text "$(printf '\xc3\xa9')"
expect "--codepage 1252 --text" "$hex"$'\n'"$hex"$'\n' "$out"
hex=$(upper "$(printf 'caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80' | md5sum | cut -c1-32)")
MD5TWIN_ANSI_CODEPAGE=65001 run --text "$(printf 'caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80')"
expect "MD5TWIN_ANSI_CODEPAGE=65001 --text" "$hex"$'\n'"$hex"$'\n' "$out"
run --self-test
expect "--self-test: exit code" 0 "$rc"

# -- Windows paths: written as typed, backslashes and all, and read back by -c.
abs=$(winpath "$files/sub/nested.txt")
hex=$(md5sum <"$files/sub/nested.txt" | cut -c1-32)
run "$abs" 'sub\nested.txt'
expect "backslash paths written as typed" "$hex  $abs"$'\n'"$hex  sub\\nested.txt"$'\n' "$out"
printf '%s' "$out" >"$work/windows.md5"
run -c "$(winpath "$work/windows.md5")"
expect "-c reads them back" "$abs: OK"$'\n'"sub\\nested.txt: OK"$'\n' "$out"
expect "-c reads them back: exit code" 0 "$rc"
run -c --quiet "$work/windows.md5"
expect "a list named by its Linux path" "0" "$rc"

# -- Lists md5sum wrote on Linux (forward slashes, a non-ASCII name), with LF and with CRLF ends.
peer abc.txt sub/nested.txt binary.bin "$unicode" >"$work/linux.md5"
sed 's/$/\r/' "$work/linux.md5" >"$work/linux-crlf.md5"
ok="abc.txt: OK"$'\n'"sub/nested.txt: OK"$'\n'"binary.bin: OK"$'\n'"$unicode: OK"$'\n'
for list in linux.md5 linux-crlf.md5; do
  run -c "$work/$list"
  expect "md5sum's $list checks" "$ok" "$out"
  expect "md5sum's $list checks: exit code" 0 "$rc"
done
sed 's/^9/0/' "$work/linux-crlf.md5" >"$work/wrong.md5"
run -c "$work/wrong.md5"
expect "a wrong digest fails" "abc.txt: FAILED" "${out%%$'\n'*}"
expect "a wrong digest fails: exit code" 1 "$rc"

# -- Inputs that are no file: a clear message on standard error, nothing on standard output,
# exit code 1, at once (a device is never opened, so CON does not wait for the keyboard).
while IFS='|' read -r name message; do
  run "$name"
  expect "$name: message" "md5twin: $name: $message"$'\n' "$err"
  expect "$name: nothing written" "" "$out"
  expect "$name: exit code" 1 "$rc"
done <<'EOF'
folder|Is a directory
missing.txt|No such file or directory
sub\missing.txt|No such file or directory
nofolder\x.txt|No such file or directory
NUL|Is a device, not a file
CON|Is a device, not a file
com1|Is a device, not a file
aux.txt|Is a device, not a file
sub\nul.txt|Is a device, not a file
\\.\pipe\md5twin-no-such-pipe|No such file or directory
EOF
# A volume or the object namespace through \\?\ is a device too (the names are quoted for their "?").
for name in '\\?\Z:' '\\?\GLOBALROOT' '\\?\GLOBALROOT\Device\Null'; do
  run "$name"
  expect "$name: message" "md5twin: '$name': Is a device, not a file"$'\n' "$err"
  expect "$name: exit code" 1 "$rc"
done
# md5sum reads on after a name it cannot read, and so does md5twin.
run abc.txt folder empty
expect "after a folder the rest is digested" "$(peer abc.txt empty)"$'\n' "$out"
expect "after a folder: exit code" 1 "$rc"

# -- Names in a list that no Windows file can have (bytes that are no UTF-8, a surrogate pair
# written as two sequences) are missing files, as on Linux, and not the files their U+FFFD or their
# pair would name, though these exist: md5sum's output on the same list, in every mode.
names=$work/names
mkdir -p "$names"
printf 'fffd' >"$names/$(printf 'caf\xef\xbf\xbd.txt')"
printf 'smile' >"$names/$(printf '\xf0\x9f\x98\x80.txt')"
printf 'abc' >"$names/abc.txt"
{
  printf '%s  caf\xe9.txt\n' "$(printf fffd | md5sum | cut -c1-32)"
  printf '%s  \xed\xa0\xbd\xed\xb8\x80.txt\n' "$(printf smile | md5sum | cut -c1-32)"
  printf '%s  abc.txt\n' "$(printf abc | md5sum | cut -c1-32)"
  printf '%s  caf\xc3.txt\n' "$(printf fffd | md5sum | cut -c1-32)"
} >"$names/list.md5"
for mode in "" --ignore-missing --strict --quiet; do
  # shellcheck disable=SC2086 # no mode is no argument
  want_out=$(cd "$names" && md5sum -c $mode list.md5 2>"$work/md5sum-err"; echo ".$?")
  want_rc=${want_out##*.}
  want_out=${want_out%.*}
  want_err=$(sed 's/^md5sum:/md5twin:/' "$work/md5sum-err"; echo .)
  # shellcheck disable=SC2086
  at=$names run -c $mode list.md5
  expect "names no file can have, -c $mode: output" "$want_out" "$out"
  expect "names no file can have, -c $mode: messages" "${want_err%.}" "$err"
  expect "names no file can have, -c $mode: exit code" "$want_rc" "$rc"
done

# -- Trailing dots and spaces are dropped by Windows: the file is abc.txt, the name as typed.
run 'abc.txt.' 'abc.txt  '
expect "trailing dot and spaces" "900150983cd24fb0d6963f7d28e17f72  abc.txt."$'\n'"900150983cd24fb0d6963f7d28e17f72  abc.txt  "$'\n' "$out"

# -- Long paths (more than 260 characters), also in the \\?\ form.
deep=$files/$(printf 'd%.0s' {1..100})/$(printf 'e%.0s' {1..100})/$(printf 'f%.0s' {1..100})
mkdir -p "$deep"
printf 'abc' >"$deep/long.txt"
long=$(winpath "$deep/long.txt")
run "$long" "\\\\?\\$long"
expect "long paths" "900150983cd24fb0d6963f7d28e17f72  $long"$'\n'"900150983cd24fb0d6963f7d28e17f72  \\\\?\\$long"$'\n' "$out"
# A relative name that is short on its own but long once joined with the current folder: read
# from a folder of some depth (the current folder itself has to stay below the limit).
top=$files/$(printf 'd%.0s' {1..100})
rel="$(printf 'e%.0s' {1..100})\\$(printf 'f%.0s' {1..100})\\long.txt"
(cd "$top" && md5sum "${rel//\\//}") >"$work/relative.md5"
at=$top run "$rel" "${rel//\\//}" ".\\$rel"
expect "a relative name long in full" "900150983cd24fb0d6963f7d28e17f72  $rel"$'\n'"900150983cd24fb0d6963f7d28e17f72  ${rel//\\//}"$'\n'"900150983cd24fb0d6963f7d28e17f72  .\\$rel"$'\n' "$out"
at=$top run -c "$work/relative.md5"
expect "a relative name long in full, from md5sum's list" "${rel//\\//}: OK"$'\n' "$out"
rm -rf "$files/ddddd"*

# -- Wildcards: md5twin.exe expands * and ? in FILE operands (list operands of -c too, and after
# --), sorted by name case-insensitively, without hidden and system files; only in the last part;
# never in --text or in names read from a list. A pattern that matches nothing is a missing file.
# Each file holds its own path in wild, so a digest line is known from the name shown alone.
lines() {
  local shown rel
  for shown; do
    rel=${shown#wild\\}
    printf '%s  %s\n' "$(printf '%s' "${rel//\\//}" | md5sum | cut -c1-32)" "$shown"
  done
}
missing() { printf "md5twin: '%s': No such file or directory\n" "$1"; }
adml=$(printf '\xc3\x84')
set -f  # the patterns reach md5twin.exe as typed, as from cmd.exe
while IFS='|' read -r label args names message rc_expected; do
  # shellcheck disable=SC2086 # the arguments and names are split at the blanks on purpose
  run $args
  # shellcheck disable=SC2086
  expect "wildcards, $label: output" "$(if [ -n "$names" ]; then lines $names; fi)" "${out%$'\n'}"
  expect "wildcards, $label: messages" "$(eval "$message")" "${err%$'\n'}"
  expect "wildcards, $label: exit code" "$rc_expected" "$rc"
done <<CASES
sorted, hidden and system left out|wild\\*.txt|wild\\A.txt wild\\b.txt wild\\c.TXT wild\\$adml.txt||0
each pattern sorted on its own|wild\\sub\\* wild\\?.TXT|wild\\sub\\M.txt wild\\sub\\n.txt wild\\A.txt wild\\b.txt wild\\c.TXT wild\\$adml.txt||0
after --|-- wild\\B*|wild\\b.txt||0
no match|wild\\b.txt wild\\*.none wild\\sub\\n.txt|wild\\b.txt wild\\sub\\n.txt|missing 'wild\\*.none'|1
only in the last part|wild\\s*\\n.txt||missing 'wild\\s*\\n.txt'|1
no such folder|wild\\nofolder\\*.txt||missing 'wild\\nofolder\\*.txt'|1
CASES
set +f
run -c 'wild\*.md5'
expect "wildcards: a list named by a pattern, its names literal" "wild/b.txt: OK"$'\n'"wild\\sub\\*.txt: FAILED open or read"$'\n' "$out"
expect "wildcards: the literal name is missing" "$(missing 'wild\sub\*.txt')"$'\n'"md5twin: WARNING: 1 listed file could not be read"$'\n' "$err"
run --text '*.txt'
hex=$(upper "$(printf '*.txt' | md5sum | cut -c1-32)")
expect "wildcards: never in --text" "$hex"$'\n'"$hex"$'\n' "$out"

# -- /?, -h and -? ask for the help, as --help does, wherever they stand before --.
run --help
help=$out
expect "--help names /?" "1" "$(grep -c -- '--help, /?' <<<"$help")"
set -f  # -? as typed
for args in '/?' 'abc.txt /?' '-h' '-?' 'abc.txt -h'; do
  # shellcheck disable=SC2086
  run $args
  expect "$args: the help" "$help" "$out"
  expect "$args: exit code" 0 "$rc"
done
set +f
expect "no help line wider than 79 columns" "" "$(awk 'length > 79' <<<"$help")"

# -- Started by a double-click: no arguments, and a console of its own as standard input. Under
# Wine a program started on a terminal gets a console of its own, as one started from Explorer
# does, so a pseudo-terminal (script) stands in for the double-click; a key is pressed every
# second until the program ends (the terminal echoes those it does not read). With an argument
# it digests as ever.
on_console() {
  (while sleep 1; do printf k; done) | (cd "$files" && timeout 120 script -qfec "$(printf '%q ' "$wine" "$exe" "$@")" /dev/null) 2>&1 |
    tr -d '\r' | sed 's/\x1b\[[?0-9;]*[a-zA-Z]//g; s/^k*//'
}
if command -v script >/dev/null; then
  expect "a double-click start: the greeting, then a key ends it" \
    "md5twin prints and checks MD5 digests of files, as md5sum does on Linux.
It is a command-line program: in cmd.exe or PowerShell, type md5twin --help
Press any key to close this window." "$(on_console)"
  expect "on a console with a FILE: its digest" "$(peer abc.txt)" "$(on_console abc.txt)"
fi

# -- Lists saved by Windows tools, with CRLF: Notepad's UTF-8 with a byte-order mark, PowerShell
# 5.1's UTF-16LE and UTF-16BE, each with its mark. They check as md5sum checks the list in UTF-8
# without the mark. A UTF-16 line with a lone surrogate is improperly formatted.
for encoding in UTF-8 UTF-16LE UTF-16BE; do
  case $encoding in
    UTF-8) mark='\xef\xbb\xbf' ;;
    UTF-16LE) mark='\xff\xfe' ;;
    UTF-16BE) mark='\xfe\xff' ;;
  esac
  { printf '%b' "$mark"; iconv -f UTF-8 -t "$encoding" "$work/linux-crlf.md5"; } >"$work/saved-$encoding.md5"
  run -c --strict "$(winpath "$work/saved-$encoding.md5")"
  expect "a $encoding list with its mark: output" "$ok" "$out"
  expect "a $encoding list with its mark: messages" "" "$err"
  expect "a $encoding list with its mark: exit code" 0 "$rc"
done
{
  cat "$work/saved-UTF-16LE.md5"
  printf 'd41d8cd98f00b204e9800998ecf8427e  empty' | iconv -f UTF-8 -t UTF-16LE
  printf '\x00\xd8\n\x00'
} >"$work/lone.md5"
run -c -w "$work/lone.md5"
expect "a lone surrogate in a UTF-16 list: output" "$ok" "$out"
expect "a lone surrogate in a UTF-16 list: messages" \
  "md5twin: $work/lone.md5: 5: improperly formatted MD5 checksum line"$'\n'"md5twin: WARNING: 1 line is improperly formatted"$'\n' "$err"
expect "a lone surrogate in a UTF-16 list: exit code" 0 "$rc"

# -- Trees: -r walks a folder, each folder's entries in the byte order of their UTF-8 names, the
# names written with \ as typed. Its list checks with -c there, and on Linux with md5sum once each
# \ is turned into /. A folder that a link shows again inside itself is skipped (Wine shows a Linux
# link to a folder as a folder; it makes no junctions). --files0-from reads NUL-separated names.
tree=$work/tree
mkdir -p "$tree/a/b" "$tree/empty" "$tree/sp ace"
printf 1 >"$tree/a/one"
printf 22 >"$tree/a/b/two"
printf 333 >"$tree/sp ace/with space.txt"
printf 4444 >"$tree/$unicode"
printf 5 >"$tree/B.txt"
ln -s ../.. "$tree/a/b/up"
winlines() {  # the lines md5twin.exe writes for these Linux names under $work, \ for /
  local n
  for n in "$@"; do printf '%s  %s\n' "$(md5sum <"$work/$n" | cut -c1-32)" "${n//\//\\}"; done
}
walked=$(winlines tree/B.txt tree/a/b/two tree/a/one "tree/$unicode" "tree/sp ace/with space.txt")
for jobs in 1 2; do
  at=$work run -r -j "$jobs" --verbose tree
  expect "-r -j $jobs: the files in walk order" "$walked"$'\n' "$out"
  expect "-r -j $jobs: exit code" 0 "$rc"
  expect "-r -j $jobs: the folder met again is named" 1 "$(grep -c 'tree\\a\\b\\up: skipped, a folder met again inside itself' <<<"$err")"
done
at=$work run -r 'tree\sp ace\'
expect "-r with a trailing backslash" "$(winlines "tree/sp ace/with space.txt")"$'\n' "$out"
at=$work run -r tree
printf '%s' "$out" >"$work/tree.md5"
at=$work run -c tree.md5
expect "-c of the list: exit code" 0 "$rc"
expect "-c of the list: every file OK" 5 "$(grep -c ': OK$' <<<"$out")"
expect "the list on Linux, \\ turned into /" 0 "$(cd "$work" && tr '\\' / <tree.md5 | md5sum -c --quiet - >/dev/null; echo $?)"
printf 'tree\\a\\one\0tree/B.txt\0tree\\sp ace' >"$work/names0"
at=$work run -r --files0-from names0
expect "--files0-from with -r" "$(winlines tree/a/one)"$'\n'"$(md5sum <"$tree/B.txt" | cut -c1-32)  tree/B.txt"$'\n'"$(md5sum <"$tree/sp ace/with space.txt" | cut -c1-32)  tree\\sp ace\\with space.txt"$'\n' "$out"
stdin=$work/names0 at=$work run --files0-from=-
expect "--files0-from=- without -r: the folder is an error" 1 "$rc"
expect "--files0-from=- without -r: its message" "md5twin: 'tree\\sp ace': Is a directory"$'\n' "$err"

# -- Nothing was created or changed among the inputs.
expect "no file created" "$before" "$(cd "$files" && find . | sort)"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all checks passed"
