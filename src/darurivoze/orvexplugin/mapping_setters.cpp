// The mapping setters: DO and UNDO elements of one field change of a
// variable, a MIDI output or a script, and of the default targets of an
// object or the project.
//
// The element after the change is written from a working copy: a record
// made with the default constructor that takes the fields the writer reads
// and nothing else. It owns no value storage, holds no owner, enters no
// runtime list and subscribes to nothing, so releasing it touches nobody.
#include <algorithm>

#include "darurivoze/editor_document.h"
#include "darurivoze/orvexplugin/mapping.h"
#include "darurivoze/orvexplugin/mapping_internal.h"
#include "window/xml_window.h"
#include "runtime/custommidi.h"
#include "runtime/expression.h"
#include "runtime/object.h"
#include "runtime/project.h"
#include "runtime/runtime.h"
#include "runtime/script.h"

namespace {

// Parameters a message setter takes at most: the two numbers and the
// further values the mapping holds.
constexpr int32_t kMaxParams = 2 + MIDI_MESSAGE_EXTRA;

void CopyMidi(RuntimeMidiMapping* to, const RuntimeMidiMapping& from) {
  to->target = from.target;
  to->effectiveTarget = from.effectiveTarget;
  to->scaleMinimum = from.scaleMinimum;
  to->scaleMaximum = from.scaleMaximum;
  to->message.copyFrom(from.message);
  to->extraCount = std::clamp(from.extraCount, 0, MIDI_MESSAGE_EXTRA);
  to->trigger = from.trigger;
}

void SetMidiMessage(RuntimeMidiMapping* m, int32_t firstStatus, int32_t secondStatus, const int32_t* params,
                    int32_t count) {
  m->message[0] = uint16_t(firstStatus);
  m->message[1] = uint16_t(secondStatus);
  const int32_t n = params ? std::clamp(count, 0, kMaxParams) : 0;
  for (int32_t i = 0; i < n; i++) m->message[2 + i] = uint16_t(params[i]);
  m->extraCount = std::max(0, n - 2);
}

// A working copy of a variable: every field its writer reads.
struct ExpressionCopy {
  RuntimeExpression copy;
  explicit ExpressionCopy(const RuntimeExpression* v) {
    copy.name.set(v->name.c_str());
    copy.expression.set(v->expression.c_str());
    copy.flags = v->flags;
    copy.outputCount = v->outputCount;
    copy.oscTarget = v->oscTarget;
    copy.oscEffectiveTarget = v->oscEffectiveTarget;
    copy.oscTrigger = v->oscTrigger;
    OscAddress_SetText(&copy.oscAddress, nullptr, v->oscAddress.address());
    copy.oscMinimum = v->oscMinimum;
    copy.oscMaximum = v->oscMaximum;
    CopyMidi(&copy.midi, v->midi);
    copy.midi.listener = nullptr;  // the copy never listens
    copy.kbMouseTarget = v->kbMouseTarget;
    copy.kbMouseTrigger = v->kbMouseTrigger;
    std::copy(std::begin(v->kbMouseMessage), std::end(v->kbMouseMessage), std::begin(copy.kbMouseMessage));
    std::copy(std::begin(v->kbMouseScale), std::end(v->kbMouseScale), std::begin(copy.kbMouseScale));
    copy.symbol.code.status = v->symbol.code.status;
  }
};

struct CustomMidiCopy {
  CUSTOMMIDI copy;
  explicit CustomMidiCopy(const CUSTOMMIDI* m) {
    copy.key.set(m->name());
    copy.target = m->target;
    copy.effectiveTarget = m->effectiveTarget;
    std::copy(std::begin(m->triggers), std::end(m->triggers), std::begin(copy.triggers));
    copy.flags = m->flags;
    copy.message = m->message;
    copy.scale[0] = m->scale[0];
    copy.scale[1] = m->scale[1];
    for (int32_t i = 0; i < CUSTOMMIDI_EXPRESSIONS; i++) copy.expressions[i].set(m->expressions[i].c_str());
  }
};

struct ScriptCopy {
  SCRIPT copy;
  explicit ScriptCopy(const SCRIPT* s) {
    copy.key.set(s->name());
    copy.manualSignature.set(s->manualSignature.c_str());
    copy.flags = s->flags;
    copy.triggerExpression.set(s->triggerExpression.c_str());
    copy.text.set(s->text.c_str());
    copy.triggerType = s->triggerType;
    copy.notificationName.set(s->notificationName.c_str());
    copy.triggerMode = s->triggerMode;
    copy.clock = s->clock;
    copy.clockDivision = s->clockDivision;
    OscAddress_SetText(&copy.oscAddress, nullptr, s->oscAddress.address());
    CopyMidi(&copy.midi, s->midi);
    copy.midi.listener = nullptr;
  }
};

// The record setter: path, the copy's element, closing path in DO; path,
// the record's element, closing path in UNDO.
template <class Record, class Copy, class Change, class Write>
void WriteChange(string* doText, string* undoText, Record* record, OBJECT* owner, uint32_t doMask,
                 uint32_t undoMask, Change change, Write write) {
  if (!doText || !undoText || !record || !owner) return;
  Copy working(record);
  change(&working.copy);
  const int32_t depth = mapping::WriteOwnerPath(owner, doText);
  write(&working.copy, doText, doMask);
  Window_WriteXmlPathEnd(doText, depth);
  const int32_t undoDepth = mapping::WriteOwnerPath(owner, undoText);
  write(record, undoText, undoMask);
  Window_WriteXmlPathEnd(undoText, undoDepth);
}

template <class Change>
void ExpressionChange(string* d, string* u, RuntimeExpression* v, uint32_t doMask, uint32_t undoMask, Change change) {
  OBJECT* owner = mapping::OwnerOfExpression(v);
  if (!owner) return;
  WriteChange<RuntimeExpression, ExpressionCopy>(d, u, v, owner, doMask, undoMask, change, Variable_WriteXml);
}

template <class Change>
void CustomMidiChange(string* d, string* u, CUSTOMMIDI* m, uint32_t mask, Change change) {
  OBJECT* owner = mapping::OwnerOfCustomMidi(m);
  if (!owner) return;
  WriteChange<CUSTOMMIDI, CustomMidiCopy>(d, u, m, owner, mask, mask, change, CustomMidi_WriteXml);
}

template <class Change>
void ScriptChange(string* d, string* u, SCRIPT* s, uint32_t mask, Change change) {
  OBJECT* owner = mapping::OwnerOfScript(s);
  if (!owner) return;
  WriteChange<SCRIPT, ScriptCopy>(d, u, s, owner, mask, mask, change, Script_WriteXml);
}

}  // namespace

