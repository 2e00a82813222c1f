// The runtime's OSC codec.
#include "runtime/osc.h"

#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "script/value.h"

bool Osc_IsBundle(const uint8_t* data, int32_t size) {
  return data && size >= 8 && std::memcmp(data, "#bundle", 8) == 0;
}

// ---------------------------------------------------------------------------
// Writing.

void OscWriter_Begin(OscWriter* w, uint8_t* buffer, int32_t capacity) {
  w->buffer = buffer;
  w->capacity = buffer ? capacity : 0;
  w->size = 0;
  w->failed = false;
}

namespace {

uint8_t* Reserve(OscWriter* w, int32_t bytes) {
  if (w->failed || bytes < 0 || bytes > w->capacity - w->size) {
    w->failed = true;
    return nullptr;
  }
  uint8_t* p = w->buffer + w->size;
  w->size += bytes;
  return p;
}

}  // namespace

void Osc_WriteText(OscWriter* w, const char* text, int32_t length) {
  if (!text || length < 0) length = 0;
  const void* nul = length ? std::memchr(text, 0, size_t(length)) : nullptr;
  if (nul) length = int32_t(static_cast<const char*>(nul) - text);
  const int32_t total = Osc_TextSize(length);
  uint8_t* p = Reserve(w, total);
  if (!p) return;
  if (length) std::memcpy(p, text, size_t(length));
  std::memset(p + length, 0, size_t(total - length));
}

void Osc_WriteCText(OscWriter* w, const char* text) {
  Osc_WriteText(w, text, text ? int32_t(strnlen(text, size_t(w->capacity) + 1)) : 0);
}

void Osc_WriteInt(OscWriter* w, int32_t value) {
  if (uint8_t* p = Reserve(w, 4)) Osc_PutWord(p, uint32_t(value));
}

void Osc_WriteFloat(OscWriter* w, float value) {
  if (uint8_t* p = Reserve(w, 4)) Osc_PutWord(p, Parser_FloatBits(value));
}

void Osc_WriteInt64(OscWriter* w, int64_t value) {
  if (uint8_t* p = Reserve(w, 8)) {
    Osc_PutWord(p, uint32_t(uint64_t(value) >> 32));
    Osc_PutWord(p + 4, uint32_t(uint64_t(value)));
  }
}

void Osc_WriteBlob(OscWriter* w, const void* bytes, int32_t length) {
  if (!bytes || length < 0) length = 0;
  const int32_t padded = (length + 3) & ~3;
  uint8_t* p = Reserve(w, 4 + padded);
  if (!p) return;
  Osc_PutWord(p, uint32_t(length));
  if (length) std::memcpy(p + 4, bytes, size_t(length));
  std::memset(p + 4 + length, 0, size_t(padded - length));
}

void Osc_WriteBundleHeader(OscWriter* w) {
  uint8_t* p = Reserve(w, OSC_BUNDLE_HEADER);
  if (!p) return;
  std::memcpy(p, "#bundle", 8);
  Osc_PutWord(p + 8, 0);
  Osc_PutWord(p + 12, 1);
}

int32_t Osc_BuildMessage(uint8_t* buffer, int32_t capacity, const char* address, const char* types, ...) {
  OscWriter w;
  OscWriter_Begin(&w, buffer, capacity);
  Osc_WriteCText(&w, address);
  char tag[OSC_MAX_TYPE_LETTERS + 2];
  tag[0] = ',';
  const int32_t letters = types ? int32_t(strnlen(types, OSC_MAX_TYPE_LETTERS + 1)) : 0;
  if (letters > OSC_MAX_TYPE_LETTERS) return 0;
  if (letters) std::memcpy(tag + 1, types, size_t(letters));
  Osc_WriteText(&w, tag, letters + 1);
  va_list args;
  va_start(args, types);
  for (int32_t k = 0; k < letters && !w.failed; k++) {
    switch (types[k]) {
      case 'i': Osc_WriteInt(&w, va_arg(args, int32_t)); break;
      case 'f': Osc_WriteFloat(&w, float(va_arg(args, double))); break;
      case 'h': Osc_WriteInt64(&w, va_arg(args, int64_t)); break;
      case 's': Osc_WriteCText(&w, va_arg(args, const char*)); break;
      case 'b': {
        const void* bytes = va_arg(args, const void*);
        Osc_WriteBlob(&w, bytes, va_arg(args, int32_t));
        break;
      }
      case 'T':
      case 'F': break;
      default: w.failed = true;
    }
  }
  va_end(args);
  return w.failed ? 0 : w.size;
}

// ---------------------------------------------------------------------------
// Reading.

namespace {

// The end of the text that starts at offset: the offset just past its
// padding, or -1 when no word inside the message ends with a NUL.
int32_t TextEnd(const uint8_t* data, int32_t size, int32_t offset) {
  for (int32_t p = offset; p + 4 <= size; p += 4) {
    if (data[p + 3] == 0) return p + 4;
  }
  return -1;
}

}  // namespace

bool Osc_ParseMessage(const uint8_t* data, int32_t size, OscMessageView* out) {
  if (!data || size < 4 || !out) return false;
  const int32_t addressEnd = TextEnd(data, size, 0);
  if (addressEnd < 0) return false;
  out->data = data;
  out->size = size;
  out->address = reinterpret_cast<const char*>(data);
  out->addressLength = int32_t(strnlen(out->address, size_t(addressEnd)));
  out->types = "";
  out->typeCount = 0;
  out->argumentOffset = addressEnd;
  if (addressEnd >= size) return true;
  if (data[addressEnd] != ',') return false;
  const int32_t typeEnd = TextEnd(data, size, addressEnd);
  if (typeEnd < 0) return false;
  const char* tag = reinterpret_cast<const char*>(data + addressEnd);
  const int32_t letters = int32_t(strnlen(tag, size_t(typeEnd - addressEnd))) - 1;
  if (letters > OSC_MAX_TYPE_LETTERS) return false;
  out->types = tag + 1;
  out->typeCount = letters;
  out->argumentOffset = typeEnd;
  return true;
}

