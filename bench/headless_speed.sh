#!/usr/bin/env bash
# How fast the headless front end runs the game on its virtual clock: a match of two hard
# computer players (taken there from the main menu by a key script) for a stretch of machine
# time, against its reference in the same run, the machine's test picture for the same
# machine time (the machine and a moving picture, no game). Prints machine seconds, wall
# seconds and how many times faster than real time each ran.
# Usage: bench/headless_speed.sh [machine seconds] [build folder]   (defaults: 600, build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-600}
build=$(cd "${2:-$root/build}" && pwd)
[[ -x $build/vumo && -x $build/vumo_testpicture && -d $build/data ]] ||
  { echo "headless_speed: build first (./test.sh or ./play.sh)" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$build"/data/* "$work"/
rm -f "$work/vumo!.cfg"
end_ms=$((seconds * 1000))
# NEW GAME; each side stepped along to COMPUTER - HARD; PLAY.
printf '%s\n' 300 400 500 600 700 800 900 1000 1100 1200 1300 1400 |
  paste -d' ' - <(printf '%s\n' "tap ENTER" "tap DOWN" "tap ENTER" "tap ENTER" "tap ENTER" "tap DOWN" \
                  "tap ENTER" "tap ENTER" "tap ENTER" "tap DOWN" "tap DOWN" "tap ENTER") >"$work/match.txt"
echo "$end_ms end" >>"$work/match.txt"
echo "$end_ms end" >"$work/picture.txt"

run() {  # run <name> <program> <script>
  local t0 t1
  t0=$(date +%s.%N)
  (cd "$work" && env -u VUMO_REPLAY -u VUMO_RECORD -u VUMO_CAPTURE -u VUMO_REALTIME \
     VUMO_HEADLESS=1 VUMO_SCRIPT="$3" "$2" >/dev/null 2>&1)
  t1=$(date +%s.%N)
  awk -v n="$1" -v s="$seconds" -v a="$t0" -v b="$t1" \
    'BEGIN { w = b - a; printf "%-36s %6d s of machine time in %7.3f s: %7.1f x real time\n", n, s, w, s / w }'
}
run "game: two hard computer players" "$build/vumo" "$work/match.txt"
run "reference: the machine's test picture" "$build/vumo_testpicture" "$work/picture.txt"
