// Model-based random test: random edits through every command, refusals,
// undo, redo, save and open. Each undo gives back the project text before
// its action byte for byte, each redo the text after; a text that differs
// from the saved one is reported modified; every handled window has one
// record and one tree item; only live siblings are selected.
#include <gtest/gtest.h>

#include <random>

#include "darurivoze/editor_action.h"
#include "darurivoze/editor_helper.h"
#include "darurivoze/editor_canvas.h"
#include "darurivoze/editor_project.h"
#include "darurivoze/editor_selection.h"
#include "darurivoze/editor_testing.h"
#include "platform/error.h"
#include "platform/keys.h"
#include "window/xml_window.h"

using namespace edtest;

namespace {

struct Step {
  std::string before, after;
};

class ModelTest : public EditorTest {
 protected:
  std::mt19937 random_{1};

  int32_t Pick(int32_t n) { return std::uniform_int_distribution<int32_t>(0, n - 1)(random_); }

  void Collect(WINDOW* parent, std::vector<WINDOW*>* out) {
    for (WINDOW* c = parent->first; c; c = c->next) {
      out->push_back(c);
      Collect(c, out);
    }
  }

  std::vector<WINDOW*> All() {
    std::vector<WINDOW*> out;
    Collect(doc.root, &out);
    return out;
  }

  std::vector<WINDOW*> Containers() {
    std::vector<WINDOW*> out{doc.root};
    for (WINDOW* w : All()) {
      if (w->flags & WF_CONTAINER) out.push_back(w);
    }
    return out;
  }

  // Path to the window's parent, the element, the path's end.
  std::string Addressed(WINDOW* w, const std::string& inner) {
    dstring path;
    int32_t depth = 0;
    if (Window_GetParent(w) != doc.root) depth = Window_WriteXmlPath(Window_GetParent(w), &path, doc.root);
    dstring end;
    Window_WriteXmlPathEnd(&end, depth);
    return Str(path) + inner + Str(end);
  }

  std::string Element(WINDOW* w, const std::string& attributes) {
    return "<WINDOW class=\"" + std::string(w->windowClass->text.c_str()) + "\" id=\"" + std::to_string(w->id) +
           "\"" + attributes + "/>\n";
  }

  void SelectSiblings() {
    std::vector<WINDOW*> all = All();
    doc.clearSelection();
    if (all.empty()) return;
    WINDOW* first = all[size_t(Pick(int32_t(all.size())))];
    Editor_selectItem(first, 1);
    for (WINDOW* s = Window_GetParent(first)->first; s; s = s->next) {
      if (Pick(3) == 0) Editor_toggleSelection(s, 1);
    }
  }

  std::string Escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
    return out;
  }

  void CheckInvariants() {
    int32_t handled = 0;
    for (WINDOW* w : All()) {
      EditorItem* item = Editor_ItemOf(w);
      ASSERT_NE(nullptr, item) << w->text.c_str();
      ASSERT_NE(nullptr, item->treeItem);
      ++handled;
    }
    ASSERT_EQ(handled, Editor_ItemCount());
    WINDOW* parent = nullptr;
    for (int32_t i = 0; i < doc.selection.count; ++i) {
      EditorItem* item = doc.selection.items[i];
      ASSERT_TRUE(Editor_IsLiveItem(item));
      ASSERT_EQ(item, Editor_ItemOf(item->window));
      ASSERT_EQ(1, item->selected);
      if (i == 0) parent = Window_GetParent(item->window);
      ASSERT_EQ(parent, Window_GetParent(item->window));
    }
  }
};

