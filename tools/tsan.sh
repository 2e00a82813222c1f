#!/usr/bin/env bash
# Builds every test program whose tests start threads (or drive the product's
# own threads: the clipboard's owner worker, the single-instance listener,
# the ALSA input thread, the keyboard-mouse workers, the daemon's workers,
# MIDI arriving off the user-interface thread) with ThreadSanitizer, and runs
# their cases through CTest: the network ones in private network namespaces,
# the ones with windows on a private Xvfb display. Any data race fails the run.
# tools/test.sh calls it; alone it needs what tools/setup.sh installs.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD=${TSAN_BUILD:-build/tsan}
JOBS=${JOBS:-$(nproc)}

PROGRAMS=(
  # The platform's threads, events, mutexes and the structures shared
  # between threads.
  platform_tests_host_thread platform_tests_host_clock platform_tests_memory platform_tests_lists
  # The single-instance listener thread.
  platform_tests_host_instance
  # The clipboard's owner worker, from the host layer and through the text
  # controls.
  platform_tests_host_clipboard platform_tests_host_clipboard_xclip platform_tests_host_clipboard_owner
  controls_tests_textpaste
  # Sockets used from two threads; a quit posted from another thread.
  platform_net_tests_host_net app_tests_frame
  # MIDI arriving on port threads, and the device link beside it.
  runtime_net_tests_midi_in runtime_net_tests_midi_ports runtime_net_tests_device_link
  # The bridge: MIDI queues and ports, the ALSA input thread, the
  # keyboard-mouse workers, the engine's view and its threads under load.
  bridge_tests_midi_queue bridge_tests_midi_ports bridge_tests_midi_alsa bridge_tests_kbmouse
  bridge_tests_kbmouse_xtest bridge_tests_daemon_view
  bridge_net_tests_daemon_net bridge_net_tests_daemon_stress
  # The daemon's four workers from start to shutdown.
  daemon_net_tests_daemon_run daemon_net_tests_daemon_golden daemon_net_tests_daemon_xtest
)

cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
  -DORVEX_TSAN=ON -DORVEX_TESTS=ON -DORVEX_BENCHMARKS=OFF >/dev/null
cmake --build "$BUILD" -j "$JOBS" --target "${PROGRAMS[@]}"

# A display of our own for the cases with windows, the clipboard and XTest.
source tools/xvfb.sh
start_private_xvfb 1920x1080x24 || { echo "tsan: Xvfb did not start" >&2; exit 1; }
trap 'kill $XVFB_PID 2>/dev/null || true' EXIT
export SDL_VIDEODRIVER=x11

# Each case carries its program's name as its label; only these programs
# were built. The 20 MB clipboard transfers take the paths the 1 MB ones
# take, many times slower under the sanitizer: they are left to the main run.
labels=$(IFS='|'; echo "${PROGRAMS[*]}")
RUN=(ctest --test-dir "$BUILD" --output-on-failure --no-tests=error -j "$JOBS" -L "^($labels)\$" -E '/20MB$')
# Without address randomisation where the kernel's mappings would confuse
# the sanitizer (the children inherit it).
if setarch "$(uname -m)" -R true 2>/dev/null; then RUN=(setarch "$(uname -m)" -R "${RUN[@]}"); fi
TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tools/tsan.supp${TSAN_OPTIONS:+:$TSAN_OPTIONS}" \
  "${RUN[@]}"
