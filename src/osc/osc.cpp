// The OSC codec: writers, readers and packets (stream records are in
// osc_stream.cpp).
#include "osc/osc.h"

#include <bit>
#include <cstdarg>
#include <cstring>

namespace {

constexpr uint8_t kBundleTag[8] = {'#', 'b', 'u', 'n', 'd', 'l', 'e', 0};

// The text that starts at offset: its length (up to the first NUL) and the
// offset just past its padding. False when the NUL is not inside the bytes,
// the padding runs past their end, or a padding byte is not zero (readers
// that scan for the NUL and readers that scan for a word ending in a NUL
// then agree on every text that is read).
bool TextAt(const uint8_t* data, int32_t size, int32_t offset, int32_t* length, int32_t* end) {
  if (!data || offset < 0 || offset >= size) return false;
  const void* nul = std::memchr(data + offset, 0, size_t(size - offset));
  if (!nul) return false;
  const int32_t n = int32_t(static_cast<const uint8_t*>(nul) - (data + offset));
  const int64_t stop = int64_t(offset) + ((int64_t(n) + 4) & ~int64_t(3));
  if (stop > size) return false;
  for (int64_t p = int64_t(offset) + n + 1; p < stop; ++p) {
    if (data[p] != 0) return false;
  }
  *length = n;
  *end = int32_t(stop);
  return true;
}

// The blob that starts at offset: its bytes and the offset just past its
// padding, when its size word, its bytes and its padding all fit.
bool BlobAt(const uint8_t* data, int32_t size, int32_t offset, const uint8_t** bytes, int32_t* length, int32_t* end) {
  if (!data || offset < 0 || int64_t(size) - offset < 4) return false;
  const uint32_t n = Osc_ReadU32(data + offset);
  const int64_t padded = (int64_t(n) + 3) & ~int64_t(3);
  if (padded > int64_t(size) - offset - 4) return false;
  *bytes = data + offset + 4;
  *length = int32_t(n);
  *end = int32_t(offset + 4 + padded);
  return true;
}

bool Room(OscWriter* w, int64_t n) {
  if (w->failed || n < 0 || int64_t(w->length) + n > w->capacity) {
    w->failed = true;
    return false;
  }
  return true;
}

}  // namespace

bool Osc_IsBundle(const uint8_t* data, int32_t size) {
  return data && size >= 8 && std::memcmp(data, kBundleTag, 8) == 0;
}

