#!/usr/bin/env bash
# Builds the fuzz target of the XML reader, writer and number parsers with
# clang (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer) and runs it.
#
#   tools/fuzz-xml.sh [seconds] [libFuzzer options...]
#
# seconds: how long to fuzz (default 60). New inputs collect in
# build/fuzz/xml-corpus; a crashing input is written to build/fuzz/artifacts/.
# To keep an input as a regression case, copy it into
# tests/platform/data/xml_corpus/ (the corpus test runs every file there).
set -euo pipefail
cd "$(dirname "$0")/.."

RUN_SECONDS=${1:-60}
[[ $# -gt 0 ]] && shift
if ! [[ "$RUN_SECONDS" =~ ^[0-9]+$ ]]; then
  echo "usage: tools/fuzz-xml.sh [seconds] [libFuzzer options...]" >&2
  exit 2
fi

command -v clang++ >/dev/null || bash tools/setup.sh

OUT=build/fuzz
mkdir -p "$OUT/xml-corpus" "$OUT/artifacts"
SOURCES=(src/platform/xml.cpp src/platform/parse.cpp src/platform/xml_attributes.cpp
         src/platform/strings.cpp src/platform/memory.cpp src/platform/error.cpp src/platform/lists.cpp)
clang++ -std=c++20 -g -O1 -fno-omit-frame-pointer \
  -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -Isrc -Itests tests/fuzz/xml_fuzz.cpp "${SOURCES[@]}" -o "$OUT/xml_fuzz"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
exec "$OUT/xml_fuzz" -max_total_time="$RUN_SECONDS" -timeout=10 -rss_limit_mb=2048 \
  -dict=tests/fuzz/xml.dict -artifact_prefix="$OUT/artifacts/" "$@" \
  "$OUT/xml-corpus" tests/platform/data/xml_corpus
