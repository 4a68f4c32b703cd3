// Drawing of dialogs and their items: full redraws, single items, item texts,
// pressed items, erasing and hiding, flushing the offscreen drawing.

#include <cmath>
#include <cstring>

#include "appenv/Graphics.h"
#include "appenv/MacEnv.h"
#include "appenv/ModWindow.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogIcons.h"
#include "dialogs/ModDialogTools.h"
#include "dialogs/ModDialogUt.h"
#include "platform/gfx/Gfx.h"
#include "platform/ui/UiWindows.h"

namespace {

// The largest text drawn from an item's own text array.
constexpr int32_t textLimit = 79;
// A plain update clears the window only when its colour is darker than white.
constexpr int32_t whiteSum = 196599;
// Below this sum a background is too dark for the text cursor's black text.
constexpr int32_t editReadableSum = 39000;

int32_t ColourSum(const RGBColor& c) { return int32_t(c.red) + int32_t(c.green) + int32_t(c.blue); }

DialogItem& ItemOf(int32_t item) { return *DialogPtr_ModDialog->items[item]; }

bool BoundBoolean(const DialogItem& it) {
  return it.valueAddress != nullptr && *static_cast<const uint8_t*>(it.valueAddress) != 0;
}

// Where an item keeps its second colour: switches after their label
// reference, the kinds without a kind-specific part of their own at its start.
const RGBColor* HighColorOf(const DialogItem& it) {
  switch (it.kind) {
    case Switch_ItemKind:
      return &it.specific.switchItem.highColor;
    case FramedBool_ItemKind:
    case User_ItemKind:
    case Offscreen_ItemKind:
    case GWindow_ItemKind:
    case Text_ItemKind:
    case FramedText_ItemKind:
    case EditText_ItemKind:
    case NotKnown_ItemKind:
      return &it.specific.framed.highColor;
    default:
      return nullptr;  // the kind-specific part holds something else
  }
}

// Cuts a text in place to `limit` characters, as far as its array (of at
// least limit + 1 characters) allows, and answers its length.
int32_t CutText(char* s, int32_t limit, int32_t capacity) {
  if (s == nullptr || limit < 0) return 0;
  if (limit < capacity) s[limit] = '\0';
  return int32_t(strnlen(s, size_t(limit < capacity ? limit : capacity)));
}

// The port of the current dialog's window for one drawing step; drawing is
// skipped when it cannot be set.
struct PortBracket {
  GraphicsWindow* window;
  SavedPort saved;
  bool ok;
  PortBracket() : window(DialogPtr_ModDialog->window), saved{nullptr}, ok(SetPort_Graphics(window, saved)) {}
  ~PortBracket() {
    if (ok) EndPort_Graphics(window, saved);
  }
  PortBracket(const PortBracket&) = delete;
  PortBracket& operator=(const PortBracket&) = delete;
};

int16_t ScaledSize(int32_t size) { return int16_t(std::lround(double(size) * FontFactor_MacEnv)); }

// The left offset of a line's first segment by the item's justification.
int32_t LineStart(DialogItem& it, const char* s, int32_t start, int32_t count, int32_t xOffset) {
  int32_t h = it.textH;
  if (it.justification == 0) return h;
  int32_t w = TextWidth_Gfx(s, int16_t(start), int16_t(count));
  int32_t space = (it.frame.right - it.frame.left) - xOffset - w;
  switch (it.justification) {
    case 1:
      h = space / 2;
      it.textH = int16_t(h);
      break;
    case 2:
      h = space - it.textH;
      break;
    case 3:
      h = (space - it.textH) / 2;
      if (h <= 0) h = space - it.textH;
      break;
    default:
      break;
  }
  if (it.justification != 3 && h <= 0) h = 1;
  return h;
}

// A disabled item's text is dimmed: drawn halfway between its colour and the
// background it stands on, as the grey pattern dims a drawing of whole
// pixels. The pattern itself, painted over antialiased letters, would take
// every second pixel out of their edges and leave a dotted ring round each.
void DimForeColor() {
  RGBColor fore, back;
  GetForeColor_Gfx(fore);
  GetBackColor_Gfx(back);
  auto half = [](uint16_t a, uint16_t b) { return uint16_t((uint32_t(a) + uint32_t(b)) / 2); };
  RGBForeColor_Gfx(RGBColor{half(fore.red, back.red), half(fore.green, back.green), half(fore.blue, back.blue)});
}

// Draws the text line by line and segment by segment; the marked characters
// markFirst..markLast - 1 in the item's second colour.
void DrawLines(int32_t item, const char* s, int32_t n, int32_t xOffset, const RGBColor& back, bool light,
               bool dimmed) {
  DialogItem& it = ItemOf(item);
  const RGBColor* high = HighColorOf(it);
  bool marked = it.markFirst >= 0 && high != nullptr;
  int32_t v = it.textV;
  int32_t pos = 0;
  bool lineStart = true;
  for (;;) {
    int32_t start = pos;
    int32_t end = start;
    while (end < n && s[end] != '\r') {
      ++end;
      if (marked && (end == it.markFirst || end == it.markLast)) break;
    }
    if (marked && end > it.markFirst) {
      if (end <= it.markLast) {
        RGBForeColor_Gfx(*high);
      } else {
        RGBColor c = back;
        SetTextColor_ModDialog(item, c, light);
      }
      if (dimmed) DimForeColor();
    }
    if (end > start) {
      if (lineStart) {
        int32_t h = LineStart(it, s, start, end - start, xOffset);
        MoveTo_Gfx(int16_t(it.frame.left + h + xOffset), int16_t(it.frame.top + v));
        lineStart = false;
      }
      DrawText_Gfx(s, int16_t(start), int16_t(end - start));
    }
    pos = end;
    if (pos >= n) break;
    bool newLine = false;
    if (s[pos] == '\r') {
      ++pos;
      if (pos < n && s[pos] == '\n') ++pos;
      newLine = true;
    }
    if (pos > it.maxLength) break;
    if (newLine) {
      if (it.frame.top + v > it.frame.bottom) break;
      v += int32_t(std::lround(double(it.lineSpacing) * FontFactor_MacEnv));
      lineStart = true;
    }
  }
}

// The rectangle an item covers on the window, drop shadows and default
// frames included.
GfxRect ErasedRect(const DialogItem& it) {
  GfxRect r = it.frame;
  switch (it.kind) {
    case Button_ItemKind:
    case Switch_ItemKind:
    case Drag2_ItemKind:
      if (it.drawItemProc == FrameDefaultButton_ModDialogIcons) {
        InsetRect_Gfx(r, -4, -4);
      } else {
        InsetRect_Gfx(r, -1, -1);
      }
      break;
    case FramedText_ItemKind:
    case FramedNumber_ItemKind:
    case FramedBool_ItemKind:
      InsetRect_Gfx(r, -1, -1);
      break;
    case Drag_ItemKind:
    case EditText_ItemKind:
    case List_ItemKind:
    case FramedList_ItemKind:
    case Offscreen_ItemKind:
    case GWindow_ItemKind:
      r.left = int16_t(r.left - 1);
      r.top = int16_t(r.top - 1);
      r.right = int16_t(r.right + 2);
      r.bottom = int16_t(r.bottom + 2);
      break;
    default:
      break;
  }
  return r;
}

bool IsValueKind(uint8_t kind) {
  switch (kind) {
    case Switch_ItemKind:
    case RadioButton_ItemKind:
    case CheckBox_ItemKind:
    case MultiCheck_ItemKind:
    case FramedText_ItemKind:
    case FramedNumber_ItemKind:
    case FramedBool_ItemKind:
    case Drag_ItemKind:
    case EditText_ItemKind:
    case List_ItemKind:
    case FramedList_ItemKind:
      return true;
    default:
      return false;
  }
}

// A visible item of the current dialog marked for the flush; NIL for an
// invisible one, which is not drawn.
DialogItem* MarkVisibleItem(int32_t item) {
  DialogRecord* dialog = DialogPtr_ModDialog;
  if (!IsVisible_ModDialog(dialog, item)) return nullptr;
  DialogItem& it = ItemOf(item);
  dialog->needsUpdate = true;
  it.needsRedraw = true;
  return &it;
}

bool IsVisibleRider(DialogRecord* dialog, int32_t item) {
  const DialogItem& it = *dialog->items[item];
  return it.kind == Pane_ItemKind && IsVisible_ModDialog(dialog, item) && BoundBoolean(it);
}

}  // namespace

