// The runtime's lifecycle (construction, init, reset, shutdown), its host
// reports, the walks over the object tree, target inheritance, the project
// passes and the frame tick.
#include "runtime/runtime.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "runtime/midi_in.h"
#include "graphics/builtin_images.h"
#include "graphics/render.h"
#include "graphics/resources.h"
#include "platform/host/clock.h"
#include "runtime/custommidi.h"
#include "controls/control.h"
#include "runtime/builtins_runtime.h"
#include "runtime/expression.h"
#include "runtime/project.h"
#include "runtime/project_resources.h"
#include "runtime/runtime_windows.h"
#include "runtime/script.h"
#include "script/builtins.h"
#include "script/scope_stamp.h"

void Object_DestroyContents(OBJECT* object);

namespace {

const char* const kLogoNames[8] = {"orvexlogo/logo",          "orvexlogo/logo@2x",
                                   "orvexlogo/logo_small",    "orvexlogo/logo_small@2x",
                                   "orvexlogo/sublogo",       "orvexlogo/sublogo@2x",
                                   "orvexlogo/sublogo_small", "orvexlogo/sublogo_small@2x"};
const char* const kAcquiredLogos[4] = {"orvexlogo/logo", "orvexlogo/logo_small", "orvexlogo/sublogo",
                                       "orvexlogo/sublogo_small"};

const cstring<16>& PropertyKey() {
  static const cstring<16> key(RUNTIME_PROPERTY);
  return key;
}

void ShowOnly(WINDOW* window) {
  WINDOW* parent = Window_GetParent(window);
  for (WINDOW* w = parent ? parent->first : nullptr; w; w = w->next) {
    if (w != window) Window_Show(w, 0, 0);
  }
  Window_Show(window, 1, 0);
}

// The host window's message procedure while the runtime runs. Project
// elements are read here by the project reader; until then every message
// goes to the host's own procedure.
intptr_t Root_Message(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  ControllerRuntime* runtime = static_cast<ControllerRuntime*>(window->getProperty(PropertyKey()));
  if (intptr_t answer = ScrollBar_Message(window, message, a, b, c)) return answer;
  WindowMessageProc saved = runtime ? runtime->savedMessageProc : nullptr;
  if (!saved && window->windowClass) saved = window->windowClass->messageProc;
  if (saved && saved != Root_Message) {
    if (intptr_t answer = saved(window, message, a, b, c)) return answer;
  }
  if (!runtime) return 0;
  switch (message) {
    case MSG_SIZE:
      Root_FitDevice(runtime);
      return 0;
    case MSG_XML_READ_TAG:
      return Project_RootReadTag(runtime, reinterpret_cast<XML_TAG*>(a), uint32_t(b), reinterpret_cast<string*>(c));
    case MSG_XML_WRITE_TAG:
      return Project_RootWriteTag(runtime, reinterpret_cast<string*>(a), int32_t(b));
    default:
      return 0;
  }
}

// The extent of a device side at a zoom, in single precision as the editor
// lays its canvas out, rounded up and saturated.
int32_t AreaExtent(int32_t side, float zoom) {
  const float extent = std::ceil(float(side) * zoom);
  if (!(extent > 0.0f)) return 0;
  return extent >= 2.0e9f ? 2000000000 : int32_t(extent);
}

// The host window's paint procedure. The host's client rectangle is the
// device area (placed by Root_FitDevice, or by the editor for its zoom):
// the bands of the window around it are black, the area itself takes the
// window's background, and while there is no interface the logo is centred
// in it.
void Root_Paint(WINDOW* window, int32_t width, int32_t height) {
  ControllerRuntime* runtime = static_cast<ControllerRuntime*>(window->getProperty(PropertyKey()));
  RenderDriver* d = Render_Driver();
  Rect device;
  Window_GetClientRect(window, &device);
  // The part of the device area inside the window.
  const int64_t w = std::max(width, 0), h = std::max(height, 0);
  const int32_t left = int32_t(std::clamp<int64_t>(device.x, 0, w));
  const int32_t top = int32_t(std::clamp<int64_t>(device.y, 0, h));
  const int32_t right = int32_t(std::clamp<int64_t>(int64_t(device.x) + device.width, left, w));
  const int32_t bottom = int32_t(std::clamp<int64_t>(int64_t(device.y) + device.height, top, h));
  if (d && d->fillRect) {
    if (top > 0) d->fillRect(0, 0, width, top, 0);
    if (bottom < height) d->fillRect(0, bottom, width, height - bottom, 0);
    if (left > 0) d->fillRect(0, top, left, bottom - top, 0);
    if (right < width) d->fillRect(right, top, width - right, bottom - top, 0);
  }
  Window_FillBackground(window, left, top, right - left, bottom - top, Window_GetColor(window));
  if (!runtime || window->first || !d || !d->drawBitmap) return;
  // The whole device area at the window's zoom; while it is scrolled the
  // client rectangle shows only a part of it.
  const float zoom = Window_GetZoom(window);
  const int32_t areaWidth = AreaExtent(runtime->deviceWidth, zoom);
  const int32_t areaHeight = AreaExtent(runtime->deviceHeight, zoom);
  Resource* logo = runtime->logos[0];
  Bitmap* bitmap = logo ? logo->bitmap() : nullptr;
  const int32_t shift = bitmap ? (bitmap->scaleShift & 7) : 0;
  if (bitmap && 2 * (int32_t(bitmap->height) >> shift) >= areaHeight && runtime->logos[1] &&
      runtime->logos[1]->bitmap()) {
    bitmap = runtime->logos[1]->bitmap();
  }
  if (!bitmap) return;
  const int32_t lw = int32_t(bitmap->width) >> (bitmap->scaleShift & 7);
  const int32_t lh = int32_t(bitmap->height) >> (bitmap->scaleShift & 7);
  const int64_t x = int64_t(device.x) + (int64_t(areaWidth) - lw) / 2 - window->scrollX;
  const int64_t y = int64_t(device.y) + (int64_t(areaHeight) - lh) / 2 - window->scrollY;
  d->drawBitmap(Math_SaturateInt(x), Math_SaturateInt(y), bitmap, 0, 0);
}

int32_t ReportAll(OBJECT* object, void* user) {
  auto* runtime = static_cast<ControllerRuntime*>(user);
  for (RuntimeExpression* v = object->variables.first; v; v = v->next) runtime->reportVariable(v, 0);
  for (CUSTOMMIDI* m = object->midiOutputs.first; m; m = m->next) runtime->reportMidiOutput(m, 0);
  for (SCRIPT* s = object->scripts.first; s; s = s->next) runtime->reportScript(s, 0);
  return 0;
}

bool NeedsCompile(const Parser_Code& code, int32_t textLength) {
  if (!textLength) return false;
  return code.status != PARSER_CODE_COMPILED || code.hasCalls();
}

int32_t RecompileObject(OBJECT* object, void* user) {
  auto* runtime = static_cast<ControllerRuntime*>(user);
  for (RuntimeExpression* v = object->variables.first; v; v = v->next) {
    if (NeedsCompile(v->symbol.code, v->expression.length)) {
      cstring<VARIABLE_EXPRESSION_SIZE> text(v->expression.c_str());
      RuntimeExpression::setExpression(v, text.c_str());
    }
  }
  for (CUSTOMMIDI* m = object->midiOutputs.first; m; m = m->next) {
    bool again = false;
    for (int32_t i = 0; i < CUSTOMMIDI_EXPRESSIONS; i++) {
      again = again || NeedsCompile(m->compiled[i], m->expressions[i].length);
    }
    if (again) CUSTOMMIDI::recompile(m);
  }
  for (SCRIPT* s = object->scripts.first; s; s = s->next) {
    if (NeedsCompile(s->functionSymbol.code, s->text.length) ||
        NeedsCompile(s->triggerSymbol.code, s->triggerExpression.length)) {
      SCRIPT::compile(s);
      runtime->reportScript(s, 0);
    }
  }
  return 0;
}

int32_t RunLoadScripts(OBJECT* object, void* user) {
  (void)user;
  for (SCRIPT* s = object->scripts.first; s;) {
    SCRIPT* following = s->next;
    if (s->triggerType == SCRIPT_ON_LOAD && s->enabled() && (s->functionSymbol.flags & SCRIPT_LOAD_PENDING)) {
      s->functionSymbol.flags &= ~SCRIPT_LOAD_PENDING;
      Runtime_ReaderCleared(&s->functionSymbol);  // the pending bit is a reader's bit (0x800)
      SCRIPT::run(s, nullptr, nullptr, 0);
    }
    s = following;
  }
  return 0;
}

int32_t SettleLoadScripts(OBJECT* object, void* user) {
  (void)user;
  for (SCRIPT* s = object->scripts.first; s; s = s->next) {
    if (s->triggerType == SCRIPT_ON_LOAD && (s->functionSymbol.flags & SCRIPT_LOAD_PENDING)) {
      s->functionSymbol.flags &= ~SCRIPT_LOAD_PENDING;
      Runtime_ReaderCleared(&s->functionSymbol);
    }
  }
  return 0;
}

}  // namespace

