#!/usr/bin/env bash
# The input delay through the relay beside the direct net game's, from one run on loopback:
# the same game of two people's scripted keys, on the real clock (headless, paced like the
# PC), played twice at once: once directly (ENet, UDP) and once through a vumo-relay on
# loopback by a room code (WebSocket, TCP). The direct game is the floor: prints each
# side's line of figures (the input delay in ms and frames, the waits at the gate over
# 100 ms, the inputs messages a second), the frames the relay adds to the largest input
# delay of either side (asked: at most 1), and whether each pair's recordings are the same.
# Usage: bench/relay_delay.sh [seconds] [build folder]   (defaults: 30, build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-30}
build=$(cd "${2:-$root/build}" && pwd)
name=relay_delay
[[ -x $build/vumo && -x $build/relay/vumo-relay && -d $build/data ]] || { echo "$name: build first (./test.sh)" >&2; exit 2; }

work=$(mktemp -d)
cleanup() {
  for pid in "$work"/*.pid; do [[ -s $pid ]] && kill "$(cat "$pid")" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# A free port on loopback (UDP for the direct game).
free_port() { python3 -c 'import socket; s=socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }

# Two people: the host's player through the menus, then both tap their keys now and then.
ms=$((seconds * 1000))
host_keys=$'40 tap ENTER 20\n80 tap ENTER 20\n' join_keys=""
for ((t = 1000; t < ms; t += 350)); do
  host_keys+="$t tap $([[ $((t / 350 % 3)) == 0 ]] && echo Z || echo A) 80"$'\n'
  join_keys+="$((t + 170)) tap $([[ $((t / 350 % 2)) == 0 ]] && echo UP || echo A) 60"$'\n'
done
host_keys+="$ms end"$'\n' join_keys+="$((ms + 60000)) end"$'\n'

# side <pair> <side> <settings...>: one side of a game, in the background.
side() {
  local pair=$1 who=$2 dir=$work/$1-$2
  shift 2
  mkdir -p "$dir"
  cp "$build"/data/* "$dir/"
  if [[ $who == host ]]; then printf '%s' "$host_keys" >"$dir/keys.txt"; else printf '%s' "$join_keys" >"$dir/keys.txt"; fi
  (cd "$dir" && exec env -u VUMO_REPLAY -u VUMO_CAPTURE VUMO_HEADLESS=1 VUMO_REALTIME=1 VUMO_SCRIPT=keys.txt \
     VUMO_RECORD=net.rec TMPDIR="$dir" "$@" "$build/vumo" >/dev/null 2>err.txt) &
  echo $! >"$work/$pair-$who.pid"
}

"$build/relay/vumo-relay" --port 0 2>"$work/relay.log" &
echo $! >"$work/relay.pid"
for _ in $(seq 100); do grep -q "listening" "$work/relay.log" && break; sleep 0.05; done
relay_port=$(sed -n 's/.* port \([0-9]*\) .*/\1/p' "$work/relay.log" | head -1)
[[ -n $relay_port ]] || { echo "$name: the relay did not start" >&2; exit 1; }

port=$(free_port)
side direct host VUMO_HOST="$port"
side relay host VUMO_HOST=1 VUMO_RELAY="127.0.0.1:$relay_port"
code=""
for _ in $(seq 100); do
  code=$(sed -n 's/^vumo: room code \([A-Z]*\):.*/\1/p' "$work/relay-host/err.txt" 2>/dev/null | head -1)
  [[ -n $code ]] && break
  sleep 0.05
done
[[ -n $code ]] || { echo "$name: the relay's host got no room" >&2; exit 1; }
sleep 0.3
side direct join VUMO_JOIN="127.0.0.1:$port"
side relay join VUMO_JOIN="$code" VUMO_RELAY="127.0.0.1:$relay_port"

echo "$name: the same game of $seconds s twice at once on loopback, directly and through the relay ..."
status=0
declare -A most
for pair in direct relay; do
  for who in host join; do wait "$(cat "$work/$pair-$who.pid")" || echo "$name: $pair, $who: exit status $?"; done
  most[$pair]=0
  for who in host join; do
    line=$(grep -h "vumo: net game:" "$work/$pair-$who/err.txt" | sed 's/^vumo: net game: //' || true)
    printf '%s: %-6s %s: %s\n' "$name" "$pair," "$who" "${line:-no figures}"
    frames=$(sed -n 's/.*ms (\([0-9]*\) to \([0-9]*\) frames).*/\2/p' <<<"$line")
    [[ -n $frames && $frames -gt ${most[$pair]} ]] && most[$pair]=$frames
  done
  if cmp -s "$work/$pair-host/net.rec" "$work/$pair-join/net.rec"; then
    echo "$name: $pair: the two recordings are the same ($(wc -l <"$work/$pair-host/net.rec") lines)"
  else
    echo "$name: $pair: the two recordings differ"
    status=1
  fi
done
echo "$name: the largest input delay: direct ${most[direct]} frames, through the relay ${most[relay]} frames:" \
  "the relay adds $((most[relay] - most[direct])) (asked: at most 1)"
exit $status
