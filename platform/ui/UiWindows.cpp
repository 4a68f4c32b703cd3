/*
 * Keeps all windows in one front-to-back list. Each window has an offscreen 32-bit port for its
 * content and a content rectangle in global coordinates. Frames, title bars and grow boxes live in
 * no port: DrawWindows paints them straight into the screen image when the screen composes. Each
 * change of place, size, order, visibility or highlight invalidates screen rectangles, while
 * content drawing reaches the screen only through FlushPortBuffer. Each window also keeps an
 * update region relative to its content's top-left, which BeginUpdate turns into the port's clip
 * and EndUpdate releases. Tracking a drag, grow or title-bar box reads the event queue and looks
 * the window up again afterwards, because timers may dispose of it.
 */
#include "platform/ui/UiWindows.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

#include "platform/gfx/GfxFonts.h"
#include "platform/ui/UiEvents.h"
#include "platform/ui/UiScreen.h"

namespace {

constexpr RGBColor kBlack = {0, 0, 0};
constexpr RGBColor kWhite = {0xFFFF, 0xFFFF, 0xFFFF};
constexpr RGBColor kActiveBar = {0xDDDD, 0xDDDD, 0xDDDD};
constexpr RGBColor kStripe = {0x9999, 0x9999, 0x9999};
constexpr RGBColor kInactiveTitle = {0x8080, 0x8080, 0x8080};
// Titles are cut to this many bytes whenever they are set.
constexpr size_t kMaxTitle = 255;
constexpr char kEllipsis = char(0xC9);  // Mac OS Roman

// Owned by the list through unique_ptr and not copyable. The destructor disposes of the port, so a
// window taken out of the list and dropped frees its pixels.
struct Window {
  UiWindowRef ref = 0;
  int16_t procID = DocumentProc_UiWindows;
  int16_t kind = UserKind_UiWindows;
  std::string title;
  GfxRect content{};  // global
  bool visible = false;
  bool hilited = false;
  bool goAway = false;
  void* refCon = nullptr;
  // portRect may have any origin. Local coordinates are the port's own, and portRect's top-left
  // appears on screen at content.left/top.
  GfxPort* port = nullptr;
  // The invalid part, relative to the content's top-left (so it survives
  // moves and origin changes of the port).
  GfxRegion updateRgn;
  // While inUpdate, updateVisible is what GetPortVisibleRegion reports, savedClip is the clip to
  // restore, and updateClip is the clip that was set; EndUpdate compares against it to see whether
  // the owner replaced the clip.
  bool inUpdate = false;
  GfxRegion updateVisible;  // local, during an update
  GfxRegion savedClip;
  GfxRegion updateClip;
  // The two zoom targets, as global content rectangles. Until stdStateSet is true, the standard
  // state is derived from the screen each time it is asked for.
  GfxRect userState{};
  GfxRect stdState{};
  bool stdStateSet = false;
  int16_t pressedPart = 0;  // the close or zoom box held down while tracking

