// Shared between the EDIT files: the buffer algorithms over plain bytes,
// the endings of caret moves and edits, and painting.
#pragma once

#include <cstdint>
#include <string>

#include "controls/edit.h"

struct Bitmap;
struct BitmapFont;

// The class's frame corner image (null before registration).
Bitmap* Edit_CornerBitmap();

// Byte classes (unsigned, independent of the locale).
bool EditText_IsWord(uint8_t byte);
bool EditText_IsSpace(uint8_t byte);

int32_t EditText_WordStart(const char* text, int32_t length, int32_t position);
int32_t EditText_WordEnd(const char* text, int32_t length, int32_t position);
int32_t EditText_LineStart(const char* text, int32_t length, int32_t position);
int32_t EditText_LineEnd(const char* text, int32_t length, int32_t position);

enum EditBlockCommand { EDIT_BLOCK_INDENT, EDIT_BLOCK_UNINDENT, EDIT_BLOCK_COMMENT };

// Applies a block command to text with the selection (caret, anchor):
// 1 with the new text and selection, 0 when nothing would change, -1 when
// the result would be longer than limit.
int32_t EditText_Block(const char* text, int32_t length, int32_t caret, int32_t anchor,
                       EditBlockCommand command, int32_t limit, std::string* out, int32_t* newCaret,
                       int32_t* newAnchor);

// Room for characters: the smaller of the maximum length and the buffer.
int32_t Edit_Limit(const EDITWINDOW* edit);

// The ending of a caret move: caret shown, redraw, MSG_TEXTPOS_CHANGED,
// the kind-5 notification, blink restart, scrolling. False when the window
// died on the way.
bool Edit_CaretMoved(EDITWINDOW* edit);
// The ending of an edit: changed flag, MSG_TEXT_CHANGED (style bit 1),
// MSG_TEXTPOS_CHANGED, the kind notification, blink restart, scrolling.
bool Edit_Edited(EDITWINDOW* edit, int32_t kind, bool changed);
// EDIT_MSG_CHANGE to the parent when the style has both bits 1 and 2.
void Edit_NotifyChange(EDITWINDOW* edit, int32_t kind);
// Deletes bytes start..end - 1 (clipped); caret and anchor go to start.
void Edit_Erase(EDITWINDOW* edit, int32_t start, int32_t end);

// The window's bitmap font (null without one).
const BitmapFont* Edit_Font(WINDOW* window);
// Grid of a multi-line EDIT: cell width and line height (at least 1).
void Edit_GridMetrics(const BitmapFont* font, int32_t* cell, int32_t* line);
// Pixel x on the grid and line index of a byte position.
void Edit_GridPosition(const EDITWINDOW* edit, const BitmapFont* font, int32_t position, int32_t* x,
                       int32_t* line);

void Edit_Paint(WINDOW* window, int32_t width, int32_t height);
