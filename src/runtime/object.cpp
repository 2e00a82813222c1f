// OBJECT records, their attributes, notifications, naming and lookups.
#include "runtime/object.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/parse.h"
#include "platform/xml_attributes.h"
#include "runtime/custommidi.h"
#include "runtime/project.h"
#include "runtime/walk_order.h"
#include "runtime/expression.h"
#include "runtime/runtime.h"
#include "runtime/runtime_testing.h"
#include "runtime/runtime_windows.h"
#include "runtime/script.h"

// ---------------------------------------------------------------------------
// Records.

OBJECT::OBJECT() : process(Object_Process) {
  scriptValue.init();
  text.set("ORVEX");
  createProc = Object_Create;
  destroyProc = Object_Delete;
  messageProc = Object_Message;
  paintProc = Object_Draw;
  scope.window = this;
  symbol.ownerTag = SYMBOL_OWNER_OBJECT;
  symbol.ownerRecord = this;
}

OBJECT::~OBJECT() {
  Runtime_ForgetOutputWork(this);
  delete attributes;
  attributes = nullptr;
  while (Notification* n = notifications.first) delete n;
  scriptValue.release();
  symbol.detach();
  while (OBJECTALIAS* a = aliases.first) a->element<ALIAS_LIST, OBJECTALIAS>::unlink();
  scope.setParent(nullptr);
}

void* OBJECT::operator new(std::size_t size, ControllerRuntime* runtime) noexcept {
  return Runtime_AllocWindow(runtime, size);
}
void OBJECT::operator delete(void* block) noexcept { Runtime_FreeWindow(block); }

OBJECT* Object_From(WINDOW* window) {
  return Window_IsOfClass(window, RUNTIME_OBJECT_TAG) ? static_cast<OBJECT*>(window) : nullptr;
}

// ---------------------------------------------------------------------------
// Attributes.

ATTRIBUTE_LIST::~ATTRIBUTE_LIST() {
  while (ATTRIBUTE* a = first) delete a;
}

namespace {

ATTRIBUTE* NewAttribute(OBJECT* prototype, const char* name, int16_t kind, uint32_t flags) {
  if (!prototype || !prototype->attributes) return nullptr;
  ATTRIBUTE* a = new ATTRIBUTE();
  if (!a) return nullptr;
  a->key.set(name);
  a->kind = kind;
  a->flags = flags;
  a->insert(prototype->attributes, true);
  return a;
}

// The instance's field at the prototype field's distance from the record start.
void* InstanceField(WINDOW* window, const ATTRIBUTE* a) {
  WINDOW* prototype = window->windowClass;
  const std::ptrdiff_t offset = static_cast<char*>(a->storage) - reinterpret_cast<char*>(prototype);
  return reinterpret_cast<char*>(window) + offset;
}

}  // namespace

int32_t OBJECT::addIntAttribute(OBJECT* prototype, const char* name, int32_t* storage, int32_t minimum,
                                int32_t maximum, int32_t valueCount, uint32_t flags) {
  ATTRIBUTE* a = NewAttribute(prototype, name, ATTRIBUTE_INTS, flags);
  if (!a) return prototype && prototype->attributes ? 1 : 0;
  a->storage = storage;
  a->minimum.i = minimum;
  a->maximum.i = maximum;
  a->valueCount = uint16_t(valueCount < 0 ? 0 : valueCount > 65535 ? 65535 : valueCount);
  return 1;
}

int32_t OBJECT::addFloatAttribute(OBJECT* prototype, const char* name, float* storage, float minimum,
                                  float maximum, int32_t valueCount, uint32_t flags) {
  ATTRIBUTE* a = NewAttribute(prototype, name, ATTRIBUTE_FLOATS, flags);
  if (!a) return prototype && prototype->attributes ? 1 : 0;
  a->storage = storage;
  a->minimum.f = minimum;
  a->maximum.f = maximum;
  a->valueCount = uint16_t(valueCount < 0 ? 0 : valueCount > 65535 ? 65535 : valueCount);
  return 1;
}

