// The device connection against a device played by its own process: the
// connection dialog lists what discovery found, a double click connects and
// uploads the project, Download asks for the device's project only, and
// what a user meets when the device refuses, never answers, dies in the
// middle of an upload, is restarted or sends hostile records.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "common/golden.h"
#include "controls/button.h"
#include "controls/control.h"
#include "controls/controls_testing.h"
#include "controls/messagebox.h"
#include "controls/textfield.h"
#include "controls/tree.h"
#include "darurivoze/editor_action.h"
#include "darurivoze/editor_document.h"
#include "darurivoze/editor_project.h"
#include "darurivoze/orvexplugin/orvex_plugin.h"
#include "darurivoze/orvexplugin/plugin_bridge.h"
#include "darurivoze/orvexplugin/plugin_device.h"
#include "darurivoze/orvexplugin/mapping_testing.h"
#include "darurivoze/orvexplugin/plugin_resources.h"
#include "darurivoze/orvexplugin/plugin_testing.h"
#include "darurivoze/plugin/plugin_helper.h"
#include "darurivoze/plugin/tools_helper.h"
#include "graphics/bitmap.h"
#include "graphics/render.h"
#include "platform/alloc_refusal.h"
#include "platform/base64.h"
#include "platform/host/oswindow.h"
#include "platform/keys.h"
#include "runtime/expression.h"
#include "runtime/object.h"
#include "runtime/project_resources.h"
#include "runtime/project_testing.h"
#include "runtime/runtime.h"
#include "runtime/runtime_testing.h"
#include "script/symbol.h"
#include "window/window_testing.h"

using namespace plugtest;

