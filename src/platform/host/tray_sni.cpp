#include "platform/host/tray_sni.h"

#include <dbus/dbus.h>
#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/host/cp1252.h"

namespace {

constexpr const char* kWatcher = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kMenuInterface = "com.canonical.dbusmenu";
constexpr const char* kMenuPath = "/MenuBar";
constexpr const char* kProperties = "org.freedesktop.DBus.Properties";
constexpr const char* kIntrospectable = "org.freedesktop.DBus.Introspectable";
constexpr int32_t kPlainIconSize = 22;

const char* const kItemXml =
    "<!DOCTYPE node PUBLIC \"-//freedesktop//DTD D-BUS Object Introspection 1.0//EN\" "
    "\"http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd\">\n"
    "<node><interface name=\"org.kde.StatusNotifierItem\">"
    "<property name=\"Category\" type=\"s\" access=\"read\"/>"
    "<property name=\"Id\" type=\"s\" access=\"read\"/>"
    "<property name=\"Title\" type=\"s\" access=\"read\"/>"
    "<property name=\"Status\" type=\"s\" access=\"read\"/>"
    "<property name=\"WindowId\" type=\"i\" access=\"read\"/>"
    "<property name=\"IconName\" type=\"s\" access=\"read\"/>"
    "<property name=\"IconPixmap\" type=\"a(iiay)\" access=\"read\"/>"
    "<property name=\"OverlayIconName\" type=\"s\" access=\"read\"/>"
    "<property name=\"OverlayIconPixmap\" type=\"a(iiay)\" access=\"read\"/>"
    "<property name=\"AttentionIconName\" type=\"s\" access=\"read\"/>"
    "<property name=\"AttentionIconPixmap\" type=\"a(iiay)\" access=\"read\"/>"
    "<property name=\"AttentionMovieName\" type=\"s\" access=\"read\"/>"
    "<property name=\"ToolTip\" type=\"(sa(iiay)ss)\" access=\"read\"/>"
    "<property name=\"ItemIsMenu\" type=\"b\" access=\"read\"/>"
    "<property name=\"Menu\" type=\"o\" access=\"read\"/>"
    "<property name=\"IconThemePath\" type=\"s\" access=\"read\"/>"
    "<method name=\"ContextMenu\"><arg name=\"x\" type=\"i\" direction=\"in\"/>"
    "<arg name=\"y\" type=\"i\" direction=\"in\"/></method>"
    "<method name=\"Activate\"><arg name=\"x\" type=\"i\" direction=\"in\"/>"
    "<arg name=\"y\" type=\"i\" direction=\"in\"/></method>"
    "<method name=\"SecondaryActivate\"><arg name=\"x\" type=\"i\" direction=\"in\"/>"
    "<arg name=\"y\" type=\"i\" direction=\"in\"/></method>"
    "<method name=\"Scroll\"><arg name=\"delta\" type=\"i\" direction=\"in\"/>"
    "<arg name=\"orientation\" type=\"s\" direction=\"in\"/></method>"
    "<signal name=\"NewTitle\"/><signal name=\"NewIcon\"/><signal name=\"NewAttentionIcon\"/>"
    "<signal name=\"NewOverlayIcon\"/><signal name=\"NewToolTip\"/>"
    "<signal name=\"NewStatus\"><arg name=\"status\" type=\"s\"/></signal>"
    "</interface></node>\n";

const char* const kMenuXml =
    "<!DOCTYPE node PUBLIC \"-//freedesktop//DTD D-BUS Object Introspection 1.0//EN\" "
    "\"http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd\">\n"
    "<node><interface name=\"com.canonical.dbusmenu\">"
    "<property name=\"Version\" type=\"u\" access=\"read\"/>"
    "<property name=\"TextDirection\" type=\"s\" access=\"read\"/>"
    "<property name=\"Status\" type=\"s\" access=\"read\"/>"
    "<property name=\"IconThemePath\" type=\"as\" access=\"read\"/>"
    "<method name=\"GetLayout\"><arg type=\"i\" name=\"parentId\" direction=\"in\"/>"
    "<arg type=\"i\" name=\"recursionDepth\" direction=\"in\"/>"
    "<arg type=\"as\" name=\"propertyNames\" direction=\"in\"/>"
    "<arg type=\"u\" name=\"revision\" direction=\"out\"/>"
    "<arg type=\"(ia{sv}av)\" name=\"layout\" direction=\"out\"/></method>"
    "<method name=\"GetGroupProperties\"><arg type=\"ai\" name=\"ids\" direction=\"in\"/>"
    "<arg type=\"as\" name=\"propertyNames\" direction=\"in\"/>"
    "<arg type=\"a(ia{sv})\" name=\"properties\" direction=\"out\"/></method>"
    "<method name=\"GetProperty\"><arg type=\"i\" name=\"id\" direction=\"in\"/>"
    "<arg type=\"s\" name=\"name\" direction=\"in\"/><arg type=\"v\" name=\"value\" direction=\"out\"/></method>"
    "<method name=\"Event\"><arg type=\"i\" name=\"id\" direction=\"in\"/>"
    "<arg type=\"s\" name=\"eventId\" direction=\"in\"/><arg type=\"v\" name=\"data\" direction=\"in\"/>"
    "<arg type=\"u\" name=\"timestamp\" direction=\"in\"/></method>"
    "<method name=\"EventGroup\"><arg type=\"a(isvu)\" name=\"events\" direction=\"in\"/>"
    "<arg type=\"ai\" name=\"idErrors\" direction=\"out\"/></method>"
    "<method name=\"AboutToShow\"><arg type=\"i\" name=\"id\" direction=\"in\"/>"
    "<arg type=\"b\" name=\"needUpdate\" direction=\"out\"/></method>"
    "<method name=\"AboutToShowGroup\"><arg type=\"ai\" name=\"ids\" direction=\"in\"/>"
    "<arg type=\"ai\" name=\"updatesNeeded\" direction=\"out\"/>"
    "<arg type=\"ai\" name=\"idErrors\" direction=\"out\"/></method>"
    "<signal name=\"ItemsPropertiesUpdated\"><arg type=\"a(ia{sv})\" name=\"updatedProps\"/>"
    "<arg type=\"a(ias)\" name=\"removedProps\"/></signal>"
    "<signal name=\"LayoutUpdated\"><arg type=\"u\" name=\"revision\"/><arg type=\"i\" name=\"parent\"/></signal>"
    "<signal name=\"ItemActivationRequested\"><arg type=\"i\" name=\"id\"/>"
    "<arg type=\"u\" name=\"timestamp\"/></signal>"
    "</interface></node>\n";

struct SniTray {
  DBusConnection* bus = nullptr;
  std::string service;  // the item's bus name
  std::string id;       // UTF-8
  std::string title;    // UTF-8
  std::vector<uint8_t> pixmap;  // ARGB32, each pixel's bytes most significant first
  int32_t pixmapWidth = 0;
  int32_t pixmapHeight = 0;
  // The menu: item k has the menu id k + 1 (0 is the root).
  std::vector<std::string> labels;  // UTF-8, '_' doubled (a single one marks a mnemonic)
  std::vector<uint32_t> commands;
  uint32_t revision = 1;
  TrayChoice choose = nullptr;
  void* chooseUser = nullptr;
  std::vector<uint32_t> chosen;  // commands chosen while messages were handled
};

SniTray g_sni;
int32_t g_names = 0;  // item names this process has taken

// CP1252 text as UTF-8 (every byte has a form, so the result is valid).
std::string Utf8(const char* text) {
  if (!text) return std::string();
  int64_t n = int64_t(std::strlen(text));
  std::string out(size_t(Cp1252_Utf8Size(text, n)), '\0');
  Cp1252_ToUtf8(text, n, out.data());
  return out;
}

// The program's name, as the desktop knows the program by (its file name).
std::string ProgramName() {
  const char* name = program_invocation_short_name;
  if (!name || !*name) return "orvex";
  return Cp1252_IsUtf8(name, int64_t(std::strlen(name))) ? std::string(name) : Utf8(name);
}

// The session bus: $DBUS_SESSION_BUS_ADDRESS, else the user's bus socket in
// $XDG_RUNTIME_DIR. Never a bus started for the purpose (autolaunch).
std::string SessionBusAddress() {
  const char* address = getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address && *address) return address;
  const char* runtime = getenv("XDG_RUNTIME_DIR");
  if (!runtime || !*runtime) return std::string();
  std::string path = std::string(runtime) + "/bus";
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) return std::string();
  char* escaped = dbus_address_escape_value(path.c_str());
  if (!escaped) return std::string();
  std::string out = std::string("unix:path=") + escaped;
  dbus_free(escaped);
  return out;
}

