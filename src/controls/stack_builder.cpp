#include "controls/stack_builder.h"

#include <climits>
#include <utility>

#include "graphics/render.h"
#include "graphics/resources.h"

namespace {

WindowLayout DefaultLayout() {
  WindowLayout l;
  l.minWidth = l.minHeight = 0;
  l.maxWidth = l.maxHeight = INT_MAX;
  return l;
}

// The window system's default font becomes the default family at size.
void SetDefaultFontSize(int32_t size) {
  Resource* font = Resources_GetFont(nullptr, size, 0);
  if (!font) return;
  Window_SetDefaultFont(font);
  Resources_Release(font);
}

WindowCreatedCallback Wrap(StackBuilder::Created callback) {
  if (!callback) return WindowCreatedCallback();
  return [callback](WINDOW* window) { callback(window); };
}

}  // namespace

StackBuilder::StackBuilder(WINDOW* host, const WindowLayout& layout, uint32_t id)
    : StackBuilder(host, layout, id, STACK_HORIZONTAL) {}

StackBuilder::StackBuilder(WINDOW* host, const WindowLayout& layout, uint32_t id, int32_t orientation) {
  stack_ = Window_Create("STACK", "", layout, host, id, WindowCreatedCallback());
  if (!Window_IsValid(stack_)) stack_ = nullptr;
  Stack_SetOrientation(stack_, orientation);
  Stack_SetSpacing(stack_, 5);
  fontSize_ = 12;
  SetDefaultFontSize(12);
}

StackBuilder StackBuilder::vertical(WINDOW* host, const WindowLayout& layout, uint32_t id) {
  return StackBuilder(host, layout, id, STACK_VERTICAL);
}

StackBuilder::~StackBuilder() { commitPending(); }

StackBuilder& StackBuilder::add(const char* className, const char* text, uint32_t id, Created callback) {
  commitPending();
  pending_ = nullptr;
  committed_ = false;
  if (!stack_ || !Window_IsValid(stack_)) return *this;
  WINDOW* window = Window_Create(className, text, DefaultLayout(), stack_, id, Wrap(std::move(callback)));
  pending_ = Window_IsValid(window) ? window : nullptr;
  return *this;
}

StackBuilder& StackBuilder::addButton(uint32_t id, const char* caption, Created callback) {
  return add("BUTTON", caption, id, std::move(callback));
}
StackBuilder& StackBuilder::addCheckbox(uint32_t id, const char* caption, Created callback) {
  return add("CHECKBOX", caption, id, std::move(callback));
}
StackBuilder& StackBuilder::addStatic(uint32_t id, const char* text, Created callback) {
  return add("STATIC", text, id, std::move(callback));
}
StackBuilder& StackBuilder::addTextField(uint32_t id, Created callback) {
  return add("TEXTFIELD", "", id, std::move(callback));
}
StackBuilder& StackBuilder::addCombo(uint32_t id, Created callback) { return add("COMBO", "", id, std::move(callback)); }
StackBuilder& StackBuilder::addColor(uint32_t id, Created callback) {
  return add("RGBCOLOR", "", id, std::move(callback));
}
StackBuilder& StackBuilder::addClass(const char* className, uint32_t id, Created callback) {
  if (!className) {
    commitPending();
    pending_ = nullptr;
    committed_ = false;
    return *this;
  }
  return add(className, "", id, std::move(callback));
}

StackBuilder& StackBuilder::addWindow(CUSTOMWINDOW* window, uint32_t id, Created callback) {
  commitPending();
  pending_ = nullptr;
  committed_ = false;
  if (!stack_ || !window) return *this;
  WINDOW* attached = Window_Attach(window, "", DefaultLayout(), stack_, id, Wrap(std::move(callback)));
  pending_ = Window_IsValid(attached) ? attached : nullptr;
  return *this;
}

StackBuilder& StackBuilder::addBlank(uint32_t id) { return addWindow(new CUSTOMWINDOW(), id); }

StackBuilder& StackBuilder::addSeparator(uint32_t id, uint32_t colour) {
  Separator* separator = new Separator();
  if (!separator) return *this;
  separator->lineColour = colour;
  separator->inset = 4;
  separator->thickness = 1;
  separator->vertical = Stack_GetOrientation(stack_) == STACK_HORIZONTAL;
  commitPending();
  pending_ = nullptr;
  committed_ = false;
  if (!stack_) {
    delete separator;
    return *this;
  }
  WINDOW* attached = Window_Attach(separator, "", DefaultLayout(), stack_, id, WindowCreatedCallback());
  pending_ = Window_IsValid(attached) ? attached : nullptr;
  if (pending_) {
    Stack_AddFixed(stack_, pending_, 8);
    fixedTotal_ += 8;
    ++count_;
    committed_ = true;
  }
  return *this;
}

