// One run of the window-tree reader and writer over arbitrary bytes, with the
// properties every run must keep. Shared by the libFuzzer target
// (tests/fuzz/window_fuzz.cpp) and the corpus regression test that CI runs
// (tests/window/window_fuzz_corpus_test.cpp).
//
// What a run does with the input (read as a NUL-terminated text):
//   - loads it under a fresh container window, recording the UNDO text, with
//     two registered classes that keep class data (a container BOX and a
//     plain ITEM, both reading "colour" and NOTE child elements);
//   - hit-tests the corners and centre of every window, marks every window
//     for redraw (merging dirty rectangles) and updates the origins;
//   - writes the tree, loads that text under a second fresh window and
//     writes it again; loads the second text under a third window and
//     writes once more: after one load that normalises the tree (siblings
//     that name the same window merge), writing is stable, so the last two
//     texts must be equal;
//   - applies the recorded UNDO text to the first tree.
// Result: an empty string, or a description of the first broken property.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/parse.h"
#include "platform/strings.h"
#include "window/window.h"
#include "platform/xml_attributes.h"
#include "window/xml_window.h"

namespace window_fuzz {

inline intptr_t DataProc(WINDOW* w, uint32_t message, intptr_t a, intptr_t b, intptr_t c);

struct DataClass : public WINDOW {
  explicit DataClass(const char* name) {
    text.set(name);
    messageProc = DataProc;
  }
};

inline WINDOW* BoxClass() {
  static DataClass record("BOX");
  return &record;
}

inline WINDOW* ItemClass() {
  static DataClass record("ITEM");
  return &record;
}

// userData[0]: the number of notes (up to 3), userData[1..3] their values.
inline intptr_t DataProc(WINDOW* w, uint32_t message, intptr_t a, intptr_t b, intptr_t c) {
  switch (message) {
    case MSG_CREATE:
      if (w->windowClass == BoxClass()) w->flags |= WF_CONTAINER;
      return 1;
    case MSG_XML_READ: {
      XML_TAG* tag = reinterpret_cast<XML_TAG*>(a);
      uint32_t colour = 0;
      if (AttributeList_GetUIntList(&tag->attributes, "colour", &colour, 0, UINT32_MAX, 0, 1)) {
        w->colour = colour;
      }
      return 0;
    }
    case MSG_XML_WRITE: {
      reinterpret_cast<string*>(a)->appendf("colour=\"%u\"", w->colour);
      return 0;
    }
    case MSG_XML_WRITE_TAG: {
      string* out = reinterpret_cast<string*>(a);
      for (intptr_t i = 0; i < w->userData[0] && i < 3; ++i) {
        out->appendf("<NOTE v=\"%d\"/>\n", int(w->userData[1 + i]));
      }
      return 0;
    }
    case MSG_XML_READ_TAG: {
      XML_TAG* tag = reinterpret_cast<XML_TAG*>(a);
      if (std::strcmp(tag->name(), "NOTE") != 0) return 0;
      int32_t v = 0;
      AttributeList_GetIntList(&tag->attributes, "v", &v, INT32_MIN, INT32_MAX, 0, 1);
      if (b & WXML_TAG_IN_DELETE) {
        for (intptr_t i = 0; i < w->userData[0]; ++i) {
          if (w->userData[1 + i] == v) {
            for (intptr_t k = i; k + 1 < w->userData[0]; ++k) w->userData[1 + k] = w->userData[2 + k];
            --w->userData[0];
            return 1;
          }
        }
        return 0;
      }
      if (w->userData[0] >= 3) return 0;
      w->userData[1 + w->userData[0]++] = v;
      if (c) reinterpret_cast<string*>(c)->appendf("<NOTE v=\"%d\"/>\n", int(v));
      return 1;
    }
    default:
      return Window_DefaultMessageProc(w, message, a, b, c);
  }
}

inline void Collect(WINDOW* window, std::vector<WINDOW*>* out) {
  // Iterative: a tree may be deep.
  std::vector<WINDOW*> stack{window};
  while (!stack.empty()) {
    WINDOW* w = stack.back();
    stack.pop_back();
    out->push_back(w);
    for (WINDOW* c = w->first; c; c = c->next) stack.push_back(c);
  }
}

inline WINDOW* NewRoot(const char* text) {
  return Window_Create("BOX", text, WindowLayout_Of(0, 0, 1000, 800, 0), nullptr, 0,
                       WindowCreatedCallback());
}

inline std::string Text(const string& s) { return std::string(s.c_str(), size_t(s.length)); }

inline std::string WriteChildren(WINDOW* root) {
  dstring out(4096);
  for (WINDOW* c = root->first; c; c = c->next) {
    if (!Window_WriteXml(c, &out, WXML_TREE, 0, 0)) break;
  }
  return Text(out);
}

// Pointer and redraw work over every window: nothing may overflow.
inline void Exercise(WINDOW* root) {
  std::vector<WINDOW*> windows;
  Collect(root, &windows);
  if (windows.size() > 256) windows.resize(256);
  for (WINDOW* w : windows) {
    if (!Window_IsValid(w)) continue;
    Window_UpdateOrigins(w);
    Window_Invalidate(w, 1);
    const int64_t x0 = w->originX, y0 = w->originY;
    const int64_t x1 = x0 + w->rect.width, y1 = y0 + w->rect.height;
    const int64_t xs[] = {x0, x1 - 1, (x0 + x1) / 2};
    const int64_t ys[] = {y0, y1 - 1, (y0 + y1) / 2};
    for (int64_t x : xs) {
      for (int64_t y : ys) {
        auto clamp = [](int64_t v) {
          return int32_t(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v);
        };
        Window_HitTest(Window_GetDesktop(), clamp(x), clamp(y));
      }
    }
  }
}

inline std::string RunOnce(const uint8_t* data, size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  input = input.c_str();  // the reader reads up to the first NUL
  std::string failure;

  if (!Window_InitSystem()) return "window system did not start";
  Window_RegisterClass(BoxClass(), FourCC("FBOX"));
  Window_RegisterClass(ItemClass(), FourCC("FITM"));

  WINDOW* first = NewRoot("first");
  WINDOW* second = NewRoot("second");
  WINDOW* third = NewRoot("third");
  if (!first || !second || !third) failure = "roots";

  if (failure.empty()) {
    dstring source(4096);
    source.appendN(input.data(), int(input.size()));
    dstring undo(4096);
    (void)Window_LoadXmlText(first, &source, nullptr, nullptr, &undo, 0, int32_t(size) - 64, 7);
    Exercise(first);

    const std::string written = WriteChildren(first);
    dstring text(4096);
    text.appendN(written.data(), int(written.size()));
    if (Window_LoadXmlText(second, &text, nullptr, nullptr, nullptr, 0, 0, 0) != 1) {
      failure = "written text does not read back";
    }
    Exercise(second);
    const std::string normalised = WriteChildren(second);
    dstring again(4096);
    again.appendN(normalised.data(), int(normalised.size()));
    if (failure.empty() && Window_LoadXmlText(third, &again, nullptr, nullptr, nullptr, 0, 0, 0) != 1) {
      failure = "normalised text does not read back";
    }
    const std::string stable = WriteChildren(third);
    if (failure.empty() && stable != normalised) failure = "writing is not stable after a reload";

    // The UNDO records apply without harm (whatever they restore).
    if (Window_IsValid(first)) {
      (void)Window_LoadXmlText(first, &undo, nullptr, nullptr, nullptr, 0, 0, 0);
      Exercise(first);
    }
  }

  Window_ShutdownSystem();
  return failure;
}

}  // namespace window_fuzz
