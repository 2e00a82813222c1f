// Start-up and shutdown of the controller plug-in (OrvexPlugin::init and
// OrvexPlugin::shutdown, orvex_plugin.h) and the configurators of the
// frames it builds.
//
// User-interface thread only.
#pragma once

#include "window/window.h"

// The configurator of the "SCRIPT" frame: the frame docked beside the
// canvas in the expression group, with the script inspector in it (the
// state's scriptInspector stays null when that cannot be created).
void OrvexPlugin_buildScriptFrame(WINDOW* frame);
