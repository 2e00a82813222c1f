// Label, font-metric and image handles over an atlas with fixed metrics.
#include <gtest/gtest.h>

#include <vector>

#include "graphics/bitmap.h"
#include "graphics/label.h"
#include "graphics/render.h"
#include "graphics/resource_sources.h"
#include "graphics/resources.h"
#include "graphics/resources_testing.h"
#include "graphics/text_fake_atlas.h"

using namespace svPomelBridge;

namespace {

TEST(FontSpecTest, DescriptorsAndPackedWords) {
  EXPECT_EQ(FontSpec(), (FontSpec{17, 400, 0}));
  EXPECT_EQ(FontSpec_MakeBold(9), (FontSpec{9, 700, 0}));
  EXPECT_EQ(FontSpec_MakeMonospace(9), (FontSpec{9, 400, 1}));
  EXPECT_EQ(FontSpec_ToDescriptor({12, 700, 1}), FontPreset_monospace(12));
  EXPECT_EQ(FontSpec_ToDescriptor({13, 700, 0}), FontPreset_bold(13));
  EXPECT_EQ(FontSpec_ToDescriptor({14, 500, 0}), FontPreset_ui(14));

  EXPECT_EQ(TextAlignment_Pack(1, 1), 0xF0);
  EXPECT_EQ(TextAlignment_Pack(2, 2), 0xA0);
  EXPECT_EQ(TextAlignment_Pack(0, 0), 0x50);
  EXPECT_EQ(TextAlignment_Pack(7, -1), 0x50);
  EXPECT_EQ(TextAlignment_Horizontal(0x50), 0);
  EXPECT_EQ(TextAlignment_Horizontal(0xB0), 1);
  EXPECT_EQ(TextAlignment_Horizontal(0x20), 2);
  EXPECT_EQ(TextAlignment_Vertical(0xC0), 1);
  EXPECT_EQ(TextAlignment_Vertical(0x80), 2);
  EXPECT_EQ(TextAlignment_Vertical(0x00), 0);
  for (int h = 0; h < 3; ++h)
    for (int v = 0; v < 3; ++v) {
      uint8_t p = TextAlignment_Pack(h, v);
      EXPECT_EQ(TextAlignment_Horizontal(p), h);
      EXPECT_EQ(TextAlignment_Vertical(p), v);
    }

  EXPECT_EQ(TextLayoutFlags_Pack(1, 2), 0x0Au);
  EXPECT_EQ(TextLayoutFlags_Wrap(0x0A), 1);
  EXPECT_EQ(TextLayoutFlags_Truncation(0x0A), 2);
  for (int w = 0; w < 3; ++w)
    for (int t = 0; t < 3; ++t) {
      uint32_t f = TextLayoutFlags_Pack(w, t);
      EXPECT_EQ(TextLayoutFlags_Wrap(f), w);
      EXPECT_EQ(TextLayoutFlags_Truncation(f), t);
    }
}

// Records what the render driver's text slot is given.
const DecoratedLayout* g_drawn = nullptr;
int32_t g_drawX = 0, g_drawY = 0;

class LabelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = Render_Driver()->drawTextLayout;
    Render_Driver()->drawTextLayout = [](const DecoratedLayout* layout, int32_t x, int32_t y) {
      g_drawn = layout;
      g_drawX = x;
      g_drawY = y;
    };
    g_drawn = nullptr;
  }
  void TearDown() override { Render_Driver()->drawTextLayout = saved_; }
  FakeFontHook hook;
  void (*saved_)(const DecoratedLayout*, int32_t, int32_t) = nullptr;
};

