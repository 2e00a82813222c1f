// "EDIT": the platform's self-contained text box. One line by default,
// several with EDIT_STYLE_MULTILINE. The text lives in a fixed buffer of
// EDIT_CAPACITY bytes (at most EDIT_MAX_TEXT characters, CP1252 bytes,
// lines separated by '\n'); a caret and an anchor byte position span the
// selection. An EDIT reports to its parent:
//   MSG_CHANGE_BEGIN (id) when it gains the focus;
//   MSG_TEXT_CHANGED (id, text, 0) after each edit with EDIT_STYLE_NOTIFY,
//     and (id, text, 1) when it loses the focus after a change, followed by
//     MSG_CHANGE_END (id); MSG_CHANGE_CANCEL (id) when nothing changed;
//   MSG_TEXTPOS_CHANGED (id, caret) after each caret move or edit;
//   EDIT_MSG_CHANGE (id, kind) with both EDIT_STYLE_NOTIFY and
//     EDIT_STYLE_MULTILINE (kinds EDIT_CHANGE_*);
//   EDIT_MSG_UNDO / EDIT_MSG_REDO (id) for Control+Z / Control+Y.
// The text argument of MSG_TEXT_CHANGED is a `const string*` that is
// valid during the call only.
//
// "EDIT" and "KEYREC" share the class tag '_WED'; the Edit_* functions
// accept EDIT windows only (a KEYREC handle is refused like any other).
#pragma once

#include <cstdint>

#include "controls/control.h"
#include "graphics/label.h"

// Style bits (low 24 bits of the style word).
constexpr uint32_t EDIT_STYLE_READONLY = 0x1;
constexpr uint32_t EDIT_STYLE_NOTIFY = 0x2;     // MSG_TEXT_CHANGED while typing
constexpr uint32_t EDIT_STYLE_MULTILINE = 0x4;
// State bits (high bits of the style word).
constexpr uint32_t EDIT_CARET_SHOWN = 0x10000000u;  // blink phase
constexpr uint32_t EDIT_OVERWRITE = 0x20000000u;
constexpr uint32_t EDIT_CHANGED = 0x40000000u;      // since the focus was gained

// Buffer size, and the most characters it holds (one byte is the
// terminator).
constexpr int32_t EDIT_CAPACITY = 4016;
constexpr int32_t EDIT_MAX_TEXT = EDIT_CAPACITY - 1;

constexpr uint32_t EDIT_DEFAULT_SELECTION = 0x41507F;
constexpr uint32_t EDIT_DEFAULT_FRAME = 0x808080;

// Messages to the parent.
constexpr uint32_t EDIT_MSG_UNDO = MSG_USER + 1;
constexpr uint32_t EDIT_MSG_REDO = MSG_USER + 2;
constexpr uint32_t EDIT_MSG_CHANGE = MSG_USER + 3;

// Kinds of EDIT_MSG_CHANGE.
constexpr int32_t EDIT_CHANGE_TYPED = 1;  // a typed character or a block command
constexpr int32_t EDIT_CHANGE_NEWLINE = 2;
constexpr int32_t EDIT_CHANGE_DELETE = 3;
constexpr int32_t EDIT_CHANGE_PASTE = 4;
constexpr int32_t EDIT_CHANGE_MOVE = 5;

struct EDITWINDOW : public CONTROLWINDOW {
  cstring<EDIT_CAPACITY> content;  // the edited text (WINDOW::text is not used)
  int32_t maxLength = 0;
  int32_t caret = 0;
  int32_t anchor = 0;
  // Where the text was last drawn: origin x, y and, single-line, the
  // text's width and height.
  int32_t box[4] = {};
  uint32_t selectionColour = 0;
  uint32_t frameTint = 0;
  // A Tab key press typed its tab already: the character message of the
  // same press is dropped (1 while the key types, 2 afterwards).
  int32_t tabState = 0;
  svPomelBridge::LabelView label;
};

// A snapshot of the text and the selection.
struct EditState {
  cstring<EDIT_CAPACITY> text;
  int32_t caret = 0;
  int32_t anchor = 0;
};

// Adds "api/edit_corner" (normal and "@2x"), acquires it for the class and,
// when it has a bitmap, registers "EDIT".
int32_t Edit_RegisterClass();

// The EDIT record behind an EDIT window, or null (also for a KEYREC).
EDITWINDOW* Edit_From(WINDOW* window);

// Each answers 1, or 0 for anything but a live EDIT.
int32_t Edit_SetStyle(WINDOW* window, uint32_t style);
// 1..EDIT_CAPACITY (0 or less becomes 1); the text is not shortened.
int32_t Edit_SetMaxLength(WINDOW* window, int32_t length);
// Both clamped to 0..text length.
int32_t Edit_SetSelection(WINDOW* window, int32_t caret, int32_t anchor);
// The text becomes the value in decimal, through the window text.
int32_t Edit_SetInt(WINDOW* window, int32_t value);
// Restores a snapshot (caret and anchor clamped to its text), marks the
// text changed and redraws.
int32_t Edit_SetState(WINDOW* window, const EditState& state);
// The selection fill and the frame's tint; 0 restores the default
// (EDIT_DEFAULT_SELECTION, EDIT_DEFAULT_FRAME). Both redraw.
int32_t Edit_SetSelectionColour(WINDOW* window, uint32_t colour);
int32_t Edit_SetFrameTint(WINDOW* window, uint32_t colour);

int32_t Edit_GetMaxLength(WINDOW* window);
int32_t Edit_GetCaret(WINDOW* window);
// Empty text and 0, 0 for a bad handle.
EditState Edit_GetState(WINDOW* window);

// Replaces the selection by n bytes of text (cut to what the maximum
// length and the buffer leave room for) and reports the edit with kind.
// 1, or 0 for a bad handle. The window may be gone afterwards.
int32_t Edit_InsertText(WINDOW* window, const char* text, int32_t n, int32_t kind);

// Word and line boundaries around a byte position. Word characters are
// the ASCII letters and digits, '_' and ','; spaces are ' ' and '\t' to
// '\r'; every byte from 0x80 up is neither.
int32_t Edit_WordStart(WINDOW* window, int32_t position);
int32_t Edit_WordEnd(WINDOW* window, int32_t position);
// Just after the nearest '\n' before the position (0 when none) / the next
// '\n' at or after the position, or the end of the text.
int32_t Edit_LineStart(WINDOW* window, int32_t position);
int32_t Edit_LineEnd(WINDOW* window, int32_t position);

// Block commands of a multi-line EDIT over the lines of the selection (the
// caret's line without one). A command whose result would not fit the
// maximum length or the buffer changes nothing. 1 (also when refused), 0
// for a bad handle.
int32_t Edit_IndentLines(WINDOW* window);
int32_t Edit_UnindentLines(WINDOW* window);
int32_t Edit_ToggleComment(WINDOW* window);

// Hit tests in window coordinates: the caret index under a point.
int32_t Edit_IndexAtPoint(WINDOW* window, int32_t x, int32_t y);
// Multi-line grid hit test, x and y relative to the text origin.
int32_t Edit_GridIndexAtPoint(WINDOW* window, int32_t x, int32_t y);
// Scrolls a multi-line EDIT so that the caret is visible.
void Edit_ScrollToCaret(WINDOW* window);
