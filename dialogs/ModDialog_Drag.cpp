/*
 * Two mouse loops run while the button is held. DragMenu_ModDialog highlights up to two value
 * items and parks the pointer on the pressed item. It feeds each relative movement through Drag
 * into IncrementItemValue_ModDialog, which turns pixels into steps, adapts the factor with
 * FollowDirection and writes the clamped value back to the bound variable. Reset then restores
 * colours, runs the action and records the change against the value stored before the drag.
 * DragItem_ModDialog moves or resizes an XOR frame and applies it only when the frame changed and
 * Option is held at release.
 */
#include <cmath>
#include <cstdlib>

#include "appenv/Graphics.h"
#include "appenv/Mouse.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogInternal.h"
#include "dialogs/ModDialogMouse.h"
#include "dialogs/ModDialogTools.h"
#include "dialogs/ModDialogUt.h"
#include "platform/gfx/Gfx.h"
#include "platform/sys/SysClock.h"
#include "platform/ui/UiEvents.h"
#include "platform/ui/UiWindows.h"
#include "terminal/ANSIBase.h"
#include "terminal/ANSITerm.h"

// Numbers changed by dragging the mouse, and items moved and resized in
// configuration mode. The pointer is parked on the dragged item after every
// movement, so only relative moves count and the screen edge never stops a
// drag.

