// Creating widgets on a live runtime through the palette and the "Create
// Object" dialog: the dialog's name check with the widget kinds' rules, a
// creation inside a container, and a locked container that refuses and
// keeps the dialog open.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "controls/textfield.h"
#include "controls/tree.h"
#include "darurivoze/editor_canvas.h"
#include "darurivoze/editor_helper.h"
#include "darurivoze/editor_objects.h"
#include "darurivoze/editor_palette.h"
#include "darurivoze/editor_testing.h"
#include "window/xml_window.h"
#include "runtime/object.h"
#include "runtime/runtime.h"
#include "widgets/widget.h"

using namespace edtest;

namespace {

class CreationTest : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    runtime_ = std::make_unique<ControllerRuntime>();
    runtime_->registerWidgetClasses = Widgets_RegisterClasses;
    ASSERT_EQ(1, runtime_->init(doc.root, 800, 600, 64u << 20));
    Editor_RegisterWidgetKinds(doc);
    Editor_installObjects();
    Editor_ObjectServices() = EditorObjectServices();
    Editor_resetCreationDialog();
    doc.mainWindow = Window_Create("FRAME", "Orvex Editor", WindowLayout_Of(0, 0, 1280, 800), nullptr, 0, {});
  }
  void TearDown() override {
    if (Window_IsValid(dialog_)) Window_Destroy(dialog_);
    if (Window_IsValid(doc.mainWindow)) Window_Destroy(doc.mainWindow);
    doc.mainWindow = nullptr;
    Editor_resetCreationDialog();
    doc.clearSelection();
    Editor_DestroyItemsBelow(doc.root, false);
    Editor_UnregisterWidgetKinds(doc);
    Window_DestroyChildren(doc.root);
    runtime_->shutdown();
    runtime_.reset();
    EditorTest::TearDown();
  }
  WINDOW* Page() {
    if (!page_) {
      Action("Create", "<COPY>\n<WINDOW class=\"QUIBINTERFACE\" text=\"Page\"/>\n</COPY>\n");
      page_ = Runtime_FindInterfaceByIndex(doc.root, 0);
    }
    return page_;
  }
  WINDOW* Make(const char* cls, const char* name, WINDOW* parent, int32_t x = 10, int32_t y = 10) {
    dstring path;
    const int32_t depth = Window_WriteXmlPath(parent, &path, doc.root);
    dstring end;
    Window_WriteXmlPathEnd(&end, depth);
    Action("Create", Str(path) + "<COPY>\n<WINDOW class=\"" + cls + "\" text=\"" + name + "\" x=\"" +
                         std::to_string(x) + "\" y=\"" + std::to_string(y) +
                         "\" width=\"200\" height=\"200\"/>\n</COPY>\n" + Str(end));
    return Child(name, parent);
  }
  // The dialog opened with a kind selected, marked modal.
  void Open(const char* kind) {
    dialog_ = Window_Create("FRAME", "Create Object", WindowLayout_Of(0, 0, 220, 300), doc.mainWindow, 0, {});
    ASSERT_NE(nullptr, dialog_);
    Window_SetProc(dialog_, Editor_buildCreationTree, 1);
    dialog_->flags |= WF_MODAL;
    WINDOW* tree = Window_FindById(dialog_, EDITOR_CREATE_TREE_ID);
    ASSERT_NE(nullptr, tree);
    TREEITEM* item = TreeItem_FindByData(Tree_GetRootItem(tree), reinterpret_cast<intptr_t>(doc.objects.find(kind)));
    ASSERT_NE(nullptr, item) << kind;
    Tree_SelectItem(item, 1);
  }
  WINDOW* Field() { return Window_FindById(dialog_, EDITOR_CREATE_NAME_ID); }
  void Type(const char* name) {
    TextField_SetText(Field(), name);
    Window_SendMessage(dialog_, MSG_TEXT_CHANGED, EDITOR_CREATE_NAME_ID, 0, 0);
  }
  bool StillOpen() const { return (dialog_->flags & WF_MODAL) != 0; }

  std::unique_ptr<ControllerRuntime> runtime_;
  WINDOW* page_ = nullptr;
  WINDOW* dialog_ = nullptr;
};

TEST_F(CreationTest, ANameStartingWithADigitIsRedThePresetNameIsNot) {
  // The document root has its record, as the dock layout gives it.
  doc.createItem(doc.root, nullptr, nullptr, EDITOR_KIND_CONTAINER);
  Page();
  Open("Knob");
  Type("MyNewObject");
  EXPECT_EQ(0u, Window_GetColor(Field()) & 0xFFFFFF);
  Type("9lives");
  EXPECT_EQ(EDITOR_CREATE_REFUSED_COLOUR, Window_GetColor(Field()) & 0xFFFFFF);
  const int32_t before = doc.history.undoList.count;
  Window_SendMessage(dialog_, MSG_BUTTON_PUSHED, EDITOR_CREATE_OK_ID, 0, 0);
  EXPECT_TRUE(StillOpen()) << "a name the kind refuses creates nothing";
  EXPECT_EQ(before, doc.history.undoList.count);
  Editor_DestroyItem(Editor_ItemOf(doc.root));
}

TEST_F(CreationTest, OkCreatesAKnobInTheSelectedWidgetsContainer) {
  WINDOW* box = Make("Container", "box", Page());
  ASSERT_NE(nullptr, box);
  WINDOW* inner = Make("Fader", "inner", box);
  ASSERT_NE(nullptr, inner);
  ASSERT_EQ(1, Editor_selectItem(inner, 1));
  Open("Knob");
  EXPECT_EQ(box, Editor_creationDialogTarget());
  Type("dial");
  Window_SendMessage(dialog_, MSG_BUTTON_PUSHED, EDITOR_CREATE_OK_ID, 0, 0);
  EXPECT_FALSE(StillOpen());
  WINDOW* knob = Child("dial", box);
  ASSERT_NE(nullptr, knob);
  EXPECT_STREQ("Knob", knob->windowClass->text.c_str());
  EXPECT_EQ(20, knob->rect.x);
  EXPECT_EQ(20, knob->rect.y);
  EXPECT_EQ(64, knob->rect.width);
  EXPECT_EQ(64, knob->rect.height);
  ASSERT_EQ(1, doc.selection.count);
  EXPECT_EQ(knob, doc.selection.items[0]->window);
}

TEST_F(CreationTest, ALockedContainerShowsTheBoxAndKeepsTheDialogOpen) {
  WINDOW* box = Make("Container", "box", Page());
  ASSERT_NE(nullptr, box);
  ASSERT_EQ(1, Editor_selectItem(box, 1));
  Open("Knob");
  Object_From(box)->objectFlags |= OBJECT_GROUP;  // locked after the dialog opened
  QueueBox(MB_OK);
  const int32_t before = doc.history.undoList.count;
  Type("late");
  Window_SendMessage(dialog_, MSG_BUTTON_PUSHED, EDITOR_CREATE_OK_ID, 0, 0);
  EXPECT_TRUE(StillOpen());
  EXPECT_EQ(before, doc.history.undoList.count);
  ASSERT_FALSE(BoxesSeen().empty());
  EXPECT_EQ("Locked Container", BoxesSeen().back().title);
  EXPECT_EQ(nullptr, Child("late", box));
}

}  // namespace