// ---------------------------------------------------------------------------
// MIDI outputs.

void Mapping_setCustomMidiField(string* d, string* u, CUSTOMMIDI* m, uint32_t flags) {
  CustomMidiChange(d, u, m, XMLMASK_FLAGS, [&](CUSTOMMIDI* c) { c->flags = flags; });
}

void Mapping_setCustomMidiMessage(string* d, string* u, CUSTOMMIDI* m, int32_t status) {
  CustomMidiChange(d, u, m, XMLMASK_MIDI_MESSAGE, [&](CUSTOMMIDI* c) { c->message = status; });
}

void Mapping_setCustomMidiScale(string* d, string* u, CUSTOMMIDI* m, int32_t minimum, int32_t maximum) {
  CustomMidiChange(d, u, m, XMLMASK_MIDI_SCALE, [&](CUSTOMMIDI* c) {
    c->scale[0] = minimum;
    c->scale[1] = maximum;
  });
}

void Mapping_setCustomMidiParams(string* d, string* u, CUSTOMMIDI* m, const char* data1, const char* data2,
                                 const char* channel, const char* triggerScript) {
  CustomMidiChange(d, u, m, XMLMASK_TEXTS, [&](CUSTOMMIDI* c) {
    const char* texts[CUSTOMMIDI_EXPRESSIONS] = {data1, data2, channel, triggerScript};
    for (int32_t i = 0; i < CUSTOMMIDI_EXPRESSIONS; i++) c->expressions[i].set(texts[i] ? texts[i] : "");
  });
}

void Mapping_setCustomMidiTarget(string* d, string* u, CUSTOMMIDI* m, int32_t target) {
  CustomMidiChange(d, u, m, XMLMASK_MIDI_TARGET, [&](CUSTOMMIDI* c) { c->target = target; });
}

void Mapping_setCustomMidiTrigger(string* d, string* u, CUSTOMMIDI* m, const int32_t modes[4]) {
  if (!modes) return;
  CustomMidiChange(d, u, m, XMLMASK_MIDI_TRIGGER, [&](CUSTOMMIDI* c) {
    for (int32_t i = 0; i < 4; i++) c->triggers[i] = modes[i];
  });
}

// ---------------------------------------------------------------------------
// Variables.

