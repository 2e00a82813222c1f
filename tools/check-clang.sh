#!/usr/bin/env bash
# Fails when clang (the compiler of the fuzz targets, tools/fuzz.sh) refuses
# a file of src/ or warns about one: the libraries and both programs built
# with clang and -Werror in their own folder, without tests, sanitizers,
# optimisation or debug information (a few CPU minutes from nothing, seconds
# with ccache, which it shares with the other builds).
#
#   tools/check-clang.sh [build folder]     (default build/clang)
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD=${1:-build/clang}
JOBS=${JOBS:-$(nproc)}
command -v clang++ >/dev/null || { echo "check-clang: clang++ is missing (tools/setup.sh installs it)" >&2; exit 1; }
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS_DEBUG="-O0 -g0" -DCMAKE_C_FLAGS_DEBUG="-O0 -g0" -DORVEX_SANITIZE=OFF -DORVEX_TSAN=OFF \
  -DORVEX_WERROR=ON -DORVEX_TESTS=OFF -DORVEX_BENCHMARKS=OFF >/dev/null
# Every file is compiled (-k 0) so that one run names every refusal.
if ! cmake --build "$BUILD" -j "$JOBS" --target orvex-editor orvex-daemon -- -k 0 >"$BUILD/clang.log" 2>&1; then
  grep -E 'error:' "$BUILD/clang.log" | sort -u | head -40 >&2 || true
  echo "check-clang: clang refuses the project; see $BUILD/clang.log" >&2
  exit 1
fi
echo "check-clang: clang builds the libraries and the programs"
