// The CRC-32 and its table (see crc32.h).
#include "platform/crc32.h"

namespace {

// Reverses the bit order of a 32-bit word.
constexpr uint32_t ReverseBits32(uint32_t v) {
  uint32_t r = 0;
  for (int bit = 0; bit < 32; ++bit) {
    r = (r << 1) | (v & 1u);
    v >>= 1;
  }
  return r;
}

// One entry of the CRC-32 table, built the long way round: the reflected
// index goes into the top byte of a register that is shifted left eight
// times against the normal polynomial, and the register is reflected back.
// The result equals the common table of the reflected polynomial 0xEDB88320.
constexpr uint32_t CrcTableEntry(uint32_t i) {
  uint32_t reg = ReverseBits32(i & 0xFFu);  // reversed 8 bits land in the top byte
  for (int shift = 0; shift < 8; ++shift) {
    const bool out = (reg & 0x80000000u) != 0;
    reg <<= 1;
    if (out) reg ^= 0x04C11DB7u;
  }
  return ReverseBits32(reg);
}

struct CrcTable {
  uint32_t entry[256];
};

constexpr CrcTable BuildCrcTable() {
  CrcTable t{};
  for (uint32_t i = 0; i < 256; ++i) t.entry[i] = CrcTableEntry(i);
  return t;
}

static_assert(CrcTableEntry(1) == 0x77073096u, "CRC-32 table");
static_assert(CrcTableEntry(255) == 0x2D02EF8Du, "CRC-32 table");

// Constant-initialised: a checksum computed before start-up (during static
// construction, or in a program that never ran it) reads the right values.
constinit CrcTable g_crcTable = BuildCrcTable();

}  // namespace

uint32_t (&Crc32_Table)[256] = g_crcTable.entry;

void Crc32_InitTable() {
  for (uint32_t i = 0; i < 256; ++i) Crc32_Table[i] = CrcTableEntry(i);
}

uint32_t Crc32_Update(uint32_t crc, const void* data, size_t n) {
  const uint8_t* in = static_cast<const uint8_t*>(data);
  if (!in) return crc;
  uint32_t c = ~crc;
  for (size_t i = 0; i < n; ++i) c = Crc32_Table[(c ^ in[i]) & 0xFFu] ^ (c >> 8);
  return ~c;
}

uint32_t Crc32_Compute(const void* data, size_t n) { return Crc32_Update(0, data, n); }
