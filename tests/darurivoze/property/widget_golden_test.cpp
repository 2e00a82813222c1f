// Golden pictures of widget pages drawn through SoftDevice: the Multiball's
// Behavior page with `ephemere` 0 and 1, the Pads' Properties page with the
// "Colored Bitmap" style, the StepNote's and the Text widget's Properties
// pages. ORVEX_UPDATE_GOLDEN=1 rewrites them (look at each by eye).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "darurivoze/property/widget_pages_helper.h"
#include "graphics/bitmap.h"
#include "graphics/d3d_backend.h"
#include "graphics/png.h"
#include "graphics/render.h"
#include "graphics/resources.h"
#include "widgets/widget_golden.h"

using namespace widgetpages;
using proptest::kBehavior;
using proptest::kProperties;

namespace {

constexpr int32_t kWidth = 200;

std::vector<uint32_t> g_scratch(16 * 16);
int32_t GetSize(void*, OSWINDOW*, int32_t* w, int32_t* h) {
  *w = 16;
  *h = 16;
  return 1;
}
int32_t Lock(void*, OSWINDOW*, RenderSurface* s) {
  s->pixels = g_scratch.data();
  s->pitch = 64;
  s->width = 16;
  s->height = 16;
  return 1;
}
void Unlock(void*, OSWINDOW*, int32_t, int32_t, int32_t, int32_t) {}

// ---------------------------------------------------------------------------
// A small PNG writer: fixed-Huffman deflate with matches against the pixel
// to the left and the row above (panel pictures are mostly flat), so the
// golden files stay small.

class BitWriter {
 public:
  std::vector<uint8_t> bytes;
  void put(uint32_t value, int32_t count) {  // least significant bit first
    for (int32_t i = 0; i < count; ++i) {
      if (used_ == 0) bytes.push_back(0);
      bytes.back() |= uint8_t(((value >> i) & 1u) << used_);
      used_ = (used_ + 1) & 7;
    }
  }
  void putReversed(uint32_t code, int32_t count) {  // Huffman codes: most significant bit first
    for (int32_t i = count - 1; i >= 0; --i) put((code >> i) & 1u, 1);
  }

