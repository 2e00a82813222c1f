// What only the OpenGL back end does, under Mesa: power-of-two uploads with
// the last column and the last row repeated (a quadrant image's middle), framebuffer targets that become incomplete,
// multisampled targets, the empty clip, pixel updates, glyph textures
// released between draws, a native window drawn whole at a display
// scale other than 1, a window that shows only the pieces a frame
// painted, and later frames drawn straight into the back buffer.
#include <algorithm>
#include <vector>

#include "graphics/font_atlas.h"
#include "graphics/gl_fixture.h"
#include "graphics/gl_internal.h"
#include "graphics/text_hooks.h"
#include "graphics/typesetter.h"

namespace {


class GLTargetTest : public GLFixture {};

// "Ag" in white, laid out in 32 x 16 pixels: the text the glyph cases draw.
DecoratedLayout WhiteAg(const FontDescriptor& font) {
  sv::TypeSetter setter;
  setter.setFont(font);
  setter.setBounds({0, 0, 32, 16});
  DecoratedLayout layout;
  layout.font = font;
  layout.layout = setter.layout("Ag");
  layout.defaultStyle = {1, 1, 1, 1, 0};
  return layout;
}

uint32_t Columns(int32_t x, int32_t) { return x == 99 ? 0xFF00FF00u : 0xFF0000FFu; }

TEST_F(GLTargetTest, UploadsRoundUpAndRepeatTheLastColumn) {
  Bitmap* bitmap = MakeBitmap(100, 60, Columns);
  Render_Driver()->prepareBitmap(bitmap);
  int32_t tw = 0, th = 0;
  ASSERT_EQ(GLInspect_TextureSize(bitmap, &tw, &th), 1);
  EXPECT_EQ(tw, 128);
  EXPECT_EQ(th, 64);
  Bitmap* target = BeginTarget(128, 8);
  Render_Driver()->fillRect(0, 0, 128, 8, kOpaque);
  Render_Driver()->drawBitmapPart(0, 0, bitmap, 128, 8, 0, 0);
  std::vector<uint32_t> pixels = EndAndRead(target);
  EXPECT_EQ(pixels[2 * 128 + 50] & 0xFFFFFFu, 0x0000FFu);
  EXPECT_EQ(pixels[2 * 128 + 99] & 0xFFFFFFu, 0x00FF00u);
  // The margin repeats column 99.
  EXPECT_EQ(pixels[2 * 128 + 110] & 0xFFFFFFu, 0x00FF00u);
  EXPECT_EQ(pixels[2 * 128 + 127] & 0xFFFFFFu, 0x00FF00u);
}

// A quadrant image whose quarter is no power of two wide and high (3 x 3 in
// a 4 x 4 texture) drawn larger than twice the quarter: the middle is the
// quarter's edge stretched, in both directions, as SoftDevice draws it (its
// textures have the bitmap's own size, clamped at the bitmap's edge).
uint32_t Quarter(int32_t x, int32_t y) { return 0xFF000000u | uint32_t(0x40 + 0x30 * x) << 16 | uint32_t(0x40 + 0x30 * y) << 8; }

TEST_F(GLTargetTest, AQuadrantImageStretchesTheEdgeOfItsQuarterAcrossTheMiddle) {
  Bitmap* quarter = MakeBitmap(3, 3, Quarter);
  Render_Driver()->prepareBitmap(quarter);
  int32_t tw = 0, th = 0;
  ASSERT_EQ(GLInspect_TextureSize(quarter, &tw, &th), 1);
  ASSERT_EQ(4, tw);
  ASSERT_EQ(4, th);
  // The texel each pixel shows along one axis: the quarter from the near
  // edge, its edge texel across the middle, mirrored at the far end.
  auto source = [](int32_t i, int32_t n, bool mirrored) {
    if (mirrored && i >= n - 3) return n - 1 - i;
    return i < 3 ? i : 2;
  };
  struct Case {
    uint32_t flags;
    int32_t w, h;
  } cases[] = {{RENDER_MIRROR_X | RENDER_MIRROR_Y, 12, 10}, {RENDER_MIRROR_X | RENDER_MIRROR_Y, 7, 16},
               {RENDER_MIRROR_Y, 9, 12}, {RENDER_MIRROR_X | RENDER_CLAMP_Y, 11, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "flags " << c.flags << ", " << c.w << " x " << c.h);
    Bitmap* target = BeginTarget(c.w, c.h);
    Render_Driver()->fillRect(0, 0, c.w, c.h, kOpaque);
    ASSERT_EQ(1, Render_Driver()->drawQuadrantBitmap(0, 0, quarter, c.w, c.h, 0, c.flags));
    std::vector<uint32_t> pixels = EndAndRead(target);
    int32_t wrong = 0;
    for (int32_t y = 0; y < c.h; ++y) {
      for (int32_t x = 0; x < c.w; ++x) {
        const uint32_t want = Quarter(source(x, c.w, c.flags & RENDER_MIRROR_X), source(y, c.h, c.flags & RENDER_MIRROR_Y));
        const uint32_t have = pixels[size_t(y) * size_t(c.w) + size_t(x)];
        if ((have & 0xFFFFFFu) != (want & 0xFFFFFFu) && ++wrong <= 4) {
          ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << have << ", wanted " << want;
        }
      }
    }
    EXPECT_EQ(0, wrong);
  }
}

TEST_F(GLTargetTest, AnIncompleteFramebufferDropsTheTextureAndTheNextUseMakesItAgain) {
  RenderDriver* d = Render_Driver();
  Bitmap* target = Bitmap_Create(BITMAP_FORMAT_8888, 16, 16, 0);
  ASSERT_NE(target, nullptr);
  owned_.push_back(target);
  d->createRenderTarget(target);
  GLTextureRecord* record = GL_RecordOf(target);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->premultiplied, 1);
  // The colour attachment goes behind the back end's back (a texture is
  // detached only from the framebuffer bound when it is deleted).
  uint32_t texture = record->texture;
  Gl().BindFramebuffer(glc::FRAMEBUFFER, record->framebuffer);
  Gl().DeleteTextures(1, &texture);
  Gl().BindFramebuffer(glc::FRAMEBUFFER, 0);
  d->beginRenderTarget(target);
  EXPECT_EQ(target->texture, nullptr);
  EXPECT_EQ(target->release, nullptr);
  EXPECT_EQ(d->endRenderTarget(target), nullptr);
  // Drawing into the window's framebuffer still works, and drawing the
  // bitmap uploads its pixels again.
  d->prepareBitmap(target);
  EXPECT_NE(GL_RecordOf(target), nullptr);

