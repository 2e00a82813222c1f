// RGBCOLOR: the HSV conversions, picking in the five modes through real
// mouse input, Escape during a colour drag, the palette of recent colours,
// the swatch and its pop-up (placement, reports with the swatch's id, the
// palette drop, its destruction), the mode menu, dragging the colour out,
// narrow pickers, and pixels of the hue field.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "controls/controls_helper.h"
#include "controls/controls_testing.h"
#include "controls/menu.h"
#include "controls/rgbcolor.h"
#include "graphics/bitmap.h"
#include "platform/keys.h"

using namespace ctltest;

namespace {

class RGBColorTest : public ControlTest {
 protected:
  void SetUp() override {
    ControlTest::SetUp();
    RGBColor_SetRecentColours(nullptr, 0);
    Parent(300, 200);
    // Program-wide default mode back to the 2D field.
    WINDOW* reset = Make("RGBCOLOR", "", 0, 0, 10, 10, 1);
    Window_SendMessage(reset, MSG_COMMAND, RGBCOLOR_CMD_FIELD, 0, 0);
    Window_Destroy(reset);
  }
  // A picker at the desktop's (0, 0) (window and desktop coordinates agree).
  WINDOW* Picker(int32_t mode, ColourWord colour, int32_t width = 200, uint32_t style = 0) {
    WINDOW* p = Make("RGBCOLOR", "", 0, 0, width, 80, 7);
    RGBColor_SetFlags(p, style);
    if (mode == RGBCOLOR_MODE_FIELD) {
      Window_SendMessage(p, MSG_COMMAND, RGBCOLOR_CMD_FIELD, 0, 0);
    } else {
      RGBColor_SetMode(p, mode);
    }
    RGBColor_SetColour(p, colour);
    return p;
  }
  void Click(int32_t x, int32_t y) {
    Window_DispatchInput(MSG_LBUTTONDOWN, x, y);
    Window_DispatchInput(MSG_LBUTTONUP, x, y);
  }
  std::vector<uint32_t> Messages() {
    std::vector<uint32_t> out;
    for (const Note& n : Notes()) out.push_back(n.message);
    return out;
  }
};

TEST_F(RGBColorTest, HsvConversions) {
  struct Case {
    float hue, s, v;
    ColourWord want;
  };
  const Case cases[] = {
      {0, 1, 1, 0x7F0000},   {120, 1, 1, 0x007F00}, {240, 1, 1, 0x00007F}, {360, 1, 1, 0x7F0000},
      {720, 1, 1, 0x7F0000}, {60, 1, 1, 0x7F7F00},  {300, 1, 1, 0x7F007F}, {0, 0, 1, 0x7F7F7F},
      {0, 1, 0, 0x000000},   {-30, 1, 1, 0x000000}, {30, 1, 1, 0x7F3F00},  {0, 2, 5, 0x7F0000},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.hue);
    EXPECT_EQ(k.want, Colour_FromHSV(k.hue, k.s, k.v));
  }
  EXPECT_EQ(Colour_FromHSV(0, 1, 1), Colour_FromHSV(360, 1, 1)) << "hue 360 is hue 0";
  struct Back {
    ColourWord colour;
    int32_t hue;
    float s, v;
  };
  const Back backs[] = {{0x7F0000, 0, 1, 1},   {0x007F00, 120, 1, 1}, {0x00007F, 240, 1, 1},
                        {0x7F007F, 300, 1, 1}, {0x7F7F7F, 0, 0, 1},   {0x000000, 0, 0, 0},
                        {0xFF0000, 0, 1, 1}};
  for (const Back& k : backs) {
    SCOPED_TRACE(k.colour);
    int32_t hue = -1;
    float s = -1, v = -1;
    Colour_ToHSV(k.colour, &hue, &s, &v);
    EXPECT_EQ(k.hue, hue);
    EXPECT_FLOAT_EQ(k.s, s);
    EXPECT_FLOAT_EQ(k.v, v);
  }
}

