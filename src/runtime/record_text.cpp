// Texts of the runtime's records sized to what they hold.
#include "runtime/record_text.h"

#include <cstring>

#include "runtime/runtime.h"

void RecordTextBase::reserveIn(char* inlineBytes, int inlineSize, int limit, int newLength, bool keep) {
  if (newLength < 0) newLength = 0;
  if (newLength > limit - 1) newLength = limit - 1;
  const int need = (newLength + 4) & ~3;
  char* old = data;
  const bool onBlock = old && old != inlineBytes;
  char* target = nullptr;
  int room = 0;
  if (need <= inlineSize) {
    if (!onBlock) return;  // already in the record's own bytes
    target = inlineBytes;
    room = inlineSize;
  } else {
    if (onBlock && capacity == need) return;
    target = static_cast<char*>(Runtime_AllocRecord(runtime, std::size_t(need)));
    if (!target) return;  // the operation cuts the text to the room it has
    room = need;
  }
  const int kept = keep && old ? (length < room - 1 ? length : room - 1) : 0;
  if (kept > 0) std::memmove(target, old, std::size_t(kept));
  data = target;
  capacity = room;
  terminate(kept);
  if (onBlock) Runtime_FreeRecord(old);
}

void RecordTextBase::releaseIn(char* inlineBytes, int inlineSize) {
  if (data && data != inlineBytes) Runtime_FreeRecord(data);
  initFixed(inlineBytes, inlineSize);
}
