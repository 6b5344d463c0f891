#!/usr/bin/env bash
# The replay soak: a million frames of play (or the count given) headless, in a build with
# AddressSanitizer and UndefinedBehaviorSanitizer, from a generated key script that hammers
# every key the game reads, recorded; then the recording replayed, and the screenshots of
# both runs compared byte for byte, and their sound (sound.wav, removed after: about 2 GB
# each for a million frames). ASan's quarantine is off, so a leak shows as growth of
# the resident memory that bench_replay_soak prints at the start, every 100000 frames and at
# the end. (bench/soak.sh is the other soak: the computer against itself, without input.)
#   bench/replay_soak.sh [frames]      (default 1000000; the build goes to build-soak)
set -euo pipefail
cd "$(dirname "$0")/.."
frames=${1:-1000000}
cmake -S . -B build-soak -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVUMO_SANITIZE=ON -DVUMO_BENCH=ON >/dev/null
cmake --build build-soak -j6 --target bench_replay_soak vumo_data >/dev/null
out=$(pwd)/build-soak/replay-soak
rm -rf "$out" && mkdir -p "$out/record" "$out/replay"

# The game opens at its menus; bench_replay_soak starts the first match (Enter on "NEW GAME"
# and on "PLAY" wait in the keyboard buffer), and the next ones without them. A frame of play lasts at least 100 ticks of the 5013 Hz
# timer, so the frames take at least
# frames x 19.947 ms of machine time; pauses and questions add to it. The keys go on for half
# as long again, and ten screenshots fall inside the frames.
awk -v frames="$frames" -v keys="$out/keys.txt" -v shots="$out/shots.txt" 'BEGIN {
  seed = 12345
  total = int(frames * 19.947 * 1.5)
  play = frames * 19.947
  split("A Z CAPSLOCK UP DOWN RIGHT", player, " ")
  split("F2 F3 F5 F6 F10 F11 F12 K L O SEMICOLON 1 2", other, " ")
  shot = 1
  pause = 20000; no = 40000; yes = 50000; ctrl = 70000; again = 1000  # the next of each, in ms
  for (t = 100; t < total; t += 40) {
    if (shot <= 10 && t >= int(play * shot / 10 - 5000)) {
      print t " shot s" shot ".png" > keys
      print t " shot s" shot ".png" > shots
      shot++
    }
    seed = (seed * 1103515245 + 12345) % 2147483648
    r = int(seed / 65536) % 1000
    # Pause and a key; Esc and N; Esc and Y (the next match); Ctrl with 1 or 2 (health 1,
    # so that a goal ends the match and its statistics come up).
    if (t >= pause) { print t " tap P 60" > keys; print t + 400 " tap SPACE 20" > keys; t += 600; pause += 20000; continue }
    if (t >= no) { print t " tap ESC 60" > keys; print t + 400 " tap N 20" > keys; t += 600; no += 60000; continue }
    if (t >= yes) { print t " tap ESC 60" > keys; print t + 400 " tap Y 20" > keys; t += 600; yes += 300000; continue }
    # Y once a second answers the statistics at the end of a match: the next one.
    if (t >= again) { print t " tap Y 60" > keys; t += 100; again += 1000; continue }
    if (t >= ctrl) {
      print t " press CTRL" > keys; print t + 20 " tap " (r % 2 ? "1" : "2") " 40" > keys; print t + 80 " release CTRL" > keys
      t += 120; ctrl += 120000; continue
    }
    # F1: the four help pages, each turned by a key; nothing more, or a key left in the
    # keyboard buffer would turn a page of the next help.
    if (r >= 995) {
      print t " tap F1 20" > keys
      for (p = 1; p <= 4; p++) print t + 100 + 200 * p " tap SPACE 20" > keys
      t += 1100; continue
    }
    if (r < 900) print t " tap " player[r % 6 + 1] " " (20 + r % 37 * 8) > keys
    else print t " tap " other[r % 13 + 1] " 20" > keys
  }
}'
echo "replay soak: $frames frames; script $(wc -l <"$out/keys.txt") lines"
export ASAN_OPTIONS=quarantine_size_mb=0:detect_leaks=1
echo "== recording"
VUMO_SCRIPT="$out/keys.txt" VUMO_RECORD="$out/soak.rec" VUMO_CAPTURE="$out/record" \
  build-soak/bench/bench_replay_soak "$frames" 2>&1 | tee "$out/record.log"
grep -q '^soak end ' "$out/record.log" || { echo "the game ended before its frames were played"; exit 1; }
echo "recording: $(wc -l <"$out/soak.rec") lines, $(du -h "$out/soak.rec" | cut -f1)"
echo "== replay"
VUMO_SCRIPT="$out/shots.txt" VUMO_REPLAY="$out/soak.rec" VUMO_CAPTURE="$out/replay" \
  build-soak/bench/bench_replay_soak "$frames" 2>&1 | tee "$out/replay.log"
grep -q '^soak end ' "$out/replay.log" || { echo "the replay ended before its frames were played"; exit 1; }
status=0
for i in $(seq 1 10); do
  if ! cmp -s "$out/record/s$i.png" "$out/replay/s$i.png"; then
    echo "screenshot s$i.png differs between the run and its replay"
    status=1
  fi
done
[[ $status == 0 ]] && echo "the ten screenshots of the replay are the run's, byte for byte"
if cmp -s "$out/record/sound.wav" "$out/replay/sound.wav"; then
  echo "and so is its sound: $(du -h "$out/record/sound.wav" | cut -f1) of WAV"
else
  echo "the sound of the replay differs from the run's"
  status=1
fi
rm -f "$out/record/sound.wav" "$out/replay/sound.wav"
echo "machine time played: $(tail -n 1 "$out/soak.rec" | awk '{ printf "%.0f s", $2 / 1193181 }')"
exit $status
