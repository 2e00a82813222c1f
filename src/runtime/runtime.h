// The controller runtime: the one object that holds a project's tree of
// interfaces and objects, runs it once a frame, and reports to its host
// (the editor) through hooks.
//
// Every record of a loaded project is allocated through the runtime's
// memory budget. Everything runs on the user-interface thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "osc/osc.h"
#include "platform/host/net.h"
#include "window/window.h"
#include "runtime/device_link.h"
#include "runtime/held_input.h"
#include "runtime/midi_in.h"
#include "runtime/object.h"
#include "runtime/port_targets.h"
#include "runtime/project.h"
#include "runtime/project_resources.h"
#include "runtime/routing.h"
#include "runtime/runtime_budget.h"
#include "runtime/runtime_clocks.h"
#include "runtime/runtime_osc.h"
#include "runtime/runtime_windows.h"
#include "runtime/script_messages.h"
#include "runtime/skins.h"
#include "runtime/targets.h"
#include "runtime/tempo_clock.h"
#include "runtime/walk_order.h"
#include "script/machine.h"
#include "script/services.h"

class Resource;
class ControllerRuntime;

constexpr int32_t RUNTIME_SCHEMA_VERSION = 5800;
constexpr int32_t RUNTIME_DEVICE_OSC_PORT = 8000;
constexpr int32_t RUNTIME_EDITOR_OSC_PORT = 8003;
constexpr int32_t RUNTIME_STREAM_PORT = 8002;
constexpr int32_t RUNTIME_MODE_DEVICE = 0;
constexpr int32_t RUNTIME_MODE_EDITOR = 1;
constexpr int32_t UPLOAD_SENT = 0;
constexpr int32_t UPLOAD_CANCELLED = 1;
constexpr int32_t UPLOAD_LINK_LOST = 2;
constexpr int32_t RUNTIME_SEND_CHUNK = 65536;
// What a project text applier (applyProjectText) did with a received text.
constexpr int32_t RUNTIME_TEXT_FAILED = 0;   // applied as far as it went; the last-error text tells what failed
constexpr int32_t RUNTIME_TEXT_APPLIED = 1;  // applied whole
constexpr int32_t RUNTIME_TEXT_HELD = 2;     // kept to be applied later, with the passes after it
constexpr int32_t RUNTIME_TEXT_WAIT = 3;     // not taken: the record is offered again in the next frame
// The work the device's records may cost one frame: each record costs one
// unit, and each element a project text applies (a window made, changed or
// deleted, a project-level element) RUNTIME_ELEMENT_WORK more. A frame
// reads no record after the one that spent it; the rest waits in the link
// (and in the socket) for the next frames.
constexpr int32_t RUNTIME_FRAME_RECEIVE_WORK = 4096;
constexpr int32_t RUNTIME_ELEMENT_WORK = 32;
// The most bytes of received texts held while they cannot be applied (an
// upload's window, an editor action); past it the link stops reading until
// they went.
constexpr int32_t RUNTIME_HELD_TEXT_BYTES = 2 * OSC_STREAM_RECORD_MAX;
constexpr uint32_t RUNTIME_KEEPALIVE_MS = 10000;
constexpr uint32_t RUNTIME_WINDOW_TAG = FourCC("_WND");
// The project passes, as indices of ControllerRuntime::passRuns.
constexpr int32_t RUNTIME_PASS_NOTIFY = 0;
constexpr int32_t RUNTIME_PASS_RECOMPILE = 1;
constexpr int32_t RUNTIME_PASS_ALIASES = 2;
constexpr int32_t RUNTIME_PASS_LOAD_SCRIPTS = 3;
constexpr int32_t RUNTIME_PASS_SHOW_INTERFACE = 4;

// ---------------------------------------------------------------------------
// Host hooks. A null hook is skipped. Unless stated otherwise a hook is
// called as hook(record, user, event) with event 0 for created or changed
// and 1 for about to be deleted.

class RuntimeExpression;
class CUSTOMMIDI;
class SCRIPT;