void Close(DBusConnection* bus) {
  dbus_connection_close(bus);
  dbus_connection_unref(bus);
}

void SetMenu(const TrayItem* items, int32_t count, TrayChoice choose, void* chooseUser) {
  g_sni.labels.clear();
  g_sni.commands.clear();
  for (int32_t i = 0; items && i < count; ++i) {
    std::string label;
    for (char c : Utf8(items[i].text)) {
      if (c == '_') label.push_back('_');
      label.push_back(c);
    }
    g_sni.labels.push_back(label);
    g_sni.commands.push_back(items[i].command);
  }
  g_sni.choose = choose;
  g_sni.chooseUser = chooseUser;
}

void SetIcon(const TrayIcon* icon) {
  const bool given = icon && icon->pixels && icon->width > 0 && icon->height > 0 && icon->width <= 1024 &&
                     icon->height <= 1024;
  const int32_t w = given ? icon->width : kPlainIconSize, h = given ? icon->height : kPlainIconSize;
  g_sni.pixmapWidth = w;
  g_sni.pixmapHeight = h;
  g_sni.pixmap.resize(size_t(w) * size_t(h) * 4);
  for (size_t i = 0; i < size_t(w) * size_t(h); ++i) {
    uint32_t p = given ? icon->pixels[i] : 0xFF2F80DDu;
    g_sni.pixmap[i * 4 + 0] = uint8_t(p >> 24);
    g_sni.pixmap[i * 4 + 1] = uint8_t(p >> 16);
    g_sni.pixmap[i * 4 + 2] = uint8_t(p >> 8);
    g_sni.pixmap[i * 4 + 3] = uint8_t(p);
  }
}

