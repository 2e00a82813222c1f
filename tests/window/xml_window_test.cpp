// Window trees as XML read back: the reader's elements and commands (COPY,
// DELETE, SETID, RENAME), the UNDO records it writes, loads in parts and
// load results, and a text applied from its parsed tags. The writer, round
// trips and large or hostile input: xml_window_write_test.cpp.
#include "window/xml_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "common/error_text.h"
#include "platform/host/host_testing.h"
#include "platform/lists.h"
#include "platform/xml_attributes.h"
#include "window/window_helper.h"
#include "window/window_testing.h"

using namespace wintest;

namespace {

// ---------------------------------------------------------------------------
// Reading windows.

TEST_F(XmlWindowTest, EmptyElementMakesOneWindowAndTheHookSeesIt) {
  EXPECT_EQ(1, Load("<WINDOW class=\"BKG\" x=\"10\" y=\"20\" width=\"100\" height=\"50\" "
                    "state=\"1\"/>"));
  ASSERT_EQ(1, root_->count);
  WINDOW* w = root_->first;
  EXPECT_STREQ("BKG", w->windowClass->text.c_str());
  EXPECT_EQ(1, Window_IsVisible(w));
  Rect r;
  Window_GetRect(w, &r);
  EXPECT_EQ(10, r.x);
  EXPECT_EQ(20, r.y);
  EXPECT_EQ(100, r.width);
  EXPECT_EQ(50, r.height);
  EXPECT_EQ(std::vector<std::string>{":0"}, g_hookCalls);
}

// Each window a load moves marks its siblings for redraw; inside the load
// that is noted once per parent, and the children are marked when the load
// ends: n windows moved under one parent mark about n children, not n * n.
TEST_F(XmlWindowTest, ALoadMarksTheSiblingsOfItsWindowsOnce) {
  constexpr int kWindows = 300;
  auto page = [&](int shift) {
    std::string text = "<WINDOW class=\"BOX\" text=\"page\" x=\"0\" y=\"0\" width=\"990\" height=\"790\">";
    for (int i = 0; i < kWindows; ++i) {
      text += "<WINDOW class=\"ITEM\" text=\"w" + std::to_string(i) + "\" id=\"" + std::to_string(i + 1) +
              "\" x=\"" + std::to_string(i % 30 * 30 + shift) + "\" y=\"" + std::to_string(i / 30 * 30 + shift) +
              "\" width=\"20\" height=\"20\"/>";
    }
    return text + "</WINDOW>";
  };
  const uint64_t atStart = Window_ChildrenMarked();
  ASSERT_EQ(1, Load(page(0)));
  ASSERT_EQ(1, root_->count);
  WINDOW* box = root_->first;
  ASSERT_EQ(kWindows, box->count);
  EXPECT_LE(Window_ChildrenMarked() - atStart, uint64_t(2 * kWindows)) << "the load that creates them too";
  // The second read finds every window and moves it.
  const uint64_t before = Window_ChildrenMarked();
  ASSERT_EQ(1, Load(page(5)));
  const uint64_t marked = Window_ChildrenMarked() - before;
  EXPECT_EQ(kWindows, box->count);
  EXPECT_EQ(5, Window_GetX(box->first));
  EXPECT_GE(marked, uint64_t(kWindows)) << "the page's windows are marked when the load ends";
  EXPECT_LE(marked, uint64_t(2 * kWindows));
  // Outside a load a move marks the siblings at once.
  const uint64_t afterLoad = Window_ChildrenMarked();
  ASSERT_EQ(1, Window_Move(box->first, 1, 1, 0));
  EXPECT_EQ(uint64_t(kWindows - 1), Window_ChildrenMarked() - afterLoad);
}

// A text of many windows takes many frame periods to apply: the load reads
// the input (the installed pump) once a frame period, the first a period
// after the frame read it, whatever the text holds; a short one reads none.
int64_t g_loadPumpClock = 0;
// Each look at the clock finds it 1 ms on: the load's time is its work.
int64_t LoadPumpClock() { return g_loadPumpClock += 1000; }
std::vector<int64_t> g_loadPumpsAt;
void RecordLoadPump() { g_loadPumpsAt.push_back(g_loadPumpClock); }

TEST_F(XmlWindowTest, ALongLoadReadsTheInputOnceAFramePeriod) {
  struct Restore {
    ~Restore() {
      Window_SetInputPump(nullptr);
      Clock_SetTimeSource(nullptr);
    }
  } restore;
  g_loadPumpClock = 1000000;
  g_loadPumpsAt.clear();
  Clock_SetTimeSource(LoadPumpClock);
  Window_SetInputPump(RecordLoadPump);
  Window_NoteInputRead();
  const int64_t read = g_loadPumpClock;
  ASSERT_EQ(1, Load("<WINDOW class=\"BOX\" text=\"a\"/><WINDOW class=\"BOX\" text=\"b\"/>"));
  EXPECT_TRUE(g_loadPumpsAt.empty()) << "a short load reads no input";
  std::string text = "<WINDOW class=\"BOX\" text=\"page\" width=\"990\" height=\"790\">";
  for (int i = 0; i < 400; ++i) {
    text += "<WINDOW class=\"ITEM\" text=\"w" + std::to_string(i) + "\" x=\"" + std::to_string(i % 30 * 30) +
            "\" y=\"" + std::to_string(i / 30 * 30) + "\" width=\"20\" height=\"20\"/>";
  }
  text += "</WINDOW>";
  const int64_t start = g_loadPumpClock;
  ASSERT_EQ(1, Load(text));
  const int64_t took = g_loadPumpClock - start;
  ASSERT_FALSE(g_loadPumpsAt.empty());
  EXPECT_GE(g_loadPumpsAt.front() - read, 16667) << "the first a frame period after the frame's read";
  for (size_t i = 1; i < g_loadPumpsAt.size(); ++i) EXPECT_GE(g_loadPumpsAt[i] - g_loadPumpsAt[i - 1], 16667);
  EXPECT_GE(int64_t(g_loadPumpsAt.size()), took / 16667 / 2) << "about one read a frame period of the load";
  EXPECT_EQ(400, root_->last->count);
}

// A load in parts makes what a whole load of the same text makes, a few
// start tags a call, in one batch of its lists; what its windows would mark
// and invalidate waits for the last part, so the frames between the parts
// draw nothing of it, and each window is marked once in all.
TEST_F(XmlWindowTest, ALoadInPartsDrawsItsWindowsOnceWhenItEnds) {
  constexpr int kWindows = 300;
  std::string text = "<WINDOW class=\"BOX\" text=\"page\" x=\"0\" y=\"0\" width=\"990\" height=\"790\">";
  for (int i = 0; i < kWindows; ++i) {
    text += "<WINDOW class=\"ITEM\" text=\"w" + std::to_string(i) + "\" x=\"" + std::to_string(i % 30 * 30) +
            "\" y=\"" + std::to_string(i / 30 * 30) + "\" width=\"20\" height=\"20\"/>";
  }
  text += "</WINDOW>";
  WINDOW* whole = Make("whole", nullptr, 0, WindowLayout_Of(0, 0, 1000, 800), "BOX");
  ASSERT_EQ(1, Load(text, nullptr, whole));
  const std::vector<std::string> hookedWhole = g_hookCalls;
  g_hookCalls.clear();

  dstring source(4096);
  source.appendN(text.data(), int(text.size()));
  std::unique_ptr<WindowXmlLoad> load = Window_StartXmlLoad(root_, &source, RecordHook, nullptr, 0, nullptr, nullptr);
  ASSERT_NE(nullptr, load);
  EXPECT_EQ(kWindows + 1, load->starts);
  root_->dirty = 0;
  Window_TakeRedrawRequest();
  const uint64_t before = Window_ChildrenMarked();
  int32_t parts = 0, more = 0;
  while ((more = Window_ContinueXmlLoad(load.get(), 64)) > 0) {
    parts++;
    EXPECT_EQ(0, root_->dirty) << "part " << parts;
    EXPECT_EQ(0, Window_IsRedrawRequested()) << "part " << parts;
    EXPECT_EQ(0u, Window_ChildrenMarked() - before) << "part " << parts;
    EXPECT_TRUE(KeyedBatch_IsOpen()) << "part " << parts;
  }
  EXPECT_EQ(0, more);
  EXPECT_EQ(kWindows / 64, parts);
  EXPECT_FALSE(KeyedBatch_IsOpen());
  ASSERT_EQ(1, root_->count);
  EXPECT_EQ(ChildTexts(whole->first), ChildTexts(root_->first));
  EXPECT_EQ(hookedWhole, g_hookCalls);
  EXPECT_EQ(1, root_->dirty) << "drawn when the load ended";
  EXPECT_EQ(1, Window_IsRedrawRequested());
  EXPECT_LE(Window_ChildrenMarked() - before, uint64_t(kWindows));
  EXPECT_EQ(0, Window_ContinueXmlLoad(load.get(), 64)) << "nothing more";
}

// While a load in parts holds the drawing under its root, a change of a
// window the load made marks nothing to draw: none of it shows before the
// load ends, and the end draws the whole root. The root itself still
// draws its own change.
TEST_F(XmlWindowTest, AChangeUnderAHeldLoadMarksNothingBeforeItsEnd) {
  std::string text = "<WINDOW class=\"BOX\" text=\"page\" x=\"0\" y=\"0\" width=\"990\" height=\"790\">";
  for (int i = 0; i < 20; ++i) {
    text += "<WINDOW class=\"ITEM\" text=\"w" + std::to_string(i) + "\" x=\"" + std::to_string(i * 30) +
            "\" y=\"10\" width=\"20\" height=\"20\"/>";
  }
  text += "</WINDOW>";
  dstring source(4096);
  source.appendN(text.data(), int(text.size()));
  std::unique_ptr<WindowXmlLoad> load = Window_StartXmlLoad(root_, &source, nullptr, nullptr, 0, nullptr, nullptr);
  ASSERT_NE(nullptr, load);
  Window_HoldXmlLoadDrawing(load.get());
  ASSERT_EQ(1, Window_ContinueXmlLoad(load.get(), 5));
  ASSERT_EQ(1, root_->count);
  WINDOW* page = root_->first;
  ASSERT_NE(nullptr, page->first);
  root_->dirty = 0;
  Window_TakeRedrawRequest();
  const WindowRect corner{2, 2, 5, 5};
  Window_Invalidate(page->first, 1);
  Window_InvalidateArea(page->first, &corner);
  Window_Invalidate(page, 1);
  EXPECT_EQ(0, root_->dirty) << "a window under the held root marked its area";
  EXPECT_EQ(0, Window_IsRedrawRequested());
  Window_Invalidate(root_, 1);
  EXPECT_EQ(1, root_->dirty) << "the held window's own change";
  root_->dirty = 0;
  Window_TakeRedrawRequest();
  int32_t more = 0;
  while ((more = Window_ContinueXmlLoad(load.get(), 5)) > 0) {
  }
  EXPECT_EQ(0, more);
  EXPECT_EQ(1, root_->dirty) << "drawn when the load ended";
  EXPECT_EQ(1, Window_IsRedrawRequested());
  // Once the hold ended, a change draws again.
  root_->dirty = 0;
  Window_TakeRedrawRequest();
  Window_Invalidate(page->first, 1);
  EXPECT_EQ(1, root_->dirty);
}

// A load in parts whose windows went between two parts applies nothing
// more and says why; its lists' batch is closed.
TEST_F(XmlWindowTest, ALoadInPartsStopsWhenItsWindowsWent) {
  std::string text = "<WINDOW class=\"BOX\" text=\"page\">";
  for (int i = 0; i < 10; ++i) text += "<WINDOW class=\"ITEM\" text=\"w" + std::to_string(i) + "\"/>";
  text += "</WINDOW>";
  dstring source(4096);
  source.appendN(text.data(), int(text.size()));
  std::unique_ptr<WindowXmlLoad> load = Window_StartXmlLoad(root_, &source, nullptr, nullptr, 0, nullptr, nullptr);
  ASSERT_NE(nullptr, load);
  ASSERT_EQ(1, Window_ContinueXmlLoad(load.get(), 3));
  ASSERT_EQ(1, root_->count);
  Window_Destroy(root_->first);
  EXPECT_EQ(-1, Window_ContinueXmlLoad(load.get(), 3));
  EXPECT_NE(std::string::npos, std::string(LastErrorText()).find("closed before it was applied whole"));
  EXPECT_FALSE(KeyedBatch_IsOpen());
  EXPECT_EQ(0, root_->count);
  // A load dropped before its end closes its batch too.
  load = Window_StartXmlLoad(root_, &source, nullptr, nullptr, 0, nullptr, nullptr);
  ASSERT_EQ(1, Window_ContinueXmlLoad(load.get(), 3));
  EXPECT_TRUE(KeyedBatch_IsOpen());
  load.reset();
  EXPECT_FALSE(KeyedBatch_IsOpen());
}

TEST_F(XmlWindowTest, SecondReadFindsTheWindowByClassTextAndId) {
  const std::string first =
      "<WINDOW class=\"ITEM\" text=\"knob\" id=\"7\" x=\"1\" y=\"2\" width=\"30\" height=\"40\" "
      "state=\"1\"/>";
  const std::string second =
      "<WINDOW class=\"ITEM\" text=\"knob\" id=\"7\" x=\"11\" y=\"12\" width=\"33\" height=\"44\" "
      "state=\"0\"/>";
  Load(first);
  WINDOW* w = root_->first;
  Load(second);
  ASSERT_EQ(1, root_->count);
  EXPECT_EQ(w, root_->first);
  EXPECT_EQ(11, w->rect.x);
  EXPECT_EQ(12, w->rect.y);
  EXPECT_EQ(33, w->rect.width);
  EXPECT_EQ(44, w->rect.height);
  EXPECT_EQ(0, Window_IsVisible(w));
  EXPECT_EQ((std::vector<std::string>{"knob:0", "knob:0"}), g_hookCalls);
}

TEST_F(XmlWindowTest, StateFontGroupAndClassAttributesAreApplied) {
  Load("<WINDOW class=\"ITEM\" text=\"a\" id=\"1\" state=\"0xFE\" group=\"4\" "
       "font=\"Anything,14,1\" colour=\"99\" label=\"l\\\"x\"/>");
  WINDOW* w = root_->first;
  ASSERT_NE(nullptr, w);
  EXPECT_EQ(0, Window_IsVisible(w));
  EXPECT_EQ(0, Window_IsEnabled(w));
  EXPECT_EQ(1, Window_IsTransparent(w));
  EXPECT_EQ(0xF0u, w->flags & WF_APPLICATION);
  EXPECT_EQ(0u, w->flags & 0x8u);  // bit 0x8 of state is ignored
  EXPECT_EQ(4, w->group);
  ASSERT_NE(nullptr, w->font);
  EXPECT_EQ(14, AsFake(w->font)->size);
  EXPECT_EQ(1, AsFake(w->font)->style);
  EXPECT_EQ(99u, w->colour);
  EXPECT_STREQ("l\"x", w->hint.c_str());
}

TEST_F(XmlWindowTest, ZOrdersAnExistingWindowAmongItsSiblings) {
  struct Case {
    const char* z;
    std::vector<std::string> order;
  };
  const Case cases[] = {
      {"0", {"c", "a", "b"}},
      {"1", {"a", "c", "b"}},
      {"99", {"a", "b", "c"}},
      {"-5", {"c", "a", "b"}},
  };
  for (const Case& k : cases) {
    Window_DestroyChildren(root_);
    Make("a", root_, 1);
    Make("b", root_, 2);
    Make("c", root_, 3);
    Load(std::string("<WINDOW class=\"REC\" id=\"3\" z=\"") + k.z + "\"/>");
    EXPECT_EQ(k.order, ChildTexts(root_)) << "z=" << k.z;
  }
  // z 99 moves the first of three children to the end.
  Window_DestroyChildren(root_);
  Make("a", root_, 1);
  Make("b", root_, 2);
  Make("c", root_, 3);
  Load("<WINDOW class=\"REC\" id=\"1\" z=\"99\"/>");
  EXPECT_EQ((std::vector<std::string>{"b", "c", "a"}), ChildTexts(root_));
}

TEST_F(XmlWindowTest, UnregisteredClassIsSkippedWithItsContent) {
  Load("<WINDOW class=\"BOX\" text=\"p\" id=\"1\">\n"
       "<WINDOW class=\"NOSUCH\" text=\"x\" id=\"2\">\n"
       "<WINDOW class=\"ITEM\" text=\"in1\" id=\"3\"/>\n"
       "<NOTE v=\"5\"/>\n"
       "<WINDOW class=\"ITEM\" text=\"in2\" id=\"4\"/>\n"
       "</WINDOW>\n"
       "<WINDOW class=\"ITEM\" text=\"after\" id=\"5\"/>\n"
       "</WINDOW>\n");
  WINDOW* p = root_->first;
  ASSERT_NE(nullptr, p);
  EXPECT_EQ(std::vector<std::string>{"after"}, ChildTexts(p));
  EXPECT_EQ(0, NoteCount(p));  // the NOTE inside the skipped element reached nobody
  EXPECT_STREQ("Invalid Arguments", LastErrorText());
  EXPECT_EQ((std::vector<std::string>{"p:0", "after:0"}), g_hookCalls);
}

TEST_F(XmlWindowTest, WindowWithoutClassIsSkipped) {
  Load("<WINDOW text=\"x\" id=\"2\"><WINDOW class=\"ITEM\" text=\"in\"/></WINDOW>"
       "<WINDOW class=\"ITEM\" text=\"next\" id=\"3\"/>");
  EXPECT_EQ(std::vector<std::string>{"next"}, ChildTexts(root_));
}

TEST_F(XmlWindowTest, WindowDestroyedByItsOwnReadHandlerIsSkipped) {
  SetBehaviourByText("doomed", [](WINDOW* w, uint32_t m, intptr_t, intptr_t, intptr_t) {
    if (m == MSG_CREATE) return intptr_t(1);
    if (m == MSG_XML_READ) Window_Destroy(w);
    return intptr_t(0);
  });
  Load("<COPY delta_x=\"10\">"
       "<WINDOW class=\"REC\" text=\"doomed\" x=\"1\" extra=\"1\"><WINDOW class=\"REC\" text=\"c\"/>"
       "</WINDOW>"
       "<WINDOW class=\"REC\" text=\"next\" x=\"2\"/></COPY>");
  ASSERT_EQ(std::vector<std::string>{"next"}, ChildTexts(root_));
  // The dead window gave up the offset anchor: the next one is shifted.
  EXPECT_EQ(12, root_->first->rect.x);
}

TEST_F(XmlWindowTest, OtherElementsReachTheEnclosingWindow) {
  WINDOW* w = Make("w", root_, 4);
  std::vector<std::pair<std::string, intptr_t>> got;
  SetBehaviour(w, [&](WINDOW*, uint32_t m, intptr_t a, intptr_t b, intptr_t) {
    if (m == MSG_XML_READ_TAG) got.emplace_back(reinterpret_cast<XML_TAG*>(a)->name(), b);
    return intptr_t(0);
  });
  Load("<WINDOW class=\"REC\" id=\"4\"><PROJECT a=\"1\"/><LIST><ENTRY/></LIST></WINDOW>");
  EXPECT_EQ((std::vector<std::pair<std::string, intptr_t>>{{"PROJECT", 3}, {"LIST", 1}, {"ENTRY", 3}}),
            got);
}

TEST_F(XmlWindowTest, QbmlRootIsIgnored) {
  Load("<QBML version=\"1\"><WINDOW class=\"ITEM\" text=\"a\" id=\"1\"/></QBML>");
  EXPECT_EQ(std::vector<std::string>{"a"}, ChildTexts(root_));
}

TEST_F(XmlWindowTest, DesktopRootFindsTopLevelWindowsAndDropsOtherElements) {
  const std::string text =
      "<NOTE v=\"1\"/><WINDOW class=\"BOX\" text=\"top\" id=\"77\"><NOTE v=\"2\"/></WINDOW>"
      "<WINDOW class=\"BOX\" text=\"top2\" id=\"78\"/>";
  dstring source(256);
  source.set(text.c_str());
  for (int pass = 0; pass < 2; ++pass) {
    EXPECT_EQ(1, Window_LoadXmlText(nullptr, &source, nullptr, nullptr, nullptr, 0, 0, 0));
  }
  WINDOW* desktop = Window_GetDesktop();
  std::vector<std::string> top = ChildTexts(desktop);
  EXPECT_EQ(1, std::count(top.begin(), top.end(), "top"));
  EXPECT_EQ(1, std::count(top.begin(), top.end(), "top2"));
  WINDOW* w = Window_FindById(desktop, 77);
  ASSERT_NE(nullptr, w);
  EXPECT_EQ(2, NoteCount(w));  // found again, so it got the NOTE twice
}

TEST_F(XmlWindowTest, LoadOffsetsShiftTheOutermostWindowsOnly) {
  Load("<WINDOW class=\"BOX\" text=\"a\" id=\"1\" x=\"5\" y=\"6\"><WINDOW class=\"ITEM\" text=\"in\" "
       "x=\"1\" y=\"2\"/></WINDOW><WINDOW class=\"ITEM\" text=\"b\" id=\"2\" x=\"7\"/>",
       nullptr, nullptr, 0, 100, 200);
  std::vector<WINDOW*> top = Children(root_);
  ASSERT_EQ(2u, top.size());
  EXPECT_EQ(105, top[0]->rect.x);
  EXPECT_EQ(206, top[0]->rect.y);
  EXPECT_EQ(1, top[0]->first->rect.x);
  EXPECT_EQ(2, top[0]->first->rect.y);
  EXPECT_EQ(107, top[1]->rect.x);
  EXPECT_EQ(0, top[1]->rect.y);  // y not given: 0, no offset
}

TEST_F(XmlWindowTest, CopyFlagCreatesAnewWithoutUndo) {
  Make("a", root_, 1);
  std::string undo;
  Load("<WINDOW class=\"REC\" text=\"a\" id=\"1\"/>", &undo, nullptr, WXML_LOAD_COPY);
  EXPECT_EQ((std::vector<std::string>{"a", "a"}), ChildTexts(root_));
  EXPECT_EQ(2u, root_->last->id);  // fresh id in the container
  EXPECT_EQ("", undo);
}

// Two elements of one class, text and id under one parent: a load that only
// makes (a project opened, the device's whole project) makes both, the
// second with a free id, also at the top; an edit that makes what it adds
// (the device's edit texts) does so inside the windows it made, and finds
// the windows the tree had; an action's text updates what it names, also a
// window it made itself.
TEST_F(XmlWindowTest, ALoadThatOnlyMakesNeverFindsAWindowItMade) {
  const std::string twice =
      "<WINDOW class=\"BOX\" text=\"page\" width=\"100\" height=\"100\">"
      "<WINDOW class=\"ITEM\" text=\"f\" id=\"3\" x=\"1\"/><WINDOW class=\"ITEM\" text=\"f\" id=\"3\" x=\"2\"/>"
      "<WINDOW class=\"ITEM\" text=\"g\" x=\"3\"/><WINDOW class=\"ITEM\" text=\"g\" x=\"4\"/></WINDOW>"
      "<WINDOW class=\"BOX\" text=\"page\" x=\"9\"/>";
  struct Row {
    const char* name;
    uint32_t flags;
    bool hadPage;                     // the tree had the page (with an item f of id 3) before
    size_t pages;                     // under the root afterwards
    std::vector<std::string> items;   // "text:id@x" in the first page
  };
  const Row rows[] = {
      {"an action's text", 0, false, 1, {"f:3@2", "g:0@4"}},
      {"a load that only makes", WXML_LOAD_MAKE, false, 2, {"f:3@1", "f:4@2", "g:0@3", "g:0@4"}},
      {"an edit that makes what it adds", WXML_LOAD_MAKE_ADDED, false, 1, {"f:3@1", "f:4@2", "g:0@3", "g:0@4"}},
      {"an edit of a page the tree had", WXML_LOAD_MAKE_ADDED, true, 1, {"f:3@2", "g:0@4"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Window_DestroyChildren(root_);
    if (row.hadPage) {
      WINDOW* page = Make("page", root_, 0, WindowLayout_Of(0, 0, 100, 100), "BOX");
      Make("f", page, 3, WindowLayout_Of(0, 0, 10, 10), "ITEM");
    }
    ASSERT_EQ(1, Load(twice, nullptr, nullptr, row.flags));
    EXPECT_EQ(row.pages, size_t(root_->count));
    ASSERT_NE(nullptr, root_->first);
    std::vector<std::string> items;
    for (WINDOW* w : Children(root_->first)) {
      items.push_back(Str(w->text) + ":" + std::to_string(w->id) + "@" + std::to_string(w->rect.x));
    }
    EXPECT_EQ(row.items, items);
  }
}

TEST_F(XmlWindowTest, NestingDeeperThanTheLimitIsSkipped) {
  std::string text;
  const int depth = WINDOW_XML_MAX_DEPTH + 20;
  for (int i = 0; i < depth; ++i) text += "<WINDOW class=\"BOX\" text=\"n\" id=\"1\">";
  text += "<NOTE v=\"1\"/>";
  for (int i = 0; i < depth; ++i) text += "</WINDOW>";
  EXPECT_EQ(1, Load(text));
  int levels = 0;
  WINDOW* deepest = root_;
  for (WINDOW* w = root_->first; w; w = w->first) {
    ++levels;
    deepest = w;
  }
  EXPECT_EQ(WINDOW_XML_MAX_DEPTH, levels);
  EXPECT_EQ(0, NoteCount(deepest));
  EXPECT_STREQ("Window tree too deep", LastErrorText());
}

// ---------------------------------------------------------------------------
// Load results.

TEST_F(XmlWindowTest, NullTextAndInvalidRootAnswerZero) {
  EXPECT_EQ(0, Window_LoadXmlText(root_, nullptr, nullptr, nullptr, nullptr, 0, 0, 0));
  WINDOW* gone = Make("gone", root_);
  Window_Destroy(gone);
  cstring<64> text("<WINDOW class=\"ITEM\" text=\"x\"/>");
  EXPECT_EQ(0, Window_LoadXmlText(gone, &text, nullptr, nullptr, nullptr, 0, 0, 0));
  EXPECT_STREQ("Invalid Arguments", LastErrorText());
  EXPECT_EQ(0, root_->count);
}

TEST_F(XmlWindowTest, MalformedXmlAnswersZeroWithTheParserError) {
  struct Case {
    const char* text;
    const char* error;
    std::vector<std::string> made;
  };
  const Case cases[] = {
      {"<WINDOW class=\"ITEM\" text=\"a\" id=\"1\"/><WINDOW class=\"ITEM\" text=\"b\" id=\"2\"></X>",
       "XML Parse Error : Invalid TAG", {"a", "b"}},
      {"<WINDOW class=\"ITEM\" text=\"a\" id=\"1\"/><WINDOW class=\"ITEM\" id=\"3\" id=\"4\"/>",
       "XML Parse Error : Duplicate ATTRIBUTE", {"a"}},
      {"< WINDOW/>", "XML Parse Error : Invalid TAG", {}},
  };
  for (const Case& k : cases) {
    Window_DestroyChildren(root_);
    EXPECT_EQ(0, Load(k.text)) << k.text;
    EXPECT_STREQ(k.error, LastErrorText()) << k.text;
    EXPECT_EQ(k.made, ChildTexts(root_)) << k.text;
  }
  EXPECT_EQ(1, Load("no tags at all"));
}

// ---------------------------------------------------------------------------
// COPY.

TEST_F(XmlWindowTest, CopyShiftsTheOutermostWindowsAndRecordsTheirDeletion) {
  std::string undo;
  Load("<COPY delta_x=\"10\">"
       "<WINDOW class=\"BOX\" text=\"a\" id=\"1\" x=\"5\"><WINDOW class=\"ITEM\" text=\"in\" x=\"3\"/>"
       "</WINDOW>"
       "<WINDOW class=\"ITEM\" text=\"b\" id=\"2\" x=\"7\"/>"
       "</COPY>",
       &undo);
  std::vector<WINDOW*> top = Children(root_);
  ASSERT_EQ(2u, top.size());
  EXPECT_EQ(15, top[0]->rect.x);
  EXPECT_EQ(17, top[1]->rect.x);
  EXPECT_EQ(3, top[0]->first->rect.x);
  EXPECT_EQ(
      "<DELETE>\n<WINDOW class=\"BOX\" text=\"a\" id=\"1\"/>\n</DELETE>\n"
      "<DELETE>\n<WINDOW class=\"ITEM\" text=\"b\" id=\"2\"/>\n</DELETE>\n",
      undo);
  Load(undo);
  EXPECT_EQ(0, root_->count);
}

TEST_F(XmlWindowTest, CopyOffsetsEndWithTheCopy) {
  Make("later", root_, 9, WindowLayout_Of(0, 0, 10, 10));
  Load("<COPY delta_x=\"10\" delta_y=\"20\"><WINDOW class=\"ITEM\" text=\"c\" x=\"5\" y=\"5\"/></COPY>"
       "<WINDOW class=\"REC\" id=\"9\" x=\"7\" y=\"8\"/>"
       "<WINDOW class=\"ITEM\" text=\"new\" id=\"20\" x=\"1\" y=\"1\"/>",
       nullptr, nullptr, 0, 100, 0);
  WINDOW* later = Window_FindById(root_, 9);
  ASSERT_NE(nullptr, later);
  EXPECT_EQ(107, later->rect.x);  // the load's own offset holds again, not the copy's
  EXPECT_EQ(8, later->rect.y);
  WINDOW* made = Window_FindById(root_, 20);
  ASSERT_NE(nullptr, made);
  EXPECT_EQ(101, made->rect.x);
  EXPECT_EQ(1, made->rect.y);
  // Nested copies: the inner one's offsets end with it too.
  Window_DestroyChildren(root_);
  Load("<COPY delta_x=\"10\"><COPY delta_x=\"1000\"><WINDOW class=\"ITEM\" text=\"i\" x=\"1\"/>"
       "</COPY><WINDOW class=\"ITEM\" text=\"o\" x=\"2\"/></COPY>");
  EXPECT_EQ(1001, root_->first->rect.x);
  EXPECT_EQ(12, root_->last->rect.x);
}

TEST_F(XmlWindowTest, CopyGetsAnIdAboveEveryChildOfTheContainer) {
  Make("two", root_, 2);
  Make("nine", root_, 9);
  Load("<COPY><WINDOW class=\"ITEM\" text=\"p\" id=\"3\"/></COPY>");
  EXPECT_EQ(10u, root_->last->id);
  Load("<COPY><WINDOW class=\"ITEM\" text=\"q\" id=\"50\"/></COPY>");
  EXPECT_EQ(50u, root_->last->id);
}

TEST_F(XmlWindowTest, PastedRadioGroupsStayTogetherInAFreeGroup) {
  WINDOW* g1 = Make("g1", root_, 1);
  WINDOW* g2 = Make("g2", root_, 2);
  g1->group = 1;
  g2->group = 2;
  Load("<COPY><WINDOW class=\"ITEM\" text=\"r1\" group=\"1\"/><WINDOW class=\"ITEM\" text=\"r2\" "
       "group=\"1\"/><WINDOW class=\"ITEM\" text=\"r3\" group=\"2\"/>"
       "<WINDOW class=\"ITEM\" text=\"r4\" group=\"0\"/></COPY>");
  std::vector<WINDOW*> all = Children(root_);
  ASSERT_EQ(6u, all.size());
  EXPECT_EQ(3, all[2]->group);
  EXPECT_EQ(3, all[3]->group);
  EXPECT_EQ(4, all[4]->group);
  EXPECT_EQ(0, all[5]->group);
  // Outside COPY the group is taken as written.
  Load("<WINDOW class=\"ITEM\" text=\"plain\" id=\"77\" group=\"1\"/>");
  EXPECT_EQ(1, root_->last->group);
}

TEST_F(XmlWindowTest, CopyIntoAPlainWindowLandsInItsContainerAndThePathStillHolds) {
  WINDOW* box = Make("box", root_, 1, WindowLayout_Of(0, 0, 10, 10), "BOX");
  Make("leaf", box, 5, WindowLayout_Of(0, 0, 10, 10), "ITEM");
  Make("other", box, 6, WindowLayout_Of(0, 0, 10, 10), "ITEM");
  std::string undo;
  Load("<WINDOW class=\"BOX\" id=\"1\">\n<WINDOW class=\"ITEM\" id=\"5\">\n"
       "<COPY><WINDOW class=\"ITEM\" text=\"pasted\" id=\"1\"/></COPY>\n"
       "<WINDOW class=\"ITEM\" text=\"under leaf\" id=\"9\"/>\n"
       "</WINDOW>\n"
       "<WINDOW class=\"ITEM\" id=\"6\" x=\"44\"/>\n"
       "</WINDOW>\n",
       &undo);
  EXPECT_EQ((std::vector<std::string>{"leaf", "other", "pasted"}), ChildTexts(box));
  WINDOW* leaf = box->first;
  EXPECT_EQ(std::vector<std::string>{"under leaf"}, ChildTexts(leaf));
  EXPECT_EQ(44, Window_FindById(box, 6)->rect.x);
  EXPECT_EQ(
      "<WINDOW class=\"BOX\" id=\"1\">\n<DELETE>\n<WINDOW class=\"ITEM\" text=\"pasted\" "
      "id=\"7\"/>\n</DELETE>\n</WINDOW>\n",
      undo);
}

TEST_F(XmlWindowTest, ElementDirectlyInCopyRecordsTheWindowsFragment) {
  WINDOW* box = Make("box", root_, 1, WindowLayout_Of(0, 0, 10, 10), "BOX");
  std::string undo;
  Load("<WINDOW class=\"BOX\" id=\"1\"><COPY><NOTE v=\"42\"/>"
       "<WINDOW class=\"ITEM\" text=\"w\"><NOTE v=\"7\"/></WINDOW></COPY></WINDOW>",
       &undo);
  EXPECT_EQ(1, NoteCount(box));
  EXPECT_EQ(42, box->userData[1]);
  ASSERT_EQ(1, box->count);
  EXPECT_EQ(1, NoteCount(box->first));  // inside a copied window: no fragment
  EXPECT_EQ(
      "<WINDOW class=\"BOX\" id=\"1\">\n<DELETE>\n<NOTE v=\"42\"/>\n</DELETE>\n</WINDOW>\n"
      "<WINDOW class=\"BOX\" id=\"1\">\n<DELETE>\n<WINDOW class=\"ITEM\" text=\"w\" id=\"1\"/>\n"
      "</DELETE>\n</WINDOW>\n",
      undo);
  Load(undo);
  EXPECT_EQ(0, NoteCount(box));
  EXPECT_EQ(0, box->count);
}

TEST_F(XmlWindowTest, ReadTagEventBitsInsideCopyAndDelete) {
  WINDOW* w = Make("w", root_, 4);
  std::vector<std::pair<std::string, intptr_t>> got;
  std::vector<bool> fragments;
  SetBehaviour(w, [&](WINDOW*, uint32_t m, intptr_t a, intptr_t b, intptr_t c) {
    if (m == MSG_XML_READ_TAG) {
      got.emplace_back(reinterpret_cast<XML_TAG*>(a)->name(), b);
      fragments.push_back(c != 0);
    }
    return intptr_t(0);
  });
  std::string undo;
  Load("<WINDOW class=\"REC\" id=\"4\"><COPY><A/><B><C/></B></COPY><DELETE><D/></DELETE></WINDOW>",
       &undo);
  // C lies inside B, an element and no window of the COPY: it is a copied
  // element of the window too.
  EXPECT_EQ((std::vector<std::pair<std::string, intptr_t>>{
                {"A", 3 | 0x40000}, {"B", 1 | 0x40000}, {"C", 3 | 0x40000}, {"D", 3 | 0x80000}}),
            got);
  EXPECT_EQ((std::vector<bool>{true, true, true, false}), fragments);
  EXPECT_EQ("", undo);  // the recording window answered 0
  // Inside a window of the COPY an element belongs to that window's copy.
  got.clear();
  Load("<WINDOW class=\"REC\" id=\"4\"><COPY><FOO><WINDOW class=\"ITEM\" text=\"in\"><E/></WINDOW></FOO></COPY>"
       "</WINDOW>",
       &undo);
  // FOO is w's; E went to the copied window.
  EXPECT_EQ((std::vector<std::pair<std::string, intptr_t>>{{"FOO", 1 | 0x40000}}), got);
}

// A window wrapped in elements the reader does not know is still an
// outermost window of the COPY: its UNDO record deletes it, at any depth of
// such wrapping, and windows inside it are not recorded on their own.
TEST_F(XmlWindowTest, WindowsWrappedInUnknownElementsOfACopyAreRecorded) {
  WINDOW* box = Make("box", root_, 1, WindowLayout_Of(0, 0, 10, 10), "BOX");
  std::string undo;
  Load("<WINDOW class=\"BOX\" id=\"1\"><COPY><FOO><WINDOW class=\"ITEM\" text=\"a\"/>"
       "<BAR><WINDOW class=\"BOX\" text=\"b\"><WINDOW class=\"ITEM\" text=\"in b\"/></WINDOW></BAR></FOO>"
       "</COPY></WINDOW>",
       &undo);
  EXPECT_EQ((std::vector<std::string>{"a", "b"}), ChildTexts(box));
  EXPECT_EQ(
      "<WINDOW class=\"BOX\" id=\"1\">\n<DELETE>\n<WINDOW class=\"ITEM\" text=\"a\" id=\"1\"/>\n</DELETE>\n"
      "</WINDOW>\n"
      "<WINDOW class=\"BOX\" id=\"1\">\n<DELETE>\n<WINDOW class=\"BOX\" text=\"b\" id=\"2\"/>\n</DELETE>\n"
      "</WINDOW>\n",
      undo);
  Load(undo);
  EXPECT_EQ(0, box->count);

  // A window whose element lies in the element of a plain window goes up to
  // the container: no window of the COPY holds it, so it has its own record.
  undo.clear();
  Load("<WINDOW class=\"BOX\" id=\"1\"><COPY><WINDOW class=\"ITEM\" text=\"c\"><WINDOW class=\"ITEM\" text=\"d\"/>"
       "</WINDOW></COPY></WINDOW>",
       &undo);
  EXPECT_EQ((std::vector<std::string>{"c", "d"}), ChildTexts(box));
  EXPECT_NE(std::string::npos, undo.find("text=\"d\"")) << undo;
  Load(undo);
  EXPECT_EQ(0, box->count);
}

// ---------------------------------------------------------------------------
// DELETE.

TEST_F(XmlWindowTest, DeleteCallsTheHookFirstAndKeepsTheCurrentWindow) {
  WINDOW* p = Make("p", root_, 1, WindowLayout_Of(0, 0, 10, 10), "BOX");
  WINDOW* victim = Make("victim", p, 2, WindowLayout_Of(0, 0, 10, 10), "ITEM");
  // The serial tells the freed victim from a window made later at its
  // address (the "after" window may well take it).
  const uint64_t victimSerial = Window_GetSerial(victim);
  bool aliveAtHook = false;
  SetBehaviourByText("p", [&](WINDOW*, uint32_t, intptr_t, intptr_t, intptr_t) { return 0; });
  struct Probe {
    WINDOW* victim;
    uint64_t serial;
    bool* alive;
  } probe{victim, victimSerial, &aliveAtHook};
  dstring text(256);
  text.set("<WINDOW class=\"BOX\" id=\"1\"><DELETE><WINDOW class=\"ITEM\" text=\"victim\" id=\"2\">"
           "<WINDOW class=\"ITEM\" text=\"inner\"/></WINDOW></DELETE>"
           "<WINDOW class=\"ITEM\" text=\"after\" id=\"3\"/></WINDOW>");
  (void)Window_LoadXmlText(
      root_, &text,
      [](WINDOW* w, void* user, int32_t deleting) -> int32_t {
        Probe* pr = static_cast<Probe*>(user);
        if (deleting && w == pr->victim) *pr->alive = Window_IsAlive(w, pr->serial);
        g_hookCalls.push_back(std::string(w->text.c_str()) + ":" + std::to_string(deleting));
        return 0;
      },
      &probe, nullptr, 0, 0, 0);
  EXPECT_TRUE(aliveAtHook);
  EXPECT_FALSE(Window_IsAlive(victim, victimSerial));
  EXPECT_EQ(std::vector<std::string>{"after"}, ChildTexts(p));
  EXPECT_EQ((std::vector<std::string>{"p:0", "victim:1", "after:0"}), g_hookCalls);
}

TEST_F(XmlWindowTest, DeleteOfAMissingWindowCreatesNothing) {
  Make("here", root_, 1);
  std::string undo;
  Load("<DELETE><WINDOW class=\"ITEM\" text=\"ghost\" id=\"5\"><WINDOW class=\"ITEM\" text=\"x\"/>"
       "</WINDOW><WINDOW class=\"ITEM\"/><WINDOW class=\"ITEM\" text=\"here\"/></DELETE>"
       "<COPY><DELETE><WINDOW class=\"REC\" text=\"here\" id=\"1\"/></DELETE></COPY>",
       &undo);
  EXPECT_EQ(std::vector<std::string>{"here"}, ChildTexts(root_));
  EXPECT_TRUE(g_hookCalls.empty());
  EXPECT_EQ("", undo);
}

// ---------------------------------------------------------------------------
// SETID and RENAME.

TEST_F(XmlWindowTest, SetIdMakesTheIdUniqueAndRecordsItsUndo) {
  WINDOW* box = Make("box", root_, 1, WindowLayout_Of(0, 0, 10, 10), "BOX");
  WINDOW* w = Make("w", box, 2, WindowLayout_Of(0, 0, 10, 10), "ITEM");
  Make("s4", box, 4, WindowLayout_Of(0, 0, 10, 10), "ITEM");
  Make("s5", box, 5, WindowLayout_Of(0, 0, 10, 10), "ITEM");
  std::string undo;
  Load("<WINDOW class=\"BOX\" id=\"1\"><SETID id=\"4\"><WINDOW class=\"ITEM\" id=\"2\"/></SETID>"
       "</WINDOW>",
       &undo);
  EXPECT_EQ(6u, w->id);
  EXPECT_EQ(
      "<WINDOW class=\"BOX\" id=\"1\">\n<SETID id=\"2\">\n<WINDOW class=\"ITEM\" text=\"w\" "
      "id=\"6\"/>\n</SETID>\n</WINDOW>\n",
      undo);
  Load(undo);
  EXPECT_EQ(2u, w->id);
}

TEST_F(XmlWindowTest, RenameUndoEscapesTheOldText) {
  struct Case {
    const char* oldText;
    const char* newEscaped;  // as written in the RENAME's text attribute
    const char* newText;
  };
  const Case cases[] = {
      {"plain", "renamed", "renamed"},
      {"say \"hi\"", "back\\\\slash", "back\\slash"},
      {"a\\b\"c", "q\\\"", "q\""},
      {"ends\\", "", ""},
  };
  for (const Case& k : cases) {
    Window_DestroyChildren(root_);
    WINDOW* w = Make(k.oldText, root_, 3, WindowLayout_Of(0, 0, 10, 10), "ITEM");
    std::string undo;
    Load(std::string("<RENAME text=\"") + k.newEscaped + "\"><WINDOW class=\"ITEM\" id=\"3\"/>" +
             "</RENAME>",
         &undo);
    EXPECT_STREQ(k.newText, w->text.c_str()) << k.oldText;
    std::string expected = "<RENAME text=\"";
    for (const char* p = k.oldText; *p; ++p) {
      if (*p == '"' || *p == '\\') expected += '\\';
      expected += *p;
    }
    expected += "\">\n<WINDOW class=\"ITEM\" text=\"";
    for (const char* p = k.newText; *p; ++p) {
      if (*p == '"' || *p == '\\') expected += '\\';
      expected += *p;
    }
    expected += "\" id=\"3\"/>\n</RENAME>\n";
    EXPECT_EQ(expected, undo);
    Load(undo);
    EXPECT_STREQ(k.oldText, w->text.c_str());
    ASSERT_EQ(1, root_->count);
  }
}

TEST_F(XmlWindowTest, RenameSendsTheTextAndInnerCommandsEndWithThemselves) {
  WINDOW* a = Make("a", root_, 1);
  WINDOW* b = Make("b", root_, 2);
  WINDOW* c = Make("c", root_, 3);
  std::vector<std::string> set;
  for (WINDOW* w : {a, b, c}) {
    SetBehaviour(w, [&](WINDOW*, uint32_t m, intptr_t x, intptr_t, intptr_t) {
      if (m == MSG_SETTEXT) set.push_back(reinterpret_cast<string*>(x)->c_str());
      return intptr_t(0);
    });
  }
  Load("<RENAME text=\"outer\"><WINDOW class=\"REC\" id=\"1\"/>"
       "<RENAME text=\"inner\"><WINDOW class=\"REC\" id=\"2\"/></RENAME>"
       "<WINDOW class=\"REC\" id=\"3\"/></RENAME>");
  EXPECT_STREQ("outer", a->text.c_str());
  EXPECT_STREQ("inner", b->text.c_str());
  EXPECT_STREQ("outer", c->text.c_str());
  EXPECT_EQ((std::vector<std::string>{"outer", "inner", "outer"}), set);
  Load("<SETID id=\"10\"><WINDOW class=\"REC\" id=\"1\"/><SETID id=\"20\">"
       "<WINDOW class=\"REC\" id=\"2\"/></SETID><WINDOW class=\"REC\" id=\"3\"/></SETID>");
  EXPECT_EQ(10u, a->id);
  EXPECT_EQ(20u, b->id);
  EXPECT_EQ(11u, c->id);
}

}  // namespace


// A text read once (by a check that keeps its tags) and applied from its
// tags does what reading the text does: the same windows, hook calls and
// UNDO records, whatever the elements (nested, closed by an end tag or by
// "/>", handed to a window, COPY, DELETE, RENAME, SETID).
TEST_F(XmlWindowTest, APreparsedTextAppliesAsTheTextDoes) {
  const std::string existing =
      "<WINDOW class=\"BOX\" text=\"box\" id=\"1\"><WINDOW class=\"ITEM\" text=\"w\" id=\"2\"/>"
      "<WINDOW class=\"ITEM\" text=\"s4\" id=\"4\"></WINDOW></WINDOW>";
  const char* cases[] = {
      "<QBML><WINDOW class=\"BOX\" text=\"a\" x=\"5\"><WINDOW class=\"ITEM\" text=\"in\" x=\"3\"></WINDOW>"
      "<WINDOW class=\"BOX\" text=\"deep\"><WINDOW class=\"ITEM\" text=\"deeper\"/></WINDOW></WINDOW>"
      "<WINDOW class=\"ITEM\" text=\"b\"/></QBML>",
      "<WINDOW class=\"BOX\" id=\"1\"><NOTE v=\"3\"/><NOTE v=\"4\"></NOTE></WINDOW>",
      "<COPY delta_x=\"10\"><WINDOW class=\"BOX\" text=\"c\" id=\"1\" x=\"5\"><WINDOW class=\"ITEM\" text=\"in\"/>"
      "</WINDOW><WINDOW class=\"ITEM\" text=\"d\" id=\"2\" x=\"7\"/></COPY>",
      "<WINDOW class=\"BOX\" id=\"1\"><DELETE><WINDOW class=\"ITEM\" id=\"2\"/></DELETE></WINDOW>",
      "<WINDOW class=\"BOX\" id=\"1\"><RENAME text=\"x\\\"y\"><WINDOW class=\"ITEM\" id=\"2\"/></RENAME></WINDOW>",
      "<WINDOW class=\"BOX\" id=\"1\"><SETID id=\"4\"><WINDOW class=\"ITEM\" id=\"2\"/></SETID></WINDOW>",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    struct Outcome {
      int32_t result = 0;
      std::string windows, undo;
      std::vector<std::string> hooks;
    };
    Outcome outcomes[2];
    for (int preparsed = 0; preparsed < 2; ++preparsed) {
      Window_DestroyChildren(root_);
      ASSERT_EQ(1, Load(existing));
      g_hookCalls.clear();
      dstring source(4096);
      source.set(text);
      dstring undo(4096);
      Outcome& o = outcomes[preparsed];
      if (preparsed) {
        XmlDocument document;
        ASSERT_EQ(1, Xml_Parse(&document, source.c_str(), nullptr, nullptr));
        o.result = Window_LoadXmlDocument(root_, &document, RecordHook, nullptr, &undo, 0, 0, 0);
        EXPECT_EQ(nullptr, document.tags.first) << "the document is emptied";
      } else {
        o.result = Window_LoadXmlText(root_, &source, RecordHook, nullptr, &undo, 0, 0, 0);
      }
      o.windows = WriteChildren(root_);
      o.undo = Str(undo);
      o.hooks = g_hookCalls;
    }
    EXPECT_EQ(1, outcomes[0].result);
    EXPECT_EQ(outcomes[0].result, outcomes[1].result);
    EXPECT_EQ(outcomes[0].windows, outcomes[1].windows);
    EXPECT_EQ(outcomes[0].undo, outcomes[1].undo);
    EXPECT_EQ(outcomes[0].hooks, outcomes[1].hooks);
    EXPECT_FALSE(outcomes[0].hooks.empty());
  }
}
