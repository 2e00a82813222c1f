// The OpenGL back end: slot 0 (drawTextLayout), glyph atlas textures and
// the text engine's release and display-scale hooks. An atlas's 8-bit
// coverage becomes a luminance texture made once (atlases under this back
// end keep the code points they were made with); glyphs are drawn with the
// coverage-text program (each in its span's colour or the one its text's
// colour-selection bytes chose, graphics/text_colours.h), decoration
// rectangles with the vertex-colour program, both alpha-blended.
#include <cmath>
#include <vector>

#include "graphics/font_atlas.h"
#include "graphics/gl_internal.h"
#include "graphics/text_colours.h"
#include "graphics/text_layout.h"

namespace {

GLBackendState& S() { return GL_State(); }

uint64_t Key(const TextureHandle& h) { return (uint64_t(h.words[0]) << 32) | h.words[1]; }

// The handle moves onto the waiting list; its texture goes at the next text
// draw, while a context is current.
void ReleaseHook(TextureHandle* handle) {
  if (!handle || handle->empty()) return;
  S().waitingGlyphs.push_back(Key(*handle));
  *handle = TextureHandle();
}

float ScaleHook() { return S().displayScale; }

bool Finite(float a, float b, float c, float d) {
  return std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d);
}

// The atlas's texture, made when the atlas has none of this back end's: a
// handle whose texture went with the back end's textures (released all, or
// made by another back end) names nothing here.
GLTextureRecord* AtlasTexture(svinternal::FontAtlas& atlas) {
  if (!atlas.texture().empty()) {
    auto held = S().glyphs.find(Key(atlas.texture()));
    if (held != S().glyphs.end()) return held->second;
  }
  AtlasBitmapView view = atlas.textureSize();
  if (view.width < 1 || view.height < 1 || !view.pixels) return nullptr;
  uint32_t texture = 0;
  Gl().GenTextures(1, &texture);
  if (!texture) return nullptr;
  GLTextureRecord* record = GL_NewRecord();
  if (!record) {
    Gl().DeleteTextures(1, &texture);
    return nullptr;
  }
  GL_BindTexture(texture);
  Gl().PixelStorei(glc::UNPACK_ALIGNMENT, 1);
  Gl().TexParameteri(glc::TEXTURE_2D, glc::TEXTURE_MIN_FILTER, int32_t(glc::LINEAR));
  Gl().TexParameteri(glc::TEXTURE_2D, glc::TEXTURE_MAG_FILTER, int32_t(glc::LINEAR));
  Gl().TexParameteri(glc::TEXTURE_2D, glc::TEXTURE_WRAP_S, int32_t(glc::CLAMP_TO_EDGE));
  Gl().TexParameteri(glc::TEXTURE_2D, glc::TEXTURE_WRAP_T, int32_t(glc::CLAMP_TO_EDGE));
  Gl().TexImage2D(glc::TEXTURE_2D, 0, int32_t(glc::LUMINANCE), view.width, view.height, 0, glc::LUMINANCE,
                  glc::UNSIGNED_BYTE, view.pixels);
  record->texture = texture;
  record->textureWidth = view.width;
  record->textureHeight = view.height;
  record->minFilter = record->magFilter = int32_t(glc::LINEAR);
  record->wrapS = record->wrapT = int32_t(glc::CLAMP_TO_EDGE);
  TextureHandle handle;
  handle.words[0] = texture;
  S().glyphs[Key(handle)] = record;
  atlas.replaceTexture(handle);
  return record;
}

void Flush(GLProgram* program, uint32_t primitive, int32_t floatsPerVertex, bool textured) {
  std::vector<float>& v = S().vertices;
  if (v.empty()) return;
  int32_t stride = floatsPerVertex * 4;
  if (program->position >= 0)
    Gl().VertexAttribPointer(uint32_t(program->position), 2, glc::FLOAT, 0, stride, v.data());
  if (textured && program->texcoord >= 0)
    Gl().VertexAttribPointer(uint32_t(program->texcoord), 2, glc::FLOAT, 0, stride, v.data() + 2);
  if (program->colorAttrib >= 0)
    Gl().VertexAttribPointer(uint32_t(program->colorAttrib), 4, glc::FLOAT, 0, stride, v.data() + (textured ? 4 : 2));
  Gl().DrawArrays(primitive, 0, int32_t(v.size()) / floatsPerVertex);
  v.clear();
}

// Rectangles in one colour with the vertex-colour program, six vertices
// each, in batches of at most 2048 vertices.
void DrawRects(const std::vector<RectF>& rects, const float* colour, float ox, float oy) {
  if (rects.empty()) return;
  GLProgram* program = S().programs[GL_PROGRAM_VERTEX_COLOUR];
  GL_UseProgram(S().current, program);
  GL_SetBlend(true, glc::SRC_ALPHA, glc::ONE_MINUS_SRC_ALPHA);
  std::vector<float>& v = S().vertices;
  v.clear();
  for (const RectF& r : rects) {
    float x0 = r.x + ox, y0 = r.y + oy, x1 = x0 + r.width, y1 = y0 + r.height;
    if (!Finite(x0, y0, x1, y1) || r.width <= 0.0f || r.height <= 0.0f) continue;
    if (v.size() / 6 + 6 > size_t(GL_VERTEX_CAPACITY)) Flush(program, glc::TRIANGLES, 6, false);
    const float corners[6][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y0}, {x1, y1}, {x0, y1}};
    for (const auto& c : corners) v.insert(v.end(), {c[0], c[1], colour[0], colour[1], colour[2], colour[3]});
  }
  Flush(program, glc::TRIANGLES, 6, false);
}