// Tells the watcher about the item (again, when a new watcher came).
void Register() {
  DBusMessage* call =
      dbus_message_new_method_call(kWatcher, kWatcherPath, kWatcher, "RegisterStatusNotifierItem");
  if (!call) return;
  const char* service = g_sni.service.c_str();
  dbus_message_append_args(call, DBUS_TYPE_STRING, &service, DBUS_TYPE_INVALID);
  dbus_message_set_no_reply(call, TRUE);
  dbus_connection_send(g_sni.bus, call, nullptr);
  dbus_message_unref(call);
}

// ---------------------------------------------------------------------------
// Writing values.

void AppendString(DBusMessageIter* it, const std::string& text) {
  const char* s = text.c_str();
  dbus_message_iter_append_basic(it, DBUS_TYPE_STRING, &s);
}

void AppendVariantString(DBusMessageIter* it, const std::string& text, int type = DBUS_TYPE_STRING) {
  DBusMessageIter v;
  const char signature[2] = {char(type), 0};
  dbus_message_iter_open_container(it, DBUS_TYPE_VARIANT, signature, &v);
  const char* s = text.c_str();
  dbus_message_iter_append_basic(&v, type, &s);
  dbus_message_iter_close_container(it, &v);
}

template <typename T>
void AppendVariantBasic(DBusMessageIter* it, int type, T value) {
  DBusMessageIter v;
  const char signature[2] = {char(type), 0};
  dbus_message_iter_open_container(it, DBUS_TYPE_VARIANT, signature, &v);
  dbus_message_iter_append_basic(&v, type, &value);
  dbus_message_iter_close_container(it, &v);
}

// An a(iiay) of the icon (or of nothing).
void AppendPixmaps(DBusMessageIter* it, bool withIcon) {
  DBusMessageIter array;
  dbus_message_iter_open_container(it, DBUS_TYPE_ARRAY, "(iiay)", &array);
  if (withIcon && !g_sni.pixmap.empty()) {
    DBusMessageIter s, bytes;
    dbus_message_iter_open_container(&array, DBUS_TYPE_STRUCT, nullptr, &s);
    dbus_message_iter_append_basic(&s, DBUS_TYPE_INT32, &g_sni.pixmapWidth);
    dbus_message_iter_append_basic(&s, DBUS_TYPE_INT32, &g_sni.pixmapHeight);
    dbus_message_iter_open_container(&s, DBUS_TYPE_ARRAY, "y", &bytes);
    const uint8_t* data = g_sni.pixmap.data();
    dbus_message_iter_append_fixed_array(&bytes, DBUS_TYPE_BYTE, &data, int(g_sni.pixmap.size()));
    dbus_message_iter_close_container(&s, &bytes);
    dbus_message_iter_close_container(&array, &s);
  }
  dbus_message_iter_close_container(it, &array);
}

// Appends the variant value of an item property; false for an unknown name.
bool AppendItemProperty(DBusMessageIter* it, const std::string& name) {
  if (name == "Category") {
    AppendVariantString(it, "ApplicationStatus");
  } else if (name == "Id") {
    AppendVariantString(it, g_sni.id);
  } else if (name == "Title") {
    AppendVariantString(it, g_sni.title);
  } else if (name == "Status") {
    AppendVariantString(it, "Active");
  } else if (name == "WindowId") {
    AppendVariantBasic<int32_t>(it, DBUS_TYPE_INT32, 0);
  } else if (name == "IconName" || name == "OverlayIconName" || name == "AttentionIconName" ||
             name == "AttentionMovieName" || name == "IconThemePath") {
    AppendVariantString(it, "");
  } else if (name == "IconPixmap" || name == "OverlayIconPixmap" || name == "AttentionIconPixmap") {
    DBusMessageIter v;
    dbus_message_iter_open_container(it, DBUS_TYPE_VARIANT, "a(iiay)", &v);
    AppendPixmaps(&v, name == "IconPixmap");
    dbus_message_iter_close_container(it, &v);
  } else if (name == "ToolTip") {
    DBusMessageIter v, s;
    dbus_message_iter_open_container(it, DBUS_TYPE_VARIANT, "(sa(iiay)ss)", &v);
    dbus_message_iter_open_container(&v, DBUS_TYPE_STRUCT, nullptr, &s);
    AppendString(&s, "");
    AppendPixmaps(&s, false);
    AppendString(&s, g_sni.title);
    AppendString(&s, "");
    dbus_message_iter_close_container(&v, &s);
    dbus_message_iter_close_container(it, &v);
  } else if (name == "ItemIsMenu") {
    AppendVariantBasic<dbus_bool_t>(it, DBUS_TYPE_BOOLEAN, TRUE);
  } else if (name == "Menu") {
    AppendVariantString(it, kMenuPath, DBUS_TYPE_OBJECT_PATH);
  } else {
    return false;
  }
  return true;
}

