#!/usr/bin/env bash
# Installs what is missing, builds the toolkit and runs the structure set example: it builds an
# RT Structure Set through the setters, saves it, loads it back with LumStructureSet and prints
# each ROI with its contours and points. An argument names the file to save (relative to the
# current directory); by default it is structure_set_example.dcm in the build's examples
# directory. The keldata example (<build>/examples/keldata_example [file.dcm]) is built beside
# it. KORVID_BUILD_DIR sets the build directory (default: build/release in the source tree).
set -euo pipefail
here="$PWD"
cd "$(dirname "$0")/.."
bash tools/install_deps.sh
build="${KORVID_BUILD_DIR:-build/release}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVID_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target structure_set_example keldata_example
examples="$(cd "$build/examples" && pwd)"
if [ $# -eq 0 ]; then
  set -- "$examples/structure_set_example.dcm"
fi
cd "$here"
"$examples/structure_set_example" "$@"
