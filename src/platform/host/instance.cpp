#include "platform/host/instance.h"
#include "platform/host/host_testing.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "platform/error.h"
#include "platform/host/prefs.h"
#include "platform/memory.h"
#include "platform/strings.h"

namespace {

// The listener's greeting: these four bytes, then the application code in
// reading order.
constexpr char kGreeting[4] = {'T', 'V', 'I', 'N'};
constexpr uint8_t kAccepted = 1;

struct Request {
  int32_t kind;
  std::string text;
};

struct InstanceState {
  std::mutex lock;  // guards queue, notify
  std::deque<Request> queue;
  INSTANCE_NOTIFY notify = nullptr;
  void* notifyUser = nullptr;

  // Owned by the user-interface thread.
  bool active = false;
  uint32_t code = 0;
  int lockFd = -1;
  int listenFd = -1;
  int stopPipe[2] = {-1, -1};
  std::string socketPath;
  std::thread listener;
};

InstanceState& State() {
  static InstanceState* state = new InstanceState;  // lives as long as the process
  return *state;
}

std::atomic<uint32_t> g_peerUid{0xFFFFFFFFu};

uint32_t ExpectedPeerUid() {
  uint32_t uid = g_peerUid.load();
  return uid == 0xFFFFFFFFu ? uint32_t(getuid()) : uid;
}

int64_t NowMs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Waits until fd is ready for `events` or the deadline passed. true when
// ready (an error or hang-up counts as ready: the following call reports it).
bool WaitReady(int fd, short events, int64_t deadline) {
  for (;;) {
    int64_t left = deadline - NowMs();
    if (left < 0) left = 0;
    struct pollfd pfd = {fd, events, 0};
    int rc = poll(&pfd, 1, int(left));
    if (rc > 0) return true;
    if (rc == 0) return false;
    if (errno != EINTR) return false;
  }
}

// Reads exactly n bytes before the deadline. 1 done, 0 the peer closed
// before the first byte, -1 anything else.
int ReadExact(int fd, void* buffer, size_t n, int64_t deadline) {
  uint8_t* p = static_cast<uint8_t*>(buffer);
  size_t got = 0;
  while (got < n) {
    if (!WaitReady(fd, POLLIN, deadline)) return -1;
    ssize_t r = recv(fd, p + got, n - got, MSG_DONTWAIT);
    if (r < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      return -1;
    }
    if (r == 0) return got == 0 ? 0 : -1;
    got += size_t(r);
  }
  return 1;
}

bool WriteExact(int fd, const void* data, size_t n, int64_t deadline) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  size_t sent = 0;
  while (sent < n) {
    if (!WaitReady(fd, POLLOUT, deadline)) return false;
    ssize_t r = send(fd, p + sent, n - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (r < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      return false;
    }
    sent += size_t(r);
  }
  return true;
}

void PutU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
uint32_t GetU32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

std::string CodeText(uint32_t code) {
  char text[5];
  FourCC_ToText(code, text);
  std::string s;
  for (int i = 0; i < 4; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (Char_IsAlpha(c) || Char_IsDigit(c) || c == '_' || c == '-') {
      s.push_back(char(c));
    } else {
      static const char kHex[] = "0123456789ABCDEF";
      s += '%';
      s += kHex[c >> 4];
      s += kHex[c & 15];
    }
  }
  return s;
}

// A folder that only this user can enter: created 0700 when missing; an
// existing one must be a real folder owned by the user, and is narrowed to
// 0700.
bool MakePrivateFolder(const std::string& path) {
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid()) return false;
  if ((st.st_mode & 077) != 0 && chmod(path.c_str(), 0700) != 0) return false;
  return true;
}

bool InstanceFolder(std::string& out) {
  const char* runtime = getenv("XDG_RUNTIME_DIR");
  struct stat st;
  if (runtime && runtime[0] == '/' && stat(runtime, &st) == 0 && S_ISDIR(st.st_mode)) {
    out = std::string(runtime) + "/Tollivarne";
  } else {
    out = "/tmp/Tollivarne-" + std::to_string(getuid());
  }
  return MakePrivateFolder(out);
}

bool MakeAddress(const std::string& path, struct sockaddr_un& address) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

void Enqueue(int32_t kind, std::string text) {
  InstanceState& s = State();
  INSTANCE_NOTIFY notify;
  void* user;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.queue.size() >= size_t(INSTANCE_MAX_QUEUED)) return;
    s.queue.push_back(Request{kind, std::move(text)});
    notify = s.notify;
    user = s.notifyUser;
  }
  if (notify) notify(user);
}

bool PeerAllowed(int fd) {
  struct ucred cred;
  socklen_t length = sizeof cred;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0 || length != sizeof cred) return false;
  return uint32_t(cred.uid) == ExpectedPeerUid();
}

