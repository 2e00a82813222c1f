// The OSC 1.0 codec that the runtime, the bridge engine and the editor share:
// big-endian words, texts ended by a NUL and padded with zeros to a multiple
// of 4, type tags beginning with ",", blobs with a 32-bit size, "#bundle"
// packets of sized elements, and the length-prefixed records of a stream
// connection.
//
// Bounds: readers never look past the bytes they are given, and read a text
// only when its NUL and its zero padding lie inside them (a text whose
// padding is cut off or holds other bytes is not read); a blob only when its
// padded size fits. Writers never write past their buffer: a write that
// does not fit marks the writer failed, and a failed writer writes nothing
// more.
#pragma once

#include <cstdint>

constexpr int32_t OSC_DATAGRAM_SIZE = 1472;  // largest datagram read or sent
constexpr int32_t OSC_BUNDLE_HEADER = 16;    // "#bundle", NUL, time tag
constexpr int32_t OSC_BUNDLE_MESSAGE_MAX = OSC_DATAGRAM_SIZE - OSC_BUNDLE_HEADER - 4;  // 1452
constexpr int32_t OSC_MAX_TYPE_LETTERS = 368;
constexpr int32_t OSC_MAX_ARGUMENTS = 256;
// Largest record a stream connection accepts (a project text and its
// header); a larger announced length drops the connection.
constexpr int32_t OSC_STREAM_RECORD_MAX = 16 << 20;

// Bytes a text of n characters takes: the characters, a NUL, zeros up to a
// multiple of 4.
constexpr int32_t Osc_PaddedSize(int32_t n) { return (n + 4) & ~3; }

inline uint32_t Osc_ReadU32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}
inline void Osc_WriteU32(uint8_t* p, uint32_t value) {
  p[0] = uint8_t(value >> 24);
  p[1] = uint8_t(value >> 16);
  p[2] = uint8_t(value >> 8);
  p[3] = uint8_t(value);
}

// True when the bytes begin with "#bundle" and its NUL.
bool Osc_IsBundle(const uint8_t* data, int32_t size);

// True when the message starts with the padded address field of address
// (the address, its NUL and zeros to a multiple of 4): the whole field must
// match, so a longer address never matches a shorter one.
bool Osc_MatchAddress(const uint8_t* message, int32_t length, const char* address);

// ---------------------------------------------------------------------------
// Writing.

struct OscWriter {
  uint8_t* data = nullptr;
  int32_t capacity = 0;
  int32_t length = 0;
  bool failed = false;
};

void OscWriter_Init(OscWriter* w, uint8_t* buffer, int32_t capacity);
// A text of up to n bytes (it ends at a NUL inside them), its NUL and zero
// padding.
void OscWriter_StringN(OscWriter* w, const char* text, int32_t n);
// A NUL-terminated text (null writes the empty text).
void OscWriter_String(OscWriter* w, const char* text);
void OscWriter_Int(OscWriter* w, int32_t value);
void OscWriter_Float(OscWriter* w, float value);
void OscWriter_Int64(OscWriter* w, int64_t value);
// The size, n bytes and zero padding; null bytes with n > 0 fail the writer.
void OscWriter_Blob(OscWriter* w, const uint8_t* bytes, int32_t n);
// "#bundle", NUL and the time tag (0, 1): immediately.
void OscWriter_BundleHeader(OscWriter* w);

// A message of the address, the type letters (without the ",") and the
// arguments of a printf-like list: 'i' int32_t, 'f' double, 'h' int64_t,
// 's' const char*, 'b' (const void*, int32_t), 'T'/'F' nothing. The size
// of the message, or 0 when it did not fit or a letter is unknown.
int32_t Osc_BuildMessage(uint8_t* buffer, int32_t capacity, const char* address, const char* types, ...);

// ---------------------------------------------------------------------------
// Reading field by field.

struct OscReader {
  const uint8_t* data = nullptr;
  int32_t length = 0;
  int32_t position = 0;
};

