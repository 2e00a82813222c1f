// Tree walks, searches, z-order, re-parenting, flags, attributes,
// properties, the marked window and class checks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "window/window.h"
#include "window/window_helper.h"

using namespace wintest;

namespace {

class WindowTreeTest : public WindowTest {
 protected:
  std::vector<std::string> Children(WINDOW* parent) {
    std::vector<std::string> out;
    for (WINDOW* c = parent->first; c; c = c->next) out.push_back(c->text.c_str());
    return out;
  }
};

TEST_F(WindowTreeTest, WalksAndIndexes) {
  WINDOW* top = Make("top");
  WINDOW* a = Make("a", top);
  WINDOW* b = Make("b", top);
  WINDOW* c = Make("c", top);
  EXPECT_EQ(nullptr, Window_GetParent(top));  // top-level: the root is not shown
  EXPECT_EQ(top, Window_GetParent(b));
  EXPECT_EQ(c, Window_GetNext(b));
  EXPECT_EQ(a, Window_GetPrevious(b));
  EXPECT_EQ(a, Window_GetFirstSibling(c));
  EXPECT_EQ(c, Window_GetLastSibling(a));
  EXPECT_EQ(0, Window_GetIndex(a));
  EXPECT_EQ(2, Window_GetIndex(c));
  Window_Destroy(b);
  EXPECT_EQ(nullptr, Window_GetNext(b));
  EXPECT_EQ(nullptr, Window_GetParent(b));
  EXPECT_EQ(1, Window_GetIndex(c));
}

TEST_F(WindowTreeTest, FindByIdIsBreadthFirst) {
  //        root
  //   first        last
  //  f1    f2       l1(7)
  //  f1a(7)  f2a
  WINDOW* root = Make("root");
  WINDOW* first = Make("first", root, 1);
  WINDOW* last = Make("last", root, 2);
  WINDOW* f1 = Make("f1", first, 3);
  WINDOW* f2 = Make("f2", first, 4);
  WINDOW* l1 = Make("l1", last, 7);
  WINDOW* f1a = Make("f1a", f1, 7);
  Make("f2a", f2, 9);
  // Depth 2 below the last child beats depth 3 below the first.
  EXPECT_EQ(l1, Window_FindById(root, 7));
  // Two matches at depth 2: the child of the first child wins.
  Window_SetId(f2, 7);
  EXPECT_EQ(f2, Window_FindById(root, 7));
  Window_SetId(f1, 7);
  EXPECT_EQ(f1, Window_FindById(root, 7));
  // A direct child wins over both.
  Window_SetId(last, 7);
  EXPECT_EQ(last, Window_FindById(root, 7));
  EXPECT_EQ(first, Window_FindById(root, 0));
  EXPECT_EQ(nullptr, Window_FindById(root, 12345));
  EXPECT_EQ(nullptr, Window_FindById(f1a, 1));  // childless
  EXPECT_EQ(root, Window_FindById(nullptr, 0));  // the desktop root's first child
}

TEST_F(WindowTreeTest, FindChild) {
  WINDOW* parent = Make("parent");
  WINDOW* rec = Make("ok", parent, 5);
  WINDOW* bkg = Make("ok", parent, 6, WindowLayout(), "BKG");
  WINDOW* plain = Window_Create(nullptr, "plain", WindowLayout(), parent, 8, WindowCreatedCallback());
  cstring<32> none, ok("ok"), recName("rec"), bkgName("bkg"), nosuch("nosuch"), plainText("plain");
  struct Case {
    const char* name;
    const string& cls;
    const string& text;
    uint32_t id;
    WINDOW* expected;
  } cases[] = {
      {"text only", none, ok, 0, rec},
      {"text and id", none, ok, 6, bkg},
      {"text, wrong id", none, ok, 7, nullptr},
      {"class and text", bkgName, ok, 0, bkg},
      {"class and id", recName, none, 5, rec},
      {"class alone matches nothing", recName, none, 0, nullptr},
      {"id alone", none, none, 8, plain},
      {"unknown class: only class-less windows", nosuch, plainText, 0, plain},
      {"unknown class excludes classed", nosuch, ok, 0, nullptr},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.expected, Window_FindChild(parent, c.cls, c.text, c.id)) << c.name;
  }
  // The text is asked with MSG_GETTEXT first.
  static cstring<32> shown("shown");
  SetBehaviour(rec, [](WINDOW*, uint32_t m, intptr_t, intptr_t, intptr_t) -> intptr_t {
    return m == MSG_GETTEXT ? reinterpret_cast<intptr_t>(&shown) : 0;
  });
  EXPECT_EQ(rec, Window_FindChild(parent, recName, shown, 0));
  EXPECT_EQ(nullptr, Window_FindChild(parent, recName, ok, 0));
  // An empty class name leaves "Unknown Window Type" behind.
  Window_FindChild(parent, none, ok, 0);
  EXPECT_EQ("Unknown Window Type", LastError());
}

