#!/usr/bin/env bash
# Builds VUMO! for a web browser: build/web/page/ (index.html, vumo.js and vumo.wasm, the
# data files packed in), with Debian's Emscripten. Needs the native build's data tool, which
# it builds first.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh web
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVUMO_TESTS=ON >/dev/null
cmake --build build -j"$(nproc)" --target vumo_page
echo "The page is in build/web/page/ ($(du -cb build/web/page/* | tail -1 | cut -f1) bytes); tools/web-serve.sh serves it."
