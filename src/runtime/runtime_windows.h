// Window classes of the runtime: the plain object class ("ORVEX"), the
// interface class ("QUIBINTERFACE") and the alias class ("ALIAS"), the
// common creation step of every object class and the per-frame object step.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "window/window.h"
#include "runtime/name_chain.h"
#include "runtime/object.h"

class ControllerRuntime;

// The names a runtime's interfaces hold, so that making a name unique looks
// at the interfaces of that name alone: each name with the interfaces that
// took it (the interface class adds one when it is created or renamed; an
// interface that no longer holds the name is dropped when met), and where
// the last search from a wanted name stopped, forgotten whenever a name is
// given up (a rename, a destruction), so that every search chooses what a
// walk over all the interfaces from the first candidate would choose.
struct InterfaceNames {
  std::unordered_map<std::string, std::vector<WINDOW*>> holders;
  struct Next {
    int32_t attempt = 0;
    std::string candidate;
  };
  std::unordered_map<std::string, Next> next;
  // The names a load's searches met (a load makes a name whatever many
  // interfaces of one name it holds).
  NameChain chain;
  // Candidates checked and names compared to place an interface (read by
  // the tests).
  int64_t checks = 0;
  int64_t orderCompares = 0;
};

// The names a load's objects were given and met, per scope they are named
// in (by the serial of the object that owns the scope), so that every
// object a load makes gets the first free name of its chain however many
// objects of one stem the scope holds, in time linear over the load.
struct ObjectNames {
  uint64_t load = 0;
  std::unordered_map<uint64_t, NameChain> byOwner;
};

// Forgets what the searches of objects' names met: a name was given up.
void Object_ForgetNameChains(ControllerRuntime* runtime);

class INTERFACE : public WINDOW {
 public:
  ControllerRuntime* runtime = nullptr;
  cstring<256> name;  // the name it keeps when a text cannot become one

  INTERFACE();
  // Charged to the runtime given (see OBJECT).
  static void* operator new(std::size_t size, ControllerRuntime* runtime) noexcept;
  static void operator delete(void* block) noexcept;
  static void operator delete(void* block, ControllerRuntime*) noexcept { operator delete(block); }
};

constexpr int32_t ALIAS_PATH_SIZE = 256;

class ForwardedTouch;
class FORWARD_LIST : public list<FORWARD_LIST, ForwardedTouch> {};

// A touch that went down on an alias and is forwarded to its target: the
// pointer that went down and a pointer record of its own attached to the
// target window.
class ForwardedTouch : public element<FORWARD_LIST, ForwardedTouch> {
 public:
  PointerRecord* source = nullptr;
  PointerRecord* forwarded = nullptr;
  WINDOW* target = nullptr;
  uint64_t targetSerial = 0;

  // Charged to the alias's runtime.
  static void* operator new(std::size_t size, ControllerRuntime* runtime) noexcept;
  static void operator delete(void* block) noexcept;
  static void operator delete(void* block, ControllerRuntime*) noexcept { operator delete(block); }
};

class OBJECTALIAS : public WINDOW, public element<ALIAS_LIST, OBJECTALIAS> {
 public:
  ControllerRuntime* runtime = nullptr;
  cstring<ALIAS_PATH_SIZE> path;
  FORWARD_LIST forwards;
  int32_t capturing = 0;
  OBJECT* targetObject = nullptr;  // while in its alias list

  OBJECTALIAS();
  ~OBJECTALIAS() override;

  // The object it shows, or null while unresolved.
  OBJECT* target() const;

  // Searches the path from the root object's scope; joins the target's
  // alias list when it names an object, else leaves any. Returns 1.
  static int32_t resolve(OBJECTALIAS* alias);
  // Leaves the target: forwarded touches are ended on the target (when it
  // is still alive) and freed.
  static void detach(OBJECTALIAS* alias);

  // Charged to the runtime given (see OBJECT).
  static void* operator new(std::size_t size, ControllerRuntime* runtime) noexcept;
  static void operator delete(void* block) noexcept;
  static void operator delete(void* block, ControllerRuntime*) noexcept { operator delete(block); }
};

// Plain object class.
// The class create procedures: a record charged to the runtime of the window
// it is made in.
[[nodiscard]] WINDOW* Object_Create(WINDOW* parent);
void Object_Delete(WINDOW* window);
intptr_t Object_Message(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c);
void Object_Draw(WINDOW* window, int32_t width, int32_t height);
void Object_Process(WINDOW* window);
// The rest answer of a class whose process step does nothing: always 1.
int32_t Object_AtRest(WINDOW* window);
// The common part of MSG_CREATE of every object class: 1 when placed.
int32_t Object_OnCreate(WINDOW* window, const WindowCreateParams* params);
int32_t Object_NotifyHost(WINDOW* window);
int32_t Object_FrameUpdate(OBJECT* object, void* user);
// Clears the instance's own procedures so that its class's serve it (class
// create procedures call it on the records they make).
void Object_UseClassProcs(OBJECT* object);

// Interface class.
[[nodiscard]] WINDOW* Interface_Create(WINDOW* parent);
void Interface_Delete(WINDOW* window);
intptr_t Interface_Message(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c);
void Interface_Draw(WINDOW* window, int32_t width, int32_t height);
// Places the interface among its siblings in natural order of the names.
void Interface_InsertSorted(WINDOW* window);

// Alias class.
[[nodiscard]] WINDOW* Alias_Create(WINDOW* parent);
void Alias_Delete(WINDOW* window);
intptr_t Alias_Message(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c);
void Alias_Draw(WINDOW* window, int32_t width, int32_t height);
void Runtime_ResolveAliasesBelow(WINDOW* window);

// The prototypes (class records) of the three classes.
OBJECT* Runtime_ObjectPrototype();
WINDOW* Runtime_InterfacePrototype();
WINDOW* Runtime_AliasPrototype();
// Registers the three classes (kinds 'qbi ', 'qbo ', 'qba ').
void Runtime_RegisterClasses();
