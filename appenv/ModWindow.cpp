/*
 * Creates and manages the program's windows. Each one is a ProgramWindow record and its root
 * GraphicsWindow, both allocated in the graphics workspace heap, plus a clip region from the
 * drawing layer that is tracked separately so it can be given back when the heap changes. The
 * platform window's reference value points at the ProgramWindow, and the tags "WIND" and "GRAF"
 * let IsRoot recognise a live pair. Parameters are read and written through the root window, with
 * scaling preserved across size changes. Zoom and resize pass through the terminal hooks when the
 * window belongs to a terminal.
 */
#include "appenv/ModWindow.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "appenv/GraphBase.h"
#include "appenv/MacEnv.h"
#include "appenv/Shell.h"
#include "platform/ui/UiScreen.h"

namespace {

// Default for the terminal hooks, so they can be called without a null check.
void NoTerminal(TerminalRecord*) {}

constexpr char ProgramWindowTag[] = "WIND";
constexpr char TerminalTag[] = "ANSI";
constexpr int16_t SmallestTextSize = 6;
constexpr int16_t LargestTextSize = 48;

std::string Text(ConstStringRef s) { return std::string(s.Chars, size_t(Length_Strings(s))); }

// Accepts only a top-level window whose owner names it as root and still carries the "WIND" tag;
// Remove_ModWindow clears that tag, so a removed record fails.
bool IsRoot(GraphicsWindow* w) {
  return w != nullptr && w->Parent == nullptr && w->Owner != nullptr && w->Owner->root == w &&
         std::memcmp(w->Owner->tag, ProgramWindowTag, 4) == 0;
}

// The record in the window's reference value, when it is a terminal's.
TerminalRecord* TerminalOf(UiWindowRef window) {
  void* const record = GetWRefCon_UiWindows(window);
  // A program window's record starts with "WIND", so it never passes as a terminal.
  if (record == nullptr || std::memcmp(record, TerminalTag, 4) != 0) return nullptr;
  return static_cast<TerminalRecord*>(record);
}

// Swaps reversed edges, so top 200 with bottom 50 becomes top 50 with bottom 200.
void Order(GfxRect& r) {
  if (r.top > r.bottom) std::swap(r.top, r.bottom);
  if (r.left > r.right) std::swap(r.left, r.right);
}

// The clip regions of the root windows belong to the drawing layer, outside
// the heap that holds the windows. A heap discarded whole (at shutdown, or
// between tests) takes its windows without Remove_ModWindow, so the module
// keeps the regions of the windows in the heap it knows and gives them back
// once another heap is taken. A heap is known by the mark written into its tag
// when it was taken, never by its address, which a heap made anew may share.
struct HeapMark {
  char tag[4];
  // Counts the heaps taken; each new heap gets the next value.
  uint32_t generation;
};
uint32_t HeapGeneration = 0;
// The clip regions created for windows in the heap currently known.
std::vector<GfxRegion*> Regions;

void DisposeRegion(GfxRegion*& clip) {
  if (clip == nullptr) return;
  // Dropped from the list first, so TakeHeap never disposes the same region again.
  Regions.erase(std::remove(Regions.begin(), Regions.end(), clip), Regions.end());
  DisposeRgn_Gfx(clip);
  clip = nullptr;
}

void TakeHeap(BufferDescriptor* heap) {
  HeapMark mark{};
  GetTagField_Buffer(heap, &mark, int32_t(sizeof mark));
  // Same heap as before: its regions are still live and are kept.
  if (std::memcmp(mark.tag, ProgramWindowTag, sizeof mark.tag) == 0 && mark.generation == HeapGeneration) return;
  // The windows that owned these regions went with the old heap, so their regions are freed here.
  for (GfxRegion* clip : Regions) DisposeRgn_Gfx(clip);
  Regions.clear();
  std::memcpy(mark.tag, ProgramWindowTag, sizeof mark.tag);
  mark.generation = ++HeapGeneration;
  SetTagField_Buffer(heap, &mark, int32_t(sizeof mark));
}

// Each piece may be null (a partial creation); every pointer is null afterwards.
void Release(BufferDescriptor* heap, ProgramWindow*& pw, GfxRegion*& clip, GraphicsWindow*& root) {
  DisposeRegion(clip);
  if (root != nullptr) {
    void* address = root;
    Deallocate_Buffer(heap, int32_t(sizeof(GraphicsWindow)), address);
    root = nullptr;
  }
  if (pw != nullptr) {
    void* address = pw;
    Deallocate_Buffer(heap, int32_t(sizeof(ProgramWindow)), address);
    pw = nullptr;
  }
}

// The window's content in global coordinates goes to params; the graphics
// window covers all of it from 0, 0.
void TakeContentRect(GraphicsWindow* w, WindowParameters& params) {
  GfxRect content;
  GetWindowContentRect_UiWindows(w->Owner->window, content);
  params.top = content.top;
  params.left = content.left;
  params.bottom = content.bottom;
  params.right = content.right;
  w->Left = 0;
  w->Top = 0;
  // Content from 40, 10 to 440, 610 gives Right 600 and Bottom 400.
  w->Right = content.right - content.left;
  w->Bottom = content.bottom - content.top;
}

// Font, size, rectangle and scaling after the window's size is known.
void StoreParameters(GraphicsWindow* w, WindowParameters& params, const double world[4], const double integer[4]) {
  w->Font = params.font;
  w->TextSize = params.size;
  TakeContentRect(w, params);
  // The scalings taken before any change are reapplied to the new rectangle.
  SetScaling_Graphics(w, world[0], world[1], world[2], world[3]);
  SetScalingInt_Graphics(w, integer[0], integer[1], integer[2], integer[3]);
  // The root's clip again covers the whole content, starting at 0, 0.
  if (w->ClipRegion != nullptr)
    SetRectRgn_Gfx(*w->ClipRegion, int16_t(w->Left), int16_t(w->Top), int16_t(w->Right), int16_t(w->Bottom));
  ClipRect_Gfx(GfxRect{int16_t(w->Top), int16_t(w->Left), int16_t(w->Bottom), int16_t(w->Right)});
}

void ClipToScreen(WindowParameters& params, int16_t allowance) {
  // Text size is clamped to 6..48 points, and an empty screen falls back to 640 by 480.
  params.size = std::clamp<int16_t>(params.size, SmallestTextSize, LargestTextSize);
  GfxRect screen;
  GetBounds_UiScreen(screen);
  if (EmptyRect_Gfx(screen)) SetRect_Gfx(screen, 0, 0, 640, 480);
  screen.left += 1;
  screen.right -= 1;
  screen.bottom -= 1;
  if (params.left < screen.left) params.left = screen.left;
  if (params.right > screen.right) params.right = screen.right;
  if (params.bottom > screen.bottom) params.bottom = screen.bottom;
  // A top above the menu bar allowance is moved 3 pixels below it: with allowance 20, a top of 5
  // becomes 23.
  if (params.top < screen.top + allowance) params.top = int16_t(screen.top + allowance + 3);
  // The window keeps at least 20 pixels of width and 10 of height, with its left and top moved
  // back onto the screen.
  if (params.left > screen.right - 20) params.left = int16_t(screen.right - 20);
  if (params.right < params.left + 20) params.right = int16_t(params.left + 20);
  if (params.top > screen.bottom - 10) params.top = int16_t(screen.bottom - 10);
  if (params.bottom < params.top + 10) params.bottom = int16_t(params.top + 10);
}

// A window placed where the screen no longer reaches (a layout stored on a
// larger screen) is moved onto it, its size kept: its title bar lies below
// the menu bar and as much of it as fits on the screen, its top-left corner
// first. A window that lies on the screen stays where it is.
void KeepOnScreen(GfxRect& bounds) {
  GfxRect screen;
  GetAvailableBounds_UiScreen(screen);
  if (EmptyRect_Gfx(screen)) return;
  const int32_t top = screen.top + TitleBarHeight_UiWindows;
  int32_t dh = 0;
  int32_t dv = 0;
  // Right overflow is fixed first, then left, so the left edge wins for a window wider than the
  // screen: left 1500, right 1900 on a screen ending at 1024 gives dh = -876 and left 624.
  if (bounds.right > screen.right) dh = screen.right - bounds.right;
  if (bounds.left + dh < screen.left) dh = screen.left - bounds.left;
  if (bounds.bottom > screen.bottom) dv = screen.bottom - bounds.bottom;
  if (bounds.top + dv < top) dv = top - bounds.top;
  OffsetRect_Gfx(bounds, int16_t(dh), int16_t(dv));
}

}  // namespace

