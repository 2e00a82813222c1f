// The two record pages of the MIDI mapping inspector: the MIDI mapping of a
// variable (message, number range, channels, scale, trigger, System
// Exclusive data) and the definition of a MIDI output (message, its four
// parameter expressions with their trigger modes, scale).
#include "darurivoze/orvexplugin/mapping_midi_pages.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "bridge/midi_tables.h"
#include "controls/button.h"
#include "controls/combo.h"
#include "controls/control.h"
#include "controls/stack_builder.h"
#include "controls/textfield.h"
#include "darurivoze/editor_project.h"
#include "darurivoze/orvexplugin/mapping.h"
#include "darurivoze/orvexplugin/mapping_internal.h"
#include "darurivoze/orvexplugin/orvex_plugin.h"
#include "platform/error.h"
#include "runtime/custommidi.h"
#include "runtime/expression.h"
#include "runtime/object.h"
#include "runtime/routing.h"
#include "runtime/runtime.h"
#include "script/code.h"
#include "script/compiler.h"
#include "script/machine.h"

// ---------------------------------------------------------------------------
// Scale of a message's width.

int32_t Mapping_scaleShift(int32_t status) {
  const int32_t bytes = std::clamp(Midi_ValueBytes(Mapping_messageKind(status)), 0, 2);
  return 7 * (2 - bytes);
}

int32_t Mapping_scaleShown(int32_t status, int32_t stored) {
  return std::clamp(stored, 0, 16383) >> Mapping_scaleShift(status);
}

int32_t Mapping_scaleStored(int32_t status, int32_t typed) {
  const int32_t s = Mapping_scaleShift(status);
  const int32_t v = std::clamp(typed, 0, 16383 >> s) << s;
  return std::min(16383, v | (v >> 7));
}

