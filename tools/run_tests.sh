#!/usr/bin/env bash
# Installs what is missing, builds with AddressSanitizer and UndefinedBehaviorSanitizer, runs
# every test, checks that an installed toolkit can be used, and runs the fuzz targets for a
# fixed number of runs over their seed corpora. The output of the build and of each check goes
# to a log under build/logs; the run ends with one line per check:
#
#   tests: N passed, N failed
#   threads: ...
#   install: ...
#   fuzz: ...
#
# KORVID_JOBS sets the number of parallel build and test jobs (default: every core).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install_deps.sh
jobs="${KORVID_JOBS:-$(nproc)}"
logs="$PWD/build/logs"
mkdir -p "$logs"
export ASAN_OPTIONS=detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

# The sanitizer builds keep line tables only (-g1): their reports name every function, file and
# line, and the full debug information would take about twice the time to compile.
test_flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG")

# Nothing else runs when the build fails: the tests and the install check need it, and the other
# builds would fail on the same code.
echo "== build (AddressSanitizer, UndefinedBehaviorSanitizer)"
started=$SECONDS
if ! { cmake -S . -B build/test -G Ninja "${test_flags[@]}" -DKORVID_SANITIZE=ON >"$logs/build.log" 2>&1 &&
  cmake --build build/test -j "$jobs" >>"$logs/build.log" 2>&1; }; then
  tail -n 20 "$logs/build.log"
  echo
  echo "build: the sanitizer build failed, see $logs/build.log"
  exit 1
fi
build_seconds=$((SECONDS - started))

# Each check below prints nothing but its log's end when it fails, and sets its summary line.
tests_line="" threads_line="" install_line="" fuzz_line=""
failed=0

