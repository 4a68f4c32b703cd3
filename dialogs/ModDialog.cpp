/*
 * Opens, shows, hides, packs, moves and closes dialog windows, and keeps every open dialog in a
 * doubly linked list headed by RootDialog_ModDialogTools, newest first. DialogPtr_ModDialog is the
 * current dialog shared with the lower layers, which reach back into this code only through the
 * hooks that InstallHooks sets, so InitModule_ModDialog must run before any dialog is opened.
 * Initialize_ModDialog checks the names, runs the fill procedure and may load a stored layout,
 * then creates the window and its terminal, scales and prepares the items and links the dialog
 * last. A failed step undoes all the earlier ones, and Shutdown_ModDialog takes the same things
 * apart in reverse.
 */
#include "dialogs/ModDialog.h"

#include <cmath>
#include <cstring>
#include <memory>

#include "appenv/Alert.h"
#include "appenv/Graphics.h"
#include "appenv/HelpDialog.h"
#include "appenv/MacEnv.h"
#include "appenv/ModMenus.h"
#include "appenv/ModWindow.h"
#include "appenv/Mouse.h"
#include "dialogs/IODialog.h"
#include "dialogs/ModDialogPopup.h"
#include "dialogs/ModDialogTools.h"
#include "platform/ui/UiMenus.h"
#include "platform/ui/UiWindows.h"
#include "runtime/Buffer.h"
#include "runtime/Decode.h"
#include "runtime/TermIO.h"
#include "storage/SetupProcs.h"
#include "storage/TellTaleFile.h"
#include "terminal/ANSITerm.h"
#include "terminal/TermWindow.h"

// The current dialog, or the root anchor when none is open: set by a successful opening, restored
// by a failed one, and after a shutdown set to the first linked dialog.
DialogRecord* DialogPtr_ModDialog = &RootDialog_ModDialogTools;
// Reset to 0 when a dialog opens and when one is brought to front.
int32_t LastSelectedItem_ModDialog = 0;
uint8_t LastSelectionMode_ModDialog = 0;
// Turned on only by the tell-tale file at module start; while FALSE, StoreAndAlert_ModDialog
// writes nothing.
bool WriteAllDialogs_ModDialog = false;
bool AbortAction_ModDialog = false;
bool RecordingActive_ModDialog = false;
uint32_t MouseDoubleTime = 0;

