// The text editor's per-character style store: one record {style, set} per
// byte, kept as runs of equal records so that unstyled text costs nothing
// and a style over a huge range costs one run. A record without a style of
// its own answers the default style. Its length is not tied to the text's;
// records past its end are unset.
#pragma once

#include <cstdint>
#include <vector>

#include "graphics/text_layout.h"

namespace sv {

struct StyleRun {
  uint64_t length = 0;
  TextStyle style;
  bool set = false;
};

class StyleBuffer {
 public:
  uint64_t length() const { return length_; }
  // Appends unset records until the length is n.
  void ensureSize(uint64_t n);
  // Removes min(count, records after pos) records at pos.
  void erase(uint64_t pos, uint64_t count);
  // Inserts count copies of the record before pos (unset at 0). Past the
  // end nothing is needed: records there are unset already.
  void insert(uint64_t pos, uint64_t count);
  // The records [pos, pos + count) as runs; those past the end are unset.
  // The store does not grow.
  std::vector<StyleRun> copyRange(uint64_t pos, uint64_t count) const;
  // Puts the runs back at pos (the reverse of copyRange and erase).
  void insertRuns(uint64_t pos, const std::vector<StyleRun>& runs);
  void clearRange(uint64_t first, uint64_t end);
  void setRange(const TextStyle& style, uint64_t first, uint64_t end);
  void clearAll();
  // Record i; unset past the end.
  StyleSpan at(uint64_t i) const;
  bool anySet() const;
  const std::vector<StyleRun>& runs() const { return runs_; }

 private:
  std::vector<StyleRun> runs_;
  uint64_t length_ = 0;

  // Splits the run holding pos so that a run starts there; answers its
  // index (the run count when pos is the length). pos <= length.
  size_t split(uint64_t pos);
  // Joins equal neighbours and drops empty runs.
  void normalize();
};

bool TextStyle_Equal(const TextStyle& a, const TextStyle& b);

}  // namespace sv
