// The platform's progress hook: long operations (formatting a volume)
// report how far they are through it. No hook is installed by default, so
// the reports have no effect until a program installs one.
#pragma once

#include <cstdint>

typedef void (*PlatformProgressHook)(void* user, int32_t done, int32_t total);

// Installs the hook and its user value; a null function removes it.
void Platform_SetProgressHook(PlatformProgressHook hook, void* user);

// Calls the hook as (user value, done, total) when one is installed.
void Platform_ReportProgress(int32_t done, int32_t total);