TEST_F(RGBColorTest, PickingInEveryMode) {
  struct Case {
    const char* name;
    int32_t mode;
    ColourWord start;
    int32_t x, y;
    ColourWord want;
  };
  // Width 200: x' = x - 1 over 0..197.
  const Case cases[] = {
      {"RGB red to 0 gives 0x010101, never 0", 0, 0x400000, 1, 5, 0x010101},
      {"RGB red full", 0, 0x400000, 198, 5, 0x7F0000},
      {"RGB green half", 0, 0x400000, 100, 25, 0x404000},
      {"RGB blue past the travel clamps", 0, 0x000000, 199, 45, 0x00007F},
      {"HSV hue a third", 1, 0x7F0000, 67, 5, 0x007F00},
      {"HSV saturation 0", 1, 0x7F0000, 1, 25, 0x7F7F7F},
      {"HSV value 0", 1, 0x7F0000, 1, 45, 0x010101},
      {"hue at the end is hue 0", 2, 0x00007F, 198, 5, 0x7F0000},
      {"grey full", 3, 0x000000, 198, 5, 0x7F7F7F},
      {"grey 0", 3, 0x7F7F7F, 1, 5, 0x010101},
      {"field top is white", 4, 0x7F0000, 1, 1, 0x7F7F7F},
      {"field bottom is black", 4, 0x7F0000, 1, 48, 0x010101},
      {"field middle is the full colour", 4, 0x7F7F7F, 1, 24, 0x7F0202},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    WINDOW* p = Picker(k.mode, k.start);
    ClearNotes();
    Window_DispatchInput(MSG_LBUTTONDOWN, k.x, k.y);
    EXPECT_EQ(k.want, RGBColor_GetColour(p));
    ASSERT_EQ((std::vector<uint32_t>{MSG_POS_CHANGED}), Messages()) << "the press reports";
    EXPECT_EQ(7, Notes()[0].a);
    EXPECT_EQ(intptr_t(k.want), Notes()[0].b);
    Window_DispatchInput(MSG_LBUTTONUP, k.x, k.y);
    EXPECT_EQ((std::vector<uint32_t>{MSG_POS_CHANGED, MSG_POS_CHANGED, MSG_CHANGE_END}), Messages());
    EXPECT_FALSE(Pointer_IsCaptured(Pointer_GetMouse()));
    Window_Destroy(p);
  }
  // A press that changes nothing reports nothing.
  WINDOW* p = Picker(0, 0x7F0000);
  ClearNotes();
  Window_DispatchInput(MSG_LBUTTONDOWN, 198, 5);
  EXPECT_TRUE(NotesOf(MSG_POS_CHANGED).empty());
  EXPECT_EQ(0x7F0000u, RGBColor_GetColour(p));
  Window_DispatchInput(MSG_LBUTTONUP, 198, 5);
}

TEST_F(RGBColorTest, EscapeDuringAColourDragRestoresAndCancels) {
  WINDOW* p = Picker(0, 0x102030);
  ClearNotes();
  Window_DispatchInput(MSG_LBUTTONDOWN, 100, 5);
  Window_DispatchInput(MSG_MOUSEMOVE, 150, 5);
  ASSERT_NE(0x102030u, RGBColor_GetColour(p));
  EXPECT_EQ(p, Window_GetFocus()) << "the press takes the focus";
  Window_DispatchInput(MSG_KEYDOWN, KEY_ESCAPE, 0);
  EXPECT_EQ(0x102030u, RGBColor_GetColour(p));
  std::vector<Note> notes = Notes();
  ASSERT_GE(notes.size(), 2u);
  EXPECT_EQ(MSG_POS_CHANGED, notes[notes.size() - 2].message);
  EXPECT_EQ(0x102030, notes[notes.size() - 2].b) << "the colour from before the drag";
  EXPECT_EQ(MSG_CHANGE_CANCEL, notes.back().message);
  EXPECT_EQ(7, notes.back().a);
  EXPECT_FALSE(Pointer_IsCaptured(Pointer_GetMouse()));
  const size_t count = Notes().size();
  Window_DispatchInput(MSG_MOUSEMOVE, 60, 5);
  Window_DispatchInput(MSG_LBUTTONUP, 60, 5);
  EXPECT_EQ(count, Notes().size()) << "the drag is over: the release reports nothing";
  EXPECT_EQ(0x102030u, RGBColor_GetColour(p));
  // Without a capture Escape only gives the focus away.
  Window_DispatchInput(MSG_KEYDOWN, KEY_ESCAPE, 0);
  EXPECT_EQ(nullptr, Window_GetFocus());
  EXPECT_EQ(count, Notes().size());
}

