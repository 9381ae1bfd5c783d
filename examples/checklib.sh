# Sourced by the check scripts: a scratch directory, removed when the script exits, and fail,
# which reports a failed check on standard error and ends the script.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
