// Shared pieces of the text window tests: keys through the window system's
// input routing, and a recorder of the notifications with copies of their
// texts (the text pointer is only valid during the call).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "controls/controls_helper.h"
#include "platform/keys.h"
#include "window/window.h"

namespace textwin {

struct Heard {
  uint32_t message;
  intptr_t id;
  std::string text;
  intptr_t c;
};

// Records 256 and 352..354 with their texts; then runs extra (if any).
class Recorder {
 public:
  std::vector<Heard> heard;
  std::function<void(uint32_t message, intptr_t id)> extra;

  void install() {
    ctltest::SetParentBehaviour([this](WINDOW*, uint32_t message, intptr_t a, intptr_t b, intptr_t c) -> intptr_t {
      if (message == MSG_TEXT_CHANGED || (message >= MSG_CHANGE_BEGIN && message <= MSG_CHANGE_CANCEL)) {
        heard.push_back({message, a, b ? reinterpret_cast<const char*>(b) : "", c});
        if (extra) extra(message, a);
      }
      return 0;
    });
  }
  std::vector<uint32_t> messages() const {
    std::vector<uint32_t> out;
    for (const Heard& h : heard) out.push_back(h.message);
    return out;
  }
  const Heard* last(uint32_t message) const {
    for (size_t i = heard.size(); i-- > 0;)
      if (heard[i].message == message) return &heard[i];
    return nullptr;
  }
  size_t count(uint32_t message) const {
    size_t n = 0;
    for (const Heard& h : heard) n += h.message == message;
    return n;
  }
};

inline void KeyDown(int32_t code) { Window_DispatchInput(MSG_KEYDOWN, code, 0); }
inline void KeyUp(int32_t code) { Window_DispatchInput(MSG_KEYUP, code, 0); }
inline void Hit(int32_t code) {
  KeyDown(code);
  KeyUp(code);
}
// The key with a modifier held (KEY_CONTROL, KEY_SHIFT ...).
inline void Chord(int32_t modifier, int32_t code) {
  KeyDown(modifier);
  Hit(code);
  KeyUp(modifier);
}
inline void Type(const std::string& text) {
  for (unsigned char ch : text) Window_DispatchInput(MSG_CHAR, ch, 0);
}

}  // namespace textwin
