/*
 * Edits, per display entry, how traces and trace buffers are drawn, with every choice kept as bits
 * of Settings_Setup.DrawKind. Entries 1..32 are traces and 33..36 are the four buffers; only
 * traces up to the shown-trace count get rows. The row items are bound to mirror arrays, and each
 * item's action writes its mirror value back into DrawKind. UpdateParams reloads the mirrors from
 * the settings after Extend, Repaint and Show. Initialize_TraceProperty must have built the dialog
 * before Show_TraceProperty works. SyncTBufScale_TraceProperty copies a chosen trace's display
 * scaling onto a buffer's slot.
 */
#include "browser/TraceProperty.h"

#include <algorithm>
#include <cstring>

#include "amplifier/CommPort.h"
#include "appenv/Alert.h"
#include "browser/WindowSwitch.h"
#include "datafiles/DataFile.h"
#include "dialogs/DialogUt.h"
#include "dialogs/ModDialog.h"
#include "display/OsciDialog.h"
#include "display/OsciProcs.h"
#include "runtime/Decode.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"

DialogRecord Dialog_TraceProperty;
DialogItemPtr ItemVector_TraceProperty[LastItem_TraceProperty + 1] = {};
// Set by CheckModification and cleared by DoRepaint and Show_TraceProperty. Done repaints only
// when it is set.
bool ParamsModified_TraceProperty = false;

