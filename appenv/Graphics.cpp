/*
 * Manages a tree of graphics windows, each a pixel rectangle in a shared port with two
 * world-to-pixel scalings (world and integer), its own drawing state and polyline slots. Child
 * records are allocated from the owner's heap, pushed onto the head of the parent's child list,
 * and take the parent's device, drawing state and scaling ranges. Resizing moves a whole subtree
 * and re-derives each scaling from its stored range. Drawing calls open a Bracket that makes the
 * window's port current, reapplies its state when it is not the owner's active window, and ends an
 * offscreen world afterwards. Output can go to a picture file or a clipboard picture; the picture
 * handle, file and saved port are module-wide, so one picture records at a time, and
 * SetOutputDevice closes any recording one first.
 */
#include "appenv/Graphics.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "appenv/FastGraph.h"
#include "appenv/GraphBase.h"
#include "appenv/ModWindow.h"
#include "appenv/ScrapUtil.h"
#include "platform/gfx/GfxFonts.h"
#include "platform/ui/UiWindows.h"
#include "runtime/Buffer.h"
#include "runtime/LongMath.h"
#include "storage/IOBase.h"
#include "storage/IOBytes.h"

// Default colour values; Initialize_Graphics overwrites the eight classic ones with what the
// platform reports.
RGBColor Black_Graphics = {0, 0, 0};
RGBColor White_Graphics = {0xFFFF, 0xFFFF, 0xFFFF};
RGBColor Red_Graphics = {0xFFFF, 0, 0};
RGBColor Green_Graphics = {0, 0xFFFF, 0};
RGBColor Blue_Graphics = {0, 0, 0xFFFF};
RGBColor Cyan_Graphics = {0, 0xFFFF, 0xFFFF};
RGBColor Magenta_Graphics = {0xFFFF, 0, 0xFFFF};
RGBColor Yellow_Graphics = {0xFFFF, 0xFFFF, 0};
RGBColor HiliteColor_Graphics = {0xB000, 0xD000, 0xFFFF};
// Font numbers stay zero until Initialize_Graphics looks them up by name.
int16_t Helvetica_Graphics = 0;
int16_t Courier_Graphics = 0;
int16_t Monaco_Graphics = 0;
int16_t Paladino_Graphics = 0;
int16_t Geneva_Graphics = 0;
// The picture being recorded, or the last clipboard picture; StartPicture or InitModule_Graphics
// disposes it.
GfxPicture* PictureHandle_Graphics = nullptr;

