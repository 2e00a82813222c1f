// Reading project elements: the host window's project-level elements and
// the child elements of objects (variables, MIDI outputs, scripts). A
// deletion ends the element: nothing is read into a record it destroyed.
#include <cmath>
#include <cstring>
#include <string>

#include "platform/memory.h"
#include "platform/parse.h"
#include "platform/saturate.h"
#include "window/xml_window.h"
#include "platform/xml_attributes.h"
#include "runtime/custommidi.h"
#include "runtime/expression.h"
#include "runtime/project.h"
#include "runtime/project_testing.h"
#include "runtime/project_resources.h"
#include "runtime/runtime.h"
#include "runtime/runtime_windows.h"
#include "runtime/script.h"
#include "script/compiler.h"
#include "script/symbol.h"
#include "script/tokenizer.h"

namespace {

ProjectHooks RuntimeHooks();

bool TagIs(const XML_TAG* tag, const char* name) { return String_Compare(tag->name(), name) == 0; }

bool GetInt(XML_TAG* tag, const char* name, int32_t* out, int32_t lo, int32_t hi) {
  int32_t v = *out;
  if (!AttributeList_GetIntList(&tag->attributes, name, &v, lo, hi, *out, 1)) return false;
  *out = v;
  return true;
}

int32_t Normalise(int32_t v) { return v >= -1 && v <= 7 ? v : -1; }

// The effective target of a record's own value: -2 the object's effective,
// -3 the root object's own.
int32_t Effective(OBJECT* object, int32_t own, int32_t which) {
  if (own == -2) {
    return which == 0 ? object->oscTarget[1] : which == 1 ? object->midiTarget[1] : object->kbMouseTarget[1];
  }
  if (own == -3) {
    ControllerRuntime* r = Runtime_OfObject(object);
    OBJECT* root = r ? r->rootObject : nullptr;
    if (!root) return -1;
    return Normalise(which == 0 ? root->oscTarget[0] : which == 1 ? root->midiTarget[0] : root->kbMouseTarget[0]);
  }
  return Normalise(own);
}

// Values of 14-bit messages: pitch bend and song position.
bool FourteenBit(int32_t status) { return (status & 0xF0) == 0xE0 || status == 0xF2; }

// Reads "first,last,from,to,..." into a mapping; false when absent.
bool ReadMidiMessage(XML_TAG* tag, RuntimeMidiMapping* m, uint16_t head[4], int32_t* extras) {
  string* text = AttributeList_GetString(&tag->attributes, "midi_message", nullptr);
  if (!text) return false;
  int32_t values[4 + MIDI_MESSAGE_EXTRA + 2];
  int32_t count = 0;
  String_ParseIntList(text->c_str(), values, &count, 4 + MIDI_MESSAGE_EXTRA, -2147483647 - 1, 2147483647, 0);
  if (XML_ATTRIBUTE* a = tag->findAttribute("midi_message")) delete a;
  for (int32_t i = count; i < 4; i++) values[i] = i < 2 ? m->message[i] : 0;
  const int32_t first = values[0] < 0 ? 0 : values[0] > 65535 ? 65535 : values[0];
  const int32_t last = values[1] < 0 ? 0 : values[1] > 65535 ? 65535 : values[1];
  const int32_t top = FourteenBit(first) ? 16383 : 127;
  head[0] = uint16_t(first);
  head[1] = uint16_t(last);
  for (int32_t i = 2; i < 4; i++) head[i] = uint16_t(values[i] < 0 ? 0 : values[i] > top ? top : values[i]);
  *extras = count > 4 ? count - 4 : 0;
  for (int32_t i = 0; i < *extras; i++) {
    const int32_t v = values[4 + i];
    m->message[4 + i] = uint16_t(v < 0 ? 0 : v > top ? top : v);
  }
  return true;
}

// "%f,%f" where the second number starts at the first digit or "-" after
// the first.
bool ReadScale(XML_TAG* tag, const char* name, float* lo, float* hi) {
  cstring<256> text;
  if (!AttributeList_GetString(&tag->attributes, name, &text)) return false;
  const char* p = String_ParseFloat(text.c_str(), lo, -3.4e38f, 3.4e38f, *lo);
  if (!p) p = text.c_str();
  if (*p == ',') p++;
  while (*p && !(*p >= '0' && *p <= '9') && *p != '-') p++;
  if (*p) String_ParseFloat(p, hi, -3.4e38f, 3.4e38f, *hi);
  return true;
}

// The free-name searches of the runtime an object belongs to (none: an
// empty record that is thrown away).
ProjectNameSearches* SearchesOf(OBJECT* object) {
  ControllerRuntime* runtime = Runtime_OfObject(object);
  return runtime ? &runtime->project.nameSearches : nullptr;
}

void ForgetNameSearches(OBJECT* object) {
  if (ProjectNameSearches* searches = SearchesOf(object)) searches->next.clear();
}

// Changes name into the first candidate (the name, then Name_NextUnique of
// it, at most `attempts` of them) that isFree accepts; false when none is.
// kind tells the searches of different records apart.
template <typename Free>
bool FindFreeName(string* name, int32_t attempts, OBJECT* object, char kind, Free isFree) {
  ProjectNameSearches none;
  ProjectNameSearches* found = SearchesOf(object);
  ProjectNameSearches& searches = found ? *found : none;
  const uint64_t load = Window_XmlLoadSerial();
  if (searches.load != load) {
    searches.next.clear();
    searches.load = load;
  }
  std::string key;
  int32_t i = 0;
  if (load) {
    key = std::string(1, kind) + std::to_string(Window_GetSerial(object)) + ':' + name->c_str();
    auto next = searches.next.find(key);
    if (next != searches.next.end()) {
      i = next->second.attempt;
      name->set(next->second.candidate.c_str());
    }
  }
  for (; i < attempts; i++) {
    searches.checks++;
    if (isFree(name->c_str())) {
      if (load) {
        const std::string chosen = name->c_str();
        Name_NextUnique(name, 0);
        searches.next[key] = {i + 1, name->c_str()};
        name->set(chosen.c_str());
      }
      return true;
    }
    Name_NextUnique(name, 0);
  }
  if (load) searches.next[key] = {attempts, name->c_str()};
  return false;
}

}  // namespace

bool Project_FindFreeObjectName(OBJECT* scopeOwner, string* name, int32_t attempts) {
  return FindFreeName(name, attempts, scopeOwner, 'o',
                      [scopeOwner](const char* n) { return Runtime_IsNameFree(&scopeOwner->scope, n, nullptr); });
}

void Project_ForgetNameSearches(ControllerRuntime* runtime) {
  if (runtime) runtime->project.nameSearches.next.clear();
}

namespace {

// A variable's or a script's name as the script machine declares it: the
// identifier characters of the name an element gives (letters, digits and
// '_'; CP1252 letters are none), at most PARSER_NAME_MAX of them. Records
// are made, found and written under that name, so an element that names
// one (an UNDO record among them) finds it again.
using NameText = cstring<PARSER_NAME_MAX + 1>;

void IdentifierName(const char* text, string* out) {
  cstring<256> identifier;
  Parser_MakeIdentifier(&identifier, text);
  out->setN(identifier.c_str(), identifier.length < PARSER_NAME_MAX ? identifier.length : PARSER_NAME_MAX);
}

// The identifier part of a name with an optional parameter list.
void BaseName(const char* text, cstring<256>* out) {
  int32_t n = 0;
  while (text[n] && text[n] != '(') n++;
  out->setN(text, n);
  while (out->length && (out->data[out->length - 1] == ' ' || out->data[out->length - 1] == '\t')) {
    out->setN(out->c_str(), out->length - 1);
  }
}

void TrimInto(const char* text, int32_t n, string* out) {
  while (n > 0 && (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r')) {
    text++;
    n--;
  }
  while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '\t' || text[n - 1] == '\n' || text[n - 1] == '\r')) n--;
  out->setN(text, n);
}

