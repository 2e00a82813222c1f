// Generated projects for the load benchmarks: pages of objects with
// variables, scripts and project images, as QBML text, and a runtime on a
// headless host window to load them into.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "common/error_text.h"
#include "platform/base64.h"
#include "platform/display.h"
#include "platform/display_testing.h"
#include "platform/error.h"
#include "platform/host/oswindow_headless_testing.h"
#include "window/window.h"
#include "runtime/runtime.h"

namespace benchproject {

inline void Put32(std::string& out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out += char((v >> s) & 0xFF);
}

inline void Chunk(std::string& out, const char* type, const std::string& data) {
  Put32(out, uint32_t(data.size()));
  std::string body = std::string(type, 4) + data;
  out += body;
  Put32(out, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
}

// An RGBA PNG of w x h pixels of noise (so that it does not compress away).
inline std::string NoisePng(int w, int h, uint32_t seed) {
  std::string raw;
  for (int y = 0; y < h; y++) {
    raw += '\0';
    for (int x = 0; x < 4 * w; x++) {
      seed = seed * 1664525u + 1013904223u;
      raw += char(seed >> 24);
    }
  }
  uLongf size = compressBound(uLong(raw.size()));
  std::string packed(size, '\0');
  compress(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
           uLong(raw.size()));
  packed.resize(size);
  std::string png = "\x89PNG\r\n\x1a\n";
  std::string header;
  Put32(header, uint32_t(w));
  Put32(header, uint32_t(h));
  header += std::string("\x08\x06\x00\x00\x00", 5);
  Chunk(png, "IHDR", header);
  Chunk(png, "IDAT", packed);
  Chunk(png, "IEND", "");
  return png;
}

// What a generated project holds. Object i goes to page i % pages and is
// of the class classes[i % classes.size()]; the first `variables` objects
// carry two variables (one reads the next object, one is mapped to MIDI),
// the first `scripts` objects a script of 36 lines.
struct ProjectShape {
  int objects = 500;
  int variables = 200;
  int scripts = 100;
  int images = 10;
  int pages = 5;
  std::vector<std::string> classes{"ORVEX"};
};

inline std::string ProjectText(const ProjectShape& shape) {
  std::string t = "<RESET/><PROJECT version=\"5800\" width=\"800\" height=\"600\"/>\n";
  const int objects = shape.objects;
  for (int page = 0; page < shape.pages; page++) {
    t += "<WINDOW class=\"QUIBINTERFACE\" text=\"Page" + std::to_string(page) + "\">\n";
    for (int i = page; i < objects; i += shape.pages) {
      const std::string n = std::to_string(i);
      const std::string& kind = shape.classes[size_t(i) % shape.classes.size()];
      t += "<WINDOW class=\"" + kind + "\" text=\"obj" + n + "\" x=\"" + std::to_string(i % 700) + "\" y=\"" +
           std::to_string(i % 500) + "\" width=\"40\" height=\"30\">\n";
      if (i < shape.variables) {
        t += "<VARIABLE name=\"v" + n + "=obj" + std::to_string((i + 1) % objects) +
             ".w * 2 + 1\" send=\"1\" osc_target=\"-2\" midi_message=\"0xB0,0xB0," + std::to_string(i % 128) +
             ",0\"/>\n<VARIABLE name=\"w=" + n + "\"/>\n";
      }
      if (i < shape.scripts) {
        std::string body;
        for (int k = 0; k < 36; k++) body += "local" + std::to_string(k) + " = w * " + std::to_string(k) + " + 1;\\n";
        t += "<SCRIPT name=\"s" + n + "\" script=\"" + body + "\" trigger_name=\"manual\"/>\n";
      }
      t += "</WINDOW>\n";
    }
    t += "</WINDOW>\n";
  }
  for (int i = 0; i < shape.images; i++) {
    const std::string png = NoisePng(136, 136, uint32_t(i + 1));
    std::vector<char> b64(Base64_EncodedSize(png.size()));
    Base64_Encode(b64.data(), png.data(), png.size());
    t += "<RESOURCE name=\"img" + std::to_string(i) + "\" scale=\"0\" type=\"png\" data=\"" + b64.data() + "\"/>\n";
  }
  return t;
}

// A runtime in editor mode on a headless 800 x 600 host window; with a
// class registration hook (Widgets_RegisterClasses) it knows the widgets.
struct RuntimeFixture {
  WINDOW* host = nullptr;
  ControllerRuntime* runtime = nullptr;
  bool ok = false;
  explicit RuntimeFixture(void (*registerClasses)(ControllerRuntime*) = nullptr) {
    OsHeadless_Reset();
    Display_SetBackend(nullptr);
    Display_ResetState();
    Window_SetResourceHooks(nullptr);
    if (Window_InitSystem() != 1) return;
    host = Window_Create(nullptr, "host", WindowLayout_Of(0, 0, 800, 600), nullptr, 0, WindowCreatedCallback());
    runtime = new ControllerRuntime();
    runtime->mode = RUNTIME_MODE_EDITOR;
    runtime->registerWidgetClasses = registerClasses;
    ok = host && runtime->init(host, 800, 600, 1ull << 31) == 1;
    if (!ok) std::fprintf(stderr, "bench: runtime init failed: %s\n", LastErrorText());
  }
  ~RuntimeFixture() {
    if (runtime) {
      runtime->shutdown();
      delete runtime;
    }
    Window_ShutdownSystem();
  }
  RuntimeFixture(const RuntimeFixture&) = delete;
  RuntimeFixture& operator=(const RuntimeFixture&) = delete;
};

}  // namespace benchproject
