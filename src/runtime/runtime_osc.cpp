// The runtime's OSC destinations: their host-name lookups and the reply
// target of a connected editor. (The receive pass is in runtime_io.cpp, the
// output pass and the bundles in output.cpp.)
#include "runtime/runtime_osc.h"

#include "platform/host/clock.h"

RuntimeOsc::RuntimeOsc() {
  for (Parser_Value& v : arguments) v.init();
}

RuntimeOsc::~RuntimeOsc() { Parser_ReleaseValues(arguments, RUNTIME_OSC_ARGUMENTS); }

void RuntimeOsc_Bind(RuntimeOsc* osc, ControllerRuntime* runtime) {
  osc->replyTarget.runtime = runtime;
  for (RuntimeOscTarget& t : osc->targets) t.runtime = runtime;
}

namespace {

void TargetResolved(void* user, uint32_t address, int32_t port) {
  RuntimeOscTarget* t = static_cast<RuntimeOscTarget*>(user);
  (void)port;
  t->resolvedMs = Clock_Milliseconds();
  t->address = address;
  t->pendingResolution = nullptr;
}

}  // namespace

// On this platform the lookup never answers; the retry keeps the behaviour
// of a system whose lookups do.
void RuntimeOsc_ResolveTargetNames(RuntimeOsc* osc) {
  const uint32_t now = Clock_Milliseconds();
  for (RuntimeOscTarget& t : osc->targets) {
    if (t.address || t.hostName.length == 0 || t.pendingResolution) continue;
    if (now - t.resolvedMs <= 10000) continue;
    t.resolvedMs = now;
    t.pendingResolution = Network.resolveService(t.hostName.c_str(), TargetResolved, &t);
  }
}

void RuntimeOsc_ResolveTargetName(RuntimeOsc* osc, int32_t target) {
  if (target < 0 || target >= RUNTIME_TARGETS) return;
  RuntimeOscTarget& t = osc->targets[target];
  if (void* pending = t.pendingResolution) {
    t.pendingResolution = nullptr;
    Network.cancelResolve(pending);
  }
  // The address found for the previous name belongs to another host.
  t.address = 0;
  t.resolvedMs = Clock_Milliseconds();
  if (t.hostName.length) t.pendingResolution = Network.resolveService(t.hostName.c_str(), TargetResolved, &t);
}

void RuntimeOsc_TargetChanged(RuntimeOsc* osc, int32_t target) {
  if (target < 0 || target >= RUNTIME_TARGETS) return;
  osc->targetsChanged = 1;
}

void RuntimeOsc_TakeSynchro(RuntimeOsc* osc, uint32_t peerAddress, int32_t peerPort, int32_t mode) {
  osc->replyTarget.address = peerAddress;
  osc->replyTarget.port = peerPort;
  osc->replyTarget.fill = 0;
  osc->synchronisation = mode;
}

void RuntimeOsc_CloseSocket(RuntimeOsc* osc) {
  if (NETSOCKET* s = osc->socket) {
    osc->socket = nullptr;
    Network.close(s);
  }
}
