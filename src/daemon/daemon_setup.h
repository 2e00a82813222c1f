// The stored bindings: the preference "Setup" holds one line per binding the
// user configured, in list order (MIDI inputs, MIDI outputs, keyboard-mouse
// inputs, keyboard-mouse outputs):
//   <MIDITARGET type="1" local="Out A" host="studio" remote="Port 1" address="10.0.0.5" port="8001"/>
// Values are written with backslash escapes before '"' and '\' and read
// back with the XML reader's escapes on, so a name can never end its value
// early and add attributes or elements. The address and port attributes
// (where the peer was when the user connected the binding) are left out
// while they are not known: a binding without an address binds nothing
// until the user connects it again.
#pragma once

#include <cstdint>

class DAEMON;
class XML_TAG;
class string;

// The longest "Setup" text; lines that would go past it are left out.
constexpr int32_t DAEMON_SETUP_MAX = 524287;
// The id of the first restored binding; each further one counts up by one.
constexpr int32_t DAEMON_SETUP_FIRST_ID = 1000;

// Restores one element of "Setup": only MIDITARGET and KBMOUSETARGET are
// used. *nextId is the id the binding gets; it counts up for each restored
// binding.
void DaemonSetup_RestoreTarget(DAEMON* engine, XML_TAG* element, int32_t* nextId);
// Parses a "Setup" text and restores every element; the number restored.
int32_t DaemonSetup_RestoreText(DAEMON* engine, const char* text);
// Reads the preference and restores it (a missing value restores nothing).
int32_t DaemonSetup_Restore(DAEMON* engine);

// The "Setup" text of the current configured bindings into *out (whole
// lines only, at most DAEMON_SETUP_MAX characters); the number of lines
// left out because they did not fit.
int32_t DaemonSetup_Format(DAEMON* engine, string* out);
// Writes the preference: 1, or 0 with the reason as the last-error text.
[[nodiscard]] int32_t DaemonSetup_Write(DAEMON* engine);
