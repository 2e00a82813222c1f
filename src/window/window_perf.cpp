// The frame statistics overlay: frames per second, average and worst frame
// time and the number of slow frames of the last full second, drawn in a
// column of the top-level window at the end of its redraw.
#include <charconv>
#include <cstring>

#include "graphics/render.h"
#include "platform/host/clock.h"
#include "window/window_draw_internal.h"

namespace {

constexpr double kSlowFrame = 0.025;  // seconds
constexpr int32_t kColumnX = 400;
constexpr int32_t kColumnY = 400;
constexpr int32_t kLineStep = 15;
constexpr int32_t kLineWidth = 95;
constexpr int32_t kLineHeight = 20;

struct PerfState {
  bool started = false;
  float previous = 0.0f;     // time of the previous call (s)
  float periodStart = 0.0f;
  bool periodDone = false;   // a whole period completed
  bool shownFromFrame = false;
  int32_t frames = 0;
  double sum = 0.0;
  double largest = 0.0;
  int32_t slow = 0;
  // Shown values.
  double fps = 0.0;
  double average = 0.0;
  double worst = 0.0;
  int32_t shownSlow = 0;
  void* label = nullptr;     // made on the first draw, kept for the run
};

PerfState& Perf() {
  static PerfState state;
  return state;
}

void CountFrame(PerfState& p, float now) {
  if (!p.started) {
    // The first call starts the period; there is no previous frame.
    p.started = true;
    p.previous = now;
    p.periodStart = now;
  }
  double frame = double(now) - p.previous;
  p.previous = now;
  ++p.frames;
  p.sum += frame;
  if (frame > p.largest) p.largest = frame;
  if (frame > kSlowFrame) ++p.slow;
  double elapsed = double(now) - p.periodStart;
  if (elapsed >= 1.0) {
    p.shownSlow = p.slow;
    p.average = p.sum / p.frames;
    p.worst = p.largest;
    p.fps = p.frames / elapsed;
    p.periodStart = now;
    p.periodDone = true;
    p.frames = 0;
    p.sum = 0.0;
    p.largest = 0.0;
    p.slow = 0;
  } else if (!p.periodDone && !p.shownFromFrame && frame > 0.0) {
    p.shownFromFrame = true;
    p.average = p.worst = frame;
    p.fps = 1.0 / frame;
    p.shownSlow = frame > kSlowFrame ? 1 : 0;
  }
}

// "<value with one decimal><suffix>", or "<prefix><value><suffix>",
// independent of the locale.
void FormatLine(char* out, size_t size, const char* prefix, double value, const char* suffix) {
  char number[64];
  auto result = std::to_chars(number, number + sizeof(number) - 1, value, std::chars_format::fixed, 1);
  *(result.ec == std::errc() ? result.ptr : number) = 0;
  std::strncpy(out, prefix, size - 1);
  out[size - 1] = 0;
  std::strncat(out, number, size - 1 - std::strlen(out));
  std::strncat(out, suffix, size - 1 - std::strlen(out));
}

void DrawLine(void* label, int32_t y, const char* text) {
  WindowGfx_FillRect(kColumnX, y, kLineWidth, kLineHeight, 0);
  const WindowResourceHooks& hooks = Window_ResourceHooks();
  if (!label) return;
  if (hooks.labelSetText) hooks.labelSetText(label, text);
  if (hooks.labelSetColour) hooks.labelSetColour(label, 0);
  if (hooks.labelDraw) hooks.labelDraw(label, kColumnX + 1, y + 1);
  if (hooks.labelSetColour) hooks.labelSetColour(label, 0x808080);
  if (hooks.labelDraw) hooks.labelDraw(label, kColumnX, y);
}

}  // namespace

void Window_SetPerfOverlay(int32_t on) { WindowSystem().perfOverlay = on ? 1 : 0; }

int32_t Window_GetPerfOverlay() { return WindowSystem().perfOverlay; }

int32_t Perf_DrawOverlay(WINDOW* window, WindowRect* list, int32_t count, int32_t capacity) {
  if (!Window_IsValid(window)) return count;
  PerfState& p = Perf();
  CountFrame(p, Clock_Seconds());

  const WindowResourceHooks& hooks = Window_ResourceHooks();
  if (!p.label && hooks.labelCreate) {
    p.label = hooks.labelCreate();
    if (p.label) {
      if (hooks.labelSetBox) hooks.labelSetBox(p.label, 0, 0, 32767, 32767);
      if (hooks.labelSetFontSize) {
        hooks.labelSetFontSize(p.label, Window_FontSize(WindowSystem().hintFont));
      }
      if (hooks.labelSetAlignment) hooks.labelSetAlignment(p.label, 0x50);
    }
  }

  // The top-level window's own space, unzoomed.
  if (DrawContext* context = Render_Context()) {
    context->setOrigin(0, 0);
    context->resetZoom();
    context->viewWidth = window->rect.width;
    context->viewHeight = window->rect.height;
    context->clipBounds = RenderRect{0, 0, window->rect.width, window->rect.height};
    context->restoreClip();
  }
  char text[96];
  FormatLine(text, sizeof(text), "", p.fps, " fps");
  DrawLine(p.label, kColumnY, text);
  FormatLine(text, sizeof(text), "avg ", p.average * 1000.0, " ms");
  DrawLine(p.label, kColumnY + kLineStep, text);
  FormatLine(text, sizeof(text), "worst ", p.worst * 1000.0, " ms");
  DrawLine(p.label, kColumnY + 2 * kLineStep, text);
  char number[16];
  auto result = std::to_chars(number, number + sizeof(number) - 1, p.shownSlow);
  *result.ptr = 0;
  std::strcpy(text, "slow ");
  std::strcat(text, number);
  DrawLine(p.label, kColumnY + 3 * kLineStep, text);

  // Presented: exactly the four lines, the last one to its bottom. (Above
  // them the back buffer may hold another window's pixels.)
  const WindowRect column{kColumnX, kColumnY, kLineWidth, 3 * kLineStep + kLineHeight};
  return list ? RectList_Subtract(list, count, capacity, &column) : count;
}

// Forgets the statistics and the label view (tests; the label is given back
// through the hooks).
void Perf_Reset() {
  PerfState& p = Perf();
  void* label = p.label;
  p = PerfState();
  const WindowResourceHooks& hooks = Window_ResourceHooks();
  if (label && hooks.labelDestroy) hooks.labelDestroy(label);
}
