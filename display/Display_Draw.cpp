#include "display/Display.h"

#include "storage/StimBase.h"

namespace {

GraphicsWindow* OnScreen = nullptr;
GraphicsWindow* OffScreen = nullptr;

}  // namespace

void SetWindows_Display(GraphicsWindow* onScreen, GraphicsWindow* offScreen) {
  OnScreen = onScreen;
  OffScreen = offScreen != nullptr ? offScreen : onScreen;
}

GraphicsWindow* GetOnScreenWindow_Display() { return Hook_Frozen_OsciDialog() ? nullptr : OnScreen; }
GraphicsWindow* GetOffScreenWindow_Display() { return Hook_Frozen_OsciDialog() ? nullptr : OffScreen; }

void InstallDrawing_Display() {}
