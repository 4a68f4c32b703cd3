/*
 * Runs the tree window: a band of buttons and lists above a tree view, with scroll buttons in a
 * strip on the right and another below. InitModule_TreeDialog clears the record and installs the
 * hooks. Initialize_TreeDialog then builds everything in one required order: trees, record, items,
 * layout, the tree's item window, handlers, and finally the view. Resizes run through ResizeProc
 * into PlaceItems and PlaceBand, which reflow the band into as many rows as the width needs. The
 * view is shared between the TreeHandle's TreeDisplay and OwnView, and View() puts it back into
 * the handle when the handle has been cleared.
 */
#include "browser/TreeDialog.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <cstring>

#include "appenv/Graphics.h"
#include "appenv/MacEnv.h"
#include "browser/TreeDialogInternal.h"
#include "browser/WindowSwitch.h"
#include "datafiles/TreeProcs.h"
#include "datafiles/TreeTools.h"
#include "dialogs/DialogUt.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogIcons.h"
#include "dialogs/ModDialogTools.h"
#include "potpanels/PotDialog.h"
#include "storage/Setup.h"
#include "storage/SetupProcs.h"
#include "storage/Tree.h"

DialogRecord Dialog_TreeDialog;
DialogItemPtr ItemVector_TreeDialog[LastItem_TreeDialog + 1] = {};
int32_t EventStack_TreeDialog[EventStackSize_TreeDialog] = {};
int32_t EventStackIndex_TreeDialog = 0;

