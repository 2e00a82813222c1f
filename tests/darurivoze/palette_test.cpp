// The creation palette (categories, rows, the drag onto the canvas) and the
// "Create Object" dialog (target, size, limits, name check, OK, Cancel).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/controls_testing.h"
#include "controls/tableview.h"
#include "controls/textfield.h"
#include "controls/tree.h"
#include "darurivoze/editor_canvas.h"
#include "darurivoze/editor_helper.h"
#include "darurivoze/editor_objects.h"
#include "darurivoze/editor_palette.h"
#include "darurivoze/editor_testing.h"
#include "graphics/resources.h"

using namespace edtest;

namespace {

class PaletteTest : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    Editor_clearCreationKinds();
    Editor_resetCreationDialog();
  }
  void TearDown() override {
    Window_SetFrameHook(nullptr, nullptr);
    Editor_clearCreationKinds();
    Editor_resetCreationDialog();
    if (Window_IsValid(doc.palette)) Window_Destroy(doc.palette);
    doc.palette = nullptr;
    EditorTest::TearDown();
  }
  // A "Palette" frame with the palette's procedure, at the right of the canvas.
  WINDOW* MakePalette() {
    doc.palette = Window_Create("FRAME", "Palette", WindowLayout_Of(820, 0, 240, 500), nullptr, 0, {});
    EXPECT_NE(nullptr, doc.palette);
    Window_SetProc(doc.palette, Editor_creationTableProc, 1);
    return doc.palette;
  }
  WINDOW* Table() { return Window_FindById(doc.palette, EDITOR_PALETTE_TABLE_ID); }
};

TEST_F(PaletteTest, WidgetKindsAreFiledInSixCategories) {
  Editor_fileWidgetKinds();
  const std::vector<std::vector<std::string>> expected = {
      {"Breakpoint", "Fader", "Knob", "Multiball", "MultiSlider", "Range", "RingArea"},
      {"CustomButton", "OrvexMenu", "Pads", "Switches"},
      {"Leds", "Monitor", "SignalScope", "SurfaceLCD", "Text"},
      {"Canvas", "Image"},
      {"StepNote", "StepSlider", "StepSwitch"},
      {"Container"},
  };
  for (int32_t c = 0; c < EDITOR_PALETTE_CATEGORY_COUNT; ++c) {
    std::vector<std::string> names;
    for (int32_t i = 0; i < Editor_creationKindCount(c); ++i) names.push_back(Editor_creationKind(c, i)->className.c_str());
    EXPECT_EQ(expected[size_t(c)], names) << Editor_paletteCategoryTitle(c);
  }
  // A kind is filed once; unknown categories and kinds are ignored.
  EXPECT_EQ(0, Editor_fileCreationKind(3, Editor_WidgetKind(0)));
  EXPECT_EQ(0, Editor_fileCreationKind(6, ItemType()));
  EXPECT_EQ(0, Editor_fileCreationKind(-1, ItemType()));
  EXPECT_EQ(0, Editor_fileCreationKind(0, nullptr));
  EXPECT_EQ(nullptr, Editor_creationKind(0, 7));
  EXPECT_STREQ("", Editor_paletteCategoryTitle(6));
  EXPECT_STREQ("", Editor_paletteCategoryTitle(-1));
  EXPECT_EQ(-1, Editor_paletteCategoryOf(nullptr));
  EXPECT_EQ(5, Editor_paletteCategoryOf("Utility"));
}

