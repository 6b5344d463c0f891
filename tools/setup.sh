#!/usr/bin/env bash
# Installs what building, playing and testing VUMO! needs on a Debian 12 machine, and
# nothing when all of it is there. As root it runs apt-get; otherwise it prints the line.
# --bench also brings what the benchmarks use (a virtual X server and xdotool).
set -euo pipefail

packages=(cmake make g++ pkg-config libsdl2-dev libpng-dev libgtest-dev libbenchmark-dev)
if [[ "${1:-}" == "--bench" ]]; then
  packages+=(xvfb xauth xdotool)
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
