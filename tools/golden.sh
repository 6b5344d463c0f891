#!/usr/bin/env bash
# The golden table's keeper (tests/golden): re-approves its hashes on purpose, and records
# an entry's key script into its recording.
#
#   tools/golden.sh --approve          replay every entry, write the hashes measured into
#                                      tests/golden/table.txt, and show which moved
#   tools/golden.sh --record NAME [MS] play tests/golden/NAME.keys headless into NAME.rec (on
#                                      the BIOS clock of the NAME.rec there, else 1000000);
#                                      an entry new to the table gets a row every MS (1000)
#                                      up to the run's end, hashed by the next --approve
#
# BUILD=<dir> names the build folder (build by default); it is brought up to date first.
# Depends on: cmake and ctest, git (for the diff), the game's build. Owns: no globals.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$root/build}
golden=$root/tests/golden
table=$golden/table.txt
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

usage() {
  sed -n '5,10p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
}

bring_up_to_date() {
  cmake --build "$build" -j6 --target vumo vumo_tests vumo_test_data >/dev/null
}

approve() {
  bring_up_to_date
  local out=$scratch
  # The entries that fail are the point: their rows as measured are what we take.
  VUMO_GOLDEN_OUT=$out ctest --test-dir "$build" -R '^Table/Golden\.' -j6 >/dev/null 2>&1 || true
  local missing=0 name
  for name in $(awk '!/^#/ && NF { print $1 }' "$table" | uniq); do
    if [ ! -s "$out/$name.rows" ]; then
      echo "golden: $name did not replay to its end (re-record it: tools/golden.sh --record $name)" >&2
      missing=1
    fi
  done
  [ "$missing" = 0 ] || exit 1
  local next
  next=$(mktemp "$golden/.table.XXXXXX")
  {
    grep '^#' "$table"
    for name in $(awk '!/^#/ && NF { print $1 }' "$table" | uniq); do cat "$out/$name.rows"; done
  } >"$next"
  mv "$next" "$table"
  if git -C "$root" diff --quiet -- "$table"; then
    echo "golden: nothing moved"
  else
    git -C "$root" --no-pager diff --stat -- "$table"
    git -C "$root" --no-pager diff -U0 -- "$table" | grep '^[-+][a-z]' || true
  fi
}

record() {
  local name=$1 step=${2:-1000}
  [[ "$name" =~ ^[a-z0-9-]+$ ]] || { echo "golden: an entry's name is lower-case letters, digits and -" >&2; exit 2; }
  [ -f "$golden/$name.keys" ] || { echo "golden: no key script $golden/$name.keys" >&2; exit 2; }
  bring_up_to_date
  local ticks=1000000
  [ -f "$golden/$name.rec" ] && ticks=$(awk '$1 == "bios-ticks" { print $2 }' "$golden/$name.rec")
  local dir=$scratch
  cp "$build"/tests/data/* "$dir"/  # the shipped settings, never the player's build/data
  (cd "$dir" && VUMO_HEADLESS=1 VUMO_BIOS_TICKS=$ticks VUMO_SCRIPT="$golden/$name.keys" VUMO_RECORD=run.rec \
    "$build/vumo" >/dev/null)
  tail -n 1 "$dir/run.rec" | grep -q ' end$' || { echo "golden: the run of $name.keys did not end by itself" >&2; exit 1; }
  mv "$dir/run.rec" "$golden/$name.rec"
  local end_ms
  end_ms=$(tail -n 1 "$golden/$name.rec" | awk '{ printf "%d", $2 * 1000 / 1193181 }')
  echo "golden: $name.rec, $(wc -l <"$golden/$name.rec") lines, ends at $end_ms ms"
  if ! awk -v n="$name" '$1 == n { found = 1 } END { exit !found }' "$table"; then
    { for ((t = step; t < end_ms; t += step)); do echo "$name $t - -"; done; echo "$name end - -"; } >>"$table"
    echo "golden: $name added to the table, a row every $step ms; tools/golden.sh --approve hashes them"
  fi
}

case "${1:-}" in
  --approve) [ $# = 1 ] || usage; approve ;;
  --record) [ $# = 2 ] || [ $# = 3 ] || usage; record "$2" "${3:-}" ;;
  *) usage ;;
esac
