// The daemon's application main and its worker threads.
#include "daemon/daemon_main.h"

#include <atomic>

#include "bridge/daemon_view.h"
#include "bridge/kbmouse.h"
#include "bridge/midi_ports.h"
#include "controls/control.h"
#include "controls/messagebox.h"
#include "daemon/daemon_setup.h"
#include "daemon/daemon_testing.h"
#include "daemon/daemon_window.h"
#include "app/app_frame.h"
#include "app/app_main.h"
#include "platform/error.h"
#include "platform/host/clock.h"
#include "platform/host/instance.h"
#include "platform/host/session.h"
#include "platform/host/system.h"
#include "platform/host/thread.h"
#include "platform/permanent.h"
#include "platform/strings.h"
#include "window/window_native.h"
#include "window/window_shell.h"

namespace {

constexpr uint32_t kApplicationCode = FourCC("ZWRQ");
constexpr const char* kSynthesiserName = "Mouse and Keyboard";

// The workers, in the order of their stop flags.
enum Worker : int32_t { kForwarding = 0, kReceive = 1, kPeers = 2, kPortService = 3, kWorkers = 4 };

// The daemon program's state: its engine, the workers' stop flags, and
// what the program is told from outside (a later start asking for the
// window, the port handlers a test puts in). One per process: the daemon is
// the program itself.
struct DaemonProcess {
  DaemonGUI engine;
  // 0 = run; the main thread writes 1 to ask a worker to stop; the worker
  // writes 0 once it has left its loop.
  std::atomic<uint32_t> stopFlags[kWorkers] = {};
  std::atomic<int32_t> running{0};
  std::atomic<bool> activation{false};
  int32_t exitCode = 0;
  PORT_HANDLER* midi = nullptr;
  PORT_HANDLER* kbmouse = nullptr;
};

// The process lives as long as the program.
DaemonProcess& Process() {
  static PERMANENT<DaemonProcess> process;
  return *process;
}

DaemonGUI& Engine() { return Process().engine; }

bool StopRequested(Worker worker) {
  return Process().stopFlags[worker].load(std::memory_order_acquire) != 0;
}

void Acknowledge(Worker worker) {
  DaemonProcess& p = Process();
  p.stopFlags[worker].store(0, std::memory_order_release);
  p.running.fetch_sub(1);
}

// Sleeps a period in short slices, so a stop request is seen at once.
void SleepPeriod(Worker worker, uint32_t ms) {
  const uint32_t start = Clock_Milliseconds();
  while (!StopRequested(worker)) {
    uint32_t elapsed = Clock_Milliseconds() - start;
    if (elapsed >= ms) return;
    uint32_t left = ms - elapsed;
    Os_Sleep(left < 10 ? left : 10);
  }
}

uint32_t PortForwardThread(void*) {
  while (!StopRequested(kForwarding)) {
    Engine().forwardPortInput(BRIDGE_FAMILY_MIDI);
    SleepPeriod(kForwarding, 10);
  }
  Acknowledge(kForwarding);
  return 0;
}

uint32_t PeerThread(void*) {
  while (!StopRequested(kPeers)) {
    Engine().servicePeers();
    SleepPeriod(kPeers, 500);
  }
  Acknowledge(kPeers);
  return 0;
}

uint32_t PortServiceThread(void*) {
  while (!StopRequested(kPortService)) {
    Engine().refreshMidiPorts();
    SleepPeriod(kPortService, 1000);
  }
  Acknowledge(kPortService);
  return 0;
}

uint32_t ReceiveThread(void*) {
  while (!StopRequested(kReceive)) {
    Engine().receiveLoop();
    // The loop returns only when the engine has no socket (or a new one):
    // do not spin while the engine is being stopped. The socket itself is
    // the engine's, read under its lock; it is not looked at here.
    if (!StopRequested(kReceive)) Os_Sleep(1);
  }
  Acknowledge(kReceive);
  return 0;
}

// A later start of the daemon asks for its window (listener thread).
void OnInstanceRequest(void*) {
  Process().activation.store(true);
  Os_WakeFrame();
}

OSHANDLE* StartWorker(OS_THREAD_PROC proc, Worker worker) {
  DaemonProcess& p = Process();
  p.stopFlags[worker].store(0);
  p.running.fetch_add(1);
  OSHANDLE* thread = Os_CreateThread(proc, nullptr);
  if (!thread) {
    p.running.fetch_sub(1);
    Debug_Printf("Orvex Daemon: a worker thread could not be started\n");
  }
  return thread;
}

void ShowStartError() {
  dstring text;
  text.set(Error_Get()->c_str());
  MessageBox_ShowText("Error", &text, MB_OK, nullptr);
}

}  // namespace

int32_t Daemon_GetExitCode() { return Process().exitCode; }

