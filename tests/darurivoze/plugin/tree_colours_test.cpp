// The plug-in's trees as drawn through SoftDevice: the errors list's
// entries read on its background, and the colour bytes of a variable's
// item (the name in the tree's colour, then the expression dimmed while it
// compiles, red when it does not, a constant in blue) show in those colours.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "commands_helper.h"
#include "controls/tree.h"
#include "darurivoze/editor_tree.h"
#include "darurivoze/orvexplugin/orvex_plugin.h"
#include "darurivoze/orvexplugin/plugin_tree.h"
#include "graphics/render.h"
#include "graphics/scratch_target.h"
#include "runtime/expression.h"
#include "runtime/object.h"

using namespace cmdtest;

namespace {

constexpr int32_t kTreeWidth = 240;
constexpr int32_t kTreeHeight = 400;

struct Rgb {
  int32_t r, g, b;
};
Rgb RgbOf(uint32_t p) { return {int32_t((p >> 16) & 0xFF), int32_t((p >> 8) & 0xFF), int32_t(p & 0xFF)}; }

class TreeColoursTest : public PluginFixture {
 protected:
  void SetUp() override {
    PluginFixture::SetUp();
    ASSERT_EQ(1, ScratchTarget_Install());
  }
  void TearDown() override {
    if (Render_GetBackend()) Render_Uninstall();
    PluginFixture::TearDown();
  }

  // The tree drawn by its own paint procedure at the target's corner.
  std::vector<uint32_t> Paint(WINDOW* tree) {
    Window_Resize(tree, kTreeWidth, kTreeHeight, 0);
    return ScratchTarget_Draw(kTreeWidth, kTreeHeight, ScratchTargetOptions{.fill = false}, [&] {
      // The tree's paint procedure is its class's.
      WindowPaintProc paint = tree->paintProc ? tree->paintProc : tree->windowClass->paintProc;
      if (paint) paint(tree, kTreeWidth, kTreeHeight);
    });
  }

  // Walks the pixels of an item's label box.
  template <class Visit>
  void EachLabelPixel(const std::vector<uint32_t>& pixels, WINDOW* tree, TREEITEM* item, Visit visit) {
    const int32_t rows = static_cast<TREEWINDOW*>(tree)->rowHeight;
    for (int32_t y = std::max(item->labelY, 0); y < std::min(item->labelY + rows, kTreeHeight); ++y)
      for (int32_t x = std::max(item->labelX, 0); x < std::min(item->labelX + item->labelWidth, kTreeWidth); ++x)
        visit(x, RgbOf(pixels[size_t(y) * kTreeWidth + x]));
  }

  void SetVariable(WINDOW* owner, const std::string& nameAndExpression) {
    Action("Expression", PathTo(owner) + "<VARIABLE name=\"" + nameAndExpression + "\"/>\n" + PathEnd(owner));
  }