namespace {

WINDOW* PeerTree(WINDOW* dialog) { return Window_FindById(dialog, ORVEX_ID_PEER_TREE); }

// A click of the left button at a desktop position, as the pointer makes it.
void DeviceClickAt(int32_t x, int32_t y) {
  Window_DispatchInput(MSG_MOUSEMOVE, x, y);
  Window_DispatchInput(MSG_LBUTTONDOWN, x, y);
  Window_DispatchInput(MSG_LBUTTONUP, x, y);
}

// A click in the middle of a control as it is laid out.
void ClickOn(WINDOW* control) {
  const Rect r = ScreenRect(control);
  DeviceClickAt(r.x + r.width / 2, r.y + r.height / 2);
}

// Selects what a field holds (Control+A) and types the text over it.
void TypeOver(const std::string& text) {
  Window_DispatchInput(MSG_KEYDOWN, KEY_CONTROL, 0);
  Window_DispatchInput(MSG_KEYDOWN, 'A', 0);
  Window_DispatchInput(MSG_KEYUP, 'A', 0);
  Window_DispatchInput(MSG_KEYUP, KEY_CONTROL, 0);
  for (unsigned char ch : text) Window_DispatchInput(MSG_CHAR, ch, 0);
}

// A top-level window's child as the editor draws it, over dark grey, in a
// picture of its own size (0xAARRGGBB words).
std::vector<uint32_t> Picture(WINDOW* window, int32_t* width, int32_t* height) {
  const Rect r = ScreenRect(window);
  const int32_t w = r.width, h = r.height;
  *width = w;
  *height = h;
  std::vector<uint32_t> words(size_t(w) * size_t(h), 0xDEADBEEFu);
  WINDOW* main = Doc().mainWindow;
  RenderDriver* driver = Render_Driver();
  if (!driver || !main || !main->nativeWindow || w <= 0 || h <= 0) {
    ADD_FAILURE() << "nothing to draw with";
    return words;
  }
  const DrawContext saved = *Render_Context();
  *Render_Context() = DrawContext();
  if (!Render_BeginFrame(main->nativeWindow, main->rect.width, main->rect.height)) {
    ADD_FAILURE() << "no frame";
    *Render_Context() = saved;
    return words;
  }
  Bitmap* target = Bitmap_Create(BITMAP_FORMAT_8888, w, h, 0);
  if (target) {
    driver->createRenderTarget(target);
    driver->beginRenderTarget(target);
    DrawContext* dc = Render_Context();
    dc->setOrigin(0, 0);
    dc->viewWidth = dc->targetWidth = w;
    dc->viewHeight = dc->targetHeight = h;
    dc->clipBounds = {0, 0, w, h};
    dc->clipToRect(0, 0, w, h);
    driver->fillRect(0, 0, w, h, 0x303030);
    WindowRect list[64] = {{0, 0, w, h}};
    const WindowRect clip{0, 0, w, h};
    const WindowDrawTarget where{float(r.x), float(r.y), 1.0f, nullptr};
    Window_DrawTree(window, list, 1, 64, &clip, 1, &where);
    driver->endRenderTarget(target);
    std::vector<uint8_t> bytes(words.size() * 4);
    EXPECT_EQ(1, driver->readPixels(target, bytes.data(), 0, RENDER_READ_ARGB));
    for (size_t i = 0; i < words.size(); ++i) {
      words[i] = (uint32_t(bytes[i * 4]) << 24) | (uint32_t(bytes[i * 4 + 1]) << 16) |
                 (uint32_t(bytes[i * 4 + 2]) << 8) | bytes[i * 4 + 3];
    }
  }
  Render_EndFrame();
  if (target) Bitmap_Free(target);
  *Render_Context() = saved;
  return words;
}

// Control+S as the user presses it.
void PressControlS() {
  Window_DispatchInput(MSG_KEYDOWN, KEY_CONTROL, 0);
  Window_DispatchInput(MSG_KEYDOWN, 'S', 0);
  Window_DispatchInput(MSG_KEYUP, 'S', 0);
  Window_DispatchInput(MSG_KEYUP, KEY_CONTROL, 0);
}

void Act(const std::string& doText) {
  dstring text;
  text.set(doText.c_str());
  Doc().doAction("Test", &text, nullptr);
}

bool HasChild(const char* name) {
  WINDOW* root = Rt().rootWindow;
  for (WINDOW* w = root ? root->first : nullptr; w; w = w->next) {
    if (std::string(w->text.c_str()) == name) return true;
  }
  return false;
}

// A change whose text is large enough to outlast the socket buffers while
// the device does not read.
std::string LargeChange(const char* name, size_t bytes) {
  return std::string("<COPY>\n<WINDOW class=\"QUIBINTERFACE\" text=\"") + name + "\" padding=\"" +
         std::string(bytes, 'x') + "\"/>\n</COPY>\n";
}

class DeviceTest : public PluginTest {};

TEST_F(DeviceTest, ADiscoveredDeviceIsListedAndADoubleClickConnectsAndUploads) {
  PeerProcess peer;
  ASSERT_TRUE(peer.Start("PeerDevice"));
  std::string listed;
  std::string upload;
  RunEditor([&] {
    // The title carries a quote and an ampersand.
    Doc().projectPath.set((dir_ / "Show \"A\" & B.qbml").c_str());
    int32_t opened = 0;
    OnDialog("connection", [&](WINDOW* dialog) {
      WINDOW* tree = PeerTree(dialog);
      ASSERT_NE(nullptr, tree);
      TREEITEM* item = Tree_GetRootItem(tree);
      if (!item || opened++) return;
      dstring text;
      TreeItem_GetText(item, &text);
      listed = text.c_str();
      Tree_SelectItem(item, 1);
      Control_Notify(tree, MSG_ITEM_OPENED, reinterpret_cast<intptr_t>(item), 0);
    });
    EXPECT_EQ(1, OrvexPlugin_connectCommand());
    EXPECT_TRUE(Rt().isConnected());
    EXPECT_EQ(nullptr, OrvexBridge_AttachedTree()) << "the engine forgets the dialog's tree";
    EXPECT_EQ("connected", peer.NextEvent());
    upload = peer.NextText();
    MainFrame();
    EXPECT_EQ(1, OrvexPlugin_State().shownConnection) << "the toolbar follows within a frame";
  });
  EXPECT_NE(std::string::npos, listed.find("PeerDevice")) << listed;
  const std::string expected =
      "<RESET/><OSC request=\"1\"/><SYNCHRO mode=\"0\"/><PROJECT title=\"Show \\\"A\\\" & B\" version=\"5800\" "
      "width=\"667\" height=\"331\" osc_target=\"-1\" midi_target=\"0\" kbmouse_target=\"-1\" "
      "midi_mapping_trigger_rule=\"0\" skin=\"Pixel\"/>";
  // The skin is the one the plug-in selected at start: the shipped "Pixel".
  EXPECT_EQ(expected, upload.substr(0, expected.size()));
}

// The rows of the dialog as the user sees them: the address field a line of
// text beside "IP:", Connect and Download side by side across the dialog.
TEST_F(DeviceTest, TheConnectionDialogLaysItsRowsAcross) {
  std::vector<uint32_t> picture;
  int32_t width = 0, height = 0;
  RunEditor([&] {
    // The address of the last connection shows in the field.
    Rt().link.deviceAddress = 0xC0A8011Eu;  // 192.168.1.30
    int32_t frames = 0;
    OnDialog("connection", [&](WINDOW* dialog) {
      // A few frames: laid out and drawn once.
      if (++frames != 3) return;
      WINDOW* field = Window_FindById(dialog, ORVEX_ID_ADDRESS_FIELD);
      WINDOW* connect = Window_FindById(dialog, ORVEX_ID_CONNECT);
      WINDOW* download = Window_FindById(dialog, ORVEX_ID_DOWNLOAD);
      WINDOW* manual = Window_FindById(dialog, ORVEX_ID_MANUAL_IP);
      ASSERT_NE(nullptr, field);
      ASSERT_NE(nullptr, connect);
      ASSERT_NE(nullptr, download);
      ASSERT_NE(nullptr, manual);
      picture = Picture(dialog, &width, &height);
      const Rect d = ScreenRect(dialog), f = ScreenRect(field), c = ScreenRect(connect), l = ScreenRect(download),
                 m = ScreenRect(manual);
      EXPECT_GE(f.height, 14) << "the field shows a line of text";
      EXPECT_GE(f.width, d.width / 2) << "the field fills the row after \"IP:\"";
      EXPECT_EQ(c.y, l.y) << "one row";
      EXPECT_EQ(c.height, l.height);
      EXPECT_EQ(m.height + 3, c.height) << "the button row is 3 pixels taller than a line";
      EXPECT_LE(c.x + c.width, l.x) << "Connect left of Download";
      EXPECT_LE(std::abs(c.width - l.width), 1) << "equal widths";
      EXPECT_GE(c.width + l.width, d.width - 40) << "the buttons share the dialog's width";
      EXPECT_GT(c.y, f.y) << "below the address";
      EXPECT_STREQ("192.168.1.30", TextField_GetText(field));
      Window_SendMessage(dialog, MSG_CLOSE, 0, 0, 0);
    });
    EXPECT_EQ(1, OrvexPlugin_connectCommand());
  });
  ASSERT_FALSE(picture.empty());
  Golden_Expect("connection_dialog", picture, width, height);
}

// A user ticks manual assignment, types the device's address into the
// field and presses Connect, all with the pointer and the keyboard.
TEST_F(DeviceTest, AnAddressTypedIntoTheFieldConnectsWithTheConnectButton) {
  PeerProcess peer;
  ASSERT_TRUE(peer.Start());
  RunEditor([&] {
    int32_t frames = 0;
    std::string typed;
    OnDialog("connection", [&](WINDOW* dialog) {
      if (++frames != 3) return;
      WINDOW* field = Window_FindById(dialog, ORVEX_ID_ADDRESS_FIELD);
      ASSERT_NE(nullptr, field);
      ClickOn(Window_FindById(dialog, ORVEX_ID_MANUAL_IP));
      EXPECT_TRUE(Window_IsEnabled(field)) << "ticking the box lets the address be typed";
      ClickOn(field);
      TypeOver("127.0.0.1");
      typed = TextField_GetText(field);
      ClickOn(Window_FindById(dialog, ORVEX_ID_CONNECT));
    });
    EXPECT_EQ(1, OrvexPlugin_connectCommand());
    EXPECT_EQ("127.0.0.1", typed);
    EXPECT_TRUE(Rt().isConnected());
    EXPECT_EQ("connected", peer.NextEvent());
    EXPECT_EQ(0u, peer.NextText().find("<RESET/><OSC request=\"1\"/>")) << "the project is uploaded";
  });
}

// A UDP socket on loopback that sends to the editor's discovery socket.
struct ReplySocket {
  int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  ~ReplySocket() {
    if (fd >= 0) ::close(fd);
  }
  void send(const std::string& name, int32_t integers, int32_t announced = 3) {
    // "/orvex", ",s" and `announced` 'i' tags, the name, then `integers`
    // of the announced integers (0, 0, -1).
    std::string bytes("/orvex\0\0", 8);
    std::string tags = ",s" + std::string(size_t(announced), 'i');
    auto padded = [](std::string text) {
      text.push_back('\0');
      while (text.size() % 4) text.push_back('\0');
      return text;
    };
    bytes += padded(tags) + padded(name);
    const int32_t values[3] = {0, 0, -1};
    for (int32_t i = 0; i < integers; ++i) {
      for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(char(uint32_t(values[i]) >> shift));
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(uint16_t(OrvexBridge_LocalPort()));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  }
};

// The top-level texts of the dialog's device list.
std::vector<std::string> ListedDevices(WINDOW* dialog) {
  std::vector<std::string> out;
  WINDOW* tree = PeerTree(dialog);
  for (TREEITEM* i = tree ? Tree_GetRootItem(tree) : nullptr; i; i = TreeItem_GetNextInOrder(i, 0)) {
    if (TreeItem_GetParentOrNull(i)) continue;
    dstring text;
    TreeItem_GetText(i, &text);
    out.push_back(text.c_str());
  }
  return out;
}

bool Lists(const std::vector<std::string>& devices, const std::string& name) {
  for (const std::string& d : devices) {
    if (d.rfind(name + "(Wifi)", 0) == 0) return true;
  }
  return false;
}

// Discovery replies whose integers are announced but missing list nothing;
// a whole reply from the same address lists the device, and a later one
// renames it in place.
TEST_F(DeviceTest, RepliesCutShortAreNotListedAndALaterReplyRenamesTheDevice) {
  std::vector<std::string> afterCutShort, afterWhole, afterRename;
  RunEditor([&] {
    ReplySocket device, fence;
    int32_t stage = 0, frames = 0;
    OnDialog("connection", [&](WINDOW* dialog) {
      if (OrvexBridge_LocalPort() == 0) return;
      const std::vector<std::string> devices = ListedDevices(dialog);
      // The list refreshes once a second (60 frames); a stage that never
      // ends ends the dialog.
      if (++frames > 1200 && stage < 4) {
        afterRename = devices;
        stage += 10;
        Window_SendMessage(dialog, MSG_CLOSE, 0, 0, 0);
        return;
      }
      switch (stage) {
        case 0:
          device.send("evil", 0);
          device.send("evil", 2);
          device.send("evil", 0, 1);
          ++stage;
          break;
        case 1:
          // Another device, whose reply was sent after the cut ones, shows
          // they were all handled.
          fence.send("fence", 3);
          if (!Lists(devices, "fence")) break;
          afterCutShort = devices;
          ++stage;
          break;
        case 2:
          fence.send("fence", 3);
          device.send("studio", 3);
          if (!Lists(devices, "studio")) break;
          afterWhole = devices;
          ++stage;
          break;
        case 3:
          fence.send("fence", 3);
          device.send("renamed", 3);
          if (!Lists(devices, "renamed")) break;
          afterRename = devices;
          ++stage;
          Window_SendMessage(dialog, MSG_CLOSE, 0, 0, 0);
          break;
        default:
          break;
      }
    });
    EXPECT_EQ(1, OrvexPlugin_connectCommand());
    EXPECT_EQ(4, stage) << "not every reply was seen; listed at the end: " << ::testing::PrintToString(afterRename);
  });
  for (const std::string& d : afterCutShort) EXPECT_EQ(std::string::npos, d.find("evil")) << d;
  EXPECT_FALSE(afterCutShort.empty());
  for (const std::string& d : afterWhole) EXPECT_EQ(std::string::npos, d.find("evil")) << d;
  EXPECT_EQ(afterCutShort.size() + 1, afterWhole.size());
  EXPECT_EQ(afterWhole.size(), afterRename.size()) << "renamed, not listed twice";
  EXPECT_FALSE(Lists(afterRename, "studio"));
}

TEST_F(DeviceTest, DownloadAsksFirstAndSendsOnlyTheRequest) {
  PeerProcess peer;
  ASSERT_TRUE(peer.Start());
  RunEditor([&] {
    // "No" keeps the dialog and connects nothing; "Yes" connects.
    int32_t step = 0;
    OnDialog("connection", [&](WINDOW* dialog) {
      WINDOW* tree = PeerTree(dialog);
      TREEITEM* item = tree ? Tree_GetRootItem(tree) : nullptr;
      if (!item) return;
      if (step == 0) {
        Tree_SelectItem(item, 1);
        QueueBox(MB_NO);
        Window_SendMessage(dialog, MSG_BUTTON_PUSHED, ORVEX_ID_DOWNLOAD, 0, 0);
        EXPECT_FALSE(Rt().link.pendingConnection || Rt().isConnected());
        QueueBox(MB_YES);
        Window_SendMessage(dialog, MSG_BUTTON_PUSHED, ORVEX_ID_DOWNLOAD, 0, 0);
        step = 1;
      }
    });
    EXPECT_EQ(1, OrvexPlugin_connectCommand());
    ASSERT_EQ(2u, BoxesSeen().size());
    EXPECT_EQ("Download Project", BoxesSeen()[0].title);
    EXPECT_EQ("connected", peer.NextEvent());
    EXPECT_EQ("<DOWNLOAD/>", peer.NextText());
    EXPECT_EQ(1, Doc().projectOpen);
    // Nothing else follows.
    for (int i = 0; i < 20; ++i) MainFrame();
    ASSERT_TRUE(peer.Command("read"));
    for (const std::string& line : peer.Drain()) EXPECT_EQ(std::string::npos, line.find("record")) << line;
  });
}

// What a user meets when connecting fails: the message, the dialog kept.
TEST_F(DeviceTest, FailedConnectionsShowTheirMessageAndKeepTheDialog) {
  struct Case {
    const char* name;
    bool manual;
    const char* address;
    const char* message;
    bool attempts;  // a connection is tried
  };
  const Case cases[] = {
      {"no selection", false, "", "Please select a Orvex to connect, or enable manual IP assignment.", false},
      {"empty address", true, "", "Invalid IP. Please check destination address and retry.", false},
      {"all zero", true, "0.0.0.0", "Invalid IP. Please check destination address and retry.", false},
      {"part above 255", true, "10.0.0.300", "Invalid IP. Please check destination address and retry.", false},
      {"three parts", true, "10.0.1", "Invalid IP. Please check destination address and retry.", false},
      {"refused", true, "127.0.0.1", "Unable to connect, host must be busy. Please check destination address and retry.",
       true},
  };
  RunEditor([&] {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      BoxesSeen().clear();
      int32_t step = 0;
      bool keptOpen = false;
      OnDialog("connection", [&](WINDOW* dialog) {
        if (step == 0) {
          ++step;
          QueueBox(MB_OK);
          if (c.manual) {
            Checkbox_SetChecked(Window_FindById(dialog, ORVEX_ID_MANUAL_IP), 1);
            Window_SendMessage(dialog, MSG_ITEM_CHECKED, ORVEX_ID_MANUAL_IP, 0, 1);
            TextField_SetText(Window_FindById(dialog, ORVEX_ID_ADDRESS_FIELD), c.address);
          }
          Window_SendMessage(dialog, MSG_BUTTON_PUSHED, ORVEX_ID_CONNECT, 0, 0);
          if (!c.attempts) {
            EXPECT_EQ(nullptr, Rt().link.pendingConnection) << "no attempt";
          }
        } else if (!BoxesSeen().empty() && step == 1) {
          ++step;
          keptOpen = Window_IsValid(dialog) && (dialog->flags & WF_MODAL);
          Window_SendMessage(dialog, MSG_CLOSE, 0, 0, 0);
        }
      });
      EXPECT_EQ(1, OrvexPlugin_connectCommand());
      ASSERT_EQ(1u, BoxesSeen().size());
      EXPECT_EQ("Connection Failed", BoxesSeen()[0].title);
      EXPECT_EQ(c.message, BoxesSeen()[0].text);
      EXPECT_TRUE(keptOpen);
      EXPECT_FALSE(Rt().isConnected());
    }
  });
}

// A device that never accepts: the frames run on and the message comes
// once the runtime's connect time (2.5 s) has passed.
TEST_F(DeviceTest, ADeviceThatNeverAnswersTimesOutWhileFramesRunOn) {
  // A listener whose queue is full drops further handshakes unanswered.
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_port = htons(8002);
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(0, ::bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at));
  ASSERT_EQ(0, ::listen(listener, 0));
  int fillers[3];
  for (int& f : fillers) {
    f = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    ::connect(f, reinterpret_cast<sockaddr*>(&at), sizeof at);
  }
  int64_t started = 0, failedAt = 0;
  int32_t frames = 0;
  RunEditor([&] {
    bool pressed = false;
    OnDialog("connection", [&](WINDOW* dialog) {
      if (!pressed) {
        pressed = true;
        QueueBox(MB_OK);
        started = NowMicros();
        int32_t step = 0;
        ManualStep(dialog, &step);
        return;
      }
      if (BoxesSeen().empty()) {
        ++frames;
        return;
      }
      if (!failedAt) {
        failedAt = NowMicros();
        Window_SendMessage(dialog, MSG_CLOSE, 0, 0, 0);
      }
    });
    EXPECT_EQ(1, OrvexPlugin_connectCommand());
  });
  for (int f : fillers) ::close(f);
  ::close(listener);
  ASSERT_EQ(1u, BoxesSeen().size());
  EXPECT_EQ("Unable to connect, host must be busy. Please check destination address and retry.", BoxesSeen()[0].text);
  EXPECT_GT(frames, 100) << "frames ran while connecting";
  EXPECT_GE(failedAt - started, 2400000);
  EXPECT_LE(failedAt - started, 2700000);
}

