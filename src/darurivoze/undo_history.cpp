// The undo history.
#include "darurivoze/undo_history.h"
#include "darurivoze/editor_testing.h"

#include <climits>
#include <cstring>
#include <new>

#include "platform/error.h"
#include "platform/memory.h"

namespace {

constexpr size_t kHeader = (sizeof(UndoEntry) + 7) & ~size_t(7);

void Link(UndoList* list, UndoEntry* e, bool atFront) {
  e->owner = list;
  if (atFront) {
    e->previous = nullptr;
    e->next = list->first;
    if (list->first) list->first->previous = e;
    else list->last = e;
    list->first = e;
  } else {
    e->next = nullptr;
    e->previous = list->last;
    if (list->last) list->last->next = e;
    else list->first = e;
    list->last = e;
  }
  ++list->count;
}

void Unlink(UndoEntry* e) {
  UndoList* list = e->owner;
  if (!list) return;
  if (e->previous) e->previous->next = e->next;
  else list->first = e->next;
  if (e->next) e->next->previous = e->previous;
  else list->last = e->previous;
  --list->count;
  e->owner = nullptr;
  e->previous = e->next = nullptr;
}

// One block: the header, then the DO area, the UNDO area and the label area.
UndoEntry* MakeEntry(const char* label, int32_t labelLength, const char* const* doParts, const int32_t* doLengths,
                     int32_t doCount, const char* const* undoParts, const int32_t* undoLengths, int32_t undoCount) {
  int64_t doLength = 0, undoLength = 0;
  for (int32_t i = 0; i < doCount; ++i) doLength += doLengths[i];
  for (int32_t i = 0; i < undoCount; ++i) undoLength += undoLengths[i];
  if (doLength > INT32_MAX - 8 || undoLength > INT32_MAX - 8 || labelLength < 0) {
    Error_Set("The action is too large to be recorded");
    return nullptr;
  }
  const int32_t doArea = UndoEntry_AreaSize(int32_t(doLength));
  const int32_t undoArea = UndoEntry_AreaSize(int32_t(undoLength));
  const int32_t labelArea = UndoEntry_AreaSize(labelLength);
  const size_t total = kHeader + size_t(doArea) + size_t(undoArea) + size_t(labelArea);
  if (total > size_t(INT32_MAX)) {
    Error_Set("The action is too large to be recorded");
    return nullptr;
  }
  void* block = Mem_AllocUntagged(int32_t(total));
  if (!block) {
    Error_Set("Out of memory: the action could not be recorded");
    return nullptr;
  }
  UndoEntry* e = new (block) UndoEntry();
  char* area = static_cast<char*>(block) + kHeader;
  char* d = area;
  for (int32_t i = 0; i < doCount; ++i) {
    std::memcpy(d, doParts[i], size_t(doLengths[i]));
    d += doLengths[i];
  }
  *d = 0;
  char* u = area + doArea;
  char* uw = u;
  for (int32_t i = 0; i < undoCount; ++i) {
    std::memcpy(uw, undoParts[i], size_t(undoLengths[i]));
    uw += undoLengths[i];
  }
  *uw = 0;
  char* l = u + undoArea;
  std::memcpy(l, label, size_t(labelLength));
  l[labelLength] = 0;
  e->doText.attachBuffer(area, doArea, int(doLength));
  e->undoText.attachBuffer(u, undoArea, int(undoLength));
  e->label.attachBuffer(l, labelArea, labelLength);
  return e;
}

void FreeEntry(UndoEntry* e) {
  if (!e) return;
  Unlink(e);
  e->~UndoEntry();
  Mem_FreeUntagged(e);
}

}  // namespace

int64_t UndoEntry_BlockSize(int32_t labelLength, int32_t doLength, int32_t undoLength) {
  return int64_t(kHeader) + UndoEntry_AreaSize(doLength) + UndoEntry_AreaSize(undoLength) +
         UndoEntry_AreaSize(labelLength);
}

UndoHistory::UndoHistory() { baseSerial_ = savedSerial_ = nextSerial_++; }

UndoHistory::~UndoHistory() {
  freeList(&undoList);
  freeList(&redoList);
  discardPending();
}

void UndoHistory::freeList(UndoList* list) {
  while (list->first) FreeEntry(list->first);
}

