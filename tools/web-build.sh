#!/usr/bin/env bash
# Builds VUMO! for a web browser: build/web/page/ (index.html, vumo.js, vumo.wasm with the
# data files packed in, vumo_audio.js, vumo.css, vumo-icon.png), with Debian's Emscripten. Needs the native build's data tool, which
# it builds first. Its arguments are more of CMake's options (-DVUMO_PAGE_NET=OFF: no net
# play's bar).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh web
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVUMO_TESTS=ON "$@" >/dev/null
cmake --build build -j"$(nproc)" --target vumo_page
echo "The page is in build/web/page/ ($(du -cb build/web/page/* | tail -1 | cut -f1) bytes); tools/web-serve.sh serves it."
