// Helpers shared by the mapping files (not for other subsystems).
#pragma once

#include <cstdint>

#include "darurivoze/orvexplugin/mapping.h"
#include "platform/strings.h"
#include "window/window.h"

class EditorDocument;
struct COMBOITEM;
struct Parser_Code;

namespace mapping {

// The runtime the editor runs (the one on the document root, else the
// initialised one), or null.
ControllerRuntime* Runtime();
// The project root object, or null.
OBJECT* ProjectRoot();
bool IsProjectRoot(const OBJECT* object);
// Appends the window path of the owner (none for the project root, a dead
// window or a window outside the document); answers the depth.
int32_t WriteOwnerPath(OBJECT* owner, string* out);

// The owner whose lists hold the record, found by address (never reading
// the record), or null when no live object holds it: the owner the runtime
// reported the record with, else a walk over the project's objects.
OBJECT* OwnerOfExpression(const RuntimeExpression* variable);
OBJECT* OwnerOfCustomMidi(const CUSTOMMIDI* output);
OBJECT* OwnerOfScript(const SCRIPT* script);
// The reported owner alone (kind 0 variable, 1 MIDI output, 2 script), or
// null when the record was not reported or its owner went.
OBJECT* KnownOwnerOf(const void* record, int32_t kind);

// Runs an action with the document's DO and UNDO texts when DO is not empty.
void RunAction(const char* label);
// Clears the document's DO and UNDO texts and answers them.
string* DoText();
string* UndoText();
void ClearTexts();

// FNV-1a of a text (start 0x811C9DC5, prime 16777619).
uint32_t Hash(const char* text);

// Integer parsing of a field's text with a default: the text as a whole
// decimal number clamped to minimum..maximum, else the default.
int32_t ParseInt(const char* text, int32_t minimum, int32_t maximum, int32_t fallback);

// The text of a window into out (empty for a missing window).
void TextOf(WINDOW* window, string* out);

// The label column width of the given texts in the font of a builder (12
// points), and the height of one row (line height + 8).
int32_t LabelWidth(const char* const* texts, int32_t count);
int32_t TextWidth(const char* text);
int32_t RowHeight();

// A mapping inspector found below the plug-in's dock root (or the main
// window, or the desktop) by the identifier its name hashes to, or null.
MappingInspectorWindow* FindInspector(const char* name);

// The owner of the shown variable or MIDI output (as last validated), or null.
OBJECT* ShownOwner();

// Selects the record's project-tree item (through the hooks).
void SelectTreeItem(void* record);

// A "Property" choice (a MIDI output's entry when midiOutput, else a
// variable's): the record is shown (in the mapping inspectors) and its tree
// item selected, only while it is a live record of an object.
void ShowChosenRecord(COMBOITEM* item, bool midiOutput);

// Shows the variable, or else the MIDI output, in the OSC and MIDI
// inspectors that exist (noted for the release while the views are held).
void ShowInInspectors(RuntimeExpression* variable, CUSTOMMIDI* output);


}  // namespace mapping
