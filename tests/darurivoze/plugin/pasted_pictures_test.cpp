// A widget copied from one project and pasted into another carries the
// picture it shows. Where the other project has a picture of that name,
// the same bytes are one picture, and other bytes are kept both: the
// carried picture comes in under a free name, which the pasted widget then
// names, and one Undo takes both away.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "darurivoze/editor_action.h"
#include "darurivoze/editor_document.h"
#include "darurivoze/plugin/tools_helper.h"
#include "fuzz/project_fuzz_body.h"
#include "platform/base64.h"
#include "runtime/project_resources.h"

namespace {

using project_fuzz::Boxes;
using project_fuzz::Session;
using tooltest::Base64Of;
using tooltest::CountOf;
using tooltest::FindClass;

std::string Png(uint32_t seed) {
  const std::vector<uint8_t> png = tooltest::MakePng(8, 8, seed);
  return std::string(png.begin(), png.end());
}

std::string ResourceElement(const std::string& name, const std::string& bytes) {
  return "<RESOURCE name=\"" + name + "\" scale=\"0\" type=\"png\" data=\"" + Base64Of(bytes) + "\"/>";
}

struct PastedPicture {
  std::string name;
  std::string bytes;
};

// A page holding an Image widget that shows "pic", with the pictures.
std::string Project(const char* page, const std::vector<PastedPicture>& pictures) {
  std::string text = std::string("<QBML>\n<PROJECT version=\"5800\" width=\"320\" height=\"240\"/>\n") +
                     "<WINDOW class=\"QUIBINTERFACE\" text=\"" + page +
                     "\" x=\"0\" y=\"0\" width=\"320\" height=\"240\" state=\"1\" group=\"0\">\n"
                     "<WINDOW class=\"Image\" text=\"Image1\" x=\"10\" y=\"20\" width=\"80\" height=\"80\" id=\"1\" "
                     "state=\"5\" group=\"0\" bitmap=\"pic\" resizeable=\"2\">\n</WINDOW>\n</WINDOW>\n";
  for (const PastedPicture& p : pictures) text += ResourceElement(p.name, p.bytes) + "\n";
  return text + "</QBML>\n";
}

int32_t CountClass(WINDOW* root, const char* name) {
  int32_t n = 0;
  for (WINDOW* w = root ? root->first : nullptr; w; w = w->next) {
    if (w->windowClass && std::strcmp(w->windowClass->text.c_str(), name) == 0) n++;
    n += CountClass(w, name);
  }
  return n;
}

struct Case {
  const char* what;
  std::vector<PastedPicture> target;  // the pictures of the project pasted into
  const char* pastedName;             // the name the pasted widget shows
  size_t resources;                   // in the saved project
};

class PastedPicturesTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ("", session_.Start()); }
  void TearDown() override { session_.Stop(); }

  std::string Path(const std::string& name) { return session_.folder() + "/" + name; }
  void Open(const std::string& text, const std::string& name) {
    ASSERT_TRUE(project_fuzz::WriteFile(Path(name), text));
    Boxes().clear();
    ASSERT_EQ(1, session_.Open(Path(name))) << name;
    EXPECT_TRUE(Boxes().empty()) << Boxes()[0];
  }
  std::string Save(const std::string& name) {
    std::string bytes;
    EXPECT_EQ("", session_.Save(Path(name), &bytes)) << name;
    return bytes;
  }
  void Select(const char* className) {
    WINDOW* w = FindClass(Editor_Document().root, className);
    ASSERT_NE(nullptr, w) << className;
    ASSERT_EQ(1, Editor_selectItem(w, 1)) << className;
  }
  ResourceEntry* Entry(const char* name) { return ProjectResources_Source(&OrvexPlugin_Runtime())->find(name); }
  static std::string BytesOf(const ResourceEntry* e) {
    return e ? std::string(reinterpret_cast<const char*>(e->bytes), size_t(e->size)) : std::string();
  }

  Session session_;
};

TEST_F(PastedPicturesTest, APastedPictureOfATakenNameIsKeptBesideTheProjectsOwn) {
  const std::string blue = Png(1), red = Png(2), green = Png(3);
  ASSERT_NE(blue, red);
  const std::vector<Case> cases = {
      {"the same picture", {{"pic", blue}}, "pic", 1},
      {"another picture", {{"pic", red}}, "pic2", 2},
      {"another picture, and the first free name taken", {{"pic", red}, {"pic2", green}}, "pic3", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Open(Project("A", {{"pic", blue}}), "a.qbml");
    Select("Image");
    ASSERT_EQ(1, Editor_copy());

    Open(Project("B", c.target), "b.qbml");
    Select("QUIBINTERFACE");
    Boxes().clear();
    Editor_paste();
    EXPECT_TRUE(Boxes().empty()) << Boxes()[0];
    // The project's own pictures stay as they were.
    for (const PastedPicture& p : c.target) EXPECT_EQ(p.bytes, BytesOf(Entry(p.name.c_str()))) << p.name;
    EXPECT_EQ(blue, BytesOf(Entry(c.pastedName))) << "the pasted widget's picture";

    const std::string saved = Save("pasted.qbml");
    EXPECT_EQ(c.resources, CountOf(saved, "<RESOURCE ")) << saved;
    for (const PastedPicture& p : c.target) EXPECT_EQ(1u, CountOf(saved, ResourceElement(p.name, p.bytes))) << saved;
    EXPECT_EQ(1u, CountOf(saved, ResourceElement(c.pastedName, blue))) << saved;
    // The widget B had and the one pasted.
    const std::string shown = std::string("bitmap=\"") + c.pastedName + "\"";
    EXPECT_EQ(std::string(c.pastedName) == "pic" ? 2u : 1u, CountOf(saved, shown)) << saved;
    EXPECT_EQ(std::string(c.pastedName) == "pic" ? 2u : 1u, CountOf(saved, "bitmap=\"pic\"")) << saved;

    // One Undo takes the widget and its picture away; Redo brings both.
    ASSERT_EQ(1, Editor_undo());
    EXPECT_EQ(1, CountClass(Editor_Document().root, "Image"));
    int32_t pictures = 0;
    for (ResourceEntry* e = ProjectResources_Source(&OrvexPlugin_Runtime())->first(); e; e = e->next) pictures++;
    EXPECT_EQ(int32_t(c.target.size()), pictures);
    for (const PastedPicture& p : c.target) EXPECT_EQ(p.bytes, BytesOf(Entry(p.name.c_str()))) << p.name;
    ASSERT_EQ(1, Editor_redo());
    EXPECT_EQ(saved, Save("redone.qbml"));
  }
}

}  // namespace
