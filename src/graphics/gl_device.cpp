// The OpenGL back end: entry points, context states, install, frames,
// viewport and view transform, and the back-end dispatch.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <new>

#include "graphics/gl_internal.h"
#include "graphics/gl_inspect_testing.h"
#include "platform/host/gl_context.h"
#include "platform/saturate.h"

namespace {

const char* const kExtensionNames[GL_EXTENSION_COUNT] = {
    "glGenFramebuffers", "glDeleteFramebuffers", "glBindFramebuffer", "glGenRenderbuffers",
    "glDeleteRenderbuffers", "glBindRenderbuffer", "glRenderbufferStorage", "glRenderbufferStorageMultisample",
    "glFramebufferTexture2D", "glFramebufferRenderbuffer", "glCheckFramebufferStatus", "glGenerateMipmap",
    "glCreateShader", "glShaderSource", "glCompileShader", "glGetShaderiv", "glDeleteShader", "glCreateProgram",
    "glAttachShader", "glLinkProgram", "glGetProgramiv", "glUseProgram", "glGetAttribLocation",
    "glGetUniformLocation", "glUniform1fv", "glUniform2fv", "glUniform3fv", "glUniform4fv", "glUniform1iv",
    "glUniform2iv", "glUniform3iv", "glUniform4iv", "glUniformMatrix4fv", "glDeleteProgram",
    "glBlitFramebufferEXT", "glActiveTexture", "glBlendFuncSeparate", "glGetShaderInfoLog", "glGetShaderSource",
    "glGetProgramInfoLog", "glValidateProgram", "glUniform1f", "glUniform2f", "glUniform3f", "glUniform4f",
    "glUniform1i", "glUniform2i", "glUniform3i", "glUniform4i", "glEnableVertexAttribArray",
    "glDisableVertexAttribArray", "glVertexAttribPointer"};

const char* const kCoreNames[] = {"glGetIntegerv", "glGetString",     "glGetError",      "glEnable",
                                  "glDisable",     "glViewport",      "glScissor",       "glClearColor",
                                  "glClearStencil", "glClear",        "glColorMask",     "glStencilFunc",
                                  "glStencilOp",   "glStencilMask",   "glGenTextures",   "glDeleteTextures",
                                  "glBindTexture", "glTexParameteri", "glTexImage2D",    "glTexSubImage2D",
                                  "glPixelStorei", "glDrawArrays",    "glDrawElements",  "glLineWidth",
                                  "glReadPixels",  "glFlush",         "glFinish"};
constexpr int32_t kCoreCount = int32_t(sizeof(kCoreNames) / sizeof(kCoreNames[0]));
static_assert(sizeof(GlFunctions) == (kCoreCount + GL_EXTENSION_COUNT) * sizeof(void*),
              "one pointer per entry point, core first");

GLBackendState& S() { return GL_State(); }

// Every context state, for the host's observer: the state of a context.
GLContextState* FindState(HostGlContext* context) {
  for (GLContextState* s = S().contexts.first; s; s = s->next)
    if (s->context == context) return s;
  return nullptr;
}

// A context goes: its state too. The host makes the service context
// current afterwards, so its state becomes the current one.
void ContextDestroyed(void*, HostGlContext* context) {
  if (GLContextState* state = FindState(context)) GL_FreeContextState(state);
  if (!S().current && context != HostGl_ServiceContext()) GL_SetCurrentContextState(FindState(HostGl_ServiceContext()));
}

double Clamp(double v, double lo, double hi) { return v < lo ? lo : (v > hi ? hi : v); }

void SetViewport(GLContextState* state, int32_t x, int32_t y, int32_t w, int32_t h) {
  state->viewport[0] = x;
  state->viewport[1] = y;
  state->viewport[2] = w;
  state->viewport[3] = h;
  Gl().Viewport(x, y, w, h);
}

// ---------------------------------------------------------------------------
// Dispatch

// The window's own framebuffer of width x height physical pixels, made or
// remade at that size; false (the window's back buffer is drawn directly)
// when it cannot be had. It has a stencil beside its colour: the widgets'
// clip masks (a knob's arc, a ring's sector) are drawn into the stencil,
// and without one every masked drawing would cover its whole rectangle.
bool EnsureWindowBuffer(GLContextState* state, int32_t width, int32_t height) {
  if (width < 1 || height < 1) return false;
  if (state->windowFramebuffer && state->windowBufferWidth == width && state->windowBufferHeight == height)
    return true;
  if (!state->windowFramebuffer) Gl().GenFramebuffers(1, &state->windowFramebuffer);
  if (!state->windowColour) Gl().GenRenderbuffers(1, &state->windowColour);
  if (!state->windowStencil) Gl().GenRenderbuffers(1, &state->windowStencil);
  if (!state->windowFramebuffer || !state->windowColour || !state->windowStencil) return false;
  Gl().BindRenderbuffer(glc::RENDERBUFFER, state->windowColour);
  Gl().RenderbufferStorage(glc::RENDERBUFFER, glc::RGBA8, width, height);
  Gl().BindRenderbuffer(glc::RENDERBUFFER, state->windowStencil);
  Gl().RenderbufferStorage(glc::RENDERBUFFER, glc::DEPTH24_STENCIL8, width, height);
  Gl().BindRenderbuffer(glc::RENDERBUFFER, 0);
  Gl().BindFramebuffer(glc::FRAMEBUFFER, state->windowFramebuffer);
  Gl().FramebufferRenderbuffer(glc::FRAMEBUFFER, glc::COLOR_ATTACHMENT0, glc::RENDERBUFFER, state->windowColour);
  Gl().FramebufferRenderbuffer(glc::FRAMEBUFFER, glc::STENCIL_ATTACHMENT, glc::RENDERBUFFER, state->windowStencil);
  bool complete = Gl().CheckFramebufferStatus(glc::FRAMEBUFFER) == glc::FRAMEBUFFER_COMPLETE;
  Gl().BindFramebuffer(glc::FRAMEBUFFER, 0);
  state->windowBufferWidth = complete ? width : 0;
  state->windowBufferHeight = complete ? height : 0;
  if (complete) {
    // A new buffer starts black, as a new window does.
    Gl().BindFramebuffer(glc::FRAMEBUFFER, state->windowFramebuffer);
    Gl().ClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    Gl().Clear(glc::COLOR_BUFFER_BIT);
  }
  return complete;
}

void DeleteWindowBuffer(GLContextState* state) {
  if (state->windowFramebuffer) Gl().DeleteFramebuffers(1, &state->windowFramebuffer);
  if (state->windowColour) Gl().DeleteRenderbuffers(1, &state->windowColour);
  if (state->windowStencil) Gl().DeleteRenderbuffers(1, &state->windowStencil);
  state->windowFramebuffer = state->windowColour = state->windowStencil = 0;
  state->windowBufferWidth = state->windowBufferHeight = 0;
}

// A frame is drawn straight into the back buffer while that holds the
// whole frame at the size drawn now (see Present), else into the window's
// own framebuffer: at a new size the frame starts over there, as the first
// frame does.
int32_t BeginFrame(OSWINDOW* window, int32_t width, int32_t height) {
  HostGlContext* context = HostGl_WindowContext(window);
  GLContextState* state = context ? GL_MakeContextCurrent(context) : nullptr;
  if (!state) return 0;
  GL_SetViewport(state, width, height);
  if (state->inPlace) {
    int32_t dw = 0, dh = 0;
    HostGl_GetDrawableSize(context, &dw, &dh);
    if (dw == state->viewport[2] && dh == state->viewport[3] && dw == state->shownWidth && dh == state->shownHeight) {
      Gl().BindFramebuffer(glc::FRAMEBUFFER, 0);
      state->presentPending = true;
      return 1;
    }
    state->inPlace = false;
    state->shownWidth = state->shownHeight = 0;
  }
  if (EnsureWindowBuffer(state, state->viewport[2], state->viewport[3])) {
    Gl().BindFramebuffer(glc::FRAMEBUFFER, state->windowFramebuffer);
  } else {
    Gl().BindFramebuffer(glc::FRAMEBUFFER, 0);
  }
  state->presentPending = true;
  return 1;
}

void EndFrame() {}

uint64_t g_shownPixels = 0;   // pixels shown by presents, for inspection
uint64_t g_copiedPixels = 0;  // pixels copied into back buffers, for inspection

// Copies a part of the window's framebuffer (x, y, w, h: physical pixels
// from the top left) into the back buffer, top rows aligned; false when
// nothing of it lies in both.
bool BlitPart(const GLContextState* state, int32_t drawableHeight, int32_t x, int32_t y, int32_t w, int32_t h) {
  const int32_t bw = state->windowBufferWidth, bh = state->windowBufferHeight;
  const int32_t left = std::max(x, 0), top = std::max(y, 0);
  const int32_t right = std::min(Math_SaturateInt(int64_t(x) + w), bw);
  const int32_t bottom = std::min({Math_SaturateInt(int64_t(y) + h), bh, drawableHeight});
  if (right <= left || bottom <= top) return false;
  g_copiedPixels += uint64_t(right - left) * uint64_t(bottom - top);
  Gl().Disable(glc::SCISSOR_TEST);
  Gl().BindFramebuffer(glc::READ_FRAMEBUFFER, state->windowFramebuffer);
  Gl().BindFramebuffer(glc::DRAW_FRAMEBUFFER, 0);
  Gl().BlitFramebuffer(left, bh - bottom, right, bh - top, left, drawableHeight - bottom, right, drawableHeight - top,
                       glc::COLOR_BUFFER_BIT, glc::NEAREST);
  Gl().BindFramebuffer(glc::FRAMEBUFFER, state->windowFramebuffer);
  return true;
}

// The back buffer's frame (drawn in place) goes into the window's own
// framebuffer, which holds the frame from now on.
void LeaveInPlace(GLContextState* state, int32_t drawableWidth, int32_t drawableHeight) {
  state->inPlace = false;
  state->shownWidth = state->shownHeight = 0;
  if (!EnsureWindowBuffer(state, drawableWidth, drawableHeight)) {
    Gl().BindFramebuffer(glc::FRAMEBUFFER, 0);
    return;
  }
  Gl().BindFramebuffer(glc::READ_FRAMEBUFFER, 0);
  Gl().BindFramebuffer(glc::DRAW_FRAMEBUFFER, state->windowFramebuffer);
  Gl().BlitFramebuffer(0, 0, drawableWidth, drawableHeight, 0, 0, drawableWidth, drawableHeight,
                       glc::COLOR_BUFFER_BIT, glc::NEAREST);
  Gl().BindFramebuffer(glc::FRAMEBUFFER, state->windowFramebuffer);
}

// The window is shown once per painted piece. Where the display can show a
// part of the back buffer without a swap, the back buffer keeps the whole
// frame: a frame then shows only its painted pieces, so a small change
// costs a small present, not the whole window. Once the back buffer holds
// the whole frame, later frames are drawn into it directly (when it has a
// stencil for the clip masks), and a present copies nothing; else each
// painted piece is copied from the window's framebuffer first. Otherwise
// (the first frame, a new size, a display without parts, no framebuffer of
// its own) the whole window is copied into the back buffer and shown once
// a frame.
void Present(OSWINDOW* window, int32_t x, int32_t y, int32_t w, int32_t h) {
  HostGlContext* context = HostGl_WindowContext(window);
  GLContextState* state = context ? FindState(context) : nullptr;
  if (!state || !state->presentPending) return;
  if (!GL_MakeContextCurrent(context)) {
    state->presentPending = false;
    return;
  }
  int32_t dw = 0, dh = 0;
  HostGl_GetDrawableSize(context, &dw, &dh);
  bool ownBuffer = state->windowFramebuffer && state->windowBufferWidth > 0;
  if ((ownBuffer || state->inPlace) && state->shownWidth == dw && state->shownHeight == dh && dw > 0 && dh > 0) {
    // The piece within the drawable.
    const int32_t left = std::max(x, 0), top = std::max(y, 0);
    const int32_t right = std::min(Math_SaturateInt(int64_t(x) + w), dw);
    const int32_t bottom = std::min(Math_SaturateInt(int64_t(y) + h), dh);
    if (right <= left || bottom <= top) return;
    if (!state->inPlace && !BlitPart(state, dh, left, top, right - left, bottom - top)) return;
    if (HostGl_ShowPart(window, left, top, right - left, bottom - top)) {
      g_shownPixels += uint64_t(right - left) * uint64_t(bottom - top);
      return;  // later pieces of the frame follow
    }
    state->shownWidth = state->shownHeight = 0;
  }
  // The display shows no parts after all: the frame drawn in place goes
  // whole through the window's own framebuffer, as without parts.
  if (state->inPlace) {
    LeaveInPlace(state, dw, dh);
    ownBuffer = state->windowFramebuffer && state->windowBufferWidth > 0;
  }
  state->presentPending = false;
  if (ownBuffer) BlitPart(state, dh, 0, 0, state->windowBufferWidth, state->windowBufferHeight);
  g_shownPixels += uint64_t(std::max(dw, 0)) * uint64_t(std::max(dh, 0));
  if (ownBuffer && HostGl_ShowPart(window, 0, 0, dw, dh)) {
    state->shownWidth = dw;
    state->shownHeight = dh;
    // The back buffer holds the whole frame and keeps it: later frames are
    // drawn into it.
    if (HostGl_StencilBits(context) >= 8 && state->windowBufferWidth == dw && state->windowBufferHeight == dh) {
      DeleteWindowBuffer(state);
      Gl().BindFramebuffer(glc::FRAMEBUFFER, 0);
      state->inPlace = true;
    }
    return;
  }
  state->shownWidth = state->shownHeight = 0;
  Gl().Flush();
  HostGl_Swap(window);
}

void ReleaseAll() {
  // Contexts go with their windows; the glyph textures are dropped here
  // while a context may still be current.
  if (S().current) GL_ReleaseAllGlyphs();
}

const RenderBackend kBackend = {
    "opengl", GL_Install, BeginFrame, GL_SetViewTransform, GL_FillPolygon, GL_FillTexturedPolygon,
    EndFrame, Present,    GL_SetDpiScale, ReleaseAll};

}  // namespace

