// The last-error text.
#include "platform/error.h"

#include <cstdarg>

#include "platform/strings.h"

namespace {

// Room for a refusal that names every kind of element a load could not make
// and what became of the project after it.
constexpr int kErrorBytes = ERROR_TEXT_BYTES;

cstring<kErrorBytes>& LastError() {
  thread_local cstring<kErrorBytes> text;
  return text;
}

}  // namespace

int Error_Set(const char* format, ...) {
  cstring<kErrorBytes>& text = LastError();
  if (!format) {
    text.clear();
    return 0;
  }
  char buffer[kErrorBytes];
  va_list arguments;
  va_start(arguments, format);
  // Numbers in the text follow the "C" rules whatever the locale; an
  // encoding error leaves no text.
  int written = String_FormatV(buffer, sizeof buffer, format, arguments);
  va_end(arguments);
  text.setN(buffer, written);
  return 0;
}

void Error_Clear() { LastError().clear(); }

string* Error_Get() {
  cstring<kErrorBytes>& text = LastError();
  return text.length > 0 ? &text : nullptr;
}
