// Tagged memory blocks, byte helpers, four-character codes, last-error text.
#include "platform/memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/alloc_refusal.h"
#include "platform/memory_testing.h"
#include "platform/strings.h"
#include "platform/platform_helper.h"

namespace {

constexpr uint32_t kWindow = FourCC("_WND");

MemStats Stats() {
  MemStats stats{};
  Mem_GetStats(&stats);
  return stats;
}

// ---------------------------------------------------------------------------

TEST(FourCC, FirstCharacterIsMostSignificant) {
  struct Case {
    const char* text;
    uint32_t code;
  };
  const Case cases[] = {
      {"_WND", 0x5F574E44}, {"__FS", 0x5F5F4653}, {"__SM", 0x5F5F534D},
      {"FILE", 0x46494C45}, {"_DIR", 0x5F444952}, {"VXED", 0x56584544},
  };
  for (const Case& c : cases) {
    char text[5];
    EXPECT_STREQ(FourCC_ToText(c.code, text), c.text) << std::hex << c.code;
  }
  static_assert(FourCC("_WND") == 0x5F574E44);
  static_assert("_WND"_fourcc == 0x5F574E44);
  static_assert("qbo "_fourcc == 0x71626F20);
  static_assert(FourCC("\xff\x80\x01\x00") == 0xFF800100u);  // bytes are unsigned
  EXPECT_EQ(MEM_TAG_FILESYSTEM, 0x5F5F4653u);
  EXPECT_EQ(MEM_TAG_MEDIUM, 0x5F5F534Du);
  EXPECT_EQ(MEM_TAG_FILE, 0x46494C45u);
  EXPECT_EQ(MEM_TAG_DIRECTORY, 0x5F444952u);
}

// ---------------------------------------------------------------------------

TEST(MemAlloc, BlockIsCountedTaggedAndWritable) {
  for (int32_t size : {0, 1, 3, 16, 47, 4096}) {
    MemStats before = Stats();
    char* block = static_cast<char*>(Mem_Alloc(size, kWindow));
    ASSERT_NE(block, nullptr) << size;
    std::memset(block, 0x5A, static_cast<size_t>(size));  // ASan: all size bytes exist
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u) << "caller bytes keep heap alignment";
    EXPECT_TRUE(Mem_IsValid(block, kWindow));
    EXPECT_FALSE(Mem_IsValid(block, MEM_TAG_FILE));
    EXPECT_FALSE(Mem_IsValid(block, MEM_TAG_NONE));
    EXPECT_EQ(Mem_GetSize(block, kWindow), size);
    EXPECT_EQ(Mem_GetSize(block, MEM_TAG_FILE), 0);
    MemStats during = Stats();
    EXPECT_EQ(during.blocks, before.blocks + 1);
    EXPECT_EQ(during.bytes, before.bytes + size);

    const MemBlockHeader* header = reinterpret_cast<const MemBlockHeader*>(block) - 1;
    EXPECT_EQ(header->size, size);
    EXPECT_EQ(header->tag, kWindow);
    EXPECT_EQ(header->reserved1, 0u);
    EXPECT_EQ(header->reserved2, 0u);
    EXPECT_EQ(header->magic, MEM_MAGIC);
    EXPECT_EQ(header->owner, Mem_GetBlockList());

    EXPECT_EQ(Mem_Free(block, kWindow), nullptr);
    EXPECT_FALSE(Mem_IsValid(block, kWindow));
    MemStats after = Stats();
    EXPECT_EQ(after.blocks, before.blocks);
    EXPECT_EQ(after.bytes, before.bytes);
  }
}

TEST(MemAlloc, WrongTagFreeLeavesBlockLive) {
  void* block = Mem_Alloc(24, kWindow);
  ASSERT_NE(block, nullptr);
  MemStats before = Stats();
  EXPECT_EQ(Mem_Free(block, MEM_TAG_FILE), nullptr);
  Mem_FreeUntagged(block);
  EXPECT_TRUE(Mem_IsValid(block, kWindow));
  MemStats after = Stats();
  EXPECT_EQ(after.blocks, before.blocks);
  EXPECT_EQ(after.bytes, before.bytes);
  Mem_Free(block, kWindow);
}