GLBackendState& GL_State() {
  static GLBackendState* state = new GLBackendState();  // lives for the whole run
  return *state;
}

uint64_t GLInspect_ShownPixels() { return g_shownPixels; }

uint64_t GLInspect_CopiedPixels() { return g_copiedPixels; }

GlFunctions& Gl() {
  static GlFunctions functions = {};
  return functions;
}

const char* GL_ExtensionName(int32_t index) {
  return index >= 0 && index < GL_EXTENSION_COUNT ? kExtensionNames[index] : nullptr;
}

const RenderBackend* GL_GetBackend() { return &kBackend; }

bool GL_LoadExtensions() {
  GLBackendState& s = S();
  if (s.extensionsLoaded) return true;
  void* found[kCoreCount + GL_EXTENSION_COUNT] = {};
  for (int32_t i = 0; i < kCoreCount; ++i) {
    found[i] = HostGl_GetProcAddress(kCoreNames[i]);
    if (!found[i]) return false;
  }
  for (int32_t i = 0; i < GL_EXTENSION_COUNT; ++i) {
    found[kCoreCount + i] = HostGl_GetProcAddress(kExtensionNames[i]);
    if (!found[kCoreCount + i]) return false;
  }
  std::memcpy(static_cast<void*>(&Gl()), found, sizeof(found));
  s.extensionsLoaded = true;
  return true;
}