  // Incomplete at the end: null, and the target loses its texture.
  Bitmap* second = Bitmap_Create(BITMAP_FORMAT_8888, 8, 8, 0);
  owned_.push_back(second);
  d->createRenderTarget(second);
  d->beginRenderTarget(second);
  ASSERT_NE(GL_RecordOf(second), nullptr);
  texture = GL_RecordOf(second)->texture;
  Gl().DeleteTextures(1, &texture);
  EXPECT_EQ(d->endRenderTarget(second), nullptr);
  EXPECT_EQ(second->texture, nullptr);
  // Sizes beyond the limits make no target.
  EXPECT_FALSE(GL_CheckTextureSize(0, 10));
  EXPECT_FALSE(GL_CheckTextureSize(8192, 8192));
}

TEST_F(GLTargetTest, MultisampledTargetsResolveIntoTheTexture) {
  RenderDriver* d = Render_Driver();
  EXPECT_EQ(d->multisampleCount(), 2);
  Bitmap* target = Bitmap_Create(BITMAP_FORMAT_8888, 16, 16, 0);
  owned_.push_back(target);
  d->createMultisampleTarget(target, d->multisampleCount());
  ASSERT_NE(GL_RecordOf(target), nullptr);
  ASSERT_NE(GL_RecordOf(target)->multisampleFramebuffer, 0u);
  d->beginMultisampleTarget(target);
  DrawContext* dc = Render_Context();
  dc->viewWidth = dc->targetWidth = 16;
  dc->viewHeight = dc->targetHeight = 16;
  dc->clipBounds = {0, 0, 16, 16};
  dc->clipToRect(0, 0, 16, 16);
  d->fillRect(0, 0, 16, 16, kOpaque | 0x00007Fu);
  d->fillRect(4, 4, 8, 8, kOpaque | 0x7F0000u);
  EXPECT_EQ(d->endMultisampleTarget(target, 1), target);
  std::vector<uint32_t> pixels = Read(target);
  EXPECT_EQ(pixels[1 * 16 + 1] & 0xFFFFFFu, 0x0000FFu);
  EXPECT_EQ(pixels[8 * 16 + 8] & 0xFFFFFFu, 0xFF0000u);
  // Only 0x8888 bitmaps get one.
  Bitmap* rgb = Bitmap_Create(BITMAP_FORMAT_565, 8, 8, 0);
  owned_.push_back(rgb);
  d->createMultisampleTarget(rgb, 2);
  EXPECT_EQ(GL_RecordOf(rgb), nullptr);
}

