// The platform's XML reader and writer.
#include "platform/xml.h"

#include "platform/xml_testing.h"

#include <emmintrin.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
// Arena storage not handed out is poisoned, so a test run under the address
// sanitizer catches a read of a freed tag or attribute as it would for a
// block of its own.
#define XML_POISON(address, size) ASAN_POISON_MEMORY_REGION(address, size)
#define XML_UNPOISON(address, size) ASAN_UNPOISON_MEMORY_REGION(address, size)
#else
#define XML_POISON(address, size) ((void)(address), (void)(size))
#define XML_UNPOISON(address, size) ((void)(address), (void)(size))
#endif

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <typeinfo>
#include <vector>

const char* const XML_PARSE_ERROR_INVALID_TAG = "XML Parse Error : Invalid TAG";
const char* const XML_PARSE_ERROR_DUPLICATE_ATTRIBUTE = "XML Parse Error : Duplicate ATTRIBUTE";

namespace {

// Where a tag's text pointer goes once its open event is over: an empty
// string without storage, which every string operation leaves alone.
string g_noText;

// Capacity of a string buffer that holds length characters, the terminator
// and the zero fill to the 4-byte boundary.
int64_t BufferFor(int64_t length) { return (length + 4) & ~int64_t(3); }

size_t RoundUp8(size_t n) { return (n + 7) & ~size_t(7); }

}  // namespace

// ---------------------------------------------------------------------------
// The arena.
//
// A chunk is XML_ARENA_CHUNK bytes of raw storage (Mem_AllocRaw) at a
// multiple of its size: an ArenaChunk record, then the objects (tag records,
// attribute records each followed by its value), handed out front to back.
// An object's chunk is its address rounded down. Objects are told apart from
// blocks of their own by their dynamic type (ArenaTag, ArenaAttribute), whose
// `operator delete` gives them back here.
//
// Counting: each chunk counts its live objects and the arena all of them. A
// chunk whose count drops to 0 is given up, except the chunk new objects go
// to, which starts over. The arena is released when no object lives and no
// parse is running on it (pins); its document then forgets it. Names are
// stored once per arena in name pages with a hash table over them, and live
// as long as the arena. The arena record and the name pages are untagged
// blocks, so a tree that is never freed shows in the block counters.
//
// Chunks given up when their document is cleared or gone wait in a pool
// shared by all arenas (up to kPooledChunksMax of them) for the next parse:
// a large document read again and again then reuses its storage instead of
// having the heap hand it back to the system and fault it in anew each
// time. A chunk given up while its document lives (a reader deleting the
// tags it has applied, as the window loader does) goes back to the heap at
// once: what is being built from those tags takes that memory, so a large
// project never holds its whole tree and all it was made into at the same
// time. Xml_ReleaseCachedMemory empties the pool.

namespace {

struct ArenaChunk {
  XmlArena* arena;
  int32_t live;   // objects placed here that still live
  uint32_t used;  // bytes handed out, counted from this record
};

constexpr size_t kChunkUsable = size_t(XML_ARENA_CHUNK);
constexpr uint32_t kChunkStart = uint32_t((sizeof(ArenaChunk) + 15) & ~size_t(15));
constexpr size_t kPooledChunksMax = (size_t(32) << 20) / size_t(XML_ARENA_CHUNK);
// Objects larger than this get blocks of their own, so a chunk never ends in
// a large unused tail.
constexpr size_t kLargestArenaObject = size_t(XML_ARENA_CHUNK) / 8;

ArenaChunk* ChunkOf(const void* object) {
  const uintptr_t base = reinterpret_cast<uintptr_t>(object) & ~uintptr_t(XML_ARENA_CHUNK - 1);
  return reinterpret_cast<ArenaChunk*>(base);
}

// The pool of chunks given up. Built on first use and never destroyed, like
// the allocator's own state; parses on different threads share it.
struct ChunkPool {
  std::mutex lock;
  void* first = nullptr;  // each pooled chunk's first word links the next
  size_t count = 0;
};

ChunkPool& Pool() {
  static ChunkPool* pool = new ChunkPool;
  return *pool;
}

void* Chunk_Take() {
  ChunkPool& pool = Pool();
  {
    std::lock_guard<std::mutex> guard(pool.lock);
    if (void* chunk = pool.first) {
      XML_UNPOISON(chunk, kChunkStart);
      pool.first = *static_cast<void**>(chunk);
      pool.count--;
      return chunk;
    }
  }
  return Mem_AllocRaw(XML_ARENA_CHUNK, XML_ARENA_CHUNK);
}

// Poisons what a chunk holds past its record (nothing lives there).
void Chunk_PoisonObjects(void* chunk) {
  XML_POISON(static_cast<char*>(chunk) + kChunkStart, size_t(XML_ARENA_CHUNK) - kChunkStart);
}

// A chunk given up while its document lives and is not being cleared.
void Chunk_Free(void* chunk) {
  XML_UNPOISON(chunk, size_t(XML_ARENA_CHUNK));
  Mem_FreeRaw(chunk);
}

void Chunk_GiveUp(void* chunk) {
  ChunkPool& pool = Pool();
  {
    std::lock_guard<std::mutex> guard(pool.lock);
    if (pool.count < kPooledChunksMax) {
      XML_UNPOISON(chunk, kChunkStart);
      *static_cast<void**>(chunk) = pool.first;
      pool.first = chunk;
      pool.count++;
      // Only the link stays readable.
      XML_POISON(static_cast<char*>(chunk) + sizeof(void*), size_t(XML_ARENA_CHUNK) - sizeof(void*));
      return;
    }
  }
  XML_UNPOISON(chunk, size_t(XML_ARENA_CHUNK));
  Mem_FreeRaw(chunk);
}

struct NameSlot {
  const char* name;  // null for a free slot
  uint32_t hash;
  int32_t length;
};

// A block of name characters; the first one is part of the arena record.
struct NamePage {
  NamePage* next;
};

constexpr int kInlineSlots = 64;
constexpr int kInlineNameBytes = 1024;
constexpr int kNamePageBytes = 8192;

}  // namespace

