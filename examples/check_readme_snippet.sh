#!/usr/bin/env bash
# Compiles a C++ block of the README as it stands (the first one under a heading), so that its
# includes and names stay those of the toolkit and of the libraries it uses.
#
#   check_readme_snippet.sh <README.md> <heading> [--needs <text>]... -- <C++ compiler> <argument>...
#
# The heading is the text of a "#" line. Each --needs text must appear in the block. The
# arguments follow the block's source on the compiler's command line: -fsyntax-only to compile it
# only, or -o <program> and the libraries to build a program from it. Empty arguments are dropped.
set -euo pipefail
readme=$1
heading=$2
shift 2
usage() {
  echo "usage: $0 <README.md> <heading> [--needs <text>]... -- <C++ compiler> <argument>..." >&2
  exit 2
}
needs=()
while [ "$#" -gt 0 ] && [ "$1" != "--" ]; do
  if [ "$1" != "--needs" ] || [ "$#" -lt 2 ]; then usage; fi
  needs+=("$2")
  shift 2
done
[ "$#" -ge 2 ] || usage
compiler=$2
shift 2
arguments=()
for argument in "$@"; do
  [ -z "$argument" ] || arguments+=("$argument")
done
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
awk -v heading="$heading" '
  /^#+ / { text = $0; sub(/^#+ +/, "", text); if (section) exit; section = text == heading; next }
  section && /^```cpp$/ { inside = 1; next }
  inside && /^```$/ { exit }
  inside { print }' "$readme" >"$scratch/snippet.cc"
[ -s "$scratch/snippet.cc" ] || { echo "FAIL: no C++ block under \"$heading\" in $readme" >&2; exit 1; }
for text in "${needs[@]}"; do
  grep -qF -- "$text" "$scratch/snippet.cc" || { echo "FAIL: the block under \"$heading\" has no $text" >&2; exit 1; }
done
"$compiler" -std=c++17 -Wall -Wextra -Werror "$scratch/snippet.cc" "${arguments[@]}" ||
  { echo "FAIL: the block under \"$heading\" does not compile:" >&2; cat -n "$scratch/snippet.cc" >&2; exit 1; }
echo "README \"$heading\": compiles"
