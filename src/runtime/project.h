// Project elements: the project-level elements the host window reads and
// writes (PROJECT, OSC, RESET, DOWNLOAD, SYNCHRO), the child elements of
// objects (variables, MIDI outputs, scripts, images), the element writers
// with their attribute masks, the schema checks and the device size change.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "platform/strings.h"
#include "window/window.h"
#include "platform/xml.h"
#include "window/xml_window.h"

class ControllerRuntime;
class OBJECT;
class RuntimeExpression;
class CUSTOMMIDI;
class SCRIPT;

// Attribute mask bits shared by the three writers.
constexpr uint32_t XMLMASK_KBMOUSE_SCALE = 0x1000;
constexpr uint32_t XMLMASK_KBMOUSE_TARGET = 0x2000;
constexpr uint32_t XMLMASK_KBMOUSE_TRIGGER = 0x4000;
constexpr uint32_t XMLMASK_KBMOUSE_MESSAGE = 0x8000;
constexpr uint32_t XMLMASK_TEXTS = 0x10000;
constexpr uint32_t XMLMASK_VALUE = 0x20000;
constexpr uint32_t XMLMASK_FLAGS = 0x40000;
constexpr uint32_t XMLMASK_OSC_TARGET = 0x80000;
constexpr uint32_t XMLMASK_OSC_TRIGGER = 0x100000;
constexpr uint32_t XMLMASK_OSC_MESSAGE = 0x200000;
constexpr uint32_t XMLMASK_MIDI_TARGET = 0x400000;
constexpr uint32_t XMLMASK_MIDI_TRIGGER = 0x800000;
constexpr uint32_t XMLMASK_MIDI_MESSAGE = 0x1000000;
constexpr uint32_t XMLMASK_MIDI_SCALE = 0x2000000;
constexpr uint32_t XMLMASK_OSC_SCALE = 0x4000000;
constexpr uint32_t XMLMASK_SCRIPT_TRIGGER = 0x80000000u;
constexpr uint32_t XMLMASK_FULL = 0xFFFFF000u;

// Element flags of MSG_XML_READ_TAG's b (the reader's WXML_TAG_*).
constexpr uint32_t PROJECT_IN_COPY = 0x40000;
constexpr uint32_t PROJECT_IN_DELETE = 0x80000;
// The element stands where the load only makes: a script, variable or
// custom MIDI message of its name that the load made before is not updated;
// the load is refused (a name used twice). A widget's own variables are.
constexpr uint32_t PROJECT_MAKING = 0x100000;

// ---------------------------------------------------------------------------
// Calls into the runtime's input and output. By default they are the
// runtime's own methods; a test may install others for one runtime
// (Project_SetHooks in project_testing.h; a null entry is skipped).

struct ProjectHooks {
  void* user = nullptr;
  // Sends a text to the connected device (the upload of a project).
  void (*uploadXml)(ControllerRuntime* runtime, void* user, const string* text) = nullptr;
  // Sends one OSC string message to the connected device.
  void (*sendOscString)(ControllerRuntime* runtime, void* user, const char* address, const char* text) = nullptr;
  // The host name of OSC target i changed: cancel any pending resolution
  // and start one.
  void (*resolveHostName)(ControllerRuntime* runtime, void* user, int32_t target) = nullptr;
  // The host name, address or port of OSC target i changed.
  void (*oscTargetChanged)(ControllerRuntime* runtime, void* user, int32_t target) = nullptr;
  // SYNCHRO: the reply target takes the device peer and the mode.
  void (*synchro)(ControllerRuntime* runtime, void* user, int32_t mode) = nullptr;
};
// The hooks that call the runtime's own methods (uploadXml, sendOscString,
// resolveTargetName, oscTargetChanged, takeSynchro).
ProjectHooks Project_RuntimeHooks();

// Where the free-name searches of the text being applied stopped: for an
// owner and a base name, the next candidate to try and its number. A text
// only adds names while it copies, so the candidates before that one are
// still taken; a deletion read from the text forgets every search. Each
// text starts afresh, so the editor and a device applying the same text to
// the same project choose the same names.
struct ProjectNameSearches {
  uint64_t load = 0;
  struct Next {
    int32_t attempt = 0;
    std::string candidate;
  };
  std::unordered_map<std::string, Next> next;
  // Candidates checked since the runtime was made (read by the tests).
  int64_t checks = 0;
};

