// The cases of the script machine's dispatch loop, shared by the loop
// (machine.cpp) and the block decoder (code.cpp), which picks the case every
// instruction of a block runs as.
#pragma once

#include <cstdint>

#include "script/machine.h"

// The plain cases: one per inlined instruction, one per binary operator.
enum DispatchOp : uint8_t {
  DOP_CALL = 0,
  DOP_RETURN,
  DOP_PUSHVALUES,
  DOP_PUSHFLOATS,
  DOP_COPYITEMS,
  DOP_STORELOCAL,
  DOP_JUMP,
  DOP_JUMPIFALLFALSE,
  DOP_JUMPIFALLTRUE,
  DOP_PUSHMARK,
  DOP_RESETTOMARK,
  DOP_POPMARK,
  DOP_END,     // the end marker
  DOP_JUMPRESET,  // a jump to a reset-to-mark
  DOP_RUN,     // a call of a function symbol (Parser_Run)
  DOP_BINARY,  // + the binary operator code
  DOP_COUNT = int(DOP_BINARY) + int(OP_BINARY_COUNT)
};


// Fused sequences: an instruction followed by ones it commonly precedes runs
// as one case. The leading instructions run inline without a dispatch or a
// limit check between them (the case first checks that the budget and the
// stacks cannot run out during them); the last one runs as its own case. A
// leading instruction whose fast case does not apply stops the sequence: the
// steps done are counted and the run goes on at that instruction's own case.
// Fused sequences hold only instructions whose operand counts are these:
//   copy+push+operator+jump-if-all-false, copy+push+operator, push+operator,
//   operator+store-local, push-float+push+store-local,
//   push-float+copy+push+operator.
enum FusedOp : int32_t {
  FUSE_FPS = DOP_COUNT,                  // push-float, push, store-local
  FUSE_CPBJ = FUSE_FPS + 1,              // + operator code
  FUSE_CPB = FUSE_CPBJ + OP_BINARY_COUNT,
  FUSE_PB = FUSE_CPB + OP_BINARY_COUNT,
  FUSE_BS = FUSE_PB + OP_BINARY_COUNT,
  FUSE_FCPB = FUSE_BS + OP_BINARY_COUNT,
  FUSED_END = FUSE_FCPB + OP_BINARY_COUNT
};

// Loops run as one case (script/region.h): the case that enters a loop at
// its reset-to-mark, and the cases of the loop's register program.
enum RegionLabel : int32_t {
  REGION_ENTER = FUSED_END,
  ROP_BINARY = REGION_ENTER + 1,  // + operator code
  ROP_UNARY = ROP_BINARY + OP_BINARY_COUNT,
  ROP_JUMPFALSE,  // leave the loop when the register is false
  ROP_JUMPTRUE,   // leave the loop when it is true
  ROP_LOOPFALSE,  // the last instruction: next pass when false, else leave
  ROP_LOOPTRUE,   // the last instruction: next pass when true, else leave
  ROP_LOOP,       // the last instruction: next pass
  DISPATCH_LABEL_COUNT_LOOPS
};

// Blocks run as slot programs (script/slots.h): the case that enters a
// block's program at its first instruction.
enum SlotLabel : int32_t {
  SLOT_ENTER = DISPATCH_LABEL_COUNT_LOOPS,
  DISPATCH_LABEL_COUNT
};

// The cases of a slot program's operations (a loop of their own).
enum SlotOpLabel : int32_t {
  SOP_CONST = 0,  // a number into slot b (type x, payload)
  SOP_COPY,       // slot a into slot b
  SOP_COPYPARAM,  // the one value of parameter a into slot b
  SOP_BINARY,     // + operator code: slot a = slot a op slot b
  SOP_UNARY = SOP_BINARY + OP_BINARY_COUNT,  // slot a = op x (slot a)
  SOP_STORE,      // local slot a op= slot b (store code x), index slot y
  SOP_DECLARE,    // a local at slot b
  SOP_NOP,        // marks and resets: nothing but the step
  SOP_JUMP,       // x operations on
  SOP_JUMPFALSE,  // x operations on when slot a is false
  SOP_JUMPTRUE,   // x operations on when slot a is true
  SOP_CALL,       // the call at word y (see script/slots.cpp)
  SOP_RETURN,     // the result: slot a, or parameter -a - 1, or none (a = SLOT_NO_RESULT)
  SOP_END,        // as SOP_RETURN, without a step
  SOP_LABEL_COUNT
};

// The slot loop's table of case addresses, indexed by SlotOpLabel.
const void* const* Parser_SlotOpLabels();

// The loop's table of case addresses, indexed by DispatchOp / FusedOp /
// RegionLabel / SlotLabel.
const void* const* Parser_DispatchLabels();

// The plain case of the instruction at pos and its operand count; -1 at the
// end marker or past the block.
int32_t Parser_PlainOp(const Parser_Word* block, int32_t words, int32_t pos, int32_t* n);
