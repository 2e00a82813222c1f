// The Text built-ins: strings to byte lists and back, and strings to
// numbers (independent of the process locale).
#include <charconv>
#include <cmath>
#include <cstring>

#include "script/builtins.h"

namespace {

bool GetArgument(Parser_Machine* machine, const Parser_Word* operands, int32_t n, Parser_Item** item) {
  if (n < 1) {
    Parser_Abort(machine);
    return false;
  }
  *item = Parser_GetItem(machine, operands[0]);
  return *item != nullptr;
}

bool IsCSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

}  // namespace

// arraytostring(c): the low bytes of toInt of the values, up to the first
// that is 0.
void Text_ArrayToString(Parser_Machine* machine, const Parser_Word* operands, int32_t n) {
  Parser_Item* arg;
  if (!GetArgument(machine, operands, n, &arg)) return;
  const Parser_Value* c = Parser_ItemValues(machine, arg);
  char text[PARSER_MAX_LIST + 1];
  int32_t length = 0;
  for (int32_t i = 0; i < arg->count(); ++i) {
    char byte = char(uint32_t(c[i].toInt()) & 0xFFu);
    if (byte == 0) break;
    text[length++] = byte;
  }
  text[length] = 0;
  Parser_Value* r = Parser_PushValues(machine, 1);
  if (r) r->setText(text);
}

// stringtoarray(s): the bytes of the string as integers 0..255 (at most
// 256); a non-string or an empty string gives the single integer 0.
void Text_StringToArray(Parser_Machine* machine, const Parser_Word* operands, int32_t n) {
  Parser_Item* arg;
  if (!GetArgument(machine, operands, n, &arg)) return;
  const Parser_Value* s = Parser_ItemValues(machine, arg);
  if (s->type != PARSER_STRING || !s->str() || s->str()->length == 0) {
    Parser_PushInt(machine, 0);
    return;
  }
  const char* text = s->str()->c_str();
  int32_t length = s->str()->length;
  if (length > PARSER_MAX_LIST) length = PARSER_MAX_LIST;
  // Copy the bytes first: the new values are written above the argument,
  // but the string belongs to it.
  unsigned char bytes[PARSER_MAX_LIST];
  std::memcpy(bytes, text, size_t(length));
  Parser_Value* r = Parser_PushValues(machine, length);
  if (!r) return;
  for (int32_t i = 0; i < length; ++i) r[i].setInt(bytes[i]);
}

bool Text_ParseWholeNumber(const char* text, double* out) {
  if (!text) return false;
  const char* p = text;
  while (IsCSpace(*p)) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') {
    negative = *p == '-';
    ++p;
  }
  if (*p == '+' || *p == '-' || *p == 0) return false;
  const char* end = p + std::strlen(p);
  double value = 0.0;
  std::from_chars_result r;
  const bool hex = p[0] == '0' && (p[1] == 'x' || p[1] == 'X');
  if (hex) {
    // A bare "0x" reads as 0 with "x" left over.
    if (p[2] == 0 || p[2] == '+' || p[2] == '-') return false;
    r = std::from_chars(p + 2, end, value, std::chars_format::hex);
  } else {
    r = std::from_chars(p, end, value, std::chars_format::general);
  }
  if (r.ec == std::errc::invalid_argument || r.ptr != end) return false;
  // Out of range: strtod gives +-HUGE_VAL or a denormal / zero and still
  // reads the whole text.
  if (r.ec == std::errc::result_out_of_range) {
    // from_chars leaves value unchanged on range errors: decide by exponent
    // sign. In a hexadecimal number 'e' is a digit and 'p' marks the
    // (binary) exponent.
    const char* e = std::strpbrk(p, hex ? "pP" : "eE");
    bool tiny = e && e[1] == '-';
    value = tiny ? 0.0 : HUGE_VAL;
  }
  *out = negative ? -value : value;
  return true;
}

// stringtonumber(s): for one value only: an integer or a float as it is, a
// string that reads completely as a number gives an integer when it is
// whole (and fits 32 bits), else a float. Anything else: the empty string.
void Text_StringToNumber(Parser_Machine* machine, const Parser_Word* operands, int32_t n) {
  Parser_Item* arg;
  if (!GetArgument(machine, operands, n, &arg)) return;
  const Parser_Value* s = Parser_ItemValues(machine, arg);
  Parser_Value result = Parser_MakeNone();
  bool number = false;
  if (arg->count() == 1) {
    if (s->type == PARSER_INT || s->type == PARSER_FLOAT) {
      result = *s;
      number = true;
    } else if (s->type == PARSER_STRING && s->str()) {
      double d = 0.0;
      if (Text_ParseWholeNumber(s->str()->c_str(), &d)) {
        number = true;
        if (std::trunc(d) == d && d >= -2147483648.0 && d <= 2147483647.0)
          result = Parser_MakeInt(int32_t(d));
        else
          result = Parser_MakeFloat(float(d));
      }
    }
  }
  Parser_Value* r = Parser_PushValues(machine, 1);
  if (!r) return;
  if (number) {
    if (result.type == PARSER_INT)
      r->setInt(result.intValue());
    else
      r->setFloat(result.floatValue());
  } else {
    r->setText("");
  }
}
