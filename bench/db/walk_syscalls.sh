#!/bin/sh
# System calls per record of a walk through a shared table of RECORDS
# records (default 100000), in record order and in two index orders, counted
# with strace -c -f; the calls of opening and closing the table alone are
# subtracted. Then the time of each walk without strace (median of three).
#
#   bench/db/walk_syscalls.sh [RECORDS]     (from the build folder)
set -e
records=${1:-100000}
bench=$(dirname "$0")/walk_bench
[ -x "$bench" ] || bench=bench/db/walk_bench
dir=$(mktemp -d "${TMPDIR:-/tmp}/rv-walk.XXXXXX")
trap 'rm -rf "$dir"' EXIT
"$bench" make "$dir" "$records"

calls() {   # total system calls of one run
  strace -c -f -o "$dir/strace.txt" "$bench" walk "$dir" "$1" >/dev/null
  awk '$NF == "total" { print $(NF-2) }' "$dir/strace.txt"
}
seconds() {   # median walk time of three runs
  for i in 1 2 3; do "$bench" walk "$dir" "$1"; done | awk '{ print $4 }' | sort -n | sed -n 2p
}

base=$(calls open)
printf '%-34s %12s %14s %10s\n' "walk of $records records" "syscalls" "per record" "walk s"
for order in natural CUSTNO NAME; do
  total=$(calls "$order")
  case $order in
    natural) label="record order" ;;
    CUSTNO) label="index order, keys in record order" ;;
    NAME) label="index order, keys scattered" ;;
  esac
  printf '%-34s %12d %14.4f %10s\n' "$label" "$((total - base))" \
    "$(awk "BEGIN { print ($total - $base) / $records }")" "$(seconds "$order")"
done
echo
echo "system calls by kind, index order with keys in record order:"
strace -c -f -o "$dir/strace.txt" "$bench" walk "$dir" CUSTNO >/dev/null
sed -n '1,12p' "$dir/strace.txt"
