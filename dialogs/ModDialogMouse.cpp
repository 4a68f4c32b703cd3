/*
 * Reads and moves the pointer in the current port's coordinates and picks the drag cursor by its
 * resource number. GfxPoint is built with v first, then h; the local setter converts to global and
 * hands off to WarpTo. A missing cursor falls back to the cross.
 */
#include "dialogs/ModDialogMouse.h"

#include "appenv/Mouse.h"
#include "platform/gfx/Gfx.h"
#include "platform/ui/UiCursors.h"
#include "platform/ui/UiEvents.h"

namespace {

constexpr int16_t UpDownDragCursor = 5000;
constexpr int16_t FourWayDragCursor = 5001;
// The white variants for a dark highlight come two numbers earlier.
constexpr int16_t DarkVariantOffset = 2;

}  // namespace

void OpenMouseDevice_ModDialogMouse() {}

void GetMouseLocation_ModDialogMouse(int16_t& h, int16_t& v) {
  GfxPoint local{0, 0};
  GetMouse_UiEvents(local);
  h = local.h;
  v = local.v;
}

void SetMouseLocation_ModDialogMouse(int16_t h, int16_t v) {
  GfxPoint global{v, h};
  LocalToGlobal_Gfx(global);
  WarpTo(global.h, global.v);
}

void SetDragCursor_ModDialogMouse(bool bothDirections, bool darkHilite) {
  int16_t id = bothDirections ? FourWayDragCursor : UpDownDragCursor;
  // Four directions on a dark highlight: 5001 - 2 = 4999.
  if (darkHilite) id = int16_t(id - DarkVariantOffset);
  const Cursor* const cursor = GetCursor_UiCursors(id);
  if (cursor != nullptr)
    SetCursor_UiCursors(*cursor);
  else
    SetCrossCursor_Mouse();
}

void WarpTo(int16_t h, int16_t v) { WarpPointer_UiEvents(GfxPoint{v, h}); }
