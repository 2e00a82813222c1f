// The script machine: value stack, item stack, marks, calls and returns,
// threaded code, limits, and the compile state its compilations work on.
//
// Threaded code (one block per Parser_Code) is a sequence of Parser_Words:
//   handler, n, operand[0] .. operand[n-1]
// and a zero handler word ends the block. The operand count of every
// instruction is (n & PARSER_N_MASK); the two top bits of n are reserved for
// Instr_PushValues. Operand words are:
//   - item indices of the running activation (plain integers);
//   - inline values: Instr_PushValues carries k Parser_Values as 3k words
//     (n = 3k), stored byte for byte (the code block owns them);
//   - inline floats: Instr_PushFloats carries one float per word (the bits
//     in the low 32 bits, upper bits 0);
//   - inline text: Instr_PushString carries the NUL-terminated text padded
//     with zeros to whole words;
//   - jump offsets: signed, counted in words from the end of the jump
//     instruction (stored as the word's two's complement);
//   - a CallSite (4 words) as the first operands of Parser_Run,
//     Instr_LoadSymbol and Instr_StoreSymbol; while compiling, the first of
//     the four words holds the SYMBOL pointer (Parser_Code::setBlock links
//     it).
//
// Every producing instruction pushes exactly one item (Instr_CopyItems one
// per listed item). Handlers push through Parser_PushValues /
// Parser_PushRecord, which never write past the stacks: when there is no
// room they abort the run and return null / false.
//
// Limits: 100000 instructions per execution, 16384 values, 1024 items,
// more than 10 simultaneous activations of one function refused, call depth
// PARSER_MAX_CALL_DEPTH across all functions (and nested executions), 128
// marks per activation. The stacks have headroom so one instruction can push
// 256 values (or reserve 256 slots) after the last check.
#pragma once

#include <cstdint>

#include "platform/strings.h"
#include "script/region.h"
#include "script/symbol.h"
#include "script/value.h"

// ---------------------------------------------------------------------------
// Limits.

constexpr int32_t PARSER_MAX_VALUES = 16384;
constexpr int32_t PARSER_MAX_ITEMS = 1024;
constexpr int32_t PARSER_MAX_MARKS = 128;
constexpr int32_t PARSER_MAX_LIST = 256;  // values of one item
constexpr int32_t PARSER_STEP_BUDGET = 100000;
constexpr int32_t PARSER_MAX_ACTIVATIONS = 10;  // a call is refused while more are in progress
constexpr int32_t PARSER_MAX_CALL_DEPTH = 96;   // nested activations of all functions together
constexpr int32_t PARSER_MAX_ARGUMENTS = 256;   // argument items of one Parser_Execute
constexpr int32_t PARSER_SCRATCH_WORDS = 32768; // compiler's emission area
constexpr int32_t PARSER_ERROR_SIZE = 256;

// Physical sizes: the logical limits plus headroom for one instruction.
constexpr int32_t PARSER_VALUE_CAPACITY = PARSER_MAX_VALUES + 2 * PARSER_MAX_LIST + 16;
constexpr int32_t PARSER_ITEM_CAPACITY = PARSER_MAX_ITEMS + PARSER_MAX_PARAMETERS + 16;

constexpr Parser_Word PARSER_N_MASK = 0x3FFFFFFF;

// ---------------------------------------------------------------------------
// Frames: the script work of one frame is bounded.
//
// Every run keeps its own budget of PARSER_STEP_BUDGET steps, so a frame
// whose runs all end is never limited. A run that spends its whole budget
// has not ended: its code is marked runaway (Parser_Code::runaway) until a
// run of it ends or its text changes. In one frame the runs of marked codes
// share PARSER_FRAME_SHARE steps, and once a run of an unmarked code has
// spent its whole budget, the later runs of unmarked codes in that frame
// share another PARSER_FRAME_SHARE. A run that finds its share spent does
// not start, and one that spends the rest of it stops there: both are cut
// (Parser_Code::cut). So the runs that do not end cost a frame at most
// three budgets, however many there are. Frames are counted from the first
// Parser_BeginFrame on (the runtime begins one every tick); without them
// every run has its own budget alone.
//
// The marked runs take turns by how long each has waited, not by where it
// came in the frame: a marked code keeps the turn count at which it last
// started (Parser_Code::turn, set anew when it is marked). A marked run
// that does not start waits, and the frame remembers the oldest turn among
// those that waited. When the share ran out in that frame, a marked run of
// the next frame whose last turn is later than that one waits without
// starting, until a run at or before it has started; from then on (and in
// a frame after one whose share did not run out) the runs start as they
// come while the share lasts. So the record that waited longest goes
// first, whichever records come in a frame, and each waits at most about
// as many frames as there are marked records, provided it keeps coming
// while it waits (a cut variable is evaluated again, a script's trigger
// stays pending); one whose data now lets it end does so and is no longer
// marked.
// Parser_Machine::waited tells a cut run that did not start from one that
// stopped part way.
constexpr int32_t PARSER_FRAME_SHARE = PARSER_STEP_BUDGET;