TEST_F(PaletteTest, TheTableShowsSectionsHeadersAndRows) {
  MakePalette();
  WINDOW* table = Table();
  ASSERT_NE(nullptr, table);
  EXPECT_EQ(EDITOR_PALETTE_MIN_WIDTH, doc.palette->layout.minWidth);
  EXPECT_EQ(LAYOUT_STRETCH, table->layout.flags);
  Editor_fileWidgetKinds();
  Resource* icon = Resources_Get("editor/editor_object");
  ASSERT_NE(nullptr, icon);
  OrvexObject* knob = Editor_WidgetKind(6);
  ASSERT_STREQ("Knob", knob->className.c_str());
  knob->icon = icon;
  Editor_buildCreationPalette();
  knob->icon = nullptr;
  Resources_Release(icon);

  std::vector<std::string> headers;
  std::vector<std::string> rows;
  for (int32_t i = 0; i < TableView_GetCellCount(table); ++i) {
    TableViewCellRecord* cell = TableView_GetCell(table, i);
    const TableViewCellConfiguration& k = cell->base;
    if (cell->kind == 1) {
      headers.push_back(k.title);
      EXPECT_EQ(0xC8C8C8u, k.titleColour);
      EXPECT_EQ(9, k.titleFontSize);
      EXPECT_EQ(0x969696u, k.detailColour);
      EXPECT_EQ(8, k.detailFontSize);
      EXPECT_EQ(0x090909u, k.backgroundColour);
      EXPECT_EQ(10, k.insetLeft);
      EXPECT_EQ(8, k.insetTop);
      EXPECT_EQ(2, k.insetBottom);
    } else {
      rows.push_back(cell->identifier + "=" + k.title);
      EXPECT_EQ(12, k.titleFontSize);
      EXPECT_EQ(10, k.detailFontSize);
      EXPECT_EQ(10, k.insetLeft);
      if (cell->identifier == "Knob") {
        EXPECT_TRUE(k.hasImage);
        EXPECT_EQ(20, k.imageWidth);
        EXPECT_EQ(20, k.imageHeight);
      } else {
        EXPECT_FALSE(k.hasImage) << cell->identifier;
      }
    }
  }
  EXPECT_EQ((std::vector<std::string>{"Continuous Controls", "Discrete Controls", "Display", "Graphics", "Sequencer",
                                      "Utility"}),
            headers);
  ASSERT_EQ(22u, rows.size());
  EXPECT_EQ("Breakpoint=Breakpoint", rows[0]);
  EXPECT_EQ("Multiball=MultiBall", rows[3]);
  EXPECT_EQ("OrvexMenu=Menu", rows[8]);
  EXPECT_EQ("Container=Container", rows[21]);
  for (const std::string& row : rows) EXPECT_EQ(std::string::npos, row.find("Gesture"));
}

// The drag of a palette row onto the canvas: pressed on the row, pulled,
// moved over the canvas and released there.
struct DragScript {
  int32_t x = 0, y = 0;
  int32_t step = 0;
};

int32_t DragFrame(WINDOW*, void* user) {
  DragScript* s = static_cast<DragScript*>(user);
  if (s->step++ == 0) {
    Window_DispatchInput(MSG_MOUSEMOVE, s->x, s->y);
    Window_DispatchInput(MSG_LBUTTONUP, s->x, s->y);
  }
  return 1;
}