void OscArgumentReader_Begin(OscArgumentReader* r, const OscMessageView* message) {
  r->message = message;
  r->typeIndex = 0;
  r->offset = message ? message->argumentOffset : 0;
}

bool Osc_NextArgument(OscArgumentReader* r, OscArgument* out) {
  const OscMessageView* m = r->message;
  if (!m || r->typeIndex >= m->typeCount) return false;
  const char type = m->types[r->typeIndex];
  const int32_t left = m->size - r->offset;
  const uint8_t* p = m->data + r->offset;
  *out = OscArgument();
  out->type = type;
  int32_t used = 0;
  switch (type) {
    case 'i':
    case 'f':
      if (left < 4) break;
      used = 4;
      out->i = int32_t(Osc_ReadWord(p));
      out->f = Parser_BitsFloat(Osc_ReadWord(p));
      break;
    case 'h': {
      if (left < 8) break;
      used = 8;
      out->h = int64_t((uint64_t(Osc_ReadWord(p)) << 32) | Osc_ReadWord(p + 4));
      out->i = out->h > INT32_MAX ? INT32_MAX : out->h < INT32_MIN ? INT32_MIN : int32_t(out->h);
      break;
    }
    case 'T':
    case 'F':
      used = 0;
      out->i = type == 'T' ? 1 : 0;
      r->typeIndex++;
      return true;
    case 's': {
      const int32_t end = TextEnd(m->data, m->size, r->offset);
      if (end < 0) break;
      used = end - r->offset;
      out->text = reinterpret_cast<const char*>(p);
      out->textLength = int32_t(strnlen(out->text, size_t(used)));
      break;
    }
    case 'b': {
      if (left < 4) break;
      const uint32_t length = Osc_ReadWord(p);
      if (length > uint32_t(left - 4)) break;
      const int32_t padded = int32_t((length + 3) & ~3u);
      if (padded > left - 4) break;
      out->blob = p + 4;
      out->blobLength = int32_t(length);
      used = 4 + padded;
      break;
    }
    default: break;
  }
  if (used == 0) {
    r->typeIndex = m->typeCount;  // stop for good
    return false;
  }
  r->offset += used;
  r->typeIndex++;
  return true;
}

void Osc_ForEachBundleElement(const uint8_t* data, int32_t size, OscElementProc proc, void* user) {
  if (!Osc_IsBundle(data, size) || size < 20) return;
  int32_t remaining = size - 20;
  int32_t position = 20;
  int32_t element = int32_t(Osc_ReadWord(data + 16));
  while (element >= 0 && element <= remaining) {
    if (element > 0) proc(data + position, element, user);
    const int32_t rounded = (element + 3) & ~3;
    remaining -= rounded;
    position += rounded;
    if (remaining <= 4) break;
    element = int32_t(Osc_ReadWord(data + position));
    position += 4;
    remaining -= 4;
  }
}

// ---------------------------------------------------------------------------
// Stream records.

void OscStream_Reset(OscStreamReader* r) {
  r->headerFill = 0;
  r->recordLength = 0;
  r->recordFill = 0;
}

void OscStream_Free(OscStreamReader* r) {
  std::free(r->record);
  r->record = nullptr;
  r->recordCapacity = 0;
  OscStream_Reset(r);
}

int32_t OscStream_Feed(OscStreamReader* r, const uint8_t* bytes, int32_t length, int32_t* used) {
  // A record handed out by the last call is done with.
  if (r->headerFill == 4 && r->recordFill == r->recordLength) OscStream_Reset(r);
  int32_t taken = 0;
  while (taken < length || (r->headerFill == 4 && r->recordFill == r->recordLength)) {
    if (r->headerFill < 4) {
      r->header[r->headerFill++] = bytes[taken++];
      if (r->headerFill < 4) continue;
      const uint32_t announced = Osc_ReadWord(r->header);
      if (announced > uint32_t(OSC_STREAM_RECORD_MAX)) {
        *used = taken;
        return -1;
      }
      if (announced == 0) {
        r->headerFill = 0;
        continue;
      }
      r->recordLength = int32_t(announced);
      r->recordFill = 0;
      continue;
    }
    if (r->recordFill == r->recordLength) {
      *used = taken;
      return 1;
    }
    const int32_t chunk = std::min(length - taken, r->recordLength - r->recordFill);
    // The buffer grows with the bytes that arrive, not with the announced
    // length, so a peer cannot make it reserve memory it never sends.
    if (r->recordFill + chunk > r->recordCapacity) {
      int32_t capacity = std::max(r->recordFill + chunk, std::min(r->recordLength, std::max(4096, r->recordCapacity * 2)));
      uint8_t* grown = static_cast<uint8_t*>(std::realloc(r->record, size_t(capacity)));
      if (!grown) {
        *used = taken;
        return -1;
      }
      r->record = grown;
      r->recordCapacity = capacity;
    }
    std::memcpy(r->record + r->recordFill, bytes + taken, size_t(chunk));
    r->recordFill += chunk;
    taken += chunk;
  }
  *used = taken;
  return 0;
}
