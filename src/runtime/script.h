// Scripts: named functions of an object that run when their trigger fires,
// and the records that route OSC and MIDI to them.
#pragma once

#include <cstdint>

#include "platform/lists.h"
#include "platform/strings.h"
#include "runtime/object.h"
#include "runtime/record_text.h"
#include "runtime/routing.h"
#include "script/symbol.h"

enum ScriptTrigger : int32_t {
  SCRIPT_ON_EXPRESSION = 0,
  SCRIPT_ON_FRAME = 1,
  SCRIPT_ON_OSC = 2,
  SCRIPT_ON_MIDI = 3,
  SCRIPT_MANUAL = 4,
  SCRIPT_ON_LOAD = 5,
  SCRIPT_ON_CLOCK = 6,
  SCRIPT_ON_NOTIFICATION = 255
};

constexpr uint32_t SCRIPT_ENABLED = 0x1;
constexpr uint32_t SCRIPT_CUSTOM_OSC = 0x8;
constexpr uint32_t SCRIPT_LOAD_PENDING = 0x800;  // in the function symbol's state

constexpr int32_t SCRIPT_NAME_SIZE = 64;
constexpr int32_t SCRIPT_TRIGGER_SIZE = 256;
constexpr int32_t SCRIPT_TEXT_SIZE = 4096;
constexpr int32_t SCRIPT_PREVIOUS_VALUES = 256;
// Bytes of each of a script's short texts (its trigger expression, its
// notification name, its signature) kept inside the record; a longer text
// takes a block sized to it.
constexpr int32_t SCRIPT_TEXT_INLINE = 16;

// The XML "trigger_name" of a trigger type ("onExpression" ... "onClock"),
// or null for 255 and unknown types.
const char* Script_TriggerName(int32_t type);

class SCRIPT;

// The compiler's tokens of a script's text, kept in the editor for
// colouring: one word each, the token's position in the text (below
// SCRIPT_TEXT_SIZE) shifted left by 8 and its type in the low byte, in one
// block sized to the count.
struct ScriptTokens {
  int32_t count = 0;
  int32_t capacity = 0;
  uint32_t* words = nullptr;
};

class SCRIPT : public bs_cstring<SCRIPT_NAME_SIZE, SCRIPT_LIST, SCRIPT> {
 public:
  class ScriptNotificationSubscriber : public NotificationSubscriber {
   public:
    SCRIPT* script = nullptr;
    void notify(const Parser_Value* values, const int32_t* types, int32_t count) override;
  };

  OBJECT* ownerObject = nullptr;
  void* editorWindow = nullptr;
  uint32_t flags = SCRIPT_ENABLED;
  RecordText<SCRIPT_TRIGGER_SIZE, SCRIPT_TEXT_INLINE> triggerExpression;
  dstring text;  // at most SCRIPT_TEXT_SIZE - 1 characters
  int32_t triggerType = SCRIPT_MANUAL;
  // The trigger expression's last values (an "onExpression" trigger
  // compares each evaluation with them): a block taken when an evaluation
  // first gives values, grown to the most it gave (at most
  // SCRIPT_PREVIOUS_VALUES), elements never written cleared.
  Parser_Value* previousValues = nullptr;
  int32_t previousCapacity = 0;
  int32_t previousCount = 0;
  OSC_ADDRESS oscAddress;
  RuntimeMidiMapping midi;
  int32_t clock = 0;
  int32_t clockDivision = 4;
  int32_t lastClockTick = -1;
  SYMBOL_LIST symbols;
  SYMBOL triggerSymbol;
  SYMBOL functionSymbol;
  int32_t triggerMode = 1;
  // The trigger fired (or the clock ticked) and the frame's bound kept the
  // body from starting: it runs when its turn comes, in a later frame.
  bool firePending = false;
  // Messages that started it (OSC, MIDI, a notification) wait in the
  // runtime's scriptMessages because the frame's bound kept their runs from
  // starting: the frame step runs them when the script's turn comes.
  bool messagesWaiting = false;
  ScriptNotificationSubscriber subscriber;
  ScriptTokens tokens;
  uint32_t serial = 0;
  RecordText<SCRIPT_NAME_SIZE, SCRIPT_TEXT_INLINE> notificationName;  // trigger 255
  RecordText<256, SCRIPT_TEXT_INLINE> manualSignature;  // trigger 4: the XML "name" as written

  SCRIPT();
  ~SCRIPT() override;

  const char* name() const { return key.c_str(); }
  bool enabled() const { return (flags & SCRIPT_ENABLED) != 0; }

  // The per-frame step.
  static void update(SCRIPT* script);
  // Runs the function with arguments when the script is enabled; 1 when it
  // ran. A script started by messages ("onOSC", "onMIDI", a notification)
  // takes each in its turn: a message whose run the frame's bound keeps
  // from starting, or that comes while earlier ones wait, waits (bounded)
  // and runs with its arguments in a later frame step (1 then too).
  static int32_t run(SCRIPT* script, const Parser_Value* values, const int32_t* counts, int32_t count);
  // True while the script's runs (or its trigger's) stop short of their end
  // in their frames: one spent its whole step budget and none has ended
  // since, or the last was cut by the frame's bound (script/machine.h).
  static bool stopped(const SCRIPT* script);
  // Defines the function symbol again with the signature of the trigger.
  static int32_t defineFunction(SCRIPT* script);
  // Changes the trigger: redefines the function, recompiles, rebinds the
  // OSC address and the MIDI registration.
  static int32_t setTrigger(SCRIPT* script, int32_t type, const char* notificationName);
  // Stores and compiles the script text (and the trigger expression), then
  // recompiles every script and variable that calls this function.
  static int32_t setText(SCRIPT* script, const char* text);
  // Compiles the function body and the trigger expression; 1 when the body compiled.
  static int32_t compile(SCRIPT* script);
  static void subscribeNotification(SCRIPT* script, const char* name);
  static void registerPath(SCRIPT* script);
  static void bindOscAddress(SCRIPT* script, int32_t putBack);
  static void setOscAddress(SCRIPT* script, const char* text);
  static void destroy(SCRIPT* script);

  // Charged to the budget of the runtime of its object: new (runtime) T().
  static void* operator new(std::size_t size, ControllerRuntime* runtime) noexcept;
  static void operator delete(void* block) noexcept;
  static void operator delete(void* block, ControllerRuntime*) noexcept { operator delete(block); }
};

// Recompiles every script and variable of the tree below the root that calls
// the function symbol, each once; returns how many were recompiled.
int32_t Runtime_RecompileCallers(ControllerRuntime* runtime, SYMBOL* function);

// Stores a script's trigger expression and compiles it in the owner's
// scope. A changed expression forgets the values the old one gave (the
// trigger history), so the new trigger starts from its first evaluation;
// the same text keeps them. 1 when the trigger compiled (or is empty).
int32_t Script_SetTriggerExpression(SCRIPT* script, const char* text);
