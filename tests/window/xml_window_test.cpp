// Window trees as XML: the reader's elements and commands, the UNDO records
// it writes, the writer's masks and paths; a round trip of a tree with every
// attribute and a property test that undoes random edit sequences.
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
#include "platform/lists.h"
#include "platform/xml_attributes.h"
#include "window/window_helper.h"
#include "window/window_testing.h"

using namespace wintest;

namespace {

// ---------------------------------------------------------------------------
// Test classes. BOX is a container, ITEM is not. Both keep class data that
// travels through the writer and the reader: a colour (attribute "colour"),
// a label kept in the hint (attribute "label", escaped) and up to three NOTE
// child elements (userData[0] the count, userData[1..3] the values). A NOTE
// directly inside COPY is added and its UNDO fragment written; a NOTE inside
// DELETE removes the note with that value.

int32_t NoteCount(WINDOW* w) { return int32_t(w->userData[0]); }

void AddNote(WINDOW* w, int32_t value) {
  if (w->userData[0] < 3) w->userData[1 + w->userData[0]++] = value;
}

bool RemoveNote(WINDOW* w, int32_t value) {
  for (intptr_t i = 0; i < w->userData[0]; ++i) {
    if (w->userData[1 + i] == value) {
      for (intptr_t j = i; j + 1 < w->userData[0]; ++j) w->userData[1 + j] = w->userData[2 + j];
      --w->userData[0];
      return true;
    }
  }
  return false;
}

WINDOW* BoxClass();

// MSG_GETTEXT messages the test classes received (lookups ask for texts).
int64_t g_textRequests = 0;

intptr_t DataProc(WINDOW* w, uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  switch (message) {
    case MSG_GETTEXT:
      ++g_textRequests;
      return Window_DefaultMessageProc(w, message, a, b, c);
    case MSG_CREATE:
      if (w->windowClass == BoxClass()) w->flags |= WF_CONTAINER;
      return 1;
    case MSG_XML_READ: {
      XML_TAG* tag = reinterpret_cast<XML_TAG*>(a);
      uint32_t colour = 0;
      if (AttributeList_GetUIntList(&tag->attributes, "colour", &colour, 0, UINT32_MAX, 0, 1)) {
        w->colour = colour;
      }
      cstring<256> label;
      if (AttributeList_GetString(&tag->attributes, "label", &label)) w->hint.setString(label);
      return 0;
    }
    case MSG_XML_WRITE: {
      string* out = reinterpret_cast<string*>(a);
      out->appendf("colour=\"%u\" label=\"", w->colour);
      out->appendEscapedString(&w->hint, "\"\\");
      out->append("\"");
      return 0;
    }
    case MSG_XML_WRITE_TAG: {
      string* out = reinterpret_cast<string*>(a);
      for (intptr_t i = 0; i < w->userData[0]; ++i) {
        out->appendf("<NOTE v=\"%d\"/>\n", int(w->userData[1 + i]));
      }
      return 0;
    }
    case MSG_XML_READ_TAG: {
      XML_TAG* tag = reinterpret_cast<XML_TAG*>(a);
      if (std::strcmp(tag->name(), "NOTE") != 0) return 0;
      int32_t v = 0;
      AttributeList_GetIntList(&tag->attributes, "v", &v, INT32_MIN, INT32_MAX, 0, 1);
      if (b & WXML_TAG_IN_DELETE) return RemoveNote(w, v) ? 1 : 0;
      AddNote(w, v);
      if (c) reinterpret_cast<string*>(c)->appendf("<NOTE v=\"%d\"/>\n", int(v));
      return 1;
    }
    default:
      return Window_DefaultMessageProc(w, message, a, b, c);
  }
}

struct DataClass : public WINDOW {
  explicit DataClass(const char* name) {
    text.set(name);
    messageProc = DataProc;
  }
};

WINDOW* BoxClass() {
  static DataClass record("BOX");
  return &record;
}

WINDOW* ItemClass() {
  static DataClass record("ITEM");
  return &record;
}

bool DescribeFake(Resource* font, string* family, int32_t* size, uint32_t* style) {
  family->set("tahoma");
  *size = AsFake(font)->size;
  *style = uint32_t(AsFake(font)->style);
  return true;
}

// Hook calls as "text:deleting".
std::vector<std::string> g_hookCalls;

int32_t RecordHook(WINDOW* window, void* user, int32_t deleting) {
  (void)user;
  g_hookCalls.push_back(std::string(window->text.c_str()) + ":" + std::to_string(deleting));
  return 0;
}

std::string Str(const string& s) { return std::string(s.c_str(), size_t(s.length)); }

class XmlWindowTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    Window_RegisterClass(ItemClass(), FourCC("TITM"));
    Window_RegisterClass(BoxClass(), FourCC("TBOX"));
    WindowXmlFontHooks fonts;
    fonts.describeFont = DescribeFake;
    WindowXml_SetFontHooks(&fonts);
    g_hookCalls.clear();
    root_ = Make("root", nullptr, 0, WindowLayout_Of(0, 0, 1000, 800), "BOX");
    ASSERT_NE(nullptr, root_);
  }
  void TearDown() override {
    WindowXml_SetFontHooks(nullptr);
    WindowTest::TearDown();
  }

  // Loads text under root (the test root when null) with the hook.
  int32_t Load(const std::string& text, std::string* undo = nullptr, WINDOW* root = nullptr,
               uint32_t flags = 0, int32_t offsetX = 0, int32_t offsetY = 0) {
    dstring source(4096);
    source.appendN(text.data(), int(text.size()));
    dstring undoText(4096);
    int32_t result = Window_LoadXmlText(root ? root : root_, &source, RecordHook, nullptr,
                                        undo ? &undoText : nullptr, flags, offsetX, offsetY);
    if (undo) *undo = Str(undoText);
    return result;
  }

  static std::string Write(WINDOW* window, uint32_t mask = WXML_TREE) {
    dstring out(4096);
    EXPECT_EQ(1, Window_WriteXml(window, &out, mask, 0, 0));
    return Str(out);
  }

  static std::string WriteChildren(WINDOW* window) {
    std::string text;
    for (WINDOW* c = window->first; c; c = c->next) text += Write(c);
    return text;
  }

  std::string Path(WINDOW* window, int32_t* depth) {
    dstring out(1024);
    *depth = Window_WriteXmlPath(window, &out, root_);
    return Str(out);
  }

  static std::vector<WINDOW*> Children(WINDOW* window) {
    std::vector<WINDOW*> out;
    for (WINDOW* c = window->first; c; c = c->next) out.push_back(c);
    return out;
  }

  static std::vector<std::string> ChildTexts(WINDOW* window) {
    std::vector<std::string> out;
    for (WINDOW* c = window->first; c; c = c->next) out.push_back(c->text.c_str());
    return out;
  }

  WINDOW* root_ = nullptr;
};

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

