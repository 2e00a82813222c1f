// Blocks that run with their items resolved to value slots.
//
// Every instruction names its operands by item index, and every item is a
// record {last, first} on the item stack that the instruction reads before
// it finds the values. In a block whose instructions are all simple ones
// (one-value pushes of numbers, copies, the operators, negation and "!",
// whole-variable stores of one value into declared locals, declarations,
// marks, jumps, calls of function symbols and returns) the records are the
// same on every run: which item lies where, and which value slot it views,
// follows from the code alone. The block decoder then plans a slot program
// for it: one operation per instruction, its operands already resolved to
// value slots (offsets from the first value slot of the activation) or to
// parameters, and the block runs as that program.
//
// The program writes exactly the values the instructions write, into the
// same slots, and counts the same steps; what it leaves out is the item
// records (and the marks), which nothing but the instructions reads. Before
// an operation whose fast case does not apply (a value that is not a
// number, a parameter that is a list or a text, a call that cannot run
// here, a call result that is not one number) the program writes the item
// records and the marks the instructions would have made up to there, and
// the activation goes on instruction by instruction from that instruction.
// The stacks a program needs are checked when it is entered, so no
// operation can pass a limit.
#pragma once

#include <cstdint>

#include "script/code.h"
#include "script/value.h"

constexpr int32_t SLOT_MAX_INSTRUCTIONS = 2048;  // a longer block runs as instructions
constexpr int32_t SLOT_NO_RESULT = INT32_MIN;    // a return with no item to give

// One operation. Value slots are byte offsets from the activation's first
// value slot (the frame); a parameter is its item index.
struct SlotOp {
  const void* label;  // the case
  uintptr_t payload;  // a constant's payload; a call's argument list (const int32_t*)
  int32_t a;          // first operand
  int32_t b;          // second operand or destination
  int32_t x;          // a constant's type, an operator or store code, a jump's distance in operations
  int32_t y;          // a store's index slot; a call's word index in the block
};

// What the instructions would have made before an operation: the item
// records and marks to write when the activation leaves the program there.
struct SlotPoint {
  int32_t at;         // word index of the instruction in the block
  int32_t count;      // items (the parameters included)
  int32_t top;        // value slots in use, from the frame
  int32_t item;       // the top item record above the parameters (SlotItem index), or -1
  int32_t mark;       // the top mark (SlotMark index), or -1
  int32_t markCount;  // marks
};

// An item record above the parameters: one value in a slot of the frame.
struct SlotItem {
  int32_t first;   // slot, from the frame
  int32_t parent;  // the item below it (-1: the parameters)
};

struct SlotMark {
  int32_t count;   // items at the mark
  int32_t top;     // value slots in use at the mark, from the frame
  int32_t parent;  // the mark below it, or -1
};

struct SlotProgram {
  int32_t params;     // items the block starts with
  int32_t itemSpan;   // most items in use at once (parameters included)
  int32_t valueSpan;  // most value slots in use at once, from the frame
  int32_t opCount;
  const Parser_Word* block;  // the block it runs
  intptr_t decodedOffset;    // bytes from the block to its decoded table
  const SlotOp* ops;
  const SlotPoint* points;  // one per operation
  const SlotItem* items;
  const SlotMark* marks;
};

// A planned program, not yet placed: sizes and the bytes it takes.
struct SlotPlan;

// Plans the slot program of a block (words up to and including the end
// marker) whose activations start with params items. Null when the block
// does not qualify. The plan is freed with Parser_FreeSlotPlan.
SlotPlan* Parser_PlanSlots(const Parser_Word* block, int32_t words, int32_t params);
// Bytes the program takes when placed (a multiple of the word size).
int32_t Parser_SlotPlanBytes(const SlotPlan* plan);
// Writes the program into memory (Parser_SlotPlanBytes bytes, word
// aligned) for the block of words words (its decoded table behind them)
// and returns it; pointers inside point into that memory.
const SlotProgram* Parser_PlaceSlots(const SlotPlan* plan, void* memory, const Parser_Word* block, int32_t words);
void Parser_FreeSlotPlan(SlotPlan* plan);

// Writes the item records above the parameters and the marks that the
// instructions would have made before operation index of the program, for
// the activation whose items start at base and whose frame is value slot
// frame.
struct Parser_Machine;
struct Parser_Item;
void Parser_SlotMaterialize(Parser_Machine* machine, const SlotProgram* program, int32_t index, Parser_Item* base,
                            intptr_t frame);