TEST_F(WindowTreeTest, FindFreeGroup) {
  WINDOW* p = Make("p");
  WINDOW* a = Make("a", p);
  WINDOW* b = Make("b", p);
  WINDOW* c = Make("c", p);
  Window_SetGroup(a, 1);
  Window_SetGroup(b, 2);
  Window_SetGroup(c, 4);
  EXPECT_EQ(3, Window_FindFreeGroup(a));
  Window_SetGroup(a, 300);  // outside 1..255: ignored
  EXPECT_EQ(1, Window_FindFreeGroup(c));
  std::vector<WINDOW*> many;
  for (int g = 1; g <= 255; ++g) {
    WINDOW* w = Window_Create(nullptr, "", WindowLayout(), p, 0, WindowCreatedCallback());
    Window_SetGroup(w, g);
  }
  EXPECT_EQ(0, Window_FindFreeGroup(a));
}

TEST_F(WindowTreeTest, MoveBeforeAndAfter) {
  WINDOW* p = Make("p");
  WINDOW* q = Make("q");
  WINDOW* a = Make("a", p);
  WINDOW* b = Make("b", p);
  WINDOW* c = Make("c", p);
  WINDOW* x = Make("x", q);
  EXPECT_EQ(1, Window_MoveAfter(a, c));
  EXPECT_EQ((std::vector<std::string>{"b", "c", "a"}), Children(p));
  EXPECT_EQ(1, Window_MoveBefore(a, b));
  EXPECT_EQ((std::vector<std::string>{"a", "b", "c"}), Children(p));
  // The reference may belong to another parent.
  EXPECT_EQ(1, Window_MoveAfter(x, a));
  EXPECT_EQ((std::vector<std::string>{"a", "x", "b", "c"}), Children(p));
  EXPECT_EQ(0, q->count);
  // A window never moves into its own subtree.
  WINDOW* inner = Make("inner", b);
  EXPECT_EQ(0, Window_MoveAfter(b, inner));
  EXPECT_EQ(b, inner->owner);
  Window_Destroy(c);
  EXPECT_EQ(0, Window_MoveAfter(a, c));
}

TEST_F(WindowTreeTest, SetParent) {
  WINDOW* p = Make("p", nullptr, 0, WindowLayout_Of(100, 100, 300, 300));
  WINDOW* q = Make("q", nullptr, 0, WindowLayout_Of(500, 100, 300, 300));
  WINDOW* w = Make("w", p, 7, WindowLayout_Of(10, 10, 20, 20));
  Make("q3", q, 3);
  Make("q7", q, 7);
  Error_Clear();
  EXPECT_EQ(0, Window_SetParent(q, p));  // a top-level window
  EXPECT_EQ("Invalid Arguments", LastError());
  EXPECT_EQ(0, Window_SetParent(w, nullptr));
  EXPECT_NE(0, Window_SetParent(w, q));
  EXPECT_EQ(q, w->owner);
  EXPECT_EQ(8u, w->id);  // 7 was taken: largest + 1
  EXPECT_EQ((std::vector<std::string>{"q3", "q7", "w"}), Children(q));
  EXPECT_EQ(510, w->originX);  // origins follow the new parent
  EXPECT_EQ(10, w->rect.x);    // the rectangle stays
  EXPECT_NE(0, Window_SetParent(w, q));  // same parent: nothing changes
  EXPECT_EQ(8u, w->id);
  WINDOW* inner = Make("inner", w);
  EXPECT_EQ(0, Window_SetParent(w, inner));  // never into its own subtree
}