  Window() = default;
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
  ~Window() { DisposeGWorld_Gfx(port); }
};

// nextRef grows with each window made, so a disposed window's ref is not handed out again by the
// next creation. active is 0 while no window is visible.
struct WindowList {
  std::vector<std::unique_ptr<Window>> order;  // front to back
  UiWindowRef nextRef = 1;
  UiWindowRef active = 0;
  std::map<int16_t, WindowTemplate> templates;
};

WindowList& L() {
  static WindowList list;
  return list;
}

// Linear search; refs of zero or below never match.
Window* Find(UiWindowRef ref) {
  if (ref <= 0)
    return nullptr;
  for (auto& w : L().order)
    if (w->ref == ref)
      return w.get();
  return nullptr;
}

// Returns order.size() when w is absent; Take indexes with the result, so its caller must pass a
// listed window.
size_t IndexOf(const Window* w) {
  auto& order = L().order;
  for (size_t i = 0; i < order.size(); ++i)
    if (order[i].get() == w)
      return i;
  return order.size();
}

// Saturates to the int16 range so sums near the coordinate limits do not wrap. Example: 32760 + 20
// becomes 32767.
int16_t Clamp16(int32_t x) {
  return int16_t(std::clamp<int32_t>(x, -32768, 32767));
}

GfxRect MakeRect(int32_t top, int32_t left, int32_t bottom, int32_t right) {
  return GfxRect{Clamp16(top), Clamp16(left), Clamp16(bottom), Clamp16(right)};
}

int16_t Width(const GfxRect& r) {
  return int16_t(r.right - r.left);
}

int16_t Height(const GfxRect& r) {
  return int16_t(r.bottom - r.top);
}

bool HasTitleBar(int16_t procID) {
  return procID == DocumentProc_UiWindows || procID == NoGrowDocProc_UiWindows ||
         procID == MovableDBoxProc_UiWindows || procID == ZoomDocProc_UiWindows ||
         procID == ZoomNoGrow_UiWindows;
}

int16_t KnownProcID(int16_t procID) {
  switch (procID) {
    case DocumentProc_UiWindows:
    case DBoxProc_UiWindows:
    case PlainDBoxProc_UiWindows:
    case AltDBoxProc_UiWindows:
    case NoGrowDocProc_UiWindows:
    case MovableDBoxProc_UiWindows:
    case ZoomDocProc_UiWindows:
    case ZoomNoGrow_UiWindows:
      return procID;
    default:
      // Any other definition gets the plain document frame.
      return DocumentProc_UiWindows;
  }
}

bool GrowBoxOf(const Window& w) {
  return w.procID == DocumentProc_UiWindows || w.procID == ZoomDocProc_UiWindows;
}

bool ZoomBoxOf(const Window& w) {
  return w.procID == ZoomDocProc_UiWindows || w.procID == ZoomNoGrow_UiWindows;
}

// A close box needs the flag, a title bar and a kind other than the movable dialog.
bool GoAwayOf(const Window& w) {
  return w.goAway && HasTitleBar(w.procID) && w.procID != MovableDBoxProc_UiWindows;
}

// The whole window for a content rectangle: frame, title bar and shadow.
GfxRect StructureFor(int16_t procID, const GfxRect& c) {
  // Title-bar kinds: TitleBarHeight above the content, one pixel on the left, and two on the right
  // and bottom for the frame plus a one-pixel shadow.
  if (HasTitleBar(procID))
    return MakeRect(c.top - TitleBarHeight_UiWindows, c.left - 1, c.bottom + 2, c.right + 2);
  switch (procID) {
    case DBoxProc_UiWindows:
      // A plain dialog box has a 6-pixel border on every side; the alternate box has a 2-pixel
      // shadow on the right and bottom.
      return MakeRect(c.top - 6, c.left - 6, c.bottom + 6, c.right + 6);
    case AltDBoxProc_UiWindows:
      return MakeRect(c.top - 1, c.left - 1, c.bottom + 3, c.right + 3);
    default:
      return MakeRect(c.top - 1, c.left - 1, c.bottom + 1, c.right + 1);
  }
}

GfxRect Structure(const Window& w) {
  return StructureFor(w.procID, w.content);
}

GfxRect TitleBar(const Window& w) {
  const GfxRect& c = w.content;
  return MakeRect(c.top - TitleBarHeight_UiWindows, c.left - 1, c.top, c.right + 1);
}

GfxRect GoAwayBox(const Window& w) {
  const GfxRect& c = w.content;
  // An 11 by 11 pixel box that starts 8 pixels in from the content's left edge and ends 5 pixels
  // above the content.
  return MakeRect(c.top - 16, c.left + 8, c.top - 5, c.left + 19);
}

GfxRect ZoomBox(const Window& w) {
  const GfxRect& c = w.content;
  return MakeRect(c.top - 16, c.right - 19, c.top - 5, c.right - 8);
}

GfxRect GrowBox(const Window& w) {
  const GfxRect& c = w.content;
  // Sits inside the content's bottom-right corner and reaches one pixel past it, onto the frame.
  return MakeRect(c.bottom - GrowBoxSize_UiWindows, c.right - GrowBoxSize_UiWindows, c.bottom + 1, c.right + 1);
}

// The port's rectangle cut to the content's size (an empty content keeps a
// one-pixel world behind it).
GfxRect PortBounds(const Window& w) {
  const GfxRect& pr = w.port->portRect;
  return MakeRect(pr.top, pr.left, pr.top + Height(w.content), pr.left + Width(w.content));
}

// The frame of reference for updateRgn: the content at the origin, whatever the port's origin.
GfxRect ContentRel(const Window& w) {
  return GfxRect{0, 0, Height(w.content), Width(w.content)};
}

// Port-local and content-relative coordinates differ only by a shift of portRect's top-left.
void LocalToRel(const Window& w, GfxRegion& rgn) {
  OffsetRgn_Gfx(rgn, int16_t(-w.port->portRect.left), int16_t(-w.port->portRect.top));
}

void RelToLocal(const Window& w, GfxRegion& rgn) {
  OffsetRgn_Gfx(rgn, w.port->portRect.left, w.port->portRect.top);
}

// Keeps the port's idea of where it lies on the screen up to date.
void PlacePort(Window& w) {
  // Needed whenever content.left/top changes; the current port is put back afterwards.
  GfxPort* saved = GetPort_Gfx();
  SetPort_Gfx(w.port);
  MovePortTo_Gfx(w.content.left, w.content.top);
  SetPort_Gfx(saved);
}

void InvalidateStructure(const Window& w) {
  // A hidden window covers nothing on screen, so there is nothing to recompose.
  if (w.visible)
    Invalidate_UiScreen(Structure(w));
}

void InvalidateAllContent(Window& w) {
  // Replaces the update region rather than adding to it.
  RectRgn_Gfx(w.updateRgn, ContentRel(w));
}

UiWindowRef FrontVisible() {
  for (auto& w : L().order)
    if (w->visible)
      return w->ref;
  return 0;
}

// The active window is the front-most visible one; a change of it is told to
// the program by a deactivate and an activate event.
void Reactivate() {
  WindowList& l = L();
  const UiWindowRef front = FrontVisible();
  if (front == l.active)
    return;
  // The old window may already be hidden or moved back; it is still unhighlighted and told.
  if (Window* old = Find(l.active)) {
    old->hilited = false;
    InvalidateStructure(*old);
    PostActivate_UiEvents(old->ref, false);
  }
  l.active = front;
  if (Window* w = Find(front)) {
    w->hilited = true;
    InvalidateStructure(*w);
    PostActivate_UiEvents(w->ref, true);
  }
}

// Fills the available screen minus margins: room for the title bar and frame at the top, 4 pixels
// on the left, and 5 on the right and bottom for the frame and shadow.
GfxRect DefaultStdState() {
  GfxRect avail;
  GetAvailableBounds_UiScreen(avail);
  return MakeRect(avail.top + TitleBarHeight_UiWindows + 3, avail.left + 4, avail.bottom - 5, avail.right - 5);
}

GfxRect StdState(const Window& w) {
  return w.stdStateSet ? w.stdState : DefaultStdState();
}

// behind == AtBack appends the window at the back. An existing ref places it right after that
// window. Any other value, including an unknown ref, places it in front.
void Insert(std::unique_ptr<Window> w, UiWindowRef behind) {
  auto& order = L().order;
  if (behind == AtBack_UiWindows) {
    order.push_back(std::move(w));
    return;
  }
  if (Window* b = Find(behind)) {
    order.insert(order.begin() + long(IndexOf(b) + 1), std::move(w));
    return;
  }
  order.insert(order.begin(), std::move(w));
}

// The caller's raw pointer stays valid, because only the ownership moves.
std::unique_ptr<Window> Take(Window* w) {
  auto& order = L().order;
  const size_t i = IndexOf(w);
  std::unique_ptr<Window> owned = std::move(order[i]);
  order.erase(order.begin() + long(i));
  return owned;
}

// Sizes the port's pixels, keeping those that still fit.
bool ResizePort(Window& w, int16_t width, int16_t height) {
  // Copies the old pixels into a temporary world, resizes the port in place and copies back the
  // area both sizes share. If the temporary world cannot be made, the old pixels are simply not
  // kept. If the resize fails, the window keeps its old port and false is returned.
  const GfxRect oldBounds = PortBounds(w);
  const GfxRect& pr = w.port->portRect;
  const GfxRect newBounds =
      MakeRect(pr.top, pr.left, pr.top + std::max<int16_t>(1, height), pr.left + std::max<int16_t>(1, width));
  GfxPort* saved = GetPort_Gfx();
  GfxPort* keep = nullptr;
  if (!EmptyRect_Gfx(oldBounds) && NewGWorld_Gfx(keep, 32, oldBounds) == NoErr_Gfx)
    CopyBits_Gfx(w.port, keep, oldBounds, oldBounds, SrcCopy_Gfx, nullptr);
  GfxPort* port = w.port;
  if (UpdateGWorld_Gfx(port, 32, newBounds) < 0) {
    DisposeGWorld_Gfx(keep);
    SetPort_Gfx(saved);
    return false;
  }
  if (keep) {
    GfxRect overlap;
    // Built from the requested size, not the one-pixel minimum, so a size of zero overlaps nothing
    // and nothing is copied.
    const GfxRect wanted = MakeRect(pr.top, pr.left, pr.top + height, pr.left + width);
    if (SectRect_Gfx(oldBounds, wanted, overlap)) {
      // The owner's clip and colours must not touch the copy of its own pixels.
      SetPort_Gfx(w.port);
      GfxRegion clip;
      GetClip_Gfx(clip);
      RGBColor fore, back;
      GetForeColor_Gfx(fore);
      GetBackColor_Gfx(back);
      ClipRect_Gfx(newBounds);
      RGBForeColor_Gfx(kBlack);
      RGBBackColor_Gfx(kWhite);
      CopyBits_Gfx(keep, w.port, overlap, overlap, SrcCopy_Gfx, nullptr);
      SetClip_Gfx(clip);
      RGBForeColor_Gfx(fore);
      RGBBackColor_Gfx(back);
    }
    DisposeGWorld_Gfx(keep);
  }
  SetPort_Gfx(saved);
  return true;
}

// Moves and sizes a window in one step, as zooming does.
void PlaceWindow(Window& w, const GfxRect& target, bool fUpdate) {
  // Moved first without being selected, then sized; fUpdate adds the newly exposed area to the
  // update region.
  MoveWindow_UiWindows(w.ref, target.left, target.top, false);
  SizeWindow_UiWindows(w.ref, Width(target), Height(target), fUpdate);
}

// ---- drawing the frames ------------------------------------------------------

void FrameBox(const GfxRect& box, bool pressed) {
  // A pressed box is solid in the foreground colour; otherwise it is a white box with a frame.
  if (pressed) {
    PaintRect_Gfx(box);
    return;
  }
  EraseRect_Gfx(box);
  FrameRect_Gfx(box);
}

// Drops one byte at a time from the end and adds the ellipsis until the text fits, testing the
// ellipsis alone last; if even that does not fit, the result is empty. Widths are measured in the
// current port's font, which DrawTitleBar sets before calling this.
std::string FittedTitle(const std::string& title, int16_t room) {
  if (room <= 0)
    return std::string();
  if (StringWidth_Gfx(title.c_str()) <= room)
    return title;
  std::string t = title;
  while (!t.empty()) {
    t.pop_back();
    const std::string shown = t + kEllipsis;
    if (StringWidth_Gfx(shown.c_str()) <= room)
      return shown;
  }
  return std::string();
}

// Draws into the current port, the screen image, in global coordinates. An active bar is grey with
// five stripes two pixels apart, and the title is centred with 28 pixels kept free on each side
// for the boxes. On an active bar, a 6-pixel margin around the text is repainted grey so that no
// stripes run behind it.
void DrawTitleBar(const Window& w) {
  const GfxRect& c = w.content;
  const GfxRect outer = MakeRect(c.top - TitleBarHeight_UiWindows, c.left - 1, c.bottom + 1, c.right + 1);
  GfxRect bar = MakeRect(c.top - TitleBarHeight_UiWindows + 1, c.left, c.top - 1, c.right);
  RGBForeColor_Gfx(w.hilited ? kActiveBar : kWhite);
  PaintRect_Gfx(bar);
  if (w.hilited) {
    // The active window's bar carries stripes, the others are plain.
    RGBForeColor_Gfx(kStripe);
    for (int32_t v = c.top - 15; v <= c.top - 6; v += 2) {
      MoveTo_Gfx(int16_t(c.left + 2), int16_t(v));
      LineTo_Gfx(int16_t(c.right - 3), int16_t(v));
    }
  }
  RGBForeColor_Gfx(kBlack);
  FrameRect_Gfx(outer);
  // This line separates the bar from the content.
  MoveTo_Gfx(c.left, int16_t(c.top - 1));
  LineTo_Gfx(int16_t(c.right - 1), int16_t(c.top - 1));
  // Shadow.
  MoveTo_Gfx(int16_t(c.right + 1), int16_t(c.top - TitleBarHeight_UiWindows + 1));
  LineTo_Gfx(int16_t(c.right + 1), int16_t(c.bottom + 1));
  LineTo_Gfx(int16_t(c.left), int16_t(c.bottom + 1));

  TextFont_Gfx(SystemFont_GfxFonts);
  TextSize_Gfx(12);
  TextFace_Gfx(0);
  TextMode_Gfx(SrcOr_Gfx);
  // Example: a content 300 pixels wide leaves 244 pixels for the title.
  const int16_t room = int16_t(Width(c) - 2 * 28);
  const std::string shown = FittedTitle(w.title, room);
  if (!shown.empty()) {
    const int16_t tw = StringWidth_Gfx(shown.c_str());
    const int16_t left = int16_t(c.left + (Width(c) - tw) / 2);
    if (w.hilited) {
      RGBForeColor_Gfx(kActiveBar);
      PaintRect_Gfx(MakeRect(bar.top, left - 6, bar.bottom, left + tw + 6));
    }
    RGBForeColor_Gfx(w.hilited ? kBlack : kInactiveTitle);
    MoveTo_Gfx(left, int16_t(c.top - 6));
    DrawString_Gfx(shown.c_str());
    RGBForeColor_Gfx(kBlack);
  }
  // Only the highlighted window shows its close and zoom boxes, which matches FindWindow reporting
  // them only for a highlighted window.
  if (!w.hilited)
    return;
  if (GoAwayOf(w))
    FrameBox(GoAwayBox(w), w.pressedPart == InGoAway_UiWindows);
  if (ZoomBoxOf(w)) {
    const GfxRect box = ZoomBox(w);
    const bool pressed = w.pressedPart == InZoomIn_UiWindows || w.pressedPart == InZoomOut_UiWindows;
    FrameBox(box, pressed);
    // An unpressed zoom box gets a small 6 by 6 square in its top-left corner.
    if (!pressed)
      FrameRect_Gfx(MakeRect(box.top, box.left, box.top + 6, box.left + 6));
  }
}

// Only the frame is drawn here; DrawWindows then copies the content pixels over it, so erasing the
// whole structure of a dialog box still leaves the content intact.
void DrawFrame(const Window& w) {
  const GfxRect& c = w.content;
  if (HasTitleBar(w.procID)) {
    DrawTitleBar(w);
    return;
  }
  switch (w.procID) {
    case DBoxProc_UiWindows: {
      const GfxRect outer = Structure(w);
      EraseRect_Gfx(outer);
      FrameRect_Gfx(outer);
      // A 2-pixel-thick inner frame, 3 pixels inside the outer one.
      PenSize_Gfx(2, 2);
      FrameRect_Gfx(MakeRect(outer.top + 3, outer.left + 3, outer.bottom - 3, outer.right - 3));
      PenNormal_Gfx();
      break;
    }
    case AltDBoxProc_UiWindows:
      FrameRect_Gfx(MakeRect(c.top - 1, c.left - 1, c.bottom + 1, c.right + 1));
      PaintRect_Gfx(MakeRect(c.top + 1, c.right + 1, c.bottom + 3, c.right + 3));
      PaintRect_Gfx(MakeRect(c.bottom + 1, c.left + 1, c.bottom + 3, c.right + 3));
      break;
    default:
      FrameRect_Gfx(MakeRect(c.top - 1, c.left - 1, c.bottom + 1, c.right + 1));
      break;
  }
}

void DrawGrowBox(const Window& w) {
  const GfxRect box = GrowBox(w);
  EraseRect_Gfx(box);
  FrameRect_Gfx(box);
  // An inactive window shows an empty box; an active one adds two overlapping squares.
  if (!w.hilited)
    return;
  FrameRect_Gfx(MakeRect(box.top + 3, box.left + 3, box.top + 9, box.left + 9));
  FrameRect_Gfx(MakeRect(box.top + 5, box.left + 5, box.bottom - 3, box.right - 3));
}

// ---- tracking ------------------------------------------------------------------

// Follows the mouse until the button is released; `step` sees each position.
// False when the person cancelled.
template <typename Step>
bool Track(GfxPoint& pt, Step step) {
  // pt keeps the last position read, which callers use to judge where the release happened. On a
  // cancel, step does not see that last read.
  for (;;) {
    uint16_t modifiers = 0;
    const int16_t r = TrackMouseLocation_UiEvents(pt, modifiers, 0.0);
    if (r == TrackingUserCancelled_UiEvents)
      return false;
    step(pt);
    if (r == TrackingMouseUp_UiEvents)
      return true;
  }
}

// Timers run while the mouse is tracked and may dispose of the window: it is
// looked up again after every step.
bool TrackBoxPart(UiWindowRef window, GfxPoint start, int16_t part, const GfxRect& box) {
  // The box is invalidated only when its pressed state changes; the recomposed frame shows the
  // state through pressedPart. The result is true only when the button is released inside the box
  // and the window still exists.
  GfxPoint pt = start;
  auto press = [&](bool in) {
    Window* w = Find(window);
    const int16_t want = in ? part : 0;
    if (w && w->pressedPart != want) {
      w->pressedPart = want;
      Invalidate_UiScreen(box);
    }
  };
  press(PtInRect_Gfx(pt, box));
  const bool released = Track(pt, [&](GfxPoint p) { press(PtInRect_Gfx(p, box)); });
  press(false);
  return released && Find(window) && PtInRect_Gfx(pt, box);
}

}  // namespace