struct RuntimeHostHooks {
  void* user = nullptr;
  void (*onObjectChanged)(OBJECT* object, void* user, int32_t event) = nullptr;
  void (*onInterfaceChanged)(WINDOW* interfaceWindow, void* user, int32_t event) = nullptr;
  void (*onInterfaceSelected)(WINDOW* interfaceWindow) = nullptr;
  void (*onVariableChanged)(RuntimeExpression* variable, void* user, int32_t event) = nullptr;
  void (*onMidiOutputChanged)(CUSTOMMIDI* output, void* user, int32_t event) = nullptr;
  void (*onScriptChanged)(SCRIPT* script, void* user, int32_t event) = nullptr;
  void (*onResourceChanged)(void* image, void* user, int32_t event) = nullptr;
  void (*onTabChanged)(WINDOW* tab, void* user, int32_t event) = nullptr;
  void (*onAliasChanged)(WINDOW* alias, void* user, int32_t event) = nullptr;
  void (*onProjectReceived)(void* user) = nullptr;
  void* projectReceivedUser = nullptr;
  int32_t (*onWindowLoaded)(WINDOW* window, void* user, int32_t phase) = nullptr;
  void* windowLoadedUser = nullptr;
  void (*onConnectionChanged)(int32_t state, void* user) = nullptr;
  void* connectionUser = nullptr;
  void (*onStreamPacket)(const uint8_t* packet, int32_t length) = nullptr;
};

// Sensors of the platform (none on a desktop): a reader installed by the
// host; 0 when nothing is reported.
struct RuntimeSensors {
  int32_t (*accelerometer)(float out[3]) = nullptr;
  int32_t (*battery)(float* level) = nullptr;
};

// The script machine's services for objects and interfaces.
class RuntimeServices : public Parser_Services {
 public:
  ControllerRuntime* runtime = nullptr;
  OBJECT* rootObject() override;
  SCOPE* objectScope(OBJECT* object) override;
  int32_t getAttributeValues(OBJECT* object, const char* name, Parser_Value* values, int32_t* count) override;
  void setAttributeValues(OBJECT* object, const char* name, const Parser_Value* values, int32_t count) override;
  int32_t attributeNames(OBJECT* object, const char** names, int32_t capacity) override;
  OBJECT* findInterfaceByIndex(int32_t index) override;
  OBJECT* findInterfaceByName(const char* name, OBJECT* skip) override;
  int32_t interfaceCount() override;
  void selectInterface(OBJECT* interfaceWindow) override;
  void timeStamp(uint32_t* low, uint32_t* high) override;
  void registerCanvasLibrary(Parser_Machine* machine) override;
  // Output services (OSC bundles, MIDI and keyboard-mouse ports).
  void oscAppend(int32_t target, const uint8_t* message, int32_t size) override;
  int32_t midiSend(int32_t target, const uint8_t* bytes, int32_t length, uint32_t stampLow,
                   uint32_t stampHigh) override;
  int32_t keyboardMouseSend(int32_t target, const uint8_t* bytes, int32_t length) override;
  // Tempo clocks 0..7.
  float clockBpm(int32_t clock) override;
  float clockBeatsNow(int32_t clock) override;
  bool clockIsRunning(int32_t clock) override;
  void clockStart(int32_t clock) override;
  void clockStop(int32_t clock) override;
  void clockStopAndReset(int32_t clock) override;
  void clockReset(int32_t clock) override;
  void clockSetBpm(int32_t clock, float bpm) override;
  void clockSetOffset(int32_t clock, int64_t microseconds) override;
};

// Walk callback: (object, user) -> a result; the walk returns the last one.
typedef int32_t (*RuntimeWalkProc)(OBJECT* object, void* user);

// The runtime is built from parts with one job each (the memory budget, the
// OSC input and output, the device link, the local port targets and the
// tempo clocks); it holds the project, runs the tick and reports to its
// host. Nothing of it is shared with another runtime in the process.
class ControllerRuntime {
 public:
  Parser_Machine machine;
  int32_t mode = RUNTIME_MODE_DEVICE;

  // The parts.
  RuntimeBudget budget;
  RuntimeOsc osc;
  RuntimeDeviceLink link;
  RuntimePortTargets portTargets;
  RuntimeClocks clocks;

