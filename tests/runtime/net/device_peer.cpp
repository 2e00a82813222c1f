// A stand-in for a device, run as its own process by the link tests (and by
// the editor's connection tests): it answers discovery queries on UDP 8001,
// accepts one editor at a time on TCP 8002 and speaks length-prefixed OSC
// records there. It carries its own small codec on purpose: it must not
// agree with the runtime merely because it shares the runtime's code.
//
// Standard input takes one command a line, each acknowledged with
// "ok <command>" once done:
//   hold / read            stop or resume reading the connection
//   qbml <text>            send "/qbml" ",s" text
//   interface <name>       send "/interface" ",b" name
//   hex <bytes>            send raw bytes (hex digits)
//   drop                   close the connection
//   reset                  reset the connection (RST: closed with a zero
//                          linger time)
//   quit                   end the process
// Standard output reports what happened, one line each:
//   listening              both ports are bound (first line)
//   discovery <port>       a "/hostname" or "/orvex" query was answered
//                          (sender's port)
//   connected / closed     the editor came or went
//   keepalive              a zero-length record
//   record <hex>           one record's packet (without its length word)
//   error <text>           a record the peer refused (the connection drops)
// Arguments: [name] (default "PeerDevice"), the name discovery answers with.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kMaxRecord = 32u << 20;

void Say(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

void PutWord(Bytes& b, uint32_t w) {
  b.push_back(uint8_t(w >> 24));
  b.push_back(uint8_t(w >> 16));
  b.push_back(uint8_t(w >> 8));
  b.push_back(uint8_t(w));
}

uint32_t GetWord(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// A text with its NUL, padded with zeros to a multiple of four.
void PutText(Bytes& b, const std::string& s) {
  b.insert(b.end(), s.begin(), s.end());
  do b.push_back(0);
  while (b.size() % 4);
}

std::string Hex(const uint8_t* p, size_t n) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (size_t k = 0; k < n; k++) {
    out += digits[p[k] >> 4];
    out += digits[p[k] & 15];
  }
  return out;
}

Bytes FromHex(const std::string& s) {
  Bytes out;
  auto nibble = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
  for (size_t k = 0; k + 1 < s.size(); k += 2) out.push_back(uint8_t(nibble(s[k]) << 4 | nibble(s[k + 1])));
  return out;
}

bool SendAll(int fd, const Bytes& b) {
  size_t at = 0;
  while (at < b.size()) {
    ssize_t n = ::send(fd, b.data() + at, b.size() - at, MSG_NOSIGNAL);
    if (n <= 0) return false;
    at += size_t(n);
  }
  return true;
}

int Listen(int type, int port) {
  int fd = ::socket(AF_INET, type, 0);
  if (fd < 0) return -1;
  int one = 1;
  if (type == SOCK_STREAM) setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_port = htons(uint16_t(port));
  at.sin_addr.s_addr = htonl(INADDR_ANY);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) return -1;
  if (type == SOCK_STREAM && ::listen(fd, 1) != 0) return -1;
  return fd;
}

class Peer {
 public:
  explicit Peer(std::string name) : name_(std::move(name)) {}

  int Run() {
    udp_ = Listen(SOCK_DGRAM, 8001);
    server_ = Listen(SOCK_STREAM, 8002);
    if (udp_ < 0 || server_ < 0) {
      Say("error cannot bind 8001 and 8002");
      return 1;
    }
    Say("listening");
    for (;;) {
      pollfd fds[4] = {{0, POLLIN, 0}, {udp_, POLLIN, 0}, {server_, POLLIN, 0}, {conn_, short(hold_ ? 0 : POLLIN), 0}};
      if (::poll(fds, conn_ >= 0 ? 4 : 3, -1) < 0) return 2;
      if (fds[0].revents && !Command()) return 0;
      if (fds[1].revents & POLLIN) Discovery();
      if (fds[2].revents & POLLIN) Accept();
      if (conn_ >= 0 && fds[3].revents) Read();
    }
  }

