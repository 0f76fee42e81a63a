#!/usr/bin/env bash
# Benchmarks md5twin (not part of the test command):
#  1. real mixes of file sizes, whole processes (hyperfine), printed first:
#     a. a generated tree: seeded, TREE_FILES files (default 20,000) of TREE_BYTES bytes in all
#        (default 1 GB), sizes log-normal with the largest 0.1% of files holding about half of the
#        bytes (most files 1-100 KB, a few tens of MB), in nested folders, listed in a shuffled
#        (seeded) order;
#     b. a real tree of this machine, REAL_TREE (default /usr): its readable regular files,
#        shuffled with a fixed seed, at most REAL_MAX_FILES of them (default 20,000; 0 for all);
#     each with its count, bytes and the share of bytes in its largest 0.1% of files. Both lists go
#     through xargs -0 as a user would pass them: md5twin (native engine at the widest instruction
#     set, MD5TWIN_ISA=avx2 and baseline where the processor has more, --engine class1 and both)
#     against md5sum, md5sum split over two processes (xargs -P 2) and md5deep -j2 (on the folder
#     with -r, and on the list with -f), and md5twin reading the list itself (--files0-from); then
#     checking a list md5sum wrote, md5twin -c against md5sum -c and two md5sum -c on its halves;
#     for the generated tree also the whole tree in one command: md5twin -r against the same files
#     as operands and through --files0-from, find | xargs -P 2 md5sum and md5deep -j2 -r.
#     Every md5twin row's output is first compared with
#     md5sum's. Tables: wall time (best of the runs), CPU time (user + system, mean), each one's
#     ratio to md5sum's wall time, and md5twin's (the default) to the best peer's;
#  1b. real trees at the machine's limit, each figure a ratio against its target (printed together
#     at the end, "== targets"): the same files shuffled and sorted by size (largest first) in one
#     process, beside xargs -P 2 md5sum, for the generated tree, the real tree and this machine's
#     installed files as Debian's lists name them (also checked with -c against two md5sum -c), with
#     peak memory; -r on the generated tree; a run on an empty file against md5sum's; -c of
#     TINY_FILES tiny files (default 1,000,000, 0 to 64 bytes) against md5sum -c and -j 1; the
#     generated tree with a cold cache (its files dropped from the page cache with
#     posix_fadvise(DONTNEED) before each run) against md5sum, xargs -P 2 and -P 8 md5sum, md5deep
#     -j2 and -j8, and against the files only read (xargs -P 8 cat: what the disk allows);
#  2. both engines against OpenSSL's MD5 at 64 B, 4 KiB, 32 KiB, 1 MiB and 64 MiB, with a table of
#     each engine's speed and ratio to OpenSSL, the lane engine (Md5Lanes) at every lane count for
#     every instruction set the processor has, with its ratio to one message and to OpenSSL's single
#     stream, and the window's click on a 32 KiB text;
#  3. whole processes (hyperfine): md5twin (default -j, -j 1, -j 2) against md5sum, two md5sum
#     processes splitting the list (xargs -P 2) and md5deep -j2, on 1, 2, 4 and 8 files of 64 MiB,
#     10,000 files of 4 KiB, 2,000 files of 256 KiB and 64 files of 16 MiB, in the same tables;
#  4. peak memory (max RSS): md5twin at -j 1, 2 and 64 on the generated tree, at -j 1, 2, 64 and
#     1000 on the 10,000 files, at its default on the 64 files and on a 1 GiB file, and
#     Md5_File_Calc on 64 MiB against 1 GiB.
# Usage: bash scripts/bench.sh            (a full run: about an hour on 2 cores, build aside)
#        BENCH_QUICK=1 bash scripts/bench.sh   (a smoke test of the script in a minute or two: a tree
#        of 300 files and 20 MB, no real tree, no engine benchmark, one run each, small sets)
# Environment: CXX picks the compiler (default: clang++-14, as the release build); BUILD_DIR (default
# build/bench); BENCH_ARGS are passed on to the benchmark program (e.g. --benchmark_filter=TextDigest);
# RUNS (default 5) timed runs per command; TREE_FILES, TREE_BYTES, TREE_SEED for the generated tree;
# REAL_TREE (empty to skip it) and REAL_MAX_FILES for the real one; BENCH_MIXES_ONLY=1 stops after
# the real mixes (part 1); BENCH_LIMITS_ONLY=1 runs part 1b alone (on the generated tree and the
# real tree, without their part 1 tables).
# Installs only what scripts/debian-packages.txt lists. Temporary files go to a folder under
# $TMPDIR (default /tmp), removed at the end. Run it on an otherwise idle machine.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
bash scripts/ensure-packages.sh

