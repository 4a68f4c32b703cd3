#include <algorithm>
#include <cstring>

#include "acquisition/TraceBuffer.h"
#include "dialogs/DialogUt.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogTools.h"
#include "display/OsciDialog.h"
#include "display/OsciDialogInternal.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"

// The layout of the oscilloscope window, defined for a content of 400 x 289.

namespace {

DialogRecord* D() { return &Dialog_OsciDialog; }

ConstStringRef Ref(const char* text) { return ConstStringRef(text, int32_t(std::strlen(text))); }

struct Layout {
  int32_t item;
  ItemKind kind;
  const char* name;
  const char* text;
  int32_t left, top, width, height;
};

// The standard case: GLP mode off, one viewport.
constexpr Layout Items[] = {
    {Statistics_OsciDialog, FramedText_ItemKind, "Statistics", "", 4, 3, 91, 14},
    {Cursors_OsciDialog, Switch_ItemKind, "Cursors", "Cursors", 98, 3, 53, 14},
    {Measure_OsciDialog, Switch_ItemKind, "Measure", "Measure", 154, 3, 53, 14},
    {Scan_OsciDialog, Switch_ItemKind, "Scan", "Scan", 210, 3, 40, 14},
    {Freeze_OsciDialog_Item, Switch_ItemKind, "Freeze", "Freeze", 255, 3, 44, 14},
    {Wipe_OsciDialog, Button_ItemKind, "Wipe", "Wipe", 302, 3, 40, 14},
    {Repaint_OsciDialog, Button_ItemKind, "Repaint", "Repaint", 345, 3, 53, 14},
    {Window_OsciDialog, Offscreen_ItemKind, "OsciWindow", "", 4, 20, 338, 266},
    {MoveLLeft_OsciDialog, Button_ItemKind, "MoveLLeft", "<-", 64, 24, 24, 14},
    {MoveLRight_OsciDialog, Button_ItemKind, "MoveLRight", "->", 92, 24, 24, 14},
    {MoveRLeft_OsciDialog, Button_ItemKind, "MoveRLeft", "<<-", 130, 24, 24, 14},
    {MoveRRight_OsciDialog, Button_ItemKind, "MoveRRight", "->>", 158, 24, 24, 14},
    {ToNotebook_OsciDialog, Button_ItemKind, "ToNotebook", "To Notebook", 196, 24, 80, 14},
    {OverlSwp_OsciDialog, Switch_ItemKind, "OverlSwp", "Overl.Swp", 345, 19, 53, 14},
    {OverlSer_OsciDialog, Switch_ItemKind, "OverlSer", "Overl.Ser", 345, 35, 53, 14},
    {TraceColor_OsciDialog, Text_ItemKind, "DispTraceCol", "", 345, 51, 52, 4},
    {TraceList_OsciDialog, List_ItemKind, "DispTrace", "", 346, 58, 50, 14},
    {DFilterT_OsciDialog, Text_ItemKind, "DFilterT", "Dig. Filter", 345, 74, 53, 14},
    {DFilter_OsciDialog, Drag_ItemKind, "DFilter", "", 346, 89, 50, 14},
    {YScaleT_OsciDialog, Text_ItemKind, "YScaleT", "Y-scale", 345, 105, 53, 14},
    {ResetY_OsciDialog, Button_ItemKind, "ResetY", "R", 382, 106, 16, 12},
    {YScale_OsciDialog, Drag_ItemKind, "YScale", "", 346, 120, 50, 14},
    {YOffsetT_OsciDialog, Text_ItemKind, "YOffsetT", "Y-offs.", 345, 135, 53, 14},
    {YCenter_OsciDialog, Button_ItemKind, "YCenter", "><", 382, 136, 16, 12},
    {YOffset_OsciDialog, Drag_ItemKind, "YOffset", "", 346, 150, 50, 14},
    {AutoSweep_OsciDialog, Button_ItemKind, "AutoSweep", "Auto Swp", 345, 167, 53, 14},
    {AutoSeries_OsciDialog, Button_ItemKind, "AutoYScaleSeries", "Auto Ser", 345, 182, 53, 14},
    {XminT_OsciDialog, Text_ItemKind, "XminT", "Start Time", 345, 198, 53, 14},
    {Xmin_OsciDialog, Drag_ItemKind, "Xmin", "", 346, 214, 50, 14},
    {XmaxT_OsciDialog, Text_ItemKind, "XmaxT", "End", 345, 230, 53, 14},
    {ResetX_OsciDialog, Button_ItemKind, "ResetX", "R", 382, 231, 16, 12},
    {Xmax_OsciDialog, Drag_ItemKind, "Xmax", "", 346, 245, 50, 14},
    {PageH_OsciDialog, Text_ItemKind, "PageH", "Page", 345, 261, 53, 14},
    {ResetP_OsciDialog, Button_ItemKind, "ResetP", "R", 382, 262, 16, 12},
    {PageLeft_OsciDialog, Button_ItemKind, "PageLeft", "", 346, 276, 10, 14},
    {Page_OsciDialog, Drag_ItemKind, "Page", "", 357, 276, 28, 14},
    {PageRight_OsciDialog, Button_ItemKind, "PageRight", "", 387, 276, 10, 14},
    // Shown below the drawing area, which gives up the room while it is
    // (ShowSwitchList_OsciFill); defined out of view.
    {WindowSwitch_OsciDialog, List_ItemKind, "WindowSwitch", "", 4, 289 - 14, SwitchListWidth_DialogUt, 12},
};

// The top row's switches and the statistics line, which keep their places
// in a window as wide as the layout and move left, the statistics line
// narrowing, in a narrower one.
constexpr int32_t LayoutWidth = 400;
constexpr int32_t ListRoom = 14;

constexpr int32_t HeightDrawingArea = 266;
constexpr int32_t GlpShift = 18;

// Items that take no part in macro recording.
bool NoMacro(int32_t item) {
  return item == Window_OsciDialog || item == Username_OsciDialog || item == Statistics_OsciDialog ||
         item == TraceColor_OsciDialog || (item >= XmaxT_OsciDialog && item <= YOffsetT_OsciDialog);
}

void Fill(int32_t item, ItemKind kind, const char* name, const char* text, int32_t left, int32_t top, int32_t width,
          int32_t height) {
  // The framework takes the bottom edge.
  FillTextField_ModDialogUt(D(), item, kind, Ref(name), !NoMacro(item), Ref(text), left, top + height, width,
                            height);
}

// The command items lie over the left 20 pixels of the item they step.
void PlaceCommandItems() {
  auto place = [](int32_t command, int32_t stepped, int32_t below) {
    const GfxRect& f = ItemVector_OsciBase[stepped]->frame;
    Fill(command, User_ItemKind, command == YScaleInc_OsciDialog   ? "YScaleInc"
                                 : command == YScaleDec_OsciDialog ? "YScaleDec"
                                 : command == YOffsetInc_OsciDialog ? "YOffsetInc"
                                                                     : "YOffsetDec",
         "", f.left, f.top + below, 20, 13);
  };
  place(YScaleDec_OsciDialog, YScale_OsciDialog, -1);
  place(YScaleInc_OsciDialog, YScale_OsciDialog, 11);
  place(YOffsetDec_OsciDialog, YOffset_OsciDialog, -1);
  place(YOffsetInc_OsciDialog, YOffset_OsciDialog, 11);
}

}  // namespace

