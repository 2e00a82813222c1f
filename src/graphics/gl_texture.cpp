// The OpenGL back end's textures: bitmap uploads (powers of two with the
// last column repeated), texture records, render targets on framebuffer
// objects (with stencil, multisampled and resolved), pixel updates, and the
// cached texture and blend state of the current context.
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "graphics/gl_internal.h"

namespace {

GLBackendState& S() { return GL_State(); }

int32_t NextPowerOfTwo(int32_t v) {
  int32_t p = 1;
  while (p < v && p < (1 << 30)) p <<= 1;
  return p;
}

// One bitmap row as RGBA bytes.
void ConvertRow(const Bitmap* bitmap, int32_t y, uint8_t* out) {
  const uint8_t* src = Bitmap_GetPixels(bitmap) + size_t(y) * size_t(Bitmap_GetPitch(bitmap));
  int32_t w = bitmap->width;
  for (int32_t x = 0; x < w; ++x, out += 4) {
    switch (bitmap->format) {
      case BITMAP_FORMAT_3454: {
        uint16_t p;
        std::memcpy(&p, src + size_t(x) * 2, 2);
        uint32_t a3 = (p >> 13) & 7u, r4 = (p >> 9) & 0xFu, g5 = (p >> 4) & 0x1Fu, b4 = p & 0xFu;
        out[0] = uint8_t(r4 * 17);
        out[1] = uint8_t((g5 << 3) | (g5 >> 2));
        out[2] = uint8_t(b4 * 17);
        out[3] = uint8_t((a3 << 5) | (a3 << 2) | (a3 >> 1));
        break;
      }
      case BITMAP_FORMAT_8888: {
        uint32_t p;
        std::memcpy(&p, src + size_t(x) * 4, 4);
        out[0] = uint8_t(p >> 16);
        out[1] = uint8_t(p >> 8);
        out[2] = uint8_t(p);
        out[3] = uint8_t(p >> 24);
        break;
      }
      case BITMAP_FORMAT_888: {
        // Three bytes a pixel, red first, opaque.
        const uint8_t* s = src + size_t(x) * 3;
        out[0] = s[0];
        out[1] = s[1];
        out[2] = s[2];
        out[3] = 255;
        break;
      }
      default: {
        uint16_t p;
        std::memcpy(&p, src + size_t(x) * 2, 2);
        uint32_t r5 = (p >> 11) & 0x1Fu, g6 = (p >> 5) & 0x3Fu, b5 = p & 0x1Fu;
        out[0] = uint8_t((r5 << 3) | (r5 >> 2));
        out[1] = uint8_t((g6 << 2) | (g6 >> 4));
        out[2] = uint8_t((b5 << 3) | (b5 >> 2));
        out[3] = 255;
        break;
      }
    }
  }
}

void Attach(GLTextureRecord* record, Bitmap* bitmap) {
  record->bitmap = bitmap;
  record->textureSlot = &bitmap->texture;
  record->releaseSlot = &bitmap->release;
  bitmap->texture = record;
  bitmap->release = GL_FreeTextureRecord;
}

// Detaches the record from its bitmap and deletes it.
void Drop(GLTextureRecord* record) {
  if (record->textureSlot) *record->textureSlot = nullptr;
  if (record->releaseSlot) *record->releaseSlot = nullptr;
  GL_DeleteRecord(record);
}

// Bytes of an RGBA8 texture of w x h, with its smaller levels when it keeps
// mipmaps (what the driver holds for it).
uint64_t TextureBytes(int32_t w, int32_t h, bool mipmaps) {
  uint64_t bytes = uint64_t(w) * uint64_t(h) * 4;
  while (mipmaps && (w > 1 || h > 1)) {
    w = w > 1 ? w / 2 : 1;
    h = h > 1 ? h / 2 : 1;
    bytes += uint64_t(w) * uint64_t(h) * 4;
  }
  return bytes;
}

bool Complete(uint32_t target) { return Gl().CheckFramebufferStatus(target) == glc::FRAMEBUFFER_COMPLETE; }

int32_t CurrentFramebuffer() {
  int32_t binding = 0;
  Gl().GetIntegerv(glc::FRAMEBUFFER_BINDING, &binding);
  return binding;
}

// A zero-filled power-of-two texture for a target, nearest filtering.
uint32_t TargetTexture(const Bitmap* bitmap, GLTextureRecord* record) {
  int32_t tw = NextPowerOfTwo(bitmap->width), th = NextPowerOfTwo(bitmap->height);
  bool alpha = bitmap->format == BITMAP_FORMAT_3454 || bitmap->format == BITMAP_FORMAT_8888;
  uint32_t format = alpha ? glc::RGBA : glc::RGB;
  std::vector<uint8_t> zeros(size_t(tw) * size_t(th) * 4, 0);
  uint32_t texture = 0;
  Gl().GenTextures(1, &texture);
  if (!texture) return 0;
  GL_BindTexture(texture);
  Gl().TexParameteri(glc::TEXTURE_2D, glc::TEXTURE_MIN_FILTER, int32_t(glc::NEAREST));
  Gl().TexParameteri(glc::TEXTURE_2D, glc::TEXTURE_MAG_FILTER, int32_t(glc::NEAREST));
  Gl().PixelStorei(glc::UNPACK_ALIGNMENT, 1);
  Gl().TexImage2D(glc::TEXTURE_2D, 0, int32_t(format), tw, th, 0, format, glc::UNSIGNED_BYTE, zeros.data());
  record->texture = texture;
  record->textureWidth = tw;
  record->textureHeight = th;
  record->minFilter = record->magFilter = int32_t(glc::NEAREST);
  record->wrapS = record->wrapT = int32_t(glc::REPEAT);
  return texture;
}

// A framebuffer with the record's texture as colour attachment 0.
uint32_t TextureFramebuffer(GLTextureRecord* record) {
  uint32_t framebuffer = 0;
  Gl().GenFramebuffers(1, &framebuffer);
  if (!framebuffer) return 0;
  Gl().BindFramebuffer(glc::FRAMEBUFFER, framebuffer);
  Gl().FramebufferTexture2D(glc::FRAMEBUFFER, glc::COLOR_ATTACHMENT0, glc::TEXTURE_2D, record->texture, 0);
  record->framebuffer = framebuffer;
  return framebuffer;
}

// Makes the render target: with stencil when asked, with a multisampled
// framebuffer when samples is above 0. Only complete framebuffers survive.
// Its texture and buffers are charged before they are made.
void CreateTarget(Bitmap* bitmap, int32_t samples) {
  if (!bitmap || !S().current || GL_RecordOf(bitmap) || bitmap->texture) return;
  if (!GL_CheckTextureSize(bitmap->width, bitmap->height)) return;
  // The texture itself is rounded up: it must fit too.
  int32_t largest = 0;
  Gl().GetIntegerv(glc::MAX_TEXTURE_SIZE, &largest);
  const int32_t tw = NextPowerOfTwo(bitmap->width), th = NextPowerOfTwo(bitmap->height);
  if (largest > 0 && (tw > largest || th > largest)) return;
  GLTextureRecord* record = GL_NewRecord();
  if (!record) return;
  const uint64_t plane = TextureBytes(tw, th, false);
  uint64_t bytes = TextureBytes(tw, th, (bitmap->flags & BITMAP_FLAG_MIPMAP) != 0);
  if (samples <= 0 && (bitmap->flags & BITMAP_FLAG_STENCIL)) bytes += plane;  // DEPTH24_STENCIL8
  if (samples > 0) bytes += plane * uint64_t(samples);
  if (!Texture_Charge(&record->charge, bitmap, bytes)) {
    GL_DeleteRecord(record);
    return;
  }
  int32_t previous = CurrentFramebuffer();
  bool ok = TargetTexture(bitmap, record) && TextureFramebuffer(record);
  if (ok && samples <= 0 && (bitmap->flags & BITMAP_FLAG_STENCIL)) {
    int32_t previousRenderbuffer = 0;
    Gl().GetIntegerv(glc::RENDERBUFFER_BINDING, &previousRenderbuffer);
    Gl().GenRenderbuffers(1, &record->stencil);
    Gl().BindRenderbuffer(glc::RENDERBUFFER, record->stencil);
    Gl().RenderbufferStorage(glc::RENDERBUFFER, glc::DEPTH24_STENCIL8, record->textureWidth, record->textureHeight);
    Gl().FramebufferRenderbuffer(glc::FRAMEBUFFER, glc::STENCIL_ATTACHMENT, glc::RENDERBUFFER, record->stencil);
    Gl().BindRenderbuffer(glc::RENDERBUFFER, uint32_t(previousRenderbuffer));
  }
  ok = ok && Complete(glc::FRAMEBUFFER);
  if (ok && samples > 0) {
    Gl().GenRenderbuffers(1, &record->multisampleColour);
    Gl().BindRenderbuffer(glc::RENDERBUFFER, record->multisampleColour);
    Gl().RenderbufferStorageMultisample(glc::RENDERBUFFER, samples, glc::RGBA8, record->textureWidth,
                                        record->textureHeight);
    Gl().BindRenderbuffer(glc::RENDERBUFFER, 0);
    Gl().GenFramebuffers(1, &record->multisampleFramebuffer);
    Gl().BindFramebuffer(glc::FRAMEBUFFER, record->multisampleFramebuffer);
    Gl().FramebufferRenderbuffer(glc::FRAMEBUFFER, glc::COLOR_ATTACHMENT0, glc::RENDERBUFFER,
                                 record->multisampleColour);
    ok = Complete(glc::FRAMEBUFFER);
  }
  Gl().BindFramebuffer(glc::FRAMEBUFFER, uint32_t(previous));
  if (!ok) {
    GL_DeleteRecord(record);
    return;
  }
  record->premultiplied = 1;
  Attach(record, bitmap);
}

// Binds the framebuffer and sets the target's projection, scale, viewport,
// origin and clip. False (binding restored) when it is incomplete.
bool BeginTarget(Bitmap* bitmap, GLTextureRecord* record, uint32_t framebuffer) {
  GLContextState* state = S().current;
  GL_BindTexture(0);
  record->savedFramebuffer = CurrentFramebuffer();
  Gl().BindFramebuffer(glc::FRAMEBUFFER, framebuffer);
  if (!Complete(glc::FRAMEBUFFER)) {
    Gl().BindFramebuffer(glc::FRAMEBUFFER, uint32_t(record->savedFramebuffer));
    return false;
  }
  record->savedPixelScale = state->pixelScale;
  record->savedTargetFlag = state->targetFlag;
  std::memcpy(record->savedProjection, state->projection, sizeof(state->projection));
  std::memcpy(record->savedViewport, state->viewport, sizeof(state->viewport));
  record->savedClipEmpty = state->clipEmpty;
  state->targetFlag = 1;
  int32_t shift = bitmap->scaleShift > 1 ? 1 : bitmap->scaleShift;
  GL_Ortho(state->projection, 0.0f, float(bitmap->width >> shift), 0.0f, float(bitmap->height >> shift), -1.0f,
           1.0f);
  GL_UploadProjection(state);
  state->pixelScale = float(1 << shift);
  state->viewport[0] = state->viewport[1] = 0;
  state->viewport[2] = bitmap->width;
  state->viewport[3] = bitmap->height;
  Gl().Viewport(0, 0, bitmap->width, bitmap->height);
  state->clipEmpty = false;
  DrawContext* dc = Render_Context();
  dc->originX = dc->originY = 0;
  dc->clip = RenderRect{0, 0, bitmap->width, bitmap->height};
  return true;
}

// Back to the binding, scale, projection and viewport from before the
// target.
void Restore(GLTextureRecord* record) {
  GLContextState* state = S().current;
  Gl().BindFramebuffer(glc::FRAMEBUFFER, uint32_t(record->savedFramebuffer));
  state->pixelScale = record->savedPixelScale;
  state->targetFlag = record->savedTargetFlag;
  std::memcpy(state->projection, record->savedProjection, sizeof(state->projection));
  std::memcpy(state->viewport, record->savedViewport, sizeof(state->viewport));
  state->clipEmpty = record->savedClipEmpty;
  GL_UploadProjection(state);
  Gl().Viewport(state->viewport[0], state->viewport[1], state->viewport[2], state->viewport[3]);
}

}  // namespace

