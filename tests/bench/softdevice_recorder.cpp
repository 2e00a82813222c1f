// The draw-call recorder and its two replays (see softdevice_recorder.h).
#include "bench/softdevice_recorder.h"
#include "graphics/softdevice/softdevice_testing.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

// The hooked functions under their link names (the wrapped symbols are the
// mangled C++ names of the two calls).
#define SOFT_DRAW_SYMBOL "_Z26SoftDevice_DrawPrimitiveUPP10SOFTDEVICEjjPKvj"
#define SOFT_CLEAR_SYMBOL "_Z16SoftDevice_ClearP10SOFTDEVICEjPK8SoftRectjjfj"
SoftResult RealDraw(SOFTDEVICE* device, uint32_t type, uint32_t primitiveCount, const void* data, uint32_t stride)
    __asm__("__real_" SOFT_DRAW_SYMBOL);
SoftResult RealClear(SOFTDEVICE* device, uint32_t count, const SoftRect* rects, uint32_t flags, uint32_t colour,
                     float z, uint32_t stencil) __asm__("__real_" SOFT_CLEAR_SYMBOL);
SoftResult WrapDraw(SOFTDEVICE* device, uint32_t type, uint32_t primitiveCount, const void* data, uint32_t stride)
    __asm__("__wrap_" SOFT_DRAW_SYMBOL);
SoftResult WrapClear(SOFTDEVICE* device, uint32_t count, const SoftRect* rects, uint32_t flags, uint32_t colour,
                     float z, uint32_t stencil) __asm__("__wrap_" SOFT_CLEAR_SYMBOL);

namespace {

SoftRecording* g_recording = nullptr;

uint32_t VertexCount(uint32_t type, uint32_t n) {
  switch (type) {
    case SD_PT_POINTLIST: return n;
    case SD_PT_LINELIST: return n * 2;
    case SD_PT_LINESTRIP: return n + 1;
    case SD_PT_TRIANGLELIST: return n * 3;
    default: return n + 2;
  }
}

// The back buffer's size, noted at the recording's first call.
void NoteBackBuffer(SoftRecording* r, SOFTDEVICE* device) {
  if (r->backWidth > 0) return;
  SoftSurfaceDesc desc{};
  SoftDevice_GetSurfaceDesc(SoftDevice_GetBackBuffer(device), &desc);
  r->backWidth = desc.width;
  r->backHeight = desc.height;
}

void Snapshot(SOFTDEVICE* device, SoftRecordedCall& call) {
  std::memset(&call, 0, sizeof call);
  call.target = SoftDevice_GetRenderTarget(device);
  call.depth = SoftDevice_GetDepthStencilSurface(device);
  call.texture = SoftDevice_GetTexture(device, 0);
  for (uint32_t s = 1; s < SD_RS_COUNT; ++s) call.renderStates[s] = SoftDevice_GetRenderState(device, s);
  for (uint32_t s = SD_TSS_COLOROP; s <= SD_TSS_ALPHAARG2; ++s) call.stageStates[s] = SoftDevice_GetTextureStageState(device, 0, s);
  for (uint32_t s = SD_SAMP_ADDRESSU; s <= SD_SAMP_MIPFILTER; ++s) call.samplerStates[s] = SoftDevice_GetSamplerState(device, 0, s);
  SoftDevice_GetTransform(device, SD_TS_WORLD, call.world);
  SoftDevice_GetTransform(device, SD_TS_VIEW, call.view);
  SoftDevice_GetTransform(device, SD_TS_PROJECTION, call.projection);
  SoftDevice_GetViewport(device, &call.viewport);
  SoftDevice_GetScissorRect(device, &call.scissor);
  call.fvf = SoftDevice_GetFVF(device);
}

}  // namespace

SoftResult WrapDraw(SOFTDEVICE* device, uint32_t type, uint32_t primitiveCount, const void* data, uint32_t stride) {
  SoftRecording* r = g_recording;
  if (r && SoftDevice_IsValid(device) && data && primitiveCount > 0 && SoftDevice_SceneDepth(device) > 0) {
    r->device = device;
    NoteBackBuffer(r, device);
    SoftRecordedCall call;
    Snapshot(device, call);
    call.kind = SoftRecordedCall::DRAW;
    call.type = type;
    call.primitiveCount = primitiveCount;
    call.vertexCount = VertexCount(type, primitiveCount);
    call.stride = stride;
    call.vertexOffset = r->bytes.size();
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    r->bytes.insert(r->bytes.end(), bytes, bytes + size_t(call.vertexCount) * stride);
    r->calls.push_back(call);
    r->draws++;
  }
  return RealDraw(device, type, primitiveCount, data, stride);
}

SoftResult WrapClear(SOFTDEVICE* device, uint32_t count, const SoftRect* rects, uint32_t flags, uint32_t colour,
                     float z, uint32_t stencil) {
  SoftRecording* r = g_recording;
  if (r && SoftDevice_IsValid(device)) {
    r->device = device;
    NoteBackBuffer(r, device);
    SoftRecordedCall call;
    Snapshot(device, call);
    call.kind = SoftRecordedCall::CLEAR;
    call.rectCount = rects ? count : 0;
    call.rectOffset = r->rects.size();
    if (rects) r->rects.insert(r->rects.end(), rects, rects + count);
    call.flags = flags;
    call.colour = colour;
    call.stencil = stencil;
    r->calls.push_back(call);
    r->clears++;
  }
  return RealClear(device, count, rects, flags, colour, z, stencil);
}

void SoftRecorder_Start(SoftRecording* recording) {
  recording->calls.clear();
  recording->bytes.clear();
  recording->rects.clear();
  recording->draws = recording->clears = 0;
  recording->backWidth = recording->backHeight = 0;
  g_recording = recording;
}

void SoftRecorder_Stop() { g_recording = nullptr; }

