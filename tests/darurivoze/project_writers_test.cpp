// Texts that must be whole or not at all: a pasted text or project file cut
// inside a tag is refused before anything is applied; the clipboard copy,
// Cut and the library export hand on a selection of any size whole, and
// when memory runs short they say so and hand on nothing (no clipboard
// change, nothing deleted, no file).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <climits>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "common/error_text.h"
#include "darurivoze/editor_action.h"
#include "darurivoze/editor_helper.h"
#include "darurivoze/editor_project.h"
#include "platform/alloc_refusal.h"
#include "platform/error.h"
#include "platform/host/clipboard.h"
#include "platform/host/dialog_answers_testing.h"

using namespace edtest;

namespace {

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

std::string ClipboardText() {
  const int32_t size = Clipboard_GetTextSize();
  if (size <= 1) return "";
  std::vector<char> buffer(size_t(size) + 1);
  const int32_t n = Clipboard_GetText(buffer.data(), size + 1);
  return std::string(buffer.data(), size_t(n > 0 ? n : 0));
}

class ProjectWritersTest : public EditorTest {
 protected:
  // Items whose elements make a selection text of more than `bytes`, all
  // selected; answers the name of the last one.
  std::string AddBigSelection(size_t bytes, const std::string& prefix) {
    // A window's text keeps at most 255 characters and a selection at most
    // 1024 items: many windows of about 370 bytes each make the size.
    const int32_t count = int32_t(bytes / 300) + 1;
    std::string last;
    std::vector<WINDOW*> added;
    for (int32_t i = 0; i < count; ++i) {
      last = prefix + std::to_string(i) + "_" + std::string(200, char('a' + i % 26));
      added.push_back(Add("ITEM", last.c_str(), i, i, 5, 5, uint32_t(i + 1)));
    }
    for (WINDOW* w : added) Editor_selectItem(w, 0);
    EXPECT_EQ(count, doc.selection.count);
    return last;
  }
};

// Every prefix of a text that ends inside a tag -- its name, an attribute
// name, before or inside a value (with '<' and '>' inside quotes), before
// "/>", inside an end tag -- is refused as damaged; the whole text passes.
TEST_F(ProjectWritersTest, TextsCutInsideATagAreRefused) {
  const std::string first = "<WINDOW class=\"ITEM\" text=\"a\" x=\"1\"/>\n";
  const std::string second = "<WINDOW class=\"Fader\" text=\"b>c<d\" x=\"2\" y='3'>\n";
  const std::string third = "</WINDOW>\n";
  const std::string whole = first + second + third;
  dstring text;
  text.set(whole.c_str());
  ASSERT_EQ(1, Editor_checkPasteText(&text)) << LastErrorText();

  struct Cut {
    std::string text;
    const char* why;
  };
  std::vector<Cut> cuts = {
      {first + "<WINDOW class=\"Fader\" x=", "the brief's example"},
      {first + "<WIN", "inside the name"},
      {first + "<WINDOW", "after the name"},
      {first + "<WINDOW class", "inside an attribute name"},
      {first + "<WINDOW class=\"Fad", "inside a quoted value"},
      {first + "<WINDOW class=\"Fader\" text=\"b>", "after a '>' inside quotes"},
      {first + "<WINDOW class=\"Fader\" text=\"b>c<d\"", "after the last value"},
      {first + second + "</WIND", "inside an end tag name"},
      {first + second + "</WINDOW", "before the end tag's '>'"},
      {first + "<WINDOW class=Fader q=x\"y", "after an unquoted value holding a quote"},
  };
  // And every cut between the second start tag's '<' and its '>'.
  for (size_t n = first.size() + 1; n < first.size() + second.size() - 2; ++n) {
    cuts.push_back({whole.substr(0, n), "a cut of the second tag"});
  }
  Add("ITEM", "keep", 0, 0, 10, 10, 7);
  const std::string before = ProjectText();
  for (const Cut& k : cuts) {
    text.set(k.text.c_str());
    EXPECT_EQ(0, Editor_checkPasteText(&text)) << k.why << ": " << k.text;
    EXPECT_NE(nullptr, std::strstr(LastErrorText(), "damaged")) << k.why << ": " << LastErrorText();
  }
  // Pasted and opened, such texts change nothing and say so.
  for (const Cut& k : {cuts[0], cuts[6], cuts[8]}) {
    text.set(k.text.c_str());
    QueueBox(MB_OK);
    const size_t boxes = BoxesSeen().size();
    Editor_fixModuleHeader("Paste", &text);
    ASSERT_EQ(boxes + 1, BoxesSeen().size()) << k.why;
    EXPECT_NE(std::string::npos, BoxesSeen().back().text.find("damaged")) << BoxesSeen().back().text;
    EXPECT_EQ(before, ProjectText()) << k.why;
    EXPECT_EQ(0, doc.history.undoList.count);

    const std::string path = dir_ + "/cut.qbml";
    std::ofstream(path, std::ios::binary) << "<QBML>\r\n" << "<WINDOW class=\"ITEM\" text=\"z\"/>\r\n</QBML>\r\n"
                                          << k.text;
    QueueBox(MB_OK);
    EXPECT_EQ(0, Editor_openProject(path.c_str())) << k.why;
    EXPECT_EQ(before, ProjectText()) << k.why;
    EXPECT_TRUE(plugin.calls.empty()) << "the plug-ins were told nothing";
  }
}

// A selection twice the size of the copy's first buffer (128 KB) reaches
// the clipboard and a library whole: the last element and the end are there.
TEST_F(ProjectWritersTest, LargeSelectionsAreCopiedAndExportedWhole) {
  const std::string last = AddBigSelection(256 << 10, "large");
  ASSERT_EQ(1, Editor_copy());
  // The text handed to the clipboard (the desktop's clipboard is shared
  // with the tests that run beside this one).
  const std::string copied = Str(doc.doText);
  EXPECT_GT(copied.size(), size_t(256 << 10));
  EXPECT_NE(std::string::npos, copied.find("text=\"" + last + "\"")) << "the last element";
  EXPECT_EQ(copied.size() - 8, copied.rfind("</QBML>\n"));

  const std::string lib = dir_ + "/big.qblib";
  DialogAnswers_Push(DIALOG_FILE_SAVE, 1, {lib});
  ASSERT_EQ(1, Editor_exportLibrary());
  const std::string written = ReadAll(lib);
  EXPECT_NE(std::string::npos, written.find("text=\"" + last + "\""));
  EXPECT_EQ(written.size() - 9, written.rfind("</QBML>\r\n"));
}

// With memory short while the text grows, Copy says so and leaves the
// clipboard, Cut deletes nothing, and Export asks nothing and writes no
// file; with memory again each works.
TEST_F(ProjectWritersTest, WritersShortOfMemoryHandOnNothing) {
  const std::string last = AddBigSelection(256 << 10, "short");
  const std::string before = ProjectText();
  EXPECT_TRUE(Clipboard_SetText("earlier", 7));
  const std::string lib = dir_ + "/short.qblib";
  {
    alloctest::AllocRefusal refuse(160 << 10, INT_MAX);
    QueueBox(MB_OK);
    EXPECT_EQ(0, Editor_copy());
    EXPECT_GT(refuse.refused(), 0) << "the text never had to grow";
    ASSERT_FALSE(BoxesSeen().empty());
    EXPECT_EQ("Error", BoxesSeen().back().title);
    EXPECT_NE(std::string::npos, BoxesSeen().back().text.find("Out of memory")) << BoxesSeen().back().text;
    // Nothing of the selection reached the clipboard (which other tests
    // may set meanwhile).
    EXPECT_EQ(std::string::npos, ClipboardText().find("text=\"short0_")) << "a cut copy reached the clipboard";

    QueueBox(MB_OK);
    Command("cut ");
    EXPECT_EQ(0, doc.history.undoList.count) << "no action ran";
    EXPECT_EQ(std::string::npos, ClipboardText().find("text=\"short0_")) << "a cut copy reached the clipboard";

    QueueBox(MB_OK);
    EXPECT_EQ(0, Editor_exportLibrary());
    EXPECT_TRUE(DialogAnswers_Seen().empty()) << "no file was asked for";
    EXPECT_FALSE(Exists(lib));
  }
  EXPECT_EQ(before, ProjectText()) << "nothing deleted";
  ASSERT_EQ(1, Editor_copy());
  EXPECT_NE(std::string::npos, Str(doc.doText).find("text=\"" + last + "\""));
  DialogAnswers_Push(DIALOG_FILE_SAVE, 1, {lib});
  ASSERT_EQ(1, Editor_exportLibrary());
  EXPECT_NE(std::string::npos, ReadAll(lib).find("text=\"" + last + "\""));
}

}  // namespace
