// Schema versions of projects and modules.
#include <cstring>

#include "platform/xml.h"
#include "platform/xml_attributes.h"
#include "runtime/project.h"
#include "runtime/runtime.h"

namespace {

int32_t EnableContainerChildren(OBJECT* object, void*) {
  if (!(object->objectFlags & OBJECT_GROUP)) return 0;
  for (WINDOW* w = object->first; w; w = w->next) {
    if (OBJECT* child = Object_From(w)) child->objectFlags |= OBJECT_ENABLED;
  }
  return 0;
}

struct VersionSearch {
  int32_t version = -1;
};

int OnModuleTag(XML_TAG* tag, void* user, int event) {
  auto* search = static_cast<VersionSearch*>(user);
  if (search->version >= 0 || event == XML_EVENT_CLOSE) return 0;
  if (String_Compare(tag->name(), "MODULE") != 0) return 0;
  int32_t v = 0;
  AttributeList_GetIntList(&tag->attributes, "version", &v, 0, 2147483647, 0, 1);
  search->version = v;
  return 0;
}

void EnableInContainer(WINDOW* window) {
  OBJECT* self = Object_From(window);
  OBJECT* parent = Object_From(Window_GetParent(window));
  if (self && parent && (parent->objectFlags & OBJECT_GROUP)) self->objectFlags |= OBJECT_ENABLED;
}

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
  if (version >= 0 && version < RUNTIME_SCHEMA_VERSION && Window_IsValid(window)) EnableInContainer(window);
  return 1;
}

int32_t Runtime_ReadModuleVersion(const char* text) {
  if (!text) return -1;
  const char* p = text;
  while ((p = std::strchr(p, '<')) != nullptr) {
    if (std::strncmp(p + 1, "MODULE", 6) == 0) break;
    p++;
  }
  if (!p) return -1;
  XmlDocument document;
  VersionSearch search;
  const int ok = Xml_Parse(&document, p, OnModuleTag, &search);
  if (!ok && search.version < 0) return -1;
  return search.version;
}

int32_t Runtime_LoadModule(WINDOW* window, int32_t version, int32_t phase) {
  if (phase == 0 && window) Runtime_CheckModuleVersion(window, version);
  ControllerRuntime* runtime = Runtime_FromWindow(window);
  if (!runtime || !runtime->hooks.onWindowLoaded) return 1;
  return runtime->hooks.onWindowLoaded(window, runtime->hooks.windowLoadedUser, phase);
}

int32_t Runtime_LoadModuleHook(WINDOW* window, void* user, int32_t deleting) {
  const int32_t version = user ? *static_cast<const int32_t*>(user) : -1;
  return Runtime_LoadModule(window, version, deleting);
}