TEST(MemAlloc, UntaggedBlocks) {
  MemStats before = Stats();
  void* block = Mem_AllocUntagged(10);
  ASSERT_NE(block, nullptr);
  EXPECT_TRUE(Mem_IsValid(block, MEM_TAG_NONE));
  EXPECT_FALSE(Mem_IsValid(block, kWindow));
  EXPECT_EQ(Mem_GetSize(block, MEM_TAG_NONE), 10);
  EXPECT_EQ(Stats().blocks, before.blocks + 1);
  Mem_Free(block, kWindow);  // wrong tag: ignored
  EXPECT_TRUE(Mem_IsValid(block, MEM_TAG_NONE));
  Mem_FreeUntagged(block);
  EXPECT_FALSE(Mem_IsValid(block, MEM_TAG_NONE));
  EXPECT_EQ(Stats().blocks, before.blocks);
  EXPECT_EQ(Stats().bytes, before.bytes);
}

// A size that is negative (or that would wrap once the header is added) must
// never yield an undersized block.
TEST(MemAlloc, RefusesSizesThatCannotBeRepresented) {
  for (int32_t size : {-1, -48, -4096, INT32_MIN}) {
    Error_Set(nullptr);
    MemStats before = Stats();
    EXPECT_EQ(Mem_Alloc(size, kWindow), nullptr) << size;
    EXPECT_EQ(Mem_AllocUntagged(size), nullptr) << size;
    EXPECT_EQ(LastError(), "Invalid Parameter");
    MemStats after = Stats();
    EXPECT_EQ(after.blocks, before.blocks);
    EXPECT_EQ(after.bytes, before.bytes);
  }
}

// The tests' filter refuses exactly the allocations it names, as heap
// exhaustion would: null, nothing counted, nothing listed; a growing string
// that is refused keeps its text. Removed, it refuses nothing.
TEST(MemAlloc, TheTestFilterRefusesOnlyWhatItNames) {
  MemStats before = Stats();
  void* kept = nullptr;
  {
    alloctest::AllocRefusal refuse(100, 200, kWindow);
    EXPECT_EQ(nullptr, Mem_Alloc(100, kWindow));
    EXPECT_EQ(nullptr, Mem_Alloc(200, kWindow));
    EXPECT_EQ(Stats().blocks, before.blocks);
    EXPECT_EQ(Stats().bytes, before.bytes);
    kept = Mem_Alloc(201, kWindow);  // outside the range
    EXPECT_NE(nullptr, kept);
    void* other = Mem_AllocUntagged(150);  // another tag
    EXPECT_NE(nullptr, other);
    Mem_FreeUntagged(other);
    EXPECT_EQ(2, refuse.refused());
  }
  {
    dstring text(16);
    text.set("kept");
    alloctest::AllocRefusal refuse(1, INT32_MAX);
    text.append(std::string(100, 'x').c_str());
    EXPECT_GT(refuse.refused(), 0);
    EXPECT_GE(text.length, 4);
    EXPECT_EQ(0, std::strncmp(text.c_str(), "kept", 4));
  }
  void* again = Mem_Alloc(150, kWindow);
  EXPECT_NE(nullptr, again);
  Mem_Free(again, kWindow);
  Mem_Free(kept, kWindow);
  EXPECT_EQ(Stats().blocks, before.blocks);
}