// What the project elements keep beside the runtime's own state (a member
// of the runtime). The OSC targets live in the runtime's OSC part and the
// selected skin in its SkinManager.
struct ProjectState {
  ControllerRuntime* runtime = nullptr;
  cstring<256> title;
  // The skin the last PROJECT element named (empty: none). It is written
  // back when no skin is selected, so a project whose skin is not installed
  // keeps its name.
  cstring<64> skin;
  int32_t stretch = 0;
  int32_t deviceX = 0;  // where the device area lies in the host window
  int32_t deviceY = 0;
  ProjectNameSearches nameSearches;
  ProjectHooks hooks = Project_RuntimeHooks();
  // Elements applied by texts that can change the project: every window a
  // text creates, updates or deletes, every element read at the project
  // level but the requests (OSC request, SYNCHRO, DOWNLOAD), and each
  // schema upgrade. A text that leaves it as it was changed nothing.
  uint32_t changes = 0;
  // Whole project texts written (the project-level elements' end), so tests
  // can count what a path costs.
  uint32_t textsWritten = 0;
  // Why the project asked for by a DOWNLOAD element could not be sent (empty:
  // it was, or none was asked for since the last received text began); the
  // host tells it and clears it.
  std::string replyFailure;
};
// A free name for an object made in the scope of scopeOwner: name itself,
// then its successors (Name_NextUnique, without blank), at most attempts of
// them; false when none is free. Inside a text a search from the same name
// resumes where the last one stopped (see ProjectNameSearches).
bool Project_FindFreeObjectName(OBJECT* scopeOwner, string* name, int32_t attempts);
// A name was given up (an object destroyed or renamed): the searches of the
// runtime start afresh.
void Project_ForgetNameSearches(ControllerRuntime* runtime);
// The state of a runtime.
ProjectState* Project_State(ControllerRuntime* runtime);
// Forgets the state at shutdown (the installed hooks stay).
void Project_Forget(ControllerRuntime* runtime);
// A new project: the title, the skin it named and its stretch switch are
// cleared (the runtime's reset calls it).
void Project_ResetState(ControllerRuntime* runtime);

// ---------------------------------------------------------------------------
// The host window's element handlers (called by Root_Message).
intptr_t Project_RootReadTag(ControllerRuntime* runtime, XML_TAG* tag, uint32_t flags, string* undo);
// The end phase (start 0) answers XML_WRITE_FAILED when an image could not
// be written.
intptr_t Project_RootWriteTag(ControllerRuntime* runtime, string* text, int32_t start);
// Applies a project or edit text under the host window (Window_LoadXmlText)
// with the project images reloaded once at its end, not once per image.
[[nodiscard]] int32_t Project_LoadText(ControllerRuntime* runtime, const string* text, WindowXmlHook hook, void* hookUser,
                         string* undo, uint32_t loadFlags);
// Applies a project text received from the device (the runtime's
// applyProjectText) as the parts below do, all at once: the window tree read
// with Runtime_LoadModuleHook and the module version, then the schema check.
// A text that starts with "<RESET/>" (the device's whole project) only makes
// (WXML_LOAD_MAKE); any other is an edit that makes inside the windows it
// made (WXML_LOAD_MAKE_ADDED).
// RUNTIME_TEXT_APPLIED, or RUNTIME_TEXT_FAILED with the last-error text when
// the text is not XML (it applies as far as it reads), its module is newer
// (applied all the same) or it sets a newer project version (refused before
// any of it applies). A project the text asked for (DOWNLOAD) that could not
// be sent leaves its reason in the project state's replyFailure.
[[nodiscard]] int32_t Project_ApplyReceivedText(ControllerRuntime* runtime, const char* text, int32_t length);
// Whether a received text is the device's whole project: it starts with
// "<RESET/>" and replaces the project it comes into.
bool Project_IsWholeProjectText(const char* text, int32_t length);