namespace {

// Pen patterns indexed by line type 0 to 3; all solid until Initialize_Graphics loads entries 1 to
// 4 of the platform's line pattern list.
GfxPattern linePatterns[4] = {BlackPattern_Gfx, BlackPattern_Gfx, BlackPattern_Gfx, BlackPattern_Gfx};
// Colours whose red+green+blue sum is below this count as dark in ColorLessThanThreshold_Graphics.
int32_t darkThreshold = DarkThreshold_Graphics;

// The one picture file: open while a window records onto device 2.
ByteFile pictureFile = {-1, nullptr, 0, false};
// The port bracket held open while a picture records.
SavedPort pictureSaved = {nullptr};

// Saturates to the 16-bit coordinate range instead of wrapping, e.g. 40000 gives 32767 and -40000
// gives -32768.
int16_t Clip16(int32_t v) {
  return int16_t(std::clamp<int32_t>(v, -32768, 32767));
}

GfxRect PixelRect(const GraphicsWindow* w) {
  GfxRect r;
  SetRect_Gfx(r, Clip16(w->Left), Clip16(w->Top), Clip16(w->Right), Clip16(w->Bottom));
  return r;
}

// The pixel span a world axis is spread over: the rectangle less a margin of
// one pixel each side. A window of three pixels or fewer would leave nothing
// (or less) and give a zero or negative factor, so it spreads over one pixel.
double Span(int32_t low, int32_t high) {
  return double(std::max<int32_t>(high - low - 2, 1));
}

// Stores the range and derives factor and offset so that pixel = factor * (offset + world).
// Example: Left 0, Right 102, x 0..10 gives span 100, XFactor 10, XOffset 0.1, so x=0 maps to
// pixel 1 and x=10 to 101. YFactor is negative so y grows upward: Top 0, Bottom 102, y 0..10 gives
// YFactor -10, YOffset -10.1, so y=0 maps to 101. Equal bounds would divide by zero; the public
// setters reject them.
void Compute(WindowScaling& s, const GraphicsWindow* w, double x1, double y1, double x2, double y2) {
  s.X1 = x1;
  s.Y1 = y1;
  s.X2 = x2;
  s.Y2 = y2;
  s.XFactor = Span(w->Left, w->Right) / (x2 - x1);
  s.XOffset = double(w->Left + 1) / s.XFactor - x1;
  s.YFactor = -Span(w->Top, w->Bottom) / (y2 - y1);
  s.YOffset = double(w->Bottom - 1) / s.YFactor - y1;
}

void SetPortOf(const GraphicsWindow* w) {
  // Device 1 draws into the page's port, anything else into the window's:
  // on our platform both are the port the record holds.
  SetPort_Gfx(w->Window);
}

// Clips the current port, when there is one, to the window rectangle and records the same
// rectangle as the window's clip region, which Activate reinstalls for onscreen windows.
void StoreClip(GraphicsWindow* w) {
  GfxRect r = PixelRect(w);
  if (GetPort_Gfx() != nullptr) ClipRect_Gfx(r);
  if (w->ClipRegion != nullptr) RectRgn_Gfx(*w->ClipRegion, r);
}

// Marks w as the owner's active window and pushes its whole drawing state into the current port,
// text size multiplied by the owner's output scale; the caller must already have made the window's
// port current.
void Activate(GraphicsWindow* w) {
  if (w->Owner != nullptr) w->Owner->activeWindow = w;
  if (!w->Offscreen && w->ClipRegion != nullptr) SetClip_Gfx(*w->ClipRegion);
  int32_t scale = w->Owner != nullptr ? w->Owner->outputScale : 1;
  PenMode_Gfx(PatCopy_Gfx);
  TextFont_Gfx(int16_t(w->Font));
  TextSize_Gfx(Clip16(scale * w->TextSize));
  TextFace_Gfx(w->Face);
  TextMode_Gfx(int16_t(w->TextMode));
  // Masking keeps the index inside linePatterns whatever LineType holds.
  PenPat_Gfx(linePatterns[w->LineType & 3]);
  PenSize_Gfx(Clip16(w->PenSize), Clip16(w->PenSize));
  RGBForeColor_Gfx(w->ForeColor);
  RGBBackColor_Gfx(w->BackColor);
  BackPat_Gfx(WhitePattern_Gfx);
}

// Steps shared by creation and reset: take over the parent's device, port,
// drawing state and world ranges.
void Inherit(GraphicsWindow* w) {
  // Needs a non-null Parent. Only the scaling ranges are copied; Compute re-derives factor and
  // offset against the child's own rectangle, so the parent's whole world range spans the smaller
  // child.
  GraphicsWindow* p = w->Parent;
  w->OutputDevice = p->OutputDevice;
  SetPortOf(w);
  StoreClip(w);
  w->Font = p->Font;
  w->TextSize = p->TextSize;
  w->Face = p->Face;
  w->TextMode = p->TextMode;
  w->PenSize = p->PenSize;
  w->LineType = p->LineType;
  w->Marker = p->Marker;
  w->MarkerSize = p->MarkerSize;
  w->ForeColor = p->ForeColor;
  w->BackColor = p->BackColor;
  const WindowScaling& ws = p->WorldScaling;
  Compute(w->WorldScaling, w, ws.X1, ws.Y1, ws.X2, ws.Y2);
  const WindowScaling& is = p->IntScaling;
  Compute(w->IntScaling, w, is.X1, is.Y1, is.X2, is.Y2);
  // Applied last, after every field is copied, so the port carries the inherited state.
  Activate(w);
}

// Returns fast-graph resources, the clip region, each slot buffer and the record itself to the
// owner's heap; it neither unlinks w from its parent nor frees its children.
void FreeRecord(GraphicsWindow* w) {
  Deallocate_FastGraph(w);
  if (w->ClipRegion != nullptr) DisposeRgn_Gfx(w->ClipRegion);
  w->ClipRegion = nullptr;
  BufferDescriptor* heap = w->Owner != nullptr ? w->Owner->heap : nullptr;
  for (PolylineSlot& slot : w->Polylines) {
    if (slot.Buffer != nullptr) {
      void* address = slot.Buffer;
      Deallocate_Buffer(heap, slot.BufferSize, address);
      slot.Buffer = nullptr;
      slot.BufferSize = 0;
    }
  }
  // The tag set at creation is cleared before the memory goes back to the heap.
  w->Tag[0] = '\0';
  void* address = w;
  Deallocate_Buffer(heap, int32_t(sizeof(GraphicsWindow)), address);
}

// Frees depth first; the next sibling is read before FreeRecord returns the child's memory. w
// itself stays allocated, with an empty child list.
void FreeDescendants(GraphicsWindow* w) {
  GraphicsWindow* child = w->FirstChild;
  while (child != nullptr) {
    GraphicsWindow* next = child->NextSibling;
    FreeDescendants(child);
    FreeRecord(child);
    child = next;
  }
  w->FirstChild = nullptr;
}

void Offset(GraphicsWindow* w, int32_t dl, int32_t dt, int32_t dr, int32_t db) {
  // Ranges are saved before the rectangle moves because Compute needs them afterwards; world
  // coordinates then fill the new rectangle.
  WindowScaling world = w->WorldScaling;
  WindowScaling integer = w->IntScaling;
  w->Left += dl;
  w->Top += dt;
  w->Right += dr;
  w->Bottom += db;
  if (w->Offscreen) {
    OffsetWindowInt_FastGraph(w);
  } else {
    SetPortOf(w);
    StoreClip(w);
    // Dropping the active mark makes the next bracket run Activate again and install the new clip
    // region.
    if (w->Owner != nullptr && w->Owner->activeWindow == w) w->Owner->activeWindow = nullptr;
  }
  Compute(w->WorldScaling, w, world.X1, world.Y1, world.X2, world.Y2);
  Compute(w->IntScaling, w, integer.X1, integer.Y1, integer.X2, integer.Y2);
}

// Children move before their parent by the same edge deltas, so each edge shifts by a fixed pixel
// count rather than in proportion.
void OffsetTree(GraphicsWindow* w, int32_t dl, int32_t dt, int32_t dr, int32_t db) {
  for (GraphicsWindow* c = w->FirstChild; c != nullptr; c = c->NextSibling) {
    OffsetTree(c, dl, dt, dr, db);
  }
  Offset(w, dl, dt, dr, db);
}

// World rectangle of the parent to pixels; false when it leaves the parent.
bool WorldToChild(GraphicsWindow* parent, double x1, double y1, double x2, double y2, int32_t& left,
                  int32_t& top, int32_t& right, int32_t& bottom) {
  int32_t h1, v1, h2, v2;
  WorldToPixel_Graphics(parent->WorldScaling, x1, y1, h1, v1);
  WorldToPixel_Graphics(parent->WorldScaling, x2, y2, h2, v2);
  left = std::min(h1, h2);
  right = std::max(h1, h2);
  top = std::min(v1, v2);
  bottom = std::max(v1, v2);
  // Edges compare inclusively, so a rectangle touching the parent's edge counts as inside.
  return left >= parent->Left && right <= parent->Right && top >= parent->Top && bottom <= parent->Bottom;
}

int16_t QD(int32_t v) { return Clip16(v); }

// Disposes any earlier picture, such as the last clipboard one, opens a new one over the window's
// rectangle at 72 dpi in both axes, then applies the window's state so recorded drawing starts
// with it.
void StartPicture(GraphicsWindow* w) {
  if (PictureHandle_Graphics != nullptr) {
    KillPicture_GfxPict(PictureHandle_Graphics);
    PictureHandle_Graphics = nullptr;
  }
  GfxOpenCPicParams header;
  header.srcRect = PixelRect(w);
  header.hRes = Fixed72_GfxPict;
  header.vRes = Fixed72_GfxPict;
  header.version = -2;
  header.reserved1 = 0;
  header.reserved2 = 0;
  PictureHandle_Graphics = OpenCPicture_GfxPict(header);
  Activate(w);
}

void CopyDeviceToChildren(GraphicsWindow* w) {
  // Only direct children; grandchildren keep their device.
  for (GraphicsWindow* c = w->FirstChild; c != nullptr; c = c->NextSibling) c->OutputDevice = w->OutputDevice;
}

// For a picture file: ends recording, writes the picture's file bytes, closes the file, disposes
// the handle and ends the port bracket SetOutputDevice opened. For the clipboard: the handle is
// not disposed but kept for PutPicture_ScrapUtil. Any other device only resets to screen.
void ClosePicture(GraphicsWindow* w) {
  if (w->OutputDevice == PictFile_Graphics) {
    SetPortOf(w);
    ClosePicture_GfxPict();
    if (pictureFile.open) {
      // The file holds the picture in the form other programs read.
      std::vector<uint8_t> bytes;
      // If the bytes cannot be produced, nothing is written but the file is still closed.
      if (PictFileBytes_GfxPict(PictureHandle_Graphics, bytes) == NoErr_Gfx) {
        int32_t count = int32_t(bytes.size());
        Write_IOBytes(pictureFile, count, bytes.data());
      }
      Close_IOBytes(pictureFile);
    }
    if (PictureHandle_Graphics != nullptr) KillPicture_GfxPict(PictureHandle_Graphics);
    PictureHandle_Graphics = nullptr;
    EndPort_Graphics(w, pictureSaved);
    Activate(w);
  } else if (w->OutputDevice == ClipboardPicture_Graphics) {
    SetPortOf(w);
    ClosePicture_GfxPict();
    EndPort_Graphics(w, pictureSaved);
    Activate(w);
    if (PictureHandle_Graphics != nullptr) PutPicture_ScrapUtil();
  }
  // Both the window and its children return to screen in every case.
  w->OutputDevice = Screen_Graphics;
  CopyDeviceToChildren(w);
}

// A drawing operation's bracket, closed when it goes out of scope.
struct Bracket {
  GraphicsWindow* w;
  SavedPort saved;
  bool ok;
  // Members are built in declaration order, so saved exists before SetPort_Graphics fills it. ok
  // is false for a null window, a null port or an unusable offscreen world; then nothing is drawn
  // and the destructor ends nothing.
  explicit Bracket(GraphicsWindow* window) : w(window), saved{nullptr}, ok(SetPort_Graphics(window, saved)) {}
  ~Bracket() {
    if (ok) EndPort_Graphics(w, saved);
  }
};

// Overwrites the port's foreground; Initialize_Graphics restores it after the last read.
void ReadClassic(int32_t classic, RGBColor& color) {
  ForeColor_Gfx(classic);
  GetForeColor_Gfx(color);
}

}  // namespace

