#!/usr/bin/env bash
# vesk-list's memory and time, with GNU time: the JSON document of 1.25,
# 2.5, 5 and 10 MB of "STR X" lines (an error on every line, with no
# limit on errors), against its targets: a peak of at most 16 bytes per
# source byte + 64 MiB, and time in proportion to the size. Beside each,
# the peak of the analysis alone (bench/analyse_file.cpp), the part of the
# peak that the formats do not decide. Then both formats of big.s (200 MB
# of comments, as bench/run.sh writes it) and /dev/zero, which vesk-list
# reads up to its limit of 1 GiB and refuses.
#   bench/list.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-bench}
command -v /usr/bin/time >/dev/null || {
  echo "bench/list.sh: /usr/bin/time is missing; on Debian: apt-get install time" >&2
  exit 1
}

# vesk-list as the README's first command builds it; the generator and
# the analysis alone from the benchmarks' build beside it.
cmake -S "$root" -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target vesk-list >/dev/null
cmake -S "$root" -B "$build/tools" -G Ninja -DVESK_BENCH=ON -DVESK_TESTS=OFF >/dev/null
cmake --build "$build/tools" --target vesk_generate_sources vesk_analyse_file >/dev/null
build=$(cd "$build" && pwd)
list=$build/vesk-list
analyse=$build/tools/bench/vesk_analyse_file
data=$build/bench-data
mkdir -p "$data"
[ -f "$data/big.s" ] || "$build/tools/bench/vesk_generate_sources" "$data"
cd "$data"

# Peak KiB, wall seconds and user seconds of a command: the run of median
# wall time of five, on a machine that other work may share. The command's
# own status (1 for a program with errors) is no failure here.
measure() {
  for _ in 1 2 3 4 5; do { /usr/bin/time -f '%M %e %U' "$@" 2>&1 >/dev/null || true; } | tail -n 1; done |
    sort -k2 -g | sed -n 3p
}

echo "machine: $(nproc) cores; $(uname -srm)"
echo
printf '| %-9s | %-10s | %-9s | %-10s | %-10s | %-6s | %-7s | %-6s | %-6s | %-6s | %-13s | %-10s |\n' \
  "STR X" "bytes" "peak MiB" "bytes/byte" "target MiB" "result" "seconds" "x 1st" "user s" "x 1st" \
  "analysis MiB" "analysis s"
printf '|%s|\n' "-----------|------------|-----------|------------|------------|--------|---------|--------|--------|\
--------|---------------|------------"
first=""
first_user=""
for mb in 1.25 2.5 5 10; do
  file=strx_$mb.s
  lines=$(awk -v mb="$mb" 'BEGIN { printf "%d", mb * 1000000 / 6 }')
  [ -f "$file" ] || awk -v n="$lines" 'BEGIN { for (i = 0; i < n; i++) print "STR X" }' >"$file"
  bytes=$(stat -c %s "$file")
  read -r kib seconds user < <(measure "$list" --json --max-errors 0 "$file")
  read -r analysis_kib analysis_seconds _ < <(measure "$analyse" "$file")
  first=${first:-$seconds}
  first_user=${first_user:-$user}
  awk -v mb="$mb" -v b="$bytes" -v k="$kib" -v s="$seconds" -v f="$first" -v u="$user" -v fu="$first_user" \
    -v a="$analysis_kib" -v as="$analysis_seconds" 'BEGIN {
    target = (16 * b + 64 * 1048576) / 1048576
    printf "| %-9s | %-10d | %-9.1f | %-10.1f | %-10.1f | %-6s | %-7.2f | %-6.2f | %-6.2f | %-6.2f | %-13s | %-10.2f |\n",
      mb " MB", b, k / 1024, k * 1024 / b, target, (k / 1024 <= target) ? "met" : "MISSED", s, s / f, u, u / fu,
      sprintf("%.1f (%.0f%%)", a / 1024, 100 * a / k), as
  }'
done

echo
printf '| %-36s | %-10s | %-9s | %-7s |\n' "source and format" "bytes" "peak MiB" "seconds"
printf '|%s|\n' "--------------------------------------|------------|-----------|---------"
row() {
  local what=$1 bytes=$2; shift 2
  read -r kib seconds _ < <(measure "$@")
  awk -v w="$what" -v b="$bytes" -v k="$kib" -v s="$seconds" \
    'BEGIN { printf "| %-36s | %-10s | %-9.1f | %-7.2f |\n", w, b, k / 1024, s }'
}
big=$(stat -c %s big.s)
row "big.s, listing" "$big" "$list" big.s
row "big.s, --json" "$big" "$list" --json big.s
row "big.s, the analysis alone" "$big" "$analyse" big.s
strx=$(stat -c %s strx_10.s)
row "10 MB of STR X, listing (20 errors)" "$strx" "$list" strx_10.s
row "/dev/zero (refused at 1 GiB)" "1 GiB + 1" "$list" /dev/zero
