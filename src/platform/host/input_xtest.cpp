// Input synthesis through the XTest extension on a connection of our own.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <pthread.h>

#include <cstdlib>

#include "platform/host/clock.h"
#include "platform/host/host_testing.h"
#include "platform/host/x11_lost.h"
#include "platform/host/input.h"

namespace {

struct XTestState {
  pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
  Display* display = nullptr;
  bool failed = false;         // the last connection attempt failed
  uint32_t failedAt = 0;       // when (Clock_Milliseconds)
};

// A display that cannot be reached is tried again after this long, so a
// sender is not held by a connection attempt on every stream.
constexpr uint32_t kRetryMs = 2000;

XTestState g_xtest;

struct KeyRange {
  int32_t first;
  int32_t last;
  uint32_t keysym;  // of the first; the rest follow in order
};

// Windows virtual-key codes to keysyms, US layout for the punctuation keys.
constexpr KeyRange kKeys[] = {
    {8, 8, XK_BackSpace},     {9, 9, XK_Tab},           {12, 12, XK_Clear},
    {13, 13, XK_Return},      {16, 16, XK_Shift_L},     {17, 17, XK_Control_L},
    {18, 18, XK_Alt_L},       {19, 19, XK_Pause},       {20, 20, XK_Caps_Lock},
    {27, 27, XK_Escape},      {32, 32, XK_space},       {33, 33, XK_Prior},
    {34, 34, XK_Next},        {35, 35, XK_End},         {36, 36, XK_Home},
    {37, 37, XK_Left},        {38, 38, XK_Up},          {39, 39, XK_Right},
    {40, 40, XK_Down},        {41, 41, XK_Select},      {42, 42, XK_Print},
    {43, 43, XK_Execute},     {44, 44, XK_Print},       {45, 45, XK_Insert},
    {46, 46, XK_Delete},      {47, 47, XK_Help},        {48, 57, XK_0},
    {65, 90, XK_a},           {91, 91, XK_Super_L},     {92, 92, XK_Super_R},
    {93, 93, XK_Menu},        {96, 105, XK_KP_0},       {106, 106, XK_KP_Multiply},
    {107, 107, XK_KP_Add},    {108, 108, XK_KP_Separator}, {109, 109, XK_KP_Subtract},
    {110, 110, XK_KP_Decimal}, {111, 111, XK_KP_Divide}, {112, 135, XK_F1},
    {144, 144, XK_Num_Lock},  {145, 145, XK_Scroll_Lock}, {160, 160, XK_Shift_L},
    {161, 161, XK_Shift_R},   {162, 162, XK_Control_L}, {163, 163, XK_Control_R},
    {164, 164, XK_Alt_L},     {165, 165, XK_Alt_R},     {186, 186, XK_semicolon},
    {187, 187, XK_equal},     {188, 188, XK_comma},     {189, 189, XK_minus},
    {190, 190, XK_period},    {191, 191, XK_slash},     {192, 192, XK_grave},
    {219, 219, XK_bracketleft}, {220, 220, XK_backslash}, {221, 221, XK_bracketright},
    {222, 222, XK_apostrophe},
};

// Under the lock.
bool Connect() {
  if (g_xtest.display) return true;
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name) return false;
  uint32_t now = Clock_Milliseconds();
  if (g_xtest.failed && now - g_xtest.failedAt < kRetryMs) return false;
  OsX11_EndOnLostDisplay();
  Display* display = XOpenDisplay(name);
  int event, error, major, minor;
  if (display && !XTestQueryExtension(display, &event, &error, &major, &minor)) {
    XCloseDisplay(display);
    display = nullptr;
  }
  g_xtest.failed = display == nullptr;
  g_xtest.failedAt = now;
  g_xtest.display = display;
  return display != nullptr;
}

int32_t Ready(void*) {
  pthread_mutex_lock(&g_xtest.lock);
  int32_t ok = Connect();
  pthread_mutex_unlock(&g_xtest.lock);
  return ok;
}

int32_t ScreenSize(void*, int32_t* width, int32_t* height) {
  pthread_mutex_lock(&g_xtest.lock);
  int32_t ok = 0;
  if (g_xtest.display) {
    int screen = DefaultScreen(g_xtest.display);
    if (width) *width = DisplayWidth(g_xtest.display, screen);
    if (height) *height = DisplayHeight(g_xtest.display, screen);
    ok = 1;
  }
  pthread_mutex_unlock(&g_xtest.lock);
  return ok;
}

int32_t Pointer(void*, int32_t* x, int32_t* y) {
  pthread_mutex_lock(&g_xtest.lock);
  int32_t ok = 0;
  if (g_xtest.display) {
    Window root, child;
    int rootX = 0, rootY = 0, winX, winY;
    unsigned int mask;
    if (XQueryPointer(g_xtest.display, DefaultRootWindow(g_xtest.display), &root, &child, &rootX,
                      &rootY, &winX, &winY, &mask)) {
      if (x) *x = rootX;
      if (y) *y = rootY;
      ok = 1;
    }
  }
  pthread_mutex_unlock(&g_xtest.lock);
  return ok;
}

void MoveTo(void*, int32_t x, int32_t y) {
  pthread_mutex_lock(&g_xtest.lock);
  if (g_xtest.display) {
    XTestFakeMotionEvent(g_xtest.display, DefaultScreen(g_xtest.display), x, y, CurrentTime);
  }
  pthread_mutex_unlock(&g_xtest.lock);
}

void Button(void*, int32_t pressed) {
  pthread_mutex_lock(&g_xtest.lock);
  if (g_xtest.display) XTestFakeButtonEvent(g_xtest.display, 1, pressed ? True : False, CurrentTime);
  pthread_mutex_unlock(&g_xtest.lock);
}

void Key(void*, int32_t virtualKey, int32_t pressed) {
  uint32_t keysym = Host_XTestKeysymOf(virtualKey);
  if (!keysym) return;
  pthread_mutex_lock(&g_xtest.lock);
  if (g_xtest.display) {
    KeyCode code = XKeysymToKeycode(g_xtest.display, keysym);
    if (code) XTestFakeKeyEvent(g_xtest.display, code, pressed ? True : False, CurrentTime);
  }
  pthread_mutex_unlock(&g_xtest.lock);
}

void Flush(void*) {
  pthread_mutex_lock(&g_xtest.lock);
  if (g_xtest.display) XSync(g_xtest.display, False);
  pthread_mutex_unlock(&g_xtest.lock);
}

void Pause(void* user, uint32_t milliseconds) {
  Flush(user);
  Os_Sleep(milliseconds);
}

const HOSTINPUTSINK kXTestSink = {Ready, ScreenSize, Pointer, MoveTo, Button,
                                  Key,   Pause,      Flush,   nullptr};

}  // namespace

const HOSTINPUTSINK* Host_XTestInputSink() { return &kXTestSink; }

void Host_XTestShutdown() {
  pthread_mutex_lock(&g_xtest.lock);
  if (g_xtest.display) XCloseDisplay(g_xtest.display);
  g_xtest.display = nullptr;
  g_xtest.failed = false;
  pthread_mutex_unlock(&g_xtest.lock);
}

uint32_t Host_XTestKeysymOf(int32_t virtualKey) {
  for (const KeyRange& range : kKeys) {
    if (virtualKey >= range.first && virtualKey <= range.last) {
      return range.keysym + uint32_t(virtualKey - range.first);
    }
  }
  return 0;
}
