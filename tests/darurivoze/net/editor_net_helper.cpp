// The editor tests that run a live runtime (it binds the fixed ports) use
// the same test support as the other editor tests.
#include "darurivoze/editor_helper.cpp"  // NOLINT(bugprone-suspicious-include)