// One hand-over: greeting, then texts until the peer closes. Anything out
// of bounds ends the connection without queueing that text.
void ServeConnection(int fd, uint32_t code) {
  if (!PeerAllowed(fd)) return;
  int64_t deadline = NowMs() + INSTANCE_CONNECTION_MS;
  uint8_t greeting[8];
  std::memcpy(greeting, kGreeting, 4);
  char codeText[5];
  FourCC_ToText(code, codeText);
  std::memcpy(greeting + 4, codeText, 4);
  if (!WriteExact(fd, greeting, sizeof greeting, deadline)) return;
  Enqueue(INSTANCE_REQUEST_ACTIVATE, std::string());
  std::string text;
  for (int32_t count = 0; count < INSTANCE_MAX_TEXTS; ++count) {
    uint8_t header[4];
    int rc = ReadExact(fd, header, sizeof header, deadline);
    if (rc <= 0) return;  // the peer is done, or broke off
    uint32_t length = GetU32(header);
    if (length < 2 || length > uint32_t(INSTANCE_MAX_TEXT)) return;  // empty or oversized
    text.resize(length);
    if (ReadExact(fd, text.data(), length, deadline) != 1) return;
    if (text[length - 1] != 0 || std::memchr(text.data(), 0, length - 1) != nullptr) return;
    text.resize(length - 1);
    Enqueue(INSTANCE_REQUEST_DOCUMENT, text);
    if (!WriteExact(fd, &kAccepted, 1, deadline)) return;
  }
}

void ListenerMain(int listenFd, int stopFd, uint32_t code) {
  for (;;) {
    struct pollfd pfd[2] = {{listenFd, POLLIN, 0}, {stopFd, POLLIN, 0}};
    int rc = poll(pfd, 2, -1);
    if (rc < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (pfd[1].revents) return;
    if (!(pfd[0].revents & POLLIN)) {
      if (pfd[0].revents & (POLLERR | POLLHUP | POLLNVAL)) return;
      continue;
    }
    int fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) {
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
        struct timespec pause = {0, 10000000};
        nanosleep(&pause, nullptr);
      }
      continue;
    }
    ServeConnection(fd, code);
    shutdown(fd, SHUT_RDWR);
    close(fd);
  }
}

// Starts listening as the first instance. false leaves nothing behind.
bool StartListening(InstanceState& s, const std::string& folder) {
  std::string path = folder + "/" + CodeText(s.code) + ".sock";
  struct sockaddr_un address;
  if (!MakeAddress(path, address)) return false;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  // We hold the lock, so a socket file there is a leftover of an instance
  // that died: take it over.
  unlink(path.c_str());
  if (bind(fd, reinterpret_cast<struct sockaddr*>(&address), sizeof address) != 0 || chmod(path.c_str(), 0600) != 0 ||
      listen(fd, 16) != 0) {
    close(fd);
    unlink(path.c_str());
    return false;
  }
  if (pipe2(s.stopPipe, O_CLOEXEC) != 0) {
    close(fd);
    unlink(path.c_str());
    return false;
  }
  s.listenFd = fd;
  s.socketPath = path;
  try {
    s.listener = std::thread(ListenerMain, fd, s.stopPipe[0], s.code);
  } catch (...) {
    close(fd);
    unlink(path.c_str());
    close(s.stopPipe[0]);
    close(s.stopPipe[1]);
    s.stopPipe[0] = s.stopPipe[1] = -1;
    s.listenFd = -1;
    s.socketPath.clear();
    return false;
  }
  return true;
}

// Connects to the running instance, retrying while it may still be between
// taking the lock and listening.
int ConnectToRunning(const std::string& path, int64_t deadline) {
  struct sockaddr_un address;
  if (!MakeAddress(path, address)) return -1;
  for (;;) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    int rc = connect(fd, reinterpret_cast<struct sockaddr*>(&address), sizeof address);
    if (rc == 0) return fd;
    int err = errno;
    if (err == EINPROGRESS || err == EAGAIN) {
      // The listener's backlog is full: wait for room.
      if (WaitReady(fd, POLLOUT, deadline)) {
        int soError = 0;
        socklen_t length = sizeof soError;
        if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &length) == 0 && soError == 0) return fd;
      }
    }
    close(fd);
    if (NowMs() >= deadline || (err != ENOENT && err != ECONNREFUSED && err != EAGAIN && err != EINPROGRESS))
      return -1;
    struct timespec pause = {0, 10000000};
    nanosleep(&pause, nullptr);
  }
}