// How the last outermost run of Parser_Execute went.
enum Parser_RunOutcome : int32_t {
  PARSER_RUN_ENDED = 0,  // ended, or stopped at a limit other than the budget
  PARSER_RUN_SPENT = 1,  // spent its whole budget without ending
  PARSER_RUN_CUT = 2     // its frame's share was spent: not started, or stopped
};

struct Parser_Frame {
  bool counted = false;    // Parser_BeginFrame was called
  bool bounded = false;    // a run of an unmarked code spent its budget in this frame
  int32_t markedLeft = 0;  // steps left this frame to runs of marked codes
  int32_t freshLeft = 0;   // steps left to runs of unmarked codes once bounded
  int64_t steps = 0;       // steps spent by this frame's outermost runs
  // The turns of the marked runs: how many marked runs started so far (in
  // every frame), the oldest turn among the marked runs that waited in the
  // frame before whose share ran out (this frame's runs of later turns wait
  // until one at or before it started), and the oldest that waited in this
  // one.
  uint32_t turns = 0;
  bool limited = false;
  uint32_t limit = 0;
  bool waiting = false;
  uint32_t oldestWaiting = 0;
};

// ---------------------------------------------------------------------------
// Items and marks.

// An item is a value list on the value stack.
struct Parser_Item {
  int32_t last;   // number of values minus one
  int32_t first;  // index of the first value

  int32_t count() const { return last + 1; }
};

struct Parser_Mark {
  int32_t itemCount;
  int32_t valueTop;
};

// A call the dispatch loop made without leaving it (script/machine.cpp):
// what the caller's activation resumes with when the callee ends. The
// callee's items start right above the caller's, and its marks right above
// the caller's marks, so the caller's item base, item limit and mark base
// follow from the counts kept here.
struct SlotOp;
struct SlotProgram;
struct Parser_Activation {
  // A caller running instruction by instruction:
  const Parser_Word* ip;    // its call instruction
  const Parser_Word* block; // its block
  intptr_t decodedOffset;   // from its block to its decoded table
  // A caller running as a slot program (script/slots.h):
  const SlotOp* resume;        // its next operation (null for a caller of the other kind)
  const SlotProgram* program;  // its program
  intptr_t frame;              // its first value slot
  // Either:
  Parser_Code* code;        // the callee's code
  SCOPE* scope;             // the caller's scope
  int32_t count;            // the caller's items at the call
  int32_t top;              // the value top at the call
  int32_t markCount;        // the caller's marks
  int32_t paramCount;       // the caller's parameters
};

// Marks of every activation in progress, innermost last: each activation
// pushes its own (at most PARSER_MAX_MARKS) above its caller's, and at most
// PARSER_MAX_CALL_DEPTH activations are in progress at once.
constexpr int32_t PARSER_MARK_CAPACITY = PARSER_MAX_MARKS * PARSER_MAX_CALL_DEPTH;

// What one compilation works on (script/compile_state.h).
struct Parser_CompileState;

// ---------------------------------------------------------------------------
// The machine.

struct Parser_Machine {
  int32_t customTypeCount = 0;
  SCOPE* currentScope = nullptr;  // scope of the running activation
  int32_t budget = 0;             // instructions left in this execution
  int32_t stepBudget = PARSER_STEP_BUDGET;  // the budget an outermost execution starts with
  int32_t markCount = 0;          // marks of the running activation
  Parser_Mark* markBase = markStack;  // its first mark
  Parser_Mark markStack[PARSER_MARK_CAPACITY] = {};

