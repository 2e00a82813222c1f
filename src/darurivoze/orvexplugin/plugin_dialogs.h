// The plug-in's creation dialogs ('nint', 'nexp', 'nmid', 'nscr', 'nres')
// and the rename dialogs of variables and scripts. Each runs a modal
// DialogBuilder dialog with one name field (identifier 10); confirming runs
// one undoable action. While the user types, the name field turns red
// (0x800000) when the name would be refused or already exists.
//
// The target object is found afresh on every message (the object at or
// above the first selected item, or the document root). The element a
// rename dialog works on is held by reference and cleared by the runtime's
// removal hooks (OrvexPlugin_forgetRenamed), and checked again after every
// call that runs frames, so an element that goes while the dialog is open
// gives no action.
//
// User-interface thread only.
#pragma once

#include <cstdint>

#include "platform/strings.h"
#include "window/window.h"

class RuntimeExpression;
class SCRIPT;
class OBJECT;

constexpr uint32_t DIALOG_NAME_FIELD = 10;
constexpr uint32_t DIALOG_ID_LOAD = FourCC("load");
constexpr uint32_t DIALOG_INVALID_COLOUR = 0x800000;

// Message procedures.
intptr_t OrvexPlugin_createInterfaceProc(WINDOW* dialog, uint32_t message, intptr_t a, intptr_t b, intptr_t c);
intptr_t OrvexPlugin_createExpressionProc(WINDOW* dialog, uint32_t message, intptr_t a, intptr_t b, intptr_t c);
intptr_t OrvexPlugin_createCustomMidiProc(WINDOW* dialog, uint32_t message, intptr_t a, intptr_t b, intptr_t c);
intptr_t OrvexPlugin_createScriptProc(WINDOW* dialog, uint32_t message, intptr_t a, intptr_t b, intptr_t c);
intptr_t OrvexPlugin_createResourceProc(WINDOW* dialog, uint32_t message, intptr_t a, intptr_t b, intptr_t c);
intptr_t OrvexPlugin_renameExpressionProc(WINDOW* dialog, uint32_t message, intptr_t a, intptr_t b, intptr_t c);
intptr_t OrvexPlugin_renameScriptProc(WINDOW* dialog, uint32_t message, intptr_t a, intptr_t b, intptr_t c);

// Running the dialogs (the commands 'nint', 'nexp', 'nmid', 'nscr', 'nres'
// and the rename operations). Each answers the dialog's result.
int32_t OrvexPlugin_runCreateInterface();
int32_t OrvexPlugin_runCreateExpression();
int32_t OrvexPlugin_runCreateCustomMidi();
int32_t OrvexPlugin_runCreateScript();
// 1 when a resource was created or imported.
int32_t OrvexPlugin_runCreateResource();
int32_t OrvexPlugin_runRenameExpression(RuntimeExpression* variable);
int32_t OrvexPlugin_runRenameScript(SCRIPT* script);

// The rename texts: DO deletes the element under its old name and copies it
// whole under the new one (the new base name followed by the old parameter
// list); UNDO the reverse. The owner's window path wraps both unless the
// owner is the project's root object.
void OrvexPlugin_writeExpressionRename(RuntimeExpression* variable, const char* newBase, string* doText,
                                       string* undoText);
void OrvexPlugin_writeScriptRename(SCRIPT* script, const char* newBase, string* doText, string* undoText);

// The runtime's removal hooks call these: a rename whose element goes is
// abandoned.
void OrvexPlugin_forgetRenamed(const void* element);

// The object the variable, MIDI output and script dialogs work on, or null.
OBJECT* OrvexPlugin_dialogTarget();
