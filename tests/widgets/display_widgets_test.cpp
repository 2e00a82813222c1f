// Image, text and monitor widgets: the image's size rule (64-bit products,
// double-density images), its three drawing modes, the text's light level
// (saturated, NaN gives 0), the monitor's texts and the font chosen for old
// projects, touches passing through, and golden pictures.
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "common/golden.h"
#include "graphics/bitmap.h"
#include "graphics/resources.h"
#include "graphics/softdevice/softdevice.h"
#include "graphics/text_hooks_testing.h"
#include "platform/base64.h"
#include "runtime/project.h"
#include "widgets/image.h"
#include "widgets/monitor.h"
#include "widgets/text.h"
#include "element_probe.h"

namespace {

using wtest::LastError;
using wtest::WidgetTest;

// A w x h image: left half red, right half blue, registered under name.
void AddTestImage(const char* name, int32_t w, int32_t h, int32_t shift) {
  static std::vector<Bitmap*> kept;  // the resource manager keeps pointing at them
  Bitmap* b = Bitmap_Create(BITMAP_FORMAT_8888, w, h, shift);
  ASSERT_NE(nullptr, b);
  uint32_t* p = reinterpret_cast<uint32_t*>(Bitmap_GetPixels(b));
  for (int32_t y = 0; y < h; y++)
    for (int32_t x = 0; x < w; x++) p[y * w + x] = x < w / 2 ? 0xFFFF0000u : 0xFF0000FFu;
  Resources_AddBuiltinBitmap(name, b);
  kept.push_back(b);
}

class DisplayTest : public WidgetTest {
 protected:
  // Fonts counted by the resource manager, as in the programs.
  void SetUp() override {
    WidgetTest::SetUp();
    WindowResourceHooks hooks = Window_ResourceManagerHooks();
    Window_SetResourceHooks(&hooks);
  }
  void SetText(WINDOW* w, const char* attribute, const char* text) {
    Parser_Value v;
    v.init();
    v.setText(text);
    int32_t count = 1;
    EXPECT_EQ(1, OBJECT::setAttributeValues(w, attribute, &v, &count));
    v.release();
  }
};

TEST_F(DisplayTest, ImageSizeRule) {
  AddTestImage("test/wide", 200, 100, 0);
  IMAGE* m = static_cast<IMAGE*>(Make("Image", "i", 10, 10, 50, 50));
  ASSERT_NE(nullptr, m);
  EXPECT_TRUE(Window_IsTransparent(m));
  SetText(m, "bitmap", "test/wide");
  EXPECT_EQ(200, m->rect.width) << "natural size";
  EXPECT_EQ(100, m->rect.height);
  Window_Resize(m, 300, 300, 0);
  EXPECT_EQ(200, m->rect.width);
  SetInt(m, "resizeable", 1);
  Window_Resize(m, 300, 300, 0);
  EXPECT_EQ(300, m->rect.width);
  EXPECT_EQ(150, m->rect.height);
  SetInt(m, "resizeable", 2);
  Window_Resize(m, 90, 300, 0);
  EXPECT_EQ(90, m->rect.width);
  EXPECT_EQ(300, m->rect.height);
  // Products beyond 32 bits.
  SetInt(m, "resizeable", 1);
  int32_t w = 30000000, h = 30000000;
  Image_ApplySizeRule(m, &w, &h);
  EXPECT_EQ(30000000, w);
  EXPECT_EQ(15000000, h);
  SetInt(m, "resizeable", 0);
  SetText(m, "bitmap", "test/none");
  EXPECT_EQ(nullptr, Widget_Bitmap(m->image));
  Window_Resize(m, 33, 44, 0);
  EXPECT_EQ(33, m->rect.width) << "without an image the size follows the request";
  std::vector<uint32_t> px = Paint(m, 33, 44);
  EXPECT_EQ(0, probe::Inked(px));
}

TEST_F(DisplayTest, ImageGoldenInTheThreeModes) {
  AddTestImage("test/wide", 200, 100, 0);
  IMAGE* m = static_cast<IMAGE*>(Make("Image", "i", 10, 10, 50, 50));
  SetText(m, "bitmap", "test/wide");
  SetInt(m, "resizeable", 2);
  Window_Resize(m, 40, 40, 0);
  Golden_Expect("image_free", Paint(m, 40, 40), 40, 40);
  SetInt(m, "resizeable", 1);
  m->rect.width = m->rect.height = 40;  // as a layout would leave it
  std::vector<uint32_t> px = Paint(m, 40, 40);
  Golden_Expect("image_proportional", px, 40, 40);
  EXPECT_EQ(probe::At(px, 40, 0, 0), probe::At(px, 40, 20, 5)) << "fitted at 40 x 20, centred";
  EXPECT_NE(probe::At(px, 40, 0, 0), probe::At(px, 40, 20, 15));
  SetInt(m, "resizeable", 0);
  // At its own 200 x 100 from the widget's origin, not fitted into the
  // 40 x 40 left by the layout: a target larger than the image shows it.
  Golden_Expect("image_natural", Paint(m, 220, 120), 220, 120);
}

// A project image (200 x 100, red) shown by an Image widget: its decoded
// pixels are charged when the widget takes it, the texture its first draw
// makes of them when that draw makes it, once, and both go back when the
// widget lets it go. A texture the budget has no room for is not made: the
// widget draws without it, the error says what was refused and the budget
// is never passed.
TEST_F(DisplayTest, ImagePixelsAndTheirTextureAreCharged) {
  std::ifstream in(std::string(ORVEX_SOURCE_DIR) + "/tests/runtime/data/wide_red.png", std::ios::binary);
  const std::string png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(png.empty());
  std::vector<char> data(Base64_EncodedSize(png.size()));
  Base64_Encode(data.data(), png.data(), png.size());
  const std::string element = std::string("<RESOURCE name=\"pic\" scale=\"0\" type=\"png\" data=\"") + data.data() + "\"/>";
  dstring text(int32_t(element.size()) + 16);
  text.set(element.c_str());
  ASSERT_EQ(1, Project_LoadText(runtime_.get(), &text, nullptr, nullptr, nullptr, 0));
  IMAGE* m = static_cast<IMAGE*>(Make("Image", "i", 0, 0, 200, 100));
  ASSERT_NE(nullptr, m);
  const int64_t decoded = Bitmap_BlockSize(BITMAP_FORMAT_8888, 200, 100);
  const int64_t texture = SoftDevice_StorageBytes(SD_FMT_A8R8G8B8, 200, 100);
  const int64_t before = runtime_->budget.used;

  SetText(m, "bitmap", "pic");
  ASSERT_NE(nullptr, Widget_Bitmap(m->image));
  EXPECT_EQ(decoded, runtime_->budget.used - before);
  std::vector<uint32_t> px = Paint(m, 200, 100);
  EXPECT_EQ(0xF00000u, px[size_t(50 * 200 + 100)] & 0xF0F0F0u) << "drawn from its texture";
  EXPECT_NE(nullptr, Widget_Bitmap(m->image)->texture);
  EXPECT_EQ(decoded + texture, runtime_->budget.used - before);
  Paint(m, 200, 100);
  EXPECT_EQ(decoded + texture, runtime_->budget.used - before) << "drawn again: nothing more";
  SetText(m, "bitmap", "");
  EXPECT_EQ(before, runtime_->budget.used) << "the pixels and the texture went back";

  // Room for the pixels and half the texture.
  const uint64_t limit = uint64_t(before + decoded + texture / 2);
  runtime_->budget.limit = limit;
  SetText(m, "bitmap", "pic");
  ASSERT_NE(nullptr, Widget_Bitmap(m->image));
  Error_Clear();
  px = Paint(m, 200, 100, 0xFF000000u);
  EXPECT_EQ(0u, px[size_t(50 * 200 + 100)] & 0xFFFFFFu) << "drawn without its texture";
  EXPECT_EQ(nullptr, Widget_Bitmap(m->image)->texture);
  EXPECT_NE(std::string::npos,
            LastError().find("texture of a 200 x 100 picture does not fit the memory budget"))
      << LastError();
  EXPECT_EQ(decoded, runtime_->budget.used - before);
  EXPECT_LE(uint64_t(runtime_->budget.used), limit);
  runtime_->budget.limit = 64u << 20;
}

TEST_F(DisplayTest, TextLightLevels) {
  struct {
    float light;
    int8_t level;
  } rows[] = {{0.0f, 0}, {0.5f, 32}, {-2.0f, -128}, {1.98f, 126}, {100.0f, 127}, {-0.01f, 0}, {NAN, 0}, {INFINITY, 127}};
  for (auto& r : rows) EXPECT_EQ(r.level, Widget_LightLevel(r.light)) << r.light;
  TEXT* t = static_cast<TEXT*>(Make("Text", "t", 10, 10, 10, 10));
  ASSERT_NE(nullptr, t);
  EXPECT_EQ(50, t->rect.width);
  EXPECT_EQ(20, t->rect.height);
  EXPECT_EQ(-1, Window_SendMessage(t, MSG_MOUSE_HIT, 0, 0, 0));
  Paint(t, 50, 20);
  RuntimeExpression::setExpression(Var(t, "light"), "-2");
  Frames(1);
  EXPECT_EQ(-128, t->level);
  {
    probe::TextSpy spy;
    std::vector<uint32_t> px = Paint(t, 50, 20);
    EXPECT_EQ(0, probe::TextSpy::Count()) << "-128 hides the text";
    EXPECT_NE(0u, probe::At(px, 50, 25, 10)) << "the background stays";
  }
  RuntimeExpression::setExpression(Var(t, "light"), "0.5");
  Frames(1);
  EXPECT_EQ(32, t->level);
  {
    probe::TextSpy spy;
    Paint(t, 50, 20);
    EXPECT_EQ(1, probe::TextSpy::Count());
  }
  EXPECT_EQ("Text", svPomelBridge::LabelView_GetText(t->label));
  // Drawn for real (no spy): the text at half light.
  Golden_Expect("text_light", Paint(t, 50, 20), 50, 20);
}

// Text widgets whose file asks for huge font sizes: the sizes are clamped
// when read, so ten sizes from 300 up and one of 10 000 share one atlas of
// the largest size, and the font cache stays inside its budget.
TEST_F(DisplayTest, HugeFontSizesAreClampedAndTheFontCacheKeepsItsBudget) {
  std::string project = "<WINDOW class=\"QUIBINTERFACE\" text=\"Big\">\n";
  for (int i = 0; i <= 10; i++) {
    const int32_t size = i < 10 ? 300 + 37 * i : 10000;
    project += "<WINDOW class=\"Text\" text=\"t" + std::to_string(i) + "\" width=\"200\" height=\"200\" content=\"Ab\" font=\"tahoma," +
               std::to_string(size) + "\"/>\n";
  }
  project += "</WINDOW>\n";
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(LoadProject(project));
  const size_t atlasesBefore = TextEngine_FontCacheCount();
  std::vector<uint32_t> first;
  for (int i = 0; i <= 10; i++) {
    TEXT* t = static_cast<TEXT*>(Find(("t" + std::to_string(i)).c_str()));
    ASSERT_NE(nullptr, t);
    ASSERT_NE(nullptr, Window_GetFont(t));
    EXPECT_EQ(FONT_SIZE_MAX, Window_FontSize(Window_GetFont(t))) << i;
    const std::vector<uint32_t> px = Paint(t, 200, 200);
    if (i == 0) first = px;
    EXPECT_EQ(first, px) << "every one draws at the largest size";
    EXPECT_LE(TextEngine_FontCacheBytes(), TextEngine_FontCacheBudget()) << i;
  }
  EXPECT_LE(TextEngine_FontCacheCount(), atlasesBefore + 1) << "one atlas for them all";
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(seconds, 60.0) << "loading and drawing took " << seconds << " s";
  // The text is drawn: something other than the background.
  size_t lit = 0;
  for (uint32_t p : first) lit += p != first[0];
  EXPECT_GT(lit, 100u);
}

TEST_F(DisplayTest, MonitorTextsAndOldProjectFonts) {
  MONITOR* m = static_cast<MONITOR*>(Make("Monitor", "mon", 10, 10, 100, 40));
  ASSERT_NE(nullptr, m);
  EXPECT_EQ(-1, Window_SendMessage(m, MSG_MOUSE_HIT, 0, 0, 0));
  Frames(2);  // the step runs before the variables of its frame
  EXPECT_STREQ("mon\n120.350", m->displayed.c_str());
  SetInt(m, "label", 0);
  SetInt(m, "precision", 1);
  RuntimeExpression::setExpression(Var(m, "value"), "{1, 2, 3}");
  Frames(2);
  EXPECT_STREQ("{1,2,3}", m->displayed.c_str()) << "integers stay integers";
  Golden_Expect("monitor", Paint(m, 100, 40), 100, 40);
  // A project older than schema 1600 fits the font to the height.
  runtime_->schemaVersion = 1500;
  SetInt(m, "label", 1);
  int32_t s = 8, e = 0;
  do {
    svPomelBridge::FontMetrics metrics = svPomelBridge::FontMetrics_Create(s);
    e = 2 * svPomelBridge::FontMetrics_LineHeight(metrics) + 12;
    s++;
  } while (e < 40 && s <= 24);
  Resource* font = Window_GetFont(m);
  ASSERT_NE(nullptr, font);
  EXPECT_EQ(s, font->request.size);
  EXPECT_GE(s, 9);
  EXPECT_LE(s, 25);
}

}  // namespace