// The index of item in its list.
template <class List, class T>
int32_t IndexOf(const List& list, const T* item) {
  int32_t index = 0;
  for (const T* e = list.first; e && e != item; e = e->next) index++;
  return index;
}

// ---------------------------------------------------------------------------
// What a load counts of the records its elements make.

// The kinds as the message of a refused load names them.
constexpr const char* kScripts = "scripts";
constexpr const char* kVariables = "variables";
constexpr const char* kMidiOutputs = "custom MIDI messages";

// The budget's refusals and the failed allocations when an element began
// to be read: one asked for while it was read leaves its record short (a
// value list cut, code not compiled, a mapping that hears nothing), and
// a record left short is one the load could not make.
struct ElementStart {
  uint64_t refusals = Mem_BudgetRefusals();
  uint64_t failures = Mem_AllocFailures();

  bool whole() const { return Mem_BudgetRefusals() == refusals && Mem_AllocFailures() == failures; }
};

// Tells the load in progress that an element that makes or updates a
// record of kind was read: made when the record exists and nothing it
// asked for was refused. A record that could not be made for no refusal
// and no failed allocation is one the element did not describe well (its
// own error says why): no record the load fell short of.
void NoteRecord(const char* kind, const ElementStart& start, bool exists) {
  const bool whole = start.whole();
  if (!exists && whole) return;
  WindowXml_NoteElement(kind, exists && whole, WXML_CAUSE_NONE);
}

// The record of kind could not be made: no free name was left for it.
intptr_t NoteNoFreeName(const char* kind) {
  WindowXml_NoteElement(kind, false, WXML_CAUSE_NAME);
  return Error_Set("Name already exist");
}

static_assert(PROJECT_IN_COPY == WXML_TAG_IN_COPY && PROJECT_IN_DELETE == WXML_TAG_IN_DELETE &&
                  PROJECT_MAKING == WXML_TAG_MAKING,
              "the element flags are the reader's");

// Whether an element that names an existing record made from an element
// (not one the object's class made with it) names it a second time: where
// the load only makes, that record is one an earlier element of the load
// made, and two records of one name cannot be.
bool NamedTwice(uint32_t flags) { return (flags & PROJECT_MAKING) && !(flags & PROJECT_IN_DELETE); }

// The record of kind was named twice: the element makes nothing and the
// load is refused, naming it.
intptr_t NoteNameTwice(const char* kind, const char* name) {
  WindowXml_NoteNameTwice(kind, name);
  return Error_Set("A name is used twice: %s", name);
}

// ---------------------------------------------------------------------------
// Variables.

void ReadValues(RuntimeExpression* v, const char* text) {
  // Room for every item of the list (each comma starts one more).
  int32_t items = *text ? 1 : 0;
  for (const char* c = text; *c && items < VARIABLE_MAX_CAPACITY; c++) items += *c == ',';
  const int32_t capacity = RuntimeExpression::reserve(v, items);
  int32_t n = 0;
  const bool clamp = v->isWidgetOutput() && !(v->flags & VARIABLE_UNBOUNDED);
  const char* p = text;
  cstring<1024> item;
  // Every comma starts one more item, so a list that ends with empty items
  // ("a,,") keeps them as the writer put them down.
  while (*text && n < capacity) {
    const char* end = p;
    while (*end && *end != ',') end++;
    TrimInto(p, int32_t(end - p), &item);
    float f = 0.0f;
    const char* after = String_ParseFloat(item.c_str(), &f, -3.4028235e38f, 3.4028235e38f, 0.0f);
    const bool number = item.length && after && *after == 0;
    // A script value keeps its kind: a number without a point is an integer
    // (as the writer puts integers down), read as the integer it names and
    // not through a float, so that every 32-bit integer reads back as
    // itself; one beyond the range takes the nearer end.
    int32_t whole = 0;
    int32_t isFloat = 1;
    if (number) String_ParseNumber(item.c_str(), nullptr, nullptr, &isFloat, -3.4028235e38f, 3.4028235e38f, 0.0f);
    const bool integer = number && !isFloat;
    if (integer) String_ParseWholeNumber(item.c_str(), &whole);
    if (clamp) f = f > 1.0f ? 1.0f : f >= 0.0f ? f : 0.0f;
    if (v->holdsValues()) {
      if (integer && !clamp) {
        v->scriptValues()[n].setInt(whole);
      } else if (number || clamp) {
        v->scriptValues()[n].setFloat(f);
      } else {
        v->scriptValues()[n].setText(item.c_str());
      }
      v->outputValues()[n].assign(&v->scriptValues()[n]);
    } else {
      v->scriptFloats()[n] = f;
      v->outputFloats()[n] = f;
    }
    n++;
    if (!*end) break;
    p = end + 1;
  }
  if (n < 1) return;
  v->symbol.length = n;
  v->outputCount = n;
  v->midi.lastTrigger = 0;
  Runtime_FlagReaders(&v->symbol, v->isWidgetOutput() ? EVAL_NEXT_WIDGET : EVAL_INPUT_CHANGED);
  // The owner's step takes the new values (a widget at rest wakes).
  Runtime_NoteFrameWork(v->ownerObject);
}

