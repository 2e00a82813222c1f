// The daemon's notification icon on a desktop whose panel speaks
// StatusNotifierItem: a session bus the test starts, the panel's watcher
// played by the test. The item shows the daemon's name and its two entries,
// and clicking them reaches the daemon: "Setup Orvex Daemon" opens the
// setup window, "Quit" ends the daemon.
#include "daemon/net/daemon_harness.h"
#include "platform/host/tray_testing.h"
#include "platform/session_bus.h"

namespace {

using namespace daemontest;
using namespace bustest;

TEST_F(DaemonRunTest, TrayMenuOnTheSessionBusOpensTheSetupWindowAndQuits) {
  if (StartPrivateSessionBus().empty()) GTEST_SKIP() << "no dbus-daemon to start a session bus with";
  setenv("DISPLAY", "", 1);  // the panel on the bus is the only notification area
  Watcher watcher;
  ASSERT_TRUE(watcher.start());
  Tray_SetBackend(nullptr);  // the desktop's own icon, not the fixture's fake

  std::string service, shownBy;
  size_t propertiesCall = SIZE_MAX, layoutCall = SIZE_MAX;
  std::map<std::string, Value> properties;
  std::vector<std::string> menu;
  bool windowBefore = false, windowAfterSetup = false, quitSent = false;
  int32_t stepsAfterQuit = 0;
  DaemonRun run;
  run.step = [&] {
    watcher.pump();
    if (quitSent) return ++stepsAfterQuit < 2000;  // the daemon should end by itself
    if (service.empty()) {
      if (watcher.registered.empty()) return true;
      service = watcher.registered.back();
      shownBy = Tray_ShownBy() ? Tray_ShownBy() : "";
      windowBefore = DaemonWindow_Get() != nullptr;
      propertiesCall = watcher.send(NewGetAllItemProperties(service));
      layoutCall = watcher.send(NewGetLayout(service));
      return true;
    }
    if (menu.empty()) {
      if (!watcher.reply(propertiesCall) || !watcher.reply(layoutCall)) return true;
      properties = ReadDictionary(watcher.reply(propertiesCall));
      uint32_t revision = 0;
      menu = ReadMenu(watcher.reply(layoutCall), &revision);
      if (menu.size() != 2) return false;
      watcher.send(NewMenuEvent(service, 1, "clicked"));  // Setup Orvex Daemon
      return true;
    }
    if (!windowAfterSetup) {
      windowAfterSetup = DaemonWindow_Get() != nullptr;
      if (windowAfterSetup) {
        watcher.send(NewMenuEvent(service, 2, "clicked"));  // Quit
        quitSent = true;
      }
    }
    return true;
  };
  EXPECT_EQ(0, run.go());
  EXPECT_EQ("sni", shownBy);
  EXPECT_EQ((std::vector<std::string>{"1:Setup Orvex Daemon", "2:Quit"}), menu);
  EXPECT_EQ("Orvex Daemon", properties["Title"].text);
  EXPECT_EQ("Active", properties["Status"].text);
  EXPECT_EQ("/MenuBar", properties["Menu"].text);
  ASSERT_EQ(1u, properties["IconPixmap"].pixmaps.size());
  const bustest::Pixmap& icon = properties["IconPixmap"].pixmaps[0];
  EXPECT_GT(icon.width, 0);
  EXPECT_EQ(size_t(icon.width) * size_t(icon.height) * 4, icon.bytes.size());
  EXPECT_FALSE(windowBefore) << "with a notification area the daemon starts without its window";
  EXPECT_TRUE(windowAfterSetup) << "\"Setup Orvex Daemon\" did not open the setup window";
  EXPECT_TRUE(quitSent);
  EXPECT_LT(stepsAfterQuit, 2000) << "\"Quit\" did not end the daemon";
  EXPECT_EQ(0, Daemon_RunningWorkers());
  // The daemon took its icon away as it ended.
  EXPECT_TRUE(PumpUntil([&] { return !dbus_bus_name_has_owner(watcher.bus(), service.c_str(), nullptr); },
                        [&] { watcher.pump(); }));
}

}  // namespace
