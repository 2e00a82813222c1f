// "CODEEDITOR": script code in a monospace font on a dark background, with
// an update lock for bulk colouring, one undo history per script that
// survives the window, and line commands (indent, unindent, comment
// toggling) and font size steps on Control keys.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "controls/texteditor_window.h"

struct CODEEDITORWINDOW : public TextEditorWindowBase {
  uint8_t editing = 0;
  int32_t updateLock = 0;  // while above 0 changes do not redraw

  CODEEDITORWINDOW();
  ~CODEEDITORWINDOW() override;
  intptr_t onCreate() override;
  intptr_t onSize() override;
  intptr_t onPaint(int32_t width, int32_t height) override;
  intptr_t onMouseDown(PointerRecord* pointer, const sv::MouseEvent& event) override;
  intptr_t onKeyDown(const sv::KeyEvent& event) override;
  intptr_t onFocus(bool gained, bool keep) override;
  bool hasScrollBars() override { return true; }
  void setText(const char* text) override;

  void redrawUnlessLocked();
  void redraw() override { redrawUnlessLocked(); }
  void updateContentHeight();
  void setFontSize(int32_t points);
  void stepFontSize(int32_t step);
  // Content height, scroll to the caret, redraw unless locked, then
  // MSG_TEXT_CHANGED; false when the window did not survive it.
  bool changed() override;
  void endEditing();
  void indentLines();
  void unindentLines();
  void toggleComment();
};

int32_t CodeEditor_RegisterClass();

// The start offsets of every line touched by a selection, ascending and
// without duplicates, computed on text.
std::vector<uint32_t> TextEditor_SelectionSpans(const std::string& text, const std::vector<TextSelection>& selections);

int32_t CodeEditor_SetText(WINDOW* window, const char* text);
// The text, or "" for another window. The pointer stays valid until the
// next call on that window.
const char* CodeEditor_GetText(WINDOW* window);
WINDOW* CodeEditor_BeginUpdate(WINDOW* window);
int32_t CodeEditor_EndUpdate(WINDOW* window);
int32_t CodeEditor_ClearHighlights(WINDOW* window);
// Colours the text from a position to its end. Between BeginUpdate and
// EndUpdate the window is redrawn once, at the end; ranges given in rising
// order (a compile's tokens) cost the same whatever the number of ranges
// already set.
int32_t CodeEditor_HighlightRange(WINDOW* window, uint32_t from, uint32_t colour);
int32_t CodeEditor_SetFontSize(WINDOW* window, int32_t points);
int32_t CodeEditor_GetFontSize(WINDOW* window);
int32_t CodeEditor_SetUndoStack(WINDOW* window, uint32_t id);
int32_t CodeEditor_DropUndoStack(WINDOW* window, uint32_t id);
int32_t CodeEditor_Clear(WINDOW* window);
// Gives the editor the keyboard focus.
int32_t CodeEditor_Focus(WINDOW* window);
