#!/usr/bin/env bash
# Builds one libFuzzer target with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer) through CMake and runs it. The targets are the
# CMake targets <target>_fuzz of tests/fuzz/CMakeLists.txt (ORVEX_FUZZ), all
# built in build/fuzz/build.
#
#   tools/fuzz.sh <target> [seconds] [libFuzzer options...]
#
# targets:
#   xml     the XML reader, writer and number parsers
#   window  window-tree load, write and reload, hit tests and redraw marks
#   prefs   the preference store's reader over arbitrary files
#   script  script compile and run (both modes, built-ins, a small budget)
#   bridge  the bridge engine's packet intake: only the bound peer reaches
#           input synthesis
#   osc     the OSC codec: packets, messages read both ways, writing back,
#           stream records
#   project the editor with the controller plug-in: open, save, reopen and
#           save a project text (both saves equal), paste it as a library
#           and undo it (the first save comes back); runs in a private
#           network namespace (tools/netns-run)
#
# seconds: how long to fuzz (default 60). New inputs collect in
# build/fuzz/<target>-corpus; a crashing input is written to
# build/fuzz/artifacts/<target>-. To keep an input as a regression case,
# copy it into the target's seed corpus (below), which a test replays in
# every build.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
  echo "usage: tools/fuzz.sh <xml|window|prefs|script|bridge|osc|project> [seconds] [libFuzzer options...]" >&2
  exit 2
}
TARGET=${1:-}
[[ $# -gt 0 ]] && shift
RUN_SECONDS=${1:-60}
[[ $# -gt 0 ]] && shift
[[ "$RUN_SECONDS" =~ ^[0-9]+$ ]] || usage

# Where each target's seeds live, its time-out per input and memory limit.
TIMEOUT=10
RSS_MB=2048
RUNNER=()
case "$TARGET" in
  xml) SEEDS=tests/platform/data/xml_corpus ;;
  window|prefs|script|bridge|osc) SEEDS=tests/fuzz/${TARGET}_corpus ;;
  project)
    SEEDS=tests/fuzz/project_corpus
    TIMEOUT=20
    RSS_MB=4096
    # The editor's runtime binds the fixed ports.
    RUNNER=(tools/netns-run) ;;
  *) usage ;;
esac

command -v clang++ >/dev/null || bash tools/setup.sh

OUT=build/fuzz
BUILD=$OUT/build
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" -DORVEX_SANITIZE=ON -DORVEX_FUZZ=ON \
  -DORVEX_TESTS=OFF >/dev/null
cmake --build "$BUILD" --target "${TARGET}_fuzz" -j"${FUZZ_JOBS:-4}"
mkdir -p "$OUT/$TARGET-corpus" "$OUT/artifacts"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
exec "${RUNNER[@]}" "$BUILD/tests/fuzz/${TARGET}_fuzz" -max_total_time="$RUN_SECONDS" -timeout="$TIMEOUT" \
  -rss_limit_mb="$RSS_MB" -dict="tests/fuzz/${TARGET}.dict" -artifact_prefix="$OUT/artifacts/$TARGET-" "$@" \
  "$OUT/$TARGET-corpus" "$SEEDS"
