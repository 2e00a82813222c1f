// The code editor's line commands: indent, unindent and comment toggling of
// every line a selection touches, each one undo step.
#include <algorithm>

#include "controls/codeeditor.h"

namespace {

uint32_t LineStartOf(const std::string& text, uint32_t offset) {
  if (offset == 0) return 0;
  const size_t found = text.rfind('\n', size_t(offset) - 1);
  return found == std::string::npos ? 0 : uint32_t(found + 1);
}

// Runs edit(p, shift) for each affected line start p, between a begin and
// an end of an undo group, then reports the change.
template <class Edit>
void RunLineCommand(CODEEDITORWINDOW* window, const std::string& copy, const std::vector<uint32_t>& lines, Edit edit) {
  if (lines.empty()) return;
  sv::UndoManager* undo = window->editor->undoManager();
  if (undo) undo->beginGroup();
  int64_t shift = 0;
  for (uint32_t p : lines) edit(copy, p, shift);
  if (undo) undo->endGroup();
  window->changed();
}

bool Replace(CODEEDITORWINDOW* window, int64_t at, uint32_t count, const char* text) {
  if (at < 0 || at > int64_t(UINT32_MAX)) return false;
  return window->editor->replace(uint32_t(at), count, text);
}

}  // namespace

std::vector<uint32_t> TextEditor_SelectionSpans(const std::string& text, const std::vector<TextSelection>& selections) {
  std::vector<uint32_t> starts;
  const int64_t size = int64_t(text.size());
  for (const TextSelection& s : selections) {
    const int64_t start = std::clamp<int64_t>(s.start().offset(), 0, size);
    const int64_t end = std::clamp<int64_t>(s.end().offset(), 0, size);
    const uint32_t first = LineStartOf(text, uint32_t(start));
    const uint32_t last = LineStartOf(text, uint32_t(end > start ? end - 1 : start));
    uint32_t p = first;
    starts.push_back(p);
    while (p < last) {
      const size_t lf = text.find('\n', p);
      if (lf == std::string::npos || lf + 1 > last) break;
      p = uint32_t(lf + 1);
      starts.push_back(p);
    }
  }
  std::sort(starts.begin(), starts.end());
  starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
  return starts;
}

void CODEEDITORWINDOW::indentLines() {
  const std::string copy = editor->text();
  RunLineCommand(this, copy, TextEditor_SelectionSpans(copy, editor->selections()),
                 [this](const std::string&, uint32_t p, int64_t& shift) {
                   if (Replace(this, p + shift, 0, "\t")) shift += 1;
                 });
}

void CODEEDITORWINDOW::unindentLines() {
  const std::string copy = editor->text();
  RunLineCommand(this, copy, TextEditor_SelectionSpans(copy, editor->selections()),
                 [this](const std::string& text, uint32_t p, int64_t& shift) {
                   uint32_t n = 0;
                   if (p < text.size() && text[p] == '\t') {
                     n = 1;
                   } else {
                     while (n < 4 && p + n < text.size() && text[p + n] == ' ') ++n;
                   }
                   if (n == 0) return;
                   if (Replace(this, p + shift, n, "")) shift -= n;
                 });
}

void CODEEDITORWINDOW::toggleComment() {
  const std::string copy = editor->text();
  const std::vector<uint32_t> lines = TextEditor_SelectionSpans(copy, editor->selections());
  bool all = !lines.empty();
  for (uint32_t p : lines) {
    if (copy.size() - p < 2 || copy[p] != '/' || copy[p + 1] != '/') {
      all = false;
      break;
    }
  }
  RunLineCommand(this, copy, lines, [this, all](const std::string&, uint32_t p, int64_t& shift) {
    if (all) {
      if (Replace(this, p + shift, 2, "")) shift -= 2;
    } else {
      if (Replace(this, p + shift, 0, "//")) shift += 2;
    }
  });
}
