#!/usr/bin/env bash
# Installs what is missing, builds the toolkit and its examples, and runs every example in turn.
#
#   bash tools/run_example.sh          each example builds its sample, writes it into
#                                      <build>/examples/output and reads it back
#   bash tools/run_example.sh FILE     each example reads FILE (it never writes to it); an example
#                                      for another kind of object says so and is skipped
#
# The examples are listed in examples/CMakeLists.txt (korvid_example), and run in that order.
# KORVID_BUILD_DIR sets the build directory (default: build/release in the source tree).
set -euo pipefail
if [ $# -gt 1 ]; then
  echo "usage: bash tools/run_example.sh [file]" >&2
  exit 2
fi
here="$PWD"
cd "$(dirname "$0")/.."
bash tools/install_deps.sh
build="${KORVID_BUILD_DIR:-build/release}"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVID_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target examples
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
