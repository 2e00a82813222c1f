#include "platform/host/tray.h"

#include <initializer_list>

#include "platform/error.h"
#include "platform/host/tray_sni.h"
#include "platform/host/tray_testing.h"
#include "platform/host/tray_xembed.h"

namespace {

// The default backend: the first of the StatusNotifierItem and the XEmbed
// icon that the desktop takes, chosen when the icon is shown and kept until
// it is removed.
const TrayBackend* g_showing = nullptr;

int32_t AutoShow(void*, const TrayIcon* icon, const TrayItem* items, int32_t count, TrayChoice choose,
                 void* chooseUser) {
  if (g_showing) return g_showing->show(g_showing->user, icon, items, count, choose, chooseUser);
  for (const TrayBackend* b : {TraySni_Backend(), TrayXembed_Backend()}) {
    if (b->show(b->user, icon, items, count, choose, chooseUser)) {
      g_showing = b;
      return 1;
    }
  }
  return Error_Set("No notification area");
}

void AutoHide(void*) {
  const TrayBackend* b = g_showing;
  g_showing = nullptr;
  if (b) b->hide(b->user);
}

void AutoPump(void*) {
  if (g_showing) g_showing->pump(g_showing->user);
}

const TrayBackend kAuto{"auto", AutoShow, AutoHide, AutoPump, nullptr};

TrayBackend g_backend{};
bool g_set = false;

const TrayBackend& Backend() {
  if (!g_set) {
    g_backend = kAuto;
    g_set = true;
  }
  return g_backend;
}

}  // namespace

void Tray_SetBackend(const TrayBackend* backend) {
  const TrayBackend& old = Backend();
  old.hide(old.user);
  g_backend = backend ? *backend : kAuto;
}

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

const char* Tray_ShownBy() { return g_showing ? g_showing->name : nullptr; }