namespace treedialog {

namespace {

// The view this window made last: the TreeHandle is cleared with every new
// set of trees, and the view is named in it again rather than lost.
TreeViewDescriptor* OwnView = nullptr;

DialogRecord* D() { return &Dialog_TreeDialog; }
ConfigurationRecord& C() { return Settings_Setup; }
// Returns null until the record's items exist, so the layout helpers can run before the window is
// built.
DialogItem* Item(int32_t item) { return D()->items != nullptr ? ItemVector_TreeDialog[item] : nullptr; }

// The length excludes the terminating zero.
ConstStringRef Ref(const char* text) { return ConstStringRef(text, int32_t(std::strlen(text))); }

constexpr int32_t ScrollSize = 14;  // the scroll buttons, pixels
constexpr int32_t Strip = 15;       // the strips right of and below the tree
constexpr int32_t BandHeight = 36;  // the two rows of buttons, before the screen factor
constexpr int32_t MinimumWidth = 124;
constexpr int32_t MinimumHeight = 80;
// The width the band's two laid-out rows were designed for; it is also passed as the window's
// maximum zoom width.
constexpr int32_t ZoomWidth = 440;

// At a screen factor of 1.5 this gives lround(54.0) = 54 pixels.
int32_t Band() { return int32_t(std::lround(BandHeight * ScreenFactor_MacEnv)); }

// An item's frame in window pixels.
void SetFrame(int32_t item, int32_t left, int32_t top, int32_t width, int32_t height) {
  DialogItem* it = Item(item);
  if (it == nullptr) return;
  it->frame = GfxRect{int16_t(top), int16_t(left), int16_t(top + height), int16_t(left + width)};
}

// One band item as Fill receives it; the coordinates are pixels at a screen factor of 1.
struct Layout {
  int32_t item;
  ItemKind kind;
  const char* name;
  const char* text;
  int32_t left, top, width, height;
};

// The two rows of the top band as laid out for the zoom width; in a narrower
// window PlaceBand flows them into as many rows as it takes.
constexpr Layout TopBand[] = {
    {ShowIt_TreeDialog, Button_ItemKind, "ShowIt", "Show", 2, 2, 32, 14},
    {MarkIt_TreeDialog, Button_ItemKind, "MarkIt", "Mark", 36, 2, 32, 14},
    {UnmarkIt_TreeDialog, Button_ItemKind, "UnmarkIt", "Unmark", 70, 2, 44, 14},
    {ShowChildren_TreeDialog, Button_ItemKind, "ShowChildren", "", 116, 2, 16, 14},
    {HideChildren_TreeDialog, Button_ItemKind, "HideChildren", "", 134, 2, 16, 14},
    {Text_TreeDialog, Button_ItemKind, "Text", "Text", 152, 2, 30, 14},
    {Label_TreeDialog, Button_ItemKind, "Label", "Label", 184, 2, 34, 14},
    {NameString_TreeDialog, EditText_ItemKind, "NameString", "", 220, 3, 62, 12},
    {MarkByName_TreeDialog, Button_ItemKind, "MarkByName", "Mark All", 283, 2, 50, 14},
    {RateH_TreeDialog, Text_ItemKind, "RateH", "repeat rate", 335, 2, 58, 14},
    {Rate_TreeDialog, Drag_ItemKind, "Rate", "", 394, 3, 44, 12},
    {LowShowH_TreeDialog, Text_ItemKind, "LowShowH", "show", 2, 19, 28, 14},
    {LowShow_TreeDialog, List_ItemKind, "LowShow", "", 31, 20, 50, 12},
    {LowShowH_TreeDialog + 1, Text_ItemKind, "HighShowH", "to", 83, 19, 14, 14},
    {HighShow_TreeDialog, List_ItemKind, "HighShow", "", 98, 20, 50, 12},
    {LowShowH_TreeDialog + 2, Text_ItemKind, "TracingH", "tracing", 150, 19, 40, 14},
    {Tracing_TreeDialog, List_ItemKind, "Tracing", "", 191, 20, 50, 12},
    {LowShowH_TreeDialog + 3, Text_ItemKind, "VisibleH", "visible", 243, 19, 36, 14},
    {Visible_TreeDialog, List_ItemKind, "Visible", "", 280, 20, 50, 12},
    {ApplyVisible_TreeDialog, Button_ItemKind, "ApplyVisible", "apply", 333, 19, 34, 14},
};

// The band's groups in their order, each kept on one row: a label with the
// field it names, the name to mark with its button. A group of the second
// row of the laid-out band starts a new row; the "Switch to" list, while it
// is in view, is the last group.
constexpr int32_t BandGroups[][3] = {
    {ShowIt_TreeDialog},
    {MarkIt_TreeDialog},
    {UnmarkIt_TreeDialog},
    {ShowChildren_TreeDialog},
    {HideChildren_TreeDialog},
    {Text_TreeDialog},
    {Label_TreeDialog},
    {NameString_TreeDialog, MarkByName_TreeDialog},
    {RateH_TreeDialog, Rate_TreeDialog},
    {LowShowH_TreeDialog, LowShow_TreeDialog},
    {LowShowH_TreeDialog + 1, HighShow_TreeDialog},
    {LowShowH_TreeDialog + 2, Tracing_TreeDialog},
    {LowShowH_TreeDialog + 3, Visible_TreeDialog, ApplyVisible_TreeDialog},
    {WindowSwitch_TreeDialog},
};
// Index 9 is the {LowShowH, LowShow} group, the first whose laid-out top is 19 or 20 rather than
// 2.
constexpr int32_t FirstGroupOfSecondRow = 9;
// The 14-pixel row plus a 3-pixel gap, matching the step from the first row's top of 2 to the
// second's 19.
constexpr int32_t RowHeight = 17;

struct Scroll {
  int32_t item;
  const char* name;
  ItemProc_Type draw;
};
constexpr Scroll Scrolls[] = {
    {ScrollLeft_TreeDialog, "ScrollLeft", LeftArrow_DialogUt},
    {ScrollRight_TreeDialog, "ScrollRight", RightArrow_DialogUt},
    {ScrollHome_TreeDialog, "ScrollHome", UpArrow_DialogUt},
    {ScrollPageUp_TreeDialog, "ScrollPageUp", UpArrow_DialogUt},
    {ScrollUp_TreeDialog, "ScrollUp", UpArrow_DialogUt},
    {ScrollDown_TreeDialog, "ScrollDown", DownArrow_DialogUt},
    {ScrollPageDown_TreeDialog, "ScrollPageDown", DownArrow_DialogUt},
    {ScrollEnd_TreeDialog, "ScrollEnd", DownArrow_DialogUt},
};

// These items are filled with macro recording off; the test covers the numeric range of item
// numbers from LowShowH to RateH.
bool NoMacro(int32_t item) {
  return (item >= LowShowH_TreeDialog && item <= RateH_TreeDialog) || item == ResizeRectDown_TreeDialog;
}

void Fill(int32_t item, ItemKind kind, const char* name, const char* text, int32_t left, int32_t top, int32_t width,
          int32_t height) {
  // The framework takes the bottom edge, in dialog units.
  const double f = ScreenFactor_MacEnv > 0.0 ? ScreenFactor_MacEnv : 1.0;
  // Divides by the factor. With f = 2, a field at top 2 with height 14 gets bottom lround(16 / 2)
  // = 8.
  auto u = [f](int32_t v) { return int32_t(std::lround(v / f)); };
  FillTextField_ModDialogUt(D(), item, kind, Ref(name), !NoMacro(item), Ref(text), u(left), u(top + height),
                            u(width), u(height));
}

// The band's items in rows as wide as the window; the band's height.
int32_t PlaceBand(int32_t width) {
  const double f = ScreenFactor_MacEnv > 0.0 ? ScreenFactor_MacEnv : 1.0;
  auto px = [f](int32_t v) { return int32_t(std::lround(v * f)); };
  // Only the WindowSwitch list is absent from TopBand; it falls back to SwitchListWidth_DialogUt
  // and height 12.
  auto laidOut = [](int32_t item) -> const Layout* {
    for (const Layout& l : TopBand)
      if (l.item == item) return &l;
    return nullptr;
  };
  constexpr int32_t Gap = 2;
  int32_t row = 0, x = Gap;
  for (size_t g = 0; g < std::size(BandGroups); ++g) {
    const int32_t* group = BandGroups[g];
    // The list is skipped while its frame sits left of the window, which is where FillDialog puts
    // it.
    if (group[0] == WindowSwitch_TreeDialog) {
      const DialogItem* list = Item(WindowSwitch_TreeDialog);
      if (list == nullptr || list->frame.left < 0) continue;
    }
    int32_t groupWidth = 0;
    for (int32_t k = 0; k < 3 && group[k] != 0; ++k) {
      const Layout* l = laidOut(group[k]);
      // One pixel between the items of a group, the same spacing the placing loop uses.
      groupWidth += (k > 0 ? 1 : 0) + px(l != nullptr ? l->width : SwitchListWidth_DialogUt);
    }
    // A row breaks only if it already holds something, so a group wider than the window stays
    // alone on its row and overruns it.
    if (int32_t(g) == FirstGroupOfSecondRow || (x > Gap && x + groupWidth > width - Gap)) {
      ++row;
      x = Gap;
    }
    for (int32_t k = 0; k < 3 && group[k] != 0; ++k) {
      const Layout* l = laidOut(group[k]);
      // Buttons and labels fill the row's 14 pixels, fields 12 a pixel lower.
      const int32_t w = px(l != nullptr ? l->width : SwitchListWidth_DialogUt);
      const int32_t h = l != nullptr ? l->height : 12;
      const int32_t top = 2 + row * RowHeight + (h == 12 ? 1 : 0);
      SetFrame(group[k], x, px(top), w, px(h));
      // After the last item the trailing 1 plus Gap - 1 leaves Gap (2) pixels before the next
      // group.
      x += w + 1;
    }
    x += Gap - 1;
  }
  // At factor 1, two rows give 2 + 2 * 17 = 36, equal to Band(); a third row raises it to 53.
  return std::max(Band(), px(2 + (row + 1) * RowHeight));
}

// The band, the tree window and the scroll items in the window as it is now.
void PlaceItems() {
  // Item 0 is the window itself; its frame gives the current size.
  DialogItem* window = Item(0);
  if (window == nullptr) return;
  const int32_t width = window->frame.right - window->frame.left;
  const int32_t band = PlaceBand(width);
  int32_t height = window->frame.bottom - window->frame.top;
  // The scroll column keeps room for its six buttons.
  if (height < 6 * ScrollSize + band + 1) height = 6 * ScrollSize + band + 1;
  // The tree fills everything below the band except the right and bottom strips.
  SetFrame(TreeSelect_TreeDialog, 0, band, width - Strip, height - Strip - band);
  // Home, PageUp and Up stack downwards from the band; Down, PageDown and End stack upwards from
  // the bottom strip.
  const int32_t x = width - Strip + 1;
  SetFrame(ScrollHome_TreeDialog, x, band, ScrollSize, ScrollSize);
  SetFrame(ScrollPageUp_TreeDialog, x, band + ScrollSize, ScrollSize, ScrollSize);
  SetFrame(ScrollUp_TreeDialog, x, band + 2 * ScrollSize, ScrollSize, ScrollSize);
  SetFrame(ScrollEnd_TreeDialog, x, height - Strip - ScrollSize, ScrollSize, ScrollSize);
  SetFrame(ScrollPageDown_TreeDialog, x, height - Strip - 2 * ScrollSize, ScrollSize, ScrollSize);
  SetFrame(ScrollDown_TreeDialog, x, height - Strip - 3 * ScrollSize, ScrollSize, ScrollSize);
  const int32_t y = height - Strip + 1;
  // Right and Left sit in the bottom strip, to the left of the resize box in the corner.
  SetFrame(ScrollRight_TreeDialog, width - Strip - ScrollSize, y, ScrollSize, ScrollSize);
  SetFrame(ScrollLeft_TreeDialog, width - Strip - 2 * ScrollSize, y, ScrollSize, ScrollSize);
  SetFrame(ResizeRectDown_TreeDialog, width - Strip, height - Strip, Strip, Strip);
}

// The two arrow buttons take the configured button colour; this runs on build and again on
// broadcast 2.
void CustomColors() {
  for (int32_t item : {ShowChildren_TreeDialog, HideChildren_TreeDialog})
    if (DialogItem* it = Item(item)) it->backColor = C().ButtonRGB;
}

void FillDialog() {
  for (const Layout& l : TopBand) Fill(l.item, l.kind, l.name, l.text, l.left, l.top, l.width, l.height);
  // "show" and "repeat rate" fill their labels to the last pixel, against
  // the frame of the field they name; condensed they end clear of it.
  for (int32_t item : {LowShowH_TreeDialog, RateH_TreeDialog})
    if (DialogItem* it = Item(item)) it->textStyle |= Condense_TextStyle;
  // A placeholder frame; PlaceItems replaces it before the item window is created.
  Fill(TreeSelect_TreeDialog, GWindow_ItemKind, "TreeSelect", "", 0, 36, 100, 100);
  // Placed at 0,0 here; PlaceItems gives the real positions.
  for (const Scroll& s : Scrolls) Fill(s.item, User_ItemKind, s.name, "", 0, 0, ScrollSize, ScrollSize);
  Fill(ResizeRectDown_TreeDialog, User_ItemKind, "ResizeRectDown", "", 0, 0, Strip, Strip);
  // Out of view until the item configuration or macro recording wants it.
  Fill(WindowSwitch_TreeDialog, List_ItemKind, "WindowSwitch", "", -2 - SwitchListWidth_DialogUt, 20,
       SwitchListWidth_DialogUt, 12);
  SetColors_DialogUt(D(), CustomColors);
}

void CreateMenuLists() {
  // Each item numbered from LowShow to Visible gets the same five level entries, Root through
  // Trace, which is why the levels are clamped to 4 elsewhere.
  for (int32_t item = LowShow_TreeDialog; item <= Visible_TreeDialog; ++item) {
    CreateMenuList_ModDialogUt(D(), item, "");
    for (const char* level : {"Root", "Group", "Series", "Sweep", "Trace"}) AddListItem_ModDialogUt(D(), item, Ref(level));
  }
  EnableItemInList_ModDialogUt(D(), Visible_TreeDialog, 1, false);
  // Hidden until ShowScrollItems finds a data file open.
  for (int32_t item = ScrollLeft_TreeDialog; item <= ResizeRectDown_TreeDialog; ++item)
    if (DialogItem* it = Item(item)) it->isVisibleItem = false;
  CreateMenuList_WindowSwitch(D(), WindowSwitch_TreeDialog);
}

void SetTreeFont() {
  if (GraphicsWindow* w = TreeWindow()) SetFont_ModDialogUt(w, C().TreeFont, C().TreeFontSize, 0);
  // The boxes are measured in the tree's font.
  H().TreeViewReset = 1;
  UpdateTreeWindow_TreeProcs();
}

void ResizeProc(int32_t item) {
  // A packed window has no layout to redo.
  if (D()->isPacked) return;
  // Item 0 means the window itself was resized. The tree's item window is recreated so that it
  // matches the new frame.
  if (item == 0) {
    PlaceItems();
    CreateItemWindow_ModDialogUt(D(), TreeSelect_TreeDialog);
  }
  if ((item == 0 || item == TreeSelect_TreeDialog) && View() != nullptr) {
    H().TreeViewReset = 1;
    Update_ModDialog(D());
  }
}

// The reset with the selection taken again, before the items are drawn.
void PrepareUpdateProc() {
  H().AnchorReset = 1;
  DoResetTreeWindow(false);
}

// Only the switch from inactive to active registers the tree's copy handler and refreshes the
// scroll items; a window that is already active does nothing.
void ConditionalActivate() {
  if (D()->isActive) return;
  Hook_SetCopyPasteProcs_CopyToClipboard(true, ToClipboard_TreeProcs, false, NoProc_ModDialogUt);
  ShowScrollItems();
}

bool HideDialog(int32_t) {
  Hide_ModDialog(D());
  return true;
}

// 1 redraws, 2 re-applies colours, 3 re-applies the tree font, and 5 and 6 show or hide the switch
// list; any other message is ignored. The result is always true.
bool BroadcastCall(int32_t message) {
  DialogItem* switchItem = Item(WindowSwitch_TreeDialog);
  switch (message) {
    case 1:
      Update_ModDialog(D());
      break;
    case 2:
      SetColors_DialogUt(D(), CustomColors);
      Update_ModDialog(D());
      break;
    case 3:
      SetFont_DialogUt(D(), SetTreeFont);
      Update_ModDialog(D());
      break;
    case 5:
    case 6:
      // The list in view takes its place in the band, which may need a row
      // more: the tree follows.
      if (switchItem != nullptr) MoveHideIcon_DialogUt(*switchItem, message == 5);
      // Re-placing all items lets the band gain or lose a row; the tree's item window is recreated
      // to follow.
      ResizeProc(0);
      Update_ModDialog(D());
      break;
    default:
      break;
  }
  return true;
}

void SwitchToWindow() { ListSwitch_WindowSwitch(C().WindowSwitch[WindowSwitchEntry_TreeDialog]); }

void MarkByName() { MarkByName_TreeProcs(); }
void TreeText() { TreeText_TreeProcs(); }
void TreeLabel() { TreeLabel_TreeProcs(); }

// The address is the configuration field the item edits, or null for pure actions; the second
// procedure is always the empty one.
void Bind(int32_t item, void* address, NoProc_Type action) {
  FillProcField_ModDialogUt(D(), item, address, action, NoProc_ModDialogUt);
}

// Items are dereferenced unchecked here, so this must run after Initialize_ModDialog has filled
// them.
void FillProcs() {
  Bind(TreeSelect_TreeDialog, nullptr, HandleTreeSelection);
  Bind(ShowIt_TreeDialog, nullptr, ShowIt);
  Bind(MarkIt_TreeDialog, nullptr, MarkIt);
  Bind(UnmarkIt_TreeDialog, nullptr, UnmarkIt);
  Bind(ShowChildren_TreeDialog, nullptr, ShowChildren);
  Bind(HideChildren_TreeDialog, nullptr, HideChildren);
  // The name to mark is held in LabelToMark_TreeProcs, up to 31 characters.
  FillEdittextField_ModDialogUt(D(), NameString_TreeDialog, LabelToMark_TreeProcs, 31);
  Bind(MarkByName_TreeDialog, nullptr, MarkByName);
  Bind(Text_TreeDialog, nullptr, TreeText);
  Bind(Label_TreeDialog, nullptr, TreeLabel);
  Bind(LowShow_TreeDialog, &C().LowShow, SetLowShow);
  Bind(HighShow_TreeDialog, &C().HighShow, SetHighShow);
  Bind(Tracing_TreeDialog, &C().Tracing, SetTracing);
  Bind(Visible_TreeDialog, &C().ShowLevel, NoProc_ModDialogUt);
  Bind(ApplyVisible_TreeDialog, nullptr, ApplyVisible);
  Bind(Rate_TreeDialog, &C().ScrollRate, NoProc_ModDialogUt);
  FillDragField_ModDialogUt(D(), Rate_TreeDialog, " s", 1, LongRealValue, 8, 3, 0.001, 0.01, 1.0, 1.0, false, 0);
  for (const Scroll& s : Scrolls) {
    Bind(s.item, nullptr, DoScroll);
    DialogItem* it = Item(s.item);
    it->drawItemProc = s.draw;
    // Acting on the mouse-down: holding the button repeats the step.
    it->noTracking = true;
  }
  // The resize box only draws a frame and runs no action.
  Item(ResizeRectDown_TreeDialog)->drawItemProc = SimpleFrame_ModDialogIcons;
  Item(ResizeRectDown_TreeDialog)->isExecutable = false;
  Item(ShowChildren_TreeDialog)->drawItemProc = DownArrow_DialogUt;
  Item(HideChildren_TreeDialog)->drawItemProc = RightArrow_DialogUt;
  Item(TreeSelect_TreeDialog)->isExecutable = true;
  // The list edits this window's own WindowSwitch entry, and a click runs the switch at once.
  Bind(WindowSwitch_TreeDialog, &C().WindowSwitch[WindowSwitchEntry_TreeDialog], SwitchToWindow);
  Item(WindowSwitch_TreeDialog)->clickExecutes = true;
  // Keeps the record's existing deactivate, filter and guard procedures and replaces only the
  // rest.
  SetProcs_ModDialog(D(), HelpProc, ResizeProc, ConditionalActivate, D()->deactivateProc, ScrollNextEvent,
                     D()->refusedFilter, D()->afterFilter, PrepareUpdateProc, HideDialog, BroadcastCall,
                     D()->executeGuard);
}

// userData is the TreeHandle that InitTreeHandle passes as &H().
void IconPulse(void* entry, int32_t level, void* userData, StringRef name, StringRef number, bool& highlight) {
  IconPulse_TreeTools(entry, level, static_cast<const TreeHandle*>(userData), name, number, highlight);
}

}  // namespace

TreeHandle& H() { return State_StimBase.Trees; }

// A reference is returned so that Initialize_TreeUtil and Close_TreeUtil can replace or clear the
// handle's pointer directly.
TreeViewDescriptor*& View() {
  TreeHandle& h = H();
  if (h.TreeDisplay == nullptr && OwnView != nullptr) h.TreeDisplay = OwnView;
  return reinterpret_cast<TreeViewDescriptor*&>(h.TreeDisplay);
}

bool FileOpen() { return H().DataFile.open; }

// Null while the window is not open, so every view operation that needs it fails before the window
// has been shown.
GraphicsWindow* TreeWindow() {
  DialogItem* it = Item(TreeSelect_TreeDialog);
  return D()->isOpen && it != nullptr ? it->specific.framed.itemWindow : nullptr;
}

// Only sets flags; the drawing happens on the next update.
void MarkForRedraw() {
  if (!D()->isOpen) return;
  D()->needsUpdate = true;
  if (DialogItem* it = Item(TreeSelect_TreeDialog)) it->needsRedraw = true;
}

void RedrawItem(int32_t item) {
  if (D()->isOpen) UpdateItem_ModDialog(D(), item);
}

bool InitTreeHandle() {
  ConfigurationRecord& c = C();
  // An inverted or out-of-range span is reset to the full range. For example, LowShow 3 with
  // HighShow 2 becomes 0..4.
  if (c.HighShow < c.LowShow || c.HighShow > 4) {
    c.LowShow = 0;
    c.HighShow = 4;
  }
  GraphicsWindow* window = TreeWindow();
  if (window == nullptr) return false;
  // The font is set first because the view measures its boxes in it.
  SetFont_ModDialogUt(window, c.TreeFont, c.TreeFontSize, 0);
  TreeViewDescriptor*& view = View();
  const bool fitted = Initialize_TreeUtil(view, c.LowShow, c.HighShow, window, IconPulse, &H(), c.TreeIconRGB,
                                          c.TreeSelectRGB, c.TreeLineRGB, Item(TreeSelect_TreeDialog)->backColor);
  // Stored even when fitting fails, so CloseOwnView can still find the view.
  OwnView = view;
  if (!fitted) return false;
  // The view may narrow the requested levels; the configuration and the level lists are brought
  // into line with what it shows.
  if (GetLeftLevel_TreeUtil(view) != c.LowShow) {
    c.LowShow = uint8_t(GetLeftLevel_TreeUtil(view));
    RedrawItem(LowShow_TreeDialog);
  }
  if (GetRightLevel_TreeUtil(view) != c.HighShow) {
    c.HighShow = uint8_t(GetRightLevel_TreeUtil(view));
    RedrawItem(HighShow_TreeDialog);
  }
  return true;
}

// The scroll buttons and the resize box are shown only while a data file is open.
void ShowScrollItems() {
  if (!D()->isOpen) return;
  const bool open = FileOpen();
  for (int32_t item = ScrollLeft_TreeDialog; item <= ResizeRectDown_TreeDialog; ++item)
    if (DialogItem* it = Item(item)) it->isVisibleItem = open;
  Update_ModDialog(D());
}

void CheckTracing(bool redraw) {
  ConfigurationRecord& c = C();
  const uint8_t before = c.Tracing;
  // Clamps Tracing into LowShow..HighShow. With 1..3, a Tracing of 4 becomes 3 and a Tracing of 0
  // becomes 1.
  if (c.Tracing < c.LowShow) c.Tracing = c.LowShow;
  if (c.Tracing > c.HighShow) c.Tracing = c.HighShow;
  if (redraw && c.Tracing != before) RedrawItem(Tracing_TreeDialog);
}

void CloseOwnView() {
  TreeViewDescriptor*& view = View();
  Close_TreeUtil(view);
  OwnView = nullptr;
}

}  // namespace treedialog

