// Restoring and writing the stored bindings ("Setup").
#include "daemon/daemon_setup.h"

#include <cstring>

#include "bridge/daemon.h"
#include "platform/error.h"
#include "platform/host/prefs.h"
#include "platform/host/system.h"
#include "platform/host/thread.h"
#include "platform/strings.h"
#include "platform/xml.h"
#include "platform/xml_attributes.h"

namespace {

constexpr const char* kSetupName = "Setup";

// The text buffer the preference is read into and written from: large, so
// it is kept off the stack. User-interface thread only.
cstring<DAEMON_SETUP_MAX + 1>& SetupText() {
  static cstring<DAEMON_SETUP_MAX + 1> text;
  return text;
}

struct RestoreContext {
  DAEMON* engine;
  int32_t nextId;
  int32_t restored;
};

int RestoreCallback(XML_TAG* tag, void* user, int event) {
  if (event != XML_EVENT_EMPTY && event != XML_EVENT_OPEN) return 0;
  auto* context = static_cast<RestoreContext*>(user);
  int32_t before = context->nextId;
  DaemonSetup_RestoreTarget(context->engine, tag, &context->nextId);
  if (context->nextId != before) ++context->restored;
  return 0;
}

// Appends ` name="value"` with the reader's escapes.
void AppendAttribute(dstring* line, const char* name, const char* value) {
  line->appendf(" %s=\"", name);
  line->appendEscaped(value, "\"\\");
  line->appendChar('"');
}

}  // namespace

void DaemonSetup_RestoreTarget(DAEMON* engine, XML_TAG* element, int32_t* nextId) {
  if (!engine || !element || !nextId) return;
  int32_t family;
  if (std::strcmp(element->name(), "MIDITARGET") == 0) {
    family = BRIDGE_FAMILY_MIDI;
  } else if (std::strcmp(element->name(), "KBMOUSETARGET") == 0) {
    family = BRIDGE_FAMILY_KBMOUSE;
  } else {
    return;
  }
  dstring local, remote, host;
  AttributeList_GetString(&element->attributes, "local", &local);
  AttributeList_GetString(&element->attributes, "remote", &remote);
  AttributeList_GetString(&element->attributes, "host", &host);
  uint32_t type = 0;
  AttributeList_GetUIntList(&element->attributes, "type", &type, 0, 1, 0, 1);
  uint32_t address = 0;
  AttributeList_GetIPv4(&element->attributes, "address", &address, 0);
  uint32_t port = 0;
  AttributeList_GetUIntList(&element->attributes, "port", &port, 0, 65535, 0, 1);
  // A name longer than a port record holds would name another port.
  if (local.length > 255 || host.length > 255 || remote.length > 255) return;
  int32_t list = family * 2 + int32_t(type);
  if (engine->restoreConfiguredPort(list, local.c_str(), host.c_str(), address, int32_t(port), remote.c_str(),
                                    *nextId)) {
    ++*nextId;
  }
}

int32_t DaemonSetup_RestoreText(DAEMON* engine, const char* text) {
  if (!engine || !text || !text[0]) return 0;
  RestoreContext context{engine, DAEMON_SETUP_FIRST_ID, 0};
  XmlDocument document;
  // A damaged text restores the bindings read before the damage; the count
  // tells the caller what came back.
  (void)Xml_Parse(&document, text, RestoreCallback, &context);
  Xml_Clear(&document);
  return context.restored;
}

int32_t DaemonSetup_Restore(DAEMON* engine) {
  cstring<DAEMON_SETUP_MAX + 1>& text = SetupText();
  text.set("");
  if (!Prefs_ReadString(kSetupName, &text)) return 0;
  return DaemonSetup_RestoreText(engine, text.c_str());
}

int32_t DaemonSetup_Format(DAEMON* engine, string* out) {
  out->set("");
  if (!engine) return 0;
  int32_t leftOut = 0;
  dstring line;
  for (int32_t list = 0; list < 4; ++list) {
    SHAREDPORTLIST& ports = engine->ports[list];
    OsMutexLock lock(ports.lock);
    for (SHAREDPORT* p = ports.first; p; p = p->next) {
      if (!p->configured || p->host.length == 0) continue;
      line.set(p->family == BRIDGE_FAMILY_MIDI ? "<MIDITARGET" : "<KBMOUSETARGET");
      line.appendf(" type=\"%d\"", p->direction == PORT_INPUT ? 0 : 1);
      AppendAttribute(&line, "local", p->name());
      AppendAttribute(&line, "host", p->host.c_str());
      AppendAttribute(&line, "remote", p->remoteName.c_str());
      if (p->address != 0) {
        line.append(" address=\"");
        line.appendIPv4(p->address);
        line.appendChar('"');
        if (p->port != 0) line.appendf(" port=\"%d\"", int(p->port));
      }
      line.append("/>\n");
      // Whole lines only: a cut line would not read back.
      const int32_t before = out->length;
      if (before + line.length <= DAEMON_SETUP_MAX) out->append(line.c_str());
      if (out->length != before + line.length) {
        out->setLength(before);
        ++leftOut;
      }
    }
  }
  if (leftOut > 0) {
    Debug_Printf("Orvex Daemon: %d bindings do not fit into \"Setup\" and are not stored\n", int(leftOut));
  }
  return leftOut;
}

int32_t DaemonSetup_Write(DAEMON* engine) {
  cstring<DAEMON_SETUP_MAX + 1>& text = SetupText();
  DaemonSetup_Format(engine, &text);
  return Prefs_WriteString(kSetupName, &text);
}
