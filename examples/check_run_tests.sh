#!/usr/bin/env bash
# Checks the build step of tools/run_tests.sh, run from a copy of tools/ with stand-ins for cmake,
# ctest and dpkg-query on PATH (nothing is built, installed or tested):
# - the sanitizer build's output goes to build/logs/build.log, not the terminal;
# - a failed build shows the log's end, names the log, runs no test and fails the script.
# The checks after the tests fail at once on the stand-in cmake; only the tests' line is read.
#
#   check_run_tests.sh <source dir>
set -euo pipefail
source_dir=$1
source "$(dirname "$0")/checklib.sh"

mkdir "$scratch/bin"
cat >"$scratch/bin/dpkg-query" <<'EOF'
#!/usr/bin/env bash
echo "install ok installed"
EOF
# cmake: the sanitizer build prints many lines and fails when STUB_BUILD_FAILS is set; its
# configure succeeds; every other call (the other builds, the install) fails.
cat >"$scratch/bin/cmake" <<'EOF'
#!/usr/bin/env bash
case "$*" in
  "-S . -B build/test "*) exit 0 ;;
  "--build build/test "*)
    for i in $(seq 1 300); do echo "[$i/300] Building CXX object stub$i.o"; done
    [ -z "${STUB_BUILD_FAILS:-}" ] || { echo "stub: compile error"; exit 1; }
    exit 0 ;;
esac
echo "stub: not built"
exit 1
EOF
cat >"$scratch/bin/ctest" <<'EOF'
#!/usr/bin/env bash
echo ran >"$STUB_LOG/ctest"
echo "100% tests passed, 0 tests failed out of 3"
EOF
chmod +x "$scratch/bin/"*

run() { # run <name> [VAR=value...]: runs a copy of the script into $scratch/<name>.{out,err}, gives its status
  local name=$1
  shift
  mkdir -p "$scratch/$name/tools" "$scratch/$name.stub"
  cp "$source_dir/tools/run_tests.sh" "$source_dir/tools/install_deps.sh" "$scratch/$name/tools/"
  local status=0
  env PATH="$scratch/bin:$PATH" STUB_LOG="$scratch/$name.stub" KORVID_JOBS=2 "$@" \
    bash "$scratch/$name/tools/run_tests.sh" >"$scratch/$name.out" 2>"$scratch/$name.err" || status=$?
  return "$status"
}

run good || true
! grep -q 'Building CXX' "$scratch/good.out" "$scratch/good.err" || fail "the build's output reaches the terminal"
grep -q 'Building CXX object stub300.o' "$scratch/good/build/logs/build.log" || fail "the build's output is not in its log"
grep -qE '^tests: 3 passed, 0 failed \(build [0-9]+ s, tests [0-9]+ s\)$' "$scratch/good.out" ||
  fail "no tests line after a good build: $(cat "$scratch/good.out" "$scratch/good.err")"

status=0
run failing STUB_BUILD_FAILS=1 || status=$?
[ "$status" -ne 0 ] || fail "run_tests.sh succeeds when the build fails"
grep -q 'stub: compile error' "$scratch/failing.out" || fail "a failed build does not show its error: $(cat "$scratch/failing.out")"
! grep -qF 'stub1.o' "$scratch/failing.out" || fail "a failed build shows more than its log's end"
grep -q 'build/logs/build.log' "$scratch/failing.out" || fail "a failed build does not name its log"
[ ! -e "$scratch/failing.stub/ctest" ] || fail "the tests ran after a failed build"
echo "run_tests.sh: checked"
