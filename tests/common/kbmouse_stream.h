// The keyboard-and-mouse stream's bytes for the tests that send or read it
// (the bridge's and the daemon's).
#pragma once

#include <cstdint>
#include <vector>

// The words as the keyboard-and-mouse stream carries them: each big-endian.
inline std::vector<uint8_t> Stream(const std::vector<int32_t>& words) {
  std::vector<uint8_t> bytes;
  for (int32_t w : words) {
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(uint8_t(uint32_t(w) >> shift));
  }
  return bytes;
}
