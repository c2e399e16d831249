#!/usr/bin/env bash
# Installs what building and testing need and this machine lacks, with
# apt-get (Debian): compilers, CMake and Ninja, Python for the audit,
# binutils, GoogleTest, Google Benchmark and clang's libFuzzer and sanitizer
# runtimes. Does nothing when everything is there. The measurement tools'
# extras are optional: `tools/setup.sh valgrind` for bench/icount.sh,
# `tools/setup.sh gdb llvm` for bench/mca.py (Debian's llvm-mca).
# Usage: tools/setup.sh [extra package]...
set -euo pipefail
need=()
for pkg_cmd in "cmake:cmake" "ninja-build:ninja" "g++:g++" "clang:clang++" "python3:python3" \
               "binutils:objdump"; do
  pkg=${pkg_cmd%%:*}; cmd=${pkg_cmd#*:}
  command -v "$cmd" >/dev/null 2>&1 || need+=("$pkg")
done
[ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
[ -f /usr/include/benchmark/benchmark.h ] || need+=(libbenchmark-dev)
# libFuzzer and the sanitizer runtimes of clang.
[ -f "$(clang++ -print-resource-dir 2>/dev/null)/lib/linux/libclang_rt.fuzzer-x86_64.a" ] ||
  need+=(libclang-rt-dev)
for pkg in "$@"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || need+=("$pkg")
done
[ ${#need[@]} -gt 0 ] || exit 0
echo "setup: installing ${need[*]}"
apt=(env DEBIAN_FRONTEND=noninteractive apt-get)
[ "$(id -u)" -eq 0 ] || apt=(sudo "${apt[@]}")
"${apt[@]}" update -q
"${apt[@]}" install -y -q "${need[@]}"
