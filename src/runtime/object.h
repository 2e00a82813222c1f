// Runtime objects: the window record every widget, container and the root
// object share, the class attributes through which scripts, the editor and
// XML read and write a widget's properties, notifications, object naming
// and lookups in the tree of windows.
#pragma once

#include <cstdint>

#include "platform/lists.h"
#include "platform/strings.h"
#include "window/window.h"
#include "platform/xml.h"
#include "script/symbol.h"
#include "script/value.h"

class ControllerRuntime;
class RuntimeExpression;
class CUSTOMMIDI;
class SCRIPT;
class OBJECTALIAS;
class Notification;

// Window kinds.
constexpr uint32_t RUNTIME_INTERFACE_TAG = FourCC("qbi ");
constexpr uint32_t RUNTIME_OBJECT_TAG = FourCC("qbo ");
constexpr uint32_t RUNTIME_TAB_TAG = FourCC("qbt ");
constexpr uint32_t RUNTIME_ALIAS_TAG = FourCC("qba ");

// Object flags.
constexpr uint32_t OBJECT_ENABLED = 0x1;
constexpr uint32_t OBJECT_GROUP = 0x80;
constexpr uint32_t OBJECT_TOUCHED = 0x1000;
constexpr uint32_t OBJECT_ASSIGNED = 0x2000;
// The low byte is the object's "send" word as XML, scripts and the editor
// read and write it; the bits above it are the runtime's own state.
constexpr uint32_t OBJECT_SEND_BITS = 0xFF;

constexpr int32_t OBJECT_NAME_ATTEMPTS = 1001;
constexpr int32_t INTERFACE_NAME_ATTEMPTS = 1000;

// The window property that names the runtime on its host window.
constexpr const char* RUNTIME_PROPERTY = "ORVEX";

// ---------------------------------------------------------------------------
// Lists of an object.

class EXPRESSION_LIST : public list<EXPRESSION_LIST, RuntimeExpression> {};
class CUSTOMMIDI_LIST : public bs_stringlist<CUSTOMMIDI_LIST, CUSTOMMIDI> {};
class SCRIPT_LIST : public bs_stringlist<SCRIPT_LIST, SCRIPT> {};
class ALIAS_LIST : public list<ALIAS_LIST, OBJECTALIAS> {};
class NOTIFICATION_LIST : public list<NOTIFICATION_LIST, Notification> {};

// ---------------------------------------------------------------------------
// Attributes.

class ATTRIBUTE_LIST;

constexpr uint32_t ATTRIBUTE_SCRIPT_ONLY = 0x1;  // not in XML

enum AttributeKind : int16_t {
  ATTRIBUTE_TEXT = 0,
  ATTRIBUTE_INTS = 1,
  ATTRIBUTE_FLOATS = 2,
  ATTRIBUTE_ACCESSOR = 5
};

// (window, values, count in/out, mode 1 get / 0 set): 1 when handled.
typedef int32_t (*AttributeAccessor)(WINDOW* window, Parser_Value* values, int32_t* count, int32_t mode);

class ATTRIBUTE : public bs_cstring<64, ATTRIBUTE_LIST, ATTRIBUTE> {
 public:
  uint32_t flags = 0;
  uint16_t valueCount = 0;
  int16_t kind = ATTRIBUTE_TEXT;
  // Kinds 0-2: the field of the class prototype (a `string` for text, an
  // int32_t or float array otherwise); kind 5: the accessor.
  void* storage = nullptr;
  AttributeAccessor accessor = nullptr;
  union {
    int32_t i;
    float f;
  } minimum = {0}, maximum = {0};
  // Text attributes: bytes of the field's buffer, terminator included;
  // copies into it are cut to capacity - 1 characters.
  int32_t capacity = 0;

  const char* name() const { return key.c_str(); }
};

class ATTRIBUTE_LIST : public bs_stringlist<ATTRIBUTE_LIST, ATTRIBUTE> {
 public:
  ~ATTRIBUTE_LIST();  // deletes its attributes
};

// ---------------------------------------------------------------------------
// Notifications.

class NotificationSubscriber;
class SUBSCRIBER_LIST : public list<SUBSCRIBER_LIST, NotificationSubscriber> {
 public:
  Notification* notification = nullptr;
};

