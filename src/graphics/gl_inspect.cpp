// Test inspection of the OpenGL back end.
#include "graphics/gl_inspect_testing.h"

#include <vector>

#include "graphics/gl_internal.h"

namespace {

GLBackendState& S() { return GL_State(); }

void ToArgb(const std::vector<uint8_t>& rgba, int32_t w, int32_t h, bool flip, uint32_t* out) {
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* row = rgba.data() + size_t(flip ? h - 1 - y : y) * size_t(w) * 4;
    for (int32_t x = 0; x < w; ++x, row += 4)
      out[size_t(y) * w + x] =
          (uint32_t(row[3]) << 24) | (uint32_t(row[0]) << 16) | (uint32_t(row[1]) << 8) | uint32_t(row[2]);
  }
}

}  // namespace

int32_t GLInspect_ReadTarget(Bitmap* bitmap, uint32_t* out) {
  GLTextureRecord* record = GL_RecordOf(bitmap);
  if (!record || !record->framebuffer || !S().current || !out) return 0;
  int32_t previous = 0;
  Gl().GetIntegerv(glc::FRAMEBUFFER_BINDING, &previous);
  Gl().BindFramebuffer(glc::FRAMEBUFFER, record->framebuffer);
  bool ok = Gl().CheckFramebufferStatus(glc::FRAMEBUFFER) == glc::FRAMEBUFFER_COMPLETE;
  if (ok) {
    std::vector<uint8_t> rgba(size_t(bitmap->width) * bitmap->height * 4);
    Gl().PixelStorei(glc::PACK_ALIGNMENT, 1);
    Gl().ReadPixels(0, 0, bitmap->width, bitmap->height, glc::RGBA, glc::UNSIGNED_BYTE, rgba.data());
    ToArgb(rgba, bitmap->width, bitmap->height, false, out);
  }
  Gl().BindFramebuffer(glc::FRAMEBUFFER, uint32_t(previous));
  return ok ? 1 : 0;
}

int32_t GLInspect_ReadFramebuffer(int32_t x, int32_t y, int32_t w, int32_t h, int32_t framebufferHeight,
                                  uint32_t* out) {
  if (!S().current || !out || w < 1 || h < 1) return 0;
  std::vector<uint8_t> rgba(size_t(w) * h * 4);
  Gl().PixelStorei(glc::PACK_ALIGNMENT, 1);
  Gl().ReadPixels(x, framebufferHeight - y - h, w, h, glc::RGBA, glc::UNSIGNED_BYTE, rgba.data());
  ToArgb(rgba, w, h, true, out);
  return 1;
}

uint32_t GLInspect_BuiltinProgram(int32_t index) {
  if (index < 0 || index >= GL_PROGRAM_COUNT || !S().programs[index]) return 0;
  return S().programs[index]->name;
}

uint32_t GLInspect_ProgramName(RenderProgram* program) {
  return program ? reinterpret_cast<GLProgram*>(program)->name : 0;
}

int32_t GLInspect_ProgramExists(uint32_t name) {
  if (!S().current || !name) return 0;
  while (Gl().GetError() != 0) {
  }
  int32_t status = 0;
  Gl().GetProgramiv(name, glc::LINK_STATUS, &status);
  return Gl().GetError() == 0 ? 1 : 0;
}

int32_t GLInspect_TextureSize(const Bitmap* bitmap, int32_t* width, int32_t* height) {
  GLTextureRecord* record = GL_RecordOf(bitmap);
  if (!record) return 0;
  *width = record->textureWidth;
  *height = record->textureHeight;
  return 1;
}

void GLInspect_Viewport(int32_t out[4]) {
  for (int i = 0; i < 4; ++i) out[i] = S().current ? S().current->viewport[i] : 0;
}

int32_t GLInspect_ContextCount() { return S().contexts.count; }
int32_t GLInspect_GlyphTextureCount() { return int32_t(S().glyphs.size()); }
int32_t GLInspect_WaitingGlyphCount() { return int32_t(S().waitingGlyphs.size()); }

const char* GLInspect_Version() {
  if (!S().current || !Gl().GetString) return "";
  const uint8_t* text = Gl().GetString(glc::VERSION);
  return text ? reinterpret_cast<const char*>(text) : "";
}
