// What the window asks of the display before it draws: the class by which the desktop ties
// the window to its launcher, and whether a GPU can draw at all.
#pragma once

#include <SDL.h>

namespace platform {

// Before SDL's video starts: the window's class (X11's WM_CLASS) and app id (Wayland) become
// `desktopId`, the id of the program's desktop entry, so that docks and task bars show the
// window under its launcher. A class set in the environment stays.
void useDesktopIdentity(const char* desktopId);

// False when the display can only draw OpenGL in software: an X server without direct
// rendering (DRI3, DRI2 or NVIDIA's GLX), or Wayland with no GPU device to render on. Trying
// SDL's renderer there would load a software rasteriser, and the compiler it runs on, only to
// find it slower than drawing into the window's surface. True where it cannot tell.
bool displayMayHaveGpu(SDL_Window* window);

}  // namespace platform