namespace {

// Expression page.
constexpr uint32_t kRowProperty = 7, kLabelProperty = 8, kComboProperty = 9;
constexpr uint32_t kRowTarget = 1, kLabelTarget = 2, kComboTarget = 3;
constexpr uint32_t kRowMessage = 10, kLabelMessage = 11, kComboMessage = 12;
constexpr uint32_t kRowRange = 13, kLabelRange = 14, kFieldFirst = 15, kLabelRangeTo = 16, kFieldLast = 17;
constexpr uint32_t kRowValue = 18, kLabelValue = 19, kFieldValues = 20, kComboTrigger = 21;
constexpr uint32_t kRowScale = 22, kCheckScale = 23, kFieldMinimum = 24, kLabelScaleTo = 25, kFieldMaximum = 26;
constexpr uint32_t kRowChannel = 27, kLabelChannel = 28, kFieldFirstChannel = 29, kLabelChannelTo = 30,
                   kFieldLastChannel = 31;
constexpr uint32_t kRowData = 32, kLabelData = 33, kFieldData = 34;
constexpr uint32_t kRowAutoMap = 35;

// MIDI-output page (the rows above keep their ids where they are the same).
constexpr uint32_t kRowParam1 = 13, kLabelParam1 = 14, kFieldData1 = 15, kComboData1 = 16;
constexpr uint32_t kRowParam2 = 17, kLabelParam2 = 18, kFieldData2 = 19, kComboData2 = 20;
constexpr uint32_t kRowOutScale = 27, kCheckOutScale = 28, kFieldOutMinimum = 29, kLabelOutTo = 30,
                   kFieldOutMaximum = 31;
constexpr uint32_t kRowOutChannel = 21, kFieldChannel = 22, kComboChannel = 23, kLabelOutChannel = 36;
constexpr uint32_t kRowOutTrigger = 24, kFieldTrigger = 25, kComboTriggerScript = 26, kLabelOutTrigger = 37;

constexpr uint32_t kValidColour = 0x80;
constexpr uint32_t kInvalidColour = 0x800000;
// Further data values a mapping holds.
constexpr int32_t kMaxDataValues = MIDI_MESSAGE_EXTRA;

void* Data(intptr_t value) { return reinterpret_cast<void*>(value); }

void Show(WINDOW* window, bool show) {
  if (window) Window_Show(window, show ? 1 : 0, 0);
}

void Enable(WINDOW* window, bool enable) {
  if (window) Window_Enable(window, enable ? 1 : 0);
}

void SelectData(WINDOW* combo, intptr_t data) {
  if (COMBOITEM* item = Combo_FindItemByData(combo, Data(data))) ComboItem_Select(item);
}

void SetInt(WINDOW* field, int32_t value) { TextField_SetInt(field, value); }

std::string FieldString(WINDOW* field) {
  const char* t = field ? TextField_GetText(field) : nullptr;
  return t ? t : "";
}

int32_t CeilDiv(int32_t a, int32_t b) { return b <= 0 ? a : (a + b - 1) / b; }

// A float as a data byte: clamped to 0..127 and rounded; NaN gives 0.
int32_t DataByte(float f) {
  if (std::isnan(f)) return 0;
  const float clamped = std::clamp(f, 0.0f, 127.0f);
  return int32_t(clamped + 0.5f);
}

// Elements of a braced list text at its top level (an estimate for the
// colour while typing: a literal list's length).
int32_t TopLevelElements(const std::string& text) {
  int32_t depth = 0, commas = 0;
  bool any = false;
  for (char ch : text) {
    if (ch == '(' || ch == '[' || ch == '{') depth++;
    else if (ch == ')' || ch == ']' || ch == '}') depth = std::max(0, depth - 1);
    else if (ch == ',' && depth == 0) commas++;
    if (ch != ' ' && ch != '\t') any = true;
  }
  return any ? commas + 1 : 0;
}

// The label column of both pages.
int32_t PageLabelWidth() {
  static const char* const kLabels[10] = {"Default Target", "Target", "Message", "Mapping", "Controller",
                                          "Value",          "Program", "Bend",   "Sysex",   "Trigger"};
  return mapping::LabelWidth(kLabels, 10);
}

void LabelRow(StackBuilder& b, uint32_t row, uint32_t label, const char* text, uint32_t combo, int32_t w,
              int32_t h) {
  b.addStack(
       row, 0,
       [&](StackBuilder& r) {
         r.addStatic(label, text).fixed(w);
         r.addCombo(combo, [](WINDOW* c) { Combo_SetCompare(c, nullptr); }).flex(1);
       },
       8)
      .fixed(h);
}

// A range row: label, field, "to", field.
void RangeRow(StackBuilder& b, uint32_t row, uint32_t label, const char* text, uint32_t first, uint32_t to,
              uint32_t last, int32_t w, int32_t h, bool checkbox) {
  const int32_t toWidth = mapping::TextWidth("to");
  b.addStack(
       row, 0,
       [&](StackBuilder& r) {
         if (checkbox) {
           r.addCheckbox(label, text).fixed(w);
         } else {
           r.addStatic(label, text).fixed(w);
         }
         r.addTextField(first).flex(1);
         r.addStatic(to, "to").fixed(toWidth);
         r.addTextField(last).flex(1);
       },
       8)
      .fixed(h);
}

// The status pair of a kind with channels c1..c2 (1..16), or the kind twice
// for a system message.
void StatusPair(int32_t kind, int32_t c1, int32_t c2, int32_t* s1, int32_t* s2) {
  if (kind < 0xF0) {
    *s1 = (kind & 0xF0) + c1 - 1;
    *s2 = (kind & 0xF0) + c2 - 1;
  } else {
    *s1 = *s2 = kind;
  }
}

// The labels and rows a MIDI message kind shows: `number` labels the note
// or controller number of a two-parameter message (null for the others),
// `value` the value parameter; scale and channel rows where the message has
// them.
struct MessageRows {
  const char* number;
  const char* value;
  bool scale, channel;
};

MessageRows MessageRowsOf(int32_t kind) {
  switch (kind) {
    case 0x80:
    case 0x90:
      return {"Pitch", "Velocity", true, true};
    case 0xA0:
      return {"Key", "Pressure", true, true};
    case 0xB0:
      return {"Controller", "Value", true, true};
    case 0xC0:
      return {nullptr, "Program", true, true};
    case 0xD0:
      return {nullptr, "Pressure", true, true};
    case 0xE0:
      return {nullptr, "Bend", true, true};
    case 0xF2:
      return {nullptr, "Position", true, false};
    case 0xF3:
      return {nullptr, "Song", true, false};
    case 0xF5:
      return {nullptr, "Bus", true, false};
    case 0xF0:
    case 0xF6:
    case 0xF8:
    case 0xFA:
    case 0xFB:
    case 0xFC:
    case 0xFE:
    case 0xFF:
      return {nullptr, "Trigger", false, false};
    default:
      return {nullptr, nullptr, false, false};
  }
}

// The record, target and message combos at the top of both pages: enabled
// and filled for a shown record (record, its target and its message kind),
// disabled and emptied without one.
void RefreshRecordCombos(WINDOW* page, OBJECT* owner, const void* record, int32_t target, int32_t kind) {
  struct Row {
    uint32_t label, combo;
  };
  for (Row r : {Row{kLabelProperty, kComboProperty}, Row{kLabelTarget, kComboTarget}, Row{kLabelMessage, kComboMessage}}) {
    WINDOW* combo = Window_FindById(page, r.combo);
    Enable(Window_FindById(page, r.label), record != nullptr);
    Enable(combo, record != nullptr);
    if (!record) {
      Combo_RemoveAll(combo);
      continue;
    }
    if (r.combo == kComboProperty) {
      Mapping_listObjectRecords(combo, owner);
      SelectData(combo, reinterpret_cast<intptr_t>(record));
    } else if (r.combo == kComboTarget) {
      Mapping_listRecordMidiTargets(combo, owner);
      SelectData(combo, target);
    } else {
      Mapping_listMidiMessages(combo);
      SelectData(combo, kind);
    }
  }
}

// Shows a scale row: its checkbox (with its style) checked when scaling is
// on, the shown minimum and maximum, enabled only while it is on.
void ShowScaleRow(WINDOW* page, uint32_t row, uint32_t check, uint32_t minimum, uint32_t to, uint32_t maximum,
                  bool on, uint32_t style, int32_t shownMinimum, int32_t shownMaximum) {
  Show(Window_FindById(page, row), true);
  WINDOW* box = Window_FindById(page, check);
  Checkbox_SetChecked(box, on ? 1 : 0);
  Checkbox_SetStyle(box, style);
  SetInt(Window_FindById(page, minimum), shownMinimum);
  SetInt(Window_FindById(page, maximum), shownMaximum);
  for (uint32_t id : {minimum, to, maximum}) Enable(Window_FindById(page, id), on);
}

// A scale bound typed into a field, as stored for a message of the status:
// the typed number within the range the message's width shows, else the
// bound as it is.
int32_t StoredScale(int32_t status, const char* text, int32_t stored) {
  const int32_t shift = Mapping_scaleShift(status);
  const int32_t current = Mapping_scaleShown(status, stored);
  const int32_t typed = mapping::ParseInt(text, 0, 16383 >> shift, current);
  return Mapping_scaleStored(status, typed);
}

// After an action of a page: the page shows the record as it now is, and
// Tab or Shift+Tab moves on from the field that committed.
template <class Page, class Record, class Current>
void AfterEdit(Page* page, Current current, intptr_t reason) {
  WINDOW* self = page;
  const uint64_t serial = Window_GetSerial(self);
  Record* record = current();
  if (!Window_IsAlive(self, serial)) return;
  page->refresh(record);
  if (!Window_IsAlive(self, serial)) return;
  TextField_FocusAfterEnd(page, reason);
}

}  // namespace

