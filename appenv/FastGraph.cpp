/*
 * Gives a graphics window an off-screen twin. The twin is a child window of the same rectangle
 * whose port is an off-screen world, drawn into with the ordinary operations and copied onto its
 * parent with CopyBits. The fields Offscreen, OffscreenWorld and PixelsLocked are shared by every
 * procedure here. SetPort_FastGraph and EndPort_FastGraph must come in pairs: the first locks the
 * world's pixels and switches to it, and the second unlocks them and restores the saved port. When
 * the pixels cannot be locked, the world is rebuilt and comes back blank.
 */
#include "appenv/FastGraph.h"

#include "appenv/ModWindow.h"

namespace {

// The window's rectangle is taken from the world's bounds, so the two agree after any update.
void SetRectFromWorld(GraphicsWindow* w) {
  GfxRect r;
  GetPortBounds_Gfx(w->OffscreenWorld, r);
  w->Left = r.left;
  w->Right = r.right;
  w->Top = r.top;
  w->Bottom = r.bottom;
}

// Makes the world fit the window's rectangle again; its picture is blank
// afterwards, so the view redraws itself.
bool Rebuild(GraphicsWindow* w) {
  SetPort_Gfx(w->OffscreenWorld);
  GfxRect r;
  SetRect_Gfx(r, int16_t(w->Left), int16_t(w->Top), int16_t(w->Right), int16_t(w->Bottom));
  // A negative result from UpdateGWorld_Gfx counts as failure, and the window's rectangle is then
  // left as it was.
  if (UpdateGWorld_Gfx(w->OffscreenWorld, 0, r) < 0) return false;
  SetRectFromWorld(w);
  ClearWindow_Graphics(w);
  return true;
}

}  // namespace

// For an on-screen window only the current port is saved, with no switch. A null window clears
// saved.port, so the matching EndPort does not touch the port.
bool SetPort_FastGraph(GraphicsWindow* w, SavedPort& saved) {
  if (w == nullptr) {
    saved.port = nullptr;
    return false;
  }
  saved.port = GetPort_Gfx();
  if (w->Offscreen) {
    if (w->OffscreenWorld == nullptr) return false;
    SetPort_Gfx(w->OffscreenWorld);
    w->PixelsLocked = LockPixels_Gfx(w->OffscreenWorld);
    if (!w->PixelsLocked) {
      // A rebuilt world is blank but usable, so it is treated as locked. If the rebuild fails, the
      // previous port is restored and saved.port is cleared.
      if (!Rebuild(w)) {
        SetPort_Gfx(saved.port);
        saved.port = nullptr;
        return false;
      }
      SetPort_Gfx(w->OffscreenWorld);
      w->PixelsLocked = true;
    }
  }
  return true;
}

void EndPort_FastGraph(GraphicsWindow* w, SavedPort& saved) {
  if (w == nullptr) return;
  if (w->Offscreen) {
    // Unlocked only if the bracket locked it. Clearing the flag and saved.port makes a second
    // EndPort call do nothing.
    if (w->OffscreenWorld != nullptr && w->PixelsLocked) UnlockPixels_Gfx(w->OffscreenWorld);
    w->PixelsLocked = false;
  }
  if (saved.port != nullptr) {
    SetPort_Gfx(saved.port);
    saved.port = nullptr;
  }
}

GraphicsWindow* CreateOffscreenWindow_FastGraph(GraphicsWindow* p) {
  // The parent's clip region is required because its bounding box sizes the world.
  if (p == nullptr || p->ClipRegion == nullptr) return nullptr;
  GfxPort* previous = GetPort_Gfx();
  GraphicsWindow* child = CreateWindowInt_Graphics(p, p->Left, p->Top, p->Right, p->Bottom);
  if (child == nullptr) return nullptr;
  // The port now holds the child's state: the parent's must be applied again
  // the next time it is drawn into.
  if (p->Owner != nullptr) p->Owner->activeWindow = nullptr;
  GfxPort* world = nullptr;
  if (NewGWorld_Gfx(world, 0, p->ClipRegion->rgnBBox) != NoErr_Gfx || world == nullptr) {
    RemoveWindow_Graphics(child);
    SetPort_Gfx(previous);
    return nullptr;
  }
  SetPort_Gfx(previous);
  child->OffscreenWorld = world;
  child->Offscreen = true;
  child->PixelsLocked = false;
  child->Window = world;
  SetRectFromWorld(child);
  // A trial bracket checks that the new world's pixels can be locked before the twin is handed
  // out. If they cannot, the child is removed.
  SavedPort saved{nullptr};
  if (!SetPort_FastGraph(child, saved)) {
    RemoveWindow_Graphics(child);
    SetPort_Gfx(previous);
    return nullptr;
  }
  EndPort_FastGraph(child, saved);
  ResetWindow_Graphics(child);
  ClearWindow_Graphics(child);
  SetPort_Gfx(previous);
  return child;
}

