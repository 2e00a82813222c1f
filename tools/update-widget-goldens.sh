#!/usr/bin/env bash
# Rewrites the widget golden pictures (tests/widgets/golden/*.png): builds
# the golden test in the test build and runs it with ORVEX_UPDATE_GOLDEN=1,
# then lists the pictures that changed. Look at every one of them before
# committing it.
#
#   tools/update-widget-goldens.sh [build directory, default build/test]
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${1:-build/test}
if [[ ! -f "$BUILD/CMakeCache.txt" ]]; then
  echo "update-widget-goldens: no configured build in $BUILD (see README: the test build)" >&2
  exit 1
fi
cmake --build "$BUILD" --target widgets_tests_golden
ORVEX_UPDATE_GOLDEN=1 tools/netns-run "$BUILD/tests/widgets_tests_golden"
# The comparison run: every rewritten picture must now match.
tools/netns-run "$BUILD/tests/widgets_tests_golden"
echo "Changed or new pictures (look at each before committing):"
git status --short -- tests/widgets/golden
