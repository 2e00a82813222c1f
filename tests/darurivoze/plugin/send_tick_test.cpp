// The send tick of a widget's item in the PROJECT tree toggles the widget's
// send bit alone. A widget that holds values (read back from its file, or
// sent to it by OSC) carries runtime state bits beside its send word: a
// click clears the tick, Save and Export write the send word with bit 0
// cleared and no other bit changed, and a second click ticks it again and
// writes send="1" as before.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "controls/tree.h"
#include "darurivoze/editor_document.h"
#include "darurivoze/editor_mainwindow.h"
#include "darurivoze/editor_project.h"
#include "darurivoze/plugin/plugin_helper.h"
#include "osc/osc.h"
#include "platform/host/dialog_answers.h"
#include "platform/host/dialog_answers_testing.h"
#include "runtime/object.h"
#include "runtime/runtime.h"

using namespace plugtest;

namespace {

// A page with one widget "W" of the class, without values of its own.
std::string SendTickFile(const std::string& cls) {
  return "<QBML>\n<PROJECT version=\"5800\" width=\"320\" height=\"240\"/>\n"
         "<WINDOW class=\"QUIBINTERFACE\" text=\"Page\" x=\"0\" y=\"0\" width=\"320\" height=\"240\" state=\"1\" "
         "group=\"0\"><WINDOW class=\"" +
         cls + "\" text=\"W\" x=\"10\" y=\"10\" width=\"60\" height=\"60\" state=\"1\"/></WINDOW>\n</QBML>\n";
}

bool WriteText(const std::string& path, const std::string& text) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool whole = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  return std::fclose(f) == 0 && whole;
}

// The Open command, its chooser answering with the path.
bool OpenByCommand(const std::string& path) {
  DialogAnswers_Push(DIALOG_FILE_OPEN, 1, {path});
  Editor_runCommand(FourCC("open"), 0);
  return std::string(Doc().projectPath.c_str()) == path && DialogAnswers_Pending() == 0;
}

// The Save command to the path; the file's text (LF line ends), "" when
// it was not saved.
std::string SaveByCommand(const std::string& path) {
  Doc().projectPath.set(path.c_str());
  if (!Editor_runCommand(FourCC("save"), 1)) return "";
  std::string text = FileText(path);
  std::string lf;
  for (char ch : text) {
    if (ch != '\r') lf += ch;
  }
  return lf;
}

// The Export command with the widget selected alone; the library's text.
std::string ExportWidget(WINDOW* widget, const std::string& path) {
  Doc().clearSelection();
  if (!Editor_selectItem(widget, 1)) return "";
  DialogAnswers_Push(DIALOG_FILE_SAVE, 1, {path});
  Editor_runCommand(FourCC("expo"), 0);
  return FileText(path);
}

// Where the widget's send attribute stands in a text (npos: none), and its
// digits.
size_t SendAt(const std::string& text, const std::string& cls) {
  const size_t element = text.find("<WINDOW class=\"" + cls + "\" text=\"W\"");
  if (element == std::string::npos) return element;
  const size_t end = text.find('>', element);
  const size_t at = text.find(" send=\"", element);
  return at < end ? at + 7 : std::string::npos;
}

std::string SendOf(const std::string& text, const std::string& cls) {
  const size_t at = SendAt(text, cls);
  if (at == std::string::npos) return "(none)";
  return text.substr(at, text.find('"', at) - at);
}

// The text with the widget's send word replaced.
std::string WithSend(std::string text, const std::string& cls, const std::string& send) {
  const size_t at = SendAt(text, cls);
  if (at != std::string::npos) text.replace(at, text.find('"', at) - at, send);
  return text;
}

// An OSC message of one float.
std::vector<uint8_t> FloatMessage(const char* address, float value) {
  std::vector<uint8_t> bytes(256);
  OscWriter w;
  OscWriter_Init(&w, bytes.data(), int32_t(bytes.size()));
  OscWriter_String(&w, address);
  OscWriter_String(&w, ",f");
  OscWriter_Float(&w, value);
  bytes.resize(w.failed ? 0 : size_t(w.length));
  return bytes;
}

