#!/usr/bin/env bash
# Installs what is missing, builds with AddressSanitizer and UndefinedBehaviorSanitizer, runs
# every test, checks that an installed toolkit can be used through find_package, and runs the
# fuzz target for a fixed number of runs over its seed corpus.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install_deps.sh
jobs=$(nproc)
export ASAN_OPTIONS=detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVID_SANITIZE=ON >/dev/null
cmake --build build/test -j "$jobs"
ctest --test-dir build/test --output-on-failure -j "$jobs" --timeout 900

# The installed package: headers, libraries and find_package(korvid).
rm -rf build/install build/consumer
cmake --install build/test --prefix "$PWD/build/install" >/dev/null
cmake -S tests/consumer -B build/consumer -G Ninja -DCMAKE_PREFIX_PATH="$PWD/build/install" \
  -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined" >/dev/null
cmake --build build/consumer
LD_LIBRARY_PATH="$PWD/build/install/lib" build/consumer/consumer

# A short fuzz run (clang's libFuzzer).
if command -v clang++ >/dev/null; then
  cmake -S . -B build/fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DKORVID_BUILD_TESTS=OFF \
    -DKORVID_BUILD_FUZZ=ON >/dev/null
  cmake --build build/fuzz --target fuzz_loadfile
  mkdir -p build/fuzz/corpus
  build/fuzz/fuzz/fuzz_loadfile -runs=20000 -max_len=65536 -seed=1 build/fuzz/corpus fuzz/corpus 2>&1 | tail -n 3
fi
echo "all checks passed"
