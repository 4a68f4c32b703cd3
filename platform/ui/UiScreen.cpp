#include "platform/ui/UiScreen.h"

#include <algorithm>
#include <cstring>

#include "platform/ui/UiCursors.h"
#include "platform/ui/UiWindows.h"

namespace {

constexpr RGBColor kDesktop = {0x6A6A, 0x7F7F, 0x9595};
constexpr RGBColor kBlack = {0, 0, 0};
constexpr RGBColor kWhite = {0xFFFF, 0xFFFF, 0xFFFF};

struct Screen {
  GfxPort* port = nullptr;
  int16_t width = DefaultWidth_UiScreen;
  int16_t height = DefaultHeight_UiScreen;
  GfxRegion dirty;
  MenuBarDrawer drawer{nullptr, nullptr};
  GfxPoint pointer = {int16_t(DefaultHeight_UiScreen / 2), int16_t(DefaultWidth_UiScreen / 2)};
  bool hasCursor = true;
  Cursor cursor = Arrow_UiCursors;
  bool obscured = false;
  // The cursor's image and mask as small pictures, made when the cursor changes,
  // so it is drawn with two copies through the drawing layer.
  GfxPort* cursorData = nullptr;
  GfxPort* cursorMask = nullptr;
  bool cursorWorldsValid = false;
  bool hasOutline = false;
  GfxRect outline{};
  // The screen's own state is kept out of the way of the drawing procedures
  // others run in it: each step starts afresh.
  ~Screen() {
    DisposeGWorld_Gfx(cursorData);
    DisposeGWorld_Gfx(cursorMask);
    DisposeGWorld_Gfx(port);
  }
};

Screen& S() {
  static Screen s;
  return s;
}

GfxRect Bounds() {
  return GfxRect{0, 0, S().height, S().width};
}

void MarkAll() {
  RectRgn_Gfx(S().dirty, Bounds());
}

void EnsurePort() {
  Screen& s = S();
  if (s.port)
    return;
  if (NewGWorld_Gfx(s.port, 32, Bounds()) != NoErr_Gfx)
    s.port = nullptr;
  MarkAll();
}

GfxRect CursorRect() {
  const Screen& s = S();
  GfxRect r;
  const int16_t left = int16_t(s.pointer.h - s.cursor.hotSpot.h);
  const int16_t top = int16_t(s.pointer.v - s.cursor.hotSpot.v);
  SetRect_Gfx(r, left, top, int16_t(left + 16), int16_t(top + 16));
  return r;
}

bool CursorVisible() {
  return S().hasCursor && !S().obscured;
}

void InvalidateCursor() {
  if (CursorVisible())
    Invalidate_UiScreen(CursorRect());
}

// A frame's four edges, so a moving outline does not recompose what it encloses.
void InvalidateFrame(const GfxRect& r) {
  Invalidate_UiScreen(GfxRect{r.top, r.left, int16_t(r.top + 1), r.right});
  Invalidate_UiScreen(GfxRect{int16_t(r.bottom - 1), r.left, r.bottom, r.right});
  Invalidate_UiScreen(GfxRect{r.top, r.left, r.bottom, int16_t(r.left + 1)});
  Invalidate_UiScreen(GfxRect{r.top, int16_t(r.right - 1), r.bottom, r.right});
}

// Black pixels where the bits are set, white elsewhere.
GfxPort* BitsWorld(const uint16_t (&rows)[16]) {
  GfxPort* world = nullptr;
  GfxRect r;
  SetRect_Gfx(r, 0, 0, 16, 16);
  if (NewGWorld_Gfx(world, 32, r) != NoErr_Gfx)
    return nullptr;
  GfxPort* saved = GetPort_Gfx();
  SetPort_Gfx(world);
  for (int16_t v = 0; v < 16; ++v)
    for (int16_t h = 0; h < 16; ++h)
      if (rows[v] & (0x8000 >> h)) {
        GfxRect px;
        SetRect_Gfx(px, h, v, int16_t(h + 1), int16_t(v + 1));
        PaintRect_Gfx(px);
      }
  SetPort_Gfx(saved);
  return world;
}

void MakeCursorWorlds() {
  Screen& s = S();
  if (s.cursorWorldsValid)
    return;
  DisposeGWorld_Gfx(s.cursorData);
  DisposeGWorld_Gfx(s.cursorMask);
  s.cursorData = BitsWorld(s.cursor.data);
  s.cursorMask = BitsWorld(s.cursor.mask);
  s.cursorWorldsValid = true;
}

// Each layer starts with the screen's plain drawing state.
void Fresh(const GfxRegion& clip) {
  SetPort_Gfx(S().port);
  SetClip_Gfx(clip);
  PenNormal_Gfx();
  RGBForeColor_Gfx(kBlack);
  RGBBackColor_Gfx(kWhite);
  TextMode_Gfx(SrcOr_Gfx);
}

void DrawDefaultMenuBar(const GfxRect& bar) {
  EraseRect_Gfx(bar);
  MoveTo_Gfx(bar.left, int16_t(bar.bottom - 1));
  LineTo_Gfx(int16_t(bar.right - 1), int16_t(bar.bottom - 1));
}

void DrawCursor() {
  Screen& s = S();
  MakeCursorWorlds();
  if (!s.cursorData || !s.cursorMask)
    return;
  GfxRect src;
  SetRect_Gfx(src, 0, 0, 16, 16);
  const GfxRect dst = CursorRect();
  // Under the mask the screen is whitened, then the image's black pixels
  // invert it: black inside the mask, inverted outside.
  CopyBits_Gfx(s.cursorMask, s.port, src, dst, SrcBic_Gfx, nullptr);
  CopyBits_Gfx(s.cursorData, s.port, src, dst, SrcXor_Gfx, nullptr);
}

}  // namespace