void FillDialog_OsciFill() {
  const ConfigurationRecord& c = Settings_Setup;
  const bool glp = State_StimBase.GLPMode;
  const bool multi = c.MultiChannels >= 2;
  const int32_t shift = glp ? GlpShift : 0;
  if (glp) {
    Fill(Username_OsciDialog, Text_ItemKind, "Username", "", 4, 3, 322, 14);
    FillEdittextField_ModDialogUt(D(), Username_OsciDialog, Settings_Setup.Username, 79);
  } else {
    Fill(Username_OsciDialog, Text_ItemKind, "Username", "", 4, 3, 0, 0);
    ItemVector_OsciBase[Username_OsciDialog]->isVisibleItem = false;
  }
  for (const Layout& l : Items) {
    if (multi && (l.item == TraceColor_OsciDialog || l.item == TraceList_OsciDialog)) continue;
    int32_t top = l.top + shift;
    int32_t height = l.height;
    if (l.item == Window_OsciDialog) height = glp ? HeightDrawingArea - GlpShift : HeightDrawingArea;
    // Without the trace list the column from the filter down moves up.
    const bool belowList = l.item != OverlSwp_OsciDialog && l.item != OverlSer_OsciDialog && l.left >= 345 &&
                           l.top >= 74 && l.item != WindowSwitch_OsciDialog;
    if (multi && belowList) top -= 23;
    Fill(l.item, l.kind, l.name, l.text, l.left, top, l.width, height);
  }
  if (multi) {
    // Not defined in this layout: kept out of sight and out of reach.
    for (int32_t item : {TraceColor_OsciDialog, TraceList_OsciDialog}) {
      Fill(item, item == TraceList_OsciDialog ? List_ItemKind : Text_ItemKind, "", "", 0, 0, 0, 0);
      ItemVector_OsciBase[item]->isVisibleItem = false;
      ItemVector_OsciBase[item]->isEnabled = false;
    }
  }
  if (AmplOnly_StimBase) {
    for (int32_t item = Username_OsciDialog; item <= PageH_OsciDialog; ++item)
      ItemVector_OsciBase[item]->isVisibleItem = false;
    GfxRect& f = ItemVector_OsciBase[Window_OsciDialog]->frame;
    f.top = int16_t(f.top - 17);
    f.right = int16_t(f.right + 55);
  }
  for (int32_t item = MoveLLeft_OsciDialog; item <= ToNotebook_OsciDialog; ++item)
    ItemVector_OsciBase[item]->isVisibleItem = false;
  // Out of view until macro recording or the item configuration shows it.
  const bool configuring = ConfigMode_ModDialogTools == 1 || ConfigMode_ModDialogTools == 3;
  if (!configuring) {
    MoveHideIcon_DialogUt(*ItemVector_OsciBase[WindowSwitch_OsciDialog], false);
  } else {
    GfxRect& f = ItemVector_OsciBase[Window_OsciDialog]->frame;
    f.bottom = int16_t(f.bottom - ListRoom);
  }
  ItemVector_OsciBase[Cursors_OsciDialog]->isVisibleItem = false;
  // Our screen font runs wider than the one this 53-pixel column was laid
  // out for: its labels and numbers take one point less and, but for the
  // centred page number, start a pixel from their left edge, so that "Start
  // Time" fits the column, "Y-scale" ends before its reset button and
  // "100.0 %" fits its field.
  for (int32_t item : {DFilterT_OsciDialog, YScaleT_OsciDialog, YOffsetT_OsciDialog, XminT_OsciDialog,
                       XmaxT_OsciDialog, PageH_OsciDialog, Page_OsciDialog, DFilter_OsciDialog, YScale_OsciDialog,
                       YOffset_OsciDialog, Xmin_OsciDialog, Xmax_OsciDialog}) {
    DialogItem* it = ItemVector_OsciBase[item];
    if (it->fontSize > 1) it->fontSize = int16_t(it->fontSize - 1);
    if (item != Page_OsciDialog) it->textH = 1;
  }
  // So do the overlay switches of that column, and the centring button's
  // two marks are drawn small and close to fit its 16 pixels.
  for (int32_t item : {OverlSwp_OsciDialog, OverlSer_OsciDialog}) {
    DialogItem* it = ItemVector_OsciBase[item];
    if (it->fontSize > 1) it->fontSize = int16_t(it->fontSize - 1);
  }
  DialogItem* centre = ItemVector_OsciBase[YCenter_OsciDialog];
  if (centre->fontSize > 2) centre->fontSize = int16_t(centre->fontSize - 2);
  centre->textStyle = Condense_TextStyle;
  ResizeItems_OsciFill(c.OsciWidth, c.OsciHeight, 400, 289);
  CustomColors_OsciFill();
}

