// Compiled code records: a block of threaded code, its status, and what
// installing and freeing a block involves (call sites linked into their
// symbols, inline constants owned by the block, the decoded dispatch table
// kept behind the words).
#pragma once

#include <cstdint>

struct Parser_Machine;
class SYMBOL;

// One code word. Threaded code is a sequence of pointer-sized words:
// handler, n, then n operand words; a zero handler word ends the block.
using Parser_Word = uintptr_t;

// An instruction handler: operands point at the instruction's n operand
// words. Built-in functions are handlers too.
using Parser_Handler = void (*)(Parser_Machine* machine, const Parser_Word* operands, int32_t n);

enum Parser_CodeStatus : int32_t {
  PARSER_CODE_NONE = 0,      // never compiled, or freed because a symbol it used was deleted
  PARSER_CODE_ERROR = 1,
  PARSER_CODE_EMPTY = 2,     // no tokens, or nothing to run
  PARSER_CODE_COMPILED = 3
};

struct Parser_Code {
  int32_t status = PARSER_CODE_NONE;
  // While it is marked runaway: the machine's turn count when a run of it
  // last started as a marked run, or when it was marked (script/machine.h,
  // Frames); the lowest (as counts go round) has waited longest.
  uint32_t turn = 0;
  Parser_Word* code = nullptr;  // the owned block, null unless compiled
  int32_t constant = 0;         // the block is one Instr_PushValues answered without running
  int32_t active = 0;           // activations in progress (recursion limit)
  SYMBOL* owner = nullptr;      // the symbol whose code this is, or null
  int32_t words = 0;            // words of the block, end marker included
  // How its runs went in frames (script/machine.h): a run spent its whole
  // step budget and none has ended since (kept through compiling again;
  // the owner clears it when the text changes); its last run was cut.
  uint8_t runaway = 0;
  uint8_t cut = 0;
  // A block freed while it was still running: kept until its last
  // activation ends, then deleted (the run finishes on it, its call sites
  // already unlinked, so they answer integer 0).
  Parser_Word* retired = nullptr;
  // The block's slot program (script/slots.h), kept in the block's
  // allocation, or null.
  const struct SlotProgram* slots = nullptr;

  Parser_Code() = default;
  Parser_Code(const Parser_Code&) = delete;
  Parser_Code& operator=(const Parser_Code&) = delete;
  ~Parser_Code() { free(); }

  // True while its runs do not end in their frames: it spent a budget and
  // has not ended since, or its last run was cut.
  bool stopped() const { return runaway || cut; }
  // Forgets how its runs went (a new text).
  void clearStops() { runaway = cut = 0; }

  // Unlinks every call site of the block from its symbol, releases inline
  // constant values, deletes the block; PARSER_CODE_NONE, constant 0.
  void free();
  // Deletes a retired block once no activation runs on it.
  void dropRetired();
  // True when the block holds a Parser_Run, Instr_LoadSymbol or
  // Instr_StoreSymbol.
  bool hasCalls() const;
  // Installs compiled code: frees the old block, copies words[0..count) into
  // a new block of exactly that size (the caller's words end with the zero
  // handler word; one is appended when missing; the same allocation holds
  // the machine's decoded dispatch table behind the words), converts the symbol operand
  // of every Parser_Run, Instr_LoadSymbol and Instr_StoreSymbol into a
  // CallSite linked to that symbol, and sets PARSER_CODE_COMPILED. A Parser_Run whose
  // target's code is not constant sets SYMBOL_VOLATILE on owner. The inline
  // values of Instr_PushValues are taken over as they are (the block owns
  // them from then on). Returns 1, or 0 when the block cannot be allocated
  // (PARSER_CODE_ERROR, last-error text set) or the words are malformed (an operand
  // count running past count; PARSER_CODE_ERROR).
  int32_t setBlock(const Parser_Word* words, int32_t count, SYMBOL* ownerSymbol, int32_t isConstant);
};

// Fills decoded[0 .. words) with the dispatch entry of every instruction of
// a block (what the run jumps to for the instruction starting at that word).
// setBlock keeps this table right behind the block's words.
void Parser_DecodeBlock(const Parser_Word* block, int32_t words, const void** decoded);
