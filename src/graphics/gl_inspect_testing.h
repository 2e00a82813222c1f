// Inspection of the OpenGL back end, for tests only (no program code
// includes this header). Every call needs a current context state.
#pragma once

#include <cstdint>

#include "graphics/gl_api.h"
#include "graphics/render.h"

// The bitmap's render target read back: width x height words 0xAARRGGBB,
// rows top-down. 1, or 0 when the bitmap is no complete target.
[[nodiscard]] int32_t GLInspect_ReadTarget(Bitmap* bitmap, uint32_t* out);
// A rectangle of the framebuffer bound now (the window's back buffer
// outside targets) read back, rows top-down (y counted from the top of a
// framebuffer framebufferHeight rows tall). 1, or 0.
[[nodiscard]] int32_t GLInspect_ReadFramebuffer(int32_t x, int32_t y, int32_t w, int32_t h, int32_t framebufferHeight,
                                  uint32_t* out);
// The GL name of a built-in program (0 solid ... 6 vertex colour) or of a
// program made by createProgram; 0 when there is none.
uint32_t GLInspect_BuiltinProgram(int32_t index);
uint32_t GLInspect_ProgramName(RenderProgram* program);
// 1 when name is a live GL program object.
int32_t GLInspect_ProgramExists(uint32_t name);
// The texture size of a bitmap's texture; 1, or 0 when it has none.
int32_t GLInspect_TextureSize(const Bitmap* bitmap, int32_t* width, int32_t* height);
// The viewport set last (x, y, width, height).
void GLInspect_Viewport(int32_t out[4]);
// Pixels the window presents have shown since the program started (a
// whole window for a frame shown by a swap, the painted pieces otherwise).
uint64_t GLInspect_ShownPixels();
// Pixels copied from windows' own framebuffers into their back buffers
// since the program started (none for a frame drawn in place).
uint64_t GLInspect_CopiedPixels();
// Context states alive, glyph textures kept and waiting for release.
int32_t GLInspect_ContextCount();
int32_t GLInspect_GlyphTextureCount();
int32_t GLInspect_WaitingGlyphCount();
// The GL version text of the current context ("" without one).
const char* GLInspect_Version();
// The name of a later entry point in lookup order (null out of range).
const char* GL_ExtensionName(int32_t index);
