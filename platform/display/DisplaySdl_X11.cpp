// The idle wait of the main loop on the X connection itself. SDL's own wait
// reads the X queue several times before and after it sleeps, and the main
// loop waits once a tick: a wait that ends with nothing to take costs here
// one poll and nothing else. Kept apart, since the X headers' macros would
// collide with the names of the event code.
#include <poll.h>

#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>

#include "platform/display/DisplaySdlInternal.h"

namespace {

Display* gDisplay = nullptr;

}  // namespace

void AttachX11_DisplaySdl(SDL_Window* window) {
  gDisplay = nullptr;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (window != nullptr && SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11)
    gDisplay = info.info.x11.display;
}

void DetachX11_DisplaySdl() { gDisplay = nullptr; }

int WaitOnX11_DisplaySdl(int ms) {
  if (gDisplay == nullptr) return -1;
  // What the program drew must reach the server before we sleep, and what
  // Xlib has read already would never wake the poll.
  XFlush(gDisplay);
  if (XEventsQueued(gDisplay, QueuedAlready) > 0) return 1;
  pollfd connection{ConnectionNumber(gDisplay), POLLIN, 0};
  const int ready = poll(&connection, 1, ms);
  return ready == 0 ? 0 : 1;
}
