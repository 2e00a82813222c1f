// Element writers of variables, MIDI outputs and scripts. Every user text
// goes through the platform's XML escapes.
#include <cstring>

#include "runtime/custommidi.h"
#include "runtime/expression.h"
#include "runtime/project.h"
#include "runtime/script.h"

void Project_AppendEscaped(string* out, const char* text) {
  if (!out || !text) return;
  out->appendEscapedN(text, String_Length(text), "\"\\");
}

namespace {

void AppendText(string* out, const char* name, const char* value) {
  out->appendf(" %s=\"", name);
  Project_AppendEscaped(out, value);
  out->appendChar('"');
}

void AppendInt(string* out, const char* name, int32_t value) { out->appendf(" %s=\"%d\"", name, value); }

// Floats are written as the shortest text that reads back as the same
// float, so saving and opening again never moves a value.
void AppendFloat(string* out, float value) {
  char text[STRING_FLOAT_SIZE];
  out->appendN(text, String_FormatShortestFloat(text, value));
}

// A script value in its text form; a float keeps a point so that it reads
// back as a float and not as an integer.
void AppendValue(string* out, const Parser_Value* value) {
  if (value->type == PARSER_FLOAT && !value->custom) {
    char text[STRING_FLOAT_SIZE + 2];
    int n = String_FormatShortestFloat(text, value->floatValue());
    if (!std::memchr(text, '.', size_t(n))) {
      std::memcpy(text + n, ".0", 3);
      n += 2;
    }
    out->appendN(text, n);
    return;
  }
  cstring<1024> item;
  Parser_AppendValueText(&item, value);
  Project_AppendEscaped(out, item.c_str());
}

void AppendMidiMessage(string* out, const RuntimeMidiMapping& m) {
  out->appendf(" midi_message=\"0x%X,0x%X,%d,%d", m.message[0], m.message[1], m.message[2], m.message[3]);
  for (int32_t i = 0; i < m.extraCount && i < MIDI_MESSAGE_EXTRA; i++) out->appendf(",%d", m.message[4 + i]);
  out->appendChar('"');
}

const char* VariableTag(const RuntimeExpression* v) {
  if (v->isWidgetOutput()) return "PARAM";
  for (const char* p = v->name.c_str(); *p; p++) {
    if (*p == '(') return "FUNCTION";
  }
  return "VARIABLE";
}

}  // namespace

void Variable_WriteXml(RuntimeExpression* v, string* out, uint32_t mask) {
  if (!v || !out) return;
  const char* tag = VariableTag(v);
  if (tag[0] == 'F') mask &= XMLMASK_TEXTS | XMLMASK_FLAGS;
  if (tag[0] == 'V') {
    mask &= ~XMLMASK_OSC_SCALE;
    if (v->symbol.code.status == PARSER_CODE_COMPILED || v->codeCutShort) mask &= ~XMLMASK_VALUE;
  }
  out->appendf("<%s name=\"", tag);
  Project_AppendEscaped(out, v->name.c_str());
  if (mask & XMLMASK_TEXTS) {
    out->appendChar('=');
    Project_AppendEscaped(out, v->expression.c_str());
  }
  out->appendChar('"');
  if ((mask & XMLMASK_VALUE) && v->scriptArray) {
    out->append(" value=\"");
    for (int32_t i = 0; i < v->count(); i++) {
      if (i) out->appendChar(',');
      if (v->holdsValues()) {
        AppendValue(out, &v->scriptValues()[i]);
      } else {
        AppendFloat(out, v->scriptFloats()[i]);
      }
    }
    out->appendChar('"');
  }
  if (mask & XMLMASK_FLAGS) AppendInt(out, "send", int32_t(v->flags & 0xFF));
  if (mask & XMLMASK_OSC_TARGET) AppendInt(out, "osc_target", v->oscTarget);
  if (mask & XMLMASK_OSC_TRIGGER) AppendInt(out, "osc_trigger", v->oscTrigger);
  if (mask & XMLMASK_OSC_MESSAGE) AppendText(out, "osc_message", v->oscAddress.address());
  if (mask & XMLMASK_MIDI_TARGET) AppendInt(out, "midi_target", v->midi.target);
  if (mask & XMLMASK_MIDI_TRIGGER) AppendInt(out, "midi_trigger", v->midi.trigger);
  if (mask & XMLMASK_MIDI_MESSAGE) AppendMidiMessage(out, v->midi);
  if (mask & XMLMASK_MIDI_SCALE) out->appendf(" midi_scale=\"%d,%d\"", v->midi.scaleMinimum, v->midi.scaleMaximum);
  if (mask & XMLMASK_OSC_SCALE) {
    out->append(" osc_scale=\"");
    AppendFloat(out, v->oscMinimum);
    out->appendChar(',');
    AppendFloat(out, v->oscMaximum);
    out->appendChar('"');
  }
  if (mask & XMLMASK_KBMOUSE_TARGET) AppendInt(out, "kbmouse_target", v->kbMouseTarget);
  if (mask & XMLMASK_KBMOUSE_TRIGGER) AppendInt(out, "kbmouse_trigger", v->kbMouseTrigger);
  if (mask & XMLMASK_KBMOUSE_MESSAGE) {
    out->appendf(" kbmouse_message=\"%d,%d,%d\"", v->kbMouseMessage[0], v->kbMouseMessage[1], v->kbMouseMessage[2]);
  }
  if (mask & XMLMASK_KBMOUSE_SCALE) {
    out->appendf(" kbmouse_scale=\"%d,%d,%d,%d\"", v->kbMouseScale[0], v->kbMouseScale[1], v->kbMouseScale[2],
                 v->kbMouseScale[3]);
  }
  out->append("/>\n");
}