void Daemon_SetHandlers(PORT_HANDLER* midi, PORT_HANDLER* kbmouse) {
  Process().midi = midi;
  Process().kbmouse = kbmouse;
}

int32_t Daemon_RunningWorkers() { return Process().running.load(); }

int32_t Daemon_Main(int32_t argc, char** argv) {
  DaemonProcess& process = Process();
  process.exitCode = 0;
  if (!Platform_CheckSingleInstance(argc, argv, kApplicationCode)) return 0;
  process.activation.store(false);
  Platform_SetInstanceNotify(OnInstanceRequest, nullptr);
  if (!Controls_RegisterAll()) {
    // The classes a message box is made of may be among those missing.
    App_ShowStartupError("Error", Error_Get()->c_str());
    Platform_SetInstanceNotify(nullptr, nullptr);
    process.exitCode = 1;
    return 0;
  }

  DaemonGUI& engine = process.engine;
  PORT_HANDLER* midi = process.midi ? process.midi : Midi_Handler();
  PORT_HANDLER* kbmouse = process.kbmouse ? process.kbmouse : KbMouse_Handler();
  engine.setHandlers(midi, kbmouse);
  DaemonWindow_SetEngine(&engine);
  DaemonWindow_SetQuitOnClose(0);

  if (!engine.start(DAEMON_DAEMON_FLAGS)) {
    ShowStartError();
    Os_SetTrayIcon(nullptr, nullptr, 0, "statusIcon");
    Platform_SetInstanceNotify(nullptr, nullptr);
    process.exitCode = 1;
    return 0;
  }

  static const OsMenuItem kMenu[] = {{"Setup Orvex Daemon", nullptr, DAEMON_COMMAND_OPEN},
                                     {"Quit", nullptr, DAEMON_COMMAND_EXIT}};
  Os_SetTrayTitle("Orvex Daemon");
  const bool tray = Os_SetTrayIcon(Daemon_TrayProc, kMenu, 2, "statusIcon") != 0;

  DaemonSetup_Restore(&engine);

  void* synthesiser = kbmouse ? kbmouse->createVirtualPort(PORT_OUTPUT, kSynthesiserName, nullptr, nullptr, 1) : nullptr;

  OSHANDLE* threads[kWorkers] = {};
  threads[kForwarding] = StartWorker(PortForwardThread, kForwarding);
  threads[kPeers] = StartWorker(PeerThread, kPeers);
  threads[kPortService] = StartWorker(PortServiceThread, kPortService);
  threads[kReceive] = StartWorker(ReceiveThread, kReceive);
  // Refused without the right to raise priorities: the worker runs anyway.
  if (threads[kReceive]) Os_SetThreadPriority(threads[kReceive], OS_PRIORITY_TIME_CRITICAL);

  engine.refreshKbMousePorts();

  // Without a notification area the window is the daemon's only presence.
  if (!tray) {
    DaemonWindow_SetQuitOnClose(1);
    DaemonWindow_Open();
    if (!DaemonWindow_Get()) Os_PostQuit(0);
  }

  while (Platform_Frame()) {
    engine.applyViewEvents();
    if (process.activation.exchange(false)) DaemonWindow_Open();
  }

  // Shutdown.
  if (WINDOW* setup = DaemonWindow_Get()) OsWindow_SavePlacement(setup->nativeWindow);
  // The periodic workers see their flags within one slice of their sleep
  // (or when the pass under way ends) and are joined before the bindings
  // are written and the engine is stopped; no frame runs meanwhile.
  for (std::atomic<uint32_t>& flag : process.stopFlags) flag.store(1, std::memory_order_release);
  for (Worker w : {kForwarding, kPeers, kPortService}) {
    if (threads[w]) {
      Os_WaitForObject(threads[w]);
      Os_CloseHandle(threads[w]);
    }
  }
  if (!DaemonSetup_Write(&engine)) {
    Debug_Printf("Orvex Daemon: \"Setup\" could not be written: %s\n", Error_Get()->c_str());
  }
  if (!engine.stop(false)) Debug_Printf("Orvex Daemon: the bridge engine did not stop: %s\n", Error_Get()->c_str());
  // The closed socket ends the receive worker's blocking receive.
  if (threads[kReceive]) {
    Os_WaitForObject(threads[kReceive]);
    Os_CloseHandle(threads[kReceive]);
  }
  engine.applyViewEvents();
  // The windows go after this function returns: the view lets go of them.
  engine.portList = nullptr;
  engine.clearPortList();
  if (synthesiser) kbmouse->freePort(synthesiser);
  Os_SetTrayIcon(nullptr, nullptr, 0, "statusIcon");
  Platform_SetInstanceNotify(nullptr, nullptr);
  return 0;
}
