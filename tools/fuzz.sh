#!/usr/bin/env bash
# Builds the fuzz targets with clang (AddressSanitizer, UndefinedBehaviorSanitizer, libFuzzer):
# the four loaders, the key script parser, the recording reader and the net game's
# message reader, the relay's message reader and rooms, and the window's reading of the
# relay; runs each for the given number of seconds (default 60).
#   tools/fuzz.sh [seconds]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
command -v clang++ >/dev/null || { echo "fuzz.sh needs clang (apt-get install clang libclang-rt-dev)" >&2; exit 1; }
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DVUMO_FUZZ=ON -DVUMO_SANITIZE=ON -DVUMO_BENCH=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz -j6 --target fuzz_sprites fuzz_font fuzz_palette fuzz_sounds fuzz_script fuzz_recording fuzz_net fuzz_relay fuzz_relay_link
status=0
for t in sprites font palette sounds script recording net relay relay_link; do
  mkdir -p build-fuzz/corpus/$t
  [[ -d build/data ]] && case $t in
    sprites) cp -n build/data/vumo.spr build-fuzz/corpus/$t/ 2>/dev/null || true ;;
    font) cp -n build/data/std.fnt build/data/tiny.fnt build-fuzz/corpus/$t/ 2>/dev/null || true ;;
    palette) cp -n build/data/vumo.pal build-fuzz/corpus/$t/ 2>/dev/null || true ;;
    sounds) cp -n build/data/vumo!.snd build-fuzz/corpus/$t/ 2>/dev/null || true ;;
  esac
  case $t in
    script) printf '# keys\n100 tap ESC 20\n200 press 0xE048\n250 release UP\r\n300 type Hi!\n400 shot a.png\n500 end\n' \
              >build-fuzz/corpus/$t/seed.txt ;;
    recording) printf '%s\n' 'VUMO! recording 2' 'bios-ticks 1000000' 'sb-port 220' '12 3000 key down e048' \
                 '13 4000 key up 1e' '20 5000 con 79 15' '30 6000 release-all' '40 600000 mark' '41 700000 break' \
                 '42 700100 end' >build-fuzz/corpus/$t/seed.rec ;;
    net) # a joining side's hello (no files), then inputs through slot 40 with a key down
      printf '\x01\x09\x00\x01VUMN\x02\x00\x01\x00\x11\x00\x04\x28\x00\x00\x00\x00\x00\x00\x00\x01\x28\x00\x00\x00\x01\x00\x1e\x00' \
        >build-fuzz/corpus/$t/seed.bin
      # the host to a watcher: its hello, its start (no settings), what it played through slot 40
      printf '\x02\x09\x00\x01VUMN\x02\x00\x00\x00\x0a\x00\x03\x40\x42\x0f\x00\x20\x02\x00\x00\x00\x0f\x00\x07\x28\x00\x00\x00\x01\x00\x08\x00\x00\x00\x01\x00\x1e\x00' \
        >build-fuzz/corpus/$t/seed-watch.bin ;;
    relay) # connections 0 and 1: a host's hello, a player's hello with a code (the fuzzer
      # finds the one the rooms gave), a send each way, the host's echo and time passing
      printf '\x00\x01\x20\x09\x00\x01VUMR\x02\x00\x00\x00\x21\x0d\x00\x01VUMR\x02\x00\x01\x04ABCD\x20\x04\x00\x02\x01hi\x21\x04\x00\x02\x00yo\x20\x05\x00\x05\x07\x00\x00\x00\x12\x13' \
        >build-fuzz/corpus/$t/seed.bin ;;
    relay_link) # a host's welcome, the answer to its first echo, its player and a watcher arriving, data from each, the room closed
      printf '\x00\x0e\x00\x01\x02\x00\x00\x00\x10\x27\x00\x00\x04KTWB\x05\x00\x05\x01\x00\x00\x00\x03\x00\x03\x01\x01\x03\x00\x03\x01\x02\x04\x00\x02\x01\x09\x09\x03\x00\x02\x02\x07\x06\x00\x04\x09\x00\x02hi' \
        >build-fuzz/corpus/$t/seed.bin ;;
  esac
  max_len=200000  # the loaders' files
  [[ $t == script || $t == recording || $t == net || $t == relay || $t == relay_link ]] && max_len=16384  # text files of a few hundred lines
  echo "== fuzz_$t for ${seconds}s"
  VUMO_HEADLESS=1 ./build-fuzz/$([[ $t == relay ]] && echo relay || echo fuzz)/fuzz_$t -max_total_time="$seconds" -max_len="$max_len" \
    -artifact_prefix=build-fuzz/fuzz_$t- build-fuzz/corpus/$t 2>&1 | tail -n 3 || status=1
done
exit $status
