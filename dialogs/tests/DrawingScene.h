#pragma once
#include <cairo.h>

#include <cstdint>
#include <cstring>

#include "DialogScene.h"
#include "platform/gfx/Gfx.h"
#include "platform/ui/UiWindows.h"

// A dialog opened on the headless screen for drawing tests, and what its
// window's pixels show.

struct DrawingScene : DialogScene {
  // Opens a dialog of lastItem items, width x height pixels, at the top left
  // of the screen below the menu bar.
  bool Open(const char* name, int32_t lastItem, int32_t width, int32_t height, NoProc_Type fill,
            NoProc_Type lists = NoProc_ModDialogUt) {
    return DialogScene::Open(name, lastItem, width, height, fill, lists, 80 + height);
  }

  GfxPort* Port() const { return GetWindowPort_UiWindows(dialog.macWindow); }

  // The colour of a pixel of the window in its local coordinates.
  RGBColor At(int32_t h, int32_t v) const {
    cairo_surface_t* s = Surface_Gfx(Port());
    cairo_surface_flush(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    int32_t stride = cairo_image_surface_get_stride(s);
    if (h < 0 || v < 0 || h >= cairo_image_surface_get_width(s) || v >= cairo_image_surface_get_height(s)) {
      return RGBColor{0xFFFF, 0xFFFF, 0xFFFF};
    }
    uint32_t p;
    std::memcpy(&p, data + v * stride + h * 4, 4);
    return RGBColor{uint16_t(((p >> 16) & 0xFF) * 257), uint16_t(((p >> 8) & 0xFF) * 257),
                    uint16_t((p & 0xFF) * 257)};
  }

  static bool IsDark(const RGBColor& c) { return int32_t(c.red) + c.green + c.blue < 3 * 0x8000; }
  static bool IsRed(const RGBColor& c) { return c.red > 0xC000 && c.green < 0x4000 && c.blue < 0x4000; }
  static bool Same(const RGBColor& a, const RGBColor& b) {
    return a.red >> 8 == b.red >> 8 && a.green >> 8 == b.green >> 8 && a.blue >> 8 == b.blue >> 8;
  }

  template <typename Test> int32_t Count(const GfxRect& r, Test test) const {
    int32_t n = 0;
    for (int32_t v = r.top; v < r.bottom; ++v) {
      for (int32_t h = r.left; h < r.right; ++h) {
        if (test(At(h, v))) ++n;
      }
    }
    return n;
  }
  int32_t Dark(const GfxRect& r) const { return Count(r, IsDark); }
  int32_t Red(const GfxRect& r) const { return Count(r, IsRed); }
  bool AllOf(const GfxRect& r, const RGBColor& c) const {
    return Count(r, [&](const RGBColor& p) { return !Same(p, c); }) == 0;
  }

  // The smallest rectangle holding every dark pixel of r (empty when none).
  GfxRect DarkBounds(const GfxRect& r) const {
    GfxRect b{32767, 32767, -32768, -32768};
    for (int32_t v = r.top; v < r.bottom; ++v) {
      for (int32_t h = r.left; h < r.right; ++h) {
        if (!IsDark(At(h, v))) continue;
        if (v < b.top) b.top = int16_t(v);
        if (h < b.left) b.left = int16_t(h);
        if (v + 1 > b.bottom) b.bottom = int16_t(v + 1);
        if (h + 1 > b.right) b.right = int16_t(h + 1);
      }
    }
    if (b.right < b.left) b = GfxRect{0, 0, 0, 0};
    return b;
  }

  // Paints a rectangle of the window black, as a stand-in for old drawing.
  void Scribble(const GfxRect& r) {
    GfxPort* saved = GetPort_Gfx();
    SetPort_Gfx(Port());
    RGBColor fore;
    GetForeColor_Gfx(fore);
    ForeColor_Gfx(BlackColor_Gfx);
    PaintRect_Gfx(r);
    RGBForeColor_Gfx(fore);
    SetPort_Gfx(saved);
  }
};

inline GfxRect Grown(GfxRect r, int16_t by) {
  InsetRect_Gfx(r, int16_t(-by), int16_t(-by));
  return r;
}
