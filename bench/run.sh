#!/usr/bin/env bash
# Whole-process benchmarks: builds vesk for release, writes the benchmark
# sources, and prints each target with its figure, measured side by side in
# this one run. Needs hyperfine, GNU time and valgrind; where the 6502
# assembler xa (Debian's xa65) or z80asm is installed, it is measured on a
# program of max.s's shape too.
#   bench/run.sh [BUILD_DIR] [RUNS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-bench}
runs=${2:-30}

# Without these tools the figures would be empty, not slow: stop first.
for tool in hyperfine valgrind /usr/bin/time; do
  command -v "$tool" >/dev/null || {
    echo "bench/run.sh: $tool is missing; on Debian: apt-get install hyperfine valgrind time" >&2
    exit 1
  }
done

# vesk is configured exactly as the README's first command configures it,
# so that the table is the default build's; the source generator is built
# beside it.
cmake -S "$root" -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target vesk >/dev/null
cmake -S "$root" -B "$build/tools" -G Ninja -DVESK_BENCH=ON -DVESK_TESTS=OFF >/dev/null
cmake --build "$build/tools" --target vesk_generate_sources >/dev/null
build=$(cd "$build" && pwd)
vesk=$build/vesk
data=$build/bench-data
mkdir -p "$data"
[ -f "$data/big.s" ] && [ -f "$data/max.z80" ] || "$build/tools/bench/vesk_generate_sources" "$data"
cd "$data"

# Median wall time in seconds of each command, in order, from one hyperfine
# run; the mean user-mode times go to user.txt in the same order.
medians() {
  local n=$1; shift
  hyperfine -N --style none --warmup 3 --runs "$n" --export-csv times.csv "$@" >/dev/null
  awk -F, 'NR > 1 { print $5 }' times.csv >user.txt
  awk -F, 'NR > 1 { print $4 }' times.csv
}

