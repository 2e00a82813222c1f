// StackBuilder: the fluent builder of inspectors, settings pages, panels
// and dialogs. It wraps one STACK and appends controls one at a time; each
// add makes the new child pending, and the next call places it with a
// fixed length (fixed), a stretch weight (flex), or, by adding the next
// child, with weight 1. Nested rows and columns come from addStack.
//
// Separator: the line addSeparator draws across the stack's axis.
#pragma once

#include <cstdint>
#include <functional>

#include "controls/stack.h"

class StackBuilder {
 public:
  using Created = std::function<void(WINDOW*)>;
  using Fill = std::function<void(StackBuilder&)>;

  // A horizontal STACK child of host (spacing 5) with font size 12.
  StackBuilder(WINDOW* host, const WindowLayout& layout, uint32_t id);
  // The same with a vertical stack.
  static StackBuilder vertical(WINDOW* host, const WindowLayout& layout, uint32_t id);
  StackBuilder(const StackBuilder&) = delete;
  StackBuilder& operator=(const StackBuilder&) = delete;
  // Places a pending child.
  ~StackBuilder();

  StackBuilder& addButton(uint32_t id, const char* caption, Created callback = nullptr);
  StackBuilder& addCheckbox(uint32_t id, const char* caption, Created callback = nullptr);
  StackBuilder& addStatic(uint32_t id, const char* text, Created callback = nullptr);
  StackBuilder& addTextField(uint32_t id, Created callback = nullptr);
  StackBuilder& addCombo(uint32_t id, Created callback = nullptr);
  StackBuilder& addColor(uint32_t id, Created callback = nullptr);
  StackBuilder& addClass(const char* className, uint32_t id, Created callback = nullptr);
  StackBuilder& addWindow(CUSTOMWINDOW* window, uint32_t id, Created callback = nullptr);
  StackBuilder& addBlank(uint32_t id);
  StackBuilder& addSeparator(uint32_t id, uint32_t colour = 0x282828);
  StackBuilder& addStack(uint32_t id, int32_t orientation, Fill fill, int32_t spacing, Created callback = nullptr);
  StackBuilder& addStackWithSpacing(uint32_t id, Fill fill, int32_t spacing, Created callback = nullptr);
  StackBuilder& addDefaultStack(uint32_t id, Fill fill);

  StackBuilder& fixed(int32_t size);
  StackBuilder& flex(int32_t weight);
  StackBuilder& commitPending();
  StackBuilder& tooltip(const char* text);
  StackBuilder& hidden(bool hide);
  StackBuilder& getPending(WINDOW*& out);

  int32_t height() const;
  StackBuilder& setFontSize(int32_t points);
  StackBuilder& setSpacing(int32_t pixels);
  int32_t getSpacing() const;

  WINDOW* stack() const { return stack_; }

 private:
  StackBuilder() = default;
  StackBuilder(WINDOW* host, const WindowLayout& layout, uint32_t id, int32_t orientation);
  StackBuilder& add(const char* className, const char* text, uint32_t id, Created callback);

  WINDOW* stack_ = nullptr;
  WINDOW* pending_ = nullptr;
  bool committed_ = false;
  int32_t fontSize_ = 12;
  int32_t fixedTotal_ = 0;
  int32_t count_ = 0;
};

class Separator : public CUSTOMWINDOW {
 public:
  uint32_t lineColour = 0x282828;  // ColourWord of the line
  int32_t inset = 4;
  int32_t thickness = 1;
  bool vertical = false;

  Separator() = default;
  ~Separator() override = default;
  void onCreate() override;
  int32_t onPaint(int32_t width, int32_t height) override;
};
