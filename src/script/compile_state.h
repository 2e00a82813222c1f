// The state one compilation works on: the token records, the compiler's
// name, block, patch and operand tables, the emission area and the table of
// operator instructions. Each Parser_Machine owns one (machine->compile), so
// compiling depends on the machine alone and two machines never share a
// token buffer. One compilation per machine at a time: busy is set while the
// parser works, and a compilation or signature parse started on the same
// machine meanwhile (from a token callback, say) fails with
// PARSER_MSG_BUSY instead of overwriting the tokens in use.
#pragma once

#include <cstdint>

#include "script/compiler.h"
#include "script/machine.h"
#include "script/tokenizer.h"

constexpr int32_t PARSER_COMPILE_NAMES = PARSER_MAX_TOKENS + PARSER_MAX_PARAMETERS;
constexpr int32_t PARSER_COMPILE_BLOCKS = PARSER_MAX_NESTING + 8;
constexpr int32_t PARSER_COMPILE_PATCHES = PARSER_MAX_TOKENS;
constexpr int32_t PARSER_COMPILE_OPERANDS = PARSER_MAX_TOKENS + 2 * PARSER_MAX_LIST;

// A local name in scope and the item that holds it.
struct Parser_CompileName {
  const char* name;
  int32_t item;
};

enum Parser_PatchKind : int32_t { PARSER_PATCH_EXIT = 0, PARSER_PATCH_CONTINUE = 1 };

// A jump of break or continue waiting for its loop's end.
struct Parser_CompilePatch {
  int32_t kind;  // Parser_PatchKind
  int32_t word;  // index of the offset word of the jump
};

struct Parser_CompileState {
  Parser_Token tokens[PARSER_MAX_TOKENS];
  Parser_CompileName names[PARSER_COMPILE_NAMES];
  int32_t blockStart[PARSER_COMPILE_BLOCKS];  // first name of every open block
  Parser_CompilePatch patches[PARSER_COMPILE_PATCHES];
  int32_t operands[PARSER_COMPILE_OPERANDS];  // list entries and call arguments being collected
  Parser_Word foldOperands[PARSER_MAX_LIST + 2];  // item indices a folded handler runs on
  Parser_Word scratch[PARSER_SCRATCH_WORDS];      // where code is emitted before it is copied
  Parser_Handler operators[PARSER_OPERATOR_INSTRUCTIONS];  // see Parser_FillOperatorInstructions
  bool busy = false;

  Parser_CompileState();
};