TEST_F(DeviceTest, ClosingTheDialogWhileConnectingAbandonsTheAttempt) {
  PeerProcess peer;
  ASSERT_TRUE(peer.Start());
  RunEditor([&] {
    int32_t step = 0;
    OnDialog("connection", [&](WINDOW* dialog) {
      ManualStep(dialog, &step);
      // Closed at once, in the frame of the press.
      if (step == 1 && Rt().link.pendingConnection) {
        ++step;
        Window_SendMessage(dialog, MSG_CLOSE, 0, 0, 0);
      }
    });
    EXPECT_EQ(1, OrvexPlugin_connectCommand());
    for (int i = 0; i < 30; ++i) MainFrame();
    EXPECT_FALSE(Rt().isConnected());
    EXPECT_EQ(nullptr, Rt().link.pendingConnection);
  });
}

TEST_F(DeviceTest, TheDialogDestroyedWithoutClosingLeavesNoTreeBehind) {
  PeerProcess peer;
  ASSERT_TRUE(peer.Start());
  RunEditor([&] {
    OnDialog("connection", [&](WINDOW* dialog) {
      WINDOW* tree = PeerTree(dialog);
      if (!tree || !Tree_GetRootItem(tree)) return;
      // As at quit: destroyed without MSG_CLOSE.
      Window_Destroy(dialog);
    });
    EXPECT_EQ(1, OrvexPlugin_connectCommand());
    EXPECT_EQ(nullptr, OrvexBridge_AttachedTree());
    // Discovery goes on without writing into the dead tree.
    for (int i = 0; i < 40; ++i) {
      OrvexBridge_Refresh();
      MainFrame();
    }
    EXPECT_FALSE(Rt().isConnected());
  });
}

TEST_F(DeviceTest, ActionsUndoRedoSaveAndSynchronisationReachTheDeviceOnce) {
  PeerProcess peer;
  ASSERT_TRUE(peer.Start());
  RunEditor([&] {
    ConnectManually(peer);
    const std::string change = "<COPY>\n<WINDOW class=\"QUIBINTERFACE\" text=\"Page\"/>\n</COPY>\n";
    Act(change);
    EXPECT_TRUE(HasChild("Page"));
    EXPECT_EQ(change, peer.NextText());
    ASSERT_TRUE(Editor_undo());
    const std::string undo = peer.NextText();
    EXPECT_NE(std::string::npos, undo.find("DELETE")) << undo;
    ASSERT_TRUE(Editor_redo());
    EXPECT_EQ(change, peer.NextText());

    Doc().projectPath.set((dir_ / "live.qbml").c_str());
    ASSERT_EQ(1, Editor_saveProject(0));
    EXPECT_EQ("<PROJECT title=\"live\" version=\"5800\" width=\"667\" height=\"331\"/>", peer.NextText());

    EXPECT_EQ(1, OrvexPlugin_refreshKey());
    EXPECT_EQ("<SYNCHRO mode=\"1\"/>", peer.NextText());
    EXPECT_EQ(1, OrvexPlugin_syncCommand());
    EXPECT_EQ("<SYNCHRO mode=\"3\"/>", peer.NextText());
    MainFrame();
    EXPECT_NE(0, OrvexPlugin_State().shownSynchro);
    EXPECT_EQ(1, OrvexPlugin_refreshKey()) << "F5 while synchronisation is on sends nothing";
    EXPECT_EQ(1, OrvexPlugin_syncCommand());
    EXPECT_EQ("<SYNCHRO mode=\"0\"/>", peer.NextText());
  });
}

TEST_F(DeviceTest, AKilledDeviceKeepsTheChangeAndSaysSo) {
  PeerProcess peer;
  ASSERT_TRUE(peer.Start());
  RunEditor([&] {
    ConnectManually(peer);
    ASSERT_TRUE(peer.Command("hold"));
    bool killed = false;
    OnFrame([&] {
      WINDOW* modal = Window_GetModal();
      if (!killed && modal && std::string(modal->text.c_str()) == "Upload") {
        killed = true;
        peer.Kill();
      }
    });
    QueueBox(MB_OK);
    Act(LargeChange("Kept", 2 << 20));
    OnFrame(nullptr);
    EXPECT_TRUE(killed) << "the upload ran its window";
    EXPECT_TRUE(HasChild("Kept")) << "the change is kept";
    EXPECT_NE(nullptr, Doc().history.undoTop());
    EXPECT_FALSE(Rt().isConnected());
    MainFrame();
    EXPECT_EQ(0, OrvexPlugin_State().shownConnection) << "the toolbar follows within a frame";
    ASSERT_EQ(1u, BoxesSeen().size());
    EXPECT_EQ("Connection Lost", BoxesSeen()[0].title);
    // Later changes stay local.
    Act("<COPY>\n<WINDOW class=\"QUIBINTERFACE\" text=\"Local\"/>\n</COPY>\n");
    EXPECT_TRUE(HasChild("Local"));
  });
}

TEST_F(DeviceTest, CancelInTheUploadWindowUndoesTheChange) {
  PeerProcess peer;
  ASSERT_TRUE(peer.Start());
  RunEditor([&] {
    ConnectManually(peer);
    ASSERT_TRUE(peer.Command("hold"));
    int64_t shownAt = 0, begunAt = 0;
    OnFrame([&] {
      WINDOW* modal = Window_GetModal();
      if (!modal || std::string(modal->text.c_str()) != "Upload") return;
      if (!begunAt) begunAt = NowMicros();
      if (!shownAt && Window_IsVisible(modal)) {
        shownAt = NowMicros();
        Window_SendMessage(modal, MSG_BUTTON_PUSHED, 2, 0, 0);
      }
    });
    QueueBox(MB_OK);
    Act(LargeChange("Refused", 2 << 20));
    OnFrame(nullptr);
    EXPECT_GE(shownAt - begunAt, 200000) << "the window shows after 200 ms";
    EXPECT_FALSE(HasChild("Refused")) << "the change is undone";
    EXPECT_EQ(nullptr, Doc().history.undoTop());
    EXPECT_FALSE(Rt().isConnected());
    ASSERT_EQ(1u, BoxesSeen().size());
    EXPECT_EQ("Action Canceled", BoxesSeen()[0].text);
  });
}

TEST_F(DeviceTest, ARestartedDeviceGetsTheWholeProjectOnReconnecting) {
  PeerProcess peer;
  ASSERT_TRUE(peer.Start());
  RunEditor([&] {
    ConnectManually(peer);
    Act("<COPY>\n<WINDOW class=\"QUIBINTERFACE\" text=\"Stays\"/>\n</COPY>\n");
    QueueBox(MB_OK);
    peer.Kill();
    ASSERT_TRUE(FramesUntil([] { return !Rt().isConnected(); }, 2000));
    ASSERT_TRUE(FramesUntil([] { return !BoxesSeen().empty(); }, 10));
    EXPECT_EQ("The device closed the connection.", BoxesSeen()[0].text);
    ASSERT_TRUE(peer.Start());
    const std::string upload = ConnectManually(peer);
    EXPECT_EQ(0u, upload.find("<RESET/>"));
    EXPECT_NE(std::string::npos, upload.find("text=\"Stays\"")) << upload;
  });
}

