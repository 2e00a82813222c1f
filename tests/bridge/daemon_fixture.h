// Test tools for the bridge engine: an OSC codec of the tests' own (so the
// engine's encoder is not checked against itself), a recording transport,
// a recording port handler and a settable clock.
#pragma once

#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "bridge/daemon.h"
#include "bridge/daemon_testing.h"
#include "bridge/port_handler.h"
#include "platform/host/clock.h"
#include "platform/host/host_testing.h"

using Bytes = std::vector<uint8_t>;

// Builds one OSC message.
class Msg {
 public:
  explicit Msg(const char* address) { str(address); }
  Msg& str(const std::string& s) {
    for (char c : s) b.push_back(uint8_t(c));
    b.push_back(0);
    while (b.size() % 4) b.push_back(0);
    return *this;
  }
  Msg& tags(const char* t) { return str(t); }
  Msg& i(int32_t v) {
    for (int k = 3; k >= 0; --k) b.push_back(uint8_t(uint32_t(v) >> (8 * k)));
    return *this;
  }
  Msg& h(int64_t v) {
    i(int32_t(uint64_t(v) >> 32));
    return i(int32_t(uint32_t(uint64_t(v))));
  }
  Msg& blob(const Bytes& data) {
    i(int32_t(data.size()));
    b.insert(b.end(), data.begin(), data.end());
    while (b.size() % 4) b.push_back(0);
    return *this;
  }
  Bytes b;
};

inline Bytes Bundle(const std::vector<Bytes>& elements) {
  Bytes out = {'#', 'b', 'u', 'n', 'd', 'l', 'e', 0, 0, 0, 0, 0, 0, 0, 0, 0};
  for (const Bytes& e : elements) {
    Msg size("");
    size.b.clear();
    size.i(int32_t(e.size()));
    out.insert(out.end(), size.b.begin(), size.b.end());
    out.insert(out.end(), e.begin(), e.end());
  }
  return out;
}

// A message as text: "address tags arg arg ...", strings quoted, blobs as
// hex; malformed input gives "?".
inline std::string DecodeMessage(const uint8_t* p, size_t n) {
  size_t pos = 0;
  auto readStr = [&](std::string* out) {
    size_t start = pos;
    while (pos < n && p[pos]) ++pos;
    if (pos >= n) return false;
    *out = std::string(reinterpret_cast<const char*>(p + start), pos - start);
    pos = (pos + 4) & ~size_t(3);
    return true;
  };
  auto readU32 = [&](uint32_t* v) {
    if (pos + 4 > n) return false;
    *v = (uint32_t(p[pos]) << 24) | (uint32_t(p[pos + 1]) << 16) | (uint32_t(p[pos + 2]) << 8) | p[pos + 3];
    pos += 4;
    return true;
  };
  std::string address, tags;
  if (!readStr(&address)) return "?";
  std::string out = address;
  if (pos >= n) return out;
  if (!readStr(&tags)) return out + " ?";
  out += " " + tags;
  for (size_t k = 1; k < tags.size(); ++k) {
    uint32_t v, w;
    std::string s;
    switch (tags[k]) {
      case 'i':
        if (!readU32(&v)) return out + " ?";
        out += " " + std::to_string(int32_t(v));
        break;
      case 'h':
        if (!readU32(&v) || !readU32(&w)) return out + " ?";
        out += " h" + std::to_string(int64_t((uint64_t(v) << 32) | w));
        break;
      case 's':
        if (!readStr(&s)) return out + " ?";
        out += " '" + s + "'";
        break;
      case 'b': {
        if (!readU32(&v) || pos + v > n) return out + " ?";
        char hex[4];
        out += " [";
        for (uint32_t j = 0; j < v; ++j) {
          std::snprintf(hex, sizeof hex, "%02x", p[pos + j]);
          out += hex;
        }
        out += "]";
        pos = (pos + v + 3) & ~size_t(3);
        break;
      }
      default:
        return out + " ?";
    }
  }
  return out;
}

// Every message of a datagram (a bundle's elements, or the one message).
inline std::vector<std::string> DecodePacket(const Bytes& d) {
  std::vector<std::string> out;
  if (d.size() >= 16 && std::memcmp(d.data(), "#bundle", 8) == 0) {
    size_t pos = 16;
    while (pos + 4 <= d.size()) {
      uint32_t size = (uint32_t(d[pos]) << 24) | (uint32_t(d[pos + 1]) << 16) | (uint32_t(d[pos + 2]) << 8) | d[pos + 3];
      if (pos + 4 + size > d.size()) {
        out.push_back("?");
        break;
      }
      out.push_back(DecodeMessage(d.data() + pos + 4, size));
      pos += 4 + size;
    }
  } else {
    out.push_back(DecodeMessage(d.data(), d.size()));
  }
  return out;
}

struct Sent {
  uint32_t address;
  int32_t port;
  Bytes bytes;
};

struct RecordingTransport {
  std::vector<Sent> sent;
  DaemonTransport table() {
    DaemonTransport t;
    t.user = this;
    t.sendTo = [](void* user, uint32_t address, int32_t port, const uint8_t* bytes, int32_t length) {
      static_cast<RecordingTransport*>(user)->sent.push_back({address, port, Bytes(bytes, bytes + length)});
      return length;
    };
    return t;
  }
  // Every message sent to address:port, in order, as text.
  std::vector<std::string> messagesTo(uint32_t address, int32_t port) const {
    std::vector<std::string> out;
    for (const Sent& s : sent) {
      if (s.address != address || s.port != port) continue;
      for (std::string& m : DecodePacket(s.bytes)) out.push_back(m);
    }
    return out;
  }
};

