#!/usr/bin/env bash
# Installs what is missing, checks the layers of the includes
# (tools/check-layers.sh), builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs the whole test suite in parallel under
# a private Xvfb display, then the threaded test programs under
# ThreadSanitizer (tools/tsan.sh). Beside the build and the tests, at idle
# priority: that no member hides a base member
# (tools/check-hidden-members.sh), that both programs link every function
# under src/ (tools/check-unlinked.sh), that no name is defined twice with
# different bodies (tools/check-odr.sh), that clang compiles the tree
# (tools/check-clang.sh), and the ThreadSanitizer build. Exits non-zero on
# any failure; CTest's summary is followed by the list of the cases that
# skipped, then by the checks' output.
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

JOBS=$(nproc)

# --checks: the checks that build the tree in folders of their own, one
# after the other (the background part of a run, below).
if [[ "${1:-}" == --checks ]]; then
  # No class member hides a member of its base (cppcheck, under a minute).
  stage hidden-members bash tools/check-hidden-members.sh
  # Every function under src/ is linked by a program, declared as a test
  # seam or listed with its reason: both programs built without sanitizers
  # and optimisation in build/checks.
  stage unlinked bash tools/check-unlinked.sh
  # One definition per name: the same objects' intermediate code linked
  # whole, per family of programs and per test suite's helpers, in
  # build/checks (the sources compiled once for both checks).
  stage odr bash tools/check-odr.sh
  # clang, the fuzz targets' compiler, compiles every file of the libraries
  # and the programs without a warning (tools/check-clang.sh: its checks
  # alone, no code and no link; a few CPU minutes from nothing).
  stage clang bash tools/check-clang.sh
  # The threaded test programs built with ThreadSanitizer (build/tsan);
  # they run after the main tests (tools/tsan.sh run).
  stage tsan-build env JOBS="$JOBS" bash tools/tsan.sh build
  exit 0
fi

RUN_START=$SECONDS
stage setup bash tools/setup.sh
stage layers bash tools/check-layers.sh

# The checks that compile the tree on their own (tools/test.sh --checks) run
# beside the main build and tests at the scheduler's idle priority
# (SCHED_IDLE): they take only the processor time that the build and the
# tests leave (the build's serial steps, the tests' waits on the X server,
# the programs and the network), so the main part keeps its processors,
# and once the tests are done they have both. Their output follows
# CTest's; a failure of theirs fails the run.
mkdir -p build
CHECKS_LOG=build/checks.log
IDLE=()
if chrt -i 0 true 2>/dev/null; then IDLE=(chrt -i 0); fi
# A process group of their own (job control on for the start), in the
# session of the run: a session of their own would make the kernel's
# automatic task group give them a share of their own, beside the build's.
set -m
"${IDLE[@]}" bash tools/test.sh --checks >"$CHECKS_LOG" 2>&1 &
CHECKS_PID=$!
set +m
XVFB_PID=""
# On the way out (a failure, an interrupt), nothing of the checks is left
# running.
cleanup() {
  [[ -n "$CHECKS_PID" ]] && kill -- -"$CHECKS_PID" 2>/dev/null || true
  [[ -n "$XVFB_PID" ]] && kill "$XVFB_PID" 2>/dev/null || true
}
trap cleanup EXIT
trap 'exit 130' INT TERM
echo "test.sh: the checks that build the tree on their own run beside the build at idle priority ($CHECKS_LOG)"

BUILD=build/test
# Line tables only (-g1): a sanitizer's report names its functions, files
# and lines, and the build costs a tenth to a fifth less a file than with
# full debug information.
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" \
  -DORVEX_SANITIZE=ON -DORVEX_WERROR=ON -DORVEX_TESTS=ON -DORVEX_BENCHMARKS=ON >/dev/null
stage build cmake --build "$BUILD" -j "$JOBS"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:strict_string_checks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-x11}

# A display of our own for the tests that open real windows.
source tools/xvfb.sh
start_private_xvfb 1920x1080x24 || { echo "test: Xvfb did not start" >&2; exit 1; }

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
kill "$XVFB_PID" 2>/dev/null || true
XVFB_PID=""
cd - >/dev/null

# The checks, now with the whole processor if they are still at work.
checks_status=0
wait "$CHECKS_PID" || checks_status=$?
CHECKS_PID=""
cat "$CHECKS_LOG"
if [[ $checks_status -ne 0 ]]; then
  echo "test.sh: the checks failed (above)" >&2
  status=1
else
  # Every test program that starts threads once more under
  # ThreadSanitizer, on a display of its own (tools/tsan.sh).
  stage tsan env JOBS="$JOBS" bash tools/tsan.sh run || status=$?
fi
echo "test.sh: the run took $(((SECONDS - RUN_START) / 60))m$(((SECONDS - RUN_START) % 60))s"
exit "$status"
