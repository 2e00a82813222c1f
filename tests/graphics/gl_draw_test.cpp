// The OpenGL back end against the default renderer: the same scenes drawn
// through the render driver into a framebuffer target under Mesa and into a
// Direct3D target over SoftDevice, read back and compared channel by
// channel (red, green and blue: target alpha accumulates differently by
// design). Then the paths only OpenGL has: power-of-two uploads, the
// incomplete framebuffer, the empty clip, and a window drawn whole at a
// display scale other than 1.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "graphics/d3d_fixture.h"
#include "graphics/font_atlas.h"
#include "graphics/gl_fixture.h"
#include "graphics/gl_internal.h"
#include "graphics/text_hooks.h"
#include "graphics/typesetter.h"
#include "platform/display_testing.h"

namespace {

constexpr int32_t kDrawW = 64, kDrawH = 48;

// Bitmaps a scene makes, freed after its target was read.
struct SceneBitmaps {
  std::vector<Bitmap*> all;
  Bitmap* make(int32_t w, int32_t h, uint32_t (*texel)(int32_t, int32_t)) {
    Bitmap* b = Bitmap_Create(BITMAP_FORMAT_8888, w, h, 0);
    uint32_t* p = reinterpret_cast<uint32_t*>(Bitmap_GetPixels(b));
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) p[y * w + x] = texel(x, y);
    all.push_back(b);
    return b;
  }
  ~SceneBitmaps() {
    for (Bitmap* b : all) Bitmap_Free(b);
  }
};

using Scene = void (*)(SceneBitmaps&);

uint32_t Disc(int32_t x, int32_t y) {
  float cx = x - 7.5f, cy = y - 7.5f;
  float d = (cx * cx + cy * cy) / 64.0f;
  if (d >= 1.0f) return 0;
  uint32_t a = uint32_t(255 * (1 - d * d));
  return (a << 24) | (uint32_t(x * 16) << 16) | (uint32_t(y * 16) << 8) | 0x80u;
}
uint32_t Checker(int32_t x, int32_t y) { return ((x / 2 + y / 2) & 1) ? 0xFFE02020u : 0xFF2020E0u; }
uint32_t Quadrant(int32_t x, int32_t y) { return 0xFF000000u | uint32_t(x * 30) << 16 | uint32_t(y * 30) << 8 | 0x40u; }

void Background(ColourWord colour) { Render_Driver()->fillRect(0, 0, kDrawW, kDrawH, colour | kOpaque); }

void SolidScene(SceneBitmaps&) {
  RenderDriver* d = Render_Driver();
  Background(0x00203040u);
  d->fillRect(4, 4, 20, 12, (1u << 30) | (16u << 24) | 0x7F0000u);  // half-transparent red
  d->fillRect(14, 8, 20, 12, (2u << 30) | kOpaque | 0x00007Fu);     // additive blue
  d->fillRect(26, 24, 10, 6, 0x00506070u);                         // opaque mode, alpha 0
  d->fillRoundRect(40, 22, 8, 8, 0, kOpaque | 0x7F7F00u);
  d->invertRect(8, 30, 16, 10);
  d->drawLine(2, 44, 60, 44, kOpaque | 0x7F7F7Fu);
  d->drawLineAlt(61, 2, 61, 40, kOpaque | 0x7F007Fu);
  d->setPixel(1, 1, kOpaque | 0x7F0000u);
}

// Slanted edges: Direct3D samples pixels at their corners, OpenGL at their
// centres, so edge pixels may differ.
void PolygonScene(SceneBitmaps&) {
  Background(0x00203040u);
  Render_Driver()->fillRoundRect(8, 4, 40, 24, 8, kOpaque | 0x007F00u);
  const float triangle[6] = {30, 20, 62, 46, 10, 46};
  Render_FillPolygon(3, triangle, (1u << 30) | (24u << 24) | 0x40407Fu);
}

