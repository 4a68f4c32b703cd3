// The shapes of the item kinds and the small icons of items. Every procedure
// draws an item of the current dialog into the current port, which the
// caller has set up with the item's colours.

#include "dialogs/ModDialogIcons.h"

#include <cmath>
#include <cstring>

#include "appenv/Graphics.h"
#include "appenv/MacEnv.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogTools.h"
#include "platform/gfx/Gfx.h"

namespace {

// Looks the item up in the current dialog's item vector, so `item` must be a valid index of it.
// Entry 0 is the dialog's window, whose frame the width checks below read.
DialogItem& ItemOf(int32_t item) { return *DialogPtr_ModDialog->items[item]; }

// Reads the first byte at the item's value address. Without a bound value it yields 0, so such
// items draw as off, unpressed or showing the first list entry.
uint8_t BoundByte(const DialogItem& it) {
  return it.valueAddress != nullptr ? *static_cast<const uint8_t*>(it.valueAddress) : 0;
}

// The 16-bit set is copied with memcpy so the value address need not be aligned for uint16_t.
// Without a bound value the set is 0 and no box is crossed.
uint16_t BoundSet(const DialogItem& it) {
  if (it.valueAddress == nullptr) return 0;
  uint16_t set;
  std::memcpy(&set, it.valueAddress, sizeof set);
  return set;
}

// The second colour of the kinds that have one (switches keep it after their
// label reference).
RGBColor HighColor(const DialogItem& it) {
  return it.kind == Switch_ItemKind ? it.specific.switchItem.highColor : it.specific.framed.highColor;
}

// Box k of a multi-check row is red when it is among the marked ones.
void BoxColour(const DialogItem& it, int32_t k, const RGBColor& normal) {
  // Both bounds are inclusive: with markFirst 2 and markLast 4, boxes 2, 3 and 4 turn red. When
  // markFirst exceeds markLast, as with the -1 set for key labels and a last mark below it, no box
  // does.
  if (it.markFirst <= k && k <= it.markLast) {
    ForeColor_Gfx(RedColor_Gfx);
  } else {
    RGBForeColor_Gfx(normal);
  }
}

// A check box's cross, corner to corner inside the box.
void Cross(const GfxRect& box) {
  // The strokes end one pixel before right and bottom so they stay on the pixels the box's frame
  // covers.
  MoveTo_Gfx(box.left, box.top);
  LineTo_Gfx(int16_t(box.right - 1), int16_t(box.bottom - 1));
  MoveTo_Gfx(box.left, int16_t(box.bottom - 1));
  LineTo_Gfx(int16_t(box.right - 1), box.top);
}

// Where a multi-check's text starts: right of all its boxes.
int32_t MultiCheckTextOffset(const DialogItem& it) {
  // The text offset is counted from the last box. For example, digits 5, step 12 and textOffset 14
  // give (5-1)*12+14 = 62 pixels from the frame's left.
  return (it.digits - 1) * it.specific.check.step + it.specific.check.textOffset;
}

// The arrows and triangles: closed outlines of relative lines from the
// centre of the frame, in two sizes.
struct ArrowSizes {
  // In the single arrows, a is the head's diagonal, b the shaft's height, c the step from head to
  // shaft and the shaft's length, and d the tip's distance from the centre. With the large sizes,
  // Left runs from cx-5 to the shaft end at cx+5.
  int16_t a, b, c, d;
};

enum class Arrow { Left, Right, Up, Down, LeftRight, UpDown, Show, Hide };

// Each case draws one closed outline by relative lines and ends back at its start point.
void DrawArrow(int32_t item, Arrow kind) {
  DialogItem& it = ItemOf(item);
  const GfxRect& f = it.frame;
  int16_t cx = int16_t((f.left + f.right) / 2);
  int16_t cy = int16_t((f.top + f.bottom) / 2);
  // The large sizes are used only when both half-width and half-height exceed 8. A 20x20 frame is
  // large (10 > 8); a 16x16 frame is not.
  bool large = (f.right - f.left) / 2 > 8 && (f.bottom - f.top) / 2 > 8;
  ArrowSizes s = large ? ArrowSizes{7, 8, 3, 5} : ArrowSizes{5, 6, 2, 4};
  int16_t a = s.a, b = s.b, c = s.c, d = s.d;
  RGBColor savedFore;
  GetForeColor_Gfx(savedFore);
  // A framed boolean that is on draws its arrow in white. The caller's colour is saved first and
  // restored after the switch.
  if (it.kind == FramedBool_ItemKind && BoundByte(it) != 0) ForeColor_Gfx(WhiteColor_Gfx);
  MoveTo_Gfx(cx, cy);
  switch (kind) {
    case Arrow::Left:
      Move_Gfx(int16_t(-d), 0);
      Line_Gfx(a, a), Line_Gfx(0, int16_t(-c)), Line_Gfx(c, 0), Line_Gfx(0, int16_t(-b));
      Line_Gfx(int16_t(-c), 0), Line_Gfx(0, int16_t(-c)), Line_Gfx(int16_t(-a), a);
      break;
    case Arrow::Right:
      Move_Gfx(d, 0);
      Line_Gfx(int16_t(-a), int16_t(-a)), Line_Gfx(0, c), Line_Gfx(int16_t(-c), 0), Line_Gfx(0, b);
      Line_Gfx(c, 0), Line_Gfx(0, c), Line_Gfx(a, int16_t(-a));
      break;
    case Arrow::Up:
      Move_Gfx(0, int16_t(-d));
      Line_Gfx(int16_t(-a), a), Line_Gfx(c, 0), Line_Gfx(0, c), Line_Gfx(b, 0);
      Line_Gfx(0, int16_t(-c)), Line_Gfx(c, 0), Line_Gfx(int16_t(-a), int16_t(-a));
      break;
    case Arrow::Down:
      Move_Gfx(0, d);
      Line_Gfx(a, int16_t(-a)), Line_Gfx(int16_t(-c), 0), Line_Gfx(0, int16_t(-c)), Line_Gfx(int16_t(-b), 0);
      Line_Gfx(0, c), Line_Gfx(int16_t(-c), 0), Line_Gfx(a, a);
      break;
    case Arrow::LeftRight:
      // The double arrows join two heads by a shaft, so c grows by one (4 when large). With the
      // large sizes the left tip starts 2*d = 10 pixels left of the centre.
      ++c;
      Move_Gfx(int16_t(-2 * d), 0);
      Line_Gfx(a, a), Line_Gfx(0, int16_t(-c)), Line_Gfx(c, 0), Line_Gfx(0, c), Line_Gfx(a, int16_t(-a));
      Line_Gfx(int16_t(-a), int16_t(-a)), Line_Gfx(0, c), Line_Gfx(int16_t(-c), 0), Line_Gfx(0, int16_t(-c));
      Line_Gfx(int16_t(-a), a);
      break;
    case Arrow::UpDown:
      ++c;
      Move_Gfx(0, int16_t(1 - 2 * d));
      Line_Gfx(int16_t(-a), a), Line_Gfx(c, 0), Line_Gfx(0, c), Line_Gfx(int16_t(-c), 0), Line_Gfx(a, a);
      Line_Gfx(a, int16_t(-a)), Line_Gfx(int16_t(-c), 0), Line_Gfx(0, int16_t(-c)), Line_Gfx(c, 0);
      Line_Gfx(int16_t(-a), int16_t(-a));
      break;
    case Arrow::Show:
      // Show is a triangle pointing down with its tip c below the centre. Hide points right with
      // its tip c right of the centre.
      Move_Gfx(0, c);
      Line_Gfx(a, int16_t(-a)), Line_Gfx(int16_t(-2 * a), 0), Line_Gfx(a, a);
      break;
    case Arrow::Hide:
      Move_Gfx(c, 0);
      Line_Gfx(int16_t(-a), int16_t(-a)), Line_Gfx(0, int16_t(2 * a)), Line_Gfx(a, int16_t(-a));
      break;
  }
  RGBForeColor_Gfx(savedFore);
}

// The frame of a temporary command-key label: the text's width and a margin,
// at least 19 pixels, kept inside the window.
void GetRightBorder(DialogItem& it, const char* text) {
  // The label's font, scaled size and style are set before measuring so StringWidth_Gfx uses them.
  // The size is fontSize times FontFactor_MacEnv, rounded.
  TextFont_Gfx(it.font);
  TextSize_Gfx(int16_t(std::lround(double(it.fontSize) * FontFactor_MacEnv)));
  TextFace_Gfx(it.textStyle);
  int32_t textWidth = StringWidth_Gfx(text);
  // Narrow labels get a fixed 19-pixel frame. For example, a 12-pixel text gives 19 and a 30-pixel
  // text gives 35.
  int32_t width = textWidth <= 15 ? 19 : textWidth + 5;
  it.frame.right = int16_t(it.frame.left + width);
  // The window's width comes from item 0. A label that would cross it is moved left with its width
  // kept: window 300, left 290 and width 35 give left 265 and right 300.
  int32_t windowWidth = DialogPtr_ModDialog->items[0]->frame.right - DialogPtr_ModDialog->items[0]->frame.left;
  if (it.frame.right > windowWidth) {
    it.frame.right = int16_t(windowWidth);
    it.frame.left = int16_t(windowWidth - width);
  }
}

// Draws one key label over the item, which has been made a text item for it.
void DrawKeyLabel(int32_t item, uint8_t keyCode, char keyChar, uint8_t keyModifiers) {
  DialogItem& it = ItemOf(item);
  // The label is written into the item's own text, which ShowCommandKey_ModDialogIcons has made
  // the item's value.
  KeyToString_ModDialogUt(keyCode, keyChar, keyModifiers, it.text);
  GetRightBorder(it, it.text);
  // Key characters 254 and 255 are drawn as a left-right or up-down double arrow instead of text.
  // The item is cleared first because no text is drawn over it.
  if (uint8_t(keyChar) == 254 || uint8_t(keyChar) == 255) {
    ClearItem_ModDialog(DialogPtr_ModDialog, item);
    if (uint8_t(keyChar) == 254) {
      ArrowLeftRight_ModDialogIcons(item);
    } else {
      ArrowUpDown_ModDialogIcons(item);
    }
  } else {
    TextOnly_ModDialogIcons(item);
  }
  SimpleFrame_ModDialogIcons(item);
}

}  // namespace

