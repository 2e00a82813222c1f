// The notification icon as a StatusNotifierItem, against a session bus the
// test starts and a StatusNotifierWatcher the test plays: the item
// registers and describes itself (id, title, status, icon pixels, menu),
// its dbusmenu lists the entries and a click on one reaches the choice, a
// new menu is announced, a new watcher gets the item again, hiding takes
// it off the bus, and with no watcher (and no XEmbed tray) showing fails
// softly.
#include <gtest/gtest.h>

#include <errno.h>

#include <memory>

#include <map>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/strings.h"
#include "platform/host/tray.h"
#include "platform/host/tray_testing.h"
#include "platform/session_bus.h"

using namespace bustest;

namespace {

constexpr uint32_t kOpen = 0x6F70656E;  // 'open'
constexpr uint32_t kExit = 0x65786974;  // 'exit'

// What a reply holds, read into plain values.
struct Pixmap {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> bytes;
};
struct Value {
  std::string text;  // strings and object paths
  bool flag = false;
  int64_t number = 0;
  std::vector<Pixmap> pixmaps;
};

Value ReadValue(DBusMessageIter* variant) {
  Value out;
  DBusMessageIter v;
  dbus_message_iter_recurse(variant, &v);
  switch (dbus_message_iter_get_arg_type(&v)) {
    case DBUS_TYPE_STRING:
    case DBUS_TYPE_OBJECT_PATH: {
      const char* s = nullptr;
      dbus_message_iter_get_basic(&v, &s);
      out.text = s ? s : "";
      break;
    }
    case DBUS_TYPE_BOOLEAN: {
      dbus_bool_t b = FALSE;
      dbus_message_iter_get_basic(&v, &b);
      out.flag = b;
      break;
    }
    case DBUS_TYPE_INT32: {
      int32_t i = 0;
      dbus_message_iter_get_basic(&v, &i);
      out.number = i;
      break;
    }
    case DBUS_TYPE_ARRAY: {  // a(iiay)
      DBusMessageIter a;
      dbus_message_iter_recurse(&v, &a);
      while (dbus_message_iter_get_arg_type(&a) == DBUS_TYPE_STRUCT) {
        DBusMessageIter s, bytes;
        dbus_message_iter_recurse(&a, &s);
        Pixmap p;
        dbus_message_iter_get_basic(&s, &p.width);
        dbus_message_iter_next(&s);
        dbus_message_iter_get_basic(&s, &p.height);
        dbus_message_iter_next(&s);
        dbus_message_iter_recurse(&s, &bytes);
        const uint8_t* data = nullptr;
        int n = 0;
        dbus_message_iter_get_fixed_array(&bytes, &data, &n);
        p.bytes.assign(data, data + n);
        out.pixmaps.push_back(p);
        dbus_message_iter_next(&a);
      }
      break;
    }
    default:
      break;
  }
  return out;
}

// An a{sv} reply (GetAll) by name.
std::map<std::string, Value> ReadDictionary(DBusMessage* reply) {
  std::map<std::string, Value> out;
  DBusMessageIter it, dict;
  if (!reply || !dbus_message_iter_init(reply, &it) || dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_ARRAY) {
    return out;
  }
  dbus_message_iter_recurse(&it, &dict);
  while (dbus_message_iter_get_arg_type(&dict) == DBUS_TYPE_DICT_ENTRY) {
    DBusMessageIter entry;
    dbus_message_iter_recurse(&dict, &entry);
    const char* key = nullptr;
    dbus_message_iter_get_basic(&entry, &key);
    dbus_message_iter_next(&entry);
    out[key] = ReadValue(&entry);
    dbus_message_iter_next(&dict);
  }
  return out;
}

// The labels of a GetLayout reply's children, as "id:label".
std::vector<std::string> ReadMenu(DBusMessage* reply, uint32_t* revision) {
  std::vector<std::string> out;
  DBusMessageIter it, root, children;
  if (!reply || dbus_message_get_type(reply) != DBUS_MESSAGE_TYPE_METHOD_RETURN) return out;
  dbus_message_iter_init(reply, &it);
  dbus_message_iter_get_basic(&it, revision);
  dbus_message_iter_next(&it);
  dbus_message_iter_recurse(&it, &root);
  dbus_message_iter_next(&root);  // the root's id
  dbus_message_iter_next(&root);  // its properties
  dbus_message_iter_recurse(&root, &children);
  while (dbus_message_iter_get_arg_type(&children) == DBUS_TYPE_VARIANT) {
    DBusMessageIter v, entry, props;
    dbus_message_iter_recurse(&children, &v);
    dbus_message_iter_recurse(&v, &entry);
    int32_t id = 0;
    dbus_message_iter_get_basic(&entry, &id);
    dbus_message_iter_next(&entry);
    dbus_message_iter_recurse(&entry, &props);
    std::string label;
    while (dbus_message_iter_get_arg_type(&props) == DBUS_TYPE_DICT_ENTRY) {
      DBusMessageIter e;
      dbus_message_iter_recurse(&props, &e);
      const char* key = nullptr;
      dbus_message_iter_get_basic(&e, &key);
      dbus_message_iter_next(&e);
      if (std::string(key) == "label") label = ReadValue(&e).text;
      dbus_message_iter_next(&props);
    }
    out.push_back(std::to_string(id) + ":" + label);
    dbus_message_iter_next(&children);
  }
  return out;
}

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
    EXPECT_EQ(1, Tray_Show(&icon, items.data(), int32_t(items.size()), OnChoose, this)) << Error_Get()->c_str();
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
    return Call(watcher, service, "/MenuBar", "com.canonical.dbusmenu", "GetLayout", [](DBusMessage* m) {
      int32_t parent = 0, depth = -1;
      DBusMessageIter it, names;
      dbus_message_iter_init_append(m, &it);
      dbus_message_iter_append_basic(&it, DBUS_TYPE_INT32, &parent);
      dbus_message_iter_append_basic(&it, DBUS_TYPE_INT32, &depth);
      dbus_message_iter_open_container(&it, DBUS_TYPE_ARRAY, "s", &names);
      dbus_message_iter_close_container(&it, &names);
    });
  }

  // A dbusmenu event on entry id; the reply.
  DBusMessage* Event(Watcher& watcher, const std::string& service, int32_t id, const char* event) {
    return Call(watcher, service, "/MenuBar", "com.canonical.dbusmenu", "Event", [&](DBusMessage* m) {
      DBusMessageIter it, v;
      dbus_message_iter_init_append(m, &it);
      dbus_message_iter_append_basic(&it, DBUS_TYPE_INT32, &id);
      dbus_message_iter_append_basic(&it, DBUS_TYPE_STRING, &event);
      dbus_message_iter_open_container(&it, DBUS_TYPE_VARIANT, "i", &v);
      int32_t zero = 0;
      dbus_message_iter_append_basic(&v, DBUS_TYPE_INT32, &zero);
      dbus_message_iter_close_container(&it, &v);
      uint32_t time = 0;
      dbus_message_iter_append_basic(&it, DBUS_TYPE_UINT32, &time);
    });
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

  DBusMessage* all = Call(watcher, service, "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "GetAll",
                          [](DBusMessage* m) {
                            const char* interface = "org.kde.StatusNotifierItem";
                            dbus_message_append_args(m, DBUS_TYPE_STRING, &interface, DBUS_TYPE_INVALID);
                          });
  ASSERT_NE(nullptr, all);
  std::map<std::string, Value> p = ReadDictionary(all);
  EXPECT_EQ(program_invocation_short_name, p["Id"].text);
  EXPECT_EQ("Orvex D\xc3\xa6mon", p["Title"].text);
  EXPECT_EQ("Active", p["Status"].text);
  EXPECT_EQ("ApplicationStatus", p["Category"].text);
  EXPECT_TRUE(p["ItemIsMenu"].flag);
  EXPECT_EQ("/MenuBar", p["Menu"].text);
  ASSERT_EQ(1u, p["IconPixmap"].pixmaps.size());
  const Pixmap& icon = p["IconPixmap"].pixmaps[0];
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
  EXPECT_STREQ("No notification area", Error_Get()->c_str());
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
