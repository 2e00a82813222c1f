#!/usr/bin/env bash
# Installs what is missing, builds the programs and starts Orvex Editor.
# Arguments are passed to the editor (for example a project to open).
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/setup.sh

BUILD=build/release
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVEX_TESTS=OFF >/dev/null
cmake --build "$BUILD" -j "$(nproc)" --target orvex-editor orvex-daemon
exec "$BUILD/src/darurivoze/orvex-editor" "$@"
