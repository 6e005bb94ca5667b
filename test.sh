#!/usr/bin/env bash
# Builds and runs every test: AddressSanitizer and UndefinedBehaviorSanitizer by default,
# ThreadSanitizer with --tsan.
set -euo pipefail
cd "$(dirname "$0")"

sanitize="address,undefined"
dir=build/asan
if [ "${1:-}" = "--tsan" ]; then
  sanitize="thread"
  dir=build/tsan
fi

./tools/install-deps.sh
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTW_SANITIZE="$sanitize" -DTW_BUILD_BENCH=ON
cmake --build "$dir"

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
export LSAN_OPTIONS="suppressions=$PWD/tools/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tools/tsan.supp"
ctest --test-dir "$dir" --output-on-failure -j "$(nproc)" --timeout 600
