// Runs of per-character style records.
#include "controls/style_buffer.h"

#include <algorithm>

namespace sv {

bool TextStyle_Equal(const TextStyle& a, const TextStyle& b) {
  return a.red == b.red && a.green == b.green && a.blue == b.blue && a.alpha == b.alpha && a.extra == b.extra;
}

namespace {

bool SameRecord(const StyleRun& a, const StyleRun& b) {
  if (a.set != b.set) return false;
  return !a.set || TextStyle_Equal(a.style, b.style);
}

StyleRun Unset(uint64_t length) {
  StyleRun run;
  run.length = length;
  return run;
}

}  // namespace

size_t StyleBuffer::split(uint64_t pos) {
  uint64_t start = 0;
  for (size_t i = 0; i < runs_.size(); ++i) {
    if (pos == start) return i;
    if (pos < start + runs_[i].length) {
      StyleRun tail = runs_[i];
      tail.length = start + runs_[i].length - pos;
      runs_[i].length = pos - start;
      runs_.insert(runs_.begin() + ptrdiff_t(i) + 1, tail);
      return i + 1;
    }
    start += runs_[i].length;
  }
  return runs_.size();
}

void StyleBuffer::normalize() {
  size_t out = 0;
  for (size_t k = 0; k < runs_.size(); ++k) {
    if (runs_[k].length == 0) continue;
    if (!runs_[k].set) runs_[k].style = TextStyle();
    if (out > 0 && SameRecord(runs_[out - 1], runs_[k])) runs_[out - 1].length += runs_[k].length;
    else runs_[out++] = runs_[k];
  }
  runs_.resize(out);
}

void StyleBuffer::ensureSize(uint64_t n) {
  if (length_ >= n) return;
  runs_.push_back(Unset(n - length_));
  length_ = n;
  normalize();
}

void StyleBuffer::erase(uint64_t pos, uint64_t count) {
  if (count == 0 || pos >= length_) return;
  uint64_t n = std::min(count, length_ - pos);
  size_t i = split(pos);
  size_t j = split(pos + n);
  runs_.erase(runs_.begin() + ptrdiff_t(i), runs_.begin() + ptrdiff_t(j));
  length_ -= n;
  normalize();
}

void StyleBuffer::insert(uint64_t pos, uint64_t count) {
  if (count == 0 || pos > length_) return;
  StyleRun run = Unset(count);
  if (pos > 0) {
    StyleSpan before = at(pos - 1);
    run.set = before.set;
    if (before.set) run.style = before.style;
  }
  if (pos == length_ && !run.set) {
    return;  // records past the end are unset already
  }
  size_t i = split(pos);
  runs_.insert(runs_.begin() + ptrdiff_t(i), run);
  length_ += count;
  normalize();
}

std::vector<StyleRun> StyleBuffer::copyRange(uint64_t pos, uint64_t count) const {
  std::vector<StyleRun> out;
  if (count == 0) return out;
  uint64_t end = pos + count;
  uint64_t start = 0;
  for (const StyleRun& r : runs_) {
    uint64_t rEnd = start + r.length;
    uint64_t a = std::max(start, pos), b = std::min(rEnd, end);
    if (a < b) {
      StyleRun piece = r;
      piece.length = b - a;
      if (!out.empty() && SameRecord(out.back(), piece)) out.back().length += piece.length;
      else out.push_back(piece);
    }
    start = rEnd;
    if (start >= end) break;
  }
  uint64_t covered = 0;
  for (const StyleRun& r : out) covered += r.length;
  if (covered < count) {
    if (!out.empty() && !out.back().set) out.back().length += count - covered;
    else out.push_back(Unset(count - covered));
  }
  return out;
}

void StyleBuffer::insertRuns(uint64_t pos, const std::vector<StyleRun>& runs) {
  bool anyStyled = false;
  uint64_t total = 0;
  for (const StyleRun& r : runs) {
    anyStyled = anyStyled || r.set;
    total += r.length;
  }
  if (total == 0) return;
  if (pos >= length_ && !anyStyled) return;  // unset past the end already
  ensureSize(pos);
  size_t i = split(pos);
  std::vector<StyleRun> copy;
  for (const StyleRun& r : runs) {
    if (r.length == 0) continue;
    StyleRun c = r.set ? r : Unset(r.length);
    copy.push_back(c);
  }
  runs_.insert(runs_.begin() + ptrdiff_t(i), copy.begin(), copy.end());
  length_ += total;
  normalize();
}

void StyleBuffer::clearRange(uint64_t first, uint64_t end) {
  if (first >= end) return;
  ensureSize(end);
  size_t i = split(first);
  size_t j = split(end);
  runs_.erase(runs_.begin() + ptrdiff_t(i), runs_.begin() + ptrdiff_t(j));
  runs_.insert(runs_.begin() + ptrdiff_t(i), Unset(end - first));
  normalize();
}

void StyleBuffer::setRange(const TextStyle& style, uint64_t first, uint64_t end) {
  if (first >= end) return;
  StyleRun run;
  run.length = end - first;
  run.style = style;
  run.set = true;
  // A range from inside the last run to the end (a highlighter walking
  // forward through the text) replaces the last run's tail in place.
  if (!runs_.empty() && end >= length_ && first <= length_ && first >= length_ - runs_.back().length) {
    StyleRun& last = runs_.back();
    last.length -= length_ - first;
    if (last.length == 0) runs_.pop_back();
    if (!runs_.empty() && SameRecord(runs_.back(), run)) {
      runs_.back().length += run.length;
    } else {
      runs_.push_back(run);
    }
    length_ = end;
    return;
  }
  ensureSize(end);
  size_t i = split(first);
  size_t j = split(end);
  runs_.erase(runs_.begin() + ptrdiff_t(i), runs_.begin() + ptrdiff_t(j));
  runs_.insert(runs_.begin() + ptrdiff_t(i), run);
  normalize();
}

void StyleBuffer::clearAll() {
  uint64_t n = length_;
  runs_.clear();
  length_ = 0;
  ensureSize(n);
}

StyleSpan StyleBuffer::at(uint64_t i) const {
  StyleSpan span;
  uint64_t start = 0;
  for (const StyleRun& r : runs_) {
    if (i < start + r.length) {
      span.set = r.set;
      if (r.set) span.style = r.style;
      return span;
    }
    start += r.length;
  }
  return span;
}

bool StyleBuffer::anySet() const {
  for (const StyleRun& r : runs_)
    if (r.set) return true;
  return false;
}

}  // namespace sv