bool SoftRecorder_LendBackBuffer(SoftRecording* recording) {
  if (!recording->device || recording->backWidth <= 0 || recording->backHeight <= 0) return false;
  recording->backPixels.assign(size_t(recording->backWidth) * size_t(recording->backHeight), 0);
  return SoftDevice_LendBackBuffer(recording->device, recording->backPixels.data(), recording->backWidth * 4,
                                   recording->backWidth, recording->backHeight) == SD_OK;
}

void SoftRecorder_ReplaySoft(const SoftRecording& recording) {
  SOFTDEVICE* d = recording.device;
  if (!d) return;
  SoftDevice_BeginScene(d);
  const SoftRecordedCall* last = nullptr;
  for (const SoftRecordedCall& c : recording.calls) {
    if (!last || last->target != c.target) SoftDevice_SetRenderTarget(d, c.target);
    if (!last || last->depth != c.depth) SoftDevice_SetDepthStencilSurface(d, c.depth);
    if (!last || last->texture != c.texture) SoftDevice_SetTexture(d, 0, c.texture);
    for (uint32_t s = 1; s < SD_RS_COUNT; ++s) {
      if (!last || last->renderStates[s] != c.renderStates[s]) SoftDevice_SetRenderState(d, s, c.renderStates[s]);
    }
    for (uint32_t s = SD_TSS_COLOROP; s <= SD_TSS_ALPHAARG2; ++s) {
      if (!last || last->stageStates[s] != c.stageStates[s]) SoftDevice_SetTextureStageState(d, 0, s, c.stageStates[s]);
    }
    for (uint32_t s = SD_SAMP_ADDRESSU; s <= SD_SAMP_MIPFILTER; ++s) {
      if (!last || last->samplerStates[s] != c.samplerStates[s]) SoftDevice_SetSamplerState(d, 0, s, c.samplerStates[s]);
    }
    if (!last || std::memcmp(last->world, c.world, sizeof c.world)) SoftDevice_SetTransform(d, SD_TS_WORLD, c.world);
    if (!last || std::memcmp(last->view, c.view, sizeof c.view)) SoftDevice_SetTransform(d, SD_TS_VIEW, c.view);
    if (!last || std::memcmp(last->projection, c.projection, sizeof c.projection)) {
      SoftDevice_SetTransform(d, SD_TS_PROJECTION, c.projection);
    }
    // The render target resets viewport and scissor: set them after it.
    if (!last || last->target != c.target || std::memcmp(&last->viewport, &c.viewport, sizeof c.viewport)) {
      SoftDevice_SetViewport(d, &c.viewport);
    }
    if (!last || last->target != c.target || std::memcmp(&last->scissor, &c.scissor, sizeof c.scissor)) {
      SoftDevice_SetScissorRect(d, &c.scissor);
    }
    if (!last || last->fvf != c.fvf) SoftDevice_SetFVF(d, c.fvf);
    if (c.kind == SoftRecordedCall::DRAW) {
      SoftDevice_DrawPrimitiveUP(d, c.type, c.primitiveCount, recording.bytes.data() + c.vertexOffset, c.stride);
    } else {
      SoftDevice_Clear(d, c.rectCount, c.rectCount ? recording.rects.data() + c.rectOffset : nullptr, c.flags,
                       c.colour, 1.0f, c.stencil);
    }
    last = &c;
  }
  SoftDevice_EndScene(d);
}

// ---------------------------------------------------------------------------
// The cairo replay.

namespace {

struct ScreenVertex {
  double x, y;  // the raster's coordinates: its pixel centre (i, j) is at (i, j)
  uint32_t colour;
  double u, v;  // texel units
};

struct Target {
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;
  // A8 masks: the box that stencil writes may have changed since the last
  // clear (the raster keeps the same box, so a clear touches only that).
  double dirty[4] = {0, 0, 0, 0};
};

// What one call draws, decided once when the replay is made.
struct CairoCall {
  const SoftRecordedCall* call;
  cairo_t* cr;             // the target's context (null: nothing to draw on the colour target)
  cairo_t* stencilCr;      // the depth-stencil mask's context when the call writes the stencil
  Target* stencilTarget;
  cairo_surface_t* mask;   // the depth-stencil mask the call is drawn through (stencil test)
  cairo_pattern_t* texture;  // surface pattern with its filter and extend (matrix set per call)
  bool whiteTexture;       // every texel white: a tint is the colour, the texture its mask
  bool tinted;             // the pattern is the picture tinted by the call's colour
  cairo_operator_t op;
  bool opaque;             // replaces colours on a target without alpha: the colour goes in as it is
  bool skip;
  double clip[4];          // x0, y0, x1, y1
  double bounds[4];        // the geometry's box inside the clip
  size_t first, count;     // screen vertices
};

double Channel(uint32_t c, int shift) { return double((c >> shift) & 255) / 255.0; }

void SetSolid(cairo_t* cr, uint32_t c) {
  cairo_set_source_rgba(cr, Channel(c, 16), Channel(c, 8), Channel(c, 0), Channel(c, 24));
}

void Multiply(const double* a, const double* b, double* out) {
  double r[16];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      double s = 0;
      for (int k = 0; k < 4; ++k) s += a[i * 4 + k] * b[k * 4 + j];
      r[i * 4 + j] = s;
    }
  std::memcpy(out, r, sizeof r);
}

cairo_extend_t ExtendOf(uint32_t address) {
  switch (address) {
    case SD_ADDRESS_CLAMP: return CAIRO_EXTEND_PAD;
    case SD_ADDRESS_MIRROR: return CAIRO_EXTEND_REFLECT;
    default: return CAIRO_EXTEND_REPEAT;
  }
}

