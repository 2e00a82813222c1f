// Checks shared by the daemon's tests on the network.
#pragma once

#include <functional>
#include <string>

#include "common/kbmouse_stream.h"

// Polls done until it holds (true) or seconds have passed (false).
bool WaitUntil(const std::function<bool()>& done, double seconds = 30);

// The output the daemon program wrote to the log at path, once it ended: an
// X protocol error the daemon met and only told fails the case (as in every
// whole-program run); on any failure of the case the output is shown.
void ExpectNoXErrorLines(const std::string& path);
