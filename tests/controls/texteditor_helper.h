// Shared pieces of the text editor tests: an editor over the fixed-metric
// atlas (line height 20, glyphs 10 wide, space 5, 'i' 4, widest 10), and
// short ways to set carets and read offsets.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "controls/texteditor.h"
#include "controls/texteditor_impl.h"
#include "graphics/text_fake_atlas.h"

inline TextPosition At(int64_t offset) {
  return offset <= 0 ? TextPosition{0, 0} : TextPosition{int32_t(offset - 1), 1};
}
inline TextSelection Sel(int64_t anchor, int64_t caret) { return {At(anchor), At(caret), 0.0f}; }
inline TextSelection Caret(int64_t offset) { return Sel(offset, offset); }

// (anchor, caret) offsets of every selection.
inline std::vector<std::pair<int64_t, int64_t>> Offsets(const sv::TextEditor& e) {
  std::vector<std::pair<int64_t, int64_t>> out;
  for (const TextSelection& s : e.selections()) out.push_back({s.anchor.offset(), s.caret.offset()});
  return out;
}

using Pairs = std::vector<std::pair<int64_t, int64_t>>;

class RecordingOwner : public sv::TextEditorOwner {
 public:
  int selectionCalls = 0;
  std::vector<sv::TextChange> changes;
  void textChanged(sv::TextEditor*, const std::vector<sv::TextChange>& c) override {
    changes.insert(changes.end(), c.begin(), c.end());
  }
  void selectionChanged(sv::TextEditor*) override { ++selectionCalls; }
};

inline sv::KeyEvent Key(int32_t type, uint8_t modifiers = 0, uint8_t character = 0) {
  sv::KeyEvent k;
  k.type = type;
  k.modifiers = modifiers;
  k.character = character;
  return k;
}
inline sv::KeyEvent Char(uint8_t c, uint8_t modifiers = 0) { return Key(sv::KeyEvent::Character, modifiers, c); }

inline sv::MouseEvent Mouse(float x, float y, int32_t clicks = 1, uint8_t modifiers = 0) {
  sv::MouseEvent m;
  m.x = x;
  m.y = y;
  m.clickCount = clicks;
  m.modifiers = modifiers;
  return m;
}