  int32_t skip = 0;  // words to skip after the current instruction (jumps)

  SCOPE globalScope;  // built-ins and system variables (empty name)

  Parser_Item* itemBase = nullptr;  // first item of the running activation
  Parser_Item items[PARSER_ITEM_CAPACITY] = {};
  Parser_Value values[PARSER_VALUE_CAPACITY];
  int32_t itemCount = 0;  // items of the running activation
  int32_t valueTop = 0;   // values in use
  int32_t highWater = 0;  // highest value top since the execution began

  int32_t parameterCount = 0;  // of the last parsed signature
  cstring<SYMBOL_NAME_SIZE> parameterNames[PARSER_MAX_PARAMETERS];
  int32_t errorPosition = 0;
  cstring<PARSER_ERROR_SIZE> errorText;
  uint32_t randomState = 0;

  // Run-time bookkeeping beyond the classic fields.
  int32_t paramCount = 0;   // parameters of the running activation (items 0..paramCount-1)
  int32_t callDepth = 0;    // activations in progress, all functions together
  int32_t runDepth = 0;     // Parser_Execute calls in progress
  int32_t aborted = 0;      // set when a handler found no room or a bad operand
  int32_t abortBudget = 0;  // the budget left when the run aborted
  Parser_Frame frame;       // the script work of the current frame
  int32_t outcome = PARSER_RUN_ENDED;  // of the last outermost run (Parser_RunOutcome)
  bool waited = false;      // the last outermost run was cut before it started
  Parser_WorkMeter meter;   // charges string work to budget and aborted while a run goes on
  // Calls the dispatch loop runs without leaving it, innermost last: at
  // most one per activation in progress.
  Parser_Activation activations[PARSER_MAX_CALL_DEPTH];
  int32_t activationCount = 0;
  struct Parser_Services* services = nullptr;  // runtime services (script/services.h), or none

  // The registers of a loop running as a register program (script/region.h)
  // and the value slots of its locals. A loop program calls nothing, so one
  // file serves every activation.
  Parser_Value regionRegisters[REGION_FILE_SIZE];
  int32_t regionSlots[REGION_MAX_LOCALS] = {};

  // Tokens, compiler tables and emission area of this machine's
  // compilations (allocated with the machine).
  Parser_CompileState* compile = nullptr;

  Parser_Machine();
  ~Parser_Machine();
  Parser_Machine(const Parser_Machine&) = delete;
  Parser_Machine& operator=(const Parser_Machine&) = delete;

  // Deletes every symbol of the global scope (only while nothing runs).
  void deleteGlobalSymbols();
};
// The machine is large (about 1 MB): keep it on the heap or in static
// storage, never on the stack.

// ---------------------------------------------------------------------------
// Error text.

// Formats into the error text (cut at 255 characters); a null format clears
// it and the position.
void Parser_SetError(Parser_Machine* machine, const char* format, ...) ORVEX_PRINTF_FORMAT(2, 3);
void Parser_ClearError(Parser_Machine* machine);
const char* Parser_GetError(const Parser_Machine* machine);

// ---------------------------------------------------------------------------
// Execution.

// Runs compiled code. Returns the first result value and sets *outCount to
// the number of result values:
//   - a code without a block (not PARSER_CODE_COMPILED): one integer 0;
//   - a constant code: the values inside the code (read only);
//   - otherwise the result of the run (arguments: one item each, d values
//     copied, d = 0 gives an integer 0; with an owner symbol exactly its
//     argumentCount items are made, missing ones integer 0, extra ones
//     dropped).
// A call made while another run is active (a notification fired from a
// built-in) runs above the outer activation's values and items and shares
// its step budget; the outer state is restored afterwards. The result stays
// valid until the machine runs or compiles again. An outermost run counts
// against its frame (see Frames above): machine->outcome tells how it went,
// and a run cut before it starts gives one integer 0.
const Parser_Value* Parser_Execute(Parser_Machine* machine, Parser_Code* code, int32_t* outCount,
                                   const Parser_Value* argumentValues, const int32_t* argumentCounts,
                                   int32_t argumentCount);

