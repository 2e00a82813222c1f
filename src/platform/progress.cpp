// The platform's progress hook.
#include "platform/progress.h"

namespace {
PlatformProgressHook g_hook = nullptr;
void* g_user = nullptr;
}  // namespace

void Platform_SetProgressHook(PlatformProgressHook hook, void* user) {
  g_hook = hook;
  g_user = hook ? user : nullptr;
}

void Platform_ReportProgress(int32_t done, int32_t total) {
  if (g_hook) g_hook(g_user, done, total);
}