namespace {

// The window system gets a turn this often while the mouse is held.
constexpr double TurnSeconds = 1.0;
// FollowDirection raises a smaller step threshold to this when it restarts, so the base factor
// returns only after this many steps one way.
constexpr int16_t MinimumThreshold = 20;
// Snapping to the resolution happens only while the quotient fits a 32-bit integer; larger
// quotients leave the value unrounded.
constexpr double LargestQuotient = 2147483647.0;

using namespace ModDialogInternal;

// Marks the dialog and item for the next flush and draws the item at once; an invisible item is
// left alone.
void RedrawOnly(DialogRecord* dialog, int32_t item) {
  if (!IsVisible_ModDialog(dialog, item))
    return;
  DialogItem& it = Item(dialog, item);
  dialog->needsUpdate = true;
  it.needsRedraw = true;
  it.drawItemProc(item);
}

// The mouse loops keep going while the button is held; headless each queued
// movement before the release is taken up by one call.
bool ButtonStillDown() { return StillDown_UiEvents() && !AbortAction_ModDialog; }

// Peeks at the event queue at most once per TurnSeconds; DragMenu starts lastTurn at -TurnSeconds
// so a clock reading of zero or more polls on the first pass.
void GiveTurn(double& lastTurn) {
  const double now = Now_SysClock();
  if (now - lastTurn < TurnSeconds)
    return;
  lastTurn = now;
  EventRecord ignored;
  EventAvail_UiEvents(0, ignored);
}

// State of one drag axis; an item number below 1 means the axis drives nothing. The accumulator
// keeps raw pixels, so movements too small for a step add up across calls.
struct DraggedItem {
  int32_t item = 0;
  bool savedInverted = false;
  RGBColor savedColour{};
  ItemValueRecord start{};  // the value before the drag, for recording and for a refused action
  int32_t accumulator = 0;
};

// Keeps colour and inversion for Reset, stores the starting value, then shows the item in the
// highlight colour, inverted on a dark highlight.
void InitAndStore(DialogRecord* dialog, DraggedItem& d, bool dark) {
  if (!ValidItem(dialog, d.item))
    return;
  DialogItem& it = Item(dialog, d.item);
  d.savedInverted = it.isInverted;
  d.savedColour = it.backColor;
  StoreItemValue_ModDialog(dialog, d.item, d.start, false);
  it.backColor = HiliteColor_Graphics;
  it.isInverted = dark;
  it.secondProc();
  RedrawOnly(dialog, d.item);
}

void Reset(DialogRecord* dialog, DraggedItem& d) {
  if (!ValidItem(dialog, d.item))
    return;
  DialogItem& it = Item(dialog, d.item);
  it.isInverted = d.savedInverted;
  it.backColor = d.savedColour;
  bool ran = false;
  // The action runs only when the macro hook allows it; ran stays false both when the hook
  // declines and when the guarded action returns false.
  if (Hook_DoExecute_MacrosTools(ConstStringRef(dialog->idName), d.item))
    ran = GuardedAction_ModDialog(d.item, it.actionProc);
  // The recorder takes the step relative to the value before the drag.
  dialog->lastValue = d.start;
  RecordProc_ModDialogTools(dialog, d.item);
  // The value is undone only after the recorder has taken the step.
  if (!ran)
    UndoRefusedChange_ModDialog(dialog, d.item);
  it.secondProc();
  if (IsVisible_ModDialog(dialog, d.item))
    RedrawOnly(dialog, d.item);
  else
    DoHideItem_ModDialog(d.item, false);
  // A nonzero direction goes back to 1, so the next drag picks its direction afresh but keeps the
  // current factor; a zero direction stays zero and still gets the full restart.
  if (it.kind == Drag_ItemKind && it.specific.drag.direction != 0)
    it.specific.drag.direction = 1;
}

// Each counted movement runs the action, when the hook allows, before the item is redrawn, so
// dependent items follow during the drag.
void Drag(DialogRecord* dialog, DraggedItem& d, int32_t delta) {
  if (d.item < 1 || delta == 0 || !ValidItem(dialog, d.item))
    return;
  DialogItem& it = Item(dialog, d.item);
  it.text[0] = 0;
  IncrementItemValue_ModDialog(d.item, d.accumulator, delta);
  if (Hook_DoExecute_MacrosTools(ConstStringRef(dialog->idName), d.item))
    GuardedAction_ModDialog(d.item, it.actionProc);
  it.secondProc();
  RedrawOnly(dialog, d.item);
}

// Widens every numeric bound type to double; other types read as 0.
double ReadValue(const DialogItem& it) {
  switch (it.valueType) {
    case LongRealValue:
      return *static_cast<const double*>(it.valueAddress);
    case RealValue:
      return *static_cast<const float*>(it.valueAddress);
    case Int32Value:
      return *static_cast<const int32_t*>(it.valueAddress);
    case Int16Value:
      return *static_cast<const int16_t*>(it.valueAddress);
    case IndexValue:
      return *static_cast<const uint8_t*>(it.valueAddress);
    default:
      return 0.0;
  }
}

void WriteValue(DialogItem& it, double v) {
  switch (it.valueType) {
    case LongRealValue:
      *static_cast<double*>(it.valueAddress) = v;
      break;
    case RealValue:
      *static_cast<float*>(it.valueAddress) = float(v);
      break;
    case Int32Value:
      *static_cast<int32_t*>(it.valueAddress) = int32_t(std::lround(v));
      break;
    case Int16Value:
      *static_cast<int16_t*>(it.valueAddress) = int16_t(std::lround(v));
      break;
    case IndexValue:
      *static_cast<uint8_t*>(it.valueAddress) = uint8_t(std::lround(v));
      break;
    default:
      break;
  }
}

// Direction bookkeeping: a reversal makes the factor finer by the multiplier,
// threshold steps in one direction bring back the base factor.
void FollowDirection(DragState_ModDialogUt& s, int32_t steps) {
  const bool down = steps < 0;
  // A fresh or out-of-range direction restarts at the base factor.
  if (s.direction == 0 || s.direction > 3) {
    s.direction = 1;
    s.currentFactor = s.baseFactor;
    if (s.stepThreshold < MinimumThreshold)
      s.stepThreshold = MinimumThreshold;
  }
  // Direction 1 means started without a step yet; the first step chooses 2 for up or 3 for down.
  if (s.direction == 1) {
    s.direction = down ? 3 : 2;
    s.stepCounter = 0;
  } else if ((s.direction == 3) == down) {
    if (std::abs(s.stepCounter) < s.stepThreshold)
      s.stepCounter = int16_t(s.stepCounter + steps);
    if (std::abs(s.stepCounter) >= s.stepThreshold)
      s.currentFactor = s.baseFactor;
  } else {
    // A reversal refines the factor: base 0.1 with multiplier 0.5 gives 0.05, and the counter
    // restarts from this call's steps.
    s.currentFactor *= s.factorMultiplier;
    s.stepCounter = int16_t(steps);
    s.direction = down ? 3 : 2;
  }
}

// Erases and draws the rubber frame (XOR) of an item being configured.
void FrameXor(const GfxRect& r) { FrameRect_Gfx(r); }

}  // namespace

