#pragma once
// Where a person points on the screen to reach the browser windows' parts,
// and what the saved screen shows there: shared by the tests and the
// fixture that drive the windows through the event queue.

#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "appenv/Graphics.h"
#include "appenv/ModMenus.h"
#include "browser/TreeUtil.h"
#include "dialogs/ModDialogTools.h"
#include "platform/gfx/Gfx.h"
#include "platform/gfx/GfxColor.h"

namespace world {

// The middle of the box of an entry at (level, row) of a tree view, on the screen.
inline GfxPoint TreeBox(const TreeViewDescriptor& v, int32_t level, int32_t row) {
  double x = (level - v.FirstShownLevel) * v.LevelSpacing + (v.FirstShownLevel != 0 ? v.FirstColumnInset : 0.0);
  x += 0.5 * v.BoxWidth;
  const double y = v.TopRowY - (row - 1) * v.RowSpacing + v.HalfBoxHeight;
  int32_t h = 0, vv = 0;
  WindowToGlobal_Graphics(v.Window, x, y, h, vv);
  return GfxPoint{int16_t(vv), int16_t(h)};
}

// A dialog item's frame on the screen.
inline GfxRect ItemOnScreen(DialogRecord* d, int32_t item) {
  const GfxRect& f = d->items[item]->frame;
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  LocalToGlobal_ModDialogTools(d, f.left, f.top, left, top);
  LocalToGlobal_ModDialogTools(d, f.right, f.bottom, right, bottom);
  return GfxRect{int16_t(top), int16_t(left), int16_t(bottom), int16_t(right)};
}

// Where a dialog item is clicked: just inside its left edge, half way down.
inline GfxPoint ItemPoint(DialogRecord* d, int32_t item) {
  const GfxRect r = ItemOnScreen(d, item);
  return GfxPoint{int16_t((r.top + r.bottom) / 2), int16_t(r.left + 4)};
}

// The item of a program menu whose text begins with `prefix`; 0 when none.
inline int16_t MenuItemStarting(int16_t menu, const std::string& prefix) {
  for (int16_t i = 1; i <= CountItems_ModMenus(menu); ++i) {
    char text[NameLength_ModMenus] = "";
    GetItemText_ModMenus(menu, i, text);
    if (std::string(text).rfind(prefix, 0) == 0) return i;
  }
  return 0;
}

inline uint32_t Rgb24(const RGBColor& c) {
  return (uint32_t(c.red >> 8) << 16) | (uint32_t(c.green >> 8) << 8) | uint32_t(c.blue >> 8);
}

// The pixels of a colour (0xRRGGBB) within the area of a saved screen; -1
// when the file cannot be read.
inline int32_t PixelsOfColour(const std::string& png, const GfxRect& area, uint32_t rgb) {
  cairo_surface_t* image = cairo_image_surface_create_from_png(png.c_str());
  if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(image);
    return -1;
  }
  const unsigned char* data = cairo_image_surface_get_data(image);
  const int stride = cairo_image_surface_get_stride(image);
  const int width = cairo_image_surface_get_width(image), height = cairo_image_surface_get_height(image);
  int32_t n = 0;
  for (int v = std::max<int>(0, area.top); v < std::min<int>(area.bottom, height); ++v)
    for (int h = std::max<int>(0, area.left); h < std::min<int>(area.right, width); ++h) {
      uint32_t p = 0;
      std::memcpy(&p, data + v * stride + h * 4, 4);
      n += (p & 0xFFFFFF) == rgb;
    }
  cairo_surface_destroy(image);
  return n;
}

}  // namespace world
