#!/usr/bin/env bash
# Fails when a class under src/ declares a member variable with the name of
# a member of one of its bases (cppcheck's duplInheritedMember): the derived
# name hides the base's, so the same word means two fields depending on the
# type a pointer happens to have. Each member says what it holds under a name
# of its own.
#
# How: cppcheck (Debian's, installed by tools/setup.sh) runs with that one
# finding reported. Classes live in headers, so every header of src/ is
# included into one translation unit and parsed once; the few sources that
# declare a derived class of their own are checked beside it. One
# configuration per file (--max-configs=1): the check is about declarations,
# not about what the preprocessor chooses. Under a minute on two cores.
#
#   tools/check-hidden-members.sh [<root>]
#
# <root> holds src/ (default: this repository).
set -euo pipefail

ROOT=${1:-$(cd "$(dirname "$0")/.." && pwd)}
ROOT=$(cd "$ROOT" && pwd)
command -v cppcheck >/dev/null || { echo "check-hidden-members: cppcheck is not installed (tools/setup.sh)" >&2; exit 2; }

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

# Every header, one translation unit.
(cd "$ROOT/src" && find . -name '*.h' | LC_ALL=C sort | sed 's|^\./\(.*\)$|#include "\1"|') >"$WORK/headers.cpp"
# Sources that derive a class of their own.
mapfile -t SOURCES < <(cd "$ROOT" && grep -lE '^\s*(class|struct)\s+\w+(\s+final)?\s*:\s*(public|protected|private)?\s*\w' \
  -r src --include='*.cpp' | LC_ALL=C sort)

cd "$ROOT"
cppcheck --quiet -j 2 --max-configs=1 --std=c++20 --language=c++ --enable=warning --inconclusive \
  -I src --template='{id} {file}:{line}: {message}' "$WORK/headers.cpp" "${SOURCES[@]}" 2>"$WORK/report" >/dev/null ||
  { cat "$WORK/report" >&2; echo "check-hidden-members: cppcheck failed" >&2; exit 2; }

FOUND=$(grep -E '^duplInheritedMember ' "$WORK/report" | sed 's/^duplInheritedMember //' | LC_ALL=C sort -u || true)
if [[ -n "$FOUND" ]]; then
  echo "$FOUND" >&2
  echo "check-hidden-members: $(echo "$FOUND" | wc -l) member(s) hide a base member; give each a name of its own" >&2
  exit 1
fi
echo "check-hidden-members: no member hides a base member"