TEST_F(ModelTest, RandomEditsUndoRedoSaveAndOpen) {
  const std::string path = dir_ + "/model.qbml";
  Editor_installCanvas();
  Window_Move(treeHost_, 1000, 700, 1);  // out of the canvas's way
  Load("<WINDOW class=\"BOX\" text=\"page\" x=\"0\" y=\"0\" width=\"400\" height=\"300\" id=\"1\">"
       "<WINDOW class=\"ITEM\" text=\"a\" x=\"5\" y=\"5\" width=\"20\" height=\"20\" id=\"1\"/>"
       "<WINDOW class=\"ITEM\" text=\"b\" x=\"50\" y=\"5\" width=\"20\" height=\"20\" id=\"2\" group=\"1\"/>"
       "</WINDOW><WINDOW class=\"ITEM\" text=\"top\" x=\"1\" y=\"1\" width=\"9\" height=\"9\" id=\"2\"/>");
  doc.projectPath.set(path.c_str());
  ASSERT_EQ(1, Editor_saveProject(0));
  std::string saved = ProjectText();
  std::vector<Step> undo, redo;
  int32_t recordedDrags = 0;
  for (int step = 0; step < 600; ++step) {
    SCOPED_TRACE(step);
    const std::string before = ProjectText();
    int32_t op = Pick(20);
    // Selection commands: align, distribute, group, nudges, fields, drags.
    if (op >= 14) op = 100 + (op - 14);
    const bool refuse = (op < 10 || op >= 100) && Pick(8) == 0;
    plugin.accept = refuse ? 0 : 1;
    const UndoEntry* top = doc.history.undoTop();
    std::vector<WINDOW*> all = All();
    WINDOW* w = all.empty() ? nullptr : all[size_t(Pick(int32_t(all.size())))];
    if (!w && op >= 4 && op <= 8) op = 0;
    bool action = true;
    if (refuse) QueueBox(MB_OK);
    switch (op) {
      case 0: {  // paste
        std::string text = "<QBML>\n<MODULE version=\"5800\"/>\n";
        const int n = 1 + Pick(3);
        for (int i = 0; i < n; ++i) {
          text += "<WINDOW class=\"" + std::string(Pick(4) == 0 ? "BOX" : "ITEM") + "\" text=\"p" +
                  std::to_string(Pick(9)) + "\" x=\"" + std::to_string(Pick(50)) + "\" y=\"3\" width=\"10\" " +
                  "height=\"10\" id=\"" + std::to_string(1 + Pick(4)) + "\" group=\"" + std::to_string(Pick(3)) +
                  "\"/>\n";
        }
        text += "</QBML>\n";
        if (Pick(2)) SelectSiblings();
        dstring t;
        t.set(text.c_str());
        Editor_fixModuleHeader("Paste", &t);
        break;
      }
      case 1: {  // create
        std::vector<WINDOW*> containers = Containers();
        WINDOW* c = containers[size_t(Pick(int32_t(containers.size())))];
        dstring out;
        ASSERT_EQ(1, ItemType()->writeCreation("new", c, &out, 0, Pick(100), Pick(100)));
        doc.doAction("Create Object", &out, nullptr);
        break;
      }
      case 2:  // delete
      case 3: {  // cut
        SelectSiblings();
        if (doc.selection.count == 0) {
          action = false;
          if (refuse) {
            plugin.accept = 0;
            QueueBox(MB_OK);
            dstring out;
            ASSERT_EQ(1, ItemType()->writeCreation("refused", doc.root, &out, 0, 1, 1));
            doc.doAction("Create Object", &out, nullptr);
          }
          break;
        }
        if (op == 3) {
          Command("cut ");
        } else {
          doc.doText.clear();
          doc.undoText.clear();
          ASSERT_EQ(1, Editor_deleteSelection(&doc.doText, &doc.undoText));
          doc.doAction("Delete", &doc.doText, &doc.undoText);
        }
        break;
      }
      case 4: {  // move
        const std::string u = Addressed(w, Element(w, " x=\"" + std::to_string(w->rect.x) + "\" y=\"" +
                                                          std::to_string(w->rect.y) + "\""));
        Action("Move", Addressed(w, Element(w, " x=\"" + std::to_string(Pick(200)) + "\"")), &u);
        break;
      }
      case 5: {  // rename
        const std::string name = Pick(2) ? "r\"" + std::to_string(Pick(9)) : "s\\" + std::to_string(Pick(9));
        Action("Rename", Addressed(w, "<RENAME text=\"" + Escaped(name) + "\">\n" + Element(w, "") + "</RENAME>\n"));
        break;
      }
      case 6: {  // SETID
        Action("Set Id", Addressed(w, "<SETID id=\"" + std::to_string(1 + Pick(6)) + "\">\n" + Element(w, "") +
                                          "</SETID>\n"));
        break;
      }
      case 7: {  // z
        const std::string u = Addressed(w, Element(w, " z=\"" + std::to_string(Window_GetIndex(w)) + "\""));
        Action("Order", Addressed(w, Element(w, " z=\"" + std::to_string(Pick(5)) + "\"")), &u);
        break;
      }
      case 8: {  // group
        const std::string u = Addressed(w, Element(w, " group=\"" + std::to_string(w->group) + "\""));
        Action("Group", Addressed(w, Element(w, " group=\"" + std::to_string(Pick(3)) + "\"")), &u);
        break;
      }
      case 9: {  // duplicate
        SelectSiblings();
        if (doc.selection.count == 0) {
          action = false;
          if (refuse) {
            plugin.accept = 0;
            QueueBox(MB_OK);
            dstring out;
            ASSERT_EQ(1, ItemType()->writeCreation("refused", doc.root, &out, 0, 1, 1));
            doc.doAction("Create Object", &out, nullptr);
          }
          break;
        }
        Editor_duplicate();
        break;
      }
      case 100:  // align
      case 101:  // distribute
      case 102:  // group
      case 103:  // nudges
      case 104: {  // a field of every selected object
        SelectSiblings();
        if (doc.selection.count == 0) {
          action = false;
          if (refuse) {
            plugin.accept = 0;
            QueueBox(MB_OK);
            dstring out;
            ASSERT_EQ(1, ItemType()->writeCreation("refused", doc.root, &out, 0, 1, 1));
            doc.doAction("Create Object", &out, nullptr);
          }
          break;
        }
        if (op == 100) {
          static const uint32_t kCodes[] = {EDITOR_ALIGN_LEFT,  EDITOR_ALIGN_RIGHT, EDITOR_ALIGN_TOP,
                                            EDITOR_ALIGN_BOTTOM, EDITOR_ALIGN_WIDTH, EDITOR_ALIGN_HEIGHT};
          Editor_alignSelection(kCodes[Pick(6)], Pick(2) ? EDITOR_NO_VALUE : Pick(300));
        } else if (op == 101) {
          Editor_distributeSelection(Pick(2));
        } else if (op == 102) {
          Editor_groupSelection();
        } else if (op == 103) {
          for (int i = 0, n = 1 + Pick(4); i < n; ++i) Editor_nudgeSelection(Pick(3) - 1, Pick(3) - 1);
          Editor_commitNudge();
        } else {
          Editor_setSelectionField(Pick(2) ? EDITOR_ID_Y : EDITOR_ID_WIDTH, Pick(200));
        }
        break;
      }
      case 105: {  // a drag with the pointer on the canvas
        std::vector<WINDOW*> items;
        for (WINDOW* x : All()) {
          if (!(x->flags & WF_CONTAINER)) items.push_back(x);
        }
        if (items.empty()) {
          action = false;
          if (refuse) DrainBoxes();
          break;
        }
        WINDOW* target = items[size_t(Pick(int32_t(items.size())))];
        Rect r;
        Window_GetScreenRect(target, &r);
        const int32_t x0 = r.x + r.width / 2, y0 = r.y + r.height / 2;
        Key_SetDown(KEY_CONTROL, Pick(2));
        Key_SetDown(KEY_SHIFT, Pick(4) == 0);
        Window_DispatchInput(MSG_MOUSEMOVE, x0, y0);
        Window_DispatchInput(MSG_LBUTTONDOWN, x0, y0);
        Window_DispatchInput(MSG_MOUSEMOVE, x0 + Pick(41) - 20, y0 + Pick(41) - 20);
        if (Pick(6) == 0) Window_DispatchInput(MSG_KEYDOWN, KEY_ESCAPE, 0);
        Window_DispatchInput(MSG_LBUTTONUP, x0 + Pick(41) - 20, y0 + Pick(41) - 20);
        Key_SetDown(KEY_CONTROL, 0);
        Key_SetDown(KEY_SHIFT, 0);
        EXPECT_EQ(0u, doc.dragFlags);
        if (doc.history.undoTop() != top && !refuse) ++recordedDrags;
        break;
      }
      case 10:  // undo
        action = false;
        if (Editor_undo()) {
          ASSERT_FALSE(undo.empty());
          EXPECT_EQ(undo.back().before, ProjectText());
          redo.push_back(undo.back());
          undo.pop_back();
        }
        break;
      case 11:  // redo
        action = false;
        if (Editor_redo()) {
          ASSERT_FALSE(redo.empty());
          EXPECT_EQ(redo.back().after, ProjectText());
          undo.push_back(redo.back());
          redo.pop_back();
        }
        break;
      case 12:  // save
        action = false;
        if (!doc.root->first) {
          EXPECT_EQ(0, Editor_saveProject(0)) << "an empty project is not saved";
          break;
        }
        ASSERT_EQ(1, Editor_saveProject(0));
        saved = ProjectText();
        redo.clear();
        break;
      default:  // open
        action = false;
        if (doc.history.isModified()) QueueBox(MB_NO);
        ASSERT_EQ(0, doc.inCommand);
        ASSERT_EQ(1, Editor_openProject(path.c_str()));
        EXPECT_EQ(saved, ProjectText());
        undo.clear();
        redo.clear();
        break;
    }
    const std::string after = ProjectText();
    // A refusal is shown only for an action that was offered; one that was
    // not offered changed nothing either.
    if (refuse && DrainBoxes() > 0) {
      EXPECT_EQ(before, after);
    }
    if (action) {
      if (refuse || doc.history.undoTop() == top) {
        EXPECT_EQ(before, after) << "a refused or empty action changes nothing";
      } else {
        undo.push_back({before, after});
        redo.clear();
        if (undo.size() > 100) undo.erase(undo.begin());
      }
    }
    if (after != saved) {
      EXPECT_TRUE(doc.history.isModified());
    }
    CheckInvariants();
    if (HasFailure()) return;
  }
  EXPECT_GT(recordedDrags, 0) << "no drag moved anything";
}

}  // namespace