// ---------------------------------------------------------------------------
// ExpressionMIDIMappingInspector.

void ExpressionMIDIMappingInspector::onCreate() {
  const int32_t w = PageLabelWidth();
  const int32_t h = mapping::RowHeight();
  WINDOW* stack = nullptr;
  {
    StackBuilder b = StackBuilder::vertical(this, WindowLayout_Of(0, 0, 0, 0, 0), 0);
    LabelRow(b, kRowProperty, kLabelProperty, "Property", kComboProperty, w, h);
    LabelRow(b, kRowTarget, kLabelTarget, "Target", kComboTarget, w, h);
    LabelRow(b, kRowMessage, kLabelMessage, "Message", kComboMessage, w, h);
    b.addSeparator(0, 0x282828);
    RangeRow(b, kRowRange, kLabelRange, "Controller", kFieldFirst, kLabelRangeTo, kFieldLast, w, h, false);
    b.addStack(
         kRowValue, 0,
         [&](StackBuilder& r) {
           r.addStatic(kLabelValue, "Value").fixed(w);
           r.addTextField(kFieldValues, [](WINDOW* f) { Window_Enable(f, 0); }).flex(1);
           r.addCombo(kComboTrigger, [](WINDOW* c) { Combo_SetCompare(c, nullptr); }).fixed(48);
         },
         8)
        .fixed(h);
    RangeRow(b, kRowScale, kCheckScale, "Scale", kFieldMinimum, kLabelScaleTo, kFieldMaximum, w, h, true);
    RangeRow(b, kRowChannel, kLabelChannel, "Channel", kFieldFirstChannel, kLabelChannelTo, kFieldLastChannel, w, h,
             false);
    b.addStack(
         kRowData, 0,
         [&](StackBuilder& r) {
           r.addStatic(kLabelData, "Data").fixed(w);
           r.addTextField(kFieldData, [](WINDOW* f) { TextField_SetMaxLength(f, 4000); }).flex(1);
         },
         8)
        .fixed(h);
    // The automatic-mapping control: its push reaches the frame, which
    // maps the shown variable to the first free numbers.
    b.addStack(
         kRowAutoMap, 0,
         [&](StackBuilder& r) {
           r.addBlank(0).fixed(w);
           r.addButton(MIDIMAP_AUTOMAP, "AutoMap").tooltip("Map to the first free notes or controllers").flex(1);
         },
         8)
        .fixed(h);
    b.addBlank(0).flex(1);
    rowsHeight = b.height();
    stack = b.stack();
  }
  if (stack) Window_SetRect(stack, 0, 0, 0, rowsHeight, 0x3);
  for (uint32_t row : {kRowRange, kRowValue, kRowScale, kRowChannel, kRowData, kRowAutoMap}) {
    Show(Window_FindById(this, row), false);
  }
}