TEST_F(DeviceTest, ADownloadedProjectReplacesTheHistoryAndCountsAsModified) {
  PeerProcess peer;
  ASSERT_TRUE(peer.Start());
  RunEditor([&] {
    ConnectManually(peer);
    Act("<COPY>\n<WINDOW class=\"QUIBINTERFACE\" text=\"Old\"/>\n</COPY>\n");
    peer.NextText();
    ASSERT_TRUE(peer.Command("qbml <RESET/><WINDOW class=\"QUIBINTERFACE\" text=\"Remote\"/>"));
    ASSERT_TRUE(FramesUntil([] { return HasChild("Remote"); }));
    EXPECT_FALSE(HasChild("Old"));
    EXPECT_EQ(nullptr, Doc().history.undoTop()) << "Undo never sends texts of the project replaced";
    EXPECT_TRUE(Doc().history.isModified()) << "closing asks before the downloaded project is lost";
  });
}

// Texts from the device that change the project mark it modified, so that
// closing asks before they are lost; a text that changes nothing (a request
// for the project, answered with the editor's own upload) does not.
TEST_F(DeviceTest, DeviceTextsThatChangeTheProjectMarkItModified) {
  PeerProcess peer;
  ASSERT_TRUE(peer.Start());
  struct Case {
    const char* name;
    std::string text;
    std::function<bool()> applied;  // null: answered with an upload
    bool changes;
  };
  const Case cases[] = {
      {"a page added", "<COPY><WINDOW class=\"QUIBINTERFACE\" text=\"Added\"/></COPY>",
       [] { return HasChild("Added"); }, true},
      {"the device size", "<PROJECT version=\"5800\" width=\"800\" height=\"600\"/>",
       [] { return Rt().deviceWidth == 800; }, true},
      {"a request for the project", "<SYNCHRO mode=\"0\"/><DOWNLOAD/>", nullptr, false},
  };
  RunEditor([&] {
    ConnectManually(peer);
    Act("<COPY>\n<WINDOW class=\"QUIBINTERFACE\" text=\"Mine\"/>\n</COPY>\n");
    peer.NextText();
    Doc().projectPath.set((dir_ / "mine.qbml").c_str());
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      ASSERT_EQ(1, Editor_saveProject(0));
      EXPECT_EQ(0u, peer.NextText().find("<PROJECT title=\"mine\""));
      ASSERT_FALSE(Doc().history.isModified());
      ASSERT_TRUE(peer.Command("qbml " + c.text));
      if (c.applied) {
        ASSERT_TRUE(FramesUntil(c.applied));
      } else {
        // Answered with the editor's own project.
        EXPECT_EQ(0u, peer.NextText().find("<RESET/>"));
      }
      for (int i = 0; i < 10; ++i) MainFrame();
      EXPECT_EQ(c.changes, Doc().history.isModified());
    }
    EXPECT_TRUE(HasChild("Added"));
    EXPECT_EQ(800, Rt().deviceWidth);
    // Changed again by the device, the project is not closed unasked.
    ASSERT_TRUE(peer.Command("qbml <COPY><WINDOW class=\"QUIBINTERFACE\" text=\"Later\"/></COPY>"));
    ASSERT_TRUE(FramesUntil([] { return HasChild("Later"); }));
    BoxesSeen().clear();
    QueueBox(MB_CANCEL);
    Window_SendMessage(Doc().mainWindow, MSG_CLOSE, 0, 0, 0);
    ASSERT_EQ(1u, BoxesSeen().size());
    EXPECT_EQ("Save modifications ?", BoxesSeen()[0].text);
    EXPECT_TRUE(Window_IsValid(Doc().mainWindow)) << "Cancel keeps the editor";
  });
}

// Pictures a device text brings that cannot be shown are kept and named in
// one "Error" box, as Open names them; one the text cannot keep at all
// (past the bound of the bytes kept outside the memory budget) makes the
// text one that did not apply whole, and the box names it.
TEST_F(DeviceTest, PicturesADeviceTextRefusesOrCannotKeepAreTold) {
  PeerProcess peer;
  ASSERT_TRUE(peer.Start());
  auto damaged = [](const char* name) {
    const std::string bytes = "\x89PNG damaged " + std::string(3000, 'x');
    std::vector<char> out(Base64_EncodedSize(bytes.size()));
    Base64_Encode(out.data(), bytes.data(), bytes.size());
    return std::string("<RESOURCE name=\"") + name + "\" scale=\"0\" type=\"png\" data=\"" + out.data() + "\"/>";
  };
  auto boxNamed = [](const char* title) -> std::string {
    for (const BoxSeen& box : BoxesSeen()) {
      if (box.title == title) return box.text;
    }
    return "";
  };
  RunEditor([&] {
    ConnectManually(peer);
    // Refused and kept: both named in one box.
    BoxesSeen().clear();
    QueueBox(MB_OK);
    ASSERT_TRUE(peer.Command("qbml " + damaged("k1") + damaged("k2")));
    ASSERT_TRUE(FramesUntil([] { return !BoxesSeen().empty(); }, 400));
    for (int i = 0; i < 10; ++i) MainFrame();
    ASSERT_EQ(1u, BoxesSeen().size());
    EXPECT_EQ("Error", BoxesSeen()[0].title);
    for (const char* name : {"'k1'", "'k2'"}) EXPECT_NE(std::string::npos, BoxesSeen()[0].text.find(name)) << name;
    EXPECT_NE(std::string::npos, BoxesSeen()[0].text.find("it is kept and saved as it was read"));
    OrvexResourceSource* source = ProjectResources_Source(&Rt());
    ASSERT_TRUE(source->find("k1") && source->find("k2"));

    // Past the bound: the first could be kept outside the budget, the other
    // two not: the text is short of two pictures and is taken back whole,
    // and one box says so (the first that could not be kept named); the
    // pictures put back are not named again.
    const uint64_t limit = Rt().budget.limit;
    const int64_t offset = PROJECT_REFUSED_OUTSIDE_BYTES - 6000 - Rt().images.outsideBytes;
    Rt().budget.limit = Rt().budget.used + 16;
    Rt().images.outsideBytes += offset;
    BoxesSeen().clear();
    QueueBox(MB_OK);
    ASSERT_TRUE(peer.Command("qbml " + damaged("d1") + damaged("d2") + damaged("d3")));
    ASSERT_TRUE(FramesUntil([] { return !BoxesSeen().empty(); }, 400));
    Rt().budget.limit = limit;
    Rt().images.outsideBytes -= offset;
    for (int i = 0; i < 10; ++i) MainFrame();
    ASSERT_EQ(1u, BoxesSeen().size()) << BoxesSeen()[0].text;
    const std::string failed = boxNamed("Device");
    EXPECT_NE(std::string::npos, failed.find("not applied whole")) << failed;
    EXPECT_NE(std::string::npos, failed.find("1 of 3 pictures could be made")) << failed;
    EXPECT_NE(std::string::npos, failed.find("2 images could not be kept")) << failed;
    EXPECT_NE(std::string::npos, failed.find("'d2'")) << failed;
    EXPECT_EQ(std::string::npos, failed.find("'d1'")) << failed;
    source = ProjectResources_Source(&Rt());
    for (const char* name : {"d1", "d2", "d3"}) EXPECT_EQ(nullptr, source->find(name)) << name;
    EXPECT_TRUE(source->find("k1") && source->find("k2")) << "the project's own pictures stay";
  });
}

// Records as a device frames them, in the peer's "hex" command.
std::string RecordBytes(const std::string& packet) { return WordBytes(uint32_t(packet.size())) + packet; }
std::string TextRecordBytes(const std::string& text) {
  return RecordBytes(PaddedBytes("/qbml") + PaddedBytes(",s") + PaddedBytes(text));
}
std::string PageRecordBytes(const std::string& name) {
  std::string packet = PaddedBytes("/interface") + PaddedBytes(",b") + WordBytes(uint32_t(name.size())) + name;
  return RecordBytes(packet + std::string((4 - packet.size() % 4) % 4, '\0'));
}

std::string CurrentPage() {
  return Window_IsValid(Rt().currentInterface) ? std::string(Rt().currentInterface->text.c_str()) : "";
}

// Device texts cost what they change: texts that change nothing build no
// project text and leave the project unmodified, texts that change it mark
// it modified without writing the project either. However texts and other
// records alternate, a frame runs the project passes at most once, and the
// page change that ends each case comes after every text before it.
TEST_F(DeviceTest, DeviceTextsCostWhatTheyChangeAndAFrameRunsThePassesOnce) {
  PeerProcess peer;
  ASSERT_TRUE(peer.Start());
  std::string emptyTexts, emptyAndOneByte, pagesShown;
  for (int k = 0; k < 2000; k++) emptyTexts += TextRecordBytes("");
  for (int k = 0; k < 2000; k++) emptyAndOneByte += TextRecordBytes("") + RecordBytes("x");
  for (int k = 0; k < 40; k++) {
    const std::string name = "P" + std::to_string(k);
    pagesShown += TextRecordBytes("<COPY><WINDOW class=\"QUIBINTERFACE\" text=\"" + name + "\"/></COPY>");
    pagesShown += PageRecordBytes(name);
  }
  struct Case {
    const char* name;
    std::string records;
    const char* shown;  // the page current at the end
    bool changes;
  };
  const Case cases[] = {
      {"empty texts", emptyTexts + PageRecordBytes("Mine"), "Mine", false},
      {"empty texts between one-byte records", emptyAndOneByte + PageRecordBytes("Mine"), "Mine", false},
      {"pages made and shown in turn", pagesShown, "P39", true},
  };
  RunEditor([&] {
    ConnectManually(peer);
    Act("<COPY>\n<WINDOW class=\"QUIBINTERFACE\" text=\"Mine\"/>\n<WINDOW class=\"QUIBINTERFACE\" "
        "text=\"Other\"/>\n</COPY>\n");
    peer.NextText();
    Doc().projectPath.set((dir_ / "mine.qbml").c_str());
    WINDOW* other = Runtime_FindInterfaceByName(Rt().rootWindow, "Other", nullptr);
    ASSERT_NE(nullptr, other);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      ASSERT_EQ(1, Editor_saveProject(0));
      EXPECT_EQ(0u, peer.NextText().find("<PROJECT title=\"mine\""));
      ASSERT_FALSE(Doc().history.isModified());
      Rt().switchInterface(other);
      const uint32_t written = Project_TextsWritten(&Rt());
      peer.Send("hex " + Hex(c.records));
      uint32_t most = 0;
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      for (int frame = 0; CurrentPage() != c.shown && std::chrono::steady_clock::now() < end; frame++) {
        const uint32_t before = Runtime_PassCounts(Rt()).recompileAll;
        MainFrame();
        most = std::max(most, Runtime_PassCounts(Rt()).recompileAll - before);
        if (frame > 100) ::poll(nullptr, 0, 1);
      }
      ASSERT_EQ(c.shown, CurrentPage());
      EXPECT_GE(1u, most) << "project passes in one frame";
      EXPECT_EQ(written, Project_TextsWritten(&Rt())) << "device texts write no project text";
      EXPECT_EQ(c.changes, Doc().history.isModified());
    }
    for (int k = 0; k < 40; k++) EXPECT_TRUE(HasChild(("P" + std::to_string(k)).c_str())) << k;
    EXPECT_TRUE(Rt().isConnected());
  });
}

