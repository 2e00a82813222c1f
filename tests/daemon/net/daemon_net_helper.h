// Checks shared by the daemon's tests on the network.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

// Polls done until it holds (true) or seconds have passed (false).
bool WaitUntil(const std::function<bool()>& done, double seconds = 30);

// The words as the keyboard-and-mouse stream carries them: each big-endian.
std::vector<uint8_t> Stream(const std::vector<int32_t>& words);