TEST_F(LabelTest, LazyLayoutAndDrawing) {
  LabelView label = LabelView_Create();
  EXPECT_EQ(label.impl()->drawable.font, FontPreset_ui(17));
  EXPECT_EQ(label.impl()->setter.font(), FontPreset_ui(17));
  EXPECT_EQ(label.impl()->drawable.defaultStyle.alpha, 1.0f);
  LabelView_SetText(label, "ab");
  LabelView_SetText(label, "ab");
  LabelView_SetBounds(label, 0, 0, 100, 50);
  EXPECT_EQ(LabelView_GetTextBounds(label), (IntRect{0, 0, 20, 20}));
  EXPECT_EQ(label.impl()->layoutCount, 1u);
  LabelView_SetPackedColor(label, 0x207F0000);  // opaque red
  EXPECT_FLOAT_EQ(label.impl()->drawable.defaultStyle.red, 1.0f);
  LabelView_Draw(label, 3, 4);
  EXPECT_EQ(label.impl()->layoutCount, 1u);  // the colour needs no layout
  EXPECT_EQ(g_drawn, &label.impl()->drawable);
  EXPECT_EQ(g_drawX, 3);
  EXPECT_EQ(g_drawY, 4);
  EXPECT_EQ(g_drawn->layout.glyphs.size(), 2u);

  LabelView_SetPackedAlignment(label, TextAlignment_Pack(2, 0));
  EXPECT_EQ(LabelView_GetTextBounds(label), (IntRect{80, 0, 20, 20}));
  EXPECT_EQ(label.impl()->layoutCount, 2u);
  LabelView_SetPackedAlignment(label, TextAlignment_Pack(2, 0));
  LabelView_SetBounds(label, 0, 0, 100, 50);
  LabelView_GetTextBounds(label);
  EXPECT_EQ(label.impl()->layoutCount, 2u);

  LabelView_SetFontSize(label, 20);
  EXPECT_EQ(label.impl()->drawable.font.size, 20);
  LabelView_GetTextBounds(label);
  EXPECT_EQ(label.impl()->layoutCount, 3u);
  EXPECT_EQ(label.bounds(), (IntRect{0, 0, 100, 50}));

  label.setFont(FontSpec_MakeMonospace(11));
  EXPECT_EQ(label.impl()->drawable.font, FontPreset_monospace(11));

  LabelView_SetLayoutFlags(label, TextLayoutFlags_Pack(0, 2));
  EXPECT_EQ(label.impl()->setter.wrapMode(), 0);
  EXPECT_EQ(label.impl()->setter.truncationMode(), 2);
}

TEST_F(LabelTest, MeasureInBoxIsCachedPerBox) {
  LabelView label(FontSpec{12, 400, 0});
  LabelView_SetText(label, "ab cd");
  EXPECT_EQ(LabelView_MeasureInBox(label, 25, 100), (IntSize{25, 40}));
  int created = FakeAtlas::created;
  EXPECT_EQ(LabelView_MeasureInBox(label, 25, 100), (IntSize{25, 40}));
  EXPECT_EQ(FakeAtlas::created, created);
  EXPECT_EQ(LabelView_MeasureInBox(label, 100, 100), (IntSize{45, 20}));
  LabelView_SetText(label, "abc");
  EXPECT_EQ(LabelView_MeasureInBox(label, 100, 100), (IntSize{30, 20}));
  // Measuring leaves the label's own layout alone.
  EXPECT_EQ(label.impl()->layoutCount, 0u);
}

TEST_F(LabelTest, CopiesAreDeepAndReleaseDropsTheState) {
  LabelView first;
  LabelView_SetText(first, "one");
  LabelView second = first;
  LabelView_SetText(second, "two");
  EXPECT_EQ(LabelView_GetText(first), "one");
  EXPECT_EQ(LabelView_GetText(second), "two");
  LabelView third;
  third = second;
  EXPECT_NE(third.impl(), second.impl());
  LabelView_Release(third);
  EXPECT_EQ(third.impl(), nullptr);
  LabelView_SetText(third, "x");
  LabelView_Draw(third, 0, 0);
  EXPECT_EQ(g_drawn, nullptr);
  EXPECT_EQ(LabelView_GetText(third), "");
}

TEST_F(LabelTest, FontMetrics) {
  FontMetrics m = FontMetrics_Create(12);
  EXPECT_EQ(m.fontSpec(), (FontSpec{12, 400, 0}));
  EXPECT_EQ(FontMetrics_LineHeight(m), 20);
  EXPECT_EQ(FontMetrics_MeasureText(m, "ab"), (IntSize{21, 21}));
  EXPECT_EQ(FontMetrics_MeasureText(m, ""), (IntSize{1, 21}));
  EXPECT_EQ(FontMetrics_MeasureLargest(m, {"abc", "a\nb"}), (IntSize{31, 41}));
  m.setBoundsSize(25, 99);
  EXPECT_EQ(m.boundsSize(), (IntSize{25, 99}));
  EXPECT_EQ(FontMetrics_MeasureText(m, "ab cd"), (IntSize{26, 41}));
  m.setFont(FontSpec_MakeBold(12));
  EXPECT_EQ(m.impl()->setter.font(), FontPreset_bold(12));
  m.setFontSize(30);
  EXPECT_EQ(m.impl()->setter.font(), FontPreset_bold(30));
  FontMetrics d;
  EXPECT_EQ(d.fontSpec(), FontSpec());
}