// ---------------------------------------------------------------------------
// Frames and composites.

void SimpleFrame_ModDialogIcons(int32_t item) {
  // Framing one pixel outside the item keeps the frame off the item's content.
  GfxRect r = ItemOf(item).frame;
  InsetRect_Gfx(r, -1, -1);
  FrameRect_Gfx(r);
}

void DrawDropShadow_ModDialogIcons(int32_t item) {
  // The frame goes one pixel outside the item. The shadow lines then run just below and right of
  // it, starting 2 pixels from the left and 3 from the top.
  GfxRect r = ItemOf(item).frame;
  InsetRect_Gfx(r, -1, -1);
  RGBColor savedFore;
  GetForeColor_Gfx(savedFore);
  // The list being chosen from shows a red frame.
  if (GetActiveItem_ModDialog(DialogPtr_ModDialog) == item && GetSelectionMode_ModDialog() == 1) {
    ForeColor_Gfx(RedColor_Gfx);
  }
  FrameRect_Gfx(r);
  MoveTo_Gfx(int16_t(r.left + 2), r.bottom);
  LineTo_Gfx(r.right, r.bottom);
  LineTo_Gfx(r.right, int16_t(r.top + 3));
  RGBForeColor_Gfx(savedFore);
}

void DropShadow_ModDialogIcons(int32_t item) {
  // The text is drawn first, so the frame and shadow are drawn over the area the text drawing
  // covers.
  DrawNewText_ModDialog(item, 0);
  DrawDropShadow_ModDialogIcons(item);
}