// Every check goes through the registry of live blocks: none of these
// pointers is ever dereferenced (AddressSanitizer would report it).
TEST(MemHandles, StaleForeignAndRandomPointersAreRefusedSafely) {
  // Freed block: its memory is back on the heap (ASan keeps it poisoned).
  void* stale = Mem_Alloc(32, kWindow);
  ASSERT_NE(stale, nullptr);
  Mem_Free(stale, kWindow);

  // A heap buffer dressed up as a live block: a forged header is not enough.
  const size_t forgedSize = sizeof(MemBlockHeader) + 16;
  char* forged = static_cast<char*>(std::malloc(forgedSize));
  ASSERT_NE(forged, nullptr);
  MemBlockHeader fake{};
  fake.size = 16;
  fake.tag = kWindow;
  fake.magic = MEM_MAGIC;
  std::memcpy(forged, &fake, sizeof fake);

  // A live block, and a pointer into its middle.
  char* live = static_cast<char*>(Mem_Alloc(64, kWindow));
  ASSERT_NE(live, nullptr);

  char onStack[64] = {};
  int unused = 0;
  void* candidates[] = {
      stale,
      forged + sizeof(MemBlockHeader),
      live + 8,
      live + 64,
      onStack + 48,
      &unused,
      reinterpret_cast<void*>(uintptr_t{1}),
      reinterpret_cast<void*>(uintptr_t{8}),
      reinterpret_cast<void*>(uintptr_t{0x1000}),
      reinterpret_cast<void*>(uintptr_t{0xDEADBEEF0}),
      reinterpret_cast<void*>(~uintptr_t{0}),
      reinterpret_cast<void*>(~uintptr_t{0} - 15),
  };
  MemStats before = Stats();
  for (void* p : candidates) {
    for (uint32_t tag : {kWindow, MEM_TAG_NONE, MEM_TAG_FILE}) {
      EXPECT_FALSE(Mem_IsValid(p, tag)) << p;
      EXPECT_EQ(Mem_GetSize(p, tag), 0) << p;
      EXPECT_EQ(Mem_Free(p, tag), nullptr) << p;
    }
  }
  Mem_FreeUntagged(stale);
  EXPECT_FALSE(Mem_IsValid(nullptr, MEM_TAG_NONE));
  EXPECT_EQ(Mem_GetSize(nullptr, MEM_TAG_NONE), 0);
  EXPECT_EQ(Mem_Free(nullptr, MEM_TAG_NONE), nullptr);

  MemStats after = Stats();
  EXPECT_EQ(after.blocks, before.blocks);
  EXPECT_EQ(after.bytes, before.bytes);
  EXPECT_TRUE(Mem_IsValid(live, kWindow));
  EXPECT_EQ(std::memcmp(forged, &fake, sizeof fake), 0) << "the forged header was not touched";

  Mem_Free(live, kWindow);
  std::free(forged);
}

// Freeing twice is harmless, and an address reused by a later block belongs to
// that block only.
TEST(MemHandles, DoubleFreeAndReuse) {
  void* first = Mem_Alloc(40, kWindow);
  ASSERT_NE(first, nullptr);
  Mem_Free(first, kWindow);
  MemStats before = Stats();
  Mem_Free(first, kWindow);
  EXPECT_EQ(Stats().blocks, before.blocks);
  void* second = Mem_Alloc(40, MEM_TAG_FILE);
  ASSERT_NE(second, nullptr);
  EXPECT_FALSE(Mem_IsValid(second, kWindow));
  EXPECT_TRUE(Mem_IsValid(second, MEM_TAG_FILE));
  Mem_Free(second, MEM_TAG_FILE);
}

// The live-block registry through several growths and frees in random
// order: every live handle is found, every freed one is refused unless the
// heap handed its address out again.
TEST(MemHandles, RegistryTracksManyBlocksFreedInRandomOrder) {
  std::mt19937 rng(7);
  std::vector<void*> live;
  std::vector<void*> freed;
  auto check = [&] {
    std::vector<void*> sorted(live);
    std::sort(sorted.begin(), sorted.end());
    for (void* p : live) ASSERT_TRUE(Mem_IsValid(p, kWindow));
    for (void* p : freed) {
      bool reused = std::binary_search(sorted.begin(), sorted.end(), p);
      ASSERT_EQ(Mem_IsValid(p, kWindow), reused);
    }
  };
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 5000; ++i) {
      void* p = Mem_Alloc(int32_t(rng() % 64), kWindow);
      ASSERT_NE(p, nullptr);
      live.push_back(p);
    }
    check();
    std::shuffle(live.begin(), live.end(), rng);
    size_t keep = live.size() / 3;
    for (size_t i = keep; i < live.size(); ++i) {
      Mem_Free(live[i], kWindow);
      freed.push_back(live[i]);
    }
    live.resize(keep);
    check();
  }
  for (void* p : live) Mem_Free(p, kWindow);
}