// ---------------------------------------------------------------------------
// Writer.

TEST_F(XmlWindowTest, WriterWritesTheFixedOrderChildrenAndChildElements) {
  WINDOW* box = Make("pa\"ge", root_, 3, WindowLayout_Of(10, 20, 300, 200), "BOX");
  box->flags |= 0x30;
  box->group = 2;
  box->colour = 5;
  box->hint.set("lab\\el");
  AddNote(box, 8);
  WINDOW* item = Make("knob", box, 0, WindowLayout_Of(1, 2, 30, 40), "ITEM");
  Window_SetFont(item, nullptr);
  EXPECT_EQ(
      "<WINDOW class=\"BOX\" text=\"pa\\\"ge\" x=\"10\" y=\"20\" width=\"300\" height=\"200\" "
      "id=\"3\" state=\"49\" group=\"2\" font=\"tahoma,11,0\" colour=\"5\" label=\"lab\\\\el\">\n"
      "<WINDOW class=\"ITEM\" text=\"knob\" x=\"1\" y=\"2\" width=\"30\" height=\"40\" state=\"1\" "
      "group=\"0\" colour=\"0\" label=\"\">\n"
      "</WINDOW>\n"
      "<NOTE v=\"8\"/>\n"
      "</WINDOW>\n",
      Write(box));
  dstring out(256);
  EXPECT_EQ(1, Window_WriteXml(box, &out, WXML_DELETE | WXML_EMPTY, 5, 6));
  EXPECT_EQ("<WINDOW class=\"BOX\" text=\"pa\\\"ge\" id=\"3\">\n</WINDOW>\n", Str(out));
  out.clear();
  EXPECT_EQ(1, Window_WriteXml(box, &out, WXML_X | WXML_Y, 5, 6));
  EXPECT_EQ("<WINDOW class=\"BOX\" x=\"15\" y=\"26\">\n</WINDOW>\n", Str(out));
}

