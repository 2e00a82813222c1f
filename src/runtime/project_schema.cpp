// Schema versions of projects and modules.
#include <cstring>

#include "platform/xml.h"
#include "platform/xml_attributes.h"
#include "runtime/project.h"
#include "runtime/runtime.h"

namespace {

// A container object whose contents are hidden (the editor shows it in
// place of the objects inside it).
bool IsLockedContainer(WINDOW* window) {
  OBJECT* object = Object_From(window);
  return object && (window->flags & WF_CONTAINER) && (object->objectFlags & OBJECT_GROUP);
}

// Enables a window inside such a container: its window state and, for an
// object, its send switch.
void EnableChild(WINDOW* window) {
  Window_Enable(window, 1);
  if (OBJECT* child = Object_From(window)) child->objectFlags |= OBJECT_ENABLED;
}

int32_t EnableContainerChildren(OBJECT* object, void*) {
  if (!IsLockedContainer(object)) return 0;
  for (WINDOW* w = object->first; w; w = w->next) EnableChild(w);
  return 0;
}

struct VersionSearch {
  int32_t version = -1;
  int32_t missing = 0;
  bool found = false;
};

int OnModuleTag(XML_TAG* tag, void* user, int event) {
  auto* search = static_cast<VersionSearch*>(user);
  if (search->found || event == XML_EVENT_CLOSE) return 0;
  if (String_Compare(tag->name(), "MODULE") != 0) return 0;
  int32_t v = search->missing;
  if (!AttributeList_GetIntList(&tag->attributes, "version", &v, 0, 2147483647, search->missing, 1)) {
    v = search->missing;
  }
  search->version = v;
  search->found = true;
  return 0;
}

bool IsNameEnd(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '/' || c == '>'; }

}  // namespace

int32_t Runtime_UpgradeProject(ControllerRuntime* runtime) {
  if (!runtime) return 0;
  if (runtime->schemaVersion > RUNTIME_SCHEMA_VERSION) {
    return Error_Set("Project schema version %d is newer than supported version %d", runtime->schemaVersion,
                     RUNTIME_SCHEMA_VERSION);
  }
  if (runtime->schemaVersion < RUNTIME_SCHEMA_VERSION) {
    if (runtime->rootObject) Runtime_WalkObjects(runtime->rootObject, EnableContainerChildren, nullptr);
    runtime->schemaVersion = RUNTIME_SCHEMA_VERSION;
  }
  return 1;
}

int32_t Runtime_CheckModuleVersion(WINDOW* window, int32_t version) {
  if (version > RUNTIME_SCHEMA_VERSION) {
    return Error_Set("Module schema version %d is newer than supported version %d", version, RUNTIME_SCHEMA_VERSION);
  }
  if (version >= 0 && version < RUNTIME_SCHEMA_VERSION && Window_IsValid(window)) {
    WINDOW* parent = Window_GetParent(window);
    if (parent && IsLockedContainer(parent)) EnableChild(window);
  }
  return 1;
}

int32_t Runtime_ReadModuleVersion(const char* text, int32_t length, int32_t missingVersion) {
  if (!text) return -1;
  const size_t size = length < 0 ? std::strlen(text) : size_t(length);
  const char* end = text + size;
  const char* p = text;
  for (; (p = static_cast<const char*>(std::memchr(p, '<', size_t(end - p)))) != nullptr; p++) {
    if (end - p >= 8 && std::memcmp(p + 1, "MODULE", 6) == 0 && IsNameEnd(p[7])) break;
  }
  if (!p) return -1;
  VersionSearch search;
  search.missing = missingVersion;
  // Reading the version is a look-ahead: a text the reader rejects later
  // reports its own error then, so the last-error text stays as it was.
  cstring<256> saved;
  const bool hadError = Error_Get() != nullptr;
  if (hadError) saved.setString(Error_Get());
  // The element's start tag alone is read first: the reader tells of a tag
  // once its start tag ends, so its attributes are those the rest would
  // give. A tag it does not tell of there (one it reads otherwise) is
  // looked for in the whole rest, as the loader reads it.
  const char* tagEnd = Xml_TagEnd(p + 1, end);
  for (const char* stop : {tagEnd, end}) {
    if (!stop || search.found) continue;
    // The reader wants a terminated text.
    dstring rest(int(stop - p) + 1);
    if (rest.setN(p, int(stop - p)) != int(stop - p)) continue;
    XmlDocument document;
    (void)Xml_Parse(&document, rest.c_str(), OnModuleTag, &search);
  }
  if (hadError) {
    Error_Set("%s", saved.c_str());
  } else {
    Error_Clear();
  }
  return search.found ? search.version : -1;
}

int32_t Runtime_LoadModule(WINDOW* window, int32_t version, int32_t phase) {
  if (phase == 0 && window) Runtime_CheckModuleVersion(window, version);
  ControllerRuntime* runtime = Runtime_FromWindow(window);
  // A window applied (phase 0) or deleted (1) by the text.
  if (runtime) Project_State(runtime)->changes++;
  if (!runtime || !runtime->hooks.onWindowLoaded) return 1;
  return runtime->hooks.onWindowLoaded(window, runtime->hooks.windowLoadedUser, phase);
}

int32_t Runtime_LoadModuleHook(WINDOW* window, void* user, int32_t deleting) {
  const int32_t version = user ? *static_cast<const int32_t*>(user) : -1;
  return Runtime_LoadModule(window, version, deleting);
}
