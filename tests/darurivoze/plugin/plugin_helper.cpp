#include "controls/controls_testing.h"
#include "darurivoze/plugin/plugin_helper.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "app/program_run.h"
#include "common/peer_spawn.h"
#include "controls/button.h"
#include "controls/combo.h"
#include "controls/dock.h"
#include "controls/messagebox.h"
#include "controls/textfield.h"
#include "controls/tree.h"
#include "darurivoze/common/test_desktop.h"
#include "darurivoze/editor_document.h"
#include "darurivoze/editor_main.h"
#include "darurivoze/editor_plugin.h"
#include "darurivoze/orvexplugin/orvex_plugin.h"
#include "darurivoze/orvexplugin/plugin_device.h"
#include "darurivoze/orvexplugin/plugin_state.h"
#include "app/app_frame.h"
#include "platform/host/clock.h"
#include "platform/keys.h"
#include "platform/host/host_testing.h"
#include "platform/host/prefs.h"
#include "window/window_native.h"
#include "runtime/object.h"
#include "runtime/runtime.h"

// The desktop's clipboard keeps a D-Bus connection of its own.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace plugtest {
namespace {

constexpr uint32_t kCode = FourCC("VXED");

int64_t g_now = 1000000;
std::deque<int32_t> g_boxes;
std::vector<BoxSeen> g_seen;
std::map<std::string, std::function<void(WINDOW*)>> g_dialogs;
std::function<void()> g_onFrame;
std::function<void()> g_body;
bool g_bodyRan = false;

int64_t FakeClock() { return g_now; }

void AnswerDialog(void*, WINDOW* dialog, const char* kind) {
  const std::string k = kind ? kind : "";
  if (k == "messagebox") {
    g_seen.push_back({dialog->text.c_str(), TestDesktop_FirstStatic(dialog)});
    if (g_boxes.empty()) {
      ADD_FAILURE() << "unexpected box: " << dialog->text.c_str() << ": " << g_seen.back().text;
      Window_EndModal(dialog, MB_OK);
      return;
    }
    const int32_t answer = g_boxes.front();
    g_boxes.pop_front();
    // Pushed as its button reports it; a box without that button ends.
    TestDesktop_PushButton(dialog, answer);
    return;
  }
  auto it = g_dialogs.find(k);
  if (it == g_dialogs.end()) {
    ADD_FAILURE() << "unexpected dialog " << k << ": " << dialog->text.c_str();
    Window_EndModal(dialog, 0);
    return;
  }
  it->second(dialog);
}

// Each frame's wait: the clock moves to the deadline, the per-frame step
// runs, and the first wait runs the test body (then asks to quit).
int32_t Wait(void*, uint32_t timeoutMs) {
  g_now += int64_t(timeoutMs ? timeoutMs : 1) * 1000;
  if (g_onFrame) g_onFrame();
  if (!g_bodyRan && g_body) {
    g_bodyRan = true;
    g_body();
    Os_PostQuit(0);
  }
  return 0;
}

}  // namespace

EditorDocument& Doc() { return Editor_Document(); }
ControllerRuntime& Rt() { return OrvexPlugin_Runtime(); }

Rect ScreenRect(WINDOW* window) {
  Rect r{};
  if (window) Window_GetScreenRect(window, &r);
  return r;
}

std::string WordBytes(uint32_t w) {
  return {char(w >> 24), char((w >> 16) & 255), char((w >> 8) & 255), char(w & 255)};
}
std::string PaddedBytes(const std::string& s) { return s + std::string(4 - s.size() % 4, '\0'); }
std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

std::string FileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

int32_t BigPageCount() {
  WINDOW* big = Rt().rootWindow ? Runtime_FindInterfaceByName(Rt().rootWindow, "Big", nullptr) : nullptr;
  return big ? big->count : 0;
}

void QueueBox(int32_t button) { g_boxes.push_back(button); }
void DropQueuedBoxes() { g_boxes.clear(); }
std::vector<BoxSeen>& BoxesSeen() { return g_seen; }
void OnDialog(const std::string& kind, std::function<void(WINDOW*)> step) { g_dialogs[kind] = std::move(step); }
void OnFrame(std::function<void()> step) { g_onFrame = std::move(step); }
int64_t NowMicros() { return g_now; }