namespace {

// Copied into a dialog's tag only once its opening has fully succeeded.
constexpr char DialogTag[8] = {'D', 'I', 'A', 'L', 0, 0, 0, 0};
// The width of a packed window before the screen factor.
constexpr double PackedWidth = 136.0;

// Null-safe: a null dialog counts as closed.
bool IsOpen(const DialogRecord* dialog) { return dialog != nullptr && dialog->isOpen; }

// No bounds check; callers test the range first. Item 0 is the window itself: its frame, its text
// as title and its back colour.
DialogItem& Item(DialogRecord* dialog, int32_t item) { return *dialog->items[item]; }

// Excludes item 0, the window, unlike the hooks below which accept it.
bool ValidItem(const DialogRecord* dialog, int32_t item) {
  return IsOpen(dialog) && item >= 1 && item <= dialog->lastItem;
}

// Rounds half away from zero, then narrows to 16 bits: 2.5 gives 3, -2.5 gives -3.
int16_t Round16(double value) { return int16_t(std::lround(value)); }

WindowParameters ToParameters(const DialogFrame_ModDialogUt& frame) {
  return WindowParameters{frame.top, frame.left, frame.bottom, frame.right, frame.font, frame.fontSize};
}

// The platform's window definition of a window style.
int16_t WindowDefinition(uint8_t windowStyle) {
  if (windowStyle == 1 || windowStyle == 2) return NoGrowDocProc_UiWindows;
  if (windowStyle == 3) return DBoxProc_UiWindows;
  return ZoomDocProc_UiWindows;
}

// The characters a built name drops: blank, colon, semicolon and underscore.
bool NameChar(char c) { return c != ' ' && c != ':' && c != ';' && c != '_'; }

bool SameColor(const RGBColor& a, const RGBColor& b) {
  return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

// The name by which dialogs are told apart: the compacted name with combined
// names, else the ID-name.
ConstStringRef Identity(const DialogRecord* dialog) {
  return CombinedNames_MacEnv ? ConstStringRef(dialog->name) : ConstStringRef(dialog->idName);
}

ConstStringRef Text(const char* text) { return ConstStringRef(text, int32_t(std::strlen(text))); }

// One line per linked dialog, as "ID-name -> name" when names are not combined and an ID-name
// exists, else just the name.
void WriteDialogList() {
  for (DialogRecord* d = RootDialog_ModDialogTools.next; d != nullptr; d = d->next) {
    WriteString_TermIO("   ");
    if (!CombinedNames_MacEnv && d->idName[0] != '\0') {
      WriteString_TermIO(d->idName);
      WriteString_TermIO(" -> ");
    }
    WriteString_TermIO(d->name);
    WriteLn_TermIO();
  }
}

// Reports only the first menu whose non-empty name matches the candidate; it changes nothing.
void CheckMenuNames(ConstStringRef candidate) {
  for (int16_t menu = 1; menu <= MaxMenus_ModMenus; ++menu) {
    char menuName[NameLength_ModMenus];
    GetMenuName_ModMenus(menu, menuName);
    if (menuName[0] == '\0' || !EqualCap_Strings(candidate, menuName)) continue;
    char number[12] = "";
    Integer_Decode(menu, number, 0);
    WriteString_TermIO(candidate);
    WriteString_TermIO(" is already used as menu[");
    WriteString_TermIO(number);
    WriteString_TermIO("].");
    WriteLn_TermIO();
    return;
  }
}

// Scales the items' geometry to a screen factor that is not 1.
void ScaleItems(DialogRecord* dialog, double factor) {
  for (int32_t i = 0; i <= dialog->lastItem; ++i) {
    DialogItem& item = Item(dialog, i);
    ScaleRect_ModDialogTools(item.frame, factor);
    item.lineSpacing = int16_t(DefaultLineSpacing_ModDialogUt(item.fontSize));
    item.textV = Round16(item.textV * factor);
    item.textH = Round16(item.textH * factor);
    if (item.kind == CheckBox_ItemKind || item.kind == MultiCheck_ItemKind) {
      ScaleRect_ModDialogTools(item.specific.check.box, factor);
      item.specific.check.step = int16_t(std::trunc(item.specific.check.step * factor));
      item.specific.check.textOffset = Round16(item.specific.check.textOffset * factor);
    } else if (item.kind == Pane_ItemKind && item.specific.pane.area.top != item.specific.pane.area.bottom) {
      ScaleRect_ModDialogTools(item.specific.pane.area, factor);
    }
  }
}

// The items' drawing procedures, fonts and item windows, from the last item
// down to 1, with the dialog current.
void PrepareItems(DialogRecord* dialog) {
  for (int32_t i = dialog->lastItem; i >= 1; --i) {
    InitializeItemProcs_ModDialogTools(i);
    UpdateItemFont_ModDialogTools(i);
    DialogItem& item = Item(dialog, i);
    // Menu handles need no locking here: our menus never move.
    if (item.kind == Offscreen_ItemKind || item.kind == GWindow_ItemKind) CreateItemWindow_ModDialogUt(dialog, i);
    if (item.keyCode != 0 && i > dialog->lastKeyItem) dialog->lastKeyItem = int16_t(i);
  }
}

// The list menus and item windows the items hold.
void ReleaseItems(DialogRecord* dialog) {
  for (int32_t i = dialog->lastItem; i >= 1; --i) {
    DialogItem& item = Item(dialog, i);
    if ((item.kind == List_ItemKind || item.kind == FramedList_ItemKind) && item.specific.list.menu != 0) {
      DisposeMenu_UiMenus(item.specific.list.menu);
      item.specific.list.menu = 0;
      item.specific.list.count = 0;
    } else if ((item.kind == Offscreen_ItemKind || item.kind == GWindow_ItemKind) &&
               item.specific.framed.itemWindow != nullptr) {
      // Removing the item's window also frees its offscreen world.
      RemoveWindow_Graphics(item.specific.framed.itemWindow);
      item.specific.framed.itemWindow = nullptr;
    }
  }
}

// Does nothing without a heap; otherwise clears each item pointer from 0 to lastItem before
// deleting the heap, so no pointer into the freed heap remains.
void ReleaseHeap(DialogRecord* dialog) {
  if (dialog->heap == nullptr) return;
  if (dialog->items != nullptr)
    for (int32_t i = 0; i <= dialog->lastItem; ++i) dialog->items[i] = nullptr;
  Delete_Buffer(dialog->heap);
  dialog->heap = nullptr;
  dialog->items = nullptr;
}

// A failed opening leaves nothing behind, as a shutdown does: no window, no list
// menus and no heap, so that the module can prepare and open its dialog again.
void UndoOpening(DialogRecord* dialog, DialogRecord* previousCurrent) {
  // The terminal is closed before the window it draws in is removed.
  if (dialog->terminal != nullptr) Close_ANSITerm(dialog->terminal);
  if (dialog->window != nullptr) Remove_ModWindow(dialog->window);
  ReleaseItems(dialog);
  ReleaseHeap(dialog);
  ClearRecord_ModDialogUt(dialog);
  // The current dialog goes back to the one current before this opening began.
  DialogPtr_ModDialog = previousCurrent;
}

// Inserts at the head, right after the root, so the newest dialog comes first in the list, in
// broadcasts and as the current dialog after a shutdown.
void LinkAfterAnchor(DialogRecord* dialog) {
  DialogRecord& anchor = RootDialog_ModDialogTools;
  dialog->next = anchor.next;
  if (anchor.next != nullptr) anchor.next->previous = dialog;
  dialog->previous = &anchor;
  anchor.next = dialog;
}

// Either neighbour may be null; the dialog's own links are cleared, so unlinking twice does
// nothing.
void Unlink(DialogRecord* dialog) {
  if (dialog->previous != nullptr) dialog->previous->next = dialog->next;
  if (dialog->next != nullptr) dialog->next->previous = dialog->previous;
  dialog->previous = nullptr;
  dialog->next = nullptr;
}

// TRUE only when the dialog is open and its state could be taken into context; each caller then
// owes a ResetState_ModDialogTools with the same context.
bool InContext(DialogRecord* dialog, DialogContext& context) {
  return IsOpen(dialog) && GetState_ModDialogTools(context, dialog);
}

// ---- The framework as the lower layers see it ----

void SetHelpIndexHook(DialogRecord* dialog, int32_t item, int32_t index) {
  // Accepts item 0, the window; indices outside 0..lastItem and closed dialogs are ignored.
  if (IsOpen(dialog) && item >= 0 && item <= dialog->lastItem) Item(dialog, item).toolTipNumber = index;
}

// 0 for a closed dialog or an index out of range.
int32_t GetHelpIndexHook(DialogRecord* dialog, int32_t item) {
  return IsOpen(dialog) && item >= 0 && item <= dialog->lastItem ? Item(dialog, item).toolTipNumber : 0;
}

// The right edge of the window item's frame, 0 when closed.
int32_t WindowRightHook(DialogRecord* dialog) { return IsOpen(dialog) ? Item(dialog, 0).frame.right : 0; }

int32_t LastItemHook(DialogRecord* dialog) { return IsOpen(dialog) ? dialog->lastItem : 0; }

void GetItemRectHook(DialogRecord* dialog, int32_t item, GfxRect& rect) {
  // Cleared first, so a closed dialog or a bad index yields an empty rectangle.
  rect = GfxRect{0, 0, 0, 0};
  if (IsOpen(dialog) && item >= 0 && item <= dialog->lastItem) rect = Item(dialog, item).frame;
}

void GetItemNamesHook(DialogRecord* dialog, int32_t item, StringRef dialogName, StringRef itemName) {
  // Both names are cleared first, so a failed lookup hands back empty names.
  Clear_Strings(dialogName);
  Clear_Strings(itemName);
  if (!IsOpen(dialog) || item < 0 || item > dialog->lastItem) return;
  Assign_Strings(dialogName, Identity(dialog));
  Assign_Strings(itemName, Item(dialog, item).name);
}

uint32_t KeyDownHook() { return KeyDown_ANSITerm(); }

// The open dialog whose window shows its content at a point of the screen,
// and the point in the dialog's coordinates, where its items' frames are.
DialogRecord* DialogAtHook(GfxPoint global, GfxPoint& local) {
  UiWindowRef window = 0;
  // Nothing is found unless the point lies in a window's content and that window maps to an open
  // dialog; local is left untouched then.
  if (FindWindow_UiWindows(global, window) != InContent_UiWindows || window == 0) return nullptr;
  DialogRecord* dialog = MacWindowToDialogPtr_ModDialogTools(window);
  if (!IsOpen(dialog)) return nullptr;
  local = global;
  GlobalToLocal_UiWindows(dialog->macWindow, local);
  return dialog;
}

void SetWindowParametersHook(DialogRecord* dialog, const WindowParameters& params) {
  if (!IsOpen(dialog)) return;
  WindowParameters p = params;
  // The window is moved first, then the dialog's stored position is brought up to date from it.
  SetWindowParameters_ModWindow(dialog->window, p);
  UpdateWindowPosition_ModDialogUt(dialog);
}

void BringToFrontHook(DialogRecord* dialog) { BringToFront_ModDialog(dialog); }
void ShutdownHook(DialogRecord*& dialog) { Shutdown_ModDialog(dialog); }

bool DoBroadcastHook(int32_t code) { return DoBroadcast_ModDialog(uint32_t(code)); }

// What the configuration keeps of a window. One hidden with all the others
// (the control window's Hide All) counts as shown: it comes back with them,
// and so at the next start after a quit while they were hidden.
void GetDialogFlagsHook(DialogRecord* dialog, bool& open, bool& shown) {
  open = IsOpen(dialog);
  shown = open && (dialog->isShown || dialog->hiddenByHideAll);
}

// The tooltip window, made by the help tips when first needed.
DialogRecord TipDialog;
DialogItemPtr TipItems[4];
TipWindowSetup TipSetup;

// The title in bold above the text. The text item reaches far below the
// window, which is sized to the tip: its first line stands at its top, as the
// title's line does in its item, not in the middle of the item.
void FillTipDialog() {
  FillTextField_ModDialogUt(&TipDialog, 1, Text_ItemKind, "Title", false, "", 0, 14, 400, 14);
  FillTextField_ModDialogUt(&TipDialog, 2, Text_ItemKind, "Text", false, "", 0, 14 + 387, 400, 387);
  if (TipItems[1] != nullptr) TipItems[1]->textStyle = Bold_TextStyle;
  if (TipItems[2] != nullptr) {
    TipItems[2]->textH = 3;
    // The text's first baseline is two pixels above the default line spacing, e.g. 10 for a
    // spacing of 12.
    TipItems[2]->textV = int16_t(DefaultLineSpacing_ModDialogUt(TipSetup.params.size) - 2);
  }
}

// Once open, both show the help tips' own buffers.
void BindTipDialog() {
  FillEdittextField_ModDialogUt(&TipDialog, 1, TipSetup.titleBuffer, TipSetup.titleHigh);
  FillEdittextField_ModDialogUt(&TipDialog, 2, TipSetup.textBuffer, TipSetup.textHigh);
}

bool InitializeTipHook(const TipWindowSetup& setup, DialogRecord*& dialog) {
  // Cleared first, so every failure hands back null.
  dialog = nullptr;
  TipSetup = setup;
  const WindowParameters& p = setup.params;
  // An open tip window is only refreshed; a failed opening left no heap behind.
  if (TipDialog.heap == nullptr &&
      !InitializeRecord_ModDialogUt(&TipDialog, TipItems, false, false, Text(setup.title), Text(setup.name),
                                    p.font, p.size, setup.lastItem, p.left, p.bottom, p.right - p.left,
                                    p.bottom - p.top, 0))
    return false;
  // Style 3 is the dialog-box window, not resizable; no layout is loaded and the window is neither
  // in front nor visible. On an already open record this only refills the items and returns TRUE.
  if (!Initialize_ModDialog(&TipDialog, 3, FillTipDialog, NoProc_ModDialogUt, false, false, false, false, false,
                            Text(setup.name)))
    return false;
  BindTipDialog();
  dialog = &TipDialog;
  return true;
}

// While the notebook asks for a line the program keeps working: every event
// read meanwhile goes through the global filter, in the current dialog.
void NotebookFilterHook(TerminalRecord* terminal, uint8_t& code, char& character, uint8_t& modifiers) {
  GlobalEventFilter_ModDialog(terminal, DialogPtr_ModDialog, code, character, modifiers, true);
}

// Called by InitModule_ModDialog; the framework's own hooks are set before those of the utility
// and tools layers.
void InstallHooks() {
  Hook_GlobalEventFilter_ModDialog = NotebookFilterHook;
  Hook_SetHelpIndex_ModDialog = SetHelpIndexHook;
  Hook_GetHelpIndex_ModDialog = GetHelpIndexHook;
  Hook_WindowRight_ModDialog = WindowRightHook;
  Hook_LastItem_ModDialog = LastItemHook;
  Hook_IsVisible_ModDialog = IsVisible_ModDialog;
  Hook_GetItemRect_ModDialog = GetItemRectHook;
  Hook_GetItemNames_ModDialog = GetItemNamesHook;
  Hook_KeyDown_ModDialog = KeyDownHook;
  Hook_DialogAt_ModDialogTools = DialogAtHook;
  Hook_Initialize_ModDialog = InitializeTipHook;
  Hook_SetWindowParameters_ModDialog = SetWindowParametersHook;
  Hook_BringToFront_ModDialog = BringToFrontHook;
  Hook_Update_ModDialog = Update_ModDialog;
  Hook_Hide_ModDialog = Hide_ModDialog;
  Hook_Shutdown_ModDialog = ShutdownHook;
  Hook_DoBroadcast_ModDialog = DoBroadcastHook;
  Hook_GetDialogFlags_ModDialog = GetDialogFlagsHook;
  InstallHooks_ModDialogUt();
  InstallHooks_ModDialogTools();
}

}  // namespace

// ---------------------------------------------------------------------------
// Module start.

void InitModule_ModDialog() {
  WriteAllDialogs_ModDialog = false;
  AbortAction_ModDialog = false;
  RecordingActive_ModDialog = false;
  DialogPtr_ModDialog = &RootDialog_ModDialogTools;
  MouseDoubleTime = 0;
  MenuHookItem_ModDialogTools = 0;
  ActiveItem_ModDialogTools = 0;
  ActiveKey_ModDialogTools = 0;
  ActiveModifiers_ModDialogTools = 0;
  LastSelectedItem_ModDialog = 0;
  ActiveSelectionMode_ModDialogTools = 0;
  LastSelectionMode_ModDialog = 0;
  Clear_Strings(InputString_ModDialogTools);
  Clear_Strings(DiaFilesPath_IODialog);
  ConversionOK_ModDialogTools = true;
  ConfigMode_ModDialogTools = 2;
  RelativeChange_ModDialogTools = false;
  WasRelativeChange_ModDialogTools = false;
  UserEventFilter_ModDialogTools = NoFilterProc_ModDialogUt;
  RecordProc_ModDialogTools = NoRecordProc_ModDialogUt;
  AuditBeforeProc_ModDialogTools = NoAuditBefore_ModDialogUt;
  AuditAfterProc_ModDialogTools = NoAuditAfter_ModDialogUt;
  DefaultLoopProc_ModDialogTools = NoItem_ModDialogUt;
  MinAccessLevel_ModDialogTools = 0;
  ClearRecord_ModDialogUt(&RootDialog_ModDialogTools);
  InitModule_ModDialogPopup();
  InstallHooks();
  // The tell-tale files can only turn these flags on; a missing file leaves CombinedNames_MacEnv
  // as it was.
  if (Exists_TellTaleFile("CombinedNames.On")) CombinedNames_MacEnv = true;
  if (Exists_TellTaleFile("WriteAllDialogs.On")) WriteAllDialogs_ModDialog = true;
}

// ---------------------------------------------------------------------------
// Names.

bool MakeDialogName_ModDialog(StringRef target, ConstStringRef source, bool build) {
  const int32_t length = Length_Strings(source);
  if (!build) {
    for (int32_t i = 0; i < length; ++i) {
      const char c = source.Chars[i];
      if (c == ' ' || c == '"' || c == '\'') return false;
    }
    return true;
  }
  if (length == 0) return false;
  // Compacting only moves characters forward, so the target may be the
  // source itself.
  int32_t n = 0;
  for (int32_t i = 0; i < length && n < target.High; ++i)
    if (NameChar(source.Chars[i])) target.Chars[n++] = source.Chars[i];
  target.Chars[n] = '\0';
  return true;
}

// Only reports: each other linked dialog with the same identity is checked, the first clash is
// written with the list of dialogs, and nothing is renamed.
void DialogNameIsUnique(DialogRecord* dialog, ConstStringRef candidate) {
  if (Length_Strings(candidate) == 0) return;
  for (DialogRecord* d = RootDialog_ModDialogTools.next; d != nullptr; d = d->next) {
    // A dialog opened again keeps its own name.
    if (d == dialog || !EqualCap_Strings(candidate, Identity(d))) continue;
    if (CombinedNames_MacEnv) {
      WriteString_TermIO(dialog->name);
    } else {
      WriteString_TermIO("ID-name \"");
      WriteString_TermIO(candidate);
      WriteString_TermIO("\" (");
      WriteString_TermIO(dialog->name);
      WriteString_TermIO(")");
    }
    WriteString_TermIO(" is already taken: ");
    WriteLn_TermIO();
    WriteDialogList();
    break;
  }
  // With combined names the menu names are checked even when no dialog clashed.
  if (CombinedNames_MacEnv) CheckMenuNames(candidate);
}

// ---------------------------------------------------------------------------
// Opening and closing.

bool Initialize_ModDialog(DialogRecord* dialog, uint8_t windowStyle, NoProc_Type fillProc, NoProc_Type listsProc,
                          bool loadLayout, bool closeBox, bool inFront, bool visible, bool keepInFront,
                          ConstStringRef idName) {
  // Name problems are only reported; opening goes on with the name as it stands.
  if (dialog == nullptr) return false;
  char id[80];
  Assign_Strings(id, idName);
  if (CombinedNames_MacEnv) {
    if (!MakeDialogName_ModDialog(dialog->name, dialog->name, true)) {
      WriteLine_TermIO("Empty dialog name!");
      OK_Alert("Empty dialog name!");
    }
    DialogNameIsUnique(dialog, dialog->name);
  } else {
    // In check mode the ID-name is not changed, so it is stored exactly as given.
    if (!MakeDialogName_ModDialog(id, id, false)) {
      WriteString_TermIO(dialog->name);
      WriteString_TermIO(" -> ID-name \"");
      WriteString_TermIO(id);
      WriteString_TermIO("\" should not contain quotes or spaces!");
      WriteLn_TermIO();
      OK_Alert("Illegal dialog name!");
    }
    DialogNameIsUnique(dialog, id);
  }
  Assign_Strings(dialog->idName, id);

  const int16_t definition = WindowDefinition(windowStyle);
  const double factor = ScreenFactor_MacEnv;
  // A window opened in front is always visible.
  if (!visible) visible = inFront;

  // The fill procedure sets the defaults; when a layout load fails, it runs again so a partly read
  // file leaves no mixed records. An empty file name selects the default file, and with alert
  // FALSE a missing file changes nothing.
  fillProc();
  if (loadLayout) {
    char fileName[256] = "";
    if (!Load_IODialog(dialog, fileName, false)) fillProc();
  }
  listsProc();
  // An open dialog is only refilled; none of the window steps below run again.
  if (dialog->isOpen) return true;

  const uint8_t savedCursor = GetCursorShape_Mouse();
  dialog->isPacked = false;
  dialog->windowStyle = windowStyle;
  dialog->currentItem = 0;
  dialog->activePane = 0;
  dialog->isFrontOnly = keepInFront;
  dialog->isResizable = definition == ZoomDocProc_UiWindows;
  dialog->lastValue.item = 0;
  SetWaitCursor_Mouse();

  DialogFrame_ModDialogUt& frame = dialog->frame;
  // An inverted frame is first put in order, top above bottom.
  if (frame.top > frame.bottom) std::swap(frame.top, frame.bottom);
  DialogItem& window0 = Item(dialog, 0);
  // Item 0 keeps the unscaled frame; the font size is scaled by the font factor, so 12 at 1.25
  // becomes 15.
  window0.frame = GfxRect{frame.top, frame.left, frame.bottom, frame.right};
  frame.font = window0.font;
  frame.fontSize = Round16(window0.fontSize * FontFactor_MacEnv);
  GfxRect scaled{frame.top, frame.left, frame.bottom, frame.right};
  ScaleCoords_ModDialogTools(scaled, factor);
  frame.top = scaled.top;
  frame.left = scaled.left;
  frame.bottom = scaled.bottom;
  frame.right = scaled.right;
  // The packed frame shares the origin, is 136 * factor wide and one pixel high.
  dialog->packedFrame = frame;
  dialog->packedFrame.right = int16_t(frame.left + Round16(PackedWidth * factor));
  dialog->packedFrame.bottom = int16_t(frame.top + 1);

  // Kept so that a failed opening can restore it.
  DialogRecord* const previousCurrent = DialogPtr_ModDialog;
  WindowParameters params = ToParameters(frame);
  dialog->window = Create_ModWindow(0, params, definition, window0.text, inFront, closeBox, visible);
  dialog->macWindow = GetMacWindow_ModWindow(dialog->window);
  SavedPort saved{};
  // Any of these failing undoes everything and restores the cursor that was shown before the wait
  // cursor.
  if (dialog->window == nullptr || dialog->macWindow == 0 || !SetPort_Graphics(dialog->window, saved)) {
    UndoOpening(dialog, previousCurrent);
    SetCursorShape_Mouse(savedCursor);
    return false;
  }

  GfxPoint topLeft{window0.frame.top, window0.frame.left};
  GfxPoint bottomRight{window0.frame.bottom, window0.frame.right};
  GlobalToLocal_UiWindows(dialog->macWindow, topLeft);
  GlobalToLocal_UiWindows(dialog->macWindow, bottomRight);
  // The window item's frame becomes local to the new window, the coordinates in which the items'
  // frames lie.
  window0.frame = GfxRect{topLeft.v, topLeft.h, bottomRight.v, bottomRight.h};

  dialog->terminal = Create_ANSITerm(true, dialog->window);
  if (dialog->terminal == nullptr) {
    // The port is ended before the undo removes the window it belongs to.
    EndPort_Graphics(dialog->window, saved);
    UndoOpening(dialog, previousCurrent);
    SetCursorShape_Mouse(savedCursor);
    return false;
  }
  CursorOff_ANSITerm(dialog->terminal);

  dialog->updateRegion = std::make_unique<GfxRegion>();
  dialog->isOpen = true;
  dialog->isShown = visible;
  dialog->isVisible = false;
  dialog->isDone = false;
  dialog->isCancelled = false;
  dialog->isActive = false;
  dialog->hiddenByHideAll = false;
  // A window opened hidden is not drawn until it is shown.
  dialog->needsUpdate = visible;
  LastSelectedItem_ModDialog = 0;
  std::memcpy(dialog->tag, DialogTag, sizeof(DialogTag));
  DialogPtr_ModDialog = dialog;
  dialog->isInFront = IsInFront_ModWindow(dialog->window);
  dialog->window->Owner->zoomable = dialog->isResizable;

  // A white back colour is replaced by the window's own background colour.
  if (SameColor(window0.backColor, White_Graphics)) window0.backColor = dialog->window->BackColor;
  SetRGBBackColor_Graphics(dialog->window, window0.backColor);
  Clear_ModWindow(dialog->window);

  // Scaling only happens when the factor differs from 1 by more than 0.01; 1.005 leaves the items
  // as they are.
  if (std::fabs(factor - 1.0) > 0.01) ScaleItems(dialog, factor);
  PrepareItems(dialog);

  // The window now leads back to this record; Shutdown_ModDialog clears it before the window goes.
  SetWRefCon_UiWindows(dialog->macWindow, dialog);
  EndPort_Graphics(dialog->window, saved);
  SetCursorShape_Mouse(savedCursor);
  // Linked only after every step succeeded, so a failed opening is never listed nor broadcast to.
  LinkAfterAnchor(dialog);
  return true;
}

// Hides and deactivates first, then unlinks before anything is freed so broadcasts no longer reach
// it, clears the window's reference before removing the window, and finally makes the first linked
// dialog, or the root, current.
void Shutdown_ModDialog(DialogRecord* dialog) {
  if (!IsOpen(dialog)) return;
  Hide_ModDialog(dialog);
  if (dialog->isActive) {
    dialog->deactivateProc();
    dialog->isActive = false;
  }
  Unlink(dialog);
  ReleaseItems(dialog);
  if (dialog->macWindow != 0) SetWRefCon_UiWindows(dialog->macWindow, nullptr);
  if (dialog->window != nullptr) {
    // The terminal is closed only when there is a window it could belong to.
    Close_ANSITerm(dialog->terminal);
    Remove_ModWindow(dialog->window);
  }
  ReleaseHeap(dialog);
  dialog->updateRegion.reset();
  ClearRecord_ModDialogUt(dialog);
  DialogRecord* const first = RootDialog_ModDialogTools.next;
  DialogPtr_ModDialog = first != nullptr ? first : &RootDialog_ModDialogTools;
}

bool DoCloseWindow(DialogRecord* dialog) {
  if (!IsOpen(dialog)) return false;
  // The close procedure can refuse; the dialog then stays as it is. An accepted close only
  // deactivates: the window is neither hidden nor shut down here.
  if (!dialog->closeProc(0)) return false;
  dialog->deactivateProc();
  dialog->isInFront = false;
  dialog->isActive = false;
  // Item 0 is recorded for the close.
  RecordProc_ModDialogTools(dialog, 0);
  return true;
}

bool Close_ModDialog(DialogRecord* dialog) { return DoCloseWindow(dialog); }

void SetProcs_ModDialog(DialogRecord* dialog, BoolItemProc_Type helpProc, ItemProc_Type resizeProc,
                        NoProc_Type activateProc, NoProc_Type deactivateProc, KeyFilter_Type beforeFilter,
                        KeyFilter_Type refusedFilter, KeyFilter_Type afterFilter, NoProc_Type drawProc,
                        BoolItemProc_Type closeProc, BroadcastProc_Type broadcastProc,
                        BoolItemProc_Type executeGuard) {
  // A null dialog is ignored; every procedure is replaced at once, so callers pass all eleven.
  if (dialog == nullptr) return;
  dialog->helpProc = helpProc;
  dialog->resizeProc = resizeProc;
  dialog->activateProc = activateProc;
  dialog->deactivateProc = deactivateProc;
  dialog->beforeFilter = beforeFilter;
  dialog->refusedFilter = refusedFilter;
  dialog->afterFilter = afterFilter;
  dialog->drawProc = drawProc;
  dialog->closeProc = closeProc;
  dialog->broadcastProc = broadcastProc;
  dialog->executeGuard = executeGuard;
}

bool StoreAndAlert_ModDialog(DialogRecord* dialog, ConstStringRef fileName) {
  // Returns TRUE without writing unless dialog writing mode is on.
  if (!WriteAllDialogs_ModDialog || dialog == nullptr) return true;
  char path[256];
  Assign_Strings(path, DiaFilesPath_IODialog);
  // The path is the folder prefix, the name and ".dia": name "Setup" gives the prefix followed by
  // "Setup.dia".
  Concat_Strings(path, fileName);
  Concat_Strings(path, ".dia");
  const bool wasStorable = dialog->storable;
  // Storing is allowed for this write only; the dialog's own setting is put back whatever the
  // outcome.
  dialog->storable = true;
  const bool stored = Store_IODialog(dialog, path);
  dialog->storable = wasStorable;
  if (!stored) {
    char message[300] = "Error storing: ";
    Concat_Strings(message, path);
    OK_Alert(message);
  }
  return stored;
}

// ---------------------------------------------------------------------------
// Window state.

void Show_ModDialog(DialogRecord* dialog) {
  if (dialog == nullptr) return;
  // A closed dialog only has its flags cleared.
  if (!dialog->isOpen) {
    dialog->isShown = false;
    dialog->isVisible = false;
    return;
  }
  dialog->isShown = true;
  // A packed window is shown but not counted visible.
  dialog->isVisible = !dialog->isPacked;
  Show_ModWindow(dialog->window);
}

void Hide_ModDialog(DialogRecord* dialog) {
  if (dialog == nullptr) return;
  // The flags are cleared even for a dialog that is not open.
  dialog->isShown = false;
  dialog->isVisible = false;
  // A hidden window gets no deactivation: left "in front", its front-only
  // command keys would still run from the window the person types in.
  dialog->isInFront = false;
  dialog->needsUpdate = false;
  if (dialog->isOpen) Hide_ModWindow(dialog->window);
}

void Clear_ModDialog(DialogRecord* dialog) {
  if (IsOpen(dialog)) Clear_ModWindow(dialog->window);
}

void SendBehind(DialogRecord* dialog, DialogRecord* other) {
  // Only when both dialogs are open.
  if (IsOpen(dialog) && IsOpen(other)) SendBehind_UiWindows(dialog->macWindow, other->macWindow);
}

bool FrontDialog_ModDialog(DialogRecord*& dialog) {
  // dialog is set even when the front window is not an open dialog, and may then be null.
  dialog = MacWindowToDialogPtr_ModDialogTools(FrontWindow_UiWindows());
  return IsOpen(dialog);
}

bool IsFrontOnly_ModDialog() {
  DialogRecord* front = nullptr;
  return FrontDialog_ModDialog(front) && front->isFrontOnly;
}

// Always TRUE. When another shown front-only dialog is frontmost and this one is not front-only,
// this one is shown just behind it instead of above it.
bool ToFront(DialogRecord* dialog, bool unpack) {
  if (!IsOpen(dialog)) return true;
  if (unpack) Unpack_ModDialog(dialog);
  DialogRecord* front = nullptr;
  if (FrontDialog_ModDialog(front) && front->isFrontOnly && front->isShown && front != dialog &&
      !dialog->isFrontOnly) {
    Show_ModDialog(dialog);
    SendBehind(dialog, front);
  } else {
    BringToFront_ModWindow(dialog->window);
  }
  // The stored position is updated only for an unpacked window.
  if (!dialog->isPacked) UpdateWindowPosition_ModDialogUt(dialog);
  dialog->isInFront = IsInFront_ModWindow(dialog->window);
  dialog->isShown = true;
  dialog->isVisible = !dialog->isPacked;
  dialog->isDone = false;
  LastSelectedItem_ModDialog = 0;
  return true;
}

bool BringToFront_ModDialog(DialogRecord* dialog) { return ToFront(dialog, true); }

// All four are 0 for a closed dialog; the values are taken from the window after its position was
// updated.
void GetWindowPos_ModDialog(DialogRecord* dialog, int32_t& top, int32_t& left, int32_t& height, int32_t& width) {
  top = left = height = width = 0;
  if (!IsOpen(dialog)) return;
  UpdateWindowPosition_ModDialogUt(dialog);
  WindowParameters p{};
  GetWindowParameters_ModWindow(dialog->window, p);
  top = p.top;
  left = p.left;
  height = p.bottom - p.top;
  width = p.right - p.left;
}

// The values are multiplied by the screen factor; a result of zero or below keeps the current
// value. Moving keeps the size: at top 40, left 10, height 100, width 300, the call (50, 0, 200,
// 0) at factor 1 gives top 50, bottom 250, left 10, right 310.
void SetWindowPos_ModDialog(DialogRecord* dialog, int32_t top, int32_t left, int32_t height, int32_t width) {
  if (!IsOpen(dialog)) return;
  UpdateWindowPosition_ModDialogUt(dialog);
  WindowParameters p{};
  GetWindowParameters_ModWindow(dialog->window, p);
  const int32_t currentHeight = p.bottom - p.top;
  const int32_t currentWidth = p.right - p.left;
  const double f = ScreenFactor_MacEnv;
  const int32_t newTop = int32_t(std::lround(top * f));
  const int32_t newLeft = int32_t(std::lround(left * f));
  const int32_t newHeight = int32_t(std::lround(height * f));
  const int32_t newWidth = int32_t(std::lround(width * f));
  if (newTop > 0) {
    p.top = int16_t(newTop);
    p.bottom = int16_t(newTop + currentHeight);
  }
  if (newLeft > 0) {
    p.left = int16_t(newLeft);
    p.right = int16_t(newLeft + currentWidth);
  }
  if (newHeight > 0) p.bottom = int16_t(p.top + newHeight);
  if (newWidth > 0) p.right = int16_t(p.left + newWidth);
  SetWindowParameters_ModWindow(dialog->window, p);
  UpdateWindowPosition_ModDialogUt(dialog);
}

// The title is stored in item 0's text and marked for redrawing.
void SetTitle_ModDialog(DialogRecord* dialog, ConstStringRef title) {
  if (!IsOpen(dialog)) return;
  DialogItem& window0 = Item(dialog, 0);
  Assign_Strings(window0.text, title);
  dialog->needsUpdate = true;
  window0.needsRedraw = true;
  SetTitle_ModWindow(dialog->window, window0.text);
}

void UpdateTitle(DialogRecord* dialog) {
  if (!IsOpen(dialog)) return;
  const DialogItem& window0 = Item(dialog, 0);
  // Nothing is set when item 0's text equals the dialog's name; otherwise a packed window shows
  // the name and an unpacked one the text.
  if (Equal_Strings(window0.text, dialog->name)) return;
  SetTitle_ModWindow(dialog->window, dialog->isPacked ? ConstStringRef(dialog->name) : ConstStringRef(window0.text));
}

// Applies the packed or the full frame, whichever isPacked selects.
void SetPackState_ModDialog(DialogRecord* dialog) {
  if (!IsOpen(dialog)) return;
  WindowParameters p = ToParameters(dialog->isPacked ? dialog->packedFrame : dialog->frame);
  SetWindowParameters_ModWindow(dialog->window, p);
  UpdateTitle(dialog);
  UpdateWindowPosition_ModDialogUt(dialog);
}

void Unpack_ModDialog(DialogRecord* dialog) {
  if (!IsOpen(dialog) || !dialog->isPacked) return;
  UpdateWindowPosition_ModDialogUt(dialog);
  WindowParameters p = ToParameters(dialog->frame);
  SetWindowParameters_ModWindow(dialog->window, p);
  dialog->isPacked = false;
  // Visibility returns only if the dialog was shown.
  dialog->isVisible = dialog->isShown;
  dialog->needsUpdate = true;
  UpdateTitle(dialog);
}

// Each pane keeps a bool through its value address. The active pane becomes the item's own pane;
// every pane value that is set and visible under it is cleared, the chosen pane's value is set and
// the dialog is updated.
void SetActivePane_ModDialog(DialogRecord* dialog, int32_t item) {
  if (!ValidItem(dialog, item)) return;
  dialog->activePane = Item(dialog, item).ownPane;
  for (int32_t i = dialog->lastItem; i >= 1; --i) {
    DialogItem& pane = Item(dialog, i);
    if (pane.kind != Pane_ItemKind || pane.valueAddress == nullptr) continue;
    bool& shown = *static_cast<bool*>(pane.valueAddress);
    if (shown && IsVisible_ModDialog(dialog, i)) shown = false;
  }
  DialogItem& chosen = Item(dialog, item);
  if (chosen.kind == Pane_ItemKind && chosen.valueAddress != nullptr) *static_cast<bool*>(chosen.valueAddress) = true;
  DoUpdate_ModDialog(dialog, true);
}

// Works on the current dialog: moves a checkbox's box or a non-empty pane area by dx and dy, runs
// the resize procedure and rebuilds an offscreen or graphics item's window.
void SetNewItemSize(int32_t item, int16_t dx, int16_t dy) {
  DialogRecord* const dialog = DialogPtr_ModDialog;
  if (!ValidItem(dialog, item)) return;
  DialogItem& it = Item(dialog, item);
  if (it.kind == CheckBox_ItemKind || it.kind == MultiCheck_ItemKind)
    OffsetRect_Gfx(it.specific.check.box, dx, dy);
  else if (it.kind == Pane_ItemKind && it.specific.pane.area.top != it.specific.pane.area.bottom)
    OffsetRect_Gfx(it.specific.pane.area, dx, dy);
  dialog->resizeProc(item);
  if (it.kind == Offscreen_ItemKind || it.kind == GWindow_ItemKind) CreateItemWindow_ModDialogUt(dialog, item);
}

// ---------------------------------------------------------------------------
// Items and iteration.

bool IsVisible_ModDialog(DialogRecord* dialog, int32_t item) {
  if (!IsOpen(dialog) || item < 0 || item > dialog->lastItem) return false;
  const DialogItem& it = Item(dialog, item);
  const bool paneShown = dialog->activePane == 0 || it.pane == 0 || it.pane == dialog->activePane;
  return it.isVisibleItem && !it.isRemoved && paneShown && it.frame.right >= 1;
}

bool IsEnabled(DialogRecord* dialog, int32_t item) {
  if (!IsOpen(dialog) || item < 0 || item > dialog->lastItem) return false;
  const DialogItem& it = Item(dialog, item);
  // An item is enabled only when its access level does not exceed the minimum; after module start
  // that is 0.
  return it.isEnabled && it.accessLevel <= MinAccessLevel_ModDialogTools;
}

bool IsExecutable(DialogRecord* dialog, int32_t item) {
  if (!IsEnabled(dialog, item)) return false;
  const DialogItem& it = Item(dialog, item);
  // Executable needs enabled, visible and not removed.
  return it.isExecutable && it.isVisibleItem && !it.isRemoved;
}

// Only items 1..lastItem; p runs within the dialog's state, which is reset afterwards.
void ForOneDo_ModDialog(DialogRecord* dialog, int32_t item, ItemFlagProc_ModDialog p, bool flag) {
  if (!ValidItem(dialog, item)) return;
  DialogContext context{};
  if (!InContext(dialog, context)) return;
  p(item, flag);
  ResetState_ModDialogTools(context);
}

void ForAllDo_ModDialog(DialogRecord* dialog, ItemFlagProc_ModDialog p, bool flag) {
  DialogContext context{};
  if (!InContext(dialog, context)) return;
  // From the last item down to 1; item 0 is never passed.
  for (int32_t i = dialog->lastItem; i >= 1; --i) p(i, flag);
  ResetState_ModDialogTools(context);
}

// Goes through the dialogs newest first. TRUE as soon as one broadcast procedure returns FALSE,
// which stops the rest; FALSE when all returned TRUE, the list is empty or a dialog's state could
// not be taken.
bool DoBroadcast_ModDialog(uint32_t message) {
  DialogRecord* d = RootDialog_ModDialogTools.next;
  while (d != nullptr) {
    // Read on before the call: the dialog may shut itself down on the message.
    DialogRecord* const next = d->next;
    DialogContext context{};
    if (!GetState_ModDialogTools(context, d)) return false;
    const bool accepted = d->broadcastProc(int32_t(message));
    ResetState_ModDialogTools(context);
    if (!accepted) return true;
    d = next;
  }
  return false;
}