int32_t UndoHistory::push(const char* label, const string* doText, const string* undoText) {
  discardPending();
  if (!label) label = "";
  const char* dp = doText ? doText->c_str() : "";
  const char* up = undoText ? undoText->c_str() : "";
  const int32_t dl = doText ? doText->length : 0;
  const int32_t ul = undoText ? undoText->length : 0;
  const size_t ll = std::strlen(label);
  if (ll > size_t(INT32_MAX / 2)) return Error_Set("The action's label is too long to be recorded");
  pending = MakeEntry(label, int32_t(ll), &dp, &dl, 1, &up, &ul, 1);
  return pending ? 1 : 0;
}

void UndoHistory::trim() {
  while (undoList.count > 0 && undoList.count >= limit) {
    baseSerial_ = undoList.first->serial;
    FreeEntry(undoList.first);
  }
}

int32_t UndoHistory::commit() {
  if (!pending) return 0;
  freeList(&redoList);
  trim();
  UndoEntry* e = pending;
  pending = nullptr;
  e->serial = nextSerial_++;
  Link(&undoList, e, false);
  ++changeCount;
  return 1;
}

void UndoHistory::discardPending() {
  if (pending) {
    FreeEntry(pending);
    pending = nullptr;
  }
}

int32_t UndoHistory::undo(string* out) {
  UndoEntry* e = undoList.last;
  if (!e) return 0;
  if (out) out->setString(&e->undoText);
  discardPending();
  --changeCount;
  Unlink(e);
  Link(&redoList, e, true);
  return 1;
}

int32_t UndoHistory::redo(string* out) {
  UndoEntry* e = redoList.first;
  if (!e) return 0;
  if (out) out->setString(&e->doText);
  discardPending();
  ++changeCount;
  Unlink(e);
  Link(&undoList, e, false);
  return 1;
}

uint64_t UndoHistory::currentSerial() const { return undoList.last ? undoList.last->serial : baseSerial_; }

bool UndoHistory::isModified() const { return currentSerial() != savedSerial_; }

void UndoHistory::markSaved() {
  freeList(&redoList);
  savedCount = changeCount;
  savedSerial_ = currentSerial();
}

void UndoHistory::markModified() {
  // No state ever takes this serial.
  savedSerial_ = UINT64_MAX;
  savedCount = changeCount - 1;
}

int32_t UndoHistory::clear(int32_t value) {
  freeList(&redoList);
  freeList(&undoList);
  discardPending();
  changeCount = savedCount = value;
  baseSerial_ = savedSerial_ = nextSerial_++;
  return value;
}

void UndoHistory::setLimit(int32_t value) {
  limit = value < 0 ? 0 : value;
  trim();
}

int32_t UndoHistory::mergeLast(int32_t n) {
  if (n < 2 || !undoList.last) return 0;
  UndoEntry* oldest = undoList.last;
  for (int32_t i = 1; i < n; ++i) {
    oldest = oldest->previous;
    if (!oldest) return 0;
  }
  const char** doParts = new (std::nothrow) const char*[size_t(n)];
  const char** undoParts = new (std::nothrow) const char*[size_t(n)];
  int32_t* doLengths = new (std::nothrow) int32_t[size_t(n)];
  int32_t* undoLengths = new (std::nothrow) int32_t[size_t(n)];
  UndoEntry* merged = nullptr;
  if (doParts && undoParts && doLengths && undoLengths) {
    int32_t i = 0;
    for (UndoEntry* e = oldest; e; e = e->next, ++i) {
      doParts[i] = e->doText.c_str();
      doLengths[i] = e->doText.length;
      // UNDO texts newest first.
      undoParts[n - 1 - i] = e->undoText.c_str();
      undoLengths[n - 1 - i] = e->undoText.length;
    }
    merged = MakeEntry(oldest->label.c_str(), oldest->label.length, doParts, doLengths, n, undoParts, undoLengths, n);
  }
  delete[] doParts;
  delete[] undoParts;
  delete[] doLengths;
  delete[] undoLengths;
  if (!merged) return 0;
  // The merged entry leads to the state the newest merged one led to.
  merged->serial = undoList.last->serial;
  while (true) {
    UndoEntry* e = undoList.last;
    const bool done = e == oldest;
    FreeEntry(e);
    if (done) break;
  }
  Link(&undoList, merged, false);
  freeList(&redoList);
  return 1;
}
