// Actions, Undo and Redo whose text cannot be applied: the history keeps
// its place and entries, the document stays byte for byte, the plug-ins
// hear nothing, and the failure is answered with 0 and shown as a failed
// action is. Undo and Redo that every plug-in refuses put the document
// back and leave the entry where it was.
#include <gtest/gtest.h>

#include <string>

#include "common/error_text.h"
#include "darurivoze/editor_action.h"
#include "darurivoze/editor_helper.h"
#include "darurivoze/editor_testing.h"
#include "platform/alloc_refusal.h"
#include "platform/error.h"

using namespace edtest;

namespace {

// What a failed Undo or Redo must leave alone.
struct Snapshot {
  std::string project;
  int32_t undoCount = 0;
  int32_t redoCount = 0;
  const UndoEntry* undoTop = nullptr;
  const UndoEntry* redoTop = nullptr;
  int32_t changeCount = 0;
  bool modified = false;
  size_t pluginCalls = 0;
  bool operator==(const Snapshot&) const = default;
};

class ReplayTest : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    Load("<WINDOW class=\"ITEM\" text=\"a\" id=\"1\" x=\"1\"/><WINDOW class=\"ITEM\" text=\"b\" id=\"2\" x=\"2\"/>");
  }
  Snapshot Take() {
    Snapshot s;
    s.project = ProjectText();
    s.undoCount = doc.history.undoList.count;
    s.redoCount = doc.history.redoList.count;
    s.undoTop = doc.history.undoTop();
    s.redoTop = doc.history.redoTop();
    s.changeCount = doc.history.changeCount;
    s.modified = doc.history.isModified();
    s.pluginCalls = plugin.changes.size();
    return s;
  }
  int32_t X(const char* text) { return Child(text)->rect.x; }
  static std::string LastError() { return LastErrorText(); }
};

// A text that is cut or leaves an element open is refused before any of
// it is applied: without that check the first, well-formed element (x of
// "a") would already have been changed when the reader stopped.
TEST_F(ReplayTest, ADamagedTextChangesNothing) {
  struct Case {
    const char* what;
    std::string doText;
    std::string undoText;
    bool redo;  // the damaged text is the DO text, met by Redo
    const char* why;
  };
  const Case cases[] = {
      {"UNDO cut inside a tag", "<WINDOW class=\"ITEM\" id=\"1\" x=\"9\"/>",
       "<WINDOW class=\"ITEM\" id=\"1\" x=\"5\"/><WINDOW class=\"ITEM\" id=\"2\" x=\"", false, "is damaged"},
      {"UNDO with an element left open", "<WINDOW class=\"ITEM\" id=\"1\" x=\"9\"/>",
       "<WINDOW class=\"ITEM\" id=\"1\" x=\"5\"/><WINDOW class=\"ITEM\" id=\"2\" x=\"7\">", false, "not closed"},
      {"UNDO closing an element it never opened", "<WINDOW class=\"ITEM\" id=\"1\" x=\"9\"/>",
       "<WINDOW class=\"ITEM\" id=\"1\" x=\"5\"/></WINDOW>", false, "is damaged"},
      {"DO cut inside a tag", "<WINDOW class=\"ITEM\" id=\"1\" x=\"9\"/><WINDOW class=\"ITEM\" id=\"2\" x=\"",
       "<WINDOW class=\"ITEM\" id=\"1\" x=\"1\"/>", true, "is damaged"},
  };
  for (const Case& c : cases) {
    doc.history.clear(0);
    Load("<WINDOW class=\"ITEM\" id=\"1\" x=\"1\"/><WINDOW class=\"ITEM\" id=\"2\" x=\"2\"/>");
    if (c.redo) {
      // An action refuses a damaged DO text, so such an entry is written
      // into the history as it stands.
      dstring d, u;
      d.set(c.doText.c_str());
      u.set(c.undoText.c_str());
      ASSERT_EQ(1, doc.history.push("Move", &d, &u));
      ASSERT_EQ(1, doc.history.commit());
      ASSERT_EQ(1, Editor_undo()) << c.what;
    } else {
      Action("Move", c.doText, &c.undoText);
      ASSERT_EQ(9, X("a")) << c.what;
    }
    const Snapshot before = Take();
    const size_t boxes = BoxesSeen().size();
    QueueBox(MB_OK);
    EXPECT_EQ(0, c.redo ? Editor_redo() : Editor_undo()) << c.what;
    EXPECT_EQ(before, Take()) << c.what;
    EXPECT_EQ(c.redo ? 1 : 9, X("a")) << c.what;
    EXPECT_EQ(2, X("b")) << c.what;
    EXPECT_NE(std::string::npos, LastError().find(c.why)) << c.what << ": " << LastError();
    ASSERT_EQ(boxes + 1, BoxesSeen().size()) << c.what;
    EXPECT_EQ("Error", BoxesSeen().back().title) << c.what;
    EXPECT_NE(std::string::npos, BoxesSeen().back().text.find(c.why)) << c.what;
  }
}