namespace {

// The 36 entries are the 32 traces followed by the 4 buffers, numbered 33..36.
constexpr int32_t Entries = 36;
constexpr int32_t Traces = 32;
constexpr int32_t Buffers = 4;
// Item numbers are base plus entry, e.g. entry 3's Show box is item 11. RefCorr, Center and
// TBuffer items exist only for traces. Buffer b's scaling list is item 212 + b, 213..216.
constexpr int32_t ShowItem = 8, VectorItem = 44, MarkerItem = 80, RefCorrItem = 116, CenterItem = 148,
                  TBufferItem = 180, LabelItem = 216, TBufScaleItem = 212;
// Index of this dialog's slot in Settings_Setup.WindowSwitch.
constexpr int32_t WindowSwitchEntry = 84;
// Six marker bits, one per marker 1..6, and a three-bit field for TBuffer correction 0..4.
constexpr uint16_t MarkerBits = 0x3F << FirstMarkerBit_TraceProperty;
constexpr uint16_t TBufferBits = 0x7 << TBufferShift_TraceProperty;
// Key codes of the event stream: a character, and Escape among them.
constexpr uint8_t CharacterCode = 2;
constexpr char ReturnChar = '\r';
constexpr char EscapeChar = 27;

// The row items keep their values here; UpdateParams loads them from DrawKind.
bool ShowValue[Entries + 1];
bool VectorValue[Entries + 1];
uint8_t MarkerValue[Entries + 1];
bool RefCorrValue[Traces + 1];
bool CenterValue[Traces + 1];
uint8_t TBufferValue[Traces + 1];

DialogRecord* D() { return &Dialog_TraceProperty; }
ConfigurationRecord& C() { return Settings_Setup; }
// Null before the items are built or for numbers outside the item vector.
DialogItem* Item(int32_t item) {
  return D()->items != nullptr && item >= 0 && item <= LastItem_TraceProperty ? ItemVector_TraceProperty[item]
                                                                              : nullptr;
}
ConstStringRef Ref(const char* text) { return ConstStringRef(text, int32_t(std::strlen(text))); }

// The rows are built from the trace count of that time, kept to 4..32.
int32_t ShownTraces() { return std::clamp<int32_t>(C().ShownTraces, 4, Traces); }
// Fixed when FillDialog runs. Rows, menus, bindings and the Extend loops all follow this value,
// not later changes to the setting.
int32_t BuiltTraces = 4;

bool IsTraceEntry(int32_t e) { return e >= 1 && e <= BuiltTraces; }
// Traces beyond BuiltTraces have no row, while the four buffers always do.
bool RowExists(int32_t e) { return IsTraceEntry(e) || (e > Traces && e <= Entries); }

// A reference into the settings, so every change takes effect there at once.
uint16_t& Kind(int32_t e) { return C().DrawKind[e]; }

void SetBit(int32_t e, uint16_t bit, bool on) {
  if (on)
    Kind(e) = uint16_t(Kind(e) | bit);
  else
    Kind(e) = uint16_t(Kind(e) & ~bit);
}

// Clears all six marker bits before setting at most one. Marker 3 sets FirstMarkerBit + 2, while 0
// or anything above 6 leaves none.
void StoreMarker(int32_t e, uint8_t marker) {
  Kind(e) = uint16_t(Kind(e) & ~MarkerBits);
  if (marker >= 1 && marker <= 6) Kind(e) = uint16_t(Kind(e) | (1u << (FirstMarkerBit_TraceProperty + marker - 1)));
}

// Values above 4 are stored as 0, meaning no correction.
void StoreTBuffer(int32_t e, uint8_t correction) {
  const uint16_t value = correction <= Buffers ? correction : 0;
  Kind(e) = uint16_t((Kind(e) & ~TBufferBits) | (value << TBufferShift_TraceProperty));
}

// If several marker bits are set, the lowest wins.
uint8_t MarkerOf(int32_t e) {
  for (uint8_t m = 1; m <= 6; ++m)
    if ((Kind(e) & (1u << (FirstMarkerBit_TraceProperty + m - 1))) != 0) return m;
  return 0;
}

// A buffer's stored scaling source, kept to a trace that has a row.
uint8_t ScaleSource(int32_t b) {
  const uint8_t t = C().TBufScale[b - 1];
  return t <= BuiltTraces ? t : 0;
}

void UpdateParams() {
  for (int32_t e = 1; e <= Entries; ++e) {
    ShowValue[e] = (Kind(e) & ShowBit_TraceProperty) != 0;
    VectorValue[e] = (Kind(e) & VectorBit_TraceProperty) != 0;
    MarkerValue[e] = MarkerOf(e);
    // Trace-only mirrors are loaded only for built trace entries.
    if (IsTraceEntry(e)) {
      CenterValue[e] = (Kind(e) & CenterBit_TraceProperty) != 0;
      RefCorrValue[e] = (Kind(e) & RefCorrBit_TraceProperty) != 0;
      TBufferValue[e] = uint8_t(TBufferCorrIndex_TraceProperty(e));
    }
  }
  // Writes the limited sources back, so a stale source is dropped from the settings.
  for (int32_t b = 1; b <= Buffers; ++b) C().TBufScale[b - 1] = ScaleSource(b);
}

void Redraw() {
  if (D()->isOpen) Update_ModDialog(D());
}

// ---- The row items' actions ----

int32_t ActiveEntry(int32_t base) { return GetActiveItem_ModDialog(D()) - base; }

// Each action reads the mirror bound to the active item and stores it into DrawKind. Trace-only
// actions are limited to entries 1..32.
void SetShow() {
  const int32_t e = ActiveEntry(ShowItem);
  if (e >= 1 && e <= Entries) SetBit(e, ShowBit_TraceProperty, ShowValue[e]);
}
void SetVector() {
  const int32_t e = ActiveEntry(VectorItem);
  if (e >= 1 && e <= Entries) SetBit(e, VectorBit_TraceProperty, VectorValue[e]);
}
void SetMarker() {
  const int32_t e = ActiveEntry(MarkerItem);
  if (e >= 1 && e <= Entries) StoreMarker(e, MarkerValue[e]);
}
void SetRefCorr() {
  const int32_t e = ActiveEntry(RefCorrItem);
  if (e >= 1 && e <= Traces) SetBit(e, RefCorrBit_TraceProperty, RefCorrValue[e]);
}
void SetCenter() {
  const int32_t e = ActiveEntry(CenterItem);
  if (e >= 1 && e <= Traces) SetBit(e, CenterBit_TraceProperty, CenterValue[e]);
}
void SetTBuffer() {
  const int32_t e = ActiveEntry(TBufferItem);
  if (e >= 1 && e <= Traces) StoreTBuffer(e, TBufferValue[e]);
}

// ---- The "Extend" buttons: row 1's value into further entries ----

void ExtendDone() {
  UpdateParams();
  Redraw();
}

// Row 1's value is copied to entries 2..36, buffers included. The trace-only Extends below stop at
// BuiltTraces.
void ExtendShow() {
  for (int32_t e = 2; e <= Entries; ++e) SetBit(e, ShowBit_TraceProperty, ShowValue[1]);
  ExtendDone();
}
void ExtendVector() {
  for (int32_t e = 2; e <= Entries; ++e) SetBit(e, VectorBit_TraceProperty, VectorValue[1]);
  ExtendDone();
}
void ExtendMarker() {
  for (int32_t e = 2; e <= Entries; ++e) StoreMarker(e, MarkerValue[1]);
  ExtendDone();
}
void ExtendCenter() {
  for (int32_t e = 2; e <= BuiltTraces; ++e) SetBit(e, CenterBit_TraceProperty, CenterValue[1]);
  ExtendDone();
}
void ExtendRefCorr() {
  for (int32_t e = 2; e <= BuiltTraces; ++e) SetBit(e, RefCorrBit_TraceProperty, RefCorrValue[1]);
  ExtendDone();
}
void ExtendTBuffer() {
  for (int32_t e = 2; e <= BuiltTraces; ++e) StoreTBuffer(e, TBufferValue[1]);
  ExtendDone();
}

// ---- Repaint and Done ----

void DoRepaint() {
  // Buffer scalings are copied before the display is redrawn.
  SyncTBufScale_TraceProperty();
  // A shown trace is always drawn somehow: without anything else, with vectors.
  constexpr uint16_t LowBits = 0x3FF;
  for (int32_t e = 1; e <= Entries; ++e)
    if ((Kind(e) & LowBits) == ShowBit_TraceProperty) SetBit(e, VectorBit_TraceProperty, true);
  // The lowest shown entry, or 0 when none is shown.
  State_StimBase.FirstShownTrace = 0;
  for (int32_t e = 1; e <= Entries; ++e) {
    if ((Kind(e) & ShowBit_TraceProperty) != 0) {
      State_StimBase.FirstShownTrace = e;
      break;
    }
  }
  ParamsModified_TraceProperty = false;
  UpdateParams();
  Redraw();
  Hook_Repaint_MenuProcs(false);
}

bool DoBeforeDone() {
  if (ParamsModified_TraceProperty) DoRepaint();
  // Always true, so hiding goes on after the pending repaint.
  return true;
}

void HandleDone() {
  DoBeforeDone();
  D()->isDone = true;
  D()->isCancelled = false;
  Hide_ModDialog(D());
}

bool CheckModification(int32_t item) {
  DialogRecord* d = D();
  // Returns true for items that cannot act now. Done and Repaint return false without marking a
  // change. Items from the Extend buttons up to LabelItem mark parameters modified, which covers
  // the row items and the buffer scaling lists.
  if (!IsExecutable(d, item) || !IsVisible_ModDialog(d, item) || !IsEnabled(d, item)) return true;
  if (item == Done_TraceProperty || item == Repaint_TraceProperty) return false;
  if (item >= ExtendShow_TraceProperty && item <= LabelItem) ParamsModified_TraceProperty = true;
  return false;
}

bool HideDialog(int32_t) { return DoBeforeDone(); }

void EventNotProcessed(uint8_t& code, char& character, uint8_t&) {
  // Only Escape is handled: it acts as Done and brings the oscilloscope dialog forward if it is
  // open and shown.
  if (code != CharacterCode || character != EscapeChar) return;
  HandleDone();
  if (Dialog_OsciDialog.isOpen && Dialog_OsciDialog.isShown) BringToFront_ModDialog(&Dialog_OsciDialog);
}

void SwitchToWindow() {
  // Acts only in selection mode 3. isFrontOnly is lifted for the switch and restored afterwards.
  if (GetSelectionMode_ModDialog() != 3) return;
  DoBeforeDone();
  DialogRecord* d = D();
  const bool frontOnly = d->isFrontOnly;
  d->isFrontOnly = false;
  ListSwitch_WindowSwitch(C().WindowSwitch[WindowSwitchEntry]);
  d->isFrontOnly = frontOnly;
}

void Activate() { Hook_DisableEditMenu_CopyToClipboard(); }

bool BroadcastCall(int32_t message) {
  DialogItem* switchItem = Item(WindowSwitch_TraceProperty);
  // 1 redraws; 2 and 3 reapply colours or font. 5 and 6 move the hide icon of the switch list.
  // Every message returns true.
  switch (message) {
    case 1: Redraw(); break;
    case 2:
      SetColors_DialogUt(D(), NoProc_ModDialogUt);
      Redraw();
      break;
    case 3:
      SetFont_DialogUt(D(), NoProc_ModDialogUt);
      Redraw();
      break;
    case 5:
      if (switchItem != nullptr) MoveHideIcon_DialogUt(*switchItem, true);
      if (D()->isOpen) UpdateItem_ModDialog(D(), WindowSwitch_TraceProperty);
      break;
    case 6:
      if (switchItem != nullptr) MoveHideIcon_DialogUt(*switchItem, false);
      Redraw();
      break;
    default: break;
  }
  return true;
}

// ---- Layout ----

constexpr int32_t RowTop = 31;
constexpr int32_t RowStep = 18;
constexpr int32_t RowHeight = 16;
struct Column {
  int32_t left, width;
};
constexpr Column LabelColumn{4, 86}, ShowColumn{92, 52}, VectorColumn{146, 60}, MarkerColumn{208, 100},
    RefCorrColumn{310, 130}, CenterColumn{442, 56}, TBufferColumn{500, 100};

void Fill(int32_t item, ItemKind kind, ConstStringRef name, bool macro, ConstStringRef text, Column c, int32_t top,
          int32_t height = RowHeight) {
  // The vertical coordinate passed is top plus height.
  FillTextField_ModDialogUt(D(), item, kind, name, macro, text, c.left, top + height, c.width, height);
}

void Named(char* name, int32_t size, const char* word, int32_t n) {
  // Zeroed first, with writes limited to size − 1, so the last byte stays a NUL terminator. The
  // number n is decoded after the word, e.g. "Show" with 3.
  std::memset(name, 0, size_t(size));
  Assign_Strings(StringRef(name, size - 1), Ref(word));
  Integer_Decode(n, StringRef(name, size - 1), 0);
}

void FillDialog() {
  BuiltTraces = ShownTraces();
  Fill(CopyToAll_TraceProperty, Text_ItemKind, "CopyToAll", false, "Copy 1. to all", Column{92, 200}, 1, 14);
  Fill(Repaint_TraceProperty, Button_ItemKind, "Repaint", true, "Repaint", Column{460, 64}, 1, 14);
  Fill(Done_TraceProperty, Button_ItemKind, "Done", true, "Done", Column{530, 64}, 1, 14);
  for (int32_t item : {Repaint_TraceProperty, Done_TraceProperty})
    if (DialogItem* it = Item(item)) {
      it->fontSize = 10;
      it->justification = 1;
    }
  const struct {
    int32_t item;
    const char* name;
    Column column;
  } extend[] = {{ExtendShow_TraceProperty, "ExtendShow", ShowColumn},
                {ExtendVector_TraceProperty, "ExtendVector", VectorColumn},
                {ExtendMarker_TraceProperty, "ExtendMarker", MarkerColumn},
                {ExtendRefCorr_TraceProperty, "ExtendRefCorr", RefCorrColumn},
                {ExtendCenter_TraceProperty, "ExtendCenter", CenterColumn},
                {ExtendTBuffer_TraceProperty, "ExtendTBuffer", TBufferColumn}};
  for (const auto& x : extend)
    Fill(x.item, Button_ItemKind, Ref(x.name), true, "Extend", Column{x.column.left, 50}, 16, 14);
  // Trace rows come first, then the four buffer rows. With 8 traces, r = 8 is entry 33 (buffer 1)
  // at top 31 + 18·8 = 175.
  const int32_t rows = BuiltTraces + Buffers;
  for (int32_t r = 0; r < rows; ++r) {
    const bool trace = r < BuiltTraces;
    const int32_t e = trace ? r + 1 : r - BuiltTraces + 33;
    const int32_t top = RowTop + RowStep * r;
    char name[24];
    char label[80] = "";
    if (trace) {
      Named(name, int32_t(sizeof name), "Trace", e);
      TraceMenuIndex_to_Name_DialogUt(r, "", label);
    } else {
      Named(name, int32_t(sizeof name), "Buffer", e - 32);
      Named(label, int32_t(sizeof label), "Buffer ", e - 32);
    }
    Fill(e + LabelItem, Text_ItemKind, name, false, label, LabelColumn, top);
    Named(name, int32_t(sizeof name), "Show", e);
    Fill(e + ShowItem, CheckBox_ItemKind, name, true, "Show", ShowColumn, top);
    Named(name, int32_t(sizeof name), "Vector", e);
    Fill(e + VectorItem, CheckBox_ItemKind, name, true, "Vectors", VectorColumn, top);
    Named(name, int32_t(sizeof name), "Marker", e);
    Fill(e + MarkerItem, List_ItemKind, name, true, "", MarkerColumn, top + 1, 14);
    if (trace) {
      Named(name, int32_t(sizeof name), "RefCorr", e);
      Fill(e + RefCorrItem, CheckBox_ItemKind, name, true, "Ref. Series Corr.", RefCorrColumn, top);
      Named(name, int32_t(sizeof name), "Center", e);
      Fill(e + CenterItem, CheckBox_ItemKind, name, true, "Center", CenterColumn, top);
      Named(name, int32_t(sizeof name), "TBuffer", e);
      Fill(e + TBufferItem, List_ItemKind, name, true, "", TBufferColumn, top + 1, 14);
    } else {
      const int32_t b = e - 32;
      Named(name, int32_t(sizeof name), "TBufScale", b);
      Fill(TBufScaleItem + b, List_ItemKind, name, true, "", RefCorrColumn, top + 1, 14);
    }
  }
  // Out of view until the item configuration or macro recording wants it.
  Fill(WindowSwitch_TraceProperty, List_ItemKind, "WindowSwitch", true, "",
       Column{-120 - SwitchListWidth_DialogUt, SwitchListWidth_DialogUt}, 1, 14);
  SetColors_DialogUt(D(), NoProc_ModDialogUt);
}

void CreateMenuLists() {
  // Seven entries, so list index 0..6 matches MarkerOf's 0 for none and 1..6.
  const char* const markers[] = {"No Marker",      "Marker Point", "Marker Plus",  "Marker Star",
                                 "Marker Diamond", "Marker Cross", "Marker Square"};
  for (int32_t e = 1; e <= Entries; ++e) {
    if (!RowExists(e)) continue;
    CreateMenuList_ModDialogUt(D(), e + MarkerItem, "");
    for (const char* m : markers) AddListItem_ModDialogUt(D(), e + MarkerItem, Ref(m));
    if (!IsTraceEntry(e)) continue;
    CreateMenuList_ModDialogUt(D(), e + TBufferItem, "");
    // Index 0 is no correction and 1..4 the buffers, matching StoreTBuffer's range.
    AddListItem_ModDialogUt(D(), e + TBufferItem, "No TBuffer Corr.");
    for (int32_t k = 1; k <= Buffers; ++k) {
      char text[24];
      Named(text, int32_t(sizeof text), "TBuffer", k);
      Concat_Strings(text, " Corr.");
      AddListItem_ModDialogUt(D(), e + TBufferItem, text);
    }
  }
  for (int32_t b = 1; b <= Buffers; ++b) {
    CreateMenuList_ModDialogUt(D(), TBufScaleItem + b, "");
    AddListItem_ModDialogUt(D(), TBufScaleItem + b, "Use Separate Scaling");
    // The list holds separate scaling and then traces 1..BuiltTraces, the same limit ScaleSource
    // applies.
    for (int32_t t = 1; t <= BuiltTraces; ++t) {
      char text[32];
      Named(text, int32_t(sizeof text), "Use Trace", t);
      Concat_Strings(text, " Scaling");
      AddListItem_ModDialogUt(D(), TBufScaleItem + b, text);
    }
  }
  CreateMenuList_WindowSwitch(D(), WindowSwitch_TraceProperty);
}

void Bind(int32_t item, void* address, NoProc_Type action) {
  // Items FillDialog did not create, such as the rows of unbuilt traces, are skipped.
  if (Item(item) != nullptr && Item(item)->kind != NotKnown_ItemKind)
    FillProcField_ModDialogUt(D(), item, address, action, NoProc_ModDialogUt);
}

void FillProcs() {
  for (int32_t e = 1; e <= Entries; ++e) {
    if (!RowExists(e)) continue;
    Bind(e + ShowItem, &ShowValue[e], SetShow);
    Bind(e + VectorItem, &VectorValue[e], SetVector);
    Bind(e + MarkerItem, &MarkerValue[e], SetMarker);
    if (!IsTraceEntry(e)) continue;
    Bind(e + RefCorrItem, &RefCorrValue[e], SetRefCorr);
    Bind(e + CenterItem, &CenterValue[e], SetCenter);
    Bind(e + TBufferItem, &TBufferValue[e], SetTBuffer);
  }
  // Bound straight to the settings with no action, so the choice is stored there and used at the
  // next sync.
  for (int32_t b = 1; b <= Buffers; ++b) Bind(TBufScaleItem + b, &C().TBufScale[b - 1], NoProc_ModDialogUt);
  Bind(ExtendShow_TraceProperty, nullptr, ExtendShow);
  Bind(ExtendVector_TraceProperty, nullptr, ExtendVector);
  Bind(ExtendMarker_TraceProperty, nullptr, ExtendMarker);
  Bind(ExtendCenter_TraceProperty, nullptr, ExtendCenter);
  Bind(ExtendRefCorr_TraceProperty, nullptr, ExtendRefCorr);
  Bind(ExtendTBuffer_TraceProperty, nullptr, ExtendTBuffer);
  Bind(Repaint_TraceProperty, nullptr, DoRepaint);
  Bind(Done_TraceProperty, nullptr, HandleDone);
  // Return triggers the Done button.
  SetCommandKey_ModDialogUt(D(), Done_TraceProperty, CharacterCode, ReturnChar, 0, true, true);
  Bind(WindowSwitch_TraceProperty, &C().WindowSwitch[WindowSwitchEntry], SwitchToWindow);
  if (DialogItem* it = Item(WindowSwitch_TraceProperty)) it->clickExecutes = true;
  DialogRecord* d = D();
  // The other procedure slots keep their current values.
  SetProcs_ModDialog(d, CheckModification, d->resizeProc, Activate, d->deactivateProc, d->beforeFilter,
                     EventNotProcessed, d->afterFilter, d->drawProc, HideDialog, BroadcastCall, d->executeGuard);
}

void NotInitialized() {
  Beep_Alert();
  OK_Alert("Trace properties dialog not initialized!");
}

// Default repaint hook, called by DoRepaint.
void RedrawDisplay(bool) { DrawLast_OsciProcs(); }

}  // namespace

