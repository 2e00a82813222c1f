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
PROGRAMS=(orvex-editor orvex-daemon)
# The first start builds both programs from nothing (some 340 steps: many
# minutes on a few processors) and shows little more than ninja's counter
# meanwhile: say what is built and that the program starts at its end.
# Later starts only rebuild what changed, without a word.
if [[ ! -x "$BUILD/src/darurivoze/orvex-editor" || ! -x "$BUILD/src/daemon/orvex-daemon" ]]; then
  steps=$(ninja -C "$BUILD" -t commands "${PROGRAMS[@]}" 2>/dev/null | wc -l)
  echo "run: building Orvex Editor and Orvex Daemon in $BUILD for the first time ($steps steps on $(nproc)" \
    "processors): this takes minutes, ten or more on a small machine. The program starts when the build ends."
fi
cmake --build "$BUILD" -j "$(nproc)" --target "${PROGRAMS[@]}"
if [[ "${1:-}" == "daemon" ]]; then
  shift
  exec "$BUILD/src/daemon/orvex-daemon" "$@"
fi
exec "$BUILD/src/darurivoze/orvex-editor" "$@"
