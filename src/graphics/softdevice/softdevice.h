// SoftDevice: the software rasteriser behind the Direct3D back end.
//
// It keeps the device model of a Direct3D 9 device with the fixed-function
// pipeline, reduced to what a 2D user interface needs, and draws on the CPU:
//
//   - one device with one back buffer (X8R8G8B8 or A8R8G8B8) and an optional
//     automatic depth-stencil surface of the same size; the back buffer can be
//     resized and one rectangle of it is presented at a time into a pixel
//     buffer that the caller owns (a window's surface). SoftDevice itself
//     touches no operating-system interface.
//   - textures in four formats (A4R4G4B4, A8R8G8B8, R5G6B5, A8L8) with
//     lock/unlock, in a managed pool (kept across device loss), a default pool
//     (render targets: emptied by device loss) or system memory (read-back);
//   - render-target textures and separate depth-stencil surfaces (only the
//     8-bit stencil part is used: there is no depth test);
//   - scenes, render states, one texture stage, sampler states, world / view /
//     projection matrices, a viewport that also clips, a scissor rectangle;
//   - triangle lists, strips and fans, line lists and strips, point lists from
//     vertices in the caller's memory;
//   - clears of the viewport (colour and/or stencil, with optional rects);
//   - simulated device loss with the test-cooperative-level / reset cycle;
//   - adapter capabilities that can be switched (power-of-two textures only,
//     refused formats, device creation failure), so the back end's fallbacks
//     can be exercised.
//
// Rasterisation rules (those of Direct3D 9):
//   - Screen position of a vertex: transformed by world * view * projection
//     (row vectors: [x y z 1] * M), divided by w, then
//       sx = viewport.x + (ndc.x + 1) * viewport.width / 2
//       sy = viewport.y + (1 - ndc.y) * viewport.height / 2.
//     Pre-transformed vertices (SD_FVF_XYZRHW) give sx, sy directly.
//   - Pixel centres lie at integer coordinates: pixel (i, j) is the square
//     from (i - 0.5, j - 0.5) to (i + 0.5, j + 0.5). A triangle covers the
//     pixel when the centre (i, j) is inside it. Centres exactly on an edge
//     follow the top-left rule: they belong to the triangle when the edge is
//     a top edge (horizontal, the triangle below it) or a left edge; never
//     when it is a right or bottom edge. So a rectangle with integer corners
//     (x0, y0)-(x1, y1) covers exactly the pixels x0..x1-1 by y0..y1-1, and
//     two triangles that share an edge never both cover a pixel and leave no
//     gap between them. Vertex positions are snapped to 1/256 pixel first.
//   - Attributes (colour, texture coordinates) are interpolated linearly in
//     screen space and evaluated at the pixel centre. With an orthographic
//     projection a texel therefore lands on a pixel centre only when the
//     geometry is shifted by half a pixel (the usual Direct3D 9 offset);
//     point sampling at natural scale is exact either way (texture
//     coordinates are snapped to 1/65536 texel before the texel is chosen,
//     and a coordinate exactly on a texel edge takes the texel further along
//     the pixel row, or column when it does not change along the row, so a
//     mirrored copy shows every texel once too).
//   - Lines: one pixel per step along the major axis, for the centres from
//     the start point included to the end point excluded (the last pixel of a
//     line is not drawn), at the row (or column) nearest to the line, ties
//     going to the lower coordinate. A horizontal line from (x0, y) to
//     (x1, y) with integer coordinates lights pixels x0..x1-1 of row y.
//   - Points: the pixel whose centre is nearest (ties to the lower one).
//   - Everything that is drawn is clipped to the viewport, to the scissor
//     rectangle when the scissor test is on, to the render target and, while
//     the stencil test is on, to the depth-stencil surface.
//
// Pixel pipeline per covered pixel, in this order: texture stage 0 (colour
// and alpha each from an operation over two arguments), alpha test (a
// failing pixel is discarded entirely, no stencil update), stencil test and
// stencil operation, blending (factors for colour and, separately or with the
// same factors, for alpha; the sum is saturated), colour write mask. Colour
// channels are 8-bit; products are rounded to nearest (x * y / 255).
//
// Rendering into a 16-bit render target quantises every written pixel to the
// format (rounded to nearest). Internally every colour surface is held as
// 32-bit ARGB: locking a 16-bit texture hands out a copy in the texture's own
// format, and unlocking writes it back.
//
// Threading: a device and its resources are used by one thread at a time.
// Handles are checked: a call with a null, released or foreign handle does
// nothing and returns SD_ERR_INVALIDCALL (or 0 / null).
#pragma once