int32_t GL_Install(float displayScale) {
  GLBackendState& s = S();
  if (displayScale > 0.0f && std::isfinite(displayScale)) s.displayScale = displayScale;
  s.multisample = 1;
  // Text vertices never move while arrays point at them.
  s.vertices.reserve(size_t(GL_VERTEX_CAPACITY) * 8 + 64);
  GL_InstallSlots();
  GL_InstallProgramSlots();
  GL_InstallTextHooks();
  HostGlObserver observer;
  observer.contextDestroyed = ContextDestroyed;
  HostGl_SetObserver(&observer);
  return 1;
}

void GL_SetDpiScale(float scale) {
  if (scale > 0.0f && std::isfinite(scale)) S().displayScale = scale;
}

// ---------------------------------------------------------------------------
// Context states

GLContextState* GL_CreateContextState(int32_t desktop) {
  GLBackendState& s = S();
  auto* state = new (std::nothrow) GLContextState();
  if (!state) return nullptr;
  if (!GL_LoadExtensions()) {
    delete state;
    return nullptr;
  }
  state->desktop = desktop ? 1 : 0;
  GLContextState* previous = s.current;
  s.current = state;
  if (!GL_CreateBuiltinPrograms(state)) {
    s.current = previous;
    delete state;
    return nullptr;
  }
  state->defaultSolid = s.programs[GL_PROGRAM_SOLID];
  state->defaultTextured = s.programs[GL_PROGRAM_TEXTURED];
  s.contexts.append(state);
  GL_Identity(state->projection);
  GL_Identity(state->modelView);
  state->pixelScale = s.displayScale;
  return state;
}

