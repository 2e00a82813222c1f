// Test support for the property pages (see property_helper.h).
#include "darurivoze/editor_testing.h"
#include "darurivoze/property/property_helper.h"

#include "controls/button.h"
#include "controls/combo.h"
#include "controls/control.h"
#include "controls/frame.h"
#include "controls/textfield.h"
#include "darurivoze/editor_action.h"
#include "darurivoze/editor_inspector.h"
#include "darurivoze/editor_objects.h"
#include "darurivoze/editor_project.h"
#include "darurivoze/editor_selection.h"
#include "darurivoze/orvexproperty/property_panel.h"
#include "window/xml_window.h"
#include "runtime/expression.h"
#include "runtime/object.h"
#include "runtime/runtime.h"
#include "script/value.h"
#include "widgets/widget.h"

// The editor core's test support, once for the folder.
#include "darurivoze/editor_helper.cpp"  // NOLINT(bugprone-suspicious-include)

namespace proptest {

int32_t Count(const std::string& text, const std::string& part) {
  int32_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

void PropertyTest::SetUp() {
  EditorTest::SetUp();
  runtime_ = std::make_unique<ControllerRuntime>();
  runtime_->registerWidgetClasses = Widgets_RegisterClasses;
  ASSERT_EQ(1, runtime_->init(doc.root, 800, 600, 64u << 20));
  Editor_RegisterWidgetKinds(doc);
  Editor_installObjects();
  Editor_ObjectServices() = EditorObjectServices();
  Editor_installInspector();
  PropertyKinds_Install();
  PropertyPanel_Services() = PropertyPanelServices();
  const char* names[2] = {"Properties", "Behavior"};
  for (int32_t i = 0; i < 2; ++i) {
    panels_[i] = Window_Create("FRAME", names[i], WindowLayout_Of(820 + 310 * i, 0, 300, 900), nullptr, 0,
                               WindowCreatedCallback());
    ASSERT_NE(nullptr, panels_[i]);
    doc.panels[i] = panels_[i];
    doc.panelSerials[i] = Window_GetSerial(panels_[i]);
  }
  doc.panelCount = 2;
  Window_SetProc(panels_[0], Editor_selectionMenuProc, 0);
}

void PropertyTest::TearDown() {
  Editor_ObjectServices() = EditorObjectServices();
  PropertyPanel_Services() = PropertyPanelServices();
  doc.clearSelection();
  Inspector_rebuild();
  for (WINDOW*& p : panels_) {
    if (Window_IsValid(p)) Window_Destroy(p);
    p = nullptr;
  }
  doc.panelCount = 0;
  Editor_DestroyItemsBelow(doc.root, false);
  Editor_UnregisterWidgetKinds(doc);
  Window_DestroyChildren(doc.root);
  runtime_->shutdown();
  runtime_.reset();
  EditorTest::TearDown();
}

WINDOW* PropertyTest::Interface() {
  if (!interface_ || !Window_IsValid(interface_)) {
    Action("Create", "<COPY>\n<WINDOW class=\"QUIBINTERFACE\" text=\"Page\"/>\n</COPY>\n");
    interface_ = Runtime_FindInterfaceByIndex(doc.root, 0);
  }
  return interface_;
}

WINDOW* PropertyTest::Make(const char* className, const char* name, const std::string& attributes, int32_t x,
                           int32_t y, int32_t width, int32_t height) {
  WINDOW* page = Interface();
  if (!page) return nullptr;
  dstring path;
  const int32_t depth = Window_WriteXmlPath(page, &path, doc.root);
  dstring end;
  Window_WriteXmlPathEnd(&end, depth);
  Action("Create", edtest::Str(path) + "<COPY>\n<WINDOW class=\"" + className + "\" text=\"" + name + "\" x=\"" +
                       std::to_string(x) + "\" y=\"" + std::to_string(y) + "\" width=\"" + std::to_string(width) +
                       "\" height=\"" + std::to_string(height) + "\"" + (attributes.empty() ? "" : " ") +
                       attributes + "/>\n</COPY>\n" + edtest::Str(end));
  for (WINDOW* c = page->first; c; c = c->next) {
    if (std::string(c->text.c_str()) == name) return c;
  }
  return nullptr;
}

void PropertyTest::LoadProject(const std::string& text) {
  doc.clearSelection();
  Inspector_rebuild();
  Load(text);
  interface_ = Runtime_FindInterfaceByIndex(doc.root, 0);
}

void PropertyTest::Select(const std::vector<WINDOW*>& windows, int32_t current) {
  doc.clearSelection();
  for (WINDOW* w : windows) Editor_toggleSelection(w, 1);
  doc.currentItem = current;
  doc.rebuildInspector();
}

void PropertyTest::Refresh() { doc.rebuildInspector(); }

WINDOW* PropertyTest::Page(WINDOW* object, int32_t panel) const {
  EditorItem* item = Editor_ItemOf(object);
  return item && panel < item->pageCount ? item->pages[panel] : nullptr;
}

WINDOW* PropertyTest::Control(WINDOW* object, int32_t panel, uint32_t id) const {
  WINDOW* page = Page(object, panel);
  return page ? Window_FindById(page, id) : nullptr;
}

void PropertyTest::Type(WINDOW* field, const std::string& text) {
  ASSERT_NE(nullptr, field);
  TextField_SetText(field, text.c_str());
  Control_Notify(field, MSG_TEXT_CHANGED, reinterpret_cast<intptr_t>(text.c_str()), 0);
  if (!Window_IsValid(field)) return;
  Control_Notify(field, MSG_CHANGE_END, reinterpret_cast<intptr_t>(text.c_str()), 2);
}

void PropertyTest::Keystroke(WINDOW* field, const std::string& text) {
  ASSERT_NE(nullptr, field);
  TextField_SetText(field, text.c_str());
  Control_Notify(field, MSG_TEXT_CHANGED, reinterpret_cast<intptr_t>(text.c_str()), 0);
}

void PropertyTest::Check(WINDOW* checkbox, bool on) {
  ASSERT_NE(nullptr, checkbox);
  Checkbox_SetChecked(checkbox, on ? 1 : 0);
  Control_Notify(checkbox, MSG_ITEM_CHECKED, 0, on ? 1 : 0);
}

void PropertyTest::Choose(WINDOW* combo, intptr_t data) {
  ASSERT_NE(nullptr, combo);
  COMBOITEM* item = Combo_FindItemByData(combo, reinterpret_cast<void*>(data));
  ASSERT_NE(nullptr, item) << "no item of data " << data;
  ComboItem_Select(item);
  Control_Notify(combo, MSG_ITEM_SELECTED, reinterpret_cast<intptr_t>(item),
                 reinterpret_cast<intptr_t>(ComboItem_GetData(item)));
}

void PropertyTest::ChooseText(WINDOW* combo, const std::string& text) {
  ASSERT_NE(nullptr, combo);
  COMBOITEM* item = Combo_FindItemByText(combo, text.c_str());
  ASSERT_NE(nullptr, item) << "no item " << text;
  ComboItem_Select(item);
  Control_Notify(combo, MSG_ITEM_SELECTED, reinterpret_cast<intptr_t>(item),
                 reinterpret_cast<intptr_t>(ComboItem_GetData(item)));
}

void PropertyTest::EditRow(WINDOW* control, RowInput input, const std::string& value) {
  switch (input) {
    case CHECK:
    case UNCHECK:
      Check(control, input == CHECK);
      break;
    case TYPE:
      Type(control, value);
      break;
    case CHOOSE:
      Choose(control, intptr_t(std::stoll(value)));
      break;
    case COLOUR:
      DragColour(control, uint32_t(std::stoul(value)));
      EndColour(control);
      break;
  }
}

void PropertyTest::ExpectOneUndoableEdit(const std::string& before, int32_t actions, const std::string& written,
                                         std::string* after) {
  ASSERT_EQ(actions + 1, Actions());
  EXPECT_NE(std::string::npos, LastDo().find(written)) << LastDo();
  const std::string edited = Saved();
  Undo();
  EXPECT_EQ(before, Saved());
  Redo();
  EXPECT_EQ(edited, Saved());
  if (after) *after = edited;
}

void PropertyTest::ClearInterface() {
  doc.clearSelection();
  Inspector_rebuild();
  Window_DestroyChildren(Interface());
  Editor_PruneItems();
}

void PropertyTest::DragColour(WINDOW* swatch, uint32_t colour) {
  ASSERT_NE(nullptr, swatch);
  Control_Notify(swatch, MSG_POS_CHANGED, intptr_t(colour), 0);
}

void PropertyTest::EndColour(WINDOW* swatch) {
  ASSERT_NE(nullptr, swatch);
  Control_Notify(swatch, MSG_CHANGE_END, 0, 0);
}

void PropertyTest::CancelColour(WINDOW* swatch) {
  ASSERT_NE(nullptr, swatch);
  Control_Notify(swatch, MSG_CHANGE_CANCEL, 0, 0);
}

void PropertyTest::Click(WINDOW* control) {
  ASSERT_NE(nullptr, control);
  Rect r;
  Window_GetScreenRect(control, &r);
  const int32_t x = r.x + std::min(8, r.width / 2), y = r.y + r.height / 2;
  Window_DispatchInput(MSG_MOUSEMOVE, x, y);
  Window_DispatchInput(MSG_LBUTTONDOWN, x, y);
  Window_DispatchInput(MSG_LBUTTONUP, x, y);
}

void PropertyTest::TypeKeys(WINDOW* field, const std::string& text, bool enter) {
  ASSERT_NE(nullptr, field);
  // A click starts the edit; Control+A selects the text the typing replaces.
  Click(field);
  Window_DispatchInput(MSG_KEYDOWN, 2, 0);
  Window_DispatchInput(MSG_KEYDOWN, 'A', 0);
  Window_DispatchInput(MSG_KEYUP, 'A', 0);
  Window_DispatchInput(MSG_KEYUP, 2, 0);
  for (unsigned char ch : text) Window_DispatchInput(MSG_CHAR, ch, 0);
  if (enter) {
    Window_DispatchInput(MSG_KEYDOWN, 13, 0);
    Window_DispatchInput(MSG_KEYUP, 13, 0);
  }
}

int32_t PropertyTest::Actions() const { return doc.history.undoList.count; }

std::string PropertyTest::LastDo() const {
  return doc.history.undoTop() ? edtest::Str(doc.history.undoTop()->doText) : std::string();
}

std::string PropertyTest::LastUndo() const {
  return doc.history.undoTop() ? edtest::Str(doc.history.undoTop()->undoText) : std::string();
}

std::string PropertyTest::Saved() { return edtest::ProjectText(); }

void PropertyTest::Undo() { ASSERT_EQ(1, Editor_undo()); }
void PropertyTest::Redo() { ASSERT_EQ(1, Editor_redo()); }

std::string PropertyTest::Attr(WINDOW* window, const char* name) {
  Parser_Value values[64];
  for (Parser_Value& v : values) v = Parser_Value();
  int32_t count = 64;
  if (!OBJECT::getAttributeValues(window, name, values, &count) || count <= 0) return "";
  std::string out;
  for (int32_t i = 0; i < count && i < 64; ++i) {
    if (i) out += ",";
    dstring text(256);
    Parser_AppendValueText(&text, &values[i]);
    out += edtest::Str(text);
  }
  Parser_ReleaseValues(values, std::min(count, 64));
  return out;
}

std::string PropertyTest::Expression(WINDOW* window, const char* variable) {
  RuntimeExpression* v = PropertyPanel_FindVariable(window, variable);
  return v ? std::string(v->expression.c_str()) : std::string();
}

}  // namespace proptest
