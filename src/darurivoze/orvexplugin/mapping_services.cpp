// The editor services that the mapping provides: the object inspector's
// target lists, the shown records, the field setters and automatic mapping,
// wired to the mapping files that own them.
#include "darurivoze/orvexplugin/mapping_services.h"

#include "darurivoze/editor_objects.h"
#include "darurivoze/orvexplugin/mapping.h"
#include "darurivoze/orvexplugin/mapping_internal.h"
#include "darurivoze/orvexplugin/mapping_midi.h"
#include "darurivoze/orvexplugin/plugin_state.h"
#include "runtime/object.h"

namespace {

OBJECT* ObjectOfWindow(WINDOW* window) { return Window_IsValid(window) ? Object_From(window) : nullptr; }

int32_t FindFreeRange(void*, RuntimeExpression* v, const uint8_t* taken, int32_t* status, int32_t* channel,
                      int32_t* first, int32_t* last) {
  const int32_t* words = OrvexPlugin_State().automap;
  int32_t pair[2] = {0, 0};
  int32_t numbers[2] = {0, 0};
  if (!Mapping_findFreeMidiRange(v, words[2], pair, numbers, taken)) return 0;
  *status = pair[0] & 0xF0;
  *channel = pair[0] & 0x0F;
  *first = numbers[0];
  *last = numbers[1];
  return 1;
}

void SetExpressionMidi(void*, RuntimeExpression* v, int32_t target, int32_t status, int32_t channel, int32_t first,
                       int32_t last, string* doText, string* undoText) {
  Mapping_setExpressionMidiTarget(doText, undoText, v, target);
  const int32_t params[2] = {first, last};
  Mapping_setExpressionMidiMessage(doText, undoText, v, status + channel, status + channel, params, 2);
}

}  // namespace

void Mapping_fillEditorServices(EditorObjectServices* s) {
  if (!s) return;
  s->fillObjectOscTargets = [](void*, WINDOW* w) { Mapping_fillObjectOscTargets(ObjectOfWindow(w)); };
  s->refreshMidiTargets = [](void*, WINDOW* w) { MIDIMapping_refreshTargets(ObjectOfWindow(w)); };
  s->clearMidiTargets = [](void*) {
    MIDIMappingInspector* inspector = mapping::FindMidiInspector();
    if (!inspector) return;
    inspector->refreshTargets(nullptr);
    if (WINDOW* row = Window_FindById(inspector, MIDIMAP_ROW_TRIGGER_RULE)) {
      Window_Show(row, mapping::ProjectRoot() ? 0 : 1, 0);
    }
    MIDIMapping_RefreshTriggerRule();
  };
  s->shownExpression = [](void*) { return Mapping_shownExpression(); };
  s->showExpression = [](void*, RuntimeExpression* v) {
    Mapping_showExpression(v);
    mapping::ShowInInspectors(Mapping_shownExpression(), nullptr);
  };
  s->showCustomMidi = [](void*, CUSTOMMIDI* m) {
    Mapping_showCustomMidi(m);
    mapping::ShowInInspectors(nullptr, Mapping_shownCustomMidi());
  };
  s->setExpressionField = [](void*, RuntimeExpression* v, uint32_t flags, string* d, string* u) {
    Mapping_setExpressionField(d, u, v, flags);
  };
  s->setCustomMidiField = [](void*, CUSTOMMIDI* m, uint32_t flags, string* d, string* u) {
    Mapping_setCustomMidiField(d, u, m, flags);
  };
  s->setScriptFlag = [](void*, SCRIPT* sc, uint32_t flags, string* d, string* u) {
    Mapping_setScriptFlag(d, u, sc, flags);
  };
  s->findFreeMidiRange = FindFreeRange;
  s->automapPreference = [](void*, int32_t words[3]) {
    for (int32_t i = 0; i < 3; i++) words[i] = OrvexPlugin_State().automap[i];
  };
  s->setExpressionMidi = SetExpressionMidi;
}