int32_t OBJECT::addTextAttribute(OBJECT* prototype, const char* name, string* storage, uint32_t flags) {
  ATTRIBUTE* a = NewAttribute(prototype, name, ATTRIBUTE_TEXT, flags);
  if (!a) return prototype && prototype->attributes ? 1 : 0;
  a->storage = storage;
  a->valueCount = 1;
  a->capacity = storage ? storage->capacity : 0;
  return 1;
}

int32_t OBJECT::addAccessorAttribute(OBJECT* prototype, const char* name, AttributeAccessor accessor,
                                     uint32_t flags) {
  ATTRIBUTE* a = NewAttribute(prototype, name, ATTRIBUTE_ACCESSOR, flags);
  if (!a) return prototype && prototype->attributes ? 1 : 0;
  a->accessor = accessor;
  return 1;
}

namespace {

int32_t NameAccessor(WINDOW* window, Parser_Value* values, int32_t* count, int32_t mode) {
  if (mode != 1) return 0;
  values[0].setText(window->text.c_str());
  *count = 1;
  return 1;
}

int32_t RectAccessor(WINDOW* window, Parser_Value* values, int32_t* count, int32_t mode) {
  if (*count < 4) return 0;
  if (mode == 1) {
    values[0].setInt(window->rect.x);
    values[1].setInt(window->rect.y);
    values[2].setInt(window->rect.width);
    values[3].setInt(window->rect.height);
    *count = 4;
    return 1;
  }
  // toInt saturates and gives 0 for NaN.
  Window_SetRect(window, values[0].toInt(), values[1].toInt(), values[2].toInt(), values[3].toInt(),
                 window->layout.flags);
  if (WINDOW* parent = Window_GetParent(window)) Window_Redraw(parent);
  return 1;
}

int32_t TransparentAccessor(WINDOW* window, Parser_Value* values, int32_t* count, int32_t mode) {
  if (mode == 1) {
    values[0].setInt(Window_IsTransparent(window) ? 1 : 0);
    *count = 1;
    return 1;
  }
  Window_SetTransparent(window, Parser_IsTrue(&values[0]) && values[0].toFloat() != 0.0f ? 1 : 0);
  Window_Redraw(window);
  return 1;
}

}  // namespace

void OBJECT::addCommonAttributes(OBJECT* prototype, int32_t withName, int32_t withRect, int32_t withTransparent) {
  if (withName) addAccessorAttribute(prototype, "name", NameAccessor, ATTRIBUTE_SCRIPT_ONLY);
  if (withRect) addAccessorAttribute(prototype, "rect", RectAccessor, ATTRIBUTE_SCRIPT_ONLY);
  if (withTransparent) addAccessorAttribute(prototype, "transparent", TransparentAccessor, ATTRIBUTE_SCRIPT_ONLY);
}

ATTRIBUTE_LIST* OBJECT::attributeList(WINDOW* window) {
  if (!Window_IsValid(window) || !window->windowClass) return nullptr;
  if (window->windowClass->flags != RUNTIME_OBJECT_TAG) return nullptr;
  return static_cast<OBJECT*>(window->windowClass)->attributes;
}

ATTRIBUTE* Object_FindAttribute(WINDOW* window, const char* name) {
  ATTRIBUTE_LIST* list = OBJECT::attributeList(window);
  return list && name ? list->find(name) : nullptr;
}

int32_t OBJECT::getAttributeValues(WINDOW* window, const char* name, Parser_Value* values, int32_t* count) {
  if (!count || *count <= 0 || !values) return 0;
  ATTRIBUTE* a = Object_FindAttribute(window, name);
  if (!a) return 0;
  switch (a->kind) {
    case ATTRIBUTE_TEXT:
      values[0].setText(static_cast<string*>(InstanceField(window, a))->c_str());
      *count = 1;
      return 1;
    case ATTRIBUTE_INTS: {
      if (*count > a->valueCount) *count = a->valueCount;
      const int32_t* field = static_cast<const int32_t*>(InstanceField(window, a));
      for (int32_t i = 0; i < *count; i++) values[i].setInt(field[i]);
      return 1;
    }
    case ATTRIBUTE_FLOATS: {
      if (*count > a->valueCount) *count = a->valueCount;
      const float* field = static_cast<const float*>(InstanceField(window, a));
      for (int32_t i = 0; i < *count; i++) values[i].setFloat(field[i]);
      return 1;
    }
    case ATTRIBUTE_ACCESSOR:
      return a->accessor ? a->accessor(window, values, count, 1) : 0;
    default:
      *count = 0;
      return 0;
  }
}