void IncrementItemValue_ModDialog(int32_t item, int32_t& accumulator, int32_t delta) {
  DialogRecord* dialog = DialogPtr_ModDialog;
  if (!ValidItem(dialog, item))
    return;
  DialogItem& it = Item(dialog, item);
  // Strings and 16-bit sets are not changed by dragging.
  if (it.valueAddress == nullptr || it.valueType == Set16Value || it.valueType == StringValue)
    return;
  DragState_ModDialogUt& s = it.specific.drag;
  // A layout file could carry 0 pixels per step; one pixel is the finest.
  const int32_t pixels = s.pixelsPerStep >= 1 ? s.pixelsPerStep : 1;
  // Whole steps crossed by this movement: 4 pixels per step, accumulator 3, delta 6 gives 9/4 -
  // 3/4 = 2 - 0 = 2 steps.
  const int32_t steps = (accumulator + delta) / pixels - accumulator / pixels;
  accumulator += delta;
  if (steps == 0)
    return;
  FollowDirection(s, steps);
  const bool down = steps < 0;
  // A boolean changes only on more than one step in one call: down clears it, up sets it.
  if (it.valueType == BooleanValue) {
    if (std::abs(steps) > 1)
      *static_cast<uint8_t*>(it.valueAddress) = down ? 0 : 1;
    return;
  }
  double v = ReadValue(it);
  // The step is proportional to the value, with the resolution as floor: value 50, factor 0.02 and
  // resolution 0.1 give 1.0 per step, so a value of 0 still moves by the resolution.
  double step = std::fabs(s.currentFactor * v);
  if (step < s.resolution)
    step = s.resolution;
  step *= steps;
  if (s.currentFactor < 0.0)
    step = -step;
  v = s.reverseDirection ? v - step : v + step;
  // Clamped values skip snapping; in-range values snap to the resolution, 53.04 with 0.1 becoming
  // 53.0.
  if (v < it.minimum) {
    v = it.minimum;
  } else if (v > it.maximum) {
    v = it.maximum;
  } else if (s.resolution != 0.0) {
    const double quotient = v / s.resolution;
    if (std::fabs(quotient) <= LargestQuotient)
      v = s.resolution * std::round(quotient);
  }
  WriteValue(it, v);
}

void DragMenu_ModDialog(int32_t item, int32_t horizontalItem, int32_t verticalItem) {
  DialogRecord* dialog = DialogPtr_ModDialog;
  if (!ValidItem(dialog, item))
    return;
  OpenMouseDevice_ModDialogMouse();
  const bool dark = ColorLessThanThreshold_Graphics(HiliteColor_Graphics);
  SetDragCursor_ModDialogMouse(horizontalItem >= 1, dark);
  int16_t startH = 0;
  int16_t startV = 0;
  GetMouseLocation_ModDialogMouse(startH, startV);
  ActiveSelectionMode_ModDialogTools = 1;

  DraggedItem horizontal;
  DraggedItem vertical;
  horizontal.item = horizontalItem;
  vertical.item = verticalItem;
  InitAndStore(dialog, horizontal, dark);
  InitAndStore(dialog, vertical, dark);

  // The vertical item becomes the current item.
  dialog->currentItem = int16_t(verticalItem);
  const GfxRect& frame = Item(dialog, item).frame;
  const int16_t middleH = int16_t((frame.left + frame.right) / 2);
  int16_t x = middleH;
  // Without a horizontal item the pointer parks on the frame edge nearer the press; otherwise at
  // the centre.
  if (horizontalItem == 0)
    x = startH < middleH ? frame.left : frame.right;
  const int16_t y = int16_t((frame.top + frame.bottom) / 2);
  SetMouseLocation_ModDialogMouse(x, y);

  double lastTurn = -TurnSeconds;
  for (;;) {
    GiveTurn(lastTurn);
    // The button is read before the movement, so the last movement before release still counts.
    const bool down = ButtonStillDown();
    int16_t mx = x;
    int16_t my = y;
    GetMouseLocation_ModDialogMouse(mx, my);
    const int32_t dx = mx - x;
    // Screen v grows downward, so moving up gives a positive dy.
    const int32_t dy = y - my;
    // Horizontal movement is ignored without a horizontal item; the pointer is parked again only
    // after a counted movement.
    if (dy != 0 || (dx != 0 && horizontalItem != 0)) {
      SetMouseLocation_ModDialogMouse(x, y);
      Drag(dialog, horizontal, dx);
      Drag(dialog, vertical, dy);
      ForceUpdate_ModDialog(dialog);
    }
    Item(dialog, item).loopProc(item);
    RunEmptyFilter(dialog);
    ForAllDo_ModDialogTools(ConditionalUpdate_ModDialogTools);
    // A dialog closed during the loop ends it and skips Reset and the redraw.
    if (!down || !dialog->isOpen)
      break;
  }
  if (!dialog->isOpen)
    return;

  ActiveSelectionMode_ModDialogTools = 3;
  Reset(dialog, horizontal);
  Reset(dialog, vertical);
  RedrawOnly(dialog, item);
  // The pointer goes back to where the press began.
  SetMouseLocation_ModDialogMouse(startH, startV);
  SetArrowCursor_Mouse();
}