// ---------------------------------------------------------------------------
// Redrawing dialogs and items.

void DoUpdate_ModDialog(DialogRecord* dialog, bool erase) {
  if (dialog == nullptr || !dialog->isShown) return;
  DialogContext context;
  if (!GetState_ModDialogTools(context, dialog)) return;
  MenuHookItem_ModDialogTools = 0;
  UpdateWindowPosition_ModDialogUt(dialog);
  if (!gInBackground_MacEnv) dialog->isInFront = IsInFront_ModWindow(dialog->window);
  dialog->isVisible = dialog->isShown && !dialog->isPacked;
  DialogItem& window = *dialog->items[0];
  dialog->needsUpdate = true;
  window.needsRedraw = true;
  SetRGBBackColor_Graphics(dialog->window, window.backColor);
  if (erase || ColourSum(window.backColor) <= whiteSum) Clear_ModWindow(dialog->window);
  dialog->drawProc();
  // The active rider goes on top of its pane's outline and of the items.
  bool riderShown = false;
  for (int32_t i = dialog->lastItem; i >= 1; --i) {
    const DialogItem& it = *dialog->items[i];
    if (it.kind == Pane_ItemKind) {
      if (!IsVisible_ModDialog(dialog, i)) continue;
      if (BoundBoolean(it)) {
        DrawFrameRect_ModDialog(i);
        riderShown = true;
        continue;
      }
    }
    DoUpdateItemValue_ModDialog(i, true);
  }
  if (riderShown) {
    for (int32_t i = dialog->lastItem; i >= 1; --i) {
      if (IsVisibleRider(dialog, i)) DoUpdateItemValue_ModDialog(i, true);
    }
  }
  if (dialog->isInFront && !dialog->isPacked) ResizeIcon_ModDialogTools(dialog, 0, true);
  GfxRect portRect;
  GetWindowPortBounds_UiWindows(dialog->macWindow, portRect);
  ValidWindowRect_UiWindows(dialog->macWindow, portRect);
  ForceUpdate_ModDialog(dialog);
  ResetState_ModDialogTools(context);
}