# Median peak resident set in KiB over five runs.
peak_kib() {
  for _ in 1 2 3 4 5; do /usr/bin/time -f '%M' "$@" 2>&1 >/dev/null | tail -n 1; done | sort -n | sed -n 3p
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
verdict() { awk -v x="$1" -v lo="$2" -v hi="$3" 'BEGIN { print (x >= lo && x <= hi) ? "met" : "MISSED" }'; }

echo "machine: $(nproc) cores; $(uname -srm)"
echo "sources: max.s $(stat -c %s max.s) bytes, big.s $(stat -c %s big.s) bytes, big20.s $(stat -c %s big20.s) bytes"
echo

# The machine's other load decides much of a short run, and hyperfine meets
# that load in blocks (every run of one command, then every run of the
# next), so each comparison is made in five rounds and the median of the
# rounds' ratios is the figure.
rounds=5
median() { sort -g | sed -n "$(((rounds + 1) / 2))p"; }

# max.s against cat: the round whose ratio is the median.
read -r _ t_vesk_max t_cat_max < <(
  for _ in $(seq "$rounds"); do
    read -r a b < <(medians "$runs" "$vesk max.s" "cat max.s" | paste -sd' ')
    echo "$(ratio "$a" "$b") $a $b"
  done | median)

# big.s and big20.s: per round the four median times and vesk's two user
# times; each ratio is the median over the rounds, each time likewise.
big_rounds=$(
  for _ in $(seq "$rounds"); do
    read -r a b c d < <(medians 10 "$vesk big.s" "wc -l big.s" "$vesk big20.s" "wc -l big20.s" | paste -sd' ')
    read -r ua _ uc _ < <(paste -sd' ' user.txt)
    echo "$a $b $c $d $ua $uc"
  done)
column_median() { awk -v k="$1" '{ print $k }' <<<"$big_rounds" | median; }
ratio_median() { awk -v i="$1" -v j="$2" '{ printf "%.6f\n", $i / $j }' <<<"$big_rounds" | median; }
t_vesk_big=$(column_median 1)
t_wc_big=$(column_median 2)
t_vesk_big20=$(column_median 3)
m_vesk_big=$(peak_kib "$vesk" big.s)
m_cat_big=$(peak_kib cat big.s)
m_vesk_max=$(peak_kib "$vesk" max.s)
m_cat_max=$(peak_kib cat max.s)
# In an empty environment: the C library's start-up reads every variable.
instructions=$(env -i valgrind --tool=callgrind --callgrind-out-file=/dev/null "$vesk" max.s 2>&1 |
  awk '/Collected/ { print $NF }')

r_max=$(ratio "$t_vesk_max" "$t_cat_max")
r_big=$(ratio "$(ratio_median 1 2)" 1)
r_growth=$(ratio "$(ratio_median 1 3)" 1)
d_big=$(awk -v a="$m_vesk_big" -v b="$m_cat_big" 'BEGIN { printf "%+.2f", (a - b) / 1024 }')
d_max=$(awk -v a="$m_vesk_max" -v b="$m_cat_max" 'BEGIN { printf "%+.2f", (a - b) / 1024 }')
per_byte=$(ratio "$instructions" "$(stat -c %s max.s)")

printf '| %-58s | %-40s | %-6s |\n' "Target" "Figure (medians)" "Result"
printf '|%s|%s|%s|\n' "$(printf -- '-%.0s' {1..60})" "$(printf -- '-%.0s' {1..42})" "--------"
row() { printf '| %-58s | %-40s | %-6s |\n' "$1" "$2" "$3"; }
row "vesk max.s wall time against cat max.s (<= 1.0x; 5 rounds)" \
  "$r_max x ($(ratio "$t_vesk_max" 0.001) ms / $(ratio "$t_cat_max" 0.001) ms)" "$(verdict "$r_max" 0 1.0)"
row "vesk big.s wall time against wc -l (<= 3.0x; 5 rounds)" \
  "$r_big x ($(ratio "$t_vesk_big" 0.001) ms / $(ratio "$t_wc_big" 0.001) ms)" "$(verdict "$r_big" 0 3.0)"
# A run's fixed cost keeps any program's growth below 10x on a loaded
# machine, so growth within 15% of wc -l's in the same run counts too.
r_wc_growth=$(ratio "$(ratio_median 2 4)" 1)
growth_verdict=$(awk -v x="$r_growth" -v w="$r_wc_growth" \
  'BEGIN { print ((x >= 8.5 && x <= 11.5) || (x >= 0.85 * w && x <= 1.15 * w)) ? "met" : "MISSED" }')
row "growth: vesk big.s against big20.s (10x or wc -l's, +-15%)" \
  "$r_growth x ($(ratio "$t_vesk_big20" 0.001) ms for big20.s)" "$growth_verdict"
row "  for reference: the same growth of wc -l" "$r_wc_growth x" "-"
row "  for reference: the same growth of vesk's user time" "$(ratio "$(ratio_median 5 6)" 1) x" "-"
row "peak RSS vesk big.s against cat big.s (<= +1.5 MiB)" \
  "$d_big MiB ($m_vesk_big KiB / $m_cat_big KiB)" "$(verdict "$d_big" -1000 1.5)"
row "peak RSS vesk max.s against cat max.s (<= +1.5 MiB)" \
  "$d_max MiB ($m_vesk_max KiB / $m_cat_max KiB)" "$(verdict "$d_max" -1000 1.5)"
row "instructions of vesk max.s per source byte (<= 18; env -i)" \
  "$per_byte ($instructions instructions)" "$(verdict "$per_byte" 0 18)"

# Other assemblers for small processors, on programs of max.s's shape and
# size, side by side with vesk in one run.
peers=()
command -v xa >/dev/null && peers+=("xa -o max.bin max.a65")
command -v z80asm >/dev/null && peers+=("z80asm -o max.zbin max.z80")
if [ ${#peers[@]} -gt 0 ]; then
  echo
  mapfile -t t_peers < <(medians "$runs" "$vesk max.s" "${peers[@]}")
  count() { valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 | awk '/Collected/ { print $NF }'; }
  printf '| %-36s | %-8s | %-14s | %-12s | %-10s |\n' "Assembler and source" "Bytes" "Wall (median)" "vs vesk" "Instr/byte"
  printf '|%s|----------|----------------|--------------|------------|\n' "$(printf -- '-%.0s' {1..38})"
  peer_row() {
    local what=$1 file=$2 t=$3 n=$4
    printf '| %-36s | %-8s | %-14s | %-12s | %-10s |\n' "$what" "$(stat -c %s "$file")" "$(ratio "$t" 0.001) ms" \
      "$(ratio "$t" "${t_peers[0]}") x" "$(ratio "$n" "$(stat -c %s "$file")")"
  }
  peer_row "vesk max.s" max.s "${t_peers[0]}" "$instructions"
  for i in "${!peers[@]}"; do
    read -r -a cmd <<<"${peers[$i]}"
    peer_row "${peers[$i]}" "${cmd[-1]}" "${t_peers[$((i + 1))]}" "$(count "${cmd[@]}")"
  done
fi