void DefineWindowTemplate_UiWindows(int16_t windowID, const WindowTemplate& tmpl) {
  // The template is copied; a second definition under the same ID replaces the first.
  L().templates[windowID] = tmpl;
}

UiWindowRef NewCWindow_UiWindows(const GfxRect& boundsRect, const std::string& title, bool visible,
                                 int16_t procID, UiWindowRef behind, bool goAwayFlag, void* refCon) {
  // Inverted corners are swapped. A content larger than MaxContentSize, or a port that cannot be
  // made, fails with 0 before any ref is used up.
  GfxRect c = boundsRect;
  if (c.top > c.bottom)
    std::swap(c.top, c.bottom);
  if (c.left > c.right)
    std::swap(c.left, c.right);
  if (Width(c) > MaxContentSize_UiWindows || Height(c) > MaxContentSize_UiWindows || Width(c) < 0 ||
      Height(c) < 0)
    return 0;
  auto w = std::make_unique<Window>();
  // An empty content still gets a one-pixel port with its origin at (0,0); PlacePort then records
  // where that origin appears on screen.
  GfxRect pixels = MakeRect(0, 0, std::max<int16_t>(1, Height(c)), std::max<int16_t>(1, Width(c)));
  if (NewGWorld_Gfx(w->port, 32, pixels) != NoErr_Gfx)
    return 0;
  WindowList& l = L();
  w->ref = l.nextRef++;
  w->procID = KnownProcID(procID);
  w->title = title.substr(0, kMaxTitle);
  w->content = c;
  w->goAway = goAwayFlag;
  w->refCon = refCon;
  // Zooming in before any zoom out returns to the creation rectangle.
  w->userState = c;
  PlacePort(*w);
  Window* made = w.get();
  Insert(std::move(w), behind);
  if (visible) {
    made->visible = true;
    // The whole content is marked for update, so the program is asked to draw it.
    InvalidateAllContent(*made);
    InvalidateStructure(*made);
  }
  Reactivate();
  return made->ref;
}

