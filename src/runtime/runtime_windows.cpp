// The window classes of the runtime: plain objects, interfaces and aliases.
#include "runtime/runtime_windows.h"

#include "platform/permanent.h"
#include "runtime/project.h"

#include "graphics/render.h"
#include "platform/xml.h"
#include "platform/xml_attributes.h"
#include "runtime/custommidi.h"
#include "runtime/expression.h"
#include "runtime/runtime.h"
#include "runtime/script.h"
#include "window/xml_window.h"

namespace {

OBJECT& ObjectPrototype() {
  static PERMANENT<OBJECT> prototype;
  return *prototype;
}

WINDOW& InterfacePrototypeRecordOf() {
  static PERMANENT<INTERFACE> prototype;
  return *prototype;
}

WINDOW& AliasPrototypeRecordOf() {
  static PERMANENT<OBJECTALIAS> prototype;
  return *prototype;
}

const char* TextArgument(intptr_t a) {
  return a ? reinterpret_cast<const string*>(a)->c_str() : "";
}

}  // namespace

OBJECT* Runtime_ObjectPrototype() { return &ObjectPrototype(); }
WINDOW* Runtime_InterfacePrototype() { return &InterfacePrototypeRecordOf(); }
WINDOW* Runtime_AliasPrototype() { return &AliasPrototypeRecordOf(); }

void Runtime_RegisterClasses() {
  WINDOW* i = Runtime_InterfacePrototype();
  i->text.set("QUIBINTERFACE");
  Window_RegisterClass(i, RUNTIME_INTERFACE_TAG);
  OBJECT* o = Runtime_ObjectPrototype();
  if (!o->attributes) o->attributes = new ATTRIBUTE_LIST();
  Window_RegisterClass(o, RUNTIME_OBJECT_TAG);
  WINDOW* a = Runtime_AliasPrototype();
  a->text.set("ALIAS");
  Window_RegisterClass(a, RUNTIME_ALIAS_TAG);
}

// ---------------------------------------------------------------------------
// Objects.

void Object_UseClassProcs(OBJECT* object) {
  if (!object) return;
  object->messageProc = nullptr;
  object->paintProc = nullptr;
  object->process = nullptr;
  object->restProc = nullptr;
}

WINDOW* Object_Create(WINDOW* parent) {
  OBJECT* o = new (Runtime_OfWindow(parent)) OBJECT();
  if (!o) return nullptr;
  Object_UseClassProcs(o);
  return o;
}

void Object_Delete(WINDOW* window) {
  if (window) delete window;
}

void Object_Draw(WINDOW* window, int32_t width, int32_t height) {
  // Under the widgets too: their frames leave soft corners and margins
  // unpainted, which must show this background.
  Window_FillUnderChildren(window, 0, 0, width, height, Window_GetColor(window));
}

void Object_Process(WINDOW* window) { (void)window; }

int32_t Object_AtRest(WINDOW* window) {
  (void)window;
  return 1;
}

int32_t Object_NotifyHost(WINDOW* window) {
  OBJECT* o = Object_From(window);
  if (!o || !o->runtime) return 1;
  ControllerRuntime* r = o->runtime;
  r->reportObject(o, 0);
  for (RuntimeExpression* v = o->variables.first; v; v = v->next) r->reportVariable(v, 0);
  for (CUSTOMMIDI* m = o->midiOutputs.first; m; m = m->next) r->reportMidiOutput(m, 0);
  for (SCRIPT* s = o->scripts.first; s; s = s->next) r->reportScript(s, 0);
  return 1;
}