void ExpressionMIDIMappingInspector::refresh(RuntimeExpression* v) {
  OBJECT* owner = mapping::OwnerOfExpression(v);
  if (!owner) v = nullptr;
  const RuntimeMidiMapping* m = v ? &v->midi : nullptr;
  const int32_t s = m ? Mapping_messageKind(m->message[0]) : 0;
  RefreshRecordCombos(this, owner, v, m ? m->target : 0, s);
  // Every row hidden, then those of the message shown.
  for (uint32_t row : {kRowRange, kRowValue, kRowScale, kRowChannel, kRowData, kRowAutoMap}) {
    Show(Window_FindById(this, row), false);
  }
  if (!v) {
    Window_Redraw(this);
    return;
  }
  // Automatic mapping gives any variable the preference's kind of message.
  Show(Window_FindById(this, kRowAutoMap), true);
  const MessageRows rows = MessageRowsOf(s);
  const char* rangeLabel = rows.number;
  const char* valueLabel = rows.value;
  // System Exclusive carries its data bytes in a row of its own.
  const bool scale = rows.scale, channel = rows.channel, data = s == 0xF0;
  if (rangeLabel) {
    Show(Window_FindById(this, kRowRange), true);
    Window_SetText(Window_FindById(this, kLabelRange), rangeLabel);
    SetInt(Window_FindById(this, kFieldFirst), m->message[2]);
    SetInt(Window_FindById(this, kFieldLast), m->message[3]);
  }
  if (valueLabel) {
    Show(Window_FindById(this, kRowValue), true);
    Window_SetText(Window_FindById(this, kLabelValue), valueLabel);
    cstring<128> values;
    if (v->count() < 2) {
      values.printf("%s[0]", v->name.c_str());
    } else {
      values.printf("%s[0..%d]", v->name.c_str(), v->count() - 1);
    }
    TextField_SetText(Window_FindById(this, kFieldValues), values.c_str());
    WINDOW* trigger = Window_FindById(this, kComboTrigger);
    Mapping_listTriggerModes(trigger, 0);
    SelectData(trigger, m->trigger);
    Mapping_triggerRuleText(trigger, m->trigger);
  }
  if (scale) {
    ShowScaleRow(this, kRowScale, kCheckScale, kFieldMinimum, kLabelScaleTo, kFieldMaximum, (v->flags & 0x10) != 0,
                 (v->flags & VARIABLE_WIDGET_OUTPUT) ? 0 : 2, Mapping_scaleShown(m->message[0], m->scaleMinimum),
                 Mapping_scaleShown(m->message[0], m->scaleMaximum));
  }
  if (channel) {
    Show(Window_FindById(this, kRowChannel), true);
    SetInt(Window_FindById(this, kFieldFirstChannel), (m->message[0] & 15) + 1);
    SetInt(Window_FindById(this, kFieldLastChannel), (m->message[1] & 15) + 1);
  }
  if (data) {
    Show(Window_FindById(this, kRowData), true);
    std::string list;
    for (int32_t i = 0; i < std::clamp(m->extraCount, 0, kMaxDataValues); i++) {
      if (i) list += ", ";
      list += std::to_string(m->message[4 + i]);
    }
    WINDOW* field = Window_FindById(this, kFieldData);
    TextField_SetText(field, list.c_str());
    TextField_SetTextColor(field, kValidColour);
  }
  Window_Redraw(this);
}

namespace {

// Compiles "{text}" in the owner's scope. 1 when it compiled to code.
int32_t CompileList(OBJECT* owner, const std::string& text, Parser_Code* code) {
  ControllerRuntime* runtime = mapping::Runtime();
  if (!runtime || !owner) return 0;
  const std::string braced = "{" + text + "}";
  (void)Parser_Compile(&runtime->machine, &owner->scope, code, braced.c_str(), nullptr);  // the status tells
  return code->status == PARSER_CODE_COMPILED ? 1 : 0;
}

// The data list of a System Exclusive mapping: every element a byte; -1
// when the text does not compile or holds more values than a mapping
// keeps (nothing is written then). A run that did not end (cut by its
// frame's bound, or spending its whole budget) or stopped on a fault
// answers integer 0s that are no part of the list: kListNotEvaluated with
// the last-error text, and no bytes.
constexpr int32_t kListNotEvaluated = -2;
int32_t EvaluateList(OBJECT* owner, const std::string& text, int32_t* out) {
  Parser_Code code;
  if (!CompileList(owner, text, &code)) return -1;
  ControllerRuntime* runtime = mapping::Runtime();
  Parser_Machine* machine = &runtime->machine;
  int32_t count = 0;
  const Parser_Value* values = Parser_Execute(machine, &code, &count, nullptr, nullptr, 0);
  // A constant list is answered without a run: it has no outcome of its own.
  if (!code.constant) {
    const char* why = nullptr;
    if (code.cut || machine->outcome == PARSER_RUN_CUT) {
      why = "the frame's script work is spent (a script runs too long)";
    } else if (machine->outcome == PARSER_RUN_SPENT) {
      why = "it did not end within its step budget";
    } else if (machine->aborted) {
      why = "its run stopped on a fault";
    }
    if (why) {
      Error_Set("The data list was not evaluated: %s", why);
      return kListNotEvaluated;
    }
  }
  if (!values || count < 0) {
    Error_Set("The data list was not evaluated");
    return kListNotEvaluated;
  }
  if (count > kMaxDataValues) return -1;
  for (int32_t i = 0; i < count; i++) out[i] = DataByte(values[i].toFloat());
  return count;
}

}  // namespace

