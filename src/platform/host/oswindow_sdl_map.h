// Showing a native window on X11 when the window manager may drop the map
// request (inside the host layer: no code outside platform/host/ includes
// this).
#pragma once

#include <SDL.h>

// Shows the window as SDL_ShowWindow does. On X11 SDL waits inside the
// show until the server reports the window mapped. A window manager that
// is still starting (openbox started together with the program, as an
// .xinitrc or a session's autostart does) can drop the map request, and
// that wait would then last for ever: while it lasts, the window's map is
// asked for again every few seconds, a bounded number of times, until it
// is mapped. Popups and hints (override-redirect) are mapped by the server
// itself and are shown plainly.
void HostMap_ShowWindow(SDL_Window* window);
