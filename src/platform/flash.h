// A NOR flash chip simulated in memory, and the "FLASH" storage medium on it.
//
// The device is one 8 MiB buffer, taken and filled with 0xFF on the first
// access of any device operation. It is read and programmed in 16-bit words
// and erased in 64 KiB sectors: programming ANDs the new word into the old
// one (bits only go from 1 to 0), erasing returns a whole sector to all
// ones. The device models a real chip's timing through one busy deadline in
// milliseconds of Clock_Milliseconds: programming runs at 50000 bytes a
// second, erasing a sector that is not blank takes 500 ms, erasing a blank
// sector is free. Every operation but the ready test first waits, spinning
// on the clock, until the device is no longer busy (a test installs its own
// time source, so no real time passes). Deadlines compare across the wrap
// of the 32-bit millisecond counter.
//
// The "FLASH" medium covers the 6 MiB from 2 MiB into the buffer: medium
// address a is device offset a + 2 MiB, rounded down to an even offset.
#pragma once

#include <cstdint>

#include "platform/vfs.h"

constexpr int32_t FLASH_DEVICE_SIZE = 8 * 1024 * 1024;
constexpr int32_t FLASH_MEDIUM_OFFSET = 2 * 1024 * 1024;
constexpr int32_t FLASH_MEDIUM_SIZE = 6 * 1024 * 1024;
constexpr int32_t FLASH_SECTOR_SIZE = 65536;
constexpr int32_t FLASH_ACCESS_UNIT = 2;
constexpr uint32_t FLASH_ERASE_MS = 500;
constexpr int32_t FLASH_PROGRAM_BYTES_PER_SECOND = 50000;

// How the device tells the user that its memory cannot be taken. The
// program entry routes it to an error message box; by default the text goes
// to the debug output.
struct FlashAlert {
  void (*show)(void* user, const char* text, const char* title);
  void* user;
};
// Installs the alert (copied); null restores the default.
void Flash_SetAlert(const FlashAlert* alert);

// Medium operations of the "FLASH" medium. Each answers 1, or 0 (with the
// alert "Not Enough Memory", "System Error") when the device buffer cannot
// be taken; a later access tries again.
// Copies count / 2 words (an odd last byte is not read).
[[nodiscard]] int Flash_Read(StorageMedium* medium, void* buffer, int32_t address, int32_t count);
// Busy for count x 1000 / 50000 ms; each word becomes old AND new; waits
// until the programming time has passed.
int Flash_Program(StorageMedium* medium, const void* buffer, int32_t address, int32_t count);
// Erases every sector the range touches; a sector that is not blank becomes
// all 0xFF and keeps the device busy for 500 ms; a blank one costs nothing.
[[nodiscard]] int Flash_Erase(StorageMedium* medium, int32_t address, int32_t count);
// 1 when the busy deadline is earlier than now (never waits).
int Flash_Ready(StorageMedium* medium);

// Whole-device access over the 8 MiB; addresses wrap within the device.
// Fills count bytes with 0xFF from the start of the sector holding address,
// busy 500 ms, without the blank test.
int Flash_RawErase(int32_t address, int32_t count);
// Copies count rounded down to even.
int Flash_RawRead(int32_t address, void* buffer, int32_t count);
// ANDs the words, no busy time.
int Flash_RawProgram(int32_t address, const void* buffer, int32_t count);

// Takes and fills the device buffer when it is not taken yet; 1 when the
// device is ready for use.
[[nodiscard]] int Flash_AllocDevice();
// Creates the "FLASH" medium (once; later calls return the same medium).
// Null when the medium cannot be created.
[[nodiscard]] StorageMedium* Flash_CreateVolume();
// When the device was accessed: deletes the "FLASH" medium and frees the
// buffer. Does nothing otherwise.
void Flash_Shutdown();