// A port handler with named ports whose traffic is recorded.
class RecordingHandler : public PORT_HANDLER {
 public:
  struct Port {
    int32_t direction;
    std::string name;
    std::deque<std::pair<Bytes, int64_t>> input;
  };
  std::vector<std::string> names[2];
  std::vector<std::string> log;  // "open out X", "close X", "send X [hex] t"
  std::map<void*, Port*> open;
  bool refuseOpen = false;

  ~RecordingHandler() {
    for (auto& e : open) delete e.second;
  }
  bool getPortCount(int32_t direction, int32_t* count) override {
    if (direction < 0 || direction > 1) return false;
    *count = int32_t(names[direction].size());
    return true;
  }
  const char* getPortName(int32_t direction, int32_t index) override {
    return names[direction][size_t(index)].c_str();
  }
  void endEnumeration(int32_t) override {}
  void* openPort(int32_t direction, const char* name) override {
    bool known = false;
    for (const std::string& n : names[direction]) known |= n == name;
    if (!known || refuseOpen) return nullptr;
    auto* p = new Port{direction, name, {}};
    open[p] = p;
    log.push_back(std::string(direction ? "open out " : "open in ") + name);
    return p;
  }
  void* createVirtualPort(int32_t, const char*, PortCallback, void*, int32_t) override { return nullptr; }
  void freePort(void*) override {}
  void closePort(void* port) override {
    auto it = open.find(port);
    if (it == open.end()) return;
    log.push_back("close " + it->second->name);
    delete it->second;
    open.erase(it);
  }
  bool send(void* port, const uint8_t* bytes, int32_t length, int64_t time) override {
    auto it = open.find(port);
    if (it == open.end()) return false;
    std::string hex;
    char h[4];
    for (int32_t i = 0; i < length; ++i) {
      std::snprintf(h, sizeof h, "%02x", bytes[i]);
      hex += h;
    }
    log.push_back("send " + it->second->name + " " + hex + " " + std::to_string(time));
    return true;
  }
  int32_t receive(void* port, uint8_t* buffer, int32_t capacity, int64_t* time) override {
    auto it = open.find(port);
    if (it == open.end() || it->second->input.empty()) return 0;
    auto piece = it->second->input.front();
    it->second->input.pop_front();
    int32_t n = int32_t(piece.first.size()) < capacity ? int32_t(piece.first.size()) : capacity;
    std::memcpy(buffer, piece.first.data(), size_t(n));
    if (time) *time = piece.second;
    return n;
  }
  bool reserved(void*, void*) override { return false; }
  Port* find(const std::string& name) {
    for (auto& e : open) {
      if (e.second->name == name) return e.second;
    }
    return nullptr;
  }
  size_t sends() const {
    size_t n = 0;
    for (const std::string& l : log) n += l.rfind("send ", 0) == 0;
    return n;
  }
};

// A clock the test moves by hand.
struct TestClock {
  static int64_t& now() {
    static int64_t value = 1000000000;
    return value;
  }
  static int64_t read() { return now(); }
  TestClock() { Clock_SetTimeSource(read); }
  ~TestClock() { Clock_SetTimeSource(nullptr); }
  void advanceMs(int64_t ms) { now() += ms * 1000; }
};

constexpr uint32_t kPeerA = 0x0A000002u;  // 10.0.0.2
constexpr uint32_t kPeerB = 0x0A000003u;  // 10.0.0.3
constexpr uint32_t kLocalIp = 0x0A000001u;

inline PacketSource FromAddress(uint32_t address, int32_t port) {
  PacketSource s;
  s.kind = BRIDGE_DATAGRAM;
  s.address = address;
  s.port = port;
  return s;
}

inline Bytes Reply(const char* name, int32_t version = 0, int32_t syncPort = 0, const char* address = "/orvex") {
  return Msg(address).tags(",siii").str(name).i(version).i(0).i(syncPort).b;
}

// An engine as the daemon runs it, without its socket: what it sends is
// recorded, its local ports are recording handlers and its clock is set
// by hand.
struct Rig {
  TestClock clock;
  RecordingTransport transport;
  RecordingHandler midi;
  RecordingHandler kbmouse;
  DAEMON* engine;
  int64_t time = 5000000;

  explicit Rig(DAEMON* d = nullptr, uint32_t flags = DAEMON_DAEMON_FLAGS & ~(DAEMON_BIND_UDP | DAEMON_BLOCKING_UDP))
      : engine(d ? d : new DAEMON) {
    owned = d == nullptr;
    DaemonTransport t = transport.table();
    Daemon_SetTransport(engine, &t);
    engine->setHandlers(&midi, &kbmouse);
    Daemon_SetHostName(engine, "thishost");
    uint32_t local = kLocalIp;
    Daemon_SetLocalAddresses(engine, &local, 1);
    engine->start(flags);
    transport.sent.clear();
  }
  ~Rig() {
    engine->stop(false);
    if (owned) delete engine;
  }
  void packet(const Bytes& b, const PacketSource& source) {
    engine->receivePacket(b.data(), int32_t(b.size()), &source, time);
  }
  void from(uint32_t address, const Bytes& b, int32_t port = 8001) { packet(b, FromAddress(address, port)); }
  void peer(uint32_t address, const char* name, int32_t syncPort = 0) { from(address, Reply(name, 0, syncPort)); }
  std::vector<std::string> to(uint32_t address, int32_t port = 8001) const { return transport.messagesTo(address, port); }
  SHAREDPORT* port(int32_t list, const char* name) { return engine->ports[list].find(name); }
  bool owned = true;
};
