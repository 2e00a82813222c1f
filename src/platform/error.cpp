// The last-error text.
#include "platform/error.h"

#include <cstdarg>

#include "platform/strings.h"

namespace {

cstring<256>& LastError() {
  thread_local cstring<256> text;
  return text;
}

}  // namespace

int Error_Set(const char* format, ...) {
  cstring<256>& text = LastError();
  if (!format) {
    text.clear();
    return 0;
  }
  char buffer[256];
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
  cstring<256>& text = LastError();
  return text.length > 0 ? &text : nullptr;
}