TEST_F(GLTargetTest, AClipOfZeroWidthDrawsNothing) {
  Bitmap* target = BeginTarget(8, 8);
  RenderDriver* d = Render_Driver();
  d->fillRect(0, 0, 8, 8, kOpaque | 0x00007Fu);
  Render_Context()->clipToRect(2, 2, 0, 4);
  int32_t viewport[4];
  GLInspect_Viewport(viewport);
  EXPECT_EQ(viewport[2], 0);
  EXPECT_EQ(viewport[3], 0);
  d->fillRect(0, 0, 8, 8, kOpaque | 0x7F0000u);
  d->drawLine(0, 3, 8, 3, kOpaque | 0x7F0000u);
  std::vector<uint32_t> pixels = EndAndRead(target);
  for (uint32_t p : pixels) ASSERT_EQ(p & 0xFFFFFFu, 0x0000FFu);
}

TEST_F(GLTargetTest, PixelUpdatesReplaceTheTopLeftOfTheTexture) {
  Bitmap* bitmap = MakeBitmap(4, 4, [](int32_t, int32_t) { return 0xFF000000u; });
  RenderDriver* d = Render_Driver();
  const uint8_t rgba[2 * 2 * 4] = {255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255};
  d->updateBitmapPixels(bitmap, rgba, 2, 2);
  d->updateBitmapPixels(bitmap, rgba, 64, 64);  // larger than the texture: ignored
  Bitmap* other = MakeBitmap(4, 4, [](int32_t, int32_t) { return 0xFF000000u; });
  other->format = BITMAP_FORMAT_3454;  // not updatable: a message, no change
  d->updateBitmapPixels(other, rgba, 1, 1);
  EXPECT_EQ(GL_RecordOf(other), nullptr);
  Bitmap* target = BeginTarget(4, 4);
  d->drawBitmap(0, 0, bitmap, 0, 0);
  std::vector<uint32_t> pixels = EndAndRead(target);
  EXPECT_EQ(pixels[0] & 0xFFFFFFu, 0xFF0000u);
  EXPECT_EQ(pixels[1 * 4 + 1] & 0xFFFFFFu, 0xFF0000u);
  EXPECT_EQ(pixels[2 * 4 + 2] & 0xFFFFFFu, 0x000000u);
}

TEST_F(GLTargetTest, ReleasedGlyphTexturesGoAtTheNextTextDraw) {
  TextEngineHooks saved = TextEngine_Hooks();
  TextEngineHooks_Install();
  GL_InstallTextHooks();
  FontDescriptor font = FontPreset_ui(13);
  auto atlas = TextEngine_FontAtlasFor(font);
  TextureHandle none;
  atlas->replaceTexture(none);  // whatever another back end left there
  DecoratedLayout layout = WhiteAg(font);
  Bitmap* target = BeginTarget(32, 16);
  Render_Driver()->fillRect(0, 0, 32, 16, kOpaque);
  int32_t before = GLInspect_GlyphTextureCount();
  Render_Driver()->drawTextLayout(&layout, 0, 0);
  EXPECT_EQ(GLInspect_GlyphTextureCount(), before + 1);
  EXPECT_FALSE(atlas->texture().empty());
  std::vector<uint32_t> pixels = EndAndRead(target);
  int lit = 0;
  for (uint32_t p : pixels) lit += (p & 0xFF) > 128;
  EXPECT_GT(lit, 10);
  // The atlas lets go of its texture: it waits for the next text draw.
  atlas->replaceTexture(none);
  EXPECT_EQ(GLInspect_WaitingGlyphCount(), 1);
  EXPECT_EQ(GLInspect_GlyphTextureCount(), before + 1);
  Render_Driver()->drawTextLayout(nullptr, 0, 0);
  EXPECT_EQ(GLInspect_WaitingGlyphCount(), 0);
  EXPECT_EQ(GLInspect_GlyphTextureCount(), before);
  TextEngine_Hooks() = saved;
}