const char* const kItemProperties[] = {"Category",         "Id",
                                       "Title",            "Status",
                                       "WindowId",         "IconName",
                                       "IconPixmap",       "OverlayIconName",
                                       "OverlayIconPixmap", "AttentionIconName",
                                       "AttentionIconPixmap", "AttentionMovieName",
                                       "ToolTip",          "ItemIsMenu",
                                       "Menu",             "IconThemePath"};

bool AppendMenuProperty(DBusMessageIter* it, const std::string& name) {
  if (name == "Version") {
    AppendVariantBasic<uint32_t>(it, DBUS_TYPE_UINT32, 3);
  } else if (name == "TextDirection") {
    AppendVariantString(it, "ltr");
  } else if (name == "Status") {
    AppendVariantString(it, "normal");
  } else if (name == "IconThemePath") {
    DBusMessageIter v, a;
    dbus_message_iter_open_container(it, DBUS_TYPE_VARIANT, "as", &v);
    dbus_message_iter_open_container(&v, DBUS_TYPE_ARRAY, "s", &a);
    dbus_message_iter_close_container(&v, &a);
    dbus_message_iter_close_container(it, &v);
  } else {
    return false;
  }
  return true;
}

const char* const kMenuProperties[] = {"Version", "TextDirection", "Status", "IconThemePath"};

// A menu entry's properties: the root shows its children as a submenu;
// an item has its label and is enabled, visible and of the standard type.
bool ValidMenuId(int32_t id) { return id >= 0 && id <= int32_t(g_sni.labels.size()); }

bool Wanted(const std::vector<std::string>& names, const char* name) {
  if (names.empty()) return true;
  for (const std::string& n : names) {
    if (n == name) return true;
  }
  return false;
}

// Appends the variant value of a menu entry's property; false when the
// entry has no such property.
bool AppendEntryValue(DBusMessageIter* it, int32_t id, const char* name) {
  if (id == 0) {
    if (std::strcmp(name, "children-display") != 0) return false;
    AppendVariantString(it, "submenu");
  } else if (std::strcmp(name, "label") == 0) {
    AppendVariantString(it, g_sni.labels[size_t(id - 1)]);
  } else if (std::strcmp(name, "enabled") == 0 || std::strcmp(name, "visible") == 0) {
    AppendVariantBasic<dbus_bool_t>(it, DBUS_TYPE_BOOLEAN, TRUE);
  } else if (std::strcmp(name, "type") == 0) {
    AppendVariantString(it, "standard");
  } else {
    return false;
  }
  return true;
}

bool HasEntryProperty(int32_t id, const char* name) {
  if (id == 0) return std::strcmp(name, "children-display") == 0;
  return std::strcmp(name, "children-display") != 0;
}

const char* const kEntryProperties[] = {"children-display", "label", "enabled", "visible", "type"};

void AppendEntryProperties(DBusMessageIter* it, int32_t id, const std::vector<std::string>& names) {
  DBusMessageIter dict;
  dbus_message_iter_open_container(it, DBUS_TYPE_ARRAY, "{sv}", &dict);
  for (const char* name : kEntryProperties) {
    if (!Wanted(names, name) || !HasEntryProperty(id, name)) continue;
    DBusMessageIter entry;
    dbus_message_iter_open_container(&dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
    dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &name);
    AppendEntryValue(&entry, id, name);
    dbus_message_iter_close_container(&dict, &entry);
  }
  dbus_message_iter_close_container(it, &dict);
}

// (ia{sv}av): an entry with its children down to depth (-1: all).
void AppendLayout(DBusMessageIter* it, int32_t id, int32_t depth, const std::vector<std::string>& names) {
  DBusMessageIter s, children;
  dbus_message_iter_open_container(it, DBUS_TYPE_STRUCT, nullptr, &s);
  dbus_message_iter_append_basic(&s, DBUS_TYPE_INT32, &id);
  AppendEntryProperties(&s, id, names);
  dbus_message_iter_open_container(&s, DBUS_TYPE_ARRAY, "v", &children);
  if (id == 0 && depth != 0) {
    for (int32_t k = 1; k <= int32_t(g_sni.labels.size()); ++k) {
      DBusMessageIter v;
      dbus_message_iter_open_container(&children, DBUS_TYPE_VARIANT, "(ia{sv}av)", &v);
      AppendLayout(&v, k, depth < 0 ? -1 : depth - 1, names);
      dbus_message_iter_close_container(&children, &v);
    }
  }
  dbus_message_iter_close_container(&s, &children);
  dbus_message_iter_close_container(it, &s);
}

