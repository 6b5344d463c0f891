#!/usr/bin/env bash
# Builds the page (tools/web-build.sh) and serves it on this machine only, for play in a
# browser: http://127.0.0.1:8000/ (another port: tools/web-serve.sh 8080). Ctrl+C ends it.
set -euo pipefail
cd "$(dirname "$0")/.."
port="${1:-8000}"
bash tools/web-build.sh
echo "Play at http://127.0.0.1:${port}/"
exec python3 -m http.server --bind 127.0.0.1 --directory build/web/page "$port"