// The back end's release of all its textures takes the glyph textures
// too, while the atlases still name theirs: the next text draw makes the
// atlas a texture again instead of drawing nothing.
TEST_F(GLTargetTest, TextDrawsAgainAfterTheBackEndReleasedItsTextures) {
  TextEngineHooks saved = TextEngine_Hooks();
  TextEngineHooks_Install();
  GL_InstallTextHooks();
  FontDescriptor font = FontPreset_ui(13);
  auto atlas = TextEngine_FontAtlasFor(font);
  TextureHandle none;
  atlas->replaceTexture(none);
  DecoratedLayout layout = WhiteAg(font);
  auto litPixels = [&] {
    Bitmap* target = BeginTarget(32, 16);
    Render_Driver()->fillRect(0, 0, 32, 16, kOpaque);
    Render_Driver()->drawTextLayout(&layout, 0, 0);
    int32_t lit = 0;
    for (uint32_t p : EndAndRead(target)) lit += (p & 0xFF) > 128;
    return lit;
  };
  EXPECT_GT(litPixels(), 10);
  Render_ReleaseAll();
  EXPECT_EQ(0, GLInspect_GlyphTextureCount());
  EXPECT_GT(litPixels(), 10) << "the text is drawn after the release";
  EXPECT_EQ(1, GLInspect_GlyphTextureCount());
  TextEngine_Hooks() = saved;
}

TEST_F(GLTargetTest, AWindowAtDisplayScaleOneAndAHalfIsDrawnWhole) {
  const float scale = 1.5f;
  OsWindow_SetScale(scale);
  GL_SetDpiScale(scale);
  EXPECT_EQ(TextEngine_Hooks().displayScale ? TextEngine_Hooks().displayScale() : scale, scale);
  OSWINDOW* window = OsWindow_Create("gl", 0, 0, 40, 30, nullptr);
  ASSERT_NE(window, nullptr);
  int32_t contexts = GLInspect_ContextCount();
  ASSERT_EQ(Render_BeginFrame(window, 40, 30), 1);
  EXPECT_EQ(GLInspect_ContextCount(), contexts + 1);
  int32_t pw = 0, ph = 0;
  HostGl_GetDrawableSize(HostGl_WindowContext(window), &pw, &ph);
  EXPECT_EQ(pw, 60);
  EXPECT_EQ(ph, 45);
  DrawContext* dc = Render_Context();
  *dc = DrawContext();
  dc->viewWidth = dc->targetWidth = 40;
  dc->viewHeight = dc->targetHeight = 30;
  dc->clipBounds = {0, 0, 40, 30};
  dc->clipToRect(0, 0, 40, 30);
  RenderDriver* d = Render_Driver();
  d->fillRect(0, 0, 40, 30, kOpaque | 0x7F0000u);
  d->fillRect(30, 20, 10, 10, kOpaque | 0x00007Fu);  // the bottom-right corner
  std::vector<uint32_t> pixels(size_t(pw) * ph);
  ASSERT_EQ(GLInspect_ReadFramebuffer(0, 0, pw, ph, ph, pixels.data()), 1);
  EXPECT_EQ(pixels[0] & 0xFFFFFFu, 0xFF0000u);
  EXPECT_EQ(pixels[size_t(ph - 1) * pw + 0] & 0xFFFFFFu, 0xFF0000u);
  EXPECT_EQ(pixels[size_t(29) * pw + 44] & 0xFFFFFFu, 0xFF0000u);
  EXPECT_EQ(pixels[size_t(30) * pw + 45] & 0xFFFFFFu, 0x0000FFu);
  EXPECT_EQ(pixels[size_t(ph - 1) * pw + pw - 1] & 0xFFFFFFu, 0x0000FFu);
  Render_EndFrame();
  Render_Present(window, 0, 0, pw, ph);
  // A later frame that paints one corner keeps the rest of the window.
  ASSERT_EQ(Render_BeginFrame(window, 40, 30), 1);
  dc->clipToRect(0, 0, 10, 10);
  d->fillRect(0, 0, 10, 10, kOpaque | 0x007F00u);
  ASSERT_EQ(GLInspect_ReadFramebuffer(0, 0, pw, ph, ph, pixels.data()), 1);
  EXPECT_EQ(pixels[size_t(5) * pw + 5] & 0xFFFFFFu, 0x00FF00u);
  EXPECT_EQ(pixels[size_t(20) * pw + 20] & 0xFFFFFFu, 0xFF0000u);
  EXPECT_EQ(pixels[size_t(ph - 1) * pw + pw - 1] & 0xFFFFFFu, 0x0000FFu);
  Render_EndFrame();
  Render_Present(window, 0, 0, 15, 15);
  // The window's context goes with it, and so does its state.
  OsWindow_Destroy(window);
  EXPECT_EQ(GLInspect_ContextCount(), contexts);
  OsWindow_SetScale(1.0f);
  GL_SetDpiScale(1.0f);
  // Drawing goes on in the service context, with its own projection.
  Bitmap* target = BeginTarget(8, 8);
  d->fillRect(0, 0, 8, 8, kOpaque);
  d->fillRect(2, 3, 2, 2, kOpaque | 0x007F00u);
  std::vector<uint32_t> after = EndAndRead(target);
  EXPECT_EQ(after[3 * 8 + 2] & 0xFFFFFFu, 0x00FF00u);
  EXPECT_EQ(after[2 * 8 + 2] & 0xFFFFFFu, 0x000000u);
  EXPECT_EQ(after[5 * 8 + 4] & 0xFFFFFFu, 0x000000u);
}

