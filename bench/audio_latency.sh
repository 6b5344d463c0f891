#!/usr/bin/env bash
# The sound's way from a DAC write to its sample handed to the device (bench_audio_latency)
# on a device that keeps time: a private sound server's null sink, which plays at 48 kHz on
# the host's clock and needs no sound card; halfway, what the server holds of the stream. Several builds of the benchmark may be given, to
# be measured one after the other in the same run (a reference build first, say); then the
# same on SDL's dummy driver, which drifts, for comparison.
# Usage: bench/audio_latency.sh [seconds] [bench_audio_latency ...]
#        (defaults: 30, build/bench/bench_audio_latency)
# Env: BUILD_BESIDE=jobs builds the project's last commit with that many jobs, again and
# again, beside the measurements (a machine busy with a parallel build).
# Needs pulseaudio (apt-get install --no-install-recommends pulseaudio).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-30}
shift || true
benches=("$@")
[[ ${#benches[@]} -gt 0 ]] || benches=("$root/build/bench/bench_audio_latency")
for i in "${!benches[@]}"; do
  [[ -x "${benches[$i]}" ]] || { echo "audio_latency: no benchmark at ${benches[$i]} (build it first)" >&2; exit 2; }
  benches[$i]=$(realpath "${benches[$i]}")
done
command -v pulseaudio >/dev/null || { echo "audio_latency: pulseaudio is missing (apt-get install pulseaudio)" >&2; exit 2; }

tmp=$(mktemp -d)
pa_pid=""
build_pid=""
cleanup() {
  [[ -n "$pa_pid" ]] && kill "$pa_pid" 2>/dev/null
  [[ -n "$build_pid" ]] && kill -- -"$build_pid" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT

if [[ -n "${BUILD_BESIDE:-}" ]]; then
  [[ $BUILD_BESIDE =~ ^[1-9][0-9]*$ ]] || { echo "audio_latency: BUILD_BESIDE takes a number of jobs" >&2; exit 2; }
  mkdir -p "$tmp/beside/src"
  git -C "$root" archive HEAD | tar -x -C "$tmp/beside/src"
  set -m
  (while :; do
     rm -rf "$tmp/beside/build"
     cmake -S "$tmp/beside/src" -B "$tmp/beside/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null 2>&1
     cmake --build "$tmp/beside/build" -j"$BUILD_BESIDE" >/dev/null 2>&1
   done) &
  build_pid=$!
  set +m
  echo "== a build of the last commit with $BUILD_BESIDE jobs runs beside the measurements"
  sleep 5
fi

# The server, on a socket of its own, in a folder of its own: nothing of the user's is used.
mkdir -p "$tmp/run" "$tmp/state"
env HOME="$tmp" PULSE_RUNTIME_PATH="$tmp/run" PULSE_STATE_PATH="$tmp/state" \
  pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --realtime=no --high-priority=no \
  -L "module-null-sink sink_name=bench rate=48000" \
  -L "module-native-protocol-unix auth-anonymous=1 socket=$tmp/run/native" >"$tmp/pa.log" 2>&1 &
pa_pid=$!
for _ in $(seq 100); do [[ -S "$tmp/run/native" ]] && break; sleep 0.05; done
[[ -S "$tmp/run/native" ]] || { echo "audio_latency: the sound server did not start:" >&2; cat "$tmp/pa.log" >&2; exit 1; }

for b in "${benches[@]}"; do
  echo "== $b, the sound server's null sink"
  (cd "$tmp" && env PULSE_SERVER="unix:$tmp/run/native" SDL_AUDIODRIVER=pulseaudio "$b" "$seconds" 2>&1 |
     grep -v '^vumo: \(video\|window\)') &
  run_pid=$!
  # Halfway, what the server holds of the stream before it plays it (the device's own delay,
  # after the buffer handed over), as the server reports it.
  sleep "$(awk -v s="$seconds" 'BEGIN { print s / 2 }')"
  env PULSE_SERVER="unix:$tmp/run/native" pactl list sink-inputs 2>/dev/null |
    awk '/Buffer Latency|Sink Latency/ { sub(/^[ \t]*/, ""); printf "  the server, halfway: %s\n", $0 }'
  wait "$run_pid"
done
for b in "${benches[@]}"; do
  echo "== $b, SDL's dummy driver"
  (cd "$tmp" && env SDL_AUDIODRIVER=dummy "$b" "$seconds" 2>&1 | grep -v '^vumo: \(video\|window\)')
done