#include <cstdint>

struct SOFTDEVICE;   // a device
struct SOFTTEXTURE;  // a texture (one level)
struct SOFTSURFACE;  // a colour surface (back buffer, level 0 of a texture) or a depth-stencil surface

// ---------------------------------------------------------------------------
// Results. SD_OK is 0; failures are negative 32-bit values (print them as
// 0x%08X).

typedef int32_t SoftResult;

constexpr SoftResult SD_OK = 0;
constexpr SoftResult SD_ERR_INVALIDCALL = int32_t(0x88760001u);      // bad argument, bad state or unsupported size
constexpr SoftResult SD_ERR_NOTAVAILABLE = int32_t(0x88760002u);     // format or usage refused by the capabilities
constexpr SoftResult SD_ERR_OUTOFMEMORY = int32_t(0x88760003u);      // storage could not be allocated
constexpr SoftResult SD_ERR_DEVICELOST = int32_t(0x88760004u);       // the device is lost and cannot be reset yet
constexpr SoftResult SD_ERR_DEVICENOTRESET = int32_t(0x88760005u);   // the device is lost and can be reset now
constexpr SoftResult SD_ERR_CREATEFAILED = int32_t(0x88760006u);     // device creation refused (simulated adapter failure)

// ---------------------------------------------------------------------------
// Formats. Texture formats are A4R4G4B4, A8R8G8B8, R5G6B5 and A8L8; the back
// buffer is X8R8G8B8 or A8R8G8B8; D24S8 is the depth-stencil format. The
// A8B8G8R8 / X8B8G8R8 forms exist only as presentation and read-back
// destinations (byte order R, G, B, A in memory).
//
// 16-bit formats are 16-bit little-endian words:
//   A4R4G4B4: alpha bits 12-15, red 8-11, green 4-7, blue 0-3
//   R5G6B5:   red bits 11-15, green 5-10, blue 0-4 (alpha reads as 255)
//   A8L8:     alpha bits 8-15, luminance 0-7 (red = green = blue = luminance)
// 32-bit formats are 32-bit little-endian words 0xAARRGGBB (X8: alpha is
// ignored on write and reads as 255).
// Widening a 16-bit channel replicates its top bits (4-bit n -> n * 17,
// 5-bit -> (n << 3) | (n >> 2), 6-bit -> (n << 2) | (n >> 4)); narrowing rounds
// to nearest (round(c * max / 255)), so a lock/unlock round trip is exact.

enum SoftFormat : uint32_t {
  SD_FMT_UNKNOWN = 0,
  SD_FMT_A8R8G8B8 = 1,
  SD_FMT_X8R8G8B8 = 2,
  SD_FMT_R5G6B5 = 3,
  SD_FMT_A4R4G4B4 = 4,
  SD_FMT_A8L8 = 5,
  SD_FMT_D24S8 = 6,
  SD_FMT_A8B8G8R8 = 7,  // presentation / read-back only
  SD_FMT_X8B8G8R8 = 8,  // presentation / read-back only
};

// Bytes per pixel of a format (0 for SD_FMT_UNKNOWN and unknown values).
int32_t SoftDevice_FormatBytes(uint32_t format);

// Memory pools of textures.
enum SoftPool : uint32_t {
  SD_POOL_DEFAULT = 0,    // lost contents on device loss (render targets)
  SD_POOL_MANAGED = 1,    // survives device loss unchanged
  SD_POOL_SYSTEMMEM = 2,  // system memory: read-back destination; never a render target or texture to draw with
};

// Usage bits of textures.
constexpr uint32_t SD_USAGE_RENDERTARGET = 1;  // the texture's level 0 can be bound as render target (pool DEFAULT only)

// ---------------------------------------------------------------------------
// Rectangles, capabilities, device description.

// A pixel rectangle: left and top inclusive, right and bottom exclusive.
struct SoftRect {
  int32_t left, top, right, bottom;
};

// Adapter / device capabilities. The switches let tests and the back end's
// fallbacks see the behaviour of weaker hardware.
struct SoftCaps {
  int32_t maxTextureWidth;   // default 8192
  int32_t maxTextureHeight;  // default 8192
  uint32_t flags;            // SD_CAPS_* bits
  uint32_t textureFormats;   // bit (1 << format) for every format CreateTexture accepts
  uint32_t targetFormats;    // bit (1 << format) for every format accepted with SD_USAGE_RENDERTARGET
};