TEST_F(XmlWindowTest, WriteXmlOpenMasks) {
  struct Case {
    uint32_t mask;
    const char* expected;
  };
  cstring<16> cls("FADER");
  cstring<16> text("t\"x");
  cstring<32> attributes("a=\"1\"");
  Resource* font = Window_GetDefaultFont();
  const Case cases[] = {
      {0, "<WINDOW class=\"FADER\">\n"},
      {WXML_EMPTY | 0x1 | 0x800, "<WINDOW class=\"FADER\"/>\n"},
      {WXML_TEXT | WXML_EMPTY, "<WINDOW class=\"FADER\" text=\"t\\\"x\"/>\n"},
      {WXML_ID | WXML_STATE, "<WINDOW class=\"FADER\" id=\"4000000000\" state=\"250\">\n"},
      {WXML_CLASS_DATA | WXML_GROUP, "<WINDOW class=\"FADER\" group=\"4294967295\" a=\"1\">\n"},
      {WXML_FONT | WXML_WIDTH | WXML_HEIGHT,
       "<WINDOW class=\"FADER\" width=\"3\" height=\"4\" font=\"tahoma,11,0\">\n"},
  };
  for (const Case& k : cases) {
    dstring out(256);
    Window_WriteXmlOpen(&out, &cls, &text, Rect{1, 2, 3, 4}, 4000000000u, 0x1FA, -1,
                        &attributes, font, k.mask);
    EXPECT_EQ(k.expected, Str(out)) << std::hex << k.mask;
  }
  dstring out(64);
  Window_WriteXmlOpen(&out, &cls, nullptr, Rect{}, 0, 0, 0, nullptr, nullptr,
                      WXML_TEXT | WXML_ID | WXML_FONT | WXML_CLASS_DATA);
  EXPECT_EQ("<WINDOW class=\"FADER\" text=\"\">\n", Str(out));
  EXPECT_EQ(0, Window_WriteXmlOpen(nullptr, &cls, nullptr, Rect{}, 0, 0, 0, nullptr,
                                   nullptr, 0));
}

TEST_F(XmlWindowTest, TextWithQuotesAndBackslashesReadsBackUnchanged) {
  const char* texts[] = {"a\"b", "\\", "\"\"", "x\\\"y", "<tag/> = 'q'"};
  for (const char* t : texts) {
    Window_DestroyChildren(root_);
    Make(t, root_, 1, WindowLayout_Of(0, 0, 5, 5), "ITEM");
    std::string written = Write(root_->first);
    Window_DestroyChildren(root_);
    Load(written);
    ASSERT_EQ(1, root_->count) << t;
    EXPECT_STREQ(t, root_->first->text.c_str());
  }
}

TEST_F(XmlWindowTest, WriterStopsWhenAWindowDiesInItsHandlers) {
  for (uint32_t killer : {MSG_GETTEXT, MSG_XML_WRITE, MSG_XML_WRITE_TAG}) {
    Window_DestroyChildren(root_);
    WINDOW* p = Make("p", root_, 1);
    const std::string victim = "victim" + std::to_string(killer);
    SetBehaviourByText(victim, [killer](WINDOW* w, uint32_t m, intptr_t, intptr_t, intptr_t) {
      if (m == MSG_CREATE) return intptr_t(1);
      if (m == killer) Window_Destroy(w);
      return intptr_t(0);
    });
    Make(victim.c_str(), p, 2);
    dstring out(256);
    EXPECT_EQ(0, Window_WriteXml(p, &out, WXML_TREE, 0, 0)) << killer;
    EXPECT_EQ(0u, Str(out).find("<WINDOW class=\"REC\" text=\"p\""));
  }
  dstring out(16);
  EXPECT_EQ(0, Window_WriteXml(nullptr, &out, WXML_TREE, 0, 0));
}

TEST_F(XmlWindowTest, PathNamesWindowsByIdElseText) {
  WINDOW* p = Make("pa\"ge", root_, 0, WindowLayout_Of(0, 0, 10, 10), "BOX");
  WINDOW* c = Make("c", p, 12, WindowLayout_Of(0, 0, 10, 10), "BOX");
  WINDOW* leaf = Make("leaf", c, 0, WindowLayout_Of(0, 0, 10, 10), "ITEM");
  int32_t depth = 0;
  EXPECT_EQ(
      "<WINDOW class=\"BOX\" text=\"pa\\\"ge\">\n<WINDOW class=\"BOX\" id=\"12\">\n"
      "<WINDOW class=\"ITEM\" text=\"leaf\">\n",
      Path(leaf, &depth));
  EXPECT_EQ(3, depth);
  // Each case writes nothing and answers 0.
  WINDOW* outside = Make("outside", nullptr, 0, WindowLayout_Of(0, 0, 10, 10));
  WINDOW* dead = Make("dead", p);
  Window_Destroy(dead);
  dstring out(64);
  EXPECT_EQ(0, Window_WriteXmlPath(root_, &out, root_));
  EXPECT_EQ(0, Window_WriteXmlPath(outside, &out, root_));
  EXPECT_EQ(0, Window_WriteXmlPath(dead, &out, root_));
  EXPECT_EQ(0, Window_WriteXmlPath(leaf, &out, dead));
  EXPECT_EQ(0, Window_WriteXmlPath(leaf, nullptr, root_));
  EXPECT_EQ("", Str(out));
  // Null root: the desktop root.
  EXPECT_EQ(4, Window_WriteXmlPath(leaf, &out, nullptr));
  EXPECT_EQ(0, Str(out).find("<WINDOW class=\"BOX\" text=\"root\">\n"));
  out.clear();
  Window_WriteXmlPathEnd(&out, 2);
  EXPECT_EQ("</WINDOW>\n</WINDOW>\n", Str(out));
  Window_WriteXmlPathEnd(nullptr, 2);
  Window_Destroy(outside);
}

