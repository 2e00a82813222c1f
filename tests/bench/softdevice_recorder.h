// A recorder of the draw calls a program makes on SoftDevice, for the
// benchmarks: each draw and clear is kept with the device state it ran
// under (render, stage and sampler states, transforms, viewport, scissor,
// vertex format, texture, render target, depth-stencil surface) and its
// vertices. A recording can then be replayed
//   - through SoftDevice itself (the same calls, without the back end that
//     made them), and
//   - through cairo: each call drawn by a cairo image surface of the same
//     size and format as its render target (rectangles and triangles as
//     filled paths, bitmaps as surface patterns with their filter, tint and
//     blend, stencil masks as A8 masks, lines as one-pixel strokes),
// so the raster's time can be set beside cairo's for the same work.
//
// Where cairo has no like form the replay takes the nearest one: a picture
// tinted by a colour is tinted once when the replay is made (cairo has no
// per-channel product) and drawn at the tint's alpha; a glyph texture (all
// texels white) is the tint's mask; a clip mask is an A8 surface with the
// texels' alpha, not their alpha test; blend factors map to the nearest
// operator; a colour replaced on a target without alpha goes in opaque.
// Pixels a target with alpha keeps unpremultiplied come out premultiplied.
// ORVEX_CAIRO_REPLAY_STATS=1 prints what a replay holds when it is made;
// with ORVEX_CAIRO_REPLAY_AT=x,y also every draw whose box holds (x, y).
//
// The recorder hooks SoftDevice_DrawPrimitiveUP and SoftDevice_Clear at link
// time (-Wl,--wrap=...): a benchmark that links it links with those options
// (see tests/bench/CMakeLists.txt). Outside a recording the hooks pass every
// call straight on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "graphics/softdevice/softdevice.h"

struct SoftRecordedCall {
  enum Kind : uint32_t { DRAW, CLEAR } kind;
  SOFTSURFACE* target;
  SOFTSURFACE* depth;
  SOFTTEXTURE* texture;
  uint32_t renderStates[SD_RS_COUNT];
  uint32_t stageStates[7];
  uint32_t samplerStates[6];
  float world[16], view[16], projection[16];
  SoftViewport viewport;
  SoftRect scissor;
  uint32_t fvf;
  // DRAW
  uint32_t type, primitiveCount, vertexCount, stride;
  size_t vertexOffset;  // into SoftRecording::bytes
  // CLEAR
  uint32_t rectCount;
  size_t rectOffset;  // into SoftRecording::rects
  uint32_t flags, colour, stencil;
};

struct SoftRecording {
  SOFTDEVICE* device = nullptr;
  std::vector<SoftRecordedCall> calls;
  std::vector<uint8_t> bytes;
  std::vector<SoftRect> rects;
  int64_t draws = 0, clears = 0;
  // The back buffer's size while the calls were recorded, and the pixels a
  // replay draws into in its place (SoftRecorder_LendBackBuffer).
  int32_t backWidth = 0, backHeight = 0;
  std::vector<uint32_t> backPixels;
};

// Starts recording every draw and clear into recording (emptied first);
// the calls still reach the device. Stop ends it.
void SoftRecorder_Start(SoftRecording* recording);
void SoftRecorder_Stop();

// A frame drawn into its window's own pixels lends them to the back buffer
// for the frame alone, which then goes back to a storage of its own that
// may be a pixel small: a replay would draw into that, and its picture
// could not be set beside the cairo one. This lends the back buffer pixels
// of the size it had while recording (kept in the recording), for the
// replays and the cairo replay made after it (CairoReplay_Create sizes its
// surfaces from the device's). False when nothing was recorded or the
// device refuses.
bool SoftRecorder_LendBackBuffer(SoftRecording* recording);

// Replays the recording through its device: the states of each call are
// set where they differ from the call before, then the call is made, in one
// scene. The device's states afterwards are those of the last call.
void SoftRecorder_ReplaySoft(const SoftRecording& recording);

// The cairo replay of a recording: image surfaces for every render target
// (the size and format of the target; ARGB32 for targets with alpha, RGB24
// for X8R8G8B8), every texture converted once to a premultiplied ARGB32
// surface (render-target textures read the cairo target that stands for
// them), an A8 mask for every depth-stencil surface, and the vertices
// transformed to screen positions once. Creating it is not part of a
// replay's time.
struct CairoReplay;
CairoReplay* CairoReplay_Create(const SoftRecording& recording);
void CairoReplay_Free(CairoReplay* replay);

// Draws every call of the recording with cairo. antialias: false draws
// aliased, each pixel in or out by its centre as the raster decides (the
// vertices half a pixel on, where cairo's pixel centres stand on the
// raster's); true with cairo's default antialiasing, the vertices where the
// raster puts them (an edge on a whole coordinate runs between pixels, as
// in the raster's picture).
void CairoReplay_Run(CairoReplay* replay, bool antialias);

// Pixels (0xAARRGGBB, alpha 255 for RGB24) of the cairo surface that stands
// for the device's back buffer after a run, to look at or compare.
bool CairoReplay_ReadBackBuffer(CairoReplay* replay, std::vector<uint32_t>* pixels, int32_t* width, int32_t* height);
