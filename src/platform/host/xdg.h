// The desktop's base folders: the folder named by an XDG variable when it
// holds an absolute path, else the home folder (from HOME, else the
// password database) followed by the default under it.
#pragma once

#include <string>

// variable: e.g. "XDG_CONFIG_HOME"; fallback: e.g. "/.config". False when
// no absolute home folder is known.
bool Host_XdgBaseDir(const char* variable, const char* fallback, std::string& out);
