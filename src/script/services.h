// Services of the neighbouring subsystems that the script language calls:
// the controller runtime (objects, interfaces, OSC targets, tempo clocks),
// the widgets (canvas library) and the bridge engine (MIDI and
// keyboard-mouse ports).
//
// The script language never reaches into those subsystems directly: the
// runtime installs one Parser_Services object in the machine
// (machine->services) at start-up. Every operation has a soft default (the
// base class answers "nothing there", 0 or false), so a machine without
// services, or a test fake that overrides a few operations, stays safe: the
// built-ins that need a missing service give their failure result (the
// integer 0).
//
// Script values referencing runtime objects, and the scope they lead to,
// live in the script language itself (Orvex_ScopeParserType in value.h);
// canvas paths and gradients are RCObjects (value.h) whose custom types the
// widgets register through registerCanvasLibrary.
#pragma once

#include <cstdint>

struct Parser_Machine;
struct Parser_Value;
class OBJECT;
class SCOPE;

constexpr int32_t PARSER_TARGET_COUNT = 8;  // MIDI, keyboard-mouse, OSC targets and tempo clocks

struct Parser_Services {
  virtual ~Parser_Services() = default;

  // ---- Controller runtime --------------------------------------------------
  // The root object window (getobject gives 0 for it), or null.
  virtual OBJECT* rootObject() { return nullptr; }
  // The scope of a runtime object window, or null.
  virtual SCOPE* objectScope(OBJECT*) { return nullptr; }
  // OBJECT::getAttributeValues: reads the named attribute into at most
  // *count values and sets *count; non-zero on success.
  virtual int32_t getAttributeValues(OBJECT*, const char* /*name*/, Parser_Value* /*values*/, int32_t* /*count*/) {
    return 0;
  }
  // OBJECT::setAttributeValues.
  virtual void setAttributeValues(OBJECT*, const char* /*name*/, const Parser_Value* /*values*/, int32_t /*count*/) {}
  // The names of the attributes of the object's class, in class order;
  // returns how many were written into names (at most capacity).
  virtual int32_t attributeNames(OBJECT*, const char** /*names*/, int32_t /*capacity*/) { return 0; }
  // Runtime_FindInterfaceByIndex / Runtime_FindInterfaceByName.
  virtual OBJECT* findInterfaceByIndex(int32_t /*index*/) { return nullptr; }
  virtual OBJECT* findInterfaceByName(const char* /*name*/, OBJECT* /*skip*/) { return nullptr; }
  virtual int32_t interfaceCount() { return 0; }
  // Inside the editor with an interface hook: the hook; otherwise
  // ControllerRuntime::selectInterface(interface, send = 1).
  virtual void selectInterface(OBJECT*) {}
  // OscTarget::appendMessage on target 0..7.
  virtual void oscAppend(int32_t /*target*/, const uint8_t* /*message*/, int32_t /*size*/) {}
  // The runtime's current time stamp (two words passed with MIDI sends).
  virtual void timeStamp(uint32_t* low, uint32_t* high) { *low = *high = 0; }

  // TempoClock operations on clock 0..7.
  virtual float clockBpm(int32_t /*clock*/) { return 0.0f; }
  virtual float clockBeatsNow(int32_t /*clock*/) { return 0.0f; }
  virtual bool clockIsRunning(int32_t /*clock*/) { return false; }
  virtual void clockStart(int32_t /*clock*/) {}
  virtual void clockStop(int32_t /*clock*/) {}
  virtual void clockStopAndReset(int32_t /*clock*/) {}
  virtual void clockReset(int32_t /*clock*/) {}
  virtual void clockSetBpm(int32_t /*clock*/, float /*bpm*/) {}
  virtual void clockSetOffset(int32_t /*clock*/, int64_t /*microseconds*/) {}

  // ---- Widgets ---------------------------------------------------------------
  // Canvas_RegisterLibrary: canvas custom types, built-ins and constants.
  virtual void registerCanvasLibrary(Parser_Machine*) {}

  // ---- Bridge engine ---------------------------------------------------------
  // MIDI::send on the port of MIDI target 0..7; 1 or 0.
  virtual int32_t midiSend(int32_t /*target*/, const uint8_t* /*bytes*/, int32_t /*length*/, uint32_t /*stampLow*/,
                           uint32_t /*stampHigh*/) {
    return 0;
  }
  // KBMOUSE::send on the port of keyboard-mouse target 0..7; 1 or 0.
  virtual int32_t keyboardMouseSend(int32_t /*target*/, const uint8_t* /*bytes*/, int32_t /*length*/) { return 0; }
};
