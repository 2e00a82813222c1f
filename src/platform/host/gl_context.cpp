// OpenGL contexts over SDL 2: the hidden service window's context, one
// shared context per native window, buffer swaps and entry-point lookup.
#include "platform/host/gl_context.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "platform/error.h"
#include "platform/host/oswindow_sdl_gl.h"

struct HostGlContext {
  SDL_Window* window = nullptr;  // the window the context draws into
  SDL_GLContext context = nullptr;
  OSWINDOW* owner = nullptr;     // the native window; null for the service context
  int32_t desktop = 1;
  int32_t stencilBits = 0;       // of the window's own framebuffer
};

namespace {

// GLX_MESA_copy_sub_buffer: a part of a window's back buffer shown without
// a swap (the back buffer keeps its content).
using CopySubBufferFn = void (*)(Display*, unsigned long, int, int, int, int);
using QueryExtensionsFn = const char* (*)(Display*, int);

struct GlState {
  bool open = false;
  bool copyLooked = false;  // the display was asked for copySubBuffer
  // Stencil bits asked of window pixel formats: 8, or 0 when the display
  // has no such format (then only framebuffers of our own have a stencil).
  int32_t stencilSize = 8;
  CopySubBufferFn copySubBuffer = nullptr;
  SDL_Window* serviceWindow = nullptr;
  HostGlContext* service = nullptr;
  std::vector<HostGlContext*> windows;
  HostGlObserver observer;
};

GlState& State() {
  static GlState* state = new GlState();  // lives for the whole run
  return *state;
}

void SetPixelFormat() {
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, State().stencilSize);
}

bool IsOurs(const HostGlContext* context) {
  GlState& s = State();
  if (!context) return false;
  if (context == s.service) return true;
  return std::find(s.windows.begin(), s.windows.end(), context) != s.windows.end();
}

int32_t DesktopFlag() {
  int profile = 0;
  if (SDL_GL_GetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, &profile) == 0 && profile == SDL_GL_CONTEXT_PROFILE_ES) return 0;
  return 1;
}

// Tells the observer, then destroys the context; the service context is
// current afterwards when it still exists.
void DestroyContext(HostGlContext* context) {
  GlState& s = State();
  SDL_GL_MakeCurrent(context->window, context->context);
  if (s.observer.contextDestroyed) s.observer.contextDestroyed(s.observer.user, context);
  SDL_GL_MakeCurrent(nullptr, nullptr);
  SDL_GL_DeleteContext(context->context);
  context->context = nullptr;
  if (s.service && s.service != context) SDL_GL_MakeCurrent(s.service->window, s.service->context);
  delete context;
}

}  // namespace

// The display driver the first context loaded stays loaded until the
// program ends: unloaded when the display closes, it would leave its own
// allocations unreachable behind it, and leak checkers would count them.
static int KeepDriverLoaded(dl_phdr_info* info, size_t, void*) {
  if (info->dlpi_name && std::strstr(info->dlpi_name, "_dri.so")) {
    dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
  }
  return 0;
}

int32_t HostGl_Open() {
  GlState& s = State();
  if (s.open) return 1;
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return Error_Set("Cannot create an OpenGL context: the display is not open");
  // Mesa's software rasteriser (llvmpipe, where there is no graphics
  // processor) rasterises in the drawing thread. Its pool of rasterising
  // threads wakes every thread for each batch of drawing, however small:
  // a live widget redrawn every frame then costs the process more in
  // waking and waiting threads than in drawing. A value the user set
  // stays; other drivers do not read the variable.
  setenv("LP_NUM_THREADS", "0", 0);
  // Window framebuffers with a stencil where the display has them (the
  // clip masks can then be drawn straight into a window), else without.
  s.stencilSize = 8;
  SetPixelFormat();
  SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
  const uint32_t serviceFlags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS;
  s.serviceWindow = SDL_CreateWindow("", 0, 0, 1, 1, serviceFlags);
  if (!s.serviceWindow) {
    s.stencilSize = 0;
    SetPixelFormat();
    s.serviceWindow = SDL_CreateWindow("", 0, 0, 1, 1, serviceFlags);
  }
  if (!s.serviceWindow) return Error_Set("Cannot create an OpenGL context: %s", SDL_GetError());
  auto* service = new (std::nothrow) HostGlContext();
  SDL_GLContext context = service ? SDL_GL_CreateContext(s.serviceWindow) : nullptr;
  if (!context) {
    Error_Set("Cannot create an OpenGL context: %s", service ? SDL_GetError() : "out of memory");
    delete service;
    OsSdl_DestroyNativeWindow(s.serviceWindow);
    s.serviceWindow = nullptr;
    return 0;
  }
  dl_iterate_phdr(KeepDriverLoaded, nullptr);
  service->window = s.serviceWindow;
  service->context = context;
  service->desktop = DesktopFlag();
  s.service = service;
  s.open = true;
  return 1;
}

void HostGl_Close() {
  GlState& s = State();
  if (!s.open) return;
  while (!s.windows.empty()) {
    HostGlContext* context = s.windows.back();
    s.windows.pop_back();
    DestroyContext(context);
  }
  HostGlContext* service = s.service;
  DestroyContext(service);
  s.service = nullptr;
  SDL_GL_MakeCurrent(nullptr, nullptr);
  OsSdl_DestroyNativeWindow(s.serviceWindow);
  s.serviceWindow = nullptr;
  s.open = false;
}

