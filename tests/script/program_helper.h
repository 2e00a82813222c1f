// Test helper: builds small threaded-code programs for the script machine,
// runs them, and describes values as short texts for table-driven checks.
#pragma once

#include <cstdint>
#include <deque>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "script/machine.h"
#include "script/symbol.h"
#include "script/value.h"

// Builds code words. Every producing method returns the item index its
// result gets (the builder counts items as the compiler does; after a
// ResetToMark / PopMark call setItems to say how many items remain).
class Program {
 public:
  std::vector<Parser_Word> words;
  int32_t items = 0;  // simulated item count

  explicit Program(int32_t parameters = 0) : items(parameters) {}

  // Any instruction with raw operand words; produces = whether it pushes an
  // item.
  int32_t op(Parser_Handler handler, std::initializer_list<Parser_Word> operands, bool produces = true);
  int32_t opWords(Parser_Handler handler, const std::vector<Parser_Word>& operands, bool produces = true);

  int32_t pushInt(int32_t v);
  int32_t pushFloat(float v);
  int32_t pushValues(const std::vector<Parser_Value>& values);  // values are copied into the code
  int32_t pushFloats(const std::vector<float>& values);
  int32_t pushString(const char* text);
  int32_t copy(int32_t item);
  int32_t load(SYMBOL* symbol);
  int32_t list(std::initializer_list<int32_t> entries);
  int32_t index(int32_t source, std::initializer_list<int32_t> indices);
  int32_t binary(Parser_Handler instruction, int32_t a, int32_t b);
  int32_t unary(Parser_Handler instruction, int32_t a);
  int32_t select(int32_t c, int32_t a, int32_t b);
  int32_t declare();
  // Store into a local: index item (push -1.0 first for the whole local).
  int32_t storeLocal(int32_t local, int32_t index, int32_t source, int32_t op);
  int32_t storeSymbol(SYMBOL* symbol, int32_t index, int32_t source, int32_t op);
  int32_t call(SYMBOL* symbol, std::initializer_list<int32_t> arguments);
  // A built-in handler called with argument items.
  int32_t builtin(Parser_Handler handler, std::initializer_list<int32_t> arguments);
  void mark();
  void resetToMark(int32_t itemsAtMark);
  void popMark(int32_t itemsAtMark);
  void ret();

  // Jumps: returns the position of the offset word; bind it with patch.
  int32_t jump();
  int32_t jumpIfAllFalse(int32_t item);
  int32_t jumpIfAllTrue(int32_t item);
  // The current position (a jump target).
  int32_t here() const { return int32_t(words.size()); }
  // Makes the jump whose offset word is at offsetPosition land on target.
  void patch(int32_t offsetPosition, int32_t target);

  // Installs the words (plus the end marker) as compiled code.
  int32_t install(Parser_Code* code, SYMBOL* owner = nullptr, bool constant = false) const;
};

// A machine on the heap.
std::unique_ptr<Parser_Machine> NewMachine();

// Texts: "i:7", "f:3.5", "s:abc", "none", "custom:<text>"; lists as
// "{i:1,f:2.5}" (one value: no braces).
std::string Describe(const Parser_Value* value);
std::string DescribeList(const Parser_Value* values, int32_t count);

// Runs code without arguments and describes the result.
std::string RunText(Parser_Machine* machine, Parser_Code* code);

// Value constructors for tables.
Parser_Value IntV(int32_t v);
Parser_Value FloatV(float v);
// A string value that owns its text (release it, or hand it to something
// that does).
Parser_Value StrV(const char* text);
// A list of int values.
std::vector<Parser_Value> I(std::initializer_list<int32_t> v);

// Keeps values and releases them at the end of a test.
struct ValueHolder {
  std::deque<Parser_Value> values;
  ~ValueHolder();
  Parser_Value* add(const Parser_Value& v);
};

// A canvas-like reference-counted object that records its destruction.
class FakeCanvasObject : public RCObject {
 public:
  static int destroyed;
  explicit FakeCanvasObject(RCObjectPool* pool = nullptr) : RCObject(pool) {}
  ~FakeCanvasObject() override { destroyed++; }
};

// Records change callbacks of symbols.
struct ChangeRecord {
  SYMBOL* symbol;
  int32_t first;
  int32_t count;
};
extern std::vector<ChangeRecord> g_changes;
void RecordChange(SYMBOL* symbol, int32_t first, int32_t count);
