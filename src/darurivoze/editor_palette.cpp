// The creation palette and the "Create Object" dialog.
#include "darurivoze/editor_palette.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "controls/control.h"
#include "controls/drag.h"
#include "controls/frame.h"
#include "controls/messagebox.h"
#include "controls/stack_builder.h"
#include "controls/tableview.h"
#include "controls/textfield.h"
#include "controls/tree.h"
#include "darurivoze/editor_canvas.h"
#include "darurivoze/editor_document.h"
#include "darurivoze/editor_objects.h"
#include "darurivoze/editor_testing.h"
#include "graphics/bitmap.h"
#include "graphics/label.h"
#include "graphics/resources.h"
#include "platform/error.h"
#include "platform/saturate.h"

namespace {

const char* const kCategoryTitles[EDITOR_PALETTE_CATEGORY_COUNT] = {
    "Continuous Controls", "Discrete Controls", "Display", "Graphics", "Sequencer", "Utility",
};

// Category number to the kinds filed under it, in filing order.
std::array<std::vector<EditorObject*>, EDITOR_PALETTE_CATEGORY_COUNT>& Categories() {
  static std::array<std::vector<EditorObject*>, EDITOR_PALETTE_CATEGORY_COUNT> categories;
  return categories;
}

constexpr uint32_t kDialogFrameStyle = 205;
constexpr uint32_t kKindTreeStyle = 4;
constexpr int32_t kDialogSpacing = 8;
constexpr int32_t kNameFieldHeight = 24;
constexpr int32_t kButtonRowHeight = 24;
constexpr int32_t kButtonWidth = 80;
constexpr int32_t kLabelFontSize = 12;
constexpr int32_t kCreateX = 20;
constexpr int32_t kCreateY = 20;

// The dialog's state for the whole run.
struct CreationDialogState {
  WINDOW* target = nullptr;
  uint64_t targetSerial = 0;
  Rect rect{};
};
CreationDialogState g_dialog;

const char* KindLabel(const EditorObject* kind) {
  return kind->displayName.length > 0 ? kind->displayName.c_str() : kind->className.c_str();
}

int32_t LabelHeight(const char* text) {
  svPomelBridge::FontMetrics metrics = svPomelBridge::FontMetrics_Create(kLabelFontSize);
  return svPomelBridge::FontMetrics_MeasureText(metrics, text).height;
}

int32_t LabelWidth(const char* text) {
  svPomelBridge::FontMetrics metrics = svPomelBridge::FontMetrics_Create(kLabelFontSize);
  return svPomelBridge::FontMetrics_MeasureText(metrics, text).width;
}

// The nearest container at or above the current item of the selection (the
// document root when nothing is selected or no container is found).
WINDOW* FindTarget() {
  EditorDocument& doc = Editor_Document();
  WINDOW* window = doc.root;
  if (doc.selection.count > 0) {
    EditorItem* current = doc.selection.itemAt(doc.currentItem);
    if (Editor_IsLiveItem(current) && Window_IsValid(current->window)) window = current->window;
  }
  for (WINDOW* w = window; Window_IsValid(w); w = Window_GetParent(w)) {
    if (w == doc.root || Window_IsContainer(w)) return w;
  }
  return doc.root;
}

// The target when it still lives and still belongs to the document.
WINDOW* LiveTarget() {
  EditorDocument& doc = Editor_Document();
  WINDOW* t = g_dialog.target;
  if (!t || !Window_IsAlive(t, g_dialog.targetSerial) || (Window_GetFlags(t) & WF_DESTROYED)) return nullptr;
  for (WINDOW* w = t; w; w = Window_GetParent(w)) {
    if (w == doc.root) return t;
  }
  return nullptr;
}

EditorObject* SelectedKind(WINDOW* dialog) {
  WINDOW* tree = Window_FindById(dialog, EDITOR_CREATE_TREE_ID);
  TREEITEM* item = tree ? Tree_GetSelectedItem(tree, 0) : nullptr;
  return item ? reinterpret_cast<EditorObject*>(TreeItem_GetData(item)) : nullptr;
}

std::string NameText(WINDOW* dialog) {
  WINDOW* field = Window_FindById(dialog, EDITOR_CREATE_NAME_ID);
  const char* text = field ? TextField_GetText(field) : nullptr;
  return text ? std::string(text) : std::string();
}

void BuildDialog(WINDOW* dialog) {
  EditorDocument& doc = Editor_Document();
  WINDOW* target = FindTarget();
  g_dialog.target = target;
  g_dialog.targetSerial = Window_GetSerial(target);

  Frame_SetStyle(dialog, kDialogFrameStyle);
  int32_t widest = 0;
  int64_t labelsHeight = 0;
  int32_t builderHeight = 0;
  WINDOW* tree = nullptr;
  {
    StackBuilder builder = StackBuilder::vertical(dialog, WindowLayout_Of(8, 8, 8, 8, LAYOUT_STRETCH), 0);
    builder.setSpacing(kDialogSpacing);
    builder
        .addTextField(EDITOR_CREATE_NAME_ID,
                      [](WINDOW* field) {
                        TextField_SetHintText(field, "Enter object name");
                        TextField_SetText(field, "MyNewObject");
                      })
        .fixed(kNameFieldHeight);
    builder.addClass("TREE", EDITOR_CREATE_TREE_ID, [&](WINDOW* w) {
      tree = w;
      Tree_SetStyle(w, kKindTreeStyle);
      for (EditorObject* kind = doc.objects.first; kind; kind = kind->next) {
        if (kind->hidden) continue;
        const char* label = KindLabel(kind);
        Tree_InsertItemText(w, label, nullptr, nullptr, nullptr, reinterpret_cast<intptr_t>(kind), 0, nullptr,
                            nullptr);
        widest = std::max(widest, LabelWidth(label));
        labelsHeight += LabelHeight(label);
      }
    });
    builder.flex(1);
    builder.addStack(
        0, 0,
        [](StackBuilder& row) {
          row.addBlank(0);
          row.addButton(EDITOR_CREATE_OK_ID, "OK").fixed(kButtonWidth);
          row.addButton(EDITOR_CREATE_CANCEL_ID, "Cancel").fixed(kButtonWidth);
        },
        kDialogSpacing);
    builder.fixed(kButtonRowHeight);
    builderHeight = builder.height();
  }

  const int32_t title = Frame_GetTitleHeight(dialog);
  if (g_dialog.rect.width > 0 && g_dialog.rect.height > 0) {
    Window_SetRect(dialog, g_dialog.rect.x, g_dialog.rect.y, g_dialog.rect.width, g_dialog.rect.height, 0);
  } else {
    const int32_t width = Math_SaturateInt(int64_t(widest) + 120);
    const int32_t height = Math_SaturateInt(int64_t(title) + builderHeight + labelsHeight + 16);
    Window_Resize(dialog, width, height, 1);
    Window_Center(dialog);
  }
  WindowLayout layout = dialog->layout;
  layout.minWidth = dialog->rect.width;
  layout.maxWidth = Math_SaturateInt(int64_t(dialog->rect.width) + 120);
  layout.minHeight = Math_SaturateInt(int64_t(title) + 8 * int64_t(LabelHeight("Ag")) + 64);
  layout.x = dialog->rect.x;
  layout.y = dialog->rect.y;
  layout.width = dialog->rect.width;
  layout.height = dialog->rect.height;
  layout.flags = 0;
  Window_SetLayout(dialog, &layout);
  // The rectangle the dialog opened with (the limits applied) is the one
  // the next opening takes until this one is closed.
  Window_GetRect(dialog, &g_dialog.rect);

  if (Window_IsValid(tree)) {
    if (TREEITEM* first = Tree_GetRootItem(tree)) Tree_SelectItem(first, 1);
  }
}

// The name field turns dark red while the selected kind refuses its text.
void CheckName(WINDOW* dialog) {
  EditorObject* kind = SelectedKind(dialog);
  const std::string name = NameText(dialog);
  if (!kind || name.empty()) return;
  WINDOW* target = LiveTarget();
  EditorItem* targetItem = target ? Editor_ItemOf(target) : nullptr;
  const int32_t valid = kind->validateName(targetItem, name.c_str());
  if (WINDOW* field = Window_FindById(dialog, EDITOR_CREATE_NAME_ID)) {
    TextField_SetTextColor(field, valid ? 0 : EDITOR_CREATE_REFUSED_COLOUR);
  }
}

void FocusName(WINDOW* dialog) {
  if (WINDOW* field = Window_FindById(dialog, EDITOR_CREATE_NAME_ID)) Window_SetFocus(field, 0);
}

// OK: the kind writes its creation into the target; the dialog ends only
// when something was created.
void Create(WINDOW* dialog) {
  EditorDocument& doc = Editor_Document();
  EditorObject* kind = SelectedKind(dialog);
  const std::string name = NameText(dialog);
  if (!kind) return;
  if (name.empty()) {
    FocusName(dialog);
    return;
  }
  const uint64_t serial = Window_GetSerial(dialog);
  WINDOW* target = LiveTarget();
  if (!target) {
    // The container chosen at opening went away while the dialog was open:
    // nothing is created elsewhere behind the user's back.
    MessageBox_Show("Create Object", "The container this object was to be created in no longer exists.", MB_OK,
                    dialog);
    if (!Window_IsAlive(dialog, serial)) return;
    g_dialog.target = Window_IsValid(doc.root) ? doc.root : nullptr;
    g_dialog.targetSerial = Window_GetSerial(g_dialog.target);
    return;
  }
  // A name the kind refuses keeps the dialog open, the field marked.
  if (!kind->validateName(Editor_ItemOf(target), name.c_str())) {
    if (WINDOW* field = Window_FindById(dialog, EDITOR_CREATE_NAME_ID)) {
      TextField_SetTextColor(field, EDITOR_CREATE_REFUSED_COLOUR);
    }
    FocusName(dialog);
    return;
  }
  doc.doText.clear();
  doc.undoText.clear();
  doc.lastCreated = nullptr;
  doc.lastCreatedSerial = 0;
  kind->writeCreation(name.c_str(), target, &doc.doText, reinterpret_cast<intptr_t>(&doc.undoText), kCreateX,
                      kCreateY);
  if (!Window_IsAlive(dialog, serial)) return;
  if (doc.doText.length == 0) return;  // refused (a locked container): the dialog stays
  doc.clearSelection();
  doc.rebuildInspector();
  doc.loadingMode = EDITOR_LOADING_CREATING;
  Editor_beginCreation();
  doc.doAction("Create Object", &doc.doText, nullptr);
  Editor_endCreation();
  doc.loadingMode = EDITOR_LOADING_IDLE;
  if (WINDOW* created = doc.lastCreatedObject()) {
    const uint64_t createdSerial = Window_GetSerial(created);
    EditorItem* made = Editor_ItemOf(created);
    if (made && made->type) made->type->autoMap(made);
    made = Window_IsAlive(created, createdSerial) ? Editor_ItemOf(created) : nullptr;
    if (made && made->type) made->type->select(made, 1);
  }
  if (Window_IsAlive(dialog, serial)) Window_EndModal(dialog, 0);
}

}  // namespace

