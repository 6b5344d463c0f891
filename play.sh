#!/usr/bin/env bash
# Builds VUMO!, makes its data files and starts it in its data folder.
set -euo pipefail
cd "$(dirname "$0")"
bash tools/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target vumo vumo_data
cd build/data
exec ../vumo "$@"