int32_t HostGl_IsOpen() { return State().open ? 1 : 0; }

HostGlContext* HostGl_ServiceContext() { return State().service; }

HostGlContext* HostGl_WindowContext(OSWINDOW* window) {
  GlState& s = State();
  if (!s.open || !window) return nullptr;
  for (HostGlContext* context : s.windows) {
    if (context->owner == window) return context;
  }
  SDL_Window* native = OsSdl_NativeWindow(window);
  if (!native || !(SDL_GetWindowFlags(native) & SDL_WINDOW_OPENGL)) return nullptr;
  auto* record = new (std::nothrow) HostGlContext();
  if (!record) return nullptr;
  // Objects are shared with the context current at creation: the service
  // context.
  SDL_GL_MakeCurrent(s.service->window, s.service->context);
  SetPixelFormat();
  SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 1);
  SDL_GLContext context = SDL_GL_CreateContext(native);
  SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
  if (!context) {
    Error_Set("Cannot create an OpenGL context: %s", SDL_GetError());
    delete record;
    SDL_GL_MakeCurrent(s.service->window, s.service->context);
    return nullptr;
  }
  record->window = native;
  record->context = context;
  record->owner = window;
  record->desktop = DesktopFlag();
  // The new context is current, its window's framebuffer bound.
  int bits = 0;
  if (SDL_GL_GetAttribute(SDL_GL_STENCIL_SIZE, &bits) == 0 && bits > 0) record->stencilBits = bits;
  s.windows.push_back(record);
  return record;
}

int32_t HostGl_MakeCurrent(HostGlContext* context) {
  if (!IsOurs(context)) return 0;
  return SDL_GL_MakeCurrent(context->window, context->context) == 0 ? 1 : 0;
}

HostGlContext* HostGl_CurrentContext() {
  GlState& s = State();
  SDL_GLContext current = SDL_GL_GetCurrentContext();
  if (!current) return nullptr;
  if (s.service && s.service->context == current) return s.service;
  for (HostGlContext* context : s.windows) {
    if (context->context == current) return context;
  }
  return nullptr;
}

int32_t HostGl_IsDesktop(HostGlContext* context) { return IsOurs(context) ? context->desktop : 0; }

int32_t HostGl_StencilBits(HostGlContext* context) { return IsOurs(context) ? context->stencilBits : 0; }

int32_t HostGl_GetDrawableSize(HostGlContext* context, int32_t* width, int32_t* height) {
  if (!IsOurs(context)) return 0;
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(context->window, &w, &h);
  if (width) *width = w;
  if (height) *height = h;
  return 1;
}

void HostGl_Swap(OSWINDOW* window) {
  GlState& s = State();
  for (HostGlContext* context : s.windows) {
    if (context->owner == window) {
      SDL_GL_SwapWindow(context->window);
      return;
    }
  }
}

namespace {

// The display's copySubBuffer, looked up once; null when the display is no
// X11 one or its GLX lacks the extension.
CopySubBufferFn CopySubBuffer(const SDL_SysWMinfo& info) {
  GlState& s = State();
  if (s.copyLooked) return s.copySubBuffer;
  s.copyLooked = true;
  auto query = reinterpret_cast<QueryExtensionsFn>(SDL_GL_GetProcAddress("glXQueryExtensionsString"));
  const char* names = query ? query(info.info.x11.display, DefaultScreen(info.info.x11.display)) : nullptr;
  if (!names) return nullptr;
  // A whole word of the list.
  const char* wanted = "GLX_MESA_copy_sub_buffer";
  const size_t length = std::strlen(wanted);
  for (const char* p = std::strstr(names, wanted); p; p = std::strstr(p + length, wanted)) {
    if ((p == names || p[-1] == ' ') && (p[length] == '\0' || p[length] == ' ')) {
      s.copySubBuffer = reinterpret_cast<CopySubBufferFn>(SDL_GL_GetProcAddress("glXCopySubBufferMESA"));
      break;
    }
  }
  return s.copySubBuffer;
}

}  // namespace

int32_t HostGl_ShowPart(OSWINDOW* window, int32_t x, int32_t y, int32_t width, int32_t height) {
  GlState& s = State();
  for (HostGlContext* context : s.windows) {
    if (context->owner != window) continue;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(context->window, &info) || info.subsystem != SDL_SYSWM_X11) return 0;
    CopySubBufferFn copy = CopySubBuffer(info);
    if (!copy) return 0;
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(context->window, &w, &h);
    // GLX counts rows from the bottom.
    if (width > 0 && height > 0) copy(info.info.x11.display, info.info.x11.window, x, h - y - height, width, height);
    return 1;
  }
  return 0;
}

void* HostGl_GetProcAddress(const char* name) {
  if (!name || !State().open) return nullptr;
  return SDL_GL_GetProcAddress(name);
}

void HostGl_SetObserver(const HostGlObserver* observer) {
  State().observer = observer ? *observer : HostGlObserver();
}

uint32_t HostGl_WindowFlags() { return State().open ? uint32_t(SDL_WINDOW_OPENGL) : 0u; }

void HostGl_ForgetWindow(OSWINDOW* record) {
  GlState& s = State();
  for (auto it = s.windows.begin(); it != s.windows.end(); ++it) {
    if ((*it)->owner == record) {
      HostGlContext* context = *it;
      s.windows.erase(it);
      DestroyContext(context);
      return;
    }
  }
}
