#!/usr/bin/env bash
# Rewrites the golden pictures (tests/<subsystem>/golden/*.png) from what the
# code draws now: configures and builds the test programs that compare with
# goldens in the sanitizer test build, runs the cases of each test file that
# compares with goldens through CTest with ORVEX_UPDATE_GOLDEN=1 (every
# golden comparison then writes its picture when it changed), runs them
# again to compare, and lists the pictures that changed. Look at every one
# of them before committing it.
#
#   tools/update-goldens.sh [file-regex]
#
# file-regex picks test files by their label, <suite>_<stem> (extended
# regular expression, e.g. "widgets", "property|plugin",
# "editor_net_tests_editor_golden"); without it every golden file's cases
# run. CTest runs the cases of suites under a net/ folder in their own
# network namespace; every case runs with a private Xvfb display this
# script starts. ORVEX_BUILD names another build folder (default
# build/test).
set -euo pipefail
cd "$(dirname "$0")/.."

REGEX=${1:-.}
unset ORVEX_UPDATE_GOLDEN
BUILD=${ORVEX_BUILD:-build/test}
JOBS=${JOBS:-4}

cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" \
  -DORVEX_SANITIZE=ON -DORVEX_WERROR=ON -DORVEX_TESTS=ON -DORVEX_BENCHMARKS=ON >/dev/null

LIST="$BUILD/tests/test-programs.tsv"
[[ -f "$LIST" ]] || { echo "update-goldens: $LIST is missing (is ORVEX_TESTS on?)" >&2; exit 1; }

# The golden files: those whose source compares with a golden, by label,
# and the programs that hold them.
labels=() programs=()
while IFS=$'\t' read -r program label source netns; do
  [[ -n "$label" ]] || continue
  [[ "$label" =~ $REGEX ]] || continue
  grep -q 'Golden_Expect' "$source" 2>/dev/null || continue
  labels+=("$label")
  [[ " ${programs[*]} " == *" $program "* ]] || programs+=("$program")
done <"$LIST"
if [[ ${#labels[@]} -eq 0 ]]; then
  echo "update-goldens: no golden test file matches \"$REGEX\"" >&2
  exit 1
fi
echo "Golden files: ${labels[*]}"
cmake --build "$BUILD" -j "$JOBS" --target "${programs[@]}"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:strict_string_checks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export SDL_VIDEODRIVER=x11

# A display of our own for the cases that draw in real windows.
log=$(mktemp)
source tools/xvfb.sh
start_private_xvfb 1920x1080x24 || { echo "update-goldens: Xvfb did not start" >&2; exit 1; }
trap 'kill $XVFB_PID 2>/dev/null || true; rm -f "$log"' EXIT

# The cases of the golden files (a label is the whole of one file's).
SELECT="^($(IFS='|'; echo "${labels[*]}"))\$"

echo "Writing (ORVEX_UPDATE_GOLDEN=1)..."
if ! ORVEX_UPDATE_GOLDEN=1 ctest --test-dir "$BUILD" -L "$SELECT" -j "$JOBS" -V >"$log" 2>&1; then
  echo "  cases failed while writing:"
  grep -E '^[0-9]+: (\[  FAILED|.*Failure|.*flat colour|golden)' "$log" | sed 's/^/    /' | head -20 || true
fi
mapfile -t written < <(sed -n 's/^[0-9]*: golden: wrote //p' "$log")

echo "Comparing..."
failed=0
if ! ctest --test-dir "$BUILD" -L "$SELECT" -j "$JOBS" --output-on-failure >"$log" 2>&1; then
  failed=1
  grep -E '^\[  FAILED|Failure|golden|differ|actual:|diff:|^[ 0-9]+- ' "$log" | sed 's/^/    /' | head -40 || true
fi

echo "Pictures this run wrote (look at each before committing):"
if [[ ${#written[@]} -eq 0 ]]; then
  echo "  none: every golden still matches"
else
  printf '  %s\n' "${written[@]}"
fi
echo "Golden files that differ from the last commit:"
git status --short --untracked-files=all -- ':(glob)tests/**/golden/*.png'
if [[ $failed -ne 0 ]]; then
  echo "update-goldens: cases still fail (above)" >&2
  exit 1
fi
