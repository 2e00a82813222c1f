// Variables: a named array of values that belongs to an object (a widget's
// outputs, a user variable defined by an expression, a constant array).
//
// The symbol's flags word doubles as the evaluation state shared with the
// script machine: 0x1 function (never evaluated per frame), 0x8 evaluate on
// every update, 0x10 an input changed, 0x20 assigned by a script in this
// frame, 0x40 / 0x80 value-source marks of widget outputs, 0x100 and 0x800
// evaluate on the next update.
#pragma once

#include <cstdint>

#include "platform/lists.h"
#include "platform/strings.h"
#include "runtime/object.h"
#include "runtime/record_text.h"
#include "runtime/routing.h"
#include "script/symbol.h"

// Variable flags (the low byte holds the XML "send" bits).
constexpr uint32_t VARIABLE_SEND = 0x1;
constexpr uint32_t VARIABLE_CUSTOM_OSC = 0x8;
constexpr uint32_t VARIABLE_WIDGET_OUTPUT = 0x100;
constexpr uint32_t VARIABLE_HEAP = 0x200;
constexpr uint32_t VARIABLE_CHANGED = 0x400;
constexpr uint32_t VARIABLE_UNBOUNDED = 0x4000;

// Evaluation-state bits of the symbol's flags word.
constexpr uint32_t EVAL_FUNCTION = 0x1;
constexpr uint32_t EVAL_ALWAYS = 0x8;
constexpr uint32_t EVAL_INPUT_CHANGED = 0x10;
constexpr uint32_t EVAL_ASSIGNED = 0x20;
constexpr uint32_t EVAL_SOURCE_SENT = 0x40;
constexpr uint32_t EVAL_SOURCE_SET = 0x80;
constexpr uint32_t EVAL_NEXT = 0x100;
constexpr uint32_t EVAL_NEXT_WIDGET = 0x800;

constexpr int32_t VARIABLE_MAX_CAPACITY = 256;
constexpr int32_t VARIABLE_NAME_SIZE = 68;
constexpr int32_t VARIABLE_EXPRESSION_SIZE = 256;
// Bytes of a name and of an expression text kept inside the record; a
// longer text takes a block sized to it.
constexpr int32_t VARIABLE_NAME_INLINE = 16;
constexpr int32_t VARIABLE_EXPRESSION_INLINE = 24;
// Bytes inside the record for the two arrays of a small variable (up to 8
// floats, or one script value, each).
constexpr int32_t VARIABLE_INLINE_BYTES = 64;
// MIDI values last sent kept inside the record.
constexpr int32_t VARIABLE_INLINE_MIDI_VALUES = 4;

class RuntimeExpression : public element<EXPRESSION_LIST, RuntimeExpression> {
 public:
  // What the frame tick reads and writes of every variable each frame
  // stands first, beside the list links: the evaluation and the output pass
  // then touch two or three lines of the record, not a dozen spread over
  // its 2 KB. Texts, the own targets and the rest follow.
  OBJECT* ownerObject = nullptr;
  uint32_t flags = 0;
  int32_t outputCount = 0;
  void* scriptArray = nullptr;  // capacity elements: script values or floats (the symbol's storage)
  void* outputArray = nullptr;  // the same block, after the script array
  int32_t oscEffectiveTarget = 0;
  int32_t oscTrigger = 1;
  int32_t kbMouseEffectiveTarget = -1;
  uint8_t kbMouseTrigger = 1;
  // Whether any MIDI value was sent yet (midiLastSent below).
  uint8_t midiSentOnce = 0;
  uint32_t stampLow = 0;
  uint32_t stampHigh = 0;
  // When the readers were last flagged, and with which bits: a store that
  // finds them flagged so since then (Runtime_ReadersChanged's count and
  // the scope tree's stamp the same) has nothing to add (see flagReaders).
  uint32_t readersEpoch = 0;
  uint32_t readersTree = 0;
  uint32_t readersBits = 0;
  // When a store to another variable last flagged this one as its reader
  // so (only then does spending its bits matter to that variable's mark).
  uint32_t flaggedEpoch = 0;
  float oscMinimum = 0.0f;
  float oscMaximum = 1.0f;
  float oscReciprocal = 1.0f;
  // The arrays of a variable declared small enough live here, beside what
  // the tick reads with them (a resize takes a block from the budget).
  alignas(8) unsigned char inlineArrays[VARIABLE_INLINE_BYTES];
  // The MIDI mapping (what a send reads stands at its start).
  RuntimeMidiMapping midi;
  // The MIDI values last sent per element: those of a small variable
  // inside the record, of a larger one in a block from the budget of
  // midiLastSentCount elements (see midiHistory).
  uint16_t midiLastSentInline[VARIABLE_INLINE_MIDI_VALUES] = {};
  uint16_t* midiLastSentBlock = nullptr;
  int32_t midiLastSentCount = 0;

  SYMBOL symbol;
  // The declared name, a function's parameters with it (at most
  // VARIABLE_NAME_SIZE - 1 characters).
  RecordText<VARIABLE_NAME_SIZE, VARIABLE_NAME_INLINE> name;
  // At most VARIABLE_EXPRESSION_SIZE - 1 characters.
  RecordText<VARIABLE_EXPRESSION_SIZE, VARIABLE_EXPRESSION_INLINE> expression;

  // OSC mapping (the effective target, trigger and range stand above).
  int32_t oscTarget = 0;
  OSC_ADDRESS oscAddress;

