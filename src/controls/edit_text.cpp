// The EDIT buffer: byte classes, word and line boundaries, block commands
// and insertion.
#include <cstring>
#include <vector>

#include "controls/edit_internal.h"

bool EditText_IsWord(uint8_t b) {
  return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '_' || b == ',';
}

bool EditText_IsSpace(uint8_t b) { return b == ' ' || (b >= '\t' && b <= '\r'); }

namespace {

int32_t Clip(int32_t position, int32_t length) {
  if (position < 0) return 0;
  return position > length ? length : position;
}

uint8_t At(const char* text, int32_t i) { return static_cast<uint8_t>(text[i]); }

}  // namespace

int32_t EditText_WordStart(const char* text, int32_t length, int32_t position) {
  int32_t p = Clip(position, length);
  while (p > 0 && EditText_IsSpace(At(text, p - 1))) --p;
  if (p == 0) return 0;
  if (EditText_IsWord(At(text, p - 1))) {
    while (p > 0 && EditText_IsWord(At(text, p - 1))) --p;
  } else {
    while (p > 0 && !EditText_IsSpace(At(text, p - 1)) && !EditText_IsWord(At(text, p - 1))) --p;
  }
  return p;
}

int32_t EditText_WordEnd(const char* text, int32_t length, int32_t position) {
  int32_t p = Clip(position, length);
  if (p < length && EditText_IsWord(At(text, p))) {
    while (p < length && EditText_IsWord(At(text, p))) ++p;
    while (p < length && EditText_IsSpace(At(text, p))) ++p;
  } else {
    while (p < length && !EditText_IsWord(At(text, p))) ++p;
  }
  return p;
}

int32_t EditText_LineStart(const char* text, int32_t length, int32_t position) {
  int32_t p = Clip(position, length);
  while (p > 0 && text[p - 1] != '\n') --p;
  return p;
}

int32_t EditText_LineEnd(const char* text, int32_t length, int32_t position) {
  int32_t p = Clip(position, length);
  while (p < length && text[p] != '\n') ++p;
  return p;
}

int32_t EditText_Block(const char* text, int32_t length, int32_t caret, int32_t anchor,
                       EditBlockCommand command, int32_t limit, std::string* out, int32_t* newCaret,
                       int32_t* newAnchor) {
  caret = Clip(caret, length);
  anchor = Clip(anchor, length);
  const int32_t start = caret < anchor ? caret : anchor;
  const int32_t end = caret < anchor ? anchor : caret;
  const bool selection = start != end;
  // A selection that ends right after a newline leaves that last line out.
  const int32_t lastPosition = selection && text[end - 1] == '\n' ? end - 1 : end;
  const int32_t first = EditText_LineStart(text, length, start);
  const int32_t lastStart = EditText_LineStart(text, length, lastPosition);

  // The affected line starts; an empty line right after an affected line
  // is passed over.
  std::vector<int32_t> lines;
  for (int32_t p = first;;) {
    lines.push_back(p);
    const int32_t lineEnd = EditText_LineEnd(text, length, p);
    if (lineEnd >= length) break;
    int32_t next = lineEnd + 1;
    if (next <= lastStart && next < length && text[next] == '\n') ++next;
    if (next > lastStart) break;
    p = next;
  }

  auto startsWith = [&](int32_t p, const char* prefix) {
    const int32_t n = int32_t(std::strlen(prefix));
    return p + n <= length && std::memcmp(text + p, prefix, size_t(n)) == 0;
  };
  bool uncomment = command == EDIT_BLOCK_COMMENT;
  if (uncomment) {
    for (int32_t p : lines) {
      if (!startsWith(p, "//")) uncomment = false;
    }
  }

  // Per affected line: bytes removed at its start and text inserted there.
  std::vector<int32_t> removed(lines.size(), 0);
  const char* insertion = "";
  if (command == EDIT_BLOCK_INDENT) {
    insertion = "\t";
  } else if (command == EDIT_BLOCK_UNINDENT) {
    for (size_t i = 0; i < lines.size(); ++i) removed[i] = startsWith(lines[i], "\t") ? 1 : 0;
  } else if (uncomment) {
    for (size_t i = 0; i < lines.size(); ++i) removed[i] = 2;
  } else {
    insertion = "//";
  }
  const int32_t inserted = int32_t(std::strlen(insertion));

  int64_t newLength = length;
  bool changes = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    newLength += inserted - removed[i];
    if (inserted || removed[i]) changes = true;
  }
  if (!changes) return 0;
  if (newLength > length && newLength > limit) return -1;

  // Builds the text. Without a selection the caret's line is the first
  // affected line, which keeps its start.
  out->clear();
  out->reserve(size_t(newLength));
  int32_t copied = 0;
  int32_t lastStartNew = lastStart;
  for (size_t i = 0; i < lines.size(); ++i) {
    const int32_t p = lines[i];
    out->append(text + copied, size_t(p - copied));
    out->append(insertion);
    copied = p + removed[i];
    if (p < lastStart) lastStartNew += inserted - removed[i];
  }
  out->append(text + copied, size_t(length - copied));

  const char* t = out->data();
  const int32_t n = int32_t(out->size());
  if (!selection) {
    const int32_t column = caret - first;
    int32_t position;
    if (command == EDIT_BLOCK_COMMENT) {
      position = column == 0 ? first : EditText_LineEnd(t, n, first);
    } else {
      position = first + column + inserted - removed[0];
      if (position < first) position = first;
    }
    *newCaret = *newAnchor = Clip(position, n);
    return 1;
  }
  const int32_t widenedEnd = EditText_LineEnd(t, n, lastStartNew);
  if (caret >= anchor) {
    *newCaret = widenedEnd;
    *newAnchor = first;
  } else {
    *newCaret = first;
    *newAnchor = widenedEnd;
  }
  return 1;
}

