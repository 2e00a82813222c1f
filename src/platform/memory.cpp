// Tagged memory blocks.
#include "platform/memory.h"

#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/memory_testing.h"

namespace {

// A set of header addresses: open addressing with linear probing and
// backward-shift deletion (no tombstones), kept at most half full. Every
// allocation and free goes through it, so it avoids the node allocation of
// a standard hash set. Its table comes straight from the C heap.
class AddressSet {
 public:
  bool contains(uintptr_t key) const {
    if (!slots_) return false;
    for (size_t i = slot(key);; i = (i + 1) & mask_) {
      if (slots_[i] == key) return true;
      if (slots_[i] == 0) return false;
    }
  }

  // False when the table could not grow.
  bool insert(uintptr_t key) {
    if ((count_ + 1) * 2 > capacity_ && !grow()) return false;
    place(key);
    count_++;
    return true;
  }

  void erase(uintptr_t key) {
    if (!slots_) return;
    size_t i = slot(key);
    while (slots_[i] != key) {
      if (slots_[i] == 0) return;
      i = (i + 1) & mask_;
    }
    // Shift later members of the probe run back into the gap so that every
    // lookup still finds its key before an empty slot.
    size_t gap = i;
    for (size_t j = (gap + 1) & mask_; slots_[j] != 0; j = (j + 1) & mask_) {
      size_t home = slot(slots_[j]);
      bool movable = gap <= j ? (home <= gap || home > j) : (home <= gap && home > j);
      if (movable) {
        slots_[gap] = slots_[j];
        gap = j;
      }
    }
    slots_[gap] = 0;
    count_--;
  }

 private:
  size_t slot(uintptr_t key) const {
    // Headers are 16-byte aligned, so a 4 KB page holds at most 256 of
    // them. The headers of one page keep their order in a run of 256 slots,
    // and the pages' runs are spread by a Fibonacci hash of the page number.
    // Blocks that lie near each other (made together, freed together) so
    // share the table's cache lines: freeing a large structure walks the
    // table much as it walks the heap, instead of missing the cache at
    // every block once the table outgrows it.
    const uint64_t page = uint64_t(key) >> 12;
    const size_t run = size_t((page * 0x9E3779B97F4A7C15ull) >> 32);
    return ((run << 8) | ((key >> 4) & 0xFF)) & mask_;
  }

  void place(uintptr_t key) {
    size_t i = slot(key);
    while (slots_[i] != 0) i = (i + 1) & mask_;
    slots_[i] = key;
  }

  bool grow() {
    size_t capacity = capacity_ ? capacity_ * 2 : 1024;
    uintptr_t* fresh = static_cast<uintptr_t*>(std::calloc(capacity, sizeof(uintptr_t)));
    if (!fresh) return false;
    uintptr_t* old = slots_;
    size_t oldCapacity = capacity_;
    slots_ = fresh;
    capacity_ = capacity;
    mask_ = capacity - 1;
    for (size_t i = 0; i < oldCapacity; ++i) {
      if (old[i]) place(old[i]);
    }
    std::free(old);
    return true;
  }

