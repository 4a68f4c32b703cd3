#include "platform/display/DisplayScreen.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/display/DisplaySdl.h"
#include "platform/gfx/Gfx.h"
#include "platform/sys/SysText.h"
#include "platform/ui/UiEvents.h"
#include "platform/ui/UiScreen.h"

namespace {

DisplayBackend gBackend = DisplayBackend::headless;
bool gOpen = false;
std::string gWhyHeadless;
constexpr size_t MaxSeparateUploads = 32;
constexpr int32_t SmallestWidth = 800;
constexpr int32_t SmallestHeight = 600;

bool Named(const char* variable) {
  const char* value = std::getenv(variable);
  return value && *value;
}

// Brings what changed on the screen into the SDL window.
void ShowChanges() {
  GfxRect bounds{};
  GetBounds_UiScreen(bounds);
  int32_t width = 0, height = 0;
  GetSize_DisplaySdl(width, height);
  const bool resized = bounds.right != width || bounds.bottom != height;
  if (resized && !Resize_DisplaySdl(bounds.right, bounds.bottom)) return;
  GfxRegion changed;
  const bool composed = ComposeRegion_UiScreen(changed);
  cairo_surface_t* image = Surface_Gfx(Image_UiScreen());
  if (resized) {
    Update_DisplaySdl(image, bounds);
  } else if (composed) {
    // Each changed rectangle on its own (a caret here, a clock there), unless
    // the region is so ragged that one upload of its box is cheaper.
    if (changed.rects.size() <= MaxSeparateUploads) {
      for (const GfxRect& r : changed.rects) Update_DisplaySdl(image, r);
    } else {
      Update_DisplaySdl(image, changed.rgnBBox);
    }
  }
  // Nothing changed and nothing exposed: no present, so an idle program costs
  // the display nothing.
  if (NeedsPresent_DisplaySdl()) Present_DisplaySdl();
}

// The event queue's backend: input in, the screen out, then wait for input.
// With a wait the screen goes out first and the wait takes in what is there
// already: each look into the window system's queue costs calls to the X
// server, and the main loop comes here at tick rate.
void PumpSdl(double maxWaitSeconds) {
  if (maxWaitSeconds > 0) {
    ShowChanges();
    WaitForInput_DisplaySdl(maxWaitSeconds);
  } else {
    PollInput_DisplaySdl(0);
    ShowChanges();
  }
}

// A display smaller than our screen would cut off the menu bar or the
// windows' title bars: the screen takes the display's usable size then, down
// to the smallest screen the windows are laid out for.
void FitScreenToDisplay() {
  int32_t width = 0, height = 0;
  if (!UsableSize_DisplaySdl(width, height)) return;
  GfxRect bounds{};
  GetBounds_UiScreen(bounds);
  const int32_t fitWidth = std::min<int32_t>(bounds.right, std::max(width, SmallestWidth));
  const int32_t fitHeight = std::min<int32_t>(bounds.bottom, std::max(height, SmallestHeight));
  if (fitWidth != bounds.right || fitHeight != bounds.bottom) SetSize_UiScreen(int16_t(fitWidth), int16_t(fitHeight));
}

}  // namespace

bool DisplayPresent_DisplayScreen() { return Named("DISPLAY") || Named("WAYLAND_DISPLAY"); }

DisplayBackend Open_DisplayScreen(bool headless, const char* title) {
  if (gOpen) return gBackend;
  gOpen = true;
  gBackend = DisplayBackend::headless;
  gWhyHeadless.clear();
  if (!headless && DisplayPresent_DisplayScreen()) {
    FitScreenToDisplay();
    GfxRect bounds{};
    GetBounds_UiScreen(bounds);
    const std::string utf8 = title ? Utf8FromRoman_SysText(title, int32_t(std::strlen(title))) : std::string();
    if (Open_DisplaySdl(bounds.right, bounds.bottom, utf8.c_str())) {
      gBackend = DisplayBackend::sdl;
      InstallBackend_UiEvents(InputBackend{PumpSdl});
      SetPointerWarp_UiEvents(WarpPointer_DisplaySdl);
      // The whole screen goes into the new window once.
      Update_DisplaySdl(Surface_Gfx(Image_UiScreen()), bounds);
      Present_DisplaySdl();
      return gBackend;
    }
    gWhyHeadless = OpenFailure_DisplaySdl();
    if (gWhyHeadless.empty()) gWhyHeadless = "the window could not be opened";
  }
  InstallBackend_UiEvents(InputBackend{nullptr});
  return gBackend;
}

const char* WhyHeadless_DisplayScreen() { return gWhyHeadless.c_str(); }

void Close_DisplayScreen() {
  if (gBackend == DisplayBackend::sdl) {
    InstallBackend_UiEvents(InputBackend{nullptr});
    SetPointerWarp_UiEvents(nullptr);
    Close_DisplaySdl();
  }
  gBackend = DisplayBackend::headless;
  gOpen = false;
}

DisplayBackend Backend_DisplayScreen() { return gBackend; }

void Pump_DisplayScreen() {
  FlushPortBuffer_UiWindows(0);
  if (gBackend == DisplayBackend::sdl) {
    PumpSdl(0);
  } else {
    // Headless the screen is still composed, so it is up to date whenever it is looked at.
    GfxRect changed{};
    Compose_UiScreen(changed);
  }
}

int16_t SaveScreen_DisplayScreen(const char* path) { return SaveScreenshot_UiScreen(path); }

int16_t SaveWindow_DisplayScreen(UiWindowRef window, const char* path) {
  if (!IsValidWindow_UiWindows(window)) return ParamErr_Gfx;
  return SavePNG_Gfx(GetWindowPort_UiWindows(window), path);
}