// ---------------------------------------------------------------------------
// Round trip.

TEST_F(XmlWindowTest, RoundTripOfATreeWithEveryAttribute) {
  WINDOW* page = Make("Page \"1\"", root_, 1, WindowLayout_Of(0, 0, 640, 480), "BOX");
  page->colour = 0x12345678;
  page->hint.set("he said \"go\\stop\"");
  AddNote(page, -3);
  AddNote(page, 99);
  Window_SetFlags(page, 0x50);
  WINDOW* group = Make("group", page, 7, WindowLayout_Of(5, 6, 200, 100), "BOX");
  Window_SetTransparent(group, 1);
  Window_Enable(group, 0);
  WINDOW* a = Make("a\\b", group, 2, WindowLayout_Of(1, 2, 3, 4), "ITEM");
  a->group = 5;
  Resource* big = Window_AcquireFont(20, 1);
  Window_SetFont(a, big);
  Window_ReleaseFont(big);
  WINDOW* b = Make("", group, 3, WindowLayout_Of(-5, -6, 0, 7), "ITEM");
  b->flags &= ~WF_VISIBLE;
  Make("plain", page, 0, WindowLayout_Of(9, 9, 9, 9), "BKG");
  WINDOW* second = Make("second", root_, 2, WindowLayout_Of(700, 0, 50, 50), "ITEM");
  AddNote(second, 1);

  const std::string text = WriteChildren(root_);
  for (const char* piece : {" text=", " x=", " y=", " width=", " height=", " id=", " state=",
                            " group=", " font=\"tahoma,20,1\"", " colour=", " label=", "<NOTE",
                            "class=\"BKG\""}) {
    EXPECT_NE(std::string::npos, text.find(piece)) << piece;
  }
  WINDOW* empty = Make("empty", nullptr, 0, WindowLayout_Of(0, 0, 1000, 800), "BOX");
  EXPECT_EQ(1, Load(text, nullptr, empty));
  EXPECT_EQ(text, WriteChildren(empty));
  Window_Destroy(empty);
}

// ---------------------------------------------------------------------------
// Property: random edits applied as DO texts (recording the reader's UNDO
// records; the UNDO of moves and deletions is composed here the way the
// editor composes it), then every UNDO text applied in reverse order, give
// back the saved tree byte for byte.

std::string Escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

std::string RandomText(std::mt19937& rng) {
  static const char kAlphabet[] = "ab \"\\'<>/=xyz";
  std::string text;
  int n = int(rng() % 8);
  for (int i = 0; i < n; ++i) text += kAlphabet[rng() % (sizeof(kAlphabet) - 1)];
  return text;
}

void BuildRandomTree(std::mt19937& rng, WINDOW* parent, int depth) {
  int n = 1 + int(rng() % 4);
  for (int i = 0; i < n; ++i) {
    const bool box = depth < 3 && rng() % 2 == 0;
    const uint32_t id = uint32_t(i * 3 + 1 + rng() % 3);  // unique among the siblings
    const std::string text = RandomText(rng);
    WINDOW* w = Window_Create(box ? "BOX" : "ITEM", text.c_str(),
                              WindowLayout_Of(int32_t(rng() % 300), int32_t(rng() % 300),
                                              1 + int32_t(rng() % 200), 1 + int32_t(rng() % 200)),
                              parent, id, WindowCreatedCallback());
    ASSERT_NE(nullptr, w);
    static const uint32_t kStates[] = {0x1, 0x0, 0x3, 0x5, 0x71, 0xF7};
    w->flags = (w->flags & ~0xFFu) | kStates[rng() % 6];
    w->group = int32_t(rng() % 4);
    w->colour = uint32_t(rng());
    w->hint.set(RandomText(rng).c_str());
    for (uint32_t k = rng() % 3; k > 0; --k) AddNote(w, int32_t(rng() % 100));
    if (rng() % 3 == 0) {
      Resource* font = Window_AcquireFont(8 + int32_t(rng() % 10), int32_t(rng() % 2));
      Window_SetFont(w, font);
      Window_ReleaseFont(font);
    }
    if (box) BuildRandomTree(rng, w, depth + 1);
  }
}

