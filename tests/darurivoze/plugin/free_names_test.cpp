// A project file or a pasted text that holds more widgets of one name than
// an object made alone may try names for keeps every one of them (also when
// they stand under one parent, which a file's load never merges): each
// widget takes the first free name of its chain (Fader600 becomes Fader601,
// Fader602 ...) however many the project holds, no box is shown, the saved
// project holds every window under a name of its own, and Undo takes a
// paste back whole.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

#include "darurivoze/editor_action.h"
#include "darurivoze/editor_document.h"
#include "darurivoze/plugin/tools_helper.h"
#include "darurivoze/plugin/session_helper.h"
#include "fuzz/project_fuzz_body.h"
#include "platform/host/clipboard.h"

namespace {

using project_fuzz::Boxes;
using project_fuzz::Session;
using tooltest::CountOf;

// `count` faders named stem1, stem2 ... (or each named stem alone when
// numbered is false).
std::string NamedFaders(int32_t count, const std::string& stem, bool numbered) {
  std::string text;
  for (int32_t k = 1; k <= count; k++) {
    text += "<WINDOW class=\"Fader\" text=\"" + stem + (numbered ? std::to_string(k) : "") + "\" x=\"" +
            std::to_string(k % 60 * 10) + "\" y=\"" + std::to_string(k / 60 % 30 * 10) +
            "\" width=\"12\" height=\"12\" state=\"1\"/>";
  }
  return text;
}

// A page of those faders.
std::string NamedFaderPage(const std::string& title, int32_t count, const std::string& stem, bool numbered) {
  std::string text = "<WINDOW class=\"QUIBINTERFACE\" text=\"" + title +
                     "\" x=\"0\" y=\"0\" width=\"667\" height=\"331\" state=\"1\" group=\"0\">";
  text += NamedFaders(count, stem, numbered);
  return text + "</WINDOW>\n";
}

// `count` pages named title, or a page with a tabbed container of `count`
// tabs named title.
std::string SameNamedPages(int32_t count, const std::string& title) {
  std::string text;
  for (int32_t k = 0; k < count; k++) text += NamedFaderPage(title, 0, "", false);
  return text;
}

std::string SameNamedTabs(int32_t count, const std::string& title) {
  std::string text = "<WINDOW class=\"Container\" text=\"Tabs\" x=\"20\" y=\"20\" width=\"300\" height=\"240\" "
                     "meta=\"1\">";
  for (int32_t k = 0; k < count; k++) text += "<WINDOW class=\"Tab\" text=\"" + title + "\"/>";
  return "<WINDOW class=\"QUIBINTERFACE\" text=\"Page\" x=\"0\" y=\"0\" width=\"667\" height=\"331\">" + text +
         "</WINDOW></WINDOW>\n";
}

std::string NamesProject(const std::string& pages) {
  return "<QBML>\n<PROJECT version=\"5800\" width=\"667\" height=\"331\"/>\n" + pages + "</QBML>\n";
}

// How many windows of the saved text share a name with another of their
// kind (pages with pages, widgets and tabs with widgets and tabs: all
// widgets placed on the pages are named in one scope, the tabs of the one
// container among themselves).
size_t NamesShared(const std::string& saved) {
  std::map<std::string, int32_t> seen;
  size_t shared = 0;
  for (size_t at = saved.find("<WINDOW "); at != std::string::npos; at = saved.find("<WINDOW ", at + 1)) {
    const size_t end = saved.find('>', at);
    const std::string tag = saved.substr(at, end - at);
    const size_t cls = tag.find("class=\""), text = tag.find(" text=\"");
    if (cls == std::string::npos || text == std::string::npos) continue;
    const std::string kind = tag.substr(cls + 7, tag.find('"', cls + 7) - cls - 7) == "QUIBINTERFACE" ? "page " : "";
    const std::string name = tag.substr(text + 7, tag.find('"', text + 7) - text - 7);
    if (seen[kind + name]++) shared++;
  }
  return shared;
}

class FreeNamesTest : public EditorSessionTest {
 protected:
  // The windows Save writes, each under a name of its own.
  size_t SavedWindows(const std::string& file) {
    std::string saved;
    EXPECT_EQ("", session_.Save(Path(file), &saved));
    EXPECT_EQ(0u, NamesShared(saved)) << "every window keeps a name of its own";
    return CountOf(saved, "<WINDOW ");
  }
};

// Open and Paste of texts whose names run out of the candidates an object
// made alone tries: every window is made and saved, no box is shown, and
// Undo takes the paste back whole.
TEST_F(FreeNamesTest, EveryWindowOfALoadIsMadeUnderAFreeName) {
  struct Case {
    const char* name;
    std::string file;   // opened first
    std::string paste;  // then pasted, when not empty
    size_t windows;     // Save writes at the end
  };
  const std::string pageOf1200 = NamedFaderPage("Big", 1200, "Fader", true);
  const Case cases[] = {
      {"three pages of Fader1 to Fader600",
       NamesProject(NamedFaderPage("A", 600, "Fader", true) + NamedFaderPage("B", 600, "Fader", true) +
                   NamedFaderPage("C", 600, "Fader", true)),
       "", 3 + 1800},
      {"two pages of the same 2 000 names",
       NamesProject(NamedFaderPage("A", 2000, "Level", true) + NamedFaderPage("B", 2000, "Level", true)), "", 2 + 4000},
      {"a page of 1 200 faders of one name", NamesProject(NamedFaderPage("Big", 1200, "Fader", false)), "", 1 + 1200},
      {"two pages of one name", NamesProject(SameNamedPages(2, "Page")), "", 2},
      {"a container of 1 100 tabs of one name", NamesProject(SameNamedTabs(1100, "Tab")), "", 2 + 1100},
      {"a paste of 1 100 pages of one name", NamesProject(SameNamedPages(1, "Page")), SameNamedPages(1100, "Page"),
       1 + 1100},
      {"a paste of a container of 1 100 tabs of one name", NamesProject(SameNamedPages(1, "Page")),
       SameNamedTabs(1100, "Tab"), 1 + 2 + 1100},
      {"a paste of 1 200 faders of one name", NamesProject(NamedFaderPage("Mine", 1, "Fader", false)),
       NamedFaders(1200, "Fader", false), 2 + 1200},
      {"a paste of a page whose names are all taken", NamesProject(pageOf1200), pageOf1200, 2 + 2400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(project_fuzz::WriteFile(Path("names.qbml"), c.file));
    Boxes().clear();
    ASSERT_EQ(1, session_.Open(Path("names.qbml")));
    EXPECT_TRUE(Boxes().empty()) << Boxes()[0];
    if (c.paste.empty()) {
      const size_t saved = SavedWindows("saved.qbml");
      EXPECT_EQ(c.windows, saved) << "windows saved";
      std::printf("Open of %s: Save writes %zu windows\n", c.name, saved);
      continue;
    }
    const std::string before = Session::ProjectText();
    EXPECT_FALSE(Editor_Document().history.isModified());
    Editor_Document().clearSelection();
    ASSERT_TRUE(Clipboard_SetText(c.paste.c_str(), int32_t(c.paste.size())));
    Boxes().clear();
    Editor_runCommand(FourCC("past"), 0);
    EXPECT_TRUE(Boxes().empty()) << Boxes()[0];
    EXPECT_TRUE(Editor_Document().history.isModified());
    EXPECT_EQ(c.windows, SavedWindows("pasted.qbml")) << "windows saved after the paste";
    ASSERT_EQ(1, Editor_undo());
    EXPECT_EQ(project_fuzz::WithoutShownPage(before), project_fuzz::WithoutShownPage(Session::ProjectText()))
        << "Undo takes the whole paste back";
  }
}

}  // namespace
