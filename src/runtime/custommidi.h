// MIDI outputs: user-defined MIDI messages an object sends when its
// expressions change (sending is done by the output pass).
#pragma once

#include <cstdint>

#include "platform/lists.h"
#include "platform/strings.h"
#include "runtime/object.h"
#include "script/code.h"

constexpr int32_t CUSTOMMIDI_EXPRESSIONS = 4;  // data1, data2, channel, trigger_script

// A MIDI output's name is its key: at most CUSTOMMIDI_NAME_SIZE - 1 bytes.
constexpr int32_t CUSTOMMIDI_NAME_SIZE = 64;

class CUSTOMMIDI : public bs_cstring<CUSTOMMIDI_NAME_SIZE, CUSTOMMIDI_LIST, CUSTOMMIDI> {
 public:
  int32_t target = -1;
  int32_t effectiveTarget = -1;
  int32_t triggers[4] = {1, 1, 1, 1};
  OBJECT* ownerObject = nullptr;
  void* editorWindow = nullptr;
  uint32_t flags = 1;
  int32_t message = 0x90;
  int32_t scale[2] = {0, 16383};
  cstring<256> expressions[CUSTOMMIDI_EXPRESSIONS];
  Parser_Code compiled[CUSTOMMIDI_EXPRESSIONS];
  int32_t lastState[3] = {0, 0, 0};
  // The last evaluation: data1 numbers, data2 bytes, channel, trigger-script
  // bytes and their counts; message[0] is the last status sent, the rest
  // room for the longest message (F0, 256 data bytes, F7).
  uint16_t lastData1[256] = {};
  uint8_t lastData2[256] = {};
  uint8_t lastChannel = 0;
  uint8_t lastTriggers[256] = {};
  int32_t lastCounts[3] = {0, 0, 0};
  uint8_t messageBuffer[258] = {};

  CUSTOMMIDI() = default;
  ~CUSTOMMIDI() override;

  const char* name() const { return key.c_str(); }

  // Sets and compiles expression i (0..3) in the owner's scope; 1 when it
  // compiled or is empty.
  static int32_t setExpression(CUSTOMMIDI* output, int32_t index, const char* text);
  // Recompiles the four expressions and reports the output.
  static void recompile(CUSTOMMIDI* output);
  static void destroy(CUSTOMMIDI* output);

  // Charged to the budget of the runtime of its object: new (runtime) T().
  static void* operator new(std::size_t size, ControllerRuntime* runtime) noexcept;
  static void operator delete(void* block) noexcept;
  static void operator delete(void* block, ControllerRuntime*) noexcept { operator delete(block); }
};