run_tests() {
  echo "== tests"
  local status=0 started=$SECONDS
  ctest --test-dir build/test --output-on-failure -j "$jobs" --timeout 900 >"$logs/tests.log" 2>&1 || status=$?
  local counts total failures
  counts=$(grep -Eo '[0-9]+ tests? failed out of [0-9]+' "$logs/tests.log" | tail -n 1 || true)
  if [ -z "$counts" ]; then
    tail -n 20 "$logs/tests.log"
    tests_line="tests: ctest did not finish (exit status $status), see $logs/tests.log"
    return 1
  fi
  failures=${counts%% *}
  total=${counts##* }
  tests_line="tests: $((total - failures)) passed, $failures failed (build $build_seconds s, tests $((SECONDS - started)) s)"
  if [ "$status" -ne 0 ] || [ "$failures" -ne 0 ]; then
    sed -n '/The following tests FAILED/,$p' "$logs/tests.log"
    tests_line+=" (output of the failures in $logs/tests.log)"
    return 1
  fi
}

# The thread tests once more under ThreadSanitizer, which does not mix with AddressSanitizer:
# threads that load, read, write and save objects of their own and share loaded values.
run_threads() {
  echo "== threads (ThreadSanitizer)"
  local log="$logs/threads.log" started=$SECONDS
  local tests=(keldata/tests/keldata_test_mapping plexra/tests/plexra_test_threads)
  if ! { cmake -S . -B build/tsan -G Ninja "${test_flags[@]}" -DKORVID_TSAN=ON >"$log" 2>&1 &&
    cmake --build build/tsan -j "$jobs" --target keldata_test_mapping plexra_test_threads >>"$log" 2>&1; }; then
    tail -n 20 "$log"
    threads_line="threads: the ThreadSanitizer build failed, see $log"
    return 1
  fi
  local test
  for test in "${tests[@]}"; do
    if ! (cd build/tsan && TSAN_OPTIONS=halt_on_error=1 "./$test") >>"$log" 2>&1; then
      grep -E 'WARNING: ThreadSanitizer|FAILED|SUMMARY' "$log" | tail -n 15
      threads_line="threads: $(basename "$test") fails under ThreadSanitizer, see $log"
      return 1
    fi
  done
  threads_line="threads: ${#tests[@]} thread test programs pass under ThreadSanitizer ($((SECONDS - started)) s)"
}

# The installed package: a program built with find_package(korvid) and one built with the
# flags pkg-config gives start without LD_LIBRARY_PATH, and log4cplus says nothing to a host
# that has configured nothing. They link with --as-needed (the default of some distributions),
# so that the libraries they do not call themselves are found through the libraries' run path.
check_install() {
  echo "== install check"
  local log="$logs/install.log" prefix="$PWD/build/install" scratch="$PWD/build/consumer" started=$SECONDS
  rm -rf "$prefix" "$scratch"
  : >"$log"
  cmake --install build/test --prefix "$prefix" >>"$log" 2>&1 &&
    cmake -S tests/consumer -B "$scratch" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
      -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined" -DCMAKE_EXE_LINKER_FLAGS="-Wl,--as-needed" >>"$log" 2>&1 &&
    cmake --build "$scratch" >>"$log" 2>&1 || {
    tail -n 20 "$log"
    install_line="install: the installed package does not build a program, see $log"
    return 1
  }
  local pc_flags libdir
  export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
  pc_flags=$(pkg-config --cflags --libs korvid-plexra korvid-kelpix korvid-keldata korvid-utlog korvid-utcore 2>>"$log") &&
    libdir=$(pkg-config --variable=libdir korvid-plexra) &&
    # shellcheck disable=SC2086
    "${CXX:-c++}" -std=c++17 -fsanitize=address,undefined tests/consumer/consumer.cc -o "$scratch/consumer_pc" \
      -Wl,--as-needed $pc_flags -Wl,-rpath,"$libdir" >>"$log" 2>&1 || {
    tail -n 20 "$log"
    install_line="install: pkg-config does not build a program, see $log"
    return 1
  }
  local program
  for program in consumer consumer_pc; do
    if ! env -u LD_LIBRARY_PATH "$scratch/$program" "$scratch/$program.dcm" >>"$log" 2>"$scratch/$program.err"; then
      cat "$scratch/$program.err"
      install_line="install: $program does not run, see $log"
      return 1
    fi
    if [ -s "$scratch/$program.err" ]; then
      cat "$scratch/$program.err"
      install_line="install: $program printed on standard error though it configured no logging"
      return 1
    fi
  done
  install_line="install: programs built with find_package(korvid) and with pkg-config run ($((SECONDS - started)) s)"
}

# A short fuzz run of each target (clang's libFuzzer) from its seed corpus, on a fresh working
# corpus so that each run does the same.
run_fuzz() {
  echo "== fuzz"
  if ! command -v clang++ >/dev/null; then
    fuzz_line="fuzz: skipped, no clang++"
    return 0
  fi
  local log="$logs/fuzz.log" started=$SECONDS
  cmake -S . -B build/fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DKORVID_BUILD_TESTS=OFF \
    -DKORVID_BUILD_FUZZ=ON >"$log" 2>&1 &&
    cmake --build build/fuzz -j "$jobs" --target fuzz_loadfile fuzz_kelpix fuzz_plexra fuzz_objects fuzz_resave >>"$log" 2>&1 || {
    tail -n 20 "$log"
    fuzz_line="fuzz: the fuzz targets do not build, see $log"
    return 1
  }
  local build_seconds=$((SECONDS - started))
  # Scratch files of the targets go to memory when it can hold them.
  local tmp="${TMPDIR:-/tmp}"
  [ -w /dev/shm ] && tmp=/dev/shm
  # Each target: name, runs, longest input, then its corpus directories under fuzz/ (the first
  # names its working corpus). fuzz_resave's longest input holds its seed with a value longer
  # than explicit VR's 2-byte length.
  local target name runs max_len dirs corpora corpus done_runs summary=""
  for target in fuzz_loadfile:20000:65536:corpus fuzz_kelpix:20000:65536:corpus fuzz_plexra:10000:65536:corpus_plexra \
    fuzz_objects:10000:65536:corpus_objects fuzz_resave:100000:81920:corpus_resave,corpus; do
    IFS=: read -r name runs max_len dirs <<<"$target"
    IFS=, read -ra corpora <<<"$dirs"
    corpus=${corpora[0]}
    rm -rf "build/fuzz/$corpus"
    mkdir -p "build/fuzz/$corpus"
    echo "-- $name" >>"$log"
    if ! TMPDIR="$tmp" "build/fuzz/fuzz/$name" -runs="$runs" -max_total_time=60 -max_len="$max_len" -seed=1 \
      -artifact_prefix="build/fuzz/$name-" "build/fuzz/$corpus" "${corpora[@]/#/fuzz/}" >>"$log" 2>&1; then
      grep -E 'ERROR|SUMMARY|artifact|#[0-9]+ +' "$log" | tail -n 15
      # A target that checks what it computed says what is wrong in a line of its own.
      grep -E '^fuzz_[a-z]+: ' "$log" | tail -n 1 || true
      fuzz_line="fuzz: $name found a fault (input saved as build/fuzz/$name-*), see $log"
      return 1
    fi
    done_runs=$(grep -Eo 'Done [0-9]+ runs in [0-9]+ second' "$log" | tail -n 1 | awk '{print $2 " runs in " $5 " s"}')
    summary+="${summary:+, }$name $done_runs"
  done
  fuzz_line="fuzz: $summary, no fault (build $build_seconds s)"
}

run_tests || failed=1
run_threads || failed=1
check_install || failed=1
run_fuzz || failed=1

echo
echo "$tests_line"
echo "$threads_line"
echo "$install_line"
echo "$fuzz_line"
exit "$failed"