// An image that records where it was asked to draw.
struct RecordingImage : ImageResource {
  IntSize s;
  std::vector<IntRect> draws;
  explicit RecordingImage(IntSize size) : s(size) {}
  IntSize size() const override { return s; }
  void draw(int32_t x, int32_t y, int32_t w, int32_t h, ColourWord) override { draws.push_back({x, y, w, h}); }
};

TEST(ImageViewTest, FitModes) {
  struct Case {
    int32_t mode;
    IntRect expected;
  };
  const Case cases[] = {{0, {105, 207, 40, 40}}, {1, {105, 217, 40, 20}}, {2, {85, 207, 80, 40}}};
  for (const Case& c : cases) {
    auto image = std::make_shared<RecordingImage>(IntSize{100, 50});
    ImageView view;
    view.fitMode = c.mode;
    view.x = 5;
    view.y = 7;
    view.width = 40;
    view.height = 40;
    view.image = image;
    view.draw(100, 200);
    ASSERT_EQ(image->draws.size(), 1u) << c.mode;
    EXPECT_EQ(image->draws[0], c.expected) << c.mode;
  }
  auto image = std::make_shared<RecordingImage>(IntSize{100, 50});
  ImageView view;
  view.image = image;
  view.fitMode = 3;
  view.draw(0, 0);
  view.fitMode = 0;
  view.visible = false;
  view.draw(0, 0);
  view.visible = true;
  image->s = {0, 5};
  view.draw(0, 0);
  EXPECT_TRUE(image->draws.empty());
}

// Records the bitmap slots.
struct BitmapCall {
  int slot;
  int32_t x, y, w, h;
  uint32_t flags;
};
std::vector<BitmapCall> g_calls;

TEST(AutoManagedBitmapTest, SizeReferencesAndDraws) {
  RenderDriver* d = Render_Driver();
  auto savedDraw = d->drawBitmap;
  auto savedStretch = d->drawBitmapStretched;
  d->drawBitmap = [](int32_t x, int32_t y, Bitmap*, ColourWord, uint32_t flags) {
    g_calls.push_back({9, x, y, 0, 0, flags});
  };
  d->drawBitmapStretched = [](int32_t x, int32_t y, Bitmap*, int32_t w, int32_t h, ColourWord, uint32_t flags) {
    g_calls.push_back({11, x, y, w, h, flags});
    return int32_t(1);
  };
  Bitmap* bitmap = Bitmap_Create(BITMAP_FORMAT_8888, 64, 32, 1);
  ASSERT_NE(bitmap, nullptr);
  Resources_Manager()->memory->addBitmap("label_test_image", bitmap);
  Resource* resource = Resources_Get("label_test_image");
  ASSERT_NE(resource, nullptr);
  ASSERT_EQ(resource->bitmap(), bitmap);
  bitmap->scaleShift = 1;  // as a double-density image
  int32_t refs = resource->references;
  {
    AutoManagedBitmap image(resource);
    EXPECT_EQ(resource->references, refs + 1);
    EXPECT_EQ(image.size(), (IntSize{32, 16}));
    image.draw(1, 2, 32, 16, 0);
    image.draw(1, 2, 10, 16, 0);
  }
  EXPECT_EQ(resource->references, refs);
  ASSERT_EQ(g_calls.size(), 2u);
  EXPECT_EQ(g_calls[0].slot, 9);
  EXPECT_EQ(g_calls[0].flags, 0u);
  EXPECT_EQ(g_calls[1].slot, 11);
  EXPECT_EQ(g_calls[1].w, 10);
  EXPECT_EQ(g_calls[1].flags, uint32_t(RENDER_LINEAR));
  Resources_Release(resource);

  AutoManagedBitmap none(nullptr);
  EXPECT_EQ(none.size(), (IntSize{0, 0}));
  none.draw(0, 0, 5, 5, 0);
  EXPECT_EQ(g_calls.size(), 2u);
  d->drawBitmap = savedDraw;
  d->drawBitmapStretched = savedStretch;
}

}  // namespace
