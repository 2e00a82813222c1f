// Project resources on the editor side: importing PNG files as project
// RESOURCE elements, the "Edit Resource" window (rename, the double-density
// flag, a new image) and the texts these operations write. Every change is
// one undoable action of the editor.
//
// Names are written with the platform's XML escapes wherever they reach a
// text. Imported files are checked before anything is written: a file that
// cannot be read, is empty, is larger than RESOURCE_IMPORT_MAX_BYTES or
// does not start with the PNG signature is skipped, and the skipped files
// are named in one message box after the import.
//
// User-interface thread only.
#pragma once

#include <cstdint>

#include "platform/strings.h"
#include "window/window.h"

class ResourceEntry;

// The largest file the import takes (bytes).
constexpr int64_t RESOURCE_IMPORT_MAX_BYTES = 32 * 1024 * 1024;

// Identifiers of the Edit Resource window's controls.
constexpr uint32_t RESOURCE_ID_NAME = FourCC("name");
constexpr uint32_t RESOURCE_ID_SCALE = FourCC("scal");
constexpr uint32_t RESOURCE_ID_LOAD = FourCC("load");
constexpr uint32_t RESOURCE_ID_OK = 2;
constexpr uint32_t RESOURCE_ID_PREVIEW = FourCC("prev");
constexpr uint32_t RESOURCE_ID_WIDTH = FourCC("rsw ");
constexpr uint32_t RESOURCE_ID_HEIGHT = FourCC("rsh ");

// Imports PNG files as resources in one action ("Import resource" for one
// path, "Import resources" for more). 1 when an action ran.
int32_t OrvexPlugin_importResources(const char* const* paths, int32_t count);
// Asks for PNG files ("Select PNG", several at once) and imports them; 1
// when an action ran. The one chooser of the command 'reso' and of the
// Create Resource dialog's "Load...": a chooser that could not be started
// is reported as the editor's file commands report it.
int32_t OrvexPlugin_chooseAndImportResources();

// The base name of a path: no folder, no extension (the last dot of the
// last part and what follows).
void OrvexPlugin_resourceBaseName(const char* path, string* out);

// The "Edit Resource" window.
intptr_t OrvexPlugin_resourceEditorProc(WINDOW* frame, uint32_t message, intptr_t a, intptr_t b, intptr_t c);
void OrvexPlugin_buildResourceEditor(WINDOW* frame, int32_t first);
void OrvexPlugin_paintResourcePreview(WINDOW* window, int32_t width, int32_t height);
// Creates the "Edit Resource" frame under the owner, runs it modally on the
// inspected resource and destroys it. Answers the modal result (0 without
// an inspected resource).
int32_t OrvexPlugin_runResourceEditor(WINDOW* owner);

// The inspected resource while it is still one of the project's, else null.
ResourceEntry* OrvexPlugin_liveInspectedResource();
