#!/usr/bin/env bash
# Builds the fuzz targets of the table readers and the expression compiler
# (CMake with -DRV_FUZZ=ON: clang, libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer, LeakSanitizer) and runs each for FUZZ_SECONDS
# (default 600). Seeds: the tables and indexes of the test fixtures. Prints
# the executed runs per target; exits non-zero on a finding.
#
#   fuzz/run.sh [target ...]        targets: dbf fpt cdx expr (default: all)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=${FUZZ_OUT:-$root/build-fuzz}
seconds=${FUZZ_SECONDS:-600}
targets=("${@:-dbf fpt cdx expr}")
read -r -a targets <<< "${targets[*]}"
mkdir -p "$out"

echo "== configuring $out"
cmake -S "$root" -B "$out" -G Ninja -DRV_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ \
      -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" -DRV_WERROR=OFF -DRV_BENCHMARKS=OFF \
      > "$out/configure.log" 2>&1 || { cat "$out/configure.log"; exit 1; }
echo "== building ${targets[*]/#/fuzz_}"
cmake --build "$out" --parallel 2 --target "${targets[@]/#/fuzz_}"

fixtures=$root/tests/platform/db/fixtures/golden-other-engine
status=0
for t in "${targets[@]}"; do
  corpus=$out/corpus_$t
  mkdir -p "$corpus"
  case $t in
    dbf) cp -n "$fixtures"/*.dbf "$corpus"/ 2>/dev/null || true ;;
    fpt) for f in "$fixtures"/*.fpt; do { printf '\x08\x00\x0e\x00\x10\x00\x40\x00'; cat "$f"; } > "$corpus/$(basename "$f")"; done ;;
    cdx) cp -n "$fixtures"/*.cdx "$corpus"/ 2>/dev/null || true ;;
    expr) n=0
          while IFS= read -r line; do printf '%s' "$line" > "$corpus/seed_$((n++))"; done < "$root/fuzz/expr_seeds.txt" ;;
  esac
  echo "== running fuzz_$t for ${seconds}s"
  log=$out/fuzz_$t.log
  if ! "$out/fuzz_$t" "$corpus" -max_total_time="$seconds" -max_len=$([ "$t" = expr ] && echo 4096 || echo 300000) -timeout=20 -rss_limit_mb=2048 \
         -print_final_stats=1 -artifact_prefix="$out/crash_${t}_" > "$log" 2>&1; then
    status=1
    echo "fuzz_$t FOUND A PROBLEM, see $log"
    grep -E "ERROR|SUMMARY" "$log" | head -5 || true
  fi
  runs=$(grep -E "stat::number_of_executed_units" "$log" | awk '{print $2}')
  echo "fuzz_$t: ${runs:-?} runs in ${seconds}s"
done
exit $status