// Starts a new frame: the frame's shares are full again, nothing is spent.
// The first call turns the bound on for this machine.
void Parser_BeginFrame(Parser_Machine* machine);

// The call instruction: operands = CallSite (4 words), then argument items.
void Parser_Run(Parser_Machine* machine, const Parser_Word* operands, int32_t n);

// Calls a symbol with argument items of the running activation (what
// Parser_Run does once it has the symbol; also used by invoke). Pushes
// exactly one result item: integer 0 when the symbol is missing, not
// callable, has no code, is in more than 10 activations, the call depth
// limit is reached, or the callee aborted.
void Parser_Call(Parser_Machine* machine, SYMBOL* callee, const Parser_Word* argumentItems,
                 int32_t argumentCount);

// ---------------------------------------------------------------------------
// Stack helpers for handlers.

// Aborts the running execution: every activation ends with integer 0.
void Parser_Abort(Parser_Machine* machine);

// The item at an operand index of the running activation, or null (and the
// run aborts) when the index is not below the item count.
inline Parser_Item* Parser_GetItem(Parser_Machine* machine, Parser_Word index) {
  if (index < Parser_Word(machine->itemCount)) [[likely]] {
    return &machine->itemBase[index];
  }
  Parser_Abort(machine);
  return nullptr;
}
// The first value of an item (items always hold at least one value).
inline Parser_Value* Parser_ItemValues(Parser_Machine* machine, const Parser_Item* item) {
  return &machine->values[item->first];
}
// Pushes an item of count (1..256) values at the value top and returns its
// first slot; the slots keep their old content (write them with assign,
// move or set*, which release it). Null when there is no room (run aborted).
Parser_Value* Parser_PushValuesSlow(Parser_Machine* machine, int32_t count);
inline Parser_Value* Parser_PushValues(Parser_Machine* machine, int32_t count) {
  int32_t used = int32_t(machine->itemBase - machine->items) + machine->itemCount;
  if (count >= 1 && count <= PARSER_MAX_LIST && used < PARSER_ITEM_CAPACITY &&
      machine->valueTop + count <= PARSER_VALUE_CAPACITY) [[likely]] {
    Parser_Item& item = machine->itemBase[machine->itemCount++];
    item.last = count - 1;
    item.first = machine->valueTop;
    Parser_Value* v = &machine->values[machine->valueTop];
    machine->valueTop += count;
    return v;
  }
  return Parser_PushValuesSlow(machine, count);
}
// Pushes an item of one integer value.
void Parser_PushInt(Parser_Machine* machine, int32_t value);
// Pushes an item record that views existing values (no value moves).
bool Parser_PushRecordSlow(Parser_Machine* machine, Parser_Item record);
inline bool Parser_PushRecord(Parser_Machine* machine, Parser_Item record) {
  int32_t used = int32_t(machine->itemBase - machine->items) + machine->itemCount;
  if (used < PARSER_ITEM_CAPACITY && record.first >= 0 && record.last >= 0 &&
      record.first + record.last < PARSER_VALUE_CAPACITY) [[likely]] {
    machine->itemBase[machine->itemCount++] = record;
    return true;
  }
  return Parser_PushRecordSlow(machine, record);
}

// Truth: a value is true when its payload is not zero.
inline bool Parser_IsTrue(const Parser_Value* v) { return v->payload != 0; }

// ---------------------------------------------------------------------------
// Control instructions.

void Instr_DeclareLocal(Parser_Machine* machine, const Parser_Word* operands, int32_t n);
void Instr_Select(Parser_Machine* machine, const Parser_Word* operands, int32_t n);         // cond, a, b
void Instr_Jump(Parser_Machine* machine, const Parser_Word* operands, int32_t n);           // offset
void Instr_JumpIfAllFalse(Parser_Machine* machine, const Parser_Word* operands, int32_t n); // item, offset
void Instr_JumpIfAllTrue(Parser_Machine* machine, const Parser_Word* operands, int32_t n);  // item, offset
void Instr_PushMark(Parser_Machine* machine, const Parser_Word* operands, int32_t n);
void Instr_ResetToMark(Parser_Machine* machine, const Parser_Word* operands, int32_t n);
void Instr_PopMark(Parser_Machine* machine, const Parser_Word* operands, int32_t n);
void Instr_Return(Parser_Machine* machine, const Parser_Word* operands, int32_t n);