// Sizes the window and begins a frame of it whose drawing is clipped to
// piece (the part a frame of the program paints).
bool BeginPieceFrame(OSWINDOW* window, int32_t width, int32_t height, const Rect& piece) {
  OsWindow_Resize(window, width, height);
  if (Render_BeginFrame(window, width, height) != 1) return false;
  DrawContext* dc = Render_Context();
  *dc = DrawContext();
  dc->viewWidth = dc->targetWidth = width;
  dc->viewHeight = dc->targetHeight = height;
  dc->clipBounds = {0, 0, width, height};
  dc->clipToRect(piece.x, piece.y, piece.width, piece.height);
  return true;
}

// A frame that paints a small piece of a window shows that piece only,
// however large the window; the first frame and a frame at a new size show
// the whole window.
TEST_F(GLTargetTest, AFrameShowsOnlyThePiecesItPainted) {
  OSWINDOW* window = OsWindow_Create("gl", 0, 0, 200, 150, nullptr);
  ASSERT_NE(window, nullptr);
  OsWindow_Show(window, 1);
  RenderDriver* d = Render_Driver();
  struct Frame {
    int32_t width, height;   // the window's size
    Rect piece;              // painted and presented
    uint64_t shown;          // pixels shown by the present
  };
  const Frame frames[] = {
      {200, 150, {0, 0, 200, 150}, 200u * 150u},  // the first frame: whole
      {200, 150, {10, 20, 8, 6}, 8u * 6u},        // a small change
      {200, 150, {190, 140, 30, 30}, 10u * 10u},  // a piece partly outside
      {200, 150, {0, 0, 4, 4}, 16u},
      {120, 90, {0, 0, 4, 4}, 120u * 90u},        // a new size: whole again
      {120, 90, {100, 50, 5, 5}, 25u},
  };
  for (const Frame& f : frames) {
    SCOPED_TRACE(testing::Message() << f.width << "x" << f.height << " piece " << f.piece.x << "," << f.piece.y);
    ASSERT_TRUE(BeginPieceFrame(window, f.width, f.height, f.piece));
    d->fillRect(f.piece.x, f.piece.y, f.piece.width, f.piece.height, kOpaque | 0x7F0000u);
    Render_EndFrame();
    const uint64_t before = GLInspect_ShownPixels();
    Render_Present(window, f.piece.x, f.piece.y, f.piece.width, f.piece.height);
    EXPECT_EQ(GLInspect_ShownPixels() - before, f.shown);
  }
  OsWindow_Destroy(window);
}

