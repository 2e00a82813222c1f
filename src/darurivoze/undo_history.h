// The undo history: the project's recorded actions, each a label, a DO
// text and an UNDO text kept in one memory block. It applies nothing; the
// callers apply the texts it hands out.
//
// Modification is tracked by state serials: every recorded entry names the
// state of the project after it, and the history remembers the serial of
// the state that was last saved, opened or created. The project is
// modified exactly when the state reached by undo and redo is another one,
// whatever the count of steps (a save, an undo and a new action never look
// unmodified). changeCount is still kept for the plug-in.
#pragma once

#include <cstdint>

#include "platform/strings.h"

struct UndoEntry {
  // Links {owning list, previous, next}.
  struct UndoList* owner = nullptr;
  UndoEntry* previous = nullptr;
  UndoEntry* next = nullptr;
  mstring label;
  mstring doText;
  mstring undoText;
  uint64_t serial = 0;  // the state after this entry
};

struct UndoList {
  int32_t count = 0;
  UndoEntry* first = nullptr;
  UndoEntry* last = nullptr;
};

// Bytes of one text area in an entry: (length + 4) rounded down to 4.
constexpr int32_t UndoEntry_AreaSize(int32_t length) { return (length + 4) & ~3; }

class UndoHistory {
 public:
  UndoHistory();
  ~UndoHistory();
  UndoHistory(const UndoHistory&) = delete;
  UndoHistory& operator=(const UndoHistory&) = delete;

  // Makes the pending entry; 0 with the last-error text when it cannot be
  // had (no memory, a label or texts too long).
  int32_t push(const char* label, const string* doText, const string* undoText);
  int32_t commit();
  void discardPending();
  UndoEntry* undoTop() const { return undoList.last; }
  UndoEntry* redoTop() const { return redoList.first; }
  int32_t undo(string* out);
  int32_t redo(string* out);
  bool isModified() const;
  void markSaved();
  // Makes the current state differ from the saved one (a project that
  // arrived from elsewhere and was never saved).
  void markModified();
  int32_t clear(int32_t value);
  void setLimit(int32_t value);
  int32_t mergeLast(int32_t n);

  // The serial of the current state.
  uint64_t currentSerial() const;

  int32_t limit = 1;
  UndoEntry* pending = nullptr;
  UndoList undoList;
  UndoList redoList;
  int32_t changeCount = 0;
  int32_t savedCount = 0;

 private:
  void trim();
  void freeList(UndoList* list);
  uint64_t nextSerial_ = 1;
  uint64_t baseSerial_ = 0;   // the state below the oldest undo entry
  uint64_t savedSerial_ = 0;  // the state last saved, opened or created
};