void TextOnly_ModDialogIcons(int32_t item) { DrawNewText_ModDialog(item, 0); }

void FrameText_ModDialogIcons(int32_t item) {
  DrawNewText_ModDialog(item, 0);
  SimpleFrame_ModDialogIcons(item);
}

void FrameButton_ModDialogIcons(int32_t item) {
  DrawNewText_ModDialog(item, 0);
  FrameRoundRect_Gfx(ItemOf(item).frame, 10, 10);
}

void FrameDefaultButton_ModDialogIcons(int32_t item) {
  // The default ring is a 3-pixel pen, 4 pixels outside the button. The pen state is saved and
  // restored so later drawing does not stay thick.
  FrameButton_ModDialogIcons(item);
  GfxPenState pen;
  GetPenState_Gfx(pen);
  PenSize_Gfx(3, 3);
  GfxRect r = ItemOf(item).frame;
  InsetRect_Gfx(r, -4, -4);
  FrameRoundRect_Gfx(r, 16, 16);
  SetPenState_Gfx(pen);
}

void GetDragText_ModDialogIcons(int32_t item) { ConvertToString_ModDialogTools(item); }

void GetPopupText_ModDialogIcons(int32_t item) {
  DialogItem& it = ItemOf(item);
  // The bound byte is zero-based and the list text index one-based: byte 0 shows entry 1, byte 2
  // shows entry 3.
  GetListText_ModDialogUt(DialogPtr_ModDialog, item, int32_t(BoundByte(it)) + 1, it.text);
}