int32_t OBJECT::setAttributeValues(WINDOW* window, const char* name, const Parser_Value* values, int32_t* count) {
  if (!count || *count <= 0 || !values) return 0;
  ATTRIBUTE* a = Object_FindAttribute(window, name);
  if (!a) return 0;
  // A changed attribute wakes the object's frame step.
  Runtime_NoteFrameWork(Object_From(window));
  switch (a->kind) {
    case ATTRIBUTE_TEXT: {
      if (values[0].type != PARSER_STRING) return 0;
      string* field = static_cast<string*>(InstanceField(window, a));
      // Cut to the field the class registered, whatever the text's length.
      const int32_t room = (a->capacity < field->capacity ? a->capacity : field->capacity) - 1;
      field->setN(values[0].str() ? values[0].str()->c_str() : "", room < 0 ? 0 : room);
      break;
    }
    case ATTRIBUTE_INTS: {
      if (*count > a->valueCount) *count = a->valueCount;
      int32_t* field = static_cast<int32_t*>(InstanceField(window, a));
      for (int32_t i = 0; i < *count; i++) {
        int32_t v = values[i].toInt();
        if (v < a->minimum.i) v = a->minimum.i;
        if (v > a->maximum.i) v = a->maximum.i;
        field[i] = v;
      }
      break;
    }
    case ATTRIBUTE_FLOATS: {
      if (*count > a->valueCount) *count = a->valueCount;
      float* field = static_cast<float*>(InstanceField(window, a));
      for (int32_t i = 0; i < *count; i++) {
        float v = values[i].toFloat();
        if (!(v == v)) v = a->minimum.f;  // NaN never reaches a field
        if (v < a->minimum.f) v = a->minimum.f;
        if (v > a->maximum.f) v = a->maximum.f;
        field[i] = v;
      }
      break;
    }
    case ATTRIBUTE_ACCESSOR:
      return a->accessor ? a->accessor(window, const_cast<Parser_Value*>(values), count, 0) : 0;
    default:
      return 0;
  }
  const uint64_t serial = Window_GetSerial(window);
  Window_SendMessage(window, MSG_CHANGE_END, 0, 0, 0);
  if (Window_IsAlive(window, serial)) Window_Redraw(window);
  return 1;
}

// ---------------------------------------------------------------------------
// XML attributes.

