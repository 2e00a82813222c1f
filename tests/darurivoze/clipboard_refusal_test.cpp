// Copy and Cut where the desktop's clipboard cannot be reached: Copy says so
// in an "Error" box and answers 0, the main window's Cut (its command and
// Control+X) deletes nothing, and the clipboard keeps what it held. The clipboard is a stand-in (common/fake_clipboard.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "darurivoze/editor_helper.h"
#include "darurivoze/editor_project.h"
#include "platform/error.h"
#include "platform/keys.h"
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

  // The main window's Cut, as its menu and toolbar send it and as
  // Control+X sends it.
  for (const bool key : {false, true}) {
    SCOPED_TRACE(key ? "Control+X" : "the Cut command");
    const size_t boxes = BoxesSeen().size();
    QueueBox(MB_OK);
    if (key) {
      Key_SetDown(KEY_CONTROL, 1);
      EXPECT_EQ(1, Window_SendMessage(doc.mainWindow, MSG_KEYDOWN, 'X', 0, 0));
      Key_SetDown(KEY_CONTROL, 0);
    } else {
      EXPECT_EQ(1, Command("cut "));
    }
    ASSERT_EQ(boxes + 1, BoxesSeen().size());
    EXPECT_EQ("Error", BoxesSeen().back().title);
    EXPECT_EQ("The clipboard cannot be reached", BoxesSeen().back().text);
    EXPECT_EQ(0, doc.history.undoList.count) << "no action ran";
    EXPECT_EQ(before, ProjectText()) << "nothing deleted";
    EXPECT_EQ(1, doc.selection.count) << "the selection stays";
    EXPECT_EQ("earlier", fakeclipboard::g_text);
  }

  // Reached again, Cut takes the item out and the clipboard has it.
  g_refuse = false;
  EXPECT_EQ(1, Command("cut "));
  EXPECT_EQ(1, doc.history.undoList.count);
  EXPECT_EQ(std::string::npos, ProjectText().find("text=\"kept\""));
  EXPECT_NE(std::string::npos, fakeclipboard::g_text.find("text=\"kept\""));
}

}  // namespace