const char* Editor_paletteCategoryTitle(int32_t category) {
  return category >= 0 && category < EDITOR_PALETTE_CATEGORY_COUNT ? kCategoryTitles[category] : "";
}

int32_t Editor_paletteCategoryOf(const char* title) {
  if (!title) return -1;
  for (int32_t i = 0; i < EDITOR_PALETTE_CATEGORY_COUNT; ++i) {
    if (std::strcmp(kCategoryTitles[i], title) == 0) return i;
  }
  return -1;
}

int32_t Editor_fileCreationKind(int32_t category, EditorObject* kind) {
  if (!kind || category < 0 || category >= EDITOR_PALETTE_CATEGORY_COUNT) return 0;
  for (auto& kinds : Categories()) {
    if (std::find(kinds.begin(), kinds.end(), kind) != kinds.end()) return 0;
  }
  Categories()[size_t(category)].push_back(kind);
  return 1;
}

int32_t Editor_creationKindCount(int32_t category) {
  if (category < 0 || category >= EDITOR_PALETTE_CATEGORY_COUNT) return 0;
  return int32_t(Categories()[size_t(category)].size());
}

EditorObject* Editor_creationKind(int32_t category, int32_t index) {
  if (category < 0 || category >= EDITOR_PALETTE_CATEGORY_COUNT) return nullptr;
  const auto& kinds = Categories()[size_t(category)];
  return index >= 0 && size_t(index) < kinds.size() ? kinds[size_t(index)] : nullptr;
}