void Collect(WINDOW* window, std::vector<WINDOW*>* out) {
  for (WINDOW* c = window->first; c; c = c->next) {
    out->push_back(c);
    Collect(c, out);
  }
}

TEST_F(XmlWindowTest, RandomEditsUndoToTheSavedTree) {
  const int kSequences = 150;
  const int kEdits = 10;
  for (int seed = 1; seed <= kSequences; ++seed) {
    std::mt19937 rng{uint32_t(seed)};
    Window_DestroyChildren(root_);
    BuildRandomTree(rng, root_, 0);
    const std::string original = WriteChildren(root_);

    auto path = [&](WINDOW* w, int32_t* depth) {
      if (w == root_) {
        *depth = 0;
        return std::string();
      }
      return Path(w, depth);
    };
    auto closes = [](int32_t depth) {
      std::string out;
      for (int32_t i = 0; i < depth; ++i) out += "</WINDOW>\n";
      return out;
    };
    auto key = [](WINDOW* w) {
      return std::string("<WINDOW class=\"") + w->windowClass->text.c_str() + "\" id=\"" +
             std::to_string(w->id) + "\"";
    };

    std::vector<std::string> undos;
    std::string log;
    for (int edit = 0; edit < kEdits; ++edit) {
      std::vector<WINDOW*> all;
      Collect(root_, &all);
      if (all.empty()) break;
      WINDOW* w = all[rng() % all.size()];
      WINDOW* parent = w->owner;
      int32_t depth = 0;
      const std::string p = path(parent, &depth);
      std::string doText;
      std::string undoText;  // composed here (moves, deletions)
      const int kind = int(rng() % 7);
      switch (kind) {
        case 0: {  // move, resize and reorder
          doText = p + key(w) + " x=\"" + std::to_string(rng() % 400) + "\" y=\"" +
                   std::to_string(rng() % 400) + "\" width=\"" + std::to_string(1 + rng() % 90) +
                   "\" height=\"" + std::to_string(1 + rng() % 90) + "\" z=\"" +
                   std::to_string(rng() % 5) + "\"/>\n" + closes(depth);
          undoText = p + key(w) + " x=\"" + std::to_string(w->rect.x) + "\" y=\"" +
                     std::to_string(w->rect.y) + "\" width=\"" + std::to_string(w->rect.width) +
                     "\" height=\"" + std::to_string(w->rect.height) + "\" z=\"" +
                     std::to_string(Window_GetIndex(w)) + "\"/>\n" + closes(depth);
          break;
        }
        case 1:  // rename, with quotes and backslashes
          doText = p + "<RENAME text=\"" + Escaped(RandomText(rng)) + "\">\n" + key(w) +
                   "/>\n</RENAME>\n" + closes(depth);
          break;
        case 2:  // set id
          doText = p + "<SETID id=\"" + std::to_string(1 + rng() % 12) + "\">\n" + key(w) +
                   "/>\n</SETID>\n" + closes(depth);
          break;
        case 3:
        case 4: {  // copy into some window (a plain one hands it to its container)
          WINDOW* target = rng() % 4 == 0 ? root_ : all[rng() % all.size()];
          int32_t targetDepth = 0;
          const std::string tp = path(target, &targetDepth);
          std::string copied = Write(w);
          if (kind == 4) {
            // Nested COPY: another copy inside the copied window's element,
            // or a COPY directly inside the COPY.
            WINDOW* inner = all[rng() % all.size()];
            const std::string innerCopy = "<COPY delta_x=\"" + std::to_string(rng() % 9) + "\">\n" +
                                          Write(inner) + "</COPY>\n";
            if (w->windowClass == BoxClass()) {
              copied.insert(copied.size() - std::strlen("</WINDOW>\n"), innerCopy);
            } else {
              copied = "<COPY delta_y=\"-3\">\n" + copied + "</COPY>\n";
            }
          }
          doText = tp + "<COPY delta_x=\"" + std::to_string(int(rng() % 21) - 10) +
                   "\" delta_y=\"" + std::to_string(rng() % 7) + "\">\n" + copied + "</COPY>\n" +
                   closes(targetDepth);
          if (rng() % 3 == 0 && w != all.front()) {
            // A later element in the same text, after the COPY.
            WINDOW* moved = all.front();
            int32_t md = 0;
            const std::string mp = path(moved->owner, &md);
            doText += mp + key(moved) + " x=\"" + std::to_string(rng() % 50) + "\"/>\n" + closes(md);
            undoText = mp + key(moved) + " x=\"" + std::to_string(moved->rect.x) + "\"/>\n" +
                       closes(md);
          }
          break;
        }
        case 5:
        case 6: {  // delete; its UNDO writes the window back and puts it in its place
          dstring one(256);
          ASSERT_EQ(1, Window_WriteXml(w, &one, WXML_DELETE, 0, 0));
          doText = p + "<DELETE>\n" + Str(one) + "</DELETE>\n" + closes(depth);
          undoText = p + Write(w) + closes(depth) + p + key(w) + " z=\"" +
                     std::to_string(Window_GetIndex(w)) + "\"/>\n" + closes(depth);
          break;
        }
      }
      std::string recorded;
      ASSERT_EQ(1, Load(doText, &recorded)) << "seed " << seed << "\n" << doText;
      log += "DO:\n" + doText + "UNDO:\n" + undoText + recorded;
      undos.push_back(undoText + recorded);
    }
    for (auto it = undos.rbegin(); it != undos.rend(); ++it) {
      ASSERT_EQ(1, Load(*it)) << "seed " << seed;
    }
    ASSERT_EQ(original, WriteChildren(root_)) << "seed " << seed << "\n" << log;
  }
}