 private:
  int32_t used_ = 0;
};

void PutLiteral(BitWriter& out, uint32_t symbol) {
  if (symbol < 144) out.putReversed(0x30 + symbol, 8);
  else if (symbol < 256) out.putReversed(0x190 + symbol - 144, 9);
  else if (symbol < 280) out.putReversed(symbol - 256, 7);
  else out.putReversed(0xC0 + symbol - 280, 8);
}

void PutMatch(BitWriter& out, int32_t length, int32_t distance) {
  static const int32_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                          31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
  static const int32_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                           2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
  int32_t l = 28;
  while (kLengthBase[l] > length) --l;
  PutLiteral(out, uint32_t(257 + l));
  out.put(uint32_t(length - kLengthBase[l]), kLengthExtra[l]);
  int32_t d = 0, base = 1, extra = 0;
  for (;;) {
    extra = d < 4 ? 0 : d / 2 - 1;
    if (distance < base + (1 << extra)) break;
    base += 1 << extra;
    ++d;
  }
  out.putReversed(uint32_t(d), 5);
  out.put(uint32_t(distance - base), extra);
}

std::vector<uint8_t> Deflate(const std::vector<uint8_t>& raw, int32_t stride) {
  std::vector<uint8_t> z = {0x78, 0x01};
  BitWriter out;
  out.put(1, 1);  // the last block
  out.put(1, 2);  // fixed Huffman codes
  const int32_t n = int32_t(raw.size());
  for (int32_t at = 0; at < n;) {
    int32_t bestLength = 0, bestDistance = 0;
    for (int32_t distance : {4, stride}) {
      if (distance <= 0 || distance > at || distance > 32768) continue;
      int32_t length = 0;
      while (length < 258 && at + length < n && raw[size_t(at + length)] == raw[size_t(at + length - distance)]) {
        ++length;
      }
      if (length > bestLength) {
        bestLength = length;
        bestDistance = distance;
      }
    }
    if (bestLength >= 3) {
      PutMatch(out, bestLength, bestDistance);
      at += bestLength;
    } else {
      PutLiteral(out, raw[size_t(at)]);
      ++at;
    }
  }
  PutLiteral(out, 256);
  z.insert(z.end(), out.bytes.begin(), out.bytes.end());
  uint32_t a = 1, b = 0;
  for (uint8_t byte : raw) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  widgetgolden::Put32(z, (b << 16) | a);
  return z;
}

std::vector<uint8_t> EncodePng(const std::vector<uint32_t>& pixels, int32_t w, int32_t h) {
  std::vector<uint8_t> raw;
  for (int32_t y = 0; y < h; ++y) {
    raw.push_back(0);
    for (int32_t x = 0; x < w; ++x) {
      const uint32_t p = pixels[size_t(y) * size_t(w) + size_t(x)];
      raw.push_back(uint8_t(p >> 16));
      raw.push_back(uint8_t(p >> 8));
      raw.push_back(uint8_t(p));
      raw.push_back(uint8_t(p >> 24));
    }
  }
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> header;
  widgetgolden::Put32(header, uint32_t(w));
  widgetgolden::Put32(header, uint32_t(h));
  header.insert(header.end(), {8, 6, 0, 0, 0});
  widgetgolden::Chunk(png, "IHDR", header);
  widgetgolden::Chunk(png, "IDAT", Deflate(raw, 1 + 4 * w));
  widgetgolden::Chunk(png, "IEND", {});
  return png;
}

void ExpectGolden(const std::string& name, const std::vector<uint32_t>& pixels, int32_t w, int32_t h) {
  const std::string path = std::string(ORVEX_SOURCE_DIR) + "/tests/darurivoze/property/golden/" + name + ".png";
  const char* update = std::getenv("ORVEX_UPDATE_GOLDEN");
  if (update && *update == '1') {
    const std::vector<uint8_t> png = EncodePng(pixels, w, h);
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, f) << path;
    std::fwrite(png.data(), 1, png.size(), f);
    std::fclose(f);
    return;
  }
  FILE* f = std::fopen(path.c_str(), "rb");
  ASSERT_NE(nullptr, f) << "missing golden picture " << path << " (ORVEX_UPDATE_GOLDEN=1 writes it)";
  std::vector<uint8_t> bytes;
  uint8_t chunk[4096];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
  std::fclose(f);
  Bitmap* golden = Image_DecodePng(bytes.data(), int64_t(bytes.size()));
  ASSERT_NE(nullptr, golden) << path;
  ASSERT_EQ(w, int32_t(golden->width));
  ASSERT_EQ(h, int32_t(golden->height));
  const uint32_t* g = reinterpret_cast<const uint32_t*>(Bitmap_GetPixels(golden));
  int32_t mismatches = 0;
  for (int32_t i = 0; i < w * h; ++i) {
    for (int s = 0; s < 32; s += 8) {
      const int32_t d = int32_t((pixels[size_t(i)] >> s) & 0xFF) - int32_t((g[i] >> s) & 0xFF);
      if (d > 8 || d < -8) {
        if (++mismatches <= 5) {
          ADD_FAILURE() << name << ": pixel (" << i % w << ", " << i / w << ") is " << std::hex << pixels[size_t(i)]
                        << ", golden " << g[i];
        }
        break;
      }
    }
  }
  EXPECT_EQ(0, mismatches) << name;
  Bitmap_Free(golden);
}

class WidgetGoldenTest : public WidgetPagesTest {
 protected:
  void SetUp() override {
    WidgetPagesTest::SetUp();
    RenderWindowDriver driver;
    driver.getSize = GetSize;
    driver.lockSurface = Lock;
    driver.unlockSurface = Unlock;
    Render_SetWindowDriver(&driver);
    ASSERT_EQ(1, Render_Install(D3D_GetBackend(), 1.0f));
    Gfx_InitTables();
    for (WINDOW* panel : panels_) Window_Resize(panel, kWidth, 900, 1);
  }
  void TearDown() override {
    WidgetPagesTest::TearDown();
    if (Render_GetBackend()) Render_Uninstall();
  }

