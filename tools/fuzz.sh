#!/usr/bin/env bash
# Builds the loaders' fuzz targets with clang (AddressSanitizer, UndefinedBehaviorSanitizer,
# libFuzzer) and runs each for the given number of seconds (default 60).
#   tools/fuzz.sh [seconds]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
command -v clang++ >/dev/null || { echo "fuzz.sh needs clang (apt-get install clang libclang-rt-dev)" >&2; exit 1; }
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DVUMO_FUZZ=ON -DVUMO_SANITIZE=ON -DVUMO_BENCH=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz -j"$(nproc)" --target fuzz_sprites fuzz_font fuzz_palette fuzz_sounds
status=0
for t in sprites font palette sounds; do
  mkdir -p build-fuzz/corpus/$t
  [[ -d build/data ]] && case $t in
    sprites) cp -n build/data/vumo.spr build-fuzz/corpus/$t/ 2>/dev/null || true ;;
    font) cp -n build/data/std.fnt build/data/tiny.fnt build-fuzz/corpus/$t/ 2>/dev/null || true ;;
    palette) cp -n build/data/vumo.pal build-fuzz/corpus/$t/ 2>/dev/null || true ;;
    sounds) cp -n build/data/vumo!.snd build-fuzz/corpus/$t/ 2>/dev/null || true ;;
  esac
  echo "== fuzz_$t for ${seconds}s"
  VUMO_HEADLESS=1 ./build-fuzz/fuzz/fuzz_$t -max_total_time="$seconds" -max_len=200000 \
    -artifact_prefix=build-fuzz/fuzz_$t- build-fuzz/corpus/$t 2>&1 | tail -n 3 || status=1
done
exit $status