using namespace treedialog;

void InitModule_TreeDialog() {
  InitModule_TreeUtil();
  ClearRecord_ModDialogUt(&Dialog_TreeDialog);
  EventStackIndex_TreeDialog = 0;
  OwnView = nullptr;
  // The hooks are installed here, while the window is built only later by Initialize_TreeDialog.
  Hook_Initialize_TreeDialog = Initialize_TreeDialog;
  Hook_BringToFront_TreeDialog = BringToFront_TreeDialog;
  Hook_ShowWindow_TreeDialog = ShowWindow_TreeDialog;
  Hook_FileOpenedOrMerged_TreeDialog = FileOpenedOrMerged_TreeDialog;
  Hook_FileClosed_TreeDialog = FileClosed_TreeDialog;
  Hook_ScaleDialogPos_TreeDialog = ScaleDialogPos_TreeDialog;
  Hook_NewSelection_TreeDialog = NewSelection_TreeDialog;
  Hook_MoveRight_TreeDialog = MoveRight_TreeDialog;
  Hook_MoveLeft_TreeDialog = MoveLeft_TreeDialog;
  Hook_MoveSelection_TreeDialog = MoveSelection_TreeDialog;
  Hook_ResetSelection_TreeDialog = ResetSelection_TreeDialog;
  Hook_ResetTreeWindow_TreeDialog = ResetTreeWindow_TreeDialog;
  Hook_Shutdown_TreeDialog = Shutdown_TreeDialog;
  // The configuration's storing asks the window for its place.
  Hook_ScaleDialogPos_TreeProcs = ScaleDialogPos_TreeProcs;
}

