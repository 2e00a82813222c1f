// Test helper: a recording fake of the runtime, widget and bridge services
// (script/services.h). Every call is appended to `log` as one short line
// ("midi 0: 90 3c 64", "kbms 1: 00000005 ...", "osc 2: 24 bytes",
// "clock 3 start", "select Page2"); answers come from the public fields.
// The script tests do not call the services yet: the runtime's tests will
// use this fake for the built-ins that reach MIDI, OSC, clocks and pages.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "script/services.h"

class RecordingServices : public Parser_Services {
 public:
  std::vector<std::string> log;
  std::vector<std::vector<uint8_t>> oscMessages;  // the bytes of each oscAppend
  float bpm[PARSER_TARGET_COUNT] = {};
  float beats[PARSER_TARGET_COUNT] = {};
  bool running[PARSER_TARGET_COUNT] = {};
  int32_t sendResult = 1;
  uint32_t stampLow = 0, stampHigh = 0;
  int32_t canvasRegistrations = 0;

  void timeStamp(uint32_t* low, uint32_t* high) override;
  void oscAppend(int32_t target, const uint8_t* message, int32_t size) override;
  float clockBpm(int32_t clock) override { return Valid(clock) ? bpm[clock] : 0.0f; }
  float clockBeatsNow(int32_t clock) override { return Valid(clock) ? beats[clock] : 0.0f; }
  bool clockIsRunning(int32_t clock) override { return Valid(clock) && running[clock]; }
  void clockStart(int32_t clock) override { Clock(clock, "start"); }
  void clockStop(int32_t clock) override { Clock(clock, "stop"); }
  void clockStopAndReset(int32_t clock) override { Clock(clock, "stopAndReset"); }
  void clockReset(int32_t clock) override { Clock(clock, "reset"); }
  void clockSetBpm(int32_t clock, float value) override;
  void clockSetOffset(int32_t clock, int64_t microseconds) override;
  void registerCanvasLibrary(Parser_Machine*) override { canvasRegistrations++; }
  int32_t midiSend(int32_t target, const uint8_t* bytes, int32_t length, uint32_t low, uint32_t high) override;
  int32_t keyboardMouseSend(int32_t target, const uint8_t* bytes, int32_t length) override;

 private:
  static bool Valid(int32_t i) { return i >= 0 && i < PARSER_TARGET_COUNT; }
  void Clock(int32_t clock, const char* what);
};