ControllerRuntime::ControllerRuntime() {
  timeValue.init();
  frameValue.init();
  currentInterfaceValue.init();
  for (Parser_Value& v : accelerometerValues) v.init();
  batteryValue.init();
  piValue.init();
  for (Parser_Value& v : midiClockValues) v.init();
  RuntimeOsc_Bind(&osc, this);
  PortTargets_Bind(&portTargets, this);
  project.runtime = this;
  services.runtime = this;
  machine.services = &services;
  applyProjectText = Project_ApplyReceivedText;
}

ControllerRuntime::~ControllerRuntime() {
  if (initialised) shutdown();
  // A source made for a runtime that never ran leaves the resource manager
  // with it.
  ProjectResources_Drop(this);
  machine.deleteGlobalSymbols();
  Budget_Close(&budget);
}

// ---------------------------------------------------------------------------
// Host reports.

// A created or changed record wakes its object: its step runs in the next
// object pass, whatever changed.
void ControllerRuntime::reportObject(OBJECT* object, int32_t event) {
  if (event == 0) Runtime_NoteFrameWork(object);
  if (hooks.onObjectChanged) hooks.onObjectChanged(object, hooks.user, event);
}
void ControllerRuntime::reportInterface(WINDOW* window, int32_t event) {
  if (hooks.onInterfaceChanged) hooks.onInterfaceChanged(window, hooks.user, event);
}
void ControllerRuntime::reportVariable(RuntimeExpression* variable, int32_t event) {
  if (event == 0 && variable) Runtime_NoteFrameWork(variable->ownerObject);
  if (hooks.onVariableChanged) hooks.onVariableChanged(variable, hooks.user, event);
}
void ControllerRuntime::reportMidiOutput(CUSTOMMIDI* output, int32_t event) {
  if (event == 0 && output) Runtime_NoteFrameWork(output->ownerObject);
  if (hooks.onMidiOutputChanged) hooks.onMidiOutputChanged(output, hooks.user, event);
}
void ControllerRuntime::reportScript(SCRIPT* script, int32_t event) {
  if (event == 0 && script) Runtime_NoteFrameWork(script->ownerObject);
  if (hooks.onScriptChanged) hooks.onScriptChanged(script, hooks.user, event);
}
void ControllerRuntime::reportAlias(WINDOW* alias, int32_t event) {
  if (hooks.onAliasChanged) hooks.onAliasChanged(alias, hooks.user, event);
}