void ReadVariableAttributes(RuntimeExpression* v, XML_TAG* tag, bool hasExpression, const char* expression) {
  OBJECT* object = v->ownerObject;
  ControllerRuntime* runtime = Runtime_OfObject(object);
  if (hasExpression) RuntimeExpression::setExpression(v, expression);

  cstring<256> ignore;
  if (string* values = AttributeList_GetString(&tag->attributes, "value", nullptr)) {
    // A widget output's values are the widget's own whatever expression it
    // has (the expression's results go to its output list, not to the
    // widget's), and its element always carries them: they are read back as
    // written. Another variable's values come from its code when it has any.
    const bool free = v->isWidgetOutput() || v->symbol.code.status != PARSER_CODE_COMPILED;
    const bool untouched = !v->isWidgetOutput() || !(object->objectFlags & OBJECT_TOUCHED);
    if (free && untouched && v->scriptArray) {
      if (v->isWidgetOutput()) object->objectFlags |= OBJECT_ASSIGNED;
      ReadValues(v, values->c_str());
    }
    if (XML_ATTRIBUTE* a = tag->findAttribute("value")) delete a;
  }
  int32_t send = int32_t(v->flags & 0xFF);
  if (GetInt(tag, "send", &send, 0, 255)) {
    const uint32_t before = v->flags;
    uint32_t low = uint32_t(send);
    if (v->isWidgetOutput() && !(v->flags & VARIABLE_UNBOUNDED)) low |= 0x10;
    if ((before & VARIABLE_CUSTOM_OSC) && !(low & VARIABLE_CUSTOM_OSC)) {
      RuntimeExpression::bindOscAddress(v, 0);
      v->flags = (v->flags & ~0xFFu) | low;
      RuntimeExpression::registerPath(v);
    } else {
      v->flags = (v->flags & ~0xFFu) | low;
      if (!(before & VARIABLE_CUSTOM_OSC) && (low & VARIABLE_CUSTOM_OSC)) RuntimeExpression::bindOscAddress(v, 1);
    }
  }
  int32_t target = v->oscTarget;
  if (GetInt(tag, "osc_target", &target, -3, 7)) {
    v->oscTarget = target < -3 ? -1 : target;
    v->oscEffectiveTarget = Effective(object, v->oscTarget, 0);
  }
  GetInt(tag, "osc_trigger", &v->oscTrigger, 1, 6);
  cstring<1024> address;
  if (AttributeList_GetString(&tag->attributes, "osc_message", &address) && (v->flags & VARIABLE_CUSTOM_OSC)) {
    RuntimeExpression::setOscAddress(v, address.c_str());
  }
  target = v->midi.target;
  if (GetInt(tag, "midi_target", &target, -3, 7)) MidiMapping_SetTarget(runtime, object, &v->midi, target, 1);
  int32_t trigger = v->midi.trigger;
  if (GetInt(tag, "midi_trigger", &trigger, 1, 6)) v->midi.trigger = uint8_t(trigger);
  uint16_t head[4];
  int32_t extras = 0;
  if (ReadMidiMessage(tag, &v->midi, head, &extras)) {
    v->midi.extraCount = extras;
    MidiMapping_SetMessage(runtime, &v->midi, head, 1);
  }
  int32_t scale[2] = {v->midi.scaleMinimum, v->midi.scaleMaximum};
  if (AttributeList_GetIntList(&tag->attributes, "midi_scale", scale, 0, 65535, 0, 2)) {
    v->midi.scaleMinimum = scale[0];
    v->midi.scaleMaximum = scale[1];
  }
  if (ReadScale(tag, "osc_scale", &v->oscMinimum, &v->oscMaximum)) {
    const float range = v->oscMaximum - v->oscMinimum;
    v->oscReciprocal = range != 0.0f ? 1.0f / range : 0.0f;
  }
  target = v->kbMouseTarget;
  if (GetInt(tag, "kbmouse_target", &target, -3, 7)) {
    v->kbMouseTarget = target;
    v->kbMouseEffectiveTarget = Effective(object, target, 2);
  }
  trigger = v->kbMouseTrigger;
  if (GetInt(tag, "kbmouse_trigger", &trigger, 1, 6)) v->kbMouseTrigger = uint8_t(trigger);
  int32_t three[3] = {v->kbMouseMessage[0], v->kbMouseMessage[1], v->kbMouseMessage[2]};
  if (AttributeList_GetIntList(&tag->attributes, "kbmouse_message", three, 0, 65535, 0, 3)) {
    for (int32_t i = 0; i < 3; i++) v->kbMouseMessage[i] = uint16_t(three[i]);
  }
  int32_t four[4] = {v->kbMouseScale[0], v->kbMouseScale[1], v->kbMouseScale[2], v->kbMouseScale[3]};
  if (AttributeList_GetIntList(&tag->attributes, "kbmouse_scale", four, 0, 65535, 0, 4)) {
    for (int32_t i = 0; i < 4; i++) v->kbMouseScale[i] = uint16_t(four[i]);
  }
  if (runtime) runtime->reportVariable(v, 0);
}

intptr_t ReadVariable(OBJECT* object, XML_TAG* tag, uint32_t flags, string* undo) {
  const ElementStart start;
  cstring<1024> whole;
  if (!AttributeList_GetString(&tag->attributes, "name", &whole)) return 0;
  const char* text = whole.c_str();
  const char* equals = std::strchr(text, '=');
  cstring<256> fullName;
  TrimInto(text, equals ? int32_t(equals - text) : whole.length, &fullName);
  cstring<VARIABLE_EXPRESSION_SIZE> expression;
  if (equals) TrimInto(equals + 1, int32_t(String_Length(equals + 1)), &expression);
  cstring<256> written;
  BaseName(fullName.c_str(), &written);
  NameText base;
  IdentifierName(written.c_str(), &base);
  if (!base.length) return written.length ? Error_Set("Invalid variable name") : 0;
  // A variable's name is the identifier followed by the element's
  // parameter list, as long as a name is kept: one that does not parse as a
  // signature is refused, as it is for a script (a deletion names its
  // record by the identifier alone).
  const char* parameters = std::strchr(fullName.c_str(), '(');
  ControllerRuntime* runtime = Runtime_OfObject(object);
  if (parameters && runtime && !(flags & PROJECT_IN_DELETE)) {
    cstring<VARIABLE_NAME_SIZE> signature(base.c_str());
    signature.append(parameters);
    if (!Parser_ParseSignature(&runtime->machine, signature.c_str(), nullptr)) {
      return Error_Set("%s", Parser_GetError(&runtime->machine));
    }
  }

  RuntimeExpression* v = nullptr;
  SYMBOL* symbol = object->scope.findSymbol(base.c_str());
  if (symbol && symbol->ownerTag == SYMBOL_OWNER_EXPRESSION && !(flags & PROJECT_IN_COPY)) {
    v = static_cast<RuntimeExpression*>(symbol->ownerRecord);
  }
  if (v && (v->flags & VARIABLE_HEAP) && NamedTwice(flags)) return NoteNameTwice(kVariables, base.c_str());
  if (v) {
    if (undo) Variable_WriteXml(v, undo, XMLMASK_FULL);
    if (flags & PROJECT_IN_DELETE) {
      // The record comes back at its place when the undo text recreates it.
      if (undo) Project_MarkIndex(undo, IndexOf(object->variables, v));
      if (v->flags & VARIABLE_HEAP) {
        RuntimeExpression::destroy(v);
        delete v;
        ForgetNameSearches(object);
      }
      return 1;
    }
  } else {
    if (flags & PROJECT_IN_DELETE) return 1;
    NameText name(base.c_str());
    if (!FindFreeName(&name, OBJECT_NAME_ATTEMPTS, object, 'v',
                      [object](const char* n) { return Runtime_IsNameFree(&object->scope, n, nullptr); })) {
      return NoteNoFreeName(kVariables);
    }
    // Keep the parameter list of a function with its new name.
    cstring<256> declared(name.c_str());
    if (parameters) declared.append(parameters);
    // Sized to the one value it starts with; it grows as values arrive.
    v = OBJECT::newVariable(object, name.c_str(), 1, VARIABLE_HEAP | VARIABLE_SEND, 1);
    if (!v) {
      NoteRecord(kVariables, start, false);
      return 0;
    }
    RuntimeExpression::allowGrowth(v, VARIABLE_MAX_CAPACITY);
    v->name.set(declared.c_str());
    int32_t z = -1;
    if (AttributeList_GetIntList(&tag->attributes, "z", &z, 0, 2147483647, -1, 1) && z >= 0) {
      Project_MoveToIndex(&object->variables, v, z);
    }
    RuntimeExpression::setCount(v, 1);
    if (undo) Variable_WriteXml(v, undo, 0);
  }
  ReadVariableAttributes(v, tag, equals != nullptr, expression.c_str());
  NoteRecord(kVariables, start, true);
  return 1;
}

// ---------------------------------------------------------------------------
// MIDI outputs.

