#!/usr/bin/env bash
# Builds the fuzz target with clang and runs it for a bounded time: first
# every input of the seed corpus fuzz/corpus/, then new inputs, in parallel
# workers. New inputs go to a scratch folder, not into the repository.
# With --refresh-corpus, a run without findings then replaces fuzz/corpus/
# by the smallest set of its inputs and the run's new ones that libFuzzer
# finds to reach every edge they reach together (target and library).
# Usage: tools/run_fuzz.sh [--refresh-corpus] [seconds] (default 60)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/setup.sh"
refresh=0
if [ "${1:-}" = "--refresh-corpus" ]; then
  refresh=1
  shift
fi
seconds=${1:-60}
dir="$root/build-fuzz"
workers=$(( $(nproc) > 8 ? 8 : $(nproc) ))
echo "== fuzz: configure and build"
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DIMG_FUZZ=ON -DIMG_TESTS=OFF >/dev/null
cmake --build "$dir" -j "$(nproc)" --target access_fuzzer
fuzzer="$dir/fuzz/access_fuzzer"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/corpus" "$scratch/out"
echo "== fuzz: $seconds s, $workers workers"
status=0
( cd "$scratch/out" &&
  "$fuzzer" -fork="$workers" -max_total_time="$seconds" -timeout=10 \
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
[ $refresh -eq 1 ] || exit 0

# Edges only (no hit-count classes), so that the set stays small.
echo "== fuzz: refresh fuzz/corpus"
mkdir -p "$scratch/merged"
( cd "$scratch/out" &&
  "$fuzzer" -set_cover_merge=1 -use_counters=0 -timeout=10 -rss_limit_mb=2048 \
      "$scratch/merged" "$root/fuzz/corpus" "$scratch/corpus" >"$scratch/merge.log" 2>&1 ) || {
  tail -n 15 "$scratch/merge.log"
  echo "fuzz: the merge failed; fuzz/corpus left as it was"
  exit 1
}
grep '^MERGE-OUTER: .* new files' "$scratch/merge.log" || true
before=$(find "$root/fuzz/corpus" -type f | wc -l)
find "$root/fuzz/corpus" -type f -delete
cp "$scratch/merged"/* "$root/fuzz/corpus/"
echo "fuzz/corpus: $before inputs before, $(find "$root/fuzz/corpus" -type f | wc -l) now" \
     "($(cat "$root/fuzz/corpus"/* | wc -c) bytes)"