bool Initialize_TreeDialog() {
  TreeHandle& h = H();
  // The trees are made only once; failing to make them stops the build before any dialog record is
  // touched.
  if (h.DataTree == nullptr && !CreateTrees_TreeTools(h)) return false;
  ConfigurationRecord& c = C();
  // A size at or below the minimum is raised to it.
  if (c.TreeWidth <= MinimumWidth) c.TreeWidth = MinimumWidth;
  if (c.TreeHeight <= MinimumHeight) c.TreeHeight = MinimumHeight;
  if (c.ShowLevel > 4) c.ShowLevel = 4;
  h.TreeViewReset = 1;
  DialogRecord* d = D();
  // Like Fill, the record takes the bottom edge, here TreeTop + TreeHeight.
  if (!InitializeRecord_ModDialogUt(d, ItemVector_TreeDialog, true, true, "Replay", "Replay", c.DialogFont,
                                    c.DialogFontSize, LastItem_TreeDialog, c.TreeLeft, c.TreeTop + c.TreeHeight,
                                    c.TreeWidth, c.TreeHeight, 900))
    return false;
  if (!Initialize_ModDialog(d, 0, FillDialog, CreateMenuLists, true, true, false, c.TreeShow, false, "R"))
    return false;
  // From here the order matters: items are placed, then the tree's item window is created in its
  // frame, then handlers are bound, and last comes the view, which needs that window.
  PlaceItems();
  CreateItemWindow_ModDialogUt(d, TreeSelect_TreeDialog);
  SetMaxZoom_ModDialogUt(d, 0, 0, ZoomWidth, 0, true, false);
  FillProcs();
  // No redraw here, because Update_ModDialog follows.
  CheckTracing(false);
  CheckAllValues_ModDialogUt(d);
  Update_ModDialog(d);
  StoreAndAlert_ModDialog(d, "Replay");
  // Fails when the window is not open or the view could not be fitted; the dialog itself stays
  // built.
  return InitTreeHandle();
}