// The cairo operator nearest to a blend state.
cairo_operator_t OperatorOf(const SoftRecordedCall& c) {
  const uint32_t* rs = c.renderStates;
  if (!rs[SD_RS_ALPHABLENDENABLE]) return CAIRO_OPERATOR_SOURCE;
  uint32_t s = rs[SD_RS_SRCBLEND], d = rs[SD_RS_DESTBLEND];
  if (s == SD_BLEND_SRCALPHA && d == SD_BLEND_ONE) return CAIRO_OPERATOR_ADD;
  if (s == SD_BLEND_DESTCOLOR && d == SD_BLEND_ZERO) return CAIRO_OPERATOR_MULTIPLY;
  if (s == SD_BLEND_INVDESTCOLOR && d == SD_BLEND_ZERO) return CAIRO_OPERATOR_DIFFERENCE;
  if (s == SD_BLEND_ONE && d == SD_BLEND_ZERO) return CAIRO_OPERATOR_SOURCE;
  return CAIRO_OPERATOR_OVER;
}

// The affine map from cairo coordinates to texels through three vertices;
// false when they are degenerate.
bool TexelMatrix(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c, cairo_matrix_t* m) {
  double x1 = b.x - a.x, y1 = b.y - a.y, x2 = c.x - a.x, y2 = c.y - a.y;
  double det = x1 * y2 - x2 * y1;
  if (std::fabs(det) < 1e-12) return false;
  double u1 = b.u - a.u, u2 = c.u - a.u, v1 = b.v - a.v, v2 = c.v - a.v;
  double ux = (u1 * y2 - u2 * y1) / det, uy = (u2 * x1 - u1 * x2) / det;
  double vx = (v1 * y2 - v2 * y1) / det, vy = (v2 * x1 - v1 * x2) / det;
  cairo_matrix_init(m, ux, vx, uy, vy, a.u - ux * a.x - uy * a.y, a.v - vx * a.x - vy * a.y);
  return true;
}

}  // namespace

struct CairoReplay {
  const SoftRecording* recording = nullptr;
  std::map<SOFTSURFACE*, Target> targets;     // colour targets (back buffer, render-target textures)
  std::map<SOFTSURFACE*, Target> stencils;    // A8 masks standing for depth-stencil surfaces
  std::map<SOFTTEXTURE*, cairo_surface_t*> textures;
  std::map<std::pair<cairo_surface_t*, uint32_t>, cairo_surface_t*> tinted;
  std::vector<cairo_pattern_t*> patterns;
  // The vertices where the raster puts them: a pixel (i, j) is cairo's
  // square from (i, j) to (i + 1, j + 1), so an edge at a whole coordinate
  // runs between pixels as in the raster's picture (the antialiased run);
  // and half a pixel on, where cairo's pixel centre (i + 0.5, j + 0.5)
  // stands on the raster's (the aliased run decides each pixel by that
  // centre, as the raster does).
  std::vector<ScreenVertex> vertices, centred;
  std::vector<CairoCall> calls;
};

namespace {

Target& TargetFor(CairoReplay* r, SOFTSURFACE* surface) {
  Target& t = r->targets[surface];
  if (!t.surface) {
    SoftSurfaceDesc desc{};
    SoftDevice_GetSurfaceDesc(surface, &desc);
    cairo_format_t format = desc.format == SD_FMT_X8R8G8B8 || desc.format == SD_FMT_R5G6B5 ? CAIRO_FORMAT_RGB24
                                                                                             : CAIRO_FORMAT_ARGB32;
    t.surface = cairo_image_surface_create(format, desc.width, desc.height);
    t.cr = cairo_create(t.surface);
  }
  return t;
}

Target& StencilFor(CairoReplay* r, SOFTSURFACE* surface) {
  Target& t = r->stencils[surface];
  if (!t.surface) {
    SoftSurfaceDesc desc{};
    SoftDevice_GetSurfaceDesc(surface, &desc);
    t.surface = cairo_image_surface_create(CAIRO_FORMAT_A8, desc.width, desc.height);
    t.cr = cairo_create(t.surface);
  }
  return t;
}

// A texture as a premultiplied ARGB32 surface; white: every texel's colour
// is white (a glyph or mask texture).
cairo_surface_t* TextureFor(CairoReplay* r, SOFTTEXTURE* texture, bool* white) {
  SoftSurfaceDesc desc{};
  SoftDevice_GetTextureDesc(texture, &desc);
  if (desc.usage & SD_USAGE_RENDERTARGET) {
    // A render target the recording draws into reads the cairo surface that
    // stands for it; one drawn before the recording (a cache) is a picture.
    SOFTSURFACE* surface = SoftDevice_GetTextureSurface(texture, 0);
    bool drawnInto = false;
    for (const SoftRecordedCall& c : r->recording->calls) drawnInto = drawnInto || c.target == surface;
    if (drawnInto) {
      *white = false;
      return TargetFor(r, surface).surface;
    }
  }
  auto found = r->textures.find(texture);
  cairo_surface_t* s = found != r->textures.end() ? found->second : nullptr;
  std::vector<uint32_t> pixels(size_t(desc.width) * desc.height);
  SoftDevice_ReadSurface(SoftDevice_GetTextureSurface(texture, 0), nullptr, pixels.data(), desc.width * 4,
                         SD_FMT_A8R8G8B8);
  bool allWhite = true;
  for (uint32_t p : pixels) allWhite = allWhite && ((p >> 24) == 0 || (p & 0xFFFFFFu) == 0xFFFFFFu);
  *white = allWhite;
  if (s) return s;
  s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, desc.width, desc.height);
  cairo_surface_flush(s);
  uint8_t* data = cairo_image_surface_get_data(s);
  int stride = cairo_image_surface_get_stride(s);
  for (int32_t y = 0; y < desc.height; ++y) {
    uint32_t* row = reinterpret_cast<uint32_t*>(data + size_t(y) * stride);
    for (int32_t x = 0; x < desc.width; ++x) {
      uint32_t p = pixels[size_t(y) * desc.width + x], a = p >> 24;
      auto pm = [&](int shift) { return (((p >> shift) & 255) * a + 127) / 255; };
      row[x] = (a << 24) | (pm(16) << 16) | (pm(8) << 8) | pm(0);
    }
  }
  cairo_surface_mark_dirty(s);
  r->textures[texture] = s;
  return s;
}