TEST_F(RGBColorTest, PaletteTapsAndRecentColours) {
  const ColourWord recent[] = {0x7F0000, 0x007F00};
  RGBColor_SetRecentColours(recent, 2);
  WINDOW* p = Picker(0, 0x000010, 265, RGBCOLOR_STYLE_PALETTE);
  ClearNotes();
  // Cells from x 201, y 1; cell 1 is the second column.
  Click(201 + 16 + 5, 5);
  EXPECT_EQ(0x007F00u, RGBColor_GetColour(p));
  ASSERT_EQ(1u, NotesOf(MSG_POS_CHANGED).size());
  EXPECT_EQ(0x007F00, NotesOf(MSG_POS_CHANGED)[0].b);
  ClearNotes();
  Click(201 + 5, 16 + 5);  // cell 4: beyond the count
  EXPECT_EQ(0x007F00u, RGBColor_GetColour(p));
  EXPECT_TRUE(Notes().empty()) << "an empty cell does nothing";

  struct Count {
    int32_t n, want;
  };
  ColourWord many[20] = {};
  for (const Count& k : {Count{20, 16}, Count{-5, 0}, Count{3, 3}, Count{0, 0}}) {
    RGBColor_SetRecentColours(many, k.n);
    ColourWord out[20];
    EXPECT_EQ(k.want, RGBColor_GetRecentColours(out, 20)) << k.n;
  }
  RGBColor_SetRecentColours(many, 3);
  ColourWord out[20];
  EXPECT_EQ(2, RGBColor_GetRecentColours(out, 2));
  EXPECT_EQ(0, RGBColor_GetRecentColours(out, -1));
  EXPECT_EQ(0, RGBColor_GetRecentColours(nullptr, 5));
}