// Installed by the terminal layer and called after a terminal window changes size; they default to
// NoTerminal.
void (*Hook_SetSize_ANSITerm)(TerminalRecord*) = NoTerminal;
void (*Hook_EDc_ANSITerm)(TerminalRecord*) = NoTerminal;
void (*Hook_Resize_ScrollBars)(TerminalRecord*) = NoTerminal;
void (*Hook_ResizeProc_ANSITerm)(TerminalRecord*) = NoTerminal;

GraphicsWindow* Create_ModWindow(int16_t resourceID, WindowParameters& params, int16_t kind, ConstStringRef title,
                                 bool inFront, bool goAway, bool visible) {
  // An empty title or a missing workspace heap yields null, with nothing allocated.
  if (Length_Strings(title) == 0) return nullptr;
  BufferDescriptor* const heap = WorkspaceHandle_GraphBase();
  if (heap == nullptr) return nullptr;
  TakeHeap(heap);
  void* address = nullptr;
  Allocate_Buffer(heap, int32_t(sizeof(ProgramWindow)), address);
  ProgramWindow* pw = static_cast<ProgramWindow*>(address);
  GfxRegion* clip = NewRgn_Gfx();
  // Recorded at once, so that Release, and a later heap change, give the region back.
  if (clip != nullptr) Regions.push_back(clip);
  address = nullptr;
  Allocate_Buffer(heap, int32_t(sizeof(GraphicsWindow)), address);
  GraphicsWindow* root = static_cast<GraphicsWindow*>(address);
  if (pw == nullptr || clip == nullptr || root == nullptr) {
    Release(heap, pw, clip, root);
    return nullptr;
  }
  std::memset(static_cast<void*>(pw), 0, sizeof(ProgramWindow));
  std::memset(static_cast<void*>(root), 0, sizeof(GraphicsWindow));

  // In front of every window, or behind every window.
  const UiWindowRef behind = inFront ? AdrNegOne_MacEnv : AtBack_UiWindows;
  UiWindowRef window = 0;
  // Without a resource, the window uses params' rectangle, put in order and moved onto the screen.
  if (resourceID < 1) {
    GfxRect bounds = {params.top, params.left, params.bottom, params.right};
    Order(bounds);
    KeepOnScreen(bounds);
    window = NewCWindow_UiWindows(bounds, Text(title), visible, kind, behind, goAway, pw);
  } else {
    window = GetNewCWindow_UiWindows(resourceID, behind);
    if (window != 0) SetWTitle_UiWindows(window, Text(title));
  }
  if (window == 0) {
    Release(heap, pw, clip, root);
    return nullptr;
  }
  GfxPort* const port = GetWindowPort_UiWindows(window);
  std::memcpy(pw->tag, ProgramWindowTag, sizeof(ProgramWindowTag));
  pw->window = window;
  pw->heap = heap;
  pw->root = root;
  pw->kind = kind;
  pw->ownRects = false;
  pw->zoomable = true;
  pw->zoomedOut = false;
  pw->outputScale = 1;
  pw->foreColor = port->rgbFgColor;
  pw->backColor = port->rgbBkColor;
  pw->activeWindow = nullptr;
  // The reference value lets TerminalOf and others reach this record from the platform window.
  SetWRefCon_UiWindows(window, pw);

  std::memcpy(root->Tag, "GRAF", 4);
  root->Window = port;
  root->ClipRegion = clip;
  root->Owner = pw;
  pw->depth = GetPixelDepth_Gfx(port);
  root->OutputDevice = Screen_Graphics;
  // Writes the real content rectangle back into params; the clip then covers the content from 0,
  // 0.
  TakeContentRect(root, params);
  SetRectRgn_Gfx(*clip, 0, 0, int16_t(root->Right), int16_t(root->Bottom));
  SetDefaultState_Graphics(root);
  root->Font = params.font;
  root->TextSize = params.size;
  ResetWindow_Graphics(root);
  return root;
}

