#pragma once
#include <SDL2/SDL.h>
#include <cairo.h>

#include <cstdint>
#include <vector>

#include "platform/gfx/Gfx.h"

// The SDL2 backend of the display: a window of the virtual screen's size showing
// the screen image through a streaming texture; the person's input becomes the
// platform's events, and the clipboard's text is the system's while it is open.

// Opens the SDL window of that size (pixels) with a UTF-8 title; false when
// there is no display SDL can use or the window cannot be made (nothing stays
// open then). While it is open the clipboard's text is the system's.
bool Open_DisplaySdl(int32_t width, int32_t height, const char* title);
// Why the last Open_DisplaySdl made no window (SDL's own words where it gave
// any); empty after one that did.
const char* OpenFailure_DisplaySdl();
void Close_DisplaySdl();
// The usable size of the display the window opens on (without the panels and
// docks of the desktop); false when there is no display SDL can use.
bool UsableSize_DisplaySdl(int32_t& width, int32_t& height);
bool IsOpen_DisplaySdl();
// Gives the window and its texture a new size; everything is to be shown anew.
bool Resize_DisplaySdl(int32_t width, int32_t height);
void GetSize_DisplaySdl(int32_t& width, int32_t& height);

// Copies the changed rectangle of the screen image (an ARGB32 cairo image of
// the window's size; screen coordinates) into the texture.
void Update_DisplaySdl(cairo_surface_t* image, const GfxRect& changed);
// Shows the texture in the window.
void Present_DisplaySdl();
// Whether the window system asked for the window to be drawn again (exposed,
// resized) since the last Present.
bool NeedsPresent_DisplaySdl();
// The window's pixels as the renderer draws them (0xAARRGGBB, row by row);
// false when no window is open.
bool ReadPixels_DisplaySdl(std::vector<uint32_t>& pixels, int32_t& width, int32_t& height);

// Moves the person's pointer to a point of the screen image.
void WarpPointer_DisplaySdl(GfxPoint global);

// Takes every waiting SDL event into the event queue; then, when nothing came
// and maxWaitSeconds > 0, waits that long at most for input. Answers how many
// events were posted.
int32_t PollInput_DisplaySdl(double maxWaitSeconds);
// Waits that long at most for input (none waiting: not at all) and takes
// what is there or came; one look into the window system's queue where
// PollInput takes two. Answers how many events were posted.
int32_t WaitForInput_DisplaySdl(double maxWaitSeconds);
// One SDL event into the event queue (PollInput's step, open for tests);
// answers how many events it posted. A key that types a character waits for
// its text input event, which carries the character; a key whose text never
// comes (a dead key, a key an input method took) posts nothing.
int32_t Translate_DisplaySdl(const SDL_Event& event);