UiWindowRef GetNewCWindow_UiWindows(int16_t windowID, UiWindowRef behind) {
  auto it = L().templates.find(windowID);
  if (it == L().templates.end())
    return 0;
  const WindowTemplate& t = it->second;
  return NewCWindow_UiWindows(t.boundsRect, t.title, t.visible, t.procID, behind, t.goAwayFlag, t.refCon);
}

void DisposeWindow_UiWindows(UiWindowRef window) {
  Window* w = Find(window);
  if (!w)
    return;
  InvalidateStructure(*w);
  // The event queue is told to forget the window before it goes.
  ForgetWindow_UiEvents(window);
  if (L().active == window)
    L().active = 0;  // a window that is gone is not told it was deactivated
  std::unique_ptr<Window> gone = Take(w);
  // Destroying the Window disposes of its port.
  gone.reset();
  Reactivate();
}

bool IsValidWindow_UiWindows(UiWindowRef window) {
  return Find(window) != nullptr;
}

void ShowWindow_UiWindows(UiWindowRef window) {
  Window* w = Find(window);
  if (!w || w->visible)
    return;
  w->visible = true;
  // The whole content is marked for update, and the whole structure is recomposed from the port as
  // it is now.
  InvalidateAllContent(*w);
  InvalidateStructure(*w);
  Reactivate();
}