// ---------------------------------------------------------------------------
// Reading arguments.

std::vector<std::string> ReadStrings(DBusMessageIter* it) {
  std::vector<std::string> out;
  if (dbus_message_iter_get_arg_type(it) != DBUS_TYPE_ARRAY) return out;
  DBusMessageIter a;
  dbus_message_iter_recurse(it, &a);
  while (dbus_message_iter_get_arg_type(&a) == DBUS_TYPE_STRING) {
    const char* s = nullptr;
    dbus_message_iter_get_basic(&a, &s);
    out.emplace_back(s ? s : "");
    dbus_message_iter_next(&a);
  }
  return out;
}

std::vector<int32_t> ReadInts(DBusMessageIter* it) {
  std::vector<int32_t> out;
  if (dbus_message_iter_get_arg_type(it) != DBUS_TYPE_ARRAY) return out;
  DBusMessageIter a;
  dbus_message_iter_recurse(it, &a);
  while (dbus_message_iter_get_arg_type(&a) == DBUS_TYPE_INT32) {
    int32_t v = 0;
    dbus_message_iter_get_basic(&a, &v);
    out.push_back(v);
    dbus_message_iter_next(&a);
  }
  return out;
}

// A menu event: "clicked" on an item chooses its command.
bool MenuEvent(int32_t id, const char* event) {
  if (!ValidMenuId(id)) return false;
  if (id > 0 && event && std::strcmp(event, "clicked") == 0) g_sni.chosen.push_back(g_sni.commands[size_t(id - 1)]);
  return true;
}

// ---------------------------------------------------------------------------
// Answering.

DBusHandlerResult Send(DBusConnection* bus, DBusMessage* reply) {
  if (!reply) return DBUS_HANDLER_RESULT_NEED_MEMORY;
  dbus_connection_send(bus, reply, nullptr);
  dbus_message_unref(reply);
  return DBUS_HANDLER_RESULT_HANDLED;
}

DBusHandlerResult Fail(DBusConnection* bus, DBusMessage* call, const char* name, const char* text) {
  return Send(bus, dbus_message_new_error(call, name, text));
}

DBusHandlerResult Introspect(DBusConnection* bus, DBusMessage* call, const char* xml) {
  DBusMessage* reply = dbus_message_new_method_return(call);
  if (reply) dbus_message_append_args(reply, DBUS_TYPE_STRING, &xml, DBUS_TYPE_INVALID);
  return Send(bus, reply);
}

// org.freedesktop.DBus.Properties of one interface of ours.
DBusHandlerResult Properties(DBusConnection* bus, DBusMessage* call, const char* interface,
                             bool (*append)(DBusMessageIter*, const std::string&), const char* const* names,
                             size_t count) {
  DBusMessageIter args;
  const char* asked = nullptr;
  if (!dbus_message_iter_init(call, &args) || dbus_message_iter_get_arg_type(&args) != DBUS_TYPE_STRING) {
    return Fail(bus, call, DBUS_ERROR_INVALID_ARGS, "An interface name is expected");
  }
  dbus_message_iter_get_basic(&args, &asked);
  if (!asked || std::strcmp(asked, interface) != 0) {
    return Fail(bus, call, DBUS_ERROR_UNKNOWN_INTERFACE, "No such interface here");
  }
  if (dbus_message_is_method_call(call, kProperties, "Set")) {
    return Fail(bus, call, DBUS_ERROR_PROPERTY_READ_ONLY, "The properties are read-only");
  }
  DBusMessage* reply = dbus_message_new_method_return(call);
  if (!reply) return DBUS_HANDLER_RESULT_NEED_MEMORY;
  DBusMessageIter out;
  dbus_message_iter_init_append(reply, &out);
  if (dbus_message_is_method_call(call, kProperties, "Get")) {
    const char* name = nullptr;
    if (!dbus_message_iter_next(&args) || dbus_message_iter_get_arg_type(&args) != DBUS_TYPE_STRING) {
      dbus_message_unref(reply);
      return Fail(bus, call, DBUS_ERROR_INVALID_ARGS, "A property name is expected");
    }
    dbus_message_iter_get_basic(&args, &name);
    if (!append(&out, name ? name : "")) {
      dbus_message_unref(reply);
      return Fail(bus, call, DBUS_ERROR_UNKNOWN_PROPERTY, "No such property");
    }
    return Send(bus, reply);
  }
  DBusMessageIter dict;
  dbus_message_iter_open_container(&out, DBUS_TYPE_ARRAY, "{sv}", &dict);
  for (size_t i = 0; i < count; ++i) {
    DBusMessageIter entry;
    dbus_message_iter_open_container(&dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
    const char* key = names[i];
    dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key);
    append(&entry, key);
    dbus_message_iter_close_container(&dict, &entry);
  }
  dbus_message_iter_close_container(&out, &dict);
  return Send(bus, reply);
}

