// Helpers shared by the plug-in's tool windows (script inspector, dialogs,
// resources): record liveness found by walking the runtime's objects, text
// measures of the default font, and the owner path of a record. Selecting
// an element's tree item (Tools_SelectTreeItem) is the tree's, in
// plugin_tree.h.
#pragma once

#include <cstdint>

#include "platform/strings.h"
#include "window/window.h"

class OBJECT;
class SCRIPT;
class RuntimeExpression;
class CUSTOMMIDI;

// True while the record is one of the records of a live object of the
// current runtime (the address is compared, never read before that).
bool Tools_IsLiveScript(const SCRIPT* script);
bool Tools_IsLiveVariable(const RuntimeExpression* variable);
bool Tools_IsLiveObject(const OBJECT* object);

// Width of a text and the height of a row (a text line + 8) in the 12-point
// default font.
int32_t Tools_TextWidth(const char* text);
int32_t Tools_RowHeight();

// The owner's window path below the document root (nothing for the
// project's root object); answers the depth for the path's end.
[[nodiscard]] int32_t Tools_WriteOwnerPath(OBJECT* owner, string* out);

// The base name of a full name (before its first '('), and the length of
// the parameter part (from the first '(' on).
void Tools_BaseName(const char* fullName, string* out);
int32_t Tools_ParameterLength(const char* fullName);

// The full name of a script as its element carries it.
const char* Tools_ScriptFullName(const SCRIPT* script);

// The editor's main window while it lives, else null.
WINDOW* Tools_MainWindow();
