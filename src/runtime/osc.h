// The runtime's OSC 1.0 codec: big-endian words, NUL-padded texts, messages,
// bundles and the length-prefixed records of a stream connection. One codec
// serves OSC input, the output bundles, the device link and `oscout`.
//
// Readers never look past the bytes they are given; writers never write past
// their buffer and pad with zero bytes.
#pragma once

#include <cstdint>

constexpr int32_t OSC_DATAGRAM_SIZE = 1472;          // largest datagram read or sent
constexpr int32_t OSC_BUNDLE_HEADER = 16;            // "#bundle", NUL, time tag
constexpr int32_t OSC_BUNDLE_MESSAGE_MAX = OSC_DATAGRAM_SIZE - OSC_BUNDLE_HEADER - 4;  // 1452
constexpr int32_t OSC_MAX_TYPE_LETTERS = 368;
constexpr int32_t OSC_MAX_ARGUMENTS = 256;
// Largest record a stream connection accepts (a project text and its
// header); a larger announced length drops the connection.
constexpr int32_t OSC_STREAM_RECORD_MAX = 16 << 20;

inline uint32_t Osc_ReadWord(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}
inline void Osc_PutWord(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}
// Bytes a text of length characters takes: its NUL and padding to 4.
inline int32_t Osc_TextSize(int32_t length) { return (length + 4) & ~3; }

// True when the bytes begin with "#bundle" and its NUL.
bool Osc_IsBundle(const uint8_t* data, int32_t size);

// ---------------------------------------------------------------------------
// Writing. A writer that runs out of room sets failed and writes no more.

struct OscWriter {
  uint8_t* buffer = nullptr;
  int32_t capacity = 0;
  int32_t size = 0;
  bool failed = false;
};

void OscWriter_Begin(OscWriter* w, uint8_t* buffer, int32_t capacity);
// A text of length bytes (bytes after a NUL in it are not written), its NUL
// and zero padding.
void Osc_WriteText(OscWriter* w, const char* text, int32_t length);
void Osc_WriteCText(OscWriter* w, const char* text);
void Osc_WriteInt(OscWriter* w, int32_t value);
void Osc_WriteFloat(OscWriter* w, float value);
void Osc_WriteInt64(OscWriter* w, int64_t value);
void Osc_WriteBlob(OscWriter* w, const void* bytes, int32_t length);
// "#bundle", NUL and the time tag (0, 1): immediately.
void Osc_WriteBundleHeader(OscWriter* w);
// A message of the address, the type letters (without the ",") and the
// arguments of a printf-like list: 'i' int32_t, 'f' double, 'h' int64_t,
// 's' const char*, 'b' (const void*, int32_t), 'T'/'F' nothing. The size
// of the message, or 0 when it did not fit or a letter is unknown.
[[nodiscard]] int32_t Osc_BuildMessage(uint8_t* buffer, int32_t capacity, const char* address, const char* types, ...);

// ---------------------------------------------------------------------------
// Reading.

struct OscMessageView {
  const uint8_t* data = nullptr;
  int32_t size = 0;
  const char* address = nullptr;  // NUL-terminated inside data
  int32_t addressLength = 0;
  const char* types = nullptr;    // the letters after ","; not terminated when typeCount is 0
  int32_t typeCount = 0;
  int32_t argumentOffset = 0;     // where the first argument begins
};

// Parses the address and type tag: false for an address or type tag
// without a NUL inside the message, a type tag that does not begin with
// ",", or more than 368 type letters. A message that ends after its
// address has no arguments.
[[nodiscard]] bool Osc_ParseMessage(const uint8_t* data, int32_t size, OscMessageView* out);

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

// Calls proc for each element of a bundle datagram (see the receive pass):
// the first element size is at bytes 16..19; an element of size 0 is
// skipped, a negative size or one larger than the bytes left ends the
// bundle. A datagram shorter than 20 bytes holds no element.
typedef void (*OscElementProc)(const uint8_t* element, int32_t size, void* user);
void Osc_ForEachBundleElement(const uint8_t* data, int32_t size, OscElementProc proc, void* user);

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
