// Tokenizer of the script language: turns the text of an expression, a script
// or a signature into a doubly linked list of typed tokens. The records live in
// a table the caller gives (a machine's compile state holds one), reused by
// every tokenization into it.
#pragma once

#include <cstdint>

struct Parser_Machine;

enum Parser_TokenType : int32_t {
  T_NONE = 0,
  T_COMMENT = 1,
  T_KEYWORD = 2,
  T_IDENTIFIER = 3,
  T_FLOATCONSTANT = 4,
  T_INTCONSTANT = 5,
  T_STRING = 6,
  T_PONCTUATION = 7,
  T_ASSIGNMENT = 8,
  T_OR = 9,
  T_AND = 10,
  T_BOR = 11,
  T_XOR = 12,
  T_BAND = 13,
  T_EQUALITY = 14,
  T_RELATIVE = 15,
  T_SHIFT = 16,
  T_ADD = 17,
  T_MUL = 18,
  T_INC = 19,
  T_UNARY = 20,
  T_TYPE_COUNT = 21
};

// Keyword values of T_KEYWORD tokens.
enum Parser_Keyword : uint32_t {
  KW_IF = 0,
  KW_ELSE = 1,
  KW_WHILE = 2,
  KW_FOR = 3,
  KW_DO = 4,
  KW_DECL = 5,
  KW_BREAK = 6,
  KW_CONTINUE = 7,
  KW_RETURN = 8
};

// Punctuation values of T_PONCTUATION tokens.
enum Parser_Punctuation : uint32_t {
  P_SEMICOLON = 0,
  P_COMMA = 1,
  P_OPEN_PAREN = 2,
  P_CLOSE_PAREN = 3,
  P_OPEN_BRACE = 4,
  P_CLOSE_BRACE = 5,
  P_OPEN_BRACKET = 6,
  P_CLOSE_BRACKET = 7,
  P_QUESTION = 8,
  P_COLON = 9
};

constexpr int PARSER_MAX_TOKENS = 4096;
constexpr int PARSER_TOKEN_TEXT = 256;
constexpr int PARSER_NAME_MAX = 67;

struct Parser_Token {
  int32_t type;                   // Parser_TokenType
  char text[PARSER_TOKEN_TEXT];   // name, keyword, operator, punctuation, string, or number text
  uint32_t value;                 // keyword / operator / punctuation index, integer, or float bits
  int32_t position;               // byte offset of the first character in the text
  Parser_Token* previous;
  Parser_Token* next;
};

// The names of the token types, used in parser messages ("T_IDENTIFIER" ...).
extern const char* const Parser_TokenTypeNames[T_TYPE_COUNT];

// Float value of a T_FLOATCONSTANT token.
float Token_Float(const Parser_Token* token);

// Tokenizes text into the machine's token table. On success returns true and
// the first token (null when the text holds none). On failure returns false
// with the message and the error position written into the machine; a
// machine whose compiler is busy refuses (PARSER_MSG_BUSY), so tokens in use
// are never overwritten.
[[nodiscard]] bool Parser_Tokenize(Parser_Machine* machine, const char* text, Parser_Token** first);

// The same into a table of PARSER_MAX_TOKENS records: the message goes into
// errorText (256 bytes) and the position into *errorPosition. Either may be
// null.
bool Tokenizer_Run(Parser_Token* tokens, const char* text, Parser_Token** first, char* errorText,
                   int32_t* errorPosition);

// Unlinks a token from its list (used to drop comments before parsing).
// Returns the new first token of the list that started at first.
[[nodiscard]] Parser_Token* Token_Unlink(Parser_Token* first, Parser_Token* token);
