#!/usr/bin/env bash
# Installs what VUMO! needs on a Debian 12 machine, and nothing when all of it is there. As
# root it runs apt-get; otherwise it prints the line.
#   tools/setup.sh play     building and playing the game (./play.sh): the compiler, CMake,
#                           SDL2, libpng, ENet (net play) and libwebsockets (the relay)
#   tools/setup.sh web      that, and Debian's Emscripten, Node.js and Chromium for the web
#                           page and its tests (tools/web-build.sh, tools/web-serve.sh)
#   tools/setup.sh [test]   everything the tests use (./test.sh, .ci/run): the web page's
#                           tools, GoogleTest and Google Benchmark, and for the real window
#                           on a virtual X server Xvfb, xdotool for the keys, xwd, xwininfo
#                           and xprop to read back what the server shows, evilwm as a small
#                           window manager, the package's checks (dpkg-shlibdeps,
#                           lintian, appstreamcli, desktop-file-validate), and vde2's switch
#                           and wirefilter, a slow and lossy link between two network
#                           namespaces for the net game (this kernel has no netem)
#   --bench (after any)     also what only the benchmarks use: a PulseAudio server whose null
#                           sink is a sound device that keeps time (bench/audio_latency.sh)
set -euo pipefail

mode=test
bench=false
for arg in "$@"; do
  case $arg in
    play | web | test) mode=$arg ;;
    --bench) bench=true ;;
    *) echo "usage: tools/setup.sh [play|web|test] [--bench]" >&2; exit 2 ;;
  esac
done

play=(cmake make g++ pkg-config libsdl2-dev libpng-dev libenet-dev libwebsockets-dev)
web=(libgtest-dev emscripten nodejs chromium)
test=(libbenchmark-dev libx11-dev xvfb xauth xdotool x11-apps x11-utils evilwm
      dpkg-dev lintian appstream desktop-file-utils vde2)
packages=("${play[@]}")
[[ $mode != play ]] && packages+=("${web[@]}")
[[ $mode == test ]] && packages+=("${test[@]}")
$bench && packages+=(pulseaudio)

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
