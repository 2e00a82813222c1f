// Drawing through SoftDevice into a render target of the test's own and
// reading its pixels back. The back end needs a window to begin a frame on;
// the scratch window is a 16 x 16 in-memory surface nobody looks at.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "graphics/bitmap.h"
#include "graphics/d3d_backend.h"
#include "graphics/render.h"

inline std::vector<uint32_t>& ScratchTarget_Surface() {
  static std::vector<uint32_t> surface(16 * 16);
  return surface;
}

inline OSWINDOW* ScratchTarget_Window() { return reinterpret_cast<OSWINDOW*>(&ScratchTarget_Surface()); }

// Installs the Direct3D back end over SoftDevice with the scratch window's
// driver, unless a back end is installed already. Answers 1 when one is.
inline int32_t ScratchTarget_Install() {
  if (Render_GetBackend()) return 1;
  RenderWindowDriver driver;
  driver.getSize = [](void*, OSWINDOW*, int32_t* w, int32_t* h) -> int32_t {
    *w = 16;
    *h = 16;
    return 1;
  };
  driver.lockSurface = [](void*, OSWINDOW*, RenderSurface* s) -> int32_t {
    s->pixels = ScratchTarget_Surface().data();
    s->pitch = 16 * 4;
    s->width = 16;
    s->height = 16;
    return 1;
  };
  driver.unlockSurface = [](void*, OSWINDOW*, int32_t, int32_t, int32_t, int32_t) {};
  Render_SetWindowDriver(&driver);
  if (!Render_Install(D3D_GetBackend(), 1.0f)) return 0;
  Gfx_InitTables();
  return 1;
}

// A fresh draw context and a frame begun on the scratch window.
inline void ScratchTarget_BeginFrame() {
  *Render_Context() = DrawContext();
  Render_BeginFrame(ScratchTarget_Window(), 16, 16);
}

// A render target's pixels as 0xAARRGGBB words, inside a frame. Answers 0,
// the words all 0xDEADBEEF, when they cannot be read.
inline int32_t ScratchTarget_ReadWords(Bitmap* target, std::vector<uint32_t>* words) {
  words->assign(size_t(target->width) * size_t(target->height), 0xDEADBEEFu);
  std::vector<uint8_t> bytes(words->size() * 4);
  if (!Render_Driver()->readPixels(target, bytes.data(), 0, RENDER_READ_ARGB)) return 0;
  for (size_t i = 0; i < words->size(); ++i) {
    (*words)[i] = (uint32_t(bytes[i * 4]) << 24) | (uint32_t(bytes[i * 4 + 1]) << 16) |
                  (uint32_t(bytes[i * 4 + 2]) << 8) | bytes[i * 4 + 3];
  }
  return 1;
}

struct ScratchTargetOptions {
  bool fill = true;               // fill the target with `background` first
  uint32_t background = 0x303030;  // dark grey, as the goldens are drawn over
  bool stencil = false;           // give the target a stencil (clip masks)
};

// Runs `draw` in a frame with a w x h render target current and the draw
// context covering the whole of it, and answers the target's pixels
// (0xDEADBEEF words when the target could not be made).
template <class Draw>
std::vector<uint32_t> ScratchTarget_Draw(int32_t w, int32_t h, const ScratchTargetOptions& options, Draw draw) {
  ScratchTarget_BeginFrame();
  Bitmap* target = Bitmap_Create(BITMAP_FORMAT_8888, w, h, 0);
  if (!target) {
    ADD_FAILURE() << "no " << w << " x " << h << " render target";
    Render_EndFrame();
    return std::vector<uint32_t>(size_t(w) * size_t(h), 0xDEADBEEFu);
  }
  if (options.stencil) target->flags |= BITMAP_FLAG_STENCIL;
  Render_Driver()->createRenderTarget(target);
  Render_Driver()->beginRenderTarget(target);
  DrawContext* dc = Render_Context();
  dc->setOrigin(0, 0);
  dc->viewWidth = dc->targetWidth = w;
  dc->viewHeight = dc->targetHeight = h;
  dc->clipBounds = {0, 0, w, h};
  dc->clipToRect(0, 0, w, h);
  if (options.fill) Render_Driver()->fillRect(0, 0, w, h, options.background);
  draw();
  Render_Driver()->endRenderTarget(target);
  std::vector<uint32_t> words;
  if (!ScratchTarget_ReadWords(target, &words)) ADD_FAILURE() << "the render target's pixels could not be read";
  Render_EndFrame();
  Bitmap_Free(target);
  return words;
}
