// Loops that run as register programs.
//
// A loop whose every instruction is one of the simple scalar ones (one-value
// pushes of constants, copies of one-value locals, the operator
// instructions, negation and "!", whole-variable stores into locals with any
// store operator, resets to its own mark, conditional jumps out of it) runs
// as one case of the dispatch loop: the block decoder plans a register
// program for it, and each pass of the loop runs the program on a small
// register file instead of pushing items and values.
//
// The program is exact: it computes every value with the same operator
// rules, so results are bit for bit those of the instructions. What the
// instructions would leave on the stacks is written when the loop is left:
// the locals the loop stores into, the values and item records of the pass
// in progress, the item count, the value top, the high-water mark and the
// budget, so the run goes on exactly as if every instruction had run. Every
// condition under which an instruction would leave its fast case (a local
// that is not one number, a string in a value slot the pass pushes into,
// too little budget or stack for a whole pass) is tested before a pass
// starts; when one fails, the loop runs instruction by instruction.
//
// Registers: the file is SSA within a pass: every operator result has a
// register of its own, written once per pass; constants have registers
// filled once when the loop is entered; a local has a register for its
// value at the start of a pass (version 0) and one per store; a copy of a
// local is the register of the version it copies. At the end of a pass the
// last version of every stored local moves to its version 0.
#pragma once

#include <cstdint>

#include "script/code.h"
#include "script/value.h"

constexpr int32_t REGION_MAX_OPS = 64;
constexpr int32_t REGION_MAX_LOCALS = 8;
constexpr int32_t REGION_MAX_CONSTS = 32;
constexpr int32_t REGION_MAX_EXITS = 6;
constexpr int32_t REGION_MAX_SPAN = 48;       // items or values above the mark in one pass
constexpr int32_t REGION_REGISTERS = 112;     // registers a program may use
constexpr int32_t REGION_SCRATCH = REGION_REGISTERS;  // REGION_MAX_LOCALS more for the moves
constexpr int32_t REGION_FILE_SIZE = REGION_REGISTERS + REGION_MAX_LOCALS;
static_assert(REGION_FILE_SIZE * sizeof(Parser_Value) <= UINT16_MAX, "register offsets fit an operation");

// One operation: its case address, registers a and b in, d out (as byte
// offsets into the register file); x is the operator code or the exit
// taken.
struct RegionOp {
  const void* label;
  uint16_t a, b, d, x;
};

// A way out of the loop and what the stacks hold there.
struct RegionExit {
  int32_t target;   // word index in the block; -1: the plain reset at the loop's start
  int32_t steps;    // instructions of the pass up to and including the leaving one
  int32_t items;    // items above the mark
  int32_t values;   // values above the mark
  int32_t reached;  // most values above the mark so far in the pass
  uint8_t localRegs[REGION_MAX_LOCALS];  // the version of every local there
  uint8_t slotRegs[REGION_MAX_SPAN];     // the register of every value slot above the mark
  int8_t itemSlots[REGION_MAX_SPAN];     // item records: >= 0 a slot above the mark, < 0 -(local + 1)
};

struct RegionProgram {
  int32_t start;      // word index of the loop's reset-to-mark
  int32_t itemBase;   // item count at the mark (the first item a pass pushes)
  int32_t stepsMax;   // most instructions of one pass, to any way out
  int32_t stepsLoop;  // instructions of a whole pass
  int32_t itemSpan;   // most items above the mark in a pass
  int32_t valueSpan;  // most values above the mark in a pass
  int32_t localCount;
  int32_t constCount;
  int32_t exitCount;
  int32_t opCount;
  int32_t moveCount;
  int32_t moveDirect;  // no move reads a register another one writes: no scratch needed
  int32_t loopExit;     // taken when the budget cannot pay for one more pass
  uint32_t storedMask;  // locals the loop stores into
  int32_t localItems[REGION_MAX_LOCALS];  // their item indices (below itemBase)
  uint8_t localRegs[REGION_MAX_LOCALS];   // their version 0
  uint8_t constRegs[REGION_MAX_CONSTS];
  uint8_t moveFrom[REGION_MAX_LOCALS];
  uint8_t moveTo[REGION_MAX_LOCALS];
  Parser_Value consts[REGION_MAX_CONSTS];
  RegionOp ops[REGION_MAX_OPS];
  RegionExit exits[REGION_MAX_EXITS];
};

// Plans the register program of the loop whose reset-to-mark is at start.
// targets[i] is non-zero for every word index a jump of the block lands on.
// False when the loop does not qualify.
bool Parser_PlanRegion(const Parser_Word* block, int32_t words, int32_t start, const uint8_t* targets,
                       RegionProgram* program);
