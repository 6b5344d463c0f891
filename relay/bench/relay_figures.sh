#!/usr/bin/env bash
# The relay's figures, each beside its floor from the same run (relay/bench/relay_load.cpp
# does the measuring; this runs it and puts the lines side by side):
#   one room at the game's rate: the relay's CPU (asked: at most 1% of a core) beside an
#     echoing server's for the same messages (the library's and the kernel's own cost)
#   100 rooms open and playing: the relay's memory (asked: at most 10 MB) beside the idle
#     relay's
#   1,000 rooms, two peers each at the game's rate: one relay, and four relays of one
#     service side by side; CPU and memory per room, and the round trip through the relays
#     beside the direct round trip (each side to one of four echoing servers) at the same
#     load, and idle
# Usage: relay/bench/relay_figures.sh [seconds] [build folder]   (defaults: 10, build)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
seconds=${1:-10}
build=$(cd "${2:-$root/build}" && pwd)
load=$build/relay/relay_load
[[ -x $load ]] || { echo "relay_figures: build first (cmake --build build --target relay_load)" >&2; exit 2; }
rate=50  # messages a second each way per peer, as the game sends them through the relay

run() { "$load" "$@" || { echo "relay_figures: relay_load $* failed" >&2; exit 1; }; }
field() { sed -n "s/.* $1=\([^ ]*\).*/\1/p" <<<"$2"; }

idle=$(run idle "$seconds")
direct1=$(run direct 1 $rate "$seconds")
relay1=$(run relay 1 $rate "$seconds")
relay100=$(run relay 100 $rate "$seconds")
direct1000=$(run direct 1000 $rate "$seconds" 8 4)
relay1000=$(run relay 1000 $rate "$seconds" 8 1)
relay1000x4=$(run relay 1000 $rate "$seconds" 8 4)
printf '%s\n' "$idle" "$direct1" "$relay1" "$relay100" "$direct1000" "$relay1000" "$relay1000x4"
echo

awk -v rate=$rate \
    -v idle_cpu="$(field cpu_core_percent "$idle")" -v idle_rss="$(field rss_kb "$idle")" \
    -v d1_cpu="$(field cpu_core_percent "$direct1")" -v d1_rtt="$(field rtt_p50_us "$direct1")" \
    -v r1_cpu="$(field cpu_core_percent "$relay1")" -v r1_rtt="$(field rtt_p50_us "$relay1")" \
    -v r1_rtt99="$(field rtt_p99_us "$relay1")" \
    -v r100_cpu="$(field cpu_core_percent "$relay100")" -v r100_rss="$(field rss_kb "$relay100")" \
    -v r100_hwm="$(field hwm_kb "$relay100")" \
    -v d1k_cpu="$(field cpu_core_percent "$direct1000")" -v d1k_rtt="$(field rtt_p50_us "$direct1000")" \
    -v d1k_rtt99="$(field rtt_p99_us "$direct1000")" \
    -v r1k_cpu="$(field cpu_core_percent "$relay1000")" -v r1k_rss="$(field rss_kb "$relay1000")" \
    -v r1k_rtt="$(field rtt_p50_us "$relay1000")" -v r1k_rtt99="$(field rtt_p99_us "$relay1000")" \
    -v r4_cpu="$(field cpu_core_percent "$relay1000x4")" -v r4_rss="$(field rss_kb "$relay1000x4")" \
    -v r4_before="$(field rss_before_kb "$relay1000x4")" \
    -v r4_rtt="$(field rtt_p50_us "$relay1000x4")" -v r4_rtt99="$(field rtt_p99_us "$relay1000x4")" '
  function ratio(a, b) { return b > 0 ? sprintf("%.2f x", a / b) : "-" }
  BEGIN {
    printf "one room, %d messages/s each way per peer:\n", rate
    printf "  relay CPU %.2f%% of a core (asked: at most 1%%); the echo floor %.2f%% (%s); idle relay %.3f%%\n", r1_cpu, d1_cpu, ratio(r1_cpu, d1_cpu), idle_cpu
    printf "  round trip %d us median, %d us p99; direct %d us: the relay adds %d us (%s)\n", r1_rtt, r1_rtt99, d1_rtt, r1_rtt - d1_rtt, ratio(r1_rtt, d1_rtt)
    printf "100 rooms open and playing:\n"
    printf "  relay memory %d kB resident (peak %d kB; asked: at most 10240 kB); idle relay %d kB: %.1f kB a room\n", r100_rss, r100_hwm, idle_rss, (r100_rss - idle_rss) / 100
    printf "  relay CPU %.1f%% of a core, %.3f%% a room\n", r100_cpu, r100_cpu / 100
    printf "1,000 rooms, two peers each, %d messages/s each way per peer:\n", rate
    printf "  one relay: CPU %.1f%% of a core (%.3f%% a room), memory %d kB (%.1f kB a room), round trip %d us median, %d us p99\n", r1k_cpu, r1k_cpu / 1000, r1k_rss, (r1k_rss - idle_rss) / 1000, r1k_rtt, r1k_rtt99
    printf "  four relays of one service: CPU %.1f%% of a core in all (%.3f%% a room), memory %d kB (%.1f kB a room), round trip %d us median, %d us p99\n", r4_cpu, r4_cpu / 1000, r4_rss, (r4_rss - r4_before) / 1000, r4_rtt, r4_rtt99
    printf "  direct at the same load (four echoing servers): CPU %.1f%% in all, round trip %d us median, %d us p99\n", d1k_cpu, d1k_rtt, d1k_rtt99
    printf "  the relay adds (four relays, median) %d us beside the direct round trip at that load, %d us beside the idle direct one\n", r4_rtt - d1k_rtt, r4_rtt - d1_rtt
  }'
