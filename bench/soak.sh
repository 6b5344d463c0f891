#!/usr/bin/env bash
# The soak: a million frames (about five and a half hours of play) of the computer against
# itself, with the multi-ball and the happy men as the matches bring them, headless, under
# AddressSanitizer and UndefinedBehaviorSanitizer with the allocator's quarantine off, so
# that the resident memory it prints at the start and the end shows any growth. Any report
# of the sanitizers ends it with a non-zero status.
#   bench/soak.sh [frames]     (builds into build-soak; default 1000000 frames)
# Depends on: cmake, the sanitizers of the compiler, bench/soak.cpp.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-soak -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVUMO_SANITIZE=ON -DVUMO_BENCH=ON >/dev/null
cmake --build build-soak -j6 --target bench_soak >/dev/null
export ASAN_OPTIONS=quarantine_size_mb=0:thread_local_quarantine_size_kb=0:detect_leaks=1:halt_on_error=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
exec build-soak/bench/bench_soak "${1:-1000000}"
