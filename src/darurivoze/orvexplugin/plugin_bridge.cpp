// The bridge engine of the editor (discovery only) and the controls its
// view writes into. Kept apart from the runtime's files: the two carry
// OSC codecs of their own under the same names.
#include "bridge/daemon_view.h"
#include "darurivoze/orvexplugin/orvex_plugin.h"

DaemonGUI& OrvexPlugin_Bridge() {
  static DaemonGUI bridge;
  return bridge;
}