// A received project text applied in parts, so that the editor keeps
// drawing and ticking between them: read whole first, then
// Project_ContinueReceivedText applies the next few start tags a call. The
// parts together do what Project_ApplyReceivedText does with the text.
struct ProjectReceivedText {
  ControllerRuntime* runtime = nullptr;
  int32_t version = -1;  // the text's module version (the window hook's user)
  std::unique_ptr<WindowXmlLoad> load;
  std::string failure;  // the first failure met (empty: none)
};
// Null when the text must be applied whole by Project_ApplyReceivedText
// (it is not XML, a PROJECT element in it reads the rest without escapes,
// it is refused, or memory is short); nothing is applied yet.
[[nodiscard]] std::unique_ptr<ProjectReceivedText> Project_StartReceivedText(ControllerRuntime* runtime,
                                                                             const char* text, int32_t length);
// Applies the next part (at most `starts` start tags). RUNTIME_TEXT_HELD
// while more remains; else the text is done and the answer is
// Project_ApplyReceivedText's.
[[nodiscard]] int32_t Project_ContinueReceivedText(ProjectReceivedText* text, int32_t starts);
// Appends the DOWNLOAD text to out and sends out through the upload hook.
// A text that cannot be built whole (a window or image that could not be
// written, memory short) is not sent: 0 with the last-error text, out as it
// was.
[[nodiscard]] int32_t Project_Download(ControllerRuntime* runtime, string* out);
// MSG_SIZE: the root's content becomes the device size, the device area is
// centred where it fits and starts at 0 otherwise.
void Root_FitDevice(ControllerRuntime* runtime);
// Changes the device size to w x h (scaling windows inside interfaces when
// the project asks to stretch).
void Project_ChangeDeviceSize(ControllerRuntime* runtime, int32_t width, int32_t height, int32_t stretch);

// An object's child elements (Object_Message MSG_XML_READ_TAG / WRITE_TAG).
intptr_t Object_ReadElement(OBJECT* object, XML_TAG* tag, uint32_t flags, string* undo);
void Object_WriteElements(OBJECT* object, string* text);

// ---------------------------------------------------------------------------
// Writers: each appends one element, "/>" and a line break.
void Variable_WriteXml(RuntimeExpression* variable, string* text, uint32_t mask);
void CustomMidi_WriteXml(CUSTOMMIDI* output, string* text, uint32_t mask);
void Script_WriteXml(SCRIPT* script, string* text, uint32_t mask);
// Adds z="index" to the element that ends text (before its "/>"): the
// place of a deleted record in its list, where the undo text puts it back.
void Project_MarkIndex(string* text, int32_t index);
// Puts item at index of its list (the end when the list is shorter).
template <class List, class T>
void Project_MoveToIndex(List* list, T* item, int32_t index) {
  T* at = list->first;
  for (int32_t i = 0; at && i < index; i++) at = at->next;
  if (at != item) list->insertBefore(at, item);
}
// Appends text with the platform's XML escapes (quote and backslash).
void Project_AppendEscaped(string* out, const char* text);

// ---------------------------------------------------------------------------
// Schema.
constexpr int32_t PROJECT_BACKSLASH_VERSION = 5400;
// The project check: 1 when nothing newer than supported was read.
[[nodiscard]] int32_t Runtime_UpgradeProject(ControllerRuntime* runtime);
// A version above the schema version leaves the last-error text and answers
// 0; a version 0..5799 enables the window (its window state and its object
// flag) when it sits in a container object whose contents are hidden
// (object flag 0x80). -1 (no module) checks nothing.
int32_t Runtime_CheckModuleVersion(WINDOW* window, int32_t version);
// The version attribute of the first MODULE element of text (length bytes,
// or up to its NUL when length < 0): missingVersion when the element has
// none, -1 when there is no such element or it cannot be read.
[[nodiscard]] int32_t Runtime_ReadModuleVersion(const char* text, int32_t length = -1, int32_t missingVersion = 0);
[[nodiscard]] int32_t Runtime_LoadModule(WINDOW* window, int32_t version, int32_t phase);
// The window-tree reader's hook for texts from the device: user points at
// the module version (an int32_t, -1 when none; null counts as -1) and the
// reader's deleting flag is the phase.
int32_t Runtime_LoadModuleHook(WINDOW* window, void* user, int32_t deleting);