struct XmlArena {
  XmlDocument* document = nullptr;  // null once the document is gone
  ArenaChunk* current = nullptr;    // where new objects go
  int64_t objects = 0;              // live objects in all chunks
  int32_t chunks = 0;               // chunks taken and not given up
  int32_t pins = 0;                 // parses running on the document
  int32_t clearing = 0;             // Xml_Clear running on the document

  NameSlot* slots = inlineSlots;
  uint32_t slotMask = kInlineSlots - 1;
  uint32_t names = 0;
  char* nameCursor = inlineNames;  // free name bytes [nameCursor, nameLimit)
  char* nameLimit = inlineNames + kInlineNameBytes;
  NamePage* pages = nullptr;  // further name pages, newest first

  NameSlot inlineSlots[kInlineSlots] = {};
  alignas(8) char inlineNames[kInlineNameBytes];
};

namespace {

XmlArena* Arena_Create(XmlDocument* document) {
  void* block = Mem_AllocUntagged(int32_t(sizeof(XmlArena)));
  if (!block) return nullptr;
  XmlArena* arena = new (block) XmlArena();
  arena->document = document;
  return arena;
}

void Arena_Release(XmlArena* arena) {
  if (arena->document && arena->document->arena == arena) arena->document->arena = nullptr;
  if (arena->current) {
    Chunk_GiveUp(arena->current);
    arena->chunks--;
  }
  while (NamePage* page = arena->pages) {
    arena->pages = page->next;
    Mem_FreeUntagged(page);
  }
  if (arena->slots != arena->inlineSlots) Mem_FreeUntagged(arena->slots);
  arena->~XmlArena();
  Mem_FreeUntagged(arena);
}

void Arena_ReleaseIfUnused(XmlArena* arena) {
  if (arena && arena->objects == 0 && arena->pins == 0) Arena_Release(arena);
}

// The document's arena, made when it has none; null when memory is short.
XmlArena* Arena_For(XmlDocument* document) {
  if (!document->arena) document->arena = Arena_Create(document);
  return document->arena;
}

// Room for an object of bytes (a multiple of 8, at most
// kLargestArenaObject), counted as live; null when memory is short.
void* Arena_Place(XmlArena* arena, size_t bytes) {
  ArenaChunk* chunk = arena->current;
  if (!chunk || chunk->used + bytes > kChunkUsable) {
    if (chunk && chunk->live == 0) {
      chunk->used = kChunkStart;
    } else {
      void* block = Chunk_Take();
      if (!block) return nullptr;
      Chunk_PoisonObjects(block);
      chunk = static_cast<ArenaChunk*>(block);
      chunk->arena = arena;
      chunk->live = 0;
      chunk->used = kChunkStart;
      // The chunk given up goes when its last object does.
      arena->current = chunk;
      arena->chunks++;
    }
  }
  void* place = reinterpret_cast<char*>(chunk) + chunk->used;
  XML_UNPOISON(place, bytes);
  chunk->used += uint32_t(bytes);
  chunk->live++;
  arena->objects++;
  return place;
}

// Gives back the room of an object of size bytes (its record; see the top
// of this section).
void Arena_Free(void* object, size_t size) {
  XML_POISON(object, size);
  ArenaChunk* chunk = ChunkOf(object);
  XmlArena* arena = chunk->arena;
  arena->objects--;
  if (--chunk->live == 0) {
    if (chunk == arena->current) {
      chunk->used = kChunkStart;
      Chunk_PoisonObjects(chunk);
    } else {
      if (arena->document && arena->clearing == 0) {
        Chunk_Free(chunk);
      } else {
        Chunk_GiveUp(chunk);
      }
      arena->chunks--;
    }
  }
  Arena_ReleaseIfUnused(arena);
}

uint32_t NameHash(const char* name, size_t length) {
  uint32_t h = 2166136261u;
  for (size_t i = 0; i < length; ++i) h = (h ^ uint8_t(name[i])) * 16777619u;
  return h;
}

bool Arena_GrowSlots(XmlArena* arena) {
  const uint32_t capacity = (arena->slotMask + 1) * 2;
  if (capacity > (1u << 26)) return false;  // the table stays below 2 GB
  auto* fresh = static_cast<NameSlot*>(Mem_AllocUntagged(int32_t(capacity * sizeof(NameSlot))));
  if (!fresh) return false;
  std::memset(static_cast<void*>(fresh), 0, capacity * sizeof(NameSlot));
  const uint32_t mask = capacity - 1;
  for (uint32_t i = 0; i <= arena->slotMask; ++i) {
    const NameSlot& slot = arena->slots[i];
    if (!slot.name) continue;
    uint32_t j = slot.hash & mask;
    while (fresh[j].name) j = (j + 1) & mask;
    fresh[j] = slot;
  }
  if (arena->slots != arena->inlineSlots) Mem_FreeUntagged(arena->slots);
  arena->slots = fresh;
  arena->slotMask = mask;
  return true;
}

// The arena's copy of the name (length at most XML_NAME_MAX): its
// characters, the terminator and the zero fill to the 4-byte boundary, made
// on first use. Null when memory is short.
const char* Arena_Intern(XmlArena* arena, const char* name, size_t length) {
  const uint32_t hash = NameHash(name, length);
  uint32_t i = hash & arena->slotMask;
  for (;; i = (i + 1) & arena->slotMask) {
    const NameSlot& slot = arena->slots[i];
    if (!slot.name) break;
    if (slot.hash == hash && size_t(slot.length) == length &&
        std::memcmp(slot.name, name, length) == 0) {
      return slot.name;
    }
  }
  if ((arena->names + 1) * 2 > arena->slotMask + 1) {
    if (!Arena_GrowSlots(arena)) return nullptr;
    i = hash & arena->slotMask;
    while (arena->slots[i].name) i = (i + 1) & arena->slotMask;
  }
  const size_t bytes = size_t(BufferFor(int64_t(length)));
  if (size_t(arena->nameLimit - arena->nameCursor) < bytes) {
    auto* page = static_cast<NamePage*>(Mem_AllocUntagged(kNamePageBytes));
    if (!page) return nullptr;
    page->next = arena->pages;
    arena->pages = page;
    arena->nameCursor = reinterpret_cast<char*>(page) + sizeof(NamePage);
    arena->nameLimit = reinterpret_cast<char*>(page) + kNamePageBytes;
  }
  char* stored = arena->nameCursor;
  arena->nameCursor += bytes;
  std::memcpy(stored, name, length);
  std::memset(stored + length, 0, bytes - length);
  arena->slots[i] = NameSlot{stored, hash, int32_t(length)};
  arena->names++;
  return stored;
}

// A tag placed in an arena.
class ArenaTag final : public XML_TAG {
 public:
  ArenaTag() = default;
  static void* operator new(std::size_t, void* place) noexcept { return place; }
  static void operator delete(void* object, std::size_t size) noexcept { Arena_Free(object, size); }
  static void operator delete(void*, void*) noexcept {}
};

// An attribute placed in an arena; its value follows the record.
class ArenaAttribute final : public XML_ATTRIBUTE {
 public:
  ArenaAttribute() = default;
  ~ArenaAttribute() override {
    char* own = reinterpret_cast<char*>(this) + sizeof(ArenaAttribute);
    if (value.data == own) XML_POISON(own, size_t(value.capacity));
  }
  static void* operator new(std::size_t, void* place) noexcept { return place; }
  static void operator delete(void* object, std::size_t size) noexcept { Arena_Free(object, size); }
  static void operator delete(void*, void*) noexcept {}
};

// A tag named by length bytes of name (1 to XML_NAME_MAX) in the document's
// arena, appended to parent's children or the document's tags.
XML_TAG* Arena_AddTag(XmlArena* arena, XmlDocument* document, const char* name, size_t length,
                      XML_TAG* parent) {
  const char* stored = Arena_Intern(arena, name, length);
  if (!stored) return nullptr;
  void* place = Arena_Place(arena, RoundUp8(sizeof(ArenaTag)));
  if (!place) return nullptr;
  ArenaTag* tag = new (place) ArenaTag;
  tag->attach(const_cast<char*>(stored), int(length));
  tag->XML_TAG_LIST::ownerTag = tag;
  tag->document = document;
  XML_TAG_LIST* siblings = parent ? static_cast<XML_TAG_LIST*>(parent) : &document->tags;
  siblings->append(tag);
  return tag;
}

// ---------------------------------------------------------------------------
// Tokens. The reader's tokens follow string::readToken exactly: a token that
// starts with a double or single quote runs to the matching quote (with
// escapes on, a backslash takes the next character literally); any other
// token runs up to the first delimiter; spaces and tabs after it are
// skipped. The reader scans tokens in place instead, so each token costs
// time for its own characters only and values need no intermediate buffer.

struct Delimiters {
  bool stop[256];
};

constexpr Delimiters MakeDelimiters(const char* set) {
  Delimiters d{};
  for (const char* c = set; *c; ++c) d.stop[static_cast<unsigned char>(*c)] = true;
  d.stop[0] = true;  // the end of the text ends every token
  return d;
}

constexpr Delimiters kTagNameDelimiters = MakeDelimiters(" \t\n/>");
constexpr Delimiters kAttributeNameDelimiters = MakeDelimiters(" \t\n/>=");
constexpr Delimiters kValueDelimiters = MakeDelimiters(" \t\n/>");
constexpr Delimiters kTextDelimiters = MakeDelimiters("<");

// One scanned token: its raw characters [begin, end) in the text, whether
// escapes must be removed while copying, and the characters it stores.
struct Token {
  const char* begin;
  const char* end;
  bool unescape;
  size_t length;  // characters of the token after escape removal
};

// The first quote or backslash in [p, end), or end. Sixteen bytes at a time:
// long values (scripts, images) are most of a project's text.
const char* FindQuoteOrBackslash(const char* p, const char* end, char quote) {
  const __m128i quotes = _mm_set1_epi8(quote);
  const __m128i backslashes = _mm_set1_epi8('\\');
  while (end - p >= 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const int hits = _mm_movemask_epi8(
        _mm_or_si128(_mm_cmpeq_epi8(bytes, quotes), _mm_cmpeq_epi8(bytes, backslashes)));
    if (hits) return p + __builtin_ctz(unsigned(hits));
    p += 16;
  }
  while (p < end && *p != quote && *p != '\\') ++p;
  return p;
}

// Whether p is still inside a text that ends at end. A text the reader
// reads has its terminator at end and no NUL before it (kTerminated), so
// there the character itself tells; a text Xml_TagEnd scans ends at end.
template <bool kTerminated>
inline bool Inside(const char* p, const char* end) {
  if constexpr (kTerminated) {
    return *p != 0;
  } else {
    return p < end;
  }
}

// Scans the token at p (the text ends at textEnd) and returns the position
// after it and after the spaces and tabs that follow.
template <bool kTerminated>
const char* ScanToken(const char* p, const char* textEnd, const Delimiters& delimiters, bool escapes,
                      Token* token) {
  token->unescape = false;
  if (Inside<kTerminated>(p, textEnd) && (*p == '"' || *p == '\'')) {
    const char quote = *p++;
    token->begin = p;
    if (!escapes) {
      const void* hit = std::memchr(p, quote, size_t(textEnd - p));
      p = hit ? static_cast<const char*>(hit) : textEnd;
      token->end = p;
      token->length = size_t(p - token->begin);
    } else {
      size_t length = 0;
      for (;;) {
        const char* stop = FindQuoteOrBackslash(p, textEnd, quote);
        length += size_t(stop - p);
        p = stop;
        if (p == textEnd || *p == quote) break;
        // A backslash: the next character is taken as it is.
        token->unescape = true;
        if (++p == textEnd) break;
        ++p;
        ++length;
      }
      token->end = p;
      token->length = length;
    }
    if (Inside<kTerminated>(p, textEnd) && *p == quote) ++p;
  } else {
    token->begin = p;
    // Every delimiter set stops at a NUL.
    while (Inside<kTerminated>(p, textEnd) && !delimiters.stop[static_cast<unsigned char>(*p)]) ++p;
    token->end = p;
    token->length = size_t(p - token->begin);
  }
  while (Inside<kTerminated>(p, textEnd) && (*p == ' ' || *p == '\t')) ++p;
  return p;
}

// What comes next inside a start tag, after its name.
enum class StartTagItem {
  Open,       // '>' at p: the start tag ends, children follow
  Empty,      // "/>" at p: the tag ends without children
  TextEnded,  // the text ends inside the tag (or inside a quoted value of it)
  Attribute,  // an attribute: its name and value tokens
  Stray       // a '/' not followed by '>' that no attribute reading takes
};

// The one reading of a start tag's insides, the reader's and Xml_TagEnd's:
// at *at (after the tag's name, or after an attribute) finds what comes
// next. For an attribute the name and value tokens are scanned and *at
// moves past them: newlines before the name are skipped (a '>' or "/>"
// after them is read as an attribute with an empty name, as is a blank),
// then the name (delimiters " \t\n/>=", blanks after it skipped), newlines,
// and after a '=' (and the blanks and newlines after it) the value
// (delimiters " \t\n/>", quoted values read through with escapes).
template <bool kTerminated>
StartTagItem ScanStartTagItem(const char** at, const char* end, bool escapes, Token* name, Token* value) {
  const char* p = *at;
  if (!Inside<kTerminated>(p, end)) return StartTagItem::TextEnded;
  if (*p == '>') return StartTagItem::Open;
  if (*p == '/' && Inside<kTerminated>(p + 1, end) && p[1] == '>') return StartTagItem::Empty;
  while (Inside<kTerminated>(p, end) && *p == '\n') ++p;
  const char* const start = p;
  p = ScanToken<kTerminated>(p, end, kAttributeNameDelimiters, escapes, name);
  while (Inside<kTerminated>(p, end) && *p == '\n') ++p;
  *value = Token{p, p, false, 0};
  if (Inside<kTerminated>(p, end) && *p == '=') {
    ++p;
    while (Inside<kTerminated>(p, end) && (*p == ' ' || *p == '\t' || *p == '\n')) ++p;
    p = ScanToken<kTerminated>(p, end, kValueDelimiters, escapes, value);
  }
  // A '/' that nothing took: every further reading here would give the
  // same attribute with an empty name and value (its tokens are given, and
  // *at stays).
  if (p == start && Inside<kTerminated>(start, end) && *start == '/' &&
      !(Inside<kTerminated>(start + 1, end) && start[1] == '>')) {
    return StartTagItem::Stray;
  }
  *at = p;
  return StartTagItem::Attribute;
}

// Copies at most limit characters of the token into out; returns how many.
size_t CopyToken(const Token& token, char* out, size_t limit) {
  size_t n = token.length < limit ? token.length : limit;
  if (!token.unescape) {
    if (n) std::memcpy(out, token.begin, n);
    return n;
  }
  const char* p = token.begin;
  for (size_t i = 0; i < n; ++i) {
    if (*p == '\\') ++p;  // inside the token a backslash is always followed by its character
    out[i] = *p++;
  }
  return n;
}

// ---------------------------------------------------------------------------
// Reader. Everything it needs lives here, in the frame of one Xml_Parse
// call.

// An attribute read but not yet in its tag's tree, and its place in the
// start tag.
struct PendingAttribute {
  XML_ATTRIBUTE* attribute;
  size_t order;
};

// The names of the latest start tag whose attributes all had names the
// arena stores, in the order read, and the order that sorts them. Start
// tags of one kind come with the same names in the same order, so the next
// one finds each name here without a lookup and takes the order as it is.
struct TagShape {
  std::vector<const char*> names;   // the arena's copies
  std::vector<int32_t> lengths;
  std::vector<uint32_t> sorted;     // sorted position -> position read
};

struct Reader {
  XmlDocument* document;
  // The document's arena, pinned from the first tag to the end of the parse
  // so that tags deleted by the callback never release it in between.
  XmlArena* arena = nullptr;
  const char* end;  // the text's terminator
  char name[XML_NAME_MAX + 1];
  size_t nameLength;
  cstring<XML_TEXT_MAX + 1> text;  // the text content of the latest start tag
  // The attributes of the start tag being read. They enter the tag's tree
  // together when the start tag ends (see CommitAttributes).
  std::vector<PendingAttribute> pending;
  // Whether every pending attribute's name is the arena's copy.
  bool pendingShared = true;
  TagShape shape;
  std::vector<PendingAttribute> ordered;  // the pending ones in the shape's order
};

// Reads a name token (cut to XML_NAME_MAX) into reader->name.
const char* ReadName(Reader* reader, const char* p, const Delimiters& delimiters) {
  Token token;
  p = ScanToken<true>(p, reader->end, delimiters, reader->document->escapes != 0, &token);
  reader->nameLength = CopyToken(token, reader->name, XML_NAME_MAX);
  reader->name[reader->nameLength] = 0;
  return p;
}

bool SameBytes(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

// Puts one attribute, its name and value tokens as ScanStartTagItem found
// them, into the pending attributes. False when memory is short.
bool ReadAttribute(Reader* reader, const Token& nameToken, const Token& value) {
  reader->nameLength = CopyToken(nameToken, reader->name, XML_NAME_MAX);
  reader->name[reader->nameLength] = 0;
  if (value.length > size_t(INT32_MAX)) return false;  // no block can hold it
  XML_ATTRIBUTE* attribute;
  const size_t valueCapacity = size_t(BufferFor(int64_t(value.length)));
  const size_t bytes = RoundUp8(sizeof(ArenaAttribute) + valueCapacity);
  if (bytes <= kLargestArenaObject) {
    // The name read at this place in the latest start tag of this shape,
    // when it is the same, else the arena's copy found by its hash.
    const size_t index = reader->pending.size();
    const TagShape& shape = reader->shape;
    const char* name = nullptr;
    if (index < shape.names.size() && size_t(shape.lengths[index]) == reader->nameLength &&
        SameBytes(shape.names[index], reader->name, reader->nameLength)) {
      name = shape.names[index];
    } else {
      name = Arena_Intern(reader->arena, reader->name, reader->nameLength);
      if (!name) return false;
    }
    void* place = Arena_Place(reader->arena, bytes);
    if (!place) return false;
    attribute = new (place) ArenaAttribute;
    attribute->key.attach(const_cast<char*>(name), int(reader->nameLength));
    attribute->value.attachBuffer(static_cast<char*>(place) + sizeof(ArenaAttribute),
                                  int(valueCapacity), int(value.length));
  } else {
    attribute = XML_ATTRIBUTE::Allocate(int(reader->nameLength), int(value.length));
    if (!attribute) return false;
    if (reader->nameLength) std::memcpy(attribute->key.data, reader->name, reader->nameLength);
    reader->pendingShared = false;
  }
  CopyToken(value, attribute->value.data, value.length);
  try {
    reader->pending.push_back({attribute, reader->pending.size()});
  } catch (const std::bad_alloc&) {
    delete attribute;
    return false;
  }
  return true;
}

// string::compare of two names: byte-wise, unsigned, a prefix first. Names
// the arena stores once compare equal by their address. Names are short and
// mostly differ early, so the bytes are compared here, not in a call.
int CompareNames(const string& a, const string& b) {
  if (a.data == b.data) return 0;
  const size_t la = size_t(a.length);
  const size_t lb = size_t(b.length);
  const size_t n = la < lb ? la : lb;
  for (size_t i = 0; i < n; ++i) {
    const uint8_t ca = uint8_t(a.data[i]);
    const uint8_t cb = uint8_t(b.data[i]);
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  return la < lb ? -1 : (la > lb ? 1 : 0);
}

// Links the sorted attributes items[0..n) as a size-balanced subtree below
// parent and returns its root.
XML_ATTRIBUTE* LinkTree(PendingAttribute* items, size_t n, XML_ATTRIBUTE* parent) {
  if (n == 0) return nullptr;
  const size_t middle = n / 2;
  XML_ATTRIBUTE* node = items[middle].attribute;
  node->parent = parent;
  node->left = LinkTree(items, middle, node);
  node->right = LinkTree(items + middle + 1, n - middle - 1, node);
  node->leftCount = int32_t(middle);
  node->rightCount = int32_t(n - middle - 1);
  return node;
}

// Puts the pending attributes into the tag (which has none yet). The result
// is what inserting them one by one without duplicates gives: the list in
// ascending name order, a size-balanced tree, and at the first name that
// repeats an earlier one the duplicate error, with only the attributes read
// before it kept. Inserting one by one rebalances the whole tree each time,
// which costs time quadratic in the attributes of a tag; this costs
// n log n. Result false for a duplicate.
// True when the start tag's attributes have exactly the names of the
// latest shape, in the same order (then they are unique and the shape's
// order sorts them).
bool MatchesShape(const Reader* reader) {
  const std::vector<PendingAttribute>& items = reader->pending;
  const TagShape& shape = reader->shape;
  if (items.size() != shape.names.size()) return false;
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i].attribute->key.data != shape.names[i]) return false;
  }
  return true;
}