DBusHandlerResult ItemMessage(DBusConnection* bus, DBusMessage* call, void*) {
  if (dbus_message_is_method_call(call, kIntrospectable, "Introspect")) return Introspect(bus, call, kItemXml);
  if (dbus_message_is_method_call(call, kProperties, "Get") ||
      dbus_message_is_method_call(call, kProperties, "GetAll") ||
      dbus_message_is_method_call(call, kProperties, "Set")) {
    return Properties(bus, call, kItemInterface, AppendItemProperty, kItemProperties,
                      sizeof kItemProperties / sizeof *kItemProperties);
  }
  // The panel shows the menu itself (ItemIsMenu, Menu). A panel that
  // activates the item instead gets the first entry: the program's main
  // window.
  if (dbus_message_is_method_call(call, kItemInterface, "Activate")) {
    if (!g_sni.commands.empty()) g_sni.chosen.push_back(g_sni.commands[0]);
    return Send(bus, dbus_message_new_method_return(call));
  }
  if (dbus_message_is_method_call(call, kItemInterface, "ContextMenu") ||
      dbus_message_is_method_call(call, kItemInterface, "SecondaryActivate") ||
      dbus_message_is_method_call(call, kItemInterface, "Scroll")) {
    return Send(bus, dbus_message_new_method_return(call));
  }
  return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
}