TEST_F(RGBColorTest, SwatchPopupReportsForTheSwatch) {
  WINDOW* swatch = Make("RGBCOLOR", "", 10, 10, 20, 20, 9);
  RGBColor_SetFlags(swatch, RGBCOLOR_STYLE_SWATCH | RGBCOLOR_STYLE_PALETTE);
  RGBColor_SetMode(swatch, 0);
  RGBColor_SetColour(swatch, 0x7F0000);
  Click(15, 15);
  WINDOW* popup = RGBColor_GetPopup(swatch);
  ASSERT_NE(nullptr, popup);
  EXPECT_EQ(parent_, Window_GetParent(popup));
  EXPECT_EQ(10, Window_GetX(popup));
  EXPECT_EQ(30, Window_GetY(popup)) << "just below the swatch";
  EXPECT_EQ(RGBCOLOR_POPUP_WIDTH, Window_GetWidth(popup));
  EXPECT_EQ(RGBCOLOR_POPUP_HEIGHT, Window_GetHeight(popup));
  EXPECT_EQ(RGBCOLOR_STYLE_PALETTE, static_cast<RGBCOLORWINDOW*>(popup)->style);
  EXPECT_EQ(0x7F0000u, RGBColor_GetColour(popup));
  EXPECT_TRUE(Pointer_IsCaptured(Pointer_GetMouse()));

  ClearNotes();
  Window_DispatchInput(MSG_LBUTTONDOWN, 11, 35);  // the pop-up's red bar at x 1
  Window_DispatchInput(MSG_LBUTTONUP, 11, 35);
  EXPECT_EQ(0x010101u, RGBColor_GetColour(swatch)) << "the swatch follows";
  EXPECT_EQ((std::vector<uint32_t>{MSG_POS_CHANGED, MSG_POS_CHANGED}), Messages()) << "the end is owed";
  for (const Note& n : Notes()) {
    EXPECT_EQ(parent_, n.parent);
    EXPECT_EQ(9, n.a) << "with the swatch's id";
  }
  ClearNotes();
  Window_DispatchInput(MSG_LBUTTONDOWN, 280, 190);  // outside the pop-up
  EXPECT_EQ(nullptr, RGBColor_GetPopup(swatch));
  EXPECT_FALSE(Window_IsValid(popup));
  ASSERT_EQ((std::vector<uint32_t>{MSG_CHANGE_END}), Messages());
  EXPECT_EQ(9, Notes()[0].a);
  Window_DispatchInput(MSG_LBUTTONUP, 280, 190);

  // Return in a pop-up ends the change for the swatch.
  Click(15, 15);
  ASSERT_NE(nullptr, RGBColor_GetPopup(swatch));
  ClearNotes();
  Window_SetFocus(RGBColor_GetPopup(swatch), 0);
  Window_DispatchInput(MSG_KEYDOWN, KEY_RETURN, 0);
  ASSERT_EQ((std::vector<uint32_t>{MSG_CHANGE_END}), Messages());
  EXPECT_EQ(9, Notes()[0].a);
  ClearNotes();
  Window_DispatchInput(MSG_LBUTTONDOWN, 280, 190);  // closes it: nothing more owed
  Window_DispatchInput(MSG_LBUTTONUP, 280, 190);
  EXPECT_TRUE(Notes().empty());
  EXPECT_EQ(nullptr, RGBColor_GetPopup(swatch));
  Click(15, 15);
  ASSERT_NE(nullptr, RGBColor_GetPopup(swatch));
  // Escape in the pop-up restores the swatch's colour from the opening
  // and closes it.
  ColourWord before = RGBColor_GetColour(swatch);
  Window_DispatchInput(MSG_LBUTTONDOWN, 100, 35);
  ASSERT_NE(before, RGBColor_GetColour(swatch));
  ClearNotes();
  Window_DispatchInput(MSG_KEYDOWN, KEY_ESCAPE, 0);
  EXPECT_EQ(before, RGBColor_GetColour(swatch));
  EXPECT_EQ(nullptr, RGBColor_GetPopup(swatch));
  EXPECT_EQ((std::vector<uint32_t>{MSG_POS_CHANGED, MSG_CHANGE_CANCEL}), Messages());
  Window_DispatchInput(MSG_LBUTTONUP, 100, 35);
}

TEST_F(RGBColorTest, PopupShiftedInsideItsTopLevelWindow) {
  struct Case {
    int32_t x, y, wantX, wantY;
  };
  for (const Case& k : {Case{280, 20, 300 - 196, 35}, Case{20, 175, 20, 200 - 80}, Case{285, 185, 104, 120}}) {
    SCOPED_TRACE(k.x);
    WINDOW* swatch = Make("RGBCOLOR", "", k.x, k.y, 15, 15, 9);
    RGBColor_SetFlags(swatch, RGBCOLOR_STYLE_SWATCH);
    Click(k.x + 5, k.y + 5);
    WINDOW* popup = RGBColor_GetPopup(swatch);
    ASSERT_NE(nullptr, popup);
    EXPECT_EQ(k.wantX, Window_GetX(popup));
    EXPECT_EQ(k.wantY, Window_GetY(popup));
    Window_Destroy(swatch);
    EXPECT_FALSE(Window_IsValid(popup)) << "the swatch takes its pop-up along";
    Pointer_ReleaseCapture(Pointer_GetMouse());
  }
}