// The second start: hands the arguments over. Failures are silent; the
// caller ends either way.
void HandOver(const std::string& folder, uint32_t code, int32_t argc, char** argv) {
  std::string path = folder + "/" + CodeText(code) + ".sock";
  int fd = ConnectToRunning(path, NowMs() + INSTANCE_TIMEOUT_MS);
  if (fd < 0) return;
  // The listener must be one of ours and of this user.
  uint8_t greeting[8];
  char codeText[5];
  FourCC_ToText(code, codeText);
  bool ok = PeerAllowed(fd) && ReadExact(fd, greeting, sizeof greeting, NowMs() + INSTANCE_TIMEOUT_MS) == 1 &&
            std::memcmp(greeting, kGreeting, 4) == 0 && std::memcmp(greeting + 4, codeText, 4) == 0;
  for (int32_t i = 1; ok && argv && i < argc && i <= INSTANCE_MAX_TEXTS; ++i) {
    dstring text;
    if (!Platform_MakeAbsoluteArgument(argv[i], &text)) continue;
    size_t length = size_t(text.length) + 1;
    if (text.length == 0 || length > size_t(INSTANCE_MAX_TEXT)) continue;  // the listener would refuse it
    std::string frame(4, '\0');
    PutU32(reinterpret_cast<uint8_t*>(frame.data()), uint32_t(length));
    frame.append(text.c_str(), length);
    uint8_t ack = 0;
    int64_t deadline = NowMs() + INSTANCE_TIMEOUT_MS;
    ok = WriteExact(fd, frame.data(), frame.size(), deadline) && ReadExact(fd, &ack, 1, deadline) == 1 &&
         ack == kAccepted;
  }
  shutdown(fd, SHUT_RDWR);
  close(fd);
}

}  // namespace

int32_t Platform_MakeAbsoluteArgument(const char* argument, string* out) {
  if (!out) return 0;
  if (!argument || !*argument) {
    out->clear();
    return 0;
  }
  // The text is handed on whole or not at all: a path cut to what the
  // string can hold would name another file.
  auto whole = [out](const char* text) -> int32_t {
    const size_t length = std::strlen(text);
    out->set(text);
    if (size_t(out->length) == length) return 1;
    out->clear();
    // A string that grows fell short of memory, a fixed one of room.
    if (out->canGrow()) return Error_Set("Out of memory: the path could not be kept: %.64s...", text);
    return Error_Set("The path is too long: %.64s...", text);
  };
  if (argument[0] == '/' || argument[0] == '-') return whole(argument);
  char* cwd = getcwd(nullptr, 0);
  if (!cwd) return whole(argument);
  std::string joined = cwd;
  std::free(cwd);
  const char* rest = argument;
  while (rest[0] == '.' && rest[1] == '/') {
    rest += 2;
    while (*rest == '/') ++rest;
  }
  if (joined.empty() || joined.back() != '/') joined.push_back('/');
  joined += rest;
  if (joined.size() >= size_t(INT32_MAX)) {
    out->clear();
    return Error_Set("The path is too long");
  }
  out->reserve(int(joined.size()), false);
  return whole(joined.c_str());
}

int32_t Platform_CheckSingleInstance(int32_t argc, char** argv, uint32_t code) {
  if (code == 0) return 1;  // no application to meet: run, without preferences
  InstanceState& s = State();
  if (s.active) return s.code == code ? 1 : 0;

  std::string folder;
  if (!InstanceFolder(folder)) {
    // Without a private runtime folder there is no safe rendezvous: run as
    // the instance rather than refuse to start.
    Prefs_RecordApplicationCode(code);
    return 1;
  }
  std::string lockPath = folder + "/" + CodeText(code) + ".lock";
  int lockFd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lockFd < 0) {
    Prefs_RecordApplicationCode(code);
    return 1;
  }
  int rc;
  do rc = flock(lockFd, LOCK_EX | LOCK_NB);
  while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    close(lockFd);
    if (errno != EWOULDBLOCK) {
      Prefs_RecordApplicationCode(code);
      return 1;
    }
    HandOver(folder, code, argc, argv);
    return 0;
  }

  s.code = code;
  s.lockFd = lockFd;
  s.active = true;
  Prefs_RecordApplicationCode(code);
  // A failure to listen leaves a working instance that later starts cannot
  // reach; they still see the lock and end.
  StartListening(s, folder);
  return 1;
}

int32_t Platform_NextInstanceRequest(string* text) {
  InstanceState& s = State();
  Request request;
  {
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.queue.empty()) return INSTANCE_REQUEST_NONE;
    request = std::move(s.queue.front());
    s.queue.pop_front();
  }
  if (text && request.kind == INSTANCE_REQUEST_DOCUMENT) {
    text->reserve(int(request.text.size()), false);
    text->setN(request.text.data(), int(request.text.size()));
  }
  return request.kind;
}

void Platform_SetInstanceNotify(INSTANCE_NOTIFY notify, void* user) {
  InstanceState& s = State();
  std::lock_guard<std::mutex> guard(s.lock);
  s.notify = notify;
  s.notifyUser = user;
}

void Platform_EndSingleInstance() {
  InstanceState& s = State();
  if (!s.active) return;
  if (s.listener.joinable()) {
    char stop = 1;
    ssize_t ignored = write(s.stopPipe[1], &stop, 1);
    (void)ignored;
    s.listener.join();
  }
  if (s.listenFd >= 0) close(s.listenFd);
  if (!s.socketPath.empty()) unlink(s.socketPath.c_str());
  for (int& fd : s.stopPipe) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
  close(s.lockFd);  // releases the lock
  s.listenFd = -1;
  s.lockFd = -1;
  s.socketPath.clear();
  s.active = false;
  s.code = 0;
  std::lock_guard<std::mutex> guard(s.lock);
  s.queue.clear();
}

void Platform_SetInstancePeerUidForTests(uint32_t uid) { g_peerUid.store(uid); }
