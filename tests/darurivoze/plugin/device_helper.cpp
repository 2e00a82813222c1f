#include "darurivoze/plugin/device_helper.h"

#include "darurivoze/editor_document.h"
#include "platform/keys.h"
#include "runtime/runtime.h"
#include "window/window.h"

using namespace plugtest;

namespace devicetest {

// Control+S as the user presses it.
void PressControlS() {
  Window_DispatchInput(MSG_KEYDOWN, KEY_CONTROL, 0);
  Window_DispatchInput(MSG_KEYDOWN, 'S', 0);
  Window_DispatchInput(MSG_KEYUP, 'S', 0);
  Window_DispatchInput(MSG_KEYUP, KEY_CONTROL, 0);
}

void Act(const std::string& doText) {
  dstring text;
  text.set(doText.c_str());
  Doc().doAction("Test", &text, nullptr);
}

bool HasChild(const char* name) {
  WINDOW* root = Rt().rootWindow;
  for (WINDOW* w = root ? root->first : nullptr; w; w = w->next) {
    if (std::string(w->text.c_str()) == name) return true;
  }
  return false;
}

// A change whose text is large enough to outlast the socket buffers while
// the device does not read.
std::string LargeChange(const char* name, size_t bytes) {
  return std::string("<COPY>\n<WINDOW class=\"QUIBINTERFACE\" text=\"") + name + "\" padding=\"" +
         std::string(bytes, 'x') + "\"/>\n</COPY>\n";
}

}  // namespace devicetest
