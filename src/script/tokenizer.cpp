// Tokenizer of the script language.
#include "script/tokenizer.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "script/compile_state.h"
#include "script/machine.h"
#include "script/tokenizer_testing.h"
#include "script/valuetext.h"

const char* const Parser_TokenTypeNames[T_TYPE_COUNT] = {
    "T_NONE",        "T_COMMENT",  "T_KEYWORD", "T_IDENTIFIER", "T_FLOATCONSTANT", "T_INTCONSTANT", "T_STRING",
    "T_PONCTUATION", "T_ASSIGNMENT", "T_OR",    "T_AND",        "T_BOR",           "T_XOR",         "T_BAND",
    "T_EQUALITY",    "T_RELATIVE", "T_SHIFT",   "T_ADD",        "T_MUL",           "T_INC",         "T_UNARY"};

namespace {

const char* const kKeywords[] = {"if", "else", "while", "for", "do", "decl", "break", "continue", "return"};
const char kPunctuation[] = ";,(){}[]?:";

struct OperatorEntry {
  const char* text;
  int32_t type;
  uint32_t value;
};

// Operators in the order they are tried; the first match wins. A constant
// expression: the table by first byte below is made from it at compile time.
constexpr OperatorEntry kOperators[] = {
    {"==", T_EQUALITY, 0},   {"!=", T_EQUALITY, 1},                                                  //
    {"=", T_ASSIGNMENT, 0},  {"*=", T_ASSIGNMENT, 1},  {"/=", T_ASSIGNMENT, 2},  {"%=", T_ASSIGNMENT, 3},  //
    {"+=", T_ASSIGNMENT, 4}, {"-=", T_ASSIGNMENT, 5},  {"<<=", T_ASSIGNMENT, 6}, {">>=", T_ASSIGNMENT, 7},  //
    {"&=", T_ASSIGNMENT, 8}, {"^=", T_ASSIGNMENT, 9},  {"|=", T_ASSIGNMENT, 10},                          //
    {"||", T_OR, 0},         {"&&", T_AND, 0},                                                           //
    {"<<", T_SHIFT, 0},      {">>", T_SHIFT, 1},                                                         //
    {"<=", T_RELATIVE, 0},   {">=", T_RELATIVE, 1},    {"<", T_RELATIVE, 2},     {">", T_RELATIVE, 3},     //
    {"++", T_INC, 0},        {"--", T_INC, 1},                                                           //
    {"+", T_ADD, 0},         {"-", T_ADD, 1},                                                            //
    {"*", T_MUL, 0},         {"/", T_MUL, 1},          {"%", T_MUL, 2},          {"^", T_MUL, 3},          //
    {"!", T_UNARY, 0},       {"|", T_BOR, 0},          {"&", T_BAND, 0}};
constexpr int32_t kOperatorCount = int32_t(sizeof kOperators / sizeof kOperators[0]);

constexpr int32_t Length(const char* text) {
  int32_t n = 0;
  while (text[n]) ++n;
  return n;
}

// The operators that start with each byte, in the order of kOperators (so
// the first match is the same), with their lengths: a token compares only
// the few that can match.
struct OperatorsByFirst {
  static constexpr int32_t kMost = 4;
  uint8_t count[256] = {};
  uint8_t index[256][kMost] = {};
  uint8_t length[kOperatorCount] = {};
};

constexpr OperatorsByFirst MakeOperatorsByFirst() {
  OperatorsByFirst table;
  for (int32_t i = 0; i < kOperatorCount; ++i) {
    const unsigned char first = static_cast<unsigned char>(kOperators[i].text[0]);
    table.index[first][table.count[first]++] = uint8_t(i);
    table.length[i] = uint8_t(Length(kOperators[i].text));
  }
  return table;
}

constexpr OperatorsByFirst kOperatorsByFirst = MakeOperatorsByFirst();

// Operator texts compared so far (read by the tests).
uint64_t g_operatorCompares = 0;

inline bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
inline bool IsAlpha(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool IsHex(unsigned char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
inline int HexValue(unsigned char c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}
inline bool IsWordChar(unsigned char c) { return IsAlpha(c) || IsDigit(c) || c == '_'; }

struct Tokenizer {
  const char* text;
  char* errorText;
  int32_t* errorPosition;

  bool Fail(int32_t position, const char* format, ...) __attribute__((format(printf, 3, 4))) {
    if (errorText) {
      va_list args;
      va_start(args, format);
      std::vsnprintf(errorText, PARSER_TOKEN_TEXT, format, args);
      va_end(args);
    }
    if (errorPosition) *errorPosition = position;
    return false;
  }
};

void SetText(Parser_Token* token, const char* text, size_t n) {
  if (n > PARSER_TOKEN_TEXT - 1) n = PARSER_TOKEN_TEXT - 1;
  std::memcpy(token->text, text, n);
  token->text[n] = 0;
}

}  // namespace

float Token_Float(const Parser_Token* token) {
  float f;
  std::memcpy(&f, &token->value, sizeof f);
  return f;
}

bool Tokenizer_Run(Parser_Token* tokens, const char* text, Parser_Token** first, char* errorText,
                   int32_t* errorPosition) {
  Tokenizer tz{text, errorText, errorPosition};
  if (first) *first = nullptr;
  if (!text) return true;
  int count = 0;
  Parser_Token* last = nullptr;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  const unsigned char* base = p;

  for (;;) {
    unsigned char c = *p;
    if (c == 0) break;
    if (c <= 10 || c == 13 || c == 32 || c >= 0x80) {  // bytes 1..10, 13, 32 and 0x80 up are blanks
      ++p;
      continue;
    }
    int32_t position = int32_t(p - base);
    if (count >= PARSER_MAX_TOKENS) return tz.Fail(position, "Script has more than %d tokens", PARSER_MAX_TOKENS);
    Parser_Token* token = &tokens[count];
    token->type = T_NONE;
    token->text[0] = 0;
    token->value = 0;
    token->position = position;

    bool done = false;
    // Comments.
    if (c == '/' && p[1] == '*') {
      const char* end = std::strstr(reinterpret_cast<const char*>(p + 2), "*/");
      if (!end) return tz.Fail(position, "Expected '*/'");
      p = reinterpret_cast<const unsigned char*>(end) + 2;
      token->type = T_COMMENT;
      done = true;
    } else if (c == '/' && p[1] == '/') {
      p += 2;
      while (*p && *p != '\n') ++p;
      if (*p == '\n') ++p;
      token->type = T_COMMENT;
      done = true;
    }
    // Operators.
    if (!done) {
      const int32_t candidates = kOperatorsByFirst.count[c];
      for (int32_t k = 0; k < candidates; ++k) {
        const int32_t i = kOperatorsByFirst.index[c][k];
        const OperatorEntry& op = kOperators[i];
        const size_t n = kOperatorsByFirst.length[i];
        ++g_operatorCompares;
        // The first bytes are equal; a NUL in the text differs from every
        // operator byte, so the compare never reads past the text's end.
        size_t same = 1;
        while (same < n && p[same] == static_cast<unsigned char>(op.text[same])) ++same;
        if (same == n) {
          token->type = op.type;
          token->value = op.value;
          SetText(token, op.text, n);
          p += n;
          done = true;
          break;
        }
      }
    }
    if (done) {
      // fall through to linking
    } else if (c == '\'') {
      // String: up to the closing quote, a backslash takes the next character literally.
      ++p;
      int n = 0;
      for (;;) {
        unsigned char s = *p;
        if (s == '\'') {
          ++p;
          break;
        }
        if (s == '\\') {
          ++p;
          s = *p;
        }
        if (s == 0 || n >= PARSER_TOKEN_TEXT - 1)
          return tz.Fail(int32_t(p - base) + 1, "Error: Unexpected character %c", s);
        token->text[n++] = char(s);
        ++p;
      }
      token->text[n] = 0;
      token->type = T_STRING;
    } else if (IsAlpha(c) || c == '_') {
      // Name: letters, digits, '_' and '.'.
      int n = 0;
      while (IsWordChar(*p) || *p == '.') {
        if (n == PARSER_NAME_MAX) {
          if (IsWordChar(*p)) {
            token->text[n] = 0;
            return tz.Fail(int32_t(p - base) + 1, "Error: Name '%s' is too long, %d characters maximum", token->text,
                           PARSER_NAME_MAX + 1);
          }
          break;
        }
        token->text[n++] = char(*p++);
      }
      token->text[n] = 0;
      if (*p == 0 && token->text[n - 1] == '.')
        return tz.Fail(int32_t(p - base), "Error: Name cannot be ended by '.'");
      token->type = T_IDENTIFIER;
      for (uint32_t k = 0; k < sizeof kKeywords / sizeof kKeywords[0]; ++k) {
        if (std::strcmp(token->text, kKeywords[k]) == 0) {
          token->type = T_KEYWORD;
          token->value = k;
          break;
        }
      }
    } else if (IsDigit(c) || c == '.') {
      uint32_t integer = 0;
      if (c == '0' && (p[1] == 'x' || p[1] == 'X')) {
        p += 2;
        if (!IsHex(*p)) return tz.Fail(position, "Error: Expected hexadecimal number");
        while (IsHex(*p)) integer = integer * 16u + uint32_t(HexValue(*p++));
        token->type = T_INTCONSTANT;
      } else {
        bool hasDigits = false;
        while (IsDigit(*p)) {
          integer = integer * 10u + uint32_t(*p++ - '0');
          hasDigits = true;
        }
        bool isFloat = false;
        float value = float(integer);
        if (*p == '.') {
          ++p;
          bool hasFraction = false;
          float m = 0.1f;
          while (IsDigit(*p)) {
            value += float(*p++ - '0') * m;
            m *= 0.1f;
            hasFraction = true;
          }
          if (!hasDigits && !hasFraction) return tz.Fail(position, "Error: Unexpected character '.'");
          isFloat = true;
        }
        if (*p == 'f') {
          ++p;
          isFloat = true;
        }
        if (isFloat) {
          token->type = T_FLOATCONSTANT;
          std::memcpy(&token->value, &value, sizeof value);
        } else {
          token->type = T_INTCONSTANT;
        }
      }
      if (token->type == T_INTCONSTANT) {
        token->value = integer;
        ValueText_FormatInt(token->text, PARSER_TOKEN_TEXT, int32_t(integer));
      } else {
        ValueText_FormatFloat(token->text, PARSER_TOKEN_TEXT, double(Token_Float(token)));
      }
    } else if (const char* punct = std::strchr(kPunctuation, c)) {
      token->type = T_PONCTUATION;
      token->value = uint32_t(punct - kPunctuation);
      token->text[0] = char(c);
      token->text[1] = 0;
      ++p;
    } else {
      return tz.Fail(position, "Error: Unexpected character '%c'", c);
    }

    token->previous = last;
    token->next = nullptr;
    if (last)
      last->next = token;
    else if (first)
      *first = token;
    last = token;
    ++count;
  }
  return true;
}

uint64_t Tokenizer_OperatorCompares() { return g_operatorCompares; }

bool Parser_Tokenize(Parser_Machine* machine, const char* text, Parser_Token** first) {
  if (first) *first = nullptr;
  if (!machine || !machine->compile) return false;
  if (machine->compile->busy) {
    Parser_SetError(machine, PARSER_MSG_BUSY);
    return false;
  }
  char message[PARSER_TOKEN_TEXT] = {0};
  int32_t position = 0;
  bool ok = Tokenizer_Run(machine->compile->tokens, text, first, message, &position);
  if (!ok) {
    machine->errorText.set(message);
    machine->errorPosition = position;
  }
  return ok;
}

Parser_Token* Token_Unlink(Parser_Token* first, Parser_Token* token) {
  if (!token) return first;
  if (token->previous) token->previous->next = token->next;
  if (token->next) token->next->previous = token->previous;
  if (first == token) first = token->next;
  token->previous = token->next = nullptr;
  return first;
}