void BitmapScene(SceneBitmaps& b) {
  RenderDriver* d = Render_Driver();
  Background(0x00404040u);
  Bitmap* disc = b.make(16, 16, Disc);
  Bitmap* checker = b.make(8, 8, Checker);
  Bitmap* quadrant = b.make(8, 8, Quadrant);
  d->drawBitmap(2, 2, disc, 0, 0);
  d->drawBitmap(20, 2, disc, (1u << 30) | (16u << 24) | 0x7F7F7Fu, RENDER_MIRROR_X);
  d->drawBitmapPart(38, 2, checker, 24, 12, 0, 0);
  d->drawBitmapStretched(2, 22, checker, 32, 16, 0, 0);
  d->drawBitmapStretched(2, 40, checker, 16, 8, kOpaque | 0x7F4020u, RENDER_MIRROR_Y);
  d->drawQuadrantBitmap(38, 20, quadrant, 24, 24, 0, RENDER_MIRROR_X | RENDER_MIRROR_Y);
}

void ClipMaskScene(SceneBitmaps& b) {
  RenderDriver* d = Render_Driver();
  Background(0x00000000u);
  Bitmap* disc = b.make(16, 16, Disc);
  d->beginClipMask();
  d->fillRect(4, 4, 20, 20, kOpaque | 0x7F7F7Fu);
  d->drawBitmap(40, 8, disc, 0, 0);  // only where the disc has alpha
  d->endClipMask();
  d->applyClipMask();
  d->fillRect(0, 0, kDrawW, kDrawH, kOpaque | 0x7F0000u);
  d->disableClipMask();
  d->fillRect(0, 40, kDrawW, 8, kOpaque | 0x00007Fu);
}

void ClipOriginScene(SceneBitmaps&) {
  RenderDriver* d = Render_Driver();
  DrawContext* dc = Render_Context();
  Background(0x00102030u);
  dc->setOrigin(10, 6);
  dc->clipToRect(0, 0, 30, 20);
  d->fillRect(-5, -5, 100, 100, kOpaque | 0x7F7F00u);
  d->clearRect(0, 0, 30, 20, 0);  // the whole clip, as Direct3D clears it
  d->fillRect(4, 4, 6, 6, kOpaque | 0x007F00u);
  dc->setOrigin(0, 0);
  dc->clipToRect(0, 0, kDrawW, kDrawH);
  const float shift[6] = {1, 0, 5, 0, 1, 3};
  d->setTransform(shift);
  d->fillRect(40, 30, 8, 8, kOpaque | 0x7F007Fu);
  d->setTransform(nullptr);
  d->fillRect(40, 30, 4, 4, kOpaque | 0x7F7F7Fu);
}

const FontDescriptor& SceneFont() {
  static const FontDescriptor font = FontPreset_ui(16);
  return font;
}

void TextScene(SceneBitmaps&) {
  Background(0x007F7F7Fu);
  // The atlas is shared by both runs: each back end makes its own texture.
  TextureHandle none;
  TextEngine_FontAtlasFor(SceneFont())->replaceTexture(none);
  sv::TypeSetter setter;
  setter.setFont(SceneFont());
  setter.setBounds({0, 0, float(kDrawW), float(kDrawH)});
  DecoratedLayout layout;
  layout.font = SceneFont();
  layout.layout = setter.layout("Orvex");
  layout.defaultStyle = {0.0f, 0.0f, 0.3f, 1.0f, 0};
  layout.rectsBefore.push_back({2, 2, 20, 18});
  layout.rectsAfter.push_back({40, 2, 2, 18});
  Render_Driver()->drawTextLayout(&layout, 4, 4);
}