TEST_F(WindowTreeTest, Flags) {
  WINDOW* p = Make("p");
  WINDOW* w = Make("w", p);
  WINDOW* v = Make("v", p);
  EXPECT_EQ(1, Window_IsVisible(w));
  EXPECT_EQ(1, Window_IsEnabled(w));
  Window_Enable(w, 0);
  EXPECT_EQ(0, Window_IsEnabled(w));
  EXPECT_TRUE(Window_GetFlags(w) & WF_DISABLED);
  Window_EnableChildren(p, 1);
  EXPECT_EQ(1, Window_IsEnabled(w));
  Window_SetFlags(w, 0xFFFFFFFF);
  EXPECT_EQ(WF_APPLICATION, Window_GetFlags(w) & ~(WF_VISIBLE | WF_REDRAW_PENDING));
  Window_SetFlags(w, 0x30);
  EXPECT_EQ(0x30u, Window_GetFlags(w) & WF_APPLICATION);
  Window_SetContainer(w, 1);
  Window_SetTabBar(w, 1);
  EXPECT_EQ(1, Window_IsContainer(w));
  EXPECT_EQ(1, Window_HasTabBar(w));
  Window_SetContainer(w, 0);
  EXPECT_EQ(0, Window_IsContainer(w));
  Window_SetTransparent(w, 1);
  EXPECT_EQ(1, Window_IsTransparent(w));
  Window_SetNoFocus(w);
  EXPECT_TRUE(Window_GetFlags(w) & WF_NOFOCUS);
  ClearEvents();
  Window_ShowChildren(p, 0);
  EXPECT_EQ(0, Window_IsVisible(w));
  EXPECT_EQ(0, Window_IsVisible(v));
  EXPECT_EQ((std::vector<std::string>{"w:MSG_SHOW", "v:MSG_SHOW"}), EventList(MSG_SHOW));
  EXPECT_EQ(0, Events().back().a);
  ClearEvents();
  Window_ShowChildren(p, 0);  // unchanged: no message
  EXPECT_TRUE(Events().empty());
  WINDOW* stale = Make("stale");
  Window_Destroy(stale);
  EXPECT_EQ(0u, Window_GetFlags(stale));
  EXPECT_EQ(0, Window_IsEnabled(stale));
}

// Showing one window; exclusive hides every sibling, even when the window
// itself was visible already.
TEST_F(WindowTreeTest, ShowOneWindow) {
  WINDOW* p = Make("p");
  WINDOW* a = Make("a", p);
  WINDOW* b = Make("b", p);
  WINDOW* c = Make("c", p);
  ClearEvents();
  EXPECT_EQ(1, Window_Show(b, 1, 0));  // already visible: answers it
  EXPECT_TRUE(Events().empty());
  EXPECT_EQ(1, Window_Show(b, 1, 1));
  EXPECT_EQ(0, Window_IsVisible(a));
  EXPECT_EQ(0, Window_IsVisible(c));
  EXPECT_EQ((std::vector<std::string>{"a:MSG_SHOW", "c:MSG_SHOW"}), EventList(MSG_SHOW));
  ClearEvents();
  EXPECT_EQ(0, Window_Show(a, 1, 0));  // changed
  EXPECT_EQ((std::vector<std::string>{"a:MSG_SHOW"}), EventList(MSG_SHOW));
  EXPECT_EQ(1, Events().back().a);
  // A top-level window's native window follows.
  OsHeadlessWindow native;
  EXPECT_EQ(0, Window_Show(p, 0, 0));
  ASSERT_EQ(1, OsHeadless_GetWindow(p->nativeWindow, &native));
  EXPECT_EQ(0, native.shown);
  // A MSG_SHOW handler may destroy the siblings being hidden.
  SetBehaviour(a, [c](WINDOW*, uint32_t m, intptr_t, intptr_t, intptr_t) -> intptr_t {
    if (m == MSG_SHOW) Window_Destroy(c);
    return 0;
  });
  Window_Show(c, 1, 0);
  EXPECT_EQ(1, Window_Show(b, 1, 1));
  EXPECT_FALSE(Window_IsValid(c));
  EXPECT_EQ(0, Window_Show(c, 1, 0));  // stale
}