int32_t Object_FrameUpdate(OBJECT* object, void* user) {
  (void)user;
  ObjectProcessProc process = object->process;
  if (!process && object->windowClass && object->windowClass->flags == RUNTIME_OBJECT_TAG) {
    process = static_cast<OBJECT*>(object->windowClass)->process;
  }
  if (process) process(object);
  for (RuntimeExpression* v = object->variables.first; v;) {
    RuntimeExpression* following = v->next;
    // The next record's state words load while this one runs.
    if (following) {
      __builtin_prefetch(&following->symbol.flags);
      __builtin_prefetch(&following->symbol.code.status);
    }
    RuntimeExpression::update(v);
    v = following;
  }
  for (SCRIPT* s = object->scripts.first; s;) {
    SCRIPT* following = s->next;
    SCRIPT::update(s);
    s = following;
  }
  return 0;
}

namespace {

WINDOW* FirstVisibleTab(WINDOW* tabbed) {
  for (WINDOW* w = tabbed->first; w; w = w->next) {
    if (Window_IsOfClass(w, RUNTIME_TAB_TAG) && Window_IsVisible(w)) return w;
  }
  return nullptr;
}

WINDOW* ChooseContainer(ControllerRuntime* runtime, WINDOW* window) {
  WINDOW* parent = Window_GetParent(window);
  if (Runtime_IsTabbedObject(parent)) return FirstVisibleTab(parent);
  for (WINDOW* w = parent; Window_IsValid(w) && w != runtime->hostWindow; w = Window_GetParent(w)) {
    if (Runtime_IsContainerWindow(w)) return w;
  }
  WINDOW* root = runtime->rootWindow;
  for (WINDOW* w = root ? root->first : nullptr; w; w = w->next) {
    if (w != window && Runtime_IsContainerWindow(w)) return w;
  }
  if (!root) return nullptr;
  return Window_Create("QUIBINTERFACE", "Default",
                       WindowLayout_Of(0, 0, runtime->deviceWidth, runtime->deviceHeight), root, 0,
                       WindowCreatedCallback());
}

bool ObjectNameTaken(const char* name, void* scope) {
  return !Runtime_IsNameFree(static_cast<const SCOPE*>(scope), name, nullptr);
}

// Changes wanted into the first free name of its chain in the scope of
// scopeOwner. A load goes as far along the chain as it takes (a text may
// hold any number of objects of one name); an object made alone tries the
// usual number of candidates.
bool FindObjectName(ControllerRuntime* runtime, OBJECT* scopeOwner, string* wanted) {
  const uint64_t load = Window_XmlLoadSerial();
  if (!load) return Project_FindFreeObjectName(scopeOwner, wanted, OBJECT_NAME_ATTEMPTS);
  ObjectNames& names = runtime->objectNames;
  if (names.load != load) {
    names.byOwner.clear();
    names.load = load;
  }
  return NameChain_FindFree(&names.byOwner[Window_GetSerial(scopeOwner)], wanted, 0, OBJECT_NAME_ATTEMPTS,
                            ObjectNameTaken, &scopeOwner->scope);
}

}  // namespace

void Object_ForgetNameChains(ControllerRuntime* runtime) {
  if (runtime) runtime->objectNames.byOwner.clear();
}