// ---------------------------------------------------------------------------
// Data and store instructions (datastore.cpp).

void Instr_PushValues(Parser_Machine* machine, const Parser_Word* operands, int32_t n);   // k values (3k words)
void Instr_PushFloats(Parser_Machine* machine, const Parser_Word* operands, int32_t n);   // n floats
void Instr_PushString(Parser_Machine* machine, const Parser_Word* operands, int32_t n);   // text words
void Instr_CopyItems(Parser_Machine* machine, const Parser_Word* operands, int32_t n);    // items
void Instr_LoadSymbol(Parser_Machine* machine, const Parser_Word* operands, int32_t n);   // CallSite
void Instr_MakeList(Parser_Machine* machine, const Parser_Word* operands, int32_t n);     // items
void Instr_Index(Parser_Machine* machine, const Parser_Word* operands, int32_t n);        // source, indices
void Instr_StoreLocal(Parser_Machine* machine, const Parser_Word* operands, int32_t n);   // local, index, source, op
void Instr_StoreSymbol(Parser_Machine* machine, const Parser_Word* operands, int32_t n);  // CallSite, index, source, op

// Store operator values (T_ASSIGNMENT values, plus post-increment and
// post-decrement).
enum Parser_StoreOp : int32_t {
  STORE_ASSIGN = 0,
  STORE_MUL = 1,
  STORE_DIV = 2,
  STORE_MOD = 3,
  STORE_ADD = 4,
  STORE_SUB = 5,
  STORE_SHL = 6,
  STORE_SHR = 7,
  STORE_AND = 8,  // logical and
  STORE_XOR = 9,  // bitwise exclusive or
  STORE_OR = 10,  // logical or
  STORE_POSTINC = 11,
  STORE_POSTDEC = 12,
  STORE_OP_COUNT = 13
};

// Reads the symbol's values as Instr_LoadSymbol does into dest (room for
// 256); returns the count (0 for a null or callable symbol). Used by
// getexpression.
int32_t Parser_LoadSymbolValues(const SYMBOL* symbol, Parser_Value* dest);

// ---------------------------------------------------------------------------
// Operators (operators.cpp).

enum Parser_BinaryCode : int32_t {
  OP_ADD = 0, OP_SUB = 1, OP_MUL = 2, OP_DIV = 3, OP_POW = 4, OP_MOD = 5,
  OP_EQ = 6, OP_NE = 7, OP_GE = 8, OP_GT = 9, OP_LE = 10, OP_LT = 11,
  OP_LAND = 12, OP_LOR = 13, OP_SHL = 14, OP_SHR = 15,
  OP_BOR = 16, OP_BXOR = 17, OP_BAND = 18,
  OP_MIN = 19, OP_MAX = 20, OP_NORM = 21, OP_ANGLE = 22,
  OP_BINARY_COUNT = 23
};

enum Parser_UnaryCode : int32_t {
  UOP_NEG = 0, UOP_NOT = 1, UOP_COS = 2, UOP_SIN = 3, UOP_TAN = 4, UOP_ACOS = 5,
  UOP_ASIN = 6, UOP_ATAN = 7, UOP_SQRT = 8, UOP_EXP = 9, UOP_LOG = 10, UOP_LOG10 = 11,
  UOP_CEIL = 12, UOP_FLOOR = 13, UOP_ROUND = 14, UOP_SIGN = 15, UOP_ABS = 16,
  OP_UNARY_COUNT = 17
};

// destination = destination op source (swapped: source op destination, the
// result still written into destination).
void Parser_BinaryOp(Parser_Value* destination, int32_t code, const Parser_Value* source, bool swapped);
void Parser_UnaryOp(Parser_Value* value, int32_t code);

// Element-wise instructions: operands = left item, right item / one item.
void Parser_BinaryOpInstr(Parser_Machine* machine, int32_t code, const Parser_Word* operands);
void Parser_UnaryOpInstr(Parser_Machine* machine, int32_t code, const Parser_Word* operands);

