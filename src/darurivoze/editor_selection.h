// Selection editing: the selection header of the first inspector panel
// (name, position and size fields with the align and distribute buttons)
// and the commands that change every selected object in one action: align,
// distribute, group, set a coordinate or the size, rename, move, and the
// font-size and text-alignment edits of the text-style bar.
//
// User-interface thread only.
#pragma once

#include <cstdint>

#include "darurivoze/editor_document.h"
#include "platform/strings.h"
#include "window/window.h"

struct PropertyBinding;

// Header control ids.
constexpr uint32_t EDITOR_ID_NAME = FourCC("text");
constexpr uint32_t EDITOR_ID_X = FourCC("x   ");
constexpr uint32_t EDITOR_ID_Y = FourCC("y   ");
constexpr uint32_t EDITOR_ID_WIDTH = FourCC("widt");
constexpr uint32_t EDITOR_ID_HEIGHT = FourCC("heig");
constexpr uint32_t EDITOR_ALIGN_LEFT = FourCC("alil");
constexpr uint32_t EDITOR_ALIGN_RIGHT = FourCC("alir");
constexpr uint32_t EDITOR_ALIGN_TOP = FourCC("alit");
constexpr uint32_t EDITOR_ALIGN_BOTTOM = FourCC("alib");
constexpr uint32_t EDITOR_ALIGN_WIDTH = FourCC("aliw");
constexpr uint32_t EDITOR_ALIGN_HEIGHT = FourCC("alih");
constexpr uint32_t EDITOR_DISTRIBUTE_X = FourCC("disx");
constexpr uint32_t EDITOR_DISTRIBUTE_Y = FourCC("disy");
constexpr uint32_t EDITOR_GROUP = FourCC("grou");

constexpr int32_t EDITOR_NO_VALUE = INT32_MIN;

// A decimal or "0x" hexadecimal integer with an optional '-', saturated to
// 32 bits before anything else (no wrapping); 0 for a text that is no
// number. *valid (when given) tells whether a digit was read.
[[nodiscard]] int32_t Editor_parseInteger(const char* text, int32_t* valid = nullptr);

// Appends the path to the window's parent, a self-closing WINDOW element of
// the window with the rectangle and the attributes of the mask (class,
// text and id are always written) and the path's end, whole or not at all.
// 0 when the path cannot be written, and 0 with the last-error text when
// memory is short (the output then is as it was).
[[nodiscard]] int32_t Editor_writeElement(WINDOW* window, string* out, const Rect& rect, uint32_t mask,
                            const char* extra = nullptr);
// The same with flags written in place of the window's own (a change of its
// state bits, written before it is made), and the id only when the mask
// asks for it (WXML_ID).
[[nodiscard]] int32_t Editor_writeElementWithFlags(WINDOW* window, string* out, const Rect& rect, uint32_t flags,
                                                   uint32_t mask, const char* extra = nullptr);
// Appends a change written aside (its DO and UNDO texts) to an action's
// texts, both or neither: 0 with the last-error text when memory cut either
// piece or the texts short (the texts then are as they were).
[[nodiscard]] int32_t Editor_appendChange(const watchedstring* doPiece, const watchedstring* undoPiece, string* doText,
                                          string* undoText);

int32_t Editor_selectionIsOneGroup();
void Editor_refreshSelectedPages();
void Editor_describeGroup();
void Editor_refreshGeometry();

// Builds the header into the panel from its top; answers its height.
int32_t Editor_buildSelectionHeader(WINDOW* panel);
// The first inspector panel's procedure.
intptr_t Editor_selectionMenuProc(WINDOW* panel, uint32_t message, intptr_t a, intptr_t b, intptr_t c);

// 1 when the action ran.
int32_t Editor_alignSelection(uint32_t code, int32_t value);
int32_t Editor_distributeSelection(int32_t vertical);
int32_t Editor_groupSelection();
void Editor_moveSelection(int32_t commit);
// Sets y or width of every selected object ('y   ' or 'widt'); 1 when run.
int32_t Editor_setSelectionField(uint32_t code, int32_t value);
// Renames every selected object; 1 when the action ran.
int32_t Editor_renameSelection(const char* name);

int32_t Editor_fontSizeCallback(PropertyBinding* binding, WINDOW* page, uint32_t message, uint32_t id,
                                WINDOW* sender, intptr_t value, string* doText, string* undoText);
int32_t Editor_windowStateCallback(PropertyBinding* binding, WINDOW* page, uint32_t message, uint32_t id,
                                   WINDOW* sender, intptr_t value, string* doText, string* undoText);
