// Copy and Cut where the desktop's clipboard cannot be reached: Copy says so
// in an "Error" box and answers 0, Cut deletes nothing, and the clipboard
// keeps what it held. The clipboard is a fake behind the host's own
// functions (this file defines them, so the host's are not linked).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "darurivoze/editor_helper.h"
#include "darurivoze/editor_project.h"
#include "platform/error.h"
#include "platform/host/clipboard.h"

using namespace edtest;

namespace {
std::string g_clipboard;
bool g_refuse = false;
}  // namespace

bool Clipboard_SetText(const char* text, int32_t length) {
  if (!text || length < 0) return false;
  if (g_refuse) return Error_Set("The clipboard cannot be reached") != 0;
  g_clipboard.assign(text, strnlen(text, size_t(length)));
  return true;
}
int32_t Clipboard_GetTextSize() { return g_clipboard.empty() ? 0 : int32_t(g_clipboard.size() + 1); }
int32_t Clipboard_GetText(char* buffer, int32_t size) {
  if (!buffer || size <= 0) return 0;
  const size_t n = std::min(g_clipboard.size(), size_t(size - 1));
  std::memcpy(buffer, g_clipboard.data(), n);
  buffer[n] = '\0';
  return int32_t(n);
}
void Clipboard_Shutdown() { g_clipboard.clear(); }

namespace {

class ClipboardRefusalTest : public EditorTest {
 protected:
  void TearDown() override {
    g_refuse = false;
    EditorTest::TearDown();
  }
};

TEST_F(ClipboardRefusalTest, CopyReportsAndCutDeletesNothing) {
  WINDOW* item = Add("ITEM", "kept", 10, 10, 20, 20, 1);
  Editor_selectItem(item, 0);
  ASSERT_EQ(1, doc.selection.count);
  const std::string before = ProjectText();
  g_clipboard = "earlier";
  g_refuse = true;

  QueueBox(MB_OK);
  EXPECT_EQ(0, Editor_copy());
  ASSERT_FALSE(BoxesSeen().empty());
  EXPECT_EQ("Error", BoxesSeen().back().title);
  EXPECT_EQ("The clipboard cannot be reached", BoxesSeen().back().text);

  QueueBox(MB_OK);
  Editor_cut();
  EXPECT_EQ(0, doc.history.undoList.count) << "no action ran";
  EXPECT_EQ(before, ProjectText()) << "nothing deleted";
  EXPECT_EQ("earlier", g_clipboard);

  // Reached again, Cut takes the item out and the clipboard has it.
  g_refuse = false;
  Editor_cut();
  EXPECT_EQ(1, doc.history.undoList.count);
  EXPECT_EQ(std::string::npos, ProjectText().find("text=\"kept\""));
  EXPECT_NE(std::string::npos, g_clipboard.find("text=\"kept\""));
}

}  // namespace