void Editor_clearCreationKinds() {
  for (auto& kinds : Categories()) kinds.clear();
}

void Editor_fileWidgetKinds() {
  for (int32_t i = 0; i < Editor_WidgetKindCount(); ++i) {
    OrvexObject* kind = Editor_WidgetKind(i);
    if (kind) Editor_fileCreationKind(Editor_paletteCategoryOf(kind->category), kind);
  }
}

void Editor_buildCreationPalette() {
  EditorDocument& doc = Editor_Document();
  WINDOW* table = Window_IsValid(doc.palette) ? Window_FindById(doc.palette, EDITOR_PALETTE_TABLE_ID) : nullptr;
  if (!table) return;
  static const int32_t kOrder[EDITOR_PALETTE_CATEGORY_COUNT] = {0, 1, 2, 3, 4, 5};
  TableViewModel model;
  model.dragEnabled = true;
  for (int32_t category : kOrder) {
    TableViewSection section;
    section.hasHeader = true;
    TableViewCellConfiguration& header = section.header.configuration;
    header.title = Editor_paletteCategoryTitle(category);
    header.titleColour = 0xC8C8C8;
    header.titleFontSize = 9;
    header.detailColour = 0x969696;
    header.detailFontSize = 8;
    header.backgroundColour = 0x090909;
    header.insetLeft = 10;
    header.insetTop = 8;
    header.insetBottom = 2;
    for (EditorObject* kind : Categories()[size_t(category)]) {
      TableViewCell cell;
      cell.identifier = kind->className.c_str();
      cell.configuration.title = KindLabel(kind);
      cell.configuration.titleFontSize = 12;
      cell.configuration.detailFontSize = 10;
      if (kind->icon) {
        cell.configuration.image = std::make_shared<svPomelBridge::AutoManagedBitmap>(kind->icon);
        cell.configuration.hasImage = true;
        cell.configuration.imageWidth = 20;
        cell.configuration.imageHeight = 20;
      }
      cell.configuration.insetLeft = 10;
      section.cells.push_back(std::move(cell));
    }
    model.sections.push_back(std::move(section));
  }
  TableView_SetRows(table, model);
}