void OscReader_Init(OscReader* r, const uint8_t* bytes, int32_t length);
// A text: *text points into the message (NUL-terminated there), *n is its
// length without the NUL. The reader steps over the padding.
bool OscReader_String(OscReader* r, const char** text, int32_t* n);
bool OscReader_Int(OscReader* r, int32_t* value);
bool OscReader_Int64(OscReader* r, int64_t* value);
// A blob whose size (read as unsigned) and padding fit in what remains.
bool OscReader_Blob(OscReader* r, const uint8_t** bytes, int32_t* n);
int32_t OscReader_Remaining(const OscReader* r);

// ---------------------------------------------------------------------------
// Reading a message as address, type letters and arguments.

struct OscMessageView {
  const uint8_t* data = nullptr;
  int32_t size = 0;
  const char* address = nullptr;  // NUL-terminated inside data
  int32_t addressLength = 0;
  const char* types = nullptr;    // the letters after ","; not terminated when typeCount is 0
  int32_t typeCount = 0;
  int32_t argumentOffset = 0;     // where the first argument begins
};

// Parses the address and type tag: false for an address or type tag that
// is not a whole text inside the message, a type tag that does not begin
// with ",", or more than 368 type letters. A message that ends after its
// address has no arguments.
bool Osc_ParseMessage(const uint8_t* data, int32_t size, OscMessageView* out);

struct OscArgument {
  char type = 0;
  int32_t i = 0;       // 'i', 'T' (1), 'F' (0), 'h' clamped to 32 bits
  float f = 0.0f;      // 'f'
  int64_t h = 0;       // 'h'
  const char* text = nullptr;  // 's': inside the message, NUL-terminated
  int32_t textLength = 0;
  const uint8_t* blob = nullptr;  // 'b'
  int32_t blobLength = 0;
};

struct OscArgumentReader {
  const OscMessageView* message = nullptr;
  int32_t typeIndex = 0;
  int32_t offset = 0;
};

void OscArgumentReader_Begin(OscArgumentReader* r, const OscMessageView* message);
// The next argument: false at the end of the type letters, for an unknown
// letter, or where the argument would run past the end of the message
// (reading stops there for good).
bool Osc_NextArgument(OscArgumentReader* r, OscArgument* out);

// ---------------------------------------------------------------------------
// Packets.

// Calls handle for each message of a packet: a "#bundle" packet is unwrapped
// one level (its 8-byte time tag is ignored; an element that is itself a
// bundle is handed on as a message), any other packet is one message. The
// first element size is at bytes 16..19; an element of size 0 is skipped;
// a negative size or one larger than the bytes that follow it ends the
// bundle, as does a rest of 4 bytes or fewer after an element. Answers the
// messages handed on.
typedef void (*OscMessageProc)(void* user, const uint8_t* message, int32_t length);
int32_t Osc_ForEachMessage(const uint8_t* packet, int32_t length, OscMessageProc handle, void* user);

// ---------------------------------------------------------------------------
// Stream records: each packet preceded by its 4-byte big-endian length.

struct OscStreamReader {
  uint8_t header[4] = {0, 0, 0, 0};
  int32_t headerFill = 0;
  uint8_t* record = nullptr;  // owned (malloc)
  int32_t recordLength = 0;
  int32_t recordFill = 0;
  int32_t recordCapacity = 0;
};

// Result of feeding bytes: 1 a record is complete (recordLength bytes in
// record; *used tells how many input bytes were taken), 0 more bytes are
// needed (all taken), -1 a length above OSC_STREAM_RECORD_MAX or no memory
// (the connection must be dropped). A record of length 0 is skipped. The
// buffer grows with the bytes received, never ahead of them.
int32_t OscStream_Feed(OscStreamReader* r, const uint8_t* bytes, int32_t length, int32_t* used);
// Forgets a partial record (keeps the buffer).
void OscStream_Reset(OscStreamReader* r);
void OscStream_Free(OscStreamReader* r);