TEST_F(PaletteTest, ARowDraggedOntoTheCanvasCreatesItsKindAtTheDropPoint) {
  Editor_installCanvas();
  Window_Move(treeHost_, 1100, 700, 1);
  doc.createItem(doc.root, nullptr, nullptr, EDITOR_KIND_CONTAINER);
  WINDOW* box = Add("BOX", "box", 100, 100, 300, 300, 1);
  ASSERT_NE(nullptr, box);
  ItemType()->defaultWidth = 64;
  ItemType()->defaultHeight = 64;
  Editor_fileCreationKind(5, ItemType());
  MakePalette();
  Editor_buildCreationPalette();
  WINDOW* table = Table();
  ASSERT_NE(nullptr, table);
  Window_Redraw(table);
  TableViewCellRecord* row = nullptr;
  for (int32_t i = 0; i < TableView_GetCellCount(table); ++i) {
    if (TableView_GetCell(table, i)->identifier == "Item") row = TableView_GetCell(table, i);
  }
  ASSERT_NE(nullptr, row);
  Rect screen;
  Window_GetScreenRect(table, &screen);
  const int32_t px = screen.x + row->x + 40, py = screen.y + row->y + row->height / 2;

  DragScript script{150, 170};
  Window_SetFrameHook(DragFrame, &script);
  Window_DispatchInput(MSG_MOUSEMOVE, px, py);
  Window_DispatchInput(MSG_LBUTTONDOWN, px, py);
  Window_DispatchInput(MSG_MOUSEMOVE, px, py + 3);
  Window_SetFrameHook(nullptr, nullptr);
  EXPECT_GT(script.step, 0) << "the drag ran";

  ASSERT_NE(nullptr, box->first) << "created inside the container under the drop point";
  WINDOW* made = box->first;
  EXPECT_STREQ("ITEM", made->windowClass->text.c_str());
  Rect client;
  Window_GetClientRect(box, &client);
  EXPECT_EQ(150 - 100 - client.x, made->rect.x);
  EXPECT_EQ(170 - 100 - client.y, made->rect.y);
  EXPECT_EQ(64, made->rect.width);
  EXPECT_EQ(64, made->rect.height);
  ASSERT_EQ(1, doc.selection.count);
  EXPECT_EQ(made, doc.selection.items[0]->window);
  EXPECT_EQ("Create Object", Str(doc.history.undoTop()->label));
  ItemType()->defaultWidth = 60;
  ItemType()->defaultHeight = 60;
  Editor_DestroyItemsBelow(doc.root, false);
  Editor_DestroyItem(Editor_ItemOf(doc.root));
}

// A quick pull: the pointer has already left the row pressed when the drag
// is recognised. The row pressed is the kind dragged, whatever row (or
// header, or no row) the pointer is over by then.
TEST_F(PaletteTest, AQuickPullDragsTheRowPressedWhereverThePointerHasGot) {
  Editor_installCanvas();
  Window_Move(treeHost_, 1100, 700, 1);
  doc.createItem(doc.root, nullptr, nullptr, EDITOR_KIND_CONTAINER);
  WINDOW* box = Add("BOX", "box", 100, 100, 300, 300, 1);
  ASSERT_NE(nullptr, box);
  Editor_fileCreationKind(5, ItemType());
  Editor_fileCreationKind(5, BoxType());
  MakePalette();
  Editor_buildCreationPalette();
  WINDOW* table = Table();
  ASSERT_NE(nullptr, table);
  Window_Redraw(table);
  TableViewCellRecord* item = nullptr;
  TableViewCellRecord* other = nullptr;
  TableViewCellRecord* header = nullptr;
  for (int32_t i = 0; i < TableView_GetCellCount(table); ++i) {
    TableViewCellRecord* cell = TableView_GetCell(table, i);
    if (cell->identifier == "Item") item = cell;
    if (cell->identifier == "box") other = cell;
    if (cell->kind == 1 && !header) header = cell;
  }
  ASSERT_NE(nullptr, item);
  ASSERT_NE(nullptr, other);
  ASSERT_NE(nullptr, header);
  Rect screen;
  Window_GetScreenRect(table, &screen);
  const int32_t px = screen.x + item->x + 40, py = screen.y + item->y + item->height / 2;
  struct Pull {
    const char* name;
    int32_t x, y;  // where the first move lands
  };
  TableViewCellRecord* last = TableView_GetCell(table, TableView_GetCellCount(table) - 1);
  const int32_t below = screen.y + last->y + last->height + 20;
  ASSERT_LT(below, screen.y + screen.height) << "the table reaches below its rows";
  const Pull pulls[] = {
      {"another row", px, screen.y + other->y + other->height / 2},
      {"a header", px, screen.y + header->y + header->height / 2},
      {"below the rows", px, below},
  };
  int32_t dropY = 130;
  for (const Pull& pull : pulls) {
    SCOPED_TRACE(pull.name);
    DragScript script{150, dropY};
    Window_SetFrameHook(DragFrame, &script);
    Window_DispatchInput(MSG_MOUSEMOVE, px, py);
    Window_DispatchInput(MSG_LBUTTONDOWN, px, py);
    Window_DispatchInput(MSG_MOUSEMOVE, pull.x, pull.y);
    Window_SetFrameHook(nullptr, nullptr);
    EXPECT_GT(script.step, 0) << "the drag ran";
    ASSERT_NE(nullptr, box->last) << "created in the container";
    EXPECT_STREQ("ITEM", box->last->windowClass->text.c_str()) << "the kind of the row pressed";
    dropY += 70;
  }
  int32_t made = 0;
  for (WINDOW* c = box->first; c; c = c->next) ++made;
  EXPECT_EQ(3, made);
  Editor_DestroyItemsBelow(doc.root, false);
  Editor_DestroyItem(Editor_ItemOf(doc.root));
}