  int32_t schemaVersion = RUNTIME_SCHEMA_VERSION;
  int32_t midiTriggerRule = 0;
  uint8_t acceptProjectSize = 0;
  uint8_t applyProjectSkin = 1;

  // System values bound to "time", "frame", "current_interface",
  // "accelerometer", "battery", "midi_clocks".
  Parser_Value timeValue;
  Parser_Value frameValue;
  Parser_Value currentInterfaceValue;
  Parser_Value accelerometerValues[3];
  Parser_Value batteryValue;
  Parser_Value piValue;
  Parser_Value midiClockValues[RUNTIME_TARGETS];

  int64_t scriptTimeStamp = 0;
  MidiInputList midiInputs[MIDI_INDEX_HEADS];
  // What the MIDI input ports received on other threads, for the next tick.
  RuntimeMidiInbox midiInbox;

  WINDOW* hostWindow = nullptr;
  WINDOW* rootWindow = nullptr;
  // The owner of the runtime's modal progress windows (the upload window);
  // null or a dead window: the host window.
  WINDOW* modalOwner = nullptr;
  uint64_t modalOwnerSerial = 0;
  int32_t deviceWidth = 0;
  int32_t deviceHeight = 0;
  WINDOW* currentInterface = nullptr;
  OBJECT* rootObject = nullptr;
  // The tree in walk order and the output pass's work list.
  RuntimeWalkOrder walkOrder;

  RuntimeHostHooks hooks;
  WindowMessageProc savedMessageProc = nullptr;
  WindowPaintProc savedPaintProc = nullptr;

  // The project-level state beside the object tree (title, skin name,
  // device placement, the free-name searches) and the project's images.
  ProjectState project;
  ProjectImages images;
  InterfaceNames interfaceNames;
  ObjectNames objectNames;

  int32_t tickDepth = 0;
  // How often each project pass ran (read through runtime_testing.h).
  uint32_t passRuns[5] = {};
  // Ticks run so far (the upload window's frame hook compares).
  uint32_t tickCount = 0;
  // More than zero while a project text is applied in parts: the tick keeps
  // the device link alive and the clock values going, but leaves the
  // half-applied project alone. The link's records wait where they are, OSC
  // datagrams and MIDI wait in heldInput, and no frame work or output runs,
  // until the text is whole.
  int32_t projectHeld = 0;
  // The OSC and MIDI input read while the project was held, in the order it
  // came; the first tick after the hold delivers it before newer input.
  RuntimeHeldInput heldInput;
  // The messages that wait for their script's turn (runtime/script_messages.h).
  ScriptMessages scriptMessages;

  Resource* fonts[2] = {nullptr, nullptr};   // size 20 bold, size 10 regular
  Resource* logos[4] = {nullptr, nullptr, nullptr, nullptr};

  RuntimeSensors sensors;
  RuntimeServices services;
  // Registers the widget classes (init calls it after the runtime's own).
  void (*registerWidgetClasses)(ControllerRuntime* runtime) = nullptr;
  // Registers the canvas library's types, built-ins and constants at each
  // reset (the widget classes set it when they register).
  void (*registerCanvasLibrary)(Parser_Machine* machine) = nullptr;
  int32_t initialised = 0;
  float lastTime = 0.0f;
  SYMBOL* timeSymbol = nullptr;
  SYMBOL* frameSymbol = nullptr;
  // The skin folders and the selected skin (a PROJECT element's skin is
  // selected here while applyProjectSkin is set).
  SkinManager skins;

  ControllerRuntime();
  ~ControllerRuntime();
  ControllerRuntime(const ControllerRuntime&) = delete;
  ControllerRuntime& operator=(const ControllerRuntime&) = delete;

  // Lifecycle. init returns 1, or 0 with the last-error text (nothing is
  // left behind then).
  int32_t init(WINDOW* host, int32_t width, int32_t height, uint64_t memoryLimit);
  int32_t tick();
  void shutdown();
  void reset();
  void noop() {}

  // Budget: null for 0 bytes or when used + size would pass the limit.
  void* alloc(std::size_t size, uint32_t tag);
  void free(void* block, uint32_t tag);

