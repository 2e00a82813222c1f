// Uploading a project to a device over loopback: (a) a raw blocking send of
// the same upload record, (b) the runtime's uploadXml of a ~1 MB project
// (the shape of the project load benchmark's) until the device has its last
// byte, with frames that never sleep, and (c) as many idle frames. Prints
// all three in milliseconds and the frame count; the target is (b) - (c)
// within 3 times (a).
//
// The device is a thread of this program that accepts on TCP 8002 and
// counts what arrives (the runtime binds the fixed ports: the smoke run
// gets its own network namespace).
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "controls/control.h"
#include "platform/display.h"
#include "platform/display_testing.h"
#include "platform/host/oswindow_headless_testing.h"
#include "window/window.h"
#include "runtime/runtime.h"

namespace {

using Clock = std::chrono::steady_clock;

// About 1 MB: 500 objects over five pages, 200 variables, 100 scripts and
// ten images (their data stands in as base64 text; an upload never reads
// it).
std::string ProjectText() {
  std::string t = "<RESET/><PROJECT version=\"5800\" width=\"800\" height=\"600\"/>\n";
  for (int page = 0; page < 5; page++) {
    t += "<WINDOW class=\"QUIBINTERFACE\" text=\"Page" + std::to_string(page) + "\">\n";
    for (int i = page; i < 500; i += 5) {
      const std::string n = std::to_string(i);
      t += "<WINDOW class=\"ORVEX\" text=\"obj" + n + "\" x=\"" + std::to_string(i % 700) + "\" y=\"" +
           std::to_string(i % 500) + "\" width=\"40\" height=\"30\">\n";
      if (i < 200) {
        t += "<VARIABLE name=\"v" + n + "=obj" + std::to_string((i + 1) % 500) +
             ".w * 2 + 1\" send=\"1\" osc_target=\"-2\" midi_message=\"0xB0,0xB0," + std::to_string(i % 128) +
             ",0\"/>\n<VARIABLE name=\"w=" + n + "\"/>\n";
      }
      if (i < 100) {
        std::string body;
        for (int k = 0; k < 36; k++) body += "local" + std::to_string(k) + " = w * " + std::to_string(k) + " + 1;\\n";
        t += "<SCRIPT name=\"s" + n + "\" script=\"" + body + "\" trigger_name=\"manual\"/>\n";
      }
      t += "</WINDOW>\n";
    }
    t += "</WINDOW>\n";
  }
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  uint32_t seed = 1;
  for (int i = 0; i < 10; i++) {
    std::string data(74000, 'A');
    for (char& c : data) {
      seed = seed * 1664525u + 1013904223u;
      c = kDigits[seed >> 26];
    }
    t += "<RESOURCE name=\"img" + std::to_string(i) + "\" scale=\"0\" type=\"png\" data=\"" + data + "\"/>\n";
  }
  return t;
}

// The upload record of a text: length word, "/qbml", ",b", the length and
// the text with at least one NUL, padded to four bytes.
std::string Record(const std::string& text) {
  std::string packet = std::string("/qbml\0\0\0,b\0\0", 12);
  const uint32_t n = uint32_t(text.size());
  for (int s = 24; s >= 0; s -= 8) packet += char((n >> s) & 0xFF);
  packet += text;
  do packet += '\0';
  while (packet.size() % 4);
  std::string record;
  const uint32_t length = uint32_t(packet.size());
  for (int s = 24; s >= 0; s -= 8) record += char((length >> s) & 0xFF);
  return record + packet;
}

// The device: accepts connections one after the other and counts the
// bytes of each.
struct Device {
  int listener = -1;
  std::atomic<int64_t> received{0};
  std::atomic<int32_t> connections{0};
  std::atomic<bool> stop{false};
  std::thread thread;

