// The redraw pass through the Direct3D back end over SoftDevice, read back
// from the native windows' surfaces: a zoomed window drawn directly and
// through its cache bitmap, and partial presentation of what was painted.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <functional>
#include <iterator>
#include <map>
#include <vector>

#include "graphics/bitmapfont.h"
#include "graphics/colour.h"
#include "graphics/d3d_backend.h"
#include "graphics/render.h"
#include "graphics/resources.h"
#include "platform/display.h"
#include "platform/display_testing.h"
#include "window/window.h"
#include "window/window_helper.h"
#include "window/window_testing.h"

using namespace wintest;

namespace {

// Surfaces of the headless native windows, 0x00RRGGBB words.
struct Surface {
  int32_t width = 0, height = 0;
  std::vector<uint32_t> pixels;
};
std::map<OSWINDOW*, Surface> g_surfaces;

Surface& SurfaceOf(OSWINDOW* window) {
  Surface& s = g_surfaces[window];
  OsHeadlessWindow state;
  if (OsHeadless_GetWindow(window, &state) && (s.width != state.width || s.height != state.height)) {
    s.width = state.width;
    s.height = state.height;
    s.pixels.assign(size_t(s.width) * size_t(s.height), 0x00ABCDEFu);
  }
  return s;
}

int32_t GetSize(void*, OSWINDOW* window, int32_t* w, int32_t* h) {
  OsHeadlessWindow state;
  if (!OsHeadless_GetWindow(window, &state)) return 0;
  *w = state.width;
  *h = state.height;
  return 1;
}

int32_t Lock(void*, OSWINDOW* window, RenderSurface* out) {
  Surface& s = SurfaceOf(window);
  if (s.pixels.empty()) return 0;
  out->pixels = s.pixels.data();
  out->pitch = s.width * 4;
  out->width = s.width;
  out->height = s.height;
  return 1;
}

void Unlock(void*, OSWINDOW*, int32_t, int32_t, int32_t, int32_t) {}

constexpr uint32_t kGreen = 0x007F00, kBlue = 0x00007F, kRed = 0x7F0000, kWhite = 0x7F7F7F;

std::string Hex(uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof(text), "%06X", v & 0xFFFFFFu);
  return text;
}

// Channels within 2 of each other (full intensity 127 of a colour word
// comes out as 254).
::testing::AssertionResult Near(uint32_t expected, uint32_t actual) {
  for (int shift = 0; shift < 24; shift += 8) {
    int e = int((expected >> shift) & 0xFF), a = int((actual >> shift) & 0xFF);
    if (e - a > 2 || a - e > 2) {
      return ::testing::AssertionFailure() << "expected " << Hex(expected) << ", got " << Hex(actual);
    }
  }
  return ::testing::AssertionSuccess();
}

class WindowPixelsTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    g_surfaces.clear();
    g_colours.clear();
    DISPLAYINFO monitor{};
    std::snprintf(monitor.name, sizeof(monitor.name), "Test");
    monitor.rect = DisplayRect{0, 0, 128, 96};
    monitor.workRect = monitor.rect;
    monitor.scale = 1.0f;
    monitor.primary = 1;
    Display_ResetState();
    Display_SetTestMonitors(&monitor, 1);
    Display_Refresh();
    Window_UpdateDesktopBounds();
    WindowResourceHooks hooks = FakeHooks();
    hooks.releaseBitmap = nullptr;
    Window_SetResourceHooks(&hooks);
    RenderWindowDriver driver;
    driver.getSize = GetSize;
    driver.lockSurface = Lock;
    driver.unlockSurface = Unlock;
    Render_SetWindowDriver(&driver);
    ASSERT_EQ(1, Render_Install(D3D_GetBackend(), 1.0f));
    Gfx_InitTables();

    top = Painted(nullptr, {0, 0, 64, 48}, kGreen);
    zoomed = Painted(top, {8, 8, 32, 32}, kBlue);
    red = Painted(zoomed, {0, 0, 32, 32}, kRed);
    white = Painted(zoomed, {32, 32, 32, 32}, kWhite);
    Window_SetZoom(zoomed, 0.5f);
  }

  void TearDown() override {
    WindowTest::TearDown();  // destroys the windows: cache textures go first
    Render_ReleaseAll();
    Render_Uninstall();
    Render_SetWindowDriver(nullptr);
    Display_SetTestMonitors(nullptr, 0);
    Display_ResetState();
  }

  WINDOW* Painted(WINDOW* parent, WindowRect r, uint32_t colour) {
    WINDOW* w = Window_Create("REC", "w", WindowLayout_Of(r.x, r.y, r.width, r.height), parent, 0,
                              WindowCreatedCallback());
    EXPECT_NE(nullptr, w);
    Window_SetPaintProc(w, FillPaint);
    g_colours[w] = colour;
    return w;
  }

  uint32_t At(int32_t x, int32_t y) {
    Surface& s = SurfaceOf(top->nativeWindow);
    return s.pixels[size_t(y) * size_t(s.width) + size_t(x)] & 0xFFFFFFu;
  }

  WINDOW* top = nullptr;
  WINDOW* zoomed = nullptr;
  WINDOW* red = nullptr;
  WINDOW* white = nullptr;
};