TEST_F(RGBColorTest, PopupDropsTheColourOnThePalette) {
  WINDOW* swatch = Make("RGBCOLOR", "", 10, 10, 20, 20, 9);
  RGBColor_SetFlags(swatch, RGBCOLOR_STYLE_SWATCH | RGBCOLOR_STYLE_PALETTE);
  RGBColor_SetMode(swatch, 0);
  RGBColor_SetColour(swatch, 0x112233);
  Click(15, 15);
  WINDOW* popup = RGBColor_GetPopup(swatch);
  ASSERT_NE(nullptr, popup);
  // The preview strip of the pop-up (y 61 in it), dragged to palette cell 5,
  // beyond the count: appended as the first recent colour.
  Window_DispatchInput(MSG_LBUTTONDOWN, 40, 30 + 65);
  Window_DispatchInput(MSG_MOUSEMOVE, 10 + 196 - 64 + 16 + 5, 30 + 16 + 5);
  EXPECT_TRUE(static_cast<RGBCOLORWINDOW*>(popup)->previewShown) << "a small swatch follows the pointer";
  Window_DispatchInput(MSG_LBUTTONUP, 10 + 196 - 64 + 16 + 5, 30 + 16 + 5);
  ColourWord out[16];
  ASSERT_EQ(1, RGBColor_GetRecentColours(out, 16));
  EXPECT_EQ(0x112233u, out[0]);
  EXPECT_TRUE(Window_IsValid(popup)) << "no drag out of a pop-up";
}

TEST_F(RGBColorTest, PopupGoneClearsTheSwatchHandle) {
  WINDOW* swatch = Make("RGBCOLOR", "", 10, 10, 20, 20, 9);
  RGBColor_SetFlags(swatch, RGBCOLOR_STYLE_SWATCH);
  Click(15, 15);
  WINDOW* popup = RGBColor_GetPopup(swatch);
  ASSERT_NE(nullptr, popup);
  Window_Destroy(popup);
  EXPECT_EQ(nullptr, static_cast<RGBCOLORWINDOW*>(swatch)->popup) << "the handle is cleared";
  // A window that may take the pop-up's place survives the swatch.
  WINDOW* other = Make("RGBCOLOR", "", 100, 100, 20, 20, 5);
  const uint64_t otherSerial = Window_GetSerial(other);
  Window_Destroy(swatch);
  EXPECT_TRUE(Window_IsAlive(other, otherSerial));
  Pointer_ReleaseCapture(Pointer_GetMouse());
  // The whole top-level window with swatch and open pop-up goes in one.
  swatch = Make("RGBCOLOR", "", 10, 10, 20, 20, 9);
  RGBColor_SetFlags(swatch, RGBCOLOR_STYLE_SWATCH);
  Click(15, 15);
  ASSERT_NE(nullptr, RGBColor_GetPopup(swatch));
  Window_Destroy(parent_);
}

