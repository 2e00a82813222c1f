// The interface through which the bridge engine and the controller runtime
// reach every local port: the MIDI devices and virtual MIDI ports (`MIDI`)
// and the keyboard-and-mouse ports (`KBMOUSE`).
//
// A port has a direction: 0 input (its owner reads from it) and 1 output
// (its owner writes to it); any other direction is refused. Ports are opaque
// handles of the handler that made them. Times are signed 64-bit
// microseconds of the counter clock (Clock_CounterMicroseconds); 0 means
// "none".
#pragma once

#include <cstdint>

// Receives what is sent to a virtual output port: (the port the bytes were
// sent through, user data, bytes, length, time). Runs on the sender's
// thread.
typedef void (*PortCallback)(void* port, void* user, const uint8_t* bytes, int32_t length,
                             int64_t time);

constexpr int32_t PORT_INPUT = 0;
constexpr int32_t PORT_OUTPUT = 1;

// Bytes of the longest port name, terminator included.
constexpr int32_t PORT_NAME_SIZE = 256;

class PORT_HANDLER {
 public:
  // The number of ports of a direction into *count; false for a bad
  // direction.
  virtual bool getPortCount(int32_t direction, int32_t* count) = 0;
  // The name of port index of a direction, or null. The text stays valid on
  // the calling thread until its next call.
  virtual const char* getPortName(int32_t direction, int32_t index) = 0;
  // Ends an enumeration.
  virtual void endEnumeration(int32_t direction) = 0;
  // Opens a port by name; null when there is none or it cannot be opened.
  virtual void* openPort(int32_t direction, const char* name) = 0;
  // Makes a port inside the process.
  virtual void* createVirtualPort(int32_t direction, const char* name, PortCallback callback,
                                  void* user, int32_t flag) = 0;
  virtual void freePort(void* port) = 0;
  virtual void closePort(void* port) = 0;
  virtual bool send(void* port, const uint8_t* bytes, int32_t length, int64_t time) = 0;
  // Takes what waits on the port: the bytes copied, 0 when nothing waits.
  virtual int32_t receive(void* port, uint8_t* buffer, int32_t capacity, int64_t* time) = 0;
  // Unused: always false.
  virtual bool reserved(void* a, void* b) = 0;

 protected:
  ~PORT_HANDLER() = default;
};