void CustomMidi_WriteXml(CUSTOMMIDI* m, string* out, uint32_t mask) {
  if (!m || !out) return;
  out->append("<MIDIOUT name=\"");
  Project_AppendEscaped(out, m->name());
  out->appendChar('"');
  if (mask & XMLMASK_MIDI_MESSAGE) out->appendf(" message=\"0x%02X\"", uint32_t(m->message));
  if (mask & XMLMASK_TEXTS) {
    static const char* const kNames[CUSTOMMIDI_EXPRESSIONS] = {"data1", "data2", "channel", "trigger_script"};
    for (int32_t i = 0; i < CUSTOMMIDI_EXPRESSIONS; i++) AppendText(out, kNames[i], m->expressions[i].c_str());
  }
  if (mask & XMLMASK_MIDI_TARGET) AppendInt(out, "target", m->target);
  if (mask & XMLMASK_MIDI_TRIGGER) {
    out->appendf(" trigger=\"%d,%d,%d,%d\"", m->triggers[0], m->triggers[1], m->triggers[2], m->triggers[3]);
  }
  if (mask & XMLMASK_MIDI_SCALE) out->appendf(" scale=\"%d,%d\"", m->scale[0], m->scale[1]);
  if (mask & XMLMASK_FLAGS) AppendInt(out, "flag", int32_t(m->flags & 0xFF));
  out->append("/>\n");
}

void Script_WriteXml(SCRIPT* s, string* out, uint32_t mask) {
  if (!s || !out) return;
  out->append("<SCRIPT name=\"");
  const bool manual = s->triggerType == SCRIPT_MANUAL && s->manualSignature.length;
  Project_AppendEscaped(out, manual ? s->manualSignature.c_str() : s->name());
  out->appendChar('"');
  if (mask & XMLMASK_TEXTS) {
    AppendText(out, "script", s->text.c_str());
    AppendText(out, "trigger_script", s->triggerExpression.c_str());
  }
  if (mask & XMLMASK_SCRIPT_TRIGGER) {
    AppendInt(out, "trigger_type", s->triggerType);
    if (s->triggerType == SCRIPT_ON_NOTIFICATION) AppendText(out, "trigger_name", s->notificationName.c_str());
    AppendInt(out, "trigger", s->triggerMode);
    AppendInt(out, "clock", s->clock);
    AppendInt(out, "clock_div", s->clockDivision);
  }
  if (mask & XMLMASK_OSC_MESSAGE) AppendText(out, "osc_message", s->oscAddress.address());
  if (mask & XMLMASK_MIDI_MESSAGE) AppendMidiMessage(out, s->midi);
  if (mask & XMLMASK_MIDI_TARGET) AppendInt(out, "midi_target", s->midi.target);
  if (mask & XMLMASK_FLAGS) AppendInt(out, "flag", int32_t(s->flags & 0xFF));
  out->append("/>\n");
}

void Object_WriteElements(OBJECT* object, string* out) {
  if (!object || !out) return;
  for (RuntimeExpression* v = object->variables.first; v; v = v->next) Variable_WriteXml(v, out, XMLMASK_FULL);
  for (CUSTOMMIDI* m = object->midiOutputs.first; m; m = m->next) CustomMidi_WriteXml(m, out, XMLMASK_FULL);
  for (SCRIPT* s = object->scripts.first; s; s = s->next) Script_WriteXml(s, out, XMLMASK_FULL);
}