// ---------------------------------------------------------------------------
// Sockets.

bool ControllerRuntime::openOscSocket() {
  if (osc.socket) return true;
  const int32_t port = mode == RUNTIME_MODE_EDITOR ? RUNTIME_EDITOR_OSC_PORT : RUNTIME_DEVICE_OSC_PORT;
  NETSOCKET* s = Network.createSocket(NETSOCKET_UDP, 16384, 16384);
  if (!s || !Network.bind(s, port)) {
    if (s) Network.close(s);
    Error_Set("Couldn't bind to port %d. Please check if port is used by another application or service.", port);
    return false;
  }
  osc.socket = s;
  return true;
}

bool ControllerRuntime::openTcpServer() {
  if (link.listenSocket) return true;
  NETSOCKET* s = Network.createSocket(NETSOCKET_TCP, 65536, 65536);
  if (!s || !Network.bind(s, RUNTIME_STREAM_PORT) || !Network.listen(s, 1)) {
    if (s) Network.close(s);
    Error_Set("Couldn't bind to port %d. Please check if port is used by another application or service.",
              RUNTIME_STREAM_PORT);
    return false;
  }
  link.listenSocket = s;
  return true;
}

void ControllerRuntime::closeSockets() {
  sendOscQueue();
  link.listenLooked = nullptr;
  DeviceLink_FreeState(&link);
  RuntimeOsc_CloseSocket(&osc);
  DeviceLink_CloseSockets(&link);
}

