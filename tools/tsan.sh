#!/usr/bin/env bash
# Builds every test file whose tests start threads (or drive the product's
# own threads: the clipboard's owner worker, the single-instance listener,
# the ALSA input thread, the keyboard-mouse workers, the daemon's workers,
# MIDI arriving off the user-interface thread) with ThreadSanitizer, each
# suite's threaded files in a program of their own, and runs their cases
# (CTest label "tsan") through CTest: the network ones in private
# network namespaces, the ones with windows on a private Xvfb display. Any
# data race fails the run.
# tools/test.sh calls it; alone it needs what tools/setup.sh installs.
#
#   tools/tsan.sh [build|run]     (default: both, build first)
#
# "build" configures and builds the programs, "run" runs the cases of a
# folder built before (tools/test.sh builds beside its main tests and runs
# after them).
set -euo pipefail
cd "$(dirname "$0")/.."
STEP=${1:-all}
case "$STEP" in
  all | build | run) ;;
  *) echo "usage: tools/tsan.sh [build|run]" >&2; exit 2 ;;
esac

BUILD=${TSAN_BUILD:-build/tsan}
JOBS=${JOBS:-$(nproc)}

if [[ "$STEP" != run ]]; then
  # Line tables only (-g1): a race report names its functions, files and
  # lines; the build costs a fifth less than with full debug information.
  cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" \
    -DORVEX_TSAN=ON -DORVEX_TESTS=ON -DORVEX_BENCHMARKS=OFF >/dev/null
  # The threaded files are those tests/CMakeLists.txt declares THREADED: in
  # this build each suite's program holds its threaded files alone, the build
  # lists those programs, and their cases carry the CTest label "tsan".
  mapfile -t PROGRAMS < <(grep -v '^$' "$BUILD/tests/tsan-programs.txt")
  if [ "${#PROGRAMS[@]}" -eq 0 ]; then
    echo "tsan: the build lists no threaded test programs" >&2
    exit 1
  fi
  cmake --build "$BUILD" -j "$JOBS" --target "${PROGRAMS[@]}"
fi
[[ "$STEP" == build ]] && exit 0

# A display of our own for the cases with windows, the clipboard and XTest.
source tools/xvfb.sh
start_private_xvfb 1920x1080x24 || { echo "tsan: Xvfb did not start" >&2; exit 1; }
trap 'kill $XVFB_PID 2>/dev/null || true' EXIT
export SDL_VIDEODRIVER=x11

# Only these programs were built (the build leaves out the 20 MB clipboard
# transfers: cmake/Orvex.cmake).
RUN=(ctest --test-dir "$BUILD" --output-on-failure --no-tests=error -j "$JOBS" -L '^tsan$')
# Without address randomisation where the kernel's mappings would confuse
# the sanitizer (the children inherit it).
if setarch "$(uname -m)" -R true 2>/dev/null; then RUN=(setarch "$(uname -m)" -R "${RUN[@]}"); fi
TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tools/tsan.supp${TSAN_OPTIONS:+:$TSAN_OPTIONS}" \
  "${RUN[@]}"