void GL_SetCurrentContextState(GLContextState* state) {
  GLBackendState& s = S();
  if (s.current == state) return;
  s.current = state;
  // Programs are shared between contexts, their uniforms too: the next use
  // uploads this context's matrices again.
  if (state) state->uploadPending = true;
}

void GL_UnlinkContextState(GLContextState* state) {
  if (!state) return;
  state->unlink();
  if (S().current == state) S().current = nullptr;
}

void GL_FreeContextState(GLContextState* state) {
  if (!state) return;
  // Called while the state's context is current (its framebuffer is not
  // shared with other contexts).
  if (state->context && HostGl_CurrentContext() == state->context) DeleteWindowBuffer(state);
  GL_UnlinkContextState(state);
  delete state;
}

GLContextState* GL_StateForContext(HostGlContext* context) {
  if (!context) return nullptr;
  if (GLContextState* state = FindState(context)) return state;
  if (HostGl_CurrentContext() != context) return nullptr;
  GLContextState* state = GL_CreateContextState(HostGl_IsDesktop(context));
  if (state) state->context = context;
  return state;
}

GLContextState* GL_MakeContextCurrent(HostGlContext* context) {
  if (!HostGl_MakeCurrent(context)) return nullptr;
  GLContextState* state = GL_StateForContext(context);
  if (!state) return nullptr;
  GL_SetCurrentContextState(state);
  return state;
}

