// What edits of many widgets cost: New and Open with every widget of a
// page selected rebuild the inspector as often as with one selected (the
// selection is left once before the project's windows go, not record by
// record as each goes), and the commands that add a text read it as few
// times as File Open reads its file, and once more for its check.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "darurivoze/editor_action.h"
#include "darurivoze/editor_document.h"
#include "darurivoze/editor_mainwindow.h"
#include "darurivoze/editor_project.h"
#include "darurivoze/editor_testing.h"
#include "darurivoze/orvexplugin/mapping_testing.h"
#include "darurivoze/orvexplugin/plugin_tree.h"
#include "darurivoze/plugin/session_helper.h"
#include "fuzz/project_fuzz_body.h"
#include "platform/host/clipboard.h"
#include "platform/xml_testing.h"

namespace {

using project_fuzz::Session;

// A page of `count` faders, each with a variable mapped to OSC.
std::string FadersPage(int32_t count) {
  std::string text = "<WINDOW class=\"QUIBINTERFACE\" text=\"Page\" x=\"0\" y=\"0\" width=\"320\" height=\"240\" "
                     "state=\"1\" group=\"0\">";
  for (int32_t k = 0; k < count; k++) {
    text += "<WINDOW class=\"Fader\" text=\"f" + std::to_string(k) + "\" x=\"" + std::to_string(k % 30 * 10) +
            "\" y=\"" + std::to_string(k / 30 * 10) + "\" width=\"10\" height=\"10\" state=\"1\">"
            "<VARIABLE name=\"v=x*2\" send=\"1\" osc_target=\"-2\"/></WINDOW>";
  }
  return text + "</WINDOW>\n";
}

// `count` widgets of five kinds in turn, named as the creation palette names
// them (Fader, Knob, Pads, Switches, Leds, Fader2, ...), the numbers of each
// kind going on after `before` of each.
std::string MixedWidgets(int32_t count, int32_t before) {
  const char* kinds[] = {"Fader", "Knob", "Pads", "Switches", "Leds"};
  std::string text;
  for (int32_t k = 0; k < count; k++) {
    const int32_t number = before + k / 5 + 1;
    text += std::string("<WINDOW class=\"") + kinds[k % 5] + "\" text=\"" + kinds[k % 5] +
            (number > 1 ? std::to_string(number) : "") + "\" x=\"" + std::to_string(k % 30 * 10) + "\" y=\"" +
            std::to_string(k / 30 % 20 * 10) + "\" width=\"10\" height=\"10\" state=\"1\"/>";
  }
  return text;
}

// The project tree's comparisons, counted on their way to its own compare.
int64_t g_treeCompares = 0;
int32_t CountedTreeCompare(const char* textA, const char* textB, intptr_t dataA, intptr_t dataB, Bitmap* iconA,
                           Bitmap* iconB) {
  ++g_treeCompares;
  return OrvexPlugin_treeCompare(textA, textB, dataA, dataB, iconA, iconB);
}

int32_t TreeItemsUnder(TREEITEM* item) {
  int32_t n = 0;
  for (; item; item = TreeItem_GetNext(item)) n += 1 + TreeItemsUnder(TreeItem_GetFirstChild(item));
  return n;
}

class ActionCostTest : public EditorSessionTest {
 protected:
  // Opens a project of one page of `count` faders; the page.
  WINDOW* OpenFaders(int32_t count) {
    const std::string path = Path("faders" + std::to_string(count) + ".qbml");
    EXPECT_TRUE(project_fuzz::WriteFile(
        path, "<QBML>\n<PROJECT version=\"5800\" width=\"320\" height=\"240\"/>\n" + FadersPage(count) + "</QBML>\n"));
    EXPECT_EQ(1, session_.Open(path));
    Editor_Document().history.markSaved();
    for (WINDOW* w = Editor_Document().root->first; w; w = w->next) {
      if (Editor_ItemOf(w)) return w;
    }
    return nullptr;
  }

