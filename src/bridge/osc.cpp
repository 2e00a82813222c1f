#include "bridge/osc.h"

#include <cstring>

uint32_t Osc_ReadU32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

void Osc_WriteU32(uint8_t* p, uint32_t value) {
  p[0] = uint8_t(value >> 24);
  p[1] = uint8_t(value >> 16);
  p[2] = uint8_t(value >> 8);
  p[3] = uint8_t(value);
}

void OscWriter_Init(OscWriter* w, uint8_t* buffer, int32_t capacity) {
  w->data = buffer;
  w->capacity = capacity > 0 ? capacity : 0;
  w->length = 0;
  w->failed = false;
}

static bool Room(OscWriter* w, int64_t n) {
  if (w->failed || n < 0 || int64_t(w->length) + n > w->capacity) {
    w->failed = true;
    return false;
  }
  return true;
}

void OscWriter_StringN(OscWriter* w, const char* text, int32_t n) {
  if (n < 0) n = 0;
  int32_t padded = Osc_PaddedSize(n);
  if (!Room(w, padded)) return;
  if (n) std::memcpy(w->data + w->length, text, size_t(n));
  std::memset(w->data + w->length + n, 0, size_t(padded - n));
  w->length += padded;
}

void OscWriter_String(OscWriter* w, const char* text) {
  OscWriter_StringN(w, text ? text : "", text ? int32_t(std::strlen(text)) : 0);
}

void OscWriter_Int(OscWriter* w, int32_t value) {
  if (!Room(w, 4)) return;
  Osc_WriteU32(w->data + w->length, uint32_t(value));
  w->length += 4;
}

void OscWriter_Int64(OscWriter* w, int64_t value) {
  if (!Room(w, 8)) return;
  Osc_WriteU32(w->data + w->length, uint32_t(uint64_t(value) >> 32));
  Osc_WriteU32(w->data + w->length + 4, uint32_t(uint64_t(value)));
  w->length += 8;
}

void OscWriter_Blob(OscWriter* w, const uint8_t* bytes, int32_t n) {
  if (n < 0) n = 0;
  int32_t padded = (n + 3) & ~3;
  if (!Room(w, 4 + int64_t(padded))) return;
  Osc_WriteU32(w->data + w->length, uint32_t(n));
  if (n) std::memcpy(w->data + w->length + 4, bytes, size_t(n));
  std::memset(w->data + w->length + 4 + n, 0, size_t(padded - n));
  w->length += 4 + padded;
}

void OscWriter_Raw(OscWriter* w, const void* bytes, int32_t n) {
  if (!Room(w, n)) return;
  if (n) std::memcpy(w->data + w->length, bytes, size_t(n));
  w->length += n;
}

void OscReader_Init(OscReader* r, const uint8_t* bytes, int32_t length) {
  r->data = bytes;
  r->length = bytes && length > 0 ? length : 0;
  r->position = 0;
}

int32_t OscReader_Remaining(const OscReader* r) { return r->length - r->position; }

bool OscReader_String(OscReader* r, const char** text, int32_t* n) {
  int32_t remaining = OscReader_Remaining(r);
  if (remaining <= 0) return false;
  const void* end = std::memchr(r->data + r->position, 0, size_t(remaining));
  if (!end) return false;
  int32_t len = int32_t(static_cast<const uint8_t*>(end) - (r->data + r->position));
  if (text) *text = reinterpret_cast<const char*>(r->data + r->position);
  if (n) *n = len;
  int32_t step = Osc_PaddedSize(len);
  r->position = step > remaining ? r->length : r->position + step;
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
  uint64_t high = Osc_ReadU32(r->data + r->position);
  uint64_t low = Osc_ReadU32(r->data + r->position + 4);
  *value = int64_t((high << 32) | low);
  r->position += 8;
  return true;
}

bool OscReader_Blob(OscReader* r, const uint8_t** bytes, int32_t* n) {
  if (OscReader_Remaining(r) < 4) return false;
  uint32_t size = Osc_ReadU32(r->data + r->position);
  int32_t rest = OscReader_Remaining(r) - 4;
  if (size > uint32_t(rest)) return false;
  *bytes = r->data + r->position + 4;
  *n = int32_t(size);
  int64_t step = 4 + ((int64_t(size) + 3) & ~int64_t(3));
  r->position = step > OscReader_Remaining(r) ? r->length : r->position + int32_t(step);
  return true;
}

static const uint8_t kBundleTag[8] = {'#', 'b', 'u', 'n', 'd', 'l', 'e', 0};

int32_t Osc_ForEachMessage(const uint8_t* packet, int32_t length, OscMessageProc handle, void* user) {
  if (!packet || length <= 0) return 0;
  if (length < 8 || std::memcmp(packet, kBundleTag, 8) != 0) {
    handle(user, packet, length);
    return 1;
  }
  int32_t handled = 0;
  int64_t position = 16;
  while (position + 4 <= length) {
    uint32_t size = Osc_ReadU32(packet + position);
    int64_t rest = length - (position + 4);
    if (size > uint64_t(rest) || size > uint32_t(INT32_MAX)) break;
    handle(user, packet + position + 4, int32_t(size));
    ++handled;
    position += 4 + ((int64_t(size) + 3) & ~int64_t(3));
    if (length - position <= 4) break;
  }
  return handled;
}

bool Osc_MatchAddress(const uint8_t* message, int32_t length, const char* address) {
  int32_t n = int32_t(std::strlen(address));
  int32_t field = Osc_PaddedSize(n);
  if (!message || length < field) return false;
  if (std::memcmp(message, address, size_t(n)) != 0) return false;
  for (int32_t i = n; i < field; ++i) {
    if (message[i] != 0) return false;
  }
  return true;
}
