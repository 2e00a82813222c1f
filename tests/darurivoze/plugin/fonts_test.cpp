// A widget's font size set on its Properties page is saved with the project
// and comes back when the project is opened again, in the editor program
// with its pages, typed into as a user types.
#include <fstream>
#include <sstream>
#include <string>

#include "controls/textfield.h"
#include "darurivoze/editor_document.h"
#include "darurivoze/editor_project.h"
#include "darurivoze/plugin/plugin_helper.h"
#include "platform/keys.h"

using namespace plugtest;

namespace {

constexpr uint32_t kFontSizeField = 16384;

WINDOW* Widget(const char* name) {
  for (WINDOW* page = Doc().root ? Doc().root->first : nullptr; page; page = page->next) {
    for (WINDOW* w = page->first; w; w = w->next) {
      if (std::string(w->text.c_str()) == name) return w;
    }
  }
  return nullptr;
}

// The font-size field of the widget's Properties page, once it is selected.
WINDOW* FontSizeField(WINDOW* widget) {
  Editor_selectItem(widget, 1);
  EditorItem* item = Editor_ItemOf(widget);
  WINDOW* page = item && item->pageCount > 0 ? item->pages[0] : nullptr;
  return page ? Window_FindById(page, kFontSizeField) : nullptr;
}

// A click into the field, Control+A, the text and Enter.
void TypeInto(WINDOW* field, const std::string& text) {
  Rect r{};
  Window_GetScreenRect(field, &r);
  const int32_t x = r.x + r.width / 2, y = r.y + r.height / 2;
  Window_DispatchInput(MSG_MOUSEMOVE, x, y);
  Window_DispatchInput(MSG_LBUTTONDOWN, x, y);
  Window_DispatchInput(MSG_LBUTTONUP, x, y);
  Window_DispatchInput(MSG_KEYDOWN, KEY_CONTROL, 0);
  Window_DispatchInput(MSG_KEYDOWN, 'A', 0);
  Window_DispatchInput(MSG_KEYUP, 'A', 0);
  Window_DispatchInput(MSG_KEYUP, KEY_CONTROL, 0);
  for (unsigned char ch : text) Window_DispatchInput(MSG_CHAR, ch, 0);
  Window_DispatchInput(MSG_KEYDOWN, KEY_RETURN, 0);
  Window_DispatchInput(MSG_KEYUP, KEY_RETURN, 0);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The opening tag of the widget's element in a project text.
std::string ElementOf(const std::string& project, const char* name) {
  const size_t at = project.find(std::string("text=\"") + name + "\"");
  if (at == std::string::npos) return "";
  const size_t start = project.rfind("<WINDOW", at);
  const size_t end = project.find('>', at);
  return project.substr(start, end - start + 1);
}

class FontsTest : public PluginTest {};

TEST_F(FontsTest, AFontSizeSetOnThePageIsSavedAndOpenedAgain) {
  struct Case {
    const char* className;
    const char* name;
    const char* typed;
    int32_t size;
  };
  const Case cases[] = {
      {"Text", "Title", "24", 24},
      {"Monitor", "Level", "9", 9},
      {"CustomButton", "Go", "17", 17},
  };
  const std::string path = (dir_ / "fonts.qbml").string();
  RunEditor([&] {
    std::string create = "<COPY>\n<WINDOW class=\"QUIBINTERFACE\" text=\"Page\">\n";
    int32_t x = 10;
    for (const Case& c : cases) {
      create += std::string("<WINDOW class=\"") + c.className + "\" text=\"" + c.name + "\" x=\"" +
                std::to_string(x) + "\" y=\"10\" width=\"120\" height=\"60\"/>\n";
      x += 150;
    }
    create += "</WINDOW>\n</COPY>\n";
    dstring text;
    text.set(create.c_str());
    Doc().doAction("Create", &text, nullptr);

    for (const Case& c : cases) {
      SCOPED_TRACE(c.className);
      WINDOW* widget = Widget(c.name);
      ASSERT_NE(nullptr, widget);
      WINDOW* field = FontSizeField(widget);
      ASSERT_NE(nullptr, field);
      TypeInto(field, c.typed);
      EXPECT_EQ(c.size, Window_FontSize(Window_GetFont(Widget(c.name)))) << "the widget takes the size";
    }

    Doc().projectPath.set(path.c_str());
    ASSERT_EQ(1, Editor_saveProject(0));
    const std::string saved = ReadFile(path);
    for (const Case& c : cases) {
      const std::string element = ElementOf(saved, c.name);
      EXPECT_NE(std::string::npos, element.find(" font=\"tahoma," + std::to_string(c.size) + ",0\"")) << element;
    }

    ASSERT_EQ(1, Editor_openProject(path.c_str()));
    for (const Case& c : cases) {
      SCOPED_TRACE(c.className);
      WINDOW* widget = Widget(c.name);
      ASSERT_NE(nullptr, widget);
      EXPECT_EQ(c.size, Window_FontSize(Window_GetFont(widget))) << "opened with its size";
      WINDOW* field = FontSizeField(widget);
      ASSERT_NE(nullptr, field);
      EXPECT_EQ(std::to_string(c.size), TextField_GetText(field)) << "the page shows the size";
    }
    // Saved again, the windows are written as before.
    Doc().projectPath.set((dir_ / "again.qbml").c_str());
    ASSERT_EQ(1, Editor_saveProject(0));
    const std::string again = ReadFile((dir_ / "again.qbml").string());
    ASSERT_NE(std::string::npos, again.find("<WINDOW"));
    EXPECT_EQ(saved.substr(saved.find("<WINDOW")), again.substr(again.find("<WINDOW")));
  });
}

}  // namespace
