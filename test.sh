#!/usr/bin/env bash
# Builds VUMO! and runs its tests. Under CI (CI=true) warnings are errors.
set -euo pipefail
cd "$(dirname "$0")"
bash tools/setup.sh test
werror=OFF
[[ "${CI:-}" == "true" ]] && werror=ON
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVUMO_WERROR=$werror -DVUMO_TESTS=ON -DVUMO_BENCH=ON >/dev/null
cmake --build build -j"$(nproc)"
ctest --test-dir build --output-on-failure -j"$(nproc)"
