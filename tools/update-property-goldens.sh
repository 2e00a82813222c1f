#!/usr/bin/env bash
# Rewrites the property page golden pictures
# (tests/darurivoze/property/golden/*.png): builds the property page tests in
# the test build and runs each with ORVEX_UPDATE_GOLDEN=1 (every golden
# comparison then writes its picture), runs them again to compare, and lists
# the pictures that changed. Look at every one of them before committing it.
#
#   tools/update-property-goldens.sh [build directory, default build/test]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build/test}
if [[ ! -f "$BUILD/CMakeCache.txt" ]]; then
  echo "update-property-goldens: no configured build in $BUILD (see README: the test build)" >&2
  exit 1
fi
cmake --build "$BUILD"
mapfile -t programs < <(find "$BUILD/tests" -maxdepth 1 -name "property_tests_*" -type f -executable | sort)
for program in "${programs[@]}"; do
  ORVEX_UPDATE_GOLDEN=1 tools/netns-run "$program" >/dev/null
done
# The comparison run: every rewritten picture must now match.
for program in "${programs[@]}"; do
  tools/netns-run "$program" --gtest_brief=1 >/dev/null || { echo "still failing: $program" >&2; exit 1; }
done
echo "Changed or new pictures (look at each before committing):"
git status --short -- tests/darurivoze/property/golden
