// Test seams of the plug-in's mapping, for tests only (no program code but
// the mapping's own includes this header).
#pragma once

#include <cstdint>

// How many times each list was built since the program started.
struct MappingListCounts {
  uint64_t midiMessages = 0;   // the MIDI message list (with its texts measured)
  uint64_t objectRecords = 0;  // the "Property" list of an object's records
};
const MappingListCounts& Mapping_listCounts();

// How many owner searches walked the project's objects (a record the
// runtime reported is found without one).
uint64_t Mapping_ownerWalks();