// Each axis is rounded separately; with the factors above, x=5 gives 10 * 5.1 = pixel 51.
void WorldToPixel_Graphics(const WindowScaling& s, double x, double y, int32_t& h, int32_t& v) {
  h = Round_LongMath(s.XFactor * (s.XOffset + x));
  v = Round_LongMath(s.YFactor * (s.YOffset + y));
}

void InitModule_Graphics() {
  // Resets the file descriptor and saved port to their empty values.
  pictureFile = ByteFile{-1, nullptr, 0, false};
  pictureSaved.port = nullptr;
  // The last clipboard picture is the module's own, kept until the next one; a
  // picture still recording belongs to a port that may be gone, and stays.
  if (PictureHandle_Graphics != nullptr && PictureHandle_Graphics->port == nullptr)
    KillPicture_GfxPict(PictureHandle_Graphics);
  PictureHandle_Graphics = nullptr;
}

bool Initialize_Graphics() {
  // The classic colours are read from a port: a scratch world when no port
  // is current yet, so this works before the first window exists.
  GfxPort* previous = GetPort_Gfx();
  GfxPort* scratch = nullptr;
  if (previous == nullptr) {
    GfxRect r;
    SetRect_Gfx(r, 0, 0, 1, 1);
    // If the scratch world cannot be made, no port is current and the default colour values stay.
    if (NewGWorld_Gfx(scratch, 0, r) == NoErr_Gfx) SetPort_Gfx(scratch);
  }
  if (GetPort_Gfx() != nullptr) {
    RGBColor saved;
    GetForeColor_Gfx(saved);
    ReadClassic(BlackColor_Gfx, Black_Graphics);
    ReadClassic(WhiteColor_Gfx, White_Graphics);
    ReadClassic(RedColor_Gfx, Red_Graphics);
    ReadClassic(GreenColor_Gfx, Green_Graphics);
    ReadClassic(BlueColor_Gfx, Blue_Graphics);
    ReadClassic(CyanColor_Gfx, Cyan_Graphics);
    ReadClassic(MagentaColor_Gfx, Magenta_Graphics);
    ReadClassic(YellowColor_Gfx, Yellow_Graphics);
    // Puts back the foreground the ReadClassic calls replaced.
    RGBForeColor_Gfx(saved);
  }
  if (scratch != nullptr) {
    DisposeGWorld_Gfx(scratch);
    // Restores the previous port, which was null, only when a scratch world was made.
    SetPort_Gfx(previous);
  }
  GetHiliteColor_Graphics();
  // Pattern entries 1 to 4 fill slots 0 to 3, one per line type.
  for (int16_t i = 0; i < 4; ++i) GetIndPattern_Gfx(linePatterns[i], LinePatternList_Gfx, int16_t(i + 1));
  Helvetica_Graphics = GetFNum_GfxFonts("Helvetica");
  Courier_Graphics = GetFNum_GfxFonts("Courier");
  Monaco_Graphics = GetFNum_GfxFonts("Monaco");
  Paladino_Graphics = GetFNum_GfxFonts("Paladino");
  Geneva_Graphics = GetFNum_GfxFonts("Geneva");
  darkThreshold = DarkThreshold_Graphics;
  // The result reports only whether the graph workspace exists; colour, pattern and font lookups
  // report no failure.
  return WorkspaceHandle_GraphBase() != nullptr;
}

