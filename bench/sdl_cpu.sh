#!/usr/bin/env bash
# The CPU cost of the SDL front end: the program showing its changing 320 x 200 picture at
# 50 frames a second in a 960 x 720 window under a virtual X server, with SDL's dummy audio
# driver. Prints the share of one core that the program used over the measured seconds,
# read from /proc/<pid>/stat (user + system time), then ends it with Ctrl+C (SIGINT) and
# checks that it ended the game's way, with exit code 0.
# Usage: bench/sdl_cpu.sh [program] [seconds]   (defaults: build/vumo_testpicture, 20)
# Needs Xvfb (tools/setup.sh --bench installs it), on a fresh server of its own (bench/xvfb.sh).
# Env: SETTLE (seconds before measuring, 3), and any VUMO_* setting, passed on.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
name=sdl_cpu
# shellcheck source=bench/xvfb.sh
source "$root/bench/xvfb.sh"
bin=$(realpath "${1:-$root/build/vumo_testpicture}")
seconds=${2:-20}
settle=${SETTLE:-3}
[[ -x "$bin" ]] || { echo "sdl_cpu: no program at $bin (build it first)" >&2; exit 2; }
start_xvfb

(cd "$(data_folder "$bin")" && exec env DISPLAY="$display" SDL_AUDIODRIVER=dummy VUMO_VERBOSE=1 "$bin" </dev/null \
  >"$tmp/out.log" 2>"$tmp/err.log") &
vumo_pid=$!

sleep "$settle"
kill -0 "$vumo_pid" 2>/dev/null || { echo "sdl_cpu: the program ended early:" >&2; cat "$tmp/err.log" >&2; exit 1; }
hz=$(getconf CLK_TCK)
t0=$(date +%s.%N); c0=$(cpu_ticks "$vumo_pid")
sleep "$seconds"
t1=$(date +%s.%N); c1=$(cpu_ticks "$vumo_pid")

kill -INT "$vumo_pid"
rc=0
wait "$vumo_pid" || rc=$?
vumo_pid=""
grep -E '^vumo: (video|window|audio)' "$tmp/err.log" | sed 's/^/  /' || true
awk -v c0="$c0" -v c1="$c1" -v t0="$t0" -v t1="$t1" -v hz="$hz" 'BEGIN {
  used = (c1 - c0) / hz; wall = t1 - t0;
  printf "sdl_cpu: %.2f s of CPU in %.2f s: %.1f%% of one core\n", used, wall, 100 * used / wall }'
if [[ $rc -ne 0 ]]; then
  echo "sdl_cpu: the program ended with code $rc after Ctrl+C, not 0" >&2
  exit 1
fi