  // The page and everything in it, drawn over the panel's grey.
  std::vector<uint32_t> PaintPage(WINDOW* page, int32_t w, int32_t h) {
    *Render_Context() = DrawContext();
    Render_BeginFrame(reinterpret_cast<OSWINDOW*>(&g_scratch), 16, 16);
    Bitmap* target = Bitmap_Create(BITMAP_FORMAT_8888, w, h, 0);
    std::vector<uint32_t> words(size_t(w) * size_t(h), 0xDEADBEEFu);
    if (!target) return words;
    Render_Driver()->createRenderTarget(target);
    Render_Driver()->beginRenderTarget(target);
    DrawContext* dc = Render_Context();
    dc->setOrigin(0, 0);
    dc->viewWidth = dc->targetWidth = w;
    dc->viewHeight = dc->targetHeight = h;
    dc->clipBounds = {0, 0, w, h};
    dc->clipToRect(0, 0, w, h);
    Render_Driver()->fillRect(0, 0, w, h, 0x303030);
    WindowRect screen;
    Window_GetScreenRect(page, &screen);
    WindowDrawTarget where{float(screen.x), float(screen.y), 1.0f, nullptr};
    WindowRect list[WINDOW_RECTLIST_CAPACITY] = {{0, 0, w, h}};
    WindowRect clip{0, 0, w, h};
    Window_DrawTree(page, list, 1, WINDOW_RECTLIST_CAPACITY, &clip, 1, &where);
    Render_Driver()->endRenderTarget(target);
    std::vector<uint8_t> bytes(words.size() * 4);
    EXPECT_EQ(1, Render_Driver()->readPixels(target, bytes.data(), 0, RENDER_READ_ARGB));
    for (size_t i = 0; i < words.size(); ++i) {
      // The target's alpha follows each draw's colour-word alpha field (0
      // for opaque fills): the pictures are kept opaque, as they show.
      words[i] = 0xFF000000u | (uint32_t(bytes[i * 4 + 1]) << 16) | (uint32_t(bytes[i * 4 + 2]) << 8) |
                 bytes[i * 4 + 3];
    }
    Render_EndFrame();
    Bitmap_Free(target);
    return words;
  }

  void ExpectPage(const std::string& name, WINDOW* widget, int32_t panel) {
    WINDOW* page = Page(widget, panel);
    ASSERT_NE(nullptr, page);
    const int32_t w = Window_GetWidth(page);
    const int32_t h = page->contentHeight;
    ASSERT_GT(w, 16);
    ASSERT_GT(h, 16);
    ExpectGolden(name, PaintPage(page, w, h), w, h);
  }
};

TEST_F(WidgetGoldenTest, MultiballBehaviorLastingAndEphemeralBalls) {
  WINDOW* lasting = Make("Multiball", "lasting", "ephemere=\"0\" cursor=\"1\" grid_steps=\"4,8\"");
  Select({lasting});
  ExpectPage("multiball_behavior_lasting", lasting, kBehavior);
  WINDOW* ephemeral = Make("Multiball", "ephemeral", "ephemere=\"1\" polyphony=\"2\" grid=\"1\"", 100, 10);
  Select({ephemeral});
  ExpectPage("multiball_behavior_ephemeral", ephemeral, kBehavior);
}

TEST_F(WidgetGoldenTest, PadsPropertiesColoredBitmap) {
  AddImage("pad_off");
  WINDOW* p = Make("Pads", "p", "style=\"2\" bitmap_off=\"pad_off\" bitmap_on=\"\" label=\"2\" column=\"4\"");
  Select({p});
  ExpectPage("pads_properties_colored_bitmap", p, kProperties);
}

TEST_F(WidgetGoldenTest, StepNoteProperties) {
  WINDOW* n = Make("StepNote", "n", "target=\"3\" clock=\"2\" div=\"12\" color=\"255,65280\"");
  Select({n});
  ExpectPage("stepnote_properties", n, kProperties);
}

TEST_F(WidgetGoldenTest, TextProperties) {
  WINDOW* t = Make("Text", "t", "content=\"Some text\"");
  Select({t});
  ExpectPage("text_properties", t, kProperties);
}

}  // namespace