void DrawDragItem_ModDialogIcons(int32_t item) {
  GetDragText_ModDialogIcons(item);
  DropShadow_ModDialogIcons(item);
}

void FrameNumber_ModDialogIcons(int32_t item) {
  DialogItem& it = ItemOf(item);
  // A framed number shows its prefix before the converted value. For example, prefix "n=" and
  // value "12" become "n=12" in the item's text.
  ConvertToString_ModDialogTools(item);
  if (it.kind == FramedNumber_ItemKind) {
    char number[80];
    Assign_Strings(number, it.text);
    Assign_Strings(it.text, it.specific.number.numberText);
    Concat_Strings(it.text, number);
  }
  FrameText_ModDialogIcons(item);
}

void DrawListItem_ModDialogIcons(int32_t item) {
  GetPopupText_ModDialogIcons(item);
  DropShadow_ModDialogIcons(item);
}

void DrawFramedListItem_ModDialogIcons(int32_t item) {
  GetPopupText_ModDialogIcons(item);
  FrameText_ModDialogIcons(item);
}

void DrawWindowItem_ModDialogIcons(int32_t item) {
  // Draws a frame around the item's own window within the dialog window.
  FrameWindow_Graphics(ItemOf(item).specific.framed.itemWindow, DialogPtr_ModDialog->window, 1, 1);
}

// ---------------------------------------------------------------------------
// Boxes and buttons.

void CheckBox_ModDialogIcons(int32_t item) {
  DialogItem& it = ItemOf(item);
  // The text is shifted right by textOffset to leave room for the box.
  DrawNewText_ModDialog(item, it.specific.check.textOffset);
  RGBColor savedFore;
  GetForeColor_Gfx(savedFore);
  // Inverted check boxes draw their frame and cross in white.
  if (it.isInverted) ForeColor_Gfx(WhiteColor_Gfx);
  FrameRect_Gfx(it.specific.check.box);
  // Any value other than offValue counts as checked.
  if (BoundByte(it) != it.specific.check.offValue) Cross(it.specific.check.box);
  RGBForeColor_Gfx(savedFore);
}

void RadioButton_ModDialogIcons(int32_t item) {
  DialogItem& it = ItemOf(item);
  // The text starts 16 pixels in. The 12-pixel circle sits 2 pixels from the left, centred
  // vertically, and the filled dot is that circle inset by 3 on each side.
  DrawNewText_ModDialog(item, 16);
  int16_t mid = int16_t((it.frame.top + it.frame.bottom) / 2);
  GfxRect circle;
  SetRect_Gfx(circle, int16_t(it.frame.left + 2), int16_t(mid - 6), int16_t(it.frame.left + 14), int16_t(mid + 6));
  FrameOval_Gfx(circle);
  if (BoundByte(it) != it.specific.check.offValue) {
    InsetRect_Gfx(circle, 3, 3);
    PaintOval_Gfx(circle);
  }
}