// An action's text that is cut or leaves an element open is refused before
// any of it is applied, with a given UNDO text or one the reader would
// write: nothing is recorded and no plug-in hears of it.
TEST_F(ReplayTest, ADamagedActionTextChangesNothing) {
  const std::string undo = "<WINDOW class=\"ITEM\" id=\"1\" x=\"1\"/>";
  const std::string damaged[] = {
      "<WINDOW class=\"ITEM\" id=\"1\" x=\"9\"/><WINDOW class=\"ITEM\" id=\"2\" x=\"",
      "<WINDOW class=\"ITEM\" id=\"1\" x=\"9\"/><WINDOW class=\"ITEM\" id=\"2\" x=\"7\">",
      "<WINDOW class=\"ITEM\" id=\"1\" x=\"9\"/></WINDOW>",
      "<COPY><WINDOW class=\"ITEM\" text=\"new\"/><WINDOW class=\"ITEM\" text=\"cut",
      // Cut in a last tag after an unquoted value holding a quote: the
      // quote opens nothing, and the last tag's quoted value runs to the end.
      "<WINDOW class=\"ITEM\" id=\"1\" x=\"9\" q=x\"y/><WINDOW class=\"ITEM\" text=\"new\" x=\">",
      "<WINDOW class=\"ITEM\" id=\"1\" x=\"9\" q=x'y/><COPY><WINDOW class=\"ITEM\" text='new' x='></COPY>",
  };
  for (const std::string& text : damaged) {
    for (const bool given : {true, false}) {
      SCOPED_TRACE(text + (given ? " with its UNDO text" : " with a written UNDO text"));
      const Snapshot before = Take();
      const size_t boxes = BoxesSeen().size();
      QueueBox(MB_OK);
      Action("Move", text, given ? &undo : nullptr);
      EXPECT_EQ(before, Take());
      EXPECT_EQ(1, X("a"));
      ASSERT_EQ(boxes + 1, BoxesSeen().size());
      EXPECT_EQ("Error", BoxesSeen().back().title);
      EXPECT_NE(std::string::npos, BoxesSeen().back().text.find("damaged")) << BoxesSeen().back().text;
    }
  }
}

// An unquoted value may hold a quote: a whole action text with one is
// applied as the reader reads it, and Undo takes it back.
TEST_F(ReplayTest, AnUnquotedValueHoldingAQuoteIsReadAsTheReaderReadsIt) {
  const std::string undo = "<WINDOW class=\"ITEM\" id=\"1\" x=\"1\"/>";
  for (const char* text : {"<WINDOW class=\"ITEM\" id=\"1\" q=x\"y x=\"9\"/>",
                           "<WINDOW class=\"ITEM\" id=\"1\" q=x'y x=\"9\"/>"}) {
    SCOPED_TRACE(text);
    const size_t boxes = BoxesSeen().size();
    Action("Move", text, &undo);
    EXPECT_EQ(boxes, BoxesSeen().size()) << BoxesSeen().back().text;
    EXPECT_EQ(9, X("a"));
    ASSERT_EQ(1, Editor_undo()) << LastError();
    EXPECT_EQ(1, X("a"));
  }
}

// Every plug-in refusing the text of an Undo or a Redo (a device whose
// upload was cancelled) leaves the document and the history as they were,
// through the main window's commands: the refusal is shown, with the
// plug-in's reason or "Action Canceled".
TEST_F(ReplayTest, UndoAndRedoThatThePlugInsRefuseChangeNothing) {
  const std::string undo = "<WINDOW class=\"ITEM\" id=\"1\" x=\"1\"/>";
  Action("Move", "<WINDOW class=\"ITEM\" id=\"1\" x=\"9\"/>", &undo);
  ASSERT_EQ(9, X("a"));
  struct Case {
    char code[5];
    const char* reason;  // the plug-in's error text ("" none)
    const char* shown;
    int32_t x;           // where "a" stays
  };
  const Case cases[] = {{"undo", "The device refused the change", "The device refused the change", 9},
                        {"undo", "", "Action Canceled", 9},
                        {"redo", "", "Action Canceled", 1},
                        {"redo", "Not now", "Not now", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.code) + " refused with \"" + c.reason + "\"");
    if (c.x == 1 && doc.history.redoList.count == 0) {
      plugin.accept = 1;
      ASSERT_EQ(1, Command("undo"));
      ASSERT_EQ(1, X("a"));
    }
    const Snapshot before = Take();
    const size_t boxes = BoxesSeen().size();
    plugin.accept = 0;
    plugin.refusal = c.reason;
    QueueBox(MB_OK);
    EXPECT_EQ(0, Command(c.code));
    plugin.accept = 1;
    Snapshot after = Take();
    EXPECT_EQ(before.pluginCalls + 1, after.pluginCalls) << "the text was offered once";
    after.pluginCalls = before.pluginCalls;
    EXPECT_EQ(before, after);
    EXPECT_EQ(c.x, X("a"));
    ASSERT_EQ(boxes + 1, BoxesSeen().size());
    EXPECT_EQ("Error", BoxesSeen().back().title);
    EXPECT_EQ(c.shown, BoxesSeen().back().text);
  }
  // Accepted, the same entry undoes and redoes.
  ASSERT_EQ(1, Command("redo"));
  EXPECT_EQ(9, X("a"));
  ASSERT_EQ(1, Command("undo"));
  EXPECT_EQ(1, X("a"));
}