void DoUpdateItemValue_ModDialog(int32_t item, bool force) {
  DialogRecord* dialog = DialogPtr_ModDialog;
  DialogItem& it = ItemOf(item);
  if (it.valueAddress == nullptr) return;
  if (IsValueKind(it.kind)) force = true;
  if (!force) return;
  PortBracket port;
  if (!port.ok) return;
  // The update procedure brings the bound variable up to date first.
  it.secondProc();
  if (IsVisible_ModDialog(dialog, item)) {
    dialog->needsUpdate = true;
    it.needsRedraw = true;
    it.drawItemProc(item);
  }
}

void Update_ModDialog(DialogRecord* dialog) { DoUpdate_ModDialog(dialog, false); }

void UpdateItem_ModDialog(DialogRecord* dialog, int32_t item) {
  ForOneDo_ModDialog(dialog, item, DoUpdateItemValue_ModDialog, true);
}

void UpdateValues_ModDialog(DialogRecord* dialog) { ForAllDo_ModDialog(dialog, DoUpdateItemValue_ModDialog, false); }

void ForceUpdate_ModDialog(DialogRecord* dialog) {
  if (dialog == nullptr) return;
  if (dialog->isOpen && dialog->isVisible) ForceUpdate_Graphics(dialog->window);
  dialog->needsUpdate = false;
}

// ---------------------------------------------------------------------------
// Item texts.

void SetTextColor_ModDialog(int32_t item, RGBColor& colour, bool light) {
  if (light) {
    ForeColor_Gfx(WhiteColor_Gfx);
    RGBBackColor_Gfx(colour);
    return;
  }
  ForeColor_Gfx(BlackColor_Gfx);
  // The item holding the text cursor stays readable on a dark background.
  if (item == DialogPtr_ModDialog->currentItem && ColourSum(colour) <= editReadableSum) {
    BackColor_Gfx(WhiteColor_Gfx);
  } else {
    RGBBackColor_Gfx(colour);
  }
}

