#!/usr/bin/env bash
# Compiles the README's logging snippet (the C++ block under "### The toolkit's messages") as it
# stands, so that its includes and names stay those of the toolkit and of log4cplus.
#
#   check_readme_logging.sh <README.md> <C++ compiler> <compiler flag>...
set -euo pipefail
readme=$1
compiler=$2
shift 2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
awk '/^### The toolkit.s messages/ { section = 1 }
     section && /^```cpp$/ { inside = 1; next }
     inside && /^```$/ { exit }
     inside { print }' "$readme" >"$scratch/snippet.cc"
[ -s "$scratch/snippet.cc" ] || { echo "FAIL: no C++ block under \"### The toolkit's messages\" in $readme" >&2; exit 1; }
grep -q 'getInstance(LOG4CPLUS_TEXT("korvid"))' "$scratch/snippet.cc" ||
  { echo "FAIL: the snippet puts no appender on \"korvid\"" >&2; exit 1; }
grep -q 'ConsoleAppender' "$scratch/snippet.cc" || { echo "FAIL: the snippet shows no console appender" >&2; exit 1; }
"$compiler" -std=c++17 -Wall -Wextra -Werror -fsyntax-only "$@" "$scratch/snippet.cc" ||
  { echo "FAIL: the README's logging snippet does not compile:" >&2; cat -n "$scratch/snippet.cc" >&2; exit 1; }
echo "README logging snippet: compiles"