// Texture (and render-target texture) sizes must be powers of two: other sizes
// are refused with SD_ERR_INVALIDCALL. Off by default.
constexpr uint32_t SD_CAPS_POW2_ONLY = 1;

// The capabilities a new device starts with unless changed:
// 8192 x 8192, no flags, textures A8R8G8B8 A4R4G4B4 R5G6B5 A8L8, render
// targets A8R8G8B8 A4R4G4B4 R5G6B5.
void SoftDevice_DefaultCaps(SoftCaps* caps);

// What a device is made with (also what SoftDevice_Reset takes).
struct SoftDeviceDesc {
  int32_t backBufferWidth;    // 1..16384
  int32_t backBufferHeight;   // 1..16384
  uint32_t backBufferFormat;  // SD_FMT_X8R8G8B8 or SD_FMT_A8R8G8B8
  int32_t autoDepthStencil;   // non-zero: a D24S8 surface of the back buffer's size, bound at start
};

// ---------------------------------------------------------------------------
// Device lifetime.

// Makes a device with the adapter capabilities. The back buffer and the
// depth-stencil surface start cleared to 0; the back buffer is bound as render
// target 0, the viewport covers it; every state has its default (below).
// Returns SD_OK and stores the device in *device, or a failure (and *device =
// null): SD_ERR_INVALIDCALL for a bad description, SD_ERR_OUTOFMEMORY, or the
// adapter's simulated creation result.
SoftResult SoftDevice_Create(const SoftDeviceDesc* desc, SOFTDEVICE** device);

// Releases the device with every texture and surface made from it (their
// handles become invalid). Null or an invalid handle is ignored.
void SoftDevice_Destroy(SOFTDEVICE* device);

// ---------------------------------------------------------------------------
// Device loss.
//
// SoftDevice_SetLost(device, 1) simulates the loss of the device (as when the
// display is taken away): from then on draws and clears do nothing (they
// still return SD_OK), SoftDevice_Present returns SD_ERR_DEVICELOST and
// SoftDevice_TestCooperativeLevel returns SD_ERR_DEVICELOST.
// SoftDevice_SetLost(device, 0) ends the condition: a lost device then
// reports SD_ERR_DEVICENOTRESET until SoftDevice_Reset succeeds.
// A reset brings the device back: the back buffer, every default-pool texture
// (render targets) and every depth-stencil surface come back cleared to 0
// (transparent black, stencil 0); managed and system-memory textures keep
// their pixels; all render, stage and sampler states, transforms, the texture
// binding and the viewport return to their defaults; the back buffer and the
// automatic depth-stencil surface are bound again. Handles stay valid.

// SD_OK, SD_ERR_DEVICELOST or SD_ERR_DEVICENOTRESET (SD_ERR_INVALIDCALL for
// a bad handle).
SoftResult SoftDevice_TestCooperativeLevel(SOFTDEVICE* device);

// Resets the device as described above, with a possibly new back-buffer size
// and format (desc; null keeps the current ones). Refused with
// SD_ERR_DEVICELOST while the loss lasts and SD_ERR_INVALIDCALL inside a scene
// or for a bad description. Resetting a device that is not lost is allowed
// and does the same.
SoftResult SoftDevice_Reset(SOFTDEVICE* device, const SoftDeviceDesc* desc);

// Changes the size of the back buffer (and of the automatic depth-stencil
// surface) without a reset: states and resources stay; the new back buffer
// and stencil are cleared to 0; when the back buffer is bound the viewport is
// set to its full size. Refused inside a scene. SD_OK or a failure (the old
// buffers stay on failure).
SoftResult SoftDevice_ResizeBackBuffer(SOFTDEVICE* device, int32_t width, int32_t height);

// Lends the back buffer the caller's pixels to draw into from now on
// (0xAARRGGBB words, pitch bytes from row to row: a multiple of 4, at least
// 4 x width), so that a frame is drawn where it is shown, without a copy of
// its own; null pixels give the back buffer its own storage back (its size
// unchanged). While lent, the back buffer has the lent size, and the
// automatic depth-stencil surface grows to cover it. The device never frees
// or clears lent pixels: a reset, a resize and the device's destruction give
// the back buffer its own storage first. Refused inside a scene.
// SD_ERR_OUTOFMEMORY when the depth-stencil surface cannot grow (nothing
// changes then).
SoftResult SoftDevice_LendBackBuffer(SOFTDEVICE* device, void* pixels, int32_t pitch, int32_t width, int32_t height);

