// The script compiler: a recursive-descent parser with backtracking that
// emits threaded code for the script machine while it parses (no syntax
// tree). It tracks where every intermediate result will lie on the machine's
// item stack, so operands are addressed by item index, and it evaluates
// constant sub-expressions at once by running the machine's own instruction
// handlers on them, so folded and run-time results are identical.
//
// Two entries:
//   - Parser_Compile: expression mode (one conditional expression; the text
//     of a variable). A constant expression becomes one Instr_PushValues and
//     the code's constant field is set, so the machine answers it without
//     running.
//   - Parser_CompileWithTokens: statement mode (a script), reporting every
//     token, comments included, to a callback first (the editor colours
//     script text with it); comments are dropped before parsing.
//
// Both return 1 when the code was compiled (PARSER_CODE_COMPILED), else 0
// with the status PARSER_CODE_ERROR (the machine's error text holds the last
// message the parser wrote) or PARSER_CODE_EMPTY (no tokens, or nothing to
// run).
//
// Code is emitted into the machine's scratch area and copied once into a
// block of exactly its size. A program that does not fit the scratch area,
// that nests loops and conditional branches more than 128 deep, or whose
// syntax nests deeper than PARSER_MAX_NESTING fails to compile.
#pragma once

#include <cstdint>

#include "script/machine.h"
#include "script/symbol.h"
#include "script/tokenizer.h"

// Called for every token before parsing: (token position, token type, user data).
using Parser_TokenCallback = void (*)(int32_t position, int32_t type, void* user);

[[nodiscard]] int32_t Parser_Compile(Parser_Machine* machine, SCOPE* scope, Parser_Code* code, const char* text,
                       SYMBOL* owner);
[[nodiscard]] int32_t Parser_CompileWithTokens(Parser_Machine* machine, SCOPE* scope, Parser_Code* code, const char* text,
                                 SYMBOL* owner, Parser_TokenCallback callback, void* user);

// Signature parsing (used by Parser_DefineObjectVariable; the compiler takes
// the parameter names as the first locals): "name" or "name(a, b, ...)".
// Once the whole text has parsed, the given symbol takes the name (through
// its scope's tree when it sits in one: SYMBOL::rename), SYMBOL_CALLABLE
// with parentheses as its only flag, and its argument count; a text that
// does not parse leaves the symbol as it was. The parameter names stay in
// the machine. Messages: "Expected identifier", "Expected '('", "Too many
// arguments", "Expected ')'", "Expected end of string", and the scope's
// "Symbol '%s' already exist" when another symbol there has the name. 1 or 0.
[[nodiscard]] int32_t Parser_ParseSignature(Parser_Machine* machine, const char* text, SYMBOL* symbol);

// Names one local-name block holds ("decl" fails beyond).
constexpr int32_t PARSER_MAX_BLOCK_NAMES = 128;
// Syntactic nesting (statements, parenthesised and bracketed expressions,
// chains of unary operators) beyond which a text fails to compile; keeps the
// parser's recursion bounded.
constexpr int32_t PARSER_MAX_NESTING = 1024;
// Tokens the parser may consume in one compilation, backtracking included;
// a text that needs more fails to compile (no valid script comes near it).
constexpr int32_t PARSER_MAX_PARSE_STEPS = 1 << 22;

// Messages of the compiler.
#define PARSER_MSG_EXPECTED_TYPE "Expected token of type : %s"
#define PARSER_MSG_FOUND "\tFound : %s"
#define PARSER_MSG_EXPECTED_ID "Expected token of id : %d"
#define PARSER_MSG_CONDITION_IF "Expected condition after if"
#define PARSER_MSG_STATEMENT_IF "Expected statement after if"
#define PARSER_MSG_CONDITION_WHILE "Expected condition after while"
#define PARSER_MSG_STATEMENT_WHILE "Expected statement after while"
#define PARSER_MSG_STATEMENT_DO "Expected statement after do"
#define PARSER_MSG_WHILE_AFTER_DO "Expected while after do statement"
// Messages for failures that carry no text of their own in the language's
// description; written where the failure is found.
#define PARSER_MSG_UNKNOWN_SYMBOL "Unknown symbol '%s'"
#define PARSER_MSG_NOT_A_SYMBOL "'%s' is an object, not a value"
#define PARSER_MSG_IS_FUNCTION "'%s' is a function"
#define PARSER_MSG_NOT_FUNCTION "'%s' is not a function"
#define PARSER_MSG_READ_ONLY "'%s' is read-only"
#define PARSER_MSG_ARGUMENTS "'%s' takes %d arguments"
#define PARSER_MSG_TOO_MANY_ENTRIES "More than %d values in a list"
#define PARSER_MSG_ALREADY_DECLARED "'%s' is already declared"
#define PARSER_MSG_TOO_MANY_LOCALS "More than %d locals in a block"
#define PARSER_MSG_BREAK "break outside a loop"
#define PARSER_MSG_CONTINUE "continue outside a loop"
#define PARSER_MSG_UNEXPECTED_END "Unexpected end of text"
#define PARSER_MSG_UNEXPECTED_TOKEN "Unexpected '%s'"
#define PARSER_MSG_UNEXPECTED_COMMENT "Unexpected comment"
#define PARSER_MSG_TOO_LARGE "Script is too large"
#define PARSER_MSG_TOO_DEEP "Script is nested too deeply"
#define PARSER_MSG_TOO_MANY_MARKS "More than %d nested loops and conditions"
#define PARSER_MSG_TOO_COMPLEX "Script is too complex"
#define PARSER_MSG_NO_TEXT "No text"
#define PARSER_MSG_BUSY "Compiler is busy"