void ControllerRuntime::closePorts() { PortTargets_Close(&portTargets); }

// ---------------------------------------------------------------------------
// Lifecycle.

int32_t ControllerRuntime::init(WINDOW* host, int32_t width, int32_t height, uint64_t memoryLimit) {
  if (initialised) return Error_Set("The runtime is already running");

  // The logos drawn while there is no interface.
  for (const char* name : kLogoNames) {
    if (Bitmap* b = BuiltinImage_Find(name)) Resources_AddBuiltinBitmap(name, b);
  }
  for (int32_t i = 0; i < 4; i++) logos[i] = Resources_Get(kAcquiredLogos[i]);

  // From here on the runtime's records are charged to its budget; the
  // empty project's root object is the baseline.
  Budget_Open(&budget);
  budget.limit = memoryLimit;
  Budget_Clear(&budget);
  rootObject = new (this) OBJECT();
  if (!rootObject) {
    Error_Set("Out of memory");
    abandonInit();
    return 0;
  }
  budget.baseline = budget.used;
  rootObject->runtime = this;
  rootObject->objectFlags |= OBJECT_ENABLED;
  rootObject->windowClass = Runtime_ObjectPrototype();
  rootObject->scope.setParent(&machine.globalScope);
  Orvex_ScopeType.makeValue(&rootObject->scriptValue, &rootObject->scope);

  // The local ports (their displays cleared); MIDI left in the inbox by an
  // earlier run is delivered first, to nobody.
  Runtime_DeliverQueuedMidi(this);
  PortTargets_Open(&portTargets, Orvex_MidiReceive);

  // The OSC socket, and in a device the stream listener for the editor.
  if (!openOscSocket() || (mode == RUNTIME_MODE_DEVICE && !openTcpServer())) {
    cstring<256> reason;
    if (string* e = Error_Get()) reason.setString(e);
    abandonInit();
    Error_Set("%s", reason.c_str());
    return 0;
  }

  // The window classes: the runtime's own, then the widgets'.
  Runtime_RegisterClasses();
  if (registerWidgetClasses) registerWidgetClasses(this);

  // The host window becomes the root of the project's windows.
  deviceWidth = width;
  deviceHeight = height;
  hostWindow = rootWindow = host;
  if (Window_IsValid(host)) {
    host->setProperty(PropertyKey(), this);
    savedMessageProc = host->messageProc;
    savedPaintProc = host->paintProc;
    host->messageProc = Root_Message;
    host->paintProc = Root_Paint;
  }

  fonts[0] = Resources_GetFont(nullptr, 20, 1);
  fonts[1] = Resources_GetFont(nullptr, 10, 0);

  lastTime = Clock_Seconds();
  initialised = 1;
  // What runs before the first tick (a project's load) is a frame too.
  Parser_BeginFrame(&machine);
  // Readers are flagged at most once a frame for what does not change.
  Runtime_ReadersChanged();
  reset();
  // The device area is placed from the start, not only at the host's next
  // size change.
  if (Window_IsValid(host)) Root_FitDevice(this);
  return 1;
}

void ControllerRuntime::abandonInit() {
  closePorts();
  closeSockets();
  if (OBJECT* root = rootObject) {
    rootObject = nullptr;
    delete root;
  }
  for (Resource*& logo : logos) {
    if (logo) Resources_Release(logo);
    logo = nullptr;
  }
  Budget_Clear(&budget);
  Budget_Close(&budget);
}

