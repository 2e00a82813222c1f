#!/usr/bin/env bash
# Installs what is missing, builds the programs and starts Orvex Editor, or
# Orvex Daemon with "daemon" as the first argument:
#   ./tools/run.sh [project.qbml ...]     the editor (arguments go to it)
#   ./tools/run.sh daemon                 the daemon (its icon sits in the
#                                         desktop's tray; with no tray its
#                                         setup window opens)
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/setup.sh

BUILD=build/release
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVEX_TESTS=OFF >/dev/null
cmake --build "$BUILD" -j "$(nproc)" --target orvex-editor orvex-daemon
if [[ "${1:-}" == "daemon" ]]; then
  shift
  exec "$BUILD/src/daemon/orvex-daemon" "$@"
fi
exec "$BUILD/src/darurivoze/orvex-editor" "$@"
