#!/usr/bin/env bash
# Start-up time of the SDL front end as the X server sees it: from the program's start to
# the first non-black picture of its window, on a fresh virtual X server without a window
# manager, with the real clock and whatever sound the machine has (none here: the failed
# open of the sound card is part of the figure). Also prints the program's resident memory
# and threads a second after that picture. Runs are started one after another; the
# median and the spread are printed last.
# Usage: bench/first_picture.sh [program] [runs]   (defaults: build/vumo, 10)
# Needs Xvfb (tools/setup.sh installs it) and build/bench/bench_first_picture. Any VUMO_*
# or SDL_* setting in the environment is passed on.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
bin=$(realpath "${1:-$root/build/vumo}")
runs=${2:-10}
watch=$root/build/bench/bench_first_picture
[[ -x "$bin" ]] || { echo "first_picture: no program at $bin (build it first)" >&2; exit 2; }
[[ -x "$watch" ]] || { echo "first_picture: no $watch (build the benchmarks first)" >&2; exit 2; }
command -v Xvfb >/dev/null || { echo "first_picture: Xvfb is missing (tools/setup.sh)" >&2; exit 2; }

tmp=$(mktemp -d)
xvfb_pid=""
cleanup() {
  [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT

exec 3>"$tmp/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >"$tmp/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 100); do [[ -s "$tmp/display" ]] && break; sleep 0.05; done
[[ -s "$tmp/display" ]] || { echo "first_picture: Xvfb did not start:" >&2; cat "$tmp/xvfb.log" >&2; exit 2; }
display=:$(head -n1 "$tmp/display")

# The program runs where its data files are, as the game does.
data=$(dirname "$bin")/data
[[ -d "$data" ]] || data=$(dirname "$bin")
cd "$data"
DISPLAY=$display "$watch" "$runs" -- "$bin" </dev/null 2>"$tmp/err.log" || {
  echo "first_picture: a run failed; the program said:" >&2; tail -n 20 "$tmp/err.log" >&2; exit 1; }