void Mapping_setExpressionField(string* d, string* u, RuntimeExpression* v, uint32_t flags) {
  // Undoing a flag change also restores the OSC address a custom-address
  // change may have replaced.
  ExpressionChange(d, u, v, XMLMASK_FLAGS, XMLMASK_FLAGS | XMLMASK_OSC_MESSAGE,
                   [&](RuntimeExpression* c) { c->flags = flags; });
}

void Mapping_setExpressionMidiMessage(string* d, string* u, RuntimeExpression* v, int32_t firstStatus,
                                      int32_t secondStatus, const int32_t* params, int32_t count) {
  ExpressionChange(d, u, v, XMLMASK_MIDI_MESSAGE, XMLMASK_MIDI_MESSAGE, [&](RuntimeExpression* c) {
    SetMidiMessage(&c->midi, firstStatus, secondStatus, params, count);
  });
}

void Mapping_setExpressionMidiScale(string* d, string* u, RuntimeExpression* v, int32_t minimum, int32_t maximum) {
  ExpressionChange(d, u, v, XMLMASK_MIDI_SCALE, XMLMASK_MIDI_SCALE, [&](RuntimeExpression* c) {
    c->midi.scaleMinimum = minimum;
    c->midi.scaleMaximum = maximum;
  });
}

void Mapping_setExpressionMidiTarget(string* d, string* u, RuntimeExpression* v, int32_t target) {
  ExpressionChange(d, u, v, XMLMASK_MIDI_TARGET, XMLMASK_MIDI_TARGET,
                   [&](RuntimeExpression* c) { c->midi.target = target; });
}

void Mapping_setExpressionMidiTrigger(string* d, string* u, RuntimeExpression* v, int32_t mode) {
  ExpressionChange(d, u, v, XMLMASK_MIDI_TRIGGER, XMLMASK_MIDI_TRIGGER,
                   [&](RuntimeExpression* c) { c->midi.trigger = uint8_t(int8_t(mode)); });
}

void Mapping_setExpressionOscAddress(string* d, string* u, RuntimeExpression* v, const char* address) {
  ExpressionChange(d, u, v, XMLMASK_OSC_MESSAGE, XMLMASK_OSC_MESSAGE,
                   [&](RuntimeExpression* c) { OscAddress_SetText(&c->oscAddress, nullptr, address); });
}

void Mapping_setExpressionOscScale(string* d, string* u, RuntimeExpression* v, float minimum, float maximum) {
  ExpressionChange(d, u, v, XMLMASK_OSC_SCALE, XMLMASK_OSC_SCALE, [&](RuntimeExpression* c) {
    c->oscMinimum = minimum;
    c->oscMaximum = maximum;
  });
}

void Mapping_setExpressionOscTarget(string* d, string* u, RuntimeExpression* v, int32_t target) {
  ExpressionChange(d, u, v, XMLMASK_OSC_TARGET, XMLMASK_OSC_TARGET,
                   [&](RuntimeExpression* c) { c->oscTarget = target; });
}

void Mapping_setExpressionOscTrigger(string* d, string* u, RuntimeExpression* v, int32_t mode) {
  ExpressionChange(d, u, v, XMLMASK_OSC_TRIGGER, XMLMASK_OSC_TRIGGER,
                   [&](RuntimeExpression* c) { c->oscTrigger = mode; });
}

void Mapping_setExpressionText(string* d, string* u, RuntimeExpression* v, const char* text) {
  ExpressionChange(d, u, v, XMLMASK_TEXTS, XMLMASK_TEXTS,
                   [&](RuntimeExpression* c) { c->expression.set(text ? text : ""); });
}

// ---------------------------------------------------------------------------
// Scripts.

void Mapping_setScriptField(string* d, string* u, SCRIPT* s, const char* address) {
  ScriptChange(d, u, s, XMLMASK_OSC_MESSAGE, [&](SCRIPT* c) { OscAddress_SetText(&c->oscAddress, nullptr, address); });
}

void Mapping_setScriptClock(string* d, string* u, SCRIPT* s, int32_t clock) {
  ScriptChange(d, u, s, XMLMASK_SCRIPT_TRIGGER, [&](SCRIPT* c) { c->clock = clock; });
}

void Mapping_setScriptClockDivision(string* d, string* u, SCRIPT* s, int32_t division) {
  ScriptChange(d, u, s, XMLMASK_SCRIPT_TRIGGER, [&](SCRIPT* c) { c->clockDivision = division; });
}

void Mapping_setScriptFlag(string* d, string* u, SCRIPT* s, uint32_t flags) {
  ScriptChange(d, u, s, XMLMASK_FLAGS, [&](SCRIPT* c) { c->flags = flags; });
}