// ---------------------------------------------------------------------------
// Matrices

void GL_Identity(float* m) {
  for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

void GL_Ortho(float* m, float l, float r, float b, float t, float n, float f) {
  for (int i = 0; i < 16; ++i) m[i] = 0.0f;
  m[0] = 2.0f / (r - l);
  m[5] = 2.0f / (t - b);
  m[10] = -2.0f / (f - n);
  m[12] = -(r + l) / (r - l);
  m[13] = -(t + b) / (t - b);
  m[14] = -(f + n) / (f - n);
  m[15] = 1.0f;
}

bool GL_Ready() {
  GLContextState* state = S().current;
  return state && !state->clipEmpty;
}

// ---------------------------------------------------------------------------
// Viewport and view transform

void GL_SetViewport(GLContextState* state, int32_t width, int32_t height) {
  if (!state) return;
  GL_SetCurrentContextState(state);
  state->targetFlag = 0;
  state->clipEmpty = width <= 0 || height <= 0;
  if (state->clipEmpty) {
    // Nothing of the window can be drawn.
    state->windowHeight = 0;
    SetViewport(state, 0, 0, 0, 0);
    return;
  }
  // x 0..width onto -1..1, y 0..height onto 1..-1, z scaled by -1.
  GL_Ortho(state->projection, 0.0f, float(width), float(height), 0.0f, -1.0f, 1.0f);
  GL_UploadProjection(state);
  state->pixelScale = S().displayScale;
  int32_t pw = Math_FloatToInt(std::ceil(double(width) * state->pixelScale));
  int32_t ph = Math_FloatToInt(std::ceil(double(height) * state->pixelScale));
  state->windowHeight = ph;
  SetViewport(state, 0, 0, pw, ph);
}

void GL_SetViewTransform(int32_t x, int32_t y, int32_t w, int32_t h) {
  GLContextState* state = S().current;
  if (!state) return;
  const DrawContext* dc = Render_Context();
  double s = state->targetFlag ? state->pixelScale : S().displayScale;
  double zoom = dc->zoom > 0.0f ? dc->zoom : 1.0;
  double left = (dc->scrollX + zoom * x) * s, right = (dc->scrollX + zoom * (double(x) + w)) * s;
  double top = (dc->scrollY + zoom * y) * s, bottom = (dc->scrollY + zoom * (double(y) + h)) * s;
  state->pixelScale = float(s);
  auto empty = [state]() {
    state->clipEmpty = true;
    SetViewport(state, 0, 0, 0, 0);
  };
  if (!(left < right) || !(top < bottom)) return empty();
  double maxX = double(dc->targetWidth) * s, maxY = double(dc->targetHeight) * s;
  left = Clamp(std::floor(left), 0.0, maxX);
  right = Clamp(std::ceil(right), 0.0, maxX);
  top = Clamp(std::floor(top), 0.0, maxY);
  bottom = Clamp(std::ceil(bottom), 0.0, maxY);
  if (!(left < right) || !(top < bottom)) return empty();
  state->clipEmpty = false;
  // The logical coordinates that map onto the pixel edges.
  float l = float((left / s - dc->scrollX) / zoom), r = float((right / s - dc->scrollX) / zoom);
  float t = float((top / s - dc->scrollY) / zoom), b = float((bottom / s - dc->scrollY) / zoom);
  if (state->targetFlag) {
    // A target's row 0 is its first texture row.
    GL_Ortho(state->projection, l, r, t, b, -1.0f, 1.0f);
  } else {
    GL_Ortho(state->projection, l, r, b, t, -1.0f, 1.0f);
  }
  GL_UploadProjection(state);
  int32_t vx = Math_FloatToInt(left), vw = Math_FloatToInt(right - left), vh = Math_FloatToInt(bottom - top);
  int32_t vy = state->targetFlag ? Math_FloatToInt(top) : Math_FloatToInt(maxY - bottom);
  SetViewport(state, vx, vy, vw, vh);
}
