#!/usr/bin/env bash
# Builds VUMO! and the machine's test picture, makes the data files and starts the game in
# its data folder. It installs and builds only what playing needs: a build folder it makes
# leaves the tests and the benchmarks out (./test.sh turns them on in the same folder).
set -euo pipefail
cd "$(dirname "$0")"
bash tools/setup.sh play
options=()
[[ -f build/CMakeCache.txt ]] || options=(-DVUMO_TESTS=OFF -DVUMO_BENCH=OFF)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo "${options[@]}" >/dev/null
cmake --build build -j"$(nproc)" --target vumo vumo_data vumo_testpicture
cd build/data
exec ../vumo "$@"