void DrawNewText_ModDialog(int32_t item, int32_t xOffset) {
  DialogRecord* dialog = DialogPtr_ModDialog;
  DialogItem& it = ItemOf(item);
  GfxPenState pen;
  GetPenState_Gfx(pen);
  RGBColor savedFore, savedBack;
  GetForeColor_Gfx(savedFore);
  GetBackColor_Gfx(savedBack);
  BackPat_Gfx(WhitePattern_Gfx);

  RGBColor c = it.backColor;
  bool light = it.isInverted;
  bool hilite = it.isHilited;
  if (it.kind == Switch_ItemKind || it.kind == FramedBool_ItemKind) {
    // These kinds show their state by colour, never as pressed.
    hilite = false;
    if (BoundBoolean(it)) {
      c = *HighColorOf(it);
      light = !light;
    }
  }
  SetTextColor_ModDialog(item, c, light);

  const char* s = it.text;
  int32_t n = 0;
  char stars[textLimit + 1];
  switch (it.kind) {
    case Button_ItemKind:
    case Switch_ItemKind:
    case Drag2_ItemKind: {
      char* label = it.specific.button.label != nullptr ? it.specific.button.label : it.text;
      n = CutText(label, it.maxLength - 1, textLimit + 1);
      s = label;
      EraseRoundRect_Gfx(it.frame, 10, 10);
      break;
    }
    case Pane_ItemKind: {
      char* label = it.specific.pane.label != nullptr ? it.specific.pane.label : it.text;
      n = CutText(label, it.maxLength - 1, textLimit + 1);
      s = label;
      GfxRect r = it.frame;
      OffsetRect_Gfx(r, 0, 1);
      InsetRect_Gfx(r, 1, 0);
      EraseRect_Gfx(r);
      break;
    }
    case Text_ItemKind:
    case FramedText_ItemKind: {
      char* bound = it.valueAddress != nullptr ? static_cast<char*>(it.valueAddress) : it.text;
      n = CutText(bound, it.maxLength - 1, it.maxLength);
      s = bound;
      EraseRect_Gfx(it.frame);
      break;
    }
    case EditText_ItemKind: {
      char* bound = it.valueAddress != nullptr ? static_cast<char*>(it.valueAddress) : it.text;
      n = CutText(bound, it.maxLength, it.maxLength + 1);
      s = bound;
      if (it.isPassword) {
        if (n > textLimit) n = textLimit;
        std::memset(stars, '*', size_t(n));
        stars[n] = '\0';
        s = stars;
      }
      EraseRect_Gfx(it.frame);
      break;
    }
    default:
      if (it.valueType == StringValue && it.valueAddress != nullptr) {
        s = static_cast<const char*>(it.valueAddress);
        n = it.maxLength < 0 ? 0 : int32_t(strnlen(s, size_t(it.maxLength) + 1));
      } else {
        n = int32_t(strnlen(it.text, textLimit));
      }
      EraseRect_Gfx(it.frame);
      break;
  }

  // Inside the frame only the erased background and the text are drawn so
  // far: dimming the text dims the item.
  if (n > 0) {
    const bool dimmed = !IsEnabled(dialog, item);
    if (dimmed) DimForeColor();
    if (dialog->updateRegion != nullptr) GetClip_Gfx(*dialog->updateRegion);
    ClipRect_Gfx(it.frame);
    TextFont_Gfx(it.font);
    TextSize_Gfx(ScaledSize(it.fontSize));
    TextFace_Gfx(it.textStyle);
    TextMode_Gfx(SrcOr_Gfx);
    DrawLines(item, s, n, xOffset, c, light, dimmed);
    if (dialog->updateRegion != nullptr) SetClip_Gfx(*dialog->updateRegion);
    TextMode_Gfx(SrcCopy_Gfx);
  }
  // The list whose popup menu is open.
  if (item == MenuHookItem_ModDialogTools && dialog->isInFront) InvertRect_Gfx(it.frame);

  RGBForeColor_Gfx(savedFore);
  RGBBackColor_Gfx(savedBack);
  SetPenState_Gfx(pen);
  if (hilite) DoInvertItem_ModDialog(item, false);
}

// ---------------------------------------------------------------------------
// Pressed items.

void DoInvertItem_ModDialog(int32_t item, bool) {
  DialogItem* marked = MarkVisibleItem(item);
  if (marked == nullptr) return;
  const DialogItem& it = *marked;
  PortBracket port;
  if (!port.ok) return;
  switch (it.kind) {
    case RadioButton_ItemKind:
    case CheckBox_ItemKind:
    case MultiCheck_ItemKind:
    case Text_ItemKind:
    case FramedText_ItemKind:
    case FramedNumber_ItemKind:
    case FramedBool_ItemKind:
    case Drag_ItemKind:
    case EditText_ItemKind:
    case FramedList_ItemKind:
    case User_ItemKind:
    case Pane_ItemKind:
      InvertRect_Gfx(it.frame);
      break;
    case Button_ItemKind:
    case Switch_ItemKind:
    case Drag2_ItemKind: {
      // Inside the frame only: a selected (dark) switch inverted with its
      // frame would show no frame at all while its action runs.
      GfxRect inside = it.frame;
      InsetRect_Gfx(inside, 1, 1);
      InvertRoundRect_Gfx(inside, 8, 8);
      break;
    }
    default:
      break;
  }
}