namespace {

constexpr int32_t kXmlValueRoom = 64;  // values of one accessor attribute

template <typename T>
T Clamp(T v, T lo, T hi) {
  return v < lo ? lo : v > hi ? hi : v;
}

// The shortest text that reads back as the same float (plain decimals:
// project readers take no exponent).
void AppendFloat(string* out, float v) {
  char text[STRING_FLOAT_SIZE];
  out->appendN(text, String_FormatShortestFloat(text, v));
}

void AppendEscaped(string* out, const char* text) { out->appendEscapedN(text, String_Length(text), "\"\\"); }

// Stores a target read from the element; true when the own value changed.
bool ReadTarget(XML_ATTRIBUTE_LIST* attributes, const char* name, int32_t* own) {
  int32_t t = own[0];
  if (!AttributeList_GetIntList(attributes, name, &t, -3, 7, own[0], 1) || t == own[0]) return false;
  own[0] = t;
  return true;
}

template <typename T>
struct ValueBuffer {
  T local[64];
  T* values = local;
  explicit ValueBuffer(int32_t n) {
    if (n > 64) values = new (std::nothrow) T[size_t(n)];
  }
  ~ValueBuffer() {
    if (values != local) delete[] values;
  }
};

void ReadClassAttribute(WINDOW* window, ATTRIBUTE* a, const string* text) {
  switch (a->kind) {
    case ATTRIBUTE_TEXT: {
      string* field = static_cast<string*>(InstanceField(window, a));
      const int32_t room = (a->capacity < field->capacity ? a->capacity : field->capacity) - 1;
      field->setN(text->c_str(), room < 0 ? 0 : room);
      return;
    }
    case ATTRIBUTE_INTS: {
      ValueBuffer<int32_t> buffer(a->valueCount);
      if (!buffer.values) return;
      int32_t count = 0;
      String_ParseIntList(text->c_str(), buffer.values, &count, a->valueCount, a->minimum.i, a->maximum.i,
                          a->minimum.i);
      int32_t* field = static_cast<int32_t*>(InstanceField(window, a));
      for (int32_t i = 0; i < count; i++) field[i] = buffer.values[i];
      return;
    }
    case ATTRIBUTE_FLOATS: {
      ValueBuffer<float> buffer(a->valueCount);
      if (!buffer.values) return;
      int32_t count = 0;
      String_ParseFloatList(text->c_str(), buffer.values, &count, a->valueCount, a->minimum.f, a->maximum.f,
                            a->minimum.f);
      float* field = static_cast<float*>(InstanceField(window, a));
      for (int32_t i = 0; i < count; i++) {
        const float v = buffer.values[i];
        field[i] = v == v ? v : a->minimum.f;  // NaN never reaches a field
      }
      return;
    }
    case ATTRIBUTE_ACCESSOR: {
      if (!a->accessor) return;
      // Numbers go to the accessor as a list (integers unless the text has a
      // fraction or an exponent); anything else as one text.
      Parser_Value values[kXmlValueRoom];
      int32_t count = 0;
      if (std::strpbrk(text->c_str(), ".eE") == nullptr) {
        int32_t numbers[kXmlValueRoom];
        String_ParseIntList(text->c_str(), numbers, &count, kXmlValueRoom, INT32_MIN, INT32_MAX, 0);
        for (int32_t i = 0; i < count; i++) values[i].setInt(numbers[i]);
      } else {
        float numbers[kXmlValueRoom];
        String_ParseFloatList(text->c_str(), numbers, &count, kXmlValueRoom, -3.4e38f, 3.4e38f, 0.0f);
        for (int32_t i = 0; i < count; i++) values[i].setFloat(numbers[i]);
      }
      if (count == 0) {
        values[0].setText(text->c_str());
        count = 1;
      }
      a->accessor(window, values, &count, 0);
      return;
    }
    default:
      return;
  }
}

void WriteClassAttribute(WINDOW* window, const ATTRIBUTE* a, string* out) {
  switch (a->kind) {
    case ATTRIBUTE_TEXT:
      out->appendf(" %s=\"", a->name());
      AppendEscaped(out, static_cast<string*>(InstanceField(window, a))->c_str());
      out->appendChar('"');
      return;
    case ATTRIBUTE_INTS: {
      const int32_t* field = static_cast<const int32_t*>(InstanceField(window, a));
      out->appendf(" %s=\"", a->name());
      // Each value as the reader would store it: a field that holds a value
      // outside the attribute's range (a creation default such as a zoom of
      // 0) is written as the value it reads back as, so saving, opening and
      // saving again gives the same text.
      for (int32_t i = 0; i < a->valueCount; i++) {
        out->appendf(i ? ",%d" : "%d", Clamp(field[i], a->minimum.i, a->maximum.i));
      }
      out->appendChar('"');
      return;
    }
    case ATTRIBUTE_FLOATS: {
      const float* field = static_cast<const float*>(InstanceField(window, a));
      out->appendf(" %s=\"", a->name());
      for (int32_t i = 0; i < a->valueCount; i++) {
        if (i) out->appendChar(',');
        const float v = field[i];
        AppendFloat(out, v == v ? Clamp(v, a->minimum.f, a->maximum.f) : a->minimum.f);
      }
      out->appendChar('"');
      return;
    }
    case ATTRIBUTE_ACCESSOR: {
      if (!a->accessor) return;
      Parser_Value values[kXmlValueRoom];
      int32_t count = kXmlValueRoom;
      if (!a->accessor(window, values, &count, 1) || count <= 0) return;
      if (count > kXmlValueRoom) count = kXmlValueRoom;
      out->appendf(" %s=\"", a->name());
      for (int32_t i = 0; i < count; i++) {
        if (i) out->appendChar(',');
        if (values[i].type == PARSER_INT) {
          out->appendf("%d", values[i].toInt());
        } else if (values[i].type == PARSER_FLOAT) {
          AppendFloat(out, values[i].toFloat());
        } else if (values[i].type == PARSER_STRING && values[i].str()) {
          AppendEscaped(out, values[i].str()->c_str());
        }
      }
      out->appendChar('"');
      return;
    }
    default:
      return;
  }
}

}  // namespace