// ---------------------------------------------------------------------------
// Scenes. Draw calls are accepted only inside a scene (else
// SD_ERR_INVALIDCALL and nothing is drawn). Scenes nest: BeginScene counts
// up, EndScene counts down (SD_ERR_INVALIDCALL when no scene is open).
// Clears, locks and presentation work inside and outside scenes.

SoftResult SoftDevice_BeginScene(SOFTDEVICE* device);
SoftResult SoftDevice_EndScene(SOFTDEVICE* device);

// The current scene depth (0 outside scenes).
int32_t SoftDevice_SceneDepth(SOFTDEVICE* device);

// ---------------------------------------------------------------------------
// Surfaces and render targets.

struct SoftSurfaceDesc {
  uint32_t format;  // SoftFormat
  int32_t width, height;
  uint32_t pool;   // SoftPool (back buffer and depth-stencil surfaces: SD_POOL_DEFAULT)
  uint32_t usage;  // SD_USAGE_RENDERTARGET for colour surfaces that can be bound
};

// The back buffer (a render-target surface owned by the device; valid until
// the device is destroyed, also across resizes and resets).
SOFTSURFACE* SoftDevice_GetBackBuffer(SOFTDEVICE* device);

// The automatic depth-stencil surface, or null when the device has none.
SOFTSURFACE* SoftDevice_GetAutoDepthStencil(SOFTDEVICE* device);

// Bytes of storage a texture (any colour format: every texel is kept as a
// 32-bit word) or, for SD_FMT_D24S8, a depth-stencil surface of that size
// takes: what an owner who counts its memory charges before making it. 0
// for a size below 1.
int64_t SoftDevice_StorageBytes(uint32_t format, int32_t width, int32_t height);

// Makes a D24S8 depth-stencil surface (its stencil cleared to 0). The caller
// releases it with SoftDevice_ReleaseSurface (or it goes with the device).
SoftResult SoftDevice_CreateDepthStencilSurface(SOFTDEVICE* device, int32_t width, int32_t height,
                                                SOFTSURFACE** surface);

// Releases a surface made by SoftDevice_CreateDepthStencilSurface; unbinds it
// first when it is bound. Other surfaces (back buffer, texture levels) are
// owned elsewhere and ignored.
void SoftDevice_ReleaseSurface(SOFTSURFACE* surface);

SoftResult SoftDevice_GetSurfaceDesc(SOFTSURFACE* surface, SoftSurfaceDesc* desc);

// Binds a render-target colour surface (the back buffer or level 0 of a
// render-target texture of this device). Like Direct3D 9 this resets the
// viewport to the whole surface and the scissor rectangle to the whole
// surface. Null or a surface that is not a render target: SD_ERR_INVALIDCALL.
SoftResult SoftDevice_SetRenderTarget(SOFTDEVICE* device, SOFTSURFACE* surface);
SOFTSURFACE* SoftDevice_GetRenderTarget(SOFTDEVICE* device);

// Binds a depth-stencil surface for the stencil test and stencil clears, or
// none (null). A surface smaller than the render target limits drawing with
// the stencil test on to its size.
SoftResult SoftDevice_SetDepthStencilSurface(SOFTDEVICE* device, SOFTSURFACE* surface);

// Read-back. Copies a colour surface (back buffer, render target or any
// texture level) into a system-memory texture of the same format whose size
// is at least the surface's; the surface's pixels land in its top-left
// corner. SD_ERR_INVALIDCALL for other combinations.
SoftResult SoftDevice_GetRenderTargetData(SOFTDEVICE* device, SOFTSURFACE* source, SOFTTEXTURE* destination);

// ---------------------------------------------------------------------------
// Textures.

// Makes a one-level texture. levels must be 0 or 1 (one level is made).
// format: SD_FMT_A8R8G8B8, SD_FMT_A4R4G4B4, SD_FMT_R5G6B5 or SD_FMT_A8L8 (also
// SD_FMT_X8R8G8B8 for system-memory read-back destinations); usage 0 or
// SD_USAGE_RENDERTARGET (pool DEFAULT only). Pixels start at 0.
// Failures: SD_ERR_INVALIDCALL for a size below 1, above the maximum, or not a
// power of two while SD_CAPS_POW2_ONLY is set, and for bad pool/usage
// combinations; SD_ERR_NOTAVAILABLE for a format the capabilities refuse;
// SD_ERR_OUTOFMEMORY. Creation works while the device is lost.
SoftResult SoftDevice_CreateTexture(SOFTDEVICE* device, int32_t width, int32_t height, int32_t levels, uint32_t usage,
                                    uint32_t format, uint32_t pool, SOFTTEXTURE** texture);