  // Sockets of init.
  bool openOscSocket();
  bool openTcpServer();
  bool isConnected() const { return link.connectionSocket != nullptr; }

  // The device link. connect starts a connection to the device and answers
  // whether it is under way; each tick then polls it until it is made,
  // refused or 2.5 s passed (onConnectionChanged tells 1 or 0).
  bool connect(uint32_t address, int32_t port, int32_t kind, const char* deviceName);
  bool disconnect();
  // One received packet; false when it is a project text the applier could
  // not take now (RUNTIME_TEXT_WAIT): it must be offered again later.
  bool receivePacket(const uint8_t* bytes, int32_t size);
  // A batch of received packets: begin, receivePacket for each, end. The
  // end runs the project passes (and onProjectReceived) once when a text
  // arrived; batches nest.
  void beginReceiveBatch() { link.receiveBatch++; }
  void endReceiveBatch();
  // Marks the passes that follow a received project text due (they run at
  // the batch's end, or now outside a batch).
  void requestReceivedPasses() {
    link.receivedPassesDue = 1;
    if (link.receiveBatch == 0) runReceivedPasses();
  }
  // Runs the passes that follow received project texts, when due.
  void runReceivedPasses();
  // Counts received records and the elements their texts applied against
  // the frame's work (RUNTIME_FRAME_RECEIVE_WORK).
  void countReceiveWork(int32_t records, uint32_t elements) {
    const uint32_t counted = elements < uint32_t(RUNTIME_FRAME_RECEIVE_WORK) ? elements : RUNTIME_FRAME_RECEIVE_WORK;
    link.frameWork += records + int32_t(counted) * RUNTIME_ELEMENT_WORK;
  }
  // Sends a project text as "/qbml": UPLOAD_SENT (or queued when asked
  // inside the tick or behind another upload), UPLOAD_CANCELLED,
  // UPLOAD_LINK_LOST.
  int32_t uploadXml(const char* text, int32_t length);
  int32_t sendOscString(WINDOW* parent, const char* address, const char* text, int32_t length);
  void selectInterface(WINDOW* interfaceWindow, int32_t tell);
  bool sendCurrentInterface();
  void sendSynchro(int32_t mode);
  // A SYNCHRO element from the connected editor: the reply target takes the
  // link's peer address and port, and mode becomes the synchronisation word.
  void takeSynchro(int32_t mode);
  // The host name of OSC target i changed: a pending lookup is cancelled,
  // the old address forgotten and a new lookup started.
  void resolveTargetName(int32_t target);
  // The host name, address or port of OSC target i changed.
  void oscTargetChanged(int32_t target);
  // Applies a received project text (the project loader installs it):
  // RUNTIME_TEXT_APPLIED, _FAILED, _HELD or _WAIT.
  int32_t (*applyProjectText)(ControllerRuntime* runtime, const char* text, int32_t length) = nullptr;

  // Project passes.
  void notifyHostAll();
  void recompileAll();
  void resolveAliases();
  void runLoadScripts();
  // The load scripts waiting for runLoadScripts count as run, without
  // running: a project read back in place of a refused one ran them when
  // it was first opened.
  void settleLoadScripts();
  void showCurrentInterface();
  void switchInterface(WINDOW* interfaceWindow);
  bool isRoot(WINDOW* window) const { return window && window == rootWindow; }

  // Host reports (null hooks skipped).
  void reportObject(OBJECT* object, int32_t event);
  void reportInterface(WINDOW* window, int32_t event);
  void reportVariable(RuntimeExpression* variable, int32_t event);
  void reportMidiOutput(CUSTOMMIDI* output, int32_t event);
  void reportScript(SCRIPT* script, int32_t event);
  void reportAlias(WINDOW* alias, int32_t event);

