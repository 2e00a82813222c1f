// Plug-in call points: acceptance by any plug-in, routing by "PLUGIN",
// defaults, init failure.
#include <gtest/gtest.h>

#include "darurivoze/editor_helper.h"

using namespace edtest;

namespace {

class Minimal : public EditorPlugin {
 public:
  int32_t init() override { return 1; }
};

class PluginTest : public EditorTest {};

TEST_F(PluginTest, OneAcceptingPluginAcceptsTheChange) {
  TestPlugin second;
  Editor_Plugins().append(&second);
  struct Case {
    int32_t first, second;
    bool applied;
  };
  const Case cases[] = {{0, 1, true}, {1, 0, true}, {0, 0, false}, {1, 1, true}};
  for (const Case& k : cases) {
    plugin.accept = k.first;
    second.accept = k.second;
    plugin.changes.clear();
    second.changes.clear();
    if (!k.applied) QueueBox(MB_OK);
    Action("Create", "<COPY><WINDOW class=\"ITEM\" text=\"a\" x=\"1\" y=\"2\" width=\"3\" height=\"4\"/></COPY>");
    EXPECT_EQ(1u, plugin.changes.size()) << "every plug-in is asked";
    EXPECT_EQ(1u, second.changes.size());
    EXPECT_EQ(k.applied ? 1u : 0u, Children().size());
    if (k.applied) {
      Window_Destroy(doc.root->first);
      Editor_PruneItems();
    }
  }
  Editor_Plugins().remove(&second);
  ASSERT_FALSE(BoxesSeen().empty());
  EXPECT_EQ("Action Canceled", BoxesSeen().back().text);
}

TEST_F(PluginTest, NoPluginRefusesEveryAction) {
  Editor_Plugins().remove(&plugin);
  QueueBox(MB_OK);
  Action("Create", "<COPY><WINDOW class=\"ITEM\" text=\"a\"/></COPY>");
  EXPECT_TRUE(Children().empty());
  EXPECT_EQ(nullptr, doc.history.undoTop());
  Editor_Plugins().append(&plugin);
}

TEST_F(PluginTest, ControlWithPluginPropertyReachesOnlyThatPlugin) {
  TestPlugin other;
  Editor_Plugins().append(&other);
  WINDOW* button = Window_Create("BUTTON", "b", WindowLayout_Of(0, 0, 10, 10), treeHost_, 9, WindowCreatedCallback());
  cstring<8> key;
  key.set("PLUGIN");
  Window_SetProperty(button, key, &other);
  EXPECT_EQ(1, Editor_RouteCommand(button, FourCC("test")));
  EXPECT_TRUE(plugin.commands.empty());
  ASSERT_EQ(1u, other.commands.size());
  EXPECT_EQ(1, Editor_RouteCommand(nullptr, FourCC("all ")));
  EXPECT_EQ(1u, plugin.commands.size());
  EXPECT_EQ(2u, other.commands.size());
  // A property naming no plug-in of the list is not followed.
  int32_t bogus = 0;
  Window_SetProperty(button, key, &bogus);
  EXPECT_EQ(nullptr, Editor_PluginOfControl(button));
  Editor_Plugins().remove(&other);
}

TEST_F(PluginTest, DefaultsAcceptAndHandleNothing) {
  Minimal m;
  EXPECT_EQ(1, m.documentChanged(nullptr));
  EXPECT_EQ(0, m.command(1));
  EXPECT_EQ(0, m.keyDown(65, 0));
  EXPECT_EQ(0, m.itemSelected(1, nullptr));
  EXPECT_EQ(0, m.changeBegin(nullptr, 1, 2, 3, 4));
  TestPlugin failing;
  failing.initResult = 0;
  TestPlugin later;
  Editor_Plugins().remove(&plugin);
  Editor_Plugins().append(&m);
  Editor_Plugins().append(&failing);
  Editor_Plugins().append(&later);
  EXPECT_EQ(0, EditorPlugins_Init());
  Editor_Plugins().remove(&m);
  Editor_Plugins().remove(&failing);
  Editor_Plugins().remove(&later);
  Editor_Plugins().append(&plugin);
  EXPECT_EQ(1, Editor_Plugins().count);
}

}  // namespace
