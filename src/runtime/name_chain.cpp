#include "runtime/name_chain.h"

#include <vector>

#include "runtime/object.h"
#include "window/xml_window.h"

bool NameChain_FindFree(NameChain* chain, string* name, int32_t withBlank, int32_t attempts, NameTakenFn taken,
                        void* user) {
  if (!chain || !name || !taken) return false;
  const uint64_t load = Window_XmlLoadSerial();
  if (!load) {
    for (int32_t i = 0; i < attempts; i++) {
      if (!taken(name->c_str(), user)) return true;
      Name_NextUnique(name, withBlank);
    }
    return false;
  }
  if (chain->load != load) {
    chain->next.clear();
    chain->load = load;
  }
  // The names met on the way, all taken: each will lead straight to the
  // one found. A walk over known names visits each at most once unless the
  // chain is a loop, and every check of a new name adds one to the known.
  std::vector<std::string> met;
  std::string candidate = name->c_str();
  size_t steps = 0;
  for (;;) {
    if (++steps > chain->next.size() + 1) return false;  // a loop of taken names
    auto known = chain->next.find(candidate);
    if (known != chain->next.end()) {
      met.push_back(candidate);
      candidate = known->second;
      continue;
    }
    if (!taken(candidate.c_str(), user)) break;
    name->set(candidate.c_str());
    Name_NextUnique(name, withBlank);
    chain->next.emplace(candidate, name->c_str());
    met.push_back(candidate);
    candidate = name->c_str();
  }
  // The one found is the caller's from now on: the next search goes on
  // after it, and the names met lead straight to it.
  name->set(candidate.c_str());
  Name_NextUnique(name, withBlank);
  chain->next[candidate] = name->c_str();
  name->set(candidate.c_str());
  for (const std::string& m : met) chain->next[m] = candidate;
  return true;
}

void NameChain_Forget(NameChain* chain) {
  if (chain) chain->next.clear();
}