intptr_t ReadMidiOutput(OBJECT* object, XML_TAG* tag, uint32_t flags, string* undo) {
  // The name as the output keeps it (a longer one is cut), so that it is
  // found again by the name it is written with.
  const ElementStart start;
  cstring<CUSTOMMIDI_NAME_SIZE> name;
  if (!AttributeList_GetString(&tag->attributes, "name", &name)) return 0;
  ControllerRuntime* runtime = Runtime_OfObject(object);
  CUSTOMMIDI* m = (flags & PROJECT_IN_COPY) ? nullptr : object->midiOutputs.find(name.c_str());
  if (m && NamedTwice(flags)) return NoteNameTwice(kMidiOutputs, name.c_str());
  bool created = false;
  if (m) {
    if (undo) CustomMidi_WriteXml(m, undo, XMLMASK_FULL);
    if (flags & PROJECT_IN_DELETE) {
      delete m;  // reports the deletion
      ForgetNameSearches(object);
      return 1;
    }
  } else {
    if (flags & PROJECT_IN_DELETE) return 1;
    if (!FindFreeName(&name, INTERFACE_NAME_ATTEMPTS, object, 'm',
                      [object](const char* n) { return object->midiOutputs.find(n) == nullptr; })) {
      return NoteNoFreeName(kMidiOutputs);
    }
    m = OBJECT::newMidiOutput(object, name.c_str());
    if (!m) {
      NoteRecord(kMidiOutputs, start, false);
      return 0;
    }
    created = true;
    if (undo) CustomMidi_WriteXml(m, undo, 0);
  }
  int32_t message = m->message;
  GetInt(tag, "message", &message, 0, 2147483647);
  m->message = message;
  static const char* const kNames[CUSTOMMIDI_EXPRESSIONS] = {"data1", "data2", "channel", "trigger_script"};
  cstring<1024> text;
  bool hasData1 = false;
  bool hasChannel = false;
  for (int32_t i = 0; i < CUSTOMMIDI_EXPRESSIONS; i++) {
    if (!AttributeList_GetString(&tag->attributes, kNames[i], &text)) continue;
    if (i == 1 && !hasData1) continue;  // data2 only together with data1
    if (i == 0) hasData1 = true;
    if (i == 2) hasChannel = true;
    text.setN(text.c_str(), text.length < 255 ? text.length : 255);
    CUSTOMMIDI::setExpression(m, i, text.c_str());
  }
  if (created && !hasChannel && m->message < 0xF0) {
    cstring<16> channel;
    channel.printf("%d", (m->message & 0xF) + 1);
    CUSTOMMIDI::setExpression(m, 2, channel.c_str());
  }
  int32_t target = m->target;
  if (GetInt(tag, "target", &target, -3, 7)) {
    m->target = target;
    m->effectiveTarget = Effective(object, target, 1);
  }
  int32_t triggers[4] = {m->triggers[0], m->triggers[1], m->triggers[2], m->triggers[3]};
  if (AttributeList_GetIntList(&tag->attributes, "trigger", triggers, 0, 6, 0, 4)) {
    for (int32_t i = 0; i < 4; i++) m->triggers[i] = triggers[i];
  }
  // An element without "scale" keeps the scale (the getter would store its
  // default into the first value).
  int32_t scale[2] = {m->scale[0], m->scale[1]};
  if (AttributeList_GetIntList(&tag->attributes, "scale", scale, -2147483647 - 1, 2147483647, 0, 2)) {
    m->scale[0] = scale[0];
    m->scale[1] = scale[1];
  }
  int32_t flag = int32_t(m->flags & 0xFF);
  if (GetInt(tag, "flag", &flag, 0, 255)) m->flags = (m->flags & ~0xFFu) | uint32_t(flag);
  if (runtime) runtime->reportMidiOutput(m, 0);
  NoteRecord(kMidiOutputs, start, true);
  return 1;
}

// ---------------------------------------------------------------------------
// Scripts.

int32_t TriggerFromName(OBJECT* object, const char* name) {
  if (OBJECT::findNotification(object, name)) return SCRIPT_ON_NOTIFICATION;
  for (int32_t t = 0; t <= SCRIPT_ON_CLOCK; t++) {
    if (String_Compare(Script_TriggerName(t), name) == 0) return t;
  }
  return SCRIPT_MANUAL;
}

intptr_t ReadScript(OBJECT* object, XML_TAG* tag, uint32_t flags, string* undo) {
  const ElementStart start;
  cstring<256> signature;
  if (!AttributeList_GetString(&tag->attributes, "name", &signature)) return 0;
  ControllerRuntime* runtime = Runtime_OfObject(object);
  cstring<256> written;
  BaseName(signature.c_str(), &written);
  NameText base;
  IdentifierName(written.c_str(), &base);
  SCRIPT* s = nullptr;
  SYMBOL* symbol = base.length ? object->scope.findSymbol(base.c_str()) : nullptr;
  if (symbol && symbol->ownerTag == SYMBOL_OWNER_SCRIPT && !(flags & PROJECT_IN_COPY)) {
    s = static_cast<SCRIPT*>(symbol->ownerRecord);
  }
  if (s && NamedTwice(flags)) return NoteNameTwice(kScripts, base.c_str());
  const int32_t oldType = s ? s->triggerType : -1;
  if (s) {
    if (undo) Script_WriteXml(s, undo, XMLMASK_FULL);
    if (flags & PROJECT_IN_DELETE) {
      if (undo) Project_MarkIndex(undo, IndexOf(object->scripts, s));
      delete s;
      ForgetNameSearches(object);
      return 1;
    }
  } else {
    if (flags & PROJECT_IN_DELETE) return 1;
    if (!base.length) base.set("script");
    if (!FindFreeName(&base, OBJECT_NAME_ATTEMPTS, object, 's',
                      [object](const char* n) { return Runtime_IsNameFree(&object->scope, n, nullptr); })) {
      return NoteNoFreeName(kScripts);
    }
    cstring<256> made(base.c_str());
    const char* paren = std::strchr(signature.c_str(), '(');
    made.append(paren ? paren : "()");
    s = OBJECT::newScript(object, made.c_str());
    if (!s) {
      NoteRecord(kScripts, start, false);
      return 0;
    }
    int32_t z = -1;
    if (AttributeList_GetIntList(&tag->attributes, "z", &z, 0, 2147483647, -1, 1) && z >= 0) {
      Project_MoveToIndex(&object->scripts, s, z);
    }
    if (undo) Script_WriteXml(s, undo, 0);
  }
  // A new script keeps the name it was made with (a copy's free name); an
  // existing manual one takes the element's parameter list, an empty one
  // when the element names none (as a new script gets "()"). A list that
  // does not parse is refused as it is for a new script: the script keeps
  // the one it has (and its function stays declared), so what is written
  // opens again.
  if (oldType >= 0 && s->triggerType == SCRIPT_MANUAL) {
    const char* paren = std::strchr(signature.c_str(), '(');
    cstring<256> manual(base.c_str());
    manual.append(paren ? paren : "()");
    if (runtime) {
      SYMBOL probe;
      if (!Parser_ParseSignature(&runtime->machine, manual.c_str(), &probe)) {
        // The script stays as it was.
        NoteRecord(kScripts, start, true);
        return Error_Set("%s", Parser_GetError(&runtime->machine));
      }
    }
    s->manualSignature.set(manual.c_str());
  }

  int32_t type = s->triggerType;
  cstring<SCRIPT_NAME_SIZE> notification(s->notificationName.c_str());
  cstring<256> triggerName;
  if (AttributeList_GetString(&tag->attributes, "trigger_name", &triggerName) && triggerName.length) {
    type = TriggerFromName(object, triggerName.c_str());
    if (type == SCRIPT_ON_NOTIFICATION) notification.set(triggerName.c_str());
    if (XML_ATTRIBUTE* a = tag->findAttribute("trigger_type")) delete a;
  } else {
    GetInt(tag, "trigger_type", &type, 0, 6);
  }
  GetInt(tag, "trigger", &s->triggerMode, 0, 6);
  GetInt(tag, "clock", &s->clock, 0, 7);
  GetInt(tag, "clock_div", &s->clockDivision, 1, 256);
  cstring<1024> address;
  const bool hasAddress = AttributeList_GetString(&tag->attributes, "osc_message", &address) != nullptr;
  int32_t target = s->midi.target;
  if (GetInt(tag, "midi_target", &target, -3, 7)) {
    MidiMapping_SetTarget(runtime, object, &s->midi, target, type == SCRIPT_ON_MIDI);
  }
  uint16_t head[4];
  int32_t extras = 0;
  if (ReadMidiMessage(tag, &s->midi, head, &extras)) {
    s->midi.extraCount = extras;
    MidiMapping_SetMessage(runtime, &s->midi, head, type == SCRIPT_ON_MIDI);
  }
  int32_t flag = int32_t(s->flags & 0xFF);
  if (GetInt(tag, "flag", &flag, 0, 255)) {
    const uint32_t before = s->flags;
    s->flags = (s->flags & ~0xFFu) | uint32_t(flag);
    if ((before & SCRIPT_CUSTOM_OSC) && !(s->flags & SCRIPT_CUSTOM_OSC)) {
      SCRIPT::bindOscAddress(s, 0);
      SCRIPT::registerPath(s);
    } else if (!(before & SCRIPT_CUSTOM_OSC) && (s->flags & SCRIPT_CUSTOM_OSC)) {
      SCRIPT::bindOscAddress(s, type == SCRIPT_ON_OSC);
    }
  }
  if (hasAddress && (s->flags & SCRIPT_CUSTOM_OSC)) {
    SCRIPT::setOscAddress(s, address.c_str());
    if (type != SCRIPT_ON_OSC) SCRIPT::bindOscAddress(s, 0);
  }
  bool compiled = false;
  if (type != oldType || (type == SCRIPT_ON_NOTIFICATION && String_Compare(notification.c_str(), s->notificationName.c_str()) != 0)) {
    s->triggerType = type;
    s->notificationName.set(notification.c_str());
    SCRIPT::defineFunction(s);
    SCRIPT::setTrigger(s, type, notification.c_str());
    compiled = true;
  }
  cstring<SCRIPT_TRIGGER_SIZE> trigger;
  if (AttributeList_GetString(&tag->attributes, "trigger_script", &trigger)) {
    (void)Script_SetTriggerExpression(s, trigger.c_str());
  }
  dstring body(256);
  if (AttributeList_GetString(&tag->attributes, "script", &body)) {
    SCRIPT::setText(s, body.c_str());
  } else if (!compiled) {
    SCRIPT::compile(s);
    if (runtime) Runtime_RecompileCallers(runtime, &s->functionSymbol);
  }
  if (type == SCRIPT_ON_LOAD) s->functionSymbol.flags |= SCRIPT_LOAD_PENDING;
  if (runtime) runtime->reportScript(s, 0);
  NoteRecord(kScripts, start, true);
  return 1;
}

