#pragma once
#include <SDL2/SDL.h>

// What the sources of DisplaySdl share: the wait on the X connection itself.

// The X connection of the window, kept while it is open; nullptr (the
// default) where the window is not on X11.
void AttachX11_DisplaySdl(SDL_Window* window);
void DetachX11_DisplaySdl();
// Waits at most ms milliseconds for the X server to send something. 1: there
// is something to take (or a signal came); 0: the time passed and nothing
// came; -1: the window is not on X11, and the caller waits through SDL.
int WaitOnX11_DisplaySdl(int ms);
