#!/usr/bin/env bash
# Installs what is missing, builds the toolkit and its examples, and runs every example in turn.
#
#   bash tools/run_example.sh          each example builds its sample, writes it into
#                                      <build>/examples/output and reads it back
#   bash tools/run_example.sh FILE     each example reads FILE (it never writes to it); an example
#                                      for another kind of object says so and is skipped
#
# The examples are listed in examples/CMakeLists.txt (korvid_example), and run in that order.
# KORVID_BUILD_DIR sets the build directory (default: build/release in the source tree),
# KORVID_JOBS the number of parallel build jobs (default: every core). The build's output goes to
# <build>/logs/examples-build.log; it is shown only when the build fails.
set -euo pipefail
if [ $# -gt 1 ]; then
  echo "usage: bash tools/run_example.sh [file]" >&2
  exit 2
fi
here="$PWD"
cd "$(dirname "$0")/.."
# What building and running the examples needs: the compiler and build tools, Python for the
# class generator, and the libraries the toolkit links.
bash tools/install_deps.sh cmake ninja-build g++ python3 liblog4cplus-dev zlib1g-dev
build="${KORVID_BUILD_DIR:-build/release}"
jobs="${KORVID_JOBS:-$(nproc)}"
mkdir -p "$build/logs"
log="$(cd "$build/logs" && pwd)/examples-build.log"
echo "building the examples in $build (output in $log)"
if ! { cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVID_BUILD_TESTS=OFF >"$log" 2>&1 &&
  cmake --build "$build" -j "$jobs" --target examples >>"$log" 2>&1; }; then
  tail -n 40 "$log" >&2
  echo "the build failed: see $log" >&2
  exit 1
fi
examples="$(cd "$build/examples" && pwd)"
cd "$here"

failed=0
while read -r name; do
  [ -n "$name" ] || continue
  echo
  echo "== $name${1:+ $1}"
  status=0
  "$examples/$name" "$@" || status=$?
  # 3: the file holds another kind of object than the example reads.
  if [ "$status" -ne 0 ] && [ "$status" -ne 3 ]; then
    echo "$name failed (exit status $status)" >&2
    failed=1
  fi
done <"$examples/examples.list"
exit "$failed"
