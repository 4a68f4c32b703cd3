/*
 * Shows the "Marker Properties" dialog for one graph entry and writes the edits back only on
 * "Done". SetEntryProperties_OnlineEntries builds the dialog once, remembers the entry and the
 * current method, and copies the entry's fields into V. FillProcs binds V to the controls, and the
 * colour is kept in the Color button's backColor. On "Done", HandleDone checks that the method is
 * still in the online tree, copies V and the colour into the entry, then rebuilds the method's
 * expanded view. "Cancel" and closing the window only hide the dialog, so the entry is left as it
 * was.
 */
#include "analysiseditor/OnlineEntries.h"

#include <cstring>

#include "analysis/OnlineBase.h"
#include "analysiseditor/OnlineDialog.h"
#include "analysiseditor/OnlineProcs.h"
#include "appenv/Alert.h"
#include "appenv/ModColorPicker.h"
#include "dialogs/DialogUt.h"
#include "dialogs/ModDialog.h"
#include "runtime/TermIO.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"

// The "Marker Properties" dialog of one graph entry: marker type and size,
// the colour, the trace's colour instead, and connecting lines.

DialogRecord Dialog_OnlineEntries;

namespace {

// Number of dialog items; ItemVector has LastItem + 1 slots because items are counted from 1 and
// slot 0 is not used.
constexpr int32_t LastItem = 10;
// Items ending in H are the text labels beside the controls.
enum : int32_t { DoneItem = 1, CancelItem, Type, TypeH, Color, Size, SizeH, TraceColor, Connect, ConnectH };

DialogItemPtr ItemVector[LastItem + 1] = {};

// Working copies bound to the controls in FillProcs; the entry changes only when HandleDone copies
// them over.
struct Values {
  uint8_t type;
  int16_t size;
  bool traceColor;
  bool connect;
} V{};

// The entry the dialog was opened for, by its method, graph and number, so
// that "Done" finds it only while it exists.
EntryRecord* TheEntryPtr = nullptr;
// The method current when the dialog opened; TheEntry looks for it to decide whether TheEntryPtr
// may still be written.
MethodRecord* TheMethod = nullptr;

DialogRecord* D() { return &Dialog_OnlineEntries; }
ConstStringRef Ref(const char* text) { return ConstStringRef(text, int32_t(std::strlen(text))); }

// Returns null for out-of-range numbers, before the record has items, and for slots of NotKnown
// kind; FillDialog dereferences the result unchecked, so it must only ask for items already
// filled.
DialogItem* Item(int32_t item) {
  if (item < 1 || item > LastItem || D()->items == nullptr) return nullptr;
  DialogItem* it = ItemVector[item];
  return it != nullptr && it->kind != NotKnown_ItemKind ? it : nullptr;
}

// Gives back the stored entry only when TheMethod is still one of the root's children; otherwise
// it returns null and "Done" writes nothing.
EntryRecord* TheEntry() {
  if (TheEntryPtr == nullptr || TheMethod == nullptr) return nullptr;
  OnlineRootRecord* root = OnlineRoot_OnlineBase;
  for (int32_t n = 1; n <= Entries_Tree(root); ++n)
    if (Get_Tree(root, n) == TheMethod) return TheEntryPtr;
  return nullptr;
}

// Passes top + height as the vertical position, so Type at top 12 and height 16 goes in as 28.
void Fill(int32_t item, ItemKind kind, const char* name, const char* text, int32_t left, int32_t top, int32_t width,
          int32_t height = 16) {
  FillTextField_ModDialogUt(D(), item, kind, Ref(name), false, Ref(text), left, top + height, width, height);
}

// Labels sit at left 12 and controls at left 100, on rows 12, 36, 62, 86 and 110, with the buttons
// at 146.
void FillDialog() {
  Fill(TypeH, Text_ItemKind, "TypeH", "Type", 12, 12, 80);
  Fill(Type, List_ItemKind, "Type", "", 100, 12, 120);
  Fill(Color, Button_ItemKind, "Color", "Set Color", 100, 36, 120, 18);
  Fill(SizeH, Text_ItemKind, "SizeH", "Size", 12, 62, 80);
  Fill(Size, Drag_ItemKind, "Size", "Marker Size", 100, 62, 60);
  Fill(TraceColor, CheckBox_ItemKind, "TraceColor", "Same Color as Trace", 100, 86, 160);
  Fill(ConnectH, Text_ItemKind, "ConnectH", "Connect", 12, 110, 80);
  Fill(Connect, CheckBox_ItemKind, "Connect", "", 100, 110, 20);
  Fill(CancelItem, Button_ItemKind, "Cancel", "Cancel", 90, 146, 80, 20);
  Fill(DoneItem, Button_ItemKind, "Done", "Done", 184, 146, 80, 20);
  // Set only after Fill, because Item returns null for an item not yet filled.
  Item(Type)->justification = 1;
  Item(Size)->justification = 1;
  SetColors_DialogUt(D(), NoProc_ModDialogUt);
}

// Six marker names in this order; the list is bound to V.type in FillProcs.
void CreateLists() {
  CreateMenuList_ModDialogUt(D(), Type, "");
  for (const char* text : {"Point", "Plus", "Star", "Diamond", "Cross", "Square"})
    AddListItem_ModDialogUt(D(), Type, Ref(text));
}

// Refreshes the main online dialog, if it is open, so a changed marker shows there at once.
void Finish() {
  Hide_ModDialog(D());
  if (Dialog_OnlineDialog.isOpen) Update_ModDialog(&Dialog_OnlineDialog);
}

void HandleDone() {
  if (EntryRecord* e = TheEntry()) {
    // The colour is read from the button, where SetEntryProperties_OnlineEntries and SetColor keep
    // it, and not from V.
    const RGBColor c = Item(Color)->backColor;
    e->MarkerKind = V.type;
    e->MarkerSize = V.size;
    e->Connect = V.connect;
    e->Color[0] = c.red;
    e->Color[1] = c.green;
    e->Color[2] = c.blue;
    e->TraceColor = V.traceColor;
    // Clearing Expanded before Expand_OnlineProcs makes the method's view rebuild with the new
    // marker settings.
    TheMethod->Expanded = false;
    Expand_OnlineProcs();
  }
  // The dialog ends as done even when the entry is gone and nothing was written.
  D()->isDone = true;
  D()->isCancelled = false;
  Finish();
}

// Nothing needs undoing, because all edits live only in V and in the Color button.
void HandleCancel() {
  D()->isDone = true;
  D()->isCancelled = true;
  Finish();
}

// Closing the window counts as Cancel; true reports the close as handled.
bool CloseProc(int32_t) {
  HandleCancel();
  return true;
}

// Refreshes the window position first so the picker opens at the dialog's current top-left corner;
// the invert flag is then recomputed for the new colour before the button is redrawn.
void SetColor() {
  UpdateWindowPosition_ModDialogUt(D());
  DialogItem* it = Item(Color);
  GetColor_ModColorPicker(it->backColor, D()->frame.left, D()->frame.top);
  SetInvertFlag_DialogUt(*it);
  UpdateItem_ModDialog(D(), Color);
}

// Returning true refuses the click. Done and Cancel always pass, even on a read-only analysis; any
// other change is refused there with an alert, and otherwise marks the analysis modified.
bool CheckModification(int32_t item) {
  if (!IsExecutable(D(), item) || !IsVisible_ModDialog(D(), item) || !IsEnabled(D(), item)) return true;
  if (item == DoneItem || item == CancelItem) return false;
  if (State_StimBase.OnlineReadOnly) {
    WriteAlertLine_TermIO("Cannot modify read-only analysis.");
    return true;
  }
  State_StimBase.OnlineModified = true;
  return false;
}

// Installed in place of the record's deactivateProc, so deactivating this dialog does nothing.
void Deactivate() {}

// Code 2 reapplies the colours, 3 reapplies the font, and 1 only redraws; other codes are ignored.
// The result is always true.
bool BroadcastCall(int32_t code) {
  switch (code) {
    case 2: SetColors_DialogUt(D(), NoProc_ModDialogUt); break;
    case 3: SetFont_DialogUt(D(), NoProc_ModDialogUt); break;
    case 1: break;
    default: return true;
  }
  if (D()->isOpen) Update_ModDialog(D());
  return true;
}

void FillProcs() {
  FillProcField_ModDialogUt(D(), DoneItem, nullptr, HandleDone, NoProc_ModDialogUt);
  FillProcField_ModDialogUt(D(), CancelItem, nullptr, HandleCancel, NoProc_ModDialogUt);
  FillProcField_ModDialogUt(D(), Color, nullptr, SetColor, NoProc_ModDialogUt);
  FillProcField_ModDialogUt(D(), Type, &V.type, NoProc_ModDialogUt, NoProc_ModDialogUt);
  FillProcField_ModDialogUt(D(), Size, &V.size, NoProc_ModDialogUt, NoProc_ModDialogUt);
  FillProcField_ModDialogUt(D(), TraceColor, &V.traceColor, NoProc_ModDialogUt, NoProc_ModDialogUt);
  FillProcField_ModDialogUt(D(), Connect, &V.connect, NoProc_ModDialogUt, NoProc_ModDialogUt);
  for (int32_t item : {TypeH, SizeH, ConnectH})
    FillProcField_ModDialogUt(D(), item, nullptr, NoProc_ModDialogUt, NoProc_ModDialogUt);
  FillDragField_ModDialogUt(D(), Size, "", 0, Int16Value, 5, 0, 1.0, 1.0, 20.0, 1.0, false, 0);
  // Return (13) triggers Done and Escape (27) triggers Cancel.
  SetCommandKey_ModDialogUt(D(), DoneItem, 2, char(13), 0, true, true);
  SetCommandKey_ModDialogUt(D(), CancelItem, 2, char(27), 0, true, true);
  // Only the check, deactivate, close and broadcast procs are replaced; the others are passed back
  // unchanged from the record.
  SetProcs_ModDialog(D(), CheckModification, D()->resizeProc, D()->activateProc, Deactivate, D()->beforeFilter,
                     D()->refusedFilter, D()->afterFilter, D()->drawProc, CloseProc, BroadcastCall,
                     D()->executeGuard);
}

}  // namespace

