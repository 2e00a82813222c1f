// A widget copied from one project and pasted into another carries the
// picture it shows. Where the other project has a picture of that name,
// the same bytes are one picture, and other bytes are kept both: the
// carried picture comes in under a free name, which the pasted widget then
// names, and one Undo takes both away.
#include <gtest/gtest.h>

#include <cstdio>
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
#include "platform/memory_testing.h"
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

// A paste only adds: a RESOURCE element that renames or rescales a picture
// changes a picture the text made itself, and one that names a picture of
// the project makes a picture of the paste's own (a copy under the new
// name, or at the new scale), so that the project's picture and the widgets
// that show it stay as they were. The paste's Undo, and its refusal, give
// back the project as it was saved.
struct EditedPicture {
  std::string name;
  std::string colour;  // "blue", "red" or "green"
  int32_t scale;
};

struct PictureEditCase {
  const char* what;
  std::vector<PastedPicture> target;   // the project's pictures besides pic (blue)
  std::string text;                    // the pasted WINDOW and RESOURCE elements
  std::vector<EditedPicture> expected;  // every picture of the project afterwards
  const char* shown;                   // what the pasted widget shows afterwards
};

std::string PpShowingWidget(const std::string& text, const std::string& bitmap, const std::string& inside) {
  return "<WINDOW class=\"Image\" text=\"" + text +
         "\" x=\"40\" y=\"0\" width=\"40\" height=\"40\" id=\"1\" state=\"5\" group=\"0\" bitmap=\"" + bitmap +
         "\" resizeable=\"2\">\n" + inside + "</WINDOW>\n";
}

// Faders after the pasted widget, more than the budget left for them takes.
std::string PpManyFaders(int32_t n) {
  std::string text;
  for (int32_t i = 0; i < n; i++) {
    text += "<WINDOW class=\"Fader\" text=\"zf" + std::to_string(i) + "\" x=\"" + std::to_string(100 + i) +
            "\" y=\"0\" width=\"20\" height=\"90\" state=\"1\">\n<VARIABLE name=\"zfv=" + std::to_string(i) +
            "\"/>\n</WINDOW>\n";
  }
  return text;
}

// How many RESOURCE elements a saved project holds and their names, in
// order, and how many widgets show the picture pic.
std::string PpPictureSummary(const std::string& saved) {
  std::string names;
  size_t count = 0;
  for (size_t at = saved.find("<RESOURCE name=\""); at != std::string::npos;
       at = saved.find("<RESOURCE name=\"", at + 1)) {
    const size_t start = at + 16;
    names += (count++ ? "," : "") + saved.substr(start, saved.find('"', start) - start);
  }
  return std::to_string(count) + " pictures (" + names + "), " + std::to_string(CountOf(saved, "bitmap=\"pic\"")) +
         " widgets showing pic";
}

