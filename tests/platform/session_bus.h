// Test support for the notification item on D-Bus: a session bus of the
// test's own (dbus-daemon on a socket in a fresh folder, ending with the
// test program) and a StatusNotifierWatcher played by the test on a
// connection of its own, which records the items that register and the
// menu signals they send, and calls them without blocking the thread the
// item is pumped on.
#pragma once

#include <dbus/dbus.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace bustest {

// Starts a session bus and points DBUS_SESSION_BUS_ADDRESS at it for the
// rest of the process; its address, or "" when dbus-daemon cannot be run.
inline std::string StartPrivateSessionBus() {
  static bool tried = false;
  static std::string address;
  if (tried) return address;
  tried = true;
  char folder[] = "/tmp/orvex-bus-XXXXXX";
  if (!mkdtemp(folder)) return address;
  const std::string socket = std::string(folder) + "/bus";
  const std::string listen = "--address=unix:path=" + socket;
  pid_t pid = fork();
  if (pid < 0) return address;
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);  // never outlives the test program
    int quiet = open("/dev/null", O_WRONLY);
    if (quiet >= 0) {
      dup2(quiet, 1);
      dup2(quiet, 2);
    }
    execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--nopidfile", listen.c_str(),
           static_cast<char*>(nullptr));
    _exit(127);
  }
  // Ready once a client gets through.
  const std::string candidate = "unix:path=" + socket;
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < end) {
    struct stat st;
    if (stat(socket.c_str(), &st) == 0) {
      DBusConnection* probe = dbus_connection_open_private(candidate.c_str(), nullptr);
      if (probe) {
        bool ok = dbus_bus_register(probe, nullptr);
        dbus_connection_close(probe);
        dbus_connection_unref(probe);
        if (ok) {
          address = candidate;
          setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
          return address;
        }
      }
    }
    if (waitpid(pid, nullptr, WNOHANG) == pid) break;  // it ended
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  return address;
}

