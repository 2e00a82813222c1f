// The device connection: the connection dialog, the texts uploaded to the
// connected device (connect, load, change, rename, synchronisation), the
// per-frame hook that keeps the toolbar's connection buttons in step, and
// the synchronisation switch.
//
// Connecting never blocks a frame: the runtime polls its connection once a
// frame, and the dialog keeps running frames while it waits (at most the
// runtime's connect time-out); closing the dialog abandons the attempt.
//
// User-interface thread only.
#pragma once

#include <cstdint>

#include "platform/strings.h"
#include "window/window.h"

struct TREEITEM;

// Outcomes of a connection run ('conn').
constexpr int32_t ORVEX_CONNECT_NONE = 0;     // closed or failed
constexpr int32_t ORVEX_CONNECT_UPLOAD = 1;   // "Connect"
constexpr int32_t ORVEX_CONNECT_DOWNLOAD = 2; // "Download"

// The editor's frame hook: the runtime's tick, the discovery poll, and the
// toolbar's connection and synchronisation buttons. Always 1.
int32_t OrvexPlugin_onFrame(WINDOW* window, void* user);

// The connection dialog's procedure.
intptr_t OrvexPlugin_connectionProc(WINDOW* window, uint32_t message, intptr_t a, intptr_t b, intptr_t c);

// The discovered device that owns a peer-tree item: 1 with its address,
// port, kind (1 datagram, 2 otherwise) and, when asked, its name (at most
// nameSize bytes with the NUL); 0 when no device owns it.
int32_t Connection_findDevice(TREEITEM* item, uint32_t* address, int32_t* port, int32_t* kind, char* name,
                              int32_t nameSize);

// Commands: 'conn' (disconnect, or the dialog and then the upload or the
// download request), 'sync' (switch synchronisation), F5 (one-shot
// synchronisation request while synchronisation is off). Each answers 1.
int32_t OrvexPlugin_connectCommand();
int32_t OrvexPlugin_syncCommand();
int32_t OrvexPlugin_refreshKey();

// The texts sent to the device (escaped where they carry user text).
// The project title: the document path's base name, "Untitled" without a
// path.
void OrvexPlugin_projectTitle(string* out, int32_t untitledFallback);
// The project uploads (on connecting, after a load) are built whole or not
// at all: 0 with the last-error text when a window or an image could not be
// written or memory is short (out is then empty), and nothing is sent.
[[nodiscard]] int32_t OrvexPlugin_buildConnectUpload(string* out);
[[nodiscard]] int32_t OrvexPlugin_buildLoadUpload(string* out);
void OrvexPlugin_buildRenameText(string* out);

// Copies the project name and the change counter into the runtime.
void OrvexPlugin_refreshProjectInfo();
// Shows the project's trigger rule in the MIDI inspector (when it exists).
void OrvexPlugin_refreshTriggerRule();

// Uploads a text while connected and tells what happened: the runtime's
// UPLOAD_SENT, UPLOAD_CANCELLED or UPLOAD_LINK_LOST (also when not
// connected). A lost link is reported to the user once.
[[nodiscard]] int32_t OrvexPlugin_upload(const char* text, int32_t length);

// The runtime's project-text applier goes through the plug-in while it
// runs (texts held during actions, none dropped; a text applied whole in
// one frame, as a file is opened; failures told once; a downloaded project
// clears the history); installed by start-up, removed by shutdown.
void OrvexPlugin_installDeviceHooks();
void OrvexPlugin_removeDeviceHooks();
// True while a device text is applied in parts and for the frames after it
// that end it and draw its windows: the inspectors and the record items
// wait, and the frame hook brings them up to date in a frame after those.
bool OrvexPlugin_deviceViewsWait();

// Parses a manual device address: exactly four dotted decimal numbers of
// 0..255 (surrounding blanks allowed). 0 for anything else.
uint32_t OrvexPlugin_parseManualAddress(const char* text);