  bool Start() {
    listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(8002);
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 ||
        ::listen(listener, 4) != 0) {
      return false;
    }
    thread = std::thread([this] {
      while (!stop) {
        const int fd = ::accept(listener, nullptr, nullptr);
        if (fd < 0) return;
        received = 0;
        connections++;
        char buffer[1 << 16];
        for (;;) {
          const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
          if (n <= 0) break;
          received += n;
        }
        ::close(fd);
      }
    });
    return true;
  }
  void Stop() {
    stop = true;
    if (listener >= 0) ::shutdown(listener, SHUT_RDWR);
    if (thread.joinable()) thread.join();
    if (listener >= 0) ::close(listener);
  }
};

int64_t g_frames = 0;
int32_t NoSleepStep() {
  ++g_frames;
  return 1;
}

double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

void BM_Upload(benchmark::State& state) {
  OsHeadless_Reset();
  Display_SetBackend(nullptr);
  Display_ResetState();
  Window_SetResourceHooks(nullptr);
  if (Window_InitSystem() != 1 || Controls_RegisterAll() != 1) {
    state.SkipWithError("no window system");
    return;
  }
  Window_SetFrameStep(NoSleepStep);
  WINDOW* host = Window_Create(nullptr, "host", WindowLayout_Of(0, 0, 800, 600), nullptr, 0, WindowCreatedCallback());
  ControllerRuntime* runtime = new ControllerRuntime();
  runtime->mode = RUNTIME_MODE_EDITOR;
  Device device;
  if (!host || runtime->init(host, 800, 600, 1ull << 31) != 1 || !device.Start()) {
    state.SkipWithError("no runtime or device");
    delete runtime;
    Window_ShutdownSystem();
    return;
  }
  const std::string text = ProjectText();
  const std::string record = Record(text);
  double raw = 0, upload = 0, idle = 0;
  int64_t frames = 0;
  for (auto _ : state) {
    // (a) The record sent blocking on a plain connection.
    {
      const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in at{};
      at.sin_family = AF_INET;
      at.sin_port = htons(8002);
      at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      if (::connect(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) {
        state.SkipWithError("no connection");
        break;
      }
      while (device.connections < 1) std::this_thread::yield();
      const auto t0 = Clock::now();
      size_t sent = 0;
      while (sent < record.size()) {
        const ssize_t n = ::send(fd, record.data() + sent, record.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += size_t(n);
      }
      while (device.received < int64_t(record.size())) std::this_thread::yield();
      raw = Ms(t0, Clock::now());
      ::close(fd);
    }
    // (b) The runtime's upload, frames not sleeping.
    if (!runtime->connect(INADDR_LOOPBACK, 8002, 1, nullptr)) {
      state.SkipWithError("connect failed");
      break;
    }
    while (!runtime->isConnected() && runtime->link.pendingConnection) {
      NoSleepStep();
      runtime->tick();
    }
    while (device.connections < 2) std::this_thread::yield();
    g_frames = 0;
    const auto t0 = Clock::now();
    const int32_t outcome = runtime->uploadXml(text.c_str(), int32_t(text.size()));
    while (outcome == UPLOAD_SENT && device.received < int64_t(record.size())) {
      NoSleepStep();
      runtime->tick();
    }
    upload = Ms(t0, Clock::now());
    frames = g_frames;
    if (outcome != UPLOAD_SENT) state.SkipWithError("upload failed");
    // (c) As many idle frames.
    const auto t1 = Clock::now();
    for (int64_t i = 0; i < frames; ++i) {
      NoSleepStep();
      runtime->tick();
    }
    idle = Ms(t1, Clock::now());
  }
  std::printf("upload of %zu bytes: raw send %.2f ms, uploadXml %.2f ms in %lld frames, idle frames %.2f ms; "
              "(upload - idle) / raw = %.2f (target 3)\n",
              record.size(), raw, upload, static_cast<long long>(frames), idle,
              (upload - idle) / (raw > 0 ? raw : 1e-9));
  runtime->disconnect();
  runtime->shutdown();
  delete runtime;
  device.Stop();
  Window_SetFrameStep(nullptr);
  Window_ShutdownSystem();
}
BENCHMARK(BM_Upload)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