int32_t Object_OnCreate(WINDOW* window, const WindowCreateParams* params) {
  OBJECT* o = Object_From(window);
  if (!o) return 0;
  // The runtime of the window it is made in (the one that paid for it).
  ControllerRuntime* runtime = Runtime_OfWindow(window);
  if (!runtime) return 0;
  WINDOW* container = ChooseContainer(runtime, window);
  if (!container) return 0;
  OBJECT* scopeOwner = Runtime_FindObject(container);
  if (!scopeOwner) return 0;
  if (Window_GetParent(window) != container) Window_SetParent(window, container);

  cstring<SYMBOL_NAME_SIZE> wanted;
  Parser_MakeIdentifier(&wanted, params ? params->text.c_str() : "");
  if (wanted.length == 0) wanted.set("Object");
  if (!FindObjectName(runtime, scopeOwner, &wanted)) {
    // A load that holds it is refused whole, not made without it.
    WindowXml_NoteCause(WXML_CAUSE_NAME);
    return Error_Set("Name already exist");
  }

  o->scope.setName(wanted.c_str());
  o->scope.setParent(&scopeOwner->scope);
  o->symbol.setName(wanted.c_str());
  Orvex_ScopeType.makeValue(&o->scriptValue, &o->scope);
  o->symbol.values = &o->scriptValue;
  o->symbol.valueKind = SYMBOL_VALUES;
  o->symbol.length = o->symbol.storeLimit = 1;
  o->symbol.flags = SYMBOL_READONLY;
  o->symbol.ownerTag = SYMBOL_OWNER_OBJECT;
  o->symbol.ownerRecord = o;
  scopeOwner->scope.addSymbol(&o->symbol);
  o->text.set(wanted.c_str());
  o->runtime = runtime;
  // Widgets draw images with clear edges over the page: a redraw of one
  // (a value that came by OSC moving its cap, say) repaints the page
  // beneath it too, so nothing of its last picture stays there.
  window->paintsPartly = 1;
  if (runtime->fonts[1]) Window_SetFont(window, runtime->fonts[1]);
  o->oscTarget[1] = Runtime_TargetOscOf(o);
  o->midiTarget[1] = Runtime_TargetMidiOf(o);
  o->kbMouseTarget[1] = Runtime_TargetKbMouseOf(o);
  return 1;
}

// Frees every record the object owns through the budget and detaches its
// aliases; used by MSG_DESTROY and by the runtime for its root object.
// The records leave the object's symbol tree and the runtime's address
// list in one batch, so emptying an object of many records costs a walk
// down the trees per record rather than a rebalancing of the whole tree.
void Object_DestroyContents(OBJECT* o) {
  KeyedBatch batch;
  for (RuntimeExpression* v = o->variables.first; v;) {
    RuntimeExpression* following = v->next;
    if (v->flags & VARIABLE_HEAP) {
      RuntimeExpression::destroy(v);
      delete v;
    }
    v = following;
  }
  while (CUSTOMMIDI* m = o->midiOutputs.first) delete m;
  while (SCRIPT* s = o->scripts.first) delete s;
  ControllerRuntime* runtime = o->runtime;
  while (OBJECTALIAS* a = o->aliases.first) {
    OBJECTALIAS::detach(a);
    if (runtime) runtime->reportAlias(a, 0);
  }
}

intptr_t Object_Message(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  (void)b;
  (void)c;
  OBJECT* o = static_cast<OBJECT*>(window);
  switch (message) {
    case MSG_CREATE:
      if (!Object_OnCreate(window, reinterpret_cast<const WindowCreateParams*>(a))) return 0;
      Object_NotifyHost(window);
      return 1;
    case MSG_DESTROY: {
      // Its name and those of its records are given up.
      Project_ForgetNameSearches(o->runtime);
      Object_ForgetNameChains(o->runtime);
      Object_DestroyContents(o);
      if (o->runtime) o->runtime->reportObject(o, 1);
      // Leaves its scope now: the record may be freed by a class of its own.
      o->symbol.detach();
      o->scope.setParent(nullptr);
      return 1;
    }
    case MSG_SIZE:
      for (OBJECTALIAS* alias = o->aliases.first; alias; alias = alias->element<ALIAS_LIST, OBJECTALIAS>::next) {
        Window_Resize(alias, o->rect.width, o->rect.height, 1);
      }
      return 0;
    case MSG_SETTEXT:
      OBJECT::rename(o, TextArgument(a));
      // The window text is always the object's name.
      if (Window_IsValid(window)) window->text.set(o->name());
      return 1;
    case MSG_GETTEXT:
      if (!o->scope.name()[0]) return 0;
      if (a) reinterpret_cast<string*>(a)->set(o->name());
      return reinterpret_cast<intptr_t>(&o->scope.key);
    case MSG_XML_READ_TAG:
      return Object_ReadElement(o, reinterpret_cast<XML_TAG*>(a), uint32_t(b), reinterpret_cast<string*>(c));
    case MSG_XML_WRITE_TAG:
      Object_WriteElements(o, reinterpret_cast<string*>(a));
      return 1;
    case MSG_XML_READ:
      OBJECT::redraw(o);
      if (o->runtime) o->runtime->reportObject(o, 0);
      return 1;
    default:
      return 0;
  }
}