void HideWindow_UiWindows(UiWindowRef window) {
  Window* w = Find(window);
  if (!w || !w->visible)
    return;
  // Must come before visible is cleared, because InvalidateStructure does nothing for a hidden
  // window.
  InvalidateStructure(*w);
  w->visible = false;
  Reactivate();
}

void SelectWindow_UiWindows(UiWindowRef window) {
  Window* w = Find(window);
  if (!w)
    return;
  // Only the window's own area needs recomposing: it now lies over the windows it passed.
  if (IndexOf(w) != 0) {
    std::unique_ptr<Window> owned = Take(w);
    L().order.insert(L().order.begin(), std::move(owned));
    InvalidateStructure(*w);
  }
  Reactivate();
}

void SendBehind_UiWindows(UiWindowRef window, UiWindowRef behindWindow) {
  Window* w = Find(window);
  if (!w || window == behindWindow)
    return;
  // An unknown target does nothing; AtBack is always accepted.
  if (behindWindow != AtBack_UiWindows && !Find(behindWindow))
    return;
  // What the window covered shows again, and it may now be covered itself.
  InvalidateStructure(*w);
  std::unique_ptr<Window> owned = Take(w);
  Insert(std::move(owned), behindWindow);
  Reactivate();
}

// Sets the look without changing which window is active. Reactivate sets the highlight again only
// when the active window changes.
void HiliteWindow_UiWindows(UiWindowRef window, bool hilite) {
  Window* w = Find(window);
  if (!w || w->hilited == hilite)
    return;
  w->hilited = hilite;
  InvalidateStructure(*w);
}

bool IsWindowVisible_UiWindows(UiWindowRef window) {
  const Window* w = Find(window);
  return w && w->visible;
}

bool IsWindowHilited_UiWindows(UiWindowRef window) {
  const Window* w = Find(window);
  return w && w->hilited;
}

UiWindowRef FrontWindow_UiWindows() {
  return FrontVisible();
}

UiWindowRef GetWindowList_UiWindows() {
  // Includes hidden windows, unlike FrontWindow.
  return L().order.empty() ? 0 : L().order.front()->ref;
}

UiWindowRef GetNextWindow_UiWindows(UiWindowRef window) {
  const Window* w = Find(window);
  if (!w)
    return 0;
  const size_t i = IndexOf(w) + 1;
  return i < L().order.size() ? L().order[i]->ref : 0;
}

void MoveWindow_UiWindows(UiWindowRef window, int16_t hGlobal, int16_t vGlobal, bool front) {
  // Keeps the size and invalidates both the old and the new structure areas. The update region is
  // content-relative, so it moves with the window unchanged.
  Window* w = Find(window);
  if (!w)
    return;
  if (hGlobal != w->content.left || vGlobal != w->content.top) {
    InvalidateStructure(*w);
    w->content = MakeRect(vGlobal, hGlobal, int32_t(vGlobal) + Height(w->content),
                          int32_t(hGlobal) + Width(w->content));
    PlacePort(*w);
    InvalidateStructure(*w);
  }
  if (front)
    SelectWindow_UiWindows(window);
}

void SizeWindow_UiWindows(UiWindowRef window, int16_t width, int16_t height, bool fUpdate) {
  // Sizes are clamped to 0..MaxContentSize and the port is resized first, so a failed resize
  // changes nothing. The top-left stays where it is.
  Window* w = Find(window);
  if (!w)
    return;
  width = std::clamp<int16_t>(width, 0, MaxContentSize_UiWindows);
  height = std::clamp<int16_t>(height, 0, MaxContentSize_UiWindows);
  const GfxRect oldRel = ContentRel(*w);
  if (width == Width(oldRel) && height == Height(oldRel))
    return;
  if (!ResizePort(*w, width, height))
    return;
  InvalidateStructure(*w);
  w->content = MakeRect(w->content.top, w->content.left, int32_t(w->content.top) + height,
                        int32_t(w->content.left) + width);
  InvalidateStructure(*w);
  GfxRegion inside;
  RectRgn_Gfx(inside, ContentRel(*w));
  // The update region is cut to the new content. With fUpdate the newly exposed strips are added.
  // Example: 100x100 grown to 150x120 adds the L-shaped area outside the old 100x100 square.
  SectRgn_Gfx(w->updateRgn, inside, w->updateRgn);
  if (fUpdate) {
    GfxRegion old, exposed;
    RectRgn_Gfx(old, oldRel);
    DiffRgn_Gfx(inside, old, exposed);
    UnionRgn_Gfx(w->updateRgn, exposed, w->updateRgn);
  }
}