class NotificationSubscriber : public element<SUBSCRIBER_LIST, NotificationSubscriber> {
 public:
  virtual ~NotificationSubscriber() = default;
  virtual void notify(const Parser_Value* values, const int32_t* types, int32_t count) = 0;
  // The notification it is attached to, or null.
  Notification* notification() const;
};

class Notification : public element<NOTIFICATION_LIST, Notification> {
 public:
  cstring<SYMBOL_NAME_SIZE> name;   // "onCursorDown"
  cstring<128> displayText;
  cstring<256> argumentNames;       // "cursor,hit,x,y"
  SUBSCRIBER_LIST subscribers;
  Notification* self = this;
  uint32_t frameFlag = 0;

  Notification() { subscribers.notification = this; }
  ~Notification();  // detaches its subscribers

  // Calls notify of every subscriber in list order. A subscriber that
  // detaches itself (or others) while notified is handled.
  void fire(const Parser_Value* values, const int32_t* types, int32_t count);

  static void* operator new(std::size_t size) noexcept;
  static void operator delete(void* block) noexcept;
};

inline Notification* NotificationSubscriber::notification() const { return owner ? owner->notification : nullptr; }

// ---------------------------------------------------------------------------
// OBJECT.

typedef void (*ObjectProcessProc)(WINDOW* window);
// Answers nonzero when the object's process step has nothing to do until an
// input of the object changes: the object pass may leave the object out
// (walk_order.h). A class without one runs its process step every frame.
typedef int32_t (*ObjectRestProc)(WINDOW* window);

class OBJECT : public WINDOW {
 public:
  ControllerRuntime* runtime = nullptr;
  uint32_t objectFlags = OBJECT_ENABLED;
  SCOPE scope;
  // What the frame tick reads of every object, side by side: its
  // variables, its process step, its place in the walk and its scripts.
  EXPRESSION_LIST variables;
  ObjectProcessProc process;
  // The object's place in the runtime's walk order (-1: none), the last
  // walk that visited it, and whether it waits in the runtime's list of
  // objects whose output pass has work, and in the list of objects whose
  // frame step has work (walk_order.h).
  int32_t walkIndex = -1;
  uint32_t walkPass = 0;
  uint8_t outputPending = 0;
  uint8_t framePending = 0;
  SCRIPT_LIST scripts;
  CUSTOMMIDI_LIST midiOutputs;
  ATTRIBUTE_LIST* attributes = nullptr;  // class prototypes only
  ObjectRestProc restProc = nullptr;        // taken with the process step (the class's when it has none)
  ALIAS_LIST aliases;
  OBJECT* self = this;
  SYMBOL symbol;
  Parser_Value scriptValue;
  NOTIFICATION_LIST notifications;
  int32_t oscTarget[2] = {-2, -1};      // own, effective
  int32_t midiTarget[2] = {-2, -1};
  int32_t kbMouseTarget[2] = {-2, -1};
  uint64_t liveSerial = 0;               // the window serial while placed

  OBJECT();
  ~OBJECT() override;

  const char* name() const { return scope.name(); }

  // Object records are zero-filled '_WND' blocks charged to the budget of
  // the runtime they are made for, new (runtime) T() (plain blocks for
  // null); the class create procedures find it from the window they are
  // made in (Runtime_OfWindow).
  static void* operator new(std::size_t size, ControllerRuntime* runtime) noexcept;
  static void operator delete(void* block) noexcept;
  static void operator delete(void* block, ControllerRuntime*) noexcept { operator delete(block); }

  // ---- Attributes (class prototypes) ---------------------------------------
  // Each inserts an attribute at its place in name order (equal names stand
  // side by side): 0 when the prototype has no attribute list, 1 otherwise.
  static int32_t addIntAttribute(OBJECT* prototype, const char* name, int32_t* storage, int32_t minimum,
                                 int32_t maximum, int32_t valueCount, uint32_t flags);
  static int32_t addFloatAttribute(OBJECT* prototype, const char* name, float* storage, float minimum,
                                   float maximum, int32_t valueCount, uint32_t flags);
  static int32_t addTextAttribute(OBJECT* prototype, const char* name, string* storage, uint32_t flags);
  static int32_t addAccessorAttribute(OBJECT* prototype, const char* name, AttributeAccessor accessor,
                                      uint32_t flags);
  // The accessors "name", "rect" and "transparent" (flag 0x1), in that order.
  static void addCommonAttributes(OBJECT* prototype, int32_t withName, int32_t withRect, int32_t withTransparent);
  // 1 on success; 0 for a missing count or values, a count of 0, a class
  // without attributes or an unknown name.
  static int32_t getAttributeValues(WINDOW* window, const char* name, Parser_Value* values, int32_t* count);
  static int32_t setAttributeValues(WINDOW* window, const char* name, const Parser_Value* values, int32_t* count);
  // The attribute list of the window's class, or null.
  static ATTRIBUTE_LIST* attributeList(WINDOW* window);