void MultiCheck_ModDialogIcons(int32_t item) {
  DialogItem& it = ItemOf(item);
  DrawNewText_ModDialog(item, MultiCheckTextOffset(it));
  RGBColor savedFore;
  GetForeColor_Gfx(savedFore);
  // Boxes stop after `digits` or when the next box would pass the frame's right edge. Only the
  // first 16 can show a cross: set 0b101 crosses boxes 0 and 2.
  uint16_t set = BoundSet(it);
  GfxRect box = it.specific.check.box;
  for (int32_t k = 0; k < it.digits && box.right <= it.frame.right; ++k) {
    BoxColour(it, k, savedFore);
    FrameRect_Gfx(box);
    if (k < 16 && (set & (1u << k)) != 0) Cross(box);
    OffsetRect_Gfx(box, it.specific.check.step, 0);
  }
  RGBForeColor_Gfx(savedFore);
}

void MultiCheckLabel_ModDialogIcons(int32_t item) {
  DialogItem& it = ItemOf(item);
  DrawNewText_ModDialog(item, MultiCheckTextOffset(it));
  RGBColor savedFore;
  GetForeColor_Gfx(savedFore);
  TextFont_Gfx(it.font);
  // The digits are drawn with SrcOr_Gfx so they do not erase what lies around them.
  TextSize_Gfx(int16_t(std::lround(FontFactor_MacEnv * double(it.fontSize))));
  TextMode_Gfx(SrcOr_Gfx);
  TextFace_Gfx(it.textStyle);
  const GfxRect& box = it.specific.check.box;
  int32_t boxWidth = box.right - box.left - 2;
  int32_t x = box.left + 1;
  // One digit is drawn per box, one pixel inside it, stepping by the same step as the boxes.
  for (int32_t k = 0; k < it.digits && x + boxWidth <= it.frame.right; ++k) {
    BoxColour(it, k, savedFore);
    // Labels count on from firstLabel modulo 10. firstLabel 8 over four boxes gives 8, 9, 0, 1; a
    // negative remainder is moved up, so -1 gives 9.
    int32_t digit = (it.specific.check.firstLabel + k) % 10;
    if (digit < 0) digit += 10;
    MoveTo_Gfx(int16_t(x), int16_t(it.frame.top + it.textV));
    DrawChar_Gfx(char('0' + digit));
    x += it.specific.check.step;
  }
  RGBForeColor_Gfx(savedFore);
}

// ---------------------------------------------------------------------------
// Arrows and triangles.

void ArrowLeft_ModDialogIcons(int32_t item) { DrawArrow(item, Arrow::Left); }
void ArrowRight_ModDialogIcons(int32_t item) { DrawArrow(item, Arrow::Right); }
void ArrowUp_ModDialogIcons(int32_t item) { DrawArrow(item, Arrow::Up); }
void ArrowDown_ModDialogIcons(int32_t item) { DrawArrow(item, Arrow::Down); }
void ArrowLeftRight_ModDialogIcons(int32_t item) { DrawArrow(item, Arrow::LeftRight); }
void ArrowUpDown_ModDialogIcons(int32_t item) { DrawArrow(item, Arrow::UpDown); }
void ShowIcon_ModDialogIcons(int32_t item) { DrawArrow(item, Arrow::Show); }
void HideIcon_ModDialogIcons(int32_t item) { DrawArrow(item, Arrow::Hide); }

// ---------------------------------------------------------------------------
// Panes.

