// Test support shared by the tests of the Gesture, Leds, OrvexMenu,
// Surface LCD and Monitor pages.
#pragma once

#include <cstdint>
#include <set>

#include "darurivoze/orvexproperty/property_table.h"

namespace ownpages {

// A four-character identifier from its text.
uint32_t Id(const char* code);
// Every bound control of the page's table is one of the edited ids.
void ExpectEveryBoundControlEdited(const PropertyPage& page, const std::set<uint32_t>& edited);

}  // namespace ownpages
