// Inspection of the editor's state, for tests only (no program code
// includes this header).
#pragma once

#include <iterator>

#include "darurivoze/editor_canvas.h"
#include "darurivoze/editor_document.h"
#include "darurivoze/editor_inspector.h"
#include "darurivoze/editor_objects.h"
#include "darurivoze/editor_palette.h"
#include "darurivoze/editor_settings.h"
#include "darurivoze/undo_history.h"

// The canvas's hovered zone.
int32_t Editor_hoveredZone();

// Live editor records.
int32_t Editor_ItemCount();

// How often the inspector was rebuilt and refreshed.
InspectorCounters& Inspector_counters();

// The type handler of plain windows.
WindowObject* Editor_WindowObject();

// The menu last opened, or -1.
int32_t Editor_LastMenu();

// The kinds filed under a category, in filing order.
int32_t Editor_creationKindCount(int32_t category);

EditorObject* Editor_creationKind(int32_t category, int32_t index);

// The dialog's remembered rectangle (all zero until it closed once), and
// the target it fixed when it last opened (null when none).
Rect Editor_creationDialogRect();
WINDOW* Editor_creationDialogTarget();
// Forgets the remembered rectangle and target. The editor remembers them
// for its whole session; tests start each case afresh.
void Editor_resetCreationDialog();

// The index of the page shown when the Settings window was last closed.
int32_t Editor_lastSettingsPage();

// The size of the block an undo entry of those text lengths takes.
int64_t UndoEntry_BlockSize(int32_t labelLength, int32_t doLength, int32_t undoLength);

// Every function slot of EditorHooks by name, so that a test can check
// that the start-up left none empty; the size check keeps the table complete.
struct EditorHookSlot {
  const char* name;
  bool (*isSet)(const EditorHooks& hooks);
};
#define EDITOR_HOOK_SLOT(slot) {#slot, [](const EditorHooks& h) { return h.slot != nullptr; }}
inline constexpr EditorHookSlot kEditorHookSlots[] = {
    EDITOR_HOOK_SLOT(rebuildInspector), EDITOR_HOOK_SLOT(updateTitle),      EDITOR_HOOK_SLOT(refreshSelectedPages),
    EDITOR_HOOK_SLOT(attachContainer),  EDITOR_HOOK_SLOT(attachObject),     EDITOR_HOOK_SLOT(showContextMenu),
    EDITOR_HOOK_SLOT(showSelectionPage), EDITOR_HOOK_SLOT(settle),          EDITOR_HOOK_SLOT(confirmDelete),
};
#undef EDITOR_HOOK_SLOT
static_assert(sizeof(EditorHooks) == sizeof(void*) * (1 + std::size(kEditorHookSlots)),
              "kEditorHookSlots names every function slot of EditorHooks");

// Every function slot of EditorObjectServices by name, so that a test can
// check that the start-up left none empty. The size check keeps the table
// complete: a slot added to the struct must be added here too.
struct EditorObjectServiceSlot {
  const char* name;
  bool (*isSet)(const EditorObjectServices& services);
};
#define EDITOR_SERVICE_SLOT(slot) {#slot, [](const EditorObjectServices& s) { return s.slot != nullptr; }}
inline constexpr EditorObjectServiceSlot kEditorObjectServiceSlots[] = {
    EDITOR_SERVICE_SLOT(fillObjectOscTargets), EDITOR_SERVICE_SLOT(refreshMidiTargets),
    EDITOR_SERVICE_SLOT(clearMidiTargets),     EDITOR_SERVICE_SLOT(shownExpression),
    EDITOR_SERVICE_SLOT(showExpression),       EDITOR_SERVICE_SLOT(showCustomMidi),
    EDITOR_SERVICE_SLOT(showScript),           EDITOR_SERVICE_SLOT(showResource),
    EDITOR_SERVICE_SLOT(showDockPage),         EDITOR_SERVICE_SLOT(setExpressionField),
    EDITOR_SERVICE_SLOT(setCustomMidiField),   EDITOR_SERVICE_SLOT(setScriptFlag),
    EDITOR_SERVICE_SLOT(findFreeMidiRange),    EDITOR_SERVICE_SLOT(setExpressionMidi),
    EDITOR_SERVICE_SLOT(automapPreference),    EDITOR_SERVICE_SLOT(renameExpression),
    EDITOR_SERVICE_SLOT(renameScript),         EDITOR_SERVICE_SLOT(editResource),
    EDITOR_SERVICE_SLOT(fillPanel),
};
#undef EDITOR_SERVICE_SLOT
static_assert(sizeof(EditorObjectServices) == sizeof(void*) * (1 + std::size(kEditorObjectServiceSlots)),
              "kEditorObjectServiceSlots names every function slot of EditorObjectServices");

// Whether the preferences are marked for deletion at the next shutdown.
int32_t Editor_preferencesResetMarked();
