#!/usr/bin/env bash
# Checks what tools/run_example.sh does around the examples, with stand-ins for cmake and dpkg-query
# on PATH (nothing is built or installed):
# - it asks only for the packages that building and running the examples need;
# - it builds with KORVID_JOBS jobs, and the build's output goes to a log, not the terminal;
# - a failed build shows the log's end on standard error and the script fails.
#
#   check_run_example.sh <source dir>
set -euo pipefail
source_dir=$1
source "$(dirname "$0")/checklib.sh"

mkdir "$scratch/bin"
# dpkg-query: records the packages asked for, and says each is installed.
cat >"$scratch/bin/dpkg-query" <<'EOF'
#!/usr/bin/env bash
echo "${@: -1}" >>"$STUB_LOG/packages"
echo "install ok installed"
EOF
# cmake: records its arguments; the build prints many lines, makes one example that prints its
# arguments, and fails when STUB_BUILD_FAILS is set.
cat >"$scratch/bin/cmake" <<'EOF'
#!/usr/bin/env bash
echo "cmake $*" >>"$STUB_LOG/cmake"
if [ "$1" = "--build" ]; then
  for i in $(seq 1 300); do echo "[$i/300] Building CXX object stub$i.o"; done
  [ -z "${STUB_BUILD_FAILS:-}" ] || { echo "stub: compile error"; exit 1; }
  mkdir -p "$2/examples"
  printf '#!/usr/bin/env bash\necho "stub example on $*"\n' >"$2/examples/stub_example"
  chmod +x "$2/examples/stub_example"
  echo stub_example >"$2/examples/examples.list"
fi
EOF
chmod +x "$scratch/bin/dpkg-query" "$scratch/bin/cmake"

run() { # run <name> [VAR=value...]: runs the script into $scratch/<name>.{out,err}, gives its status
  local name=$1
  shift
  mkdir -p "$scratch/$name.stub"
  local status=0
  env PATH="$scratch/bin:$PATH" STUB_LOG="$scratch/$name.stub" KORVID_BUILD_DIR="$scratch/$name.build" "$@" \
    bash "$source_dir/tools/run_example.sh" /some/file.dcm >"$scratch/$name.out" 2>"$scratch/$name.err" || status=$?
  return "$status"
}

run good KORVID_JOBS=3 || fail "run_example.sh exits $?: $(cat "$scratch/good.err")"
sort "$scratch/good.stub/packages" | tr '\n' ' ' | grep -qx 'cmake g++ liblog4cplus-dev ninja-build python3 zlib1g-dev ' ||
  fail "run_example.sh asks for other packages: $(tr '\n' ' ' <"$scratch/good.stub/packages")"
grep -q -- '--build .* -j 3 ' "$scratch/good.stub/cmake" || fail "the build does not use KORVID_JOBS: $(cat "$scratch/good.stub/cmake")"
! grep -q 'Building CXX' "$scratch/good.out" "$scratch/good.err" || fail "the build's output reaches the terminal"
grep -q 'Building CXX object stub300.o' "$scratch/good.build/logs/examples-build.log" || fail "the build's output is not in its log"
grep -qx 'stub example on /some/file.dcm' "$scratch/good.out" || fail "the example did not run on the file: $(cat "$scratch/good.out")"
[ "$(wc -l <"$scratch/good.out")" -lt 10 ] || fail "run_example.sh prints too much: $(cat "$scratch/good.out")"

status=0
run failing STUB_BUILD_FAILS=1 || status=$?
[ "$status" -ne 0 ] || fail "run_example.sh succeeds when the build fails"
grep -q 'stub: compile error' "$scratch/failing.err" || fail "a failed build does not show its error: $(cat "$scratch/failing.err")"
grep -q 'examples-build.log' "$scratch/failing.err" || fail "a failed build does not name its log"
echo "run_example.sh: checked"