int32_t OBJECT::readXmlAttributes(WINDOW* window, XML_ATTRIBUTE_LIST* attributes, int32_t withObject) {
  OBJECT* o = Object_From(window);
  if (!o) return 0;
  if (!attributes) return 1;
  if (withObject) {
    int32_t send = int32_t(o->objectFlags & OBJECT_SEND_BITS);
    if (AttributeList_GetIntList(attributes, "send", &send, 0, int32_t(OBJECT_SEND_BITS), send, 1)) {
      o->objectFlags = (o->objectFlags & ~OBJECT_SEND_BITS) | uint32_t(send);
    }
    if (ReadTarget(attributes, "osc_target", o->oscTarget)) Runtime_PropagateOscTargets(o);
    if (ReadTarget(attributes, "midi_target", o->midiTarget)) Runtime_PropagateMidiTargets(o);
    if (ReadTarget(attributes, "kbmouse_target", o->kbMouseTarget)) Runtime_PropagateKbMouseTargets(o);
  }
  ATTRIBUTE_LIST* list = attributeList(window);
  if (!list) return 1;
  for (ATTRIBUTE* a = list->first; a; a = a->next) {
    if (a->flags & ATTRIBUTE_SCRIPT_ONLY) continue;
    const string* text = AttributeList_GetString(attributes, a->name(), nullptr);
    if (text) ReadClassAttribute(window, a, text);
  }
  return 1;
}

int32_t OBJECT::writeXmlAttributes(WINDOW* window, string* out) {
  OBJECT* o = Object_From(window);
  if (!o || !out) return 0;
  out->appendf(" send=\"%u\" osc_target=\"%d\" midi_target=\"%d\" kbmouse_target=\"%d\"", o->objectFlags & OBJECT_SEND_BITS,
               o->oscTarget[0], o->midiTarget[0], o->kbMouseTarget[0]);
  ATTRIBUTE_LIST* list = attributeList(window);
  if (!list) return 1;
  for (ATTRIBUTE* a = list->first; a; a = a->next) {
    if (!(a->flags & ATTRIBUTE_SCRIPT_ONLY)) WriteClassAttribute(window, a, out);
  }
  return 1;
}

// ---------------------------------------------------------------------------
// Notifications.

void* Notification::operator new(std::size_t size) noexcept {
  return size > std::size_t(INT32_MAX) ? nullptr : Mem_AllocUntagged(int32_t(size));
}
void Notification::operator delete(void* block) noexcept { Mem_FreeUntagged(block); }

Notification::~Notification() { subscribers.detachAll(); }

void Notification::fire(const Parser_Value* values, const int32_t* types, int32_t count) {
  // The next subscriber is taken before each call; a subscriber that leaves
  // during its call is not visited again.
  NotificationSubscriber* s = subscribers.first;
  while (s) {
    NotificationSubscriber* following = s->next;
    s->notify(values, types, count);
    if (following && following->owner != &subscribers) break;
    s = following;
  }
}

Notification* OBJECT::addNotification(OBJECT* object, const char* name, const char* displayText,
                                      const char* argumentNames) {
  if (!object) return nullptr;
  Notification* n = new Notification();
  if (!n) return nullptr;
  n->name.set(name);
  n->displayText.set(displayText);
  n->argumentNames.set(argumentNames);
  object->notifications.append(n);
  return n;
}

Notification* OBJECT::findNotification(OBJECT* object, const char* name) {
  if (!object || !name) return nullptr;
  for (Notification* n = object->notifications.first; n; n = n->next) {
    if (String_Compare(n->name.c_str(), name) == 0) return n;
  }
  return nullptr;
}

void OBJECT::resetNotifications(OBJECT* object) {
  if (!object) return;
  for (Notification* n = object->notifications.first; n; n = n->next) n->frameFlag = 0;
}