void SetInverted_ModDialog(int32_t item, bool on) {
  DialogItem& it = ItemOf(item);
  switch (it.kind) {
    case Button_ItemKind:
    case Switch_ItemKind:
    case RadioButton_ItemKind:
    case CheckBox_ItemKind:
    case MultiCheck_ItemKind:
      break;
    default:
      return;
  }
  if (!IsVisible_ModDialog(DialogPtr_ModDialog, item)) {
    it.isHilited = false;
    return;
  }
  if (it.isHilited != on) {
    DoInvertItem_ModDialog(item, false);
    it.isHilited = on;
  }
}

void InvertItem_ModDialog(DialogRecord* dialog, int32_t item) {
  ForOneDo_ModDialog(dialog, item, DoInvertItem_ModDialog, false);
}

// ---------------------------------------------------------------------------
// Erasing, hiding and painting items.

void DoEraseItem_ModDialog(int32_t item) {
  DialogItem* marked = MarkVisibleItem(item);
  if (marked == nullptr) return;
  const DialogItem& it = *marked;
  PortBracket port;
  if (!port.ok) return;
  BackPat_Gfx(WhitePattern_Gfx);
  if (it.kind == Pane_ItemKind && it.specific.pane.area.top != it.specific.pane.area.bottom) {
    EraseRect_Gfx(it.specific.pane.area);
  }
  EraseRect_Gfx(ErasedRect(it));
}

void DoClearItem_ModDialog(int32_t item, bool) {
  if (!IsVisible_ModDialog(DialogPtr_ModDialog, item)) return;
  PortBracket port;
  if (!port.ok) return;
  RGBColor saved;
  GetBackColor_Gfx(saved);
  RGBBackColor_Gfx(ItemOf(item).backColor);
  DoEraseItem_ModDialog(item);
  RGBBackColor_Gfx(saved);
}

void DoHideItem_ModDialog(int32_t item, bool) {
  PortBracket port;
  if (!port.ok) return;
  RGBBackColor_Gfx(DialogPtr_ModDialog->items[0]->backColor);
  DoEraseItem_ModDialog(item);
}

void ClearItem_ModDialog(DialogRecord* dialog, int32_t item) {
  ForOneDo_ModDialog(dialog, item, DoClearItem_ModDialog, false);
}

void HideItem_ModDialog(DialogRecord* dialog, int32_t item) {
  ForOneDo_ModDialog(dialog, item, DoHideItem_ModDialog, false);
}

void PaintItem_ModDialog(DialogRecord* dialog, int32_t item, RGBColor colour) {
  if (dialog == nullptr || !dialog->isVisible || item < 1 || item > dialog->lastItem) return;
  DialogContext context;
  if (!GetState_ModDialogTools(context, dialog)) return;
  RGBBackColor_Gfx(colour);
  DoEraseItem_ModDialog(item);
  ResetState_ModDialogTools(context);
}

void DrawFrameRect_ModDialog(int32_t item) {
  PortBracket port;
  if (!port.ok) return;
  DrawPaneRect_ModDialogIcons(item);
}

// ---------------------------------------------------------------------------
// Visibility.

bool ItemFullyVisible_ModDialog(DialogRecord* dialog, int32_t item) {
  if (dialog == nullptr || !dialog->isOpen || !dialog->isShown) return false;
  if (item < 0 || item > dialog->lastItem) return false;
  // Item 0 is the window: it carries no visibility of its own (its
  // isVisibleItem stays FALSE), so a shown dialog's window counts as visible.
  if (item != 0 && !IsVisible_ModDialog(dialog, item)) return false;
  // Nothing is seen of a window whose drawing goes into a picture.
  if (GetOutputDevice_Graphics(dialog->window) >= PictFile_Graphics) return false;
  GfxRect r = dialog->items[item]->frame;
  if (item == 0) {
    UpdateWindowPosition_ModDialogUt(dialog);
    const GfxRect& f = dialog->items[0]->frame;
    SetRect_Gfx(r, 0, 0, int16_t(f.right - f.left), int16_t(f.bottom - f.top));
  }
  GfxRegion visible;
  GetPortVisibleRegion_UiWindows(dialog->macWindow, visible);
  return RectInRgn_Gfx(r, visible);
}