TEST_F(RGBColorTest, ModeMenuAndDefaultMode) {
  WINDOW* p = Picker(0, 0x7F0000);
  Window_DispatchInput(MSG_MOUSEMOVE, 50, 30);
  Window_DispatchInput(MSG_RBUTTONDOWN, 50, 30);
  Window_DispatchInput(MSG_RBUTTONUP, 50, 30);
  WINDOW* menu = Window_GetFocus();
  ASSERT_TRUE(Window_IsOfClass(menu, MENU_TAG)) << "the mode menu opened";
  EXPECT_EQ(5u, static_cast<MENUWINDOW*>(menu)->items.size());
  Window_DispatchInput(MSG_KEYDOWN, KEY_DOWN, 0);
  Window_DispatchInput(MSG_KEYDOWN, KEY_DOWN, 0);
  Window_DispatchInput(MSG_KEYDOWN, KEY_RETURN, 0);
  RGBCOLORWINDOW* record = static_cast<RGBCOLORWINDOW*>(p);
  EXPECT_EQ(RGBCOLOR_MODE_HSV, record->mode);
  EXPECT_EQ(RGBCOLOR_MODE_HSV, RGBColor_GetDefaultMode());
  EXPECT_EQ(0, record->hue);
  EXPECT_FLOAT_EQ(1.0f, record->value) << "components follow the mode";
  EXPECT_EQ(0x7F0000u, RGBColor_GetColour(p));
  WINDOW* next = Make("RGBCOLOR", "", 0, 100, 100, 80, 8);
  EXPECT_EQ(RGBCOLOR_MODE_HSV, static_cast<RGBCOLORWINDOW*>(next)->mode) << "new pickers take the default";

  EXPECT_EQ(0, RGBColor_SetMode(p, 4)) << "the field only comes from the menu";
  EXPECT_EQ(0, RGBColor_SetMode(p, -1));
  EXPECT_EQ(RGBCOLOR_MODE_HSV, record->mode);
  EXPECT_EQ(nullptr, RGBColor_GetHueField(p));
  EXPECT_EQ(1, Window_SendMessage(p, MSG_COMMAND, RGBCOLOR_CMD_FIELD, 0, 0));
  ASSERT_NE(nullptr, RGBColor_GetHueField(p));
  EXPECT_EQ(198, RGBColor_GetHueField(p)->width);
  EXPECT_EQ(48, RGBColor_GetHueField(p)->height);
  EXPECT_EQ(0, Window_SendMessage(p, MSG_COMMAND, 12345, 0, 0));

  // Functions refuse other windows.
  EXPECT_EQ(0u, RGBColor_GetColour(parent_));
  EXPECT_EQ(0, RGBColor_SetColour(nullptr, 1));
  EXPECT_EQ(0, RGBColor_SetFlags(parent_, 1));
  EXPECT_EQ(0, RGBColor_SetMode(parent_, 1));
}

TEST_F(RGBColorTest, PreviewDragsTheColourOut) {
  WINDOW* p = Picker(0, 0x224466);
  static RGBColorDragData* dropped = nullptr;
  dropped = nullptr;
  WINDOW* target = Make("CTLPARENT", "target", 220, 0, 60, 60, 3);
  Window_SetProc(target,
                 [](WINDOW*, uint32_t m, intptr_t a, intptr_t, intptr_t) -> intptr_t {
                   if (m == MSG_DRAG_ENTER) return 1;
                   if (m == MSG_DRAG_DROP) {
                     dropped = reinterpret_cast<RGBColorDragData*>(a);
                     return 1;
                   }
                   return 0;
                 },
                 0);
  ColourWord seen = 0;
  SetFrameActions({[]() -> int32_t {
                     Window_DispatchInput(MSG_MOUSEMOVE, 240, 20);
                     return 1;
                   },
                   [&]() -> int32_t {
                     if (dropped == nullptr) seen = 1;
                     Window_DispatchInput(MSG_LBUTTONUP, 240, 20);
                     if (dropped) seen = dropped->colour;
                     EXPECT_EQ(RGBCOLOR_DRAG_TAG, dropped ? dropped->tag : 0u);
                     return 1;
                   }});
  Window_DispatchInput(MSG_LBUTTONDOWN, 50, 70);  // the preview strip
  Window_DispatchInput(MSG_MOUSEMOVE, 60, 70);    // starts the drag
  EXPECT_EQ(0x224466u, seen);
  EXPECT_EQ(nullptr, static_cast<RGBCOLORWINDOW*>(p)->preview);
  EXPECT_FALSE(Pointer_IsCaptured(Pointer_GetMouse()));
  EXPECT_EQ(0x224466u, RGBColor_GetColour(p));
}