void ZoomWindow_UiWindows(UiWindowRef window, int16_t partCode, bool front) {
  // Zooming out saves the current content as the user state unless the window is already in the
  // standard state, so a second zoom out does not overwrite it. Any other part code does nothing.
  Window* w = Find(window);
  if (!w)
    return;
  if (partCode == InZoomOut_UiWindows) {
    if (!IsWindowInStandardState_UiWindows(window))
      w->userState = w->content;
    PlaceWindow(*w, StdState(*w), true);
  } else if (partCode == InZoomIn_UiWindows) {
    PlaceWindow(*w, w->userState, true);
  } else {
    return;
  }
  if (front)
    SelectWindow_UiWindows(window);
}

void SetWindowStandardState_UiWindows(UiWindowRef window, const GfxRect& global) {
  if (Window* w = Find(window)) {
    w->stdState = global;
    w->stdStateSet = true;
  }
}

void GetWindowStandardState_UiWindows(UiWindowRef window, GfxRect& global) {
  const Window* w = Find(window);
  global = w ? StdState(*w) : GfxRect{0, 0, 0, 0};
}

void SetWindowUserState_UiWindows(UiWindowRef window, const GfxRect& global) {
  if (Window* w = Find(window))
    w->userState = global;
}

void GetWindowUserState_UiWindows(UiWindowRef window, GfxRect& global) {
  const Window* w = Find(window);
  global = w ? w->userState : GfxRect{0, 0, 0, 0};
}

bool IsWindowInStandardState_UiWindows(UiWindowRef window) {
  const Window* w = Find(window);
  // Needs exact equality; a window one pixel off the standard state counts as not standard.
  return w && EqualRect_Gfx(w->content, StdState(*w));
}

void GetWindowContentRect_UiWindows(UiWindowRef window, GfxRect& global) {
  const Window* w = Find(window);
  global = w ? w->content : GfxRect{0, 0, 0, 0};
}

void GetWindowStructureRect_UiWindows(UiWindowRef window, GfxRect& global) {
  const Window* w = Find(window);
  global = w ? Structure(*w) : GfxRect{0, 0, 0, 0};
}

void SetWTitle_UiWindows(UiWindowRef window, const std::string& title) {
  Window* w = Find(window);
  if (!w)
    return;
  w->title = title.substr(0, kMaxTitle);
  // Only the title bar area is recomposed.
  if (w->visible && HasTitleBar(w->procID))
    Invalidate_UiScreen(TitleBar(*w));
}

std::string GetWTitle_UiWindows(UiWindowRef window) {
  const Window* w = Find(window);
  return w ? w->title : std::string();
}

void SetWRefCon_UiWindows(UiWindowRef window, void* refCon) {
  if (Window* w = Find(window))
    w->refCon = refCon;
}

void* GetWRefCon_UiWindows(UiWindowRef window) {
  const Window* w = Find(window);
  return w ? w->refCon : nullptr;
}

void SetWindowKind_UiWindows(UiWindowRef window, int16_t kind) {
  if (Window* w = Find(window))
    w->kind = kind;
}

int16_t GetWindowKind_UiWindows(UiWindowRef window) {
  const Window* w = Find(window);
  return w ? w->kind : 0;
}

int16_t GetWindowProcID_UiWindows(UiWindowRef window) {
  const Window* w = Find(window);
  return w ? w->procID : 0;
}

bool HasGoAway_UiWindows(UiWindowRef window) {
  const Window* w = Find(window);
  return w && GoAwayOf(*w);
}

bool HasGrowBox_UiWindows(UiWindowRef window) {
  const Window* w = Find(window);
  return w && GrowBoxOf(*w);
}

bool HasZoomBox_UiWindows(UiWindowRef window) {
  const Window* w = Find(window);
  return w && ZoomBoxOf(*w);
}

GfxPort* GetWindowPort_UiWindows(UiWindowRef window) {
  const Window* w = Find(window);
  return w ? w->port : nullptr;
}

void SetPortWindowPort_UiWindows(UiWindowRef window) {
  if (const Window* w = Find(window))
    SetPort_Gfx(w->port);
}

UiWindowRef GetWindowFromPort_UiWindows(const GfxPort* port) {
  // Matches by port identity; a null or unknown port gives 0.
  if (!port)
    return 0;
  for (auto& w : L().order)
    if (w->port == port)
      return w->ref;
  return 0;
}

void GetWindowPortBounds_UiWindows(UiWindowRef window, GfxRect& local) {
  const Window* w = Find(window);
  local = w ? PortBounds(*w) : GfxRect{0, 0, 0, 0};
}

void LocalToGlobal_UiWindows(UiWindowRef window, GfxPoint& pt) {
  // Example: portRect at (0,0) and content at (100,50) make local (10,10) global (110,60).
  const Window* w = Find(window);
  if (!w)
    return;
  pt.h = Clamp16(int32_t(pt.h) - w->port->portRect.left + w->content.left);
  pt.v = Clamp16(int32_t(pt.v) - w->port->portRect.top + w->content.top);
}

void GlobalToLocal_UiWindows(UiWindowRef window, GfxPoint& pt) {
  const Window* w = Find(window);
  if (!w)
    return;
  pt.h = Clamp16(int32_t(pt.h) - w->content.left + w->port->portRect.left);
  pt.v = Clamp16(int32_t(pt.v) - w->content.top + w->port->portRect.top);
}

void GetPortVisibleRegion_UiWindows(UiWindowRef window, GfxRegion& local) {
  // Outside an update, the region is the content cut to the available screen, minus the structure
  // of every visible window in front, shifted to port-local coordinates. During an update it is
  // the area BeginUpdate set. A hidden or unknown window gives an empty region.
  SetEmptyRgn_Gfx(local);
  const Window* w = Find(window);
  if (!w || !w->visible)
    return;
  if (w->inUpdate) {
    CopyRgn_Gfx(w->updateVisible, local);
    return;
  }
  GfxRegion rgn, cover, screen;
  RectRgn_Gfx(rgn, w->content);
  GfxRect bounds;
  GetAvailableBounds_UiScreen(bounds);
  RectRgn_Gfx(screen, bounds);
  SectRgn_Gfx(rgn, screen, rgn);
  for (auto& f : L().order) {
    if (f.get() == w)
      break;
    if (!f->visible)
      continue;
    RectRgn_Gfx(cover, Structure(*f));
    DiffRgn_Gfx(rgn, cover, rgn);
  }
  OffsetRgn_Gfx(rgn, int16_t(w->port->portRect.left - w->content.left),
                int16_t(w->port->portRect.top - w->content.top));
  CopyRgn_Gfx(rgn, local);
}