quick=${BENCH_QUICK:-0}
[ "$quick" = 0 ] && quick=
build=${BUILD_DIR:-build/bench}
targets=(md5twin_file_digest md5twin md5twin_evict_files)
[ -n "$quick" ] || targets+=(md5twin_bench)
cmake --preset bench -B "$build" -DCMAKE_CXX_COMPILER="${CXX:-clang++-14}" >/dev/null
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}"

tmp=$(mktemp -d "${TMPDIR:-/tmp}/md5twin-bench.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
export TMPDIR="$tmp"
md5twin=$(realpath "$build/cli/md5twin")

if [ -n "$quick" ]; then
  runs=${RUNS:-1}
  tree_files=${TREE_FILES:-300} tree_bytes=${TREE_BYTES:-20000000} real_tree=${REAL_TREE-}
else
  runs=${RUNS:-5}
  tree_files=${TREE_FILES:-20000} tree_bytes=${TREE_BYTES:-1000000000} real_tree=${REAL_TREE-/usr}
fi
real_max=${REAL_MAX_FILES:-20000}

echo "== machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//'), $(${CXX:-clang++-14} --version | head -1)"
echo "== md5twin: $("$md5twin" --verbose /dev/null 2>&1 >/dev/null | head -1)"

# Writes files from a pool of random bytes: reads "size<TAB>path" lines, makes the folders. Each
# file starts at a seeded offset into the pool, so files differ; big ones go round the pool.
cat >"$tmp/write.pl" <<'EOF'
use strict; use warnings;
srand($ENV{WRITE_SEED} // 1);
my $pool_size = 8 << 20;
open(my $rnd, '<:raw', '/dev/urandom') or die "/dev/urandom: $!";
my $pool = ''; read($rnd, $pool, $pool_size) == $pool_size or die "short read of /dev/urandom";
close($rnd);
my %made;
while (my $line = <STDIN>) {
  chomp $line;
  my ($size, $path) = split /\t/, $line, 2;
  (my $dir = $path) =~ s{/[^/]*$}{};
  if ($dir ne $path && !$made{$dir}++) { my $p = ''; for (split m{/}, $dir) { $p .= "$_/"; mkdir $p } }
  open(my $out, '>:raw', $path) or die "$path: $!";
  my $at = int(rand($pool_size));
  while ($size > 0) {
    my $n = $pool_size - $at; $n = $size if $n > $size;
    syswrite($out, $pool, $n, $at) == $n or die "$path: $!";
    $size -= $n; $at = 0;
  }
  close($out) or die "$path: $!";
}
EOF

# The generated tree: "size<TAB>path" lines in the order the files are made, and the same paths
# shuffled, NUL-separated, in list0 (argument 1). Sizes are log-normal in two parts: the largest
# 0.1% of the files (at least one) around 16 MiB, the rest around 8 KiB with a wide spread, each
# part scaled to hold half of the bytes.
gen_tree() {  # list0, files, bytes, seed
  perl -e '
    use strict; use warnings;
    my ($list, $n, $bytes, $seed) = @ARGV;
    srand($seed);
    sub gauss { sqrt(-2 * log(1 - rand())) * cos(6.283185307179586 * rand()) }
    my $top = int(($n + 999) / 1000); $top = $n if $top > $n;
    my @body = map { exp(log(8192) + 1.6 * gauss()) } 1 .. $n - $top;
    my @tail = map { exp(log(16 << 20) + 0.7 * gauss()) } 1 .. $top;
    for my $part ([\@body, $bytes - int($bytes / 2)], [\@tail, int($bytes / 2)]) {
      my ($sizes, $want) = @$part; my $sum = 0; $sum += $_ for @$sizes;
      $_ = int($_ * $want / $sum) for @$sizes;
    }
    my @sizes = (@body, @tail);
    my @order = 0 .. $n - 1;  # which file gets which size, then the order of the list
    for my $i (reverse 1 .. $#order) { my $j = int(rand($i + 1)); @order[$i, $j] = @order[$j, $i] }
    my @ext = qw(c h txt html png so gz json py md);
    my @paths;
    for my $i (0 .. $n - 1) {
      my $depth = 1 + int(rand(4));
      my $dir = join "/", map { ("src", "lib", "doc", "share")[$_ - 1] . int(rand(6)) } 1 .. $depth;
      push @paths, sprintf("%s/f%05d.%s", $dir, $i, $ext[int(rand(@ext))]);
      print "$sizes[$order[$i]]\t$paths[$i]\n";
    }
    for my $i (reverse 1 .. $#paths) { my $j = int(rand($i + 1)); @paths[$i, $j] = @paths[$j, $i] }
    open(my $out, ">", $list) or die "$list: $!";
    print $out map { "$_\0" } @paths;
  ' "$@"
}

# What a NUL-separated list of files holds (paths relative to the current folder).
mix_stats() {  # list0
  perl -e '
    local $/ = "\0"; my @s;
    open(my $in, "<", $ARGV[0]) or die; while (<$in>) { chomp; push @s, -s $_ // 0 }
    @s = sort { $b <=> $a } @s; my $n = @s; my $sum = 0; $sum += $_ for @s;
    my $top = int(($n + 999) / 1000); my $t = 0; $t += $s[$_] for 0 .. $top - 1;
    printf "%d files, %.1f MB; the largest 0.1%% (%d files) hold %.1f%% of the bytes; median %.1f KB, largest %.1f MB\n",
      $n, $sum / 1e6, $top, $sum ? 100 * $t / $sum : 0, $s[int($n / 2)] / 1e3, $s[0] / 1e6;
  ' "$1"
}

# Prints hyperfine's results (columns: command,mean,stddev,median,user,system,min,max) as a table
# with each row's ratio to the first row's wall time (md5sum: above 1.0 the command is the
# faster), then md5twin's (the row named in argument 2) against the fastest row without md5twin
# in its name.
table() {  # csv, name of md5twin's row, heading of the ratio column (default: vs md5sum)
  awk -F, -v ours="$2" -v against="${3:-vs md5sum}" 'NR > 1 { name[NR - 1] = $1; wall[NR - 1] = $7; cpu[NR - 1] = $5 + $6 }
    END {
      printf "| %-32s | %9s | %9s | %13s |\n", "command", "wall", "CPU", against
      for (i = 1; i < NR; ++i) {
        printf "| %-32s | %7.3f s | %7.3f s | %12.2fx |\n", name[i], wall[i], cpu[i], wall[1] / wall[i]
        if (name[i] == ours) me = wall[i]
        else if (index(name[i], "md5twin") == 0 && index(name[i], "reading only") != 1 && (best == "" || wall[i] < best)) {
          best = wall[i]; peer = name[i]
        }
      }
      if (me != "" && best != "") printf "md5twin vs best peer (%s): %.2fx\n", peer, best / me
    }' "$1"
}

# Times named commands (pairs of name and command, run in folder argument 2 without a shell) and
# prints the table, with md5twin's first row against the best peer. Each command runs once first as
# the warm-up; a command that fails then is left out with a note, and one named md5twin... whose
# output differs from the first command's (the reference) is flagged. Names hold no comma (CSV).
measure() {  # title, folder, name, command, name, command, ...
  local title=$1 dir=$2 i j name cmd ours='' args=()
  shift 2
  echo
  echo "== $title"
  for ((i = 1; i <= $#; i += 2)); do
    j=$((i + 1)); name=${!i}; cmd=${!j}
    # shellcheck disable=SC2086  # the commands are words without quotes, as hyperfine -N takes them
    if ! (cd "$dir" && $cmd >"$tmp/out.$((i / 2))" 2>"$tmp/err"); then
      echo "($name failed: $(head -c 300 "$tmp/err" | head -3 | tr '\n' ' '), left out)"
      continue
    fi
    if [ "$i" -gt 1 ] && [[ $name == md5twin* ]] && ! cmp -s "$tmp/out.0" "$tmp/out.$((i / 2))"; then
      echo "(warning: $name printed other lines than ${1})"
    fi
    args+=(-n "$name" "$cmd")
    if [[ -z $ours && $name == md5twin* ]]; then ours=$name; fi
  done
  (cd "$dir" && hyperfine --runs "$runs" -N --style none --export-csv "$tmp/run.csv" "${args[@]}" \
    >/dev/null 2>&1) || { echo "(a command failed)"; return; }
  table "$tmp/run.csv" "$ours"
}

# The md5twin rows: the default (native engine at the widest instruction set), each narrower set
# the processor has, and the other engines.
default_isa=$("$md5twin" --verbose /dev/null 2>&1 >/dev/null | sed -n 's/.*instruction set \([a-z0-9]*\).*/\1/p')
isas=()
for isa in avx2 baseline; do
  if [ "$isa" != "$default_isa" ] && MD5TWIN_ISA=$isa "$md5twin" /dev/null >/dev/null 2>&1; then isas+=("$isa"); fi
done

mix() {  # title, folder, list0 (absolute), -r to give md5deep the folder too
  local title=$1 dir=$2 list=$3 count half rows=() isa
  tr '\0' '\n' <"$list" >"$list.lines"
  count=$(tr -cd '\0' <"$list" | wc -c)
  half=$(( (count + 1) / 2 ))
  rows=(md5sum "xargs -0 -a $list md5sum")
  rows+=(md5twin "xargs -0 -a $list $md5twin")
  for isa in "${isas[@]}"; do rows+=("md5twin MD5TWIN_ISA=$isa" "env MD5TWIN_ISA=$isa xargs -0 -a $list $md5twin"); done
  rows+=("md5twin --engine class1" "xargs -0 -a $list $md5twin --engine class1")
  rows+=("md5twin --engine both" "xargs -0 -a $list $md5twin --engine both")
  rows+=("md5twin --files0-from" "$md5twin --files0-from $list")
  rows+=("xargs -P 2 -n $half md5sum" "xargs -0 -a $list -P 2 -n $half md5sum")
  [ "${4:-}" = -r ] && rows+=("md5deep -j2 -r" "md5deep -j2 -r .")
  rows+=("md5deep -j2 -f" "md5deep -j2 -f $list.lines")
  measure "$title: digests ($(cd "$dir" && mix_stats "$list"))" "$dir" "${rows[@]}"

  # Checking: the list md5sum writes, whole and in two halves for two processes.
  (cd "$dir" && xargs -0 -a "$list" md5sum >"$list.md5")
  split -n l/2 -d "$list.md5" "$list.md5."
  printf '%s\n' "$list.md5.00" "$list.md5.01" >"$list.halves"
  measure "$title: checking a list (-c)" "$dir" \
    "md5sum -c" "md5sum -c $list.md5" \
    "md5twin -c" "$md5twin -c $list.md5" \
    "md5twin -j 1 -c" "$md5twin -j 1 -c $list.md5" \
    "2 x md5sum -c on halves" "xargs -a $list.halves -P 2 -n 1 md5sum -c"
}

echo
echo "== generating a tree of $tree_files files, $tree_bytes bytes (seed ${TREE_SEED:-20261215})"
start=$SECONDS
mkdir "$tmp/tree"
(cd "$tmp/tree" && gen_tree "$tmp/tree.list" "$tree_files" "$tree_bytes" "${TREE_SEED:-20261215}" | perl "$tmp/write.pl")
echo "made in $((SECONDS - start)) s"
limits_only=${BENCH_LIMITS_ONLY:-}
[ -n "$limits_only" ] || mix "a generated tree" "$tmp/tree" "$tmp/tree.list" -r

# The whole tree in one command: md5twin -r against the same files given as operands (in walk
# order, the order -r prints them), read from a list (--files0-from), and the peers' ways to take
# a tree: find piped into xargs -P 2 md5sum (as batched by xargs, and in two halves), md5deep -r.
tree_rows() {  # folder
  local dir=$1 count half
  (cd "$dir" && find . -type f -print0 | LC_ALL=C sort -z) >"$tmp/walk.list"
  count=$(tr -cd '\0' <"$tmp/walk.list" | wc -c)
  half=$(( (count + 1) / 2 ))
  printf 'mapfile -d "" names <"$1"; exec "$2" "${names[@]}"\n' >"$tmp/operands.sh"
  printf 'find . -type f -print0 | xargs -0 -P 2 %s md5sum\n' "" >"$tmp/find-xargs.sh"
  printf 'find . -type f -print0 | xargs -0 -P 2 -n %s md5sum\n' "$half" >"$tmp/find-xargs-half.sh"
  measure "a generated tree: the whole tree in one command" "$dir" \
    md5sum "xargs -0 -a $tmp/walk.list md5sum" \
    "md5twin -r" "$md5twin -r ." \
    "md5twin FILE... (walk order)" "bash $tmp/operands.sh $tmp/walk.list $md5twin" \
    "md5twin --files0-from" "$md5twin --files0-from $tmp/walk.list" \
    "find | xargs -0 -P 2 md5sum" "bash $tmp/find-xargs.sh" \
    "find | xargs -0 -P 2 -n $half md5sum" "bash $tmp/find-xargs-half.sh" \
    "md5deep -j2 -r" "md5deep -j2 -r ."
  awk -F, '$1 == "md5twin -r" { r = $7 } $1 ~ /^md5twin FILE/ { o = $7 }
    END { if (r && o) printf "md5twin -r against the same files as operands: %.2fx the time\n", r / o }' "$tmp/run.csv"
}
[ -n "$limits_only" ] || tree_rows "$tmp/tree"

if [ -n "$real_tree" ] && [ -d "$real_tree" ]; then
  # Readable regular files; names with a newline are left out (md5deep -f reads lines).
  cap=$real_max; [ "$cap" -gt 0 ] || cap=
  find "$real_tree" -type f -readable -print0 2>/dev/null | perl -0 -ne 'print unless /\n/' |
    shuf -z --random-source=<(yes 20261215) ${cap:+-n "$cap"} >"$tmp/real.list"
  [ -n "$limits_only" ] || mix "$real_tree (readable files, shuffled${cap:+, the first $cap})" / "$tmp/real.list"
fi

# ---- Real trees at the machine's limit: each figure as a ratio against its target ----
# Targets are gathered as they are measured and printed together at the end ("== targets").
targets_file=$tmp/targets
: >"$targets_file"
# Records one target: what, the measured ratio, and the least ratio that meets it (a ratio is
# always "higher is better": a time ratio is the other's time over md5twin's).
target() {  # what, ratio, least
  awk -v what="$1" -v r="$2" -v least="$3" 'BEGIN {
    printf "%-68s %6.2fx  (target >= %.2fx) %s\n", what, r, least, (r + 1e-9 >= least ? "met" : "MISSED") }' >>"$targets_file"
}
print_targets() {
  [ -s "$targets_file" ] || return 0
  echo
  echo "== targets"
  cat "$targets_file"
}
# The best wall time of the row NAME in the last table's CSV.
wall_of() { awk -F, -v name="$1" '$1 == name { print $7 }' "$tmp/run.csv"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a > 0 && b > 0) print a / b; else print 0 }'; }
# Times named commands in a folder (pairs of name and command, run without a shell), with extra
# hyperfine options (e.g. a --prepare), and prints the table. Unlike measure, the outputs may
# differ (the same files in other orders).
timed() {  # title, folder, runs, warm-up runs, command run before each timed run (or ""), name, command, ...
  local title=$1 dir=$2 n=$3 warmup=$4 prepare=$5 ours=$6 args=()
  shift 5
  [ -z "$prepare" ] || args+=(--prepare "$prepare")
  while [ $# -gt 0 ]; do args+=(-n "$1" "$2"); shift 2; done
  echo
  echo "== $title"
  (cd "$dir" && hyperfine --runs "$n" --warmup "$warmup" -N --style none --export-csv "$tmp/run.csv" "${args[@]}" \
    >/dev/null 2>"$tmp/err") || { echo "(a command failed: $(head -c 300 "$tmp/err"))"; return 1; }
  table "$tmp/run.csv" "$ours" "vs the first"
}
# A NUL-separated list of files sorted by size, the largest first.
largest_first() {  # list0 (names relative to the current folder), out
  perl -e 'local $/ = "\0"; open(my $in, "<", $ARGV[0]) or die; my @n = <$in>; chomp @n;
    my %s = map { $_ => (-s $_ // 0) } @n; open(my $out, ">", $ARGV[1]) or die;
    print $out map { "$_\0" } sort { $s{$b} <=> $s{$a} } @n' "$1" "$2"
}
evict=$(realpath "$build/bench/md5twin_evict_files")
peak() { /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F': ' '/Maximum resident set size/ {print $2 " KiB"}'; }

# The order of the names must not decide the time: the same files shuffled and sorted by size, in
# one process, beside two md5sum processes on halves.
order_rows() {  # title, folder, list0 (absolute)
  local title=$1 dir=$2 list=$3 half shuffled sorted peer
  (cd "$dir" && largest_first "$list" "$list.sorted")
  half=$(( ($(tr -cd '\0' <"$list" | wc -c) + 1) / 2 ))
  timed "$title: the order of the names ($(cd "$dir" && mix_stats "$list"))" "$dir" "$runs" 1 "" \
    "md5twin --files0-from (shuffled)" "$md5twin --files0-from $list" \
    "md5twin --files0-from (largest first)" "$md5twin --files0-from $list.sorted" \
    "xargs -P 2 -n $half md5sum (shuffled)" "xargs -0 -a $list -P 2 -n $half md5sum" || return 0
  shuffled=$(wall_of "md5twin --files0-from (shuffled)")
  sorted=$(wall_of "md5twin --files0-from (largest first)")
  peer=$(wall_of "xargs -P 2 -n $half md5sum (shuffled)")
  target "$title: shuffled within 1.15x of largest first (sorted / shuffled)" "$(ratio "$sorted" "$shuffled")" 0.87
  target "$title: shuffled against xargs -P 2 md5sum" "$(ratio "$peer" "$shuffled")" 3
}

limits() {
  echo
  echo "== real trees at the machine's limit"
  order_rows "the generated tree" "$tmp/tree" "$tmp/tree.list"
  printf 'find . -type f -print0 | xargs -0 -P 2 md5sum\n' >"$tmp/find-xargs.sh"
  timed "the generated tree: -r" "$tmp/tree" "$runs" 1 "" \
    "md5twin -r" "$md5twin -r ." \
    "find | xargs -0 -P 2 md5sum" "bash $tmp/find-xargs.sh" &&
    target "the generated tree: md5twin -r against find | xargs -P 2 md5sum" \
      "$(ratio "$(wall_of "find | xargs -0 -P 2 md5sum")" "$(wall_of "md5twin -r")")" 3
  if [ -s "$tmp/real.list" ]; then
    order_rows "$real_tree sample" / "$tmp/real.list"
    echo "md5twin --files0-from, $real_tree sample: peak memory $(cd / && peak "$md5twin" --files0-from "$tmp/real.list")   (target < 32 MiB = 32768 KiB)"
  fi

  # This machine's installed files, as Debian's lists name them (the files still as installed).
  if [ -z "$quick" ] && compgen -G '/var/lib/dpkg/info/*.md5sums' >/dev/null; then
    cat /var/lib/dpkg/info/*.md5sums | sed -n 's/^[0-9a-f]\{32\}  //p' | perl -ne 'chomp; print "/$_\0" if -f "/$_" && -r _' |
      shuf -z --random-source=<(yes 20261215) >"$tmp/debian.list"
    (cd / && xargs -0 -a "$tmp/debian.list" md5sum >"$tmp/debian.md5" 2>/dev/null) || true
    order_rows "Debian's installed files" / "$tmp/debian.list"
    split -n l/2 -d "$tmp/debian.md5" "$tmp/debian.md5."
    printf '%s\n' "$tmp/debian.md5.00" "$tmp/debian.md5.01" >"$tmp/debian.halves"
    if timed "Debian's installed files: checking (-c)" / "$runs" 1 "" \
      "md5twin -c" "$md5twin -c $tmp/debian.md5" \
      "2 x md5sum -c on halves" "xargs -a $tmp/debian.halves -P 2 -n 1 md5sum -c"; then
      target "Debian's installed files: md5twin -c against two md5sum -c" \
        "$(ratio "$(wall_of "2 x md5sum -c on halves")" "$(wall_of "md5twin -c")")" 2.5
    fi
    echo "md5twin --files0-from, Debian's installed files: peak memory $(cd / && peak "$md5twin" --files0-from "$tmp/debian.list")   (target < 32 MiB = 32768 KiB)"
    rm -f "$tmp"/debian.*
  fi

  # A run on an empty file: what a script that calls md5twin once per file pays each time.
  : >"$tmp/empty"
  if timed "one empty file, a whole process" "$tmp" "$((quick ? 50 : 500))" 20 "" \
    "md5twin" "$md5twin empty" "md5sum" "md5sum empty"; then
    target "an empty file: md5twin's run against md5sum's" "$(ratio "$(wall_of md5sum)" "$(wall_of md5twin)")" 1
  fi

  # Checking a list of many tiny files (0 to 64 bytes, a thousand to a folder).
  local tiny_n=${TINY_FILES:-$([ -n "$quick" ] && echo 5000 || echo 1000000)}
  mkdir "$tmp/tiny"
  (cd "$tmp/tiny" && WRITE_SEED=7 perl -e 'srand(7); for my $i (0 .. $ARGV[0] - 1) {
      printf "%d\td%04d/t%07d\n", int(rand(65)), int($i / 1000), $i }' "$tiny_n" | perl "$tmp/write.pl")
  (cd "$tmp/tiny" && find . -type f -print0 | xargs -0 md5sum >"$tmp/tiny.md5")
  split -n l/2 -d "$tmp/tiny.md5" "$tmp/tiny.md5."
  printf '%s\n' "$tmp/tiny.md5.00" "$tmp/tiny.md5.01" >"$tmp/tiny.halves"
  if timed "$tiny_n tiny files (0-64 bytes): checking (-c)" "$tmp/tiny" "$((quick ? 1 : 3))" 1 "" \
    "md5twin -c" "$md5twin -c $tmp/tiny.md5" \
    "md5twin -j 1 -c" "$md5twin -j 1 -c $tmp/tiny.md5" \
    "md5sum -c" "md5sum -c $tmp/tiny.md5" \
    "2 x md5sum -c on halves" "xargs -a $tmp/tiny.halves -P 2 -n 1 md5sum -c"; then
    target "$tiny_n tiny files: md5twin -c against md5sum -c" "$(ratio "$(wall_of "md5sum -c")" "$(wall_of "md5twin -c")")" 1.5
    target "$tiny_n tiny files: md5twin -c against md5twin -j 1 -c" \
      "$(ratio "$(wall_of "md5twin -j 1 -c")" "$(wall_of "md5twin -c")")" 1
  fi
  rm -rf "$tmp/tiny" "$tmp"/tiny.*

  # A cold cache: every file of the generated tree dropped from the page cache before each run.
  local half
  half=$(( ($(tr -cd '\0' <"$tmp/tree.list" | wc -c) + 1) / 2 ))
  tr '\0' '\n' <"$tmp/tree.list" >"$tmp/tree.lines"
  if timed "the generated tree, cold cache (dropped before each run)" "$tmp/tree" "$((quick ? 1 : 3))" 0 \
    "$evict $tmp/tree.list" \
    "md5twin --files0-from" "$md5twin --files0-from $tmp/tree.list" \
    "md5sum" "xargs -0 -a $tmp/tree.list md5sum" \
    "xargs -P 2 md5sum" "xargs -0 -a $tmp/tree.list -P 2 -n $half md5sum" \
    "xargs -P 8 md5sum" "xargs -0 -a $tmp/tree.list -P 8 -n $(( (half + 3) / 4 )) md5sum" \
    "md5deep -j2 -f" "md5deep -j2 -f $tmp/tree.lines" \
    "md5deep -j8 -f" "md5deep -j8 -f $tmp/tree.lines" \
    "reading only: xargs -P 8 cat" "xargs -0 -a $tmp/tree.list -P 8 -n $(( (half + 3) / 4 )) cat"; then
    local best
    best=$(awk -F, 'NR > 2 && $1 !~ /^reading only/ && (b == "" || $7 < b) { b = $7 } END { print b }' "$tmp/run.csv")
    target "the generated tree, cold cache: md5twin against the best peer" "$(ratio "$best" "$(wall_of "md5twin --files0-from")")" 1.5
    # What the disk allows: the files read whole by eight readers at once, with no digest.
    awk -v read="$(wall_of "reading only: xargs -P 8 cat")" -v ours="$(wall_of "md5twin --files0-from")" -v best="$best" \
      'BEGIN { if (read > 0) printf "cold cache: md5twin takes %.2fx the time of reading only, the best peer %.2fx\n", ours / read, best / read }'
  fi
}

[ -n "${BENCH_MIXES_ONLY:-}" ] || limits
rm -rf "$tmp"/real.*
if [ -n "${BENCH_MIXES_ONLY:-}" ] || [ -n "$limits_only" ]; then
  print_targets
  exit 0
fi

if [ -z "$quick" ]; then
  echo
  echo "== engines against OpenSSL"
  # shellcheck disable=SC2086
  "$build/bench/md5twin_bench" --benchmark_min_time=0.5 ${BENCH_ARGS:-}
fi

# Same-size sets of files of pseudo-random bytes (written once, then in the page cache).
make_set() {  # folder, count, size
  mkdir -p "$tmp/$1"
  (cd "$tmp/$1" && seq -f "%05g" 1 "$2" | awk -v size="$3" '{ print size "\tf" $0 }' | perl "$tmp/write.pl")
  cat "$tmp/$1"/* >/dev/null
}
size_name() { awk -v b="$1" 'BEGIN { if (b % 1073741824 == 0) print b / 1073741824 " GiB"; else if (b % 1048576 == 0) print b / 1048576 " MiB"; else if (b % 1024 == 0) print b / 1024 " KiB"; else print b " B" }'; }

# One set against every peer.
compare() {  # title, folder
  local title=$1 dir=$tmp/$2 files half
  files=$(cd "$dir" && ls | tr '\n' ' ')
  (cd "$dir" && ls) >"$tmp/$2.list"
  half=$(( ($(ls "$dir" | wc -l) + 1) / 2 ))
  echo
  echo "== $title"
  (cd "$dir" && hyperfine --warmup 1 --runs "$runs" -N --style none --export-csv "$tmp/run.csv" \
    -n "md5sum" "md5sum $files" \
    -n "md5twin" "$md5twin $files" \
    -n "md5twin -j 1" "$md5twin -j 1 $files" \
    -n "md5twin -j 2" "$md5twin -j 2 $files" \
    -n "xargs -P 2 md5sum" "xargs -a $tmp/$2.list -P 2 -n $half md5sum" \
    -n "md5deep -j2" "md5deep -j2 $files" >/dev/null 2>&1) || { echo "(a command failed)"; return; }
  table "$tmp/run.csv" md5twin
  awk -F, 'NR == 4 { j1 = $7 } NR == 5 { j2 = $7 } END { printf "md5twin -j 2 against -j 1: %.2fx\n", j1 / j2 }' "$tmp/run.csv"
}

if [ -n "$quick" ]; then
  big_counts="1 2" big=$((4 << 20)) small_n=300 small=4096 middle_n=40 middle=$((256 << 10))
  many_n=8 many=$((1 << 20)) sparse=$((64 << 20))
else
  big_counts="1 2 4 8" big=$((64 << 20)) small_n=10000 small=4096 middle_n=2000 middle=$((256 << 10))
  many_n=64 many=$((16 << 20)) sparse=$((1 << 30))
fi
for n in $big_counts; do make_set "big$n" "$n" "$big"; done
for n in $big_counts; do
  compare "$n file(s) of $(size_name "$big")" "big$n"
  [ "$n" != 1 ] || target "one file of $(size_name "$big"): md5twin against md5sum" "$(ratio "$(wall_of md5sum)" "$(wall_of md5twin)")" 1
done
rm -rf "$tmp"/big*
make_set small "$small_n" "$small"
make_set middle "$middle_n" "$middle"
compare "$small_n files of $(size_name "$small")" small
# The best peer's time over md5twin's, from the last table.
best_peer() { awk -F, 'NR > 1 && $1 !~ /md5twin/ && (b == "" || $7 < b) { b = $7 } END { print b }' "$tmp/run.csv"; }
target "$small_n files of $(size_name "$small"): md5twin against the best peer" "$(ratio "$(best_peer)" "$(wall_of md5twin)")" 2
target "$small_n files of $(size_name "$small"): md5twin (default -j) against -j 1" "$(ratio "$(wall_of "md5twin -j 1")" "$(wall_of md5twin)")" 1
compare "$middle_n files of $(size_name "$middle")" middle
rm -rf "$tmp/middle"
make_set many "$many_n" "$many"
compare "$many_n files of $(size_name "$many")" many
target "$many_n files of $(size_name "$many"): md5twin against the best peer" "$(ratio "$(best_peer)" "$(wall_of md5twin)")" 5

echo
echo "== peak memory (max resident set size)"
seconds() { /usr/bin/time -f %e "$@" 2>&1 >/dev/null | tail -1; }
# Under xargs: the largest of its md5twin processes.
for j in 1 2 64; do
  echo "md5twin -j $j, the generated tree through xargs -0: $(cd "$tmp/tree" && peak xargs -0 -a "$tmp/tree.list" "$md5twin" -j "$j"), $(cd "$tmp/tree" && seconds xargs -0 -a "$tmp/tree.list" "$md5twin" -j "$j") s"
done
rm -rf "$tmp/tree" "$tmp"/tree.*
for j in 1 2 64 1000; do
  echo "md5twin -j $j, $small_n files of $(size_name "$small"): $(cd "$tmp/small" && peak "$md5twin" -j "$j" f*), $(cd "$tmp/small" && seconds "$md5twin" -j "$j" f*) s   (target < 64 MiB; time at most 2x -j 2's)"
done
echo "md5twin, $many_n files of $(size_name "$many"):        $(cd "$tmp/many" && peak "$md5twin" f*)   (target < 16 MiB = 16384 KiB)"
rm -rf "$tmp/many" "$tmp/small"
truncate -s "$sparse" "$tmp/g1"  # sparse: reads as zeros, nothing on disk
truncate -s 64M "$tmp/m64"
echo "md5twin, $(size_name "$sparse") file:                $(peak "$md5twin" "$tmp/g1")   (target < 16 MiB = 16384 KiB)"
echo "md5sum, $(size_name "$sparse") file:                 $(peak md5sum "$tmp/g1")"
echo "Md5_File_Calc, 64 MiB file:         $(peak "$build/bench/md5twin_file_digest" "$tmp/m64")"
echo "Md5_File_Calc, $(size_name "$sparse") file:          $(peak "$build/bench/md5twin_file_digest" "$tmp/g1")   (must not grow with the file)"
print_targets
