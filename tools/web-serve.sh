#!/usr/bin/env bash
# Builds the page with net play (tools/web-build.sh) and the relay, and serves both on this
# machine only: the page at http://127.0.0.1:8000/ and vumo-relay beside it on port 7452,
# the page's address printed with that relay= so that two tabs (or two browsers here) play
# by a room's code: HOST in one, the code and JOIN in the other. Ctrl+C ends both.
#   tools/web-serve.sh [PORT [RELAY_PORT]]
set -euo pipefail
cd "$(dirname "$0")/.."
port="${1:-8000}"
relay_port="${2:-7452}"
for p in "$port" "$relay_port"; do
  if ! [[ $p =~ ^[0-9]{1,5}$ ]] || ((10#$p < 1 || 10#$p > 65535)); then
    echo "web-serve.sh: a port is a number from 1 to 65535, not \"$p\"" >&2
    exit 2
  fi
done
port=$((10#$port)) relay_port=$((10#$relay_port))
if ((port == relay_port)); then
  echo "web-serve.sh: the page and the relay need two ports, not $port for both" >&2
  exit 2
fi
bash tools/web-build.sh -DVUMO_PAGE_NET=ON
cmake --build build -j4 --target vumo-relay >/dev/null

# The relay's log (a line a room opened and closed) goes to the terminal through a file of
# its own, read until the relay says it listens, or ends because it cannot.
logs=$(mktemp -d "${TMPDIR:-/tmp}/vumo-serve.XXXXXX")
relay_pid="" tail_pid=""
stop() {
  if [[ -n $relay_pid ]]; then kill -TERM "$relay_pid" 2>/dev/null || true; wait "$relay_pid" 2>/dev/null || true; fi
  if [[ -n $tail_pid ]]; then kill "$tail_pid" 2>/dev/null || true; wait "$tail_pid" 2>/dev/null || true; fi
  rm -rf "$logs"
}
trap stop EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
build/relay/vumo-relay --listen 127.0.0.1 --port "$relay_port" 2>"$logs/relay.log" &
relay_pid=$!
tail -n +1 -f --pid="$relay_pid" "$logs/relay.log" >&2 &
tail_pid=$!
for _ in $(seq 100); do
  grep -q 'listening on' "$logs/relay.log" && break
  kill -0 "$relay_pid" 2>/dev/null || { wait "$relay_pid" || true; relay_pid=""; echo "web-serve.sh: the relay did not start (is port $relay_port taken?)" >&2; exit 1; }
  sleep 0.1
done
grep -q 'listening on' "$logs/relay.log" || { echo "web-serve.sh: the relay said nothing within 10 s" >&2; exit 1; }
echo "Play at http://127.0.0.1:${port}/?relay=ws://127.0.0.1:${relay_port}/"
echo "(net play: HOST in one tab, then that room's code and JOIN in another; Ctrl+C ends the page's server and the relay)"
python3 -m http.server --bind 127.0.0.1 --directory build/web/page "$port"
