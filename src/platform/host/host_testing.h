// Seams and inspection of the host layer, for tests only (no program code
// includes this header): clocks, files, preferences, the single-instance
// listener, the input and MIDI connections, the native-window driver and the
// debug output.
#pragma once

#include "platform/host/autostart.h"
#include "platform/host/clock.h"
#include "platform/host/files.h"
#include "platform/host/input.h"
#include "platform/host/instance.h"
#include "platform/host/midi.h"
#include "platform/host/oswindow.h"
#include "platform/host/prefs.h"
#include "platform/host/session.h"
#include "platform/host/system.h"
#include "platform/host/thread.h"

// The path of the entry for a program path: 1, or 0 when no configuration
// folder is known or the program path has no file name.
int32_t AutoStart_GetEntryPath(const char* programPath, string* path);

// Installs a time source for tests; null restores CLOCK_MONOTONIC.
void Clock_SetTimeSource(ClockTimeSource source);

// The current start stamp in microseconds of the time source.
int64_t Clock_GetStartStamp();

// Installs the hook Os_WriteFileAtomic calls just before its rename (null:
// none).
void Os_SetAtomicWriteHook(OS_ATOMIC_WRITE_HOOK hook);

// Closes the input sink's X connection (the next `ready` opens it again).
void Host_XTestShutdown();

// Test seam: the user id the listener accepts peers of (default: ours).
void Platform_SetInstancePeerUidForTests(uint32_t uid);

// Closes the sequencer client (after every device was closed); the next use
// opens it again.
void Host_AlsaMidiShutdown();

// 1 when the ALSA sequencer client is open (tests).
int32_t Host_AlsaMidiIsOpen();

// The installed native-window driver.
const OsWindowDriver* OsWindow_GetDriver();

// The recorded application code, 0 before the single-instance check.
uint32_t Prefs_GetApplicationCode();

// Forgets the recorded code. A program records its code once and keeps it;
// tests play several programs in one process.
void Prefs_ForgetApplicationCodeForTests();

// Removes one value. 1 when it is gone (also when it was not there).
[[nodiscard]] int32_t Prefs_DeleteValue(const char* name);

// The exit code of the first Os_PostQuit of the session.
int32_t Os_GetQuitCode();

// Redirects Debug_Printf output to a file descriptor (tests); a negative
// value restores the standard error stream.
void Debug_SetOutput(int fd);

// The exit code of an ended thread into *code: 1, or 0 while it runs or for
// an invalid handle.
int32_t Os_GetThreadExitCode(OSHANDLE* thread, uint32_t* code);
