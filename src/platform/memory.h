// Tagged memory blocks, byte-buffer helpers and four-character codes. The
// last-error text that failing functions set lives in platform/error.h
// (included here, as nearly every user of this header reports failures).
//
// Every record the platform hands out by handle is a tagged block: a heap
// block with a MemBlockHeader in front of the caller's bytes. The header
// carries a four-character tag and a magic word, so every platform function
// can refuse a stale or foreign handle (Mem_IsValid) before touching it.
//
// Handle checks never read memory that may already be back on the heap: the
// allocator keeps a registry of the headers of all live blocks and consults
// it first. The global block list, the counters and the registry are guarded
// by one mutex, so worker threads may allocate and free too.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/error.h"

// ---------------------------------------------------------------------------
// Four-character codes: the first character sits in the most significant
// byte, so FourCC("_WND") == 0x5F574E44. In memory (little-endian) the bytes
// read in reverse order.

constexpr uint32_t FourCC(const char (&code)[5]) {
  return (uint32_t(uint8_t(code[0])) << 24) | (uint32_t(uint8_t(code[1])) << 16) |
         (uint32_t(uint8_t(code[2])) << 8) | uint32_t(uint8_t(code[3]));
}

// Compile-time form: "_WND"_fourcc. Anything but exactly four characters is
// a compile error.
consteval uint32_t operator""_fourcc(const char* code, std::size_t length) {
  if (length != 4) throw "a four-character code needs exactly four characters";
  return (uint32_t(uint8_t(code[0])) << 24) | (uint32_t(uint8_t(code[1])) << 16) |
         (uint32_t(uint8_t(code[2])) << 8) | uint32_t(uint8_t(code[3]));
}

// Writes the code in reading order (most significant byte first) plus a
// terminator into text[0..4]; returns text.
char* FourCC_ToText(uint32_t code, char text[5]);

// Tags of the storage layer. Other tags ('_WND', '_CUR', control tags) belong
// to the modules that own those records.
constexpr uint32_t MEM_TAG_NONE = 0;                      // untagged blocks
constexpr uint32_t MEM_TAG_FILESYSTEM = FourCC("__FS");  // drivers, volumes
constexpr uint32_t MEM_TAG_MEDIUM = FourCC("__SM");      // storage media
constexpr uint32_t MEM_TAG_FILE = FourCC("FILE");        // open files
constexpr uint32_t MEM_TAG_DIRECTORY = FourCC("_DIR");   // open directories

// ---------------------------------------------------------------------------
// Block header and global block list.

constexpr uint32_t MEM_MAGIC = 0xCDCDBEEFu;

struct MemBlockList;

// Lies directly in front of the caller's bytes. The first three fields are the
// intrusive list link (owner, previous, next); the rest are the block's own.
struct MemBlockHeader {
  MemBlockList* owner;       // the global block list while the block is live
  MemBlockHeader* previous;  // previous live block, or null
  MemBlockHeader* next;      // next live block, or null
  int32_t size;              // the caller's byte count
  uint32_t tag;              // four-character code; 0 for untagged blocks
  uint32_t reserved1;        // 0, or the low word of the owner mark (Mem_AllocOwned)
  uint32_t reserved2;        // 0, or the high word of the owner mark
  uint32_t magic;            // MEM_MAGIC while live; 0 after release
};

// Keeps the caller's bytes at the heap's natural 16-byte alignment.
static_assert(sizeof(MemBlockHeader) % 16 == 0, "header must keep 16-byte alignment");

// The list head of all live blocks, in allocation order.
struct MemBlockList {
  int32_t count;
  MemBlockHeader* first;
  MemBlockHeader* last;
};

// The allocator's counters.
struct MemStats {
  int32_t blocks;  // number of live blocks
  int32_t bytes;   // total caller bytes of live blocks
};

// ---------------------------------------------------------------------------
// Allocator.

// Takes size bytes plus the header from the heap and registers the block.
// The caller's bytes are not cleared. A negative size, or one that cannot be
// represented together with the header, returns null with the last error
// "Invalid Parameter"; heap exhaustion returns null and records nothing.
[[nodiscard]] void* Mem_Alloc(int32_t size, uint32_t tag);

// Releases a live block of that tag; any other pointer (null, stale, foreign,
// wrongly tagged) is ignored. Always returns null.
void* Mem_Free(void* block, uint32_t tag);

// True when block is a live block with exactly that tag.
bool Mem_IsValid(const void* block, uint32_t tag);

// The caller's byte count of a live block with that tag, or 0.
int32_t Mem_GetSize(const void* block, uint32_t tag);

// Blocks that an owner keeps its own books of (the runtime's memory budget):
// Mem_AllocOwned is Mem_Alloc that also writes a nonzero owner mark into the
// header (0 is refused with "Invalid Parameter"). Mem_FreeOwned frees a live
// block of that tag only when it carries that mark, writes its byte count to
// *size (when given) and answers true; any other block or pointer is left as
// it is (false). One registry look-up, so an owner needs no set of its own.
// Mem_Free frees an owned block like any other.
[[nodiscard]] void* Mem_AllocOwned(int32_t size, uint32_t tag, uint64_t ownerMark);
bool Mem_FreeOwned(void* block, uint32_t tag, uint64_t ownerMark, int32_t* size);
// The owner mark of a live block of any tag, 0 for a block made without one
// and for any other pointer (what an owner asks of memory drawn from one of
// its blocks, such as a texture copied from a bitmap).
uint64_t Mem_GetOwnerMark(const void* block);

// Blocks refused by an owner that keeps its own books (the runtime's memory
// budget): the owner notes each block it refuses with its limit in bytes.
// The count only grows; work that must know whether a budget refused it a
// block (a load that makes windows) compares it before and after.
void Mem_NoteBudgetRefusal(uint64_t limit);
uint64_t Mem_BudgetRefusals();
// The limit noted with the last refusal (0 before the first).
uint64_t Mem_LastRefusedBudget();

// Allocations of the calling thread that failed (heap exhaustion, a full
// registry, a test's filter; not an invalid size). Only grows: work that
// must know whether one of its allocations failed (a load that makes
// records) compares it before and after.
uint64_t Mem_AllocFailures();

[[nodiscard]] void* Mem_AllocUntagged(int32_t size);
void Mem_FreeUntagged(void* block);

// Storage outside the block registry and the counters, for allocators that
// keep their own books (the XML reader's arena): size bytes at a multiple of
// alignment (a power of two, at least 16; size a multiple of it). The
// allocation filter is asked as for any allocation (tag MEM_TAG_NONE).
// Null when refused or when the heap is exhausted; a bad size or alignment
// returns null with the last error "Invalid Parameter". Released with
// Mem_FreeRaw (null is ignored).
[[nodiscard]] void* Mem_AllocRaw(int32_t size, int32_t alignment);
void Mem_FreeRaw(void* block);

// Copies the counters into *stats when stats is given; returns the live
// counters (read them under no lock only from a single-threaded context).
const MemStats* Mem_GetStats(MemStats* stats);

// Sets count bytes to value; null or count <= 0 does nothing. Returns the
// byte repeated in all four bytes of a 32-bit word.
uint32_t Mem_Fill(void* destination, uint8_t value, int32_t count);

// Compares the first count bytes as unsigned bytes: -1, 0 or 1; 0 when count
// is <= 0 or either pointer is null.
int32_t Mem_Compare(const void* a, const void* b, int32_t count);

// Copies count bytes, correct for overlapping ranges; nothing when count is
// <= 0, either pointer is null, or they are equal.
void Mem_Move(void* destination, const void* source, int32_t count);