// ---------------------------------------------------------------------------
// Hostile values: empty numeric attributes, extreme coordinates, many
// siblings.

std::string WithAttribute(const std::string& element, const std::string& attribute) {
  return element.substr(0, element.size() - 2) + " " + attribute + "/>";
}

TEST_F(XmlWindowTest, EmptyAndBlankNumericAttributesReadAsAbsent) {
  struct Attribute {
    const char* name;
    const char* present;  // the attribute as the base element carries it otherwise
  } attributes[] = {{"x", "x=\"3\""},          {"y", "y=\"4\""},       {"width", "width=\"50\""},
                    {"height", "height=\"60\""}, {"id", "id=\"7\""},     {"state", "state=\"1\""},
                    {"group", "group=\"2\""},   {"z", "z=\"0\""}};
  const char* blanks[] = {"", " ", "\t", "  \t \n "};
  for (const Attribute& attribute : attributes) {
    std::string base = "<WINDOW class=\"ITEM\" text=\"t\"";
    for (const Attribute& other : attributes) {
      if (&other != &attribute) base += std::string(" ") + other.present;
    }
    base += "/>";
    const std::string siblings =
        "<WINDOW class=\"ITEM\" text=\"s1\" id=\"1\" x=\"9\"/><WINDOW class=\"ITEM\" text=\"s2\"/>";
    WINDOW* plain = Make("plain", nullptr, 0, WindowLayout_Of(0, 0, 100, 100), "BOX");
    ASSERT_EQ(1, Load(siblings + base, nullptr, plain));
    const std::string expectedOnce = WriteChildren(plain);
    // The second load finds the windows and updates them (z reorders).
    ASSERT_EQ(1, Load(siblings + base, nullptr, plain));
    const std::string expectedTwice = WriteChildren(plain);
    Window_Destroy(plain);
    for (const char* blank : blanks) {
      const std::string element =
          WithAttribute(base, std::string(attribute.name) + "=\"" + blank + "\"");
      WINDOW* root = Make("blank", nullptr, 0, WindowLayout_Of(0, 0, 100, 100), "BOX");
      ASSERT_EQ(1, Load(siblings + element, nullptr, root));
      const std::string once = WriteChildren(root);
      EXPECT_EQ(once, WriteChildren(root)) << attribute.name << "=\"" << blank << "\"";
      ASSERT_EQ(1, Load(siblings + element, nullptr, root));
      const std::string twice = WriteChildren(root);
      EXPECT_EQ(twice, WriteChildren(root)) << attribute.name << "=\"" << blank << "\"";
      EXPECT_EQ(expectedOnce, once) << attribute.name << "=\"" << blank << "\"";
      EXPECT_EQ(expectedTwice, twice) << attribute.name << "=\"" << blank << "\"";
      Window_Destroy(root);
    }
  }
}