// ---------------------------------------------------------------------------
// Project-level elements.

// The element reads and writes the runtime's own OSC target records: the
// host name, the address and the port that the flush sends to.
void ReadOscTarget(ControllerRuntime* runtime, XML_TAG* tag) {
  int32_t target = -1;
  AttributeList_GetIntList(&tag->attributes, "target", &target, -2147483647 - 1, 2147483647, -1, 1);
  if (target < 0 || target >= RUNTIME_TARGETS) return;
  RuntimeOscTarget& t = runtime->osc.targets[target];
  bool changed = false;
  cstring<256> host;
  AttributeList_GetString(&tag->attributes, "hostname", &host);
  uint32_t ip = 0;
  const bool hasIp = AttributeList_GetIPv4(&tag->attributes, "ip", &ip, 0);
  int32_t port = -1;
  AttributeList_GetIntList(&tag->attributes, "port", &port, 1, 65535, -1, 1);
  if (host.length && String_Compare(host.c_str(), t.hostName.c_str()) != 0) {
    t.hostName.set(host.c_str());
    changed = true;
    if (runtime->project.hooks.resolveHostName) runtime->project.hooks.resolveHostName(runtime, runtime->project.hooks.user, target);
  } else if (!host.length && hasIp && (ip != t.address || t.hostName.length)) {
    // The address form replaces a host name: the name goes, and with it a
    // lookup still under way for it.
    if (t.hostName.length) {
      t.hostName.clear();
      if (runtime->project.hooks.resolveHostName) runtime->project.hooks.resolveHostName(runtime, runtime->project.hooks.user, target);
    }
    t.address = ip;
    changed = true;
  }
  if (port != t.port) {
    t.port = port;
    changed = true;
  }
  if (changed) {
    runtime->osc.targetsChanged = 1;
    if (runtime->project.hooks.oscTargetChanged) runtime->project.hooks.oscTargetChanged(runtime, runtime->project.hooks.user, target);
  }
}

void AnswerOscRequest(ControllerRuntime* runtime) {
  dstring text(1024);
  for (int32_t i = 0; i < RUNTIME_TARGETS; i++) {
    const RuntimeOscTarget& t = runtime->osc.targets[i];
    text.appendf("<OSC target=\"%d\" ", i);
    if (t.hostName.length) {
      text.append("hostname=\"");
      Project_AppendEscaped(&text, t.hostName.c_str());
      text.append("\" ");
    } else {
      text.append("ip=\"");
      text.appendIPv4(t.address);
      text.append("\" ");
    }
    text.appendf("port=\"%d\" />", t.port);
  }
  if (runtime->project.hooks.uploadXml) runtime->project.hooks.uploadXml(runtime, runtime->project.hooks.user, &text);
}

void ReadProject(ControllerRuntime* runtime, XML_TAG* tag) {
  ProjectState* state = Project_State(runtime);
  cstring<256> title;
  if (AttributeList_GetString(&tag->attributes, "title", &title)) state->title.set(title.c_str());
  const int32_t before = runtime->schemaVersion;
  int32_t version = RUNTIME_SCHEMA_VERSION;
  GetInt(tag, "version", &version, 0, 2147483647);
  runtime->schemaVersion = version;
  int32_t rule = before == 0 ? 1 : runtime->midiTriggerRule;
  GetInt(tag, "midi_mapping_trigger_rule", &rule, 0, 1);
  runtime->midiTriggerRule = rule;
  if (version < PROJECT_BACKSLASH_VERSION) Xml_SetEscapes(tag->document, 0);

  OBJECT* root = runtime->rootObject;
  if (root) {
    int32_t t = root->oscTarget[0];
    if (GetInt(tag, "osc_target", &t, -3, 7) && Runtime_RootTarget(t) != root->oscTarget[0]) {
      root->oscTarget[0] = root->oscTarget[1] = Runtime_RootTarget(t);
      Runtime_PropagateOscTargets(root);
    }
    t = root->midiTarget[0];
    if (GetInt(tag, "midi_target", &t, -3, 7) && Runtime_RootTarget(t) != root->midiTarget[0]) {
      root->midiTarget[0] = root->midiTarget[1] = Runtime_RootTarget(t);
      Runtime_PropagateMidiTargets(root);
    }
    t = root->kbMouseTarget[0];
    if (GetInt(tag, "kbmouse_target", &t, -3, 7) && Runtime_RootTarget(t) != root->kbMouseTarget[0]) {
      root->kbMouseTarget[0] = root->kbMouseTarget[1] = Runtime_RootTarget(t);
      Runtime_PropagateKbMouseTargets(root);
    }
  }
  int32_t width = 800;
  int32_t height = 600;
  int32_t stretch = 0;
  GetInt(tag, "width", &width, 32, 16384);
  GetInt(tag, "height", &height, 32, 16384);
  GetInt(tag, "stretch", &stretch, 0, 1);
  state->stretch = stretch;
  if (runtime->acceptProjectSize && (width != runtime->deviceWidth || height != runtime->deviceHeight)) {
    Project_ChangeDeviceSize(runtime, width, height, stretch);
  }
  cstring<256> skin;
  // One folder name, never a path: a project cannot open another folder as
  // a resource source.
  if (AttributeList_GetString(&tag->attributes, "skin", &skin) && skin.length < SKIN_NAME_SIZE &&
      Skin_IsFolderName(skin.c_str())) {
    state->skin.set(skin.c_str());
    if (runtime->applyProjectSkin) {
      // A skin that no folder holds keeps the current one; the project is
      // read on all the same.
      cstring<256> saved;
      const bool hadError = Error_Get() != nullptr;
      if (hadError) saved.setString(Error_Get());
      if (!runtime->skins.select(skin.c_str())) {
        if (hadError) {
          Error_Set("%s", saved.c_str());
        } else {
          Error_Clear();
        }
      }
    }
  }
}