void CreateMenuLists_OsciFill() {
  Hook_CreateMenuList_WindowSwitch(D(), WindowSwitch_OsciDialog);
  if (Settings_Setup.MultiChannels < 2) {
    CreateMenuList_ModDialogUt(D(), TraceList_OsciDialog, "");
    AppendTraceMenuList_TraceBuffer(D(), TraceList_OsciDialog, true);
  }
  if (!AmplOnly_StimBase) PlaceCommandItems();
}

void ResizeItems_OsciFill(int32_t newWidth, int32_t newHeight, int32_t oldWidth, int32_t oldHeight) {
  const int32_t dx = newWidth - oldWidth;
  const int32_t dy = newHeight - oldHeight;
  GfxRect& f = ItemVector_OsciBase[Window_OsciDialog]->frame;
  f.right = int16_t(f.right + dx);
  f.bottom = int16_t(f.bottom + dy);
  // The switch list stays below the drawing area, out of view or not.
  RepositionItem_ModDialogUt(D(), WindowSwitch_OsciDialog, 0, dy);
  if (dx == 0) return;
  for (int32_t item = Freeze_OsciDialog_Item; item < WindowSwitch_OsciDialog; ++item)
    RepositionItem_ModDialogUt(D(), item, dx, 0);
  const int32_t shrink = std::max(0, LayoutWidth - newWidth) - std::max(0, LayoutWidth - oldWidth);
  if (shrink == 0) return;
  for (int32_t item : {Measure_OsciDialog, Scan_OsciDialog, Cursors_OsciDialog})
    RepositionItem_ModDialogUt(D(), item, -shrink, 0);
  GfxRect& statistics = ItemVector_OsciBase[Statistics_OsciDialog]->frame;
  statistics.right = int16_t(statistics.right - shrink);
}

void ShowSwitchList_OsciFill(bool shown) {
  DialogItem& list = *ItemVector_OsciBase[WindowSwitch_OsciDialog];
  if (shown == (list.frame.left >= 0)) return;
  MoveHideIcon_DialogUt(list, shown);
  GfxRect& f = ItemVector_OsciBase[Window_OsciDialog]->frame;
  f.bottom = int16_t(f.bottom + (shown ? -ListRoom : ListRoom));
}

void CustomColors_OsciFill() {
  if (D()->isOpen || D()->items != nullptr) SetColors_DialogUt(D(), NoProc_ModDialogUt);
}