// Rectangle fields must already be set, because both scalings are computed against them: world
// 0..1 and integer -32767..32767 on each axis. Slot buffers are set to null here, not freed.
void SetDefaultState_Graphics(GraphicsWindow* w) {
  if (w == nullptr) return;
  w->Font = 22;
  w->TextSize = 12;
  w->TextMode = 0;
  w->Face = 0;
  w->PenSize = 1;
  w->LineType = 0;
  w->Marker = 0;
  w->MarkerSize = 4;
  w->MarkerInterval = 16;
  w->OffscreenWorld = nullptr;
  w->Offscreen = false;
  w->PixelsLocked = false;
  Compute(w->WorldScaling, w, 0.0, 0.0, 1.0, 1.0);
  Compute(w->IntScaling, w, -32767.0, -32767.0, 32767.0, 32767.0);
  if (w->Owner != nullptr) {
    w->ForeColor = w->Owner->foreColor;
    w->BackColor = w->Owner->backColor;
  } else {
    w->ForeColor = Black_Graphics;
    w->BackColor = White_Graphics;
  }
  for (PolylineSlot& slot : w->Polylines) {
    slot.Buffer = nullptr;
    slot.BufferSize = 0;
    slot.StartColumn = 0;
    slot.Count = 0;
    slot.PointMode = false;
    slot.Forward = true;
    slot.Lines = true;
    slot.Markers = false;
    slot.LowerLimit = 32766.0;
    slot.UpperLimit = -32766.0;
  }
}

GraphicsWindow* CreateWindowInt_Graphics(GraphicsWindow* parent, int32_t left, int32_t top, int32_t right,
                                         int32_t bottom) {
  // The region is allocated first and released again when the record cannot be allocated.
  if (parent == nullptr || parent->Owner == nullptr) return nullptr;
  GfxRegion* region = NewRgn_Gfx();
  if (region == nullptr) return nullptr;
  void* address = nullptr;
  Allocate_Buffer(parent->Owner->heap, int32_t(sizeof(GraphicsWindow)), address);
  if (address == nullptr) {
    DisposeRgn_Gfx(region);
    return nullptr;
  }
  // Zeroing clears every field not set below, including OutputDevice and the slot buffers.
  std::memset(address, 0, sizeof(GraphicsWindow));
  GraphicsWindow* w = static_cast<GraphicsWindow*>(address);
  std::memcpy(w->Tag, "GRAF", 4);
  w->Window = parent->Window;
  w->Owner = parent->Owner;
  w->Parent = parent;
  // New windows become the head of the child list, so siblings run from newest to oldest.
  w->NextSibling = parent->FirstChild;
  w->FirstChild = nullptr;
  w->ClipRegion = region;
  w->Left = left;
  w->Right = right;
  // Top and Bottom are put in order; Left and Right are taken as given.
  w->Top = std::min(top, bottom);
  w->Bottom = std::max(top, bottom);
  parent->FirstChild = w;
  // Defaults first, then Inherit overwrites most of them with the parent's values.
  SetDefaultState_Graphics(w);
  Inherit(w);
  return w;
}

