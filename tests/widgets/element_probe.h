// Shared steps of the button, container, menu, display and sequencer tests:
// windows made from one project element, their element written back, and a
// pixel probe.
#pragma once

#include <string>
#include <vector>

#include "graphics/render.h"
#include "window/xml_window.h"
#include "widgets_helper.h"

namespace probe {

// Applies one element under the parent and answers the window it made.
inline WINDOW* LoadElement(WINDOW* parent, const std::string& element) {
  dstring text;
  text.set(element.c_str());
  WINDOW* before = parent->last;
  if (Window_LoadXmlText(parent, &text, nullptr, nullptr, nullptr, 0, 0, 0) != 1) return nullptr;
  return parent->last != before ? parent->last : nullptr;
}

inline std::string WriteElement(WINDOW* w) {
  dstring out;
  EXPECT_EQ(1, Window_WriteXml(w, &out, WXML_TREE, 0, 0));
  return out.c_str();
}

inline uint32_t At(const std::vector<uint32_t>& pixels, int32_t w, int32_t x, int32_t y) {
  return pixels[size_t(y) * size_t(w) + size_t(x)];
}

// Number of pixels that differ from the background (the fixture's black
// ground reads back as 0).
inline int32_t Inked(const std::vector<uint32_t>& pixels, uint32_t background = 0u) {
  int32_t n = 0;
  for (uint32_t p : pixels) n += p != background;
  return n;
}

// Counts the text layouts drawn while it lives (the render driver must be
// installed: paint once first).
class TextSpy {
 public:
  TextSpy() {
    saved_ = Render_Driver()->drawTextLayout;
    Count() = 0;
    Render_Driver()->drawTextLayout = [](const DecoratedLayout*, int32_t, int32_t) { Count()++; };
  }
  ~TextSpy() { Render_Driver()->drawTextLayout = saved_; }
  static int32_t& Count() {
    static int32_t n = 0;
    return n;
  }

 private:
  void (*saved_)(const DecoratedLayout*, int32_t, int32_t) = nullptr;
};

}  // namespace probe
