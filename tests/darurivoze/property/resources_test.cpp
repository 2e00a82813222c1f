// Resource rows: the project's images, the "(not found)" and "(empty)"
// items, refilled at every refresh and selected by their text; the chosen
// name escaped in DO and UNDO, the UNDO read from the object as it is now.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/combo.h"
#include "darurivoze/editor_objects.h"
#include "darurivoze/orvexproperty/property_panel.h"
#include "darurivoze/property/property_helper.h"
#include "runtime/project_resources.h"

using namespace proptest;

namespace {

constexpr PropertyRow kRows[] = {Row_Resource("Bitmap Off", PropertyId("biof"), "bitmap_off")};
const PropertyPage kPage = Page_Of(kRows);

// A Properties page of one resource row for every kind.
int32_t ResourcePanel(void*, const char*, int32_t behavior, WINDOW* host, EditorItem* item, int32_t create) {
  return behavior ? 1 : PropertyPanel_Run(&kPage, host, item, create);
}

class ResourcesTest : public PropertyTest {
 protected:
  void SetUp() override {
    PropertyTest::SetUp();
    Editor_ObjectServices().fillPanel = ResourcePanel;
    source_ = ProjectResources_Source(runtime_.get());
    ASSERT_NE(nullptr, source_);
    ASSERT_NE(nullptr, source_->add("A", 0, 0, nullptr, 0));
    ASSERT_NE(nullptr, source_->add("B", 0, 0, nullptr, 0));
  }
  WINDOW* Combo(WINDOW* w) { return Control(w, kProperties, PropertyId("biof")); }
  static std::vector<std::string> Items(WINDOW* combo) {
    std::vector<std::string> out;
    for (COMBOITEM* i = Combo_GetFirstItem(combo); i; i = ComboItem_GetNext(i)) {
      dstring t(256);
      ComboItem_GetText(i, &t);
      out.push_back(edtest::Str(t));
    }
    return out;
  }
  static std::string Selected(WINDOW* combo) {
    COMBOITEM* i = Combo_GetSelectedItem(combo);
    if (!i) return "<none>";
    dstring t(256);
    ComboItem_GetText(i, &t);
    return edtest::Str(t);
  }
  OrvexResourceSource* source_ = nullptr;
};

TEST_F(ResourcesTest, MissingAndEmptyNamesAreListedLastAndWriteNothing) {
  WINDOW* gone = Make("Leds", "gone", "bitmap_off=\"gone\"");
  WINDOW* none = Make("Leds", "none", "", 100, 10);
  Select({gone});
  EXPECT_EQ((std::vector<std::string>{"A", "B", "gone (not found)"}), Items(Combo(gone)));
  EXPECT_EQ("gone (not found)", Selected(Combo(gone)));
  const int32_t actions = Actions();
  Choose(Combo(gone), -1);
  EXPECT_EQ(actions, Actions()) << "the not-found item writes nothing";
  Select({none});
  EXPECT_EQ((std::vector<std::string>{"A", "B", "(empty)"}), Items(Combo(none)));
  EXPECT_EQ("(empty)", Selected(Combo(none)));
  Choose(Combo(none), -2);
  EXPECT_EQ(actions, Actions()) << "the empty item writes nothing";
}

TEST_F(ResourcesTest, AChoiceIsSelectedAfterTheRefreshAndTheNextUndoHoldsIt) {
  WINDOW* w = Make("Leds", "w", "bitmap_off=\"gone\"");
  Select({w});
  ChooseText(Combo(w), "A");
  EXPECT_NE(std::string::npos, LastDo().find("bitmap_off=\"A\"")) << LastDo();
  EXPECT_NE(std::string::npos, LastUndo().find("bitmap_off=\"gone\"")) << LastUndo();
  EXPECT_EQ("A", Attr(w, "bitmap_off"));
  EXPECT_EQ((std::vector<std::string>{"A", "B"}), Items(Combo(w))) << "refilled: the not-found item went";
  EXPECT_EQ("A", Selected(Combo(w)));
  ChooseText(Combo(w), "B");
  EXPECT_NE(std::string::npos, LastUndo().find("bitmap_off=\"A\"")) << "stored state read now: " << LastUndo();
  // An image deleted from the project leaves the list at the next refresh.
  source_->remove(source_->find("B"));
  Refresh();
  EXPECT_EQ((std::vector<std::string>{"A", "B (not found)"}), Items(Combo(w)));
  EXPECT_EQ("B (not found)", Selected(Combo(w)));
  Undo();
  EXPECT_EQ("A", Attr(w, "bitmap_off"));
  EXPECT_EQ("A", Selected(Combo(w)));
}

TEST_F(ResourcesTest, ImageNamesAreEscapedInBothTexts) {
  const std::vector<std::string> names = {"q\"b", "back\\slash", "a,b", "tab\there", std::string("\xE9t\xE9\x80\xFF")};
  WINDOW* w = Make("Leds", "w");
  for (const std::string& n : names) ASSERT_NE(nullptr, source_->add(n.c_str(), 0, 0, nullptr, 0));
  Select({w});
  std::string previous;
  for (const std::string& n : names) {
    SCOPED_TRACE(n);
    const std::string before = Saved();
    ChooseText(Combo(w), n);
    std::string escaped;
    for (char c : n) {
      if (c == '"' || c == '\\') escaped += '\\';
      escaped += c;
    }
    EXPECT_NE(std::string::npos, LastDo().find("bitmap_off=\"" + escaped + "\"")) << LastDo();
    EXPECT_EQ(n, Attr(w, "bitmap_off"));
    // The project as saved loads back to itself.
    const std::string saved = Saved();
    Undo();
    EXPECT_EQ(before, Saved());
    EXPECT_EQ(previous, Attr(w, "bitmap_off"));
    Redo();
    EXPECT_EQ(saved, Saved());
    previous = n;
  }
  LoadProject(Saved());
  const std::string loaded = Saved();
  EXPECT_NE(std::string::npos, loaded.find("bitmap_off=\"\xE9t\xE9\x80\xFF\"")) << loaded;
  LoadProject(loaded);
  EXPECT_EQ(loaded, Saved()) << "save, load, save is stable";
}

}  // namespace
