#!/usr/bin/env bash
# Installs what is missing, checks the layers of the includes
# (tools/check-layers.sh), that no member hides a base member
# (tools/check-hidden-members.sh), that both programs link every function under src/
# (tools/check-unlinked.sh) and that no name is defined twice with different
# bodies (tools/check-odr.sh), builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs the whole test suite in parallel under a
# private Xvfb display. Exits non-zero on any failure; CTest's summary is
# followed only by the list of the cases that skipped.
set -euo pipefail
cd "$(dirname "$0")/.."

# Runs one stage and prints how long it took, so a slow run shows where its
# time went.
stage() {
  local name=$1 start=$SECONDS rc=0
  shift
  "$@" || rc=$?
  echo "test.sh: $name took $(((SECONDS - start) / 60))m$(((SECONDS - start) % 60))s"
  return "$rc"
}

stage setup bash tools/setup.sh
stage layers bash tools/check-layers.sh
# No class member hides a member of its base (cppcheck, under a minute).
stage hidden-members bash tools/check-hidden-members.sh
# Every function under src/ is linked by a program, declared as a test seam
# or listed with its reason: both programs built without sanitizers and
# optimisation in build/checks.
stage unlinked bash tools/check-unlinked.sh
# One definition per name: the same objects' intermediate code linked whole,
# per family of programs and per test suite's helpers, in build/checks (the
# sources compiled once for both checks).
stage odr bash tools/check-odr.sh
# clang, the fuzz targets' compiler, compiles every file of the libraries
# and the programs without a warning (tools/check-clang.sh: its checks
# alone, no code and no link; a few CPU minutes from nothing).
stage clang bash tools/check-clang.sh

BUILD=build/test
JOBS=$(nproc)
# Line tables only (-g1): a sanitizer's report names its functions, files
# and lines, and the build costs a tenth to a fifth less a file than with
# full debug information.
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" \
  -DORVEX_SANITIZE=ON -DORVEX_WERROR=ON -DORVEX_TESTS=ON -DORVEX_BENCHMARKS=ON >/dev/null
stage build cmake --build "$BUILD" -j "$JOBS"

# Every test program that starts threads once more under ThreadSanitizer, on
# a display of its own (tools/tsan.sh).
stage tsan env JOBS="$JOBS" bash tools/tsan.sh

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:strict_string_checks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-x11}

# A display of our own for the tests that open real windows.
source tools/xvfb.sh
start_private_xvfb 1920x1080x24 || { echo "test: Xvfb did not start" >&2; exit 1; }
trap 'kill $XVFB_PID 2>/dev/null || true' EXIT

cd "$BUILD"
# Half as many tests again as processors: the whole-program scenarios spend
# much of their time waiting on the X server, the editor and their own
# pauses, while twice as many left the network and clipboard peers of the
# other tests short of processor time.
status=0
stage ctest ctest --output-on-failure -j $((JOBS + (JOBS + 1) / 2)) --timeout 300 || status=$?
# A file's test passes when some of its cases pass and others skip: each
# program names its skipped cases at its end (tests/common/test_main.cpp),
# and they are repeated here so that none goes unseen.
if grep -q '^orvex-skipped-case: ' Testing/Temporary/LastTest.log 2>/dev/null; then
  echo "Cases that skipped:"
  grep '^orvex-skipped-case: ' Testing/Temporary/LastTest.log | sed 's/^orvex-skipped-case: /  /' | sort -u
fi
exit "$status"