void DisposeClipRegion_ModWindow(GraphicsWindow* w) {
  // A null window is ignored; the region is disposed, dropped from the list and the field becomes
  // null.
  if (w != nullptr) DisposeRegion(w->ClipRegion);
}

void Remove_ModWindow(GraphicsWindow*& w) {
  // Only a live root window is removed; child windows and stale pointers are ignored.
  if (!IsRoot(w)) return;
  ProgramWindow* pw = w->Owner;
  const UiWindowRef window = pw->window;
  HideWindow_UiWindows(window);
  // Cleared before disposal, so nothing reached through the platform window still finds the
  // record.
  SetWRefCon_UiWindows(window, nullptr);
  GfxRegion* clip = w->ClipRegion;
  w->ClipRegion = nullptr;
  // Polyline buffers live in the same heap and are freed before the record that points to them.
  for (PolylineSlot& slot : w->Polylines) {
    if (slot.Buffer != nullptr) {
      void* address = slot.Buffer;
      Deallocate_Buffer(pw->heap, slot.BufferSize, address);
      slot.Buffer = nullptr;
      slot.BufferSize = 0;
    }
  }
  pw->tag[0] = 0;
  while (w->FirstChild != nullptr) {
    const GraphicsWindow* const first = w->FirstChild;
    GraphicsWindow* child = w->FirstChild;
    RemoveWindow_Graphics(child);
    // If RemoveWindow_Graphics leaves the first child linked, the loop stops instead of spinning.
    if (w->FirstChild == first) break;  // not unlinked: stop rather than loop
  }
  DisposeWindow_UiWindows(window);
  w->Tag[0] = 0;
  GraphicsWindow* root = w;
  Release(pw->heap, pw, clip, root);
  w = nullptr;
}