// The live blocks of a tag as the block list (the leak report's source)
// shows them.
std::vector<void*> ListedBlocks(uint32_t tag) {
  std::vector<void*> listed;
  for (const MemBlockHeader* h = Mem_GetBlockList()->first; h; h = h->next) {
    if (h->tag == tag) listed.push_back(const_cast<MemBlockHeader*>(h) + 1);
  }
  std::sort(listed.begin(), listed.end());
  return listed;
}

// The registry's table keeps the headers of one 4 KB page in one run of
// slots, so the shapes that stress it are pages packed with small blocks
// (long runs of neighbouring slots), large blocks that each open a page of
// their own at the same offset (their runs start alike), and frees that go
// through the heap in address order either way (the removals shift whole
// runs back). Each shape, mixed with new allocations between the frees:
// every live block is found and listed, every freed one is refused unless
// its address was handed out again, and the counters end where they began.
TEST(MemHandles, RegistryKeepsEveryBlockThroughPackedPagesAndOrderedFrees) {
  constexpr uint32_t kTag = FourCC("rgtb");
  const MemStats start = Stats();
  struct Shape {
    const char* name;
    int count;
    int32_t (*size)(std::mt19937& rng);
    int order;  // 0: ascending address, 1: descending, 2: random, 3: every other, then the rest
  } shapes[] = {
      {"empty blocks, ascending", 20000, [](std::mt19937&) { return int32_t(0); }, 0},
      {"empty blocks, descending", 20000, [](std::mt19937&) { return int32_t(0); }, 1},
      {"small mixed, every other", 20000, [](std::mt19937& r) { return int32_t(r() % 48); }, 3},
      {"mixed up to 8 KB, random", 6000, [](std::mt19937& r) { return int32_t(r() % 8192); }, 2},
      {"large blocks of their own pages, ascending", 64, [](std::mt19937& r) { return int32_t((1 << 20) + r() % 4096); }, 0},
      {"large and small, random", 3000,
       [](std::mt19937& r) { return r() % 50 == 0 ? int32_t((1 << 20) + r() % 4096) : int32_t(r() % 64); }, 2},
  };
  std::mt19937 rng(49);
  for (const Shape& shape : shapes) {
    std::vector<void*> live;
    for (int i = 0; i < shape.count; ++i) {
      void* p = Mem_Alloc(shape.size(rng), kTag);
      ASSERT_NE(p, nullptr) << shape.name;
      live.push_back(p);
    }
    std::vector<void*> order(live);
    std::sort(order.begin(), order.end());
    if (shape.order == 1) std::reverse(order.begin(), order.end());
    if (shape.order == 2) std::shuffle(order.begin(), order.end(), rng);
    if (shape.order == 3) {
      std::vector<void*> evens, odds;
      for (size_t i = 0; i < order.size(); ++i) (i % 2 ? odds : evens).push_back(order[i]);
      order = evens;
      order.insert(order.end(), odds.begin(), odds.end());
    }
    // Free the first half in that order, with a new block after every
    // tenth free (it may take a freed address).
    std::vector<void*> freed;
    std::vector<void*> kept(order.begin() + long(order.size() / 2), order.end());
    for (size_t i = 0; i < order.size() / 2; ++i) {
      Mem_Free(order[i], kTag);
      freed.push_back(order[i]);
      if (i % 10 == 9) {
        void* p = Mem_Alloc(shape.size(rng), kTag);
        ASSERT_NE(p, nullptr) << shape.name;
        kept.push_back(p);
      }
    }
    std::sort(kept.begin(), kept.end());
    for (void* p : kept) ASSERT_TRUE(Mem_IsValid(p, kTag)) << shape.name;
    for (void* p : freed) {
      const bool reused = std::binary_search(kept.begin(), kept.end(), p);
      ASSERT_EQ(Mem_IsValid(p, kTag), reused) << shape.name;
    }
    EXPECT_EQ(ListedBlocks(kTag), kept) << shape.name;
    EXPECT_EQ(Stats().blocks, start.blocks + int32_t(kept.size())) << shape.name;
    for (void* p : kept) Mem_Free(p, kTag);
    for (void* p : kept) ASSERT_FALSE(Mem_IsValid(p, kTag)) << shape.name;
    EXPECT_TRUE(ListedBlocks(kTag).empty()) << shape.name;
  }
  EXPECT_EQ(Stats().blocks, start.blocks);
  EXPECT_EQ(Stats().bytes, start.bytes);
}

