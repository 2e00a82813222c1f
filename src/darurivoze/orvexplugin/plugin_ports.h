// The local ports of the editor's runtime (plugin_ports.cpp).
//
// User-interface thread only.
#pragma once

// Gives the runtime the process's local MIDI and keyboard-mouse ports
// (program start-up, before the plug-in starts the runtime).
void OrvexPlugin_InstallPortDriver();