void InvalWindowRect_UiWindows(UiWindowRef window, const GfxRect& local) {
  GfxRegion rgn;
  RectRgn_Gfx(rgn, local);
  InvalWindowRgn_UiWindows(window, rgn);
}

void InvalWindowRgn_UiWindows(UiWindowRef window, const GfxRegion& local) {
  // Shifted to content-relative coordinates and cut to the content before being added, so any area
  // outside the content is ignored.
  Window* w = Find(window);
  if (!w)
    return;
  GfxRegion rel, inside;
  CopyRgn_Gfx(local, rel);
  LocalToRel(*w, rel);
  RectRgn_Gfx(inside, ContentRel(*w));
  SectRgn_Gfx(rel, inside, rel);
  UnionRgn_Gfx(w->updateRgn, rel, w->updateRgn);
}

void ValidWindowRect_UiWindows(UiWindowRef window, const GfxRect& local) {
  GfxRegion rgn;
  RectRgn_Gfx(rgn, local);
  ValidWindowRgn_UiWindows(window, rgn);
}

void ValidWindowRgn_UiWindows(UiWindowRef window, const GfxRegion& local) {
  Window* w = Find(window);
  if (!w)
    return;
  GfxRegion rel;
  CopyRgn_Gfx(local, rel);
  LocalToRel(*w, rel);
  DiffRgn_Gfx(w->updateRgn, rel, w->updateRgn);
}

void GetWindowUpdateRegion_UiWindows(UiWindowRef window, GfxRegion& local) {
  SetEmptyRgn_Gfx(local);
  const Window* w = Find(window);
  if (!w)
    return;
  CopyRgn_Gfx(w->updateRgn, local);
  RelToLocal(*w, local);
}

void BeginUpdate_UiWindows(UiWindowRef window) {
  // Moves the update region into updateVisible, in port-local coordinates, and empties it, so
  // anything invalidated while drawing starts the next update. The port's clip becomes its old
  // clip intersected with that area. A nested call is ignored; each call must be paired with
  // EndUpdate.
  Window* w = Find(window);
  if (!w || w->inUpdate)
    return;
  CopyRgn_Gfx(w->updateRgn, w->updateVisible);
  RelToLocal(*w, w->updateVisible);
  SetEmptyRgn_Gfx(w->updateRgn);
  GfxPort* saved = GetPort_Gfx();
  SetPort_Gfx(w->port);
  GetClip_Gfx(w->savedClip);
  SectRgn_Gfx(w->savedClip, w->updateVisible, w->updateClip);
  SetClip_Gfx(w->updateClip);
  SetPort_Gfx(saved);
  w->inUpdate = true;
}

void EndUpdate_UiWindows(UiWindowRef window) {
  // The flush at the end sends what was drawn during the update to the screen.
  Window* w = Find(window);
  if (!w || !w->inUpdate)
    return;
  GfxPort* saved = GetPort_Gfx();
  SetPort_Gfx(w->port);
  GfxRegion now;
  GetClip_Gfx(now);
  // A clip the owner set meanwhile is the owner's to keep.
  if (EqualRgn_Gfx(now, w->updateClip))
    SetClip_Gfx(w->savedClip);
  SetPort_Gfx(saved);
  w->inUpdate = false;
  SetEmptyRgn_Gfx(w->updateVisible);
  FlushPortBuffer_UiWindows(window);
}

UiWindowRef NextUpdateWindow_UiWindows() {
  // Front-most first. Windows already inside an update are skipped, so no nested update is asked
  // for.
  for (auto& w : L().order)
    if (w->visible && !w->inUpdate && !EmptyRgn_Gfx(w->updateRgn))
      return w->ref;
  return 0;
}

void FlushPortBuffer_UiWindows(UiWindowRef window) {
  // Only what was drawn since the last flush goes to the screen: an idle
  // program composes and shows nothing. A hidden window's drawing is shown
  // with all of it when the window is shown.
  for (auto& w : L().order) {
    if (window != 0 && w->ref != window)
      continue;
    GfxRect drawn;
    // The drawn rectangle is taken even from a hidden window and thrown away. ShowWindow
    // recomposes the whole structure anyway.
    if (!TakeDrawnRect_Gfx(w->port, drawn) || !w->visible)
      continue;
    // Port-local to global, then cut to the content so drawing outside it is not shown.
    OffsetRect_Gfx(drawn, int16_t(w->content.left - w->port->portRect.left),
                   int16_t(w->content.top - w->port->portRect.top));
    GfxRect shown;
    if (SectRect_Gfx(drawn, w->content, shown))
      Invalidate_UiScreen(shown);
  }
}

void DrawWindows_UiWindows(const GfxRegion& clip) {
  // Paints back to front into the current port, the screen image. Each window is clipped to its
  // structure within clip, so windows in front cover those behind. Per window the order is: frame,
  // content copied from its port, then the grow box over the content's corner. At the end the clip
  // is set back to clip, the pen is reset and the foreground is black; the background is left
  // white.
  GfxPort* screen = GetPort_Gfx();
  if (!screen)
    return;
  auto& order = L().order;
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    const Window& w = **it;
    if (!w.visible)
      continue;
    GfxRegion area;
    RectRgn_Gfx(area, Structure(w));
    SectRgn_Gfx(area, clip, area);
    if (EmptyRgn_Gfx(area))
      continue;
    SetClip_Gfx(area);
    PenNormal_Gfx();
    RGBForeColor_Gfx(kBlack);
    RGBBackColor_Gfx(kWhite);
    DrawFrame(w);
    if (!EmptyRect_Gfx(w.content))
      CopyBits_Gfx(w.port, screen, PortBounds(w), w.content, SrcCopy_Gfx, nullptr);
    if (GrowBoxOf(w))
      DrawGrowBox(w);
  }
  SetClip_Gfx(clip);
  PenNormal_Gfx();
  RGBForeColor_Gfx(kBlack);
}

