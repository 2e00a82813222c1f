// The device connection against a device played by its own process: the
// connection dialog lists what discovery found, a double click connects and
// uploads the project, Download asks for the device's project only, and
// what a user meets when the device refuses, never answers, dies in the
// middle of an upload or is restarted. The texts a device sends are in
// device_loads_test.cpp.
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
#include "darurivoze/plugin/device_helper.h"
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
using namespace devicetest;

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

}  // namespace
