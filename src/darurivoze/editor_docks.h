// The main window's dock layout: the canvas frame (the document root), the
// object dock with the "Properties" panel, the project frame and the
// creation dock with the "Palette" frame.
#pragma once

#include <cstdint>

#include "window/window.h"

constexpr uint32_t EDITOR_OBJECT_DOCK_ID = FourCC("d_ob");
constexpr uint32_t EDITOR_CREATION_DOCK_ID = FourCC("d_cr");
constexpr uint32_t EDITOR_PROPERTIES_ID = 30;

// Builds the layout inside the main window with the dock root's top and
// bottom margins; answers the creation dock (null when it is missing). A
// window that cannot be created is missing; later steps skip it.
WINDOW* Editor_createDocks(WINDOW* mainWindow, int32_t top, int32_t bottom);

// The painter of the "Properties" panel.
void Editor_panelPaint(WINDOW* panel, int32_t width, int32_t height);
