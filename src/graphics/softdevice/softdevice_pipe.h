// The pipeline of one draw, shared by the raster's files (not for
// callers): the device's states worked out once into the record every
// span loop reads (target, texture, texture stage, output merger), and the
// attribute planes of one primitive.
#pragma once

#include <cstddef>
#include <cstdint>

#include "graphics/softdevice/softdevice_internal.h"

namespace raster_internal {

enum StageKind { STAGE_DIFFUSE, STAGE_TEXTURE, STAGE_MODULATE, STAGE_CONSTANT, STAGE_GENERIC };
// MERGE_STENCIL_WRITE: only the stencil is written (a clip mask: compare
// always, replace, colour writes off). MERGE_STENCIL_TEST: the stencil is only
// read (keep) and chooses the pixels the blend (blendKind) merges.
enum MergeKind {
  MERGE_REPLACE,
  MERGE_ALPHA,
  MERGE_ADD,
  MERGE_MUL,
  MERGE_INVDEST,
  MERGE_KEEP,
  MERGE_BLEND,
  MERGE_FULL,
  MERGE_STENCIL_WRITE,
  MERGE_STENCIL_TEST
};

struct Pipe {
  SOFTDEVICE* device;
  SoftRect clip;
  // target
  uint32_t* colour;
  int32_t stride;
  uint32_t format;
  bool quantise;
  bool targetAlpha;
  uint8_t* stencil;  // null while the stencil test is off
  int32_t stencilStride;
  bool stencilWrites;  // the draw may change stencil bytes
  // texture
  const uint32_t* texels;
  int32_t tw, th;
  size_t texelStride;  // texels from row to row
  uint32_t addressU, addressV;
  bool magLinear, minLinear;
  // stage
  StageKind stage;
  bool sampling;      // the stage reads the texture
  bool needsDiffuse;  // the stage reads the diffuse colour
  uint32_t constant;  // STAGE_CONSTANT
  uint32_t colourOp, colourArg1, colourArg2, alphaOp, alphaArg1, alphaArg2, textureFactor;
  // output merger
  MergeKind merge;
  MergeKind blendKind;  // the blend alone (what merge would be without tests and masks)
  bool alphaTest;
  uint32_t alphaFunc, alphaRef;
  uint32_t stencilFunc, stencilRef, stencilMask, stencilWriteMask, stencilFail, stencilPass;
  bool blend;
  uint32_t srcBlend, destBlend, blendOp, srcBlendAlpha, destBlendAlpha, blendOpAlpha;
  uint32_t writeMask;  // ARGB bit mask of written channels
};

// Per-primitive attributes: plane equations a(x, y) = a0 + ax (x - x0) + ay (y - y0)
// over pixel coordinates.
struct Plane {
  double a0, ax, ay;
  double At(double x, double y, double x0, double y0) const { return a0 + ax * (x - x0) + ay * (y - y0); }
};

struct Prim {
  double x0, y0;  // plane origin
  bool flat;
  uint32_t flatColour;
  Plane colour[4];  // a, r, g, b (0..255) unless flat
  Plane u, v;       // in texels
  bool linear;
  int64_t biasU, biasV;  // point sampling: 0, or -1 to resolve a tie towards the lower texel
};

// Works out the pipeline of a draw from the device's current states;
// false when nothing the draw does can be seen.
bool BuildPipe(SOFTDEVICE* device, Pipe& p);

}  // namespace raster_internal
