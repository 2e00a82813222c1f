#!/usr/bin/env bash
# Builds one libFuzzer target with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs it.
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
#           and undo it (the first save comes back); the whole editor is
#           built with clang through CMake in build/fuzz/project-build and
#           runs in a private network namespace (tools/netns-run)
#
# seconds: how long to fuzz (default 60). New inputs collect in
# build/fuzz/<target>-corpus; a crashing input is written to
# build/fuzz/artifacts/<target>-. To keep an input as a regression case,
# copy it into the target's seed corpus (below), which a test replays in
# every build.
set -euo pipefail
cd "$(dirname "$0")/.."

TARGET=${1:-}
[[ $# -gt 0 ]] && shift
RUN_SECONDS=${1:-60}
[[ $# -gt 0 ]] && shift
if ! [[ "$RUN_SECONDS" =~ ^[0-9]+$ ]]; then
  echo "usage: tools/fuzz.sh <xml|window|prefs|script|bridge|osc|project> [seconds] [libFuzzer options...]" >&2
  exit 2
fi

PLATFORM=$(find src/platform -name '*.cpp' | sort)
case "$TARGET" in
  xml)
    SOURCES="src/platform/xml.cpp src/platform/parse.cpp src/platform/strings.cpp
             src/platform/memory.cpp src/platform/lists.cpp"
    for f in src/platform/parse_*.cpp src/platform/error*.cpp src/platform/xml_attributes*.cpp; do
      [[ -f $f ]] && SOURCES+=" $f"
    done
    SEEDS=tests/platform/data/xml_corpus ;;
  window|prefs)
    SOURCES=$PLATFORM
    SEEDS=tests/fuzz/${TARGET}_corpus ;;
  script)
    SOURCES="$PLATFORM $(find src/script -name '*.cpp' | sort)"
    SEEDS=tests/fuzz/script_corpus ;;
  bridge)
    # The engine with the platform pieces it stands on.
    SOURCES="src/platform/memory.cpp src/platform/error.cpp src/platform/strings.cpp src/platform/lists.cpp"
    SOURCES+=" src/platform/host/net.cpp src/platform/host/thread.cpp src/platform/host/clock.cpp"
    SOURCES+=" $(find src/osc -name '*.cpp' | sort | tr '\n' ' ')"
    SOURCES+=" src/bridge/daemon.cpp src/bridge/daemon_peers.cpp src/bridge/daemon_ports.cpp"
    SEEDS=tests/fuzz/bridge_corpus ;;
  osc)
    SOURCES=$(find src/osc -name '*.cpp' | sort)
    SEEDS=tests/fuzz/osc_corpus ;;
  project)
    command -v clang++ >/dev/null || bash tools/setup.sh
    BUILD=build/fuzz/project-build
    cmake -S . -B "$BUILD" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" -DORVEX_SANITIZE=ON -DORVEX_FUZZ=ON \
      -DORVEX_TESTS=OFF >/dev/null
    cmake --build "$BUILD" --target project_fuzz -j"${FUZZ_JOBS:-4}"
    mkdir -p build/fuzz/project-corpus build/fuzz/artifacts
    export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
    export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
    exec tools/netns-run "$BUILD/tests/fuzz/project_fuzz" -max_total_time="$RUN_SECONDS" -timeout=20 \
      -rss_limit_mb=4096 -dict=tests/fuzz/project.dict -artifact_prefix=build/fuzz/artifacts/project- "$@" \
      build/fuzz/project-corpus tests/fuzz/project_corpus ;;
  *)
    echo "usage: tools/fuzz.sh <xml|window|prefs|script|bridge|osc|project> [seconds] [libFuzzer options...]" >&2
    exit 2 ;;
esac

command -v clang++ >/dev/null || bash tools/setup.sh

OUT=build/fuzz
mkdir -p "$OUT/$TARGET-corpus" "$OUT/artifacts" "$OUT/$TARGET-objects"
FLAGS=(-std=c++20 -g -O1 -fno-omit-frame-pointer -Isrc -Itests)
OBJECTS=()
# clang takes far too long to put UndefinedBehaviorSanitizer checks into the
# script machine's threaded dispatch loop: that one file gets
# AddressSanitizer and coverage only.
if [[ "$TARGET" == script ]]; then
  SOURCES=$(echo "$SOURCES" | tr ' ' '\n' | grep -v '^src/script/machine.cpp$' | tr '\n' ' ')
  clang++ "${FLAGS[@]}" -fsanitize=fuzzer-no-link,address -c src/script/machine.cpp \
    -o "$OUT/$TARGET-objects/machine.o"
  OBJECTS+=("$OUT/$TARGET-objects/machine.o")
fi
# shellcheck disable=SC2086
clang++ "${FLAGS[@]}" -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  tests/fuzz/${TARGET}_fuzz.cpp $SOURCES "${OBJECTS[@]}" -lpthread -o "$OUT/${TARGET}_fuzz"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
exec "$OUT/${TARGET}_fuzz" -max_total_time="$RUN_SECONDS" -timeout=10 -rss_limit_mb=2048 \
  -dict=tests/fuzz/${TARGET}.dict -artifact_prefix="$OUT/artifacts/$TARGET-" "$@" \
  "$OUT/$TARGET-corpus" "$SEEDS"