TEST_F(PastedPicturesTest, APasteRenamesOrRescalesOnlyThePicturesItMakes) {
  const std::string blue = Png(1), red = Png(2), green = Png(3);
  auto colour = [&](const std::string& bytes) -> std::string {
    return bytes == blue ? "blue" : bytes == red ? "red" : bytes == green ? "green" : bytes.empty() ? "none" : "other";
  };
  const std::string renamePic = "<RESOURCE name=\"pic\" rename=\"zren\"/>\n";
  const std::vector<PictureEditCase> cases = {
      {"a rename of the project's picture inside a pasted widget", {}, PpShowingWidget("Pasted1", "pic", renamePic),
       {{"pic", "blue", 0}, {"zren", "blue", 0}}, "pic"},
      {"a rename of the project's picture at the top of the text", {},
       renamePic + PpShowingWidget("Pasted1", "pic", ""), {{"pic", "blue", 0}, {"zren", "blue", 0}}, "pic"},
      {"a rename of the project's picture onto a name the project has", {{"zren", green}},
       PpShowingWidget("Pasted1", "pic", renamePic), {{"pic", "blue", 0}, {"zren", "green", 0}, {"zren2", "blue", 0}},
       "pic"},
      {"a rescale of the project's picture inside a pasted widget", {},
       PpShowingWidget("Pasted1", "pic", "<RESOURCE name=\"pic\" rescale=\"1\"/>\n"),
       {{"pic", "blue", 0}, {"pic2", "blue", 1}}, "pic2"},
      {"a rename of the text's own picture", {},
       PpShowingWidget("Pasted1", "zren", ResourceElement("pic", red) + "\n" + renamePic),
       {{"pic", "blue", 0}, {"zren", "red", 0}}, "zren"},
      {"a rescale of the text's own picture", {},
       PpShowingWidget("Pasted1", "zp", ResourceElement("zp", red) + "\n<RESOURCE name=\"zp\" rescale=\"1\"/>\n"),
       {{"pic", "blue", 0}, {"zp", "red", 1}}, "zp"},
  };
  for (const PictureEditCase& c : cases) {
    for (const bool import : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (import ? " (Import)" : " (Paste)"));
      std::vector<PastedPicture> target = {{"pic", blue}};
      target.insert(target.end(), c.target.begin(), c.target.end());
      auto paste = [&](const std::string& body) {
        const std::string text = "<QBML>\n<MODULE version=\"5800\"/>\n" + body + "</QBML>\n";
        Boxes().clear();
        if (import) {
          ASSERT_TRUE(project_fuzz::WriteFile(Path("edit.qblib"), text));
          ASSERT_TRUE(Session::Import(Path("edit.qblib")));
        } else {
          ASSERT_TRUE(Clipboard_SetText(text.c_str(), int32_t(text.size())));
          Editor_runCommand(FourCC("past"), 0);
        }
      };
      Open(Project("B", target), "b.qbml");
      Select("QUIBINTERFACE");
      const std::string before = Save("before.qbml");
      ControllerRuntime& runtime = OrvexPlugin_Runtime();
      const uint64_t usedBefore = runtime.budget.used;

      // Accepted: the project's pictures and its widget stay; the paste
      // brings its own.
      paste(c.text);
      EXPECT_TRUE(Boxes().empty()) << Boxes()[0];
      const uint64_t pasteCost = runtime.budget.used - usedBefore;
      int32_t pictures = 0;
      for (ResourceEntry* e = ProjectResources_Source(&runtime)->first(); e; e = e->next) pictures++;
      EXPECT_EQ(int32_t(c.expected.size()), pictures);
      for (const EditedPicture& p : c.expected) {
        const ResourceEntry* e = Entry(p.name.c_str());
        EXPECT_EQ(p.colour, colour(BytesOf(e))) << p.name;
        EXPECT_EQ(p.scale, e ? e->scaleShift : -1) << p.name;
      }
      const std::string accepted = Save("accepted.qbml");
      EXPECT_NE(std::string::npos, ElementOf(accepted, "Image1").find("bitmap=\"pic\"")) << accepted;
      EXPECT_NE(std::string::npos, ElementOf(accepted, "Pasted1").find(std::string("bitmap=\"") + c.shown + "\""))
          << accepted;

      // Undone: the project as it was saved.
      ASSERT_EQ(1, Editor_undo());
      const std::string undone = Save("undone.qbml");
      EXPECT_TRUE(before == undone) << project_fuzz::FirstDifference(before, undone);

      // Refused: the widget and its pictures fit, the faders after them do
      // not; nothing of the paste stays.
      runtime.budget.limit = runtime.budget.used + pasteCost + 1024;
      paste(c.text + PpManyFaders(40));
      runtime.budget.limit = limit_;
      ASSERT_EQ(1u, Boxes().size());
      EXPECT_NE(std::string::npos, Boxes()[0].find("was not applied")) << Boxes()[0];
      const std::string refused = Save("refused.qbml");
      EXPECT_TRUE(before == refused) << project_fuzz::FirstDifference(before, refused);
      if (&c == &cases[0] && !import) {
        std::printf("pasted rename of pic: before %s; accepted %s; refused %s; undone %s\n",
                    PpPictureSummary(before).c_str(), PpPictureSummary(accepted).c_str(),
                    PpPictureSummary(refused).c_str(), PpPictureSummary(undone).c_str());
      }
    }
  }
}

// Refuses the k-th allocation it sees (k 0: none; it counts them all).
struct PpKthAllocation {
  int64_t k = 0;
  int64_t seen = 0;
};

bool PpRefuseKth(void* user, int32_t, uint32_t) {
  PpKthAllocation* r = static_cast<PpKthAllocation*>(user);
  return ++r->seen == r->k;
}