// An owner's blocks: Mem_FreeOwned frees only a live block of that tag with
// that owner's mark and reports its size; any other block, mark or tag is
// left as it is. Owned blocks are listed and counted like the rest, and
// Mem_Free frees them too.
TEST(MemOwned, OnlyTheOwnersMarkAndTagFreeTheBlock) {
  constexpr uint32_t kWindow = FourCC("ownd");  // a tag no other test uses
  constexpr uint64_t kMine = 0x1234567890ull;  // both header words used
  constexpr uint64_t kTheirs = 7;
  const MemStats start = Stats();
  void* mine = Mem_AllocOwned(100, kWindow, kMine);
  void* theirs = Mem_AllocOwned(60, kWindow, kTheirs);
  void* plain = Mem_Alloc(40, kWindow);
  ASSERT_NE(mine, nullptr);
  ASSERT_NE(theirs, nullptr);
  ASSERT_NE(plain, nullptr);
  EXPECT_TRUE(Mem_IsValid(mine, kWindow));
  EXPECT_EQ(Mem_GetSize(mine, kWindow), 100);
  EXPECT_EQ(Stats().blocks, start.blocks + 3);
  EXPECT_EQ(Stats().bytes, start.bytes + 200);
  std::vector<void*> expected{mine, theirs, plain};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(ListedBlocks(kWindow), expected);

  int32_t size = -1;
  EXPECT_FALSE(Mem_FreeOwned(mine, kWindow, kTheirs, &size));  // another owner's mark
  EXPECT_FALSE(Mem_FreeOwned(mine, MEM_TAG_FILE, kMine, &size));  // wrong tag
  EXPECT_FALSE(Mem_FreeOwned(mine, kWindow, kMine & 0xFFFFFFFFu, &size));  // half the mark
  EXPECT_FALSE(Mem_FreeOwned(plain, kWindow, kMine, &size));  // a plain block
  EXPECT_FALSE(Mem_FreeOwned(mine, kWindow, 0, &size));  // 0 names no owner
  EXPECT_FALSE(Mem_FreeOwned(nullptr, kWindow, kMine, &size));
  EXPECT_EQ(size, -1);
  EXPECT_TRUE(Mem_IsValid(mine, kWindow));
  EXPECT_EQ(Stats().blocks, start.blocks + 3);
  // The mark of a live block of any tag; 0 for a plain block, for a pointer
  // into a block and for null.
  EXPECT_EQ(Mem_GetOwnerMark(mine), kMine);
  EXPECT_EQ(Mem_GetOwnerMark(theirs), kTheirs);
  EXPECT_EQ(Mem_GetOwnerMark(plain), 0u);
  EXPECT_EQ(Mem_GetOwnerMark(static_cast<char*>(mine) + 16), 0u);
  EXPECT_EQ(Mem_GetOwnerMark(nullptr), 0u);

  EXPECT_TRUE(Mem_FreeOwned(mine, kWindow, kMine, &size));
  EXPECT_EQ(size, 100);
  EXPECT_FALSE(Mem_IsValid(mine, kWindow));
  EXPECT_EQ(Mem_GetOwnerMark(mine), 0u) << "freed";
  EXPECT_FALSE(Mem_FreeOwned(mine, kWindow, kMine, &size));  // twice: refused, nothing read
  EXPECT_EQ(Stats().blocks, start.blocks + 2);
  EXPECT_EQ(Stats().bytes, start.bytes + 100);

  Mem_Free(theirs, kWindow);  // the plain free takes owned blocks too
  EXPECT_FALSE(Mem_IsValid(theirs, kWindow));
  EXPECT_FALSE(Mem_FreeOwned(plain, kWindow, kTheirs, nullptr));
  Mem_Free(plain, kWindow);
  EXPECT_TRUE(ListedBlocks(kWindow).empty());
  EXPECT_EQ(Stats().blocks, start.blocks);
  EXPECT_EQ(Stats().bytes, start.bytes);

  Error_Set(nullptr);
  EXPECT_EQ(Mem_AllocOwned(10, kWindow, 0), nullptr);
  EXPECT_EQ(LastError(), "Invalid Parameter");
  EXPECT_EQ(Stats().blocks, start.blocks);
}