void DrawPaneRider_ModDialogIcons(int32_t item) {
  DialogItem& it = ItemOf(item);
  DrawNewText_ModDialog(item, 0);
  const GfxRect& f = it.frame;
  // The active rider stays open towards its pane.
  if (BoundByte(it) != 0) {
    MoveTo_Gfx(f.left, f.bottom);
  } else {
    MoveTo_Gfx(f.right, f.bottom);
    LineTo_Gfx(f.left, f.bottom);
  }
  // The outline rises from the bottom-left with 5-pixel cut corners and ends at the bottom-right.
  LineTo_Gfx(f.left, int16_t(f.top + 5));
  LineTo_Gfx(int16_t(f.left + 5), f.top);
  LineTo_Gfx(int16_t(f.right - 5), f.top);
  LineTo_Gfx(f.right, int16_t(f.top + 5));
  LineTo_Gfx(f.right, f.bottom);
}

void DrawPaneRect_ModDialogIcons(int32_t item) {
  DialogItem& it = ItemOf(item);
  const GfxRect& f = it.frame;
  const GfxRect& area = it.specific.pane.area;
  if (area.top == area.bottom) {
    // No area: a line across the window with the gap under the rider.
    MoveTo_Gfx(0, f.bottom);
    LineTo_Gfx(f.left, f.bottom);
    MoveTo_Gfx(f.right, f.bottom);
    LineTo_Gfx(DialogPtr_ModDialog->items[0]->frame.right, f.bottom);
    return;
  }
  // The area is erased in the item's back colour, and the caller's back colour is restored right
  // after.
  RGBColor savedBack;
  GetBackColor_Gfx(savedBack);
  RGBBackColor_Gfx(it.backColor);
  EraseRect_Gfx(area);
  RGBBackColor_Gfx(savedBack);
  // The outline runs from the rider's right edge around the area and back to the rider's left
  // edge. This leaves a gap under the rider, which stays open.
  MoveTo_Gfx(f.right, f.bottom);
  LineTo_Gfx(area.right, f.bottom);
  LineTo_Gfx(area.right, area.bottom);
  LineTo_Gfx(area.left, area.bottom);
  LineTo_Gfx(area.left, f.bottom);
  LineTo_Gfx(f.left, f.bottom);
}

// ---------------------------------------------------------------------------
// The error indicator.

void ErrorIcon_ModDialogIcons(int32_t item) {
  DialogRecord* dialog = DialogPtr_ModDialog;
  DialogItem& it = ItemOf(item);
  SavedPort saved{nullptr};
  // The drawing goes to the dialog's window. When its port cannot be set, nothing is drawn.
  if (!SetPort_Graphics(dialog->window, saved)) return;
  GfxPenState pen;
  GetPenState_Gfx(pen);
  RGBColor savedFore, savedBack;
  GetForeColor_Gfx(savedFore);
  GetBackColor_Gfx(savedBack);
  SimpleFrame_ModDialogIcons(item);
  // When on, the item uses its second colour and its inversion flips, so inverted text turns black
  // and plain text turns white.
  bool on = BoundByte(it) != 0;
  RGBColor back = on ? HighColor(it) : it.backColor;
  bool inverted = on ? !it.isInverted : it.isInverted;
  RGBBackColor_Gfx(back);
  ForeColor_Gfx(inverted ? WhiteColor_Gfx : BlackColor_Gfx);
  BackPat_Gfx(WhitePattern_Gfx);
  EraseRect_Gfx(it.frame);
  const GfxRect& f = it.frame;
  int32_t h, w, m;
  // With justification 1 the sign fills the frame: a 20x16 frame gives h 11, w 14, m 10. Otherwise
  // it sits at the text position, sized from the font: fontSize 12 gives h 11, w 8, m 5.
  if (it.justification == 1) {
    h = (f.bottom - f.top) - 5;
    w = (f.right - f.left) - 6;
    m = 3 * w / 4;
    MoveTo_Gfx(int16_t(f.left + w + 2), int16_t(f.top + 2));
  } else {
    h = it.fontSize - 1;
    w = 3 * h / 4;
    m = h / 2;
    MoveTo_Gfx(int16_t(f.left + it.textH + w), int16_t(f.top + it.textV - h));
  }
  // Draws a top bar, a left stroke and a bottom bar, then a middle bar m long at half height.
  Line_Gfx(int16_t(-w), 0);
  Line_Gfx(0, int16_t(h));
  Line_Gfx(int16_t(w), 0);
  Move_Gfx(int16_t(-w), int16_t(-(h / 2)));
  Line_Gfx(int16_t(m), 0);
  // A disabled item is dimmed by clearing a grey pattern of pixels over its frame. The pen state
  // and colours are restored afterwards.
  if (!it.isEnabled) {
    PenMode_Gfx(PatBic_Gfx);
    PenPat_Gfx(GrayPattern_Gfx);
    PaintRect_Gfx(it.frame);
  }
  SetPenState_Gfx(pen);
  RGBForeColor_Gfx(savedFore);
  RGBBackColor_Gfx(savedBack);
  EndPort_Graphics(dialog->window, saved);
}