WINDOW* Widget() {
  WINDOW* page = Runtime_FindInterfaceByIndex(Doc().root, 0);
  for (WINDOW* w = page ? page->first : nullptr; w; w = w->next) {
    if (std::string(w->text.c_str()) == "W") return w;
  }
  return nullptr;
}

TREEITEM* TickOf(WINDOW* widget) {
  EditorItem* item = widget ? Editor_ItemOf(widget) : nullptr;
  return item ? item->treeItem : nullptr;
}

class SendTickTest : public PluginTest {};

TEST_F(SendTickTest, TheTickOfAWidgetHoldingValuesTogglesTheSendBitAlone) {
  struct Case {
    const char* cls;
    bool byOsc;  // its values came by OSC, else from its reopened file
  };
  const Case cases[] = {{"Fader", false}, {"Knob", false},  {"Range", false},
                        {"MultiSlider", false}, {"Pads", false}, {"Fader", true}};
  ASSERT_EQ(0, RunEditor([&] {
    DialogAnswers_Enable(1);
    for (const Case& c : cases) {
      const std::string name = std::string(c.cls) + (c.byOsc ? "-osc" : "");
      SCOPED_TRACE(name);
      const std::string base = (dir_ / (name + ".qbml")).string();
      ASSERT_TRUE(WriteText(base, SendTickFile(c.cls)));
      ASSERT_TRUE(OpenByCommand(base));
      const std::string first = SaveByCommand((dir_ / (name + "-first.qbml")).string());
      ASSERT_EQ("1", SendOf(first, c.cls)) << first;
      if (c.byOsc) {
        ASSERT_FALSE(Object_From(Widget())->objectFlags & OBJECT_ASSIGNED);
        const std::vector<uint8_t> message = FloatMessage("/W/x", 0.75f);
        ASSERT_FALSE(message.empty());
        Rt().receiveOsc(message.data(), int32_t(message.size()));
      } else {
        // Its stored values are read back.
        ASSERT_TRUE(OpenByCommand((dir_ / (name + "-first.qbml")).string()));
      }
      ASSERT_NE(nullptr, Widget());
      ASSERT_TRUE(Object_From(Widget())->objectFlags & OBJECT_ASSIGNED) << "the widget holds values";
      const std::string before = SaveByCommand((dir_ / (name + "-before.qbml")).string());
      ASSERT_EQ("1", SendOf(before, c.cls));
      ASSERT_TRUE(TreeItem_IsChecked(TickOf(Widget())));

      // One click clears the tick and the send bit; nothing else changes.
      ASSERT_TRUE(ClickTreeCheckBox(TickOf(Widget())));
      EXPECT_FALSE(TreeItem_IsChecked(TickOf(Widget())));
      EXPECT_FALSE(Object_From(Widget())->objectFlags & OBJECT_ENABLED);
      const std::string cleared = SaveByCommand((dir_ / (name + "-cleared.qbml")).string());
      EXPECT_EQ(WithSend(before, c.cls, "0"), cleared);
      EXPECT_EQ("0", SendOf(ExportWidget(Widget(), (dir_ / (name + "-cleared.qblib")).string()), c.cls));

      // A second click ticks it again.
      ASSERT_TRUE(ClickTreeCheckBox(TickOf(Widget())));
      EXPECT_TRUE(TreeItem_IsChecked(TickOf(Widget())));
      EXPECT_TRUE(Object_From(Widget())->objectFlags & OBJECT_ENABLED);
      EXPECT_EQ(before, SaveByCommand((dir_ / (name + "-again.qbml")).string()));
      EXPECT_EQ("1", SendOf(ExportWidget(Widget(), (dir_ / (name + "-again.qblib")).string()), c.cls));
    }
    EXPECT_EQ(0, DialogAnswers_Unexpected());
  }));
}

}  // namespace
