#!/usr/bin/env bash
# Builds the library, the host layer and the tests with g++ and with clang,
# and once more with clang and the host and tests under AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test.
# Usage: tools/run_tests.sh [gcc|clang|sanitize]...
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
compilers=("$@")
[ ${#compilers[@]} -gt 0 ] || compilers=(gcc clang sanitize)
jobs=$(nproc)
status=0
for c in "${compilers[@]}"; do
  extra=
  case "$c" in
    gcc) cc=gcc; cxx=g++ ;;
    clang) cc=clang; cxx=clang++ ;;
    sanitize) cc=clang; cxx=clang++; extra=-DIMG_SANITIZE=ON ;;
    *) echo "unknown compiler $c" >&2; exit 2 ;;
  esac
  dir="$root/build-test-$c"
  echo "== $c: configure and build"
  cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_C_COMPILER=$cc -DCMAKE_CXX_COMPILER=$cxx \
        -DIMG_TESTS=ON $extra ${IMG_CMAKE_ARGS:-} >/dev/null
  cmake --build "$dir" -j "$jobs"
  echo "== $c: test"
  if ! ctest --test-dir "$dir" -j "$jobs" --output-on-failure; then status=1; fi
done
exit $status