void (*Hook_Repaint_MenuProcs)(bool) = RedrawDisplay;

void InitModule_TraceProperty() {
  ClearRecord_ModDialogUt(&Dialog_TraceProperty);
  ParamsModified_TraceProperty = false;
  // The data display asks for the corrections and the copied scalings.
  Hook_TBufferCorrIndex_TraceProperty = TBufferCorrIndex_TraceProperty;
  Hook_SyncTBufScale_TraceProperty = SyncTBufScale_TraceProperty;
}

bool Initialize_TraceProperty() {
  DialogRecord* d = D();
  if (d->isOpen) return true;
  const ConfigurationRecord& c = C();
  // Height grows by 18 per row, e.g. 8 traces give 18·8 + 101 = 245. An already open dialog is
  // returned as is.
  const int32_t height = RowStep * ShownTraces() + 101;
  constexpr int32_t Left = 100, Width = 604;
  if (!InitializeRecord_ModDialogUt(d, ItemVector_TraceProperty, true, true, "Trace Properties", "TrProperties",
                                    c.DialogFont, c.DialogFontSize, LastItem_TraceProperty, Left, height + 100, Width,
                                    height, 910) ||
      !Initialize_ModDialog(d, 2, FillDialog, CreateMenuLists, true, false, false, false, true, "T")) {
    NotInitialized();
    return false;
  }
  // Procedures are bound only after the items exist, then the mirrors are loaded from the
  // settings.
  FillProcs();
  UpdateParams();
  StoreAndAlert_ModDialog(d, "TrProperties");
  return true;
}

