// Window records, class registry, creation and destruction.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "platform/host/host_testing.h"
#include "window/window.h"
#include "window/window_helper.h"
#include "window/window_testing.h"

using namespace wintest;

namespace {

class WindowCoreTest : public WindowTest {};

// Class records for the lookup table.
struct NamedClass : public WINDOW {
  explicit NamedClass(const char* name) { text.set(name); }
};

TEST_F(WindowCoreTest, ClassLookupTable) {
  static NamedClass button("BUTTON");
  static NamedClass first("TWIN");
  static NamedClass second("twin");
  static NamedClass fifteen("ABCDEFGHIJKLMNO");
  Window_RegisterClass(&button, FourCC("BUTN"));
  Window_RegisterClass(&first, 1);
  Window_RegisterClass(&second, 2);  // registered later: hides the first
  Window_RegisterClass(&fifteen, 3);

  struct Case {
    const char* name;
    WINDOW* expected;
  } cases[] = {
      {"BUTTON", &button},
      {"button", &button},
      {"BuTtOn", &button},
      {"TWIN", &second},
      {"ABCDEFGHIJKLMNO", &fifteen},
      {"ABCDEFGHIJKLMNOP", &fifteen},      // 16 characters: the first 15 count
      {"abcdefghijklmnoXYZ", &fifteen},
      {"ABCDEFGHIJKLMN", nullptr},         // a prefix is not enough
      {"BKG", nullptr},                    // resolved below: built-in
      {"nosuchclass", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    WINDOW* found = Window_FindClass(c.name);
    if (std::string(c.name) == "BKG") {
      ASSERT_NE(nullptr, found);
      EXPECT_STREQ("BKG", found->text.c_str());
      continue;
    }
    EXPECT_EQ(c.expected, found) << c.name;
    if (!c.expected) {
      EXPECT_EQ("Unknown Window Type", LastError()) << c.name;
    }
  }
  // HINT comes before BKG; classes registered later come before both.
  WINDOW* root = Window_GetClassRoot();
  EXPECT_EQ(&fifteen, root->first);
  std::vector<std::string> order;
  for (WINDOW* c = root->first; c; c = c->next) order.push_back(c->text.c_str());
  auto hint = std::find(order.begin(), order.end(), "HINT");
  auto bkg = std::find(order.begin(), order.end(), "BKG");
  ASSERT_NE(order.end(), hint);
  ASSERT_NE(order.end(), bkg);
  EXPECT_LT(hint - order.begin(), bkg - order.begin());
  // Leave the registry as the fixture found it.
  button.element<WINDOW, WINDOW>::unlink();
  first.element<WINDOW, WINDOW>::unlink();
  second.element<WINDOW, WINDOW>::unlink();
  fifteen.element<WINDOW, WINDOW>::unlink();
}

TEST_F(WindowCoreTest, ClasslessWindowIsPlainVisibleWithDefaultFont) {
  WINDOW* w = Window_Create(nullptr, "plain", WindowLayout_Of(10, 20, 30, 40), nullptr, 7,
                            WindowCreatedCallback());
  ASSERT_NE(nullptr, w);
  EXPECT_EQ("Unknown Window Type", LastError());  // left by the lookup of the empty name
  EXPECT_EQ(nullptr, w->windowClass);
  EXPECT_EQ(WF_VISIBLE, w->flags & ~WF_REDRAW_PENDING);
  EXPECT_EQ(Window_DefaultPaint, w->paintProc);
  EXPECT_EQ(Window_GetDefaultFont(), w->font);
  ASSERT_NE(nullptr, w->font);
  EXPECT_EQ(11, AsFake(w->font)->size);
  EXPECT_EQ(2, AsFake(w->font)->refs);  // the system's and the window's
  EXPECT_EQ(7u, w->id);
  EXPECT_EQ(10, w->rect.x);
  EXPECT_EQ(40, w->rect.height);
  EXPECT_EQ(0, w->clientRect.x);
  EXPECT_EQ(30, w->clientRect.width);
  EXPECT_EQ(LAYOUT_STRETCH, w->clientLayout.flags);
  // A top-level window gets a native window with its text and rectangle.
  OsHeadlessWindow native;
  ASSERT_EQ(1, OsHeadless_GetWindow(w->nativeWindow, &native));
  EXPECT_STREQ("plain", native.title);
  EXPECT_EQ(20, native.y);
  EXPECT_EQ(30, native.width);
  EXPECT_EQ(1, native.shown);

  // The default paint fills the window with colour word 0.
  std::vector<uint32_t> fills;
  WindowFillObserver observer;
  observer.user = &fills;
  observer.fill = [](void* user, WINDOW*, int32_t, int32_t, int32_t w_, int32_t h_, uint32_t colour) {
    static_cast<std::vector<uint32_t>*>(user)->push_back(colour);
    static_cast<std::vector<uint32_t>*>(user)->push_back(uint32_t(w_ * 1000 + h_));
  };
  Window_SetFillObserver(&observer);
  w->paintProc(w, 30, 40);
  EXPECT_EQ((std::vector<uint32_t>{0u, 30040u}), fills);
}

TEST_F(WindowCoreTest, BkgPaintsGreyAndAcceptsCreation) {
  WINDOW* w = Make("bg", nullptr, 0, WindowLayout_Of(0, 0, 20, 10), "BKG");
  ASSERT_NE(nullptr, w);
  EXPECT_EQ(nullptr, w->messageProc);  // the class's procedure serves
  std::vector<uint32_t> fills;
  WindowFillObserver observer;
  observer.user = &fills;
  observer.fill = [](void* user, WINDOW*, int32_t, int32_t, int32_t, int32_t, uint32_t colour) {
    static_cast<std::vector<uint32_t>*>(user)->push_back(colour);
  };
  Window_SetFillObserver(&observer);
  w->windowClass->paintProc(w, 20, 10);
  EXPECT_EQ((std::vector<uint32_t>{0x515151u}), fills);
}

TEST_F(WindowCoreTest, UnknownClassAndInvalidParentAreRefused) {
  EXPECT_EQ(nullptr, Make("x", nullptr, 0, WindowLayout_Of(0, 0, 1, 1), "NOPE"));
  EXPECT_EQ("Invalid Arguments", LastError());
  WINDOW* parent = Make("parent");
  ASSERT_NE(nullptr, parent);
  Window_Destroy(parent);
  EXPECT_EQ(nullptr, Make("child", parent));  // stale parent handle
  EXPECT_EQ("Invalid Arguments", LastError());
  EXPECT_EQ(0, Window_GetDesktop()->count);
}

TEST_F(WindowCoreTest, RefusedCreateLeavesNothingBehind) {
  for (int32_t answer : {0, -1}) {
    SetBehaviourByText("refuser", [answer](WINDOW* w, uint32_t m, intptr_t a, intptr_t b,
                                           intptr_t c) {
      return m == MSG_CREATE ? answer : Window_DefaultMessageProc(w, m, a, b, c);
    });
    ClearEvents();
    int32_t liveBefore = Mem_GetStats(nullptr)->blocks;
    WINDOW* parent = Make("parent");
    ASSERT_NE(nullptr, parent);
    EXPECT_EQ(nullptr, Make("refuser", parent));
    EXPECT_EQ(0, parent->count);
    EXPECT_EQ((std::vector<std::string>{"parent:MSG_CREATE", "refuser:MSG_CREATE",
                                        "refuser:MSG_DESTROY"}),
              EventList());
    Window_Destroy(parent);
    EXPECT_EQ(liveBefore, Mem_GetStats(nullptr)->blocks);
  }
}

TEST_F(WindowCoreTest, CreateParametersBeginWithTheText) {
  std::string seen;
  uint32_t seenId = 0;
  SetBehaviourByText("params", [&](WINDOW* w, uint32_t m, intptr_t a, intptr_t b, intptr_t c) {
    if (m == MSG_CREATE) {
      seen = reinterpret_cast<string*>(a)->c_str();
      seenId = reinterpret_cast<WindowCreateParams*>(a)->id;
    }
    return Window_DefaultMessageProc(w, m, a, b, c);
  });
  WINDOW* created = nullptr;
  WINDOW* w = Window_Create("REC", "params", WindowLayout_Of(0, 0, 5, 5), nullptr, 42,
                            [&](WINDOW* window) { created = window; });
  ASSERT_NE(nullptr, w);
  EXPECT_EQ(w, created);
  EXPECT_EQ("params", seen);
  EXPECT_EQ(42u, seenId);
}

TEST_F(WindowCoreTest, FinalRectangleIsAppliedAfterCreate) {
  SetBehaviourByText("grow", [](WINDOW* w, uint32_t m, intptr_t a, intptr_t b, intptr_t c) {
    if (m == MSG_CREATE) w->layout.minWidth = 200;  // the class asks for more room
    return Window_DefaultMessageProc(w, m, a, b, c);
  });
  WINDOW* parent = Make("parent", nullptr, 0, WindowLayout_Of(0, 0, 500, 400));
  ClearEvents();
  WINDOW* w = Make("grow", parent, 0, WindowLayout_Of(10, 10, 50, 20));
  ASSERT_NE(nullptr, w);
  EXPECT_EQ(200, w->rect.width);
  EXPECT_EQ(200, w->clientRect.width);
  EXPECT_EQ((std::vector<std::string>{"grow:MSG_CREATE", "grow:MSG_SIZE"}), EventList());
  // A child laid out against its parent's client area.
  WINDOW* stretched = Make("s", parent, 0, WindowLayout_Of(10, 20, 10, 20, LAYOUT_STRETCH));
  EXPECT_EQ(10, stretched->rect.x);
  EXPECT_EQ(480, stretched->rect.width);
  EXPECT_EQ(360, stretched->rect.height);
  EXPECT_EQ(10, stretched->originX);
  EXPECT_EQ(20, stretched->originY);
}

TEST_F(WindowCoreTest, WindowDestroyedByItsCallbackIsNotReturned) {
  WINDOW* w = Window_Create("REC", "gone", WindowLayout_Of(0, 0, 5, 5), nullptr, 0,
                            [](WINDOW* window) { Window_Destroy(window); });
  EXPECT_EQ(nullptr, w);
  EXPECT_EQ(0, Window_GetDesktop()->count);
}

TEST_F(WindowCoreTest, FailedNativeWindowFailsCreation) {
  OsHeadless_FailNextCreates(1);
  EXPECT_EQ(nullptr, Make("top"));
  EXPECT_EQ(0, Window_GetDesktop()->count);
  // Children of a top-level window have no native window of their own.
  WINDOW* top = Make("top");
  WINDOW* child = Make("child", top);
  ASSERT_NE(nullptr, child);
  EXPECT_NE(nullptr, top->nativeWindow);
  EXPECT_EQ(nullptr, child->nativeWindow);
  EXPECT_EQ(1, OsHeadless_GetLiveCount());
}

// The native-window calls go to the installed driver: one that wraps the
// headless driver sees every top-level window come and go; an incomplete
// table is refused; null brings the headless driver back.
TEST_F(WindowCoreTest, NativeWindowsGoThroughTheInstalledDriver) {
  struct Counts {
    int32_t creates = 0;
    int32_t destroys = 0;
    void* lastOwner = nullptr;
  } counts;
  OsWindowDriver driver = *OsWindow_HeadlessDriver();
  driver.name = "counting";
  driver.user = &counts;
  driver.create = [](void* user, const char* title, int32_t x, int32_t y, int32_t w, int32_t h, void* owner,
                     int32_t kind) {
    static_cast<Counts*>(user)->creates++;
    static_cast<Counts*>(user)->lastOwner = owner;
    return OsWindow_HeadlessDriver()->create(nullptr, title, x, y, w, h, owner, kind);
  };
  driver.destroy = [](void* user, OSWINDOW* record) {
    static_cast<Counts*>(user)->destroys++;
    OsWindow_HeadlessDriver()->destroy(nullptr, record);
  };
  OsWindow_SetDriver(&driver);
  EXPECT_STREQ("counting", OsWindow_GetDriver()->name);
  WINDOW* top = Make("top");
  Make("child", top);
  EXPECT_EQ(1, counts.creates);
  EXPECT_EQ(static_cast<void*>(top), counts.lastOwner);
  Window_Destroy(top);
  EXPECT_EQ(1, counts.destroys);

  OsWindowDriver incomplete = driver;
  incomplete.present = nullptr;
  OsWindow_SetDriver(&incomplete);
  EXPECT_STREQ("headless", OsWindow_GetDriver()->name);
  OsWindow_SetDriver(&driver);
  OsWindow_SetDriver(nullptr);
  EXPECT_STREQ("headless", OsWindow_GetDriver()->name);
  Make("again");
  EXPECT_EQ(1, counts.creates);
}

// A top-level window's text is its native window's title, kept in step with
// every change of it; a class says which kind of native window its
// top-level windows get (the built-in hint is a tooltip).
TEST_F(WindowCoreTest, TopLevelTextIsTheNativeTitleAndTheClassGivesTheNativeKind) {
  static NamedClass list("TLIST");
  Window_RegisterClass(&list, FourCC("TLST"));
  EXPECT_EQ(1, Window_SetClassKind("tlist", WINDOW_KIND_POPUP));
  EXPECT_EQ(0, Window_SetClassKind("NO SUCH CLASS", WINDOW_KIND_POPUP));
  EXPECT_EQ(WINDOW_KIND_TOOLTIP, Window_GetClassKind(Window_FindClass("HINT")));

  WINDOW* top = Make("Main");
  WINDOW* inside = Make("inside", top);
  OsHeadlessWindow native;
  ASSERT_EQ(1, OsHeadless_GetWindow(top->nativeWindow, &native));
  EXPECT_STREQ("Main", native.title);
  EXPECT_EQ(OS_WINDOW_NORMAL, native.kind);
  Window_SetText(top, "Renamed \xe9");
  ASSERT_EQ(1, OsHeadless_GetWindow(top->nativeWindow, &native));
  EXPECT_STREQ("Renamed \xe9", native.title);
  cstring<256> text("Again");
  Window_SetTextString(top, text);
  Window_SetText(inside, "not a title");
  ASSERT_EQ(1, OsHeadless_GetWindow(top->nativeWindow, &native));
  EXPECT_STREQ("Again", native.title);
  EXPECT_EQ(2, native.titles);

  struct Case {
    const char* className;
    int32_t kind;
  } cases[] = {{"TLIST", OS_WINDOW_POPUP}, {"HINT", OS_WINDOW_TOOLTIP}, {"REC", OS_WINDOW_NORMAL}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.className);
    WINDOW* window = Window_Create(c.className, "", WindowLayout_Of(5, 5, 40, 20), nullptr, 0, {});
    ASSERT_NE(nullptr, window);
    ASSERT_EQ(1, OsHeadless_GetWindow(window->nativeWindow, &native));
    EXPECT_EQ(c.kind, native.kind);
    Window_Destroy(window);
  }
}

TEST_F(WindowCoreTest, DestroyOrderOfThreeLevels) {
  WINDOW* root = Make("A");
  WINDOW* b = Make("B", root);
  Make("B1", b);
  Make("B2", b);
  WINDOW* c = Make("C", root);
  Make("C1", c);
  ClearEvents();
  EXPECT_EQ(0, Window_Destroy(root));  // the default procedure answers 0
  EXPECT_EQ((std::vector<std::string>{"B1:MSG_DESTROY", "B2:MSG_DESTROY", "B:MSG_DESTROY",
                                      "C1:MSG_DESTROY", "C:MSG_DESTROY", "A:MSG_DESTROY"}),
            EventList(MSG_DESTROY));
  EXPECT_FALSE(Window_IsValid(root));
  EXPECT_EQ(0, Window_GetDesktop()->count);
}

// A (window, serial) pair names one window: it stops being alive when the
// window is destroyed, and a new record at the same address has a serial of
// its own.
TEST_F(WindowCoreTest, SerialNamesOneWindowEvenWhenItsAddressIsReused) {
  WINDOW* a = Make("a");
  WINDOW* b = Make("b", a);
  const uint64_t serialA = Window_GetSerial(a);
  const uint64_t serialB = Window_GetSerial(b);
  EXPECT_NE(0u, serialA);
  EXPECT_GT(serialB, serialA);
  EXPECT_TRUE(Window_IsAlive(a, serialA));
  EXPECT_FALSE(Window_IsAlive(a, serialB));
  EXPECT_FALSE(Window_IsAlive(a, 0));
  EXPECT_FALSE(Window_IsAlive(nullptr, serialA));

  // Destroyed from inside a message: the caller's pair tells it so.
  bool aliveDuringDestroy = false;
  SetBehaviour(b, [&](WINDOW* window, uint32_t m, intptr_t, intptr_t, intptr_t) {
    if (m == MSG_DESTROY) aliveDuringDestroy = Window_IsAlive(window, serialB);
    if (m == MSG_USER) Window_Destroy(a);
    return 0;
  });
  Window_SendMessage(b, MSG_USER, 0, 0, 0);
  EXPECT_TRUE(aliveDuringDestroy);  // destruction begun, record not yet freed
  EXPECT_FALSE(Window_IsAlive(a, serialA));
  EXPECT_FALSE(Window_IsAlive(b, serialB));
  EXPECT_EQ(0u, Window_GetSerial(b));

  // The same storage holding a new window record.
  void* block = Window_AllocRecord(sizeof(WINDOW));
  ASSERT_NE(nullptr, block);
  WINDOW* first = new (block) WINDOW();
  const uint64_t firstSerial = Window_GetSerial(first);
  first->~WINDOW();
  WINDOW* second = new (block) WINDOW();
  EXPECT_EQ(static_cast<void*>(first), static_cast<void*>(second));
  EXPECT_FALSE(Window_IsAlive(second, firstSerial));
  EXPECT_TRUE(Window_IsAlive(second, Window_GetSerial(second)));
  EXPECT_GT(Window_GetSerial(second), firstSerial);
  second->~WINDOW();
  Window_FreeRecord(block);
}

TEST_F(WindowCoreTest, DestroyAnswersMsgDestroyAndIgnoresSecondCall) {
  WINDOW* w = Make("w");
  int32_t inner = -1;
  SetBehaviour(w, [&](WINDOW* window, uint32_t m, intptr_t, intptr_t, intptr_t) {
    if (m != MSG_DESTROY) return 0;
    EXPECT_TRUE(window->flags & WF_DESTROYED);
    inner = Window_Destroy(window);  // re-entered: does nothing
    return 77;
  });
  EXPECT_EQ(77, Window_Destroy(w));
  EXPECT_EQ(0, inner);
  EXPECT_EQ(0, Window_Destroy(w));  // stale handle
}

// Destruction re-entered from MSG_DESTROY handlers in every direction; run
// under AddressSanitizer, any use of a freed record fails the test.
TEST_F(WindowCoreTest, DestroyReenteredFromHandlers) {
  struct Case {
    const char* name;
    const char* destroyer;  // whose MSG_DESTROY destroys
    const char* victim;     // whom it destroys
  } cases[] = {
      {"child destroys parent", "B1", "B"},
      {"child destroys grandparent", "B1", "A"},
      {"child destroys later sibling", "B1", "B2"},
      {"child destroys uncle subtree", "B2", "C"},
      {"parent destroys finished child", "B", "B1"},
      {"last window destroys first", "C1", "B"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::map<std::string, WINDOW*> w;
    w["A"] = Make("A");
    w["B"] = Make("B", w["A"]);
    w["B1"] = Make("B1", w["B"]);
    w["B2"] = Make("B2", w["B"]);
    w["C"] = Make("C", w["A"]);
    w["C1"] = Make("C1", w["C"]);
    WINDOW* victim = w[c.victim];
    SetBehaviour(w[c.destroyer], [victim](WINDOW*, uint32_t m, intptr_t, intptr_t, intptr_t) {
      if (m == MSG_DESTROY) Window_Destroy(victim);
      return 0;
    });
    ClearEvents();
    Window_Destroy(w["A"]);
    for (auto& [name, window] : w) EXPECT_FALSE(Window_IsValid(window)) << name;
    // Every window heard MSG_DESTROY exactly once.
    std::vector<std::string> destroyed = EventList(MSG_DESTROY);
    std::sort(destroyed.begin(), destroyed.end());
    EXPECT_EQ((std::vector<std::string>{"A:MSG_DESTROY", "B1:MSG_DESTROY", "B2:MSG_DESTROY",
                                        "B:MSG_DESTROY", "C1:MSG_DESTROY", "C:MSG_DESTROY"}),
              destroyed);
    EXPECT_EQ(0, Window_GetDesktop()->count);
  }
}

TEST_F(WindowCoreTest, DestroyReleasesEachResourceOnce) {
  WINDOW* top = Make("top");
  WINDOW* child = Make("child", top);
  ASSERT_EQ(1, Window_SetTimer(child, 100, 0));
  ASSERT_EQ(1, Window_SetTimer(top, 100, 0));
  Bitmap* bitmap = NewFakeBitmap();
  child->cacheBitmap = bitmap;
  child->cacheStamp = 1;
  Resource* font = reinterpret_cast<Resource*>(Fonts().front());
  // Handlers that run later in the same destruction try every release
  // again: the parent's MSG_DESTROY touches the child it still knows, the
  // child's touches itself.
  SetBehaviour(child, [&](WINDOW* w, uint32_t m, intptr_t, intptr_t, intptr_t) {
    if (m == MSG_DESTROY) {
      EXPECT_EQ(nullptr, w->timer);
      EXPECT_EQ(nullptr, w->font);
      EXPECT_EQ(nullptr, w->cacheBitmap);
      EXPECT_EQ(-1, w->cacheStamp);
      EXPECT_EQ(0, Window_KillTimer(w));
      Window_SetFont(w, nullptr);
    }
    return 0;
  });
  SetBehaviour(top, [&](WINDOW* w, uint32_t m, intptr_t, intptr_t, intptr_t) {
    if (m == MSG_DESTROY) {
      EXPECT_EQ(nullptr, w->nativeWindow);
      EXPECT_EQ(0, Window_KillTimer(w));
      // A handler that attaches new resources to the dying window: they go too.
      Window_SetTimer(w, 5, 0);
      Window_SetFont(w, font);
    }
    return 0;
  });
  int32_t destroyedBefore = OsHeadless_GetDestroyCount();
  Window_Destroy(top);
  EXPECT_EQ(1, BitmapReleases(bitmap));
  EXPECT_EQ(destroyedBefore + 1, OsHeadless_GetDestroyCount());
  EXPECT_EQ(1, AsFake(font)->refs);  // only the system's default reference is left
  EXPECT_EQ(0, AsFake(font)->releasesAtZero);
}

TEST_F(WindowCoreTest, DestroyClearsGlobalReferencesAndClosesOwnedHint) {
  WINDOW* top = Make("top", nullptr, 0, WindowLayout_Of(0, 0, 400, 300));
  WINDOW* button = Make("button", top, 0, WindowLayout_Of(10, 10, 50, 20));
  Window_ShowHint(button, "press me");
  WINDOW* hint = Window_GetHintWindow();
  ASSERT_NE(nullptr, hint);
  EXPECT_EQ(top, hint->owner);
  EXPECT_TRUE(hint->flags & WF_NOFOCUS);
  EXPECT_EQ(0xF0u, hint->flags & WF_APPLICATION);
  EXPECT_EQ(-1, Window_SendMessage(hint, MSG_MOUSE_HIT, 0, 0, 0));
  ASSERT_EQ(1, Window_SetMarked(button));
  ASSERT_EQ(1, Window_BeginModal(button));
  Window_Destroy(button);
  EXPECT_FALSE(Window_IsValid(hint));
  EXPECT_EQ(nullptr, Window_GetHintWindow());
  EXPECT_EQ(nullptr, Window_GetHintOwner());
  EXPECT_EQ(nullptr, Window_GetMarked());
  EXPECT_EQ(nullptr, Window_GetModal());
  EXPECT_EQ(0, top->count);
}

TEST_F(WindowCoreTest, ChangedHintTextReopensTheHint) {
  WINDOW* top = Make("top", nullptr, 0, WindowLayout_Of(0, 0, 400, 300));
  WINDOW* button = Make("button", top, 0, WindowLayout_Of(10, 10, 50, 20));
  Window_SetHint(button, "old");
  Window_ShowHint(button, "old");
  WINDOW* first = Window_GetHintWindow();
  ASSERT_NE(nullptr, first);
  Window_SetHint(button, "old");  // same text: the popup stays
  EXPECT_EQ(first, Window_GetHintWindow());
  // Mark the first popup: the heap may hand its address to the new one, so
  // "replaced" means the marked window is gone, whatever the address.
  Window_SetUserData(first, 0, 0x5EED);
  Window_SetHint(button, "new");
  WINDOW* second = Window_GetHintWindow();
  ASSERT_NE(nullptr, second);
  EXPECT_TRUE(!Window_IsValid(first) || Window_GetUserData(first, 0) != 0x5EED);
  EXPECT_STREQ("new", second->text.c_str());
  EXPECT_EQ(button, Window_GetHintOwner());
  Window_ShowHint(nullptr, nullptr);
  EXPECT_FALSE(Window_IsValid(second));
  EXPECT_EQ(nullptr, Window_GetHintWindow());
}

TEST_F(WindowCoreTest, DestroyMovesPointersToTheParent) {
  WINDOW* top = Make("top", nullptr, 0, WindowLayout_Of(100, 100, 400, 300));
  WINDOW* child = Make("child", top, 0, WindowLayout_Of(10, 10, 50, 20));
  PointerRecord* mouse = Pointer_GetMouse();
  Pointer_MoveTo(mouse, 120, 115);
  ASSERT_EQ(child, mouse->window);
  mouse->flags |= PF_CAPTURED;
  mouse->userData = 5;
  mouse->shape = 3;
  Window_Destroy(child);
  EXPECT_EQ(top, mouse->window);
  EXPECT_EQ(mouse, top->pointers.first);
  EXPECT_FALSE(mouse->flags & PF_CAPTURED);
  EXPECT_EQ(0, mouse->userData);
  EXPECT_EQ(0, mouse->shape);
  EXPECT_EQ(nullptr, OsHeadless_GetCapture());
  // The top-level window's pointers go to the desktop root.
  Window_Destroy(top);
  EXPECT_EQ(Window_GetDesktop(), mouse->window);
}

TEST_F(WindowCoreTest, AttachedCustomWindow) {
  std::vector<std::string> log;
  WINDOW* parent = Make("parent");
  RecordingCustom* custom = new RecordingCustom();
  ASSERT_NE(nullptr, custom);
  custom->log = &log;
  WINDOW* w = Window_Attach(custom, "custom", WindowLayout_Of(1, 2, 30, 40), parent, 9,
                            WindowCreatedCallback());
  ASSERT_EQ(custom, w);
  EXPECT_EQ(WF_VISIBLE | WF_TRANSPARENT, w->flags & ~WF_REDRAW_PENDING);
  EXPECT_EQ(nullptr, w->windowClass);
  EXPECT_EQ(CUSTOMWINDOW_MessageProc, w->messageProc);
  EXPECT_EQ(9u, w->id);
  EXPECT_EQ(30, w->rect.width);
  EXPECT_EQ(parent, w->owner);
  EXPECT_EQ((std::vector<std::string>{"custom:MSG_CREATE", "custom:onCreate"}), log);
  // Class-less windows fail every tag check.
  EXPECT_EQ(nullptr, Window_AsClass(w, FourCC("BUTN")));
  EXPECT_EQ(nullptr, Window_AsClass(w, 0));
  EXPECT_EQ(0, Window_IsOfClass(w, FourCC("BUTN")));
  EXPECT_EQ(1, Window_IsOfClass(w, 0));
  log.clear();
  Window_Destroy(parent);
  EXPECT_EQ((std::vector<std::string>{"custom:MSG_DESTROY", "custom:onDestroy"}), log);
  EXPECT_FALSE(Window_IsValid(custom));
}

TEST_F(WindowCoreTest, AttachRefusesStaleRecordsAndParents) {
  // The record is made before the parent goes, so the heap cannot hand the
  // dead parent's address to it.
  RecordingCustom* custom = new RecordingCustom();
  WINDOW* parent = Make("parent");
  Window_Destroy(parent);
  EXPECT_EQ(nullptr, Window_Attach(custom, "x", WindowLayout(), parent, 0, WindowCreatedCallback()));
  // Under itself: the tree would become a cycle.
  EXPECT_EQ(nullptr, Window_Attach(custom, "x", WindowLayout(), custom, 0, WindowCreatedCallback()));
  RecordingCustom onStack;  // not a window record
  EXPECT_EQ(nullptr, Window_Attach(&onStack, "x", WindowLayout(), nullptr, 0, WindowCreatedCallback()));
  delete custom;
}

TEST_F(WindowCoreTest, ShutdownDestroysRemainingWindowsAndRestarts) {
  WINDOW* a = Make("a");
  Make("a1", a);
  WINDOW* b = Make("b");
  ASSERT_NE(nullptr, Pointer_Create(5, 5, 0, 1));
  ClearEvents();
  Window_ShutdownSystem();
  EXPECT_FALSE(Window_IsValid(a));
  EXPECT_FALSE(Window_IsValid(b));
  EXPECT_EQ(nullptr, Window_GetDesktop());
  EXPECT_EQ(nullptr, Pointer_GetMouse());
  EXPECT_EQ(3u, EventList(MSG_DESTROY).size());
  EXPECT_EQ(0, OsHeadless_GetLiveCount());
  ASSERT_EQ(1, Window_InitSystem());
  Window_RegisterClass(RecClass(), kRecTag);
  EXPECT_NE(nullptr, Make("again"));
}

TEST_F(WindowCoreTest, DestroyChildren) {
  WINDOW* p = Make("p");
  Make("c1", p);
  Make("c2", p);
  EXPECT_EQ(1, Window_DestroyChildren(p));
  EXPECT_EQ(0, p->count);
  EXPECT_EQ(0, Window_DestroyChildren(nullptr));
}

}  // namespace