// ---------------------------------------------------------------------------
// Interfaces.

INTERFACE::INTERFACE() {
  text.set("QUIBINTERFACE");
  createProc = Interface_Create;
  destroyProc = Interface_Delete;
  messageProc = Interface_Message;
  paintProc = Interface_Draw;
}

void* INTERFACE::operator new(std::size_t size, ControllerRuntime* runtime) noexcept {
  return Runtime_AllocWindow(runtime, size);
}
void INTERFACE::operator delete(void* block) noexcept { Runtime_FreeWindow(block); }

WINDOW* Interface_Create(WINDOW* parent) {
  INTERFACE* i = new (Runtime_OfWindow(parent)) INTERFACE();
  if (!i) return nullptr;
  i->messageProc = nullptr;
  i->paintProc = nullptr;
  return i;
}

void Interface_Delete(WINDOW* window) {
  if (window) delete window;
}

void Interface_Draw(WINDOW* window, int32_t width, int32_t height) {
  // Under the widgets too: their frames leave soft corners and margins
  // unpainted, which must show this background.
  Window_FillUnderChildren(window, 0, 0, width, height, Window_GetColor(window));
}

void Interface_InsertSorted(WINDOW* window) {
  WINDOW* parent = Window_GetParent(window);
  if (!parent) return;
  auto isInterface = [window](WINDOW* w) { return w != window && Window_IsOfClass(w, RUNTIME_INTERFACE_TAG); };
  auto nextFrom = [&](WINDOW* w) {
    while (w && !isInterface(w)) w = w->next;
    return w;
  };
  auto previousFrom = [&](WINDOW* w) {
    while (w && !isInterface(w)) w = w->previous;
    return w;
  };
  const char* name = window->text.c_str();
  ControllerRuntime* runtime =
      Window_IsOfClass(window, RUNTIME_INTERFACE_TAG) ? static_cast<INTERFACE*>(window)->runtime : nullptr;
  auto sortsBefore = [runtime](const char* a, const char* b) {
    if (runtime) runtime->interfaceNames.orderCompares++;
    return String_NaturalCompare(a, b) < 0;
  };
  // Its place in the interfaces' natural order: before the first one whose
  // name sorts after its own, else after the last one. The interfaces are
  // kept in that order, so the place is sought from both ends at once: a
  // project read in order places each new page in a step or two.
  WINDOW* front = nextFrom(parent->first);
  WINDOW* back = previousFrom(parent->last);
  // The first interface known from the back to sort after it.
  WINDOW* after = nullptr;
  while (front && front != after) {
    if (sortsBefore(name, front->text.c_str())) {
      Window_MoveBefore(window, front);
      return;
    }
    if (back == front) break;
    if (!sortsBefore(name, back->text.c_str())) {
      if (after) {
        Window_MoveBefore(window, after);
      } else {
        Window_MoveAfter(window, back);
      }
      return;
    }
    after = back;
    back = previousFrom(back->previous);
    front = nextFrom(front->next);
  }
  if (after) {
    Window_MoveBefore(window, after);
    return;
  }
  // After the last interface.
  if (WINDOW* last = previousFrom(parent->last)) Window_MoveAfter(window, last);
}