// A project the device sent whole replaces the one opened from a file, but
// Control+S does not write it over that file unasked: Cancel writes
// nothing, Yes writes it, and the next save asks no more.
TEST_F(DeviceTest, AProjectReplacedByTheDeviceIsNotSavedOverTheFileUnasked) {
  PeerProcess peer;
  ASSERT_TRUE(peer.Start());
  const std::filesystem::path file = dir_ / "mine.qbml";
  RunEditor([&] {
    Act("<COPY>\n<WINDOW class=\"QUIBINTERFACE\" text=\"Mine\"/>\n</COPY>\n");
    Doc().projectPath.set(file.c_str());
    ASSERT_EQ(1, Editor_saveProject(0));
    ASSERT_EQ(1, Editor_openProject(file.c_str()));
    const std::string mine = FileText(file);
    ASSERT_NE(std::string::npos, mine.find("text=\"Mine\""));
    ConnectManually(peer);
    ASSERT_TRUE(peer.Command("qbml <RESET/><WINDOW class=\"QUIBINTERFACE\" text=\"Remote\"/>"));
    ASSERT_TRUE(FramesUntil([] { return HasChild("Remote"); }));
    EXPECT_STREQ(file.c_str(), Doc().projectPath.c_str());
    EXPECT_TRUE(Doc().history.isModified());

    BoxesSeen().clear();
    QueueBox(MB_CANCEL);
    PressControlS();
    ASSERT_EQ(1u, BoxesSeen().size());
    EXPECT_EQ("Save Project", BoxesSeen()[0].title);
    EXPECT_NE(std::string::npos, BoxesSeen()[0].text.find("\"mine.qbml\"")) << BoxesSeen()[0].text;
    EXPECT_EQ(mine, FileText(file)) << "Cancel writes nothing";
    EXPECT_TRUE(Doc().history.isModified());

    QueueBox(MB_YES);
    PressControlS();
    EXPECT_EQ(2u, BoxesSeen().size());
    const std::string written = FileText(file);
    EXPECT_NE(std::string::npos, written.find("text=\"Remote\""));
    EXPECT_EQ(std::string::npos, written.find("text=\"Mine\""));
    EXPECT_FALSE(Doc().history.isModified());

    // The file now holds this project: saving asks no more.
    Act("<COPY>\n<WINDOW class=\"QUIBINTERFACE\" text=\"Next\"/>\n</COPY>\n");
    PressControlS();
    EXPECT_EQ(2u, BoxesSeen().size());
    EXPECT_NE(std::string::npos, FileText(file).find("text=\"Next\""));
  });
}

TEST_F(DeviceTest, HostileRecordsLeaveTheEditorUpAndItsHistoryConsistent) {
  PeerProcess peer;
  ASSERT_TRUE(peer.Start());
  RunEditor([&] {
    ConnectManually(peer);
    ASSERT_TRUE(peer.Command("hold"));
    // A whole project arrives while an action uploads: it waits for the
    // action's end.
    bool sent = false;
    OnFrame([&] {
      WINDOW* modal = Window_GetModal();
      if (sent || !modal || std::string(modal->text.c_str()) != "Upload") return;
      sent = true;
      peer.Send("qbml <RESET/><WINDOW class=\"QUIBINTERFACE\" text=\"Remote\"/>");
      peer.Send("read");
    });
    Act(LargeChange("Local", 1 << 20));
    OnFrame(nullptr);
    EXPECT_TRUE(sent);
    EXPECT_TRUE(HasChild("Local"));
    EXPECT_NE(nullptr, Doc().history.undoTop()) << "the action was recorded whole";
    ASSERT_TRUE(FramesUntil([] { return HasChild("Remote"); }, 400));
    EXPECT_FALSE(HasChild("Local"));
    EXPECT_EQ(nullptr, Doc().history.undoTop());

    // A project of a huge size, then a record length no device sends.
    ASSERT_TRUE(peer.Command("qbml <PROJECT title=\"x\" version=\"5800\" width=\"100000\" height=\"100000\"/>"));
    ASSERT_TRUE(FramesUntil([] { return Rt().deviceWidth != 667; }, 10));
    MainFrame();
    WINDOW* canvas = OrvexPlugin_Canvas();
    ASSERT_NE(nullptr, canvas);
    EXPECT_LE(canvas->cacheWidth, ORVEX_DEVICE_SIZE_MAX);
    EXPECT_LE(canvas->cacheHeight, ORVEX_DEVICE_SIZE_MAX);
    QueueBox(MB_OK);
    ASSERT_TRUE(peer.Command("hex ffffffff00000000"));

    ASSERT_TRUE(FramesUntil([] { return !Rt().isConnected(); }, 400));
    MainFrame();
    ASSERT_EQ(1u, BoxesSeen().size());
    EXPECT_EQ("Connection Lost", BoxesSeen()[0].title);
    EXPECT_NE(std::string::npos, BoxesSeen()[0].text.find("4294967295 bytes")) << BoxesSeen()[0].text;
    Act("<COPY>\n<WINDOW class=\"QUIBINTERFACE\" text=\"After\"/>\n</COPY>\n");
    EXPECT_TRUE(HasChild("After"));
    ASSERT_TRUE(Editor_undo());
    EXPECT_FALSE(HasChild("After"));
    EXPECT_TRUE(HasChild("Remote"));
  });
}

// A page of faders: every project pass walks them all.
std::string FaderPage(int32_t count) {
  std::string text = "<COPY>\n<WINDOW class=\"QUIBINTERFACE\" text=\"Faders\">\n";
  for (int32_t k = 0; k < count; k++) {
    text += "<WINDOW class=\"Fader\" text=\"F" + std::to_string(k) + "\" x=\"" + std::to_string(k % 20 * 30) +
            "\" y=\"" + std::to_string(k / 20 * 60) + "\" width=\"28\" height=\"58\"/>\n";
  }
  return text + "</WINDOW>\n</COPY>\n";
}

// An empty "/qbml" text as the runtime frames an upload, in hex.
std::string EmptyTextHex() { return "00000014" "2f71626d6c000000" "2c620000" "00000000" "00000000"; }

TEST_F(DeviceTest, ManyDeviceTextsRunTheProjectPassesOncePerFrame) {
  PeerProcess peer;
  ASSERT_TRUE(peer.Start());
  RunEditor([&] {
    ConnectManually(peer);
    Act(FaderPage(100));
    ASSERT_TRUE(HasChild("Faders"));
    peer.NextText();
    int32_t frames = 0;
    OnFrame([&] { frames++; });
    const RuntimePassCounts before = Runtime_PassCounts(Rt());
    // 1 000 empty texts, then one that adds a page, in one write.
    constexpr int32_t kTexts = 1000;
    std::string hex;
    for (int32_t k = 0; k < kTexts; k++) hex += EmptyTextHex();
    const std::string last = "<COPY>\n<WINDOW class=\"QUIBINTERFACE\" text=\"Last\"/>\n</COPY>\n";
    std::string packet = "/qbml";
    packet.append(3, '\0');
    packet += ",b";
    packet.append(2, '\0');
    const uint32_t length = uint32_t(last.size());
    packet += std::string{char(length >> 24), char(length >> 16), char(length >> 8), char(length)};
    packet += last;
    packet.append(4 - last.size() % 4, '\0');
    const uint32_t size = uint32_t(packet.size());
    static const char digits[] = "0123456789abcdef";
    auto hexOf = [&](const std::string& bytes) {
      std::string out;
      for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
      }
      return out;
    };
    hex += hexOf(std::string{char(size >> 24), char(size >> 16), char(size >> 8), char(size)}) + hexOf(packet);
    ASSERT_TRUE(peer.Command("hex " + hex));
    ASSERT_TRUE(FramesUntil([] { return HasChild("Last"); }, 400));
    OnFrame(nullptr);
    const RuntimePassCounts after = Runtime_PassCounts(Rt());
    const uint32_t passes = after.recompileAll - before.recompileAll;
    EXPECT_GE(passes, 1u);
    EXPECT_LE(passes, uint32_t(frames)) << "at most one run a frame";
    EXPECT_LT(passes * 20, uint32_t(kTexts)) << "many texts share a run";
    EXPECT_EQ(passes, after.notifyHostAll - before.notifyHostAll);
    EXPECT_EQ(passes, after.runLoadScripts - before.runLoadScripts);
    EXPECT_TRUE(HasChild("Faders"));
  });
}