// A paste or an import whose k-th allocation is refused, for every k the
// command makes: it applies whole (as with no refusal, and its Undo gives
// the project back), or it is refused with a box and the project stays as
// it was. The text carries a picture of a name the project has with other
// bytes, one inside a widget, a rename of the project's picture and records
// of the project.
TEST_F(PastedPicturesTest, EveryAllocationOfAPasteAppliesWholeOrIsRefused) {
  const std::string blue = Png(1), red = Png(2), green = Png(3);
  std::string carried = ResourceElement("pic", blue);
  carried.insert(carried.size() - 2, " carried=\"1\"");
  const std::string renamed = "<RESOURCE name=\"pic\" rename=\"zren\"/>\n" + ResourceElement("pic", green) + "\n";
  const std::string records = "<VARIABLE name=\"zrootv=3\"/>\n<SCRIPT name=\"zroots()\" script=\"zrootv=4;\"/>\n";
  const std::string text = "<QBML>\n<MODULE version=\"5800\"/>\n" + Widget(1, "") + Widget(2, renamed) + carried +
                           "\n" + records + "</QBML>\n";
  ASSERT_TRUE(project_fuzz::WriteFile(Path("b.qbml"), Project("B", {{"pic", red}})));
  ASSERT_TRUE(project_fuzz::WriteFile(Path("kth.qblib"), text));
  for (const bool import : {false, true}) {
    std::string whole;
    int64_t total = 0;
    int32_t applied = 0, refused = 0;
    for (int64_t k = 0; k == 0 || k <= total; k++) {
      SCOPED_TRACE(std::string(import ? "Import" : "Paste") + ", allocation " + std::to_string(k) + " of " +
                   std::to_string(total));
      ASSERT_EQ(1, session_.Open(Path("b.qbml")));
      Select("QUIBINTERFACE");
      const std::string before = project_fuzz::WithoutShownPage(Session::ProjectText());
      if (!import) {
        ASSERT_TRUE(Clipboard_SetText(text.c_str(), int32_t(text.size())));
      }
      PpKthAllocation refusal{k};
      MemAllocFilter filter{PpRefuseKth, &refusal};
      Boxes().clear();
      Mem_SetAllocFilter(&filter);
      if (import) {
        Session::Import(Path("kth.qblib"));
      } else {
        Editor_runCommand(FourCC("past"), 0);
      }
      Mem_SetAllocFilter(nullptr);
      const std::string now = project_fuzz::WithoutShownPage(Session::ProjectText());
      if (k == 0) {
        // Whole: the pasted pictures under free names, the project's own
        // as they were, the records on the project.
        EXPECT_TRUE(Boxes().empty()) << Boxes()[0];
        EXPECT_EQ(1u, CountOf(now, ResourceElement("pic", red))) << now;
        EXPECT_EQ(1u, CountOf(now, ResourceElement("pic2", green))) << now;
        EXPECT_EQ(1u, CountOf(now, ResourceElement("pic3", blue))) << now;
        EXPECT_EQ(1u, CountOf(now, ResourceElement("zren", red))) << now;
        EXPECT_EQ(1u, CountOf(now, "<VARIABLE name=\"zrootv=3\"")) << now;
        EXPECT_EQ(1u, CountOf(now, "<SCRIPT name=\"zroots()\"")) << now;
        EXPECT_NE(std::string::npos, ElementOf(now, "Image1").find("bitmap=\"pic\"")) << now;
        EXPECT_NE(std::string::npos, ElementOf(now, "Pasted1").find("bitmap=\"pic3\"")) << now;
        EXPECT_NE(std::string::npos, ElementOf(now, "Pasted2").find("bitmap=\"pic2\"")) << now;
        whole = now;
        total = refusal.seen;
        ASSERT_GT(total, 0);
        continue;
      }
      if (now == whole) {
        ++applied;
        ASSERT_EQ(1, Editor_undo());
        const std::string undone = project_fuzz::WithoutShownPage(Session::ProjectText());
        EXPECT_TRUE(before == undone) << project_fuzz::FirstDifference(before, undone);
        continue;
      }
      ++refused;
      EXPECT_FALSE(Boxes().empty()) << "applied in part without a word" << project_fuzz::FirstDifference(whole, now);
      EXPECT_TRUE(before == now) << (Boxes().empty() ? "" : Boxes()[0]) << project_fuzz::FirstDifference(before, now);
    }
    std::printf("%s: %lld allocations, applied whole %d, refused %d\n", import ? "Import" : "Paste",
                static_cast<long long>(total), applied, refused);
    EXPECT_GT(refused, 0);
  }
}

// A picture without data keeps the scale it was read with: saved and
// opened again, it is written as it was.
TEST_F(PastedPicturesTest, APictureWithoutDataKeepsItsScale) {
  const std::string text = "<QBML>\n<PROJECT version=\"5800\" width=\"320\" height=\"240\"/>\n"
                           "<WINDOW class=\"QUIBINTERFACE\" text=\"A\" x=\"0\" y=\"0\" width=\"320\" height=\"240\" "
                           "state=\"1\" group=\"0\">\n</WINDOW>\n<RESOURCE name=\"zs1\" scale=\"1\"/>\n"
                           "<RESOURCE name=\"zs2\" scale=\"2\"/>\n<RESOURCE name=\"zs0\" scale=\"0\"/>\n</QBML>\n";
  Open(text, "scales.qbml");
  EXPECT_EQ(1, Entry("zs1") ? Entry("zs1")->scaleShift : -1);
  EXPECT_EQ(2, Entry("zs2") ? Entry("zs2")->scaleShift : -1);
  const std::string saved = Save("saved.qbml");
  EXPECT_EQ(1u, CountOf(saved, "<RESOURCE name=\"zs1\" scale=\"1\"/>")) << saved;
  EXPECT_EQ(1u, CountOf(saved, "<RESOURCE name=\"zs2\" scale=\"2\"/>")) << saved;
  EXPECT_EQ(1u, CountOf(saved, "<RESOURCE name=\"zs0\" scale=\"0\"/>")) << saved;
  Open(saved, "again.qbml");
  EXPECT_EQ(saved, Save("again-saved.qbml"));
}

}  // namespace