// The system variables of the global scope, in their order: "time", "pi",
// "current_interface", "frame", "accelerometer" and "battery" here; the
// canvas library follows, then "midi_clocks" (registerClockVariable).
void ControllerRuntime::registerSystemVariables() {
  timeValue.setFloat(lastTime);
  frameValue.setFloat(0.0f);
  currentInterfaceValue.setInt(0);
  piValue.setFloat(3.14159265f);
  for (Parser_Value& v : accelerometerValues) v.setFloat(0.0f);
  batteryValue.setFloat(1.0f);
  // Refreshed by the tick: read-only and volatile (code that reads them is
  // never taken for constant). pi is only read-only.
  constexpr uint32_t kState = SYMBOL_READONLY | SYMBOL_VOLATILE;
  timeSymbol = Parser_DefineVariable(&machine, "time", &timeValue, 1, kState, SYMBOL_VALUES, "time", "State");
  Parser_DefineVariable(&machine, "pi", &piValue, 1, SYMBOL_READONLY, SYMBOL_VALUES, "pi", "Math");
  Parser_DefineVariable(&machine, "current_interface", &currentInterfaceValue, 1, kState, SYMBOL_VALUES,
                        "current_interface", "State");
  frameSymbol = Parser_DefineVariable(&machine, "frame", &frameValue, 1, kState, SYMBOL_VALUES, "frame", "State");
  Parser_DefineVariable(&machine, "accelerometer", accelerometerValues, 3, kState, SYMBOL_VALUES, "accelerometer",
                        "Sensors");
  Parser_DefineVariable(&machine, "battery", &batteryValue, 1, kState, SYMBOL_VALUES, "battery", "Sensors");
}

void ControllerRuntime::registerClockVariable() {
  for (Parser_Value& v : midiClockValues) v.setFloat(0.0f);
  Parser_DefineScopeVariable(&machine, &machine.globalScope, nullptr, "midi_clocks", midiClockValues, RUNTIME_TARGETS,
                             SYMBOL_READONLY | SYMBOL_VOLATILE, SYMBOL_VALUES);
}

void ControllerRuntime::reset() {
  // The project's records leave their trees, and the built-ins come back
  // into the global scope, in one batch: each tree is rebuilt once at the
  // end instead of being rebalanced after every record.
  KeyedBatch batch;
  schemaVersion = RUNTIME_SCHEMA_VERSION;
  midiTriggerRule = 0;
  if (Window_IsValid(rootWindow)) Window_DestroyChildren(rootWindow);
  currentInterface = nullptr;
  interfaceNames = InterfaceNames();
  objectNames = ObjectNames();
  if (rootObject) {
    Object_DestroyContents(rootObject);
    rootObject->midiTarget[0] = rootObject->midiTarget[1] = 0;
  }
  Project_ResetState(this);
  timeSymbol = frameSymbol = nullptr;
  machine.deleteGlobalSymbols();
  Parser_RegisterMathLibrary(&machine);
  Parser_RegisterCustomType(&machine, &Orvex_ScopeType);
  machine.services = &services;
  Runtime_RegisterBuiltins(&machine);
  registerSystemVariables();
  services.registerCanvasLibrary(&machine);
  registerClockVariable();
  // The project's images go last, each reported to the host.
  if (OrvexResourceSource* images = ProjectResources_Source(this)) images->clear();
}

void ControllerRuntime::shutdown() {
  if (!initialised) return;
  KeyedBatch batch;
  closePorts();
  if (Window_IsValid(rootWindow)) Window_DestroyChildren(rootWindow);
  currentInterface = nullptr;
  interfaceNames = InterfaceNames();
  objectNames = ObjectNames();
  if (rootObject) Object_DestroyContents(rootObject);
  timeSymbol = frameSymbol = nullptr;
  machine.deleteGlobalSymbols();
  if (Window_IsValid(hostWindow)) {
    hostWindow->messageProc = savedMessageProc;
    hostWindow->paintProc = savedPaintProc;
    hostWindow->setProperty(PropertyKey(), nullptr);
  }
  savedMessageProc = nullptr;
  savedPaintProc = nullptr;
  if (OBJECT* root = rootObject) {
    rootObject = nullptr;
    delete root;
  }
  closeSockets();
  HeldInput_Clear(&heldInput);
  ScriptMessages_Clear(&scriptMessages);
  for (Resource*& font : fonts) {
    if (font) Resources_Release(font);
    font = nullptr;
  }
  for (Resource*& logo : logos) {
    if (logo) Resources_Release(logo);
    logo = nullptr;
  }
  ProjectResources_Drop(this);
  Project_Forget(this);
  skins.close();
  hostWindow = rootWindow = nullptr;
  initialised = 0;
  Budget_Clear(&budget);
  Budget_Close(&budget);
}