// Blocks appear in allocation order; unlinking one keeps its neighbours
// joined and the list head consistent.
TEST(MemBlockList, AllocationOrderAndUnlinking) {
  void* blocks[4];
  for (int i = 0; i < 4; i++) {
    blocks[i] = Mem_Alloc(8 + i, kWindow);
    ASSERT_NE(blocks[i], nullptr);
  }
  auto header = [](void* p) { return reinterpret_cast<MemBlockHeader*>(p) - 1; };
  const MemBlockList* list = Mem_GetBlockList();
  EXPECT_EQ(list->last, header(blocks[3]));
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(header(blocks[i])->next, header(blocks[i + 1]));
    EXPECT_EQ(header(blocks[i + 1])->previous, header(blocks[i]));
  }

  Mem_Free(blocks[1], kWindow);
  EXPECT_EQ(header(blocks[0])->next, header(blocks[2]));
  EXPECT_EQ(header(blocks[2])->previous, header(blocks[0]));
  Mem_Free(blocks[3], kWindow);  // the last one
  EXPECT_EQ(list->last, header(blocks[2]));
  EXPECT_EQ(header(blocks[2])->next, nullptr);

  // The whole list: linked both ways, owned by the list, as long as counted.
  int32_t walked = 0;
  const MemBlockHeader* previous = nullptr;
  for (const MemBlockHeader* h = list->first; h; h = h->next) {
    EXPECT_EQ(h->previous, previous);
    EXPECT_EQ(h->owner, list);
    EXPECT_EQ(h->magic, MEM_MAGIC);
    previous = h;
    walked++;
  }
  EXPECT_EQ(previous, list->last);
  EXPECT_EQ(walked, list->count);
  EXPECT_EQ(walked, Stats().blocks);

  Mem_Free(blocks[0], kWindow);
  Mem_Free(blocks[2], kWindow);
}

// Worker threads allocate and free at the same time as each other.
TEST(MemThreads, ConcurrentAllocationKeepsListAndCountersConsistent) {
  MemStats before = Stats();
  constexpr int kThreads = 4;
  constexpr int kRounds = 3000;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; t++) {
    threads.emplace_back([t, &failures] {
      std::mt19937 random(1234u + t);
      const uint32_t tag = FourCC("TH00") + t;
      std::vector<char*> held;
      for (int i = 0; i < kRounds; i++) {
        if (held.size() < 32 && (held.empty() || random() % 3 != 0)) {
          int32_t size = static_cast<int32_t>(random() % 200);
          char* p = static_cast<char*>(Mem_Alloc(size, tag));
          if (!p || Mem_GetSize(p, tag) != size) failures++;
          if (p) std::memset(p, t, static_cast<size_t>(size));
          held.push_back(p);
        } else {
          size_t index = random() % held.size();
          if (!Mem_IsValid(held[index], tag)) failures++;
          Mem_Free(held[index], tag);
          held.erase(held.begin() + static_cast<long>(index));
        }
      }
      for (char* p : held) Mem_Free(p, tag);
      // The last error of this thread is its own.
      Error_Set("worker %d", t);
      string* text = Error_Get();
      if (!text || std::string(text->c_str()) != "worker " + std::to_string(t)) failures++;
    });
  }
  Error_Set("main thread");
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(LastError(), "main thread");
  MemStats after = Stats();
  EXPECT_EQ(after.blocks, before.blocks);
  EXPECT_EQ(after.bytes, before.bytes);
  EXPECT_EQ(Mem_GetBlockList()->count, after.blocks);
}

