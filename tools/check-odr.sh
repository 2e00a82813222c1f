#!/usr/bin/env bash
# Fails when a class (or a declaration) is defined under one name in two
# places with different bodies: the libraries are built with link-time
# optimisation in their own folder and linked whole, one link unit per
# family of programs (tools/odr/CMakeLists.txt), where GCC reports every
# such pair (-Werror=odr). No sanitizers, no optimisation, no debug
# information, only the libraries and three links: a few minutes on two
# cores, less with ccache.
#
#   tools/check-odr.sh [build folder]     (default build/odr)
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD=${1:-build/odr}
JOBS=${JOBS:-$(nproc)}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O0 -g0" \
  -DCMAKE_C_FLAGS_DEBUG="-O0 -g0" -DORVEX_SANITIZE=OFF -DORVEX_TSAN=OFF -DORVEX_WERROR=OFF -DORVEX_TESTS=ON \
  -DORVEX_BENCHMARKS=OFF -DORVEX_ODR_CHECK=ON >/dev/null
if ! cmake --build "$BUILD" -j "$JOBS" --target odr_units >"$BUILD/odr.log" 2>&1; then
  grep -E 'One Definition Rule|violates|lto-type-mismatch|note: |error' "$BUILD/odr.log" | head -60 >&2 || true
  echo "check-odr: a name is defined twice with different bodies (or the link units did not build); see $BUILD/odr.log" >&2
  exit 1
fi
echo "check-odr: one definition per name"