DBusHandlerResult MenuMessage(DBusConnection* bus, DBusMessage* call, void*) {
  if (dbus_message_is_method_call(call, kIntrospectable, "Introspect")) return Introspect(bus, call, kMenuXml);
  if (dbus_message_is_method_call(call, kProperties, "Get") ||
      dbus_message_is_method_call(call, kProperties, "GetAll") ||
      dbus_message_is_method_call(call, kProperties, "Set")) {
    return Properties(bus, call, kMenuInterface, AppendMenuProperty, kMenuProperties,
                      sizeof kMenuProperties / sizeof *kMenuProperties);
  }
  if (dbus_message_get_type(call) != DBUS_MESSAGE_TYPE_METHOD_CALL ||
      !dbus_message_has_interface(call, kMenuInterface)) {
    return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
  }
  DBusMessageIter args;
  dbus_message_iter_init(call, &args);
  const char* member = dbus_message_get_member(call);
  auto readInt = [&args](int32_t* out) {
    if (dbus_message_iter_get_arg_type(&args) != DBUS_TYPE_INT32) return false;
    dbus_message_iter_get_basic(&args, out);
    dbus_message_iter_next(&args);
    return true;
  };
  // An entry's id and a text (a property's name, an event's).
  auto readIdAndText = [&](int32_t* id, const char** text) {
    if (!readInt(id) || dbus_message_iter_get_arg_type(&args) != DBUS_TYPE_STRING) return false;
    dbus_message_iter_get_basic(&args, text);
    return true;
  };
  if (std::strcmp(member, "GetLayout") == 0) {
    int32_t parent = 0, depth = -1;
    if (!readInt(&parent) || !readInt(&depth)) return Fail(bus, call, DBUS_ERROR_INVALID_ARGS, "Bad arguments");
    std::vector<std::string> names = ReadStrings(&args);
    if (!ValidMenuId(parent)) return Fail(bus, call, DBUS_ERROR_INVALID_ARGS, "No such menu entry");
    DBusMessage* reply = dbus_message_new_method_return(call);
    if (!reply) return DBUS_HANDLER_RESULT_NEED_MEMORY;
    DBusMessageIter out;
    dbus_message_iter_init_append(reply, &out);
    dbus_message_iter_append_basic(&out, DBUS_TYPE_UINT32, &g_sni.revision);
    AppendLayout(&out, parent, depth, names);
    return Send(bus, reply);
  }
  if (std::strcmp(member, "GetGroupProperties") == 0) {
    std::vector<int32_t> ids = ReadInts(&args);
    dbus_message_iter_next(&args);
    std::vector<std::string> names = ReadStrings(&args);
    if (ids.empty()) {
      for (int32_t k = 0; k <= int32_t(g_sni.labels.size()); ++k) ids.push_back(k);
    }
    DBusMessage* reply = dbus_message_new_method_return(call);
    if (!reply) return DBUS_HANDLER_RESULT_NEED_MEMORY;
    DBusMessageIter out, array;
    dbus_message_iter_init_append(reply, &out);
    dbus_message_iter_open_container(&out, DBUS_TYPE_ARRAY, "(ia{sv})", &array);
    for (int32_t id : ids) {
      if (!ValidMenuId(id)) continue;
      DBusMessageIter s;
      dbus_message_iter_open_container(&array, DBUS_TYPE_STRUCT, nullptr, &s);
      dbus_message_iter_append_basic(&s, DBUS_TYPE_INT32, &id);
      AppendEntryProperties(&s, id, names);
      dbus_message_iter_close_container(&array, &s);
    }
    dbus_message_iter_close_container(&out, &array);
    return Send(bus, reply);
  }
  if (std::strcmp(member, "GetProperty") == 0) {
    int32_t id = 0;
    const char* name = nullptr;
    if (!readIdAndText(&id, &name)) return Fail(bus, call, DBUS_ERROR_INVALID_ARGS, "Bad arguments");
    if (!ValidMenuId(id)) return Fail(bus, call, DBUS_ERROR_INVALID_ARGS, "No such menu entry");
    bool known = false;
    for (const char* property : kEntryProperties) {
      known = known || (name && std::strcmp(name, property) == 0 && HasEntryProperty(id, property));
    }
    if (!known) return Fail(bus, call, DBUS_ERROR_INVALID_ARGS, "No such property");
    DBusMessage* reply = dbus_message_new_method_return(call);
    if (!reply) return DBUS_HANDLER_RESULT_NEED_MEMORY;
    DBusMessageIter out;
    dbus_message_iter_init_append(reply, &out);
    AppendEntryValue(&out, id, name);
    return Send(bus, reply);
  }
  if (std::strcmp(member, "Event") == 0) {
    int32_t id = 0;
    const char* event = nullptr;
    if (!readIdAndText(&id, &event)) return Fail(bus, call, DBUS_ERROR_INVALID_ARGS, "Bad arguments");
    if (!MenuEvent(id, event)) return Fail(bus, call, DBUS_ERROR_INVALID_ARGS, "No such menu entry");
    return Send(bus, dbus_message_new_method_return(call));
  }
  if (std::strcmp(member, "EventGroup") == 0) {
    std::vector<int32_t> errors;
    if (dbus_message_iter_get_arg_type(&args) == DBUS_TYPE_ARRAY) {
      DBusMessageIter a;
      dbus_message_iter_recurse(&args, &a);
      while (dbus_message_iter_get_arg_type(&a) == DBUS_TYPE_STRUCT) {
        DBusMessageIter s;
        dbus_message_iter_recurse(&a, &s);
        int32_t id = -1;
        const char* event = nullptr;
        if (dbus_message_iter_get_arg_type(&s) == DBUS_TYPE_INT32) dbus_message_iter_get_basic(&s, &id);
        if (dbus_message_iter_next(&s) && dbus_message_iter_get_arg_type(&s) == DBUS_TYPE_STRING) {
          dbus_message_iter_get_basic(&s, &event);
        }
        if (!MenuEvent(id, event)) errors.push_back(id);
        dbus_message_iter_next(&a);
      }
    }
    DBusMessage* reply = dbus_message_new_method_return(call);
    if (!reply) return DBUS_HANDLER_RESULT_NEED_MEMORY;
    DBusMessageIter out, array;
    dbus_message_iter_init_append(reply, &out);
    dbus_message_iter_open_container(&out, DBUS_TYPE_ARRAY, "i", &array);
    for (int32_t id : errors) dbus_message_iter_append_basic(&array, DBUS_TYPE_INT32, &id);
    dbus_message_iter_close_container(&out, &array);
    return Send(bus, reply);
  }
  if (std::strcmp(member, "AboutToShow") == 0) {
    dbus_bool_t update = FALSE;
    DBusMessage* reply = dbus_message_new_method_return(call);
    if (reply) dbus_message_append_args(reply, DBUS_TYPE_BOOLEAN, &update, DBUS_TYPE_INVALID);
    return Send(bus, reply);
  }
  if (std::strcmp(member, "AboutToShowGroup") == 0) {
    std::vector<int32_t> errors;
    for (int32_t id : ReadInts(&args)) {
      if (!ValidMenuId(id)) errors.push_back(id);
    }
    DBusMessage* reply = dbus_message_new_method_return(call);
    if (!reply) return DBUS_HANDLER_RESULT_NEED_MEMORY;
    DBusMessageIter out, updates, failed;
    dbus_message_iter_init_append(reply, &out);
    dbus_message_iter_open_container(&out, DBUS_TYPE_ARRAY, "i", &updates);
    dbus_message_iter_close_container(&out, &updates);
    dbus_message_iter_open_container(&out, DBUS_TYPE_ARRAY, "i", &failed);
    for (int32_t id : errors) dbus_message_iter_append_basic(&failed, DBUS_TYPE_INT32, &id);
    dbus_message_iter_close_container(&out, &failed);
    return Send(bus, reply);
  }
  return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
}

