#include "bridge/bridge_helper.h"

std::vector<uint8_t> Stream(const std::vector<int32_t>& words) {
  std::vector<uint8_t> bytes;
  for (int32_t w : words) {
    const uint32_t u = uint32_t(w);
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(uint8_t(u >> shift));
  }
  return bytes;
}