TEST_F(PaletteTest, ADragWithAnUnknownKeyDoesNotStart) {
  MakePalette();
  const int32_t before = doc.history.undoList.count;
  EXPECT_EQ(0, Window_SendMessage(doc.palette, MSG_ITEM_DRAGGED, EDITOR_PALETTE_TABLE_ID,
                                  reinterpret_cast<intptr_t>("NoSuchKind"),
                                  reinterpret_cast<intptr_t>(Pointer_GetMouse())));
  EXPECT_EQ(0, Window_SendMessage(doc.palette, MSG_ITEM_DRAGGED, 7, reinterpret_cast<intptr_t>("Item"),
                                  reinterpret_cast<intptr_t>(Pointer_GetMouse())));
  EXPECT_EQ(before, doc.history.undoList.count);
}

// ---------------------------------------------------------------------------
// The dialog, driven by messages while it is marked modal.

class CreationDialogTest : public PaletteTest {
 protected:
  void SetUp() override {
    PaletteTest::SetUp();
    doc.mainWindow = Window_Create("FRAME", "Orvex Editor", WindowLayout_Of(0, 0, 1280, 800), nullptr, 0, {});
    ASSERT_NE(nullptr, doc.mainWindow);
  }
  void TearDown() override {
    if (Window_IsValid(dialog_)) Window_Destroy(dialog_);
    if (Window_IsValid(doc.mainWindow)) Window_Destroy(doc.mainWindow);
    doc.mainWindow = nullptr;
    PaletteTest::TearDown();
  }
  WINDOW* Open() {
    dialog_ = Window_Create("FRAME", "Create Object", WindowLayout_Of(0, 0, 220, 300), doc.mainWindow, 0, {});
    EXPECT_NE(nullptr, dialog_);
    Window_SetProc(dialog_, Editor_buildCreationTree, 1);
    dialog_->flags |= WF_MODAL;
    return dialog_;
  }
  void Close() {
    Window_Destroy(dialog_);
    dialog_ = nullptr;
  }
  WINDOW* Field() { return Window_FindById(dialog_, EDITOR_CREATE_NAME_ID); }
  WINDOW* Kinds() { return Window_FindById(dialog_, EDITOR_CREATE_TREE_ID); }
  void Type(const char* name) {
    TextField_SetText(Field(), name);
    Window_SendMessage(dialog_, MSG_TEXT_CHANGED, EDITOR_CREATE_NAME_ID, 0, 0);
  }
  void Push(uint32_t id) { Window_SendMessage(dialog_, MSG_BUTTON_PUSHED, id, 0, 0); }
  bool Open_() const { return (dialog_->flags & WF_MODAL) != 0; }
  uint32_t NameColour() { return Window_GetColor(Field()); }

  WINDOW* dialog_ = nullptr;
};

// A kind that refuses names beginning with a digit.
class PaletteStrictType : public EditorObject {
 public:
  PaletteStrictType() : EditorObject("Item", "Strict item") {}
  int32_t validateName(EditorItem*, const char* name) override { return name && !(name[0] >= '0' && name[0] <= '9'); }
};

