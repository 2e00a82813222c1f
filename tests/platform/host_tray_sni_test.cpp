// The notification icon as a StatusNotifierItem, against a session bus the
// test starts and a StatusNotifierWatcher the test plays: the item
// registers and describes itself (id, title, status, icon pixels, menu),
// its dbusmenu lists the entries and a click on one reaches the choice, a
// new menu is announced, a new watcher gets the item again, hiding takes
// it off the bus, and with no watcher (and no XEmbed tray) showing fails
// softly.
#include <gtest/gtest.h>

#include <errno.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/error_text.h"
#include "platform/error.h"
#include "platform/host/tray.h"
#include "platform/host/tray_testing.h"
#include "platform/strings.h"
#include "platform/session_bus.h"

using namespace bustest;

namespace {

constexpr uint32_t kOpen = 0x6F70656E;  // 'open'
constexpr uint32_t kExit = 0x65786974;  // 'exit'

class TraySniTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { bus_ = StartPrivateSessionBus(); }

  void SetUp() override {
    if (bus_.empty()) GTEST_SKIP() << "no dbus-daemon to start a session bus with";
    setenv("DBUS_SESSION_BUS_ADDRESS", bus_.c_str(), 1);
    setenv("DISPLAY", "", 1);  // no XEmbed tray to fall back on
    Tray_SetBackend(nullptr);
    chosen_.clear();
  }
  void TearDown() override { Tray_Hide(); }

  static void OnChoose(void* user, uint32_t command) { static_cast<TraySniTest*>(user)->chosen_.push_back(command); }

  // Shows the daemon's icon and waits for its registration with watcher.
  std::string ShowAndRegister(Watcher& watcher, const std::vector<TrayItem>& items) {
    static const uint32_t pixels[4] = {0xFFFF0000u, 0x8000FF00u, 0xFF0000FFu, 0x00000000u};
    TrayIcon icon{pixels, 2, 2};
    icon.title = "Orvex D\xe6mon";
    EXPECT_EQ(1, Tray_Show(&icon, items.data(), int32_t(items.size()), OnChoose, this)) << LastErrorText();
    EXPECT_STREQ("sni", Tray_ShownBy());
    EXPECT_TRUE(PumpUntil([&] { return !watcher.registered.empty(); }, [&] {
      Tray_Pump();
      watcher.pump();
    })) << "the item never registered";
    return watcher.registered.empty() ? std::string() : watcher.registered.back();
  }

  DBusMessage* Call(Watcher& watcher, const std::string& service, const char* path, const char* interface,
                    const char* member, const std::function<void(DBusMessage*)>& args = nullptr) {
    DBusMessage* m = dbus_message_new_method_call(service.c_str(), path, interface, member);
    if (args) args(m);
    return watcher.call(m, [] { Tray_Pump(); });
  }

  DBusMessage* GetLayout(Watcher& watcher, const std::string& service) {
    return watcher.call(NewGetLayout(service), [] { Tray_Pump(); });
  }

  // A dbusmenu event on entry id; the reply.
  DBusMessage* Event(Watcher& watcher, const std::string& service, int32_t id, const char* event) {
    return watcher.call(NewMenuEvent(service, id, event), [] { Tray_Pump(); });
  }

  static std::string bus_;
  std::vector<uint32_t> chosen_;
};

std::string TraySniTest::bus_;

const std::vector<TrayItem> kDaemonMenu = {{"Setup Orvex Daemon", kOpen}, {"Quit", kExit}};

TEST_F(TraySniTest, TheItemRegistersWithTheWatcherAndDescribesItself) {
  Watcher watcher;
  ASSERT_TRUE(watcher.start());
  const std::string service = ShowAndRegister(watcher, kDaemonMenu);
  EXPECT_EQ(0u, service.rfind("org.kde.StatusNotifierItem-", 0)) << service;

  DBusMessage* all = watcher.call(NewGetAllItemProperties(service), [] { Tray_Pump(); });
  ASSERT_NE(nullptr, all);
  std::map<std::string, Value> p = ReadDictionary(all);
  EXPECT_EQ(program_invocation_short_name, p["Id"].text);
  EXPECT_EQ("Orvex D\xc3\xa6mon", p["Title"].text);
  EXPECT_EQ("Active", p["Status"].text);
  EXPECT_EQ("ApplicationStatus", p["Category"].text);
  EXPECT_TRUE(p["ItemIsMenu"].flag);
  EXPECT_EQ("/MenuBar", p["Menu"].text);
  ASSERT_EQ(1u, p["IconPixmap"].pixmaps.size());
  const bustest::Pixmap& icon = p["IconPixmap"].pixmaps[0];
  EXPECT_EQ(2, icon.width);
  EXPECT_EQ(2, icon.height);
  // ARGB, each pixel's bytes most significant first.
  EXPECT_EQ((std::vector<uint8_t>{0xFF, 0xFF, 0, 0, 0x80, 0, 0xFF, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0, 0}), icon.bytes);

  // One property alone, and one that is not there.
  DBusMessage* title = Call(watcher, service, "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get",
                            [](DBusMessage* m) {
                              const char* interface = "org.kde.StatusNotifierItem";
                              const char* name = "Status";
                              dbus_message_append_args(m, DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING, &name,
                                                       DBUS_TYPE_INVALID);
                            });
  ASSERT_NE(nullptr, title);
  DBusMessageIter it;
  ASSERT_TRUE(dbus_message_iter_init(title, &it));
  EXPECT_EQ("Active", ReadValue(&it).text);
  DBusMessage* missing = Call(watcher, service, "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get",
                              [](DBusMessage* m) {
                                const char* interface = "org.kde.StatusNotifierItem";
                                const char* name = "NoSuchThing";
                                dbus_message_append_args(m, DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING, &name,
                                                         DBUS_TYPE_INVALID);
                              });
  ASSERT_NE(nullptr, missing);
  EXPECT_EQ(DBUS_MESSAGE_TYPE_ERROR, dbus_message_get_type(missing));
  EXPECT_TRUE(chosen_.empty());
}

