#pragma once
#include <cstdint>

#include "platform/ui/UiWindows.h"

// Shows the virtual screen: headless (tests, no display) everything is still
// drawn and screenshots can be written at any time; with a display it appears
// in an SDL window that takes the input. The main loop calls Pump once per pass.

enum class DisplayBackend : uint8_t {
  headless = 0,
  sdl = 1,
};

// Whether the environment names a display (DISPLAY or WAYLAND_DISPLAY set).
bool DisplayPresent_DisplayScreen();
// Opens the display: the SDL window when headless is not asked for, a display
// is present and SDL can open a window of the screen's size there; headless
// otherwise. The title is the window's (Mac OS Roman). Opening again while
// open answers the backend in use.
DisplayBackend Open_DisplayScreen(bool headless, const char* title);
// Why the last Open stayed headless although a window was asked for and a
// display is named; empty when it was not asked for, or no display is named,
// or the window opened.
const char* WhyHeadless_DisplayScreen();
void Close_DisplayScreen();
DisplayBackend Backend_DisplayScreen();

// One pass of the main loop: the waiting input goes into the event queue, and
// what changed on the screen is composed and shown.
void Pump_DisplayScreen();

// Screenshots as PNG files: the whole screen as composed now (menu bar,
// windows, cursor), or the drawing of one window's content as its port holds
// it. The file system's result code (0 no error; -50 for an invalid window).
int16_t SaveScreen_DisplayScreen(const char* path);
int16_t SaveWindow_DisplayScreen(UiWindowRef window, const char* path);