// ---------------------------------------------------------------------------
// Cached state

void GL_SetBlend(bool enabled, uint32_t source, uint32_t destination) {
  GLContextState* state = S().current;
  if (!state) return;
  if (!enabled) {
    if (state->blendEnabled) {
      Gl().Disable(glc::BLEND);
      state->blendEnabled = 0;
      state->blendSource = state->blendDestination = 0;
    }
    return;
  }
  if (!state->blendEnabled) {
    Gl().Enable(glc::BLEND);
    state->blendEnabled = 1;
    state->blendSource = state->blendDestination = 0;
  }
  if (state->blendSource != int32_t(source) || state->blendDestination != int32_t(destination) ||
      state->blendSource == 0) {
    // Alpha always accumulates: one and one.
    Gl().BlendFuncSeparate(source, destination, glc::ONE, glc::ONE);
    state->blendSource = int32_t(source);
    state->blendDestination = int32_t(destination);
  }
}

void GL_BindTexture(uint32_t texture) {
  GLContextState* state = S().current;
  if (!state || state->boundTexture == texture) return;
  Gl().BindTexture(glc::TEXTURE_2D, texture);
  state->boundTexture = texture;
}

void GL_SetTextureParameters(GLTextureRecord* record, int32_t wrapS, int32_t wrapT, int32_t minFilter,
                             int32_t magFilter) {
  if (record->wrapS != wrapS) Gl().TexParameteri(glc::TEXTURE_2D, glc::TEXTURE_WRAP_S, record->wrapS = wrapS);
  if (record->wrapT != wrapT) Gl().TexParameteri(glc::TEXTURE_2D, glc::TEXTURE_WRAP_T, record->wrapT = wrapT);
  if (record->minFilter != minFilter)
    Gl().TexParameteri(glc::TEXTURE_2D, glc::TEXTURE_MIN_FILTER, record->minFilter = minFilter);
  if (record->magFilter != magFilter)
    Gl().TexParameteri(glc::TEXTURE_2D, glc::TEXTURE_MAG_FILTER, record->magFilter = magFilter);
}