void GetWindowParameters_ModWindow(GraphicsWindow* w, WindowParameters& params) {
  if (!IsRoot(w)) return;
  SavedPort saved;
  SetPort_Graphics(w, saved);
  double world[4], integer[4];
  GetScaling_Graphics(w, world[0], world[1], world[2], world[3]);
  GetScalingInt_Graphics(w, integer[0], integer[1], integer[2], integer[3]);
  // Font and size come from the port; the window's rectangle and scaling are then stored again and
  // written into params.
  params.font = w->Window->txFont;
  params.size = w->Window->txSize;
  StoreParameters(w, params, world, integer);
  EndPort_Graphics(w, saved);
}

void SetWindowParameters_ModWindow(GraphicsWindow* w, WindowParameters& params) {
  if (!IsRoot(w)) return;
  SavedPort saved;
  SetPort_Graphics(w, saved);
  double world[4], integer[4];
  GetScaling_Graphics(w, world[0], world[1], world[2], world[3]);
  GetScalingInt_Graphics(w, integer[0], integer[1], integer[2], integer[3]);
  ProgramWindow* const pw = w->Owner;
  // An explicit size ends any zoomed state.
  pw->zoomedOut = false;
  TextFont_Gfx(params.font);
  TextSize_Gfx(params.size);
  GfxRect wanted = {params.top, params.left, params.bottom, params.right};
  Order(wanted);
  GfxRect present;
  GetWindowContentRect_UiWindows(pw->window, present);
  // The window is resized and moved only for a non-empty rectangle that differs from the present
  // content; it is hidden meanwhile so the change is not drawn in steps.
  if (!EmptyRect_Gfx(wanted) && !EqualRect_Gfx(wanted, present)) {
    const bool visible = IsWindowVisible_UiWindows(pw->window);
    if (visible) HideWindow_UiWindows(pw->window);
    SizeWindow_UiWindows(pw->window, int16_t(wanted.right - wanted.left), int16_t(wanted.bottom - wanted.top), true);
    MoveWindow_UiWindows(pw->window, wanted.left, wanted.top, false);
    if (TerminalRecord* const terminal = TerminalOf(pw->window)) {
      Hook_Resize_ScrollBars(terminal);
      Hook_ResizeProc_ANSITerm(terminal);
    }
    if (visible) ShowWindow_UiWindows(pw->window);
    SetPortWindowPort_UiWindows(pw->window);
  }
  StoreParameters(w, params, world, integer);
  EndPort_Graphics(w, saved);
}

void DoZoom_ModWindow(GraphicsWindow* w, GfxRect& rect, bool out, bool front) {
  if (!IsRoot(w)) return;
  ProgramWindow* const pw = w->Owner;
  // Nothing happens for a window that cannot zoom or is already in the requested state.
  if (!pw->zoomable || pw->zoomedOut == out) return;
  SavedPort saved;
  SetPort_Graphics(w, saved);
  const UiWindowRef window = pw->window;
  if (out) {
    // The present content is remembered as the user rectangle, so zooming in can return to it when
    // ownRects is set.
    GetWindowContentRect_UiWindows(window, pw->userRect);
    if (pw->ownRects) {
      MoveWindow_UiWindows(window, pw->stdRect.left, pw->stdRect.top, front);
      SizeWindow_UiWindows(window, int16_t(pw->stdRect.right - pw->stdRect.left),
                           int16_t(pw->stdRect.bottom - pw->stdRect.top), true);
    } else {
      ZoomWindow_UiWindows(window, InZoomOut_UiWindows, front);
    }
  } else if (pw->ownRects) {
    MoveWindow_UiWindows(window, pw->userRect.left, pw->userRect.top, front);
    SizeWindow_UiWindows(window, int16_t(pw->userRect.right - pw->userRect.left),
                         int16_t(pw->userRect.bottom - pw->userRect.top), true);
  } else {
    ZoomWindow_UiWindows(window, InZoomIn_UiWindows, front);
  }
  SetPortWindowPort_UiWindows(window);
  // The whole port is invalidated so it is redrawn. A terminal resizes through its hooks; any
  // other window is clipped to the port and erased.
  GetWindowPortBounds_UiWindows(window, rect);
  InvalWindowRect_UiWindows(window, rect);
  pw->zoomedOut = out;
  if (TerminalRecord* const terminal = TerminalOf(window)) {
    Hook_SetSize_ANSITerm(terminal);
    Hook_EDc_ANSITerm(terminal);
    Hook_Resize_ScrollBars(terminal);
    Hook_ResizeProc_ANSITerm(terminal);
  } else {
    ClipRect_Gfx(rect);
    EraseRect_Gfx(rect);
  }
  EndPort_Graphics(w, saved);
}

