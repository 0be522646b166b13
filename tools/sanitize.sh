#!/usr/bin/env bash
# usage: tools/sanitize.sh [ctest arguments...]
#
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer
# (Debug, no window, no benchmarks) in build-asan and runs the whole test
# suite there; any sanitizer report fails the test that caused it.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-asan
jobs=$(nproc 2>/dev/null || echo 2)

generator=()
command -v ninja >/dev/null && [ ! -f "$build/CMakeCache.txt" ] && generator=(-G Ninja)
cmake -S "$root" -B "$build" "${generator[@]}" -DKOM_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug \
  -DKOM_BUILD_GUI=OFF -DKOM_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "$jobs"

export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1:check_initialization_order=1:strict_init_order=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
ctest --test-dir "$build" --output-on-failure -j "$jobs" "$@"