// A premultiplied picture times a colour (rgb), channel by channel, rounded
// as the raster rounds.
cairo_surface_t* TintedFor(CairoReplay* r, cairo_surface_t* picture, uint32_t rgb) {
  cairo_surface_t*& s = r->tinted[{picture, rgb}];
  if (s) return s;
  int w = cairo_image_surface_get_width(picture), h = cairo_image_surface_get_height(picture);
  s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_surface_flush(picture);
  cairo_surface_flush(s);
  const uint8_t* from = cairo_image_surface_get_data(picture);
  uint8_t* to = cairo_image_surface_get_data(s);
  int fromStride = cairo_image_surface_get_stride(picture), toStride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < h; ++y) {
    const uint32_t* a = reinterpret_cast<const uint32_t*>(from + size_t(y) * fromStride);
    uint32_t* b = reinterpret_cast<uint32_t*>(to + size_t(y) * toStride);
    for (int x = 0; x < w; ++x) {
      uint32_t p = a[x], out = p & 0xFF000000u;
      for (int shift = 0; shift < 24; shift += 8) {
        out |= ((((p >> shift) & 255) * ((rgb >> shift) & 255) + 127) / 255) << shift;
      }
      b[x] = out;
    }
  }
  cairo_surface_mark_dirty(s);
  return s;
}

void ToScreen(const SoftRecordedCall& c, const uint8_t* data, double tw, double th, std::vector<ScreenVertex>& out) {
  double world[16], view[16], projection[16], wv[16], m[16];
  for (int i = 0; i < 16; ++i) {
    world[i] = c.world[i];
    view[i] = c.view[i];
    projection[i] = c.projection[i];
  }
  Multiply(world, view, wv);
  Multiply(wv, projection, m);
  bool rhw = (c.fvf & SD_FVF_XYZRHW) != 0;
  size_t offset = rhw ? 16 : 12, colourOffset = offset;
  if (c.fvf & SD_FVF_DIFFUSE) offset += 4;
  const SoftViewport& vp = c.viewport;
  for (uint32_t i = 0; i < c.vertexCount; ++i) {
    const uint8_t* src = data + size_t(i) * c.stride;
    float f[3];
    std::memcpy(f, src, 12);
    ScreenVertex v;
    if (rhw) {
      v.x = f[0];
      v.y = f[1];
    } else {
      double cx = f[0] * m[0] + f[1] * m[4] + f[2] * m[8] + m[12];
      double cy = f[0] * m[1] + f[1] * m[5] + f[2] * m[9] + m[13];
      double cw = f[0] * m[3] + f[1] * m[7] + f[2] * m[11] + m[15];
      v.x = vp.x + (cx / cw + 1.0) * vp.width * 0.5;
      v.y = vp.y + (1.0 - cy / cw) * vp.height * 0.5;
    }
    v.colour = 0xFFFFFFFFu;
    if (c.fvf & SD_FVF_DIFFUSE) std::memcpy(&v.colour, src + colourOffset, 4);
    v.u = v.v = 0;
    if (c.fvf & SD_FVF_TEX1) {
      float uv[2];
      std::memcpy(uv, src + offset, 8);
      v.u = uv[0] * tw;
      v.v = uv[1] * th;
    }
    out.push_back(v);
  }
}

bool StageUsesTexture(const SoftRecordedCall& c) {
  const uint32_t* ts = c.stageStates;
  auto uses = [](uint32_t op, uint32_t a1, uint32_t a2) {
    if (op == SD_TOP_DISABLE) return false;
    bool first = op != SD_TOP_SELECTARG2, second = op != SD_TOP_SELECTARG1;
    return (first && a1 == SD_TA_TEXTURE) || (second && a2 == SD_TA_TEXTURE);
  };
  return ts[SD_TSS_COLOROP] != SD_TOP_DISABLE &&
         (uses(ts[SD_TSS_COLOROP], ts[SD_TSS_COLORARG1], ts[SD_TSS_COLORARG2]) ||
          uses(ts[SD_TSS_ALPHAOP], ts[SD_TSS_ALPHAARG1], ts[SD_TSS_ALPHAARG2]));
}

// The triangles of a draw as a path (or the lines, points).
void AddPath(cairo_t* cr, const SoftRecordedCall& c, const ScreenVertex* v) {
  auto tri = [&](const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& d) {
    cairo_move_to(cr, a.x, a.y);
    cairo_line_to(cr, b.x, b.y);
    cairo_line_to(cr, d.x, d.y);
    cairo_close_path(cr);
  };
  uint32_t n = c.primitiveCount;
  switch (c.type) {
    case SD_PT_TRIANGLELIST:
      for (uint32_t i = 0; i < n; ++i) tri(v[3 * i], v[3 * i + 1], v[3 * i + 2]);
      break;
    case SD_PT_TRIANGLESTRIP:
      for (uint32_t i = 0; i < n; ++i) tri(v[i], v[i + 1], v[i + 2]);
      break;
    case SD_PT_TRIANGLEFAN:
      // One polygon: the fan's outline.
      cairo_move_to(cr, v[0].x, v[0].y);
      for (uint32_t i = 1; i < n + 2; ++i) cairo_line_to(cr, v[i].x, v[i].y);
      cairo_close_path(cr);
      break;
    case SD_PT_POINTLIST:
      for (uint32_t i = 0; i < n; ++i) cairo_rectangle(cr, std::floor(v[i].x), std::floor(v[i].y), 1, 1);
      break;
    default: break;
  }
}

