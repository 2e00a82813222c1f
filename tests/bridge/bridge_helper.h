// Checks shared by the bridge tests.
#pragma once

#include <cstdint>
#include <vector>

// The words as the keyboard-and-mouse stream carries them: each big-endian.
std::vector<uint8_t> Stream(const std::vector<int32_t>& words);