TEST_F(WindowTreeTest, ClassChecks) {
  WINDOW* rec = Make("rec");
  WINDOW* bkg = Make("bkg", nullptr, 0, WindowLayout(), "BKG");
  WINDOW* plain = Window_Create(nullptr, "plain", WindowLayout(), nullptr, 0, WindowCreatedCallback());
  struct Case {
    WINDOW* window;
    uint32_t tag;
    bool asClass;
    int32_t isOfClass;
  } cases[] = {
      {rec, kRecTag, true, 1},
      {rec, FourCC("BUTN"), false, 0},
      {rec, 0, false, 1},
      {bkg, 0, true, 1},
      {bkg, kRecTag, false, 0},
      {plain, FourCC("BUTN"), false, 0},  // class-less windows fail every tag check
      {plain, 0, false, 1},
      {nullptr, 0, false, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.asClass ? c.window : nullptr, Window_AsClass(c.window, c.tag));
    EXPECT_EQ(c.isOfClass, Window_IsOfClass(c.window, c.tag));
  }
}

TEST_F(WindowTreeTest, IdentityColourAndUserSlots) {
  WINDOW* w = Make("w", nullptr, 0, WindowLayout_Of(1, 2, 3, 4));
  Rect r;
  Window_GetRect(w, &r);
  EXPECT_EQ(1, r.x);
  EXPECT_EQ(4, r.height);
  EXPECT_EQ(3, Window_GetWidth(w));
  Window_SetId(w, 99);
  EXPECT_EQ(99u, Window_GetId(w));
  Window_SetColor(w, 0x123);
  EXPECT_EQ(0x123u, Window_GetColor(w));
  Window_SetUserData(w, 3, 33);
  Window_SetUserData(w, 4, 44);  // ignored
  EXPECT_EQ(33, Window_GetUserData(w, 3));
  EXPECT_EQ(0, Window_GetUserData(w, 4));
  intptr_t in[3] = {10, 11, 12};
  Window_SetUserDataRange(w, 1, in, 3);
  intptr_t out[4] = {};
  Window_GetUserDataRange(w, 0, out, 4);
  EXPECT_EQ(0, out[0]);
  EXPECT_EQ(10, out[1]);
  EXPECT_EQ(12, out[3]);
  intptr_t other[3] = {7, 7, 7};
  Window_SetUserDataRange(w, 2, other, 3);  // past slot 3: nothing written
  Window_SetUserDataRange(w, -1, other, 1);
  Window_GetUserDataRange(w, 0, out, 4);
  EXPECT_EQ(11, out[2]);
  EXPECT_EQ(0, out[0]);
}

TEST_F(WindowTreeTest, Texts) {
  WINDOW* w = Make("w");
  ClearEvents();
  Window_SetText(w, "hello");
  ASSERT_EQ(1u, Events().size());
  EXPECT_EQ(MSG_SETTEXT, Events()[0].message);
  EXPECT_STREQ("hello", reinterpret_cast<string*>(Events()[0].a)->c_str());
  cstring<64> out;
  EXPECT_EQ(&out, Window_GetText(w, &out));
  EXPECT_STREQ("hello", out.c_str());
  std::string longText(300, 'x');
  Window_SetText(w, longText.c_str());
  EXPECT_EQ(255, w->text.length);
  Window_SetText(w, nullptr);
  EXPECT_EQ(0, w->text.length);
  // A window that answers MSG_GETTEXT supplies its own text: here it
  // fills the caller's string, or answers one it owns.
  static cstring<32> own("from proc");
  SetBehaviour(w, [](WINDOW*, uint32_t m, intptr_t a, intptr_t, intptr_t) -> intptr_t {
    if (m != MSG_GETTEXT) return 0;
    if (!a) return reinterpret_cast<intptr_t>(&own);
    reinterpret_cast<string*>(a)->set("filled");
    return a;
  });
  EXPECT_EQ(&own, Window_GetText(w, nullptr));
  EXPECT_STREQ("filled", Window_GetText(w, &out)->c_str());
  SetBehaviour(w, [](WINDOW*, uint32_t, intptr_t, intptr_t, intptr_t) -> intptr_t { return 0; });
  EXPECT_STREQ("", Window_GetText(w, nullptr)->c_str());
  EXPECT_STREQ("", Window_GetText(nullptr, nullptr)->c_str());
  Window_Destroy(w);
  EXPECT_EQ(nullptr, Window_GetText(w, &out));
  // Hints.
  WINDOW* h = Make("h");
  ClearEvents();
  Window_SetHint(h, "tip");
  EXPECT_STREQ("tip", h->hint.c_str());
  EXPECT_EQ((std::vector<std::string>{"h:MSG_SETHINT"}), EventList());
}

