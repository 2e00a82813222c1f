// SoftDevice's pipeline set-up, once per draw: the clip rectangle, the
// form of the texture stage and the output merger's kind of loop.
#include <algorithm>

#include "graphics/softdevice/softdevice_pipe.h"

namespace raster_internal {

namespace {

int ArgForm(uint32_t arg, bool textured) {
  switch (arg) {
    case SD_TA_DIFFUSE:
    case SD_TA_CURRENT: return 0;  // diffuse
    case SD_TA_TEXTURE: return textured ? 1 : 2;  // texture or white
    default: return 3;  // texture factor
  }
}

// The form of one stage result: 0 diffuse, 1 texture, 2 white, 3 factor,
// 4 texture times diffuse, -1 anything else.
int OpForm(uint32_t op, uint32_t arg1, uint32_t arg2, bool textured) {
  int a = ArgForm(arg1, textured), b = ArgForm(arg2, textured);
  switch (op) {
    case SD_TOP_DISABLE: return 0;
    case SD_TOP_SELECTARG1: return a;
    case SD_TOP_SELECTARG2: return b;
    case SD_TOP_MODULATE:
      if (a == 2) return b;
      if (b == 2) return a;
      if ((a == 0 && b == 1) || (a == 1 && b == 0)) return 4;
      return -1;
    default: return -1;
  }
}

}  // namespace

bool BuildPipe(SOFTDEVICE* device, Pipe& p) {
  const uint32_t* rs = device->renderStates;
  p.device = device;
  p.clip = SoftRaster_ClipRect(device);
  SOFTSURFACE* target = device->renderTarget;
  p.colour = target->colour;
  p.stride = target->stride;
  p.format = target->format;
  p.quantise = SoftFormatIs16(target->format);
  p.targetAlpha = SoftFormatHasAlpha(target->format);

  p.stencil = nullptr;
  if (rs[SD_RS_STENCILENABLE] && device->depthStencil) {
    SOFTSURFACE* depth = device->depthStencil;
    p.stencil = depth->stencil;
    p.stencilStride = depth->stride;
    p.clip.right = std::min(p.clip.right, depth->width);
    p.clip.bottom = std::min(p.clip.bottom, depth->height);
  }
  if (p.clip.left >= p.clip.right || p.clip.top >= p.clip.bottom) return false;

  SOFTTEXTURE* texture = device->texture;
  bool textured = texture != nullptr;
  if (textured) {
    p.texels = texture->surface->colour;
    p.tw = texture->surface->width;
    p.th = texture->surface->height;
    p.texelStride = size_t(texture->surface->stride);
  } else {
    p.texels = nullptr;
    p.tw = p.th = 1;
    p.texelStride = 1;
  }
  p.addressU = device->samplerStates[SD_SAMP_ADDRESSU];
  p.addressV = device->samplerStates[SD_SAMP_ADDRESSV];
  p.magLinear = device->samplerStates[SD_SAMP_MAGFILTER] == SD_FILTER_LINEAR;
  p.minLinear = device->samplerStates[SD_SAMP_MINFILTER] == SD_FILTER_LINEAR;

  const uint32_t* ts = device->stageStates;
  p.colourOp = ts[SD_TSS_COLOROP];
  p.colourArg1 = ts[SD_TSS_COLORARG1];
  p.colourArg2 = ts[SD_TSS_COLORARG2];
  p.alphaOp = ts[SD_TSS_ALPHAOP];
  p.alphaArg1 = ts[SD_TSS_ALPHAARG1];
  p.alphaArg2 = ts[SD_TSS_ALPHAARG2];
  p.textureFactor = rs[SD_RS_TEXTUREFACTOR];
  if (p.colourOp == SD_TOP_DISABLE) {
    // A disabled stage 0 passes the diffuse colour and alpha.
    p.colourOp = p.alphaOp = SD_TOP_SELECTARG1;
    p.colourArg1 = p.alphaArg1 = SD_TA_DIFFUSE;
  } else if (p.alphaOp == SD_TOP_DISABLE) {
    p.alphaOp = SD_TOP_SELECTARG1;
    p.alphaArg1 = SD_TA_DIFFUSE;
  }
  int colourForm = OpForm(p.colourOp, p.colourArg1, p.colourArg2, textured);
  int alphaForm = OpForm(p.alphaOp, p.alphaArg1, p.alphaArg2, textured);
  auto opUses = [](uint32_t op, uint32_t arg1, uint32_t arg2, uint32_t arg) {
    bool first = op != SD_TOP_SELECTARG2, second = op != SD_TOP_SELECTARG1;
    return (first && arg1 == arg) || (second && arg2 == arg);
  };
  auto uses = [&](uint32_t arg) {
    return opUses(p.colourOp, p.colourArg1, p.colourArg2, arg) || opUses(p.alphaOp, p.alphaArg1, p.alphaArg2, arg);
  };
  p.sampling = textured && uses(SD_TA_TEXTURE);
  p.needsDiffuse = uses(SD_TA_DIFFUSE) || uses(SD_TA_CURRENT);
  if (colourForm >= 0 && colourForm == alphaForm) {
    switch (colourForm) {
      case 0: p.stage = STAGE_DIFFUSE; break;
      case 1: p.stage = STAGE_TEXTURE; break;
      case 2: p.stage = STAGE_CONSTANT; p.constant = 0xFFFFFFFFu; break;
      case 3: p.stage = STAGE_CONSTANT; p.constant = p.textureFactor; break;
      default: p.stage = STAGE_MODULATE; break;
    }
  } else {
    p.stage = STAGE_GENERIC;
  }

  p.alphaTest = rs[SD_RS_ALPHATESTENABLE] != 0;
  p.alphaFunc = rs[SD_RS_ALPHAFUNC];
  p.alphaRef = rs[SD_RS_ALPHAREF] & 255;
  p.stencilFunc = rs[SD_RS_STENCILFUNC];
  p.stencilRef = rs[SD_RS_STENCILREF] & 255;
  p.stencilMask = rs[SD_RS_STENCILMASK] & 255;
  p.stencilWriteMask = rs[SD_RS_STENCILWRITEMASK] & 255;
  p.stencilFail = rs[SD_RS_STENCILFAIL];
  p.stencilPass = rs[SD_RS_STENCILPASS];
  p.blend = rs[SD_RS_ALPHABLENDENABLE] != 0;
  p.srcBlend = rs[SD_RS_SRCBLEND];
  p.destBlend = rs[SD_RS_DESTBLEND];
  p.blendOp = rs[SD_RS_BLENDOP];
  if (rs[SD_RS_SEPARATEALPHABLENDENABLE]) {
    p.srcBlendAlpha = rs[SD_RS_SRCBLENDALPHA];
    p.destBlendAlpha = rs[SD_RS_DESTBLENDALPHA];
    p.blendOpAlpha = rs[SD_RS_BLENDOPALPHA];
  } else {
    p.srcBlendAlpha = p.srcBlend;
    p.destBlendAlpha = p.destBlend;
    p.blendOpAlpha = p.blendOp;
  }
  uint32_t mask = rs[SD_RS_COLORWRITEENABLE];
  p.writeMask = ((mask & SD_COLORWRITE_RED) ? 0x00FF0000u : 0) | ((mask & SD_COLORWRITE_GREEN) ? 0x0000FF00u : 0) |
                ((mask & SD_COLORWRITE_BLUE) ? 0x000000FFu : 0) | ((mask & SD_COLORWRITE_ALPHA) ? 0xFF000000u : 0);

  p.stencilWrites = p.stencil && p.stencilWriteMask != 0 &&
                    (p.stencilFail != SD_STENCILOP_KEEP || p.stencilPass != SD_STENCILOP_KEEP);
  if (p.writeMask == 0 && !p.stencilWrites) return false;

  // Blend kind: the common factor pairs get their own loops.
  MergeKind blendKind = MERGE_BLEND;
  bool sameAlpha = p.srcBlendAlpha == p.srcBlend && p.destBlendAlpha == p.destBlend && p.blendOpAlpha == p.blendOp;
  if (!p.blend) {
    blendKind = MERGE_REPLACE;
  } else if (sameAlpha && p.blendOp == SD_BLENDOP_ADD) {
    uint32_t s = p.srcBlend, d = p.destBlend;
    if (s == SD_BLEND_SRCALPHA && d == SD_BLEND_INVSRCALPHA) blendKind = MERGE_ALPHA;
    else if (s == SD_BLEND_SRCALPHA && d == SD_BLEND_ONE) blendKind = MERGE_ADD;
    else if (s == SD_BLEND_DESTCOLOR && d == SD_BLEND_ZERO) blendKind = MERGE_MUL;
    else if (s == SD_BLEND_INVDESTCOLOR && d == SD_BLEND_ZERO) blendKind = MERGE_INVDEST;
    else if (s == SD_BLEND_ONE && d == SD_BLEND_ZERO) blendKind = MERGE_REPLACE;
    else if (s == SD_BLEND_ZERO && d == SD_BLEND_ONE) blendKind = MERGE_KEEP;
  }
  bool simple = !p.alphaTest && !p.stencil && p.writeMask == 0xFFFFFFFFu;
  p.blendKind = blendKind;
  p.merge = simple ? blendKind : MERGE_FULL;
  if (p.merge == MERGE_KEEP) return false;
  if (p.merge == MERGE_FULL && p.stencil && !SoftRaster_ReferencePath()) {
    bool stencilKept =
        p.stencilWriteMask == 0 || (p.stencilPass == SD_STENCILOP_KEEP && p.stencilFail == SD_STENCILOP_KEEP);
    if (p.writeMask == 0 && p.stencilFunc == SD_CMP_ALWAYS && p.stencilPass == SD_STENCILOP_REPLACE) {
      p.merge = MERGE_STENCIL_WRITE;
    } else if (stencilKept && !p.alphaTest && p.writeMask == 0xFFFFFFFFu && blendKind != MERGE_KEEP) {
      p.merge = MERGE_STENCIL_TEST;
    }
  }
  return true;
}

}  // namespace raster_internal

SoftRect SoftRaster_ClipRect(const SOFTDEVICE* device) {
  const SoftViewport& vp = device->viewport;
  const SOFTSURFACE* target = device->renderTarget;
  SoftRect r{std::max(vp.x, 0), std::max(vp.y, 0), std::min(vp.x + vp.width, target->width),
             std::min(vp.y + vp.height, target->height)};
  if (device->renderStates[SD_RS_SCISSORTESTENABLE]) {
    r.left = std::max(r.left, device->scissor.left);
    r.top = std::max(r.top, device->scissor.top);
    r.right = std::min(r.right, device->scissor.right);
    r.bottom = std::min(r.bottom, device->scissor.bottom);
  }
  return r;
}
