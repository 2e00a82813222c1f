// The runtime's MIDI and keyboard-mouse port targets.
#include "runtime/port_targets.h"

#include <cstring>

void SurfaceDisplay_Clear(SurfaceDisplay* display) {
  std::memset(display->lcd, ' ', 112);
  display->lcd[112] = 0;
  std::memset(display->timeCode, ' ', sizeof display->timeCode);
  std::memset(display->assignment, ' ', sizeof display->assignment);
}

void MidiTarget_DisplayChanged(RuntimeMidiTarget* target) {
  // A watcher may take itself out while it is told: step on first.
  for (SurfaceDisplayWatcher* w = target->displayWatchers.first; w;) {
    SurfaceDisplayWatcher* next = w->next;
    w->onChange();
    w = next;
  }
}

void PortTargets_Bind(RuntimePortTargets* targets, ControllerRuntime* runtime) {
  for (int32_t i = 0; i < RUNTIME_TARGETS; i++) {
    targets->midi[i].runtime = runtime;
    targets->midi[i].index = i;
  }
}

void PortTargets_Open(RuntimePortTargets* targets, RuntimePortReceive receive) {
  RuntimePortDriver& ports = targets->driver;
  for (int32_t i = 0; i < RUNTIME_TARGETS; i++) {
    RuntimeMidiTarget& t = targets->midi[i];
    RuntimeKbMouseTarget& k = targets->kbMouse[i];
    SurfaceDisplay_Clear(&t.display);
    MidiTarget_DisplayChanged(&t);
    t.outputName.printf("Orvex Out %d", i);
    t.inputName.printf("Orvex In %d", i);
    k.name.printf("KbMouse %d", i);
    if (ports.createMidiPort) {
      t.outputPort = ports.createMidiPort(ports.user, 1, t.outputName.c_str(), nullptr, nullptr);
      t.inputPort = ports.createMidiPort(ports.user, 0, t.inputName.c_str(), receive, &t);
    }
    if (ports.createKbMousePort) k.port = ports.createKbMousePort(ports.user, 1, k.name.c_str());
  }
}

void PortTargets_Close(RuntimePortTargets* targets) {
  RuntimePortDriver& ports = targets->driver;
  for (RuntimeMidiTarget& t : targets->midi) {
    if (void* p = t.outputPort) {
      t.outputPort = nullptr;
      if (ports.closeMidiPort) ports.closeMidiPort(ports.user, p);
    }
    if (void* p = t.inputPort) {
      t.inputPort = nullptr;
      if (ports.closeMidiPort) ports.closeMidiPort(ports.user, p);
    }
  }
  // The keyboard-mouse ports close too, so that a later init makes them anew
  // instead of leaving the old ones behind.
  for (RuntimeKbMouseTarget& t : targets->kbMouse) {
    if (void* p = t.port) {
      t.port = nullptr;
      if (ports.closeKbMousePort) ports.closeKbMousePort(ports.user, p);
    }
  }
}