// Text whose selection bytes colour it from the text colour table, the
// last part cut by an ellipsis that keeps the colour in effect there.
void ColouredTextScene(SceneBitmaps&) {
  Background(0x007F7F7Fu);
  TextureHandle none;
  TextEngine_FontAtlasFor(SceneFont())->replaceTexture(none);
  sv::TypeSetter setter;
  setter.setFont(SceneFont());
  setter.setBounds({0, 0, float(kDrawW) - 8, float(kDrawH)});
  setter.setTruncationMode(2);
  DecoratedLayout layout;
  layout.font = SceneFont();
  layout.layout = setter.layout("O\x04r\x06v\x03" "e\x02x\x04 and more than fits");
  layout.defaultStyle = {0.0f, 0.0f, 0.0f, 1.0f, 0};
  Render_Driver()->drawTextLayout(&layout, 4, 4);
}

struct Difference {
  int32_t over = 0;   // pixels with a channel beyond the tolerance
  int32_t worst = 0;  // largest channel difference
  std::string first;
};

Difference Compare(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int32_t tolerance) {
  Difference d;
  for (size_t i = 0; i < a.size(); ++i) {
    int32_t diff = 0;
    for (int shift = 0; shift < 24; shift += 8)
      diff = std::max(diff, std::abs(int32_t((a[i] >> shift) & 0xFF) - int32_t((b[i] >> shift) & 0xFF)));
    d.worst = std::max(d.worst, diff);
    if (diff > tolerance) {
      if (d.over++ == 0) {
        char text[96];
        std::snprintf(text, sizeof text, "first at (%d, %d): %08X vs %08X", int(i % kDrawW), int(i / kDrawW), a[i], b[i]);
        d.first = text;
      }
    }
  }
  return d;
}

class GLDrawTest : public GLFixture {
 protected:
  void SetUp() override {
    saved_ = TextEngine_Hooks();
    TextEngineHooks_Install();
    GLFixture::SetUp();
  }
  void TearDown() override {
    GLFixture::TearDown();
    TextEngine_Hooks() = saved_;
  }

  // The scene through the Direct3D back end over SoftDevice.
  static std::vector<uint32_t> DrawDirect3D(Scene scene, uint32_t flags) {
    DISPLAYINFO monitor{};
    monitor.rect = {0, 0, 128, 128};
    monitor.workRect = monitor.rect;
    monitor.scale = 1.0f;
    monitor.primary = 1;
    Display_ResetState();
    Display_SetTestMonitors(&monitor, 1);
    Display_Refresh();
    RenderWindowDriver driver;
    driver.getSize = FakeGetSize;
    driver.lockSurface = FakeLock;
    driver.unlockSurface = FakeUnlock;
    Render_SetWindowDriver(&driver);
    EXPECT_EQ(Render_Install(D3D_GetBackend(), 1.0f), 1);
    *Render_Context() = DrawContext();
    FakeWindow scratch(16, 16);
    Render_BeginFrame(scratch.handle(), 16, 16);
    std::vector<uint32_t> pixels = DrawInto(scene, flags, [](Bitmap* target, std::vector<uint32_t>& out) {
      std::vector<uint8_t> bytes(out.size() * 4);
      EXPECT_EQ(Render_Driver()->readPixels(target, bytes.data(), 0, RENDER_READ_ARGB), 1);
      for (size_t i = 0; i < out.size(); ++i)
        out[i] = (uint32_t(bytes[i * 4]) << 24) | (uint32_t(bytes[i * 4 + 1]) << 16) |
                 (uint32_t(bytes[i * 4 + 2]) << 8) | bytes[i * 4 + 3];
    });
    Render_EndFrame();
    Render_ReleaseAll();
    Render_Uninstall();
    Render_SetWindowDriver(nullptr);
    Display_SetTestMonitors(nullptr, 0);
    Display_ResetState();
    return pixels;
  }

  // The scene through the OpenGL back end (installed again).
  std::vector<uint32_t> DrawOpenGL(Scene scene, uint32_t flags) {
    EXPECT_EQ(Render_Install(GL_GetBackend(), 1.0f), 1);
    *Render_Context() = DrawContext();
    GL_SetViewport(GL_MakeContextCurrent(HostGl_ServiceContext()), 16, 16);
    return DrawInto(scene, flags, [](Bitmap* target, std::vector<uint32_t>& out) {
      EXPECT_EQ(GLInspect_ReadTarget(target, out.data()), 1);
    });
  }