intptr_t ExpressionMIDIMappingInspector::onMessage(uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  const uint32_t id = uint32_t(a);
  RuntimeExpression* v = nullptr;
  auto current = [] { return Mapping_shownExpression(); };
  switch (message) {
    case MSG_ITEM_SELECTED: {
      auto* item = reinterpret_cast<COMBOITEM*>(b);
      v = Mapping_shownExpression();
      if (!item || !v) return 0;
      const RuntimeMidiMapping& m = v->midi;
      mapping::ClearTexts();
      string* d = mapping::DoText();
      string* u = mapping::UndoText();
      if (id == kComboTarget) {
        Mapping_setExpressionMidiTarget(d, u, v, int32_t(c));
        mapping::RunAction("MIDI Target");
      } else if (id == kComboMessage) {
        const int32_t kind = int32_t(c);
        // A system status carries no channel in its low bits: channel 1.
        const bool system = m.message[0] >= 0xF0;
        const int32_t c1 = system ? 1 : mapping::ParseInt(FieldString(Window_FindById(this, kFieldFirstChannel)).c_str(),
                                                           1, 16, (m.message[0] & 15) + 1);
        const int32_t c2 = system ? 1 : mapping::ParseInt(FieldString(Window_FindById(this, kFieldLastChannel)).c_str(),
                                                           1, 16, (m.message[1] & 15) + 1);
        int32_t s1 = 0, s2 = 0;
        StatusPair(kind, c1, c2, &s1, &s2);
        const int32_t params[2] = {m.message[2], m.message[3]};
        Mapping_setExpressionMidiMessage(d, u, v, s1, s2, params, 2);
        mapping::RunAction("MIDI Message");
      } else if (id == kComboProperty) {
        mapping::ShowChosenRecord(item, Mapping_isMidiEntry(item));
        return 1;
      } else if (id == kComboTrigger) {
        Mapping_triggerRuleText(Window_FindById(this, kComboTrigger), int32_t(c));
        Mapping_setExpressionMidiTrigger(d, u, v, int32_t(c));
        mapping::RunAction("MIDI Trigger");
      } else {
        return 0;
      }
      AfterEdit<ExpressionMIDIMappingInspector, RuntimeExpression>(this, current, 0);
      return 1;
    }
    case MSG_TEXT_CHANGED: {
      v = Mapping_shownExpression();
      if (id != kFieldData || !v) return 0;
      const char* text = reinterpret_cast<const char*>(b);
      const std::string t = text ? text : "";
      Parser_Code code;
      const bool ok = CompileList(mapping::OwnerOfExpression(v), t, &code) && TopLevelElements(t) <= kMaxDataValues;
      TextField_SetTextColor(Window_FindById(this, kFieldData), ok ? kValidColour : kInvalidColour);
      return 1;
    }
    case MSG_CHANGE_END: {
      v = Mapping_shownExpression();
      if (!v) return 0;
      const char* text = reinterpret_cast<const char*>(b);
      const std::string t = text ? text : "";
      const RuntimeMidiMapping& m = v->midi;
      const int32_t kind = Mapping_messageKind(m.message[0]);
      const int32_t n = std::max(1, v->count());
      const int32_t c1 = (m.message[0] & 15) + 1, c2 = (m.message[1] & 15) + 1;
      const int32_t p1 = m.message[2], p2 = m.message[3];
      mapping::ClearTexts();
      string* d = mapping::DoText();
      string* u = mapping::UndoText();
      if (id == kFieldFirst) {
        const int32_t p = mapping::ParseInt(t.c_str(), 0, 127, p1);
        const int32_t k = std::abs(c2 - c1) + 1;
        const int32_t last = std::min(127, p + CeilDiv(n, k) - 1);
        int32_t s1 = m.message[0], s2 = m.message[1];
        if (kind < 0xF0) StatusPair(kind, c1, c2, &s1, &s2);
        const int32_t params[2] = {p, last};
        Mapping_setExpressionMidiMessage(d, u, v, s1, s2, params, 2);
        mapping::RunAction("MIDI Mapping");
      } else if (id == kFieldLast || id == kFieldLastChannel) {
        const int32_t q = mapping::ParseInt(FieldString(Window_FindById(this, kFieldLast)).c_str(), 0, 127, p2);
        const int32_t ch = mapping::ParseInt(FieldString(Window_FindById(this, kFieldLastChannel)).c_str(), 1, 16, c2);
        const int32_t s1 = m.message[0];
        const int32_t s2 = kind < 0xF0 ? (kind & 0xF0) + ch - 1 : m.message[1];
        const int32_t params[2] = {p1, q};
        Mapping_setExpressionMidiMessage(d, u, v, s1, s2, params, 2);
        mapping::RunAction("MIDI Mapping");
      } else if (id == kFieldMinimum || id == kFieldMaximum) {
        const int32_t stored =
            StoredScale(m.message[0], t.c_str(), id == kFieldMinimum ? m.scaleMinimum : m.scaleMaximum);
        Mapping_setExpressionMidiScale(d, u, v, id == kFieldMinimum ? stored : m.scaleMinimum,
                                       id == kFieldMaximum ? stored : m.scaleMaximum);
        mapping::RunAction("MIDI Scale");
      } else if (id == kFieldFirstChannel) {
        if (kind >= 0xF0) return 0;
        const int32_t ch = mapping::ParseInt(t.c_str(), 1, 16, c1);
        const int32_t numbers = std::abs(p2 - p1) + 1;
        // The last channel stops at 16: a status past 0x?F would be
        // another message.
        const int32_t last = std::min(16, ch + CeilDiv(n, numbers) - 1);
        const int32_t params[2] = {p1, p2};
        Mapping_setExpressionMidiMessage(d, u, v, (kind & 0xF0) + ch - 1, (kind & 0xF0) + last - 1, params, 2);
        mapping::RunAction("MIDI Mapping");
      } else if (id == kFieldData) {
        int32_t params[2 + kMaxDataValues] = {p1, p2};
        const int32_t count = EvaluateList(mapping::OwnerOfExpression(v), t, params + 2);
        WINDOW* field = Window_FindById(this, kFieldData);
        if (count < 0) {
          TextField_SetTextColor(field, kInvalidColour);
          // A list that compiled but could not be evaluated says why; the
          // mapping keeps its old list.
          if (count == kListNotEvaluated) Editor_showLastError();
          return 1;
        }
        Mapping_setExpressionMidiMessage(d, u, v, m.message[0], m.message[1], params, count + 2);
        mapping::RunAction("MIDI Message");
      } else {
        return 0;
      }
      AfterEdit<ExpressionMIDIMappingInspector, RuntimeExpression>(this, current, c);
      return 1;
    }
    case MSG_ITEM_CHECKED: {
      v = Mapping_shownExpression();
      if (id != kCheckScale || !v) return 0;
      mapping::ClearTexts();
      Mapping_setExpressionField(mapping::DoText(), mapping::UndoText(), v, c ? (v->flags | 0x10) : (v->flags & ~0x10u));
      mapping::RunAction("MIDI AutoScale");
      AfterEdit<ExpressionMIDIMappingInspector, RuntimeExpression>(this, current, 0);
      return 1;
    }
    case MSG_LBUTTONDOWN:
    case MSG_LBUTTONDBLCLK:
      Window_SetFocus(this, 0);
      return 1;
    case MSG_CHANGE_CANCEL:
      // The shown values back; Tab in an unchanged field moves on as well.
      AfterEdit<ExpressionMIDIMappingInspector, RuntimeExpression>(this, current, c);
      return 1;
    default:
      break;
  }
  return CUSTOMWINDOW::onMessage(message, a, b, c);
}

