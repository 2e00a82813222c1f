// The editor's application main: one instance, preferences, images, the
// main window, the plug-ins, the frame loop and the orderly shutdown.
#pragma once

#include <cstdint>

class EditorDocument;

// The application main called by the program entry: runs the editor to its
// end. 0 after a normal quit (and when another instance took the
// arguments); non-zero after a start-up failure (its message shown).
int32_t Editor_main(int32_t argc, char** argv);

// Start-up, frame loop and shutdown over the document. Same results.
int32_t Editor_run(EditorDocument* doc, int32_t argc, char** argv);

// The exit code of the last run (what Editor_main answered).
int32_t Editor_GetExitCode();

// Registers and acquires the editor's images ("editor/<name>"); stops at the
// first image that does not load, the later ones stay empty.
void Editor_loadImages();
// The number of editor images, and image `index` (null while empty).
constexpr int32_t EDITOR_IMAGE_COUNT = 49;
class Resource;
Resource* Editor_image(int32_t index);
// Releases the images of the new, open, save, import and export buttons.
void Editor_releaseButtonImages();

// Marks the preferences for deletion at the next shutdown ("Reset").
void Editor_markPreferencesReset();

// The default recent colours set when "numColors" is 0.
constexpr int32_t EDITOR_DEFAULT_COLOURS = 4;
extern const uint32_t kEditorDefaultColours[EDITOR_DEFAULT_COLOURS];
