#!/usr/bin/env bash
# What a net game costs beside a local one, in the same run: the same scripted match on the
# real clock, headless, once alone (the reference) and once as a net game of two processes on
# loopback; the CPU time (user + system) and the peak memory of each, and their ratios to
# the local game's (the floor). No delay, jitter or loss here (the NetPlay tests and
# bench/netplay_link.sh have them); the figures each side reports (the input
# delay, the waits at the gate, the inputs messages a second) are printed too.
# Usage: bench/netplay_cpu.sh [seconds] [build folder]   (defaults: 20, build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-20}
build=$(cd "${2:-$root/build}" && pwd)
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
measure "$work/host" "$work/local" VUMO_RECORD=local.rec
measure "$work/host" "$work/host.time" VUMO_RECORD=net.rec VUMO_HOST=$port &
sleep 0.3
measure "$work/join" "$work/join.time" VUMO_RECORD=net.rec VUMO_JOIN=127.0.0.1:$port
wait
cmp -s "$work/host/net.rec" "$work/join/net.rec" || echo "netplay_cpu: the two recordings differ" >&2
awk -v s="$seconds" '
  FNR == 1 { ++f; cpu[f] = $1 + $2; kb[f] = $3 }
  END {
    printf "netplay_cpu: floor: the local game, %.2f s of CPU for %d s, %d kB at most\n", cpu[1], s, kb[1]
    printf "netplay_cpu: the host:   %.2f s of CPU, %.2f x the floor; %d kB, %+d kB\n", cpu[2], cpu[2] / cpu[1], kb[2], kb[2] - kb[1]
    printf "netplay_cpu: the joiner: %.2f s of CPU, %.2f x the floor; %d kB, %+d kB\n", cpu[3], cpu[3] / cpu[1], kb[3], kb[3] - kb[1]
  }' "$work/local" "$work/host.time" "$work/join.time"
grep -h "vumo: net game:" "$work/host.time.err" "$work/join.time.err" | sed 's/^vumo: net game: /netplay_cpu: /' || true