  uintptr_t* slots_ = nullptr;
  size_t capacity_ = 0;
  size_t mask_ = 0;
  size_t count_ = 0;
};

// All allocator state behind one mutex. It is built on first use and never
// destroyed, so static objects of any translation unit may allocate in their
// constructors and free in their destructors.
struct MemState {
  std::mutex lock;
  MemBlockList blocks{0, nullptr, nullptr};
  MemStats stats{0, 0};
  // Addresses of the headers of every live block. A handle is looked up here
  // before its header is read, so a stale or foreign pointer is refused
  // without touching memory that may have gone back to the heap.
  AddressSet live;
};

MemState& State() {
  static MemState* state = new MemState;
  return *state;
}

constexpr uintptr_t kHeaderSize = sizeof(MemBlockHeader);

// Header address of a handle, computed on integers so that a wild pointer
// near the bottom of the address space cannot make pointer arithmetic
// undefined. Returns 0 for null.
uintptr_t HeaderAddress(const void* block) {
  uintptr_t address = reinterpret_cast<uintptr_t>(block);
  if (address < kHeaderSize) return 0;
  return address - kHeaderSize;
}

// The header of a live block, or null. Must be called with the lock held;
// only headers that the registry lists as live are ever read.
MemBlockHeader* FindLiveOfAnyTag(MemState& state, const void* block) {
  uintptr_t address = HeaderAddress(block);
  if (address == 0) return nullptr;
  if (!state.live.contains(address)) return nullptr;
  MemBlockHeader* header = reinterpret_cast<MemBlockHeader*>(address);
  return header->magic == MEM_MAGIC ? header : nullptr;
}

// The header of a live block with that tag, or null (lock held).
MemBlockHeader* FindLive(MemState& state, const void* block, uint32_t tag) {
  MemBlockHeader* header = FindLiveOfAnyTag(state, block);
  return header && header->tag == tag ? header : nullptr;
}

// The tests' filter; read on every allocation, so one atomic load when none
// is installed.
MemAllocFilter g_filter;
std::atomic<const MemAllocFilter*> g_activeFilter{nullptr};

// Failed allocations of each thread.
thread_local uint64_t t_allocFailures = 0;

// A failed allocation: counted for its thread, and null.
void* Failed() {
  ++t_allocFailures;
  return nullptr;
}

// Counter arithmetic wraps like the 32-bit counters it models, without
// signed overflow.
int32_t WrapAdd(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

}  // namespace

char* FourCC_ToText(uint32_t code, char text[5]) {
  text[0] = static_cast<char>(code >> 24);
  text[1] = static_cast<char>(code >> 16);
  text[2] = static_cast<char>(code >> 8);
  text[3] = static_cast<char>(code);
  text[4] = 0;
  return text;
}

namespace {

void* AllocBlock(int32_t size, uint32_t tag, uint64_t ownerMark) {
  // A negative size would wrap to a huge request or, added to the header in
  // 32 bits, to an undersized block: refuse it.
  size_t total = static_cast<size_t>(size);
  if (size < 0 || total > SIZE_MAX - kHeaderSize) {
    Error_Set("Invalid Parameter");
    return nullptr;
  }
  total += kHeaderSize;
  if (const MemAllocFilter* filter = g_activeFilter.load(std::memory_order_acquire)) {
    if (filter->refuse(filter->user, size, tag)) return Failed();
  }

  MemBlockHeader* header = static_cast<MemBlockHeader*>(std::malloc(total));
  if (!header) return Failed();
  header->size = size;
  header->tag = tag;
  header->reserved1 = static_cast<uint32_t>(ownerMark);
  header->reserved2 = static_cast<uint32_t>(ownerMark >> 32);
  header->magic = MEM_MAGIC;

  MemState& state = State();
  {
    std::lock_guard<std::mutex> guard(state.lock);
    if (!state.live.insert(reinterpret_cast<uintptr_t>(header))) {
      // The registry could not grow: the block cannot be tracked, so it is
      // not handed out. Same outcome as heap exhaustion.
      std::free(header);
      return Failed();
    }
    state.stats.blocks = WrapAdd(state.stats.blocks, 1);
    state.stats.bytes = WrapAdd(state.stats.bytes, size);

    MemBlockList& blocks = state.blocks;
    header->owner = &blocks;
    header->previous = blocks.last;
    header->next = nullptr;
    if (blocks.last) {
      blocks.last->next = header;
    } else {
      blocks.first = header;
    }
    blocks.last = header;
    blocks.count++;
  }
  return reinterpret_cast<char*>(header) + kHeaderSize;
}

uint64_t OwnerMarkOf(const MemBlockHeader* header) {
  return uint64_t(header->reserved1) | (uint64_t(header->reserved2) << 32);
}

// Takes a live block out of the registry, the counters and the block list.
// Must be called with the lock held; the caller frees the header afterwards.
void ReleaseLive(MemState& state, MemBlockHeader* header) {
  header->tag = 0;
  header->magic = 0;
  header->reserved1 = 0;
  header->reserved2 = 0;
  state.stats.blocks = WrapAdd(state.stats.blocks, -1);
  state.stats.bytes = WrapAdd(state.stats.bytes, -header->size);
  state.live.erase(reinterpret_cast<uintptr_t>(header));

  MemBlockList& blocks = state.blocks;
  if (header->previous) {
    header->previous->next = header->next;
  } else {
    blocks.first = header->next;
  }
  if (header->next) {
    header->next->previous = header->previous;
  } else {
    blocks.last = header->previous;
  }
  blocks.count--;
  header->owner = nullptr;
  header->previous = nullptr;
  header->next = nullptr;
}

}  // namespace

void* Mem_Alloc(int32_t size, uint32_t tag) { return AllocBlock(size, tag, 0); }

void* Mem_AllocOwned(int32_t size, uint32_t tag, uint64_t ownerMark) {
  if (ownerMark == 0) {
    Error_Set("Invalid Parameter");
    return nullptr;
  }
  return AllocBlock(size, tag, ownerMark);
}

void* Mem_Free(void* block, uint32_t tag) {
  if (!block) return nullptr;
  MemState& state = State();
  MemBlockHeader* header;
  {
    std::lock_guard<std::mutex> guard(state.lock);
    header = FindLive(state, block, tag);
    if (!header) return nullptr;
    ReleaseLive(state, header);
  }
  std::free(header);
  return nullptr;
}

bool Mem_FreeOwned(void* block, uint32_t tag, uint64_t ownerMark, int32_t* size) {
  if (!block || ownerMark == 0) return false;
  MemState& state = State();
  MemBlockHeader* header;
  {
    std::lock_guard<std::mutex> guard(state.lock);
    header = FindLive(state, block, tag);
    if (!header || OwnerMarkOf(header) != ownerMark) return false;
    if (size) *size = header->size;
    ReleaseLive(state, header);
  }
  std::free(header);
  return true;
}

namespace {
std::atomic<uint64_t> g_budgetRefusals{0};
std::atomic<uint64_t> g_lastRefusedBudget{0};
}  // namespace

void Mem_NoteBudgetRefusal(uint64_t limit) {
  g_lastRefusedBudget.store(limit, std::memory_order_relaxed);
  g_budgetRefusals.fetch_add(1, std::memory_order_relaxed);
}

uint64_t Mem_BudgetRefusals() { return g_budgetRefusals.load(std::memory_order_relaxed); }

uint64_t Mem_LastRefusedBudget() { return g_lastRefusedBudget.load(std::memory_order_relaxed); }

uint64_t Mem_AllocFailures() { return t_allocFailures; }

uint64_t Mem_GetOwnerMark(const void* block) {
  if (!block) return 0;
  MemState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  const MemBlockHeader* header = FindLiveOfAnyTag(state, block);
  return header ? OwnerMarkOf(header) : 0;
}

bool Mem_IsValid(const void* block, uint32_t tag) {
  if (!block) return false;
  MemState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  return FindLive(state, block, tag) != nullptr;
}

int32_t Mem_GetSize(const void* block, uint32_t tag) {
  if (!block) return 0;
  MemState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  MemBlockHeader* header = FindLive(state, block, tag);
  return header ? header->size : 0;
}

void Mem_SetAllocFilter(const MemAllocFilter* filter) {
  g_activeFilter.store(nullptr, std::memory_order_release);
  if (!filter || !filter->refuse) return;
  g_filter = *filter;
  g_activeFilter.store(&g_filter, std::memory_order_release);
}

void* Mem_AllocUntagged(int32_t size) { return Mem_Alloc(size, MEM_TAG_NONE); }

void* Mem_AllocRaw(int32_t size, int32_t alignment) {
  if (size <= 0 || alignment < 16 || (alignment & (alignment - 1)) != 0 ||
      (size & (alignment - 1)) != 0) {
    Error_Set("Invalid Parameter");
    return nullptr;
  }
  if (const MemAllocFilter* filter = g_activeFilter.load(std::memory_order_acquire)) {
    if (filter->refuse(filter->user, size, MEM_TAG_NONE)) return Failed();
  }
  void* block = std::aligned_alloc(size_t(alignment), size_t(size));
  return block ? block : Failed();
}

void Mem_FreeRaw(void* block) { std::free(block); }

void Mem_FreeUntagged(void* block) { Mem_Free(block, MEM_TAG_NONE); }

const MemStats* Mem_GetStats(MemStats* stats) {
  MemState& state = State();
  if (stats) {
    std::lock_guard<std::mutex> guard(state.lock);
    *stats = state.stats;
  }
  return &state.stats;
}

const MemBlockList* Mem_GetBlockList() { return &State().blocks; }

uint32_t Mem_Fill(void* destination, uint8_t value, int32_t count) {
  if (destination && count > 0) std::memset(destination, value, static_cast<size_t>(count));
  return uint32_t(value) * 0x01010101u;
}

int32_t Mem_Compare(const void* a, const void* b, int32_t count) {
  if (!a || !b || count <= 0) return 0;
  int result = std::memcmp(a, b, static_cast<size_t>(count));
  return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

void Mem_Move(void* destination, const void* source, int32_t count) {
  if (!destination || !source || count <= 0 || destination == source) return;
  std::memmove(destination, source, static_cast<size_t>(count));
}
