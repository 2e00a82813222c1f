// Project files, libraries and the clipboard.
//
// A project file and a library are one XML text: a QBML root holding
// serialised windows; a library and the clipboard text also hold a MODULE
// header. Files are written with CR LF line ends through an atomic write
// (the old file stays whole until the new one is complete; a link is
// written through, the mode kept) and read with CR LF or LF. A text is
// checked whole before anything of it is applied; a pasted text must be
// well formed on its own and hold no command elements.
#pragma once

#include <cstdint>

#include "platform/strings.h"
#include "window/window.h"

class ControllerRuntime;

constexpr int64_t EDITOR_MAX_FILE_BYTES = int64_t(64) << 20;
constexpr int64_t EDITOR_MAX_PASTE_BYTES = int64_t(32) << 20;

int32_t Editor_newProject();
int32_t Editor_openProject(const char* path);
// A take-back that could not complete (the text that puts back what an
// action, an Undo or a Redo, a refused Open or a refused text from the
// device changed was cut short): the project may hold part of what it was
// to take back, or be short of what it held, so it keeps no file to be
// saved over (Save asks for a name, never writes it over the file it came
// from) and counts as modified. The message that tells the take-back ends
// with EDITOR_NO_FILE_CLAUSE.
void Editor_dropProjectFile();
constexpr const char* EDITOR_NO_FILE_CLAUSE = ", so the project no longer names its file: Save asks for a name";
int32_t Editor_saveProject(int32_t saveAs);
// Asks "Save modifications ?" when the project is modified: 1 go on, 0 stop.
int32_t Editor_askSave();

// The whole file as text (CR LF read as LF) into out; 0 with the last-error
// text "Unable to open file '%s'" (and why) otherwise. Regular files only,
// at most EDITOR_MAX_FILE_BYTES.
[[nodiscard]] int32_t Editor_readFile(const char* path, string* out);
// Writes the text with CR LF line ends, atomically. 0 with the last-error
// text "Unable to open file '%s'" and why; the old file is kept.
[[nodiscard]] int32_t Editor_writeFile(const char* path, const string* text);

// The project text of the document into out. 1, or 0 with the last-error
// text when it cannot be built whole (a window or image that could not be
// written, memory short, the document gone while it was written); a save
// then writes nothing.
[[nodiscard]] int32_t Editor_buildProjectText(string* out);

void Editor_writeModuleHeader(string* out);
// Appends the selected siblings' elements to out, whole or not at all: 0
// with the last-error text when one could not be written or memory is short
// (0 without one when nothing is selected).
[[nodiscard]] int32_t Editor_writeSelection(string* out);
// The selection as a library text (header, elements, end) into out; 0 with
// the last-error text when it cannot be built whole, 0 without one when no
// window is selected (out is then empty).
[[nodiscard]] int32_t Editor_copySelection(string* out);
// Ends a copied text that began with the module header (the windows and
// records written from `header` on): the pictures the copied widgets show
// (of the runtime that holds them; none when null) and the closing tag, and
// hands the whole text to out. 0 with the last-error text when it cannot be
// whole; out is then empty.
[[nodiscard]] int32_t Editor_finishCopy(watchedstring* text, int32_t header, ControllerRuntime* runtime,
                                        string* out);
void Editor_computeSelectionOrigin();
int32_t Editor_exportLibrary();
int32_t Editor_importLibrary(const char* path);
void Editor_fixModuleHeader(const char* label, const string* text);
// Pastes a text as one undoable action into the current item's container
// (the selected widget for a text without windows). The paste only adds:
// its pictures never rename, rescale or replace the project's own, and the
// variables, scripts and custom MIDI messages at the text's top go to the
// selected widget, or to the project where the paste goes to a page or to
// the project itself. A text that cannot be settled so is refused whole
// with a box.
void Editor_pasteXml(const char* label, const string* text);
WINDOW* Editor_findPasteTarget(WINDOW* window);

// The box around the top-level windows of a text, in the units of their
// elements' x, y, width and height (missing ones 0); `any` is false for a
// text without windows.
struct EditorTextBox {
  int64_t left = INT64_MAX, top = INT64_MAX, right = INT64_MIN, bottom = INT64_MIN;
  bool any = false;
};

// Checks a text to paste: at most EDITOR_MAX_PASTE_BYTES, no NUL, well
// formed and balanced on its own, at least one element, none of COPY,
// DELETE, RENAME, SETID. 0 with the last-error text otherwise. With box,
// the box of the text's top-level windows is found in the same reading
// (a paste places its windows by it).
int32_t Editor_checkPasteText(const string* text, EditorTextBox* box = nullptr);

// Writes the deletion of the selected siblings (DO and UNDO, in child-list
// order so undoing restores the stacking order). 1 when something was
// written.
int32_t Editor_deleteSelection(string* doText, string* undoText);

// The last-error text in an "Error" box over the main window.
void Editor_showLastError();
// The clipboard commands. Copy answers 1 when the selection reached the
// clipboard; a selection that cannot be written whole, or a clipboard that
// cannot be reached, is reported and leaves the clipboard as it was (and
// Cut then deletes nothing).
int32_t Editor_copy();
void Editor_cut();
void Editor_paste();
void Editor_duplicate();

// The path with the extension (".qbml") on its file name: an extension of
// the file name is replaced, folders are never touched.
void Editor_setPathExtension(string* path, const char* extension);
// True when the file name's extension equals the one given, without regard
// to case.
bool Editor_hasExtension(const char* path, const char* extension);