// Does nothing while the dialog is open. FillProcs runs after Initialize_ModDialog has filled the
// items, because it binds procs to them. Any setup failure raises an alert and returns false.
bool InitDialog_OnlineEntries() {
  if (D()->isOpen) return true;
  const ConfigurationRecord& c = Settings_Setup;
  if (!InitializeRecord_ModDialogUt(D(), ItemVector, true, false, "Marker Properties", "OnlineEntries", c.DialogFont,
                                    c.DialogFontSize, LastItem, 60, 240, 280, 180, 0) ||
      !Initialize_ModDialog(D(), 2, FillDialog, CreateLists, true, false, false, false, true, "")) {
    OK_Alert("OnlineEntries: setup failed");
    return false;
  }
  FillProcs();
  StoreAndAlert_ModDialog(D(), "OnlineEntries");
  return true;
}

void SetEntryProperties_OnlineEntries(EntryRecord& entry) {
  // Initialises first, because Item(Color) returns null until the items exist.
  if (!InitDialog_OnlineEntries()) return;
  TheEntryPtr = &entry;
  TheMethod = OnlineMethod_OnlineBase;
  V.type = entry.MarkerKind;
  V.size = entry.MarkerSize;
  V.connect = entry.Connect;
  V.traceColor = entry.TraceColor;
  DialogItem* color = Item(Color);
  // Loads the entry's colour into the button, which is where HandleDone reads it back from.
  color->backColor = RGBColor{entry.Color[0], entry.Color[1], entry.Color[2]};
  SetInvertFlag_DialogUt(*color);
  if (!BringToFront_ModDialog(D())) {
    OK_Alert("OnlineEntries: BringToFront failed");
    return;
  }
  // Redraws so the controls show the newly copied values.
  Update_ModDialog(D());
}

void Shutdown_OnlineEntries() { Shutdown_ModDialog(D()); }

// Clears the record and the stored entry and method, so TheEntry returns null until a dialog is
// opened again.
void InitModule_OnlineEntries() {
  ClearRecord_ModDialogUt(D());
  TheEntryPtr = nullptr;
  TheMethod = nullptr;
}
