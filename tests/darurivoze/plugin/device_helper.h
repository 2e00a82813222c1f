// What the device tests share (device_test.cpp, device_loads_test.cpp): the
// fixture, keys and actions as the user makes them, and the project's pages.
#pragma once

#include <cstddef>
#include <string>

#include "darurivoze/plugin/plugin_helper.h"

namespace devicetest {

// Control+S as the user presses it.
void PressControlS();

// Applies doText as one action of the document.
void Act(const std::string& doText);

// Whether the runtime's root holds a window of that name.
bool HasChild(const char* name);

// A change whose text is large enough to outlast the socket buffers while
// the device does not read.
std::string LargeChange(const char* name, size_t bytes);

class DeviceTest : public plugtest::PluginTest {};

}  // namespace devicetest