void MainFrame() {
  Platform_Frame();
  WINDOW* main = Editor_Document().mainWindow;
  if (Window_IsValid(main)) Window_RunFrameHook(main);
}

bool FramesUntil(const std::function<bool()>& condition, int32_t limit) {
  // Bytes between processes may wait for the network stack's own timers
  // (delayed acknowledgements): the frames go on until `limit` frames and
  // 10 s of real time have both passed.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (int32_t i = 0; i < limit || std::chrono::steady_clock::now() < end; ++i) {
    if (condition()) return true;
    MainFrame();
    if (i >= limit) ::poll(nullptr, 0, 1);
  }
  return condition();
}

void PluginTest::SetUp() {
  root_ = std::filesystem::temp_directory_path() / ("orvex-plugin-" + std::to_string(getpid()));
  std::filesystem::remove_all(root_);
  std::filesystem::create_directories(root_ / "config");
  std::filesystem::create_directories(root_ / "runtime");
  std::filesystem::create_directories(root_ / "files");
  std::filesystem::permissions(root_ / "runtime", std::filesystem::perms::owner_all);
  dir_ = root_ / "files";
  setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (root_ / "runtime").c_str(), 1);
  Prefs_ForgetApplicationCodeForTests();
  ASSERT_EQ(1, Prefs_RecordApplicationCode(kCode));
  g_boxes.clear();
  g_seen.clear();
  g_dialogs.clear();
  g_onFrame = nullptr;
  g_now = 1000000;
  Clock_SetTimeSource(FakeClock);
  OrvexPlugin_Register();
}

void PluginTest::TearDown() {
  EXPECT_EQ(0u, g_boxes.size()) << "queued box answers left unused";
  Editor_Plugins().remove(&OrvexPlugin_Instance());
  g_dialogs.clear();
  g_onFrame = nullptr;
  g_body = nullptr;
  Clock_SetTimeSource(nullptr);
  Prefs_ForgetApplicationCodeForTests();
  std::error_code ignored;
  std::filesystem::remove_all(root_, ignored);
}

int32_t PluginTest::RunEditor(const std::function<void()>& body, const std::vector<std::string>& args) {
  g_body = body;
  g_bodyRan = false;
  programrun::Harness harness;
  harness.wait = Wait;
  harness.answerDialog = AnswerDialog;
  harness.monitorWidth = 1600;
  harness.monitorHeight = 1000;
  std::vector<std::string> words = {"/usr/bin/orvex-editor"};
  words.insert(words.end(), args.begin(), args.end());
  const int32_t code = programrun::RunUnder(harness, Editor_main, words);
  g_body = nullptr;
  if (body) {
    EXPECT_TRUE(g_bodyRan) << "the editor never reached its first frame";
  }
  return code != 0 ? code : Editor_GetExitCode();
}

// ---------------------------------------------------------------------------
// The device process.

bool PeerProcess::Start(const char* name) {
  Stop();
  PeerSpawn peer;
  if (!Peer_Spawn(ORVEX_DEVICE_PEER, name, &peer)) return false;
  pid_ = peer.pid;
  toPeer_ = peer.toPeer;
  fromPeer_ = peer.fromPeer;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.clear();
    ended_ = false;
  }
  reader_ = std::thread([this] { ReadLoop(); });
  // The first line tells that both ports are bound.
  std::unique_lock<std::mutex> lock(mutex_);
  if (!arrived_.wait_for(lock, std::chrono::seconds(10), [this] { return !lines_.empty() || ended_; })) return false;
  if (lines_.empty()) return false;
  const std::string first = lines_.front();
  lines_.pop_front();
  return first == "listening";
}

void PeerProcess::ReadLoop() {
  std::string partial;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fromPeer_, buffer, sizeof buffer);
    if (n <= 0) break;
    partial.append(buffer, size_t(n));
    size_t at;
    std::lock_guard<std::mutex> lock(mutex_);
    while ((at = partial.find('\n')) != std::string::npos) {
      lines_.push_back(partial.substr(0, at));
      partial.erase(0, at + 1);
    }
    arrived_.notify_all();
  }
  std::lock_guard<std::mutex> lock(mutex_);
  ended_ = true;
  arrived_.notify_all();
}

