// Test support of the Gesture, Leds, OrvexMenu, Surface LCD and Monitor
// page tests (see own_pages_helper.h).
#include "darurivoze/property/own_pages_helper.h"

#include <gtest/gtest.h>

namespace ownpages {

uint32_t Id(const char* code) {
  uint32_t id = 0;
  for (int32_t i = 0; i < 4 && code && code[i]; ++i) id = (id << 8) | uint8_t(code[i]);
  return id;
}

void ExpectEveryBoundControlEdited(const PropertyPage& page, const std::set<uint32_t>& edited) {
  int32_t bound = 0;
  for (int32_t r = 0; r < page.rowCount; ++r) {
    for (int32_t c = 0; c < page.rows[r].cellCount; ++c) {
      const PropertyCell& cell = page.rows[r].cells[c];
      if (cell.bind.kind == PBIND_NONE) continue;
      ++bound;
      EXPECT_TRUE(edited.count(cell.id)) << "bound control " << std::hex << cell.id << " is edited by no case";
    }
  }
  EXPECT_GT(bound, 0);
}

}  // namespace ownpages
