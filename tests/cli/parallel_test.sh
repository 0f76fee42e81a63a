#!/usr/bin/env bash
# md5twin fanned out with GNU parallel over two "hosts" (--sshlogin): a stand-in for ssh runs each
# remote command here and notes its host. The lists the hosts write into one stream merge into one
# list that md5twin -c checks whole, and that holds exactly md5sum's lines.
# Usage: parallel_test.sh MD5TWIN
set -euo pipefail
md5twin=$(realpath "$1")
work=$(mktemp -d "${TMPDIR:-/tmp}/md5twin-parallel-XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

# ssh HOST [--] COMMAND...: runs COMMAND as ssh would on HOST, with md5twin on the PATH and SHELL
# set as a login sets it (parallel's remote side runs each job with $SHELL; CI may have none).
mkdir bin tree
cat >bin/ssh <<'WRAPPER'
#!/bin/sh
host=$1
shift
[ "$1" = "--" ] && shift
echo "$host" >>"$HOSTS"
SHELL=/bin/sh PATH=$BIN:$PATH exec sh -c "$*"
WRAPPER
chmod +x bin/ssh
ln -s "$md5twin" bin/md5twin
export HOSTS=$work/hosts BIN=$work/bin

for i in $(seq 300); do head -c $((i * 997)) /dev/urandom >"tree/f$i"; done
printf 'x' >"tree/name with spaces"

# --ungroup: the hosts' output goes to the one stream as it comes; whole-line writes keep it a list.
find tree -type f | parallel --ssh "$work/bin/ssh" -S 1/hostA,1/hostB -n 20 --ungroup md5twin >all.md5

fail=0
for host in hostA hostB; do
  grep -qx "$host" hosts || { echo "FAIL: no command ran on $host"; fail=1; }
done
if ! diff <(sort all.md5) <(find tree -type f -print0 | xargs -0 md5sum | sort) >/dev/null; then
  echo "FAIL: the merged list differs from md5sum's lines"
  fail=1
fi
if ! out=$("$md5twin" -c all.md5); then
  echo "FAIL: md5twin -c on the merged list"
  fail=1
fi
[ "$(grep -c ': OK$' <<<"$out")" -eq 301 ] || { echo "FAIL: not every file was checked"; fail=1; }
[ "$fail" -eq 0 ] && echo "parallel over two hosts: 301 files, one list, all OK"
exit "$fail"
