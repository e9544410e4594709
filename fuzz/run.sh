#!/usr/bin/env bash
# Runs each fuzz target for SECONDS (default 60) on a corpus seeded from the
# examples, the golden fixtures and fuzz/seeds (fuzz_lsp: fuzz/seeds_lsp,
# with fuzz/lsp.dict). Usage:
#   fuzz/run.sh [BUILD_DIR] [SECONDS]
# BUILD_DIR must be configured with -DCMAKE_CXX_COMPILER=clang++ -DVESK_FUZZ=ON.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build-fuzz}" && pwd)
seconds=${2:-60}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for target in fuzz_assemble fuzz_properties fuzz_analysis fuzz_lsp; do
  corpus=$work/$target
  mkdir -p "$corpus"
  if [ "$target" = fuzz_lsp ]; then
    # Built only where nlohmann-json is installed.
    [ -x "$build/fuzz/$target" ] || { echo "== $target not built (no nlohmann-json): skipped"; continue; }
    cp "$root"/fuzz/seeds_lsp/* "$corpus"/
    dict=$root/fuzz/lsp.dict
  else
    cp "$root"/examples/*.s "$root"/tests/golden/*.s "$root"/fuzz/seeds/* "$corpus"/
    dict=$root/fuzz/vesk.dict
  fi
  echo "== $target for ${seconds}s"
  (cd "$work" && "$build/fuzz/$target" -dict="$dict" -max_len=65536 \
      -max_total_time="$seconds" -print_final_stats=1 "$corpus" 2>&1 | grep -E "DONE|stat::|ERROR|SUMMARY|deadly|Test unit written")
done