  RuntimeExpression* FindVariable(OBJECT* object, const char* name) {
    for (RuntimeExpression* v = object ? object->variables.first : nullptr; v; v = v->next) {
      if (std::string(v->name.c_str()) == name) return v;
    }
    return nullptr;
  }
};

TEST_F(TreeColoursTest, ErrorEntriesReadOnTheErrorsList) {
  WINDOW* fader = Make("Fader", "Fader1");
  ASSERT_NE(nullptr, fader);
  SetVariable(fader, "gain=x*");
  SetVariable(fader, "trim=(");
  WINDOW* errors = OrvexPlugin_Instance().errorsTree;
  ASSERT_NE(nullptr, errors);
  EXPECT_EQ(EDITOR_TREE_TEXT_COLOUR, Window_GetColor(errors));
  const std::vector<uint32_t> pixels = Paint(errors);
  const Rgb background = RgbOf(pixels[size_t(kTreeHeight - 2) * kTreeWidth + 1]);
  int32_t entries = 0;
  for (TREEITEM* e = Tree_GetRootItem(errors); e; e = TreeItem_GetNext(e)) {
    SCOPED_TRACE(e->text);
    int32_t standing = 0;
    EachLabelPixel(pixels, errors, e, [&](int32_t, Rgb p) {
      standing += std::abs(p.r - background.r) > 96 || std::abs(p.g - background.g) > 96 ||
                  std::abs(p.b - background.b) > 96;
    });
    EXPECT_GT(standing, 15) << "the entry's text stands out from the list";
    ++entries;
  }
  EXPECT_EQ(2, entries);
}

TEST_F(TreeColoursTest, AVariablesItemShowsItsStateInColour) {
  // The tree as the editor's panel sets it up: its labels in the panel
  // colour on the panel background.
  Tree_SetBackgroundColour(doc.tree, EDITOR_TREE_BACKGROUND_COLOUR);
  Window_SetColor(doc.tree, EDITOR_TREE_TEXT_COLOUR);
  WINDOW* fader = Make("Fader", "Fader1");
  ASSERT_NE(nullptr, fader);
  struct Case {
    const char* expression;
    std::string text;  // the item's text, colour bytes and all
    bool (*tail)(Rgb p);  // a pixel of the part after "="
  };
  const Case cases[] = {
      {"gain=x*", std::string("gain\x04=x*"), [](Rgb p) { return p.r > 160 && p.g < 80 && p.b < 80; }},
      {"gain=3", std::string("gain\x03=\x06") + "3", [](Rgb p) { return p.b > 160 && p.r < 80; }},
      {"gain=x*2", std::string("gain\x03=x*2"),
       [](Rgb p) { return p.r > 80 && p.r < 180 && std::abs(p.r - p.g) < 8 && std::abs(p.g - p.b) < 8; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expression);
    SetVariable(fader, c.expression);
    RuntimeExpression* gain = FindVariable(Object_From(fader), "gain");
    ASSERT_NE(nullptr, gain);
    TREEITEM* item = OrvexPlugin_elementItem(gain);
    ASSERT_NE(nullptr, item);
    ASSERT_EQ(c.text, std::string(item->text));
    Tree_ClearSelection(doc.tree);
    for (TREEITEM* p = TreeItem_GetParentOrNull(item); p; p = TreeItem_GetParentOrNull(p)) TreeItem_SetOpen(p, 1);
    const std::vector<uint32_t> pixels = Paint(doc.tree);
    ASSERT_GT(item->labelWidth, 0);
    ASSERT_GE(item->labelY, 0);
    ASSERT_LT(item->labelY + static_cast<TREEWINDOW*>(doc.tree)->rowHeight, kTreeHeight) << "the item is drawn";
    // The strongest pixel of each letter or digit the label drew: the
    // core of its strokes, in the colour the glyph was drawn with.
    ASSERT_NE(nullptr, item->label);
    const TextLayout& laid = item->label->impl()->drawable.layout;
    int32_t names = 0, tails = 0;
    bool afterName = false;
    for (const LayoutGlyph& g : laid.glyphs) {
      if (g.codepoint == '=') afterName = true;
      if (!g.visible || !std::isalnum(int(g.codepoint))) continue;
      Rgb strongest{0, 0, 0};
      for (int32_t y = std::max(int32_t(g.box.y), 0); y < std::min(int32_t(g.box.y + g.box.height), kTreeHeight); ++y)
        for (int32_t x = std::max(int32_t(g.box.x), 0); x < std::min(int32_t(g.box.x + g.box.width), kTreeWidth); ++x) {
          Rgb p = RgbOf(pixels[size_t(y) * kTreeWidth + x]);
          if (p.r + p.g + p.b > strongest.r + strongest.g + strongest.b) strongest = p;
        }
      SCOPED_TRACE(::testing::Message() << char(g.codepoint) << ": " << strongest.r << ", " << strongest.g << ", "
                                        << strongest.b);
      if (!afterName) {
        EXPECT_TRUE(strongest.r > 220 && strongest.g > 220 && strongest.b > 220) << "the name in the tree's colour";
        ++names;
      } else {
        EXPECT_TRUE(c.tail(strongest)) << "the expression in its state's colour";
        ++tails;
      }
    }
    EXPECT_EQ(4, names);
    EXPECT_GE(tails, 1);
  }
}

}  // namespace