// Moves and resizes every window below w (children before their parent).
void ScaleBelow(WINDOW* w, double fx, double fy) {
  for (WINDOW* c = w->first; c; c = c->next) {
    ScaleBelow(c, fx, fy);
    Window_SetRect(c, Math_FloatToInt(c->rect.x * fx), Math_FloatToInt(c->rect.y * fy),
                   Math_FloatToInt(c->rect.width * fx), Math_FloatToInt(c->rect.height * fy), c->layout.flags);
  }
}

// The default hooks: the runtime's own input and output.
ProjectHooks RuntimeHooks() {
  ProjectHooks hooks;
  hooks.uploadXml = [](ControllerRuntime* runtime, void*, const string* text) {
    runtime->uploadXml(text->c_str(), text->length);
  };
  hooks.sendOscString = [](ControllerRuntime* runtime, void*, const char* address, const char* text) {
    runtime->sendOscString(runtime->hostWindow, address, text, int32_t(std::strlen(text)));
  };
  hooks.resolveHostName = [](ControllerRuntime* runtime, void*, int32_t target) {
    runtime->resolveTargetName(target);
  };
  hooks.oscTargetChanged = [](ControllerRuntime* runtime, void*, int32_t target) {
    runtime->oscTargetChanged(target);
  };
  hooks.synchro = [](ControllerRuntime* runtime, void*, int32_t mode) { runtime->takeSynchro(mode); };
  return hooks;
}

}  // namespace

void Project_MarkIndex(string* text, int32_t index) {
  if (!text || !text->data || index < 0) return;
  const int n = text->length;
  int tail = 0;
  if (n >= 3 && std::memcmp(text->data + n - 3, "/>\n", 3) == 0) {
    tail = 3;
  } else if (n >= 2 && std::memcmp(text->data + n - 2, "/>", 2) == 0) {
    tail = 2;
  } else {
    return;
  }
  char saved[4] = {};
  std::memcpy(saved, text->data + n - tail, size_t(tail));
  text->length = n - tail;
  text->data[text->length] = 0;
  text->appendf(" z=\"%d\"%s", index, saved);
}

int64_t Project_NameChecks(const ControllerRuntime* runtime) {
  return runtime ? runtime->project.nameSearches.checks : 0;
}

uint32_t Project_TextsWritten(const ControllerRuntime* runtime) { return runtime ? runtime->project.textsWritten : 0; }

void Project_SetHooks(ControllerRuntime* runtime, const ProjectHooks* hooks) {
  if (runtime) runtime->project.hooks = hooks ? *hooks : RuntimeHooks();
}

ProjectHooks Project_RuntimeHooks() { return RuntimeHooks(); }

ProjectState* Project_State(ControllerRuntime* runtime) {
  if (!runtime) return nullptr;
  runtime->project.runtime = runtime;
  return &runtime->project;
}

void Project_Forget(ControllerRuntime* runtime) {
  if (!runtime) return;
  ProjectState& state = runtime->project;
  state.title.set("");
  state.skin.set("");
  state.stretch = 0;
  state.deviceX = state.deviceY = 0;
  state.nameSearches.load = 0;
  state.nameSearches.next.clear();
}

void Project_ResetState(ControllerRuntime* runtime) {
  if (!runtime) return;
  runtime->project.title.set("");
  runtime->project.skin.set("");
  runtime->project.stretch = 0;
}

void Root_FitDevice(ControllerRuntime* runtime) {
  WINDOW* root = runtime ? runtime->rootWindow : nullptr;
  if (!Window_IsValid(root)) return;
  ProjectState* state = Project_State(runtime);
  const uint64_t serial = Window_GetSerial(root);
  Window_SetContentSize(root, runtime->deviceWidth, runtime->deviceHeight);
  if (!Window_IsAlive(root, serial)) return;
  // The device area becomes the client rectangle: centred where the window
  // is larger, else from the edge over the visible size, scrolled.
  const int32_t vw = Window_GetVisibleWidth(root);
  const int32_t vh = Window_GetVisibleHeight(root);
  int32_t x = 0, y = 0, width = vw, height = vh;
  if (vw >= runtime->deviceWidth) {
    x = (vw - runtime->deviceWidth) / 2;
    width = runtime->deviceWidth;
    root->scrollX = 0;
  }
  if (vh >= runtime->deviceHeight) {
    y = (vh - runtime->deviceHeight) / 2;
    height = runtime->deviceHeight;
    root->scrollY = 0;
  }
  state->deviceX = x;
  state->deviceY = y;
  Window_SetClientRect(root, x, y, width, height);
}

void Project_ChangeDeviceSize(ControllerRuntime* runtime, int32_t width, int32_t height, int32_t stretch) {
  const int32_t w0 = runtime->deviceWidth;
  const int32_t h0 = runtime->deviceHeight;
  // A size of 0 has nothing to scale from: the factors stay 1.
  const double fx = w0 > 0 ? double(width) / double(w0) : 1.0;
  const double fy = h0 > 0 ? double(height) / double(h0) : 1.0;
  runtime->deviceWidth = width;
  runtime->deviceHeight = height;
  Root_FitDevice(runtime);
  WINDOW* root = runtime->rootWindow;
  if (!Window_IsValid(root)) return;
  for (WINDOW* w = root->first; w; w = w->next) {
    if (!Window_IsOfClass(w, RUNTIME_INTERFACE_TAG)) continue;
    Window_SetRect(w, 0, 0, width, height, 0);
    if (stretch) ScaleBelow(w, fx, fy);
  }
}

intptr_t Object_ReadElement(OBJECT* object, XML_TAG* tag, uint32_t flags, string* undo) {
  if (!object || !tag) return 0;
  if (TagIs(tag, "VARIABLE") || TagIs(tag, "PARAM") || TagIs(tag, "FUNCTION")) {
    return ReadVariable(object, tag, flags, undo);
  }
  if (TagIs(tag, "MIDIOUT")) return ReadMidiOutput(object, tag, flags, undo);
  if (TagIs(tag, "SCRIPT")) return ReadScript(object, tag, flags, undo);
  if (TagIs(tag, "RESOURCE")) {
    ControllerRuntime* runtime = Runtime_OfObject(object);
    return runtime ? ProjectResources_ReadElement(runtime, tag, flags, undo) : 0;
  }
  return 0;
}

