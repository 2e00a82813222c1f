// The canvas widget and its script library: built-ins drawing into the
// render target through SoftDevice, argument forms, hit regions, touches
// and their notifications, and the bounds on what scripts can make grow.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "canvas_fixture.h"
#include "common/error_text.h"
#include "common/golden.h"
#include "graphics/bitmap.h"
#include "graphics/render.h"
#include "graphics/resources.h"
#include "graphics/scratch_target.h"
#include "graphics/softdevice/softdevice.h"
#include "runtime/runtime_testing.h"
#include "script/symbol.h"

namespace {

using ctest::CanvasTest;

uint32_t Rgb(uint32_t p) { return p & 0xFFFFFFu; }
int32_t Channel(uint32_t p, int shift) { return int32_t((p >> shift) & 0xFF); }
using wtest::LastError;

TEST_F(CanvasTest, CreatesWithItsAttributesNotificationsAndTarget) {
  CANVAS* c = MakeCanvas(10, 10, 40, 30);
  ASSERT_NE(nullptr, c);
  EXPECT_EQ(1, c->capture);
  EXPECT_EQ(1, c->touchSupport);
  EXPECT_EQ(0, c->redrawMode);
  EXPECT_EQ(1, c->redrawRequested);
  ASSERT_NE(nullptr, c->target);
  EXPECT_EQ(40u, c->target->width);
  EXPECT_EQ(30u, c->target->height);
  EXPECT_EQ(128, c->subPathPool.count);
  EXPECT_EQ(16, c->hitRegionPool.count);
  const char* names[] = {"onCursorDown", "onCursorMove", "onCursorUp", "onRedraw"};
  Notification* n = c->notifications.first;
  for (const char* name : names) {
    ASSERT_NE(nullptr, n);
    EXPECT_STREQ(name, n->name.c_str());
    n = n->next;
  }
  EXPECT_STREQ("cursor,hit,x,y", c->onCursorDown->argumentNames.c_str());
  EXPECT_TRUE(Window_IsTransparent(c));
}

TEST_F(CanvasTest, FillStylesTakeEveryColourForm) {
  MakeCanvas(0, 0, 40, 10);
  OnRedraw(
      "canvas_clear(cv); canvas_setFillStyle(cv, 0); canvas_fillRect(cv, 0, 0, 40, 10);"
      "canvas_setFillStyle(cv, 0.5); canvas_fillRect(cv, 0, 0, 10, 10);"
      "canvas_setFillStyle(cv, {0.5, 1}); canvas_fillRect(cv, 10, 0, 10, 10);"
      "canvas_setFillStyle(cv, {1, 0, 0}); canvas_fillRect(cv, 20, 0, 10, 10);"
      "canvas_setFillStyle(cv, {0.5, 1, 0, 0}); canvas_fillRect(cv, 30, 0, 10, 10);");
  Redraw();
  std::vector<uint32_t> p = Pixels();
  ASSERT_EQ(400u, p.size());
  auto at = [&](int x) { return p[size_t(5 * 40 + x)]; };
  EXPECT_NEAR(0x7E, Channel(at(5), 16), 4);  // opaque mid grey
  EXPECT_EQ(Channel(at(5), 16), Channel(at(5), 0));
  EXPECT_NEAR(0xFF, Channel(at(5), 24), 2);  // 127 and 32 are full scale
  EXPECT_NEAR(0x80, Channel(at(15), 16), 8);  // white at half alpha over black
  EXPECT_EQ(Channel(at(15), 16), Channel(at(15), 0));
  EXPECT_EQ(0xF00000u, Rgb(at(25)) & 0xF0F0F0u);
  EXPECT_NEAR(0xFF, Channel(at(25), 24), 2);
  EXPECT_NEAR(0x80, Channel(at(35), 16), 8);  // red at half alpha over black
  EXPECT_EQ(0, Channel(at(35), 8));
  EXPECT_EQ(0, Channel(at(35), 0));
}

TEST_F(CanvasTest, DrawingOutsideTheRedrawIsIgnoredButPathsAreKept) {
  MakeCanvas(0, 0, 20, 20);
  OnRedraw("canvas_clear(cv);");
  Redraw();
  EXPECT_EQ("1", Run("return canvas_fillRect(cv, 0, 0, 20, 20);"));
  EXPECT_EQ(0u, Pixel(5, 5) >> 24);
  // Path built-ins work outside the redraw.
  EXPECT_EQ("1", Run("canvas_moveTo(cv, 0, 0); return canvas_lineTo(cv, 10, 0);"));
  EXPECT_EQ(2, canvas_->defaultPath->current()->count);
  // The redraw empties the default path; a "Path" value built outside is
  // drawn by a stroke inside it.
  Parser_Value path;
  path.init();
  Parser_DefineVariable(&runtime_->machine, "pv", &path, 1, 0, SYMBOL_VALUES, "pv", "Test");
  EXPECT_EQ("1", Run("pv = canvas_createPath(); canvas_moveTo(pv, 2, 5); return canvas_lineTo(pv, 18, 5);"));
  OnRedraw(
      "canvas_clear(cv); canvas_setStrokeStyle(cv, {1, 0, 0}); canvas_setLineWidth(cv, 2);"
      "canvas_strokePath(cv, pv);");
  Redraw();
  EXPECT_EQ(0, canvas_->defaultPath->subPaths.count);
  EXPECT_EQ(0xFDFD0000u, Pixel(10, 5));  // the band lies below a left-to-right line
  EXPECT_EQ(0xFDFD0000u, Pixel(10, 6));
  EXPECT_EQ(0u, Pixel(10, 4) >> 24);
  EXPECT_EQ(0u, Pixel(10, 7) >> 24);
  runtime_->machine.deleteGlobalSymbols();
  path.release();
}

TEST_F(CanvasTest, RefusesWhatIsNotACanvasAndNonFiniteNumbers) {
  MakeCanvas(0, 0, 20, 20);
  struct Case {
    const char* script;
    const char* result;
  } cases[] = {
      {"return canvas_save(0);", "0"},
      {"return canvas_save('x');", "0"},
      {"return canvas_save(cv);", "1"},
      {"return canvas_translate(cv, INF, 0);", "0"},
      {"return canvas_scale(cv, 0 - INF, 1);", "0"},
      {"return canvas_rotate(cv, INF);", "0"},
      {"return canvas_moveTo(cv, INF, 0);", "0"},
      {"return canvas_arc(cv, 0, 0, 9, 0, INF, 1);", "0"},
      {"return canvas_arc(cv, 0, 0, 9, 0, BIG, 1);", "1"},
      {"return canvas_setLineWidth(cv, INF);", "0"},
      {"return canvas_setShadowBlur(cv, INF);", "0"},
      {"return canvas_setFillStyle(cv, {1, INF, 0});", "0"},
      {"return canvas_fillText(cv, 5, 0, 0, 0);", "0"},
      {"return canvas_fillText(cv, 'a', 0, 0, 0);", "1"},
      {"return canvas_drawImage(cv, 3, 0, 0);", "0"},
      {"return canvas_fillPath(cv, 0);", "0"},
      {"return canvas_strokePath(cv, canvas_createPath());", "1"},
      {"return canvas_beginPath(canvas_createPath());", "0"},
      {"return canvas_moveTo(canvas_createPath(), 1, 1);", "1"},
      {"return canvas_gradient_addColorStop(0, 0.5, 1);", "0"},
      {"return canvas_createLinearGradient(0, 0, INF, 0);", "0"},
      {"return image_getDimensions('no/such/image');", "0"},
      {"return image_getDimensions(4);", "0"},
      {"return textAlignRight + textBaselineTop * 10 + lineCapRound * 100 + lineCapSquare;", "124"},
  };
  // The script language has no exponent notation: BIG is 1e30, INF overflows.
  auto expand = [](std::string t) {
    const std::string big = "(1000000.0 * 1000000.0 * 1000000.0 * 1000000.0 * 1000000.0)";
    for (size_t at; (at = t.find("INF")) != std::string::npos;) t.replace(at, 3, big + " * " + big);
    for (size_t at; (at = t.find("BIG")) != std::string::npos;) t.replace(at, 3, big);
    return t;
  };
  for (const Case& c : cases) EXPECT_EQ(c.result, Run(expand(c.script).c_str())) << c.script;
  EXPECT_EQ("0", Run(expand("return canvas_isPointInPath(cv, INF, 0);").c_str()));
  // The shared record keeps no path after a call, also a refused one.
  EXPECT_EQ("1", Run("return canvas_fillPath(cv, canvas_createPath());"));
  EXPECT_EQ(nullptr, Canvas_CommandRecord()->path);
}

TEST_F(CanvasTest, PathValuesAndGradients) {
  MakeCanvas(0, 0, 20, 20);
  EXPECT_EQ("1,0", Run("decl p = canvas_createPath(); canvas_rect(p, 0, 0, 10, 10);"
                       "return {canvas_isPointInPath(p, 5, 5), canvas_isPointInPath(cv, 5, 5)};"));
  EXPECT_EQ("1", Run("decl g = canvas_createLinearGradient(0, 0, 1, 0); decl i;"
                     "for (i = 0; i < 20; i++) canvas_gradient_addColorStop(g, 0.5, 1);"
                     "return canvas_gradient_addColorStop(g, 0.5, 1);"));
  EXPECT_EQ("Gradient", Run("return canvas_createRadialGradient(0, 0, 1, 0, 0, 2);"));
}

TEST_F(CanvasTest, ImageDimensionsAreInNormalDensity) {
  MakeCanvas(0, 0, 20, 20);
  Bitmap* twice = Bitmap_Create(BITMAP_FORMAT_8888, 24, 10, 1);
  ASSERT_NE(nullptr, twice);
  Resources_AddBuiltinBitmap("test/canvas_twice@2x", twice);
  Resources_SetOption(RESOURCE_OPTION_SCALE, 1);
  EXPECT_EQ("12,5", Run("return image_getDimensions('test/canvas_twice');"));
  Resources_SetOption(RESOURCE_OPTION_SCALE, 0);
}

TEST_F(CanvasTest, SaveStopsAt127AndRestoreWalksBack) {
  MakeCanvas(0, 0, 20, 20);
  OnRedraw(
      "decl i; canvas_setLineWidth(cv, 7);"
      "for (i = 0; i < 128; i++) { canvas_save(cv); canvas_setLineWidth(cv, i + 10); }"
      "for (i = 0; i < 200; i++) canvas_restore(cv);");
  Redraw();
  EXPECT_EQ(0, canvas_->saveDepth);
  EXPECT_EQ(7.0f, canvas_->states[0].lineWidth);
  EXPECT_EQ(137.0f, canvas_->states[127].lineWidth);  // the 128th save was refused
}

TEST_F(CanvasTest, TenCurvesFillInPieces) {
  MakeCanvas(0, 0, 64, 64);
  // 1 + 10 x 128 points: more than the fill stage's 1024-point buffers.
  OnRedraw(
      "decl i; canvas_clear(cv); canvas_setFillStyle(cv, {0, 1, 0}); canvas_moveTo(cv, 32, 2);"
      "for (i = 0; i < 10; i++) {"
      "  decl a = (i + 1) * 0.6283185; decl b = (i + 0.5) * 0.6283185;"
      "  canvas_bezierCurveTo(cv, 32 + 40 * sin(b), 32 - 40 * cos(b), 32 + 30 * sin(b), 32 - 30 * cos(b),"
      "                       32 + 30 * sin(a), 32 - 30 * cos(a));"
      "}"
      "canvas_fill(cv);");
  Redraw();
  EXPECT_EQ(1281, canvas_->defaultPath->subPaths.first->count);
  EXPECT_EQ(0xFD00FD00u, Pixel(32, 32));
  EXPECT_EQ(0xFD00FD00u, Pixel(40, 20));
  EXPECT_EQ(0u, Pixel(1, 1) >> 24);
}

TEST_F(CanvasTest, HitRegionsFirstAddedWinsAndIdsAreBounded) {
  MakeCanvas(0, 0, 40, 40);
  OnRedraw(
      "canvas_beginPath(cv); canvas_rect(cv, 0, 0, 20, 20); canvas_addHitRegion(cv, 0, 7);"
      "canvas_beginPath(cv); canvas_rect(cv, 10, 10, 20, 20); canvas_addHitRegion(cv, 0, 8);"
      "canvas_addHitRegion(cv, 0, 0);");
  Redraw();
  EXPECT_EQ(2, canvas_->hitRegions.count);
  EXPECT_EQ(7, Canvas_FindHitRegion(canvas_, 15, 15));
  EXPECT_EQ(8, Canvas_FindHitRegion(canvas_, 25, 25));
  EXPECT_EQ(0, Canvas_FindHitRegion(canvas_, 35, 2));
  // The same id again replaces the outline; a translated region maps points back.
  OnRedraw(
      "canvas_beginPath(cv); canvas_rect(cv, 30, 0, 5, 5); canvas_addHitRegion(cv, 0, 7);"
      "canvas_translate(cv, 0, 30); canvas_beginPath(cv); canvas_rect(cv, 0, 0, 5, 5);"
      "canvas_addHitRegion(cv, 0, 9);");
  Redraw();
  EXPECT_EQ(3, canvas_->hitRegions.count);
  EXPECT_EQ(7, Canvas_FindHitRegion(canvas_, 32, 2));
  EXPECT_EQ(8, Canvas_FindHitRegion(canvas_, 15, 15));
  EXPECT_EQ(9, Canvas_FindHitRegion(canvas_, 2, 32));
  // Each new id takes a record until canvas_clear: bounded.
  OnRedraw(
      "decl i; canvas_beginPath(cv); canvas_rect(cv, 0, 0, 1, 1);"
      "for (i = 1; i <= 400; i++) canvas_addHitRegion(cv, 0, i + 100);");
  Redraw();
  EXPECT_EQ(CANVAS_MAX_HIT_REGIONS, canvas_->hitRegions.count);
  OnRedraw("canvas_clear(cv);");
  Redraw();
  EXPECT_EQ(0, canvas_->hitRegions.count);
  EXPECT_EQ(0, Canvas_FindHitRegion(canvas_, 2, 2));
}

TEST_F(CanvasTest, ResizeInsideTheRedrawIsRefused) {
  MakeCanvas(0, 0, 30, 20);
  OnRedraw("setobjectrect(cv, {0, 0, 100, 100});");
  Redraw();
  EXPECT_EQ(30, canvas_->rect.width);
  EXPECT_EQ(20, canvas_->rect.height);
  EXPECT_EQ(30u, canvas_->target->width);
  OnRedraw("");
  // Outside the redraw a resize rebuilds the targets; a huge one makes none.
  Run("setobjectrect(cv, {0, 0, 50, 40});");
  ASSERT_NE(nullptr, canvas_->target);
  EXPECT_EQ(50u, canvas_->target->width);
  Run("setobjectrect(cv, {0, 0, 100000, 100000});");
  EXPECT_EQ(nullptr, canvas_->target);
  Redraw();  // nothing to draw into: nothing happens
  Run("setobjectrect(cv, {0, 0, 20, 20});");
  EXPECT_NE(nullptr, canvas_->target);
}

// What a canvas's bitmaps take, as blocks.
int64_t HeldBytes(const CANVAS* c) {
  int64_t n = 0;
  for (const Bitmap* b : {c->target, c->gradientBitmap, c->gradientRamp, c->shadowTarget, c->blurA, c->blurB}) {
    if (b) n += Bitmap_BlockSize(b->format, b->width, b->height);
  }
  return n;
}

// What the back end keeps for the canvas's bitmaps that have a texture
// (a back end with a current device makes a target's texture with it).
int64_t TextureBytesOf(const CANVAS* c) {
  int64_t n = 0;
  for (const Bitmap* b : {c->target, c->gradientBitmap, c->gradientRamp, c->shadowTarget, c->blurA, c->blurB}) {
    if (b && b->texture) n += SoftDevice_StorageBytes(SD_FMT_A8R8G8B8, b->width, b->height);
  }
  return n;
}

// Each canvas is bounded, their number is not: every canvas's bitmaps are
// charged to the runtime's budget (64 MiB here), so a canvas they no longer
// fit gets none, says so by name and draws nothing, while the frames go on;
// room made by another canvas lets it have them again.
TEST_F(CanvasTest, CanvasBitmapsAreCountedAgainstTheBudget) {
  CANVAS* first = MakeCanvas(0, 0, 10, 10, "First");
  ASSERT_NE(nullptr, first);
  OnRedraw("canvas_setFillStyle(cv, {1, 0, 0}); canvas_fillRect(cv, 0, 0, 2048, 2048);");
  auto* second = static_cast<CANVAS*>(Make("Canvas", "Second", 0, 0, 10, 10));
  ASSERT_NE(nullptr, second);
  const int64_t small = HeldBytes(first);
  ASSERT_GT(small, 0);

  int64_t used = runtime_->budget.used;
  Run("setobjectrect(cv, {0, 0, 2048, 2048});");
  ASSERT_NE(nullptr, first->target);
  EXPECT_EQ(2048u, first->target->width);
  const int64_t big = HeldBytes(first);
  EXPECT_GE(big, 2048 * 2048 * 4);
  EXPECT_EQ(big - small, runtime_->budget.used - used);

  const int64_t both = runtime_->budget.used;
  Error_Clear();
  Window_Resize(second, 2048, 2048, 1);
  EXPECT_EQ(nullptr, second->target) << "two of them pass 64 MiB";
  EXPECT_EQ(2048, second->rect.width);
  EXPECT_NE(std::string::npos, std::string(LastErrorText()).find("canvas 'Second' (2048 x 2048) does not fit"))
      << LastErrorText();
  EXPECT_EQ(both - small, runtime_->budget.used) << "its small bitmaps went back, nothing more was taken";
  Frames(2);
  Redraw();
  EXPECT_EQ(0xF00000u, Rgb(Pixel(2000, 2000)) & 0xF0F0F0u) << "the first one draws on";

  // The first one made small again: the second, given a new size, fits.
  Run("setobjectrect(cv, {0, 0, 10, 10});");
  EXPECT_EQ(both - big + TextureBytesOf(first), runtime_->budget.used);
  Window_Resize(second, 2000, 2048, 1);
  ASSERT_NE(nullptr, second->target);
  EXPECT_EQ(2000u, second->target->width);
  EXPECT_EQ(both - big + TextureBytesOf(first) + HeldBytes(second) + TextureBytesOf(second), runtime_->budget.used);
}

// What SoftDevice keeps for a w x h render target: a 32-bit word a texel.
int64_t TextureBytes(int32_t w, int32_t h) { return SoftDevice_StorageBytes(SD_FMT_A8R8G8B8, w, h); }

// One process step of each canvas inside one frame, as the frame step runs
// them.
void ProcessAll(const std::vector<CANVAS*>& canvases) {
  ScratchTarget_BeginFrame();
  for (CANVAS* c : canvases) Canvas_Process(c);
  Render_EndFrame();
}

// The texture a canvas's first draw makes of its render target is memory
// drawn from its charged bitmap: it is charged to the runtime's budget when
// it is made, once, and given back with the bitmap (a new size, the canvas
// deleted).
TEST_F(CanvasTest, TargetTexturesAreChargedAndGivenBack) {
  const int64_t empty = runtime_->budget.used;
  std::vector<CANVAS*> canvases;
  for (const char* name : {"A", "B", "C"}) {
    canvases.push_back(static_cast<CANVAS*>(Make("Canvas", name, 0, 0, 64, 48)));
    ASSERT_NE(nullptr, canvases.back());
    ASSERT_NE(nullptr, canvases.back()->target);
    EXPECT_EQ(nullptr, canvases.back()->target->texture) << "none before the first draw";
  }
  const int64_t made = runtime_->budget.used;
  ProcessAll(canvases);
  for (CANVAS* c : canvases) EXPECT_NE(nullptr, c->target->texture) << c->text.c_str();
  EXPECT_EQ(3 * TextureBytes(64, 48), runtime_->budget.used - made);
  // Drawn again and painted: nothing more.
  ProcessAll(canvases);
  Paint(canvases[0], 64, 48);
  EXPECT_EQ(3 * TextureBytes(64, 48), runtime_->budget.used - made);

  // A new size: the texture goes back with the bitmaps, the next draw
  // charges one of the new size.
  const int64_t held = HeldBytes(canvases[0]);
  const int64_t drawn = runtime_->budget.used;
  Window_Resize(canvases[0], 32, 20, 1);
  ASSERT_NE(nullptr, canvases[0]->target);
  EXPECT_EQ(drawn - held - TextureBytes(64, 48) + HeldBytes(canvases[0]) + TextureBytesOf(canvases[0]),
            runtime_->budget.used);
  ProcessAll(canvases);
  EXPECT_NE(nullptr, canvases[0]->target->texture);
  EXPECT_EQ(drawn - held - TextureBytes(64, 48) + HeldBytes(canvases[0]) + TextureBytes(32, 20),
            runtime_->budget.used);

  for (CANVAS* c : canvases) Window_Destroy(c);
  EXPECT_EQ(empty, runtime_->budget.used) << "every bitmap and texture went back";
}

// Canvases whose bitmaps fit the budget but whose textures would pass it:
// each texture is asked of the budget before it is made, so the budget is
// never passed. A canvas refused its texture gives its bitmaps back, draws
// nothing and says so by name; the canvases drawn before it draw on.
TEST_F(CanvasTest, TargetTexturesTheBudgetRefusesAreNotMade) {
  std::vector<CANVAS*> canvases;
  canvases.push_back(MakeCanvas(0, 0, 64, 48, "Canvas0"));
  for (const char* name : {"Canvas1", "Canvas2"})
    canvases.push_back(static_cast<CANVAS*>(Make("Canvas", name, 0, 0, 64, 48)));
  for (CANVAS* c : canvases) ASSERT_NE(nullptr, c);
  OnRedraw("canvas_setFillStyle(cv, {1, 0, 0}); canvas_fillRect(cv, 0, 0, 64, 48);");
  const int64_t made = runtime_->budget.used;
  const int64_t held = HeldBytes(canvases[2]);
  // Room for two and a half of the three textures.
  const uint64_t limit = uint64_t(made + 2 * TextureBytes(64, 48) + TextureBytes(64, 48) / 2);
  runtime_->budget.limit = limit;
  Error_Clear();
  ProcessAll(canvases);
  EXPECT_LE(uint64_t(runtime_->budget.used), limit);
  for (int i = 0; i < 2; i++) {
    ASSERT_NE(nullptr, canvases[i]->target) << i;
    EXPECT_NE(nullptr, canvases[i]->target->texture) << i;
  }
  EXPECT_EQ(nullptr, canvases[2]->target) << "a third texture passes the budget";
  EXPECT_NE(std::string::npos,
            LastError().find("canvas 'Canvas2' (64 x 48) does not fit the memory budget"))
      << LastError();
  EXPECT_EQ(made + 2 * TextureBytes(64, 48) - held, runtime_->budget.used)
      << "the refused canvas gave its bitmaps back and took nothing";

  // The frames go on: the first canvas draws, nothing more is taken.
  Frames(2);
  ProcessAll(canvases);
  EXPECT_EQ(0xF00000u, Rgb(Pixel(10, 10)) & 0xF0F0F0u);
  EXPECT_EQ(made + 2 * TextureBytes(64, 48) - held, runtime_->budget.used);
  runtime_->budget.limit = 64u << 20;
}

// A canvas's pool of 128 sub-paths is memory a project asks for (one pool
// a canvas): their points are charged to the runtime's budget with the
// canvas, so are the points a path grows to, and all of it goes back with
// the canvas.
TEST_F(CanvasTest, SubPathPointsAreChargedWithTheCanvas) {
  CANVAS* c = MakeCanvas(0, 0, 16, 16);
  ASSERT_NE(nullptr, c);
  ASSERT_EQ(128, c->subPathPool.count);
  int32_t charged = 0;
  for (CanvasSubPath* s = c->subPathPool.first; s; s = s->next) charged += Runtime_IsCharged(*runtime_, s->points);
  EXPECT_EQ(128, charged);
  EXPECT_EQ("1", Run("canvas_beginPath(cv); canvas_moveTo(cv, 0, 0); decl i = 0;"
                     "while (i < 300) { canvas_lineTo(cv, i, 1); i = i + 1; } return 1;"));
  ASSERT_NE(nullptr, c->defaultPath->current());
  EXPECT_GT(c->defaultPath->current()->capacity, 128);
  EXPECT_TRUE(Runtime_IsCharged(*runtime_, c->defaultPath->current()->points)) << "grown points";

  const int64_t before = runtime_->budget.used;
  WINDOW* other = Make("Canvas", "Other", 0, 0, 16, 16);
  ASSERT_NE(nullptr, other);
  EXPECT_GE(runtime_->budget.used - before, 128 * 128 * 8 + HeldBytes(static_cast<CANVAS*>(other)));
  Window_Destroy(other);
  EXPECT_EQ(before, runtime_->budget.used);
}

TEST_F(CanvasTest, RedrawModeOneDrawsOnlyOnRequest) {
  MakeCanvas(0, 0, 10, 10);
  SetInt(canvas_, "redrawMode", 1);
  OnRedraw("canvas_clear(cv); canvas_setFillStyle(cv, 1); canvas_fillRect(cv, 0, 0, 10, 10);");
  Process();  // the creation's request
  EXPECT_EQ(0xFDFDFDFDu, Pixel(5, 5));
  OnRedraw("canvas_clear(cv);");
  Process();
  EXPECT_EQ(0xFDFDFDFDu, Pixel(5, 5));  // no request: the picture stays
  Run("canvas_refresh(cv);");
  Process();
  EXPECT_EQ(0u, Pixel(5, 5) >> 24);
}

// ---------------------------------------------------------------------------
// Touches.

class CanvasTouchTest : public CanvasTest {
 public:
  void Subscribe() {
    Notification* ns[3] = {canvas_->onCursorDown, canvas_->onCursorMove, canvas_->onCursorUp};
    const char* labels[3] = {"down", "move", "up"};
    for (int i = 0; i < 3; i++) {
      subscribers_[i].log = &log_;
      subscribers_[i].label = labels[i];
      ns[i]->subscribers.append(&subscribers_[i]);
    }
  }
  void TearDown() override {
    for (auto& s : subscribers_) s.element<SUBSCRIBER_LIST, NotificationSubscriber>::unlink();
    CanvasTest::TearDown();
  }
  std::string Log() {
    std::string s;
    for (auto& l : log_) s += l + ";";
    log_.clear();
    return s;
  }
  ctest::ScriptSubscriber subscribers_[3];
};

TEST_F(CanvasTouchTest, OneTouchAtATimeWithDownThenMove) {
  MakeCanvas(100, 100, 50, 50);
  Subscribe();
  PointerRecord* a = Down(110, 120);
  EXPECT_EQ("down 0,0,10,20;move 0,0,10,20;", Log());
  PointerRecord* b = Down(130, 130);
  EXPECT_EQ("", Log());  // refused while the first is down
  Move(a, 115, 125);
  EXPECT_EQ("move 0,0,15,25;", Log());
  Up(a);
  EXPECT_EQ("up 0,0,15,25;", Log());
  Up(b);
  EXPECT_EQ("", Log());
  PointerRecord* c = Down(140, 140);
  EXPECT_EQ("down 0,0,40,40;move 0,0,40,40;", Log());
  Up(c);
  Log();
}

TEST_F(CanvasTouchTest, TouchSupportTwoGivesEachFingerItsCursor) {
  MakeCanvas(100, 100, 50, 50);
  SetInt(canvas_, "touchSupport", 2);
  Subscribe();
  OnRedraw("canvas_beginPath(cv); canvas_rect(cv, 20, 20, 30, 30); canvas_addHitRegion(cv, 0, 5);");
  Redraw();
  PointerRecord* a = Down(110, 110);
  PointerRecord* b = Down(130, 130);
  EXPECT_EQ("down 0,0,10,10;move 0,0,10,10;down 1,5,30,30;move 1,5,30,30;", Log());
  Up(a);
  PointerRecord* c = Down(101, 101);  // takes the free cursor number again
  EXPECT_EQ("up 0,0,10,10;down 0,0,1,1;move 0,0,1,1;", Log());
  Up(b);
  Up(c);
  EXPECT_EQ("up 1,5,30,30;up 0,0,1,1;", Log());
}

TEST_F(CanvasTouchTest, TouchSupportZeroTakesNoTouches) {
  MakeCanvas(100, 100, 50, 50);
  SetInt(canvas_, "touchSupport", 0);
  Subscribe();
  EXPECT_EQ(-1, Window_SendMessage(canvas_, MSG_MOUSE_HIT, 0, 0, 0));
  PointerRecord* a = Down(110, 110);
  EXPECT_EQ("", Log());
  Up(a);
  EXPECT_EQ("", Log());
}

TEST_F(CanvasTouchTest, CaptureKeepsTheFingerUntilRaised) {
  MakeCanvas(100, 100, 50, 50);
  Subscribe();
  PointerRecord* a = Down(110, 110);
  Move(a, 300, 300);
  EXPECT_EQ("down 0,0,10,10;move 0,0,10,10;move 0,0,200,200;", Log());
  Up(a);
  EXPECT_EQ("up 0,0,200,200;", Log());
  SetInt(canvas_, "capture", 0);
  PointerRecord* b = Down(110, 110);
  Move(b, 300, 300);
  std::string s = Log();
  EXPECT_NE(std::string::npos, s.find("up 0,0,200,200;")) << s;  // leaving lifts the touch
  Up(b);
  EXPECT_EQ("", Log());
}

// ---------------------------------------------------------------------------
// Golden pictures.

void ExpectCanvasGolden(CanvasTest* t, const char* name) {
  std::vector<uint32_t> p = t->Pixels();
  // The canvas's own target: its transparent parts lie over the checker.
  Golden_Expect(name, p, int32_t(t->canvas_->target->width), int32_t(t->canvas_->target->height),
                {.alpha = GOLDEN_ALPHA_OVER_CHECKER});
}

TEST_F(CanvasTest, GoldenFillsStrokesAndCaps) {
  MakeCanvas(0, 0, 64, 64);
  OnRedraw(
      "canvas_clear(cv); canvas_setFillStyle(cv, {0.2, 0.4, 0.8});"
      "canvas_beginPath(cv); canvas_moveTo(cv, 4, 4); canvas_lineTo(cv, 28, 8); canvas_lineTo(cv, 12, 28);"
      "canvas_closePath(cv); canvas_fill(cv);"
      "canvas_setStrokeStyle(cv, {1, 0.5, 0}); canvas_setLineWidth(cv, 3);"
      "canvas_strokeRect(cv, 36, 4, 24, 20);"
      "canvas_beginPath(cv); canvas_moveTo(cv, 34, 30); canvas_lineTo(cv, 50, 40); canvas_lineTo(cv, 34, 50);"
      "canvas_stroke(cv);"
      "canvas_setLineCap(cv, lineCapRound); canvas_setLineWidth(cv, 6); canvas_setStrokeStyle(cv, {0.8, 1, 1, 1});"
      "canvas_beginPath(cv); canvas_moveTo(cv, 8, 44); canvas_lineTo(cv, 26, 56); canvas_stroke(cv);"
      "canvas_strokeRect(cv, 58, 30, 0, 30);");
  Redraw();
  ExpectCanvasGolden(this, "canvas_fills_strokes");
}

TEST_F(CanvasTest, GoldenArcsAndArcTo) {
  MakeCanvas(0, 0, 64, 64);
  OnRedraw(
      "canvas_clear(cv); canvas_setFillStyle(cv, {1, 0.2, 0.2});"
      "canvas_beginPath(cv); canvas_arc(cv, 16, 16, 12, 0, 3 * 3.14159265, 0); canvas_fill(cv);"
      "canvas_beginPath(cv); canvas_moveTo(cv, 48, 16); canvas_arc(cv, 48, 16, 12, 0, 1.5, 1); canvas_fill(cv);"
      "canvas_setStrokeStyle(cv, {0.2, 1, 0.2}); canvas_setLineWidth(cv, 2);"
      "canvas_beginPath(cv); canvas_moveTo(cv, 4, 40); canvas_arcTo(cv, 40, 40, 40, 60, 10); canvas_stroke(cv);"
      "canvas_save(cv); canvas_translate(cv, 52, 52); canvas_rotate(cv, 0.5); canvas_scale(cv, 1, 0.5);"
      "canvas_setFillStyle(cv, 1); canvas_fillRect(cv, -8, -8, 16, 16); canvas_restore(cv);");
  Redraw();
  ExpectCanvasGolden(this, "canvas_arcs");
}

TEST_F(CanvasTest, GoldenGradients) {
  MakeCanvas(0, 0, 64, 64);
  OnRedraw(
      "canvas_clear(cv);"
      "decl g = canvas_createLinearGradient(4, 0, 60, 0);"
      "canvas_gradient_addColorStop(g, 0, {1, 0, 0}); canvas_gradient_addColorStop(g, 0.5, {0, 1, 0});"
      "canvas_gradient_addColorStop(g, 1, {0.5, 0, 0, 1});"
      "canvas_setFillStyle(cv, g); canvas_fillRect(cv, 0, 0, 64, 20);"
      "decl r = canvas_createRadialGradient(16, 42, 0, 16, 42, 14);"
      "canvas_gradient_addColorStop(r, 0, 1); canvas_gradient_addColorStop(r, 1, {0, 0, 1});"
      "canvas_setFillStyle(cv, r); canvas_fillRect(cv, 0, 24, 32, 40);"
      "decl x = canvas_createRadialGradient(48, 42, 14, 48, 42, 0);"
      "canvas_gradient_addColorStop(x, 0, 1); canvas_gradient_addColorStop(x, 1, {0, 0, 1});"
      "canvas_setFillStyle(cv, x); canvas_fillRect(cv, 32, 24, 32, 40);");
  Redraw();
  ExpectCanvasGolden(this, "canvas_gradients");
  // The exchanged circles draw like the ordered ones.
  std::vector<uint32_t> p = Pixels();
  for (int dx : {0, 5, 10}) EXPECT_EQ(p[size_t(42 * 64 + 16 + dx)], p[size_t(42 * 64 + 48 + dx)]) << dx;
}

// A script that switches between gradients (kept rasterised from one fill to
// the next) draws what it draws when each gradient's fills come together,
// at the first redraw and at the next ones (where every gradient is kept).
// The grouped script draws the translated fills with gradients whose points
// are moved instead (the same numbers exactly), so it never meets a gradient
// twice under two transforms.
TEST_F(CanvasTest, AlternatingGradientsDrawAsWhenGrouped) {
  const char* gradients =
      "canvas_clear(cv);"
      "decl a = canvas_createLinearGradient(2, 0, 40, 9);"
      "canvas_gradient_addColorStop(a, 0, {1, 0, 0, 0.6}); canvas_gradient_addColorStop(a, 1, {0, 0.5, 1, 0.8});"
      "decl b = canvas_createRadialGradient(48, 40, 2, 44, 44, 18);"
      "canvas_gradient_addColorStop(b, 0, {1, 1, 0, 0.7}); canvas_gradient_addColorStop(b, 1, {0, 0, 1, 0.5});"
      "decl c = canvas_createLinearGradient(0, 60, 0, 30);"
      "canvas_gradient_addColorStop(c, 0, {0, 1, 0, 0.5}); canvas_gradient_addColorStop(c, 1, {1, 0, 1, 0.9});";
  // Each fill is drawn twice (blended, so a wrong second fill shows); a is
  // also drawn translated, over its own earlier fill and beside it.
  const char* alternating =
      "canvas_setFillStyle(cv, a); canvas_fillRect(cv, 0, 0, 40, 24);"
      "canvas_setFillStyle(cv, b); canvas_fillRect(cv, 28, 26, 36, 36);"
      "canvas_setFillStyle(cv, c); canvas_fillRect(cv, 2, 30, 22, 30);"
      "canvas_setFillStyle(cv, a); canvas_fillRect(cv, 0, 0, 40, 24);"
      "canvas_setFillStyle(cv, b); canvas_fillRect(cv, 28, 26, 36, 36);"
      "canvas_setFillStyle(cv, c); canvas_fillRect(cv, 2, 30, 22, 30);"
      "canvas_save(cv); canvas_translate(cv, 40, 2);"
      "canvas_setFillStyle(cv, a); canvas_fillRect(cv, 0, 0, 22, 20);"
      "canvas_restore(cv);"
      "canvas_setFillStyle(cv, a); canvas_fillRect(cv, 4, 4, 20, 12);"
      "canvas_save(cv); canvas_translate(cv, 5, 3); canvas_fillRect(cv, 2, 2, 16, 8); canvas_restore(cv);";
  const char* grouped =
      "decl a2 = canvas_createLinearGradient(7, 3, 45, 12);"
      "canvas_gradient_addColorStop(a2, 0, {1, 0, 0, 0.6}); canvas_gradient_addColorStop(a2, 1, {0, 0.5, 1, 0.8});"
      "decl a3 = canvas_createLinearGradient(42, 2, 80, 11);"
      "canvas_gradient_addColorStop(a3, 0, {1, 0, 0, 0.6}); canvas_gradient_addColorStop(a3, 1, {0, 0.5, 1, 0.8});"
      "canvas_setFillStyle(cv, a); canvas_fillRect(cv, 0, 0, 40, 24); canvas_fillRect(cv, 0, 0, 40, 24);"
      "canvas_fillRect(cv, 4, 4, 20, 12);"
      "canvas_setFillStyle(cv, a2); canvas_fillRect(cv, 7, 5, 16, 8);"
      "canvas_setFillStyle(cv, b); canvas_fillRect(cv, 28, 26, 36, 36); canvas_fillRect(cv, 28, 26, 36, 36);"
      "canvas_setFillStyle(cv, c); canvas_fillRect(cv, 2, 30, 22, 30); canvas_fillRect(cv, 2, 30, 22, 30);"
      "canvas_setFillStyle(cv, a3); canvas_fillRect(cv, 40, 2, 22, 20);";
  MakeCanvas(0, 0, 64, 64);
  OnRedraw((std::string(gradients) + grouped).c_str());
  Redraw();
  std::vector<uint32_t> expected = Pixels();
  ASSERT_EQ(expected.size(), size_t(64 * 64));
  // The picture shows the gradients: many colours, both fills of a blend.
  std::vector<uint32_t> colours = expected;
  std::sort(colours.begin(), colours.end());
  EXPECT_GT(std::unique(colours.begin(), colours.end()) - colours.begin(), 200);

  OnRedraw((std::string(gradients) + alternating).c_str());
  for (int pass = 0; pass < 3; ++pass) {
    Redraw();
    std::vector<uint32_t> got = Pixels();
    ASSERT_EQ(got.size(), expected.size());
    int32_t differing = 0;
    for (size_t i = 0; i < got.size(); ++i) {
      if (got[i] != expected[i] && ++differing <= 5) {
        ADD_FAILURE() << "redraw " << pass << " pixel " << i % 64 << "," << i / 64 << ": " << std::hex << got[i]
                      << " instead of " << expected[i];
      }
    }
    EXPECT_EQ(differing, 0) << "redraw " << pass;
  }
}

// Gradients over the whole canvas: what is kept of them stays within twice
// the canvas's pixels, and the picture is the same at every redraw.
TEST_F(CanvasTest, GradientsKeptStayWithinTwiceTheCanvas) {
  MakeCanvas(0, 0, 48, 40);
  OnRedraw(
      "canvas_clear(cv);"
      "decl g1 = canvas_createLinearGradient(0, 0, 48, 0);"
      "canvas_gradient_addColorStop(g1, 0, {1, 0, 0, 0.5}); canvas_gradient_addColorStop(g1, 1, {0, 0, 1, 0.5});"
      "decl g2 = canvas_createLinearGradient(0, 0, 0, 40);"
      "canvas_gradient_addColorStop(g2, 0, {0, 1, 0, 0.5}); canvas_gradient_addColorStop(g2, 1, {1, 1, 0, 0.5});"
      "decl g3 = canvas_createRadialGradient(24, 20, 1, 24, 20, 30);"
      "canvas_gradient_addColorStop(g3, 0, {1, 1, 1, 0.4}); canvas_gradient_addColorStop(g3, 1, {0, 0, 0, 0.4});"
      "canvas_setFillStyle(cv, g1); canvas_fillRect(cv, 0, 0, 48, 40);"
      "canvas_setFillStyle(cv, g2); canvas_fillRect(cv, 0, 0, 48, 40);"
      "canvas_setFillStyle(cv, g3); canvas_fillRect(cv, 0, 0, 48, 40);"
      "canvas_setFillStyle(cv, g1); canvas_fillRect(cv, 0, 0, 48, 40);"
      "canvas_setFillStyle(cv, g2); canvas_fillRect(cv, 0, 0, 48, 40);"
      "canvas_setFillStyle(cv, g3); canvas_fillRect(cv, 0, 0, 48, 40);");
  Redraw();
  std::vector<uint32_t> first = Pixels();
  ASSERT_FALSE(first.empty());
  Redraw();
  EXPECT_EQ(Pixels(), first);
  ASSERT_NE(canvas_->gradientBitmap, nullptr);
  size_t held = 0;
  for (const CanvasGradientCacheEntry& e : canvas_->gradientCache) {
    if (e.box[0] < e.box[2] && e.box[1] < e.box[3]) held += e.pixels.size();
  }
  size_t canvasBytes = size_t(canvas_->gradientBitmap->width) * canvas_->gradientBitmap->height * 4;
  EXPECT_GT(held, 0u);
  EXPECT_LE(held, 2 * canvasBytes);
}

TEST_F(CanvasTest, GoldenTextAlignmentsAndBaselines) {
  MakeCanvas(0, 0, 96, 64);
  OnRedraw(
      "canvas_clear(cv); canvas_setFillStyle(cv, 1); canvas_setFontSize(cv, 12);"
      "canvas_fillText(cv, 'Left', 48, 14, 0);"
      "canvas_setTextAlign(cv, textAlignCenter); canvas_fillText(cv, 'Mid', 48, 30, 0);"
      "canvas_setTextAlign(cv, textAlignRight); canvas_setTextBaseline(cv, textBaselineTop);"
      "canvas_fillText(cv, 'Right', 48, 32, 0);"
      "canvas_setTextAlign(cv, textAlignLeft); canvas_setTextBaseline(cv, textBaselineMiddle);"
      "canvas_setFillStyle(cv, {1, 1, 0}); canvas_fillText(cv, 'Wide', 2, 56, 60);"
      "canvas_setStrokeStyle(cv, {0.5, 1, 0, 0}); canvas_strokeRect(cv, 48, 0, 0, 64);");
  Redraw();
  ExpectCanvasGolden(this, "canvas_text");
}

TEST_F(CanvasTest, GoldenImages) {
  MakeCanvas(0, 0, 48, 32);
  Bitmap* b = Bitmap_Create(BITMAP_FORMAT_8888, 8, 8, 0);
  ASSERT_NE(nullptr, b);
  uint32_t* px = reinterpret_cast<uint32_t*>(Bitmap_GetPixels(b));
  for (int i = 0; i < 64; i++) px[i] = ((i / 8 + i % 8) & 1) ? 0xFFFFFFFFu : 0xFF2040C0u;
  Resources_AddBuiltinBitmap("test/canvas_checker", b);
  OnRedraw(
      "canvas_clear(cv); canvas_drawImage(cv, 'test/canvas_checker', 2, 2);"
      "canvas_setImageStyle(cv, {1, 0, 0}); canvas_drawImage(cv, 'test/canvas_checker', 12, 2);"
      "canvas_setImageStyle(cv, 1); canvas_drawImageScaled(cv, 'test/canvas_checker', 24, 2, 20, 28);"
      "canvas_drawImage(cv, 'no/such/image', 0, 0);");
  Redraw();
  ExpectCanvasGolden(this, "canvas_images");
  EXPECT_EQ(1, canvas_->images.count);  // the unknown name is not cached
}

}  // namespace
