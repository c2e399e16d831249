#!/usr/bin/env bash
# Builds the library, the host layer, the tests and the benchmarks with g++
# and with clang, runs every test and the benchmarks once, briefly; then
# builds the tests once more with clang and the host and tests under
# AddressSanitizer and UndefinedBehaviorSanitizer (the library as it ships)
# and runs them.
# Installs what is missing first (tools/setup.sh).
# Usage: tools/run_tests.sh [gcc|clang|sanitize]...
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/setup.sh"
compilers=("$@")
[ ${#compilers[@]} -gt 0 ] || compilers=(gcc clang sanitize)
jobs=$(nproc)
status=0
for c in "${compilers[@]}"; do
  extra=
  case "$c" in
    gcc) cc=gcc; cxx=g++ ;;
    clang) cc=clang; cxx=clang++ ;;
    sanitize) cc=clang; cxx=clang++; extra="-DIMG_SANITIZE=ON -DIMG_BENCH=OFF" ;;
    *) echo "unknown compiler $c" >&2; exit 2 ;;
  esac
  dir="$root/build-test-$c"
  echo "== $c: configure and build"
  cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_C_COMPILER=$cc -DCMAKE_CXX_COMPILER=$cxx \
        -DIMG_TESTS=ON $extra ${IMG_CMAKE_ARGS:-} >/dev/null
  cmake --build "$dir" -j "$jobs"
  echo "== $c: test"
  if ! ctest --test-dir "$dir" -j "$jobs" --output-on-failure; then status=1; fi
  if [ -x "$dir/bench/img_bench" ]; then
    echo "== $c: benchmarks, one short pass (keeps them working; no figure is checked)"
    if ! "$dir/bench/img_bench" --benchmark_min_time=0.001 --benchmark_repetitions=1 \
         >"$dir/bench.log" 2>&1; then
      cat "$dir/bench.log"; status=1
    fi
  fi
done
exit $status
