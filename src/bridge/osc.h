// OSC 1.0 encoding as the bridge speaks it: big-endian numbers, strings
// padded with zeros to a multiple of 4, type tags beginning with ',', blobs
// with a 32-bit size, and "#bundle" packets of sized elements.
//
// Writers and readers work on caller buffers and never step outside them:
// a write that does not fit marks the writer failed and leaves its length
// unchanged; a read past the end of the message fails.
#pragma once

#include <cstdint>

// Padded size of a string of n bytes: the bytes, a terminator, zeros up to
// a multiple of 4.
constexpr int32_t Osc_PaddedSize(int32_t n) { return (n + 4) & ~3; }

struct OscWriter {
  uint8_t* data = nullptr;
  int32_t capacity = 0;
  int32_t length = 0;
  bool failed = false;
};

void OscWriter_Init(OscWriter* w, uint8_t* buffer, int32_t capacity);
void OscWriter_String(OscWriter* w, const char* text);
void OscWriter_StringN(OscWriter* w, const char* text, int32_t n);
void OscWriter_Int(OscWriter* w, int32_t value);
void OscWriter_Int64(OscWriter* w, int64_t value);
void OscWriter_Blob(OscWriter* w, const uint8_t* bytes, int32_t n);
void OscWriter_Raw(OscWriter* w, const void* bytes, int32_t n);

struct OscReader {
  const uint8_t* data = nullptr;
  int32_t length = 0;
  int32_t position = 0;
};

void OscReader_Init(OscReader* r, const uint8_t* bytes, int32_t length);
// A string whose terminator lies inside the message; *text points into the
// message, *n is its length without terminator. The reader steps over the
// padding (padding cut off by the end of the message is accepted).
bool OscReader_String(OscReader* r, const char** text, int32_t* n);
bool OscReader_Int(OscReader* r, int32_t* value);
bool OscReader_Int64(OscReader* r, int64_t* value);
// A blob whose size (read as unsigned) fits in what remains.
bool OscReader_Blob(OscReader* r, const uint8_t** bytes, int32_t* n);
int32_t OscReader_Remaining(const OscReader* r);

uint32_t Osc_ReadU32(const uint8_t* p);
void Osc_WriteU32(uint8_t* p, uint32_t value);

// Calls handle for each message of a packet: a "#bundle" packet is unwrapped
// one level (its 8-byte time tag is ignored), any other packet is one
// message. A bundle shorter than its 16-byte header, an element size that is
// negative or larger than what follows it, or a step past the end stops the
// intake; the elements before it are handled. Answers the messages handled.
typedef void (*OscMessageProc)(void* user, const uint8_t* message, int32_t length);
int32_t Osc_ForEachMessage(const uint8_t* packet, int32_t length, OscMessageProc handle, void* user);

// True when the message starts with the padded address field of address
// (the address, its terminator and zeros to a multiple of 4): the whole
// field must match, so a longer address never matches a shorter one.
bool Osc_MatchAddress(const uint8_t* message, int32_t length, const char* address);