 private:
  // A "/hostname" or "/orvex" query (the address alone, or a zero word
  // after it) gets the reply under the same address: ",siii" name, version
  // 5800, 0, sync port -1.
  void Discovery() {
    uint8_t buffer[1500];
    sockaddr_in from{};
    socklen_t size = sizeof from;
    ssize_t n = ::recvfrom(udp_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &size);
    static const uint8_t query[12] = {'/', 'h', 'o', 's', 't', 'n', 'a', 'm', 'e', 0, 0, 0};
    static const uint8_t orvexQuery[8] = {'/', 'o', 'r', 'v', 'e', 'x', 0, 0};
    std::string address;
    if (n >= 12 && std::memcmp(buffer, query, 12) == 0) {
      if (n > 12 && !(n == 16 && GetWord(buffer + 12) == 0)) return;  // a reply, not a query
      address = "/hostname";
    } else if (n >= 8 && std::memcmp(buffer, orvexQuery, 8) == 0) {
      if (n > 8 && !(n == 12 && GetWord(buffer + 8) == 0)) return;
      address = "/orvex";
    } else {
      return;
    }
    Bytes reply;
    PutText(reply, address);
    PutText(reply, ",siii");
    PutText(reply, name_);
    PutWord(reply, 5800);
    PutWord(reply, 0);
    PutWord(reply, 0xFFFFFFFFu);
    ::sendto(udp_, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), size);
    Say("discovery " + std::to_string(ntohs(from.sin_port)));
  }

  void Accept() {
    int fd = ::accept(server_, nullptr, nullptr);
    if (fd < 0) return;
    if (conn_ >= 0) {
      ::close(fd);  // one editor at a time
      return;
    }
    conn_ = fd;
    pending_.clear();
    Say("connected");
  }

  void Close(const char* why) {
    if (conn_ < 0) return;
    ::close(conn_);
    conn_ = -1;
    pending_.clear();
    Say(why);
  }

  void Read() {
    uint8_t buffer[65536];
    ssize_t n = ::recv(conn_, buffer, sizeof buffer, 0);
    if (n <= 0) {
      Close("closed");
      return;
    }
    pending_.insert(pending_.end(), buffer, buffer + n);
    size_t at = 0;
    while (pending_.size() - at >= 4) {
      const uint32_t length = GetWord(pending_.data() + at);
      if (length > kMaxRecord) {
        Say("error record length " + std::to_string(length));
        Close("closed");
        return;
      }
      if (pending_.size() - at - 4 < length) break;
      if (length == 0) {
        Say("keepalive");
      } else {
        Say("record " + Hex(pending_.data() + at + 4, length));
      }
      at += 4 + length;
    }
    pending_.erase(pending_.begin(), pending_.begin() + long(at));
  }

  void SendRecord(const Bytes& packet) {
    if (conn_ < 0) return;
    Bytes record;
    PutWord(record, uint32_t(packet.size()));
    record.insert(record.end(), packet.begin(), packet.end());
    if (!SendAll(conn_, record)) Close("closed");
  }

  // Reads standard input and runs each whole line; false to end.
  bool Command() {
    char buffer[65536];
    ssize_t n = ::read(0, buffer, sizeof buffer);
    if (n <= 0) return false;
    input_.append(buffer, size_t(n));
    size_t end;
    while ((end = input_.find('\n')) != std::string::npos) {
      std::string text = input_.substr(0, end);
      input_.erase(0, end + 1);
      if (!text.empty() && text.back() == '\r') text.pop_back();
      if (!Run(text)) return false;
    }
    return true;
  }

  bool Run(const std::string& text) {
    const size_t space = text.find(' ');
    const std::string verb = text.substr(0, space);
    const std::string rest = space == std::string::npos ? "" : text.substr(space + 1);
    if (verb == "quit") return false;
    if (verb == "hold") {
      hold_ = true;
    } else if (verb == "read") {
      hold_ = false;
    } else if (verb == "qbml") {
      Bytes packet;
      PutText(packet, "/qbml");
      PutText(packet, ",s");
      PutText(packet, rest);
      SendRecord(packet);
    } else if (verb == "interface") {
      Bytes packet;
      PutText(packet, "/interface");
      PutText(packet, ",b");
      PutWord(packet, uint32_t(rest.size()));
      packet.insert(packet.end(), rest.begin(), rest.end());
      while (packet.size() % 4) packet.push_back(0);
      SendRecord(packet);
    } else if (verb == "hex") {
      if (conn_ >= 0 && !SendAll(conn_, FromHex(rest))) Close("closed");
    } else if (verb == "drop") {
      Close("closed");
    } else if (verb == "reset") {
      if (conn_ >= 0) {
        linger now{1, 0};
        setsockopt(conn_, SOL_SOCKET, SO_LINGER, &now, sizeof now);
      }
      Close("closed");
    }
    Say("ok " + verb);
    return true;
  }

  std::string name_;
  int udp_ = -1;
  int server_ = -1;
  int conn_ = -1;
  bool hold_ = false;
  Bytes pending_;
  std::string input_;
};

}  // namespace

int main(int argc, char** argv) {
  Peer peer(argc > 1 ? argv[1] : "PeerDevice");
  return peer.Run();
}
