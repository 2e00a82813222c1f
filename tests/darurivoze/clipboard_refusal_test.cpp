// Copy and Cut where the desktop's clipboard cannot be reached: Copy says so
// in an "Error" box and answers 0, Cut deletes nothing, and the clipboard
// keeps what it held. The clipboard is a stand-in (common/fake_clipboard.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "darurivoze/editor_helper.h"
#include "darurivoze/editor_project.h"
#include "platform/error.h"
#include "common/fake_clipboard.h"

using namespace edtest;

using fakeclipboard::g_refuse;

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
  fakeclipboard::g_text = "earlier";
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
  EXPECT_EQ("earlier", fakeclipboard::g_text);

  // Reached again, Cut takes the item out and the clipboard has it.
  g_refuse = false;
  Editor_cut();
  EXPECT_EQ(1, doc.history.undoList.count);
  EXPECT_EQ(std::string::npos, ProjectText().find("text=\"kept\""));
  EXPECT_NE(std::string::npos, fakeclipboard::g_text.find("text=\"kept\""));
}

}  // namespace
