// Native windows: the calls go to the installed driver.
#include "platform/host/oswindow.h"
#include "platform/host/host_testing.h"

#include <cmath>
#include <cstring>

namespace {

OsWindowDriver& Driver() {
  static OsWindowDriver driver = *OsWindow_HeadlessDriver();
  return driver;
}

OsEventSink& Sink() {
  static OsEventSink sink;
  return sink;
}

float g_scale = 1.0f;

bool Complete(const OsWindowDriver* d) {
  return d->create && d->destroy && d->move && d->resize && d->show && d->raise && d->minimize && d->isShown &&
         d->setCapture && d->beginDrag && d->makeCurrent && d->beginDraw && d->endDraw && d->present &&
         d->setCursor && d->waitEvents && d->getModifiers && d->lockSurface && d->unlockSurface &&
         d->getOuterRect && d->isMinimized && d->getOwner && d->monitorCount && d->describeMonitor && d->setTitle &&
         d->setResizable && d->pumpEvents;
}

}  // namespace

void OsWindow_SetDriver(const OsWindowDriver* driver) {
  Driver() = driver && Complete(driver) ? *driver : *OsWindow_HeadlessDriver();
}

const OsWindowDriver* OsWindow_GetDriver() { return &Driver(); }

OSWINDOW* OsWindow_Create(const char* title, int32_t x, int32_t y, int32_t width, int32_t height, void* owner,
                          int32_t kind) {
  const OsWindowDriver& d = Driver();
  if (kind < OS_WINDOW_NORMAL || kind > OS_WINDOW_TOOLTIP) kind = OS_WINDOW_NORMAL;
  return d.create(d.user, title, x, y, width, height, owner, kind);
}

void OsWindow_SetTitle(OSWINDOW* record, const char* title) {
  if (record) Driver().setTitle(Driver().user, record, title ? title : "");
}

void OsWindow_SetResizable(OSWINDOW* record, int32_t resizable, int32_t minWidth, int32_t minHeight) {
  if (record) Driver().setResizable(Driver().user, record, resizable ? 1 : 0, minWidth, minHeight);
}

void OsWindow_Destroy(OSWINDOW* record) {
  if (record) Driver().destroy(Driver().user, record);
}

void OsWindow_Move(OSWINDOW* record, int32_t x, int32_t y) {
  if (record) Driver().move(Driver().user, record, x, y);
}

void OsWindow_Resize(OSWINDOW* record, int32_t width, int32_t height) {
  if (record) Driver().resize(Driver().user, record, width, height);
}

void OsWindow_Show(OSWINDOW* record, int32_t show) {
  if (record) Driver().show(Driver().user, record, show);
}

void OsWindow_Raise(OSWINDOW* record) {
  if (record) Driver().raise(Driver().user, record);
}

void OsWindow_Minimize(OSWINDOW* record) {
  if (record) Driver().minimize(Driver().user, record);
}

int32_t OsWindow_IsShown(OSWINDOW* record) { return record ? Driver().isShown(Driver().user, record) : 0; }

void OsWindow_SetCapture(OSWINDOW* record) { Driver().setCapture(Driver().user, record); }

int32_t OsWindow_BeginDrag(OSWINDOW* record) { return record ? Driver().beginDrag(Driver().user, record) : 0; }

int32_t OsWindow_MakeCurrent(OSWINDOW* record) { return record ? Driver().makeCurrent(Driver().user, record) : 0; }

int32_t OsWindow_BeginDraw(OSWINDOW* record) { return record ? Driver().beginDraw(Driver().user, record) : 0; }

void OsWindow_EndDraw(OSWINDOW* record) {
  if (record) Driver().endDraw(Driver().user, record);
}

namespace {
uint32_t g_presents = 0;
}  // namespace

void OsWindow_Present(OSWINDOW* record, const Rect* unpainted, int32_t count) {
  if (!record) return;
  ++g_presents;
  Driver().present(Driver().user, record, unpainted, count);
}

uint32_t OsWindow_GetPresentCount() { return g_presents; }

void* Os_SetCursor(int32_t index) { return Driver().setCursor(Driver().user, index); }

float OsWindow_GetScale() { return g_scale; }

void OsWindow_SetScale(float scale) {
  if (scale > 0.0f && std::isfinite(scale)) g_scale = scale;
}

void OsWindow_SetEventSink(const OsEventSink* sink) { Sink() = sink ? *sink : OsEventSink(); }

int32_t OsWindow_WaitEvents(uint32_t timeoutMs) {
  const OsWindowDriver& d = Driver();
  return d.waitEvents(d.user, timeoutMs, &Sink());
}

int32_t OsWindow_GetModifiers() { return Driver().getModifiers(Driver().user); }

void OsWindow_PumpEvents() { Driver().pumpEvents(Driver().user); }

void* OsWindow_LockSurface(OSWINDOW* record, int32_t* width, int32_t* height, int32_t* pitch) {
  if (!record) return nullptr;
  return Driver().lockSurface(Driver().user, record, width, height, pitch);
}

void OsWindow_UnlockSurface(OSWINDOW* record, const Rect* shown, int32_t count) {
  if (record) Driver().unlockSurface(Driver().user, record, shown, count);
}

int32_t OsWindow_GetOuterRect(OSWINDOW* record, Rect* out) {
  return record && out ? Driver().getOuterRect(Driver().user, record, out) : 0;
}

int32_t OsWindow_IsMinimized(OSWINDOW* record) { return record ? Driver().isMinimized(Driver().user, record) : 0; }

void* OsWindow_GetOwner(OSWINDOW* record) { return record ? Driver().getOwner(Driver().user, record) : nullptr; }

int32_t OsWindow_GetMonitorCount() { return Driver().monitorCount(Driver().user); }

int32_t OsWindow_DescribeMonitor(int32_t index, OsMonitor* out) {
  if (!out) return 0;
  *out = OsMonitor{};
  out->scale = 1.0f;
  if (index < 0 || index >= OsWindow_GetMonitorCount()) return 0;
  return Driver().describeMonitor(Driver().user, index, out);
}
