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
#include "runtime/midi_in.h"
#include "runtime/object.h"
#include "runtime/routing.h"
#include "runtime/skins.h"
#include "runtime/tempo_clock.h"
#include "script/machine.h"
#include "script/services.h"

class Resource;
class ControllerRuntime;

constexpr int32_t RUNTIME_TARGETS = 8;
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

// ---------------------------------------------------------------------------
// Local ports. The port handlers sit above the runtime; the program installs
// this driver before init (none: no ports are made).

// Receives what arrives on a virtual input port: (port, user, bytes,
// length, time in microseconds).
typedef void (*RuntimePortReceive)(void* port, void* user, const uint8_t* bytes, int32_t length, int64_t time);

struct RuntimePortDriver {
  void* user = nullptr;
  // direction 0 input, 1 output (the port handlers' convention).
  void* (*createMidiPort)(void* user, int32_t direction, const char* name, RuntimePortReceive receive,
                          void* receiveUser) = nullptr;
  void (*closeMidiPort)(void* user, void* port) = nullptr;
  void* (*createKbMousePort)(void* user, int32_t direction, const char* name) = nullptr;
  void (*closeKbMousePort)(void* user, void* port) = nullptr;
  // Sends one message (MIDI) or one command stream (keyboard-mouse) on a
  // port made above; 1 or 0. The time stamp is passed along.
  int32_t (*sendMidi)(void* user, void* port, const uint8_t* bytes, int32_t length, uint32_t stampLow,
                      uint32_t stampHigh) = nullptr;
  int32_t (*sendKbMouse)(void* user, void* port, const uint8_t* bytes, int32_t length) = nullptr;
};

struct RuntimeMidiTarget {
  ControllerRuntime* runtime = nullptr;
  void* outputPort = nullptr;
  void* inputPort = nullptr;
  cstring<32> outputName;
  cstring<32> inputName;
  int32_t index = 0;
};

struct RuntimeKbMouseTarget {
  void* port = nullptr;
  cstring<32> name;
};

// One OSC destination: a host name to resolve, or an IPv4 address and UDP
// port (host order; 0 = not set), and the bundle of the current frame.
struct RuntimeOscTarget {
  ControllerRuntime* runtime = nullptr;
  cstring<256> hostName;
  void* pendingResolution = nullptr;
  uint32_t resolvedMs = 0;
  uint32_t address = 0;
  int32_t port = 0;
  int32_t fill = 0;
  uint8_t bundle[1472] = {};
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

class ControllerRuntime {
 public:
  Parser_Machine machine;
  int32_t mode = RUNTIME_MODE_DEVICE;
  NETSOCKET* oscSocket = nullptr;
  RuntimeOscTarget replyTarget;
  // Mode of the connected editor's synchronisation: bit 0 asks for the full
  // state once; any non-zero word keeps the changes flowing.
  int32_t synchronisation = 0;
  uint8_t oscReceiveBuffer[1472] = {};

  // Memory budget.
  uint64_t budgetLimit = 0;
  int64_t budgetUsed = 0;
  int64_t budgetBaseline = 0;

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
  int32_t targetsChanged = 0;
  Parser_Value arguments[256];
  RuntimeOscTarget oscTargets[RUNTIME_TARGETS];
  OSC_ADDRESS_LIST oscAddresses;
  RuntimeMidiTarget midiTargets[RUNTIME_TARGETS];
  MidiInputList midiInputs[MIDI_INDEX_HEADS];
  // What the MIDI input ports received on other threads, for the next tick.
  RuntimeMidiInbox midiInbox;
  RuntimeKbMouseTarget kbMouseTargets[RUNTIME_TARGETS];
  TempoClock clocks[RUNTIME_TARGETS];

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

  RuntimeHostHooks hooks;
  WindowMessageProc savedMessageProc = nullptr;
  WindowPaintProc savedPaintProc = nullptr;

