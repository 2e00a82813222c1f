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
#include "darurivoze/plugin/session_helper.h"
#include "fuzz/project_fuzz_body.h"
#include "platform/base64.h"
#include "platform/host/clipboard.h"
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

class PastedPicturesTest : public EditorSessionTest {
 protected:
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

// A pasted or imported text whose pictures stand inside its WINDOW
// elements, or several of one name: each is compared with the project's
// picture of its name and with the text's earlier ones, none replaces the
// project's own, the pasted widgets show the picture they came with, and
// Undo gives the project back as it was.
struct NestedCase {
  const char* what;
  std::vector<std::string> text;              // the pasted text's WINDOW and RESOURCE elements
  bool page;                                   // a whole page is pasted (into the project's root)
  int32_t takenSuccessors;                     // the project also has pic2 .. pic<1 + this> (blue)
  std::vector<PastedPicture> expected;         // the project's pictures afterwards, besides the taken ones
  std::vector<std::string> shown;              // what Pasted1, Pasted2 ... show afterwards
};

std::string Widget(int32_t n, const std::string& inside) {
  return "<WINDOW class=\"Image\" text=\"Pasted" + std::to_string(n) + "\" x=\"" + std::to_string(40 * n) +
         "\" y=\"0\" width=\"40\" height=\"40\" id=\"" + std::to_string(n) +
         "\" state=\"5\" group=\"0\" bitmap=\"pic\" resizeable=\"2\">\n" + inside + "</WINDOW>\n";
}

// The opening line of the WINDOW element of that text in a saved project.
std::string ElementOf(const std::string& saved, const std::string& text) {
  const size_t at = saved.find("text=\"" + text + "\"");
  if (at == std::string::npos) return "";
  const size_t start = saved.rfind('\n', at) + 1;
  return saved.substr(start, saved.find('\n', at) - start);
}

TEST_F(PastedPicturesTest, EveryPastedPictureIsComparedWhereverItStands) {
  const std::string blue = Png(1), red = Png(2), green = Png(3);
  // Which of the three a picture's bytes are (compared by name, so that a
  // failure reads).
  auto colour = [&](const std::string& bytes) -> std::string {
    return bytes == blue ? "blue" : bytes == red ? "red" : bytes == green ? "green" : bytes.empty() ? "none" : "other";
  };
  const std::string redIn = ResourceElement("pic", red) + "\n";
  const std::string page =
      "<WINDOW class=\"QUIBINTERFACE\" text=\"P\" x=\"0\" y=\"0\" width=\"320\" height=\"240\" state=\"1\" "
      "group=\"0\">\n" +
      Widget(1, "") + redIn + "</WINDOW>\n";
  const std::vector<NestedCase> cases = {
      {"inside a widget, other bytes", {Widget(1, redIn)}, false, 0, {{"pic", blue}, {"pic2", red}}, {"pic2"}},
      {"inside widgets, the same bytes and other bytes",
       {Widget(1, ResourceElement("pic", blue) + "\n"), Widget(2, redIn)}, false, 0,
       {{"pic", blue}, {"pic2", red}}, {"pic", "pic2"}},
      {"two widgets, each with a picture of one name",
       {Widget(1, redIn), Widget(2, ResourceElement("pic", green) + "\n")}, false, 0,
       {{"pic", blue}, {"pic2", red}, {"pic3", green}}, {"pic2", "pic3"}},
      {"two widgets with one other picture", {Widget(1, redIn), Widget(2, redIn)}, false, 0,
       {{"pic", blue}, {"pic2", red}}, {"pic2", "pic2"}},
      {"two pictures of one name beside the widget",
       {Widget(1, ""), redIn, ResourceElement("pic", green)}, false, 0,
       {{"pic", blue}, {"pic2", red}, {"pic3", green}}, {"pic2"}},
      {"inside a pasted page", {page}, true, 0, {{"pic", blue}, {"pic2", red}}, {"pic2"}},
      {"a name whose first 1 000 successors are taken", {Widget(1, redIn)}, false, 1000,
       {{"pic", blue}, {"pic1002", red}}, {"pic1002"}},
  };
  for (const NestedCase& c : cases) {
    for (const bool import : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (import ? " (Import)" : " (Paste)"));
      std::vector<PastedPicture> target = {{"pic", blue}};
      for (int32_t i = 2; i <= 1 + c.takenSuccessors; i++) target.push_back({"pic" + std::to_string(i), blue});
      Open(Project("B", target), "b.qbml");
      if (c.page) {
        Editor_Document().clearSelection();
      } else {
        Select("QUIBINTERFACE");
      }
      const std::string before = Save("before.qbml");
      std::string text = "<QBML>\n<MODULE version=\"5800\"/>\n";
      for (const std::string& e : c.text) text += e;
      text += "</QBML>\n";
      Boxes().clear();
      if (import) {
        ASSERT_TRUE(project_fuzz::WriteFile(Path("pasted.qblib"), text));
        ASSERT_TRUE(Session::Import(Path("pasted.qblib")));
      } else {
        ASSERT_TRUE(Clipboard_SetText(text.c_str(), int32_t(text.size())));
        Editor_paste();
      }
      EXPECT_TRUE(Boxes().empty()) << Boxes()[0];
      int32_t pictures = 0;
      for (ResourceEntry* e = ProjectResources_Source(&OrvexPlugin_Runtime())->first(); e; e = e->next) pictures++;
      EXPECT_EQ(int32_t(c.expected.size()) + c.takenSuccessors, pictures);
      for (const PastedPicture& p : c.expected) {
        EXPECT_EQ(colour(p.bytes), colour(BytesOf(Entry(p.name.c_str())))) << p.name;
      }
      const std::string saved = Save("pasted.qbml");
      for (size_t i = 0; i < c.shown.size(); i++) {
        const std::string widget = ElementOf(saved, "Pasted" + std::to_string(i + 1));
        EXPECT_NE(std::string::npos, widget.find("bitmap=\"" + c.shown[i] + "\"")) << widget;
      }
      // One Undo takes back what the paste made, and only that.
      ASSERT_EQ(1, Editor_undo());
      EXPECT_EQ("blue", colour(BytesOf(Entry("pic"))));
      EXPECT_TRUE(before == Save("undone.qbml")) << "the project differs from the one before the paste";
    }
  }
}

}  // namespace
