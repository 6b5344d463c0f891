#!/usr/bin/env bash
# Two long net games over a slow, lossy link, side by side: a match of two computers and a
# match of two people's scripted keys, each as two processes of the game on the real clock
# (headless, paced like the PC) in network namespaces of their own, joined by VDE switches
# and vde-wirefilter with a delay and jitter each way and a share of the frames lost each
# way (this kernel has no netem). Prints for each side its line of figures (checks of the
# state alike, the input delay, the waits at the gate over 100 ms and the longest, the
# inputs messages a second), whether it went out of step, and whether the two recordings
# are the same. Needs root, ip, vde_switch and wirefilter (tools/setup.sh test).
# Usage: bench/netplay_link.sh [seconds] [delay+jitter ms] [loss %] [build folder]
#        (defaults: 600, 50+20, 2, build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-600}
delay=${2:-50+20}
loss=${3:-2}
build=$(cd "${4:-$root/build}" && pwd)
name=netplay_link
[[ -x $build/vumo && -d $build/data ]] || { echo "$name: build first (./test.sh or ./play.sh)" >&2; exit 2; }
for tool in ip vde_switch wirefilter; do
  command -v "$tool" >/dev/null || { echo "$name: $tool is missing (tools/setup.sh test)" >&2; exit 2; }
done
[[ $(id -u) == 0 ]] || { echo "$name: network namespaces need root" >&2; exit 2; }

work=$(mktemp -d)
tag=$$
made=()
cleanup() {
  for pid in "$work"/*.pid; do [[ -s $pid ]] && kill "$(cat "$pid")" 2>/dev/null; done
  for n in "${made[@]}"; do ip netns delete "$n" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# link <pair> <net>: two namespaces, <pair>-host at 10.<net>.0.1 and <pair>-join at .2,
# each with a tap on a switch of its own, the switches joined through the filter.
link() {
  local pair=$1 net=$2 i side
  for i in 0 1; do
    side=$([[ $i == 0 ]] && echo host || echo join)
    local ns=vumo-$tag-$pair-$side sock=$work/$pair-switch$i
    ip netns add "$ns"
    made+=("$ns")
    ip netns exec "$ns" ip tuntap add vumo0 mode tap
    ip netns exec "$ns" ip addr add "10.$net.0.$((i + 1))/24" dev vumo0
    ip netns exec "$ns" ip link set vumo0 up
    ip netns exec "$ns" ip link set lo up
    ip netns exec "$ns" vde_switch --daemon --hub --tap vumo0 --sock "$sock" --pidfile "$sock.pid"
  done
  (sleep $((seconds + 120)) | wirefilter -v "$work/$pair-switch0:$work/$pair-switch1" -d "$delay" -l "$loss" \
     >"$work/$pair-wirefilter.log" 2>&1) &
  echo $! >"$work/$pair-filter.pid"
}

# play <pair> <net> <host script> <join script>: the two sides of one game, in the background.
play() {
  local pair=$1 net=$2 side dir
  for side in host join; do
    dir=$work/$pair-$side
    mkdir -p "$dir"
    cp "$build"/data/* "$dir/"
  done
  printf '%s' "$3" >"$work/$pair-host/keys.txt"
  printf '%s' "$4" >"$work/$pair-join/keys.txt"
  if [[ $pair == computers ]]; then
    printf '\001\001\000\000\002\000\000\000\001\000\000\000\040\002\000\000\000\000\000\000' >"$work/$pair-host/vumo!.cfg"
  fi
  for side in host join; do
    dir=$work/$pair-$side
    local where=(VUMO_HOST=7451)
    [[ $side == join ]] && where=(VUMO_JOIN="10.$net.0.1" TMPDIR="$dir")
    (cd "$dir" && exec ip netns exec "vumo-$tag-$pair-$side" env -u VUMO_REPLAY -u VUMO_CAPTURE VUMO_HEADLESS=1 \
       VUMO_REALTIME=1 VUMO_SCRIPT=keys.txt VUMO_RECORD=net.rec "${where[@]}" "$build/vumo" >/dev/null 2>err.txt) &
    echo $! >"$work/$pair-$side.game"
    if [[ $side == host ]]; then sleep 0.5; fi
  done
}

link computers 78
link keys 79
ms=$((seconds * 1000))
# The host takes both into a match of two computers and ends the game after it.
play computers 78 "40 tap ENTER 20
80 tap ENTER 20
$ms end
" "$((ms + 60000)) end
"
# Two people: the host's player through the menus, then both tap their keys now and then.
host_keys="40 tap ENTER 20
80 tap ENTER 20
" join_keys=""
for ((t = 1000; t < ms; t += 350)); do
  host_keys+="$t tap $([[ $((t / 350 % 3)) == 0 ]] && echo Z || echo A) 80"$'\n'
  join_keys+="$((t + 170)) tap $([[ $((t / 350 % 2)) == 0 ]] && echo UP || echo A) 60"$'\n'
done
play keys 79 "$host_keys$ms end
" "$join_keys$((ms + 60000)) end
"
echo "$name: two games of $seconds s, $delay ms each way, $loss% lost each way ..."
status=0
for pair in computers keys; do
  for side in host join; do wait "$(cat "$work/$pair-$side.game")" || echo "$name: $pair, $side: exit status $?"; done
  for side in host join; do
    line=$(grep -h "vumo: net game:" "$work/$pair-$side/err.txt" | sed 's/^vumo: net game: //' || true)
    echo "$name: $pair, $side: ${line:-no figures}"
    grep -h "out of step\|lost\|sent nothing" "$work/$pair-$side/err.txt" | sed "s/^/$name: $pair, $side: /" || true
  done
  if cmp -s "$work/$pair-host/net.rec" "$work/$pair-join/net.rec"; then
    echo "$name: $pair: the two recordings are the same ($(wc -l <"$work/$pair-host/net.rec") lines)"
  else
    echo "$name: $pair: the two recordings differ"
    status=1
  fi
done
exit $status