TEST_F(WindowPixelsTest, ZoomedWindowLooksTheSameDrawnDirectlyOrFromItsCache) {
  struct Case {
    const char* name;
    bool cached;
    uint32_t uncovered;  // the zoomed window's client area no child covers
  } cases[] = {
      {"direct", false, 0x0000FF},
      // The cache holds the children on transparent black and replaces the
      // client area without blending.
      {"cached", true, 0x000000},
  };
  for (const Case& c : cases) {
    Window_SetCache(zoomed, c.cached ? 1 : 0, 64, 64);
    Window_RedrawAll(1);
    EXPECT_EQ(c.cached, zoomed->cacheBitmap != nullptr && zoomed->cacheBitmap->texture != nullptr)
        << c.name;
    struct Probe {
      int32_t x, y;
      uint32_t expected;
    } probes[] = {
        {4, 4, 0x00FF00},   {50, 40, 0x00FF00},  // the top-level window
        {9, 9, 0xFF0000},   {20, 20, 0xFF0000},  // red: content (0, 0, 32, 32) at half size
        {26, 26, 0xFFFFFF}, {38, 38, 0xFFFFFF},  // white: content (32, 32, 32, 32)
        {30, 12, c.uncovered}, {12, 30, c.uncovered},
        {41, 20, 0x00FF00},  // just right of the zoomed window
    };
    for (const Probe& p : probes) {
      EXPECT_TRUE(Near(p.expected, At(p.x, p.y))) << c.name << " at " << p.x << "," << p.y;
    }
  }
}

TEST_F(WindowPixelsTest, OnlyThePaintedPartIsPresented) {
  Window_RedrawAll(1);
  ASSERT_TRUE(Near(0x00FF00, At(50, 40)));
  // Mark the surface, then change one child: the partial pass paints it
  // and presents its area only.
  Surface& s = SurfaceOf(top->nativeWindow);
  for (uint32_t& p : s.pixels) p = 0x123456;
  g_colours[white] = kGreen;
  Window_Redraw(white);
  Window_RedrawAll(0);
  EXPECT_TRUE(Near(0x00FF00, At(30, 30)));  // repainted and presented
  EXPECT_TRUE(Near(0x123456, At(12, 12)));  // not painted: not presented
  EXPECT_TRUE(Near(0x123456, At(50, 40)));
  EXPECT_TRUE(Near(0x123456, At(23, 23)));  // just outside the child's area
}

TEST_F(WindowPixelsTest, CachedWindowRendersAgainWhenItsContentChanges) {
  Window_SetCache(zoomed, 1, 64, 64);
  Window_RedrawAll(1);
  ASSERT_TRUE(Near(0xFF0000, At(12, 12)));
  Bitmap* bitmap = zoomed->cacheBitmap;
  ASSERT_NE(nullptr, bitmap);
  g_colours[red] = kBlue;
  Window_Redraw(red);
  EXPECT_EQ(1, zoomed->cacheStale);
  Window_RedrawAll(0);
  EXPECT_EQ(0, zoomed->cacheStale);
  EXPECT_EQ(bitmap, zoomed->cacheBitmap);  // the same bitmap, drawn again
  EXPECT_TRUE(Near(0x0000FF, At(12, 12)));
  EXPECT_TRUE(Near(0xFFFFFF, At(30, 30)));
}