bool FlatColours(const SoftRecordedCall& c, const ScreenVertex* v) {
  for (uint32_t i = 1; i < c.vertexCount; ++i)
    if (v[i].colour != v[0].colour) return false;
  return true;
}

// Shaded triangles: a mesh pattern with one patch per triangle.
cairo_pattern_t* Mesh(const SoftRecordedCall& c, const ScreenVertex* v) {
  cairo_pattern_t* mesh = cairo_pattern_create_mesh();
  auto tri = [&](const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& d) {
    cairo_mesh_pattern_begin_patch(mesh);
    cairo_mesh_pattern_move_to(mesh, a.x, a.y);
    cairo_mesh_pattern_line_to(mesh, b.x, b.y);
    cairo_mesh_pattern_line_to(mesh, d.x, d.y);
    const ScreenVertex* corners[3] = {&a, &b, &d};
    for (int k = 0; k < 3; ++k) {
      uint32_t col = corners[k]->colour;
      cairo_mesh_pattern_set_corner_color_rgba(mesh, k, Channel(col, 16), Channel(col, 8), Channel(col, 0),
                                               Channel(col, 24));
    }
    cairo_mesh_pattern_end_patch(mesh);
  };
  uint32_t n = c.primitiveCount;
  for (uint32_t i = 0; i < n; ++i) {
    if (c.type == SD_PT_TRIANGLELIST) tri(v[3 * i], v[3 * i + 1], v[3 * i + 2]);
    else if (c.type == SD_PT_TRIANGLESTRIP) tri(v[i], v[i + 1], v[i + 2]);
    else tri(v[0], v[i + 1], v[i + 2]);
  }
  return mesh;
}

}  // namespace