void GL_ResetBoundTextures() {
  for (GLContextState* state = S().contexts.first; state; state = state->next) state->boundTexture = 0;
}

// ---------------------------------------------------------------------------
// Records

GLTextureRecord* GL_NewRecord() {
  void* block = Mem_Alloc(int32_t(sizeof(GLTextureRecord)), GL_TEXTURE_TAG);
  return block ? new (block) GLTextureRecord() : nullptr;
}

void GL_DeleteRecord(GLTextureRecord* record) {
  if (!record) return;
  if (Gl().DeleteTextures && S().current) {
    if (record->texture) Gl().DeleteTextures(1, &record->texture);
    if (record->framebuffer) Gl().DeleteFramebuffers(1, &record->framebuffer);
    if (record->multisampleFramebuffer) Gl().DeleteFramebuffers(1, &record->multisampleFramebuffer);
    if (record->stencil) Gl().DeleteRenderbuffers(1, &record->stencil);
    if (record->multisampleColour) Gl().DeleteRenderbuffers(1, &record->multisampleColour);
  }
  GL_ResetBoundTextures();
  Texture_Refund(&record->charge);
  record->~GLTextureRecord();
  Mem_Free(record, GL_TEXTURE_TAG);
}

GLTextureRecord* GL_RecordOf(const Bitmap* bitmap) {
  if (!bitmap || !bitmap->texture || bitmap->release != GL_FreeTextureRecord) return nullptr;
  if (!Mem_IsValid(bitmap->texture, GL_TEXTURE_TAG)) return nullptr;
  return static_cast<GLTextureRecord*>(bitmap->texture);
}