  // The tick's input and output steps, in the order the tick runs them.
  // Whether received input waits in heldInput (the project is held, or
  // what was held then is not delivered yet): new input joins it there.
  bool holdsInput() const { return projectHeld > 0 || !HeldInput_IsEmpty(&heldInput); }
  // Delivers the input held while the project was (up to
  // RUNTIME_HELD_INPUT_PER_FRAME records), in the order it came.
  void deliverHeldInput();
  // The receive pass: the socket read to empty (into heldInput while
  // holdsInput(), and past the frame's share of handled datagrams), and the
  // datagrams the system dropped counted as lost in heldInput.
  void receiveOsc();
  // One received message: "/interface" switches the page, everything else
  // goes to dispatchOsc.
  void receiveOsc(const uint8_t* message, int32_t size);
  // Routes one message to the symbol its address names and to every OSC
  // address record with that address; true when something matched.
  bool dispatchOsc(const uint8_t* message, int32_t size);
  // The output pass of one object.
  void processOutputs(OBJECT* object);
  // The device link: a keep-alive when the link was quiet, the connection
  // under way or a new one, the received records, the send pump.
  void keepAlive();
  void pollTcp();
  void pumpSend();
  // MIDI that arrived on other threads, then the clocks' time-outs and the
  // "midi_clocks" values.
  void advanceClocks();
  // Changes the mode of every clock; when it changed each clock is reset
  // (internal: stopped and reset first, so watchers hear twice; external:
  // its tempo measuring cleared).
  void setClockMode(int32_t mode);
  void resolveTargetNames();
  // The output pass over every object, then every bundle sent.
  void outputPass();
  void flushOsc();
  // A full bundle of an OSC target: queued for the flush inside the tick,
  // sent at once outside it.
  void queueOscBundle(uint32_t address, int32_t port, const uint8_t* bytes, int32_t length);
  // Sends the queued bundles now (before anything else leaves the OSC
  // socket, and before the socket closes).
  void sendOscQueue();

 private:
  void closeSockets();
  void abandonInit();
  void closePorts();
  void registerSystemVariables();
  void registerClockVariable();
};

// The upload window's frame hook (user = the runtime): runs the tick
// unless another frame hook already ran it in this frame; 0
// once there is no connection or the payload is out (which ends the modal
// loop), otherwise 1 after setting the progress bar (the child with id 10)
// at most every 100 ms and showing the window once the upload has lasted
// more than 200 ms.
int32_t Upload_FrameHook(WINDOW* window, void* user);
// The upload window's message procedure: the button with id 2 ends the
// modal loop with 2; every other message goes to the window's class.
intptr_t Upload_Message(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c);

// The runtime an object belongs to: the one whose tree placed it; null for
// an object not placed in a tree (yet).
inline ControllerRuntime* Runtime_OfObject(const OBJECT* object) { return object ? object->runtime : nullptr; }

// Blocks charged to the budget of the runtime given: the one that owns the
// window or the object a record is made for. Null, or a runtime that does
// not run, gives plain blocks (a record made outside every runtime). A free
// gives the block back to the budget that paid for it.
[[nodiscard]] void* Runtime_Alloc(ControllerRuntime* runtime, std::size_t size, uint32_t tag);
void Runtime_Free(void* block, uint32_t tag);
// Zero-filled window records, tag '_WND'.
[[nodiscard]] void* Runtime_AllocWindow(ControllerRuntime* runtime, std::size_t size);
void Runtime_FreeWindow(void* block);
// Untagged records and value arrays (not zero-filled).
[[nodiscard]] void* Runtime_AllocRecord(ControllerRuntime* runtime, std::size_t size);
void Runtime_FreeRecord(void* block);

// Walks the scope subtree of object: children of a scope before its
// object, siblings in ascending name order, the starting object last.
int32_t Runtime_WalkObjects(OBJECT* object, RuntimeWalkProc callback, void* user);

// Target inheritance.
// The root has no parent whose target it could take: a root target below
// -1 (inherit) means none, -1. The project element is read and written so.
inline int32_t Runtime_RootTarget(int32_t target) { return target < -1 ? -1 : target; }
int32_t Runtime_TargetOscOf(OBJECT* object);
int32_t Runtime_TargetMidiOf(OBJECT* object);
int32_t Runtime_TargetKbMouseOf(OBJECT* object);
void Runtime_PropagateOscTargets(OBJECT* object);
void Runtime_PropagateMidiTargets(OBJECT* object);
void Runtime_PropagateKbMouseTargets(OBJECT* object);