// Blocks change hands between threads, as the daemon's workers pass records
// to the interface thread: one thread allocates, another frees, and a third
// keeps asking about handles that may be freed under it. Every answer comes
// from the registry, so a handle is either live with its true size or
// refused; a freed header is never read (AddressSanitizer would report it).
TEST(MemThreads, BlocksFreedOnOtherThreadsWhileBeingChecked) {
  MemStats before = Stats();
  constexpr int kProducers = 2;
  constexpr int kBlocksEach = 2000;
  constexpr uint32_t kTag = FourCC("HAND");
  constexpr int kSlots = 64;
  std::atomic<uintptr_t> slots[kSlots];
  std::atomic<uintptr_t> seen[kSlots];  // handles that were once published
  for (int i = 0; i < kSlots; i++) {
    slots[i] = 0;
    seen[i] = 0;
  }
  std::atomic<int> produced{0}, freed{0}, failures{0};
  std::atomic<bool> done{false};

  std::vector<std::thread> threads;
  for (int t = 0; t < kProducers; t++) {
    threads.emplace_back([&, t] {
      std::mt19937 random(99u + t);
      for (int i = 0; i < kBlocksEach; i++) {
        int32_t size = int32_t(8 + random() % 120);
        auto* p = static_cast<uint8_t*>(Mem_Alloc(size, kTag));
        if (!p) {
          failures++;
          continue;
        }
        p[0] = uint8_t(size);  // the size travels with the block
        uintptr_t expected = 0;
        int slot = int(random() % kSlots);
        while (!slots[slot].compare_exchange_weak(expected, reinterpret_cast<uintptr_t>(p))) {
          expected = 0;
          slot = (slot + 1) % kSlots;
          std::this_thread::yield();
        }
        seen[slot] = reinterpret_cast<uintptr_t>(p);
        produced++;
      }
    });
  }
  // The consumer frees what the producers allocated.
  threads.emplace_back([&] {
    int slot = 0;
    while (freed.load() < kProducers * kBlocksEach) {
      uintptr_t p = slots[slot].exchange(0);
      if (p) {
        auto* block = reinterpret_cast<uint8_t*>(p);
        if (Mem_GetSize(block, kTag) != block[0]) failures++;
        Mem_Free(block, kTag);
        freed++;
      } else if (produced.load() == freed.load()) {
        std::this_thread::yield();
      }
      slot = (slot + 1) % kSlots;
    }
    // A failure on this thread is this thread's own.
    if (Mem_Alloc(-1, kTag) != nullptr) failures++;
    string* text = Error_Get();
    if (!text || std::string(text->c_str()) != "Invalid Parameter") failures++;
  });
  // The checker asks about handles that come and go.
  threads.emplace_back([&] {
    std::mt19937 random(5u);
    while (!done.load()) {
      const void* p = reinterpret_cast<const void*>(seen[random() % kSlots].load());
      if (!p) continue;
      int32_t size = Mem_GetSize(p, kTag);
      if (size != 0 && (size < 8 || size >= 128)) failures++;
      Mem_IsValid(p, kTag);
      Mem_Free(const_cast<void*>(p), FourCC("OTHR"));  // wrong tag: never frees
    }
  });

  Error_Set("interface thread");
  for (int i = 0; i < kProducers + 1; i++) threads[size_t(i)].join();
  done = true;
  threads.back().join();

  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(freed.load(), kProducers * kBlocksEach);
  EXPECT_EQ(LastError(), "interface thread");
  MemStats after = Stats();
  EXPECT_EQ(after.blocks, before.blocks);
  EXPECT_EQ(after.bytes, before.bytes);
  EXPECT_EQ(Mem_GetBlockList()->count, after.blocks);
}

// ---------------------------------------------------------------------------

