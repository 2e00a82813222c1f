// Test support for the widget pages (see widget_pages_helper.h).
#include "darurivoze/property/widget_pages_helper.h"

#include <cstdlib>
#include <cstring>

#include "common/golden.h"
#include "controls/control.h"
#include "controls/textfield.h"
#include "darurivoze/editor_inspector.h"
#include "controls/combo.h"
#include "runtime/expression.h"
#include "runtime/project_resources.h"
#include "runtime/object.h"

namespace widgetpages {

using proptest::kBehavior;
using proptest::kProperties;

uint32_t WidgetPagesTest::PropertyId4(const char* id) {
  // Plain numbers (the font-size field, the alignment combo) as they are.
  if (id && id[0] >= '0' && id[0] <= '9') return uint32_t(std::strtoul(id, nullptr, 10));
  uint32_t code = 0;
  for (int i = 0; i < 4; ++i) code = (code << 8) | uint8_t(id && std::strlen(id) > size_t(i) ? id[i] : ' ');
  return code;
}

std::string WidgetPagesTest::Hint(WINDOW* control) {
  return control ? std::string(control->hint.c_str()) : std::string();
}

bool WidgetPagesTest::RowShown(WINDOW* widget, int32_t panel, const char* rowName) {
  WINDOW* page = Page(widget, panel);
  WINDOW* row = page ? Window_FindById(page, Editor_hashName(rowName)) : nullptr;
  EXPECT_NE(nullptr, row) << "no row " << rowName;
  return row && Window_IsVisible(row);
}

namespace {

bool IsTextArea(WINDOW* w) {
  return w && w->windowClass && std::strcmp(w->windowClass->text.c_str(), "TEXTAREA") == 0;
}

}  // namespace

std::string WidgetPagesTest::StateOf(WINDOW* w, const char* state) {
  if (state[0] == '$') return Expression(w, state + 1);
  return Attr(w, state);
}

void WidgetPagesTest::AddImage(const char* name) {
  const uint32_t rgbw[] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
  const std::vector<uint8_t> png = Golden_EncodePng(rgbw, 2, 2, 1);
  OrvexResourceSource* source = ProjectResources_Source(runtime_.get());
  ASSERT_NE(nullptr, source);
  ASSERT_NE(nullptr, source->add(name, 0, 0, png.data(), int64_t(png.size())));
}

void WidgetPagesTest::RenameImage(const char* name, const char* newName) {
  OrvexResourceSource* source = ProjectResources_Source(runtime_.get());
  ResourceEntry* entry = source ? source->find(name) : nullptr;
  ASSERT_NE(nullptr, entry) << name;
  source->rename(entry, newName);
}

void WidgetPagesTest::RemoveImage(const char* name) {
  OrvexResourceSource* source = ProjectResources_Source(runtime_.get());
  ResourceEntry* entry = source ? source->find(name) : nullptr;
  ASSERT_NE(nullptr, entry) << name;
  source->remove(entry);
}

std::vector<std::string> WidgetPagesTest::Items(WINDOW* combo) {
  std::vector<std::string> texts;
  for (COMBOITEM* item = Combo_GetFirstItem(combo); item; item = ComboItem_GetNext(item)) {
    dstring text(256);
    ComboItem_GetText(item, &text);
    texts.emplace_back(text.c_str());
  }
  return texts;
}

std::string WidgetPagesTest::Current(WINDOW* combo) {
  COMBOITEM* item = combo ? Combo_GetSelectedItem(combo) : nullptr;
  if (!item) return "";
  dstring text(256);
  ComboItem_GetText(item, &text);
  return text.c_str();
}

void WidgetPagesTest::RunEdits(const std::vector<Edit>& edits) {
  int32_t n = 0;
  for (const Edit& e : edits) {
    const std::string name = "w" + std::to_string(++n);
    SCOPED_TRACE(std::string(e.className) + " '" + e.id + "' " + e.text + " data " + std::to_string(e.data) +
                 " -> " + e.doPart);
    WINDOW* w = Make(e.className, name.c_str(), e.attributes);
    ASSERT_NE(nullptr, w);
    Select({w});
    WINDOW* control = Ctl(w, e.panel, e.id);
    ASSERT_NE(nullptr, control);
    const std::string before = Saved();
    const int32_t actions = Actions();
    switch (e.input) {
      case kType:
        if (IsTextArea(control)) {
          TextArea_SetText(control, e.text.c_str());
          Control_Notify(control, MSG_TEXT_CHANGED, reinterpret_cast<intptr_t>(e.text.c_str()), 0);
          Control_Notify(control, MSG_CHANGE_END, reinterpret_cast<intptr_t>(e.text.c_str()), 0);
        } else {
          Type(control, e.text);
        }
        break;
      case kCheck:
        Check(control, true);
        break;
      case kUncheck:
        Check(control, false);
        break;
      case kChoose:
        Choose(control, e.data);
        break;
      case kChooseText:
        ChooseText(control, e.text);
        break;
    }
    ASSERT_EQ(actions + 1, Actions()) << "one action";
    EXPECT_NE(std::string::npos, LastDo().find(e.doPart)) << LastDo();
    EXPECT_NE(std::string::npos, LastUndo().find(e.undoPart)) << LastUndo();
    const std::string after = Saved();
    if (e.state) {
      EXPECT_EQ(e.value, StateOf(w, e.state));
      if (e.state[0] != '$') {
        EXPECT_NE(std::string::npos, after.find(e.doPart)) << "saved project";
      }
    }
    Undo();
    EXPECT_EQ(before, Saved()) << "undo restores the project";
    Redo();
    EXPECT_EQ(after, Saved()) << "redo repeats the edit";
    if (e.state) {
      EXPECT_EQ(e.value, StateOf(w, e.state));
    }
  }
}

void WidgetPagesTest::CheckBindings(WINDOW* widget) {
  ASSERT_NE(nullptr, widget);
  const char* className = widget->windowClass->text.c_str();
  const char* kindName = std::strcmp(className, "StepNote") == 0 ? "StepSwitch" : className;
  const PropertyKind* kind = PropertyKinds_Find(kindName);
  ASSERT_NE(nullptr, kind) << className;
  Select({widget});
  const PropertyPage* tables[2] = {kind->propertiesTable, kind->behaviorTable};
  for (int32_t panel : {kProperties, kBehavior}) {
    const PropertyPage* page = tables[panel];
    if (!page || (page->flags & PAGE_EMPTY)) continue;
    WINDOW* host = Page(widget, panel);
    ASSERT_NE(nullptr, host);
    for (int32_t r = 0; r < page->rowCount; ++r) {
      const PropertyRow& row = page->rows[r];
      for (int32_t c = 0; c < row.cellCount; ++c) {
        const PropertyCell& cell = row.cells[c];
        const PropertyBind& b = cell.bind;
        if (b.kind == PBIND_NONE) continue;
        const bool shown = (!row.visible || row.visible(widget)) && (!cell.visible || cell.visible(widget));
        SCOPED_TRACE(std::string(className) + " row " + std::to_string(r) + " " + (b.name ? b.name : "") +
                     (shown ? "" : " (hidden)"));
        WINDOW* control = Window_FindById(host, cell.id);
        ASSERT_NE(nullptr, control);
        PropertyBinding* binding = Inspector_getBinding(control);
        ATTRIBUTE* a = b.name && b.name[0] ? Object_FindAttribute(widget, b.name) : nullptr;
        switch (b.kind) {
          case PBIND_FLAG:
          case PBIND_INTEGER:
          case PBIND_COLOUR:
            if (!shown && !a) {
              EXPECT_EQ(nullptr, binding) << "a control bound to an attribute the class lacks";
              break;
            }
            ASSERT_NE(nullptr, a) << "the class declares it";
            EXPECT_EQ(ATTRIBUTE_INTS, a->kind);
            EXPECT_NE(nullptr, binding);
            if (b.kind == PBIND_FLAG) {
              EXPECT_EQ(1, a->valueCount);
              EXPECT_LE(int64_t(b.mask), int64_t(a->maximum.i)) << "the bit fits the attribute's range";
            } else {
              EXPECT_EQ(b.count, a->valueCount) << "every value is written";
              EXPECT_LT(b.index, b.count);
            }
            if (b.kind == PBIND_INTEGER) {
              EXPECT_GE(b.minimum, a->minimum.i);
              EXPECT_LE(b.maximum, a->maximum.i);
            }
            break;
          case PBIND_TEXT:
          case PBIND_RESOURCE:
            ASSERT_NE(nullptr, a);
            EXPECT_EQ(ATTRIBUTE_TEXT, a->kind);
            EXPECT_NE(nullptr, binding);
            break;
          case PBIND_VARIABLE: {
            RuntimeExpression* v = PropertyPanel_FindVariable(widget, b.name);
            if (shown) {
              ASSERT_NE(nullptr, v) << "the class declares the variable";
              ASSERT_NE(nullptr, binding);
              EXPECT_EQ(static_cast<void*>(v), binding->data);
            } else if (!v) {
              EXPECT_EQ(nullptr, binding) << "a field bound to a variable the class lacks";
            }
            break;
          }
          case PBIND_CUSTOM:
            if (shown) {
              ASSERT_NE(nullptr, a);
              EXPECT_EQ(cell.fill == PFILL_RESOURCES ? ATTRIBUTE_TEXT : ATTRIBUTE_INTS, a->kind);
            }
            EXPECT_NE(nullptr, binding);
            break;
          default:
            EXPECT_NE(nullptr, binding);
            break;
        }
      }
    }
  }
}

}  // namespace widgetpages