StackBuilder& StackBuilder::addStack(uint32_t id, int32_t orientation, Fill fill, int32_t spacing,
                                     Created callback) {
  commitPending();
  pending_ = nullptr;
  committed_ = false;
  if (!stack_) return *this;
  WINDOW* nested = Window_Create("STACK", "", DefaultLayout(), stack_, id, Wrap(std::move(callback)));
  if (!Window_IsValid(nested)) return *this;
  const uint64_t serial = Window_GetSerial(nested);
  StackBuilder inner;
  inner.stack_ = nested;
  Stack_SetOrientation(nested, orientation);
  Stack_SetSpacing(nested, spacing);
  inner.setFontSize(12);
  inner.setFontSize(fontSize_);
  if (fill) fill(inner);
  inner.commitPending();
  inner.stack_ = nullptr;
  pending_ = Window_IsAlive(nested, serial) ? nested : nullptr;
  return *this;
}

StackBuilder& StackBuilder::addStackWithSpacing(uint32_t id, Fill fill, int32_t spacing, Created callback) {
  return addStack(id, STACK_HORIZONTAL, std::move(fill), spacing, std::move(callback));
}

StackBuilder& StackBuilder::addDefaultStack(uint32_t id, Fill fill) {
  return addStack(id, STACK_HORIZONTAL, std::move(fill), 8, nullptr);
}

StackBuilder& StackBuilder::fixed(int32_t size) {
  if (!stack_ || !pending_ || committed_) return *this;
  if (Window_IsValid(pending_)) Stack_AddFixed(stack_, pending_, size);
  fixedTotal_ += size;
  ++count_;
  committed_ = true;
  return *this;
}

StackBuilder& StackBuilder::flex(int32_t weight) {
  if (!stack_ || !pending_ || committed_) return *this;
  if (Window_IsValid(pending_)) Stack_AddFlex(stack_, pending_, weight);
  ++count_;
  committed_ = true;
  return *this;
}

StackBuilder& StackBuilder::commitPending() { return flex(1); }

StackBuilder& StackBuilder::tooltip(const char* text) {
  if (stack_ && pending_) Window_SetHint(pending_, text);
  return *this;
}

StackBuilder& StackBuilder::hidden(bool hide) {
  if (stack_ && pending_) Window_Show(pending_, hide ? 0 : 1, 0);
  return *this;
}

StackBuilder& StackBuilder::getPending(WINDOW*& out) {
  if (pending_) out = pending_;
  return *this;
}

int32_t StackBuilder::height() const {
  int64_t n = count_ + (pending_ && !committed_ ? 1 : 0);
  int64_t h = n < 2 ? fixedTotal_ : fixedTotal_ + (n - 1) * int64_t(Stack_GetSpacing(stack_));
  return h > INT32_MAX ? INT32_MAX : h < INT32_MIN ? INT32_MIN : int32_t(h);
}

StackBuilder& StackBuilder::setFontSize(int32_t points) {
  fontSize_ = points;
  SetDefaultFontSize(points);
  return *this;
}

StackBuilder& StackBuilder::setSpacing(int32_t pixels) {
  Stack_SetSpacing(stack_, pixels);
  return *this;
}

int32_t StackBuilder::getSpacing() const { return Stack_GetSpacing(stack_); }

void Separator::onCreate() { Window_SetNoFocus(this); }

int32_t Separator::onPaint(int32_t width, int32_t height) {
  Rect client;
  Window_GetClientRect(this, &client);
  const int32_t w = client.width, h = client.height, half = thickness / 2;
  RenderDriver* d = Render_Driver();
  for (int32_t i = 0; i < thickness; ++i) {
    if (vertical) {
      const int32_t x = client.x + w / 2 - half + i;
      d->drawLine(x, client.y + inset, x, client.y + h - inset, lineColour);
    } else {
      const int32_t y = client.y + h / 2 - half + i;
      d->drawLine(client.x + inset, y, client.x + w - inset, y, lineColour);
    }
  }
  return 1;
}
