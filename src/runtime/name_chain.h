// Free names along the chain of Name_NextUnique (Fader, Fader2, Fader3 ...)
// for the windows a load makes: the first free candidate of the chain,
// found in time linear over the whole load.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "platform/strings.h"

// The names of one namespace (an object's scope, the interfaces, a
// container's tabs) found taken during one load (Window_XmlLoadSerial),
// each with a later candidate of its chain to go on from: a search walks
// over the names it met before in one step each and checks every name
// about once for the whole load, however many windows want names of one
// stem. Forgotten when a new load starts, and by NameChain_Forget whenever
// a name of the namespace is given up (a destruction, a rename), so that a
// search answers what a walk from the wanted name would answer.
struct NameChain {
  uint64_t load = 0;
  std::unordered_map<std::string, std::string> next;
};

// Whether a candidate is taken in the namespace (user: the caller's).
using NameTakenFn = bool (*)(const char* name, void* user);

// Changes name into the first candidate of its chain (the name, then
// Name_NextUnique of it, with a blank before an appended number when
// withBlank) that taken refuses. Outside a load at most `attempts`
// candidates are tried, as an interactive creation or rename does; inside
// a load the chain is followed as far as it takes, the candidate found is
// remembered as taken (the caller takes it) and so are the names met on
// the way. False when no candidate is free: outside a load after
// `attempts`, inside one when the chain comes back to a name it met (a name
// at its longest whose every numbered form is taken).
bool NameChain_FindFree(NameChain* chain, string* name, int32_t withBlank, int32_t attempts, NameTakenFn taken,
                        void* user);

// Forgets what the searches of the namespace met (a name was given up).
void NameChain_Forget(NameChain* chain);