CairoReplay* CairoReplay_Create(const SoftRecording& recording) {
  CairoReplay* r = new CairoReplay();
  r->recording = &recording;
  for (const SoftRecordedCall& c : recording.calls) {
    CairoCall cc{};
    cc.call = &c;
    cc.op = OperatorOf(c);
    const uint32_t* rs = c.renderStates;
    SoftRect clip{c.viewport.x, c.viewport.y, c.viewport.x + c.viewport.width, c.viewport.y + c.viewport.height};
    if (rs[SD_RS_SCISSORTESTENABLE]) {
      clip.left = std::max(clip.left, c.scissor.left);
      clip.top = std::max(clip.top, c.scissor.top);
      clip.right = std::min(clip.right, c.scissor.right);
      clip.bottom = std::min(clip.bottom, c.scissor.bottom);
    }
    cc.clip[0] = clip.left;
    cc.clip[1] = clip.top;
    cc.clip[2] = std::max(clip.left, clip.right);
    cc.clip[3] = std::max(clip.top, clip.bottom);
    bool stencilOn = rs[SD_RS_STENCILENABLE] && c.depth;
    bool writesColour = rs[SD_RS_COLORWRITEENABLE] != 0;
    if (writesColour) {
      Target& target = TargetFor(r, c.target);
      cc.cr = target.cr;
      cc.opaque = cc.op == CAIRO_OPERATOR_SOURCE &&
                  cairo_image_surface_get_format(target.surface) == CAIRO_FORMAT_RGB24;
    }
    if (stencilOn && rs[SD_RS_STENCILPASS] == SD_STENCILOP_REPLACE) {
      cc.stencilTarget = &StencilFor(r, c.depth);
      cc.stencilCr = cc.stencilTarget->cr;
    }
    if (stencilOn && rs[SD_RS_STENCILFUNC] == SD_CMP_EQUAL) cc.mask = StencilFor(r, c.depth).surface;
    if (c.kind == SoftRecordedCall::CLEAR) {
      if (c.flags & SD_CLEAR_STENCIL && c.depth) {
        cc.stencilTarget = &StencilFor(r, c.depth);
        cc.stencilCr = cc.stencilTarget->cr;
      }
      if (c.flags & SD_CLEAR_TARGET) cc.cr = TargetFor(r, c.target).cr;
      r->calls.push_back(cc);
      continue;
    }
    double tw = 1, th = 1;
    cairo_surface_t* texture = nullptr;
    if (c.texture && StageUsesTexture(c)) {
      texture = TextureFor(r, c.texture, &cc.whiteTexture);
      tw = cairo_image_surface_get_width(texture);
      th = cairo_image_surface_get_height(texture);
    }
    cc.first = r->vertices.size();
    ToScreen(c, recording.bytes.data() + c.vertexOffset, tw, th, r->vertices);
    if (texture) {
      // A picture tinted by a colour: cairo has no per-channel product, so
      // the tinted picture is made once here (as a cairo program would keep
      // it) and drawn with the tint's alpha.
      uint32_t tint = r->vertices[cc.first].colour;
      if (!cc.whiteTexture && (tint & 0xFFFFFFu) != 0xFFFFFFu) {
        texture = TintedFor(r, texture, tint & 0xFFFFFFu);
        cc.tinted = true;
      }
      cc.texture = cairo_pattern_create_for_surface(texture);
      bool linear = c.samplerStates[SD_SAMP_MAGFILTER] == SD_FILTER_LINEAR ||
                    c.samplerStates[SD_SAMP_MINFILTER] == SD_FILTER_LINEAR;
      cairo_pattern_set_filter(cc.texture, linear ? CAIRO_FILTER_BILINEAR : CAIRO_FILTER_NEAREST);
      cairo_pattern_set_extend(cc.texture, ExtendOf(c.samplerStates[SD_SAMP_ADDRESSU]));
      r->patterns.push_back(cc.texture);
    }
    cc.count = c.vertexCount;
    double box[4] = {1e300, 1e300, -1e300, -1e300};
    for (size_t i = cc.first; i < cc.first + cc.count; ++i) {
      box[0] = std::min(box[0], std::floor(r->vertices[i].x) - 1);
      box[1] = std::min(box[1], std::floor(r->vertices[i].y) - 1);
      box[2] = std::max(box[2], std::ceil(r->vertices[i].x + 0.5) + 1);
      box[3] = std::max(box[3], std::ceil(r->vertices[i].y + 0.5) + 1);
    }
    cc.bounds[0] = std::max(box[0], cc.clip[0]);
    cc.bounds[1] = std::max(box[1], cc.clip[1]);
    cc.bounds[2] = std::max(cc.bounds[0], std::min(box[2], cc.clip[2]));
    cc.bounds[3] = std::max(cc.bounds[1], std::min(box[3], cc.clip[3]));
    cc.skip = !cc.cr && !cc.stencilCr;
    r->calls.push_back(cc);
  }
  // The aligned form: a coordinate on a pixel's edge (a whole coordinate,
  // as the renderer puts rectangles) stays there, where the raster's
  // coverage of such an edge changes; any other goes half a pixel on as in
  // the centred form (an edge at i - 0.5, as textured quads come, is then
  // between pixels; a sloping edge divides pixels by their centres).
  r->centred = r->vertices;
  auto onEdge = [](double c) { return std::fabs(c - std::round(c)) < 1.0 / 512.0; };
  for (size_t i = 0; i < r->vertices.size(); ++i) {
    ScreenVertex& centred = r->centred[i];
    ScreenVertex& aligned = r->vertices[i];
    centred.x += 0.5;
    centred.y += 0.5;
    if (!onEdge(aligned.x)) aligned.x += 0.5;
    if (!onEdge(aligned.y)) aligned.y += 0.5;
  }
  if (std::getenv("ORVEX_CAIRO_REPLAY_STATS")) {
    int masked = 0, stencil = 0, textured = 0, shaded = 0, lines = 0, clears = 0;
    for (const CairoCall& cc : r->calls) {
      const SoftRecordedCall& c = *cc.call;
      if (c.kind == SoftRecordedCall::CLEAR) { ++clears; continue; }
      masked += cc.mask != nullptr;
      stencil += cc.stencilCr != nullptr;
      textured += cc.texture != nullptr;
      lines += c.type == SD_PT_LINELIST || c.type == SD_PT_LINESTRIP;
      shaded += !cc.texture && !FlatColours(c, r->vertices.data() + cc.first);
    }
    if (const char* at = std::getenv("ORVEX_CAIRO_REPLAY_AT")) {
      double px = 0, py = 0;
      std::sscanf(at, "%lf,%lf", &px, &py);
      for (const CairoCall& cc : r->calls) {
        const SoftRecordedCall& c = *cc.call;
        if (c.kind != SoftRecordedCall::DRAW || px < cc.bounds[0] || px >= cc.bounds[2] || py < cc.bounds[1] ||
            py >= cc.bounds[3])
          continue;
        const uint32_t* rs = c.renderStates;
        std::fprintf(stderr,
                     "  type %u n %u tex %d white %d tinted %d colour %08x blend %u %u/%u op %d stage %u(%u,%u) "
                     "a %u(%u,%u) tfactor %08x atest %u stencil %u/%u cw %x mask %d\n",
                     c.type, c.primitiveCount, cc.texture != nullptr, cc.whiteTexture, cc.tinted,
                     r->vertices[cc.first].colour, rs[SD_RS_ALPHABLENDENABLE], rs[SD_RS_SRCBLEND], rs[SD_RS_DESTBLEND],
                     int(cc.op), c.stageStates[1], c.stageStates[2], c.stageStates[3], c.stageStates[4],
                     c.stageStates[5], c.stageStates[6], rs[SD_RS_TEXTUREFACTOR], rs[SD_RS_ALPHATESTENABLE],
                     rs[SD_RS_STENCILENABLE], rs[SD_RS_STENCILFUNC], rs[SD_RS_COLORWRITEENABLE], cc.mask != nullptr);
      }
    }
    std::fprintf(stderr, "cairo replay: %zu calls, %d clears, %d masked, %d stencil writes, %d textured, %d shaded, %d lines, %zu targets\n",
                 r->calls.size(), clears, masked, stencil, textured, shaded, lines, r->targets.size());
  }
  return r;
}

void CairoReplay_Free(CairoReplay* r) {
  if (!r) return;
  for (cairo_pattern_t* p : r->patterns) cairo_pattern_destroy(p);
  for (auto& [k, t] : r->textures) cairo_surface_destroy(t);
  for (auto& [k, t] : r->tinted) cairo_surface_destroy(t);
  for (auto* m : {&r->targets, &r->stencils}) {
    for (auto& [k, t] : *m) {
      cairo_destroy(t.cr);
      cairo_surface_destroy(t.surface);
    }
  }
  delete r;
}