TEST_F(XmlWindowTest, ExtremeCoordinatesLoadWriteAndHitTest) {
  struct Case {
    const char* name;
    const char* parent;  // x, y, width, height attributes
    const char* child;
  } cases[] = {
      {"child origin past the top", "x=\"2000000000\" y=\"2000000000\" width=\"2147483647\" height=\"100\"",
       "x=\"2000000000\" y=\"2000000000\" width=\"2147483647\" height=\"2147483647\""},
      {"child origin past the bottom", "x=\"-2147483648\" y=\"-2000000000\" width=\"10\" height=\"10\"",
       "x=\"-2147483648\" y=\"-2147483648\" width=\"2147483647\" height=\"2147483647\""},
      {"widest rectangles", "x=\"100\" y=\"100\" width=\"2147483647\" height=\"2147483647\"",
       "x=\"2147483647\" y=\"2147483647\" width=\"2147483647\" height=\"2147483647\""},
      {"negative sizes", "x=\"0\" y=\"0\" width=\"-2147483648\" height=\"-2147483648\"",
       "x=\"-1\" y=\"2147483647\" width=\"-2147483648\" height=\"-5\""},
  };
  for (const Case& c : cases) {
    const std::string text = std::string("<WINDOW class=\"BOX\" text=\"p\" state=\"1\" ") +
                             c.parent + "><WINDOW class=\"ITEM\" text=\"c\" state=\"1\" " +
                             c.child + "><WINDOW class=\"ITEM\" text=\"g\" state=\"1\" " +
                             c.child + "/></WINDOW></WINDOW>";
    WINDOW* root = Make("r", nullptr, 0, WindowLayout_Of(0, 0, 100, 100), "BOX");
    ASSERT_EQ(1, Load(text, nullptr, root)) << c.name;
    std::vector<WINDOW*> windows{root, root->first, root->first->first,
                                 root->first->first->first};
    ASSERT_NE(nullptr, windows.back()) << c.name;
    for (WINDOW* w : windows) {
      Window_UpdateOrigins(w);
      Window_Invalidate(w, 1);  // dirty rectangles merge with the root's
      for (int32_t x : {INT32_MIN, -1, 0, 150, 2000000000, INT32_MAX}) {
        for (int32_t y : {INT32_MIN, 0, 2000000000, INT32_MAX}) {
          Window_HitTest(Window_GetDesktop(), x, y);
          Window_HitTest(w, x, y);
        }
      }
    }
    const std::string once = WriteChildren(root);
    EXPECT_EQ(once, WriteChildren(root)) << c.name;
    WINDOW* again = Make("again", nullptr, 0, WindowLayout_Of(0, 0, 100, 100), "BOX");
    ASSERT_EQ(1, Load(once, nullptr, again)) << c.name;
    EXPECT_EQ(once, WriteChildren(again)) << c.name;
    Window_Destroy(again);
    Window_Destroy(root);
  }
}

// The same edits under a parent with a few children and under one with many
// (padding of another class that no element names): the named windows end
// the same, and so do the UNDO records.
TEST_F(XmlWindowTest, ManySiblingsResolveLikeAFew) {
  const std::string edits =
      "<WINDOW class=\"ITEM\" text=\"a\" id=\"1\" x=\"11\"/>"      // by text and id
      "<WINDOW class=\"ITEM\" id=\"2\" x=\"12\"/>"                  // by id
      "<WINDOW class=\"ITEM\" text=\"c\" x=\"13\"/>"                // by text
      "<WINDOW class=\"ITEM\" text=\"dup\" x=\"14\"/>"              // the first of two
      "<WINDOW class=\"ITEM\" text=\"a\" id=\"2\" x=\"15\"/>"      // text and id of two windows
      "<WINDOW class=\"BOX\" id=\"1\" x=\"16\"/>"                   // id of a window of another class
      "<DELETE><WINDOW class=\"ITEM\" id=\"3\"/></DELETE>"
      "<WINDOW class=\"ITEM\" id=\"3\" text=\"after\"/>"           // created anew
      "<SETID id=\"1\"><WINDOW class=\"ITEM\" text=\"c\"/></SETID>"
      "<SETID id=\"5\"><WINDOW class=\"ITEM\" text=\"dup\"/><WINDOW class=\"ITEM\" id=\"2\"/></SETID>"
      "<RENAME text=\"renamed\"><WINDOW class=\"ITEM\" text=\"a\" id=\"1\"/></RENAME>"
      "<WINDOW class=\"ITEM\" text=\"renamed\" y=\"21\"/>"          // found by its new text
      "<WINDOW class=\"ITEM\" text=\"a\" y=\"22\"/>"                // the old text names none now
      "<COPY><WINDOW class=\"ITEM\" text=\"copy\" id=\"2\"/></COPY>";
  auto run = [&](int32_t padding, std::string* undo) {
    WINDOW* root = Make("r", nullptr, 0, WindowLayout_Of(0, 0, 100, 100), "BOX");
    for (int32_t i = 0; i < padding; ++i) Make(("pad" + std::to_string(i)).c_str(), root, 0);
    Make("a", root, 1, WindowLayout_Of(0, 0, 1, 1), "ITEM");
    Make("b", root, 2, WindowLayout_Of(0, 0, 1, 1), "ITEM");
    Make("c", root, 3, WindowLayout_Of(0, 0, 1, 1), "ITEM");
    Make("dup", root, 4, WindowLayout_Of(0, 0, 1, 1), "ITEM");
    Make("dup", root, 6, WindowLayout_Of(0, 0, 1, 1), "ITEM");
    for (int32_t i = 0; i < padding; ++i) Make(("tail" + std::to_string(i)).c_str(), root, 0);
    EXPECT_EQ(1, Load(edits, undo, root));
    std::string named;
    for (WINDOW* c = root->first; c; c = c->next) {
      if (std::string(c->windowClass->text.c_str()) != "REC") named += Write(c);
    }
    Window_Destroy(root);
    return named;
  };
  std::string fewUndo, manyUndo;
  const std::string few = run(0, &fewUndo);
  const std::string many = run(40, &manyUndo);
  EXPECT_EQ(few, many);
  EXPECT_EQ(fewUndo, manyUndo);
  EXPECT_NE(std::string::npos, few.find("text=\"renamed\" x=\"11\" y=\"21\""));
}

