#include "script/services_helper.h"

#include <cstdio>

namespace {

std::string Hex(const uint8_t* bytes, int32_t length, int group) {
  std::string s;
  for (int32_t i = 0; i < length; i++) {
    char b[4];
    std::snprintf(b, sizeof b, "%02x", bytes[i]);
    if (i && (i % group) == 0) s += ' ';
    s += b;
  }
  return s;
}

}  // namespace

void RecordingServices::timeStamp(uint32_t* low, uint32_t* high) {
  *low = stampLow;
  *high = stampHigh;
}

void RecordingServices::oscAppend(int32_t target, const uint8_t* message, int32_t size) {
  oscMessages.emplace_back(message, message + (size > 0 ? size : 0));
  log.push_back("osc " + std::to_string(target) + ": " + std::to_string(size) + " bytes");
}

void RecordingServices::clockSetBpm(int32_t clock, float value) {
  if (Valid(clock)) bpm[clock] = value;
  char text[64];
  std::snprintf(text, sizeof text, "clock %d bpm %g", clock, double(value));
  log.push_back(text);
}

void RecordingServices::clockSetOffset(int32_t clock, int64_t microseconds) {
  log.push_back("clock " + std::to_string(clock) + " offset " + std::to_string(microseconds));
}

void RecordingServices::Clock(int32_t clock, const char* what) {
  log.push_back("clock " + std::to_string(clock) + " " + what);
}

int32_t RecordingServices::midiSend(int32_t target, const uint8_t* bytes, int32_t length, uint32_t low,
                                    uint32_t high) {
  std::string line = "midi " + std::to_string(target) + ": ";
  for (int32_t i = 0; i < length; i++) line += (i ? " " : "") + Hex(bytes + i, 1, 1);
  if (low || high) line += " @" + std::to_string(low) + "/" + std::to_string(high);
  log.push_back(line);
  return sendResult;
}

int32_t RecordingServices::keyboardMouseSend(int32_t target, const uint8_t* bytes, int32_t length) {
  log.push_back("kbms " + std::to_string(target) + ": " + Hex(bytes, length, 4));
  return sendResult;
}