// The world rectangle goes through the parent's world scaling; returns null when any corner falls
// outside the parent.
GraphicsWindow* CreateWindow_Graphics(GraphicsWindow* parent, double x1, double y1, double x2, double y2) {
  if (parent == nullptr) return nullptr;
  int32_t left, top, right, bottom;
  if (!WorldToChild(parent, x1, y1, x2, y2, left, top, right, bottom)) return nullptr;
  return CreateWindowInt_Graphics(parent, left, top, right, bottom);
}

// Descendants are freed first. A root window keeps its record, and a window missing from its
// parent's list stays allocated; in both cases w is not cleared.
void RemoveWindow_Graphics(GraphicsWindow*& w) {
  if (w == nullptr) return;
  FreeDescendants(w);
  GraphicsWindow* parent = w->Parent;
  if (parent == nullptr) return;
  GraphicsWindow** link = &parent->FirstChild;
  while (*link != nullptr && *link != w) link = &(*link)->NextSibling;
  if (*link == nullptr) return;
  *link = w->NextSibling;
  if (w->Owner != nullptr && w->Owner->activeWindow == w) w->Owner->activeWindow = nullptr;
  FreeRecord(w);
  w = nullptr;
}

void ResetWindow_Graphics(GraphicsWindow* w) {
  if (w == nullptr) return;
  if (w->Parent != nullptr) {
    FreeDescendants(w);
    // The child drops its own scaling ranges and drawing state for the parent's; screen and
    // printer windows are then erased.
    Inherit(w);
    if (w->OutputDevice == Screen_Graphics || w->OutputDevice == Printer_Graphics) ClearWindow_Graphics(w);
  } else {
    // A root only goes back to the screen and has its own state reapplied.
    w->OutputDevice = Screen_Graphics;
    SetPortOf(w);
    StoreClip(w);
    Activate(w);
  }
}

void ResizeWindowInt_Graphics(GraphicsWindow* w, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  if (w == nullptr) return;
  if (top > bottom) std::swap(top, bottom);
  // Deltas move the whole subtree: going from (10,10,110,60) to (20,10,120,80) shifts every
  // descendant's left and right edges by 10 and its bottom by 20.
  OffsetTree(w, left - w->Left, top - w->Top, right - w->Right, bottom - w->Bottom);
}

void ResizeWindow_Graphics(GraphicsWindow* w, double x1, double y1, double x2, double y2) {
  if (w == nullptr || w->Parent == nullptr) return;
  int32_t left, top, right, bottom;
  // A world rectangle outside the parent leaves the window unchanged.
  if (!WorldToChild(w->Parent, x1, y1, x2, y2, left, top, right, bottom)) return;
  ResizeWindowInt_Graphics(w, left, top, right, bottom);
}

// Draws in drawIn's port around framed's rectangle grown by dx and dy on each side; negative
// values shrink it. Both windows must share an owner.
void FrameWindow_Graphics(GraphicsWindow* framed, GraphicsWindow* drawIn, int32_t dx, int32_t dy) {
  if (framed == nullptr || drawIn == nullptr || framed->Owner != drawIn->Owner) return;
  Bracket b(drawIn);
  if (!b.ok) return;
  GfxRect r = PixelRect(framed);
  InsetRect_Gfx(r, Clip16(-dx), Clip16(-dy));
  FrameRect_Gfx(r);
}

// Inverts WorldToPixel (world = pixel / factor - offset) on the child's edges in other's world; y1
// comes from Bottom because y grows upward. Outputs are zero when owners differ or the child is
// not inside other, and untouched when either is null.
void GetWindow_Graphics(GraphicsWindow* child, GraphicsWindow* other, double& x1, double& y1, double& x2,
                        double& y2) {
  if (child == nullptr || other == nullptr) return;
  x1 = y1 = x2 = y2 = 0.0;
  if (child->Owner != other->Owner) return;
  if (child->Left < other->Left || child->Right > other->Right || child->Top < other->Top ||
      child->Bottom > other->Bottom) {
    return;
  }
  const WindowScaling& s = other->WorldScaling;
  x1 = child->Left / s.XFactor - s.XOffset;
  y1 = child->Bottom / s.YFactor - s.YOffset;
  x2 = child->Right / s.XFactor - s.XOffset;
  y2 = child->Top / s.YFactor - s.YOffset;
}

void SetScaling_Graphics(GraphicsWindow* w, double x1, double y1, double x2, double y2) {
  // Equal bounds are rejected because Compute divides by their difference; reversed bounds are
  // allowed and flip the axis.
  if (w == nullptr || x1 == x2 || y1 == y2) return;
  Compute(w->WorldScaling, w, x1, y1, x2, y2);
}

void SetScalingInt_Graphics(GraphicsWindow* w, double x1, double y1, double x2, double y2) {
  if (w == nullptr || x1 == x2 || y1 == y2) return;
  Compute(w->IntScaling, w, x1, y1, x2, y2);
}

