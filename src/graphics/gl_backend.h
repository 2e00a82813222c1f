// The OpenGL back end of the render driver: every slot drawn with shader
// programs through the window's own rendering context; render targets on
// framebuffer objects, multisampled targets resolved by a framebuffer blit,
// bitmap textures rounded up to powers of two, glyph atlases as coverage
// textures. Contexts come from the host layer (platform/host/gl_context.h):
// each native window has its own, all of them share objects with the hidden
// service window's context, so one set of programs and textures serves
// every window.
//
// The platform opens the host's contexts, then installs this back end with
// Render_Install(GL_GetBackend(), scale); frames, clips, polygons and
// presents are reached through the render dispatch (graphics/render.h).
//
// User-interface thread only.
#pragma once

#include <cstdint>

#include "graphics/render.h"

struct HostGlContext;
struct GLContextState;

// The operations of this back end for Render_Install.
const RenderBackend* GL_GetBackend();

// Fills slots 0 to 38 (13 and 14 stay empty; slot 7 is slot 6), stores the
// display scale, turns multisampled targets on and installs the text
// engine's texture-release and display-scale hooks (no upload hook). Needs
// no context. Always 1.
[[nodiscard]] int32_t GL_Install(float displayScale);

// The state of the context current now, made for it when it has none yet
// (the first one loads the entry points and compiles the programs). Null
// when no context is current or the state cannot be made.
GLContextState* GL_StateForContext(HostGlContext* context);
// Makes the context current and its state the back end's current state;
// the state, or null.
[[nodiscard]] GLContextState* GL_MakeContextCurrent(HostGlContext* context);

// Allocates a state for the context current now (desktop flag: 1 desktop
// OpenGL, 0 embedded), loads the entry points, compiles any of the seven
// programs still missing, sets the default programs, links the state in
// and installs the identity transform. Null (nothing kept) when an entry
// point or a program is missing.
[[nodiscard]] GLContextState* GL_CreateContextState(int32_t desktop);
// Makes the state current (its context was made current first).
void GL_SetCurrentContextState(GLContextState* state);
// Removes the state from the list; a current state stops being current.
void GL_UnlinkContextState(GLContextState* state);
// Unlinks and frees the state.
void GL_FreeContextState(GLContextState* state);

// Makes the state current and projects width x height logical units onto
// the whole window (y down) at the display scale.
void GL_SetViewport(GLContextState* state, int32_t width, int32_t height);
// Applies the effective clip (target coordinates) under the context's zoom
// and scroll: projection and viewport of the clip; an empty clip draws
// nothing until the next one.
void GL_SetViewTransform(int32_t x, int32_t y, int32_t w, int32_t h);

// Polygons of count float (x, y) pairs relative to the window; 3 to 2048
// points. The textured form takes texture coordinates in the bitmap's
// logical pixels, repeats and filters linearly, multiplies in mode 3; it
// answers the texture name (0 when nothing was drawn).
int32_t GL_FillPolygon(int32_t count, const float* points, ColourWord colour);
int32_t GL_FillTexturedPolygon(int32_t count, const float* points, Bitmap* bitmap,
                               const float* textureCoordinates, ColourWord tint);

// Makes the bitmap's texture (sizes rounded up to powers of two, the last
// column repeated into the margin, rows below transparent). The bitmap, or
// null when no texture could be made.
[[nodiscard]] Bitmap* GL_UploadBitmap(Bitmap* bitmap);
// A render target of width x height pixels can be made: both at least 1,
// at most 32 Mi pixels, within the implementation's largest texture.
bool GL_CheckTextureSize(int32_t width, int32_t height);

// Looks up every entry point; true once all were found.
[[nodiscard]] bool GL_LoadExtensions();

// A new display scale (the monitor of the main window changed); ignored
// unless above 0. The viewport and the text engine's scale hook follow it.
void GL_SetDpiScale(float scale);
