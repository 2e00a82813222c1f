#include "platform/host/tray.h"

#include "platform/host/tray_xembed.h"

namespace {

TrayBackend g_backend{};
bool g_set = false;

const TrayBackend& Backend() {
  if (!g_set) {
    g_backend = *TrayXembed_Backend();
    g_set = true;
  }
  return g_backend;
}

}  // namespace

void Tray_SetBackend(const TrayBackend* backend) {
  const TrayBackend& old = Backend();
  old.hide(old.user);
  g_backend = backend ? *backend : *TrayXembed_Backend();
}

const TrayBackend* Tray_GetBackend() { return &Backend(); }

int32_t Tray_Show(const TrayIcon* icon, const TrayItem* items, int32_t count, TrayChoice choose, void* chooseUser) {
  const TrayBackend& b = Backend();
  return b.show(b.user, icon, items, count < 0 ? 0 : count, choose, chooseUser);
}

void Tray_Hide() {
  const TrayBackend& b = Backend();
  b.hide(b.user);
}

void Tray_Pump() {
  const TrayBackend& b = Backend();
  b.pump(b.user);
}