// A refused action shows the refusal, not what applying its text left in
// the last-error text.
TEST_F(ReplayTest, ARefusedActionShowsTheRefusal) {
  plugin.accept = 0;
  QueueBox(MB_OK);
  Action("Create", "<COPY><WINDOW class=\"NOSUCHCLASS\" text=\"x\"/><WINDOW class=\"ITEM\" text=\"c\"/></COPY>");
  plugin.accept = 1;
  ASSERT_FALSE(BoxesSeen().empty());
  EXPECT_EQ("Action Canceled", BoxesSeen().back().text);
  EXPECT_EQ(nullptr, Child("c"));
  EXPECT_EQ(0, doc.history.undoList.count);
}

// The text is copied out of the history before it is applied; when that
// copy cannot be had, nothing is applied or moved. With memory again the
// same entry undoes and redoes.
TEST_F(ReplayTest, ATextThatCannotBeCopiedChangesNothing) {
  const std::string pad(300000, 'p');
  const std::string undo = "<WINDOW class=\"ITEM\" id=\"1\" x=\"1\" pad=\"" + pad + "\"/>";
  const std::string redo = "<WINDOW class=\"ITEM\" id=\"1\" x=\"9\" pad=\"" + pad + "\"/>";
  Action("Move", redo, &undo);
  ASSERT_EQ(9, X("a"));
  for (const bool isRedo : {false, true}) {
    const Snapshot before = Take();
    const size_t boxes = BoxesSeen().size();
    QueueBox(MB_OK);
    int32_t answer = 0;
    {
      alloctest::AllocRefusal refuse(int32_t(pad.size()), INT32_MAX);
      answer = isRedo ? Editor_redo() : Editor_undo();
      EXPECT_GT(refuse.refused(), 0);
    }
    EXPECT_EQ(0, answer) << (isRedo ? "redo" : "undo");
    EXPECT_EQ(before, Take());
    ASSERT_EQ(boxes + 1, BoxesSeen().size());
    EXPECT_NE(std::string::npos, BoxesSeen().back().text.find("Out of memory"));
    EXPECT_NE(std::string::npos, LastError().find("Out of memory")) << LastError();
    ASSERT_EQ(1, isRedo ? Editor_redo() : Editor_undo());
    EXPECT_EQ(isRedo ? 9 : 1, X("a"));
    if (!isRedo) {
      EXPECT_EQ(0, doc.history.undoList.count);
      EXPECT_EQ(1, doc.history.redoList.count);
    }
  }
  EXPECT_EQ(1, doc.history.undoList.count);
  EXPECT_EQ(0, doc.history.redoList.count);
}

// An action the history cannot take (its entry's memory refused) is taken
// back with its UNDO text: the document stays as it was, nothing is
// recorded, no plug-in hears of it, and the reason is shown. With memory
// again the same action is applied and recorded.
TEST_F(ReplayTest, AnActionTheHistoryCannotTakeIsTakenBack) {
  const std::string pad(300000, 'p');
  const std::string undo = "<WINDOW class=\"ITEM\" id=\"1\" x=\"1\" pad=\"" + pad + "\"/>";
  const std::string redo = "<WINDOW class=\"ITEM\" id=\"1\" x=\"9\" pad=\"" + pad + "\"/>";
  const int32_t entry = int32_t(UndoEntry_BlockSize(4, int32_t(redo.size()), int32_t(undo.size())));
  const Snapshot before = Take();
  const size_t boxes = BoxesSeen().size();
  QueueBox(MB_OK);
  {
    alloctest::AllocRefusal refuse(entry, entry, alloctest::ALLOC_ANY_TAG, 1);
    Action("Move", redo, &undo);
    EXPECT_EQ(1, refuse.refused()) << "the entry's block was asked for";
  }
  EXPECT_EQ(before, Take());
  EXPECT_EQ(1, X("a"));
  ASSERT_EQ(boxes + 1, BoxesSeen().size());
  EXPECT_EQ("Error", BoxesSeen().back().title);
  EXPECT_EQ("Out of memory: the action could not be recorded", BoxesSeen().back().text);
  Action("Move", redo, &undo);
  EXPECT_EQ(9, X("a"));
  EXPECT_EQ(1, doc.history.undoList.count);
  EXPECT_EQ(before.pluginCalls + 1, plugin.changes.size());
}

// Nothing to undo or redo is no failure to show.
TEST_F(ReplayTest, AnEmptyHistoryAnswersZeroQuietly) {
  const size_t boxes = BoxesSeen().size();
  EXPECT_EQ(0, Editor_undo());
  EXPECT_EQ(0, Editor_redo());
  EXPECT_EQ(boxes, BoxesSeen().size());
}

}  // namespace