TEST_F(TraySniTest, MenuEntriesReachTheChoiceAndANewMenuIsAnnounced) {
  Watcher watcher;
  ASSERT_TRUE(watcher.start());
  std::vector<TrayItem> items = kDaemonMenu;
  items.push_back({"Save_As \xe9", 7});
  const std::string service = ShowAndRegister(watcher, items);
  uint32_t revision = 0;
  EXPECT_EQ((std::vector<std::string>{"1:Setup Orvex Daemon", "2:Quit", "3:Save__As \xc3\xa9"}),
            ReadMenu(GetLayout(watcher, service), &revision));

  struct Case {
    int32_t id;
    const char* event;
    bool error;
    std::vector<uint32_t> chosen;  // after the event
  } cases[] = {
      {2, "clicked", false, {kExit}},
      {1, "hovered", false, {kExit}},  // only a click chooses
      {1, "clicked", false, {kExit, kOpen}},
      {9, "clicked", true, {kExit, kOpen}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.id) + " " + c.event);
    DBusMessage* reply = Event(watcher, service, c.id, c.event);
    ASSERT_NE(nullptr, reply);
    EXPECT_EQ(c.error, dbus_message_get_type(reply) == DBUS_MESSAGE_TYPE_ERROR);
    Tray_Pump();
    EXPECT_EQ(c.chosen, chosen_);
  }

  // A new menu for the item shown: announced, then listed.
  const std::vector<TrayItem> other = {{"Only", 5}};
  ASSERT_EQ(1, Tray_Show(nullptr, other.data(), 1, OnChoose, this));
  EXPECT_TRUE(PumpUntil([&] { return !watcher.signals.empty(); }, [&] { watcher.pump(); }));
  EXPECT_EQ(std::vector<std::string>{"LayoutUpdated " + std::to_string(revision + 1) + " 0"}, watcher.signals);
  EXPECT_EQ(std::vector<std::string>{"1:Only"}, ReadMenu(GetLayout(watcher, service), &revision));
  DBusMessage* reply = Event(watcher, service, 1, "clicked");
  ASSERT_NE(nullptr, reply);
  Tray_Pump();
  EXPECT_EQ(5u, chosen_.back());

  // A panel that activates the item gets the first entry.
  reply = Call(watcher, service, "/StatusNotifierItem", "org.kde.StatusNotifierItem", "Activate", [](DBusMessage* m) {
    int32_t x = 10, y = 10;
    dbus_message_append_args(m, DBUS_TYPE_INT32, &x, DBUS_TYPE_INT32, &y, DBUS_TYPE_INVALID);
  });
  ASSERT_NE(nullptr, reply);
  Tray_Pump();
  EXPECT_EQ((std::vector<uint32_t>{kExit, kOpen, 5, 5}), chosen_);
}

TEST_F(TraySniTest, ANewWatcherGetsTheItemAgainAndHidingTakesItOffTheBus) {
  auto first = std::make_unique<Watcher>();
  ASSERT_TRUE(first->start());
  const std::string service = ShowAndRegister(*first, kDaemonMenu);
  ASSERT_FALSE(service.empty());
  first.reset();  // the panel ends

  Watcher second;
  ASSERT_TRUE(second.start());
  EXPECT_TRUE(PumpUntil([&] { return !second.registered.empty(); }, [&] {
    Tray_Pump();
    second.pump();
  }));
  EXPECT_EQ(std::vector<std::string>{service}, second.registered);

  Tray_Hide();
  EXPECT_EQ(nullptr, Tray_ShownBy());
  EXPECT_TRUE(PumpUntil([&] { return !dbus_bus_name_has_owner(second.bus(), service.c_str(), nullptr); },
                        [&] { second.pump(); }));
}

TEST_F(TraySniTest, WithoutAWatcherOrATrayShowingFailsSoftly) {
  const uint32_t pixels[1] = {0xFFFFFFFFu};
  TrayIcon icon{pixels, 1, 1};
  EXPECT_EQ(0, Tray_Show(&icon, kDaemonMenu.data(), 2, OnChoose, this));
  EXPECT_STREQ("No notification area", LastErrorText());
  EXPECT_EQ(nullptr, Tray_ShownBy());
  Tray_Pump();
  Tray_Hide();
  // A watcher that comes later is not offered an icon nobody showed.
  Watcher watcher;
  ASSERT_TRUE(watcher.start());
  PumpUntil([] { return false; }, [&] {
    Tray_Pump();
    watcher.pump();
  }, 0.2);
  EXPECT_TRUE(watcher.registered.empty());
}

}  // namespace
