// Project resources: importing PNG files (names, checks, the one message
// naming skipped files), the Edit Resource window (rename, rescale, a new
// image) and Undo restoring the project byte for byte.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "controls/button.h"
#include "controls/messagebox.h"
#include "controls/textfield.h"
#include "darurivoze/editor_action.h"
#include "darurivoze/editor_desktop.h"
#include "darurivoze/editor_project.h"
#include "darurivoze/orvexplugin/orvex_plugin.h"
#include "darurivoze/orvexplugin/plugin_resources.h"
#include "darurivoze/plugin/tools_helper.h"
#include "platform/host/dialog_answers.h"
#include "platform/alloc_refusal.h"
#include "platform/base64.h"
#include "platform/host/dialog_answers_testing.h"
#include "runtime/project_resources.h"
#include "runtime/runtime.h"

using namespace tooltest;

namespace {

class ResourcesTest : public ToolsTest {
 protected:
  void SetUp() override {
    ToolsTest::SetUp();
    OrvexPlugin_Instance().importAsRetina = 0;
    OrvexPlugin_State().inspectedResource = nullptr;
  }
  void TearDown() override {
    OrvexPlugin_State().inspectedResource = nullptr;
    ToolsTest::TearDown();
  }
  OrvexResourceSource* Source() { return ProjectResources_Source(&OrvexPlugin_Runtime()); }
  std::vector<std::string> Names() {
    std::vector<std::string> out;
    for (ResourceEntry* e = Source()->first(); e; e = e->next) out.push_back(e->name.c_str());
    return out;
  }
  std::string File(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = dir_ + "/" + name;
    EXPECT_TRUE(WriteFile(path, bytes));
    return path;
  }
  int32_t Import(const std::vector<std::string>& paths) {
    std::vector<const char*> list;
    for (const std::string& p : paths) list.push_back(p.c_str());
    return OrvexPlugin_importResources(list.data(), int32_t(list.size()));
  }
  // Opens the Edit Resource window on the entry and runs the steps in it.
  void EditResource(ResourceEntry* entry, DialogStep step) {
    OrvexPlugin_State().inspectedResource = entry;
    QueueDialog(std::move(step));
    OrvexPlugin_runResourceEditor(main_);
  }
};

TEST_F(ResourcesTest, BaseNamesKeepEverythingButFolderAndExtension) {
  struct Case {
    const char* path;
    const char* name;
  };
  const Case cases[] = {{"/a/b/knob_big.png", "knob_big"}, {"knob@2x.png", "knob@2x"}, {"/x/a.b.PNG", "a.b"},
                        {"/x/.hidden", ".hidden"},           {"/x/noext", "noext"},     {"/x:y/c:d.png", "c:d"}};
  dstring out;
  for (const Case& k : cases) {
    OrvexPlugin_resourceBaseName(k.path, &out);
    EXPECT_EQ(k.name, Str(out)) << k.path;
  }
}

TEST_F(ResourcesTest, ImportOneFileRunsOneAction) {
  const std::string path = File("knob_big.png", MakePng(20, 10, 1));
  const int32_t before = UndoCount();
  EXPECT_EQ(1, Import({path}));
  EXPECT_EQ("Import resource", LastLabel());
  EXPECT_EQ(before + 1, UndoCount());
  ASSERT_EQ((std::vector<std::string>{"knob_big"}), Names());
  ResourceEntry* e = Source()->first();
  EXPECT_EQ(20, e->width);
  EXPECT_EQ(10, e->height);
  EXPECT_EQ(0, e->scaleShift);
  ASSERT_FALSE(plugin.changes.empty());
  EXPECT_EQ(0u, plugin.changes.back().find("<COPY><RESOURCE name=\"knob_big\" type=\"png\" scale=\"0\" data=\"iVBOR"));
  // Undo removes it.
  EXPECT_TRUE(Undo());
  EXPECT_TRUE(Names().empty());
}

TEST_F(ResourcesTest, RetinaSettingGivesTheScaleFlag) {
  OrvexPlugin_Instance().importAsRetina = 1;
  EXPECT_EQ(1, Import({File("big.png", MakePng(200, 100, 2))}));
  ResourceEntry* e = Source()->first();
  ASSERT_NE(nullptr, e);
  EXPECT_EQ(1, e->scaleShift);
  int32_t w = 0, h = 0;
  e->pixelSize(&w, &h);
  EXPECT_EQ(100, w);
  EXPECT_EQ(50, h);
}

TEST_F(ResourcesTest, SkippedFilesAreNamedInOneMessage) {
  const std::string a = File("a.png", MakePng(4, 4, 1));
  const std::string empty = File("empty.png", {});
  const std::string c = File("c.png", MakePng(4, 4, 3));
  const std::string text = File("notes.png", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'});
  QueueDialog(Box(MB_OK));
  EXPECT_EQ(1, Import({a, empty, c, text, dir_ + "/missing.png"}));
  EXPECT_EQ("Import resources", LastLabel());
  EXPECT_EQ((std::vector<std::string>{"a", "c"}), Names());
  ASSERT_EQ(1u, DialogsSeen().size());
  const std::string& message = DialogsSeen()[0].text;
  EXPECT_NE(std::string::npos, message.find("empty.png is empty")) << message;
  EXPECT_NE(std::string::npos, message.find("notes.png is not a PNG image")) << message;
  EXPECT_NE(std::string::npos, message.find("missing.png cannot be read")) << message;
  // One action with two elements.
  const std::string& sent = plugin.changes.back();
  size_t n = 0;
  for (size_t at = sent.find("<RESOURCE"); at != std::string::npos; at = sent.find("<RESOURCE", at + 1)) n++;
  EXPECT_EQ(2u, n);
}

TEST_F(ResourcesTest, OversizedOrOnlyBadFilesRunNoAction) {
  std::vector<uint8_t> big = MakePng(4, 4, 1);
  big.resize(size_t(RESOURCE_IMPORT_MAX_BYTES) + 1, 0);
  const std::string path = File("huge.png", big);
  const int32_t before = UndoCount();
  QueueDialog(Box(MB_OK));
  EXPECT_EQ(0, Import({path}));
  EXPECT_EQ(before, UndoCount());
  EXPECT_NE(std::string::npos, DialogsSeen().back().text.find("huge.png is too large"));
  EXPECT_TRUE(Names().empty());
}

TEST_F(ResourcesTest, OddNamesSurviveSaveAndReload) {
  const std::vector<std::string> names = {"q\"uote", "amp&er", "less<than", "back\\slash"};
  std::vector<std::string> paths;
  for (size_t i = 0; i < names.size(); i++) paths.push_back(File(names[i] + ".png", MakePng(3, 3, uint32_t(i))));
  EXPECT_EQ(1, Import(paths));
  EXPECT_EQ(names, Names());
  const std::string saved = ProjectText();
  // Reloaded into an empty project: the same names, the same text.
  Source()->clear();
  EXPECT_TRUE(Names().empty());
  dstring text;
  text.set(saved.c_str());
  ASSERT_EQ(1, Editor_applyText(&text));
  EXPECT_EQ(names, Names());
  const std::string again = ProjectText();
  EXPECT_EQ(saved.substr(saved.find("<RESOURCE")), again.substr(again.find("<RESOURCE")));
}

TEST_F(ResourcesTest, ChooserImportsEveryChosenFile) {
  const std::string a = File("one.png", MakePng(4, 4, 1));
  const std::string b = File("two.png", MakePng(4, 4, 2));
  DialogAnswers_Push(DIALOG_FILE_OPEN, 1, {a, b});
  EXPECT_EQ(1, OrvexPlugin_chooseAndImportResources());
  EXPECT_EQ((std::vector<std::string>{"one", "two"}), Names());
  ASSERT_FALSE(DialogAnswers_Seen().empty());
  EXPECT_EQ("Select PNG", DialogAnswers_Seen().back().title);
  EXPECT_EQ(1, DialogAnswers_Seen().back().multiple);
  DialogAnswers_Push(DIALOG_FILE_OPEN, 0);
  EXPECT_EQ(0, OrvexPlugin_chooseAndImportResources());
}

// The list of the chosen paths cannot be had: the import says so and
// imports nothing.
TEST_F(ResourcesTest, AChosenImportWithoutMemorySaysSo) {
  std::vector<std::string> files;
  for (int32_t i = 0; i < 5; i++) files.push_back(File("p" + std::to_string(i) + ".png", MakePng(4, 4, uint32_t(i))));
  const int32_t list = int32_t(sizeof(const char*) * files.size());
  DialogAnswers_Push(DIALOG_FILE_OPEN, 1, files);
  QueueDialog(Box(MB_OK));
  {
    alloctest::AllocRefusal refuse(list, list, MEM_TAG_NONE, 1);
    EXPECT_EQ(0, OrvexPlugin_chooseAndImportResources());
    EXPECT_EQ(1, refuse.refused());
  }
  ASSERT_FALSE(DialogsSeen().empty());
  EXPECT_EQ("Import", DialogsSeen().back().title);
  EXPECT_EQ("Out of memory: the chosen files could not be imported", DialogsSeen().back().text);
  EXPECT_TRUE(Names().empty());
}

TEST_F(ResourcesTest, RenameOntoAUsedNameIsRestored) {
  EXPECT_EQ(1, Import({File("a.png", MakePng(4, 4, 1)), File("b.png", MakePng(4, 4, 2))}));
  ResourceEntry* a = Source()->find("a");
  const int32_t before = UndoCount();
  EditResource(a, [](WINDOW* frame, const std::string&) {
    WINDOW* field = FindId(frame, RESOURCE_ID_NAME);
    ASSERT_NE(nullptr, field);
    EXPECT_STREQ("a", TextField_GetText(field));
    Type(frame, RESOURCE_ID_NAME, "b");
    EndEdit(frame, RESOURCE_ID_NAME);
    EXPECT_STREQ("a", TextField_GetText(field));
    Push(frame, RESOURCE_ID_OK);
  });
  EXPECT_EQ(before, UndoCount());
  EXPECT_EQ((std::vector<std::string>{"a", "b"}), Names());
  // A free name renames, and Undo brings the old name back.
  EditResource(a, [](WINDOW* frame, const std::string&) {
    Type(frame, RESOURCE_ID_NAME, "a \"new\"");
    EndEdit(frame, RESOURCE_ID_NAME);
    Push(frame, RESOURCE_ID_OK);
  });
  EXPECT_EQ("Rename resource", LastLabel());
  EXPECT_EQ((std::vector<std::string>{"a \"new\"", "b"}), Names());
  EXPECT_TRUE(Undo());
  EXPECT_EQ((std::vector<std::string>{"a", "b"}), Names());
}

TEST_F(ResourcesTest, RescaleAndUpdateThenUndoGiveTheProjectBack) {
  EXPECT_EQ(1, Import({File("pic.png", MakePng(200, 100, 1))}));
  const std::string original = ProjectText();
  ResourceEntry* e = Source()->first();
  const std::string replacement = File("other.png", MakePng(40, 60, 9));
  EditResource(e, [replacement](WINDOW* frame, const std::string&) {
    EXPECT_STREQ("200", TextField_GetText(FindId(frame, RESOURCE_ID_WIDTH)));
    EXPECT_STREQ("100", TextField_GetText(FindId(frame, RESOURCE_ID_HEIGHT)));
    WINDOW* box = FindId(frame, RESOURCE_ID_SCALE);
    Checkbox_SetChecked(box, 1);
    Window_SendMessage(frame, MSG_ITEM_CHECKED, RESOURCE_ID_SCALE, 0, 1);
    // The contents show the displayed size after a rebuild.
    DialogAnswers_Push(DIALOG_FILE_OPEN, 1, {replacement});
    Push(frame, RESOURCE_ID_LOAD);
    EXPECT_STREQ("20", TextField_GetText(FindId(frame, RESOURCE_ID_WIDTH)));
    EXPECT_STREQ("30", TextField_GetText(FindId(frame, RESOURCE_ID_HEIGHT)));
    Push(frame, RESOURCE_ID_OK);
  });
  ASSERT_EQ(e, Source()->first());
  EXPECT_EQ(1, e->scaleShift);  // the update kept the flag
  EXPECT_EQ(40, e->width);
  EXPECT_EQ("Update resource", LastLabel());
  EXPECT_TRUE(Undo());
  EXPECT_EQ("Change resource scale", LastLabel());
  EXPECT_TRUE(Undo());
  EXPECT_EQ(original, ProjectText());
}

// Without a chooser program, the Edit Resource window's "Load..." says what
// to install, as every other chooser does, and the image stays.
TEST_F(ResourcesTest, LoadWithoutAChooserProgramSaysWhatToInstall) {
  EXPECT_EQ(1, Import({File("pic.png", MakePng(20, 10, 1))}));
  const std::string before = ProjectText();
  const int32_t actions = UndoCount();
  const char* path = getenv("PATH");
  const std::string oldPath = path ? path : "";
  setenv("PATH", dir_.c_str(), 1);
  DialogAnswers_Enable(0);
  EditResource(Source()->first(), [](WINDOW* frame, const std::string&) {
    QueueDialog(Box(MB_OK));
    Push(frame, RESOURCE_ID_LOAD);
    Push(frame, RESOURCE_ID_OK);
  });
  DialogAnswers_Enable(1);
  setenv("PATH", oldPath.c_str(), 1);
  ASSERT_FALSE(DialogsSeen().empty());
  EXPECT_EQ("Error", DialogsSeen().back().title);
  EXPECT_EQ(EDITOR_NO_CHOOSER_TEXT, DialogsSeen().back().text);
  EXPECT_EQ(actions, UndoCount());
  EXPECT_EQ(before, ProjectText());
}

// A save that cannot write one of the images writes nothing: the file on
// disk keeps its bytes, the project stays modified and the reason is shown.
// With memory again the same save writes the image.
TEST_F(ResourcesTest, ASaveThatCannotWriteAnImageKeepsTheFile) {
  const std::vector<uint8_t> png = MakePng(20, 10, 1);
  EXPECT_EQ(1, Import({File("pic.png", png)}));
  const std::vector<uint8_t> old = {'o', 'l', 'd', '\n', 'b', 'y', 't', 'e', 's'};
  const std::string path = File("project.qbml", old);
  doc.projectPath.set(path.c_str());
  ASSERT_TRUE(doc.history.isModified());
  auto read = [&path] {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  const int32_t encoded = int32_t(Base64_EncodedSize(png.size()));
  QueueDialog(Box(MB_OK));
  int32_t saved = 1;
  {
    alloctest::AllocRefusal refuse(encoded, encoded, MEM_TAG_NONE);
    saved = Editor_saveProject(0);
    EXPECT_GT(refuse.refused(), 0) << "the image's encoding was not asked for";
  }
  EXPECT_EQ(0, saved);
  EXPECT_EQ(old, read());
  ASSERT_FALSE(DialogsSeen().empty());
  EXPECT_EQ("Error", DialogsSeen().back().title);
  EXPECT_NE(std::string::npos, DialogsSeen().back().text.find("'pic' could not be written")) << DialogsSeen().back().text;
  EXPECT_TRUE(doc.history.isModified());

  ASSERT_EQ(1, Editor_saveProject(0));
  const std::vector<uint8_t> written = read();
  const std::string text(written.begin(), written.end());
  std::vector<char> data(Base64_EncodedSize(png.size()));
  Base64_Encode(data.data(), png.data(), png.size());
  EXPECT_NE(std::string::npos, text.find(std::string("name=\"pic\" scale=\"0\" type=\"png\" data=\"") + data.data() + "\""));
  EXPECT_FALSE(doc.history.isModified());
}

TEST_F(ResourcesTest, WindowWithoutResourceBuildsNothing) {
  OrvexPlugin_State().inspectedResource = nullptr;
  EXPECT_EQ(0, OrvexPlugin_runResourceEditor(main_));
}

}  // namespace