// Releases a texture (unbinding it from the stage and, for a render target,
// binding the back buffer again when its surface was bound). Null or an
// invalid handle is ignored.
void SoftDevice_ReleaseTexture(SOFTTEXTURE* texture);

SoftResult SoftDevice_GetTextureDesc(SOFTTEXTURE* texture, SoftSurfaceDesc* desc);

// Level 0 of the texture as a surface (owned by the texture; valid as long as
// it is), or null for level != 0 or a bad handle.
SOFTSURFACE* SoftDevice_GetTextureSurface(SOFTTEXTURE* texture, int32_t level);

struct SoftLockedRect {
  int32_t pitch;  // bytes from one row to the next
  void* bits;     // the first pixel of the locked rectangle
};

// Locks rect (null: the whole level; it must lie inside the texture) of level
// 0 for reading and writing in the texture's own format. A texture is locked
// at most once at a time. SD_LOCK_READONLY: the pixels are not written back
// at unlock. SD_LOCK_DISCARD: the old pixels of the rect need not be read
// (their content in the lock is undefined). Locking works in every pool and
// while the device is lost.
constexpr uint32_t SD_LOCK_READONLY = 1;
constexpr uint32_t SD_LOCK_DISCARD = 2;
SoftResult SoftDevice_LockTexture(SOFTTEXTURE* texture, int32_t level, SoftLockedRect* locked, const SoftRect* rect,
                                  uint32_t flags);
SoftResult SoftDevice_UnlockTexture(SOFTTEXTURE* texture, int32_t level);

// Binds the texture of stage 0 (stage must be 0), or none (null). A texture
// of the system-memory pool cannot be bound (SD_ERR_INVALIDCALL). With no
// texture bound, the texture argument of the stage reads opaque white.
SoftResult SoftDevice_SetTexture(SOFTDEVICE* device, int32_t stage, SOFTTEXTURE* texture);

// ---------------------------------------------------------------------------
// Render states (SoftDevice_SetRenderState). Defaults in brackets.

enum SoftRenderState : uint32_t {
  SD_RS_ZENABLE = 1,                   // [0] accepted, no depth test is done
  SD_RS_ZWRITEENABLE = 2,              // [1] accepted, no depth is written
  SD_RS_CULLMODE = 3,                  // SoftCull [SD_CULL_CCW]
  SD_RS_LIGHTING = 4,                  // [1] accepted, vertex colours are always used as they are
  SD_RS_ALPHABLENDENABLE = 5,          // [0]
  SD_RS_SRCBLEND = 6,                  // SoftBlend [SD_BLEND_ONE]
  SD_RS_DESTBLEND = 7,                 // SoftBlend [SD_BLEND_ZERO]
  SD_RS_BLENDOP = 8,                   // SoftBlendOp [SD_BLENDOP_ADD]
  SD_RS_SEPARATEALPHABLENDENABLE = 9,  // [0] off: alpha uses SRCBLEND / DESTBLEND / BLENDOP too
  SD_RS_SRCBLENDALPHA = 10,            // SoftBlend [SD_BLEND_ONE]
  SD_RS_DESTBLENDALPHA = 11,           // SoftBlend [SD_BLEND_ZERO]
  SD_RS_BLENDOPALPHA = 12,             // SoftBlendOp [SD_BLENDOP_ADD]
  SD_RS_ALPHATESTENABLE = 13,          // [0]
  SD_RS_ALPHAREF = 14,                 // 0..255 [0]
  SD_RS_ALPHAFUNC = 15,                // SoftCmp [SD_CMP_ALWAYS]
  SD_RS_STENCILENABLE = 16,            // [0]
  SD_RS_STENCILFUNC = 17,              // SoftCmp [SD_CMP_ALWAYS]
  SD_RS_STENCILREF = 18,               // [0]
  SD_RS_STENCILMASK = 19,              // [0xFFFFFFFF] read mask
  SD_RS_STENCILWRITEMASK = 20,         // [0xFFFFFFFF]
  SD_RS_STENCILFAIL = 21,              // SoftStencilOp [SD_STENCILOP_KEEP]
  SD_RS_STENCILZFAIL = 22,             // SoftStencilOp [SD_STENCILOP_KEEP] accepted (no depth test: never applies)
  SD_RS_STENCILPASS = 23,              // SoftStencilOp [SD_STENCILOP_KEEP]
  SD_RS_COLORWRITEENABLE = 24,         // SD_COLORWRITE_* bits [all four]
  SD_RS_SCISSORTESTENABLE = 25,        // [0]
  SD_RS_TEXTUREFACTOR = 26,            // ARGB for SD_TA_TFACTOR [0xFFFFFFFF]
  SD_RS_COUNT = 27
};