namespace {

// Whether an interface other than window, under the root, holds that name:
// what a walk over the root's interfaces would answer
// (Runtime_FindInterfaceByName), asked of the holders of the name alone.
bool InterfaceNameTaken(ControllerRuntime* runtime, const char* name, WINDOW* window) {
  InterfaceNames& names = runtime->interfaceNames;
  names.checks++;
  const auto at = names.holders.find(name);
  if (at == names.holders.end()) return false;
  std::vector<WINDOW*>& holders = at->second;
  bool taken = false;
  for (size_t i = 0; i < holders.size();) {
    WINDOW* w = holders[i];
    if (!Window_IsValid(w) || !Window_IsOfClass(w, RUNTIME_INTERFACE_TAG) || String_Compare(w->text.c_str(), name) != 0) {
      holders[i] = holders.back();
      holders.pop_back();
      continue;
    }
    if (w != window && Window_GetParent(w) == runtime->rootWindow) taken = true;
    i++;
  }
  if (holders.empty()) names.holders.erase(at);
  return taken;
}

void HoldInterfaceName(ControllerRuntime* runtime, WINDOW* window, const char* name) {
  std::vector<WINDOW*>& holders = runtime->interfaceNames.holders[name];
  for (WINDOW* w : holders) {
    if (w == window) return;
  }
  holders.push_back(window);
}

struct InterfaceNameQuery {
  ControllerRuntime* runtime;
  WINDOW* window;
};

bool InterfaceNameTakenBy(const char* name, void* user) {
  const auto* query = static_cast<const InterfaceNameQuery*>(user);
  return InterfaceNameTaken(query->runtime, name, query->window);
}

// The trimmed text made unique among the other interfaces; false when no
// candidate is free. A search resumes where the last one from the same
// text stopped (the candidates before it are still taken); a load's
// searches go on past the usual number of candidates.
bool UniqueInterfaceName(ControllerRuntime* runtime, WINDOW* window, const char* text, string* out) {
  Parser_TrimName(out, text);
  while (out->length && (out->data[out->length - 1] == ' ' || out->data[out->length - 1] == '\t')) {
    out->setN(out->c_str(), out->length - 1);
  }
  if (out->length == 0) out->set("Interface");
  if (Window_XmlLoadSerial()) {
    // A load: as far along the chain as it takes.
    InterfaceNameQuery query{runtime, window};
    return NameChain_FindFree(&runtime->interfaceNames.chain, out, 1, INTERFACE_NAME_ATTEMPTS, InterfaceNameTakenBy,
                              &query);
  }
  InterfaceNames::Next& next = runtime->interfaceNames.next[out->c_str()];
  int32_t attempt = 0;
  if (!next.candidate.empty()) {
    attempt = next.attempt;
    out->set(next.candidate.c_str());
  }
  for (; attempt < INTERFACE_NAME_ATTEMPTS; attempt++) {
    if (!InterfaceNameTaken(runtime, out->c_str(), window)) break;
    Name_NextUnique(out, 1);
  }
  next.attempt = attempt;
  next.candidate = out->c_str();
  return attempt < INTERFACE_NAME_ATTEMPTS;
}

void PlaceInterface(ControllerRuntime* runtime, WINDOW* window) {
  if (Window_GetParent(window) == runtime->rootWindow) {
    if (window->rect.x != 0 || window->rect.y != 0 || window->rect.width != runtime->deviceWidth ||
        window->rect.height != runtime->deviceHeight || window->layout.flags != 0) {
      Window_SetRect(window, 0, 0, runtime->deviceWidth, runtime->deviceHeight, 0);
    }
  } else if (window->layout.flags != LAYOUT_STRETCH || window->layout.width != 0 || window->layout.height != 0) {
    Window_SetRect(window, 0, 0, 0, 0, LAYOUT_STRETCH);
  }
}

void ShowExclusive(WINDOW* window) {
  WINDOW* parent = Window_GetParent(window);
  for (WINDOW* w = parent ? parent->first : nullptr; w; w = w->next) {
    if (w != window) Window_Show(w, 0, 0);
  }
  Window_Show(window, 1, 0);
}

}  // namespace

