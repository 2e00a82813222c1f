// The DEVICE registry: named integer entries in one global keyed list.
#include "platform/lists.h"

#include <mutex>

#include "platform/permanent.h"

namespace {

// Built on first use and never destroyed, so statics of other files may
// register entries from their constructors and remove them from their
// destructors, in whatever order the process ends.
struct DeviceRegistry {
  std::mutex lock;
  DEVICE_LIST entries;
};

DeviceRegistry& Registry() {
  static PERMANENT<DeviceRegistry> registry;
  return *registry;
}

// The name as the registry stores it: cut to 31 characters.
struct DeviceKey {
  explicit DeviceKey(const char* name) : text(name) {}
  cstring<32> text;
};

}  // namespace

int32_t Device_Add(const char* name, int32_t value) {
  DeviceKey key(name);
  DeviceRegistry& registry = Registry();
  std::lock_guard<std::mutex> guard(registry.lock);
  if (registry.entries.find(key.text)) return 0;
  DEVICE* entry = new DEVICE(key.text.c_str(), value);
  if (!entry) return 0;
  int32_t inserted = entry->insert(&registry.entries, false);
  if (!inserted) delete entry;
  return inserted;
}

int32_t Device_GetValue(const char* name) {
  DeviceKey key(name);
  DeviceRegistry& registry = Registry();
  std::lock_guard<std::mutex> guard(registry.lock);
  DEVICE* entry = registry.entries.find(key.text);
  return entry ? entry->value : 0;
}

void Device_Remove(const char* name) {
  DeviceKey key(name);
  DeviceRegistry& registry = Registry();
  std::lock_guard<std::mutex> guard(registry.lock);
  // The destructor takes the entry out of the tree and the list; the block
  // goes back through the untagged allocator.
  delete registry.entries.find(key.text);
}

// ---------------------------------------------------------------------------
// Batches of keyed-collection changes: per thread, a depth and the
// collections waiting for the end of the outermost batch.

namespace {

struct BatchState {
  int32_t depth = 0;
  KeyedBatchEntry* pending = nullptr;
};

thread_local BatchState t_batch;

}  // namespace

void KeyedBatch_Begin() { t_batch.depth++; }

bool KeyedBatch_IsOpen() { return t_batch.depth > 0; }

void KeyedBatch_Enlist(KeyedBatchEntry* entry, void (*finish)(KeyedBatchEntry*)) {
  if (!entry || entry->batchPending_) return;
  entry->batchFinish_ = finish;
  entry->batchPrevious_ = nullptr;
  entry->batchNext_ = t_batch.pending;
  if (t_batch.pending) t_batch.pending->batchPrevious_ = entry;
  t_batch.pending = entry;
  entry->batchPending_ = true;
}

void KeyedBatch_Withdraw(KeyedBatchEntry* entry) {
  if (!entry || !entry->batchPending_) return;
  if (entry->batchPrevious_) {
    entry->batchPrevious_->batchNext_ = entry->batchNext_;
  } else {
    t_batch.pending = entry->batchNext_;
  }
  if (entry->batchNext_) entry->batchNext_->batchPrevious_ = entry->batchPrevious_;
  entry->batchPrevious_ = entry->batchNext_ = nullptr;
  entry->batchPending_ = false;
}

void KeyedBatch_End() {
  if (t_batch.depth <= 0) return;
  if (--t_batch.depth > 0) return;
  while (KeyedBatchEntry* entry = t_batch.pending) {
    void (*finish)(KeyedBatchEntry*) = entry->batchFinish_;
    KeyedBatch_Withdraw(entry);
    if (finish) finish(entry);
  }
}
