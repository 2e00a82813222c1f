// Layout evaluation, rectangles and messages, moving and resizing, client
// areas, coordinate conversions under zoom and scroll, desktop and monitors.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "platform/display.h"
#include "window/window.h"
#include "window/window_helper.h"

using namespace wintest;

namespace {

class WindowGeometryTest : public WindowTest {};

WindowLayout With(WindowLayout layout, void (*edit)(WindowLayout&)) {
  edit(layout);
  return layout;
}

TEST(WindowLayoutRect, Cases) {
  struct Case {
    const char* name;
    WindowLayout layout;
    int32_t containerWidth, containerHeight;
    int32_t x, y, width, height;
  } cases[] = {
      {"left top", WindowLayout_Of(5, 6, 50, 40), 300, 200, 5, 6, 50, 40},
      {"stretched", WindowLayout_Of(10, 0, 20, 40, LAYOUT_HSTRETCH), 300, 200, 10, 0, 270, 40},
      {"right", WindowLayout_Of(10, 0, 50, 40, LAYOUT_RIGHT), 300, 200, 240, 0, 50, 40},
      {"percent x and width", WindowLayout_Of(50, 0, 25, 10, LAYOUT_XPERCENT | LAYOUT_WPERCENT),
       200, 100, 100, 0, 50, 10},
      {"percent truncates", WindowLayout_Of(50, 0, 25, 10, LAYOUT_XPERCENT | LAYOUT_WPERCENT), 201,
       100, 100, 0, 50, 10},
      {"negative percent truncates toward zero", WindowLayout_Of(-50, 0, 10, 10, LAYOUT_XPERCENT),
       201, 100, -100, 0, 10, 10},
      {"centred odd remainder", WindowLayout_Of(99, 0, 50, 10, LAYOUT_HCENTER), 101, 100, 25, 0, 50,
       10},
      {"centred wider than container", WindowLayout_Of(0, 0, 101, 10, LAYOUT_HCENTER), 50, 100, -26,
       0, 101, 10},
      {"bottom", WindowLayout_Of(0, 10, 10, 30, LAYOUT_BOTTOM), 300, 200, 0, 160, 10, 30},
      {"centred vertically", WindowLayout_Of(0, 0, 10, 50, LAYOUT_VCENTER), 300, 101, 0, 25, 10, 50},
      {"stretched vertically", WindowLayout_Of(0, 5, 10, 15, LAYOUT_VSTRETCH), 300, 200, 0, 5, 10,
       180},
      {"percent y and height", WindowLayout_Of(0, 10, 10, 50, LAYOUT_YPERCENT | LAYOUT_HPERCENT),
       300, 200, 0, 20, 10, 100},
      {"stretched both", WindowLayout_Of(0, 0, 0, 0, LAYOUT_STRETCH), 300, 200, 0, 0, 300, 200},
      {"margins and offsets",
       With(WindowLayout_Of(10, 20, 100, 50),
            [](WindowLayout& l) {
              l.marginLeft = 3;
              l.marginRight = 4;
              l.marginTop = 5;
              l.marginBottom = 6;
              l.offsetX = 2;
              l.offsetY = -1;
            }),
       300, 200, 15, 24, 93, 39},
      {"margins larger than the width",
       With(WindowLayout_Of(0, 0, 10, 10),
            [](WindowLayout& l) {
              l.marginLeft = 8;
              l.marginRight = 8;
            }),
       300, 200, 8, 0, 0, 10},
      {"minimum raises the zero inner width",
       With(WindowLayout_Of(0, 0, 10, 10),
            [](WindowLayout& l) {
              l.marginLeft = 8;
              l.marginRight = 8;
              l.minWidth = 5;
            }),
       300, 200, 8, 0, 5, 10},
      {"maximum caps", With(WindowLayout_Of(0, 0, 0, 0, LAYOUT_STRETCH),
                            [](WindowLayout& l) {
                              l.maxWidth = 120;
                              l.maxHeight = 80;
                            }),
       300, 200, 0, 0, 120, 80},
      {"extreme values saturate", WindowLayout_Of(INT_MAX, INT_MIN, INT_MAX, 10, LAYOUT_RIGHT), 300,
       200, INT_MIN, INT_MIN, INT_MAX, 10},
      {"extreme percent", WindowLayout_Of(INT_MAX, 0, 10, 10, LAYOUT_XPERCENT), INT_MAX, 200, INT_MAX,
       0, 10, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rect container{77, 88, c.containerWidth, c.containerHeight};  // x, y unused
    Rect out{-1, -1, -1, -1};
    Window_LayoutRect(&out, &c.layout, &container);
    EXPECT_EQ(c.x, out.x);
    EXPECT_EQ(c.y, out.y);
    EXPECT_EQ(c.width, out.width);
    EXPECT_EQ(c.height, out.height);
  }
}

TEST(WindowLayoutRect, MakeAndClampSize) {
  WindowLayout layout;
  layout.marginLeft = 9;
  layout.minWidth = 3;
  EXPECT_EQ(&layout, WindowLayout_Make(&layout, 1, 2, 3, 4, 0x33));
  EXPECT_EQ(1, layout.x);
  EXPECT_EQ(2, layout.y);
  EXPECT_EQ(3, layout.width);
  EXPECT_EQ(4, layout.height);
  EXPECT_EQ(0x33u, layout.flags);
  EXPECT_EQ(0, layout.marginLeft);
  EXPECT_EQ(0, layout.minWidth);
  EXPECT_EQ(INT_MAX, layout.maxWidth);
  EXPECT_EQ(INT_MAX, layout.maxHeight);

  layout.minWidth = 20;
  layout.maxHeight = 30;
  Rect out;
  WindowLayout_ClampSize(&out, &layout, 7, 8, 10, 50);
  EXPECT_EQ(7, out.x);
  EXPECT_EQ(8, out.y);
  EXPECT_EQ(20, out.width);
  EXPECT_EQ(30, out.height);
}

// Messages of Window_ApplyRect: a move sends MSG_MOVE, a size change
// MSG_SIZE only (even when the position changed too), an equal rectangle
// nothing; children follow their layouts in the new client area.
TEST_F(WindowGeometryTest, ApplyRectMessagesAndChildren) {
  WINDOW* top = Make("top", nullptr, 0, WindowLayout_Of(0, 0, 400, 300));
  WINDOW* panel = Make("panel", top, 0, WindowLayout_Of(10, 10, 200, 100));
  WINDOW* fill = Make("fill", panel, 0, WindowLayout_Of(5, 5, 5, 5, LAYOUT_STRETCH));
  EXPECT_EQ(190, Window_GetWidth(fill));
  ClearEvents();
  Rect same{10, 10, 200, 100};
  EXPECT_EQ(0, Window_ApplyRect(panel, &same));
  EXPECT_TRUE(Events().empty());

  Rect moved{20, 30, 200, 100};
  EXPECT_EQ(1, Window_ApplyRect(panel, &moved));
  EXPECT_EQ((std::vector<std::string>{"panel:MSG_MOVE"}), EventList());
  EXPECT_EQ(reinterpret_cast<intptr_t>(&panel->rect), Events()[0].a);

  ClearEvents();
  Rect resized{0, 0, 300, 120};
  EXPECT_EQ(1, Window_ApplyRect(panel, &resized));
  EXPECT_EQ((std::vector<std::string>{"panel:MSG_SIZE", "fill:MSG_SIZE"}), EventList());
  EXPECT_EQ(290, Window_GetWidth(fill));
  EXPECT_EQ(110, Window_GetHeight(fill));

  // A MSG_SIZE handler that destroys the window: reported as -1.
  SetBehaviour(panel, [](WINDOW* w, uint32_t m, intptr_t, intptr_t, intptr_t) -> intptr_t {
    if (m == MSG_SIZE) Window_Destroy(w);
    return 0;
  });
  Rect again{0, 0, 310, 120};
  EXPECT_EQ(-1, Window_ApplyRect(panel, &again));
  EXPECT_FALSE(Window_IsValid(panel));
  EXPECT_FALSE(Window_IsValid(fill));
}

TEST_F(WindowGeometryTest, MoveResizeCenterAndNativeWindows) {
  WINDOW* top = Make("top", nullptr, 0, WindowLayout_Of(100, 50, 401, 301));
  WINDOW* child = Make("child", top, 42, WindowLayout_Of(10, 10, 50, 20, LAYOUT_RIGHT));
  WindowLayout& layout = child->layout;
  layout.minWidth = 30;
  layout.maxWidth = 80;
  ClearEvents();

  // Moving to the current position sends nothing.
  EXPECT_EQ(0, Window_Move(child, child->rect.x, child->rect.y, 0));
  EXPECT_TRUE(Events().empty());

  // A moved window loses its anchoring; the parent hears of it unless quiet.
  EXPECT_EQ(1, Window_Move(child, 5, 6, 0));
  EXPECT_EQ(0u, layout.flags);
  EXPECT_EQ(5, layout.x);
  EXPECT_EQ(6, layout.y);
  EXPECT_EQ(30, layout.minWidth);  // bounds stay
  EXPECT_EQ((std::vector<std::string>{"child:MSG_MOVE", "top:MSG_CONTENT_MOVED"}), EventList());
  EXPECT_EQ(42, Events()[1].a);
  EXPECT_EQ(105, Window_GetOriginX(child));
  ClearEvents();
  EXPECT_EQ(1, Window_Move(child, 7, 6, 1));
  EXPECT_EQ((std::vector<std::string>{"child:MSG_MOVE"}), EventList());

  // Resizing clamps into the layout's bounds.
  struct {
    int32_t asked, expected;
  } sizes[] = {{10, 30}, {200, 80}, {55, 55}};
  for (auto& s : sizes) {
    Window_Resize(child, s.asked, 20, 1);
    EXPECT_EQ(s.expected, Window_GetWidth(child)) << s.asked;
  }

  // Centring halves toward zero.
  EXPECT_EQ(1, Window_Center(child));
  EXPECT_EQ((401 - 55) / 2, Window_GetX(child));
  EXPECT_EQ((301 - 20) / 2, Window_GetY(child));

  // A top-level window takes its native window along.
  EXPECT_EQ(1, Window_Move(top, 300, 200, 0));
  EXPECT_EQ(1, Window_Resize(top, 500, 400, 0));
  OsHeadlessWindow native;
  ASSERT_EQ(1, OsHeadless_GetWindow(top->nativeWindow, &native));
  EXPECT_EQ(300, native.x);
  EXPECT_EQ(200, native.y);
  EXPECT_EQ(500, native.width);
  EXPECT_EQ(400, native.height);
  EXPECT_EQ(300, Window_GetOriginX(top));
  EXPECT_EQ(300 + Window_GetX(child), Window_GetOriginX(child));

  // Handlers that destroy the window end the operation quietly.
  SetBehaviour(child, [](WINDOW* w, uint32_t m, intptr_t, intptr_t, intptr_t) -> intptr_t {
    if (m == MSG_MOVE || m == MSG_SIZE) Window_Destroy(w);
    return 0;
  });
  EXPECT_EQ(-1, Window_Move(child, 1, 1, 0));
  EXPECT_EQ(0, Window_Move(child, 2, 2, 0));  // stale
}

// A top-level window moved while the user drags it with the mouse: the
// system's own move loop takes over when it can.
TEST_F(WindowGeometryTest, MoveDuringAMouseDragGoesToTheSystem) {
  WINDOW* top = Make("top", nullptr, 0, WindowLayout_Of(100, 100, 400, 300));
  WINDOW* bar = Make("bar", top, 0, WindowLayout_Of(0, 0, 400, 20));
  SetBehaviour(bar, [](WINDOW* w, uint32_t m, intptr_t p, intptr_t, intptr_t) -> intptr_t {
    if (m == MSG_LBUTTONDOWN) Pointer_Capture(reinterpret_cast<PointerRecord*>(p), w);
    return 0;
  });
  Window_DispatchInput(MSG_LBUTTONDOWN, 150, 105);
  ASSERT_EQ(1, Pointer_IsCaptured(Pointer_GetMouse()));
  OsHeadless_SetDragAnswer(1);
  EXPECT_EQ(0, Window_Move(top, 160, 110, 0));
  OsHeadlessWindow native;
  ASSERT_EQ(1, OsHeadless_GetWindow(top->nativeWindow, &native));
  EXPECT_EQ(1, native.drags);
  EXPECT_EQ(100, Window_GetX(top));  // the new place comes back as an event
  // Without a system move loop the window moves itself.
  OsHeadless_SetDragAnswer(0);
  EXPECT_EQ(1, Window_Move(top, 160, 110, 0));
  ASSERT_EQ(1, OsHeadless_GetWindow(top->nativeWindow, &native));
  EXPECT_EQ(2, native.drags);
  EXPECT_EQ(160, native.x);
  // Not while the button is up, and never for child windows.
  Window_DispatchInput(MSG_LBUTTONUP, 170, 115);
  EXPECT_EQ(1, Window_Move(top, 200, 110, 0));
  Window_DispatchInput(MSG_LBUTTONDOWN, 210, 115);
  EXPECT_EQ(1, Window_Move(bar, 0, 1, 0));
  ASSERT_EQ(1, OsHeadless_GetWindow(top->nativeWindow, &native));
  EXPECT_EQ(2, native.drags);
}

// An anchored or percentage layout keeps its values through Window_Resize,
// so the parent's next relayout restores the layout's size.
TEST_F(WindowGeometryTest, ResizeKeepsAnchoredLayouts) {
  WINDOW* top = Make("top", nullptr, 0, WindowLayout_Of(0, 0, 400, 300));
  WINDOW* plain = Make("plain", top, 0, WindowLayout_Of(10, 10, 50, 20));
  WINDOW* anchored = Make("anchored", top, 0, WindowLayout_Of(10, 10, 50, 20, LAYOUT_RIGHT));
  Window_Resize(plain, 70, 30, 1);
  Window_Resize(anchored, 70, 30, 1);
  EXPECT_EQ(70, plain->layout.width);
  EXPECT_EQ(50, anchored->layout.width);
  Window_Resize(top, 500, 300, 1);
  EXPECT_EQ(70, Window_GetWidth(plain));
  EXPECT_EQ(50, Window_GetWidth(anchored));
  EXPECT_EQ(500 - 50 - 10, Window_GetX(anchored));
}

TEST_F(WindowGeometryTest, SetLayoutAndSetRect) {
  WINDOW* top = Make("top", nullptr, 0, WindowLayout_Of(0, 0, 400, 300));
  WINDOW* child = Make("child", top, 0, WindowLayout_Of(0, 0, 10, 10));
  child->layout.minWidth = 100;
  ClearEvents();
  EXPECT_EQ(1, Window_SetRect(child, 10, 20, 30, 40, LAYOUT_RIGHT));
  EXPECT_EQ(100, child->layout.minWidth);  // bounds stay
  EXPECT_EQ(400 - 30 - 10, Window_GetX(child));  // anchored with the asked width
  EXPECT_EQ(100, Window_GetWidth(child));
  EXPECT_EQ(Window_GetX(child), Window_GetOriginX(child));
  WindowLayout layout = WindowLayout_Of(0, 0, 50, 50, LAYOUT_HCENTER | LAYOUT_VCENTER);
  EXPECT_EQ(1, Window_SetLayout(child, &layout));
  EXPECT_EQ(0, child->layout.minWidth);
  EXPECT_EQ(175, Window_GetX(child));
  EXPECT_EQ(125, Window_GetY(child));
  // No message to the parent and no native window moved.
  EXPECT_TRUE(EventList(MSG_CONTENT_MOVED).empty());
}

TEST_F(WindowGeometryTest, BringToFront) {
  WINDOW* first = Make("first", nullptr, 0, WindowLayout_Of(0, 0, 100, 100));
  WINDOW* second = Make("second", nullptr, 0, WindowLayout_Of(0, 0, 100, 100));
  WINDOW* a = Make("a", first);
  WINDOW* b = Make("b", first);
  Window_BringToFront(a);
  EXPECT_EQ(a, first->last);
  EXPECT_EQ(b, first->first);
  OsHeadlessWindow before, after;
  ASSERT_EQ(1, OsHeadless_GetWindow(first->nativeWindow, &before));
  Window_BringToFront(first);
  ASSERT_EQ(1, OsHeadless_GetWindow(first->nativeWindow, &after));
  EXPECT_EQ(before.raised + 1, after.raised);
  EXPECT_EQ(first, Window_GetDesktop()->last);
  EXPECT_EQ(second, Window_GetDesktop()->first);
}

TEST_F(WindowGeometryTest, ClientRectAndClientLayout) {
  WINDOW* top = Make("top", nullptr, 0, WindowLayout_Of(100, 100, 400, 300));
  WINDOW* child = Make("child", top, 0, WindowLayout_Of(0, 0, 0, 0, LAYOUT_STRETCH));
  Window_SetClientRect(top, 10, 20, -5, 100);
  Rect client;
  Window_GetClientRect(top, &client);
  EXPECT_EQ(10, client.x);
  EXPECT_EQ(20, client.y);
  EXPECT_EQ(0, client.width);
  EXPECT_EQ(100, client.height);
  EXPECT_EQ(0u, top->clientLayout.flags);
  // The children move with the client area but are not laid out again.
  EXPECT_EQ(110, Window_GetOriginX(child));
  EXPECT_EQ(120, Window_GetOriginY(child));
  EXPECT_EQ(400, Window_GetWidth(child));

  Window_SetClientLayout(top, 5, 6, 5, 6, LAYOUT_STRETCH);
  Window_GetClientRect(top, &client);
  EXPECT_EQ(5, client.x);
  EXPECT_EQ(6, client.y);
  EXPECT_EQ(390, Window_GetClientWidth(top));
  EXPECT_EQ(288, Window_GetClientHeight(top));
  EXPECT_EQ(390, Window_GetWidth(child));
  EXPECT_EQ(288, Window_GetHeight(child));
  EXPECT_EQ(105, Window_GetOriginX(child));
  EXPECT_EQ(106, Window_GetOriginY(child));
  // Resizing the window keeps the client layout.
  Window_Resize(top, 500, 300, 1);
  EXPECT_EQ(490, Window_GetClientWidth(top));
  EXPECT_EQ(490, Window_GetWidth(child));
}

TEST_F(WindowGeometryTest, ChildrenBoundsAndEnclose) {
  WINDOW* top = Make("top", nullptr, 0, WindowLayout_Of(0, 0, 400, 300));
  Rect out{1, 2, 3, 4};
  Window_GetChildrenBounds(top, &out);
  EXPECT_EQ(0, out.x + out.y + out.width + out.height);
  Window_MeasureChildren(top, &out);
  EXPECT_EQ(INT_MAX, out.x);
  EXPECT_EQ(INT_MAX, out.y);
  EXPECT_EQ(0, out.width);
  EXPECT_EQ(0, out.height);
  Make("wide", top, 0, WindowLayout_Of(100, 20, 50, 10));
  Make("left", top, 0, WindowLayout_Of(0, 40, 10, 30));
  Window_GetChildrenBounds(top, &out);
  EXPECT_EQ(0, out.x);
  EXPECT_EQ(20, out.y);
  EXPECT_EQ(150, out.width);
  EXPECT_EQ(50, out.height);
  Rect measured;
  Window_MeasureChildren(top, &measured);
  EXPECT_EQ(150, measured.width);
  WINDOW* stale = Make("stale");
  Window_Destroy(stale);
  out = Rect{1, 2, 3, 4};
  Window_MeasureChildren(stale, &out);
  EXPECT_EQ(1, out.x);  // untouched
  Window_GetChildrenBounds(stale, &out);
  EXPECT_EQ(0, out.x);

  struct {
    WindowRectF in;
    Rect out;
  } cases[] = {
      {{1.5f, -1.5f, 2.2f, 3.0f}, {1, -2, 3, 3}},
      {{-0.0f, 0.999f, -1.5f, 0.0f}, {0, 0, -1, 0}},
      {{NAN, 1e20f, -1e20f, INFINITY}, {0, INT_MAX, INT_MIN, INT_MAX}},
  };
  for (auto& c : cases) {
    Rect r;
    Rect_Enclose(&r, &c.in);
    EXPECT_EQ(c.out.x, r.x);
    EXPECT_EQ(c.out.y, r.y);
    EXPECT_EQ(c.out.width, r.width);
    EXPECT_EQ(c.out.height, r.height);
  }
}

// A zoomed and scrolled panel: the child at (10, 10) appears at (20, 20)
// relative to the panel's client area, less the scroll offset (in zoomed
// pixels); conversions go back and forth without loss.
TEST_F(WindowGeometryTest, ZoomAndScrollRoundTrip) {
  WINDOW* top = Make("top", nullptr, 0, WindowLayout_Of(100, 50, 400, 300));
  WINDOW* panel = Make("panel", top, 0, WindowLayout_Of(20, 10, 300, 200));
  WINDOW* child = Make("child", panel, 0, WindowLayout_Of(10, 10, 50, 50));
  Window_SetContentSize(panel, 1000, 1000);
  Window_SetZoom(panel, 2.0f);
  Window_ScrollTo(panel, 30, 40);
  int32_t x = 0, y = 0;
  Window_ClientToScreen(child, 0, 0, &x, &y);
  EXPECT_EQ(120 + 20 - 30, x);
  EXPECT_EQ(60 + 20 - 40, y);
  EXPECT_FLOAT_EQ(2.0f, Window_GetScale(child));
  EXPECT_FLOAT_EQ(2.0f, Window_GetZoom(panel));
  EXPECT_FLOAT_EQ(1.0f, Window_GetScale(panel));
  Rect screen;
  Window_GetScreenRect(child, &screen);
  EXPECT_EQ(110, screen.x);
  EXPECT_EQ(40, screen.y);
  EXPECT_EQ(100, screen.width);
  EXPECT_EQ(100, screen.height);
  // The hit test follows the same mapping.
  EXPECT_EQ(child, Window_FromPoint(125, 65));
  EXPECT_EQ(panel, Window_FromPoint(215, 65));

  for (float zoom : {1.0f, 1.5f, 2.0f, 3.0f}) {
    Window_SetZoom(panel, zoom);
    for (int32_t scroll : {0, 7, 33}) {
      Window_ScrollTo(panel, scroll, scroll * 2);
      for (int32_t px : {-13, 0, 1, 2, 17, 49}) {
        int32_t sx, sy, lx, ly;
        Window_ClientToScreen(child, px, px + 3, &sx, &sy);
        Window_ScreenToClient(child, sx, sy, &lx, &ly);
        EXPECT_EQ(px, lx) << "zoom " << zoom << " scroll " << scroll;
        EXPECT_EQ(px + 3, ly) << "zoom " << zoom << " scroll " << scroll;
      }
    }
  }
  // Zoomed out, desktop points come back within one unit.
  Window_SetZoom(panel, 0.5f);
  for (int32_t dx : {130, 131, 140, 151}) {
    int32_t lx, ly, sx, sy;
    Window_ScreenToClient(child, dx, dx, &lx, &ly);
    Window_ClientToScreen(child, lx, ly, &sx, &sy);
    EXPECT_LE(std::abs(sx - dx), 1);
    EXPECT_LE(std::abs(sy - dx), 1);
  }
  // Zoom values that mean 1.0, and invalid windows.
  for (float zoom : {0.0f, -2.0f, NAN, INFINITY}) {
    Window_SetZoom(panel, zoom);
    EXPECT_FLOAT_EQ(1.0f, Window_GetZoom(panel));
    EXPECT_FLOAT_EQ(1.0f, Window_GetScale(child));
  }
  WINDOW* stale = Make("stale");
  Window_Destroy(stale);
  EXPECT_FLOAT_EQ(1.0f, Window_GetZoom(stale));
  Window_ScreenToClient(stale, 5, 6, &x, &y);
  EXPECT_EQ(5, x);
  EXPECT_EQ(6, y);
  Window_ClientToScreen(nullptr, 7, 8, &x, &y);
  EXPECT_EQ(7, x);
  EXPECT_EQ(8, y);
}

// Zooming moves the content under the mouse: its hover follows at once.
TEST_F(WindowGeometryTest, ZoomUpdatesTheMouseHover) {
  WINDOW* top = Make("top", nullptr, 0, WindowLayout_Of(0, 0, 400, 300));
  WINDOW* child = Make("child", top, 0, WindowLayout_Of(10, 10, 20, 20));
  PointerRecord* mouse = Pointer_GetMouse();
  Pointer_MoveTo(mouse, 45, 45);
  ASSERT_EQ(top, Pointer_GetWindow(mouse));
  Window_SetZoom(top, 2.0f);
  EXPECT_EQ(child, Pointer_GetWindow(mouse));
  EXPECT_EQ(child, Window_GetHover());
}

TEST_F(WindowGeometryTest, DesktopInLogicalUnitsAndMonitors) {
  Rect desktop;
  Window_GetDesktopRect(&desktop);
  EXPECT_EQ(4096, desktop.width);
  EXPECT_EQ(1536, desktop.height);
  EXPECT_EQ(4096, Window_GetDesktop()->rect.width);

  DISPLAYINFO monitors[2] = {};
  monitors[0].rect = Rect{0, 0, 1920, 1080};
  monitors[0].workRect = Rect{0, 0, 1920, 1040};
  monitors[0].scale = 1.0f;
  monitors[0].primary = 1;
  monitors[1].rect = Rect{1920, 0, 2560, 1440};
  monitors[1].workRect = Rect{1920, 40, 2560, 1400};
  monitors[1].scale = 1.0f;
  Display_SetTestMonitors(monitors, 2);
  Display_Refresh();
  Display_SetScale(2.0f);
  // The display layer's bounds are physical pixels; windows live in logical units.
  Window_DispatchInput(MSG_OSWINDOW_MESSAGE, 0, 0);
  Window_GetDesktopRect(&desktop);
  EXPECT_EQ(0, desktop.x);
  EXPECT_EQ(2240, desktop.width);
  EXPECT_EQ(720, desktop.height);
  EXPECT_EQ(2240, Window_GetDesktop()->rect.width);
  EXPECT_EQ(2240, Window_GetDesktop()->clientRect.width);

  WINDOW* left = Make("left", nullptr, 0, WindowLayout_Of(100, 100, 200, 100));
  WINDOW* right = Make("right", nullptr, 0, WindowLayout_Of(1200, 100, 200, 100));
  WINDOW* inner = Make("inner", right, 0, WindowLayout_Of(0, 0, 10, 10));
  Rect r;
  Window_GetMonitorRect(&r, left);
  EXPECT_EQ(0, r.x);
  EXPECT_EQ(960, r.width);
  Window_GetMonitorRect(&r, inner);
  EXPECT_EQ(960, r.x);
  EXPECT_EQ(1280, r.width);
  EXPECT_EQ(720, r.height);
  Window_GetWorkArea(&r, inner);
  EXPECT_EQ(20, r.y);
  EXPECT_EQ(700, r.height);
  r = Rect{1, 1, 1, 1};
  Window_GetMonitorRect(&r, Window_GetDesktop());  // no native window
  EXPECT_EQ(0, r.x + r.y + r.width + r.height);
}

// Scrolling: clamps, messages, scroll-bar flags.
TEST_F(WindowGeometryTest, ScrollingCases) {
  WINDOW* top = Make("top", nullptr, 0, WindowLayout_Of(0, 0, 400, 300));
  WINDOW* view = Make("view", top, 0, WindowLayout_Of(0, 0, 200, 100));
  Window_SetScrollBarSize(view, 10);
  EXPECT_EQ(10, Window_GetScrollBarSize(view));

  Window_SetContentSize(view, 0, 0);
  int32_t x, y, cw, ch;
  Window_GetScrollInfo(view, &x, &y, &cw, &ch);
  EXPECT_EQ(1, cw);
  EXPECT_EQ(1, ch);
  EXPECT_EQ(0u, view->flags & (WF_HSCROLL | WF_VSCROLL));

  Window_SetContentSize(view, 500, 100);
  EXPECT_TRUE(view->flags & WF_HSCROLL);
  EXPECT_FALSE(view->flags & WF_VSCROLL);
  EXPECT_EQ(200, Window_GetVisibleWidth(view));
  EXPECT_EQ(90, Window_GetVisibleHeight(view));

  ClearEvents();
  Window_ScrollTo(view, 1000, -5);
  Window_GetScrollPos(view, &x, &y);
  EXPECT_EQ(499, x);  // content minus one, not minus the visible extent
  EXPECT_EQ(0, y);
  EXPECT_EQ((std::vector<std::string>{"view:MSG_HSCROLL_SET", "view:MSG_VSCROLL_SET"}), EventList());
  EXPECT_EQ(499, Events()[0].a);
  ClearEvents();
  Window_ScrollTo(view, 499, 0);  // unchanged
  EXPECT_TRUE(Events().empty());

  Window_SetScrollX(view, 1000);
  EXPECT_EQ(300, view->scrollX);  // content 500 less visible 200
  Window_SetScrollX(view, -7);
  EXPECT_EQ(0, view->scrollX);
  // The content's height fits the window but not the part the horizontal
  // bar leaves visible.
  Window_SetScrollY(view, 50);
  EXPECT_EQ(10, view->scrollY);
  EXPECT_TRUE(view->flags & WF_VSCROLL);

  // A forced vertical bar takes width from the horizontal decision.
  WINDOW* forced = Make("forced", top, 0, WindowLayout_Of(0, 0, 200, 100));
  Window_SetScrollBarSize(forced, 10);
  Window_SetContentSize(forced, 195, 50);
  EXPECT_FALSE(forced->flags & WF_HSCROLL);
  forced->flags |= WF_VSCROLL_ALWAYS;
  EXPECT_EQ(1, Window_UpdateScrollBars(forced));
  EXPECT_TRUE(forced->flags & WF_HSCROLL);
  EXPECT_TRUE(forced->flags & WF_VSCROLL);
  EXPECT_EQ(0, Window_UpdateScrollBars(forced));

  Window_SetScrollDrag(view, 3, 17);
  Window_SetScrollDrag(view, 2, -1);
  EXPECT_EQ(2, Window_GetScrollDragPart(view));
  EXPECT_EQ(17, Window_GetScrollDragOffset(view));
}

// The scroll fields at the integer edges: the bar size and the drag offset
// keep their field's range, and visible extents and offsets saturate at the
// 32-bit ends instead of wrapping.
TEST_F(WindowGeometryTest, ScrollingSaturatesAtTheIntegerEdges) {
  WINDOW* top = Make("top", nullptr, 0, WindowLayout_Of(0, 0, 400, 300));
  WINDOW* view = Make("view", top, 0, WindowLayout_Of(0, 0, 200, 100));
  struct Case {
    int32_t given;
    int32_t barSize;
    int32_t dragOffset;  // after the last non-negative offset
  } cases[] = {
      {0, 0, 0},          {255, 255, 255},         {256, 255, 256},
      {65535, 255, 65535}, {65536, 255, 65535},    {INT32_MAX, 255, 65535},
      {-1, 0, 65535},     {INT32_MIN, 0, 65535},
  };
  for (const Case& c : cases) {
    Window_SetScrollBarSize(view, c.given);
    Window_SetScrollDrag(view, 1, c.given);
    EXPECT_EQ(c.barSize, Window_GetScrollBarSize(view)) << c.given;
    EXPECT_EQ(c.dragOffset, Window_GetScrollDragOffset(view)) << c.given;
  }

  Window_SetScrollBarSize(view, 10);
  Window_SetContentSize(view, INT32_MAX, INT32_MAX);
  Window_ScrollTo(view, INT32_MAX, INT32_MAX);
  EXPECT_EQ(INT32_MAX - 1, view->scrollX);
  EXPECT_EQ(INT32_MAX - 1, view->scrollY);
  Window_SetScrollX(view, INT32_MAX);
  EXPECT_EQ(INT32_MAX - Window_GetVisibleWidth(view), view->scrollX);
  // A width at the bottom of the range less the bar's stays there.
  view->rect.width = INT32_MIN + 3;
  view->rect.height = INT32_MIN;
  EXPECT_EQ(INT32_MIN, Window_GetVisibleWidth(view));
  EXPECT_EQ(INT32_MIN, Window_GetVisibleHeight(view));
  view->rect.width = 200;
  view->rect.height = 100;
}

// A smaller content pulls the offset back: the children's origins follow
// and the scroll bars hear the new offset.
TEST_F(WindowGeometryTest, ShrinkingContentMovesTheChildren) {
  WINDOW* top = Make("top", nullptr, 0, WindowLayout_Of(0, 0, 400, 300));
  WINDOW* view = Make("view", top, 0, WindowLayout_Of(0, 0, 200, 100));
  WINDOW* item = Make("item", view, 0, WindowLayout_Of(50, 0, 10, 10));
  Window_SetContentSize(view, 1000, 100);
  Window_SetScrollX(view, 700);
  EXPECT_EQ(50 - 700, Window_GetOriginX(item));
  ClearEvents();
  Window_SetContentSize(view, 600, 100);
  EXPECT_EQ(400, view->scrollX);
  EXPECT_EQ(50 - 400, Window_GetOriginX(item));
  std::vector<std::string> set = EventList(MSG_HSCROLL_SET);
  ASSERT_EQ(1u, set.size());
  EXPECT_EQ(400, Events()[0].a);
  // Content that fits drops the bar and the offset.
  Window_SetContentSize(view, 100, 100);
  EXPECT_EQ(0, view->scrollX);
  EXPECT_FALSE(view->flags & WF_HSCROLL);
  EXPECT_EQ(50, Window_GetOriginX(item));
  // A handler that destroys the window ends the operation quietly.
  SetBehaviour(view, [](WINDOW* w, uint32_t m, intptr_t, intptr_t, intptr_t) -> intptr_t {
    if (m == MSG_HSCROLL_SET) Window_Destroy(w);
    return 0;
  });
  Window_SetContentSize(view, 1000, 1000);
  EXPECT_FALSE(Window_IsValid(view));
  Window_ScrollTo(view, 5, 5);
}

}  // namespace