enum SoftCull : uint32_t {
  SD_CULL_NONE = 1,
  SD_CULL_CW = 2,   // removes triangles whose corners run clockwise on screen (y down)
  SD_CULL_CCW = 3,  // removes triangles whose corners run counter-clockwise on screen
};

// Blend factors. Applied per channel to the source (stage output) and the
// destination (render target); D*ALPHA on a target without alpha (X8R8G8B8,
// R5G6B5) read alpha as 255. SRCALPHASAT is min(As, 1 - Ad) for colour, 1
// for alpha.
enum SoftBlend : uint32_t {
  SD_BLEND_ZERO = 1,
  SD_BLEND_ONE = 2,
  SD_BLEND_SRCCOLOR = 3,
  SD_BLEND_INVSRCCOLOR = 4,
  SD_BLEND_SRCALPHA = 5,
  SD_BLEND_INVSRCALPHA = 6,
  SD_BLEND_DESTALPHA = 7,
  SD_BLEND_INVDESTALPHA = 8,
  SD_BLEND_DESTCOLOR = 9,
  SD_BLEND_INVDESTCOLOR = 10,
  SD_BLEND_SRCALPHASAT = 11,
};

enum SoftBlendOp : uint32_t {
  SD_BLENDOP_ADD = 1,          // src * f + dst * g, saturated
  SD_BLENDOP_SUBTRACT = 2,     // src * f - dst * g, clamped at 0
  SD_BLENDOP_REVSUBTRACT = 3,  // dst * g - src * f, clamped at 0
  SD_BLENDOP_MIN = 4,          // min(src, dst) (factors ignored)
  SD_BLENDOP_MAX = 5,          // max(src, dst) (factors ignored)
};

// Comparison functions of the alpha test (value = pixel alpha, reference =
// ALPHAREF: passes when "alpha FUNC reference") and of the stencil test
// (passes when "(reference & mask) FUNC (stencil & mask)").
enum SoftCmp : uint32_t {
  SD_CMP_NEVER = 1,
  SD_CMP_LESS = 2,
  SD_CMP_EQUAL = 3,
  SD_CMP_LESSEQUAL = 4,
  SD_CMP_GREATER = 5,
  SD_CMP_NOTEQUAL = 6,
  SD_CMP_GREATEREQUAL = 7,
  SD_CMP_ALWAYS = 8,
};

// Stencil operations; the written value is masked by STENCILWRITEMASK.
enum SoftStencilOp : uint32_t {
  SD_STENCILOP_KEEP = 1,
  SD_STENCILOP_ZERO = 2,
  SD_STENCILOP_REPLACE = 3,  // the reference value
  SD_STENCILOP_INCRSAT = 4,
  SD_STENCILOP_DECRSAT = 5,
  SD_STENCILOP_INVERT = 6,
  SD_STENCILOP_INCR = 7,  // wraps
  SD_STENCILOP_DECR = 8,  // wraps
};

constexpr uint32_t SD_COLORWRITE_RED = 1;
constexpr uint32_t SD_COLORWRITE_GREEN = 2;
constexpr uint32_t SD_COLORWRITE_BLUE = 4;
constexpr uint32_t SD_COLORWRITE_ALPHA = 8;
constexpr uint32_t SD_COLORWRITE_ALL = 15;

// Unknown states or values out of their enumeration: SD_ERR_INVALIDCALL, the
// state keeps its value.
SoftResult SoftDevice_SetRenderState(SOFTDEVICE* device, uint32_t state, uint32_t value);

// ---------------------------------------------------------------------------
// Texture stage 0 (SoftDevice_SetTextureStageState, stage must be 0).
// Colour = COLOROP(COLORARG1, COLORARG2), alpha = ALPHAOP(ALPHAARG1,
// ALPHAARG2). Defaults: colour MODULATE(TEXTURE, CURRENT), alpha
// SELECTARG1(TEXTURE, CURRENT). CURRENT at stage 0 is the diffuse colour.
// A DISABLE colour operation passes the diffuse colour and alpha through.

enum SoftStageState : uint32_t {
  SD_TSS_COLOROP = 1,
  SD_TSS_COLORARG1 = 2,
  SD_TSS_COLORARG2 = 3,
  SD_TSS_ALPHAOP = 4,
  SD_TSS_ALPHAARG1 = 5,
  SD_TSS_ALPHAARG2 = 6,
};