// The dialog goes first, then OwnView is forgotten, then the tree utilities are shut down.
void Shutdown_TreeDialog() {
  Shutdown_ModDialog(&Dialog_TreeDialog);
  OwnView = nullptr;
  Shutdown_TreeUtil();
}

void ScaleDialogPos_TreeDialog(bool fromDialogs) {
  ConfigurationRecord& c = C();
  ScaleDialogPos_SetupProcs(&Dialog_TreeDialog, fromDialogs, c.TreeLeft, c.TreeTop, c.TreeWidth, c.TreeHeight,
                            c.TreeShow);
}

void ShowWindow_TreeDialog() {
  // Shows the window only when it has been built and a data file is open.
  if (FileOpen() && Dialog_TreeDialog.isOpen) Show_ModDialog(&Dialog_TreeDialog);
}

void BringToFront_TreeDialog() { BringToFront_ModDialog(&Dialog_TreeDialog); }

void FileOpenedOrMerged_TreeDialog() { ShowScrollItems(); }

void FileClosed_TreeDialog() {
  ShowScrollItems();
  // The scroll items are hidden first, then the view is closed and OwnView is cleared.
  CloseOwnView();
}

void ResetTreeWindow_TreeDialog() {
  // Sets the anchor reset and, unlike the update-time reset, passes true to DoResetTreeWindow.
  H().AnchorReset = 1;
  DoResetTreeWindow(true);
}

void ResetSelection_TreeDialog() {
  TreeHandle& h = H();
  void* top = h.LastStart;
  void* selected = h.LastSelection;
  // InitSelect_TreeUtil may adjust the remembered top and selection in place; they are written
  // back only on success, and the redraw is marked in either case.
  if (InitSelect_TreeUtil(View(), top, selected)) {
    h.LastStart = static_cast<TreeNodeHeader*>(top);
    h.LastSelection = static_cast<TreeNodeHeader*>(selected);
  }
  MarkForRedraw();
}