void ZoomOut_ModWindow(GraphicsWindow* w) {
  GfxRect rect;
  // Zooming also brings the window to the front.
  DoZoom_ModWindow(w, rect, true, true);
}

void ZoomIn_ModWindow(GraphicsWindow* w) {
  GfxRect rect;
  DoZoom_ModWindow(w, rect, false, true);
}

// The allowance is the menu bar height, so the title bar stays below the menu bar.
void ClipToMainScreen_ModWindow(WindowParameters& params) { ClipToScreen(params, MenuBarHeight_ModWindow()); }

// One screen only: the current device is always the main screen.
void ClipToActiveScreen_ModWindow(WindowParameters& params) { ClipToScreen(params, MenuBarHeight_ModWindow()); }

// A hidden window is shown, then selected.
void BringToFront_ModWindow(GraphicsWindow* w) {
  const UiWindowRef window = GetMacWindow_ModWindow(w);
  if (window == 0) return;
  ShowWindow_UiWindows(window);
  SelectWindow_UiWindows(window);
}

void Show_ModWindow(GraphicsWindow* w) {
  const UiWindowRef window = GetMacWindow_ModWindow(w);
  if (window != 0) ShowWindow_UiWindows(window);
}

void Hide_ModWindow(GraphicsWindow* w) {
  const UiWindowRef window = GetMacWindow_ModWindow(w);
  if (window != 0) HideWindow_UiWindows(window);
}

bool IsInFront_ModWindow(GraphicsWindow* w) {
  // A window is never in front while the program is in the background.
  if (gInBackground_MacEnv) return false;
  const UiWindowRef window = GetMacWindow_ModWindow(w);
  return window != 0 && window == FrontWindow_UiWindows();
}

void SetTitle_ModWindow(GraphicsWindow* w, ConstStringRef title) {
  const UiWindowRef window = GetMacWindow_ModWindow(w);
  // An empty title is ignored, as Create_ModWindow refuses one.
  if (window == 0 || Length_Strings(title) == 0) return;
  SetWTitle_UiWindows(window, Text(title));
}

void Validate_ModWindow(GraphicsWindow* w) {
  const UiWindowRef window = GetMacWindow_ModWindow(w);
  if (window == 0) return;
  GfxRect bounds;
  GetWindowPortBounds_UiWindows(window, bounds);
  // Marks the whole port valid, dropping any pending update.
  ValidWindowRect_UiWindows(window, bounds);
}

void Clear_ModWindow(GraphicsWindow* w) {
  if (w != nullptr) ClearWindow_Graphics(w);
}

UiWindowRef GetMacWindow_ModWindow(GraphicsWindow* w) {
  // Yields 0 for a null window or one without an owner.
  return w != nullptr && w->Owner != nullptr ? w->Owner->window : 0;
}

int16_t GetColors_ModWindow(GraphicsWindow* w) {
  // The port's pixel depth; 0 without a port.
  return w != nullptr && w->Window != nullptr ? GetPixelDepth_Gfx(w->Window) : 0;
}

GraphicsWindow* MainRootWindow_ModWindow() { return RootWindow_Shell; }

int16_t MenuBarHeight_ModWindow() { return MenuBarHeight_UiScreen; }

// The program's windows are the only ones on its screen: they are in front
// of anything else already.
void AllToFront_ModWindow() {}

// Nothing to do with one screen and no frame window.
void SetFrameWindowRect_ModWindow() {}
void GetFrameWindowRect_ModWindow() {}