void GetScaling_Graphics(GraphicsWindow* w, double& x1, double& y1, double& x2, double& y2) {
  if (w == nullptr) {
    x1 = y1 = x2 = y2 = 0.0;
    return;
  }
  x1 = w->WorldScaling.X1;
  y1 = w->WorldScaling.Y1;
  x2 = w->WorldScaling.X2;
  y2 = w->WorldScaling.Y2;
}

void GetScalingInt_Graphics(GraphicsWindow* w, double& x1, double& y1, double& x2, double& y2) {
  if (w == nullptr) {
    x1 = y1 = x2 = y2 = 0.0;
    return;
  }
  x1 = w->IntScaling.X1;
  y1 = w->IntScaling.Y1;
  x2 = w->IntScaling.X2;
  y2 = w->IntScaling.Y2;
}

void GetResolution_Graphics(GraphicsWindow* w, double& dx, double& dy) {
  if (w == nullptr) {
    dx = dy = 0.0;
    return;
  }
  // World units per pixel, e.g. XFactor 10 gives 0.1.
  dx = 1.0 / std::fabs(w->WorldScaling.XFactor);
  dy = 1.0 / std::fabs(w->WorldScaling.YFactor);
}

void LocalToWindow_Graphics(GraphicsWindow* w, int32_t h, int32_t v, double& x, double& y) {
  if (w == nullptr) {
    x = y = 0.0;
    return;
  }
  // Same inverse as GetWindow_Graphics, without rounding.
  x = h / w->WorldScaling.XFactor - w->WorldScaling.XOffset;
  y = v / w->WorldScaling.YFactor - w->WorldScaling.YOffset;
}

void WindowToGlobal_Graphics(GraphicsWindow* w, double x, double y, int32_t& h, int32_t& v) {
  if (w == nullptr) {
    h = v = 0;
    return;
  }
  WorldToPixel_Graphics(w->WorldScaling, x, y, h, v);
  // Converts through the window's port and then restores the previous one; GfxPoint takes v before
  // h.
  GfxPort* previous = GetPort_Gfx();
  SetPort_Gfx(w->Window);
  GfxPoint pt{QD(v), QD(h)};
  LocalToGlobal_Gfx(pt);
  SetPort_Gfx(previous);
  h = pt.h;
  v = pt.v;
}

bool InsideClippingRect_Graphics(GraphicsWindow* w, int32_t h, int32_t v) {
  // Inclusive on all four edges, so the right and bottom pixels count as inside.
  return w != nullptr && w->Left <= h && h <= w->Right && w->Top <= v && v <= w->Bottom;
}

int32_t GetBitplanes_Graphics(GraphicsWindow* w) {
  if (w == nullptr || w->Owner == nullptr) return 0;
  return w->Owner->depth;
}

void SetRGBForeColor_Graphics(GraphicsWindow* w, const RGBColor& color) {
  Bracket b(w);
  if (!b.ok) return;
  // Stored in the record as well as in the port so Activate can restore it later.
  w->ForeColor = color;
  RGBForeColor_Gfx(color);
}

void SetRGBBackColor_Graphics(GraphicsWindow* w, const RGBColor& color) {
  Bracket b(w);
  if (!b.ok) return;
  w->BackColor = color;
  RGBBackColor_Gfx(color);
}

void SetFont_Graphics(GraphicsWindow* w, int32_t font, int32_t size, uint8_t face) {
  // Sizes are checked before any port is touched; the font number is clipped to 16 bits only for
  // the port.
  if (size < 1 || size > 32767) return;
  Bracket b(w);
  if (!b.ok) return;
  w->Font = font;
  w->TextSize = size;
  w->Face = face;
  int32_t scale = w->Owner != nullptr ? w->Owner->outputScale : 1;
  TextFont_Gfx(QD(font));
  TextSize_Gfx(QD(scale * size));
  TextFace_Gfx(face);
}

void SetInvertedText_Graphics(GraphicsWindow* w, bool inverted) {
  Bracket b(w);
  if (!b.ok) return;
  w->TextMode = inverted ? 4 : 0;
  TextMode_Gfx(int16_t(w->TextMode));
}

void SetLineType_Graphics(GraphicsWindow* w, int32_t type) {
  if (type < 0 || type > 3) return;
  Bracket b(w);
  if (!b.ok) return;
  // Bounded to 0..3 by the check above, matching linePatterns.
  w->LineType = uint8_t(type);
  PenPat_Gfx(linePatterns[type]);
}

void SetMarker_Graphics(GraphicsWindow* w, int32_t kind) {
  if (w == nullptr || kind < 0 || kind > 5) return;
  // Only the record changes; DrawMarker_Graphics reads it at drawing time. Kinds 0 to 5 match its
  // cases.
  w->Marker = uint8_t(kind);
}

void SetMarkerSize_Graphics(GraphicsWindow* w, int32_t size) {
  if (w == nullptr || size < 0) return;
  w->MarkerSize = size;
}

void ClearWindow_Graphics(GraphicsWindow* w) {
  Bracket b(w);
  if (!b.ok) return;
  // The port's background pattern is saved and put back, so only this erase uses white.
  GfxPattern saved = GetPort_Gfx()->bkPat;
  BackPat_Gfx(WhitePattern_Gfx);
  EraseRect_Gfx(PixelRect(w));
  BackPat_Gfx(saved);
  // Counts drop to zero but the slot buffers are kept.
  for (PolylineSlot& slot : w->Polylines) slot.Count = 0;
}

