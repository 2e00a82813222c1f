// The local ports of the editor's runtime: its eight MIDI targets become
// virtual ports of the process's MIDI port handler, seen from outside the
// other way round (the runtime's output is a source others open as an
// input; its input a destination others open as an output). Keyboard-mouse
// targets get plain ports: the editor never synthesises input on the
// desktop it runs on.
#include "darurivoze/orvexplugin/plugin_ports.h"

#include "bridge/kbmouse.h"
#include "bridge/midi_ports.h"
#include "darurivoze/orvexplugin/plugin_state.h"
#include "platform/permanent.h"
#include "runtime/runtime.h"

namespace {

KBMOUSE& PlainKbMouse() {
  static PERMANENT<KBMOUSE> handler(nullptr);
  return *handler;
}

void* CreateMidiPort(void* user, int32_t direction, const char* name, RuntimePortReceive receive, void* receiveUser) {
  MIDI* midi = static_cast<MIDI*>(user);
  if (!midi) return nullptr;
  if (direction == 1) return midi->createVirtualPort(PORT_INPUT, name, nullptr, nullptr, 0);
  return midi->createVirtualPort(PORT_OUTPUT, name, receive, receiveUser, 0);
}

void CloseMidiPort(void* user, void* port) {
  if (MIDI* midi = static_cast<MIDI*>(user)) midi->closePort(port);
}

int32_t SendMidi(void* user, void* port, const uint8_t* bytes, int32_t length, uint32_t low, uint32_t high) {
  MIDI* midi = static_cast<MIDI*>(user);
  if (!midi || !port) return 0;
  const int64_t time = int64_t(uint64_t(high) << 32 | low);
  return midi->send(port, bytes, length, time) ? 1 : 0;
}

void* CreateKbMousePort(void*, int32_t direction, const char* name) {
  return PlainKbMouse().createVirtualPort(direction == 1 ? PORT_INPUT : PORT_OUTPUT, name, nullptr, nullptr, 0);
}

void CloseKbMousePort(void*, void* port) {
  if (!port) return;
  PlainKbMouse().closePort(port);
  PlainKbMouse().freePort(port);
}

int32_t SendKbMouse(void*, void* port, const uint8_t* bytes, int32_t length) {
  return port && PlainKbMouse().send(port, bytes, length, 0) ? 1 : 0;
}

}  // namespace

void OrvexPlugin_InstallPortDriver() {
  RuntimePortDriver driver;
  driver.user = Midi_Handler();
  driver.createMidiPort = CreateMidiPort;
  driver.closeMidiPort = CloseMidiPort;
  driver.createKbMousePort = CreateKbMousePort;
  driver.closeKbMousePort = CloseKbMousePort;
  driver.sendMidi = SendMidi;
  driver.sendKbMouse = SendKbMouse;
  OrvexPlugin_Runtime().portTargets.driver = driver;
}
