#!/usr/bin/env bash
# Builds VUMO! and the machine's test picture, makes the data files and starts the game in
# its data folder.
set -euo pipefail
cd "$(dirname "$0")"
bash tools/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target vumo vumo_data vumo_testpicture
cd build/data
exec ../vumo "$@"