  // Device link.
  NETSOCKET* connectionSocket = nullptr;
  NETSOCKET* listenSocket = nullptr;
  uint32_t peerAddress = 0;
  int32_t peerPort = 0;
  uint8_t sendHeader[256] = {};
  int32_t headerLength = 0;      // non-zero while an upload or keep-alive is queued
  int32_t headerSent = 0;
  const uint8_t* payload = nullptr;
  int32_t payloadLength = 0;
  int32_t payloadSent = 0;
  uint32_t lastSendMs = 0;
  // The upload window's clock: when the upload began and when its progress
  // bar was last set (milliseconds). The upload sets uploadStartMs before
  // its modal loop.
  uint32_t uploadStartMs = 0;
  uint32_t uploadProgressMs = 0;
  // The device the editor connects to, and the connection under way.
  uint32_t deviceAddress = 0;
  int32_t devicePort = 0;
  uint32_t connectMs = 0;
  NETSOCKET* pendingConnection = nullptr;
  OscStreamReader streamReader;
  // The record being sent (length word, packet, zero padding; owned) and
  // the records queued behind it.
  uint8_t* sendRecord = nullptr;
  uint8_t* queuedRecords[8] = {};
  int32_t queuedLengths[8] = {};
  int32_t queuedCount = 0;
  int32_t tickDepth = 0;
  // Device texts that arrived while an upload's modal loop ran.
  uint8_t* heldPackets[8] = {};
  int32_t heldLengths[8] = {};
  int32_t heldCount = 0;
  int32_t inUpload = 0;
  // Received project texts are applied one by one, and the project passes
  // that follow them run once for the lot: inside a batch (the records of
  // one frame) a "/qbml" text only marks them due; the batch's end, or a
  // packet of another kind, runs them.
  int32_t receiveBatch = 0;
  int32_t receivedPassesDue = 0;
  // How often each project pass ran (read through runtime_testing.h).
  uint32_t passRuns[5] = {};
  // Ticks run so far, and the count the upload window's frame hook saw
  // after its last call: when another frame hook (the editor's) ticked in
  // between, the upload's hook does not tick again in the same frame.
  uint32_t tickCount = 0;
  uint32_t uploadTicksSeen = 0;

  Resource* fonts[2] = {nullptr, nullptr};   // size 20 bold, size 10 regular
  Resource* logos[4] = {nullptr, nullptr, nullptr, nullptr};

  RuntimePortDriver ports;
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
  bool isConnected() const { return connectionSocket != nullptr; }

  // The device link. connect starts a connection to the device and answers
  // whether it is under way; each tick then polls it until it is made,
  // refused or 2.5 s passed (onConnectionChanged tells 1 or 0).
  bool connect(uint32_t address, int32_t port, int32_t kind, const char* deviceName);
  bool disconnect();
  void receivePacket(const uint8_t* bytes, int32_t size);
  // A batch of received packets: begin, receivePacket for each, end. The
  // end runs the project passes (and onProjectReceived) once when a text
  // arrived; batches nest.
  void beginReceiveBatch() { receiveBatch++; }
  void endReceiveBatch();
  // Marks the passes that follow a received project text due (they run at
  // the batch's end, or now outside a batch).
  void requestReceivedPasses() {
    receivedPassesDue = 1;
    if (receiveBatch == 0) runReceivedPasses();
  }
  // Runs the passes that follow received project texts, when due.
  void runReceivedPasses();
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
  // Applies a received project text (the project loader installs it).
  void (*applyProjectText)(ControllerRuntime* runtime, const char* text, int32_t length) = nullptr;

  // Project passes.
  void notifyHostAll();
  void recompileAll();
  void resolveAliases();
  void runLoadScripts();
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

  // Steps of the tick that belong to the runtime's input and output (OSC
  // input, the device link, tempo clocks, target names, the output pass
  // and the flush). They do nothing until those parts are built.
  void receiveOsc();
  // One received message: "/interface" switches the page, everything else
  // goes to dispatchOsc.
  void receiveOsc(const uint8_t* message, int32_t size);
  // Routes one message to the symbol its address names and to every OSC
  // address record with that address; true when something matched.
  bool dispatchOsc(const uint8_t* message, int32_t size);
  // The output pass of one object.
  void processOutputs(OBJECT* object);
  void keepAlive();
  void pollTcp();
  void pumpSend();
  void advanceClocks();
  // Changes the mode of every clock; when it changed each clock is reset
  // (internal: stopped and reset first, so watchers hear twice; external:
  // its tempo measuring cleared).
  void setClockMode(int32_t mode);
  void resolveTargetNames();
  void outputPass();
  void flushOsc();

 private:
  void closeSockets();
  void abandonInit();
  void closePorts();
  void destroyRootRecords();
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

// Frees the device link's buffers and closes a connection under way.
void Runtime_FreeLinkState(ControllerRuntime* runtime);

// The initialised runtime, or null.
ControllerRuntime* Runtime_Current();
// The program's one runtime (static storage).
ControllerRuntime& Runtime_Instance();

// Budget of the current runtime (plain blocks while none is initialised).
[[nodiscard]] void* Runtime_Alloc(std::size_t size, uint32_t tag);
void Runtime_Free(void* block, uint32_t tag);
// Zero-filled window records, tag '_WND'.
[[nodiscard]] void* Runtime_AllocWindow(std::size_t size);
void Runtime_FreeWindow(void* block);
// Untagged records and value arrays (not zero-filled).
[[nodiscard]] void* Runtime_AllocRecord(std::size_t size);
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