// ---------------------------------------------------------------------------
// Command-key labels.

void ShowCommandKey_ModDialogIcons(int32_t item, bool show) {
  DialogItem& it = ItemOf(item);
  // Invisible, unknown and unbound items get no label.
  if (!it.isVisibleItem || it.kind == NotKnown_ItemKind || it.valueAddress == nullptr) return;
  char keyText[80];
  if (!show) {
    // To hide a label, the item is redrawn, but only when it has a key whose text is not empty.
    KeyToString_ModDialogUt(it.keyCode, it.keyChar, it.keyModifiers, keyText);
    if (keyText[0] != '\0') UpdateItem_ModDialog(DialogPtr_ModDialog, item);
    return;
  }
  // Key codes 0 and 1 show no label.
  if (it.keyCode <= 1) return;
  KeyToString_ModDialogUt(it.keyCode, it.keyChar, it.keyModifiers, keyText);
  if (keyText[0] == '\0') return;
  int32_t x0 = 0;
  // For boxes and radio buttons the label starts at the item's text, not over the box.
  if (it.kind == RadioButton_ItemKind || it.kind == CheckBox_ItemKind || it.kind == MultiCheck_ItemKind) {
    x0 = it.specific.check.textOffset;
  }
  SavedPort saved{nullptr};
  if (!SetPort_Graphics(DialogPtr_ModDialog->window, saved)) return;
  // The whole item is copied so every field changed below can be restored after drawing. Lists
  // with a second key get a second label.
  const DialogItem original = it;
  bool secondKey = it.kind == List_ItemKind && it.specific.list.secondKeyCode > 1;
  // The item is turned into a small text item for the label, drawn plainly
  // whatever pressed state or marks the item has.
  it.kind = Text_ItemKind;
  it.valueAddress = it.text;
  it.maxLength = 79;
  it.backColor = RGBColor{0xFFFF, 0xFFFF, 0xFFFF};
  it.isEnabled = true;
  it.accessLevel = 0;
  it.font = 16;
  it.fontSize = 9;
  it.textStyle = 0;
  it.isInverted = false;
  it.isHilited = false;
  it.justification = 1;
  it.textH = 0;
  it.textV = 0;
  it.markFirst = -1;
  // The label frame starts 3 pixels right of the text start and 1 pixel down, and is 11 pixels
  // tall. DrawKeyLabel sets its right edge from the text width.
  it.frame.left = int16_t(it.frame.left + x0 + 3);
  it.frame.top = int16_t(it.frame.top + 1);
  it.frame.bottom = int16_t(it.frame.top + 11);
  UpdateItemFont_ModDialogTools(item);
  DrawKeyLabel(item, original.keyCode, original.keyChar, original.keyModifiers);
  if (secondKey) {
    // The second label starts at the first label's right edge and uses the first key's modifiers.
    it.frame.left = it.frame.right;
    DrawKeyLabel(item, original.specific.list.secondKeyCode, original.specific.list.secondKeyChar,
                 original.keyModifiers);
  }
  // The item's fields are restored, but the drawn label stays on screen until the item is redrawn.
  it = original;
  EndPort_Graphics(DialogPtr_ModDialog->window, saved);
}