TEST_F(CreationDialogTest, ControlsKindsAndThePresetName) {
  BoxType()->hidden = 1;
  Open();
  BoxType()->hidden = 0;
  ASSERT_NE(nullptr, Field());
  EXPECT_STREQ("MyNewObject", TextField_GetText(Field()));
  EXPECT_STREQ("Enter object name", TextField_GetHintText(Field()));
  ASSERT_NE(nullptr, Kinds());
  std::vector<std::string> labels;
  for (TREEITEM* i = Tree_GetRootItem(Kinds()); i; i = TreeItem_GetNext(i)) labels.push_back(i->text);
  EXPECT_EQ(std::vector<std::string>{"Item"}, labels) << "hidden kinds are not offered";
  ASSERT_NE(nullptr, Tree_GetSelectedItem(Kinds(), 0));
  EXPECT_EQ(reinterpret_cast<intptr_t>(ItemType()), TreeItem_GetData(Tree_GetSelectedItem(Kinds(), 0)));
  EXPECT_NE(nullptr, Window_FindById(dialog_, EDITOR_CREATE_OK_ID));
  EXPECT_NE(nullptr, Window_FindById(dialog_, EDITOR_CREATE_CANCEL_ID));
  EXPECT_EQ(doc.root, Editor_creationDialogTarget()) << "nothing selected: the document root";
}

TEST_F(CreationDialogTest, RectangleLimitsAndTheRememberedRectangle) {
  EXPECT_EQ(0, Editor_creationDialogRect().width);
  Open();
  const Rect first = dialog_->rect;
  EXPECT_EQ(first.x, Editor_creationDialogRect().x);
  EXPECT_EQ(first.width, Editor_creationDialogRect().width);
  // Centred on the main window's client area.
  Rect client;
  Window_GetClientRect(doc.mainWindow, &client);
  EXPECT_NEAR(client.width, 2 * first.x + first.width, 2);
  EXPECT_LE(dialog_->layout.minHeight, first.height);
  EXPECT_EQ(first.width, dialog_->layout.minWidth);
  EXPECT_EQ(first.width + 120, dialog_->layout.maxWidth);
  EXPECT_GT(dialog_->layout.minHeight, 64);
  // Width: the widest label + 120, so wider than the label alone.
  EXPECT_GT(first.width, 120);
  EXPECT_LT(first.width, 400);
  Window_SetRect(dialog_, 30, 40, first.width + 50, first.height + 70, 0);
  Close();
  const Rect kept = Editor_creationDialogRect();
  EXPECT_EQ(30, kept.x);
  EXPECT_EQ(40, kept.y);
  EXPECT_EQ(first.width + 50, kept.width);
  EXPECT_EQ(first.height + 70, kept.height);
  Open();
  EXPECT_EQ(30, dialog_->rect.x);
  EXPECT_EQ(40, dialog_->rect.y);
  EXPECT_EQ(first.width + 50, dialog_->rect.width);
  EXPECT_EQ(first.height + 70, dialog_->rect.height);
}

TEST_F(CreationDialogTest, OkCreatesInTheSelectedWidgetsContainerAt20x20) {
  WINDOW* box = Add("BOX", "box", 100, 100, 300, 300, 1);
  WINDOW* inner = Add("ITEM", "inner", 10, 10, 40, 40, 1, box);
  Add("ITEM", "other", 200, 10, 40, 40, 7, box);
  ASSERT_EQ(1, Editor_selectItem(inner, 1));
  Open();
  EXPECT_EQ(box, Editor_creationDialogTarget());
  Type("made");
  Push(EDITOR_CREATE_OK_ID);
  EXPECT_FALSE(Open_()) << "the dialog ended";
  WINDOW* made = Child("made", box);
  ASSERT_NE(nullptr, made);
  EXPECT_EQ(20, made->rect.x);
  EXPECT_EQ(20, made->rect.y);
  EXPECT_EQ(8u, made->id) << "one above the highest id";
  EXPECT_EQ("Create Object", Str(doc.history.undoTop()->label));
  ASSERT_EQ(1, doc.selection.count);
  EXPECT_EQ(made, doc.selection.items[0]->window);
  EXPECT_EQ(EDITOR_LOADING_IDLE, doc.loadingMode);
}