void CopyWindow_FastGraph(GraphicsWindow* a, GraphicsWindow* b) {
  if (a == nullptr || b == nullptr || a == b) return;
  // Copies only between a twin and its own on-screen parent, in either order. Any other pair is
  // ignored.
  bool pair = (a->Offscreen && a->Parent == b && !b->Offscreen) || (b->Offscreen && b->Parent == a && !a->Offscreen);
  if (!pair) return;
  GfxRect srcRect{0, 0, 0, 0};
  GfxRect dstRect{0, 0, 0, 0};
  GfxPort* src = nullptr;
  GfxPort* dst = nullptr;
  GraphicsWindow* drawIn = nullptr;
  SavedPort saved{nullptr};
  if (!SetPort_FastGraph(a, saved)) return;
  // Each side's rectangle is read inside its own bracket. An off-screen side uses its world's
  // bounds, and an on-screen side uses its clip region's bounding box.
  if (a->Offscreen) {
    GetPortBounds_Gfx(a->OffscreenWorld, srcRect);
    src = a->OffscreenWorld;
    dst = b->Window;
  } else {
    srcRect = a->ClipRegion->rgnBBox;
    src = a->Window;
    dst = b->OffscreenWorld;
  }
  EndPort_FastGraph(a, saved);
  if (!SetPort_FastGraph(b, saved)) return;
  if (!b->Offscreen) {
    dstRect = b->ClipRegion->rgnBBox;
    drawIn = b;
  } else {
    GetPortBounds_Gfx(b->OffscreenWorld, dstRect);
    // drawIn is always the on-screen window of the pair. The copy is done with that window's port.
    drawIn = a;
  }
  EndPort_FastGraph(b, saved);
  if (src == nullptr || dst == nullptr) return;
  if (!SetPort_Graphics(drawIn, saved)) return;
  RGBColor fore, back;
  GetForeColor_Gfx(fore);
  GetBackColor_Gfx(back);
  // Black foreground and white background keep CopyBits from colouring the pixels. The window's
  // own colours are put back afterwards.
  ForeColor_Gfx(BlackColor_Gfx);
  BackColor_Gfx(WhiteColor_Gfx);
  CopyBits_Gfx(src, dst, srcRect, dstRect, SrcCopy_Gfx, nullptr);
  RGBForeColor_Gfx(fore);
  RGBBackColor_Gfx(back);
  EndPort_Graphics(drawIn, saved);
}

void Update_FastGraph(GraphicsWindow* w) {
  if (w != nullptr && w->Offscreen) CopyWindow_FastGraph(w, w->Parent);
}

void Deallocate_FastGraph(GraphicsWindow* w) {
  // Clearing the world and the Offscreen flag makes a second call do nothing.
  if (w == nullptr || !w->Offscreen || w->OffscreenWorld == nullptr) return;
  DisposeGWorld_Gfx(w->OffscreenWorld);
  w->OffscreenWorld = nullptr;
  w->Offscreen = false;
}

void OffsetWindowInt_FastGraph(GraphicsWindow* w) {
  if (w == nullptr || !w->Offscreen || w->OffscreenWorld == nullptr) return;
  GfxPort* previous = GetPort_Gfx();
  // Rebuild switches to the world's port, so the caller's port is restored afterwards. A failed
  // rebuild is not reported.
  Rebuild(w);
  SetPort_Gfx(previous);
}