// ---------------------------------------------------------------------------
// CustomMIDIMappingInspector.

void CustomMIDIMappingInspector::onCreate() {
  const int32_t w = PageLabelWidth();
  const int32_t h = mapping::RowHeight();
  const int32_t comboWidth = mapping::TextWidth("any") + 32;
  WINDOW* stack = nullptr;
  auto paramRow = [&](StackBuilder& b, uint32_t row, uint32_t label, const char* text, uint32_t field,
                      uint32_t combo) {
    b.addStack(
         row, 0,
         [&](StackBuilder& r) {
           r.addStatic(label, text).fixed(w);
           r.addTextField(field, [](WINDOW* f) { TextField_SetMaxLength(f, 255); }).flex(1);
           r.addCombo(combo, [](WINDOW* c) { Combo_SetCompare(c, nullptr); }).fixed(comboWidth);
         },
         8)
        .fixed(h);
  };
  {
    StackBuilder b = StackBuilder::vertical(this, WindowLayout_Of(0, 0, 0, 0, 0), 0);
    LabelRow(b, kRowProperty, kLabelProperty, "Property", kComboProperty, w, h);
    LabelRow(b, kRowTarget, kLabelTarget, "Target", kComboTarget, w, h);
    LabelRow(b, kRowMessage, kLabelMessage, "Message", kComboMessage, w, h);
    b.addSeparator(0, 0x282828);
    paramRow(b, kRowParam1, kLabelParam1, "Param1", kFieldData1, kComboData1);
    paramRow(b, kRowParam2, kLabelParam2, "Param2", kFieldData2, kComboData2);
    RangeRow(b, kRowOutScale, kCheckOutScale, "Scale", kFieldOutMinimum, kLabelOutTo, kFieldOutMaximum, w, h, true);
    paramRow(b, kRowOutChannel, kLabelOutChannel, "Channel", kFieldChannel, kComboChannel);
    paramRow(b, kRowOutTrigger, kLabelOutTrigger, "Trigger", kFieldTrigger, kComboTriggerScript);
    b.addBlank(0).flex(1);
    rowsHeight = b.height();
    stack = b.stack();
  }
  if (stack) Window_SetRect(stack, 0, 0, 0, rowsHeight, 0x3);
  for (uint32_t row : {kRowParam1, kRowParam2, kRowOutChannel, kRowOutScale, kRowOutTrigger}) {
    Show(Window_FindById(this, row), false);
  }
}