TEST_F(WindowPixelsTest, ResourceManagerHooksMeasureHintsInTheBitmapFont) {
  // The built-in bitmap fonts through the resource manager.
  ASSERT_GT(BitmapFont_RegisterBuiltins(), 0);
  Resources_SetDefaultFontName("tahoma");
  Window_ShutdownSystem();
  WindowResourceHooks hooks = Window_ResourceManagerHooks();
  Window_SetResourceHooks(&hooks);
  ASSERT_EQ(1, Window_InitSystem());
  Window_RegisterClass(RecClass(), kRecTag);
  WINDOW* frame = Window_Create("REC", "frame", WindowLayout_Of(0, 0, 120, 90), nullptr, 0,
                                WindowCreatedCallback());
  WINDOW* button = Window_Create("REC", "button", WindowLayout_Of(10, 10, 40, 20), frame, 0,
                                 WindowCreatedCallback());
  ASSERT_NE(nullptr, button);
  Window_ShowHint(button, "Hello");
  WINDOW* hint = Window_GetHintWindow();
  ASSERT_NE(nullptr, hint);
  Resource* font = Resources_GetFont(nullptr, 11, 0);
  RenderRect measured;
  BitmapFont_MeasureText(font->font(), &measured, "Hello", -1, 0);
  Resources_Release(font);
  ASSERT_GT(measured.width, 0);
  EXPECT_EQ(measured.width + 4, hint->rect.width);
  EXPECT_EQ(measured.height + 4, hint->rect.height);
  EXPECT_EQ(10, Window_GetFont(hint)->request.size);
  // The hint: background, black frame and its text in the bitmap font.
  Window_RedrawAll(1);
  Surface& surface = SurfaceOf(frame->nativeWindow);
  auto pixel = [&](int32_t x, int32_t y) {
    return surface.pixels[size_t(y) * size_t(surface.width) + size_t(x)] & 0xFFFFFFu;
  };
  const WindowRect& r = hint->rect;
  EXPECT_TRUE(Near(0x000000, pixel(r.x, r.y + r.height / 2)));             // the frame
  EXPECT_TRUE(Near(0xFEF4BE, pixel(r.x + 1, r.y + 1)));                    // the background
  int32_t dark = 0;
  for (int32_t y = r.y + 1; y < r.y + r.height - 1; ++y) {
    for (int32_t x = r.x + 1; x < r.x + r.width - 1; ++x) dark += (pixel(x, y) & 0xFF) < 0x60;
  }
  EXPECT_GT(dark, 10) << "glyph pixels inside the frame";
  Window_Destroy(frame);
}

TEST_F(WindowPixelsTest, HintTextsTakeTheColoursTheirSelectionBytesChoose) {
  // A help text as the property pages show it: a body, a range after byte 6,
  // a second line after a line break, a red word after byte 4, and byte 2
  // back to the body.
  ASSERT_GT(BitmapFont_RegisterBuiltins(), 0);
  Resources_SetDefaultFontName("tahoma");
  Window_ShutdownSystem();
  WindowResourceHooks hooks = Window_ResourceManagerHooks();
  Window_SetResourceHooks(&hooks);
  ASSERT_EQ(1, Window_InitSystem());
  Window_RegisterClass(RecClass(), kRecTag);
  WINDOW* frame = Window_Create("REC", "frame", WindowLayout_Of(0, 0, 200, 90), nullptr, 0,
                                WindowCreatedCallback());
  WINDOW* button = Window_Create("REC", "button", WindowLayout_Of(10, 10, 40, 20), frame, 0,
                                 WindowCreatedCallback());
  ASSERT_NE(nullptr, button);
  Window_ShowHint(button, "Mass \x06(0..1)\nOn : \x04Stop\x02 now");
  WINDOW* hint = Window_GetHintWindow();
  ASSERT_NE(nullptr, hint);
  Window_RedrawAll(1);
  Surface& surface = SurfaceOf(frame->nativeWindow);
  auto pixel = [&](int32_t x, int32_t y) {
    return surface.pixels[size_t(y) * size_t(surface.width) + size_t(x)] & 0xFFFFFFu;
  };
  // Count the glyph pixels of each colour, per line, with their columns.
  const WindowRect& r = hint->rect;
  const int32_t middle = r.y + r.height / 2;
  struct Seen {
    int32_t count = 0, left = INT32_MAX, right = -1;
    void add(int32_t x) {
      ++count;
      left = std::min(left, x);
      right = std::max(right, x);
    }
  };
  Seen black[2], blue[2], red[2];
  for (int32_t y = r.y + 1; y < r.y + r.height - 1; ++y) {
    const int line = y < middle ? 0 : 1;
    for (int32_t x = r.x + 1; x < r.x + r.width - 1; ++x) {
      const uint32_t p = pixel(x, y);
      const int32_t cr = int32_t(p >> 16), cg = int32_t((p >> 8) & 0xFF), cb = int32_t(p & 0xFF);
      if (cr < 70 && cg < 70 && cb < 70) black[line].add(x);
      if (cb > 150 && cr < 110 && cb - cr > 90) blue[line].add(x);
      if (cr > 150 && cg < 110 && cb < 110 && cr - cb > 90) red[line].add(x);
    }
  }
  // First line: the body in black, the range in blue right of it, no red.
  EXPECT_GT(black[0].count, 10);
  EXPECT_GT(blue[0].count, 10);
  EXPECT_EQ(0, red[0].count);
  EXPECT_LT(black[0].right, blue[0].left) << "the range follows the body";
  // Second line: the blue goes on across the line break up to the red word;
  // black comes back after it.
  EXPECT_GT(blue[1].count, 10);
  EXPECT_GT(red[1].count, 10);
  EXPECT_GT(black[1].count, 10);
  EXPECT_LT(blue[1].right, red[1].left);
  EXPECT_LT(red[1].right, black[1].right) << "byte 2 brings the body's colour back";
  Window_Destroy(frame);
}