void OBJECT::redraw(OBJECT* object) {
  if (!object) return;
  Window_Redraw(object);
  for (OBJECTALIAS* a = object->aliases.first; a; a = a->element<ALIAS_LIST, OBJECTALIAS>::next) Window_Redraw(a);
}

// ---------------------------------------------------------------------------
// Naming.

void Name_NextUnique(string* name, int32_t withBlank) {
  if (!name || !name->data) return;
  cstring<512> candidate;
  const int32_t end = name->length;
  int32_t start = end;
  while (start > 0 && Char_IsDigit(name->data[start - 1])) start--;
  cstring<512> digits;
  if (start < end) {
    // The trailing number counts up in decimal, whatever its length.
    digits.setN(name->data + start, end - start);
    int32_t i = digits.length - 1;
    while (i >= 0 && digits.data[i] == '9') digits.data[i--] = '0';
    if (i >= 0) {
      digits.data[i]++;
    } else {
      cstring<512> carried("1");
      carried.append(digits.c_str());
      digits.set(carried.c_str());
    }
  } else {
    digits.set(withBlank ? " 2" : "2");
  }
  const int32_t room = name->capacity - 1;
  int32_t keep = start;
  if (keep + digits.length > room) keep = room - digits.length;
  if (keep < 0) keep = 0;
  candidate.setN(name->c_str(), keep);
  candidate.append(digits.c_str());
  name->setN(candidate.c_str(), room);
}

namespace {
int64_t g_nameChecks = 0;
}  // namespace

int64_t Runtime_NameChecks() { return g_nameChecks; }

bool Runtime_IsNameFree(const SCOPE* scope, const char* name, const SCOPE* self) {
  g_nameChecks++;
  if (!scope) return true;
  if (scope->findSymbol(name)) return false;
  // Through the children's search tree: children of one name follow one
  // another in the ordered list, the first of them is the tree's.
  for (const SCOPE* c = scope->findChild(name); c && String_Compare(c->name(), name) == 0; c = c->nextSibling()) {
    if (c != self) return false;
  }
  return true;
}

namespace {

struct RenameWalk {
  ControllerRuntime* runtime;
};

int32_t ReRegister(OBJECT* object, void* user) {
  auto* walk = static_cast<RenameWalk*>(user);
  for (RuntimeExpression* v = object->variables.first; v; v = v->next) {
    RuntimeExpression::registerPath(v);
    if (v->flags & VARIABLE_HEAP) walk->runtime->reportVariable(v, 0);
  }
  for (SCRIPT* s = object->scripts.first; s; s = s->next) {
    SCRIPT::registerPath(s);
    walk->runtime->reportScript(s, 0);
  }
  return 0;
}

}  // namespace

bool OBJECT::rename(OBJECT* object, const char* text) {
  if (!object) return false;
  cstring<SYMBOL_NAME_SIZE> wanted;
  Parser_MakeIdentifier(&wanted, text);
  if (wanted.length == 0 || String_Compare(wanted.c_str(), object->name()) == 0) return false;
  SCOPE* parent = object->scope.parentScope();
  bool found = false;
  for (int32_t attempt = 0; attempt < OBJECT_NAME_ATTEMPTS; attempt++) {
    // Its own name counts as taken: renaming Pad3 to Pad beside Pad and
    // Pad2 gives Pad4.
    if (Runtime_IsNameFree(parent, wanted.c_str(), nullptr)) {
      found = true;
      break;
    }
    Name_NextUnique(&wanted, 0);
  }
  if (!found) return false;
  // Its old name is given up.
  Project_ForgetNameSearches(object->runtime);
  Object_ForgetNameChains(object->runtime);

  object->scope.setName(wanted.c_str());
  Window_SetText(object, wanted.c_str());
  SYMBOL_LIST* symbols = object->symbol.owner;
  if (symbols) {
    object->symbol.removeFromTree();
    object->symbol.unlink();
  }
  object->symbol.setName(wanted.c_str());
  if (symbols) object->symbol.insert(symbols, false);

  ControllerRuntime* runtime = object->runtime;
  if (runtime && runtime->rootObject) {
    RenameWalk walk{runtime};
    Runtime_WalkObjects(runtime->rootObject, ReRegister, &walk);
  }
  if (runtime) runtime->reportObject(object, 0);
  return true;
}