// One glyph run, each glyph in the colour the run gives it (its span, the
// table entry its text selected, or the default); spans: whether the
// layout's spans apply (the ellipsis has none).
void DrawGlyphs(svinternal::FontAtlas& atlas, GLProgram* program, TextColourRun& colours,
                const std::vector<LayoutGlyph>& glyphs, bool spans, float ox, float oy) {
  std::vector<float>& v = S().vertices;
  v.clear();
  for (size_t i = 0; i < glyphs.size(); ++i) {
    const LayoutGlyph& g = glyphs[i];
    const TextStyle& s = colours.next(i, g.codepoint, spans);
    if (!g.visible) continue;
    GlyphQuad q = atlas.glyphQuad(atlas.glyphForCodepoint(g.codepoint), g.box.x + ox, g.box.y + oy);
    float x0 = q.x, y0 = q.y, x1 = q.x + q.width, y1 = q.y + q.height;
    if (!Finite(x0, y0, x1, y1) || q.width <= 0.0f || q.height <= 0.0f) continue;
    if (v.size() / 8 + 6 > size_t(GL_VERTEX_CAPACITY)) Flush(program, glc::TRIANGLES, 8, true);
    const float corners[6][4] = {{x0, y0, q.texLeft, q.texTop},     {x1, y0, q.texRight, q.texTop},
                                 {x1, y1, q.texRight, q.texBottom}, {x0, y0, q.texLeft, q.texTop},
                                 {x1, y1, q.texRight, q.texBottom}, {x0, y1, q.texLeft, q.texBottom}};
    for (const auto& c : corners) v.insert(v.end(), {c[0], c[1], c[2], c[3], s.red, s.green, s.blue, s.alpha});
  }
  Flush(program, glc::TRIANGLES, 8, true);
}

}  // namespace

void GL_InstallTextHooks() {
  TextEngineHooks& hooks = TextEngine_Hooks();
  hooks.releaseTexture = ReleaseHook;
  hooks.uploadTexture = nullptr;
  hooks.displayScale = ScaleHook;
}

void GL_ReleaseWaitingGlyphs() {
  GLBackendState& s = S();
  if (!s.current) return;
  for (uint64_t key : s.waitingGlyphs) {
    auto found = s.glyphs.find(key);
    if (found == s.glyphs.end()) continue;
    GLTextureRecord* record = found->second;
    s.glyphs.erase(found);
    GL_DeleteRecord(record);
  }
  s.waitingGlyphs.clear();
}

void GL_ReleaseAllGlyphs() {
  GLBackendState& s = S();
  for (auto& entry : s.glyphs) GL_DeleteRecord(entry.second);
  s.glyphs.clear();
  s.waitingGlyphs.clear();
}

void GL_DrawTextLayout(const DecoratedLayout* layout, int32_t x, int32_t y) {
  GLContextState* state = S().current;
  if (!state) return;
  GL_ReleaseWaitingGlyphs();
  if (!layout || state->clipEmpty) return;
  const TextEngineHooks& hooks = TextEngine_Hooks();
  if (!hooks.fontAtlasFor) return;
  std::shared_ptr<svinternal::FontAtlas> atlas = hooks.fontAtlasFor(layout->font);
  GLProgram* coverage = S().programs[GL_PROGRAM_COVERAGE_TEXT];
  if (!atlas || !coverage) return;
  GLTextureRecord* record = AtlasTexture(*atlas);
  if (!record) return;
  float ox = float(x) + float(Render_Context()->originX);
  float oy = float(y) + float(Render_Context()->originY);

  DrawRects(layout->rectsBefore, layout->beforeColour, ox, oy);

  GL_UseProgram(state, coverage);
  const TextStyle& style = layout->defaultStyle;
  for (const ShaderUniform& u : atlas->shaderUniforms(style.red, style.green, style.blue)) {
    int32_t location = coverage->uniformLocation(u.name.c_str());
    if (location < 0) continue;
    if (u.count == 0) {
      Gl().Uniform1i(location, int32_t(u.value));
    } else {
      Gl().Uniform1f(location, u.value);
    }
  }
  GL_BindTexture(record->texture);
  GL_SetBlend(true, glc::SRC_ALPHA, glc::ONE_MINUS_SRC_ALPHA);
  // The ellipsis follows the text it ends, in the colour in effect there.
  TextColourRun colours(*layout);
  DrawGlyphs(*atlas, coverage, colours, layout->layout.glyphs, true, ox, oy);
  DrawGlyphs(*atlas, coverage, colours, layout->layout.ellipsis, false, ox, oy);

  DrawRects(layout->rectsAfter, layout->afterColour, ox, oy);
}