intptr_t Editor_creationTableProc(WINDOW* frame, uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  if (intptr_t answer = Window_CallClassProc(frame, message, a, b, c)) return answer;
  switch (message) {
    case MSG_INIT: {
      Window_Create("TABLEVIEW", "", WindowLayout_Of(0, 0, 0, 0, LAYOUT_STRETCH), frame, EDITOR_PALETTE_TABLE_ID,
                    {});
      WindowLayout layout = frame->layout;
      layout.minWidth = EDITOR_PALETTE_MIN_WIDTH;
      Window_SetLayout(frame, &layout);
      return 0;
    }
    case MSG_LBUTTONDOWN:
    case MSG_LBUTTONDBLCLK:
      Window_SetFocus(frame, 0);
      return 0;
    case MSG_ITEM_DRAGGED: {
      if (uint32_t(a) != EDITOR_PALETTE_TABLE_ID || !b) return 0;
      const char* key = reinterpret_cast<const char*>(b);
      PointerRecord* pointer = reinterpret_cast<PointerRecord*>(c);
      EditorObject* kind = Editor_Document().objects.find(key);
      if (!kind || !Pointer_IsLive(pointer)) return 0;
      // The kind's icon, or the generic object image when it has none.
      Resource* fallback = nullptr;
      Bitmap* bitmap = kind->icon ? kind->icon->bitmap() : nullptr;
      if (!bitmap && Control_LoadImage(&fallback, "editor/editor_object")) bitmap = fallback->bitmap();
      if (bitmap) {
        int32_t x = 0, y = 0;
        Window_ScreenToClient(frame, Pointer_GetScreenX(pointer), Pointer_GetScreenY(pointer), &x, &y);
        x -= Control_BitmapWidth(bitmap) / 2;
        y -= Control_BitmapHeight(bitmap) / 2;
        EditorDragData data;
        data.type = EDITOR_DRAG_OBJECT;
        data.object = kind;
        Drag_StartBitmap(pointer, bitmap, &data, x, y, frame);
      }
      if (fallback) Resources_Release(fallback);
      return 1;
    }
    default:
      return 0;
  }
}

intptr_t Editor_buildCreationTree(WINDOW* dialog, uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  if (intptr_t answer = Window_CallClassProc(dialog, message, a, b, c)) return answer;
  switch (message) {
    case MSG_INIT:
      BuildDialog(dialog);
      return 0;
    case MSG_DESTROY:
      Window_GetRect(dialog, &g_dialog.rect);
      return 0;
    case MSG_TEXT_CHANGED:
      if (uint32_t(a) != EDITOR_CREATE_NAME_ID) return 0;
      CheckName(dialog);
      return 1;
    case MSG_BUTTON_PUSHED:
      if (uint32_t(a) == EDITOR_CREATE_OK_ID) {
        Create(dialog);
        return 1;
      }
      if (uint32_t(a) == EDITOR_CREATE_CANCEL_ID) {
        Window_EndModal(dialog, 0);
        return 1;
      }
      return 0;
    case MSG_CLOSE:
      Window_EndModal(dialog, 0);
      return 1;
    default:
      return 0;
  }
}

int32_t Editor_runCreationDialog() {
  EditorDocument& doc = Editor_Document();
  WINDOW* parent = Window_IsValid(doc.mainWindow) ? doc.mainWindow : nullptr;
  WINDOW* dialog = Window_Create("FRAME", "Create Object",
                                 WindowLayout_Of(0, 0, EDITOR_CREATE_WIDTH, EDITOR_CREATE_HEIGHT), parent, 0, {});
  if (!dialog) return 0;
  const uint64_t serial = Window_GetSerial(dialog);
  Window_SetProc(dialog, Editor_buildCreationTree, 1);
  if (Window_IsAlive(dialog, serial)) Window_RunModal(dialog, 0, nullptr, nullptr);
  if (Window_IsAlive(dialog, serial)) Window_Destroy(dialog);
  return 1;
}

Rect Editor_creationDialogRect() { return g_dialog.rect; }

WINDOW* Editor_creationDialogTarget() { return LiveTarget(); }

void Editor_resetCreationDialog() { g_dialog = CreationDialogState(); }