bool PeerProcess::Command(const std::string& line) {
  const std::string text = line + "\n";
  if (::write(toPeer_, text.data(), text.size()) != ssize_t(text.size())) return false;
  const std::string ack = "ok " + line.substr(0, line.find(' '));
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      for (auto it = lines_.begin(); it != lines_.end();) {
        if (*it != ack) {
          ++it;
          continue;
        }
        // The acknowledgement of an earlier command of the same verb sent
        // without waiting is not this one's.
        auto early = std::find(unacked_.begin(), unacked_.end(), ack);
        it = lines_.erase(it);
        if (early != unacked_.end()) {
          unacked_.erase(early);
          continue;
        }
        return true;
      }
    }
    if (!Pump()) return false;
  }
}

void PeerProcess::Send(const std::string& line) {
  const std::string text = line + "\n";
  if (::write(toPeer_, text.data(), text.size()) != ssize_t(text.size())) ADD_FAILURE() << "peer gone";
  unacked_.push_back("ok " + line.substr(0, line.find(' ')));
}

std::string PeerProcess::NextEvent() {
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      while (!lines_.empty()) {
        std::string line = lines_.front();
        lines_.pop_front();
        if (line == "keepalive" || line.rfind("discovery ", 0) == 0 || line.rfind("ok ", 0) == 0) continue;
        return line;
      }
    }
    if (!Pump()) return "";
  }
}

std::string PeerProcess::NextText() {
  for (;;) {
    const std::string line = NextEvent();
    if (line.rfind("record ", 0) != 0) return "!" + line;
    // "/qbml" is 2f71626d6c.
    if (line.compare(7, 10, "2f71626d6c") != 0) continue;
    return DecodeQbml(line.substr(7));
  }
}

std::vector<std::string> PeerProcess::Drain() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> out(lines_.begin(), lines_.end());
  lines_.clear();
  return out;
}

bool PeerProcess::Pump() {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < end) {
    if (Editor_Document().mainWindow) MainFrame();
    std::unique_lock<std::mutex> lock(mutex_);
    if (!lines_.empty()) return true;
    if (ended_) return false;
    arrived_.wait_for(lock, std::chrono::milliseconds(2));
    if (!lines_.empty()) return true;
  }
  return false;
}

void PeerProcess::Kill() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  int status = 0;
  ::waitpid(pid_, &status, 0);
  pid_ = -1;
}

void PeerProcess::Stop() {
  if (pid_ > 0) {
    const char quit[] = "quit\n";
    if (::write(toPeer_, quit, sizeof quit - 1) < 0) ::kill(pid_, SIGKILL);
    // The reader thread drains its reports meanwhile.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int status = 0;
    while (::waitpid(pid_, &status, WNOHANG) != pid_) {
      if (std::chrono::steady_clock::now() > end) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
        break;
      }
      ::poll(nullptr, 0, 2);
    }
    pid_ = -1;
  }
  if (toPeer_ >= 0) ::close(toPeer_);
  toPeer_ = -1;
  if (reader_.joinable()) reader_.join();
  if (fromPeer_ >= 0) ::close(fromPeer_);
  fromPeer_ = -1;
  std::lock_guard<std::mutex> lock(mutex_);
  lines_.clear();
  unacked_.clear();
  ended_ = false;
}

void ManualStep(WINDOW* dialog, int32_t* step, const char* address) {
  if ((*step)++ != 0) return;
  WINDOW* manual = Window_FindById(dialog, ORVEX_ID_MANUAL_IP);
  ASSERT_NE(nullptr, manual);
  Checkbox_SetChecked(manual, 1);
  Window_SendMessage(dialog, MSG_ITEM_CHECKED, ORVEX_ID_MANUAL_IP, 0, 1);
  WINDOW* field = Window_FindById(dialog, ORVEX_ID_ADDRESS_FIELD);
  ASSERT_NE(nullptr, field);
  EXPECT_TRUE(Window_IsEnabled(field)) << "a manual address can be typed";
  TextField_SetText(field, address);
  Window_SendMessage(dialog, MSG_BUTTON_PUSHED, ORVEX_ID_CONNECT, 0, 0);
}