TEST_F(DeviceTest, DeviceTextsHeldDuringAnActionAreAppliedTogether) {
  PeerProcess peer;
  ASSERT_TRUE(peer.Start());
  RunEditor([&] {
    ConnectManually(peer);
    Act(FaderPage(40));
    peer.NextText();
    ASSERT_TRUE(peer.Command("hold"));
    // While the action's upload runs, the device sends twenty pages (more
    // than any fixed number of texts a link might keep); it reads again
    // once the runtime holds all of them.
    constexpr int kPages = 20;
    bool sent = false, released = false;
    int32_t uploadFrames = 0;
    OnFrame([&] {
      WINDOW* modal = Window_GetModal();
      if (!modal || std::string(modal->text.c_str()) != "Upload") return;
      uploadFrames++;
      if (!sent) {
        sent = true;
        for (int k = 1; k <= kPages; k++) {
          // One command a line: the text has no line feed.
          peer.Send("qbml <COPY><WINDOW class=\"QUIBINTERFACE\" text=\"Remote" + std::to_string(k) +
                    "\"/></COPY>");
        }
      } else if (!released && (Rt().link.heldTexts.size() == size_t(kPages) || uploadFrames > 5000)) {
        released = true;
        peer.Send("read");
      }
    });
    Act(LargeChange("Local", 1 << 20));
    OnFrame(nullptr);
    ASSERT_TRUE(released);
    EXPECT_EQ(kPages, OrvexPlugin_heldDeviceTexts()) << "they wait for the action's end";
    EXPECT_FALSE(HasChild("Remote1"));
    const RuntimePassCounts before = Runtime_PassCounts(Rt());
    ASSERT_TRUE(FramesUntil([] { return HasChild("Remote20"); }, 50));
    for (int k = 1; k <= kPages; k++) EXPECT_TRUE(HasChild(("Remote" + std::to_string(k)).c_str())) << k;
    EXPECT_EQ(0, OrvexPlugin_heldDeviceTexts());
    const RuntimePassCounts after = Runtime_PassCounts(Rt());
    EXPECT_EQ(1u, after.recompileAll - before.recompileAll) << "one run for the twenty texts";
    EXPECT_EQ(1u, after.notifyHostAll - before.notifyHostAll);
    EXPECT_EQ(1u, after.showCurrentInterface - before.showCurrentInterface);
  });
}

// A device that sends a function whose name is no signature, over and
// over, adds nothing: the element is refused each time, and the names the
// device gives after it are found again rather than made anew.
TEST_F(DeviceTest, AFunctionWhoseNameIsNoSignatureFromTheDeviceAddsNothing) {
  PeerProcess peer;
  ASSERT_TRUE(peer.Start());
  auto variables = [] {
    std::vector<std::string> names;
    for (RuntimeExpression* v = Rt().rootObject->variables.first; v; v = v->next) names.push_back(v->name.c_str());
    return names;
  };
  auto value = [](const char* name) {
    SYMBOL* s = Rt().rootObject->scope.findSymbol(name);
    return s && s->ownerTag == SYMBOL_OWNER_EXPRESSION ? std::string(static_cast<RuntimeExpression*>(s->ownerRecord)->expression.c_str())
                                                       : std::string("(none)");
  };
  RunEditor([&] {
    ConnectManually(peer);
    for (int k = 1; k <= 3; k++) {
      SCOPED_TRACE(k);
      const std::string number = std::to_string(k);
      ASSERT_TRUE(peer.Command("qbml <FUNCTION name=\"g(a)'=a\"/><FUNCTION name=\"mix(a,b)a*.=a\"/>"
                               "<VARIABLE name=\"a=" + number + "\"/><VARIABLE name=\"z=" + number + "\"/>"));
      ASSERT_TRUE(FramesUntil([&] { return value("a") == number; }));
      EXPECT_EQ(number, value("z"));
      EXPECT_EQ((std::vector<std::string>{"a", "z"}), variables());
    }
  });
}

// A record longer than a record may be closes the link, and the editor says
// why, once; the next connection starts clean.
TEST_F(DeviceTest, ARecordOverTheLimitClosesTheLinkAndSaysWhy) {
  PeerProcess peer;
  ASSERT_TRUE(peer.Start());
  RunEditor([&] {
    ConnectManually(peer);
    QueueBox(MB_OK);
    // The length word of a record one byte over 16 MiB, and its first bytes.
    ASSERT_TRUE(peer.Command("hex 01000001" + Hex(std::string(64, 'x'))));
    ASSERT_TRUE(FramesUntil([] { return !Rt().isConnected(); }, 400));
    for (int k = 0; k < 5; k++) MainFrame();
    EXPECT_EQ(0, OrvexPlugin_State().shownConnection) << "the toolbar follows";
    ASSERT_EQ(1u, BoxesSeen().size());
    EXPECT_EQ("Connection Lost", BoxesSeen()[0].title);
    EXPECT_NE(std::string::npos, BoxesSeen()[0].text.find("16777217 bytes")) << BoxesSeen()[0].text;
    EXPECT_NE(std::string::npos, BoxesSeen()[0].text.find("at most 16777216 bytes")) << BoxesSeen()[0].text;
    EXPECT_EQ("closed", peer.NextEvent());
    ConnectManually(peer);
    for (int k = 0; k < 5; k++) MainFrame();
    EXPECT_EQ(1u, BoxesSeen().size()) << "a new connection has nothing to tell";
  });
}

// A page of `count` texts in one line, the page "Big".
std::string TextsPage(int32_t count) {
  std::string text = "<WINDOW class=\"QUIBINTERFACE\" text=\"Big\">";
  for (int32_t k = 0; k < count; k++) {
    text += "<WINDOW class=\"Text\" text=\"t" + std::to_string(k) + "\" x=\"" + std::to_string(k % 40 * 30) +
            "\" y=\"" + std::to_string(k / 40 * 20) + "\" width=\"28\" height=\"18\"/>";
  }
  return text + "</WINDOW>";
}

// A device's project of many windows is applied in parts, a few thousand
// start tags a frame, and the editor lives on around it: every frame, those
// between the parts and those after it, runs the runtime's tick (which
// leaves the half-applied project alone) and the editor draws between the
// parts; the windows the text makes are each marked for drawing once, when
// it is whole (not again by every part), and the project passes run once
// for the whole text.
TEST_F(DeviceTest, ADeviceTextOfManyWindowsIsAppliedInPartsWhileTheEditorLivesOn) {
  PeerProcess peer;
  ASSERT_TRUE(peer.Start());
  RunEditor([&] {
    ConnectManually(peer);
    for (const int32_t windows : {2500, 5000}) {
      SCOPED_TRACE(windows);
      // Frames, the runtime's ticks and the presents seen by each frame,
      // with the windows the page holds then and whether the runtime held
      // the project.
      struct Seen {
        int32_t windows;
        uint32_t ticks, presents;
        bool held;
        bool revealing;  // the page was being drawn a band of rows a frame
      };
      std::vector<Seen> seen;
      OnFrame([&] {
        seen.push_back({BigPageCount(), Rt().tickCount, OsWindow_GetPresentCount(), Rt().projectHeld > 0,
                        Window_IsRevealing() != 0});
      });
      const RuntimePassCounts before = Runtime_PassCounts(Rt());
      const uint64_t marked = Window_ChildrenMarked();
      // The page the last text left (the text replaces it).
      const int32_t old = BigPageCount();
      peer.Send("qbml <RESET/>" + TextsPage(windows));
      ASSERT_TRUE(FramesUntil([&] { return BigPageCount() == windows && !Rt().projectHeld; }, 4000));
      const uint64_t markedByText = Window_ChildrenMarked() - marked;
      // Frames after the text: nothing of it is done again.
      constexpr int32_t kAfter = 20;
      for (int32_t k = 0; k < kAfter; k++) MainFrame();
      OnFrame(nullptr);
      ASSERT_GT(seen.size(), size_t(kAfter));
      int32_t applying = 0, untickedFrames = 0, unheld = 0, largestPart = 0;
      uint32_t presentsWhileApplying = 0;
      for (size_t k = 1; k < seen.size(); k++) {
        const bool half = seen[k].windows != old && seen[k].windows != windows;
        const bool wasHalf = seen[k - 1].windows != old && seen[k - 1].windows != windows;
        if (half) {
          applying++;
          if (!seen[k].held) unheld++;
          presentsWhileApplying += seen[k].presents - seen[k - 1].presents;
        }
        // The windows this frame added to the page.
        if (half || (wasHalf && seen[k].windows == windows)) {
          largestPart = std::max(largestPart, seen[k].windows - (wasHalf ? seen[k - 1].windows : 0));
        }
        // The tick of the frame before this wait ran once.
        if (seen[k].ticks != seen[k - 1].ticks + 1) untickedFrames++;
      }
      EXPECT_GE(applying, windows / 2048) << "frames between the parts";
      EXPECT_LE(largestPart, 2048) << "windows a frame applied";
      EXPECT_EQ(0, unheld) << "frames that ran the half-applied project";
      EXPECT_GE(presentsWhileApplying, 1u) << "the editor drew between the parts";
      EXPECT_EQ(0, untickedFrames) << "frames without the runtime's tick, of " << seen.size();
      // The frame after the text drew it (its first band of rows, when the
      // page is drawn a band a frame, and the frames while it was revealed
      // the rest); the frames after that draw nothing more for it.
      size_t appliedAt = 0;
      while (appliedAt < seen.size() && seen[appliedAt].windows != windows) appliedAt++;
      ASSERT_LT(appliedAt + 1, seen.size());
      EXPECT_GT(seen[appliedAt + 1].presents, seen[appliedAt].presents) << "the text's windows were drawn";
      // The last band is drawn by the frame that begins at the first wait
      // after the reveal.
      size_t drawn = appliedAt + 1;
      if (seen[appliedAt].revealing) {
        while (drawn < seen.size() && seen[drawn].revealing) drawn++;
        drawn++;
      }
      ASSERT_LT(drawn, seen.size());
      EXPECT_LE(seen.back().presents - seen[drawn].presents, 1u) << "frames after it drew again";
      EXPECT_LE(markedByText, uint64_t(windows) + 64) << "windows marked for drawing while the text was applied";
      EXPECT_EQ(1u, Runtime_PassCounts(Rt()).recompileAll - before.recompileAll) << "the passes ran once";
      WINDOW* big = Runtime_FindInterfaceByName(Rt().rootWindow, "Big", nullptr);
      ASSERT_NE(nullptr, big);
      EXPECT_NE(nullptr, Editor_ItemOf(big->last)) << "the last window has its editor record";
      EXPECT_TRUE(Doc().history.isModified());
      EXPECT_TRUE(Rt().isConnected());
      Doc().history.markSaved();
    }
  });
}