// Fills table with the fourteen operator instructions of the equality,
// relational, shift, additive and multiplicative levels, in token-group order
// (the compiler keeps the table in its compile state):
// "==" "!=" "<=" ">=" "<" ">" "<<" ">>" "+" "-" "*" "/" "%" "^".
constexpr int32_t PARSER_OPERATOR_INSTRUCTIONS = 14;
void Parser_FillOperatorInstructions(Parser_Handler table[PARSER_OPERATOR_INSTRUCTIONS]);
// Index into that table for a token group and its value.
constexpr int32_t PARSER_OPINSTR_EQUALITY = 0;  // + value (0..1)
constexpr int32_t PARSER_OPINSTR_RELATIVE = 2;  // + value (0..3)
constexpr int32_t PARSER_OPINSTR_SHIFT = 6;     // + value (0..1)
constexpr int32_t PARSER_OPINSTR_ADD = 8;       // + value (0..1)
constexpr int32_t PARSER_OPINSTR_MUL = 10;      // + value (0..3)

void Instr_Equal(Parser_Machine* machine, const Parser_Word* operands, int32_t n);
void Instr_NotEqual(Parser_Machine* machine, const Parser_Word* operands, int32_t n);
void Instr_LessEqual(Parser_Machine* machine, const Parser_Word* operands, int32_t n);
void Instr_GreaterEqual(Parser_Machine* machine, const Parser_Word* operands, int32_t n);
void Instr_Less(Parser_Machine* machine, const Parser_Word* operands, int32_t n);
void Instr_Greater(Parser_Machine* machine, const Parser_Word* operands, int32_t n);
void Instr_ShiftLeft(Parser_Machine* machine, const Parser_Word* operands, int32_t n);
void Instr_ShiftRight(Parser_Machine* machine, const Parser_Word* operands, int32_t n);
void Instr_Add(Parser_Machine* machine, const Parser_Word* operands, int32_t n);
void Instr_Subtract(Parser_Machine* machine, const Parser_Word* operands, int32_t n);
void Instr_Multiply(Parser_Machine* machine, const Parser_Word* operands, int32_t n);
void Instr_Divide(Parser_Machine* machine, const Parser_Word* operands, int32_t n);
void Instr_Remainder(Parser_Machine* machine, const Parser_Word* operands, int32_t n);
void Instr_Power(Parser_Machine* machine, const Parser_Word* operands, int32_t n);
void Instr_LogicalOr(Parser_Machine* machine, const Parser_Word* operands, int32_t n);   // "||" 13
void Instr_LogicalAnd(Parser_Machine* machine, const Parser_Word* operands, int32_t n);  // "&&" 12
void Instr_BitOr(Parser_Machine* machine, const Parser_Word* operands, int32_t n);       // "|" 16
void Instr_BitXor(Parser_Machine* machine, const Parser_Word* operands, int32_t n);      // T_XOR 17
void Instr_BitAnd(Parser_Machine* machine, const Parser_Word* operands, int32_t n);      // "&" 18
void Instr_Negate(Parser_Machine* machine, const Parser_Word* operands, int32_t n);      // unary 0
void Instr_Not(Parser_Machine* machine, const Parser_Word* operands, int32_t n);         // unary 1

// ---------------------------------------------------------------------------
// Code-word helpers (for the compiler and tests).

// Operand words of the instruction at instr.
inline int32_t Parser_OperandCount(const Parser_Word* instr) { return int32_t(instr[1] & PARSER_N_MASK); }
// The instruction after instr.
inline const Parser_Word* Parser_NextInstruction(const Parser_Word* instr) {
  return instr + 2 + Parser_OperandCount(instr);
}
inline Parser_Word Parser_HandlerWord(Parser_Handler h) { return reinterpret_cast<Parser_Word>(h); }
// Words that hold a NUL-terminated text of length characters.
inline int32_t Parser_TextWords(int32_t length) {
  return int32_t((length + 1 + sizeof(Parser_Word) - 1) / sizeof(Parser_Word));
}
// A float as an inline word.
Parser_Word Parser_FloatWord(float f);
// A signed jump offset as a word.
inline Parser_Word Parser_OffsetWord(int32_t offset) { return Parser_Word(intptr_t(offset)); }