// ---------------------------------------------------------------------------
// Walks and targets.

int32_t Runtime_WalkObjects(OBJECT* object, RuntimeWalkProc callback, void* user) {
  if (!object || !callback) return 0;
  int32_t result = 0;
  for (SCOPE* c = object->scope.firstChild(); c;) {
    SCOPE* following = c->nextSibling();
    if (c->window) result = Runtime_WalkObjects(c->window, callback, user);
    c = following;
  }
  return callback(object, user) | (result & 0);
}

namespace {

OBJECT* ParentObject(OBJECT* object) {
  SCOPE* parent = object->scope.parentScope();
  return parent ? parent->window : nullptr;
}

OBJECT* RootOf(OBJECT* object) {
  ControllerRuntime* r = Runtime_OfObject(object);
  return r ? r->rootObject : nullptr;
}

int32_t Normalise(int32_t v) { return v >= -1 && v <= 7 ? v : -1; }

int32_t TargetOf(OBJECT* object, int32_t which) {
  auto own = [which](OBJECT* o) -> int32_t {
    return which == 0 ? o->oscTarget[0] : which == 1 ? o->midiTarget[0] : o->kbMouseTarget[0];
  };
  OBJECT* o = object;
  for (int32_t depth = 0; o && depth < 4096; depth++) {
    int32_t v = own(o);
    if (v == -2) {
      o = ParentObject(o);
      continue;
    }
    if (v == -3) {
      OBJECT* root = RootOf(object);
      return root ? Normalise(own(root)) : -1;
    }
    return Normalise(v);
  }
  return -1;
}

// The effective target of a record's own value within its object.
int32_t RecordTarget(OBJECT* object, int32_t own, int32_t which) {
  if (own == -2) return which == 0 ? object->oscTarget[1] : which == 1 ? object->midiTarget[1] : object->kbMouseTarget[1];
  if (own == -3) {
    OBJECT* root = RootOf(object);
    if (!root) return -1;
    return Normalise(which == 0 ? root->oscTarget[0] : which == 1 ? root->midiTarget[0] : root->kbMouseTarget[0]);
  }
  return Normalise(own);
}

int32_t PropagateOsc(OBJECT* o, void*) {
  o->oscTarget[1] = TargetOf(o, 0);
  for (RuntimeExpression* v = o->variables.first; v; v = v->next) {
    v->oscEffectiveTarget = RecordTarget(o, v->oscTarget, 0);
  }
  return 0;
}

int32_t PropagateMidi(OBJECT* o, void*) {
  o->midiTarget[1] = TargetOf(o, 1);
  ControllerRuntime* runtime = Runtime_OfObject(o);
  auto apply = [runtime](OBJECT* owner, RuntimeMidiMapping* m, bool listening) {
    const int32_t before = m->effectiveTarget;
    m->effectiveTarget = RecordTarget(owner, m->target, 1);
    if (!listening) return;
    if ((before == -1) != (m->effectiveTarget == -1)) {
      // A mapping the budget refuses stays deaf (the budget reports it).
      (void)Runtime_RegisterMidiInput(runtime, m, m->effectiveTarget != -1);
    }
  };
  for (RuntimeExpression* v = o->variables.first; v; v = v->next) apply(o, &v->midi, true);
  for (CUSTOMMIDI* m = o->midiOutputs.first; m; m = m->next) m->effectiveTarget = RecordTarget(o, m->target, 1);
  for (SCRIPT* s = o->scripts.first; s; s = s->next) {
    if (s->triggerType == SCRIPT_ON_MIDI) apply(o, &s->midi, true);
  }
  return 0;
}

int32_t PropagateKbMouse(OBJECT* o, void*) {
  o->kbMouseTarget[1] = TargetOf(o, 2);
  for (RuntimeExpression* v = o->variables.first; v; v = v->next) {
    v->kbMouseEffectiveTarget = RecordTarget(o, v->kbMouseTarget, 2);
  }
  return 0;
}

}  // namespace

int32_t Runtime_TargetOscOf(OBJECT* object) { return object ? TargetOf(object, 0) : -1; }
int32_t Runtime_TargetMidiOf(OBJECT* object) { return object ? TargetOf(object, 1) : -1; }
int32_t Runtime_TargetKbMouseOf(OBJECT* object) { return object ? TargetOf(object, 2) : -1; }