void GL_FreeTextureRecord(void* texture) {
  if (!Mem_IsValid(texture, GL_TEXTURE_TAG)) return;
  Drop(static_cast<GLTextureRecord*>(texture));
}

GLTextureRecord* GL_TextureOf(Bitmap* bitmap) {
  if (GLTextureRecord* record = GL_RecordOf(bitmap)) return record;
  return GL_UploadBitmap(bitmap) ? GL_RecordOf(bitmap) : nullptr;
}

bool GL_CheckTextureSize(int32_t width, int32_t height) {
  if (width < 1 || height < 1 || int64_t(width) * height > GL_MAX_TARGET_PIXELS) return false;
  int32_t largest = 0;
  if (S().current) Gl().GetIntegerv(glc::MAX_TEXTURE_SIZE, &largest);
  return largest <= 0 || (width <= largest && height <= largest);
}

Bitmap* GL_UploadBitmap(Bitmap* bitmap) {
  if (!bitmap || !S().current || bitmap->width == 0 || bitmap->height == 0) return nullptr;
  if (Bitmap_BytesPerPixel(bitmap->format) == 0) return nullptr;
  if (GL_RecordOf(bitmap)) return bitmap;
  int32_t tw = NextPowerOfTwo(bitmap->width), th = NextPowerOfTwo(bitmap->height);
  if (!GL_CheckTextureSize(tw, th)) return nullptr;
  Bitmap_ReleaseTexture(bitmap);  // a texture of someone else's
  // Charged before the driver (or the upload's rows) takes any of it.
  TextureCharge charge;
  if (!Texture_Charge(&charge, bitmap, TextureBytes(tw, th, (bitmap->flags & BITMAP_FLAG_MIPMAP) != 0)))
    return nullptr;
  std::vector<uint8_t> rgba(size_t(tw) * size_t(th) * 4, 0);
  const size_t rowBytes = size_t(tw) * 4;
  for (int32_t y = 0; y < bitmap->height; ++y) {
    uint8_t* row = rgba.data() + size_t(y) * rowBytes;
    ConvertRow(bitmap, y, row);
    // The margin repeats the last pixel of the row.
    for (int32_t x = bitmap->width; x < tw; ++x) std::memcpy(row + size_t(x) * 4, row + size_t(bitmap->width - 1) * 4, 4);
  }
  // And the rows below repeat the last row: a coordinate past the bitmap's
  // edge, clamped to the texture's edge, then reads the bitmap's edge, as
  // on a texture of the bitmap's own size (a quadrant image's stretched
  // middle, a filtered edge).
  for (int32_t y = bitmap->height; y < th; ++y) {
    std::memcpy(rgba.data() + size_t(y) * rowBytes, rgba.data() + size_t(bitmap->height - 1) * rowBytes, rowBytes);
  }
  uint32_t texture = 0;
  Gl().GenTextures(1, &texture);
  if (!texture) {
    Texture_Refund(&charge);
    return nullptr;
  }
  GLTextureRecord* record = GL_NewRecord();
  if (!record) {
    Gl().DeleteTextures(1, &texture);
    Texture_Refund(&charge);
    return nullptr;
  }
  record->charge = charge;
  int32_t filter = int32_t(bitmap->scaleShift ? glc::LINEAR : glc::NEAREST);
  GL_BindTexture(texture);
  Gl().TexParameteri(glc::TEXTURE_2D, glc::TEXTURE_MIN_FILTER, filter);
  Gl().TexParameteri(glc::TEXTURE_2D, glc::TEXTURE_MAG_FILTER, filter);
  Gl().PixelStorei(glc::UNPACK_ALIGNMENT, 1);
  Gl().TexImage2D(glc::TEXTURE_2D, 0, int32_t(glc::RGBA), tw, th, 0, glc::RGBA, glc::UNSIGNED_BYTE, rgba.data());
  // Mipmapped bitmaps have their levels from the start, so a minifying
  // filter that samples them never meets an incomplete texture.
  if (bitmap->flags & BITMAP_FLAG_MIPMAP) Gl().GenerateMipmap(glc::TEXTURE_2D);
  record->texture = texture;
  record->textureWidth = tw;
  record->textureHeight = th;
  record->minFilter = record->magFilter = filter;
  record->wrapS = record->wrapT = int32_t(glc::REPEAT);
  Attach(record, bitmap);
  return bitmap;
}

