#!/usr/bin/env bash
# Builds the benchmarks with optimisation (no sanitizers) and runs them all, or
# only those whose executable name matches the first argument.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
BUILD=build/bench
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVEX_TESTS=ON -DORVEX_BENCHMARKS=ON >/dev/null
cmake --build "$BUILD" -j "$(nproc)"
for b in "$BUILD"/tests/bench/*_bench; do
  [[ -x "$b" ]] || continue
  [[ -n "${1:-}" && "$(basename "$b")" != *"$1"* ]] && continue
  echo "== $(basename "$b")"
  "$b"
done