  // The capacity the arrays grow to as values arrive (0: they keep the
  // declared capacity). A project's variable holds 1 value until an
  // expression, a script or a text gives it more, up to this.
  int32_t growLimit = 0;

  // Keyboard-and-mouse mapping (the effective target and trigger above).
  int32_t kbMouseTarget = -1;
  uint16_t kbMouseMessage[3] = {0, 0, 0};
  uint16_t kbMouseScale[4] = {0, 1, 0, 1};

  // The expression compiled before, and compiling the same text again was
  // cut short for want of memory: its values are still those its code
  // gives (the next compile tries again), so it is written as a compiled
  // variable is, without them.
  bool codeCutShort = false;

  RuntimeExpression();
  // Copies name, owner, flags and expression text of another variable.
  explicit RuntimeExpression(const RuntimeExpression* other);
  virtual ~RuntimeExpression();

  int32_t capacity() const { return symbol.storeLimit; }
  int32_t count() const { return symbol.length; }
  bool holdsValues() const { return symbol.valueKind == SYMBOL_VALUES; }
  bool isWidgetOutput() const { return (flags & VARIABLE_WIDGET_OUTPUT) != 0; }
  Parser_Value* scriptValues() const { return static_cast<Parser_Value*>(scriptArray); }
  Parser_Value* outputValues() const { return static_cast<Parser_Value*>(outputArray); }
  float* scriptFloats() const { return static_cast<float*>(scriptArray); }
  float* outputFloats() const { return static_cast<float*>(outputArray); }

  // Compiles and stores the expression: 1 on success or for an empty text,
  // 0 on a compile error (the error text stays in the script machine).
  static int32_t setExpression(RuntimeExpression* variable, const char* text);
  // Flags the readers of the variable (Runtime_FlagReaders with the bits
  // its kind gives them) unless they are flagged so already: after the
  // first store of a frame, a store to a variable that many scripts and
  // expressions read costs no more than one to a variable read by one.
  static void flagReaders(RuntimeExpression* variable);
  // Mode 1 marks the variable changed with the time stamp; mode 0 clears
  // the mark and the stamp; any other mode only flags the readers.
  static void markChanged(RuntimeExpression* variable, int32_t mode, uint32_t timeLow, uint32_t timeHigh);
  // Sets the element count to n clamped to 1..capacity.
  static void setCount(RuntimeExpression* variable, int32_t n);
  // Lets the arrays grow as values arrive, up to most (1..256) values: the
  // variable keeps what it is declared with until more are stored.
  static void allowGrowth(RuntimeExpression* variable, int32_t most);
  // Grows the arrays of a variable allowed to grow so that they take count
  // values (at least doubling, at most its limit); the values, the count
  // and the readers stay as they are. Answers the capacity then.
  static int32_t reserve(RuntimeExpression* variable, int32_t count);
  // Changes the capacity to n clamped to 1..256. When the budget refuses
  // the new arrays the variable keeps its old arrays and capacity and 0 is
  // returned.
  static int32_t resize(RuntimeExpression* variable, int32_t n, int32_t markIt);
  // The per-frame step.
  static void update(RuntimeExpression* variable);
  // The symbol's assignment handler (symbol, first index or -1, count).
  static void onAssign(SYMBOL* symbol, int32_t index, int32_t count);
  // Recomputes the default OSC address (the variable's path) unless the
  // address is a custom one (flag 0x8).
  static void registerPath(RuntimeExpression* variable);
  // With flag 0x8: takes the address out of the runtime's list and, when
  // asked, puts it back.
  static void bindOscAddress(RuntimeExpression* variable, int32_t putBack);
  // Sets a custom address (normalised); flag 0x8 puts it in the runtime's list.
  static void setOscAddress(RuntimeExpression* variable, const char* text);
  // The MIDI values last sent with room for count elements (those beyond
  // the former count 0); null when the budget refuses the block (the
  // values kept stay as they are).
  static uint16_t* midiHistory(RuntimeExpression* variable, int32_t count);
  // Frees the arrays (script values released first) through the budget,
  // unlinks, reports event 1, takes the routing records out of the runtime.
  static void destroy(RuntimeExpression* variable);

  // Charged to the budget of the runtime of its object: new (runtime) T().
  static void* operator new(std::size_t size, ControllerRuntime* runtime) noexcept;
  static void operator delete(void* block) noexcept;
  static void operator delete(void* block, ControllerRuntime*) noexcept { operator delete(block); }
};

// Flags every compiled code that reads the symbol (its owner symbol's state
// gets bits), wakes the objects that own them for the object pass, and
// those of variables whose inputs changed for the output pass. A walk made
// while a script runs is charged to its step budget, one step for every
// READERS_PER_STEP readers visited.
void Runtime_FlagReaders(SYMBOL* symbol, uint32_t bits);
constexpr int32_t READERS_PER_STEP = 8;

// Flagging the readers of a variable again changes nothing as long as every
// reader keeps the bits it was given, every object woken stays on its work
// list and no code is compiled (which adds readers). What ends that calls
// one of these, so the next store flags the readers again:
// - a work list was emptied, or code was compiled (every variable);
void Runtime_ReadersChanged();
// - a reader's evaluation bits (0x10, 0x800) were cleared: the variables
//   its code reads.
void Runtime_ReaderCleared(SYMBOL* reader);