void Show_TraceProperty() {
  ParamsModified_TraceProperty = false;
  if (!Dialog_TraceProperty.isOpen) {
    NotInitialized();
    return;
  }
  // Mirrors are reloaded each time the dialog is shown, since settings may have changed meanwhile.
  UpdateParams();
  BringToFront_ModDialog(&Dialog_TraceProperty);
}

void Shutdown_TraceProperty() { Shutdown_ModDialog(&Dialog_TraceProperty); }

int32_t TBufferCorrIndex_TraceProperty(int32_t entry) {
  // Entries outside the display slots, and stored field values 5..7, give 0, no correction.
  if (entry < 0 || entry >= DisplaySlots_Setup) return 0;
  const int32_t index = (C().DrawKind[entry] & TBufferBits) >> TBufferShift_TraceProperty;
  return index <= Buffers ? index : 0;
}

void SyncTBufScale_TraceProperty() {
  ConfigurationRecord& c = C();
  // Buffer k occupies display slot 32 + k. A source of 5 for buffer 2 copies slot 5's limits,
  // gains, offsets and auto flags into slot 34.
  for (int32_t k = 1; k <= Buffers; ++k) {
    const int32_t t = c.TBufScale[k - 1];
    // A stored source beyond the traces names no scaling.
    if (t < 1 || t > Traces) continue;
    const int32_t b = Traces + k;
    c.FixedYmin[b] = c.FixedYmin[t];
    c.FixedYmax[b] = c.FixedYmax[t];
    c.DispGain[b] = c.DispGain[t];
    c.DispOffset[b] = c.DispOffset[t];
    c.AutoGain[b] = c.AutoGain[t];
    c.AutoOffset[b] = c.AutoOffset[t];
  }
}