// Lookups, free ids and copies among many siblings ask each window for its
// text a bounded number of times, not once per element.
TEST_F(XmlWindowTest, ManySiblingsLoadInLinearWork) {
  const int32_t n = 3000;
  std::string text;
  for (int32_t i = 1; i <= n; ++i) {
    text += "<WINDOW class=\"ITEM\" text=\"w" + std::to_string(i) + "\" id=\"" + std::to_string(i) +
            "\"/>";
  }
  std::string byText;
  for (int32_t i = 1; i <= n; ++i) byText += "<WINDOW class=\"ITEM\" text=\"w" + std::to_string(i) + "\" x=\"1\"/>";
  std::string setIds = "<SETID id=\"1\">";
  for (int32_t i = 1; i <= n; i += 3) setIds += "<WINDOW class=\"ITEM\" id=\"" + std::to_string(i) + "\"/>";
  setIds += "</SETID>";
  std::string copies = "<COPY>";
  for (int32_t i = 0; i < 500; ++i) copies += "<WINDOW class=\"ITEM\" text=\"copy\" id=\"1\"/>";
  copies += "</COPY>";

  g_textRequests = 0;
  ASSERT_EQ(1, Load(text));  // creates every window
  ASSERT_EQ(1, Load(text));  // finds every window by text and id
  ASSERT_EQ(1, Load(byText));  // finds every window by text alone
  ASSERT_EQ(n, root_->count);
  ASSERT_EQ(1, Load(setIds));
  ASSERT_EQ(1, Load(copies));
  EXPECT_EQ(n + 500, root_->count);
  EXPECT_LT(g_textRequests, 20 * n) << "texts asked per element, not per sibling";

  // Every id stays unique, each SETID took the first free one at or above 1
  // (beyond n: every id up to n was taken; the window that has 1 keeps it)
  // and each copy one above the largest.
  std::vector<uint32_t> ids;
  for (WINDOW* c = root_->first; c; c = c->next) ids.push_back(c->id);
  std::vector<uint32_t> sorted = ids;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted.end(), std::adjacent_find(sorted.begin(), sorted.end()));
  EXPECT_EQ(1u, ids[0]) << "already carries the id";
  EXPECT_EQ(uint32_t(n) + 1, ids[3]);
  EXPECT_EQ(4u, ids[6]) << "the id the window before gave up";
  EXPECT_EQ(7u, ids[9]);
  EXPECT_EQ(sorted.back(), ids.back());
  EXPECT_EQ(ids[size_t(n)] + 499, ids.back());
}

TEST(WindowIdSet, FirstFreeAndLargestFollowAddsAndRemoves) {
  WindowIdSet set;
  EXPECT_EQ(0u, set.largest());
  EXPECT_EQ(5u, set.firstFree(5));
  for (uint32_t id : {1u, 2u, 3u, 5u, 5u, UINT32_MAX, UINT32_MAX - 1, 0u}) set.add(id);
  EXPECT_EQ(4u, set.firstFree(1));
  EXPECT_EQ(4u, set.firstFree(0));
  EXPECT_EQ(6u, set.firstFree(5));
  EXPECT_EQ(4u, set.firstFree(UINT32_MAX - 1)) << "wraps past the top to the first free";
  EXPECT_EQ(UINT32_MAX, set.largest());
  set.remove(5);
  EXPECT_EQ(6u, set.firstFree(5)) << "one of two uses is left";
  set.remove(5);
  EXPECT_EQ(5u, set.firstFree(5));
  set.remove(2);
  EXPECT_EQ(2u, set.firstFree(1));
  EXPECT_EQ(4u, set.firstFree(3));
  set.remove(UINT32_MAX);
  EXPECT_EQ(UINT32_MAX - 1, set.largest());
  EXPECT_EQ(UINT32_MAX, set.firstFree(UINT32_MAX - 1));
  set.remove(1234);  // not in the set: nothing changes
  EXPECT_EQ(UINT32_MAX - 1, set.largest());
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