// Paints of the windows of the page "Big", told apart by whether the
// runtime held the project (a text was being applied in parts) when they
// were painted.
struct PagePaints {
  int32_t whileHeld = 0, after = 0;
};
PagePaints g_pagePaints;

void CountPagePaints(WINDOW* page) {
  CountPaintsOf(page, [](WINDOW*) { (Rt().projectHeld > 0 ? g_pagePaints.whileHeld : g_pagePaints.after)++; });
}

// The half-applied page of a device's project is never drawn between the
// parts, even when the whole main window is drawn again then (as when it is
// uncovered or the Receiving window and what lies under it change): the
// editor goes on presenting its frames, and the page's windows are drawn
// once the text is whole.
TEST_F(DeviceTest, TheHalfAppliedPageOfADeviceTextIsNotDrawnBetweenTheParts) {
  PeerProcess peer;
  ASSERT_TRUE(peer.Start());
  RunEditor([&] {
    ConnectManually(peer);
    constexpr int32_t kWindows = 5000;
    int32_t halfFrames = 0;
    uint32_t presentsWhileHalf = 0, presentsBefore = 0;
    g_pagePaints = PagePaints{};
    auto page = [] { return Runtime_FindInterfaceByName(Rt().rootWindow, "Big", nullptr); };
    OnFrame([&] {
      const int32_t count = BigPageCount();
      CountPagePaints(count > 0 ? page() : nullptr);
      const uint32_t presents = OsWindow_GetPresentCount();
      if (count > 0 && count < kWindows && Rt().projectHeld > 0) {
        halfFrames++;
        presentsWhileHalf += presents - presentsBefore;
        // Everything the main window shows is drawn again by the next
        // frame.
        Window_Invalidate(Doc().mainWindow, 1);
      }
      presentsBefore = presents;
    });
    peer.Send("qbml <RESET/>" + TextsPage(kWindows));
    ASSERT_TRUE(FramesUntil([&] { return BigPageCount() == kWindows && !Rt().projectHeld; }, 4000));
    for (int32_t k = 0; k < 5; k++) MainFrame();
    OnFrame(nullptr);
    StopCountingPaints(page());
    EXPECT_GE(halfFrames, 2) << "frames between the parts";
    EXPECT_GE(presentsWhileHalf, 1u) << "the editor drew between the parts";
    EXPECT_EQ(0, g_pagePaints.whileHeld) << "paints of the half-applied page";
    EXPECT_GT(g_pagePaints.after, 0) << "the page was drawn once whole";
    EXPECT_TRUE(Rt().isConnected());
    Doc().history.markSaved();
  });
}

// A device's project costs the inspectors and the record items what the
// same project opened from a file costs: each record is brought up to date
// once, the shown owner's records are listed a few times, not once per
// record, whether the text is applied whole or in parts.
TEST_F(DeviceTest, ADevicesProjectCostsTheInspectorsWhatAFileDoes) {
  PeerProcess peer;
  ASSERT_TRUE(peer.Start());
  RunEditor([&] {
    ConnectManually(peer);
    for (int scale : {1, 4}) {
      SCOPED_TRACE(scale);
      std::string text = "<RESET/>" + MappedProject(50 * scale, 10 * scale);
      std::replace(text.begin(), text.end(), '\n', ' ');
      const int64_t refreshes = OrvexPlugin_recordRefreshes();
      const MappingListCounts lists = Mapping_listCounts();
      const uint64_t walks = Mapping_ownerWalks();
      const std::string last = "w" + std::to_string(10 * scale - 1);
      ASSERT_TRUE(peer.Command("qbml " + text));
      ASSERT_TRUE(FramesUntil([&] {
        WINDOW* page = Runtime_FindInterfaceByName(Rt().rootWindow, "Page0", nullptr);
        return page && page->count == 10 * scale;
      }));
      MainFrame();
      const int32_t records = RecordsUnder(Rt().rootWindow) +
                              (Rt().rootObject != Rt().rootWindow ? RecordsUnder(Rt().rootObject) : 0);
      EXPECT_GT(records, 50 * scale + 10 * scale * 5);
      EXPECT_EQ(records, OrvexPlugin_recordRefreshes() - refreshes) << "each record brought up to date once";
      EXPECT_LE(Mapping_listCounts().objectRecords - lists.objectRecords, 8u);
      EXPECT_LE(Mapping_listCounts().midiMessages - lists.midiMessages, 1u);
      EXPECT_LE(Mapping_ownerWalks() - walks, 4u);
      Doc().history.markSaved();
    }
  });
}

// Texts a frame reads are bounded by their work: a record costs one unit,
// each element a text applies RUNTIME_ELEMENT_WORK more; whatever the
// device sent at once waits in the link for the next frames, and arrives
// whole.
TEST_F(DeviceTest, DeviceTextsAreSpreadOverFramesByTheirWork) {
  PeerProcess peer;
  ASSERT_TRUE(peer.Start());
  std::string empty, pages;
  for (int k = 0; k < 20000; k++) empty += TextRecordBytes("");
  for (int k = 0; k < 400; k++) {
    pages += TextRecordBytes("<COPY><WINDOW class=\"QUIBINTERFACE\" text=\"Q" + std::to_string(k) + "\"/></COPY>");
  }
  struct Case {
    const char* name;
    std::string records;
    int32_t texts;
    int32_t workEach;  // of one text
    const char* last;  // the page the last text shows, or null
  };
  const Case cases[] = {
      {"empty texts", empty + PageRecordBytes("Mine"), 20000, 1, nullptr},
      {"texts that add a page each", pages, 400, 1 + RUNTIME_ELEMENT_WORK, "Q399"},
  };
  RunEditor([&] {
    ConnectManually(peer);
    Act("<COPY>\n<WINDOW class=\"QUIBINTERFACE\" text=\"Mine\"/>\n<WINDOW class=\"QUIBINTERFACE\" "
        "text=\"Other\"/>\n</COPY>\n");
    peer.NextText();
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      Rt().switchInterface(Runtime_FindInterfaceByName(Rt().rootWindow, "Other", nullptr));
      peer.Send("hex " + Hex(c.records));
      int32_t most = 0, frames = 0;
      auto done = [&] { return c.last ? HasChild(c.last) : CurrentPage() == "Mine"; };
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while (!done() && std::chrono::steady_clock::now() < end) {
        MainFrame();
        if (Rt().link.frameWork > 0) frames++;
        most = std::max(most, Rt().link.frameWork);
        if (Rt().link.frameWork == 0) ::poll(nullptr, 0, 1);
      }
      ASSERT_TRUE(done());
      EXPECT_LE(most, RUNTIME_FRAME_RECEIVE_WORK + c.workEach) << "work read in one frame";
      EXPECT_GE(frames, c.texts * c.workEach / (RUNTIME_FRAME_RECEIVE_WORK + c.workEach)) << "frames that read";
    }
    for (int k = 0; k < 400; k++) EXPECT_TRUE(HasChild(("Q" + std::to_string(k)).c_str())) << k;
    EXPECT_TRUE(Rt().isConnected());
  });
}

// A device text that does not apply whole, and a project the device asked
// for that could not be sent, are told once each; many failures in a row
// are one message.
TEST_F(DeviceTest, DeviceTextsThatFailSaySoOnce) {
  PeerProcess peer;
  ASSERT_TRUE(peer.Start());
  struct Case {
    const char* name;
    std::vector<std::string> texts;  // sent in one write
    const char* title;
    std::vector<const char*> says;
  };
  const Case cases[] = {
      {"a text that is no XML", {"<COPY><WINDOW class=\"QUIBINTERFACE\" text=\"A\" text=\"B\"/></COPY>"}, "Device",
       {"A project text from the device was not applied whole: ", "Duplicate ATTRIBUTE"}},
      // The second text reads the project as this editor's version again.
      {"a newer project", {"<PROJECT version=\"9999\"/>", "<PROJECT version=\"5800\"/>"}, "Device",
       {"Project schema version 9999 is newer than supported version 5800"}},
      {"a newer module", {"<MODULE version=\"9999\"/><WINDOW class=\"QUIBINTERFACE\" text=\"New\"/>"}, "Device",
       {"Module schema version 9999 is newer than supported version 5800"}},
      {"five texts that are no XML", std::vector<std::string>(5, "<X a=\"1\" a=\"2\"/>"), "Device",
       {"5 project texts from the device were not applied whole; the first: ", "Duplicate ATTRIBUTE"}},
  };
  RunEditor([&] {
    ConnectManually(peer);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      BoxesSeen().clear();
      QueueBox(MB_OK);
      std::string records;
      for (const std::string& t : c.texts) records += TextRecordBytes(t);
      ASSERT_TRUE(peer.Command("hex " + Hex(records)));
      ASSERT_TRUE(FramesUntil([] { return !BoxesSeen().empty(); }, 400));
      for (int k = 0; k < 10; k++) MainFrame();
      ASSERT_EQ(1u, BoxesSeen().size());
      EXPECT_EQ(c.title, BoxesSeen()[0].title);
      for (const char* part : c.says) EXPECT_NE(std::string::npos, BoxesSeen()[0].text.find(part)) << BoxesSeen()[0].text;
    }
    EXPECT_TRUE(HasChild("New")) << "a text applies as far as it reads";
    // The device asks for the project while its image cannot be encoded:
    // nothing is sent, and the editor says why.
    const std::string path = (dir_ / "pic.png").string();
    const std::vector<uint8_t> png = tooltest::MakePng(21, 13, 5);
    ASSERT_TRUE(tooltest::WriteFile(path, png));
    const char* paths[] = {path.c_str()};
    ASSERT_EQ(1, OrvexPlugin_importResources(paths, 1));
    peer.NextText();
    BoxesSeen().clear();
    QueueBox(MB_OK);
    const int32_t encoded = int32_t(Base64_EncodedSize(png.size()));
    {
      alloctest::AllocRefusal refuse(encoded, encoded, MEM_TAG_NONE);
      ASSERT_TRUE(peer.Command("qbml <DOWNLOAD/>"));
      ASSERT_TRUE(FramesUntil([] { return !BoxesSeen().empty(); }, 400));
      EXPECT_GT(refuse.refused(), 0);
    }
    // The reply could not be built: that is said, and the request makes no
    // record that could be short.
    for (int k = 0; k < 10; k++) MainFrame();
    ASSERT_EQ(1u, BoxesSeen().size());
    EXPECT_EQ("Upload", BoxesSeen()[0].title);
    EXPECT_NE(std::string::npos, BoxesSeen()[0].text.find("The project could not be sent to the device: "))
        << BoxesSeen()[0].text;
    EXPECT_NE(std::string::npos, BoxesSeen()[0].text.find("'pic' could not be written")) << BoxesSeen()[0].text;
    EXPECT_TRUE(Rt().isConnected());
  });
}