enum SoftTextureOp : uint32_t {
  SD_TOP_DISABLE = 1,
  SD_TOP_SELECTARG1 = 2,
  SD_TOP_SELECTARG2 = 3,
  SD_TOP_MODULATE = 4,    // arg1 * arg2
  SD_TOP_MODULATE2X = 5,  // arg1 * arg2 * 2, saturated
  SD_TOP_ADD = 6,         // arg1 + arg2, saturated
};

enum SoftTextureArg : uint32_t {
  SD_TA_DIFFUSE = 1,  // interpolated vertex colour (opaque white when the vertex format has none)
  SD_TA_CURRENT = 2,  // at stage 0 the same as DIFFUSE
  SD_TA_TEXTURE = 3,  // the sampled texel (opaque white with no texture bound)
  SD_TA_TFACTOR = 4,  // SD_RS_TEXTUREFACTOR
};

SoftResult SoftDevice_SetTextureStageState(SOFTDEVICE* device, int32_t stage, uint32_t state, uint32_t value);

// ---------------------------------------------------------------------------
// Sampler 0 (SoftDevice_SetSamplerState, sampler must be 0). Defaults: wrap in
// u and v, point filters, no mip filter.
//
// Point sampling takes texel (floor(u * width), floor(v * height)). Bilinear
// sampling weighs the four texels around (u * width - 0.5, v * height - 0.5)
// with 8-bit fractions. Address modes apply per texel index: WRAP repeats,
// MIRROR repeats mirrored, CLAMP repeats the edge texel. The magnification
// filter is used when a texel covers at least one pixel (the larger screen
// derivative of u * width and v * height is at most 1), the minification
// filter otherwise. There is one level: the mip filter is accepted and has
// no effect.

enum SoftSamplerState : uint32_t {
  SD_SAMP_ADDRESSU = 1,
  SD_SAMP_ADDRESSV = 2,
  SD_SAMP_MAGFILTER = 3,
  SD_SAMP_MINFILTER = 4,
  SD_SAMP_MIPFILTER = 5,
};

enum SoftAddress : uint32_t {
  SD_ADDRESS_WRAP = 1,
  SD_ADDRESS_MIRROR = 2,
  SD_ADDRESS_CLAMP = 3,
};

enum SoftFilter : uint32_t {
  SD_FILTER_NONE = 0,  // mip filter only
  SD_FILTER_POINT = 1,
  SD_FILTER_LINEAR = 2,
};

SoftResult SoftDevice_SetSamplerState(SOFTDEVICE* device, int32_t sampler, uint32_t state, uint32_t value);

// ---------------------------------------------------------------------------
// Transforms and viewport.

enum SoftTransform : uint32_t {
  SD_TS_WORLD = 1,
  SD_TS_VIEW = 2,
  SD_TS_PROJECTION = 3,
};

// A 4 x 4 matrix of floats in row-major order: m[row * 4 + column]; row
// vectors ([x y z 1] * M), so the translation sits in m[12], m[13], m[14].
// Every transform starts as the identity.
SoftResult SoftDevice_SetTransform(SOFTDEVICE* device, uint32_t which, const float matrix[16]);

// The viewport maps normalised device coordinates to this pixel rectangle and
// clips everything drawn to it (and clears). It must lie inside the render
// target (else SD_ERR_INVALIDCALL and the viewport stays).
struct SoftViewport {
  int32_t x, y, width, height;
  float minZ, maxZ;
};
SoftResult SoftDevice_SetViewport(SOFTDEVICE* device, const SoftViewport* viewport);
SoftResult SoftDevice_GetViewport(SOFTDEVICE* device, SoftViewport* viewport);

// ---------------------------------------------------------------------------
// Drawing from vertices in the caller's memory.

// Vertex formats: bit sets of the fields present, in this order in memory:
// position (x, y, z floats; with XYZRHW also rhw: 4 floats of screen
// coordinates used as they are, no transform), diffuse (32-bit ARGB
// 0xAARRGGBB), then one texture coordinate pair (u, v floats).
// Supported: XYZ or XYZRHW, with or without DIFFUSE, with or without TEX1.
// The two the back end uses:
//   SD_FVF_XYZ | SD_FVF_DIFFUSE            16 bytes
//   SD_FVF_XYZ | SD_FVF_DIFFUSE | SD_FVF_TEX1  24 bytes
constexpr uint32_t SD_FVF_XYZ = 0x002;
constexpr uint32_t SD_FVF_XYZRHW = 0x004;
constexpr uint32_t SD_FVF_DIFFUSE = 0x040;
constexpr uint32_t SD_FVF_TEX1 = 0x100;