// Once a frame has been shown whole, the back buffer holds the window and
// keeps it: later frames are drawn into it and their presents copy nothing
// (an animated widget costs its drawing and its present only). A frame at
// a new size starts over in the window's own framebuffer, copied whole.
// What the frames drew stays where no later frame drew, clip masks
// included.
TEST_F(GLTargetTest, FramesAfterTheFirstAreDrawnInTheBackBufferAndCopyNothing) {
  OSWINDOW* window = OsWindow_Create("gl", 0, 0, 200, 150, nullptr);
  ASSERT_NE(window, nullptr);
  OsWindow_Show(window, 1);
  RenderDriver* d = Render_Driver();
  struct Frame {
    int32_t width, height;  // the window's size
    Rect piece;             // painted and presented
    uint32_t colour;        // of the piece
    bool masked;            // the piece's right half masked off
    uint64_t copied;        // pixels copied into the back buffer
  };
  const Frame frames[] = {
      {200, 150, {0, 0, 200, 150}, 0x7F0000u, false, 200u * 150u},  // the first frame: whole
      {200, 150, {10, 20, 8, 6}, 0x007F00u, false, 0u},
      {200, 150, {100, 50, 20, 10}, 0x00007Fu, true, 0u},
      {200, 150, {190, 140, 30, 30}, 0x7F7F00u, false, 0u},  // partly outside
      {120, 90, {0, 0, 120, 90}, 0x7F007Fu, false, 120u * 90u},  // a new size: whole again
      {120, 90, {100, 50, 5, 5}, 0x007F7Fu, false, 0u},
      {120, 90, {20, 30, 10, 10}, 0x7F7F7Fu, true, 0u},
  };
  auto rgb = [](uint32_t colour) {
    auto up = [](uint32_t c) { return c ? c * 2 + 1 : 0; };  // 7F -> FF
    return up((colour >> 16) & 0xFF) << 16 | up((colour >> 8) & 0xFF) << 8 | up(colour & 0xFF);
  };
  std::vector<uint32_t> expected;  // the window as the frames drew it, rows top-down
  int32_t ew = 0, eh = 0;
  for (const Frame& f : frames) {
    SCOPED_TRACE(testing::Message() << f.width << "x" << f.height << " piece " << f.piece.x << "," << f.piece.y);
    ASSERT_TRUE(BeginPieceFrame(window, f.width, f.height, f.piece));
    const int32_t half = f.piece.width / 2;
    if (f.masked) {
      d->beginClipMask();
      d->fillRect(f.piece.x, f.piece.y, half, f.piece.height, kOpaque);
      d->endClipMask();
      d->applyClipMask();
    }
    d->fillRect(f.piece.x, f.piece.y, f.piece.width, f.piece.height, kOpaque | f.colour);
    if (f.masked) d->disableClipMask();
    if (f.width != ew || f.height != eh) {
      ew = f.width, eh = f.height;
      expected.assign(size_t(ew) * eh, 0u);
    }
    for (int32_t y = std::max(f.piece.y, 0); y < std::min(f.piece.y + f.piece.height, eh); ++y) {
      for (int32_t x = std::max(f.piece.x, 0); x < std::min(f.piece.x + (f.masked ? half : f.piece.width), ew); ++x)
        expected[size_t(y) * ew + x] = rgb(f.colour);
    }
    std::vector<uint32_t> pixels(size_t(ew) * eh);
    ASSERT_EQ(GLInspect_ReadFramebuffer(0, 0, ew, eh, eh, pixels.data()), 1);
    int32_t wrong = 0;
    for (size_t i = 0; i < pixels.size(); ++i) wrong += (pixels[i] & 0xFFFFFFu) != expected[i];
    EXPECT_EQ(wrong, 0);
    Render_EndFrame();
    const uint64_t copied = GLInspect_CopiedPixels();
    Render_Present(window, f.piece.x, f.piece.y, f.piece.width, f.piece.height);
    EXPECT_EQ(GLInspect_CopiedPixels() - copied, f.copied);
  }
  OsWindow_Destroy(window);
}

}  // namespace
