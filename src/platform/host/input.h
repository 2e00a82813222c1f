// Synthesised pointer and key input for the desktop, through a sink table.
//
// The keyboard-mouse port handler of the bridge engine drives a sink: the
// XTest sink below for the programs, a recording fake for tests. Positions
// are desktop (root window) pixels; keys are Windows virtual-key codes,
// which the sink turns into keys of the desktop's keyboard (US layout for
// the punctuation keys). The sink's functions may be called from any one
// thread at a time.
#pragma once

#include <cstdint>

struct HOSTINPUTSINK {
  // 1 when input can be synthesised now (a sink may connect here).
  int32_t (*ready)(void* user);
  // The desktop's size in pixels: 1, or 0 when unknown.
  int32_t (*screenSize)(void* user, int32_t* width, int32_t* height);
  // The pointer's current position: 1, or 0 when unknown.
  int32_t (*pointer)(void* user, int32_t* x, int32_t* y);
  // Puts the pointer at (x, y), as a plain move without buttons.
  void (*moveTo)(void* user, int32_t x, int32_t y);
  // Presses (non-zero) or releases the left button where the pointer is.
  void (*button)(void* user, int32_t pressed);
  // Presses (non-zero) or releases a key given by its virtual-key code;
  // keys the sink does not know are ignored.
  void (*key)(void* user, int32_t virtualKey, int32_t pressed);
  // Waits before the next command.
  void (*pause)(void* user, uint32_t milliseconds);
  // Makes everything synthesised so far take effect before returning.
  void (*flush)(void* user);
  void* user;
};

// The XTest sink: its own connection to the X display named by $DISPLAY,
// opened at the first `ready` (and tried again while it fails); guarded by
// a lock of its own. Without a display `ready` answers 0.
const HOSTINPUTSINK* Host_XTestInputSink();

// The keysym the XTest sink presses for a virtual-key code, 0 for none
// (tests).
uint32_t Host_XTestKeysymOf(int32_t virtualKey);