TEST_F(WindowTreeTest, Fonts) {
  WINDOW* w = Make("w");
  Resource* system = Window_GetDefaultFont();
  ASSERT_NE(nullptr, system);
  EXPECT_EQ(system, Window_GetFont(w));
  Window_SetDefaultFont(nullptr);  // a fresh size-11 font
  Resource* fresh = Window_GetDefaultFont();
  EXPECT_NE(system, fresh);
  EXPECT_EQ(1, AsFake(system)->refs);  // only the window still holds it
  ClearEvents();
  EXPECT_EQ(0, Window_SetFont(w, fresh));
  EXPECT_EQ(0, AsFake(system)->refs);
  EXPECT_EQ(2, AsFake(fresh)->refs);
  EXPECT_EQ((std::vector<std::string>{"w:MSG_SETFONT"}), EventList());
  EXPECT_EQ(intptr_t(fresh), Events()[0].a);
  Window_SetFont(w, fresh);  // same font: reference unchanged
  EXPECT_EQ(2, AsFake(fresh)->refs);
  Window_SetFont(w, nullptr);
  EXPECT_EQ(1, AsFake(fresh)->refs);
  WINDOW* later = Make("later");
  EXPECT_EQ(fresh, Window_GetFont(later));
}

TEST_F(WindowTreeTest, Properties) {
  WINDOW* w = Make("w");
  cstring<64> a("ORVEX"), b("dock"), lower("orvex");
  int x = 0, y = 0;
  EXPECT_EQ(nullptr, Window_GetProperty(w, a));
  EXPECT_EQ(1, Window_SetProperty(w, a, &x));
  EXPECT_EQ(1, Window_SetProperty(w, b, &y));
  EXPECT_EQ(&x, Window_GetProperty(w, a));
  EXPECT_EQ(nullptr, Window_GetProperty(w, lower));  // case-sensitive
  EXPECT_EQ(1, Window_SetProperty(w, a, &y));
  EXPECT_EQ(&y, Window_GetProperty(w, a));
  EXPECT_EQ(1, Window_SetProperty(w, a, nullptr));  // stays, with null
  EXPECT_EQ(2, w->properties.count);
  // Keys of more than 15 characters are cut.
  cstring<64> longKey("0123456789ABCDEFGH"), cut("0123456789ABCDE");
  EXPECT_EQ(1, Window_SetProperty(w, longKey, &x));
  EXPECT_EQ(&x, Window_GetProperty(w, cut));
  EXPECT_EQ(nullptr, Window_GetProperty(w, longKey));
  EXPECT_EQ(0, Window_SetProperty(w, longKey, &y));
  // Many keys stay findable.
  for (int i = 0; i < 100; ++i) {
    cstring<16> k;
    k.printf("k%d", i);
    ASSERT_EQ(1, w->setProperty(k, reinterpret_cast<void*>(intptr_t(i + 1))));
  }
  for (int i = 0; i < 100; ++i) {
    cstring<16> k;
    k.printf("k%d", i);
    EXPECT_EQ(reinterpret_cast<void*>(intptr_t(i + 1)), w->getProperty(k));
  }
  Window_Destroy(w);  // properties go with the window (leak-checked)
  EXPECT_EQ(0, Window_SetProperty(w, a, &x));
}

TEST_F(WindowTreeTest, MarkedWindow) {
  WINDOW* a = Make("a");
  WINDOW* b = Make("b");
  EXPECT_EQ(nullptr, Window_GetMarked());
  EXPECT_NE(0, Window_SetMarked(a));
  EXPECT_EQ(a, Window_GetMarked());
  EXPECT_NE(0, Window_SetMarked(b));
  EXPECT_EQ(b, Window_GetMarked());
  Window_Destroy(b);
  EXPECT_EQ(nullptr, Window_GetMarked());
  EXPECT_EQ(0, Window_SetMarked(b));  // stale handle refused
  EXPECT_NE(0, Window_SetMarked(nullptr));
}

TEST_F(WindowTreeTest, Minimize) {
  WINDOW* top = Make("top");
  Window_Minimize(top);
  OsHeadlessWindow native;
  ASSERT_EQ(1, OsHeadless_GetWindow(top->nativeWindow, &native));
  EXPECT_EQ(1, native.minimized);
  EXPECT_EQ(0, OsWindow_IsShown(top->nativeWindow));
}

}  // namespace