TEST_F(CreationDialogTest, ARefusedNameIsRedAndKeepsTheDialogOpen) {
  PaletteStrictType strict;
  doc.objects.remove(ItemType());
  doc.objects.remove(BoxType());
  doc.objects.append(&strict);
  Open();
  Type("MyNewObject");
  EXPECT_EQ(0u, NameColour() & 0xFFFFFF) << "an accepted name stays black";
  Type("2nd");
  EXPECT_EQ(EDITOR_CREATE_REFUSED_COLOUR, NameColour() & 0xFFFFFF);
  const int32_t before = doc.history.undoList.count;
  Push(EDITOR_CREATE_OK_ID);
  EXPECT_TRUE(Open_()) << "a refused name keeps the dialog";
  EXPECT_EQ(before, doc.history.undoList.count);
  EXPECT_EQ(nullptr, Child("2nd"));
  // An empty name: nothing, the field gets the focus.
  Type("");
  Push(EDITOR_CREATE_OK_ID);
  EXPECT_TRUE(Open_());
  EXPECT_EQ(Field(), Window_GetFocus());
  Type("fine");
  Push(EDITOR_CREATE_OK_ID);
  EXPECT_FALSE(Open_());
  EXPECT_NE(nullptr, Child("fine"));
  Close();
  doc.objects.remove(&strict);
  doc.objects.append(BoxType());
  doc.objects.append(ItemType());
}

TEST_F(CreationDialogTest, ATargetDeletedWhileOpenIsRefusedNotReplaced) {
  WINDOW* box = Add("BOX", "box", 100, 100, 300, 300, 1);
  ASSERT_EQ(1, Editor_selectItem(box, 1));
  Open();
  ASSERT_EQ(box, Editor_creationDialogTarget());
  Action("Delete", "<DELETE>\n<WINDOW class=\"BOX\" text=\"box\" id=\"1\"></WINDOW>\n</DELETE>\n");
  ASSERT_EQ(nullptr, Child("box"));
  QueueBox(MB_OK);
  Type("late");
  Push(EDITOR_CREATE_OK_ID);
  EXPECT_TRUE(Open_());
  ASSERT_EQ(1u, BoxesSeen().size());
  EXPECT_EQ("Create Object", BoxesSeen()[0].title);
  EXPECT_EQ(nullptr, Child("late"));
  // The next OK creates at the top of the document.
  Push(EDITOR_CREATE_OK_ID);
  EXPECT_FALSE(Open_());
  EXPECT_NE(nullptr, Child("late"));
}

TEST_F(CreationDialogTest, CancelEndsWithoutCreating) {
  Open();
  const int32_t before = doc.history.undoList.count;
  Push(EDITOR_CREATE_CANCEL_ID);
  EXPECT_FALSE(Open_());
  EXPECT_EQ(before, doc.history.undoList.count);
}

// The whole modal run: 'nobj' opens it, a frame pushes OK.
int32_t PushOk(WINDOW* window, void*) {
  if (std::string(window->text.c_str()) != "Create Object") return 1;
  WINDOW* field = Window_FindById(window, EDITOR_CREATE_NAME_ID);
  TextField_SetText(field, "viaModal");
  Window_SendMessage(window, MSG_BUTTON_PUSHED, EDITOR_CREATE_OK_ID, 0, 0);
  return 1;
}

TEST_F(CreationDialogTest, TheModalRunCreatesAndDestroysTheDialog) {
  Window_SetFrameHook(PushOk, nullptr);
  EXPECT_EQ(1, Editor_runCreationDialog());
  Window_SetFrameHook(nullptr, nullptr);
  EXPECT_NE(nullptr, Child("viaModal"));
  EXPECT_EQ(nullptr, doc.mainWindow->first) << "the dialog is gone";
  EXPECT_GT(Editor_creationDialogRect().width, 0);
}

}  // namespace