std::string ConnectManually(PeerProcess& peer) {
  int32_t step = 0;
  OnDialog("connection", [&](WINDOW* dialog) { ManualStep(dialog, &step); });
  EXPECT_EQ(1, OrvexPlugin_connectCommand());
  const bool connected = OrvexPlugin_Runtime().isConnected();
  EXPECT_TRUE(connected);
  if (!connected) return std::string();
  EXPECT_EQ("connected", peer.NextEvent());
  return peer.NextText();
}

std::string DecodeQbml(const std::string& hex) {
  std::vector<uint8_t> b;
  auto nibble = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
  for (size_t k = 0; k + 1 < hex.size(); k += 2) b.push_back(uint8_t(nibble(hex[k]) << 4 | nibble(hex[k + 1])));
  // "/qbml\0\0\0" ",b\0\0" length bytes
  if (b.size() < 16 || std::string(reinterpret_cast<char*>(b.data()), 5) != "/qbml") return "";
  if (b[8] != ',' || b[9] != 'b') return "";
  const uint32_t length = uint32_t(b[12]) << 24 | uint32_t(b[13]) << 16 | uint32_t(b[14]) << 8 | b[15];
  if (length > b.size() - 16) return "";
  return std::string(reinterpret_cast<char*>(b.data() + 16), length);
}

std::string MappedProject(int rootVariables, int widgets) {
  std::string t = "<QBML>\n<PROJECT version=\"5800\" width=\"1280\" height=\"720\"/>\n";
  for (int i = 0; i < rootVariables; ++i) {
    t += "<VARIABLE name=\"r" + std::to_string(i) + "=" + std::to_string(i) +
         " * 5 + 1\" send=\"1\" osc_target=\"-2\" midi_message=\"0xB0,0xB0," + std::to_string(i % 128) + ",0\"/>\n";
  }
  t += "<WINDOW class=\"QUIBINTERFACE\" text=\"Page0\">\n";
  for (int i = 0; i < widgets; ++i) {
    const std::string n = std::to_string(i);
    t += "<WINDOW class=\"Fader\" text=\"w" + n + "\" x=\"" + std::to_string(i % 16 * 70) + "\" y=\"" +
         std::to_string(i / 16 * 70) + "\" width=\"64\" height=\"64\">\n";
    for (int v = 0; v < 4; ++v) {
      t += "<VARIABLE name=\"v" + std::to_string(v) + "=w" + n + ".x * 5 + 1\" send=\"1\" osc_target=\"-2\" "
           "midi_message=\"0xB0,0xB0," + std::to_string((i + v) % 128) + ",0\"/>\n";
    }
    t += "<SCRIPT name=\"s" + n + "\" script=\"local a = v0 * 2;\" trigger_name=\"manual\"/>\n</WINDOW>\n";
  }
  return t + "</WINDOW>\n</QBML>\n";
}

namespace {

struct PaintCounter {
  std::unordered_map<WINDOW*, WindowPaintProc> procs;
  std::function<void(WINDOW*)> onPaint;
};
PaintCounter g_paintCounter;

void CountPaint(WINDOW* window, int32_t width, int32_t height) {
  if (g_paintCounter.onPaint) g_paintCounter.onPaint(window);
  const auto found = g_paintCounter.procs.find(window);
  if (found != g_paintCounter.procs.end() && found->second) {
    found->second(window, width, height);
  } else {
    Window_CallClassPaint(window, width, height);
  }
}

}  // namespace

void CountPaintsOf(WINDOW* page, std::function<void(WINDOW*)> onPaint) {
  g_paintCounter.onPaint = std::move(onPaint);
  for (WINDOW* w = page ? page->first : nullptr; w; w = w->next) {
    const WindowPaintProc proc = Window_GetPaintProc(w);
    if (proc == CountPaint) continue;
    g_paintCounter.procs[w] = proc;
    Window_SetPaintProc(w, CountPaint);
  }
}

void StopCountingPaints(WINDOW* page) {
  for (WINDOW* w = page ? page->first : nullptr; w; w = w->next) {
    if (Window_GetPaintProc(w) == CountPaint) Window_SetPaintProc(w, g_paintCounter.procs[w]);
  }
  g_paintCounter = PaintCounter();
}

