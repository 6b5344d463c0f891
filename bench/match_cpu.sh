#!/usr/bin/env bash
# A match in the SDL window, side by side with its reference: the program (the game by
# default, taken from its main menu into a match of two humans with Enter twice, by xdotool)
# in a 960 x 720 window under a virtual X server, and at the same time a bare loop that wakes
# 5013 times a second (bench_bare_wake). Prints
# for the program its share of one core, its wake-ups a second (voluntary context switches
# of all its threads), its resident memory and its threads, the X server's share over the
# same seconds, and the bare loop's share of one core; then ends the program with Ctrl+C and
# checks that it ended with code 0. Then, on the same server, the window's floor
# (bench_window_floor: the same SDL path showing 24 changing rows of 200 at 50 Hz, nothing
# else) at the same scale, with its own and the X server's shares and the game's ratios to them.
# Usage: bench/match_cpu.sh [program] [seconds]   (defaults: build/vumo, 20)
# Needs Xvfb and xdotool (tools/setup.sh --bench). Env: SETTLE (seconds before measuring, 3),
# VUMO_SCALE (the window's size, 3: 960 x 720, whatever size it had when it last closed), KEYS (what xdotool types first, "Return Return"; "" for none), SHOT (a PNG of the screen
# at the end of the measurement, by xwd and ImageMagick's convert), and any
# VUMO_* or SDL_* setting, passed on (SDL_AUDIODRIVER defaults to dummy; a sound server's
# null sink is a device that keeps time: see bench/audio_latency.sh).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
name=match_cpu
# shellcheck source=bench/xvfb.sh
source "$root/bench/xvfb.sh"
bin=$(realpath "${1:-$root/build/vumo}")
seconds=${2:-20}
settle=${SETTLE:-3}
bare=$(dirname "$bin")/bench/bench_bare_wake
floor=$(dirname "$bin")/bench/bench_window_floor
[[ -x "$bin" ]] || { echo "match_cpu: no program at $bin (build it first)" >&2; exit 2; }
[[ -x "$bare" && -x "$floor" ]] || { echo "match_cpu: no $bare or $floor (build the benchmarks)" >&2; exit 2; }
start_xvfb

(cd "$(data_folder "$bin")" && exec env DISPLAY="$display" SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}" VUMO_VERBOSE=1 VUMO_SCALE="${VUMO_SCALE:-3}" \
  "$bin" </dev/null >"$tmp/out.log" 2>"$tmp/err.log") &
vumo_pid=$!

switches() {  # voluntary context switches of all its threads
  cat /proc/"$vumo_pid"/task/*/status 2>/dev/null | awk '/^voluntary_ctxt_switches/ { n += $2 } END { print n + 0 }'
}
by_thread() {  # each thread's name and voluntary context switches, one a line
  for t in /proc/"$vumo_pid"/task/*; do
    awk '/^Name:/ { sub(/^Name:[ \t]*/, ""); name = $0 } /^voluntary_ctxt_switches/ { print name "\t" $2 }' "$t/status" 2>/dev/null
  done
}
keys=${KEYS-Return Return}
win=$(DISPLAY="$display" timeout 10 xdotool search --sync --name 'VUMO' | head -n1)
if [[ -n "$keys" ]]; then
  sleep 1
  DISPLAY="$display" xdotool windowfocus "$win"
  # shellcheck disable=SC2086  # one key a word
  DISPLAY="$display" xdotool key --delay 400 $keys
fi
sleep "$settle"
kill -0 "$vumo_pid" 2>/dev/null || { echo "match_cpu: the program ended early:" >&2; cat "$tmp/err.log" >&2; exit 1; }
hz=$(getconf CLK_TCK)
"$bare" "$seconds" >"$tmp/bare.log" &
bare_pid=$!
t0=$(date +%s.%N); c0=$(cpu_ticks "$vumo_pid"); s0=$(switches); x0=$(cpu_ticks "$xvfb_pid"); by_thread >"$tmp/threads0"
sleep "$seconds"
t1=$(date +%s.%N); c1=$(cpu_ticks "$vumo_pid"); s1=$(switches); x1=$(cpu_ticks "$xvfb_pid"); by_thread >"$tmp/threads1"
rss=$(awk '/^VmRSS/ { print $2 }' "/proc/$vumo_pid/status")
[[ -n "${SHOT:-}" ]] && DISPLAY="$display" xwd -id "$win" -silent | convert xwd:- "$SHOT"
threads=$(awk '/^Threads/ { print $2 }' "/proc/$vumo_pid/status")
wait "$bare_pid"