intptr_t Project_RootReadTag(ControllerRuntime* runtime, XML_TAG* tag, uint32_t flags, string* undo) {
  if (!runtime || !tag) return 0;
  if (flags & PROJECT_IN_COPY) {
    // A paste (or an imported library) adds objects, variables, scripts,
    // MIDI outputs and images; it never resets or reconfigures the project,
    // which its undo record could not give back. A PROJECT element in it
    // only tells how the rest of the pasted text is written: an old one
    // reads backslashes literally. The project keeps its own schema
    // version, so its next save is read back as it was written.
    if (TagIs(tag, "PROJECT")) {
      int32_t version = RUNTIME_SCHEMA_VERSION;
      GetInt(tag, "version", &version, 0, 2147483647);
      if (version < PROJECT_BACKSLASH_VERSION) Xml_SetEscapes(tag->document, 0);
      return 1;
    }
    if (TagIs(tag, "OSC") || TagIs(tag, "RESET") || TagIs(tag, "DOWNLOAD") || TagIs(tag, "SYNCHRO")) return 1;
  }
  if (TagIs(tag, "OSC")) {
    int32_t request = 0;
    GetInt(tag, "request", &request, 0, 1);
    if (request) {
      // The answer is no record of the text.
      const uint64_t failures = Mem_AllocFailures();
      AnswerOscRequest(runtime);
      WindowXml_ExcuseAllocFailures(failures);
    } else {
      Project_State(runtime)->changes++;
      ReadOscTarget(runtime, tag);
    }
    return 1;
  }
  // Requests change nothing; every other element may.
  if (!TagIs(tag, "DOWNLOAD") && !TagIs(tag, "SYNCHRO")) Project_State(runtime)->changes++;
  if (TagIs(tag, "RESET")) {
    runtime->reset();
    runtime->schemaVersion = 0;
    return 1;
  }
  if (TagIs(tag, "DOWNLOAD")) {
    // The reply is no record of the text: memory it could not have
    // refuses nothing that the text makes, and the reply says it failed.
    const uint64_t failures = Mem_AllocFailures();
    dstring text(131072);
    // A project that cannot be written whole is not sent; the received
    // text's outcome tells why.
    if (!Project_Download(runtime, &text)) {
      ProjectState* state = Project_State(runtime);
      if (state->replyFailure.empty()) {
        state->replyFailure = "The project could not be sent to the device: ";
        state->replyFailure += Error_Get() && Error_Get()->length ? Error_Get()->c_str() : "it could not be written";
      }
    }
    WindowXml_ExcuseAllocFailures(failures);
    return 1;
  }
  if (TagIs(tag, "PROJECT")) {
    ReadProject(runtime, tag);
    return 1;
  }
  if (TagIs(tag, "SYNCHRO")) {
    int32_t mode = -1;
    GetInt(tag, "mode", &mode, 0, 3);
    // The reply target is where device mode sends widget values.
    if (runtime->project.hooks.synchro) runtime->project.hooks.synchro(runtime, runtime->project.hooks.user, mode);
    return 1;
  }
  return runtime->rootObject ? Object_ReadElement(runtime->rootObject, tag, flags, undo) : 0;
}

namespace {

void AppendProjectAttributes(ControllerRuntime* runtime, string* out, bool withTitle) {
  ProjectState* state = Project_State(runtime);
  OBJECT* root = runtime->rootObject;
  out->append("<PROJECT");
  if (withTitle) {
    out->append(" title=\"");
    Project_AppendEscaped(out, state->title.length ? state->title.c_str() : "Untitled");
    out->appendChar('"');
  }
  out->appendf(" version=\"%d\" width=\"%d\" height=\"%d\"", withTitle ? RUNTIME_SCHEMA_VERSION : runtime->schemaVersion,
               runtime->deviceWidth, runtime->deviceHeight);
  out->appendf(" osc_target=\"%d\" midi_target=\"%d\" kbmouse_target=\"%d\"", root ? Runtime_RootTarget(root->oscTarget[0]) : -1,
               root ? Runtime_RootTarget(root->midiTarget[0]) : -1, root ? Runtime_RootTarget(root->kbMouseTarget[0]) : -1);
  out->appendf(" midi_mapping_trigger_rule=\"%d\"", runtime->midiTriggerRule);
  // The selected skin; while none is selected, the one the project named.
  cstring<SKIN_NAME_SIZE> skin;
  runtime->skins.currentName(&skin);
  if (!skin.length) skin.setString(&state->skin);
  if (skin.length) {
    out->append(" skin=\"");
    Project_AppendEscaped(out, skin.c_str());
    out->appendChar('"');
  }
  out->append("/>");
}

}  // namespace

int32_t Project_LoadText(ControllerRuntime* runtime, const string* text, WindowXmlHook hook, void* hookUser,
                         string* undo, uint32_t loadFlags) {
  if (!runtime || !Window_IsValid(runtime->hostWindow)) return Error_Set("No runtime");
  ProjectResources_BeginText(runtime);
  const int32_t ok = Window_LoadXmlText(runtime->hostWindow, text, hook, hookUser, undo, loadFlags, 0, 0);
  ProjectResources_EndText(runtime);
  return ok;
}

namespace {

// Notes the last-error text as the text's failure, when it has none yet.
void NoteFailure(ProjectReceivedText* t, const char* fallback) {
  if (!t->failure.empty()) return;
  const string* e = Error_Get();
  t->failure = e && e->length ? e->c_str() : fallback;
}

// The schema version a PROJECT element gives, read as ReadProject reads it
// but leaving the attribute in place for it.
int32_t ProjectVersionOf(XML_TAG* tag) {
  int32_t version = RUNTIME_SCHEMA_VERSION;
  if (const string* value = AttributeList_GetString(&tag->attributes, "version", nullptr)) {
    String_ParseIntList(value->c_str(), &version, nullptr, 1, 0, 2147483647, RUNTIME_SCHEMA_VERSION);
  }
  return version;
}

// What the first reading of a received text found.
struct ReceivedCheck {
  int32_t newerProject = -1;  // the first project version above this runtime's (-1: none)
};

// Sees every tag of a received text as it is read, before anything of it is
// applied. A PROJECT element outside every WINDOW and COPY sets the
// project's schema version: one newer than this runtime's is noted. A
// PROJECT element that switches the escapes off (an old version) makes
// the text be read while it is applied; the reading goes on without
// escapes, as the text's own reading will.
bool CheckReceivedTag(XML_TAG* tag, void* user) {
  if (!TagIs(tag, "PROJECT")) return true;
  ReceivedCheck* check = static_cast<ReceivedCheck*>(user);
  const int32_t version = ProjectVersionOf(tag);
  bool inWindow = false, inCopy = false;
  for (XML_TAG* up = tag->parent(); up; up = up->parent()) {
    inWindow = inWindow || TagIs(up, "WINDOW");
    inCopy = inCopy || TagIs(up, "COPY");
  }
  if (!inWindow && !inCopy && version > RUNTIME_SCHEMA_VERSION && check->newerProject < 0) {
    check->newerProject = version;
  }
  if (version >= PROJECT_BACKSLASH_VERSION) return true;
  // The host window reads it (a window's elements do not).
  if (!inWindow) Xml_SetEscapes(tag->document, 0);
  return false;
}

// How a received text is applied.
enum class ReceivedRead {
  Refused,  // a project newer than this runtime reads: nothing is applied
  Parts,    // read whole first: applied a few start tags at a time
  Streamed  // read while it is applied (not XML, or escapes switched off)
};

// How a received text is loaded. The device's whole project (a text that
// starts with "<RESET/>") fills the emptied project: it only makes. An edit
// text updates the windows and records it names that the project has, and
// only makes inside the windows it made.
uint32_t ReceivedLoadFlags(const string* text) {
  return Project_IsWholeProjectText(text->c_str(), text->length) ? WXML_LOAD_MAKE : WXML_LOAD_MAKE_ADDED;
}

// Starts a received text, the same for a text applied whole and one
// applied in parts: the text is read once and checked before anything of it
// is applied, and no reply failure of an earlier text stays.
ReceivedRead StartReceived(ProjectReceivedText* t, const string* text) {
  ControllerRuntime* runtime = t->runtime;
  Project_State(runtime)->replyFailure.clear();
  t->version = Runtime_ReadModuleVersion(text->c_str(), text->length, 0);
  if (Window_IsValid(runtime->hostWindow)) {
    // The first reading is a look-ahead: a text that cannot be read in
    // parts reports its own error when it is read again, so the last-error
    // text stays as it was.
    const std::string saved = Error_Get() ? Error_Get()->c_str() : "";
    const bool hadError = Error_Get() != nullptr;
    ReceivedCheck check;
    t->load = Window_StartXmlLoad(runtime->hostWindow, text, Runtime_LoadModuleHook, &t->version,
                                  ReceivedLoadFlags(text), CheckReceivedTag, &check);
    if (check.newerProject >= 0) {
      t->load.reset();
      Error_Set("Project schema version %d is newer than supported version %d", check.newerProject,
                RUNTIME_SCHEMA_VERSION);
      return ReceivedRead::Refused;
    }
    if (hadError) {
      Error_Set("%s", saved.c_str());
    } else {
      Error_Clear();
    }
  }
  if (!Runtime_CheckModuleVersion(nullptr, t->version)) NoteFailure(t, "The module is newer than supported");
  // The images this text refuses or cannot keep are its own to tell.
  (void)ProjectResources_TakeRefusals(runtime, nullptr);
  (void)ProjectResources_TakeDropped(runtime, nullptr);
  return t->load ? ReceivedRead::Parts : ReceivedRead::Streamed;
}

// After it was read: the project's schema checked and what failed told (a
// reply that could not be sent stays in the project state's replyFailure).
int32_t EndReceived(ProjectReceivedText* t) {
  ControllerRuntime* runtime = t->runtime;
  ProjectState* state = Project_State(runtime);
  if (runtime->initialised) {
    if (runtime->schemaVersion < RUNTIME_SCHEMA_VERSION) state->changes++;
    if (!Runtime_UpgradeProject(runtime)) NoteFailure(t, "The project is newer than supported");
  }
  // An image the text carried that could not be kept at all was not
  // applied: the text failed, naming each one.
  dstring dropped(256);
  if (const int32_t count = ProjectResources_TakeDropped(runtime, &dropped)) {
    std::string text = count == 1 ? std::string() : std::to_string(count) + " images could not be kept:\n";
    text += dropped.c_str();
    if (!t->failure.empty()) t->failure += '\n';
    t->failure += text;
  }
  if (t->failure.empty()) return RUNTIME_TEXT_APPLIED;
  return Error_Set("%s", t->failure.c_str());
}

// A copy of a received text to read from; false when memory is short (one
// cut short is never applied as the part that fitted).
bool CopyReceived(watchedstring* copy, const char* text, int32_t length) {
  copy->setN(text, length);
  return !copy->cut && copy->length == length;
}

}  // namespace

