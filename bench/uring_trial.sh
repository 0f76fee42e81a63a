#!/usr/bin/env bash
# Runs md5twin_uring_trial on lists of files (find -print0), warm cache: per list, once reading
# only and once digesting, each in one process that runs plain and io_uring once to warm the
# cache and then three times each in alternating order (uring, plain, plain, uring, uring, plain).
# Prints every run, the load, and a table of the medians.
#
#   bench/uring_trial.sh BINARY LIST... [-- EXTRA OPTIONS FOR THE PROGRAM]
set -euo pipefail
binary=$1
shift
lists=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
  lists+=("$1")
  shift
done
[ $# -gt 0 ] && shift
extra=("$@")

runs=plain,uring,uring,plain,plain,uring,uring,plain
out=$(mktemp)
trap 'rm -f "$out"' EXIT
for list in "${lists[@]}"; do
  for what in io digest; do
    flags=()
    [ "$what" = io ] && flags=(--io-only)
    echo "# $(uptime)"
    echo "# $binary --files0-from $list ${flags[*]} ${extra[*]} --runs $runs"
    "$binary" --files0-from "$list" "${flags[@]}" "${extra[@]}" --runs "$runs" |
      awk -v list="$(basename "$list")" -v what="$what" 'NR > 2 { print list, what, $0 }' | tee -a "$out"
  done
done
echo "# $(uptime)"

# The medians of the three runs of each kind, and uring's time as a share of plain's.
python3 - "$out" <<'EOF'
import statistics, sys
rows = {}
for line in open(sys.argv[1]):
    f = line.split()
    fields = dict(kv.split("=", 1) for kv in f[3:])
    key = (f[0], f[1], fields["mode"])
    rows.setdefault(key, []).append(fields)
print()
print("| list | work | files | MB | plain wall | plain user | plain sys | uring wall | uring user | uring sys | uring/plain wall | uring/plain user+sys |")
print("|---|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
seen = []
for (lst, what, _mode) in rows:
    if (lst, what) not in seen:
        seen.append((lst, what))
for lst, what in seen:
    p, u = rows[(lst, what, "plain")], rows[(lst, what, "uring")]
    med = lambda rs, k: statistics.median(float(r[k]) for r in rs)
    pw, pu, ps = med(p, "wall"), med(p, "user"), med(p, "sys")
    uw, uu, us = med(u, "wall"), med(u, "user"), med(u, "sys")
    print(f"| {lst} | {what} | {p[0]['files']} | {int(p[0]['bytes']) / 1e6:.0f} | {pw:.3f} | {pu:.3f} | {ps:.3f} | "
          f"{uw:.3f} | {uu:.3f} | {us:.3f} | {uw / pw:.2f} | {(uu + us) / (pu + ps):.2f} |")
EOF
