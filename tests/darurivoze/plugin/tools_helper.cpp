#include "darurivoze/plugin/tools_helper.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>

#include "controls/control.h"
#include "darurivoze/common/test_desktop.h"
#include "controls/messagebox.h"
#include "controls/textfield.h"
#include "darurivoze/editor_action.h"
#include "darurivoze/editor_objects.h"
#include "darurivoze/editor_project.h"
#include "darurivoze/orvexplugin/orvex_plugin.h"
#include "graphics/bitmapfont.h"
#include "graphics/render.h"
#include "graphics/resources.h"
#include "graphics/text_hooks.h"
#include "platform/base64.h"
#include "platform/display.h"
#include "platform/error.h"
#include "platform/host/clipboard.h"
#include "platform/host/clock.h"
#include "platform/host/dialog_answers_testing.h"
#include "platform/host/oswindow_headless_testing.h"
#include "window/xml_window.h"
#include "runtime/expression.h"
#include "runtime/object.h"
#include "runtime/runtime.h"
#include "runtime/script.h"
#include "widgets/widget.h"

namespace tooltest {
namespace {

std::deque<DialogStep> g_steps;
std::vector<DialogTitleSeen> g_seen;
WINDOW* g_lastDialog = nullptr;
uint64_t g_lastSerial = 0;

void OnDialogFrame(void*, WINDOW* dialog, const char* kind) {
  if (dialog != g_lastDialog || Window_GetSerial(dialog) != g_lastSerial) {
    g_lastDialog = dialog;
    g_lastSerial = Window_GetSerial(dialog);
    g_seen.push_back({dialog->text.c_str(), TestDesktop_FirstStatic(dialog)});
  }
  if (g_steps.empty()) {
    ADD_FAILURE() << "unexpected dialog " << kind << ": " << dialog->text.c_str() << ": " << TestDesktop_FirstStatic(dialog);
    Window_EndModal(dialog, 0);
    return;
  }
  DialogStep step = std::move(g_steps.front());
  g_steps.pop_front();
  step(dialog, kind ? kind : "");
}

}  // namespace

void QueueDialog(DialogStep step) { g_steps.push_back(std::move(step)); }
size_t PendingDialogs() { return g_steps.size(); }
std::vector<DialogTitleSeen>& DialogsSeen() { return g_seen; }

WINDOW* FindId(WINDOW* root, uint32_t id) {
  if (!root) return nullptr;
  for (WINDOW* c = root->first; c; c = c->next) {
    if (c->id == id) return c;
    if (WINDOW* found = FindId(c, id)) return found;
  }
  return nullptr;
}

WINDOW* FindClass(WINDOW* root, const char* name) {
  for (WINDOW* w = root ? root->first : nullptr; w; w = w->next) {
    if (w->windowClass && std::strcmp(w->windowClass->text.c_str(), name) == 0) return w;
    if (WINDOW* found = FindClass(w, name)) return found;
  }
  return nullptr;
}

std::string Base64Of(const std::string& bytes) {
  std::vector<char> out(Base64_EncodedSize(bytes.size()));
  Base64_Encode(out.data(), bytes.data(), bytes.size());
  return out.data();
}

size_t CountOf(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
  return n;
}

void Type(WINDOW* dialog, uint32_t id, const std::string& text) {
  WINDOW* field = FindId(dialog, id);
  ASSERT_NE(nullptr, field) << "no field " << id;
  TextField_SetText(field, text.c_str());
  Control_Notify(field, MSG_TEXT_CHANGED, reinterpret_cast<intptr_t>(TextField_GetText(field)), 0);
}

void EndEdit(WINDOW* dialog, uint32_t id, int32_t reason) {
  WINDOW* field = FindId(dialog, id);
  ASSERT_NE(nullptr, field) << "no field " << id;
  std::string text = TextField_GetText(field) ? TextField_GetText(field) : "";
  Control_Notify(field, MSG_CHANGE_END, reinterpret_cast<intptr_t>(text.c_str()), reason);
}

void Push(WINDOW* dialog, uint32_t id) {
  WINDOW* button = FindId(dialog, id);
  if (button) {
    Control_Notify(button, MSG_BUTTON_PUSHED, 0, 0);
  } else {
    Window_SendMessage(dialog, MSG_BUTTON_PUSHED, id, 0, 0);
  }
}

DialogStep Box(int32_t button) {
  return [button](WINDOW* dialog, const std::string& kind) {
    EXPECT_EQ("messagebox", kind);
    const uint64_t serial = Window_GetSerial(dialog);
    Window_SendMessage(dialog, MSG_BUTTON_PUSHED, button, 0, 0);
    if (Window_IsAlive(dialog, serial) && Window_GetModal() == dialog) Window_EndModal(dialog, button);
  };
}

DialogStep TypeAndOk(const std::string& text) {
  return [text](WINDOW* dialog, const std::string&) {
    Type(dialog, 10, text);
    Push(dialog, 1);
  };
}

namespace {

uint32_t Crc32(const uint8_t* p, size_t n, uint32_t crc = 0) {
  crc = ~crc;
  for (size_t i = 0; i < n; i++) {
    crc ^= p[i];
    for (int k = 0; k < 8; k++) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(uint8_t(v >> 24));
  out.push_back(uint8_t(v >> 16));
  out.push_back(uint8_t(v >> 8));
  out.push_back(uint8_t(v));
}

void Chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
  Put32(out, uint32_t(data.size()));
  std::vector<uint8_t> body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  out.insert(out.end(), body.begin(), body.end());
  Put32(out, Crc32(body.data(), body.size()));
}

}  // namespace

std::vector<uint8_t> MakePng(int32_t w, int32_t h, uint32_t seed) {
  std::vector<uint8_t> raw;
  for (int32_t y = 0; y < h; y++) {
    raw.push_back(0);
    for (int32_t x = 0; x < w * 4; x++) raw.push_back(uint8_t(seed * 31u + uint32_t(x * 7 + y * 13)));
  }
  std::vector<uint8_t> z{0x78, 0x01};
  size_t at = 0;
  do {
    const size_t n = std::min<size_t>(65535, raw.size() - at);
    z.push_back(at + n == raw.size() ? 1 : 0);
    z.push_back(uint8_t(n));
    z.push_back(uint8_t(n >> 8));
    z.push_back(uint8_t(~n));
    z.push_back(uint8_t(~n >> 8));
    z.insert(z.end(), raw.begin() + long(at), raw.begin() + long(at + n));
    at += n;
  } while (at < raw.size());
  uint32_t a = 1, b = 0;
  for (uint8_t c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  Put32(z, (b << 16) | a);
  std::vector<uint8_t> png{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  std::vector<uint8_t> ihdr;
  Put32(ihdr, uint32_t(w));
  Put32(ihdr, uint32_t(h));
  ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
  Chunk(png, "IHDR", ihdr);
  Chunk(png, "IDAT", z);
  Chunk(png, "IEND", {});
  return png;
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

std::string Str(const string& s) { return TestDesktop_Text(s); }

int32_t RecordingPlugin::documentChanged(const string* text) {
  changes.push_back(Str(*text));
  return 1;
}

void ToolsTest::SetUp() {
  g_steps.clear();
  g_seen.clear();
  g_lastDialog = nullptr;
  StartEditor(OnDialogFrame, &plugin);
  if (HasFatalFailure()) return;
  char pattern[] = "/tmp/tools-XXXXXX";
  ASSERT_NE(nullptr, mkdtemp(pattern));
  dir_ = pattern;
}

void ToolsTest::TearDown() {
  EXPECT_EQ(0u, g_steps.size()) << "queued dialog steps left unused";
  g_steps.clear();
  EXPECT_EQ(0, DialogAnswers_Pending()) << "queued file answers left unused";
  EXPECT_EQ(0, DialogAnswers_Unexpected());
  doc.projectPath.clear();
  doc.lastFile.clear();
  StopEditor(&plugin);
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

SCRIPT* ToolsTest::AddScript(OBJECT* owner, const std::string& name, const std::string& extra) {
  AddElement(owner, "SCRIPT", name, extra);
  SCRIPT* s = FindScript(owner, name.substr(0, name.find('(')));
  EXPECT_NE(nullptr, s) << name;
  return s;
}

RuntimeExpression* ToolsTest::AddVariable(OBJECT* owner, const std::string& name, const std::string& extra) {
  AddElement(owner, "VARIABLE", name, extra);
  RuntimeExpression* v = FindVariable(owner, name.substr(0, name.find_first_of("(=")));
  EXPECT_NE(nullptr, v) << name;
  return v;
}

}  // namespace tooltest