// A new watcher (the panel restarted): the item registers with it.
DBusHandlerResult Filter(DBusConnection*, DBusMessage* message, void*) {
  if (!dbus_message_is_signal(message, DBUS_INTERFACE_DBUS, "NameOwnerChanged")) {
    return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
  }
  const char *name = nullptr, *before = nullptr, *after = nullptr;
  if (dbus_message_get_args(message, nullptr, DBUS_TYPE_STRING, &name, DBUS_TYPE_STRING, &before, DBUS_TYPE_STRING,
                            &after, DBUS_TYPE_INVALID) &&
      name && std::strcmp(name, kWatcher) == 0 && after && *after) {
    Register();
  }
  return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
}

const DBusObjectPathVTable kItemTable = {nullptr, ItemMessage, nullptr, nullptr, nullptr, nullptr};
const DBusObjectPathVTable kMenuTable = {nullptr, MenuMessage, nullptr, nullptr, nullptr, nullptr};

// ---------------------------------------------------------------------------
// The backend.

void Hide(void*) {
  if (!g_sni.bus) return;
  DBusConnection* bus = g_sni.bus;
  g_sni = SniTray{};
  Close(bus);
}

int32_t Show(void*, const TrayIcon* icon, const TrayItem* items, int32_t count, TrayChoice choose,
             void* chooseUser) {
  if (g_sni.bus) {  // a new menu for the item already shown
    SetMenu(items, count, choose, chooseUser);
    ++g_sni.revision;
    DBusMessage* signal = dbus_message_new_signal(kMenuPath, kMenuInterface, "LayoutUpdated");
    if (signal) {
      int32_t parent = 0;
      dbus_message_append_args(signal, DBUS_TYPE_UINT32, &g_sni.revision, DBUS_TYPE_INT32, &parent,
                               DBUS_TYPE_INVALID);
      dbus_connection_send(g_sni.bus, signal, nullptr);
      dbus_message_unref(signal);
    }
    dbus_connection_flush(g_sni.bus);
    return 1;
  }
  const std::string address = SessionBusAddress();
  if (address.empty()) return Error_Set("No session bus");
  dbus_threads_init_default();
  DBusError error;
  dbus_error_init(&error);
  DBusConnection* bus = dbus_connection_open_private(address.c_str(), &error);
  dbus_error_free(&error);
  if (!bus) return Error_Set("No session bus");
  dbus_connection_set_exit_on_disconnect(bus, FALSE);
  if (!dbus_bus_register(bus, &error) || !dbus_bus_name_has_owner(bus, kWatcher, &error)) {
    dbus_error_free(&error);
    Close(bus);
    return Error_Set("No StatusNotifierWatcher on the session bus");
  }
  char name[96];
  std::snprintf(name, sizeof name, "org.kde.StatusNotifierItem-%d-%d", int(getpid()), int(++g_names));
  const int taken = dbus_bus_request_name(bus, name, DBUS_NAME_FLAG_DO_NOT_QUEUE, &error);
  dbus_error_free(&error);
  std::string rule = std::string("type='signal',sender='") + DBUS_SERVICE_DBUS + "',interface='" +
                     DBUS_INTERFACE_DBUS + "',member='NameOwnerChanged',arg0='" + kWatcher + "'";
  dbus_bus_add_match(bus, rule.c_str(), &error);
  const bool matched = !dbus_error_is_set(&error);
  dbus_error_free(&error);
  if (taken != DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER || !matched ||
      !dbus_connection_register_object_path(bus, kItemPath, &kItemTable, nullptr) ||
      !dbus_connection_register_object_path(bus, kMenuPath, &kMenuTable, nullptr) ||
      !dbus_connection_add_filter(bus, Filter, nullptr, nullptr)) {
    Close(bus);
    return Error_Set("The notification item cannot be offered on the session bus");
  }
  g_sni.bus = bus;
  g_sni.service = name;
  g_sni.id = ProgramName();
  g_sni.title = icon && icon->title && *icon->title ? Utf8(icon->title) : g_sni.id;
  SetIcon(icon);
  SetMenu(items, count, choose, chooseUser);
  Register();
  dbus_connection_flush(bus);
  return 1;
}

void Pump(void*) {
  if (!g_sni.bus) return;
  dbus_connection_read_write(g_sni.bus, 0);
  while (dbus_connection_dispatch(g_sni.bus) == DBUS_DISPATCH_DATA_REMAINS) {
  }
  dbus_connection_flush(g_sni.bus);
  if (!dbus_connection_get_is_connected(g_sni.bus)) {
    Hide(nullptr);  // the session bus went away, and the item with it
    return;
  }
  // The choices go out once every message is answered: a handler may take
  // the icon away.
  std::vector<uint32_t> chosen;
  chosen.swap(g_sni.chosen);
  for (uint32_t command : chosen) {
    if (!g_sni.bus || !g_sni.choose) break;
    g_sni.choose(g_sni.chooseUser, command);
  }
}

const TrayBackend kBackend{"sni", Show, Hide, Pump, nullptr};

}  // namespace

const TrayBackend* TraySni_Backend() { return &kBackend; }
