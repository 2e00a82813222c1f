// The runtime's host hooks of the controller plug-in. The runtime calls
// them whenever an element (interface, tab, object, alias, variable, MIDI
// output, script, resource) is created, changed, renamed or removed, and
// when it switches the current interface; they keep the project tree's
// items (plugin_tree.h), the errors list and the inspected references
// (OrvexPlugin_State) in step. A removal hook never creates anything.
//
// User-interface thread only.
#pragma once

#include <cstdint>

#include "window/window.h"

struct RuntimeHostHooks;
class OBJECT;
class RuntimeExpression;
class CUSTOMMIDI;
class SCRIPT;

// Fills the runtime's host hook table (the editor's XML command hook is
// set by start-up).
void OrvexPlugin_fillHostHooks(RuntimeHostHooks* hooks);

// The hooks: (element, user value, removed flag).
void OrvexPlugin_onObjectChanged(OBJECT* object, void* user, int32_t removed);
void OrvexPlugin_onInterfaceChanged(WINDOW* window, void* user, int32_t removed);
void OrvexPlugin_onVariableChanged(RuntimeExpression* variable, void* user, int32_t removed);
void OrvexPlugin_onMidiOutputChanged(CUSTOMMIDI* output, void* user, int32_t removed);
void OrvexPlugin_onScriptChanged(SCRIPT* script, void* user, int32_t removed);
void OrvexPlugin_onResourceChanged(void* resource, void* user, int32_t removed);
void OrvexPlugin_onTabChanged(WINDOW* window, void* user, int32_t removed);
void OrvexPlugin_onAliasChanged(WINDOW* window, void* user, int32_t removed);

// The runtime switched its current interface (editor mode): the canvas
// shows it and the mapping views start empty.
void Mapping_onInterfaceSwitched(WINDOW* interfaceWindow);

// Record reports (variables, MIDI outputs, scripts, resources) arrive
// held while a project file is read and between these two calls: a new
// record gets its tree item at once, and the release brings each reported
// record's item, errors-list entry and inspectors up to date once.
void OrvexPlugin_holdRecordReports();
void OrvexPlugin_releaseRecordReports();

// After a change of the project (an action, an Undo, a Redo), the tree's
// highlighted row names what the "SCRIPT" dock shows: the hooks may have
// given the dock an element that came back, or taken the highlighted row
// away. A highlighted window (a widget, a page, the project) is the canvas
// selection's and stays.
void OrvexPlugin_selectScriptDockItem();