// A page of translucent, overlapping children (as the editor's canvas
// holds widgets) and a second top-level window that draws into the same
// back buffer after it. Moving or resizing one child repaints only the areas
// it left and took; every frame equals a full redraw of the same state.
class ChangedPartsTest : public WindowPixelsTest {
 protected:
  void SetUp() override {
    WindowPixelsTest::SetUp();
    Window_Destroy(top);  // a scene of its own
    top = nullptr;
    g_paintCounts.clear();
    page = Painted(nullptr, {0, 0, 120, 90}, 0x203040);
    Window_SetPaintProc(page, CountingPaint);
    const WindowRect places[] = {{4, 4, 30, 30},  {24, 10, 30, 40}, {50, 4, 24, 24},
                                 {64, 20, 40, 30}, {8, 50, 30, 30}, {84, 56, 30, 30}};
    for (size_t i = 0; i < std::size(places); ++i) {
      // Half-covering colours: a pixel painted twice comes out darker.
      WINDOW* w = Painted(page, places[i], ColourWord_Make(127, uint32_t(20 * i), 127 - uint32_t(20 * i), 16,
                                                           COLOUR_BLEND_ALPHA));
      Window_SetPaintProc(w, CountingPaint);
      Window_SetTransparent(w, 1);
      children.push_back(w);
    }
    panel = Painted(nullptr, {0, 0, 40, 30}, 0x7F7F00);
    Window_SetPaintProc(panel, CountingPaint);
    Window_RedrawAll(1);
  }

  static void CountingPaint(WINDOW* window, int32_t width, int32_t height) {
    ++g_paintCounts[window];
    FillPaint(window, width, height);
  }

  std::vector<uint32_t> Pixels(WINDOW* window) { return SurfaceOf(window->nativeWindow).pixels; }

  // The page as a full redraw draws it now, onto a cleared surface.
  std::vector<uint32_t> FullRedraw() {
    Surface& s = SurfaceOf(page->nativeWindow);
    const std::vector<uint32_t> kept = s.pixels;
    std::fill(s.pixels.begin(), s.pixels.end(), 0x00ABCDEFu);
    Window_RedrawAll(1);
    std::vector<uint32_t> full = s.pixels;
    s.pixels = kept;
    return full;
  }

  static std::map<WINDOW*, int32_t> g_paintCounts;
  WINDOW* page = nullptr;
  WINDOW* panel = nullptr;
  std::vector<WINDOW*> children;
};

std::map<WINDOW*, int32_t> ChangedPartsTest::g_paintCounts;