  // ---- XML attributes ---------------------------------------------------------
  // Reads an element's attributes into the object. With withObject set it
  // first reads the object's own "send" word (its low 8 flag bits) and the
  // own targets "osc_target", "midi_target" and "kbmouse_target" (-3..7);
  // when a target changes, the effective targets of the object's subtree are
  // recomputed. Then every class attribute without flag 0x1 that the element
  // carries is stored like setAttributeValues stores it (lists of values
  // separated by ','; absent attributes keep their value). The caller sends
  // MSG_CHANGE_END afterwards. 0 when the window is not an object.
  static int32_t readXmlAttributes(WINDOW* window, XML_ATTRIBUTE_LIST* attributes, int32_t withObject);
  // Appends ` send="..." osc_target="..." midi_target="..." kbmouse_target="..."`
  // and then each class attribute without flag 0x1 in name order: texts
  // escaped (a backslash before '"' and '\\'), numbers separated by ','.
  // 0 when the window is not an object or there is no text.
  static int32_t writeXmlAttributes(WINDOW* window, string* out);

  // ---- Naming ---------------------------------------------------------------
  // Renames the object to the identifier made from text, made unique in its
  // scope; false (the old name kept) when no free name is found.
  static bool rename(OBJECT* object, const char* text);

  // ---- Records (see expression.h, script.h, custommidi.h) ---------------
  static int32_t declareVariable(OBJECT* object, RuntimeExpression* variable, const char* name, int32_t capacity,
                                 uint32_t flags, int32_t scriptValues);
  static RuntimeExpression* newVariable(OBJECT* object, const char* name, int32_t capacity, uint32_t flags,
                                        int32_t scriptValues);
  static SCRIPT* newScript(OBJECT* object, const char* signature);
  static CUSTOMMIDI* newMidiOutput(OBJECT* object, const char* name);
  static Notification* addNotification(OBJECT* object, const char* name, const char* displayText,
                                       const char* argumentNames);
  static Notification* findNotification(OBJECT* object, const char* name);
  static void resetNotifications(OBJECT* object);
  // Redraws the object window and every alias that shows it.
  static void redraw(OBJECT* object);
};

// The object a window is when it is an object window, else null.
OBJECT* Object_From(WINDOW* window);
// The attribute named in the class of the window, or null.
ATTRIBUTE* Object_FindAttribute(WINDOW* window, const char* name);

// Changes a name into the next candidate: a trailing number N becomes N + 1
// (Fader9 -> Fader10); otherwise "2" is appended (after a blank when asked).
// When the buffer cannot hold the longer name, the number replaces the last
// characters.
void Name_NextUnique(string* name, int32_t withBlank);

// True when no child scope and no symbol of the scope bears the name (the
// window's own scope is not counted).
bool Runtime_IsNameFree(const SCOPE* scope, const char* name, const SCOPE* self);


// ---------------------------------------------------------------------------
// Lookups.

ControllerRuntime* Runtime_FromWindow(WINDOW* window);
// The runtime a window belongs to, from the nearest runtime link at or
// above it: the runtime of a placed object, of an interface or of an alias,
// or the one a host window carries. A window made in a runtime's window
// finds it there at once, without a walk. Null outside every runtime.
ControllerRuntime* Runtime_OfWindow(WINDOW* window);
// The window or its nearest ancestor carrying the runtime property.
WINDOW* Runtime_HostOf(WINDOW* window);
OBJECT* Runtime_FindObject(WINDOW* window);
OBJECT* Runtime_FindTopObject(WINDOW* window);
bool Runtime_IsContainerWindow(WINDOW* window);
bool Runtime_IsTabbedObject(WINDOW* window);
WINDOW* Runtime_FindInterfaceByIndex(WINDOW* root, int32_t index);
WINDOW* Runtime_FindInterfaceByName(WINDOW* root, const char* name, WINDOW* skip);
int32_t Runtime_InterfaceCount(WINDOW* root);
