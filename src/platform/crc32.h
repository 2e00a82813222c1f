// The CRC-32 of IEEE 802.3 (ISO-HDLC, zlib, PNG) and its lookup table: one
// table for every layer, the host layer's preferences file included.
//
// The table holds its values from program load (built at compile time), so
// a checksum computed before start-up, or in a program that never runs it,
// is right; the start-up fills it again through Crc32_InitTable before any
// other thread runs, and after that it is only read, from any thread.
#pragma once

#include <cstddef>
#include <cstdint>

// The table of the reflected CRC-32 of IEEE 802.3 (polynomial 0x04C11DB7,
// reflected 0xEDB88320): entry i is the register after eight reflected
// shifts of i. Read by Crc32_Compute.
extern uint32_t (&Crc32_Table)[256];

// Fills the CRC-32 table.
void Crc32_InitTable();

// The standard CRC-32 (ISO-HDLC, zlib, PNG): reflected polynomial
// 0xEDB88320, initial value 0xFFFFFFFF, final inversion. Zero bytes give 0;
// null data is taken as no data.
uint32_t Crc32_Compute(const void* data, size_t n);

// Continues a CRC-32: crc is the result of an earlier Crc32_Compute or
// Crc32_Update (0 to start), so that
// Crc32_Update(Crc32_Compute(a), b) == Crc32_Compute(a followed by b).
uint32_t Crc32_Update(uint32_t crc, const void* data, size_t n);