void SetSize_UiScreen(int16_t width, int16_t height) {
  Screen& s = S();
  width = std::clamp(width, MinWidth_UiScreen, MaxWidth_UiScreen);
  height = std::clamp(height, MinHeight_UiScreen, MaxHeight_UiScreen);
  if (s.port && width == s.width && height == s.height)
    return;
  s.width = width;
  s.height = height;
  if (s.port) {
    GfxPort* port = s.port;
    if (UpdateGWorld_Gfx(port, 32, Bounds()) < 0) {
      DisposeGWorld_Gfx(s.port);
      s.port = nullptr;
    }
  }
  InvalidateCursor();
  s.pointer.h = std::clamp<int16_t>(s.pointer.h, 0, int16_t(width - 1));
  s.pointer.v = std::clamp<int16_t>(s.pointer.v, 0, int16_t(height - 1));
  EnsurePort();
  MarkAll();
}

void GetBounds_UiScreen(GfxRect& bounds) {
  bounds = Bounds();
}

void GetMenuBarRect_UiScreen(GfxRect& bar) {
  bar = GfxRect{0, 0, MenuBarHeight_UiScreen, S().width};
}

void GetAvailableBounds_UiScreen(GfxRect& bounds) {
  bounds = GfxRect{MenuBarHeight_UiScreen, 0, S().height, S().width};
}

void InstallMenuBarDrawer_UiScreen(const MenuBarDrawer& drawer) {
  S().drawer = drawer;
  MarkAll();
}

void Invalidate_UiScreen(const GfxRect& global) {
  if (EmptyRect_Gfx(global))
    return;
  GfxRegion r;
  RectRgn_Gfx(r, global);
  UnionRgn_Gfx(S().dirty, r, S().dirty);
}

void InvalidateRgn_UiScreen(const GfxRegion& global) {
  UnionRgn_Gfx(S().dirty, global, S().dirty);
}

void InvalidateMenuBar_UiScreen() {
  GfxRect bar;
  GetMenuBarRect_UiScreen(bar);
  Invalidate_UiScreen(bar);
}

void SetPointer_UiScreen(GfxPoint global) {
  Screen& s = S();
  global.h = std::clamp<int16_t>(global.h, 0, int16_t(s.width - 1));
  global.v = std::clamp<int16_t>(global.v, 0, int16_t(s.height - 1));
  if (global.h == s.pointer.h && global.v == s.pointer.v)
    return;
  InvalidateCursor();
  s.pointer = global;
  s.obscured = false;
  InvalidateCursor();
}

GfxPoint Pointer_UiScreen() {
  return S().pointer;
}

void SetCursorImage_UiScreen(const Cursor* cursor) {
  Screen& s = S();
  // Animations set the same cursor again and again: nothing to redraw then.
  if (cursor && s.hasCursor && std::memcmp(&s.cursor, cursor, sizeof(Cursor)) == 0)
    return;
  InvalidateCursor();
  s.hasCursor = cursor != nullptr;
  if (cursor) {
    s.cursor = *cursor;
    s.cursorWorldsValid = false;
  }
  InvalidateCursor();
}

void ObscureCursor_UiScreen() {
  InvalidateCursor();
  S().obscured = true;
}

void SetOutline_UiScreen(const GfxRect* global) {
  Screen& s = S();
  if (s.hasOutline)
    InvalidateFrame(s.outline);
  s.hasOutline = global != nullptr;
  if (global) {
    s.outline = *global;
    InvalidateFrame(s.outline);
  }
}

bool Compose_UiScreen(GfxRect& changed) {
  GfxRegion area;
  const bool composed = ComposeRegion_UiScreen(area);
  changed = composed ? area.rgnBBox : GfxRect{0, 0, 0, 0};
  return composed;
}

bool ComposeRegion_UiScreen(GfxRegion& area) {
  Screen& s = S();
  SetEmptyRgn_Gfx(area);
  EnsurePort();
  if (!s.port)
    return false;
  GfxRegion bounds;
  RectRgn_Gfx(bounds, Bounds());
  SectRgn_Gfx(s.dirty, bounds, area);
  SetEmptyRgn_Gfx(s.dirty);
  if (EmptyRgn_Gfx(area))
    return false;

  GfxPort* saved = GetPort_Gfx();
  Fresh(area);
  RGBForeColor_Gfx(kDesktop);
  PaintRect_Gfx(Bounds());

  Fresh(area);
  DrawWindows_UiWindows(area);

  GfxRect bar;
  GetMenuBarRect_UiScreen(bar);
  GfxRegion barArea;
  RectRgn_Gfx(barArea, bar);
  SectRgn_Gfx(barArea, area, barArea);
  if (!EmptyRgn_Gfx(barArea)) {
    Fresh(barArea);
    if (s.drawer.drawBar)
      s.drawer.drawBar(bar);
    else
      DrawDefaultMenuBar(bar);
  }
  if (s.drawer.drawMenus) {
    Fresh(area);
    s.drawer.drawMenus();
  }
  if (s.hasOutline) {
    Fresh(area);
    PenMode_Gfx(PatXor_Gfx);
    PenPat_Gfx(GrayPattern_Gfx);
    FrameRect_Gfx(s.outline);
  }
  if (CursorVisible()) {
    Fresh(area);
    DrawCursor();
  }
  Fresh(bounds);
  SetPort_Gfx(saved);
  return true;
}

const GfxPort* Image_UiScreen() {
  GfxRect changed;
  Compose_UiScreen(changed);
  return S().port;
}

int16_t SaveScreenshot_UiScreen(const char* path) {
  FlushPortBuffer_UiWindows(0);
  return SavePNG_Gfx(Image_UiScreen(), path);
}
