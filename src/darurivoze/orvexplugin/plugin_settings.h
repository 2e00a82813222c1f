// The plug-in's "Orvex" settings page, the settings it edits, and the
// small "Help" window of the command 'help'. OrvexPlugin::addSettingsPages
// (plugin_settings.cpp) adds the "Orvex" and "OSC" pages to the Settings
// window.
//
// Settings take effect in memory at once (the automatic mapping defaults
// when the Settings window closes); the plug-in writes them to the
// preferences at shutdown. The "Automap" preference is 12 bytes: the
// enable flag, the MIDI target and the message kind as little-endian
// 32-bit integers. A stored value outside its set (enable 0 or 1; target
// -3, -2 or 0..7; kind 0x90 or 0xB0) takes that value's default.
//
// User-interface thread only.
#pragma once

#include <cstdint>

#include "window/window.h"

constexpr int32_t AUTOMAP_PREFERENCE_SIZE = 12;
// Defaults of the three "Automap" values.
constexpr int32_t AUTOMAP_DEFAULT_ENABLED = 0;
constexpr int32_t AUTOMAP_DEFAULT_TARGET = -3;
constexpr int32_t AUTOMAP_DEFAULT_MESSAGE = 0xB0;

// The three values are the plug-in state's automap words: enable flag,
// MIDI target, message kind.
// Reads the 12-byte "Automap" value into values (size must be exactly 12:
// otherwise nothing changes); each value outside its set takes its
// default. 1 when the bytes were taken.
[[nodiscard]] int32_t Automap_ReadPreference(int32_t values[3], const void* bytes, int32_t size);
// Writes the 12 bytes of the values.
void Automap_WritePreference(const int32_t values[3], uint8_t out[AUTOMAP_PREFERENCE_SIZE]);
// Puts each value back into its set (defaults for the others).
void Automap_Sanitise(int32_t values[3]);

// Identifiers of the page's controls.
constexpr uint32_t SETTINGS_ID_AUTOMAP = FourCC("auto");
constexpr uint32_t SETTINGS_ID_TARGET = FourCC("targ");
constexpr uint32_t SETTINGS_ID_MESSAGE = FourCC("mess");
constexpr uint32_t SETTINGS_ID_LOCAL_IP = 100;
constexpr uint32_t SETTINGS_ID_SKIN = FourCC("skin");
constexpr uint32_t SETTINGS_ID_PROJECT_SKIN = FourCC("pski");
constexpr uint32_t SETTINGS_ID_RETINA = FourCC("reti");
constexpr uint32_t SETTINGS_ID_ANTIALIAS = FourCC("anti");
constexpr uint32_t HELP_ID_CLOSE = FourCC("clos");
constexpr uint32_t HELP_ID_TEXT = FourCC("help");

// The message procedure of the "Orvex" page (a FRAME).
intptr_t OrvexPlugin_settingsProc(WINDOW* page, uint32_t message, intptr_t a, intptr_t b, intptr_t c);
// Fills the message kind combo (0xB0, then 0x90), selects the current kind
// and enables the combo only while automatic mapping is enabled.
void OrvexPlugin_fillAutomapMessageCombo(WINDOW* combo);
// Shows the connected device's address (read only; hint "Not Connected").
void OrvexPlugin_showDeviceAddress(WINDOW* field);

// The Help window's message procedure.
intptr_t OrvexPlugin_helpProc(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c);
// Creates the "Help" frame (320 x 200) under the owner showing the text (an
// empty or null text keeps "No Help"), centres it, runs it modally and
// destroys it. Answers the modal result.
int32_t OrvexPlugin_runHelp(WINDOW* owner, const char* text);

// Seams of the page (the network interfaces and the connected device's
// address). Tests set them (OrvexPlugin_SetSettingsSeams); null entries
// use the host's.
struct SettingsPageSeams {
  void* user = nullptr;
  // Number of local IPv4 interfaces, and the address of the i-th (host order).
  int32_t (*interfaceCount)(void* user) = nullptr;
  uint32_t (*interfaceAddress)(void* user, int32_t index) = nullptr;
};