namespace {

void PaintTexture(cairo_t* cr, const CairoCall& cc, uint32_t tint, bool forStencil, double stencilAlpha);

// Draws one call's geometry on cr with its source: a solid colour, shaded
// triangles, or the texture (tinted) through the geometry.
// v: the outline's vertices; at: the same vertices where cairo's pixel
// centres stand on the raster's, which map the texture (each pixel takes
// the texel the raster's pixel centre takes).
void DrawOn(cairo_t* cr, const CairoCall& cc, const ScreenVertex* v, const ScreenVertex* at, bool forStencil) {
  const SoftRecordedCall& c = *cc.call;
  // A stencil write puts the reference (under the write mask): 1 marks the
  // mask, 0 erases from it.
  const double stencilAlpha =
      (c.renderStates[SD_RS_STENCILREF] & c.renderStates[SD_RS_STENCILWRITEMASK] & 255) ? 1.0 : 0.0;
  bool lines = c.type == SD_PT_LINELIST || c.type == SD_PT_LINESTRIP;
  if (lines) {
    for (uint32_t i = 0; i < c.primitiveCount; ++i) {
      const ScreenVertex& a = c.type == SD_PT_LINELIST ? v[2 * i] : v[i];
      const ScreenVertex& b = c.type == SD_PT_LINELIST ? v[2 * i + 1] : v[i + 1];
      cairo_move_to(cr, a.x, a.y);
      cairo_line_to(cr, b.x, b.y);
    }
    if (forStencil) cairo_set_source_rgba(cr, 0, 0, 0, stencilAlpha);
    else SetSolid(cr, cc.opaque ? v[0].colour | 0xFF000000u : v[0].colour);
    cairo_stroke(cr);
    return;
  }
  if (!cc.texture) {
    AddPath(cr, c, v);
    if (forStencil) {
      cairo_set_source_rgba(cr, 0, 0, 0, stencilAlpha);
      cairo_fill(cr);
    } else if (FlatColours(c, v)) {
      // A target without alpha keeps the colour whatever its alpha when
      // nothing is blended.
      SetSolid(cr, cc.opaque ? v[0].colour | 0xFF000000u : v[0].colour);
      cairo_fill(cr);
    } else {
      cairo_pattern_t* mesh = Mesh(c, v);
      cairo_set_source(cr, mesh);
      cairo_fill(cr);
      cairo_pattern_destroy(mesh);
    }
    return;
  }
  // Textured triangles: the texture mapped through each run of triangles
  // that share one mapping (a bitmap's quad, a glyph) in one composite.
  // Reused from call to call: the replay allocates nothing per call itself.
  static std::vector<const ScreenVertex*> tris;
  tris.clear();
  uint32_t n = c.primitiveCount;
  for (uint32_t i = 0; i < n; ++i) {
    const ScreenVertex *a, *b, *d;
    if (c.type == SD_PT_TRIANGLELIST) a = &v[3 * i], b = &v[3 * i + 1], d = &v[3 * i + 2];
    else if (c.type == SD_PT_TRIANGLESTRIP) a = &v[i], b = &v[i + 1], d = &v[i + 2];
    else if (c.type == SD_PT_TRIANGLEFAN) a = &v[0], b = &v[i + 1], d = &v[i + 2];
    else break;
    tris.insert(tris.end(), {a, b, d});
  }
  if (c.type == SD_PT_POINTLIST) return;
  size_t t = 0, count = tris.size() / 3;
  while (t < count) {
    cairo_matrix_t m;
    auto centre = [&](const ScreenVertex* p) { return at + (p - v); };
    if (!TexelMatrix(*centre(tris[3 * t]), *centre(tris[3 * t + 1]), *centre(tris[3 * t + 2]), &m)) {
      ++t;
      continue;
    }
    size_t end = t + 1;
    auto maps = [&](const ScreenVertex* q) {
      const ScreenVertex* p = centre(q);
      double u = p->x, w = p->y;
      cairo_matrix_transform_point(&m, &u, &w);
      return std::fabs(u - p->u) < 1e-3 && std::fabs(w - p->v) < 1e-3;
    };
    while (end < count && maps(tris[3 * end]) && maps(tris[3 * end + 1]) && maps(tris[3 * end + 2])) ++end;
    // A run that covers a rectangle (a quad's two triangles) is given as
    // one: cairo clips to a box without a mask.
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300, area = 0;
    bool corners = true;
    for (size_t k = 3 * t; k < 3 * end; ++k) {
      x0 = std::min(x0, tris[k]->x), y0 = std::min(y0, tris[k]->y);
      x1 = std::max(x1, tris[k]->x), y1 = std::max(y1, tris[k]->y);
    }
    for (size_t k = t; k < end; ++k) {
      const ScreenVertex *a = tris[3 * k], *b = tris[3 * k + 1], *d = tris[3 * k + 2];
      area += std::fabs((b->x - a->x) * (d->y - a->y) - (d->x - a->x) * (b->y - a->y)) / 2;
      for (const ScreenVertex* p : {a, b, d}) {
        corners = corners && (p->x == x0 || p->x == x1) && (p->y == y0 || p->y == y1);
      }
    }
    if (corners && std::fabs(area - (x1 - x0) * (y1 - y0)) < 1e-6) {
      cairo_rectangle(cr, x0, y0, x1 - x0, y1 - y0);
    } else {
      for (size_t k = t; k < end; ++k) {
        cairo_move_to(cr, tris[3 * k]->x, tris[3 * k]->y);
        cairo_line_to(cr, tris[3 * k + 1]->x, tris[3 * k + 1]->y);
        cairo_line_to(cr, tris[3 * k + 2]->x, tris[3 * k + 2]->y);
        cairo_close_path(cr);
      }
    }
    cairo_pattern_set_matrix(cc.texture, &m);
    PaintTexture(cr, cc, tris[3 * t]->colour, forStencil, stencilAlpha);
    t = end;
  }
}

void PaintTexture(cairo_t* cr, const CairoCall& cc, uint32_t tint, bool forStencil, double stencilAlpha) {
  cairo_save(cr);
  cairo_clip(cr);
  if (forStencil) {
    cairo_set_source_rgba(cr, 0, 0, 0, stencilAlpha);
    cairo_mask(cr, cc.texture);
  } else if (tint == 0xFFFFFFFFu) {
    cairo_set_source(cr, cc.texture);
    cairo_paint(cr);
  } else if (cc.whiteTexture) {
    // A tinted mask (glyphs): the tint through the texture's alpha.
    SetSolid(cr, tint);
    cairo_mask(cr, cc.texture);
  } else {
    // The picture (tinted beforehand when the tint has a colour) at the
    // tint's alpha.
    cairo_set_source(cr, cc.texture);
    cairo_paint_with_alpha(cr, Channel(tint, 24));
  }
  cairo_restore(cr);
}

}  // namespace

