// Texts of the runtime's records sized to what they hold. A project holds
// thousands of variables and scripts, and most of their texts (an
// expression, an OSC address, a signature) are a few characters long: a
// text up to Inline - 1 characters lives inside the record, a longer one
// (at most Limit - 1 characters, cut as a fixed string cuts) in a block
// sized to it and charged to the budget of the runtime the record belongs
// to. When the budget refuses the block the text keeps the room it has and
// is cut to it, as every string is when it cannot grow.
#pragma once

#include <cstdint>

#include "platform/strings.h"

class ControllerRuntime;

class RecordTextBase : public string {
 public:
  // The runtime that pays for a block (null: a plain block, for a record
  // outside every runtime, such as an editor's working copy).
  ControllerRuntime* runtime = nullptr;

  bool canGrow() const override { return true; }

 protected:
  RecordTextBase() = default;
  // Moves the text to the record's own bytes when need fits them, else to a
  // block of exactly need bytes (newLength + 1 rounded up to a multiple of
  // 4, at most limit).
  void reserveIn(char* inlineBytes, int inlineSize, int limit, int newLength, bool keep);
  // Gives a block back (the text is left empty in the record's own bytes).
  void releaseIn(char* inlineBytes, int inlineSize);
};

template <int Limit, int Inline>
class RecordText : public RecordTextBase {
  static_assert(Inline >= 4 && Inline % 4 == 0, "the record's own bytes hold whole words");
  static_assert(Limit % 4 == 0 && Limit > Inline, "a longer text goes to a block");

 public:
  RecordText() { initFixed(inline_, Inline); }
  ~RecordText() override { releaseIn(inline_, Inline); }
  RecordText(const RecordText&) = delete;
  RecordText& operator=(const RecordText&) = delete;

  void compact() override { reserveIn(inline_, Inline, Limit, length, true); }
  void reserve(int newLength, bool keep) override { reserveIn(inline_, Inline, Limit, newLength, keep); }

 private:
  alignas(4) char inline_[Inline];
};
