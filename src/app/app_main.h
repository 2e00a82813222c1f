// The program entry shared by both programs, the platform's start-up and its
// shutdown in a fixed order. The programs differ only in the application
// main they hand to App_Main.
//
// Start-up: the text engine's hooks; the command line (app/app_args.h);
// Platform_Init (frame state, the native layer with its window drivers, the
// "FLASH" medium, the displays and their scale, the render back end, pi);
// Platform_InitServices (CRC-32 table, the "FFS" driver, the resource
// manager's source handlers); the resource scale; the application clock;
// App_Run (drawing context, the built-in bitmap fonts with "tahoma" as the
// default family, the window system with the resource manager's hooks, the
// reciprocal table, the frame step for modal loops, then the application
// main). Shutdown, in this order: "FFS" removed and the window system shut
// down (App_Run), then the "FLASH" medium and flash memory (when ever
// accessed), every Direct3D resource (whichever renderer ran), the render
// back end, the native layer.
//
// A start-up failure shows its message and makes App_Main answer 1; a
// normal end answers 0. SIGINT and SIGTERM close the program in order (the
// frame step turns them into a close request). The first thread calls all
// of this and stays the user-interface thread.
#pragma once

#include <cstdint>

#include "app/app_args.h"

// An application main: argc kept arguments in argv (argv[0] the program
// path). It loops on Platform_Frame until that answers 0, cleans up its own
// state and returns; its result is ignored.
typedef int32_t (*AppMainFunction)(int32_t argc, char** argv);

// The whole program: parses the command line, starts the platform, runs
// main inside the application frame and shuts everything down. The exit
// code: 0, or 1 after a start-up failure (its message shown first).
int32_t App_Main(int32_t argc, char** argv, AppMainFunction main);

// Shows a start-up failure the way the entry shows its own: a line on the
// standard error stream and the desktop's message box, neither of which
// needs the program's window classes. For failures met before the
// application main has windows it can show a box with.
void App_ShowStartupError(const char* caption, const char* text);
void App_SetRenderer(int32_t renderer);

// Brings the platform up: 1, or 0 after a failure (the last-error text says
// why; the caller then shuts down).
[[nodiscard]] int32_t Platform_Init();
// CRC-32 table, the "FFS" driver, the resource source handlers.
void Platform_InitServices();
// The application frame around main; returns when main has returned and
// the window system is down (at once, without running main, when the
// window system cannot start).
void App_Run(int32_t argc, char** argv, AppMainFunction main);
// Releases what start-up made, in order; safe after a failed or partial
// start and when called twice.
void Platform_Shutdown();