int32_t Edit_Limit(const EDITWINDOW* edit) {
  return edit->maxLength < EDIT_MAX_TEXT ? edit->maxLength : EDIT_MAX_TEXT;
}

void Edit_Erase(EDITWINDOW* edit, int32_t start, int32_t end) {
  const int32_t length = edit->content.length;
  start = Clip(start, length);
  end = Clip(end, length);
  if (end > start) edit->content.erase(start, end - start);
  edit->caret = edit->anchor = start;
}

int32_t Edit_InsertText(WINDOW* window, const char* text, int32_t n, int32_t kind) {
  EDITWINDOW* edit = Edit_From(window);
  if (!edit) return 0;
  bool changed = false;
  if (edit->caret != edit->anchor) {
    Edit_Erase(edit, edit->caret < edit->anchor ? edit->caret : edit->anchor,
               edit->caret < edit->anchor ? edit->anchor : edit->caret);
    changed = true;
  }
  if (!text || n < 0) n = 0;
  n = int32_t(strnlen(text ? text : "", size_t(n)));
  const int32_t room = Edit_Limit(edit) - edit->content.length;
  if (n > room) n = room;
  if (n > 0) {
    edit->caret = Clip(edit->caret, edit->content.length);
    edit->content.insert(edit->caret, text, n);
    edit->caret += n;
    edit->anchor = edit->caret;
    changed = true;
  }
  Edit_Edited(edit, kind, changed);
  return 1;
}

namespace {

int32_t RunBlock(WINDOW* window, EditBlockCommand command) {
  EDITWINDOW* edit = Edit_From(window);
  if (!edit) return 0;
  std::string result;
  int32_t caret = 0, anchor = 0;
  const int32_t done = EditText_Block(edit->content.c_str(), edit->content.length, edit->caret, edit->anchor,
                                      command, Edit_Limit(edit), &result, &caret, &anchor);
  if (done <= 0) return 1;
  edit->content.setN(result.c_str(), int32_t(result.size()));
  edit->caret = Clip(caret, edit->content.length);
  edit->anchor = Clip(anchor, edit->content.length);
  Edit_Edited(edit, EDIT_CHANGE_TYPED, true);
  return 1;
}

}  // namespace

int32_t Edit_IndentLines(WINDOW* window) { return RunBlock(window, EDIT_BLOCK_INDENT); }
int32_t Edit_UnindentLines(WINDOW* window) { return RunBlock(window, EDIT_BLOCK_UNINDENT); }
int32_t Edit_ToggleComment(WINDOW* window) { return RunBlock(window, EDIT_BLOCK_COMMENT); }

int32_t Edit_WordStart(WINDOW* window, int32_t position) {
  EDITWINDOW* edit = Edit_From(window);
  return edit ? EditText_WordStart(edit->content.c_str(), edit->content.length, position) : 0;
}

int32_t Edit_WordEnd(WINDOW* window, int32_t position) {
  EDITWINDOW* edit = Edit_From(window);
  return edit ? EditText_WordEnd(edit->content.c_str(), edit->content.length, position) : 0;
}

int32_t Edit_LineStart(WINDOW* window, int32_t position) {
  EDITWINDOW* edit = Edit_From(window);
  return edit ? EditText_LineStart(edit->content.c_str(), edit->content.length, position) : 0;
}

int32_t Edit_LineEnd(WINDOW* window, int32_t position) {
  EDITWINDOW* edit = Edit_From(window);
  return edit ? EditText_LineEnd(edit->content.c_str(), edit->content.length, position) : 0;
}
