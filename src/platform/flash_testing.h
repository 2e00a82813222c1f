// Inspection of the flash device, for tests only (no program code includes
// this header).
#pragma once

#include "platform/flash.h"

// True once the device buffer was taken.
bool Flash_WasAccessed();