bool Osc_MatchAddress(const uint8_t* message, int32_t length, const char* address) {
  if (!message || !address) return false;
  const int32_t n = int32_t(std::strlen(address));
  const int32_t field = Osc_PaddedSize(n);
  if (length < field) return false;
  if (std::memcmp(message, address, size_t(n)) != 0) return false;
  for (int32_t i = n; i < field; ++i) {
    if (message[i] != 0) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Writing.

void OscWriter_Init(OscWriter* w, uint8_t* buffer, int32_t capacity) {
  w->data = buffer;
  w->capacity = buffer && capacity > 0 ? capacity : 0;
  w->length = 0;
  w->failed = false;
}

void OscWriter_StringN(OscWriter* w, const char* text, int32_t n) {
  if (!text || n < 0) n = 0;
  if (const void* nul = n ? std::memchr(text, 0, size_t(n)) : nullptr) {
    n = int32_t(static_cast<const char*>(nul) - text);
  }
  const int32_t padded = Osc_PaddedSize(n);
  if (!Room(w, padded)) return;
  if (n) std::memcpy(w->data + w->length, text, size_t(n));
  std::memset(w->data + w->length + n, 0, size_t(padded - n));
  w->length += padded;
}

void OscWriter_String(OscWriter* w, const char* text) {
  // Never scans further than one byte past the room left: a longer text
  // does not fit anyway.
  const size_t scan = size_t(w->capacity - w->length) + 1;
  OscWriter_StringN(w, text, text ? int32_t(strnlen(text, scan)) : 0);
}

void OscWriter_Int(OscWriter* w, int32_t value) {
  if (!Room(w, 4)) return;
  Osc_WriteU32(w->data + w->length, uint32_t(value));
  w->length += 4;
}

void OscWriter_Float(OscWriter* w, float value) { OscWriter_Int(w, int32_t(std::bit_cast<uint32_t>(value))); }

void OscWriter_Int64(OscWriter* w, int64_t value) {
  if (!Room(w, 8)) return;
  Osc_WriteU32(w->data + w->length, uint32_t(uint64_t(value) >> 32));
  Osc_WriteU32(w->data + w->length + 4, uint32_t(uint64_t(value)));
  w->length += 8;
}

void OscWriter_Blob(OscWriter* w, const uint8_t* bytes, int32_t n) {
  if (n < 0) n = 0;
  if (!bytes && n > 0) {
    w->failed = true;
    return;
  }
  const int64_t padded = (int64_t(n) + 3) & ~int64_t(3);
  if (!Room(w, 4 + padded)) return;
  Osc_WriteU32(w->data + w->length, uint32_t(n));
  if (n) std::memcpy(w->data + w->length + 4, bytes, size_t(n));
  std::memset(w->data + w->length + 4 + n, 0, size_t(padded - n));
  w->length += int32_t(4 + padded);
}

void OscWriter_BundleHeader(OscWriter* w) {
  if (!Room(w, OSC_BUNDLE_HEADER)) return;
  std::memcpy(w->data + w->length, kBundleTag, 8);
  Osc_WriteU32(w->data + w->length + 8, 0);
  Osc_WriteU32(w->data + w->length + 12, 1);
  w->length += OSC_BUNDLE_HEADER;
}

int32_t Osc_BuildMessage(uint8_t* buffer, int32_t capacity, const char* address, const char* types, ...) {
  OscWriter w;
  OscWriter_Init(&w, buffer, capacity);
  OscWriter_String(&w, address);
  char tag[OSC_MAX_TYPE_LETTERS + 2];
  tag[0] = ',';
  const int32_t letters = types ? int32_t(strnlen(types, OSC_MAX_TYPE_LETTERS + 1)) : 0;
  if (letters > OSC_MAX_TYPE_LETTERS) return 0;
  if (letters) std::memcpy(tag + 1, types, size_t(letters));
  OscWriter_StringN(&w, tag, letters + 1);
  va_list args;
  va_start(args, types);
  for (int32_t k = 0; k < letters && !w.failed; k++) {
    switch (types[k]) {
      case 'i': OscWriter_Int(&w, va_arg(args, int32_t)); break;
      case 'f': OscWriter_Float(&w, float(va_arg(args, double))); break;
      case 'h': OscWriter_Int64(&w, va_arg(args, int64_t)); break;
      case 's': OscWriter_String(&w, va_arg(args, const char*)); break;
      case 'b': {
        const void* bytes = va_arg(args, const void*);
        OscWriter_Blob(&w, static_cast<const uint8_t*>(bytes), va_arg(args, int32_t));
        break;
      }
      case 'T':
      case 'F': break;
      default: w.failed = true;
    }
  }
  va_end(args);
  return w.failed ? 0 : w.length;
}

// ---------------------------------------------------------------------------
// Reading field by field.

void OscReader_Init(OscReader* r, const uint8_t* bytes, int32_t length) {
  r->data = bytes;
  r->length = bytes && length > 0 ? length : 0;
  r->position = 0;
}

int32_t OscReader_Remaining(const OscReader* r) { return r->length - r->position; }

bool OscReader_String(OscReader* r, const char** text, int32_t* n) {
  int32_t length = 0;
  int32_t end = 0;
  if (!TextAt(r->data, r->length, r->position, &length, &end)) return false;
  if (text) *text = reinterpret_cast<const char*>(r->data + r->position);
  if (n) *n = length;
  r->position = end;
  return true;
}

bool OscReader_Int(OscReader* r, int32_t* value) {
  if (OscReader_Remaining(r) < 4) return false;
  *value = int32_t(Osc_ReadU32(r->data + r->position));
  r->position += 4;
  return true;
}

bool OscReader_Int64(OscReader* r, int64_t* value) {
  if (OscReader_Remaining(r) < 8) return false;
  const uint64_t high = Osc_ReadU32(r->data + r->position);
  const uint64_t low = Osc_ReadU32(r->data + r->position + 4);
  *value = int64_t((high << 32) | low);
  r->position += 8;
  return true;
}

bool OscReader_Blob(OscReader* r, const uint8_t** bytes, int32_t* n) {
  int32_t end = 0;
  if (!BlobAt(r->data, r->length, r->position, bytes, n, &end)) return false;
  r->position = end;
  return true;
}

// ---------------------------------------------------------------------------
// Reading a message.

bool Osc_ParseMessage(const uint8_t* data, int32_t size, OscMessageView* out) {
  if (!data || size < 4 || !out) return false;
  int32_t addressLength = 0;
  int32_t addressEnd = 0;
  if (!TextAt(data, size, 0, &addressLength, &addressEnd)) return false;
  out->data = data;
  out->size = size;
  out->address = reinterpret_cast<const char*>(data);
  out->addressLength = addressLength;
  out->types = "";
  out->typeCount = 0;
  out->argumentOffset = addressEnd;
  if (addressEnd >= size) return true;
  if (data[addressEnd] != ',') return false;
  int32_t tagLength = 0;
  int32_t typeEnd = 0;
  if (!TextAt(data, size, addressEnd, &tagLength, &typeEnd)) return false;
  const int32_t letters = tagLength - 1;
  if (letters > OSC_MAX_TYPE_LETTERS) return false;
  out->types = reinterpret_cast<const char*>(data + addressEnd + 1);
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
  *out = OscArgument();
  out->type = type;
  OscReader fields;
  OscReader_Init(&fields, m->data, m->size);
  fields.position = r->offset;
  bool read = false;
  switch (type) {
    case 'i':
    case 'f':
      if ((read = OscReader_Int(&fields, &out->i))) out->f = std::bit_cast<float>(out->i);
      break;
    case 'h':
      if ((read = OscReader_Int64(&fields, &out->h))) {
        out->i = out->h > INT32_MAX ? INT32_MAX : out->h < INT32_MIN ? INT32_MIN : int32_t(out->h);
      }
      break;
    case 'T':
    case 'F':
      out->i = type == 'T' ? 1 : 0;
      read = true;
      break;
    case 's':
      read = OscReader_String(&fields, &out->text, &out->textLength);
      break;
    case 'b':
      read = OscReader_Blob(&fields, &out->blob, &out->blobLength);
      break;
    default: break;
  }
  if (!read) {
    r->typeIndex = m->typeCount;  // stop for good
    return false;
  }
  r->offset = fields.position;
  r->typeIndex++;
  return true;
}

// ---------------------------------------------------------------------------
// Packets.

int32_t Osc_ForEachMessage(const uint8_t* packet, int32_t length, OscMessageProc handle, void* user) {
  if (!packet || length <= 0 || !handle) return 0;
  if (!Osc_IsBundle(packet, length)) {
    handle(user, packet, length);
    return 1;
  }
  int32_t handled = 0;
  int64_t position = OSC_BUNDLE_HEADER;
  while (position + 4 <= length) {
    const uint32_t size = Osc_ReadU32(packet + position);
    const int64_t rest = length - (position + 4);
    if (int64_t(size) > rest) break;  // a negative size, read unsigned, never fits
    if (size > 0) {
      handle(user, packet + position + 4, int32_t(size));
      ++handled;
    }
    position += 4 + ((int64_t(size) + 3) & ~int64_t(3));
    if (length - position <= 4) break;
  }
  return handled;
}