bool Project_IsWholeProjectText(const char* text, int32_t length) {
  return text && length >= 8 && std::memcmp(text, "<RESET/>", 8) == 0;
}

int32_t Project_ApplyReceivedText(ControllerRuntime* runtime, const char* text, int32_t length) {
  if (!runtime || !text || length < 0) return Error_Set("Invalid Arguments");
  watchedstring copy(length + 16);
  if (!CopyReceived(&copy, text, length)) {
    return Error_Set("There was not enough memory for a project text of %d bytes from the device", length);
  }
  ProjectReceivedText t;
  t.runtime = runtime;
  switch (StartReceived(&t, &copy)) {
    case ReceivedRead::Refused:
      return RUNTIME_TEXT_FAILED;
    case ReceivedRead::Parts:
      // All the parts at once: the same reading as a text applied in parts.
      ProjectResources_BeginText(runtime);
      return Project_ContinueReceivedText(&t, INT32_MAX);
    case ReceivedRead::Streamed:
      break;
  }
  // The device's text applies as far as it reads.
  if (!Project_LoadText(runtime, &copy, Runtime_LoadModuleHook, &t.version, nullptr, ReceivedLoadFlags(&copy))) {
    NoteFailure(&t, "The text could not be read");
  }
  return EndReceived(&t);
}

std::unique_ptr<ProjectReceivedText> Project_StartReceivedText(ControllerRuntime* runtime, const char* text,
                                                               int32_t length) {
  if (!runtime || !text || length < 0 || !Window_IsValid(runtime->hostWindow)) return nullptr;
  watchedstring copy(length + 16);
  if (!CopyReceived(&copy, text, length)) return nullptr;
  auto t = std::make_unique<ProjectReceivedText>();
  t->runtime = runtime;
  // A text refused or read while it is applied goes whole: the whole
  // applier starts it the same way.
  if (StartReceived(t.get(), &copy) != ReceivedRead::Parts) return nullptr;
  ProjectResources_BeginText(runtime);
  return t;
}

int32_t Project_ContinueReceivedText(ProjectReceivedText* t, int32_t starts) {
  if (!t || !t->load) return Error_Set("Invalid Arguments");
  const int32_t more = Window_ContinueXmlLoad(t->load.get(), starts);
  if (more > 0) return RUNTIME_TEXT_HELD;
  if (more < 0) NoteFailure(t, "The text could not be applied whole");
  ProjectResources_EndText(t->runtime);
  t->load.reset();
  return EndReceived(t);
}

int32_t Project_Download(ControllerRuntime* runtime, string* result) {
  if (!runtime || !result) return 0;
  // Built apart: the string functions cut what does not fit, and a cut
  // project must never be sent for the project.
  watchedstring text(131072);
  string* out = &text;
  out->append("<RESET/>");
  AppendProjectAttributes(runtime, out, true);
  WINDOW* root = runtime->rootWindow;
  if (Window_IsValid(root)) {
    const uint64_t serial = Window_GetSerial(root);
    for (WINDOW* w = root->first; w; w = w->next) {
      // A window that could not write itself has said why.
      const int32_t written = Window_WriteXml(w, out, WXML_TREE, 0, 0);
      if (!Window_IsAlive(root, serial)) return Error_Set("The project closed while it was written");
      if (!written) return 0;
    }
    const intptr_t tail =
        Window_SendMessage(runtime->hostWindow, MSG_XML_WRITE_TAG, reinterpret_cast<intptr_t>(out), 0, 0);
    if (tail == XML_WRITE_FAILED) return 0;
  }
  const int32_t before = result->length;
  if (text.cut || result->appendString(&text) != before + text.length) {
    result->setLength(before);
    return Error_Set("Out of memory: the project text could not be built");
  }
  out = result;
  if (runtime->project.hooks.uploadXml) runtime->project.hooks.uploadXml(runtime, runtime->project.hooks.user, out);
  if (runtime->isConnected() && Window_IsValid(runtime->currentInterface) && runtime->project.hooks.sendOscString) {
    runtime->project.hooks.sendOscString(runtime, runtime->project.hooks.user, "/interface", runtime->currentInterface->text.c_str());
  }
  return 1;
}

intptr_t Project_RootWriteTag(ControllerRuntime* runtime, string* out, int32_t start) {
  if (!runtime || !out) return 0;
  if (start) {
    AppendProjectAttributes(runtime, out, false);
    out->appendChar('\n');
    return 1;
  }
  Project_State(runtime)->textsWritten++;
  if (runtime->rootObject) Object_WriteElements(runtime->rootObject, out);
  // A project text without one of its images must not pass for whole.
  if (!ProjectResources_WriteXml(runtime, out)) return XML_WRITE_FAILED;
  return 1;
}
