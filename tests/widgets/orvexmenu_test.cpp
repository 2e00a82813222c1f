// The menu widget: parsing the content, taps and the time-out on the
// injected clock, hovering, choosing with and without scale, selections
// from outside (-1, huge), the items accessor, the content through project
// text, and golden pictures closed, open, hovered and transparent.
#include <string>

#include "common/golden.h"
#include "widgets/orvexmenu.h"
#include "element_probe.h"

namespace {

using wtest::WidgetTest;

class MenuTest : public WidgetTest {
 protected:
  ORVEXMENU* MakeMenu(const char* content) {
    WINDOW* w = Make("OrvexMenu", "m", 100, 100, 120, 30);
    EXPECT_NE(nullptr, w);
    ORVEXMENU* m = static_cast<ORVEXMENU*>(w);
    m->content.set(content);
    OrvexMenu_Parse(m);
    return m;
  }
  // Desktop point of a row: 0 the face, i + 1 item i (while open).
  int32_t RowY(ORVEXMENU* m, int32_t row) {
    Rect r;
    Window_GetScreenRect(m, &r);
    return r.y + row * m->closedHeight + m->closedHeight / 2;
  }
  int32_t X(ORVEXMENU* m) {
    Rect r;
    Window_GetScreenRect(m, &r);
    return r.x + 10;
  }
};

TEST_F(MenuTest, ContentParsing) {
  struct {
    const char* content;
    std::vector<std::string> items;
  } rows[] = {
      {"Option 1", {"Option 1"}},
      {"red, green,blue", {"red", "green", "blue"}},
      {"one,,two", {"one"}},
      {"", {}},
      {"\"a,b\",c", {"a,b", "c"}},
      {"abcdefghijklmnopqrstuvwxyz0123456789", {"abcdefghijklmnopqrstuvwxyz01234"}},
  };
  ORVEXMENU* m = MakeMenu("");
  for (auto& r : rows) {
    m->content.set(r.content);
    OrvexMenu_Parse(m);
    ASSERT_EQ(int32_t(r.items.size()), m->itemCount) << r.content;
    for (size_t i = 0; i < r.items.size(); i++) EXPECT_STREQ(r.items[i].c_str(), m->items[i].c_str()) << r.content;
  }
  std::string many;
  for (int i = 0; i < 40; i++) many += (i ? "," : "") + std::to_string(i);
  m->content.set(many.c_str());
  OrvexMenu_Parse(m);
  EXPECT_EQ(32, m->itemCount);
}

TEST_F(MenuTest, ATapLeavesItOpenUntilTheTimeOutAndADragChooses) {
  ORVEXMENU* m = MakeMenu("a,b,c,d");
  PointerRecord* f = Down(X(m), RowY(m, 0));
  EXPECT_EQ(1, m->open);
  EXPECT_EQ(150, m->rect.height) << "30 x (4 items + 1)";
  Up(f);
  EXPECT_EQ(1, m->open) << "a quick tap on the face keeps it open";
  // A second press drags onto the third item and releases there.
  f = Down(X(m), RowY(m, 0));
  Move(f, X(m), RowY(m, 3));
  EXPECT_EQ(2, m->hovered);
  Up(f);
  EXPECT_EQ(0, m->open);
  EXPECT_EQ(30, m->rect.height);
  EXPECT_EQ(-1, m->hovered);
  EXPECT_FLOAT_EQ(2.0f, Value(m, "selection"));
  // Time-out: released on the face after more than a second closes it
  // without a change.
  f = Down(X(m), RowY(m, 0));
  Frames(61);
  Up(f);
  EXPECT_EQ(0, m->open);
  EXPECT_FLOAT_EQ(2.0f, Value(m, "selection"));
  // Scale: the third of four items is 2/3.
  SetInt(m, "scale", 1);
  f = Down(X(m), RowY(m, 0));
  Move(f, X(m), RowY(m, 3));
  Up(f);
  EXPECT_NEAR(2.0f / 3.0f, Value(m, "selection"), 1e-6f);
  EXPECT_EQ(0u, m->selection.flags & VARIABLE_UNBOUNDED);
  SetInt(m, "scale", 0);
  EXPECT_NE(0u, m->selection.flags & VARIABLE_UNBOUNDED);
}

TEST_F(MenuTest, SelectionsFromOutsideAreShownOnlyWhenTheyNameAnItem) {
  ORVEXMENU* m = MakeMenu("a,b,c,d");
  Paint(m, 120, 30);  // installs the renderer for the spy
  struct {
    int32_t scale;
    float selection;
    int32_t displayed;
    int32_t texts;
  } rows[] = {{0, 1.0f, 1, 1}, {0, -1.0f, -1, 0}, {0, 1e20f, INT32_MAX, 0}, {1, 0.5f, 2, 1}, {1, -1.0f, -2, 0}};
  for (auto& r : rows) {
    SetInt(m, "scale", r.scale);
    Assign(m, "selection", r.selection);
    Frames(1);
    EXPECT_EQ(r.displayed, m->displayed) << r.selection;
    probe::TextSpy spy;
    Paint(m, 120, 30);
    EXPECT_EQ(r.texts, probe::TextSpy::Count()) << r.selection;
  }
}

TEST_F(MenuTest, ItemsAccessorTakesAtMost32) {
  ORVEXMENU* m = MakeMenu("a");
  Parser_Value values[33];
  for (int i = 0; i < 33; i++) {
    values[i].init();
    if (i == 1) values[i].setInt(5);
    else values[i].setText(("item" + std::to_string(i)).c_str());
  }
  int32_t count = 33;
  EXPECT_EQ(1, OBJECT::setAttributeValues(m, "items", values, &count));
  EXPECT_EQ(32, m->itemCount);
  EXPECT_STREQ("item0", m->items[0].c_str());
  EXPECT_STREQ("", m->items[1].c_str()) << "a number is no text";
  EXPECT_STREQ("a", m->content.c_str()) << "the content is not touched";
  count = 0;
  EXPECT_EQ(0, OBJECT::setAttributeValues(m, "items", values, &count));
  Parser_Value got[40];
  for (auto& g : got) g.init();
  count = 40;
  EXPECT_EQ(1, OBJECT::getAttributeValues(m, "items", got, &count));
  EXPECT_EQ(32, count);
  ASSERT_EQ(PARSER_STRING, got[31].type);
  EXPECT_STREQ("item31", got[31].str()->c_str());
  for (auto& v : values) v.release();
  for (auto& g : got) g.release();
}

TEST_F(MenuTest, ContentThroughProjectTextKeepsQuotesBackslashesAndLength) {
  WINDOW* w = probe::LoadElement(page_,
                              "<WINDOW class=\"OrvexMenu\" text=\"m\" width=\"100\" height=\"30\""
                              " content=\"\\\"a,b\\\",c\\\\d,e\\\"f\"/>");
  ASSERT_NE(nullptr, w);
  ORVEXMENU* m = static_cast<ORVEXMENU*>(w);
  EXPECT_STREQ("\"a,b\",c\\d,e\"f", m->content.c_str());
  ASSERT_EQ(3, m->itemCount);
  EXPECT_STREQ("a,b", m->items[0].c_str());
  EXPECT_STREQ("c\\d", m->items[1].c_str());
  std::string text = probe::WriteElement(m);
  EXPECT_NE(std::string::npos, text.find(" content=\"\\\"a,b\\\",c\\\\d,e\\\"f\"")) << text;
  // A 32-item list longer than 512 characters survives a save and a load.
  std::string many;
  for (int i = 0; i < 32; i++) many += (i ? "," : "") + std::string("Long item name ") + std::to_string(i);
  ASSERT_GT(many.size(), 512u);
  m->content.set(many.c_str());
  OrvexMenu_Parse(m);
  text = probe::WriteElement(m);
  Window_Destroy(m);
  WINDOW* again = probe::LoadElement(page_, text);
  ASSERT_NE(nullptr, again);
  EXPECT_STREQ(many.c_str(), static_cast<ORVEXMENU*>(again)->content.c_str());
  EXPECT_EQ(32, static_cast<ORVEXMENU*>(again)->itemCount);
}

TEST_F(MenuTest, Golden) {
  ORVEXMENU* m = MakeMenu("a,b,c");
  Golden_Expect("menu_closed", Paint(m, 120, 30), 120, 30);
  PointerRecord* f = Down(X(m), RowY(m, 0));
  Golden_Expect("menu_open", Paint(m, 120, 120), 120, 120);
  Move(f, X(m), RowY(m, 2));
  Golden_Expect("menu_hovered", Paint(m, 120, 120), 120, 120);
  Window_SetTransparent(m, 1);
  Golden_Expect("menu_transparent", Paint(m, 120, 120), 120, 120);
  Up(f);
}

}  // namespace
