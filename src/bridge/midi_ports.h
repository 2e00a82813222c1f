// The MIDI port handler: the system's MIDI devices (through a driver table,
// platform/host/midi.h) and virtual MIDI ports made inside the process.
//
// A virtual input port (direction 0) is a source the process feeds: its
// creator sends to it and whoever opened it by name as an input receives
// those bytes. A virtual output port (direction 1) is a destination the
// process consumes: whoever opened it by name as an output sends, and the
// bytes reach the port's callback, or its queue (from which the creator
// receives) when it has none. A virtual port is paired with at most one port
// opened on it by name; closing either side ends the pairing. A system
// device is always preferred over a virtual port of the same name.
//
// Threads: the virtual lists and the pairings are guarded by the handler's
// lock, which is also held while bytes are delivered to a virtual port, so
// a port closed on one thread is never written by another after it is
// freed. A virtual port's callback therefore runs under that lock: it may
// call the handler again (the lock is recursive) but must not wait for
// another thread that uses the handler. Device input is written into the
// port's queue by the driver's thread; closing the port closes the device
// first, after which the driver delivers nothing more.
#pragma once

#include <cstdint>

#include "bridge/midi_queue.h"
#include "bridge/port_handler.h"
#include "platform/host/midi.h"
#include "platform/lists.h"
#include "platform/strings.h"

class MidiPortList;

// One opened device port or virtual port.
struct MidiPort : element<MidiPortList, MidiPort> {
  HOSTMIDIDEVICE* inputHandle = nullptr;
  HOSTMIDIDEVICE* outputHandle = nullptr;
  MidiPort* pairedInput = nullptr;   // the virtual input port this port was opened on
  MidiPort* pairedOutput = nullptr;  // the virtual output port this port was opened on
  MidiPort* opener = nullptr;        // on a virtual port: the port opened on it by name
  cstring<PORT_NAME_SIZE> name;
  PortCallback callback = nullptr;  // virtual output ports only
  void* callbackData = nullptr;
  int64_t startTime = 0;       // counter time at which the input device was started
  uint8_t runningStatus = 0;   // output devices: the status that data bytes continue
  MidiQueue queue;
};

class MidiPortList : public list<MidiPortList, MidiPort> {};

struct OSHANDLE;

class MIDI final : public PORT_HANDLER {
 public:
  // Over a driver (copied); null: no system devices.
  explicit MIDI(const HOSTMIDIDRIVER* driver);
  // Frees every virtual port still in the two lists.
  ~MIDI();
  MIDI(const MIDI&) = delete;
  MIDI& operator=(const MIDI&) = delete;

  // System devices of the direction plus its virtual ports.
  bool getPortCount(int32_t direction, int32_t* count) override;
  // A device's name (index below the device count), else a virtual port's.
  const char* getPortName(int32_t direction, int32_t index) override;
  void endEnumeration(int32_t direction) override;
  // The first device of that exact name (case matters); else the first
  // virtual port of that name, unless it is already opened.
  void* openPort(int32_t direction, const char* name) override;
  // Direction 1 keeps the callback and its user data; the flag is unused.
  // A bad direction sets "Invalid Argument" and returns null.
  void* createVirtualPort(int32_t direction, const char* name, PortCallback callback, void* user,
                          int32_t flag) override;
  // Nothing: a MIDI port is released by closePort.
  void freePort(void* port) override;
  // Closes the device, ends the pairing, frees the port; null and stale
  // handles are ignored.
  void closePort(void* port) override;
  // Devices: SysEx runs (F0 to F7, or to the end) go out as long messages,
  // every other message by its table length; data bytes that complete a
  // message continue the port's running status, other stray data bytes and
  // a message cut by the end of the bytes are dropped. False when the
  // system refused a message. Virtual and paired ports: the bytes reach the
  // partner's callback or queue; false when nothing could take them.
  bool send(void* port, const uint8_t* bytes, int32_t length, int64_t time) override;
  int32_t receive(void* port, uint8_t* buffer, int32_t capacity, int64_t* time) override;
  bool reserved(void* a, void* b) override;

  friend const MidiPortList* Midi_VirtualPorts(const MIDI* midi, int32_t direction);

 private:
  MidiPort* makePort(const char* name);
  void destroyPort(MidiPort* port);
  bool sendToDevice(MidiPort* port, const uint8_t* bytes, int32_t length);
  int32_t deviceCount(int32_t direction);

  HOSTMIDIDRIVER driver_{};
  bool hasDriver_ = false;
  MidiPortList virtuals_[2];
  OSHANDLE* lock_ = nullptr;
};

// The process's MIDI handler over the ALSA sequencer driver, made at first
// use and alive until the process ends.
MIDI* Midi_Handler();

// The driver's input procedure of an opened input port: writes the message
// into the port's queue with SysEx assembly, stamped startTime + elapsed.
void Midi_InputCallback(void* port, const uint8_t* bytes, int32_t length, int64_t elapsed);