// The walk visits children before their parent, so each object's effective
// value is computed from its own chain, never from a parent's stale value.
void Runtime_PropagateOscTargets(OBJECT* object) { Runtime_WalkObjects(object, PropagateOsc, nullptr); }
void Runtime_PropagateMidiTargets(OBJECT* object) { Runtime_WalkObjects(object, PropagateMidi, nullptr); }
void Runtime_PropagateKbMouseTargets(OBJECT* object) { Runtime_WalkObjects(object, PropagateKbMouse, nullptr); }

// ---------------------------------------------------------------------------
// Project passes.

void ControllerRuntime::notifyHostAll() {
  passRuns[RUNTIME_PASS_NOTIFY]++;
  if (rootObject) Runtime_WalkObjects(rootObject, ReportAll, this);
}

void ControllerRuntime::recompileAll() {
  passRuns[RUNTIME_PASS_RECOMPILE]++;
  if (rootObject) Runtime_WalkObjects(rootObject, RecompileObject, this);
}

void ControllerRuntime::resolveAliases() {
  passRuns[RUNTIME_PASS_ALIASES]++;
  if (Window_IsValid(rootWindow)) Runtime_ResolveAliasesBelow(rootWindow);
}

void ControllerRuntime::runLoadScripts() {
  passRuns[RUNTIME_PASS_LOAD_SCRIPTS]++;
  if (rootObject) Runtime_WalkObjects(rootObject, RunLoadScripts, this);
}

void ControllerRuntime::settleLoadScripts() {
  if (rootObject) Runtime_WalkObjects(rootObject, SettleLoadScripts, this);
}

void ControllerRuntime::showCurrentInterface() {
  passRuns[RUNTIME_PASS_SHOW_INTERFACE]++;
  if (!Window_IsValid(currentInterface)) return;
  ShowOnly(currentInterface);
  currentInterfaceValue.setInt(Window_GetIndex(currentInterface));
}

void ControllerRuntime::switchInterface(WINDOW* interfaceWindow) {
  if (!Window_IsOfClass(interfaceWindow, RUNTIME_INTERFACE_TAG) || Window_GetParent(interfaceWindow) != rootWindow) {
    return;
  }
  currentInterface = interfaceWindow;
  ShowOnly(interfaceWindow);
  currentInterfaceValue.setInt(Window_GetIndex(interfaceWindow));
  if (mode == RUNTIME_MODE_EDITOR && hooks.onInterfaceSelected) hooks.onInterfaceSelected(interfaceWindow);
}

// ---------------------------------------------------------------------------
// The frame tick.

namespace {

// The object pass's step: the object's frame update; an object whose step
// still has work stays on the list for the next frame. (A step that changed
// the tree may have destroyed its object: the next pass visits every
// object then.)
int32_t FrameStep(OBJECT* object, void* user) {
  const uint32_t stamp = Scope_TreeStamp();
  Object_FrameUpdate(object, user);
  if (Scope_TreeStamp() == stamp && Object_NeedsFrame(object)) Runtime_NoteFrameWork(object);
  return 0;
}

}  // namespace