  // The inspector rebuilds of New (or Open) with the first `selected`
  // widgets of a page of 40 selected.
  int32_t RebuildsWithSelected(WINDOW* page, int32_t selected, bool open, const std::string& other) {
    Editor_selectItem(nullptr, 1);
    int32_t made = 0;
    for (WINDOW* w = page ? page->first : nullptr; w && made < selected; w = w->next) {
      if (!Editor_ItemOf(w)) continue;
      Editor_toggleSelection(w, 1);
      ++made;
    }
    Editor_Document().rebuildInspector();
    EXPECT_EQ(selected, Editor_Document().selection.count);
    // Each rebuild the document asks of the inspector is counted on its way.
    EditorDocument& doc = Editor_Document();
    struct Count {
      void (*rebuild)(void*);
      void* user;
      int32_t calls;
    };
    static Count count;
    count = {doc.hooks.rebuildInspector, doc.hooks.user, 0};
    doc.hooks.rebuildInspector = [](void*) {
      ++count.calls;
      if (count.rebuild) count.rebuild(count.user);
    };
    if (open) {
      EXPECT_EQ(1, Editor_openProject(other.c_str()));
    } else {
      Editor_runCommand(FourCC("new "), 0);
    }
    if (!open) {
      EXPECT_EQ(0, Editor_Document().selection.count);
    }
    Editor_Document().hooks.rebuildInspector = count.rebuild;
    return count.calls;
  }
};

TEST_F(ActionCostTest, NewAndOpenWithManySelectedRebuildTheInspectorAsWithOneSelected) {
  const std::string other = Path("other.qbml");
  ASSERT_TRUE(project_fuzz::WriteFile(
      other, "<QBML>\n<PROJECT version=\"5800\" width=\"320\" height=\"240\"/>\n" + FadersPage(1) + "</QBML>\n"));
  for (bool open : {false, true}) {
    SCOPED_TRACE(open ? "Open" : "New");
    const int32_t one = RebuildsWithSelected(OpenFaders(40), 1, open, other);
    const int32_t all = RebuildsWithSelected(OpenFaders(40), 40, open, other);
    EXPECT_GE(one, 1) << "the inspector follows the selection";
    EXPECT_EQ(one, all);
  }
}

// Paste, Import and Duplicate read the text they add twice: once to check
// it (placing its windows in the same reading) and once to apply it, where
// File Open reads its file once; Undo and Redo read their text once. A
// paste used to read its text about seven times (two checks, the library
// test, the placing, the action's check, the module version, the load).
TEST_F(ActionCostTest, PasteImportAndDuplicateReadTheirTextTwiceAndOpenOnce) {
  constexpr int32_t kFaders = 200;
  // The page as the editor writes it: the project file as Save writes it,
  // the library and the clipboard as Copy writes the page (Duplicate
  // writes it so too).
  WINDOW* opened = OpenFaders(kFaders);
  dstring project(1 << 16), copied(1 << 16);
  ASSERT_EQ(1, Editor_buildProjectText(&project));
  ASSERT_EQ(1, Editor_selectItem(opened, 1));
  ASSERT_EQ(1, Editor_copySelection(&copied));
  const std::string file(project.c_str(), size_t(project.length));
  const std::string library(copied.c_str(), size_t(copied.length));
  ASSERT_TRUE(project_fuzz::WriteFile(Path("page.qbml"), file));
  ASSERT_TRUE(project_fuzz::WriteFile(Path("page.qblib"), library));
  // A read of a text's start tag or a few tags beside it (a version, a
  // path) is not a reading of the text.
  constexpr int64_t kSlack = 4096;
  auto bytesOf = [](const std::function<void()>& run) {
    const int64_t before = XmlTesting_ParsedBytes();
    run();
    return XmlTesting_ParsedBytes() - before;
  };
  auto fresh = [] {
    Editor_Document().history.markSaved();
    Editor_runCommand(FourCC("new "), 0);
  };
  fresh();
  const int64_t open = bytesOf([&] { EXPECT_EQ(1, Editor_openProject(Path("page.qbml").c_str())); });
  // The page and its faders.
  const int32_t records = Editor_ItemCount();
  EXPECT_EQ(kFaders + 1, records);
  EXPECT_LE(open, int64_t(file.size()) + kSlack);

  struct Side {
    const char* name;
    std::function<void()> prepare, run;
  };
  const Side sides[] = {
      {"Paste",
       [&] {
         fresh();
         ASSERT_TRUE(Clipboard_SetText(library.c_str(), int32_t(library.size())));
       },
       [] { Editor_runCommand(FourCC("past"), 0); }},
      {"Import", fresh, [&] { EXPECT_TRUE(Session::Import(Path("page.qblib"))); }},
      {"Duplicate",
       [&] {
         fresh();
         ASSERT_EQ(1, Editor_openProject(Path("page.qbml").c_str()));
         WINDOW* page = nullptr;
         for (WINDOW* w = Editor_Document().root->first; w && !page; w = w->next) {
           if (Editor_ItemOf(w)) page = w;
         }
         ASSERT_EQ(1, Editor_selectItem(page, 1));
       },
       [] { Editor_runCommand(FourCC("dupl"), 0); }},
  };
  for (const Side& side : sides) {
    SCOPED_TRACE(side.name);
    side.prepare();
    const int32_t before = Editor_ItemCount();
    const int64_t added = bytesOf(side.run);
    ASSERT_EQ(before + records, Editor_ItemCount());
    EXPECT_LE(added, 2 * int64_t(library.size()) + kSlack) << "Open read " << open;
    const int64_t undo = bytesOf([] { EXPECT_EQ(1, Editor_undo()); });
    EXPECT_EQ(before, Editor_ItemCount());
    const int64_t redo = bytesOf([] { EXPECT_EQ(1, Editor_redo()); });
    EXPECT_EQ(before + records, Editor_ItemCount());
    EXPECT_LE(undo, int64_t(library.size()) + kSlack);
    EXPECT_LE(redo, int64_t(library.size()) + kSlack);
  }
}

// Paste and Import of widgets of five kinds into a page that already holds
// many: what they cost grows with the widgets they add, not with the page.
// Each widget they make is selected as it is made, and shows its first
// variable: its owner is the widget just made, found without a walk over
// every object of the project (a walk per widget cost the page's size each
// time). Each widget's item goes into the project tree in its place: the
// names of five kinds in turn land all over the page's items, and each
// takes a logarithmic number of comparisons (a walk from the ends of the
// page's items cost half the page each time).
TEST_F(ActionCostTest, PasteAndImportIntoAFullPageCostTheWidgetsTheyAdd) {
  constexpr int32_t kHeld = 300;
  const std::string page = "<WINDOW class=\"QUIBINTERFACE\" text=\"Page\" x=\"0\" y=\"0\" width=\"320\" "
                           "height=\"240\" state=\"1\" group=\"0\">" +
                           MixedWidgets(kHeld, 0) + "</WINDOW>\n";
  const std::string project = Path("held.qbml");
  ASSERT_TRUE(project_fuzz::WriteFile(
      project, "<QBML>\n<PROJECT version=\"5800\" width=\"320\" height=\"240\"/>\n" + page + "</QBML>\n"));
  WINDOW* tree = Editor_Document().tree;
  ASSERT_TRUE(Window_IsValid(tree));
  Tree_SetCompare(tree, CountedTreeCompare);
  struct Restore {
    WINDOW* tree;
    ~Restore() {
      if (Window_IsValid(tree)) Tree_SetCompare(tree, OrvexPlugin_treeCompare);
    }
  } restore{tree};
  for (int32_t added : {100, 400}) {
    const std::string library = "<QBML>\n<MODULE version=\"5800\"/>\n" + MixedWidgets(added, kHeld / 5) + "</QBML>\n";
    const std::string libraryPath = Path("added" + std::to_string(added) + ".qblib");
    ASSERT_TRUE(project_fuzz::WriteFile(libraryPath, library));
    struct Side {
      const char* name;
      std::function<void()> run;
    };
    const Side sides[] = {
        {"Paste",
         [&] {
           ASSERT_TRUE(Clipboard_SetText(library.c_str(), int32_t(library.size())));
           Editor_runCommand(FourCC("past"), 0);
         }},
        {"Import", [&] { EXPECT_TRUE(project_fuzz::Session::Import(libraryPath)); }},
    };
    for (const Side& side : sides) {
      SCOPED_TRACE(std::string(side.name) + " of " + std::to_string(added));
      Editor_Document().history.markSaved();
      ASSERT_EQ(1, session_.Open(project));
      WINDOW* held = nullptr;
      for (WINDOW* w = Editor_Document().root->first; w && !held; w = w->next) {
        if (Editor_ItemOf(w)) held = w;
      }
      ASSERT_NE(nullptr, held);
      ASSERT_EQ(kHeld, held->count);
      ASSERT_EQ(1, Editor_selectItem(held, 1));
      const int32_t items = TreeItemsUnder(Tree_GetRootItem(tree));
      const uint64_t walks = Mapping_ownerWalks();
      g_treeCompares = 0;
      side.run();
      EXPECT_EQ(kHeld + added, held->count) << "the widgets went into the page";
      EXPECT_EQ(added, Editor_Document().selection.count) << "the widgets made are selected";
      EXPECT_LE(Mapping_ownerWalks() - walks, 4u) << "walks over the project for an owner";
      const int32_t madeItems = TreeItemsUnder(Tree_GetRootItem(tree)) - items;
      EXPECT_GE(madeItems, added);
      EXPECT_LE(g_treeCompares, int64_t(madeItems) * 40) << madeItems << " tree items made";
    }
  }
}

}  // namespace