void DragItem_ModDialog(int32_t item, GfxPoint point, bool group) {
  DialogRecord* dialog = DialogPtr_ModDialog;
  if (!ValidItem(dialog, item))
    return;
  UpdateWindowPosition_ModDialogUt(dialog);
  const GfxRect& window = Item(dialog, 0).frame;
  const int16_t windowWidth = int16_t(window.right - window.left);
  const int16_t windowHeight = int16_t(window.bottom - window.top);
  DialogItem& it = Item(dialog, item);
  const GfxRect old = it.frame;
  GfxRect r = old;
  const int16_t width = int16_t(r.right - r.left);
  const int16_t height = int16_t(r.bottom - r.top);
  GfxPenState pen;
  GetPenState_Gfx(pen);
  PenPat_Gfx(GrayPattern_Gfx);
  PenMode_Gfx(PatXor_Gfx);

  // A 30-wide, 20-high item gets an 8 by 4 resize handle in its bottom-right corner.
  const int16_t handleWidth = width > 23 ? 8 : 4;
  const int16_t handleHeight = height > 23 ? 8 : 4;
  const GfxRect handle{int16_t(r.bottom - handleHeight), int16_t(r.right - handleWidth), r.bottom, r.right};
  const bool resizing = PtInRect_Gfx(point, handle);

  FrameXor(r);
  GfxPoint last = point;
  for (;;) {
    const bool down = ButtonStillDown();
    GfxPoint mouse;
    GetGlobalMouse_UiEvents(mouse);
    GlobalToLocal_UiWindows(dialog->macWindow, mouse);
    if (mouse.h != last.h || mouse.v != last.v) {
      const int16_t dx = int16_t(mouse.h - last.h);
      const int16_t dy = int16_t(mouse.v - last.v);
      last = mouse;
      FrameXor(r);
      if (resizing) {
        r.right = int16_t(r.right + dx);
        r.bottom = int16_t(r.bottom + dy);
      } else {
        // A move keeps the whole frame inside the window's width and height; a resize is not
        // limited.
        int32_t left = r.left + dx;
        int32_t top = r.top + dy;
        if (left > windowWidth - width)
          left = windowWidth - width;
        if (left < 0)
          left = 0;
        if (top > windowHeight - height)
          top = windowHeight - height;
        if (top < 0)
          top = 0;
        r = GfxRect{int16_t(top), int16_t(left), int16_t(top + height), int16_t(left + width)};
      }
      FrameXor(r);
      ForceUpdate_ModDialog(dialog);
    }
    if (!down)
      break;
  }
  FrameXor(r);
  SetPenState_Gfx(pen);
  // The new frame is applied only when it changed and Option is held at release.
  if (EqualRect_Gfx(r, old) || (KeyDown_ANSITerm() & Option_ANSIBase) == 0) {
    ForceUpdate_ModDialog(dialog);
    return;
  }
  const int16_t dx = int16_t(r.left - old.left);
  const int16_t dy = int16_t(r.top - old.top);
  // The item is erased at its old place before its frame changes.
  DoHideItem_ModDialog(item, false);
  it.frame = r;
  SetNewItemSize(item, dx, dy);
  // Every other item lying entirely inside the old frame grown by 2 pixels moves by the same
  // offset.
  if (group) {
    GfxRect area = old;
    InsetRect_Gfx(area, -2, -2);
    for (int32_t i = 1; i <= dialog->lastItem; ++i) {
      // The dragged item has moved already; moving it again would double its
      // move whenever it stays inside its old area.
      if (i == item)
        continue;
      DialogItem& other = Item(dialog, i);
      const GfxRect& f = other.frame;
      if (f.top < area.top || f.left < area.left || f.bottom > area.bottom || f.right > area.right)
        continue;
      DoHideItem_ModDialog(i, false);
      OffsetRect_Gfx(other.frame, dx, dy);
      SetNewItemSize(i, dx, dy);
    }
  }
  DoUpdate_ModDialog(dialog, true);
}