void Mapping_setScriptMidiMessage(string* d, string* u, SCRIPT* s, int32_t firstStatus, int32_t secondStatus,
                                  const int32_t* params, int32_t count) {
  ScriptChange(d, u, s, XMLMASK_MIDI_MESSAGE,
               [&](SCRIPT* c) { SetMidiMessage(&c->midi, firstStatus, secondStatus, params, count); });
}

void Mapping_setScriptMidiTarget(string* d, string* u, SCRIPT* s, int32_t target) {
  ScriptChange(d, u, s, XMLMASK_MIDI_TARGET, [&](SCRIPT* c) { c->midi.target = target; });
}

void Mapping_setScriptText(string* d, string* u, SCRIPT* s, const char* text) {
  ScriptChange(d, u, s, XMLMASK_TEXTS, [&](SCRIPT* c) { c->text.set(text ? text : ""); });
}

void Mapping_setScriptTrigger(string* d, string* u, SCRIPT* s, int32_t mode) {
  ScriptChange(d, u, s, XMLMASK_SCRIPT_TRIGGER, [&](SCRIPT* c) { c->triggerMode = mode; });
}

void Mapping_setScriptTriggerExpression(string* d, string* u, SCRIPT* s, const char* text) {
  ScriptChange(d, u, s, XMLMASK_TEXTS, [&](SCRIPT* c) { c->triggerExpression.set(text ? text : ""); });
}

void Mapping_setScriptTriggerType(string* d, string* u, SCRIPT* s, int32_t type, const char* notificationName) {
  ScriptChange(d, u, s, XMLMASK_SCRIPT_TRIGGER, [&](SCRIPT* c) {
    c->triggerType = type;
    if (notificationName) c->notificationName.set(notificationName);
  });
}

// ---------------------------------------------------------------------------
// Default targets.

namespace {

void WriteObjectElement(string* out, OBJECT* object, int32_t osc, int32_t midi, int32_t kbmouse) {
  WINDOW* w = object;
  dstring cls(64);
  cls.set(w->windowClass ? w->windowClass->text.c_str() : "");
  dstring name(256);
  Window_GetText(w, &name);
  dstring extra(128);
  extra.printf("osc_target=\"%d\" midi_target=\"%d\" kbmouse_target=\"%d\"", osc, midi, kbmouse);
  Window_WriteXmlOpen(out, &cls, &name, Rect{}, w->id, 0, 0, &extra, nullptr,
                      WXML_TEXT | WXML_ID | WXML_CLASS_DATA | WXML_EMPTY);
}

int32_t WriteParentPath(OBJECT* object, string* out) {
  EditorDocument& doc = Editor_Document();
  WINDOW* parent = Window_GetParent(object);
  if (!Window_IsValid(parent) || parent == doc.root) return 0;
  const int32_t depth = Window_WriteXmlPath(parent, out, doc.root);
  return depth > 0 ? depth : 0;
}

}  // namespace

void Mapping_writeObjectTargets(string* d, string* u, OBJECT* object, int32_t osc, int32_t midi, int32_t kbmouse) {
  if (!d || !u || !object || !Window_IsValid(object) || mapping::IsProjectRoot(object)) return;
  if (!Object_From(object)) return;
  const int32_t depth = WriteParentPath(object, d);
  WriteObjectElement(d, object, osc, midi, kbmouse);
  Window_WriteXmlPathEnd(d, depth);
  const int32_t undoDepth = WriteParentPath(object, u);
  WriteObjectElement(u, object, object->oscTarget[0], object->midiTarget[0], object->kbMouseTarget[0]);
  Window_WriteXmlPathEnd(u, undoDepth);
}

void Mapping_writeProjectTargets(string* d, string* u, int32_t osc, int32_t midi, int32_t kbmouse) {
  if (!d || !u) return;
  ControllerRuntime* runtime = mapping::Runtime();
  OBJECT* root = mapping::ProjectRoot();
  const int32_t width = runtime ? runtime->deviceWidth : 0;
  const int32_t height = runtime ? runtime->deviceHeight : 0;
  d->printf("<PROJECT osc_target=\"%d\" midi_target=\"%d\" kbmouse_target=\"%d\" width=\"%d\" height=\"%d\"/>", osc,
            midi, kbmouse, width, height);
  u->printf("<PROJECT osc_target=\"%d\" midi_target=\"%d\" kbmouse_target=\"%d\" width=\"%d\" height=\"%d\"/>",
            root ? root->oscTarget[0] : -1, root ? root->midiTarget[0] : -1, root ? root->kbMouseTarget[0] : -1,
            width, height);
}
