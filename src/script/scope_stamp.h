// The scope tree's change stamp.
#pragma once

#include <cstdint>

// A number that changes whenever a scope joins or leaves a parent, is
// renamed (which moves it among its siblings) or is destroyed: who keeps
// an order of the scope tree compares it to know that order still holds.
uint32_t Scope_TreeStamp();
