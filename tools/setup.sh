#!/usr/bin/env bash
# Installs what building, playing and testing VUMO! needs on a Debian 12 machine, and
# nothing when all of it is there. As root it runs apt-get; otherwise it prints the line.
# The tests drive the real window on a virtual X server: Xvfb, xdotool for the keys, xwd,
# xwininfo and xprop to read back what the server shows, evilwm as a small window manager.
# vde2's switch and wirefilter put delay, jitter and loss between two network namespaces for
# the net game's test (this kernel has no netem).
# The package's checks: dpkg-shlibdeps, lintian, appstreamcli, desktop-file-validate.
# --bench also brings what only the benchmarks use: a PulseAudio server whose null sink is
# a sound device that keeps time (bench/audio_latency.sh).
set -euo pipefail

packages=(cmake make g++ pkg-config libsdl2-dev libpng-dev libgtest-dev libbenchmark-dev libx11-dev libenet-dev vde2
          xvfb xauth xdotool x11-apps x11-utils evilwm
          emscripten nodejs chromium
          dpkg-dev lintian appstream desktop-file-utils)
if [[ "${1:-}" == "--bench" ]]; then
  packages+=(pulseaudio)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

line="apt-get install -y --no-install-recommends ${missing[*]}"
if [[ $(id -u) -ne 0 ]]; then
  echo "VUMO! needs these packages; as root, run:" >&2
  echo "  apt-get update && $line" >&2
  exit 1
fi
echo "setup: installing ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
$line -qq