void Line_Graphics(GraphicsWindow* w, double x1, double y1, double x2, double y2) {
  Bracket b(w);
  if (!b.ok) return;
  int32_t h1, v1, h2, v2;
  WorldToPixel_Graphics(w->WorldScaling, x1, y1, h1, v1);
  WorldToPixel_Graphics(w->WorldScaling, x2, y2, h2, v2);
  MoveTo_Gfx(QD(h1), QD(v1));
  LineTo_Gfx(QD(h2), QD(v2));
}

// The caller must have made the port current; h and v are pixels. s is the scaled size and q three
// quarters of it: size 4 at scale 1 gives s=4, q=3. Kind 0 is one pixel, 1 a plus, 2 a horizontal
// bar crossed by two slanted strokes, 3 a diamond, 4 a diagonal cross and 5 a square of side 2q.
void DrawMarker_Graphics(GraphicsWindow* w, int32_t h, int32_t v) {
  if (!InsideClippingRect_Graphics(w, h, v)) return;
  int32_t scale = w->Owner != nullptr ? w->Owner->outputScale : 1;
  int16_t s = QD(scale * w->MarkerSize);
  int16_t q = int16_t((3 * s) / 4);
  switch (w->Marker) {
    case 0:
      MoveTo_Gfx(QD(h), QD(v));
      Line_Gfx(0, 0);
      break;
    case 1:
      MoveTo_Gfx(QD(h - s), QD(v));
      Line_Gfx(int16_t(2 * s), 0);
      Move_Gfx(int16_t(-s), int16_t(-s));
      Line_Gfx(0, int16_t(2 * s));
      break;
    case 2:
      MoveTo_Gfx(QD(h - s), QD(v));
      Line_Gfx(int16_t(2 * s), 0);
      Move_Gfx(int16_t(-2 * q), int16_t(-s));
      Line_Gfx(s, int16_t(2 * s));
      Move_Gfx(int16_t(-s), 0);
      Line_Gfx(s, int16_t(-2 * s));
      break;
    case 3:
      MoveTo_Gfx(QD(h - s), QD(v));
      Line_Gfx(s, int16_t(-s));
      Line_Gfx(s, s);
      Line_Gfx(int16_t(-s), s);
      Line_Gfx(int16_t(-s), int16_t(-s));
      break;
    case 4:
      MoveTo_Gfx(QD(h - q), QD(v - q));
      Line_Gfx(int16_t(2 * q), int16_t(2 * q));
      Move_Gfx(int16_t(-2 * q), 0);
      Line_Gfx(int16_t(2 * q), int16_t(-2 * q));
      break;
    case 5:
      MoveTo_Gfx(QD(h - q), QD(v - q));
      Line_Gfx(int16_t(2 * q), 0);
      Line_Gfx(0, int16_t(2 * q));
      Line_Gfx(int16_t(-2 * q), 0);
      Line_Gfx(0, int16_t(-2 * q));
      break;
    default:
      break;
  }
}

void Marker_Graphics(GraphicsWindow* w, double x, double y) {
  Bracket b(w);
  if (!b.ok) return;
  int32_t h, v;
  WorldToPixel_Graphics(w->WorldScaling, x, y, h, v);
  DrawMarker_Graphics(w, h, v);
}

namespace {

// Min and max let the corners come in any order; with y upward the higher world y becomes the top.
void WorldRect(GraphicsWindow* w, double x1, double y1, double x2, double y2, GfxRect& r) {
  int32_t h1, v1, h2, v2;
  WorldToPixel_Graphics(w->WorldScaling, x1, y1, h1, v1);
  WorldToPixel_Graphics(w->WorldScaling, x2, y2, h2, v2);
  SetRect_Gfx(r, QD(std::min(h1, h2)), QD(std::min(v1, v2)), QD(std::max(h1, h2)), QD(std::max(v1, v2)));
}

}  // namespace

void Rectangle_Graphics(GraphicsWindow* w, double x1, double y1, double x2, double y2) {
  Bracket b(w);
  if (!b.ok) return;
  GfxRect r;
  WorldRect(w, x1, y1, x2, y2, r);
  FrameRect_Gfx(r);
}

void FilledRectangle_Graphics(GraphicsWindow* w, double x1, double y1, double x2, double y2) {
  Bracket b(w);
  if (!b.ok) return;
  GfxRect r;
  WorldRect(w, x1, y1, x2, y2, r);
  PaintRect_Gfx(r);
}

void Text_Graphics(GraphicsWindow* w, double x, double y, ConstStringRef text) {
  int32_t n = Length_Strings(text);
  // Empty text draws nothing and opens no port; text longer than 32767 characters is cut.
  if (n == 0) return;
  Bracket b(w);
  if (!b.ok) return;
  int32_t h, v;
  WorldToPixel_Graphics(w->WorldScaling, x, y, h, v);
  MoveTo_Gfx(QD(h), QD(v));
  DrawText_Gfx(text.Chars, 0, int16_t(std::min<int32_t>(n, 32767)));
}

