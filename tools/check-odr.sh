#!/usr/bin/env bash
# Fails when a class (or a declaration) is defined under one name in two
# places with different bodies: the libraries are built with GCC's
# intermediate code (link-time optimisation) in the checks' folder
# (tools/checks-configure.sh, shared with tools/check-unlinked.sh) and
# linked whole, one link unit per family of programs and per test suite's
# helpers (tools/odr/CMakeLists.txt), where GCC reports every such pair
# (-Werror=odr). After the unlinked-function check only the test helpers
# compile; the links take a few CPU seconds each.
#
#   tools/check-odr.sh [build folder]     (default build/checks)
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD=${1:-build/checks}
JOBS=${JOBS:-$(nproc)}
source tools/checks-configure.sh
checks_configure "$BUILD"
if ! cmake --build "$BUILD" -j "$JOBS" --target odr_units >"$BUILD/odr.log" 2>&1; then
  grep -E 'One Definition Rule|violates|lto-type-mismatch|note: |error' "$BUILD/odr.log" | head -60 >&2 || true
  echo "check-odr: a name is defined twice with different bodies (or the link units did not build); see $BUILD/odr.log" >&2
  exit 1
fi
echo "check-odr: one definition per name"