TEST_F(RGBColorTest, NarrowPickersNeverDivideByZero) {
  struct Case {
    int32_t width;
    uint32_t style;
  };
  for (const Case& k : {Case{1, 0}, Case{2, 0}, Case{3, 0}, Case{40, RGBCOLOR_STYLE_PALETTE},
                        Case{68, RGBCOLOR_STYLE_PALETTE}}) {
    SCOPED_TRACE(k.width);
    for (int32_t mode = 0; mode <= 4; ++mode) {
      WINDOW* p = Picker(mode, 0x102030, k.width, k.style);
      if (mode == 4) {
        EXPECT_EQ(nullptr, RGBColor_GetHueField(p)) << "no bitmap of width 0 or less";
      }
      Paint(p, k.width, 80);
      Click(0, 5);
      Click(0, 30);
      Window_Destroy(p);
    }
  }
}

TEST_F(RGBColorTest, HueFieldPixels) {
  // Colour cyan: the cross sits at hue 180 (x 99) on the middle row (y 24).
  WINDOW* p = Picker(4, 0x007F7F);
  std::vector<uint32_t> px = Paint(p, 200, 80);
  auto at = [&](int32_t x, int32_t y) { return px[size_t(y) * 200 + size_t(x)] & 0xFFFFFFu; };
  struct Case {
    int32_t x, y;
    uint32_t want;
    const char* what;
  };
  const Case cases[] = {
      {1, 1, 0xFEFEFE, "top row: white"},
      {150, 1, 0xFEFEFE, "top row at any hue"},
      {1, 48, 0x000000, "bottom row: black"},
      {1, 24, 0xFE0404, "middle row, hue 0"},
      {67, 24, 0x04FE06, "middle row, hue 120.6"},
      {132, 24, 0x0406FE, "middle row, hue 239.4"},
      {0, 24, 0x000000, "frame"},
      {99, 24, 0x000000, "the cross"},
      {99, 21, 0x000000, "the cross, upright"},
      {50, 52, 0xA2A2A2, "background 0x515151"},
      {0, 60, 0x000000, "preview frame"},
      {50, 60, 0x00FEFE, "preview colour"},
  };
  for (const Case& k : cases) EXPECT_TRUE(Near(k.want, at(k.x, k.y))) << k.what << ": " << std::hex << at(k.x, k.y);
}

TEST_F(RGBColorTest, BarsAndPalettePixels) {
  const ColourWord recent[] = {0x7F0000};
  RGBColor_SetRecentColours(recent, 1);
  WINDOW* p = Picker(0, 0x7F0000, 265, RGBCOLOR_STYLE_PALETTE);
  std::vector<uint32_t> px = Paint(p, 265, 80);
  auto at = [&](int32_t x, int32_t y) { return px[size_t(y) * 265 + size_t(x)] & 0xFFFFFFu; };
  struct Case {
    int32_t x, y;
    uint32_t want;
    const char* what;
  };
  // Bars 200 wide, travel 197; red marker at 198.
  const Case cases[] = {
      {0, 7, 0x000000, "bar frame"},
      {1, 7, 0x000000, "red ramp starts at 0"},
      {100, 7, 0x800000, "red ramp at half"},
      {198, 7, 0x000000, "red marker"},
      {100, 27, 0xFE0000 | 0x008000, "green ramp at half with full red"},
      {100, 14, 0x000000, "strip below the ramp"},
      {100, 70, 0xFE0000, "preview"},
      {205, 5, 0xFE0000, "recent colour 0"},
      {205 + 16, 5, 0xC0C0C0, "empty cell"},
      {200, 30, 0x000000, "palette's left line"},
  };
  for (const Case& k : cases) EXPECT_TRUE(Near(k.want, at(k.x, k.y), 5)) << k.what << ": " << std::hex << at(k.x, k.y);
}

}  // namespace