double TextHeight_Graphics(GraphicsWindow* w) {
  Bracket b(w);
  if (!b.ok) return 0.0;
  GfxFontInfo info;
  GetFontInfo_Gfx(info);
  // Uses the ascent only, so descenders are not counted; divided by |YFactor| to give world units.
  return info.ascent / std::fabs(w->WorldScaling.YFactor);
}

double TextWidth_Graphics(GraphicsWindow* w, ConstStringRef text) {
  int32_t n = Length_Strings(text);
  if (n == 0) return 0.0;
  Bracket b(w);
  if (!b.ok) return 0.0;
  int16_t width = TextWidth_Gfx(text.Chars, 0, int16_t(std::min<int32_t>(n, 32767)));
  return width / std::fabs(w->WorldScaling.XFactor);
}

// The name is copied into a NUL-terminated buffer, cut to 255 characters; an empty name gives 0.
int32_t GetFont_Graphics(ConstStringRef name) {
  int32_t n = Length_Strings(name);
  if (n == 0) return 0;
  char buffer[256];
  int32_t m = std::min<int32_t>(n, 255);
  std::memcpy(buffer, name.Chars, size_t(m));
  buffer[m] = '\0';
  return GetFNum_GfxFonts(buffer);
}

void GetFontName_Graphics(int32_t font, StringRef name) {
  char buffer[256];
  GetFontName_GfxFonts(QD(font), buffer, 255);
  Assign_Strings(name, ConstStringRef(buffer, int32_t(std::strlen(buffer))));
}

void GetHiliteColor_Graphics() {
  // Our screen has one fixed selection colour, the light blue the system
  // highlights with by default.
  HiliteColor_Graphics = RGBColor{0xB000, 0xD000, 0xFFFF};
}

bool ColorLessThanThreshold_Graphics(const RGBColor& color) {
  // Widened to int32 so the three channels can be summed without overflow.
  return int32_t(color.red) + int32_t(color.green) + int32_t(color.blue) < darkThreshold;
}

void ForceUpdate_Graphics(GraphicsWindow* w) {
  // Only screen output is flushed; other devices and windows without a port are ignored.
  if (w == nullptr || w->Window == nullptr || w->OutputDevice != Screen_Graphics) return;
  UiWindowRef window = GetWindowFromPort_UiWindows(w->Window);
  if (window != 0) FlushPortBuffer_UiWindows(window);
}

void ActivateWindowParameters_Graphics(GraphicsWindow* w) {
  if (w == nullptr) return;
  // A manual bracket, because Activate runs here even when w is already active.
  SavedPort saved{nullptr};
  if (!SetPort_Graphics(w, saved)) return;
  Activate(w);
  EndPort_Graphics(w, saved);
}

bool SetPort_Graphics(GraphicsWindow* w, SavedPort& saved) {
  // Cleared first so an EndPort after a failed call finds no saved port.
  saved.port = nullptr;
  if (w == nullptr || w->Window == nullptr) return false;
  bool result = true;
  if (w->Offscreen) {
    result = SetPort_FastGraph(w, saved);
    // A world that cannot be used leaves the previous port current and
    // nothing may be drawn.
    if (!result) return false;
  }
  SetPortOf(w);
  // State is reapplied only when another window was active, so repeated drawing in one window does
  // not redo it.
  if (w->Owner != nullptr && w->Owner->activeWindow != w) Activate(w);
  return result;
}

void EndPort_Graphics(GraphicsWindow* w, SavedPort& saved) {
  if (w == nullptr) return;
  // Only offscreen windows restore a port; onscreen ones leave their port current.
  if (w->Offscreen) EndPort_FastGraph(w, saved);
}

void SetOutputDevice_Graphics(GraphicsWindow* w, int32_t device, const char* fileName) {
  if (w == nullptr) return;
  // Any recording picture is closed first, so a refused request below still leaves the window on
  // screen.
  ClosePicture(w);
  if (device == PictFile_Graphics) {
    if (w->Offscreen) return;
    // The bracket opened here stays open in pictureSaved until ClosePicture ends it.
    if (!SetPort_Graphics(w, pictureSaved)) return;
    w->OutputDevice = PictFile_Graphics;
    bool opened = false;
    if (fileName != nullptr && fileName[0] != '\0') {
      opened = Open_IOBytes(ConstStringRef(fileName, int32_t(std::strlen(fileName))), nullptr,
                            uint16_t(ModeWrite_IOBase | ModeCreate_IOBase), pictureFile);
    }
    // Without a name or an opened file the bracket ends and output stays on screen.
    if (!opened) {
      EndPort_Graphics(w, pictureSaved);
      w->OutputDevice = Screen_Graphics;
    } else {
      StartPicture(w);
    }
  } else if (device == ClipboardPicture_Graphics) {
    if (w->Offscreen) return;
    if (!SetPort_Graphics(w, pictureSaved)) return;
    w->OutputDevice = ClipboardPicture_Graphics;
    StartPicture(w);
  } else if (device == Printer_Graphics) {
    w->OutputDevice = Printer_Graphics;
    ActivateWindowParameters_Graphics(w);
  } else {
    w->OutputDevice = Screen_Graphics;
  }
  CopyDeviceToChildren(w);
}

int32_t GetOutputDevice_Graphics(GraphicsWindow* w) {
  // 0 for a null window.
  return w == nullptr ? 0 : w->OutputDevice;
}
