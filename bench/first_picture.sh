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
name=first_picture
# shellcheck source=bench/xvfb.sh
source "$root/bench/xvfb.sh"
bin=$(realpath "${1:-$root/build/vumo}")
runs=${2:-10}
watch=$root/build/bench/bench_first_picture
[[ -x "$bin" ]] || { echo "first_picture: no program at $bin (build it first)" >&2; exit 2; }
[[ -x "$watch" ]] || { echo "first_picture: no $watch (build the benchmarks first)" >&2; exit 2; }
start_xvfb

cd "$(data_folder "$bin")"
DISPLAY=$display "$watch" "$runs" -- "$bin" </dev/null 2>"$tmp/err.log" || {
  echo "first_picture: a run failed; the program said:" >&2; tail -n 20 "$tmp/err.log" >&2; exit 1; }