kill -INT "$vumo_pid"
rc=0
wait "$vumo_pid" || rc=$?
vumo_pid=""
grep -E '^vumo: (video|window|audio)' "$tmp/err.log" | sed 's/^/  /' || true
awk -v c0="$c0" -v c1="$c1" -v t0="$t0" -v t1="$t1" -v hz="$hz" -v s0="$s0" -v s1="$s1" -v rss="$rss" \
    -v threads="$threads" -v name="$(basename "$bin")" 'BEGIN {
  used = (c1 - c0) / hz; wall = t1 - t0;
  printf "match_cpu: %s: %.2f s of CPU in %.2f s: %.1f%% of one core; %.0f wake-ups a second; %.1f MB resident, %d thread(s)\n",
         name, used, wall, 100 * used / wall, (s1 - s0) / wall, rss / 1024, threads }'
# The wake-ups by thread (threads of the same name summed), over the same seconds.
awk -F'\t' -v t0="$t0" -v t1="$t1" 'FNR == NR { before[$1] += $2; next } { after[$1] += $2 }
  END { for (n in after) printf "match_cpu:   thread %s: %.0f wake-ups a second\n", n, (after[n] - before[n]) / (t1 - t0) }' \
  "$tmp/threads0" "$tmp/threads1" | sort
sed 's/^/match_cpu: reference: /' "$tmp/bare.log"

# The floor, on the same server at the same size, after the game.
(exec env DISPLAY="$display" "$floor" $((seconds + settle + 2)) "${VUMO_SCALE:-3}" >"$tmp/floor.log" 2>&1) &
vumo_pid=$!
sleep "$settle"
kill -0 "$vumo_pid" 2>/dev/null || { echo "match_cpu: the floor ended early:" >&2; cat "$tmp/floor.log" >&2; exit 1; }
f0=$(date +%s.%N); fc0=$(cpu_ticks "$vumo_pid"); fs0=$(switches); fx0=$(cpu_ticks "$xvfb_pid")
sleep "$seconds"
f1=$(date +%s.%N); fc1=$(cpu_ticks "$vumo_pid"); fs1=$(switches); fx1=$(cpu_ticks "$xvfb_pid")
kill "$vumo_pid" 2>/dev/null || true
wait "$vumo_pid" 2>/dev/null || true
vumo_pid=""
awk -v c0="$c0" -v c1="$c1" -v t0="$t0" -v t1="$t1" -v x0="$x0" -v x1="$x1" \
    -v fc0="$fc0" -v fc1="$fc1" -v f0="$f0" -v f1="$f1" -v fx0="$fx0" -v fx1="$fx1" -v fs0="$fs0" -v fs1="$fs1" \
    -v hz="$hz" 'BEGIN {
  game = 100 * (c1 - c0) / hz / (t1 - t0); gx = 100 * (x1 - x0) / hz / (t1 - t0);
  fl = 100 * (fc1 - fc0) / hz / (f1 - f0); fx = 100 * (fx1 - fx0) / hz / (f1 - f0);
  printf "match_cpu: the X server beside the game: %.1f%% of one core\n", gx
  printf "match_cpu: floor (bench_window_floor): %.1f%% of one core, %.0f wake-ups a second; the X server beside it %.1f%%\n",
         fl, (fs1 - fs0) / (f1 - f0), fx
  printf "match_cpu: game / floor %.2f; X server, game / floor %.2f\n", (fl > 0 ? game / fl : 0), (fx > 0 ? gx / fx : 0) }'

if [[ $rc -ne 0 ]]; then
  echo "match_cpu: the program ended with code $rc after Ctrl+C, not 0" >&2
  exit 1
fi
