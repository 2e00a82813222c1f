// Inspection of keyboard-mouse ports for tests.
#pragma once

#include <cstdint>

// Waits until the worker of a synthesiser port has executed everything
// sent to it before the call. 1, or 0 for a port without a worker.
int32_t KbMouse_WaitIdle(void* port);

// Bytes waiting in a port's ring.
uint32_t KbMouse_Held(void* port);

// How many resets (closePort calls) a synthesiser port has been asked for.
uint32_t KbMouse_ResetsRequested(void* port);