bool TreePartAt(TREEITEM* item, int32_t part, int32_t* x, int32_t* y) {
  if (!item || !item->tree) return false;
  WINDOW* tree = item->tree;
  for (TREEITEM* p = TreeItem_GetParentOrNull(item); p; p = TreeItem_GetParentOrNull(p)) TreeItem_SetOpen(p, 1);
  Tree_Layout(tree);
  Tree_ShowItem(item);
  Rect r;
  Window_GetScreenRect(tree, &r);
  for (int32_t cy = 0; cy < r.height; cy += 2) {
    for (int32_t cx = 0; cx < r.width; cx += 2) {
      int32_t hit = -1;
      if (Tree_HitTest(tree, cx, cy, &hit) != item || hit != part) continue;
      *x = cx;
      *y = cy;
      return true;
    }
  }
  return false;
}

bool ClickTreeCheckBox(TREEITEM* item) {
  constexpr int32_t kCheckPart = 3;
  int32_t x = 0, y = 0;
  if (!TreePartAt(item, kCheckPart, &x, &y)) return false;
  // A point well inside the box.
  int32_t inside = -1;
  if (Tree_HitTest(item->tree, x + 6, y + 4, &inside) != item || inside != kCheckPart) return false;
  Rect r;
  Window_GetScreenRect(item->tree, &r);
  ClickScreenAt(r.x + x + 6, r.y + y + 4);
  return true;
}

bool DockTabPoint(WINDOW* docked, int32_t* x, int32_t* y) {
  DOCKNODE* leaf = Dock_GetLeaf(docked);
  if (!leaf || !leaf->parent) return false;
  // Node places are in the dock's client area.
  Rect r, client;
  Window_GetScreenRect(leaf->dock, &r);
  Window_GetClientRect(leaf->dock, &client);
  int32_t tx = leaf->parent->x;
  for (DOCKNODE* c = leaf->parent->children.first; c && c != leaf; c = c->next) tx += c->tabWidth;
  *x = r.x + client.x + tx + leaf->tabWidth / 2;
  *y = r.y + client.y + leaf->parent->y + 8;
  return true;
}

void ChooseComboItem(WINDOW* combo, COMBOITEM* wanted, int32_t x, int32_t y) {
  ASSERT_NE(nullptr, combo);
  int32_t index = 0;
  COMBOITEM* item = Combo_GetFirstItem(combo);
  for (; item && item != wanted; item = ComboItem_GetNext(item)) ++index;
  ASSERT_NE(nullptr, item) << "not an item of the combo";
  auto key = [](int32_t k) {
    Window_DispatchInput(MSG_KEYDOWN, k, 0);
    Window_DispatchInput(MSG_KEYUP, k, 0);
  };
  bool chose = false;
  OnFrame([&] {
    auto* list = dynamic_cast<COMBOWINDOW*>(Window_GetModal());
    if (chose || !list || !list->ownerBox) return;
    chose = true;
    ReleaseHeldButton();
    key(KEY_HOME);
    for (int32_t i = 0; i < index; ++i) key(KEY_DOWN);
    key(KEY_RETURN);
  });
  ClickScreenAt(x, y);
  OnFrame(nullptr);
  EXPECT_TRUE(chose) << "the list never opened";
}

void ReleaseHeldButton() {
  PointerRecord* mouse = Pointer_GetMouse();
  if (mouse) Window_DispatchInput(MSG_LBUTTONUP, Pointer_GetScreenX(mouse), Pointer_GetScreenY(mouse));
}

void ClickScreenAt(int32_t x, int32_t y) {
  ReleaseHeldButton();
  Window_DispatchInput(MSG_MOUSEMOVE, x, y);
  Window_DispatchInput(MSG_LBUTTONDOWN, x, y);
  Window_DispatchInput(MSG_LBUTTONUP, x, y);
}

int32_t RecordsUnder(WINDOW* window) {
  int32_t count = 0;
  if (OBJECT* object = Object_From(window)) {
    count += object->variables.count + object->scripts.count + object->midiOutputs.count;
  }
  for (WINDOW* child = window->first; child; child = child->next) count += RecordsUnder(child);
  return count;
}

}  // namespace plugtest
