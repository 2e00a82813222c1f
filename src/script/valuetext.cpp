// Value text conversion: locale-independent number texts.
#include "script/valuetext.h"

#include <charconv>
#include <cmath>
#include <cstring>

int ValueText_FormatFixed(char* buffer, int size, double value, int decimals) {
  if (!buffer || size <= 0) return 0;
  if (decimals < 0) decimals = 0;
  if (decimals > 60) decimals = 60;
  // Large enough for any double in fixed notation (up to 309 integer digits).
  char temp[400];
  std::to_chars_result r = std::to_chars(temp, temp + sizeof temp, value, std::chars_format::fixed, decimals);
  int n = r.ec == std::errc() ? int(r.ptr - temp) : 0;
  if (n > size - 1) n = size - 1;
  std::memcpy(buffer, temp, size_t(n));
  buffer[n] = 0;
  return n;
}

int ValueText_FormatInt(char* buffer, int size, int32_t value) {
  if (!buffer || size <= 0) return 0;
  char temp[16];
  std::to_chars_result r = std::to_chars(temp, temp + sizeof temp, value);
  int n = int(r.ptr - temp);
  if (n > size - 1) n = size - 1;
  std::memcpy(buffer, temp, size_t(n));
  buffer[n] = 0;
  return n;
}

// ---------------------------------------------------------------------------
// A symbol's values as text.

#include "script/symbol.h"
#include "script/value.h"

namespace {

bool HasValueStorage(const SYMBOL* symbol) {
  return symbol && symbol->valueKind == SYMBOL_VALUES && symbol->values;
}

}  // namespace

void Symbol_FormatValues(const SYMBOL* symbol, string* out, int32_t precision) {
  if (!HasValueStorage(symbol) || !out || symbol->length <= 0) return;
  const Parser_Value* values = symbol->valueStorage();
  char buffer[400];
  for (int32_t i = 0; i < symbol->length; ++i) {
    if (i) out->appendChar(',');
    const Parser_Value& v = values[i];
    if (v.custom) {
      v.custom->appendText(out, &v);
    } else if (v.type == PARSER_FLOAT) {
      int decimals = uint32_t(precision) > 9u ? 6 : precision;
      ValueText_FormatFixed(buffer, int(sizeof buffer), double(v.floatValue()), decimals);
      out->append(buffer);
    } else if (v.type == PARSER_STRING) {
      out->appendChar('\'');
      if (v.str()) out->appendString(v.str());
      out->appendChar('\'');
    } else {
      ValueText_FormatInt(buffer, int(sizeof buffer), v.intValue());
      out->append(buffer);
    }
  }
}
