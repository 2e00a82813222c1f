// The runtime's local port targets: eight MIDI targets (an output and an
// input port each, with the control-surface display that the input feeds)
// and eight keyboard-mouse ports, made through the driver the program
// installs before init.
#pragma once

#include <cstdint>

#include "platform/lists.h"
#include "platform/strings.h"
#include "runtime/targets.h"

class ControllerRuntime;

// Receives what arrives on a virtual input port: (port, user, bytes,
// length, time in microseconds).
typedef void (*RuntimePortReceive)(void* port, void* user, const uint8_t* bytes, int32_t length, int64_t time);

// The port handlers sit above the runtime; the program installs this
// driver before init (none: no ports are made).
struct RuntimePortDriver {
  void* user = nullptr;
  // direction 0 input, 1 output (the port handlers' convention).
  void* (*createMidiPort)(void* user, int32_t direction, const char* name, RuntimePortReceive receive,
                          void* receiveUser) = nullptr;
  void (*closeMidiPort)(void* user, void* port) = nullptr;
  void* (*createKbMousePort)(void* user, int32_t direction, const char* name) = nullptr;
  void (*closeKbMousePort)(void* user, void* port) = nullptr;
  // Sends one message (MIDI) or one command stream (keyboard-mouse) on a
  // port made above; 1 or 0. The time stamp is passed along.
  int32_t (*sendMidi)(void* user, void* port, const uint8_t* bytes, int32_t length, uint32_t stampLow,
                      uint32_t stampHigh) = nullptr;
  int32_t (*sendKbMouse)(void* user, void* port, const uint8_t* bytes, int32_t length) = nullptr;
};

// The display memory of a control surface (LCD, time code, assignment)
// that a DAW writes to one MIDI target; spaces until written.
struct SurfaceDisplay {
  char lcd[113];         // two lines of 56 characters and a NUL
  char timeCode[10];     // index 0 the leftmost digit
  char assignment[2];    // index 0 the left character
};

// Fills the display with spaces.
void SurfaceDisplay_Clear(SurfaceDisplay* display);

class SurfaceDisplayWatcherList;
// Told when the display memory of its MIDI target changed. A watcher takes
// itself out of the list (by being destroyed, or unlink) before it goes.
class SurfaceDisplayWatcher : public element<SurfaceDisplayWatcherList, SurfaceDisplayWatcher> {
 public:
  virtual ~SurfaceDisplayWatcher() = default;
  virtual void onChange() = 0;
};

class SurfaceDisplayWatcherList : public list<SurfaceDisplayWatcherList, SurfaceDisplayWatcher> {};

struct RuntimeMidiTarget {
  ControllerRuntime* runtime = nullptr;
  void* outputPort = nullptr;
  void* inputPort = nullptr;
  cstring<32> outputName;
  cstring<32> inputName;
  int32_t index = 0;
  SurfaceDisplay display;
  SurfaceDisplayWatcherList displayWatchers;

  RuntimeMidiTarget() { SurfaceDisplay_Clear(&display); }
};

// Tells the target's display watchers that its display memory changed.
void MidiTarget_DisplayChanged(RuntimeMidiTarget* target);

struct RuntimeKbMouseTarget {
  void* port = nullptr;
  cstring<32> name;
};

struct RuntimePortTargets {
  RuntimePortDriver driver;
  RuntimeMidiTarget midi[RUNTIME_TARGETS];
  RuntimeKbMouseTarget kbMouse[RUNTIME_TARGETS];
};

// Ties the MIDI targets to their runtime (the user of their input ports).
void PortTargets_Bind(RuntimePortTargets* targets, ControllerRuntime* runtime);
// Names every target and makes its ports through the driver; received MIDI
// goes to receive with the target as its user. The displays are cleared.
void PortTargets_Open(RuntimePortTargets* targets, RuntimePortReceive receive);
// Closes every port made (a later open makes them anew).
void PortTargets_Close(RuntimePortTargets* targets);