// Room for n items; false when memory is short.
bool Reserve(std::vector<PendingAttribute>* items, size_t n) {
  try {
    items->reserve(n);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// Remembers the pending attributes (sorted, unique, every name the arena's
// copy) as the latest shape; a shape that cannot be had is forgotten.
void RememberShape(Reader* reader) {
  const std::vector<PendingAttribute>& items = reader->pending;
  TagShape& shape = reader->shape;
  try {
    shape.names.assign(items.size(), nullptr);
    shape.lengths.assign(items.size(), 0);
    shape.sorted.resize(items.size());
  } catch (const std::bad_alloc&) {
    shape.names.clear();
    shape.lengths.clear();
    shape.sorted.clear();
    return;
  }
  for (size_t k = 0; k < items.size(); ++k) {
    const size_t read = items[k].order;
    shape.names[read] = items[k].attribute->key.data;
    shape.lengths[read] = items[k].attribute->key.length;
    shape.sorted[k] = uint32_t(read);
  }
}

bool CommitAttributes(Reader* reader, XML_TAG* tag) {
  std::vector<PendingAttribute>& items = reader->pending;
  const bool shared = reader->pendingShared;
  reader->pendingShared = true;
  if (items.empty()) return true;
  std::vector<PendingAttribute>& ordered = reader->ordered;
  if (shared && MatchesShape(reader) && Reserve(&ordered, items.size())) {
    // The names and the order of the latest tag of this shape.
    ordered.clear();
    for (uint32_t read : reader->shape.sorted) ordered.push_back(items[read]);
    for (const PendingAttribute& item : ordered) tag->attributes.append(item.attribute);
    tag->attributes.root = LinkTree(ordered.data(), ordered.size(), nullptr);
    items.clear();
    return true;
  }
  std::sort(items.begin(), items.end(), [](const PendingAttribute& a, const PendingAttribute& b) {
    int c = CompareNames(a.attribute->key, b.attribute->key);
    return c != 0 ? c < 0 : a.order < b.order;
  });
  size_t firstDuplicate = SIZE_MAX;
  for (size_t i = 1; i < items.size(); ++i) {
    if (CompareNames(items[i].attribute->key, items[i - 1].attribute->key) == 0) {
      firstDuplicate = std::min(firstDuplicate, items[i].order);
    }
  }
  if (firstDuplicate != SIZE_MAX) {
    size_t kept = 0;
    for (const PendingAttribute& item : items) {
      if (item.order < firstDuplicate) {
        items[kept++] = item;
      } else {
        delete item.attribute;
      }
    }
    items.resize(kept);
  }
  if (shared && firstDuplicate == SIZE_MAX) RememberShape(reader);
  for (const PendingAttribute& item : items) tag->attributes.append(item.attribute);
  tag->attributes.root = LinkTree(items.data(), items.size(), nullptr);
  items.clear();
  return firstDuplicate == SIZE_MAX;
}

// Reads the text content after a start tag's '>' into reader->text.
const char* ReadText(Reader* reader, const char* p) {
  Token token;
  p = ScanToken<true>(p, reader->end, kTextDelimiters, reader->document->escapes != 0, &token);
  char buffer[XML_TEXT_MAX + 1];
  size_t n = CopyToken(token, buffer, XML_TEXT_MAX);
  reader->text.setN(buffer, int(n));
  // A NUL cannot occur inside a token, so setN keeps all n characters.
  return p;
}

int ParseError(const char* message) { return Error_Set("%s", message); }

int DuplicateError() { return ParseError(XML_PARSE_ERROR_DUPLICATE_ATTRIBUTE); }

// ---------------------------------------------------------------------------
// Writer.

bool IsDelimiter(const Delimiters& delimiters, char c) {
  return delimiters.stop[static_cast<unsigned char>(c)];
}

// Appends a name so that it reads back as the same name: bare when that is
// possible, else quoted with the reader's escapes.
void WriteName(std::string& out, const string& name, const Delimiters& delimiters) {
  const char* text = name.c_str();
  const int n = name.data ? name.length : 0;
  bool bare = n == 0 || (text[0] != '"' && text[0] != '\'');
  for (int i = 0; bare && i < n; ++i) bare = !IsDelimiter(delimiters, text[i]);
  if (bare) {
    out.append(text, size_t(n));
    return;
  }
  out += '"';
  for (int i = 0; i < n; ++i) {
    if (text[i] == '"' || text[i] == '\\') out += '\\';
    out += text[i];
  }
  out += '"';
}

void WriteValue(std::string& out, const string& value) {
  const char* text = value.c_str();
  const int n = value.data ? value.length : 0;
  out += '"';
  int run = 0;  // start of the characters not yet appended
  for (int i = 0; i < n; ++i) {
    if (text[i] == '"' || text[i] == '\\') {
      out.append(text + run, size_t(i - run));
      out += '\\';
      run = i;
    }
  }
  out.append(text + run, size_t(n - run));
  out += '"';
}

void WriteStartTag(std::string& out, const XML_TAG* tag) {
  out += '<';
  WriteName(out, *tag, kTagNameDelimiters);
  for (const XML_ATTRIBUTE* a = tag->attributes.first; a; a = a->next) {
    out += ' ';
    WriteName(out, a->key, kAttributeNameDelimiters);
    out += '=';
    WriteValue(out, a->value);
  }
  out += tag->firstChild() ? ">\n" : "/>\n";
}

void WriteEndTag(std::string& out, const XML_TAG* tag) {
  out += "</";
  WriteName(out, *tag, kTagNameDelimiters);
  out += ">\n";
}

}  // namespace

// ===========================================================================
// Records

XML_ATTRIBUTE* XML_ATTRIBUTE::Allocate(int nameLength, int valueLength) {
  if (nameLength < 0 || valueLength < 0) return nullptr;
  const int64_t nameCapacity = BufferFor(nameLength);
  const int64_t valueCapacity = BufferFor(valueLength);
  const int64_t size = int64_t(sizeof(XML_ATTRIBUTE)) + nameCapacity + valueCapacity;
  if (size > INT32_MAX) return nullptr;
  void* block = Mem_AllocUntagged(int32_t(size));
  if (!block) return nullptr;
  XML_ATTRIBUTE* attribute = new (block) XML_ATTRIBUTE();
  char* names = static_cast<char*>(block) + sizeof(XML_ATTRIBUTE);
  attribute->key.attachBuffer(names, int(nameCapacity), nameLength);
  attribute->value.attachBuffer(names + nameCapacity, int(valueCapacity), valueLength);
  return attribute;
}

XML_TAG* XML_TAG::parent() const {
  const XML_TAG_LIST* owner = element<XML_TAG_LIST, XML_TAG>::owner;
  return owner ? owner->ownerTag : nullptr;
}

XML_TAG::~XML_TAG() {
  // The subtree goes leaf by leaf, walking down and back up through the
  // parent links, so its depth never reaches the machine stack.
  XML_TAG* node = this;
  for (;;) {
    if (XML_TAG* child = node->firstChild()) {
      node = child;
      continue;
    }
    if (node == this) break;
    XML_TAG* up = node->parent();
    delete node;  // a leaf: its own destructor finds no children
    node = up;
  }

  // The attributes leave the list and the tree all at once, so each
  // deletion finds nothing to unlink or rebalance (one pass over them).
  XML_ATTRIBUTE* a = attributes.first;
  attributes.first = attributes.last = nullptr;
  attributes.count = 0;
  attributes.root = nullptr;
  while (a) {
    XML_ATTRIBUTE* following = a->next;
    a->owner = nullptr;
    a->previous = a->next = nullptr;
    a->parent = a->left = a->right = nullptr;
    a->leftCount = a->rightCount = 0;
    delete a;
    a = following;
  }

  element<XML_TAG_LIST, XML_TAG>::unlink();
  text = nullptr;
  document = nullptr;
}

XmlDocument::~XmlDocument() {
  Xml_Clear(this);
  // Tags moved out of the document keep the arena until they go.
  if (XmlArena* storage = arena) {
    arena = nullptr;
    storage->document = nullptr;
    Arena_ReleaseIfUnused(storage);
  }
}

XML_TAG* Xml_NextTag(const XML_TAG* tag, const XML_TAG* root) {
  if (!tag) return nullptr;
  if (XML_TAG* child = tag->firstChild()) return child;
  while (tag && tag != root && !tag->nextSibling()) tag = tag->parent();
  return tag && tag != root ? tag->nextSibling() : nullptr;
}

void Xml_Clear(XmlDocument* document) {
  if (!document) return;
  // The whole tree goes: its chunks wait in the pool for the next parse.
  // The last tag may release the arena, which its document then forgets.
  if (document->arena) document->arena->clearing++;
  while (XML_TAG* tag = document->tags.first) delete tag;
  if (document->arena) document->arena->clearing--;
}

XML_TAG* Xml_AddTagN(XmlDocument* document, const char* name, int length, XML_TAG* parent) {
  if (!name || length <= 0) return nullptr;
  if (!document && parent) document = parent->document;
  if (!document && !parent) return nullptr;
  if (length > XML_NAME_MAX) length = XML_NAME_MAX;
  const int capacity = int(BufferFor(length));
  void* block = Mem_AllocUntagged(int32_t(sizeof(XML_TAG) + size_t(capacity)));
  if (!block) return nullptr;
  XML_TAG* tag = new (block) XML_TAG();
  char* characters = static_cast<char*>(block) + sizeof(XML_TAG);
  std::memcpy(characters, name, size_t(length));
  tag->attachBuffer(characters, capacity, length);
  tag->XML_TAG_LIST::ownerTag = tag;
  tag->document = document;
  XML_TAG_LIST* siblings = parent ? static_cast<XML_TAG_LIST*>(parent) : &document->tags;
  siblings->append(tag);
  return tag;
}

XML_TAG* Xml_AddTag(XmlDocument* document, const char* name, XML_TAG* parent) {
  return Xml_AddTagN(document, name, String_Length(name), parent);
}

XML_TAG* Xml_AddTag(XmlDocument* document, const string* name, XML_TAG* parent) {
  if (!name || !name->data) return nullptr;
  return Xml_AddTagN(document, name->data, name->length, parent);
}

namespace {

// The name cut to XML_NAME_MAX, as a read-only view for lookups.
struct NameView {
  NameView(const char* name, int length) { view.attach(const_cast<char*>(name ? name : ""), length); }
  ~NameView() {
    view.data = nullptr;  // never let the view touch the caller's text
    view.capacity = view.length = 0;
  }
  string view;
};

// A copy of source (name and attributes, no children, no text) in a block of
// its own, appended to parent's children or the document's tags.
XML_TAG* CopyOne(const XML_TAG* source, XmlDocument* document, XML_TAG* parent,
                 std::vector<PendingAttribute>* items) {
  XML_TAG* copy = Xml_AddTagN(document, source->c_str(), source->length, parent);
  if (!copy) return nullptr;
  items->clear();
  for (const XML_ATTRIBUTE* a = source->attributes.first; a; a = a->next) {
    XML_ATTRIBUTE* attribute = XML_ATTRIBUTE::Allocate(a->key.length, a->value.length);
    if (!attribute) return nullptr;
    std::memcpy(attribute->key.data, a->key.c_str(), size_t(a->key.length));
    std::memcpy(attribute->value.data, a->value.c_str(), size_t(a->value.length));
    // Appended at once, so the copy owns it whatever happens next.
    copy->attributes.append(attribute);
    items->push_back({attribute, items->size()});
  }
  // The source's names are unique and in order: link them as they stand.
  copy->attributes.root = LinkTree(items->data(), items->size(), nullptr);
  return copy;
}

}  // namespace

XML_ATTRIBUTE* Xml_SetAttribute(XML_TAG* tag, const char* name, const char* value) {
  if (!tag) return nullptr;
  int nameLength = String_Length(name);
  if (nameLength > XML_NAME_MAX) nameLength = XML_NAME_MAX;
  const int valueLength = String_Length(value);
  NameView key(name, nameLength);
  XML_ATTRIBUTE* existing = tag->attributes.find(key.view);
  if (existing && existing->value.data && valueLength < existing->value.capacity) {
    existing->value.setN(value ? value : "", valueLength);
    return existing;
  }
  XML_ATTRIBUTE* attribute = XML_ATTRIBUTE::Allocate(nameLength, valueLength);
  if (!attribute) return nullptr;
  if (nameLength) std::memcpy(attribute->key.data, name, size_t(nameLength));
  if (valueLength) std::memcpy(attribute->value.data, value, size_t(valueLength));
  delete existing;
  attribute->insert(&tag->attributes, false);  // the name is free now
  return attribute;
}

int Xml_MoveTag(XML_TAG* tag, XmlDocument* document, XML_TAG* parent) {
  if (!tag) return 0;
  if (!document && parent) document = parent->document;
  if (!document && !parent) return 0;
  for (const XML_TAG* above = parent; above; above = above->parent()) {
    if (above == tag) return 0;
  }
  XML_TAG_LIST* siblings = parent ? static_cast<XML_TAG_LIST*>(parent) : &document->tags;
  siblings->append(tag);
  // The subtree's tags now belong to the document.
  for (XML_TAG* node = tag; node; node = Xml_NextTag(node, tag)) node->document = document;
  return 1;
}

XML_TAG* Xml_CopyTag(const XML_TAG* tag, XmlDocument* document, XML_TAG* parent) {
  if (!tag) return nullptr;
  if (!document && parent) document = parent->document;
  if (!document && !parent) return nullptr;
  // The copy is built apart, so a tag copied into its own subtree never
  // meets its copy, and a copy cut short by a lack of memory goes whole.
  XmlDocument scratch;
  std::vector<PendingAttribute> items;
  try {
    const XML_TAG* source = tag;
    XML_TAG* copy = CopyOne(source, &scratch, nullptr, &items);
    if (!copy) return nullptr;
    XML_TAG* root = copy;
    for (;;) {
      if (const XML_TAG* child = source->firstChild()) {
        source = child;
        copy = CopyOne(source, &scratch, copy, &items);
        if (!copy) return nullptr;
        continue;
      }
      while (source != tag && !source->nextSibling()) {
        source = source->parent();
        copy = copy->parent();
      }
      if (source == tag) break;
      source = source->nextSibling();
      copy = CopyOne(source, &scratch, copy->parent(), &items);
      if (!copy) return nullptr;
    }
    Xml_MoveTag(root, document, parent);
    return root;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void Xml_ReleaseCachedMemory() {
  ChunkPool& pool = Pool();
  void* chunks;
  {
    std::lock_guard<std::mutex> guard(pool.lock);
    chunks = pool.first;
    pool.first = nullptr;
    pool.count = 0;
  }
  while (void* chunk = chunks) {
    chunks = *static_cast<void**>(chunk);
    Mem_FreeRaw(chunk);
  }
}

void Xml_SetEscapes(XmlDocument* document, int flag) {
  if (document) document->escapes = flag ? 1 : 0;
}

// ===========================================================================
// Reading

namespace {

// The document's arena for the reader, pinned until the parse ends; false
// when memory is short.
bool PinArena(Reader* reader) {
  if (reader->arena) return true;
  reader->arena = Arena_For(reader->document);
  if (!reader->arena) return false;
  reader->arena->pins++;
  return true;
}

int ParseText(Reader& reader, const char* text, XML_CALLBACK callback, void* user) {
  XmlDocument* document = reader.document;
  XML_TAG* current = nullptr;
  const char* p = text;

  for (;;) {
    // Characters outside tags are ignored.
    const void* open = std::memchr(p, '<', size_t(reader.end - p));
    if (!open) return 1;
    p = static_cast<const char*>(open) + 1;

    const bool endTag = *p == '/';
    if (endTag) ++p;
    p = ReadName(&reader, p, kTagNameDelimiters);
    if (reader.nameLength == 0) return ParseError(XML_PARSE_ERROR_INVALID_TAG);

    if (endTag) {
      if (!current || size_t(current->length) != reader.nameLength ||
          std::memcmp(current->data, reader.name, reader.nameLength) != 0) {
        return ParseError(XML_PARSE_ERROR_INVALID_TAG);
      }
      XML_TAG* closed = current;
      current = closed->parent();  // taken before the callback may delete the tag
      if (callback) callback(closed, user, XML_EVENT_CLOSE);
      const void* close = std::memchr(p, '>', size_t(reader.end - p));
      if (!close) document->endedInsideTag = 1;
      p = close ? static_cast<const char*>(close) + 1 : reader.end;
      continue;
    }

    if (!PinArena(&reader)) return 0;
    XML_TAG* tag = Arena_AddTag(reader.arena, document, reader.name, reader.nameLength, current);
    if (!tag) return 0;
    for (bool inTag = true; inTag;) {
      Token name;
      Token value;
      const StartTagItem item = ScanStartTagItem<true>(&p, reader.end, document->escapes != 0, &name, &value);
      switch (item) {
        case StartTagItem::Open:
          if (!CommitAttributes(&reader, tag)) return DuplicateError();
          p = ReadText(&reader, p + 1);
          tag->text = &reader.text;
          if (callback) callback(tag, user, XML_EVENT_OPEN);
          tag->text = &g_noText;  // the buffer is this call's and changes with the next text
          current = tag;
          inTag = false;
          break;
        case StartTagItem::Empty:
          if (!CommitAttributes(&reader, tag)) return DuplicateError();
          if (callback) callback(tag, user, XML_EVENT_EMPTY);
          p += 2;
          inTag = false;
          break;
        case StartTagItem::TextEnded:
          // The tag stays open and is never reported; the text has ended.
          document->endedInsideTag = 1;
          if (!CommitAttributes(&reader, tag)) return DuplicateError();
          inTag = false;
          break;
        case StartTagItem::Attribute:
        case StartTagItem::Stray:
          if (!ReadAttribute(&reader, name, value)) {
            // Memory is short: the attributes read so far stay with the tag.
            CommitAttributes(&reader, tag);
            return 0;
          }
          if (item == StartTagItem::Stray) {
            // The same attribute (an empty name and value) would be read
            // again here, and the second one is a duplicate.
            CommitAttributes(&reader, tag);
            return DuplicateError();
          }
          break;
      }
    }
  }
}

}  // namespace

namespace {
std::atomic<int64_t> g_parses{0};
std::atomic<int64_t> g_parsedBytes{0};
}  // namespace

const char* Xml_TagEnd(const char* from, const char* end) {
  if (!from || !end || from >= end) return nullptr;
  // The reader reads a text up to its first NUL.
  if (const void* nul = std::memchr(from, 0, size_t(end - from))) end = static_cast<const char*>(nul);
  const char* p = from;
  const bool endTag = p < end && *p == '/';
  if (endTag) ++p;
  Token name;
  p = ScanToken<false>(p, end, kTagNameDelimiters, true, &name);
  if (name.length == 0) return nullptr;  // the reader's "Invalid TAG"
  if (endTag) {
    const void* close = std::memchr(p, '>', size_t(end - p));
    return close ? static_cast<const char*>(close) + 1 : nullptr;
  }
  for (;;) {
    Token value;
    switch (ScanStartTagItem<false>(&p, end, true, &name, &value)) {
      case StartTagItem::Open:
        return p + 1;
      case StartTagItem::Empty:
        return p + 2;
      case StartTagItem::Attribute:
        break;
      case StartTagItem::TextEnded:
      case StartTagItem::Stray:
        return nullptr;
    }
  }
}

int64_t XmlTesting_ParseCount() { return g_parses.load(std::memory_order_relaxed); }
int64_t XmlTesting_ParsedBytes() { return g_parsedBytes.load(std::memory_order_relaxed); }

int Xml_Parse(XmlDocument* document, const char* text, XML_CALLBACK callback, void* user) {
  if (!document || !text) return 0;
  g_parses.fetch_add(1, std::memory_order_relaxed);
  document->escapes = 1;

  document->endedInsideTag = 0;

  Reader reader;
  reader.document = document;
  reader.end = text + std::strlen(text);
  g_parsedBytes.fetch_add(reader.end - text, std::memory_order_relaxed);
  reader.nameLength = 0;
  const int result = ParseText(reader, text, callback, user);
  // Attributes left pending by a failure belong to no tag.
  for (const PendingAttribute& item : reader.pending) delete item.attribute;
  if (XmlArena* arena = reader.arena) {
    arena->pins--;
    Arena_ReleaseIfUnused(arena);
  }
  return result;
}

// ===========================================================================
// Writing

int Xml_Write(XmlDocument* document, string* output) {
  if (!document || !output) return 0;
  // The whole text is made first and appended in one step: a growing string
  // then reallocates once instead of once per quantum.
  std::string out;
  const XML_TAG* node = document->tags.first;
  while (node) {
    WriteStartTag(out, node);
    if (const XML_TAG* child = node->firstChild()) {
      node = child;
      continue;
    }
    // Up through the finished ancestors to the next sibling.
    while (node) {
      if (const XML_TAG* sibling = node->nextSibling()) {
        node = sibling;
        break;
      }
      node = node->parent();
      if (node) WriteEndTag(out, node);
    }
  }
  size_t n = out.size();
  if (n > size_t(INT32_MAX) - 8) n = size_t(INT32_MAX) - 8;  // a string cannot hold more
  output->appendN(out.data(), int(n));
  return 1;
}

// ===========================================================================
// Test views

int32_t XmlTesting_ArenaChunks(const XmlDocument* document) {
  return document && document->arena ? document->arena->chunks : 0;
}

int32_t XmlTesting_PooledChunks() {
  ChunkPool& pool = Pool();
  std::lock_guard<std::mutex> guard(pool.lock);
  return int32_t(pool.count);
}

int32_t XmlTesting_ChildCount(const XML_TAG* tag) { return tag ? tag->XML_TAG_LIST::count : 0; }

bool XmlTesting_InArena(const XML_TAG* tag) { return tag && typeid(*tag) == typeid(ArenaTag); }

bool XmlTesting_InArena(const XML_ATTRIBUTE* attribute) {
  return attribute && typeid(*attribute) == typeid(ArenaAttribute);
}