int32_t ControllerRuntime::tick() {
  // The tick never runs inside itself (a modal loop or a script that asks
  // for one while it runs): the nested call does nothing.
  if (!initialised || tickDepth > 0) return 0;
  tickDepth++;
  tickCount++;
  // The script work of a frame is bounded from here to the next tick: the
  // runs that do not end share three step budgets at most, and those cut
  // are reported (script/machine.h).
  Parser_BeginFrame(&machine);
  // Readers are flagged at most once a frame for what does not change.
  Runtime_ReadersChanged();
  // Time stands still in the editor while a device is connected: the
  // device's time is the one that counts then.
  if (mode == RUNTIME_MODE_DEVICE || !isConnected()) {
    const float now = Clock_Seconds();
    frameValue.setFloat(now - lastTime);
    timeValue.setFloat(now);
    lastTime = now;
    Runtime_FlagReaders(timeSymbol, EVAL_NEXT_WIDGET);
    Runtime_FlagReaders(frameSymbol, EVAL_NEXT_WIDGET);
  }
  float axes[3];
  if (sensors.accelerometer && sensors.accelerometer(axes)) {
    for (int32_t i = 0; i < 3; i++) accelerometerValues[i].setFloat(axes[i]);
  }
  float level = 0.0f;
  if (sensors.battery && sensors.battery(&level)) batteryValue.setFloat(level);
  // Input first, so the objects see this frame's messages: what was held
  // while a project was applied, OSC datagrams, the device link (which may
  // apply received project texts), MIDI and the clocks, then the lookups of
  // OSC target names.
  if (projectHeld > 0) {
    // A project half applied: the link lives on, nothing reaches the
    // project (pollTcp reads no record meanwhile). OSC datagrams and MIDI
    // are read all the same, so that the system's buffers do not overflow,
    // and wait in heldInput.
    receiveOsc();
    Runtime_DeliverQueuedMidi(this);
    keepAlive();
    pollTcp();
    pumpSend();
    flushOsc();
    tickDepth--;
    return 0;
  }
  deliverHeldInput();
  if (!initialised) {
    tickDepth--;
    return 0;
  }
  receiveOsc();
  keepAlive();
  pollTcp();
  pumpSend();
  advanceClocks();
  resolveTargetNames();
  // The frame update of every object whose step has work (widget physics,
  // "On Frame" scripts, marked expressions), in the walk's order from the
  // flat list; the others' steps would do nothing.
  Runtime_WalkFrameWork(this, FrameStep, nullptr, false);
  // What changed goes out: the output pass fills the bundles, the flush
  // sends them.
  outputPass();
  flushOsc();
  tickDepth--;
  return 0;
}

// ---------------------------------------------------------------------------
// Services for the script machine.

OBJECT* RuntimeServices::rootObject() { return runtime ? runtime->rootObject : nullptr; }

SCOPE* RuntimeServices::objectScope(OBJECT* object) {
  return Window_IsValid(object) && Window_IsOfClass(object, RUNTIME_OBJECT_TAG) ? &object->scope
         : runtime && object == runtime->rootObject                             ? &object->scope
                                                                                : nullptr;
}

int32_t RuntimeServices::getAttributeValues(OBJECT* object, const char* name, Parser_Value* values, int32_t* count) {
  return OBJECT::getAttributeValues(object, name, values, count);
}

void RuntimeServices::setAttributeValues(OBJECT* object, const char* name, const Parser_Value* values,
                                         int32_t count) {
  OBJECT::setAttributeValues(object, name, values, &count);
}

int32_t RuntimeServices::attributeNames(OBJECT* object, const char** names, int32_t capacity) {
  ATTRIBUTE_LIST* list = OBJECT::attributeList(object);
  int32_t n = 0;
  for (ATTRIBUTE* a = list ? list->first : nullptr; a && n < capacity; a = a->next) names[n++] = a->name();
  return n;
}

OBJECT* RuntimeServices::findInterfaceByIndex(int32_t index) {
  return runtime ? reinterpret_cast<OBJECT*>(Runtime_FindInterfaceByIndex(runtime->rootWindow, index)) : nullptr;
}

OBJECT* RuntimeServices::findInterfaceByName(const char* name, OBJECT* skip) {
  return runtime ? reinterpret_cast<OBJECT*>(
                       Runtime_FindInterfaceByName(runtime->rootWindow, name, reinterpret_cast<WINDOW*>(skip)))
                 : nullptr;
}

int32_t RuntimeServices::interfaceCount() { return runtime ? Runtime_InterfaceCount(runtime->rootWindow) : 0; }

void RuntimeServices::selectInterface(OBJECT* interfaceWindow) {
  if (runtime) runtime->switchInterface(reinterpret_cast<WINDOW*>(interfaceWindow));
}

void RuntimeServices::registerCanvasLibrary(Parser_Machine* machine) {
  if (runtime && runtime->registerCanvasLibrary) runtime->registerCanvasLibrary(machine);
}

void RuntimeServices::timeStamp(uint32_t* low, uint32_t* high) {
  const uint64_t stamp = runtime ? uint64_t(runtime->scriptTimeStamp) : 0;
  *low = uint32_t(stamp);
  *high = uint32_t(stamp >> 32);
}
