#!/usr/bin/env bash
# Builds the library, the host layer and the tests with g++ and with clang,
# and runs every test. Usage: tools/run_tests.sh [gcc|clang]...
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
compilers=("$@")
[ ${#compilers[@]} -gt 0 ] || compilers=(gcc clang)
jobs=$(nproc)
status=0
for c in "${compilers[@]}"; do
  case "$c" in
    gcc) cc=gcc; cxx=g++ ;;
    clang) cc=clang; cxx=clang++ ;;
    *) echo "unknown compiler $c" >&2; exit 2 ;;
  esac
  dir="$root/build-test-$c"
  echo "== $c: configure and build"
  cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_C_COMPILER=$cc -DCMAKE_CXX_COMPILER=$cxx \
        -DIMG_TESTS=ON ${IMG_CMAKE_ARGS:-} >/dev/null
  cmake --build "$dir" -j "$jobs"
  echo "== $c: test"
  if ! ctest --test-dir "$dir" -j "$jobs" --output-on-failure; then status=1; fi
done
exit $status