// ---------------------------------------------------------------------------
// Slots 20 to 28

void GL_PrepareBitmap(Bitmap* bitmap) {
  // The slot has no answer: a bitmap left without a texture draws nothing
  // and is prepared again at its next use.
  if (bitmap && !GL_RecordOf(bitmap)) (void)GL_UploadBitmap(bitmap);
}

void GL_CreateRenderTarget(Bitmap* bitmap) { CreateTarget(bitmap, 0); }

void GL_CreateMultisampleTarget(Bitmap* bitmap, int32_t samples) {
  if (!S().multisample) return GL_CreateRenderTarget(bitmap);
  if (!bitmap || bitmap->format != BITMAP_FORMAT_8888) return;
  CreateTarget(bitmap, samples > 0 ? samples : 1);
}

void GL_BeginRenderTarget(Bitmap* bitmap) {
  GLTextureRecord* record = GL_RecordOf(bitmap);
  if (!record || !S().current || !record->framebuffer) return;
  // An incomplete framebuffer drops the texture; the next use makes it again.
  if (!BeginTarget(bitmap, record, record->framebuffer)) Drop(record);
}

void GL_BeginMultisampleTarget(Bitmap* bitmap) {
  GLTextureRecord* record = GL_RecordOf(bitmap);
  if (!record || !S().current) return;
  uint32_t framebuffer = record->multisampleFramebuffer ? record->multisampleFramebuffer : record->framebuffer;
  if (!framebuffer) return;
  BeginTarget(bitmap, record, framebuffer);
}

