#!/usr/bin/env bash
# Makes the README's screenshots with the headless game: the menus, a match with the specials
# at work, and the statistics screen, as docs/menus.png, docs/match.png and docs/statistics.png.
# Each comes from a key script played on the virtual clock, so the same build makes the same
# pictures. Run it after a build:
#   tools/screenshots.sh [build folder]      (default: build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
game=$build/vumo
if [[ ! -x $game || ! -d $build/data ]]; then
  echo "screenshots: no $game and $build/data: build first (./test.sh or ./play.sh)" >&2
  exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# shoot <name> <script>: plays the script from the game's start as a new player (no settings
# file, the Sound Blaster at 220H) and keeps its screenshot <name>.png as docs/<name>.png.
shoot() {
  local name=$1 script=$2 dir=$work/$1
  mkdir -p "$dir"
  cp "$build"/data/* "$dir"/
  rm -f "$dir/vumo!.cfg"
  printf '%s\n' "$script" >"$dir/keys.txt"
  local status=0
  (cd "$dir" && env -u VUMO_REPLAY -u VUMO_RECORD -u VUMO_SB -u VUMO_BIOS_TICKS -u BLASTER \
     VUMO_HEADLESS=1 VUMO_SCRIPT=keys.txt VUMO_CAPTURE="$dir" "$game" >"$dir/out.txt" 2>&1) || status=$?
  if [[ $status -ne 0 || ! -f $dir/$name.png ]]; then
    echo "screenshots: $name: the game ended with $status and no $name.png:" >&2
    cat "$dir/out.txt" >&2
    exit 1
  fi
  cp "$dir/$name.png" "$root/docs/$name.png"
  echo "docs/$name.png"
}

# The main menu, as a new player first sees it.
shoot menus "
500 shot menus.png
600 end"

# From the main menu to a match of two computer players, hard: NEW GAME, each side stepped
# along to COMPUTER - HARD, PLAY.
hard_match="300 tap ENTER
400 tap DOWN
500 tap ENTER
600 tap ENTER
700 tap ENTER
800 tap DOWN
900 tap ENTER
1000 tap ENTER
1100 tap ENTER
1200 tap DOWN
1300 tap DOWN
1400 tap ENTER"

# A while into the match the ball box and the happy house are lit, and what the black hole
# sets free is out on the field.
match_at=162000  # ms into the run of the picture: the happy men hold the left paddle, the multi-ball flies
shoot match "$hard_match
$match_at shot match.png
$((match_at + 100)) end"

# The same two computer players a whole match long: the statistics screen waits for Y or N,
# so a picture well after the match's end catches it.
stats_at=900000
shoot statistics "$hard_match
$stats_at shot statistics.png
$((stats_at + 100)) end"
