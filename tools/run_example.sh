#!/usr/bin/env bash
# Installs what is missing, builds the toolkit and runs the example (arguments are passed on).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install_deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVID_BUILD_TESTS=OFF >/dev/null
cmake --build build/release
cd build/release/examples
./keldata_example "$@"