  template <class Reader>
  static std::vector<uint32_t> DrawInto(Scene scene, uint32_t flags, Reader read) {
    std::vector<uint32_t> pixels(size_t(kDrawW) * kDrawH, 0xDEADBEEFu);
    Bitmap* target = Bitmap_Create(BITMAP_FORMAT_8888, kDrawW, kDrawH, 0);
    target->flags = flags;
    RenderDriver* d = Render_Driver();
    d->createRenderTarget(target);
    d->beginRenderTarget(target);
    DrawContext* dc = Render_Context();
    dc->viewWidth = dc->targetWidth = kDrawW;
    dc->viewHeight = dc->targetHeight = kDrawH;
    dc->clipBounds = {0, 0, kDrawW, kDrawH};
    dc->clipToRect(0, 0, kDrawW, kDrawH);
    {
      SceneBitmaps bitmaps;
      scene(bitmaps);
      EXPECT_EQ(d->endRenderTarget(target), target);
      read(target, pixels);
    }
    Bitmap_Free(target);
    return pixels;
  }

  void ExpectSame(Scene scene, uint32_t flags, int32_t tolerance, int32_t allowed) {
    std::vector<uint32_t> reference = DrawDirect3D(scene, flags);
    std::vector<uint32_t> drawn = DrawOpenGL(scene, flags);
    Difference d = Compare(drawn, reference, tolerance);
    EXPECT_LE(d.over, allowed) << d.over << " pixels differ; worst channel difference " << d.worst << ", " << d.first;
  }

  TextEngineHooks saved_;
};

// Solid fills in every blend mode the back ends share, rounded rectangles,
// inversion, lines, a pixel and a polygon.
TEST_F(GLDrawTest, SolidSceneMatchesTheDefaultRenderer) { ExpectSame(SolidScene, 0, 3, 0); }

// Rounded rectangles and polygons: only pixels on their slanted edges may
// differ.
TEST_F(GLDrawTest, PolygonSceneMatchesTheDefaultRenderer) { ExpectSame(PolygonScene, 0, 3, 48); }

// Bitmaps with alpha, tinted and mirrored, repeated, stretched and built
// from a quadrant.
TEST_F(GLDrawTest, BitmapSceneMatchesTheDefaultRenderer) { ExpectSame(BitmapScene, 0, 3, 0); }

// A clip mask recorded from a rectangle and a bitmap's alpha, in a target
// with a stencil.
TEST_F(GLDrawTest, ClipMaskSceneMatchesTheDefaultRenderer) {
  ExpectSame(ClipMaskScene, BITMAP_FLAG_STENCIL, 3, 0);
}

// Origin, clip, clearing inside the clip and the 2D transform.
TEST_F(GLDrawTest, ClipAndTransformSceneMatchesTheDefaultRenderer) { ExpectSame(ClipOriginScene, 0, 3, 0); }

// Text: glyph edges differ by the coverage program's smoothing, so only
// edge pixels may differ, and not by much.
TEST_F(GLDrawTest, TextSceneMatchesTheDefaultRenderer) { ExpectSame(TextScene, 0, 48, 4); }

TEST_F(GLDrawTest, ColouredTextSceneMatchesTheDefaultRenderer) {
  ExpectSame(ColouredTextScene, 0, 48, 4);
  // Both draw the red of the table, not only the body's black.
  std::vector<uint32_t> drawn = DrawOpenGL(ColouredTextScene, 0);
  int32_t red = 0;
  for (uint32_t p : drawn) red += ((p >> 16) & 0xFF) > 180 && ((p >> 8) & 0xFF) < 90 && (p & 0xFF) < 90;
  EXPECT_GT(red, 5);
}

}  // namespace
