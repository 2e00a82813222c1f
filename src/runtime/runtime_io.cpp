// The input and output steps of the frame tick: OSC input, the device
// link, tempo clocks, OSC target names, the output pass and the OSC flush,
// and the receiver of the virtual MIDI input ports. They are filled by the
// runtime's input and output; until then each step has nothing to do.
#include "runtime/runtime.h"

void ControllerRuntime::receiveOsc() {}
void ControllerRuntime::keepAlive() {}
void ControllerRuntime::pollTcp() {}
void ControllerRuntime::pumpSend() {}
void ControllerRuntime::advanceClocks() {}
void ControllerRuntime::resolveTargetNames() {}
void ControllerRuntime::outputPass() {}
void ControllerRuntime::flushOsc() {}

void Orvex_MidiReceive(void* port, void* user, const uint8_t* bytes, int32_t length, int64_t time) {
  (void)port;
  (void)user;
  (void)bytes;
  (void)length;
  (void)time;
}
