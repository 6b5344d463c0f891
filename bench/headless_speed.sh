#!/usr/bin/env bash
# How fast the headless front end runs the game on its virtual clock: a match of two hard
# computer players (taken there from the main menu by a key script) and the machine's test
# picture, each for the same stretch of machine time, against the same two runs of a build
# of an earlier commit (the floor, ee063ff unless told), built once into a folder of its own.
# The four runs alternate, so that a load beside them falls on all alike; each figure is the
# median of the runs, and the ratio to the earlier build is printed beside it. With
# VUMO_BENCH_INSTRUCTIONS=1 it also counts each program's instructions under callgrind over
# a tenth of the stretch (repeatable to a few parts in a million, whatever the load).
# Usage: bench/headless_speed.sh [machine seconds] [runs] [build folder] [floor commit]
#        (defaults: 600, 5, build, ee063ff)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-600}
runs=${2:-5}
build=$(cd "${3:-$root/build}" && pwd)
floor_commit=${4:-ee063ff}
[[ -x $build/vumo && -x $build/vumo_testpicture && -d $build/data ]] ||
  { echo "headless_speed: build first (./test.sh or ./play.sh)" >&2; exit 2; }

# The floor's build, made once from the commit's tree (no worktree, no checkout).
floor=$root/build-floor-$floor_commit
if [[ ! -x $floor/build/vumo || ! -x $floor/build/vumo_testpicture ]]; then
  echo "headless_speed: building $floor_commit into $floor (once)" >&2
  rm -rf "$floor"
  mkdir -p "$floor/src"
  git -C "$root" archive "$floor_commit" | tar -x -C "$floor/src"
  cmake -S "$floor/src" -B "$floor/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$floor/build" -j4 --target vumo vumo_testpicture vumo_data >/dev/null 2>&1 ||
    cmake --build "$floor/build" -j4 >/dev/null
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for who in now floor; do
  mkdir -p "$work/$who"
  if [[ $who == now ]]; then cp "$build"/data/* "$work/$who"/; else cp "$floor"/build/data/* "$work/$who"/; fi
  rm -f "$work/$who/vumo!.cfg"
done

script() {  # script <file> <machine ms>: NEW GAME; each side stepped to COMPUTER - HARD; PLAY
  printf '%s\n' 300 400 500 600 700 800 900 1000 1100 1200 1300 1400 |
    paste -d' ' - <(printf '%s\n' "tap ENTER" "tap DOWN" "tap ENTER" "tap ENTER" "tap ENTER" "tap DOWN" \
                    "tap ENTER" "tap ENTER" "tap ENTER" "tap DOWN" "tap DOWN" "tap ENTER") >"$1"
  echo "$2 end" >>"$1"
}
script "$work/match.txt" $((seconds * 1000))
echo "$((seconds * 1000)) end" >"$work/picture.txt"
script "$work/match-short.txt" $((seconds * 100))
echo "$((seconds * 100)) end" >"$work/picture-short.txt"

program() {  # program <now|floor> <game|picture>
  local dir=$build
  [[ $1 == floor ]] && dir=$floor/build
  [[ $2 == game ]] && echo "$dir/vumo" || echo "$dir/vumo_testpicture"
}
scriptof() { [[ $1 == game ]] && echo match || echo picture; }

wall() {  # wall <now|floor> <game|picture>: wall seconds of one run
  local t0 t1
  t0=$(date +%s.%N)
  (cd "$work/$1" && env -u VUMO_REPLAY -u VUMO_RECORD -u VUMO_CAPTURE -u VUMO_REALTIME \
     VUMO_HEADLESS=1 VUMO_SCRIPT="$work/$(scriptof "$2").txt" "$(program "$1" "$2")" >/dev/null 2>&1) || true
  t1=$(date +%s.%N)
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.4f\n", b - a }'
}

declare -A times
for ((r = 0; r < runs; ++r)); do
  for what in game picture; do
    for who in floor now; do times[$who-$what]+="$(wall "$who" "$what") "; done
  done
done

median() { tr ' ' '\n' | grep . | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

printf 'headless, %d s of machine time, median of %d alternating runs\n' "$seconds" "$runs"
for what in game picture; do
  now=$(median <<<"${times[now-$what]}")
  fl=$(median <<<"${times[floor-$what]}")
  label="a match of two hard computer players"
  [[ $what == picture ]] && label="the machine's test picture"
  awk -v n="$label" -v s="$seconds" -v a="$now" -v b="$fl" -v c="$floor_commit" 'BEGIN {
    printf "%-38s now %7.1f x real time (%.3f s); floor %s %7.1f x (%.3f s); now / floor %.2f\n",
           n, s / a, a, c, s / b, b, b / a }'
done

if [[ ${VUMO_BENCH_INSTRUCTIONS:-0} == 1 ]] && command -v valgrind >/dev/null; then
  printf 'instructions under callgrind, %d s of machine time\n' $((seconds / 10))
  for what in game picture; do
    declare -A ir=()
    for who in floor now; do
      (cd "$work/$who" && env -u VUMO_REPLAY -u VUMO_RECORD -u VUMO_CAPTURE -u VUMO_REALTIME \
         VUMO_HEADLESS=1 VUMO_SCRIPT="$work/$(scriptof "$what")-short.txt" \
         valgrind --tool=callgrind --callgrind-out-file="$work/cg.$who.$what" "$(program "$who" "$what")" \
         >/dev/null 2>&1) || true
      ir[$who]=$(awk '/^summary:/ { print $2 }' "$work/cg.$who.$what")
    done
    awk -v n="$what" -v a="${ir[now]}" -v b="${ir[floor]}" 'BEGIN {
      printf "%-8s now %.1f M; floor %.1f M; floor / now %.2f\n", n, a / 1e6, b / 1e6, b / a }'
  done
fi