// A project text the runtime cannot take whole (its ",b" length runs past
// its packet, or there is no memory for it) is refused and the editor says
// so once; the project stays as it was and the link stays up.
TEST_F(DeviceTest, ADeviceTextThatCannotBeTakenWholeIsRefusedAndToldOf) {
  PeerProcess peer;
  ASSERT_TRUE(peer.Start());
  // A whole project that would replace the editor's (its length, blanks
  // included, is one no other block of these frames has).
  const std::string project = "<RESET/><WINDOW class=\"QUIBINTERFACE\" text=\"Remote\"/>" + std::string(4093, ' ');
  const int32_t length = int32_t(project.size());
  struct Case {
    const char* name;
    std::string record;
    int32_t refuseSize;  // an allocation of this size fails (0: none)
    std::string says;
  };
  const Case cases[] = {
      {"a length past the packet",
       RecordBytes(PaddedBytes("/qbml") + PaddedBytes(",b") + WordBytes(uint32_t(length) + 100) + PaddedBytes(project)),
       0,
       "The device sent a project text of " + std::to_string(length + 100) + " bytes in a packet of " +
           std::to_string(16 + (length + 4) / 4 * 4) + " bytes; the text was not applied."},
      {"no memory for the text",
       RecordBytes(PaddedBytes("/qbml") + PaddedBytes(",b") + WordBytes(uint32_t(length)) + PaddedBytes(project)),
       length + 1,
       "There was not enough memory for a project text of " + std::to_string(length) +
           " bytes from the device; the text was not applied."},
  };
  RunEditor([&] {
    ConnectManually(peer);
    Act("<COPY>\n<WINDOW class=\"QUIBINTERFACE\" text=\"Mine\"/>\n</COPY>\n");
    peer.NextText();
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      BoxesSeen().clear();
      QueueBox(MB_OK);
      int32_t refused = 0;
      {
        alloctest::AllocRefusal refuse(c.refuseSize ? c.refuseSize : -1, c.refuseSize ? c.refuseSize : -1);
        ASSERT_TRUE(peer.Command("hex " + Hex(c.record)));
        ASSERT_TRUE(FramesUntil([] { return !BoxesSeen().empty(); }, 400));
        refused = refuse.refused();
      }
      if (c.refuseSize) {
        EXPECT_GT(refused, 0) << "the allocation was refused";
      }
      for (int k = 0; k < 5; k++) MainFrame();
      ASSERT_EQ(1u, BoxesSeen().size());
      EXPECT_EQ("Device", BoxesSeen()[0].title);
      EXPECT_EQ(c.says, BoxesSeen()[0].text);
      EXPECT_TRUE(HasChild("Mine")) << "the project stays";
      EXPECT_FALSE(HasChild("Remote"));
      EXPECT_TRUE(Rt().isConnected());
    }
    // The next text is applied.
    ASSERT_TRUE(peer.Command("hex " + Hex(TextRecordBytes(project))));
    ASSERT_TRUE(FramesUntil([] { return HasChild("Remote"); }, 400));
  });
}

// A page "Big" of `count` widgets of size x size, their classes taken in
// turn from `classes`, in one line.
std::string WidgetsPage(int32_t count, const std::vector<std::string>& classes, int32_t size) {
  std::string text = "<WINDOW class=\"QUIBINTERFACE\" text=\"Big\">";
  for (int32_t k = 0; k < count; k++) {
    text += "<WINDOW class=\"" + classes[size_t(k) % classes.size()] + "\" text=\"w" + std::to_string(k) +
            "\" x=\"" + std::to_string(k % 100 * 3) + "\" y=\"" + std::to_string(k / 100 % 80 * 3) +
            "\" width=\"" + std::to_string(size) + "\" height=\"" + std::to_string(size) + "\" state=\"1\"/>";
  }
  return text + "</WINDOW>";
}

std::string EditorProjectText() {
  dstring text(4096);
  if (!Editor_buildProjectText(&text)) return "(no project text)";
  return text.c_str();
}

// A whole project from the device whose windows do not all fit the memory
// budget is refused whole, whether it goes in parts or at once: the device
// refusal names how many windows could be made of how many and the budget,
// and the editor's project, history and title stay as they were.
TEST_F(DeviceTest, ADevicesProjectWhoseWindowsDoNotFitIsRefusedWholeAndToldOf) {
  PeerProcess peer;
  ASSERT_TRUE(peer.Start());
  struct Case {
    const char* name;
    std::string page;
    int32_t windows;   // the page among them
    int32_t partTags;  // the parts' bound (-1: the program's own)
  };
  // Canvases reach the budget after a few hundred windows, so the refusal
  // comes soon; the first case goes through the parts path (a small bound
  // sends it there), the second is applied at once.
  const std::string canvases = WidgetsPage(2000, {"Canvas"}, 64);
  const Case cases[] = {
      {"2 000 canvases of 64 x 64 (in parts)", canvases, 2001, 256},
      {"2 000 canvases of 64 x 64 (at once)", canvases, 2001, -1},
  };
  RunEditor([&] {
    ConnectManually(peer);
    Act("<COPY>\n<WINDOW class=\"QUIBINTERFACE\" text=\"Mine\"/>\n</COPY>\n");
    peer.NextText();
    Doc().history.markSaved();
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      const std::string before = EditorProjectText();
      ASSERT_NE(std::string::npos, before.find("text=\"Mine\""));
      BoxesSeen().clear();
      QueueBox(MB_OK);
      OrvexPlugin_setDeviceTextPartTags(c.partTags);
      peer.Send("qbml <RESET/>" + c.page);
      ASSERT_TRUE(FramesUntil([] { return !BoxesSeen().empty(); }, 4000));
      for (int k = 0; k < 5; k++) MainFrame();
      OrvexPlugin_setDeviceTextPartTags(-1);
      ASSERT_EQ(1u, BoxesSeen().size());
      EXPECT_EQ("Device", BoxesSeen()[0].title);
      const std::string& says = BoxesSeen()[0].text;
      std::printf("Device text of %s: %s\n", c.name, says.c_str());
      const std::string head = "A project text from the device was not applied whole: Out of memory: ";
      const std::string tail = " of " + std::to_string(c.windows) +
                               " windows could be made within the 128 MiB memory budget; the editor's project was kept";
      ASSERT_EQ(0u, says.find(head)) << says;
      ASSERT_GT(says.size(), head.size() + tail.size()) << says;
      EXPECT_EQ(tail, says.substr(says.size() - tail.size())) << says;
      EXPECT_LT(std::stol(says.substr(head.size())), long(c.windows)) << says;
      EXPECT_EQ(before, EditorProjectText()) << "the editor's project stays";
      EXPECT_FALSE(HasChild("Big"));
      EXPECT_EQ(1, Doc().history.undoList.count) << "the history stays";
      EXPECT_FALSE(Doc().history.isModified());
      EXPECT_FALSE(Doc().projectReplaced);
      EXPECT_TRUE(Rt().isConnected());
    }
    // The history still takes back the page it added.
    ASSERT_EQ(1, Editor_undo());
    EXPECT_FALSE(HasChild("Mine"));
  });
}

// A device that closes or resets the link: the editor says that the device
// closed it, once, as it does for a link it closed itself.
TEST_F(DeviceTest, ADeviceThatClosesTheLinkIsToldOf) {
  PeerProcess peer;
  ASSERT_TRUE(peer.Start());
  RunEditor([&] {
    for (const char* how : {"drop", "reset"}) {
      SCOPED_TRACE(how);
      BoxesSeen().clear();
      ConnectManually(peer);
      QueueBox(MB_OK);
      ASSERT_TRUE(peer.Command(how));
      ASSERT_TRUE(FramesUntil([] { return !Rt().isConnected(); }, 400));
      for (int k = 0; k < 5; k++) MainFrame();
      EXPECT_EQ(0, OrvexPlugin_State().shownConnection) << "the toolbar follows";
      ASSERT_EQ(1u, BoxesSeen().size());
      EXPECT_EQ("Connection Lost", BoxesSeen()[0].title);
      EXPECT_EQ("The device closed the connection.", BoxesSeen()[0].text);
      EXPECT_EQ("closed", peer.NextEvent());
    }
  });
}

}  // namespace