Bitmap* GL_EndRenderTarget(Bitmap* bitmap) {
  GLTextureRecord* record = GL_RecordOf(bitmap);
  if (!record || !S().current) return nullptr;
  bool complete = Complete(glc::FRAMEBUFFER);
  Restore(record);
  if (!complete) {
    Drop(record);
    return nullptr;
  }
  if (bitmap->flags & BITMAP_FLAG_MIPMAP) {
    GL_BindTexture(record->texture);
    Gl().GenerateMipmap(glc::TEXTURE_2D);
  }
  return bitmap;
}

Bitmap* GL_EndMultisampleTarget(Bitmap* bitmap, int32_t resolve) {
  GLTextureRecord* record = GL_RecordOf(bitmap);
  if (!record || !S().current) return nullptr;
  if (!record->multisampleFramebuffer) return GL_EndRenderTarget(bitmap);
  Gl().BindFramebuffer(glc::READ_FRAMEBUFFER, record->multisampleFramebuffer);
  if (resolve && Complete(glc::READ_FRAMEBUFFER)) {
    Gl().BindFramebuffer(glc::DRAW_FRAMEBUFFER, record->framebuffer);
    Gl().BlitFramebuffer(0, 0, bitmap->width, bitmap->height, 0, 0, bitmap->width, bitmap->height,
                         glc::COLOR_BUFFER_BIT, glc::LINEAR);
  }
  Restore(record);
  return bitmap;
}

void GL_UpdateBitmapPixels(Bitmap* bitmap, const uint8_t* pixels, int32_t width, int32_t height) {
  if (!bitmap || !pixels || !S().current) return;
  uint32_t format = bitmap->format == BITMAP_FORMAT_8888 ? glc::RGBA : bitmap->format == BITMAP_FORMAT_888 ? glc::RGB : 0;
  if (!format) {
    std::fputs("GLES: Unsupported texture format when updating bitmap\n", stderr);
    return;
  }
  GLTextureRecord* record = GL_TextureOf(bitmap);
  if (!record || width < 1 || height < 1 || width > record->textureWidth || height > record->textureHeight) return;
  GL_BindTexture(record->texture);
  Gl().PixelStorei(glc::UNPACK_ALIGNMENT, 1);
  Gl().TexSubImage2D(glc::TEXTURE_2D, 0, 0, 0, width, height, format, glc::UNSIGNED_BYTE, pixels);
}