TEST_F(ChangedPartsTest, MovesAndResizesRepaintWhatTheyChangedAsAFullRedrawWould) {
  struct Step {
    const char* name;
    int32_t child, x, y, width, height;  // width 0: a move
  } steps[] = {
      {"move over its neighbours", 1, 40, 30, 0, 0},
      {"move back", 1, 24, 10, 0, 0},
      {"move off the page's edge", 5, 100, 70, 0, 0},
      {"grow", 2, 50, 4, 60, 50},
      {"shrink", 2, 50, 4, 10, 10},
  };
  for (const Step& step : steps) {
    WINDOW* w = children[size_t(step.child)];
    if (step.width) {
      Window_Resize(w, step.width, step.height, 0);
    } else {
      Window_Move(w, step.x, step.y, 0);
    }
    // The other top-level window draws too, so the back buffer holds its
    // pixels rather than the page's when the page's pass starts.
    g_colours[panel] ^= 0x3F;
    Window_Redraw(panel);
    Window_RedrawAll(0);
    const std::vector<uint32_t> partial = Pixels(page);
    EXPECT_TRUE(partial == FullRedraw()) << step.name;
  }
}

// Destroying windows in a partial frame: one child among its siblings, a
// child holding children of its own (they go with it and leave the marks to
// it), then every child of the page at once. Each frame equals a full
// redraw of what is left.
TEST_F(ChangedPartsTest, DestroyedWindowsRepaintWhatTheyLeftAsAFullRedrawWould) {
  WINDOW* holder = Painted(page, {30, 30, 60, 40}, ColourWord_Make(40, 127, 40, 16, COLOUR_BLEND_ALPHA));
  Window_SetTransparent(holder, 1);
  for (int32_t i = 0; i < 12; ++i) {
    WINDOW* w = Painted(holder, {(i % 4) * 14, (i / 4) * 12, 18, 16},
                        ColourWord_Make(uint32_t(10 * i), 60, 127, 16, COLOUR_BLEND_ALPHA));
    Window_SetTransparent(w, 1);
  }
  Window_RedrawAll(1);
  const std::function<void()> steps[] = {
      [&] { Window_Destroy(children[1]); },
      [&] { Window_Destroy(holder); },
      [&] { Window_DestroyChildren(page); },
  };
  const char* names[] = {"one child among its siblings", "a child with children", "every child"};
  for (size_t k = 0; k < std::size(steps); ++k) {
    steps[k]();
    g_colours[panel] ^= 0x3F;
    Window_Redraw(panel);
    Window_RedrawAll(0);
    const std::vector<uint32_t> partial = Pixels(page);
    EXPECT_TRUE(partial == FullRedraw()) << names[k];
  }
  EXPECT_EQ(nullptr, page->first);
}

TEST_F(ChangedPartsTest, MovingOneChildDoesNotRepaintTheWholeWindow) {
  // The parent and every sibling are marked by the move, but only the area
  // the child left and the one it took are painted and presented.
  Surface& s = SurfaceOf(page->nativeWindow);
  std::fill(s.pixels.begin(), s.pixels.end(), 0x00123456u);
  g_paintCounts.clear();
  Window_Move(children[0], 6, 6, 0);  // (4, 4, 30, 30) to (6, 6, 30, 30)
  Window_RedrawAll(0);
  EXPECT_EQ(1, g_paintCounts[page]);
  EXPECT_EQ(1, g_paintCounts[children[0]]);
  EXPECT_EQ(1, g_paintCounts[children[1]]);  // overlaps the moved child
  for (size_t i = 2; i < children.size(); ++i) EXPECT_EQ(0, g_paintCounts[children[i]]) << i;
  for (WINDOW* w : children) EXPECT_EQ(0u, w->flags & WF_REDRAW_PENDING);
  EXPECT_EQ(0u, page->flags & WF_REDRAW_PENDING);
  auto at = [&](int32_t x, int32_t y) { return s.pixels[size_t(y) * size_t(s.width) + size_t(x)] & 0xFFFFFFu; };
  EXPECT_NE(0x123456u, at(4, 4));    // the area left
  EXPECT_NE(0x123456u, at(35, 35));  // the area taken
  EXPECT_EQ(0x123456u, at(37, 20));  // beside them: not presented
  EXPECT_EQ(0x123456u, at(80, 60));
}

}  // namespace
