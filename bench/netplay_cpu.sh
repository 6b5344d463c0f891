#!/usr/bin/env bash
# What a net game costs beside a local one, in the same run: the same scripted match on the
# real clock, headless, once alone (the reference) and once as a net game of two processes on
# loopback; the CPU time (user + system) and the peak memory of each, and their ratios to
# the local game's (the floor). No delay, jitter or loss here (the NetPlay tests and
# bench/netplay_link.sh have them); the figures each side reports (the input
# delay, the waits at the gate, the inputs messages a second) are printed too.
# Usage: bench/netplay_cpu.sh [seconds] [build folder] [rounds]   (defaults: 20, build, 3)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-20}
build=$(cd "${2:-$root/build}" && pwd)
rounds=${3:-3}
[[ -x $build/vumo && -d $build/data ]] || { echo "netplay_cpu: build first (./test.sh or ./play.sh)" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/host" "$work/join"
cp "$build"/data/* "$work/host/"
cp "$build"/data/* "$work/join/"
# Both players computers (the settings file's record), a match from the menus, keys now and then.
printf '\001\001\000\000\002\000\000\000\001\000\000\000\040\002\000\000\000\000\000\000' >"$work/host/vumo!.cfg"
{
  echo "40 tap ENTER 20"
  echo "80 tap ENTER 20"
  for ((t = 1000; t < seconds * 1000; t += 700)); do echo "$t tap A 100"; done
  echo "$((seconds * 1000)) end"
} >"$work/host/keys.txt"
echo "$((seconds * 1000 + 60000)) end" >"$work/join/keys.txt"
port=$((20000 + RANDOM % 20000))

measure() {  # measure <dir> <out> [settings...]: "user+system-seconds peak-kB" into out
  local dir=$1 out=$2
  shift 2
  (cd "$dir" && env -u VUMO_REPLAY -u VUMO_CAPTURE VUMO_HEADLESS=1 VUMO_REALTIME=1 VUMO_SCRIPT=keys.txt "$@" \
     /usr/bin/time -f '%U %S %M' -o "$out" "$build/vumo" >/dev/null 2>"$out.err")
}
# Rounds of the floor and the net game one after the other, so that both see the machine's
# load alike; the medians are compared.
for ((r = 1; r <= rounds; ++r)); do
  measure "$work/host" "$work/local.$r" VUMO_RECORD=local.rec
  measure "$work/host" "$work/host.$r" VUMO_RECORD=net.rec VUMO_HOST=$port &
  sleep 0.3
  measure "$work/join" "$work/join.$r" VUMO_RECORD=net.rec VUMO_JOIN=127.0.0.1:$port
  wait
  cmp -s "$work/host/net.rec" "$work/join/net.rec" || echo "netplay_cpu: round $r: the two recordings differ" >&2
done
median() {  # median <file>...: of the CPU seconds and of the kB in them, "seconds kB (seconds, ...)"
  local cpu kb all
  cpu=$(awk '{ printf "%.3f\n", $1 + $2 }' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
  kb=$(awk '{ print $3 }' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
  all=$(awk '{ printf "%s%.2f", (NR > 1 ? ", " : ""), $1 + $2 }' "$@")
  echo "$cpu $kb ($all)"
}
each() { for ((r = 1; r <= rounds; ++r)); do echo "$work/$1.$r"; done; }
read -r fc fk fall < <(median $(each local))
read -r hc hk hall < <(median $(each host))
read -r jc jk jall < <(median $(each join))
awk -v s="$seconds" -v r="$rounds" -v fc="$fc" -v fk="$fk" -v fall="$fall" -v hc="$hc" -v hk="$hk" -v hall="$hall" \
    -v jc="$jc" -v jk="$jk" -v jall="$jall" 'BEGIN {
  printf "netplay_cpu: floor: the local game, median of %d, %.2f s of CPU for %d s %s, %d kB at most\n", r, fc, s, fall, fk
  printf "netplay_cpu: the host:   %.2f s of CPU %s, %.2f x the floor; %d kB, %+d kB\n", hc, hall, hc / fc, hk, hk - fk
  printf "netplay_cpu: the joiner: %.2f s of CPU %s, %.2f x the floor; %d kB, %+d kB\n", jc, jall, jc / fc, jk, jk - fk
}'
grep -h "vumo: net game:" "$work/host.$rounds.err" "$work/join.$rounds.err" | sed 's/^vumo: net game: /netplay_cpu: /' || true