// ---------------------------------------------------------------------------
// Lookups.

WINDOW* Runtime_HostOf(WINDOW* window) {
  for (WINDOW* w = window; Window_IsValid(w); w = Window_GetParent(w)) {
    if (w->getProperty(cstring<16>(RUNTIME_PROPERTY))) return w;
  }
  return nullptr;
}

ControllerRuntime* Runtime_FromWindow(WINDOW* window) {
  WINDOW* host = Runtime_HostOf(window);
  return host ? static_cast<ControllerRuntime*>(host->getProperty(cstring<16>(RUNTIME_PROPERTY))) : nullptr;
}

ControllerRuntime* Runtime_OfWindow(WINDOW* window) {
  for (WINDOW* w = window; Window_IsValid(w); w = w->owner) {
    switch (w->windowClass ? w->windowClass->flags : 0) {
      case RUNTIME_OBJECT_TAG:
        // An object not placed yet has no link: its parent has.
        if (ControllerRuntime* runtime = static_cast<OBJECT*>(w)->runtime) return runtime;
        continue;
      case RUNTIME_INTERFACE_TAG:
        if (ControllerRuntime* runtime = static_cast<INTERFACE*>(w)->runtime) return runtime;
        continue;
      case RUNTIME_ALIAS_TAG:
        if (ControllerRuntime* runtime = static_cast<OBJECTALIAS*>(w)->runtime) return runtime;
        continue;
      default:
        break;
    }
    static const cstring<16> key(RUNTIME_PROPERTY);
    if (void* runtime = w->getProperty(key)) return static_cast<ControllerRuntime*>(runtime);
  }
  return nullptr;
}

OBJECT* Runtime_FindObject(WINDOW* window) {
  for (WINDOW* w = window; Window_IsValid(w); w = Window_GetParent(w)) {
    if (OBJECT* o = Object_From(w)) return o;
  }
  ControllerRuntime* runtime = Runtime_FromWindow(window);
  return runtime ? runtime->rootObject : nullptr;
}

OBJECT* Runtime_FindTopObject(WINDOW* window) {
  OBJECT* top = nullptr;
  for (WINDOW* w = window; Window_IsValid(w); w = Window_GetParent(w)) {
    OBJECT* o = Object_From(w);
    if (o && (o->flags & WF_CONTAINER) && (o->objectFlags & OBJECT_GROUP)) top = o;
  }
  return top;
}

bool Runtime_IsTabbedObject(WINDOW* window) {
  return Object_From(window) && (window->flags & WF_CONTAINER) && (window->flags & WF_TABBAR);
}

bool Runtime_IsContainerWindow(WINDOW* window) {
  if (Window_IsOfClass(window, RUNTIME_INTERFACE_TAG) || Window_IsOfClass(window, RUNTIME_TAB_TAG)) return true;
  return Object_From(window) && (window->flags & WF_CONTAINER) && !(window->flags & WF_TABBAR);
}

WINDOW* Runtime_FindInterfaceByIndex(WINDOW* root, int32_t index) {
  if (!Window_IsValid(root)) return nullptr;
  if (index < 0) index = 0;
  for (WINDOW* w = root->first; w; w = w->next) {
    if (!Window_IsOfClass(w, RUNTIME_INTERFACE_TAG)) continue;
    if (index-- == 0) return w;
  }
  return nullptr;
}

WINDOW* Runtime_FindInterfaceByName(WINDOW* root, const char* name, WINDOW* skip) {
  if (!Window_IsValid(root) || !name) return nullptr;
  for (WINDOW* w = root->first; w; w = w->next) {
    if (w == skip || !Window_IsOfClass(w, RUNTIME_INTERFACE_TAG)) continue;
    if (String_Compare(w->text.c_str(), name) == 0) return w;
  }
  return nullptr;
}

int32_t Runtime_InterfaceCount(WINDOW* root) {
  int32_t n = 0;
  if (!Window_IsValid(root)) return 0;
  for (WINDOW* w = root->first; w; w = w->next) {
    if (Window_IsOfClass(w, RUNTIME_INTERFACE_TAG)) n++;
  }
  return n;
}