// Runs pump until done() holds or about seconds pass.
inline bool PumpUntil(const std::function<bool()>& done, const std::function<void()>& pump, double seconds = 5.0) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(int(seconds * 1000));
  for (;;) {
    pump();
    if (done()) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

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

inline Value ReadValue(DBusMessageIter* variant) {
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
inline std::map<std::string, Value> ReadDictionary(DBusMessage* reply) {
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
inline std::vector<std::string> ReadMenu(DBusMessage* reply, uint32_t* revision) {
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

// A dbusmenu GetLayout of the whole menu of service.
inline DBusMessage* NewGetLayout(const std::string& service) {
  DBusMessage* m = dbus_message_new_method_call(service.c_str(), "/MenuBar", "com.canonical.dbusmenu", "GetLayout");
  int32_t parent = 0, depth = -1;
  DBusMessageIter it, names;
  dbus_message_iter_init_append(m, &it);
  dbus_message_iter_append_basic(&it, DBUS_TYPE_INT32, &parent);
  dbus_message_iter_append_basic(&it, DBUS_TYPE_INT32, &depth);
  dbus_message_iter_open_container(&it, DBUS_TYPE_ARRAY, "s", &names);
  dbus_message_iter_close_container(&it, &names);
  return m;
}

// A dbusmenu event ("clicked", ...) on entry id of service's menu.
inline DBusMessage* NewMenuEvent(const std::string& service, int32_t id, const char* event) {
  DBusMessage* m = dbus_message_new_method_call(service.c_str(), "/MenuBar", "com.canonical.dbusmenu", "Event");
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
  return m;
}

// Properties.GetAll of the item interface of service.
inline DBusMessage* NewGetAllItemProperties(const std::string& service) {
  DBusMessage* m =
      dbus_message_new_method_call(service.c_str(), "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "GetAll");
  const char* interface = "org.kde.StatusNotifierItem";
  dbus_message_append_args(m, DBUS_TYPE_STRING, &interface, DBUS_TYPE_INVALID);
  return m;
}

class Watcher {
 public:
  ~Watcher() { stop(); }
  Watcher() = default;
  Watcher(const Watcher&) = delete;
  Watcher& operator=(const Watcher&) = delete;

  // Connects and takes the watcher's name; false when either fails.
  bool start() {
    const char* address = getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!address) return false;
    bus_ = dbus_connection_open_private(address, nullptr);
    if (!bus_) return false;
    dbus_connection_set_exit_on_disconnect(bus_, FALSE);
    if (!dbus_bus_register(bus_, nullptr)) return false;
    int taken = dbus_bus_request_name(bus_, "org.kde.StatusNotifierWatcher", DBUS_NAME_FLAG_DO_NOT_QUEUE, nullptr);
    dbus_bus_add_match(bus_, "type='signal',interface='com.canonical.dbusmenu'", nullptr);
    dbus_connection_add_filter(bus_, Filter, this, nullptr);
    dbus_connection_flush(bus_);
    return taken == DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER;
  }

  // Leaves the bus (the watcher's name goes with the connection).
  void stop() {
    forget();
    if (!bus_) return;
    dbus_connection_close(bus_);
    dbus_connection_unref(bus_);
    bus_ = nullptr;
  }

  // Answers what came: registrations are recorded and acknowledged, menu
  // signals recorded as "member revision parent"; replies complete the calls.
  void pump() {
    if (!bus_) return;
    dbus_connection_read_write(bus_, 0);
    while (dbus_connection_dispatch(bus_) == DBUS_DISPATCH_DATA_REMAINS) {
    }
    for (auto& p : pending_) {
      if (!p.reply && dbus_pending_call_get_completed(p.call)) p.reply = dbus_pending_call_steal_reply(p.call);
    }
    dbus_connection_flush(bus_);
  }

  // Sends a call (taken over) without waiting; its index for Reply.
  size_t send(DBusMessage* call) {
    Pending p;
    dbus_connection_send_with_reply(bus_, call, &p.call, 5000);
    dbus_message_unref(call);
    dbus_connection_flush(bus_);
    pending_.push_back(p);
    return pending_.size() - 1;
  }
  // The reply of a sent call once it came (owned by the watcher), else null.
  DBusMessage* reply(size_t index) { return index < pending_.size() ? pending_[index].reply : nullptr; }

  // Sends a call and pumps both sides (the item with pumpItem) until the
  // reply comes; null after about five seconds.
  DBusMessage* call(DBusMessage* message, const std::function<void()>& pumpItem) {
    size_t index = send(message);
    PumpUntil([&] { return reply(index) != nullptr; },
              [&] {
                pumpItem();
                pump();
              });
    return reply(index);
  }

  DBusConnection* bus() { return bus_; }

  std::vector<std::string> registered;
  std::vector<std::string> signals;

 private:
  static DBusHandlerResult Filter(DBusConnection* bus, DBusMessage* m, void* user) {
    auto* self = static_cast<Watcher*>(user);
    if (dbus_message_is_method_call(m, "org.kde.StatusNotifierWatcher", "RegisterStatusNotifierItem")) {
      const char* service = nullptr;
      if (dbus_message_get_args(m, nullptr, DBUS_TYPE_STRING, &service, DBUS_TYPE_INVALID) && service) {
        self->registered.emplace_back(service);
      }
      if (!dbus_message_get_no_reply(m)) {
        DBusMessage* reply = dbus_message_new_method_return(m);
        dbus_connection_send(bus, reply, nullptr);
        dbus_message_unref(reply);
      }
      return DBUS_HANDLER_RESULT_HANDLED;
    }
    if (dbus_message_is_signal(m, "com.canonical.dbusmenu", "LayoutUpdated")) {
      uint32_t revision = 0;
      int32_t parent = -1;
      dbus_message_get_args(m, nullptr, DBUS_TYPE_UINT32, &revision, DBUS_TYPE_INT32, &parent, DBUS_TYPE_INVALID);
      self->signals.push_back("LayoutUpdated " + std::to_string(revision) + " " + std::to_string(parent));
      return DBUS_HANDLER_RESULT_HANDLED;
    }
    return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
  }

  struct Pending {
    DBusPendingCall* call = nullptr;
    DBusMessage* reply = nullptr;
  };

 public:
  // Frees the calls and their replies.
  void forget() {
    for (Pending& p : pending_) {
      if (p.reply) dbus_message_unref(p.reply);
      if (p.call) dbus_pending_call_unref(p.call);
    }
    pending_.clear();
  }

 private:
  DBusConnection* bus_ = nullptr;
  std::vector<Pending> pending_;
};

}  // namespace bustest
