// Message delivery, procedures, CUSTOMWINDOW mapping, names, log and dump.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "window/window.h"
#include "window/window_helper.h"

using namespace wintest;

namespace {

class WindowMessageTest : public WindowTest {};

intptr_t Answer5(WINDOW*, uint32_t, intptr_t, intptr_t, intptr_t) { return 5; }

// Handles MSG_USER itself, leaves everything else to the class.
intptr_t Subclass(WINDOW* w, uint32_t m, intptr_t a, intptr_t b, intptr_t c) {
  if (m == MSG_USER) return 99;
  return Window_CallClassProc(w, m, a, b, c);
}

TEST_F(WindowMessageTest, SendUsesOwnProcedureElseClass) {
  WINDOW* w = Make("w");
  ASSERT_EQ(nullptr, w->messageProc);
  ClearEvents();
  EXPECT_EQ(1, Window_SendMessage(w, MSG_CREATE, 0, 0, 0));  // class procedure (recording)
  EXPECT_EQ(1u, Events().size());
  Window_SetProc(w, Answer5, 0);
  EXPECT_EQ(5, Window_SendMessage(w, MSG_CLOSE, 0, 0, 0));
  EXPECT_EQ(1u, Events().size());
  // Subclassing: unhandled messages reach the class through CallClassProc.
  Window_SetProc(w, Subclass, 0);
  EXPECT_EQ(99, Window_SendMessage(w, MSG_USER, 0, 0, 0));
  EXPECT_EQ(1, Window_SendMessage(w, MSG_CREATE, 0, 0, 0));
  EXPECT_EQ(2u, Events().size());
  // Null restores the class's procedure; MSG_INIT goes through it.
  ClearEvents();
  EXPECT_EQ(0, Window_SetProc(w, nullptr, 1));
  EXPECT_EQ((std::vector<std::string>{"w:MSG_INIT"}), EventList());
  // Null and stale handles answer 0.
  EXPECT_EQ(0, Window_SendMessage(nullptr, MSG_CREATE, 0, 0, 0));
  WINDOW* plain = Window_Create(nullptr, "plain", WindowLayout(), nullptr, 0, WindowCreatedCallback());
  Window_SetProc(plain, nullptr, 0);  // no own procedure, no class
  EXPECT_EQ(0, Window_SendMessage(plain, MSG_CREATE, 0, 0, 0));
  EXPECT_EQ(0, Window_CallClassProc(plain, MSG_CREATE, 0, 0, 0));
  Window_Destroy(w);
  EXPECT_EQ(0, Window_SendMessage(w, MSG_CREATE, 0, 0, 0));
  EXPECT_EQ(0, Window_SetProc(w, Answer5, 1));
}

TEST_F(WindowMessageTest, SetProcsInstallsBothAndResizes) {
  WINDOW* w = Make("w", nullptr, 0, WindowLayout_Of(0, 0, 40, 30));
  w->layout.minWidth = 60;  // the resize after MSG_INIT clamps to it
  Window_SetProcs(w, RecordingProc, Window_DefaultPaint, 0);
  EXPECT_EQ(Window_DefaultPaint, Window_GetPaintProc(w));
  EXPECT_EQ(RecordingProc, Window_GetProc(w));
  ClearEvents();
  EXPECT_EQ(1, Window_SetProcs(w, RecordingProc, Window_DefaultPaint, 1));
  EXPECT_EQ(60, w->rect.width);
  std::vector<std::string> events = EventList();
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ("w:MSG_INIT", events[0]);
  EXPECT_EQ("w:MSG_SIZE", events[1]);
  Window_SetOverlayProc(w, Window_DefaultPaint);
  EXPECT_EQ(Window_DefaultPaint, Window_GetOverlayProc(w));
}

TEST_F(WindowMessageTest, CustomWindowMapsMessagesToSlots) {
  std::vector<std::string> log;
  WINDOW* parent = Make("parent");
  RecordingCustom* custom = new RecordingCustom();
  custom->log = &log;
  ASSERT_EQ(custom, Window_Attach(custom, "c", WindowLayout_Of(0, 0, 10, 10), parent, 0,
                                  WindowCreatedCallback()));
  log.clear();
  ClearEvents();
  // Everything but create, destroy and size goes on to the parent.
  SetBehaviour(parent, [](WINDOW*, uint32_t m, intptr_t, intptr_t, intptr_t) {
    return m == MSG_LBUTTONDOWN ? 12 : 0;
  });
  EXPECT_EQ(12, Window_SendMessage(custom, MSG_LBUTTONDOWN, 0, 3, 4));
  EXPECT_EQ((std::vector<std::string>{"parent:MSG_LBUTTONDOWN"}), EventList());
  // MSG_SIZE answers 1 with or without a rectangle.
  Rect r{1, 2, 3, 4};
  EXPECT_EQ(1, Window_SendMessage(custom, MSG_SIZE, reinterpret_cast<intptr_t>(&r), 0, 0));
  EXPECT_EQ(1, Window_SendMessage(custom, MSG_SIZE, 0, 0, 0));
  // An override's non-zero answer is returned as is.
  custom->messageAnswer = 7;
  EXPECT_EQ(7, Window_SendMessage(custom, MSG_USER, 0, 0, 0));
  EXPECT_EQ((std::vector<std::string>{"c:MSG_LBUTTONDOWN", "c:MSG_SIZE", "c:onSize", "c:MSG_SIZE",
                                      "c:MSG_USER"}),
            log);
  custom->paintProc(custom, 8, 9);
  EXPECT_EQ("c:onPaint 8x9", log.back());

  // A top-level CUSTOMWINDOW passes nothing to the desktop root.
  RecordingCustom* top = new RecordingCustom();
  ASSERT_NE(nullptr, Window_Attach(top, "top", WindowLayout_Of(0, 0, 10, 10), nullptr, 0,
                                   WindowCreatedCallback()));
  EXPECT_EQ(0, Window_SendMessage(top, MSG_LBUTTONDOWN, 0, 0, 0));
  Window_Destroy(parent);  // while the log still exists
  EXPECT_EQ("c:onDestroy", log.back());
}

TEST_F(WindowMessageTest, MessageNames) {
  struct Case {
    uint32_t number;
    const char* name;
    const char* nameOrUnknown;
  } cases[] = {
      {MSG_CREATE, "MSG_CREATE", "MSG_CREATE"},
      {MSG_XML_WRITE_TAG, "MSG_XML_WRITE_TAG", "MSG_XML_WRITE_TAG"},
      {MSG_VWHEELRIGHT, "MSG_VWHEELRIGHT", "MSG_VWHEELRIGHT"},
      {MSG_GETHINT, "MSG_GETHINT", "MSG_GETHINT"},
      {MSG_BUTTON_PUSHED, "MSG_BUTTON_PUSHED", "MSG_BUTTON_PUSHED"},
      {MSG_DRAG_DROP, "MSG_DRAG_DROP", "MSG_DRAG_DROP"},
      {MSG_USER, nullptr, "MSG_USER"},
      {MSG_OSWINDOW_MESSAGE, "MSG_OSWINDOW_MESSAGE", "Unknown window message"},
      {0, nullptr, "Unknown window message"},
      {19, nullptr, "Unknown window message"},
      {300, nullptr, "Unknown window message"},
  };
  for (const Case& c : cases) {
    const char* name = Window_MessageName(c.number);
    if (c.name) {
      ASSERT_NE(nullptr, name) << c.number;
      EXPECT_STREQ(c.name, name);
    } else {
      EXPECT_EQ(nullptr, name) << c.number;
    }
    EXPECT_STREQ(c.nameOrUnknown, Window_MessageNameOrUnknown(c.number));
  }
}

TEST_F(WindowMessageTest, LogLine) {
  testing::internal::CaptureStderr();
  WinLog_Message(MSG_SETTEXT, "/some/dir\\sub/file.cpp", 42, "Caller");
  WinLog_Message(300, nullptr, 7, nullptr);
  std::string out = testing::internal::GetCapturedStderr();
  // Blank out the clock: "[WINLOG] hh:mm:ss " becomes "[WINLOG] ##:##:## ".
  std::string masked = out;
  for (size_t at = masked.find("[WINLOG] "); at != std::string::npos;
       at = masked.find("[WINLOG] ", at + 1)) {
    for (size_t i = at + 9; i < at + 17 && i < masked.size(); ++i) {
      if (std::isdigit(static_cast<unsigned char>(masked[i]))) masked[i] = '#';
    }
  }
  EXPECT_EQ(
      "[WINLOG] ##:##:## file.cpp > Caller [42]: MSG_SETTEXT\n"
      "[WINLOG] ##:##:##  >  [7]: message=0x012C (300)\n",
      masked);
}

TEST_F(WindowMessageTest, TreeDump) {
  WINDOW* top = Make("top", nullptr, 3, WindowLayout_Of(1, 2, 30, 40));
  WINDOW* child = Make("child", top, 4, WindowLayout_Of(5, 6, 7, 8));
  testing::internal::CaptureStderr();
  WinLog_DumpTree(child, "x.cpp", 1, "f");
  WinLog_DumpTree(nullptr, "x.cpp", 1, "f");
  std::string out = testing::internal::GetCapturedStderr();
  EXPECT_NE(std::string::npos, out.find("Window tree (root="));
  EXPECT_NE(std::string::npos, out.find("targetDepth=2)"));
  EXPECT_NE(std::string::npos,
            out.find("\n        - wnd=")) << out;  // the child, two levels down
  EXPECT_NE(std::string::npos, out.find("control=4 flags=0x800001 class=\"REC\" text=\"child\" "
                                        "rect=(5,6,7,8) >>> TARGET <<<\n"))
      << out;
  EXPECT_NE(std::string::npos, out.find("text=\"top\" rect=(1,2,30,40)\n"));
  EXPECT_NE(std::string::npos, out.find("Window tree: <null>\n"));
}

TEST_F(WindowMessageTest, TreeDumpLimits) {
  // Records that are never shown: a chain 300 deep and a flat list of 5000.
  std::vector<WINDOW*> chain;
  WINDOW* parent = nullptr;
  for (int i = 0; i < 300; ++i) {
    WINDOW* w = new WINDOW();
    if (parent) parent->append(w);
    chain.push_back(w);
    parent = w;
  }
  testing::internal::CaptureStderr();
  WinLog_DumpTree(chain.front(), nullptr, 0, nullptr);
  WinLog_DumpTree(chain.back(), nullptr, 0, nullptr);  // 299 steps up
  std::string deep = testing::internal::GetCapturedStderr();
  EXPECT_NE(std::string::npos, deep.find("[!] abort: window tree too deep\n"));
  EXPECT_EQ(std::string::npos, deep.find(std::string(4 * 258, ' ') + "- wnd"));
  EXPECT_NE(std::string::npos,
            deep.find("Window tree: abort - parent chain too deep while locating root\n"));

  WINDOW* flat = new WINDOW();
  for (int i = 0; i < 5000; ++i) flat->append(new WINDOW());
  testing::internal::CaptureStderr();
  WinLog_DumpTree(flat, nullptr, 0, nullptr);
  std::string big = testing::internal::GetCapturedStderr();
  size_t lines = std::count(big.begin(), big.end(), '\n');
  EXPECT_EQ(2u + 4096u + 1u - 1u, lines);  // header, 4096 nodes, the abort line
  EXPECT_NE(std::string::npos, big.find("    [!] abort: window tree too large\n"));

  while (WINDOW* c = flat->first) delete c;
  delete flat;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) delete *it;
}

}  // namespace