// Sets the vertex format of later draws ([SD_FVF_XYZ | SD_FVF_DIFFUSE]);
// SD_ERR_INVALIDCALL for other bit sets.
SoftResult SoftDevice_SetFVF(SOFTDEVICE* device, uint32_t fvf);

// Byte size of a vertex of the format (0 when unsupported).
int32_t SoftDevice_FVFSize(uint32_t fvf);

enum SoftPrimitive : uint32_t {
  SD_PT_POINTLIST = 1,      // count points
  SD_PT_LINELIST = 2,       // count lines, 2 * count vertices
  SD_PT_LINESTRIP = 3,      // count lines, count + 1 vertices
  SD_PT_TRIANGLELIST = 4,   // count triangles, 3 * count vertices
  SD_PT_TRIANGLESTRIP = 5,  // count triangles, count + 2 vertices
  SD_PT_TRIANGLEFAN = 6,    // count triangles, count + 2 vertices (all share the first)
};

// Draws primitiveCount primitives of the type from vertices at data, stride
// bytes apart (stride must be at least the format's size), with the current
// states, inside a scene. Triangles whose corners are not finite, or whose
// w is not above 0, are skipped; geometry far outside the target is clipped
// first. Returns SD_OK (also when the device is lost: then nothing is drawn),
// SD_ERR_INVALIDCALL for bad arguments or outside a scene, or
// SD_ERR_OUTOFMEMORY when the transformed vertices cannot be held. At most
// 1 << 24 primitives a call. There is no depth clipping: z is ignored.
SoftResult SoftDevice_DrawPrimitiveUP(SOFTDEVICE* device, uint32_t type, uint32_t primitiveCount,
                                      const void* data, uint32_t stride);

// ---------------------------------------------------------------------------
// Clears. Sets every pixel of the viewport (intersected with the scissor
// rectangle while the scissor test is on) that lies in any of the count rects
// (all of it when count is 0 or rects is null) to colour (0xAARRGGBB,
// converted to the target's format) and/or the stencil of the bound
// depth-stencil surface to stencil (all 8 bits). Blending, alpha test, the
// stencil test and the colour write mask do not apply. SD_CLEAR_ZBUFFER is
// accepted and does nothing. SD_CLEAR_STENCIL without a bound depth-stencil
// surface: SD_ERR_INVALIDCALL.
constexpr uint32_t SD_CLEAR_TARGET = 1;
constexpr uint32_t SD_CLEAR_ZBUFFER = 2;
constexpr uint32_t SD_CLEAR_STENCIL = 4;
SoftResult SoftDevice_Clear(SOFTDEVICE* device, uint32_t count, const SoftRect* rects, uint32_t flags,
                            uint32_t colour, float z, uint32_t stencil);

// ---------------------------------------------------------------------------
// Presentation.

// A pixel buffer to present into (a window's surface): the first pixel,
// bytes from row to row, size, and format: SD_FMT_X8R8G8B8 / SD_FMT_A8R8G8B8
// (32-bit words 0xAARRGGBB; alpha written 255), SD_FMT_X8B8G8R8 /
// SD_FMT_A8B8G8R8 (bytes R, G, B, A), or SD_FMT_R5G6B5.
struct SoftPresentTarget {
  void* pixels;
  int32_t pitch;
  int32_t width, height;
  uint32_t format;
};

// Copies sourceRect of the back buffer (null: the whole back buffer) to
// destRect of the target (null: the same rectangle as the source). The two
// rectangles must have the same size (no stretching: SD_ERR_INVALIDCALL).
// Both are clipped to their buffers together (what falls outside the back
// buffer or the target is skipped on both sides); nothing outside the
// rectangle is touched. Returns SD_ERR_DEVICELOST while the device is lost or
// waits for its reset (nothing is copied), SD_OK otherwise.
SoftResult SoftDevice_Present(SOFTDEVICE* device, const SoftRect* sourceRect, const SoftRect* destRect,
                              const SoftPresentTarget* target);

// ---------------------------------------------------------------------------
// Statistics (for tests and diagnostics).

struct SoftDeviceStats {
  int32_t textures;         // live textures
  int32_t surfaces;         // live depth-stencil surfaces made by the caller
  int64_t textureBytes;     // storage of live textures
  int64_t drawCalls;        // SoftDevice_DrawPrimitiveUP calls that drew
  int64_t primitives;       // primitives handed to the rasteriser
  int64_t pixels;           // pixels that reached the pixel pipeline
  int64_t presents;         // successful presentations
  int64_t resets;           // successful resets
};
