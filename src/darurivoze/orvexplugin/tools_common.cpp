#include "darurivoze/orvexplugin/tools_common.h"

#include <cstring>

#include "controls/tree.h"
#include "darurivoze/editor_document.h"
#include "darurivoze/orvexplugin/mapping.h"
#include "darurivoze/orvexplugin/plugin_state.h"
#include "graphics/label.h"
#include "window/xml_window.h"
#include "runtime/expression.h"
#include "runtime/object.h"
#include "runtime/runtime.h"
#include "runtime/script.h"

using namespace svPomelBridge;

namespace {

struct Search {
  const void* record;
  int32_t kind;  // 0 object, 1 script, 2 variable
  bool found;
};

int32_t Visit(OBJECT* object, void* user) {
  Search* s = static_cast<Search*>(user);
  if (s->found) return 1;
  if (s->kind == 0) {
    s->found = object == s->record;
  } else if (s->kind == 1) {
    for (SCRIPT* x = object->scripts.first; x && !s->found; x = x->next) s->found = x == s->record;
  } else {
    for (RuntimeExpression* x = object->variables.first; x && !s->found; x = x->next) s->found = x == s->record;
  }
  return s->found ? 1 : 0;
}

bool Find(const void* record, int32_t kind) {
  ControllerRuntime* runtime = OrvexPlugin_RunningRuntime();
  if (!record || !runtime || !runtime->rootObject) return false;
  Search s{record, kind, false};
  Runtime_WalkObjects(runtime->rootObject, Visit, &s);
  return s.found;
}

}  // namespace

// A record the runtime reported (and has not reported removed) is live
// without a walk over the project.
bool Tools_IsLiveScript(const SCRIPT* script) { return Mapping_reportedOwner(script, 2) || Find(script, 1); }
bool Tools_IsLiveVariable(const RuntimeExpression* variable) {
  return Mapping_reportedOwner(variable, 0) || Find(variable, 2);
}
bool Tools_IsLiveObject(const OBJECT* object) { return Find(object, 0); }

int32_t Tools_TextWidth(const char* text) {
  FontMetrics metrics = FontMetrics_Create(12);
  return FontMetrics_MeasureText(metrics, text ? text : "").width;
}

int32_t Tools_RowHeight() {
  FontMetrics metrics = FontMetrics_Create(12);
  return FontMetrics_LineHeight(metrics) + 8;
}

int32_t Tools_WriteOwnerPath(OBJECT* owner, string* out) {
  ControllerRuntime* runtime = OrvexPlugin_RunningRuntime();
  if (!owner || !runtime || owner == runtime->rootObject) return 0;
  return Window_WriteXmlPath(owner, out, Editor_Document().root);
}

void Tools_BaseName(const char* fullName, string* out) {
  out->clear();
  if (!fullName) return;
  const char* paren = std::strchr(fullName, '(');
  if (paren) {
    out->setN(fullName, int(paren - fullName));
  } else {
    out->set(fullName);
  }
}

int32_t Tools_ParameterLength(const char* fullName) {
  if (!fullName) return 0;
  const char* paren = std::strchr(fullName, '(');
  return paren ? String_Length(paren) : 0;
}

const char* Tools_ScriptFullName(const SCRIPT* script) {
  if (!script) return "";
  if (script->triggerType == SCRIPT_MANUAL && script->manualSignature.length > 0) {
    return script->manualSignature.c_str();
  }
  return script->name();
}

WINDOW* Tools_MainWindow() {
  EditorDocument& doc = Editor_Document();
  return Window_IsValid(doc.mainWindow) ? doc.mainWindow : nullptr;
}
