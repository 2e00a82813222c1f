// Checks shared by the daemon's tests on the network.
#pragma once

#include <functional>

#include "common/kbmouse_stream.h"

// Polls done until it holds (true) or seconds have passed (false).
bool WaitUntil(const std::function<bool()>& done, double seconds = 30);