void CairoReplay_Run(CairoReplay* r, bool antialias) {
  cairo_antialias_t aa = antialias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE;
  for (auto* m : {&r->targets, &r->stencils}) {
    for (auto& [k, t] : *m) {
      cairo_set_antialias(t.cr, aa);
      cairo_set_line_width(t.cr, 1.0);
      cairo_set_line_cap(t.cr, CAIRO_LINE_CAP_BUTT);
      cairo_reset_clip(t.cr);
    }
  }
  std::map<cairo_t*, const double*> clips;
  auto clipTo = [&](cairo_t* cr, const double* clip) {
    const double*& current = clips[cr];
    if (current && std::memcmp(current, clip, sizeof(double) * 4) == 0) return;
    current = clip;
    cairo_reset_clip(cr);
    cairo_rectangle(cr, clip[0], clip[1], clip[2] - clip[0], clip[3] - clip[1]);
    cairo_clip(cr);
  };
  const SoftRecording& rec = *r->recording;
  for (const CairoCall& cc : r->calls) {
    const SoftRecordedCall& c = *cc.call;
    if (c.kind == SoftRecordedCall::CLEAR) {
      const SoftRect* rects = c.rectCount ? rec.rects.data() + c.rectOffset : nullptr;
      for (cairo_t* cr : {cc.cr, cc.stencilCr}) {
        if (!cr) continue;
        clipTo(cr, cc.clip);
        if (cr == cc.stencilCr && !rects) {
          // Only what writes may have changed since the last clear.
          double* d = cc.stencilTarget->dirty;
          cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
          cairo_set_source_rgba(cr, 0, 0, 0, c.stencil ? 1.0 : 0.0);
          if (c.stencil) cairo_paint(cr);
          else if (d[2] > d[0] && d[3] > d[1]) {
            cairo_rectangle(cr, d[0], d[1], d[2] - d[0], d[3] - d[1]);
            cairo_fill(cr);
          }
          d[0] = d[1] = d[2] = d[3] = 0;
          if (c.stencil) {
            d[2] = cairo_image_surface_get_width(cc.stencilTarget->surface);
            d[3] = cairo_image_surface_get_height(cc.stencilTarget->surface);
          }
          continue;
        }
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        if (cr == cc.stencilCr) {
          cairo_set_source_rgba(cr, 0, 0, 0, c.stencil ? 1.0 : 0.0);
        } else {
          // A target without alpha takes the colour whatever its alpha.
          bool opaque = cairo_image_surface_get_format(cairo_get_target(cr)) == CAIRO_FORMAT_RGB24;
          SetSolid(cr, opaque ? c.colour | 0xFF000000u : c.colour);
        }
        if (rects) {
          for (uint32_t i = 0; i < c.rectCount; ++i) {
            cairo_rectangle(cr, rects[i].left, rects[i].top, rects[i].right - rects[i].left,
                            rects[i].bottom - rects[i].top);
          }
          cairo_fill(cr);
        } else {
          cairo_paint(cr);
        }
      }
      continue;
    }
    if (cc.skip) continue;
    const ScreenVertex* v = (antialias ? r->vertices : r->centred).data() + cc.first;
    const ScreenVertex* at = r->centred.data() + cc.first;
    if (cc.stencilCr) {
      double* d = cc.stencilTarget->dirty;
      if (d[2] <= d[0] || d[3] <= d[1]) {
        std::memcpy(d, cc.bounds, sizeof cc.bounds);
      } else {
        d[0] = std::min(d[0], cc.bounds[0]);
        d[1] = std::min(d[1], cc.bounds[1]);
        d[2] = std::max(d[2], cc.bounds[2]);
        d[3] = std::max(d[3], cc.bounds[3]);
      }
      clipTo(cc.stencilCr, cc.clip);
      cairo_set_operator(cc.stencilCr, CAIRO_OPERATOR_SOURCE);
      DrawOn(cc.stencilCr, cc, v, at, true);
    }
    if (!cc.cr) continue;
    cairo_t* cr = cc.cr;
    clipTo(cr, cc.clip);
    if (cc.mask) {
      // The group covers only the geometry's box.
      cairo_save(cr);
      cairo_rectangle(cr, cc.bounds[0], cc.bounds[1], cc.bounds[2] - cc.bounds[0], cc.bounds[3] - cc.bounds[1]);
      cairo_clip(cr);
      cairo_push_group(cr);
      cairo_set_operator(cr, cc.op);
      DrawOn(cr, cc, v, at, false);
      cairo_pop_group_to_source(cr);
      cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
      cairo_mask_surface(cr, cc.mask, 0, 0);
      cairo_restore(cr);
    } else {
      cairo_set_operator(cr, cc.op);
      DrawOn(cr, cc, v, at, false);
    }
  }
  for (auto& [k, t] : r->targets) cairo_surface_flush(t.surface);
}

bool CairoReplay_ReadBackBuffer(CairoReplay* r, std::vector<uint32_t>* pixels, int32_t* width, int32_t* height) {
  SOFTSURFACE* back = SoftDevice_GetBackBuffer(r->recording->device);
  auto found = r->targets.find(back);
  if (found == r->targets.end()) return false;
  cairo_surface_t* s = found->second.surface;
  *width = cairo_image_surface_get_width(s);
  *height = cairo_image_surface_get_height(s);
  int stride = cairo_image_surface_get_stride(s);
  bool rgb = cairo_image_surface_get_format(s) == CAIRO_FORMAT_RGB24;
  const uint8_t* data = cairo_image_surface_get_data(s);
  pixels->resize(size_t(*width) * *height);
  for (int32_t y = 0; y < *height; ++y) {
    const uint32_t* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * stride);
    for (int32_t x = 0; x < *width; ++x) (*pixels)[size_t(y) * *width + x] = rgb ? row[x] | 0xFF000000u : row[x];
  }
  return true;
}
