#!/usr/bin/env bash
# Rewrites the golden pictures (tests/<subsystem>/golden/*.png) from what the
# code draws now: configures and builds the test programs that compare with
# goldens in the sanitizer test build, runs each with ORVEX_UPDATE_GOLDEN=1
# (every golden comparison then writes its picture when it changed), runs
# them again to compare, and lists the pictures that changed. Look at every
# one of them before committing it.
#
#   tools/update-goldens.sh [suite-regex]
#
# suite-regex picks programs by name (extended regular expression, e.g.
# "widgets", "property|plugin", "editor_net_tests_editor_golden"); without
# it every golden program runs. Programs of suites under a net/ folder run
# in their own network namespace (tools/netns-run); every program runs with
# a private Xvfb display this script starts. ORVEX_BUILD names another
# build folder (default build/test).
set -euo pipefail
cd "$(dirname "$0")/.."

REGEX=${1:-.}
unset ORVEX_UPDATE_GOLDEN
BUILD=${ORVEX_BUILD:-build/test}
JOBS=${JOBS:-4}

cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
  -DORVEX_SANITIZE=ON -DORVEX_WERROR=ON -DORVEX_TESTS=ON -DORVEX_BENCHMARKS=ON >/dev/null

LIST="$BUILD/tests/test-programs.tsv"
[[ -f "$LIST" ]] || { echo "update-goldens: $LIST is missing (is ORVEX_TESTS on?)" >&2; exit 1; }

# The golden programs: those whose source compares with a golden.
programs=() netns=()
while IFS=$'\t' read -r name source ns; do
  [[ -n "$name" ]] || continue
  [[ "$name" =~ $REGEX ]] || continue
  grep -q 'Golden_Expect' "$source" 2>/dev/null || continue
  programs+=("$name")
  netns+=("$ns")
done <"$LIST"
if [[ ${#programs[@]} -eq 0 ]]; then
  echo "update-goldens: no golden test program matches \"$REGEX\"" >&2
  exit 1
fi
echo "Golden programs: ${programs[*]}"
cmake --build "$BUILD" -j "$JOBS" --target "${programs[@]}"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:strict_string_checks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export SDL_VIDEODRIVER=x11

# A display of our own for the programs that draw in real windows.
log=$(mktemp)
source tools/xvfb.sh
start_private_xvfb 1920x1080x24 || { echo "update-goldens: Xvfb did not start" >&2; exit 1; }
trap 'kill $XVFB_PID 2>/dev/null || true; rm -f "$log"' EXIT

run() {  # run <index> <arguments...>
  local i=$1
  shift
  local program="$BUILD/tests/${programs[$i]}"
  if [[ "${netns[$i]}" == 1 ]]; then
    tools/netns-run "$program" "$@"
  else
    "$program" "$@"
  fi
}

echo "Writing (ORVEX_UPDATE_GOLDEN=1)..."
written=()
for i in "${!programs[@]}"; do
  if ! ORVEX_UPDATE_GOLDEN=1 run "$i" --gtest_brief=1 >"$log" 2>&1; then
    echo "  ${programs[$i]} failed while writing:"
    grep -E '^\[  FAILED|Failure|flat colour|golden' "$log" | sed 's/^/    /' | head -20 || true
  fi
  mapfile -t -O "${#written[@]}" written < <(sed -n 's/^golden: wrote //p' "$log")
done

echo "Comparing..."
failed=()
for i in "${!programs[@]}"; do
  if ! run "$i" --gtest_brief=1 >"$log" 2>&1; then
    failed+=("${programs[$i]}")
    echo "  ${programs[$i]} fails:"
    grep -E '^\[  FAILED|Failure|golden|differ|actual:|diff:' "$log" | sed 's/^/    /' | head -30 || true
  fi
done

echo "Pictures this run wrote (look at each before committing):"
if [[ ${#written[@]} -eq 0 ]]; then
  echo "  none: every golden still matches"
else
  printf '  %s\n' "${written[@]}"
fi
echo "Golden files that differ from the last commit:"
git status --short --untracked-files=all -- ':(glob)tests/**/golden/*.png'
if [[ ${#failed[@]} -gt 0 ]]; then
  echo "update-goldens: still failing: ${failed[*]}" >&2
  exit 1
fi