namespace {

struct ParamRow {
  uint32_t row, label, field, combo;
  int32_t index;  // expression and trigger mode 0..3
};
constexpr ParamRow kParamRows[4] = {
    {kRowParam1, kLabelParam1, kFieldData1, kComboData1, 0},
    {kRowParam2, kLabelParam2, kFieldData2, kComboData2, 1},
    {kRowOutChannel, kLabelOutChannel, kFieldChannel, kComboChannel, 2},
    {kRowOutTrigger, kLabelOutTrigger, kFieldTrigger, kComboTriggerScript, 3},
};

const ParamRow* ParamOfField(uint32_t id) {
  for (const ParamRow& r : kParamRows) {
    if (r.field == id) return &r;
  }
  return nullptr;
}

const ParamRow* ParamOfCombo(uint32_t id) {
  for (const ParamRow& r : kParamRows) {
    if (r.combo == id) return &r;
  }
  return nullptr;
}

}  // namespace

void CustomMIDIMappingInspector::refresh(CUSTOMMIDI* m) {
  OBJECT* owner = mapping::OwnerOfCustomMidi(m);
  if (!owner) m = nullptr;
  const int32_t s = m ? Mapping_messageKind(m->message) : 0;
  RefreshRecordCombos(this, owner, m, m ? m->target : 0, s);
  for (uint32_t row : {kRowParam1, kRowParam2, kRowOutChannel, kRowOutScale, kRowOutTrigger}) {
    Show(Window_FindById(this, row), false);
  }
  if (!m) {
    Window_Redraw(this);
    return;
  }
  // The output's parameters in message order: the number (when the message
  // has one) before the value; System Exclusive sends its data after it.
  const MessageRows rows = MessageRowsOf(s);
  const char* param1 = rows.number ? rows.number : rows.value;
  const char* param2 = rows.number ? rows.value : (s == 0xF0 ? "Data" : nullptr);
  // A message that can scale has a trigger expression too.
  const bool scale = rows.scale, channel = rows.channel, trigger = rows.scale;
  const char* labels[4] = {param1, param2, channel ? "Channel" : nullptr, trigger ? "Trigger" : nullptr};
  for (const ParamRow& r : kParamRows) {
    if (!labels[r.index]) continue;
    Show(Window_FindById(this, r.row), true);
    Window_SetText(Window_FindById(this, r.label), labels[r.index]);
    WINDOW* field = Window_FindById(this, r.field);
    TextField_SetText(field, m->expressions[r.index].c_str());
    TextField_SetTextColor(field, Expression_statusColor(&m->compiled[r.index]));
    WINDOW* combo = Window_FindById(this, r.combo);
    Mapping_listTriggerModes(combo, 1);
    SelectData(combo, m->triggers[r.index]);
    Mapping_triggerRuleText(combo, m->triggers[r.index]);
  }
  if (scale) {
    ShowScaleRow(this, kRowOutScale, kCheckOutScale, kFieldOutMinimum, kLabelOutTo, kFieldOutMaximum,
                 (m->flags & 0x10) != 0, 2, Mapping_scaleShown(m->message, m->scale[0]),
                 Mapping_scaleShown(m->message, m->scale[1]));
  }
  Window_Redraw(this);
}

