// Project tree and errors list of the controller plug-in: one project-tree
// item per element (interface, tab, object, alias, variable, MIDI output,
// script, resource), the errors list of the elements that do not compile,
// item texts, icons and order. The runtime's host hooks that keep them in
// step are plugin_hooks.h.
//
// The tree item of a variable, MIDI output, script or resource carries an
// EditorRecord (editor_objects.h) naming the element as its data and the
// element's type handler as its value; the record lives as long as the
// item. Window items carry the window's EditorItem.
//
// User-interface thread only.
#pragma once

#include <cstdint>

#include "platform/strings.h"
#include "window/window.h"

struct Bitmap;
struct TREEITEM;
struct RuntimeHostHooks;
class OBJECT;
class RuntimeExpression;
class CUSTOMMIDI;
class SCRIPT;
class ResourceEntry;
class Resource;
class EditorItem;
class EditorObject;

constexpr uint32_t ORVEX_ERRORS_TREE_ID = 100;
// The text engine's colour switches inside item texts.
constexpr char ORVEX_TEXT_COLOUR_OK = '\x03';
constexpr char ORVEX_TEXT_COLOUR_BAD = '\x04';
constexpr char ORVEX_TEXT_CONSTANT = '\x06';

// What the errors list adds to the path of a script or variable whose runs
// stop short of their end in their frames (a run spent its whole step
// budget, or the frame's bound cut it).
#define ORVEX_STOPPED_NOTE " (stopped: too long for a frame)"

// Built at start-up: the project tree and the errors list.
void OrvexPlugin_buildProjectTree();
void OrvexPlugin_buildErrorsFrame();
// The procedure of the "ERRORS" frame: selects or opens the variable or
// script of a chosen entry (the frame's class procedure first). The frame
// that builds the errors list installs it.
intptr_t OrvexPlugin_errorsProc(WINDOW* frame, uint32_t message, intptr_t a, intptr_t b, intptr_t c);
// Forgets the project root record's object and tree item (shutdown).
void OrvexPlugin_clearProjectRoot();

// The "Project", "Resources" and "Internal" items (null until built).
TREEITEM* OrvexPlugin_projectItem();
TREEITEM* OrvexPlugin_resourcesItem();
TREEITEM* OrvexPlugin_internalItem();

// The project-tree item of a record element (null when it has none).
TREEITEM* OrvexPlugin_elementItem(const void* element);
// Inserts a record element's item (empty text, the icon) below parent with
// an EditorRecord of the type, which the item frees when it goes; null
// when the tree or memory is missing.
TREEITEM* OrvexPlugin_insertRecordItem(void* element, EditorObject* type, TREEITEM* parent, const char* icon);
// Deletes the element's item (when it has one) and forgets it.
void OrvexPlugin_deleteElementItem(const void* element);
// Selects the project-tree item of an element (a variable, script or
// resource): through the mapping hook when one is installed, else the item
// of the editor's tree whose data is the element. False when none is found.
bool Tools_SelectTreeItem(const void* element);

// Item texts, icons and compile states as the tree shows them.
// A variable's text: its name; for a function or another host variable the
// colour byte (3 compiles, 4 does not), "=", byte 6 for a constant, then the
// expression.
void OrvexPlugin_variableText(RuntimeExpression* variable, string* out);
// The icon name (without folder) of a variable item.
const char* OrvexPlugin_variableIcon(RuntimeExpression* variable);
void OrvexPlugin_midiOutputText(CUSTOMMIDI* output, string* out);
void OrvexPlugin_resourceText(ResourceEntry* resource, string* out);
bool OrvexPlugin_variableCompiles(RuntimeExpression* variable);
bool OrvexPlugin_midiOutputCompiles(CUSTOMMIDI* output);
bool OrvexPlugin_scriptCompiles(SCRIPT* script);
// The element's dotted path in the script name space.
void OrvexPlugin_elementPath(OBJECT* owner, const char* name, string* out);

// The errors tree's entry of an element (null when it has none).
TREEITEM* OrvexPlugin_errorEntry(const void* element);

// The sort rank 0..9 of an item by its icon bitmap.
int32_t OrvexPlugin_treeItemRank(Bitmap* icon);
// Lets go of the ranked icons the comparison holds and the held item icons
// (at shutdown).
void OrvexPlugin_releaseTreeIcons();
// The item icon "orvexplugin/<name>" (a name with a folder as it stands),
// a new reference the caller releases; held by name after the first ask.
Resource* OrvexPlugin_treeIcon(const char* name);
// The compare function of the project tree and the errors list: rank
// first, then natural text order.
int32_t OrvexPlugin_treeCompare(const char* textA, const char* textB, intptr_t dataA, intptr_t dataB,
                                Bitmap* iconA, Bitmap* iconB);

// A free name for an element in the owner's scope, starting from text: 1
// with the name in result, 0 when an argument is missing, the text is not
// an identifier or is empty, it does not fit (reserved + length must stay
// below limit) or no free name is found within 1001 names.
[[nodiscard]] int32_t OrvexPlugin_makeUniqueName(OBJECT* owner, const void* element, const char* text, int32_t limit,
                                   int32_t reserved, string* result);