int16_t FindWindow_UiWindows(GfxPoint global, UiWindowRef& window) {
  // Searches front to back, so the first visible structure under the point wins. Grow, close and
  // zoom boxes answer only on a highlighted window; elsewhere on a title bar the answer is InDrag.
  window = 0;
  GfxRect bar;
  GetMenuBarRect_UiScreen(bar);
  if (PtInRect_Gfx(global, bar))
    return InMenuBar_UiWindows;
  for (auto& wp : L().order) {
    const Window& w = *wp;
    if (!w.visible || !PtInRect_Gfx(global, Structure(w)))
      continue;
    const bool boxes = w.hilited;
    if (boxes && GrowBoxOf(w) && PtInRect_Gfx(global, GrowBox(w))) {
      window = w.ref;
      return InGrow_UiWindows;
    }
    if (PtInRect_Gfx(global, w.content)) {
      window = w.ref;
      return InContent_UiWindows;
    }
    if (!HasTitleBar(w.procID))
      return InDesk_UiWindows;  // the frame of a fixed dialog box answers nothing
    window = w.ref;
    if (boxes && GoAwayOf(w) && PtInRect_Gfx(global, GoAwayBox(w)))
      return InGoAway_UiWindows;
    if (boxes && ZoomBoxOf(w) && PtInRect_Gfx(global, ZoomBox(w)))
      return IsWindowInStandardState_UiWindows(w.ref) ? InZoomIn_UiWindows : InZoomOut_UiWindows;
    return InDrag_UiWindows;
  }
  return InDesk_UiWindows;
}

void DragWindow_UiWindows(UiWindowRef window, GfxPoint start, const GfxRect* bounds) {
  // If Command is held when the drag starts, the window keeps its place in the order; otherwise it
  // is selected even when it was not moved or the drag was cancelled. The outline shows only while
  // the pointer is inside limit, and a release outside it or a cancel leaves the window where it
  // was. The window moves by the pointer's offset, so the grabbed point stays under the pointer.
  Window* w = Find(window);
  if (!w)
    return;
  GfxRect limit;
  if (bounds)
    limit = *bounds;
  else
    GetAvailableBounds_UiScreen(limit);
  const bool commandHeld = (KeyModifiers_UiEvents() & CmdKey_UiEvents) != 0;
  const GfxRect frame = Structure(*w);
  GfxPoint pt = start;
  const bool released = Track(pt, [&](GfxPoint p) {
    if (PtInRect_Gfx(p, limit)) {
      GfxRect moved = frame;
      OffsetRect_Gfx(moved, int16_t(p.h - start.h), int16_t(p.v - start.v));
      SetOutline_UiScreen(&moved);
    } else {
      SetOutline_UiScreen(nullptr);
    }
  });
  SetOutline_UiScreen(nullptr);
  w = Find(window);
  if (!w)
    return;
  if (released && PtInRect_Gfx(pt, limit) && (pt.h != start.h || pt.v != start.v))
    MoveWindow_UiWindows(window, Clamp16(int32_t(w->content.left) + pt.h - start.h),
                         Clamp16(int32_t(w->content.top) + pt.v - start.v), false);
  if (!commandHeld)
    SelectWindow_UiWindows(window);
}

int32_t GrowWindow_UiWindows(UiWindowRef window, GfxPoint start, const GfxRect* sizeConstraints) {
  // In sizeConstraints, left/top are the minimum width/height and right/bottom the maximums; the
  // default minimum is 64. Returns the height in the high 16 bits and the width in the low 16, or
  // 0 when cancelled, unchanged or when the window is gone; the caller sizes the window itself.
  // Example: height 200 and width 300 give 200 << 16 | 300 = 13107500.
  Window* w = Find(window);
  if (!w)
    return 0;
  int32_t minW = 64, minH = 64, maxW = MaxContentSize_UiWindows, maxH = MaxContentSize_UiWindows;
  if (sizeConstraints) {
    minW = sizeConstraints->left;
    minH = sizeConstraints->top;
    maxW = sizeConstraints->right;
    maxH = sizeConstraints->bottom;
  }
  // Minimums are clamped first, so no maximum ends up below its minimum.
  minW = std::clamp<int32_t>(minW, 0, MaxContentSize_UiWindows);
  minH = std::clamp<int32_t>(minH, 0, MaxContentSize_UiWindows);
  maxW = std::clamp<int32_t>(maxW, minW, MaxContentSize_UiWindows);
  maxH = std::clamp<int32_t>(maxH, minH, MaxContentSize_UiWindows);
  const GfxRect c = w->content;
  const int16_t procID = w->procID;
  int32_t width = Width(c), height = Height(c);
  GfxPoint pt = start;
  const bool released = Track(pt, [&](GfxPoint p) {
    width = std::clamp<int32_t>(Width(c) + p.h - start.h, minW, maxW);
    height = std::clamp<int32_t>(Height(c) + p.v - start.v, minH, maxH);
    const GfxRect outline = StructureFor(procID, MakeRect(c.top, c.left, c.top + height, c.left + width));
    SetOutline_UiScreen(&outline);
  });
  SetOutline_UiScreen(nullptr);
  if (!released || !Find(window) || (width == Width(c) && height == Height(c)))
    return 0;
  return (height << 16) | width;
}

bool TrackGoAway_UiWindows(UiWindowRef window, GfxPoint start) {
  Window* w = Find(window);
  // False at once for a window without a close box.
  if (!w || !GoAwayOf(*w))
    return false;
  return TrackBoxPart(window, start, InGoAway_UiWindows, GoAwayBox(*w));
}

bool TrackBox_UiWindows(UiWindowRef window, GfxPoint start, int16_t partCode) {
  Window* w = Find(window);
  // Only the two zoom part codes are tracked, and only on a window with a zoom box.
  if (!w || !ZoomBoxOf(*w) || (partCode != InZoomIn_UiWindows && partCode != InZoomOut_UiWindows))
    return false;
  return TrackBoxPart(window, start, partCode, ZoomBox(*w));
}
