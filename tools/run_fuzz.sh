#!/usr/bin/env bash
# Builds the fuzz target with clang and runs it for a bounded time: first
# every input of the seed corpus fuzz/corpus/, then new inputs, in parallel
# workers. New inputs go to a scratch folder, not into the repository.
# Usage: tools/run_fuzz.sh [seconds] (default 60)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
dir="$root/build-fuzz"
workers=$(( $(nproc) > 8 ? 8 : $(nproc) ))
echo "== fuzz: configure and build"
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DIMG_FUZZ=ON -DIMG_TESTS=OFF >/dev/null
cmake --build "$dir" -j "$(nproc)" --target access_fuzzer
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/corpus" "$scratch/out"
echo "== fuzz: $seconds s, $workers workers"
status=0
( cd "$scratch/out" &&
  "$dir/fuzz/access_fuzzer" -fork="$workers" -max_total_time="$seconds" -timeout=10 \
      -rss_limit_mb=2048 -print_final_stats=1 "$scratch/corpus" "$root/fuzz/corpus" \
      >"$scratch/log" 2>&1 ) || status=$?
tail -n 15 "$scratch/log"
if [ $status -ne 0 ] || ls "$scratch/out"/crash-* "$scratch/out"/timeout-* "$scratch/out"/oom-* \
   >/dev/null 2>&1; then
  grep -E -A3 '^finding:|ERROR: AddressSanitizer|SUMMARY|runtime error' "$scratch/log" | head -40 || true
  for f in "$scratch/out"/crash-* "$scratch/out"/timeout-*; do
    [ -f "$f" ] && { echo "input $(basename "$f"):"; od -An -tx1 "$f" | head -8; }
  done
  echo "fuzz: 0 passed, 1 failed"
  exit 1
fi
echo "fuzz: 1 passed, 0 failed"