TEST(MemBytes, Fill) {
  char buffer[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  EXPECT_EQ(Mem_Fill(buffer + 2, 0xAB, 4), 0xABABABABu);
  const char expected[8] = {1, 1, char(0xAB), char(0xAB), char(0xAB), char(0xAB), 1, 1};
  EXPECT_EQ(std::memcmp(buffer, expected, 8), 0);
  EXPECT_EQ(Mem_Fill(nullptr, 0x12, 4), 0x12121212u);
  EXPECT_EQ(Mem_Fill(buffer, 0x00, 0), 0u);
  EXPECT_EQ(Mem_Fill(buffer, 0x7F, -3), 0x7F7F7F7Fu);
  EXPECT_EQ(std::memcmp(buffer, expected, 8), 0) << "count 0 or negative changes nothing";
}

TEST(MemBytes, Compare) {
  struct Case {
    const char* a;
    const char* b;
    int32_t count;
    int32_t result;
  };
  const Case cases[] = {
      {"abc", "abd", 3, -1}, {"abc", "abd", 2, 0},   {"abd", "abc", 3, 1},
      {"abc", "abc", 3, 0},  {"abc", "abd", 0, 0},   {"abc", "abd", -5, 0},
      {nullptr, "abd", 3, 0}, {"abc", nullptr, 3, 0}, {"\x80", "\x01", 1, 1},
      {"\x01", "\xff", 1, -1}, {"zzzz", "aaaa", 4, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Mem_Compare(c.a, c.b, c.count), c.result)
        << (c.a ? c.a : "null") << " / " << (c.b ? c.b : "null") << " / " << c.count;
  }
}

TEST(MemBytes, MoveMatchesCopyThroughTemporary) {
  struct Case {
    int destination;
    int source;
    int count;
  };
  const Case cases[] = {{0, 4, 10}, {4, 0, 10}, {3, 5, 1}, {0, 0, 8}, {2, 9, 7}, {9, 2, 7}};
  for (const Case& c : cases) {
    char buffer[20], expected[20], temporary[20];
    for (int i = 0; i < 20; i++) buffer[i] = expected[i] = static_cast<char>('a' + i);
    std::memcpy(temporary, expected + c.source, static_cast<size_t>(c.count));
    std::memcpy(expected + c.destination, temporary, static_cast<size_t>(c.count));
    Mem_Move(buffer + c.destination, buffer + c.source, c.count);
    EXPECT_EQ(std::memcmp(buffer, expected, 20), 0) << c.destination << "<-" << c.source;
  }
  char buffer[4] = {'w', 'x', 'y', 'z'};
  Mem_Move(nullptr, buffer, 4);
  Mem_Move(buffer, nullptr, 4);
  Mem_Move(buffer, buffer + 1, 0);
  Mem_Move(buffer, buffer + 1, -2);
  EXPECT_EQ(std::memcmp(buffer, "wxyz", 4), 0);
}

// ---------------------------------------------------------------------------

TEST(LastError, SetGetClearAndCut) {
  EXPECT_EQ(Error_Set(nullptr), 0);
  EXPECT_EQ(Error_Get(), nullptr);
  EXPECT_EQ(Error_Set("Invalid Parameter"), 0);
  EXPECT_EQ(LastError(), "Invalid Parameter");
  EXPECT_EQ(Error_Set("%s : %d", "XML Parse Error", -7), 0);
  EXPECT_EQ(LastError(), "XML Parse Error : -7");
  EXPECT_EQ(Error_Set("%.2f", 1.5), 0);
  EXPECT_EQ(LastError(), "1.50");

  // Successful calls leave the reason in place.
  void* block = Mem_Alloc(4, kWindow);
  Mem_Free(block, kWindow);
  EXPECT_EQ(LastError(), "1.50");

  // A message past 255 characters (a refusal naming many kinds and what
  // became of the project) is kept whole; past ERROR_TEXT_BYTES - 1 it is
  // cut there.
  std::string longText(ERROR_TEXT_BYTES + 300, 'x');
  for (size_t i = 0; i < longText.size(); i++) longText[i] = static_cast<char>('a' + i % 26);
  Error_Set("%s", longText.substr(0, 300).c_str());
  string* text = Error_Get();
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->length, 300);
  EXPECT_EQ(std::string(text->c_str()), longText.substr(0, 300));
  Error_Set("%s", longText.c_str());
  text = Error_Get();
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->length, ERROR_TEXT_BYTES - 1);
  EXPECT_EQ(std::string(text->c_str()), longText.substr(0, ERROR_TEXT_BYTES - 1));

  Error_Set("%s", "");
  EXPECT_EQ(Error_Get(), nullptr) << "an empty text reads as no error";
  Error_Set("again");
  Error_Clear();
  EXPECT_EQ(Error_Get(), nullptr);
}

TEST(LastError, EachThreadKeepsItsOwnText) {
  Error_Set("Invalid Arguments");
  std::string seen;
  std::thread worker([&seen] {
    seen = Error_Get() ? "set" : "empty";
    Error_Set("Connection Failed");
  });
  worker.join();
  EXPECT_EQ(seen, "empty");
  EXPECT_EQ(LastError(), "Invalid Arguments");
}

}  // namespace