intptr_t CustomMIDIMappingInspector::onMessage(uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  const uint32_t id = uint32_t(a);
  auto current = [] { return Mapping_shownCustomMidi(); };
  switch (message) {
    case MSG_ITEM_SELECTED: {
      auto* item = reinterpret_cast<COMBOITEM*>(b);
      CUSTOMMIDI* m = Mapping_shownCustomMidi();
      if (!item || !m) return 0;
      mapping::ClearTexts();
      string* d = mapping::DoText();
      string* u = mapping::UndoText();
      if (id == kComboTarget) {
        Mapping_setCustomMidiTarget(d, u, m, int32_t(c));
        mapping::RunAction("MIDI Target");
      } else if (id == kComboMessage) {
        Mapping_setCustomMidiMessage(d, u, m, int32_t(c));
        mapping::RunAction("MIDI Message");
      } else if (id == kComboProperty) {
        mapping::ShowChosenRecord(item, Mapping_isMidiEntry(item));
        return 1;
      } else if (const ParamRow* r = ParamOfCombo(id)) {
        int32_t modes[4] = {m->triggers[0], m->triggers[1], m->triggers[2], m->triggers[3]};
        modes[r->index] = int32_t(c);
        Mapping_setCustomMidiTrigger(d, u, m, modes);
        mapping::RunAction("MIDI Trigger");
      } else {
        return 0;
      }
      AfterEdit<CustomMIDIMappingInspector, CUSTOMMIDI>(this, current, 0);
      return 1;
    }
    case MSG_CHANGE_BEGIN:
      return 1;
    case MSG_TEXT_CHANGED: {
      CUSTOMMIDI* m = Mapping_shownCustomMidi();
      if (!m) return 0;
      const ParamRow* r = ParamOfField(id);
      OBJECT* owner = mapping::OwnerOfCustomMidi(m);
      ControllerRuntime* runtime = mapping::Runtime();
      if (r && owner && runtime) {
        const char* text = reinterpret_cast<const char*>(b);
        Parser_Code code;
        if (text && *text) (void)Parser_Compile(&runtime->machine, &owner->scope, &code, text, nullptr);  // status shown
        TextField_SetTextColor(Window_FindById(this, r->field), Expression_statusColor(&code));
      }
      return 1;
    }
    case MSG_CHANGE_END: {
      CUSTOMMIDI* m = Mapping_shownCustomMidi();
      if (!m) return 0;
      const char* text = reinterpret_cast<const char*>(b);
      mapping::ClearTexts();
      string* d = mapping::DoText();
      string* u = mapping::UndoText();
      if (id == kFieldOutMinimum || id == kFieldOutMaximum) {
        const int32_t stored = StoredScale(m->message, text, id == kFieldOutMinimum ? m->scale[0] : m->scale[1]);
        Mapping_setCustomMidiScale(d, u, m, id == kFieldOutMinimum ? stored : m->scale[0],
                                   id == kFieldOutMaximum ? stored : m->scale[1]);
        mapping::RunAction("MIDI Scale");
      } else if (const ParamRow* r = ParamOfField(id)) {
        std::string texts[4];
        for (int32_t i = 0; i < 4; i++) texts[i] = m->expressions[i].c_str();
        texts[r->index] = text ? text : "";
        Mapping_setCustomMidiParams(d, u, m, texts[0].c_str(), texts[1].c_str(), texts[2].c_str(), texts[3].c_str());
        mapping::RunAction("MIDI Param");
      } else {
        return 0;
      }
      AfterEdit<CustomMIDIMappingInspector, CUSTOMMIDI>(this, current, c);
      return 1;
    }
    case MSG_ITEM_CHECKED: {
      CUSTOMMIDI* m = Mapping_shownCustomMidi();
      if (id != kCheckOutScale || !m) return 0;
      mapping::ClearTexts();
      Mapping_setCustomMidiField(mapping::DoText(), mapping::UndoText(), m, c ? (m->flags | 0x10) : (m->flags & ~0x10u));
      mapping::RunAction("MIDI AutoScale");
      AfterEdit<CustomMIDIMappingInspector, CUSTOMMIDI>(this, current, 0);
      return 1;
    }
    case MSG_LBUTTONDOWN:
    case MSG_LBUTTONDBLCLK:
      Window_SetFocus(this, 0);
      return 1;
    case MSG_CHANGE_CANCEL:
      // Tab in an unchanged field moves on as after a commit.
      TextField_FocusAfterEnd(this, c);
      break;
    default:
      break;
  }
  return CUSTOMWINDOW::onMessage(message, a, b, c);
}