intptr_t Interface_Message(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  (void)b;
  (void)c;
  INTERFACE* i = static_cast<INTERFACE*>(window);
  switch (message) {
    case MSG_CREATE: {
      ControllerRuntime* runtime = Runtime_OfWindow(window);
      if (!runtime || !runtime->rootWindow || !Window_IsDescendant(runtime->rootWindow, window) ||
          window == runtime->rootWindow) {
        return 0;
      }
      if (Window_GetParent(window) != runtime->rootWindow) Window_SetParent(window, runtime->rootWindow);
      cstring<256> name;
      if (!UniqueInterfaceName(runtime, window, TextArgument(a), &name)) {
        WindowXml_NoteCause(WXML_CAUSE_NAME);
        return Error_Set("Name already exist");
      }
      window->text.set(name.c_str());
      i->name.set(name.c_str());
      i->runtime = runtime;
      HoldInterfaceName(runtime, window, name.c_str());
      PlaceInterface(runtime, window);
      if (!runtime->currentInterface) {
        runtime->currentInterface = window;
        ShowExclusive(window);
      } else {
        Window_Show(window, 0, 0);
      }
      Interface_InsertSorted(window);
      Window_SetContainer(window, 1);
      runtime->reportInterface(window, 0);
      return 1;
    }
    case MSG_DESTROY: {
      ControllerRuntime* runtime = i->runtime;
      if (!runtime) return 0;
      // Its name is given up: the searches start afresh.
      runtime->interfaceNames.next.clear();
      NameChain_Forget(&runtime->interfaceNames.chain);
      if (runtime->currentInterface == window) {
        WINDOW* next = nullptr;
        for (WINDOW* w = window->next; w && !next; w = w->next) {
          if (Window_IsOfClass(w, RUNTIME_INTERFACE_TAG) && !(w->flags & WF_DESTROYED)) next = w;
        }
        for (WINDOW* w = window->previous; w && !next; w = w->previous) {
          if (Window_IsOfClass(w, RUNTIME_INTERFACE_TAG) && !(w->flags & WF_DESTROYED)) next = w;
        }
        runtime->currentInterface = next;
        if (next) ShowExclusive(next);
      }
      runtime->reportInterface(window, 1);
      return 1;
    }
    case MSG_MOVE:
    case MSG_SIZE:
      if (i->runtime) PlaceInterface(i->runtime, window);
      return 0;
    case MSG_SETTEXT: {
      if (!i->runtime) return 0;
      cstring<256> trimmed;
      Parser_TrimName(&trimmed, TextArgument(a));
      cstring<256> name;
      // Its own name may be given up (and counts as free for itself).
      i->runtime->interfaceNames.next.clear();
      NameChain_Forget(&i->runtime->interfaceNames.chain);
      if (trimmed.length && UniqueInterfaceName(i->runtime, window, trimmed.c_str(), &name)) {
        window->text.set(name.c_str());
        i->name.set(name.c_str());
        HoldInterfaceName(i->runtime, window, name.c_str());
        i->runtime->reportInterface(window, 0);
        Interface_InsertSorted(window);
      } else {
        window->text.set(i->name.c_str());
      }
      return 1;
    }
    case MSG_GETTEXT:
      if (a) reinterpret_cast<string*>(a)->set(window->text.c_str());
      return reinterpret_cast<intptr_t>(&window->text);
    case MSG_LBUTTONDOWN:
      return 1;
    case MSG_XML_READ_TAG: {
      // The pictures that widgets pasted into the page carry with them.
      XML_TAG* tag = reinterpret_cast<XML_TAG*>(a);
      if (!i->runtime || !tag || String_Compare(tag->name(), "RESOURCE") != 0) return 0;
      return ProjectResources_ReadElement(i->runtime, tag, uint32_t(b), reinterpret_cast<string*>(c));
    }
    default:
      return 0;
  }
}
