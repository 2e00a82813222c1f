// The editing keys as a user presses them, on a keyboard the X server
// reports with its usual key codes (Home 110, End 115, Delete 119, the
// number pad with and without Num Lock): a text is typed into each kind of
// text control, edited with a row of keys, committed, and the saved project
// must hold what a user of a desktop editor expects.
//
// The three kinds: a one-line field (the inspector's Name), a field of
// several lines (a Text widget's text) and the SCRIPT dock's code editor.
//
// E held down tries the widgets live; Control+Shift+E opens "Create
// Expression", whose dialog hears E's release: afterwards the canvas must
// be back to editing (a click selects, the arrows nudge).
#include <functional>
#include <string>
#include <vector>

#include "darurivoze/scenario/scenario_helper.h"

namespace {

using namespace scenario;

// Keys pressed after the text is typed: chords as ScenarioTest::Key takes
// them ("shift+Home", "KP_Left", "Num_Lock"), or text to type after "=".
struct KeyRow {
  const char* name;
  std::vector<std::string> keys;
  std::string want;
};

class KeysScenario : public DesktopScenario {
 protected:
  void Press(const std::vector<std::string>& keys) {
    for (const std::string& k : keys) {
      if (!k.empty() && k[0] == '=') {
        Type(k.substr(1));
      } else {
        Key(k);
      }
    }
  }
  // For each row: the control is entered, its text replaced by typing,
  // edited with the row's keys and committed; then the project is saved and
  // what it holds for the control read back.
  void RunRows(const std::vector<KeyRow>& rows, const std::function<void()>& enter, const std::string& typed,
               const std::string& commit, const std::function<std::string(const std::string&)>& read) {
    const std::string path = PathIn("keys.qbml");
    for (const KeyRow& row : rows) {
      enter();
      Key("ctrl+a");
      Press({typed});
      Press(row.keys);
      Key(commit);
      EXPECT_EQ(row.want, read(SaveAndRead(path))) << row.name;
    }
  }
};

// The XML escapes of the saved project, undone; the project keeps line
// breaks as CR LF, read here as the line feed a Return types.
std::string Unescaped(const std::string& text) {
  static const std::pair<const char*, char> kEscapes[] = {{"&lt;", '<'},   {"&gt;", '>'},   {"&quot;", '"'},
                                                          {"&apos;", '\''}, {"&#10;", '\n'}, {"&#13;", '\r'},
                                                          {"&#9;", '\t'},  {"&amp;", '&'}};
  std::string out;
  for (size_t i = 0; i < text.size();) {
    bool done = false;
    for (const auto& e : kEscapes) {
      const size_t n = std::char_traits<char>::length(e.first);
      if (text.compare(i, n, e.first) == 0) {
        out.push_back(e.second);
        i += n;
        done = true;
        break;
      }
    }
    if (!done) out.push_back(text[i++]);
  }
  std::string lines;
  for (size_t i = 0; i < out.size(); ++i) {
    if (!(out[i] == '\r' && i + 1 < out.size() && out[i + 1] == '\n')) lines.push_back(out[i]);
  }
  return lines;
}

// The keys every kind of text control shares, after "Label" was typed.
const std::vector<KeyRow>& LineRows() {
  static const std::vector<KeyRow> rows = {
      {"Delete erases the character after the caret", {"Left", "Left", "Delete"}, "Labl"},
      {"Home goes to the start", {"Left", "Left", "Home", "=X"}, "XLabel"},
      {"End goes to the end", {"Home", "End", "=X"}, "LabelX"},
      {"Backspace erases the character before the caret", {"Left", "BackSpace"}, "Labl"},
      {"Shift with Home and End selects",
       {"Left", "Left", "shift+Home", "Delete", "End", "Left", "shift+End", "Delete"},
       "e"},
      {"Shift with the arrows selects", {"shift+Left", "shift+Left", "Delete", "Home", "shift+Right", "=X"}, "Xab"},
      {"Control with Home and End goes to the text's ends", {"Left", "ctrl+Home", "=X", "ctrl+End", "=Y"}, "XLabelY"},
      {"the number pad without Num Lock moves", {"KP_Home", "=X", "KP_End", "KP_Left", "KP_Delete"}, "XLabe"},
      {"the number pad with Num Lock types", {"Num_Lock", "KP_Home", "KP_Up", "Num_Lock"}, "Label78"},
      {"keys that type nothing", {"Insert", "F2", "F12", "Prior", "Next", "alt+x", "=s"}, "Labels"},
  };
  return rows;
}

TEST_F(KeysScenario, EditingKeysInAOneLineField) {
  ASSERT_TRUE(StartWithLayout());
  ASSERT_TRUE(DropKind("Fader", Point{60, 40}));
  std::vector<Box> fields;
  ASSERT_TRUE(WaitUntil([&] { return !(fields = InspectorFields()).empty(); })) << "no Properties page";
  const Box name = fields[0];
  RunRows(
      LineRows(), [&] { Click(name.centre()); }, "=Label", "Return",
      [](const std::string& project) {
        return Unescaped(AttributeOf(project, "<WINDOW class=\"Fader\"", "text"));
      });
}

// The keys of a text of several lines, after "one", Return, "two" was
// typed (the caret at the end of "two").
const std::vector<KeyRow>& BlockRows() {
  static const std::vector<KeyRow> rows = {
      {"Home on the line above", {"Up", "Home", "=X"}, "Xone\ntwo"},
      {"End on the line above", {"Up", "End", "=X"}, "oneX\ntwo"},
      {"Control with Home and End", {"ctrl+Home", "=X", "ctrl+End", "=Y"}, "Xone\ntwoY"},
      {"Backspace at a line's start joins the lines", {"Home", "BackSpace"}, "onetwo"},
      {"Delete at a line's end joins the lines", {"Up", "End", "Delete"}, "onetwo"},
      {"Delete erases the character after the caret", {"Left", "Left", "Delete"}, "one\nto"},
      {"Shift with Up selects", {"Left", "shift+Up", "Delete"}, "ono"},
      {"Page Up and Page Down", {"Prior", "=X", "Next", "=Y"}, "Xone\ntwoY"},
      {"Shift with Page Down selects", {"Up", "shift+Next", "Delete", "=X"}, "oneX"},
      {"Control with the arrows", {"ctrl+Left", "=X", "ctrl+Right", "=Y"}, "one\nXtwoY"},
      {"the number pad without Num Lock moves", {"KP_Up", "KP_Home", "=X", "KP_Next", "=Y"}, "Xone\ntwoY"},
      {"the number pad with Num Lock types", {"Num_Lock", "KP_End", "KP_Down", "Num_Lock"}, "one\ntwo12"},
      {"Tab and Return type", {"Tab", "=x", "Return", "=y"}, "one\ntwo\tx\ny"},
      {"keys that type nothing", {"Insert", "F2", "alt+x", "=s"}, "one\ntwos"},
  };
  return rows;
}

TEST_F(KeysScenario, EditingKeysInAFieldOfSeveralLines) {
  ASSERT_TRUE(StartWithLayout());
  ASSERT_TRUE(DropKind("Text", Point{60, 40}));
  // The Text's Properties page: its text in the white box under Name.
  const Box whole = WindowBox();
  const Box dock{layout_->paletteLeft - 20, layout_->paletteBottom, layout_->paletteRight - layout_->paletteLeft + 40,
                 whole.h - layout_->paletteBottom};
  std::vector<Box> boxes;
  ASSERT_TRUE(WaitUntil([&] { return !(boxes = FlatBoxes(Grab(dock), 0xFFFFFF, 150, 40)).empty(); }))
      << "no text box on the Text's Properties page";
  const Box area = boxes[0];
  RunRows(
      BlockRows(), [&] { Click(Point{area.x + 20, area.y + 10}); }, "=one\ntwo", "Escape",
      [](const std::string& project) {
        return Unescaped(AttributeOf(project, "<WINDOW class=\"Text\"", "content"));
      });
}

TEST_F(KeysScenario, EditingKeysInTheCodeEditor) {
  ASSERT_TRUE(StartWithLayout());
  ASSERT_TRUE(CreateByDialog("ctrl+shift+x", "blink"));
  Box code;
  ASSERT_TRUE(WaitUntil([&] { return !(code = CodeEditor()).empty(); })) << "no code editor in the SCRIPT dock";
  RunRows(
      BlockRows(), [&] { Click(Point{code.x + 40, code.y + 20}); }, "=one\ntwo", "Escape",
      [](const std::string& project) {
        return Unescaped(AttributeOf(project, "<SCRIPT name=\"blink()\"", "script"));
      });
}

// The element without its x attribute.
std::string WithoutX(const std::string& element) {
  const size_t at = element.find(" x=\"");
  if (at == std::string::npos) return element;
  return element.substr(0, at) + element.substr(element.find('"', at + 4) + 1);
}

TEST_F(KeysScenario, AfterCreateExpressionAClickSelectsAndTheArrowsNudge) {
  ASSERT_TRUE(StartWithLayout());
  ASSERT_TRUE(DropKind("Switches", Point{40, 40}));
  ASSERT_TRUE(DropKind("Fader", Point{300, 40}));
  const std::string path = PathIn("preview.qbml");
  const std::string before = SaveAndRead(path);
  const std::string switches = ElementOf(before, "Switches");
  ASSERT_EQ("40", AttributeOf(switches, "<WINDOW", "x")) << switches;
  // Control+Shift+E: the dialog opens while E is down and hears its release.
  ASSERT_TRUE(CreateByDialog("ctrl+shift+e", "level"));
  // A click on the switches selects them (it does not switch one), and
  // Right nudges them by a pixel.
  Click(Point{layout_->interface.x + 40 + 12, layout_->interface.y + 40 + 12});
  Key("Right");
  const std::string after = SaveAndRead(path);
  EXPECT_EQ("41", AttributeOf(ElementOf(after, "Switches"), "<WINDOW", "x")) << "the arrow did not nudge the switches";
  EXPECT_EQ(WithoutX(switches), WithoutX(ElementOf(after, "Switches"))) << "the click worked the switches";
  EXPECT_EQ("300", AttributeOf(ElementOf(after, "Fader"), "<WINDOW", "x"));
}

}  // namespace
