/*
 * Runs the potentiostat amplifier window. Helpers read, write, enable and redraw its items by
 * number, and a handler table binds items to state fields and actions. Window procedures refuse
 * amplifier items during acquisition and answer broadcasts. Most rows bind to State_ZentoTypes, so
 * SetActiveAmpl_PotDialog first lets the family panel swap the active amplifier into it, then
 * repoints displays, channels, holding potential and modes. InitModule_PotDialog installs the
 * hooks other subsystems call; Initialize_PotDialog sizes, builds and binds the window and makes
 * amplifier 0 active.
 */
#include "potpanels/PotDialog.h"

#include <algorithm>
#include <vector>

#include "amplifier/Amplifier.h"
#include "amplifier/Kova5n.h"
#include "amplifier/Monitor.h"
#include "amplifier/PotAmplInit.h"
#include "amplifier/PotAuto.h"
#include "amplifier/PotInit.h"
#include "amplifier/Z8Ampl.h"
#include "appenv/Alert.h"
#include "dialogs/DialogUt.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogIcons.h"
#include "dialogs/ModDialogTools.h"
#include "potentiostat/Pot58.h"
#include "potentiostat/Z7Panel.h"
#include "potpanels/PotMenus.h"
#include "potpanels/ShowAmplifier.h"
#include "runtime/TermIO.h"
#include "potentiostat/Z5Panel.h"
#include "potpanels/PotDialogInternal.h"

namespace potdialog {

// These are the items that show the active amplifier's cell current and voltage. ShowActiveAmpl
// switches them between the first and second sets, and the scaling checks in
// GetCellModes_PotDialog read them.
int32_t ICellItem = ICell1Item_PotDialog;
int32_t UCellItem = UCell1Item_PotDialog;
int32_t ZoomWidth = 234;
double ReadOverTime = 0.0;
// The overload display state is cleared both at module start and each time the window is built.
double OverloadTime = 0.0;
bool OverloadShown1 = false;
bool OverloadShown2 = false;
bool WasOverload1 = false;
bool WasOverload2 = false;
// Holds the item whose filter check last passed. CheckItems sets it and AfterFilter uses it once.
int32_t LastProcessedItem = 0;

// IsZento5x is asked first, so the Z5 panel is consulted only for that family.
bool Kova6Present() { return IsZento5x() && Kova6_is_Present_Z5Panel(); }

bool Kova6Active() { return IsZento5x() && Kova6_is_Active_Z5Panel(); }

bool NoBoard() { return State_StimBase.NoInterface; }

bool ChargeHidden() { return Settings_Setup.HideChargeItems; }

bool DensityHidden() { return Settings_Setup.HideDensityItems; }

// Returns null when the item list is missing, the index lies outside 1..lastItem, or the item's
// kind is unknown. Every helper below goes through this, so a call on an absent item does nothing.
DialogItem* Item(int32_t item) {
  const DialogRecord& d = Dialog_PotBase;
  if (d.items == nullptr || item < 1 || item > d.lastItem) return nullptr;
  DialogItem* it = d.items[item];
  if (it == nullptr || it->kind == NotKnown_ItemKind) return nullptr;
  return it;
}

bool Exists(int32_t item) { return Item(item) != nullptr; }

// The bound value by the item's value type; sets and strings read as 0.
double Value(int32_t item) {
  // A missing item or an unbound value reads as 0, the same as a stored zero.
  const DialogItem* it = Item(item);
  if (it == nullptr || it->valueAddress == nullptr) return 0.0;
  const void* p = it->valueAddress;
  switch (it->valueType) {
    case LongRealValue: return *static_cast<const double*>(p);
    case RealValue: return *static_cast<const float*>(p);
    case Int32Value: return *static_cast<const int32_t*>(p);
    case Int16Value: return *static_cast<const int16_t*>(p);
    case BooleanValue: return *static_cast<const uint8_t*>(p) != 0 ? 1.0 : 0.0;
    case IndexValue: return *static_cast<const uint8_t*>(p);
    default: return 0.0;
  }
}

void SetValue(int32_t item, double value) {
  DialogItem* it = Item(item);
  if (it == nullptr || it->valueAddress == nullptr) return;
  void* p = it->valueAddress;
  switch (it->valueType) {
    case LongRealValue: *static_cast<double*>(p) = value; break;
    case RealValue: *static_cast<float*>(p) = float(value); break;
    case Int32Value: *static_cast<int32_t*>(p) = int32_t(value); break;
    case Int16Value: *static_cast<int16_t*>(p) = int16_t(value); break;
    // A boolean stores 1 only for positive values, so 0.5 sets it and -1 clears it.
    case BooleanValue: *static_cast<uint8_t*>(p) = value > 0.0 ? 1 : 0; break;
    // Index values are clamped to 0..255 and truncated: -2 gives 0, 3.7 gives 3, and 300 gives
    // 255.
    case IndexValue: *static_cast<uint8_t*>(p) = value <= 0.0 ? 0 : value >= 255.0 ? 255 : uint8_t(value); break;
    default: break;
  }
}

// The redraw is skipped when the flag already has the requested value.
void Enable(int32_t item, bool enabled) {
  DialogItem* it = Item(item);
  if (it == nullptr || it->isEnabled == enabled) return;
  it->isEnabled = enabled;
  Redraw(item);
}

// A redraw is requested only while the window is open.
void Redraw(int32_t item) {
  if (Exists(item) && Dialog_PotBase.isOpen) UpdateItem_ModDialog(&Dialog_PotBase, item);
}

void SetLabel(int32_t item, ConstStringRef text) {
  DialogItem* it = Item(item);
  if (it == nullptr) return;
  // Copies the text and its terminator, bounded by the item's own text buffer.
  CopyString_ModDialogUt(text.Chars, it->text, Length_Strings(text) + 1, int32_t(sizeof it->text));
  Redraw(item);
}

// True while a selection from a list is in progress; DisallowChanges waits until it ends.
bool Tracking() { return SelectingFromList_ModDialog(); }

}  // namespace potdialog

using namespace potdialog;

// Only the Zento 50, 70 and 80 families count. With Zento 25, 24 and generic models, a reset also
// checks the output multiplier and Uwe-Ure items.
bool IsZentoAmpl_PotDialog() {
  switch (Type()) {
    case Zento5x:
    case Zento70Usb:
    case Zento70:
    case Zento80Remote:
    case Zento80Local: return true;
    default: return false;
  }
}

bool WindowOpen_PotDialog() { return Dialog_PotBase.isOpen; }

// ---------------------------------------------------------------------------
// What the higher subsystems install.

void (*Hook_FillItemFields_PotDebug)() = NoProc_ModDialogUt;
// Each hook starts as a no-op, so the window runs before the debug, clipboard and I/O-control
// subsystems install their own.
void (*Hook_FillDragFields_PotDebug)() = NoProc_ModDialogUt;
void (*Hook_CreateMenuLists_PotDebug)() = NoProc_ModDialogUt;
void (*Hook_FillProcs_PotDebug)() = NoProc_ModDialogUt;
void (*Hook_SetHighColors_PotDebug)() = NoProc_ModDialogUt;
void (*Hook_SetCopyPasteProcs_CopyToClipboard)(bool, NoProc_Type, bool, NoProc_Type) = [](bool, NoProc_Type, bool,
                                                                                           NoProc_Type) {};
void (*Hook_ClearOld_IOControls)() = NoProc_ModDialogUt;

// ---------------------------------------------------------------------------
// The handler table.

namespace {

// The electrode area is drawn as a drag field, then framed by the I/O controls
// when its value comes from there.
void DrawElectrodeArea(int32_t item) {
  DrawDragItem_ModDialogIcons(item);
  Hook_FrameElectrodeArea_IOControls();
}

// The window's procedures (below).
void ResizeProc(int32_t item);
void Activate();
void AfterFilter(uint8_t& code, char& character, uint8_t& modifiers);
bool HideDialog(int32_t item);
bool BroadcastCall(int32_t code);

// This is the configuration record the window reads its settings from and writes them to.
ConfigurationRecord& Config() { return Settings_Setup; }

// The rows of the window's own items; the modes, stimulus and open-circuit
// handlers bring the rows of the items they serve (ModeHandlerRows). The value
// is the active amplifier's state, which SetActiveAmpl_PotDialog swaps with the copies.
std::vector<HandlerRow> HandlerRows() {
  ZentoState& z = State_ZentoTypes;
  ConfigurationRecord& c = Config();
  PotSettings& p = PotState_PotBase;
  // The gentle mode-switch row binds only when the type has TypeBit(1) or one of the Zento 70
  // bits.
  constexpr uint16_t Z5Z7 = TypeBit(1) | Zento70Types;
  return {
      {MonitorItem_PotDialog, AllTypes, nullptr, ShowMonitorItems, nullptr, nullptr},
      {TuneItem_PotDialog, AllTypes, nullptr, ShowTuneItems, nullptr, nullptr},
      {ShowAllItem_PotDialog, AllTypes, nullptr, ShowAllItems, nullptr, nullptr},
      {ElectrAreaItem_PotDialog, AllTypes, nullptr, nullptr, nullptr, DrawElectrodeArea},
      {AnodicQItem_PotDialog, AllTypes, &z.AnodicCharge, nullptr, nullptr, nullptr},
      {CathodicQItem_PotDialog, AllTypes, &z.CathodicCharge, nullptr, nullptr, nullptr},
      {AutoZeroItem_PotDialog, Controlled, nullptr, AutoZero_PotAuto, nullptr, nullptr},
      {ResetItem_PotDialog, Controlled, nullptr, DoReset_PotDialog, nullptr, nullptr},
      {AutoRangeItem_PotDialog, Controlled, &p.AutoRange, CheckAutoCurrentRange_PotAuto, nullptr, nullptr},
      {AutoRangeMaxItem_PotDialog, Controlled, &p.AutoRangeMax, nullptr, nullptr, nullptr},
      {AutoRangeMinItem_PotDialog, Controlled, &p.AutoRangeMin, nullptr, nullptr, nullptr},
      {AutoRangeRMSItem_PotDialog, Controlled, &p.AutoRangeRMS, nullptr, nullptr, nullptr},
      {GentleCCItem_PotDialog, Z5Z7, &z.TakeOverOnModeSwitch, nullptr, nullptr, nullptr},
      {ExtInputItem_PotDialog, Uncontrolled, &z.Z7.ExternalInput, nullptr, nullptr, nullptr},
      {IRCompItem_PotDialog, Uncontrolled, &z.IRCompensation, nullptr, nullptr, nullptr},
      {ElectrModeItem_PotDialog, Uncontrolled, &z.ElectrodeMode, nullptr, nullptr, nullptr},
      {ChargeResetItem_PotDialog, AllTypes, nullptr, ChargeReset_PotDialog, nullptr, nullptr},
      {DragFrameItem_PotDialog, AllTypes, nullptr, nullptr, nullptr, SimpleFrame_ModDialogIcons},
      {WindowSwitchItem_PotDialog, AllTypes, &c.WindowSwitch[WindowSwitchEntry_PotDialog], SwitchToWindow, nullptr,
       nullptr},
  };
}

// A row is skipped when its item is absent or its mask lacks the current type's bit, so one table
// serves every model.
void Bind(const HandlerRow& row) {
  DialogItem* it = Item(row.item);
  if (it == nullptr || (row.types & TypeBit(Type())) == 0) return;
  // Value, action and update are installed together once any one of them is given. A draw
  // procedure replaces the item's own.
  if (row.value != nullptr || row.action != nullptr || row.update != nullptr)
    FillProcField_ModDialogUt(&Dialog_PotBase, row.item, row.value, row.action, row.update);
  if (row.draw != nullptr) it->drawItemProc = row.draw;
}

}  // namespace

void FillProcs_PotDialog() {
  // The window's own rows are bound first, then the mode rows, whose binding FinishModeHandlers
  // completes.
  for (const HandlerRow& row : HandlerRows()) Bind(row);
  for (const HandlerRow& row : ModeHandlerRows()) Bind(row);
  FinishModeHandlers();
  // The window-switch list acts even when the entry shown is chosen again.
  if (DialogItem* it = Item(WindowSwitchItem_PotDialog)) it->clickExecutes = true;
  // The debug hook runs after the table, so it can replace any handler bound above.
  Hook_FillProcs_PotDebug();
  // Groups 1 to 3 are owned by the monitor, tune and show-all items.
  SetGroupOwner_ModDialogUt(&Dialog_PotBase, 1, MonitorItem_PotDialog);
  SetGroupOwner_ModDialogUt(&Dialog_PotBase, 2, TuneItem_PotDialog);
  SetGroupOwner_ModDialogUt(&Dialog_PotBase, 3, ShowAllItem_PotDialog);
  // CheckItems is the filter that can refuse an item's action, and AfterFilter runs after each
  // processed item.
  SetProcs_ModDialog(&Dialog_PotBase, CheckItems, ResizeProc, Activate, NoProc_ModDialogUt,
                     NoKey_ModDialogUt, NoKey_ModDialogUt, AfterFilter, NoProc_ModDialogUt, HideDialog,
                     BroadcastCall, ReturnTRUE_ModDialogUt);
}

// ---------------------------------------------------------------------------
// Views.

void SetWindow_PotDialog(bool monitor, bool tuning, bool all, bool redraw) {
  // All three view items lose bold first, so only the chosen one ends bold.
  for (int32_t item : {MonitorItem_PotDialog, TuneItem_PotDialog, ShowAllItem_PotDialog})
    if (DialogItem* it = Item(item)) it->textStyle = 0;
  // With the Kova 6 board active, the second set of heights is used.
  const bool board = Kova6Active();
  ConfigurationRecord& c = Config();
  int32_t width = DialogWidth_PotBase;
  int32_t height = 0;
  bool sizeStays = false;
  auto bold = [](int32_t item) {
    if (DialogItem* it = Item(item)) it->textStyle = Bold_TextStyle;
  };
  // Monitor wins over tuning, and tuning over show-all. For example, (true, true, false) stores
  // AmplWindMode 1 and item values 1, 0, 0. No view requested stores AmplWindMode 0.
  if (monitor) {
    bold(MonitorItem_PotDialog);
    c.AmplWindMode = 1;
    height = board ? YposMonitor2_PotBase : YposMonitor1_PotBase;
  } else if (tuning) {
    bold(TuneItem_PotDialog);
    c.AmplWindMode = 2;
    height = board ? YposTuning2_PotBase : YposTuning1_PotBase;
  } else {
    if (all) {
      bold(ShowAllItem_PotDialog);
      c.AmplWindMode = 3;
    } else {
      c.AmplWindMode = 0;
      // With no view requested, the window keeps its size and only the three items' values change.
      sizeStays = true;
    }
    width = ZoomWidth;
    height = board ? ZoomHeight2_PotBase : ZoomHeight1_PotBase;
  }
  SetValue(MonitorItem_PotDialog, monitor ? 1.0 : 0.0);
  SetValue(TuneItem_PotDialog, !monitor && tuning ? 1.0 : 0.0);
  SetValue(ShowAllItem_PotDialog, !monitor && !tuning ? 1.0 : 0.0);
  // A closed window is neither moved nor redrawn here.
  if (sizeStays || !Dialog_PotBase.isOpen) return;
  SetWindowPos_ModDialog(&Dialog_PotBase, 0, 0, height, width);
  if (redraw) Update_ModDialog(&Dialog_PotBase);
}

namespace potdialog {

// These are the action procedures of the three view items, bound in HandlerRows; each resizes and
// redraws at once.
void ShowMonitorItems() { SetWindow_PotDialog(true, false, false, true); }
void ShowTuneItems() { SetWindow_PotDialog(false, true, false, true); }
void ShowAllItems() { SetWindow_PotDialog(false, false, true, true); }

// ---------------------------------------------------------------------------
// Refusals and the window's procedures.

bool IsAmplifierItem(int32_t item) {
  const DialogItem* it = Item(item);
  if (it == nullptr || !it->isExecutable) return false;
  switch (item) {
    case MonitorItem_PotDialog:
    case TuneItem_PotDialog:
    case ShowAllItem_PotDialog:
    case 42:  // the Zento 58 board's break, auto filter and charge reset
    case 43:
    case 44:
    case StopStandbyItem_PotDialog:
    case AutoFilterItem_PotDialog:
    case ChargeResetItem_PotDialog:
    case GentleCCItem_PotDialog:
    case AutoRangeItem_PotDialog:
    case AutoRangeMaxItem_PotDialog:
    case AutoRangeMinItem_PotDialog:
    case AutoRangeRMSItem_PotDialog:
    case WindowSwitchItem_PotDialog: return false;
    default: return true;
  }
}

bool CheckItems(int32_t item) {
  if (!IsAmplifierItem(item)) return false;
  // Gap-free acquisition is checked first and refuses even under a macro hold. A Series refuses
  // unless the macro hold is on.
  if (Hook_IsAcquiring_GapFree()) {
    WriteAlertLine_TermIO("Amplifier functions are NOT allowed during gap-free acquisition!");
    // Returning true refuses the item once the alert line is written.
    return true;
  }
  if (State_StimBase.Acquiring && !State_StimBase.MacroHold) {
    WriteAlertLine_TermIO("Function cannot run while acquiring a Series!");
    return true;
  }
  // The item is remembered for AfterFilter only when it goes through.
  LastProcessedItem = item;
  return false;
}

void DisallowChanges(int32_t item, ConstStringRef message) {
  // Nothing is reset while a list is being tracked, or on a Zento 80.
  if (Tracking() || IsZento80()) return;
  // Only a nonzero value is set back to 0 with a beep and an alert, so a value already at 0 raises
  // no alert.
  if (!Exists(item) || Value(item) == 0.0) return;
  SetValue(item, 0.0);
  Redraw(item);
  Beep_Alert();
  OK_Alert(message);
}

void CheckOutputMultiplier() { DisallowChanges(OutMultiplItem_PotDialog, "The Output Multiplier MUST be set to 1 !"); }

void CheckOutputUweUre() {
  DisallowChanges(OutputUweItem_PotDialog, "The \"Output Uwe-Ure\" MUST be set to x1 !");
}

// The list's value is the entry index passed to the window switcher.
void SwitchToWindow() { Hook_ListSwitch_WindowSwitch(int32_t(Value(WindowSwitchItem_PotDialog))); }

}  // namespace potdialog

namespace {

// With item 0, the view is recomputed as none: AmplWindMode becomes 0 and the size stays as it is.
void ResizeProc(int32_t item) {
  if (item == 0) SetWindow_PotDialog(false, false, false, false);
}

// Copy puts the amplifier state on the clipboard as text; nothing is pasted here.
void Activate() { Hook_SetCopyPasteProcs_CopyToClipboard(true, ToClipboard_ShowAmplifier, false, NoProc_ModDialogUt); }

// Refreshes the debug view once for each processed item in the window's own range, then clears the
// mark so later events do not repeat the refresh.
void AfterFilter(uint8_t&, char&, uint8_t&) {
  if (LastProcessedItem >= 1 && LastProcessedItem <= LastOwnItem_PotDialog) Hook_Update_PotDebug();
  LastProcessedItem = 0;
}

// Closing hides the window, and returning true reports the request as handled.
bool HideDialog(int32_t) {
  Hide_ModDialog(&Dialog_PotBase);
  return true;
}

// Code 1 redraws and code 2 refills the colours. Code 3 resets the font and redraws, and code 4
// copies key bindings. Code 5 hides and code 6 shows the window-switch item; other codes do
// nothing, and every code returns true.
bool BroadcastCall(int32_t code) {
  switch (code) {
    case 1: Update_ModDialog(&Dialog_PotBase); break;
    case 2: FillDialogColors(); break;
    case 3:
      SetFont_DialogUt(&Dialog_PotBase, NoProc_ModDialogUt);
      Update_ModDialog(&Dialog_PotBase);
      break;
    case 4:
      // The board's items answer the command keys of the potentiostat items they stand for.
      CloneKeys_Pot58();
      for (const Pot58Item& p : Items_Pot58) {
        DialogItem* board = Item(p.item);
        const DialogItem* from = Item(p.keyFrom);
        // An entry that is not defined, or whose board or source item is absent, keeps its keys.
        if (board == nullptr || from == nullptr || !p.defined) continue;
        board->keyChar = from->keyChar;
        board->keyCode = from->keyCode;
        board->keyModifiers = from->keyModifiers;
        board->anyModifier = from->anyModifier;
      }
      break;
    case 5:
      if (DialogItem* it = Item(WindowSwitchItem_PotDialog)) {
        if (Dialog_PotBase.isOpen) HideItem_ModDialog(&Dialog_PotBase, WindowSwitchItem_PotDialog);
        MoveHideIcon_DialogUt(*it, false);
      }
      break;
    case 6:
      if (DialogItem* it = Item(WindowSwitchItem_PotDialog)) {
        MoveHideIcon_DialogUt(*it, true);
        Update_ModDialog(&Dialog_PotBase);
      }
      break;
    default: break;
  }
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Name, active amplifier, reset.

namespace potdialog {

// The model name comes from the family's version letter or from the Z8 amplifier. It is copied to
// AmplifierName and then to PotName_PotBase, each copy bounded by its target.
void SetAmplifierName(StringRef title) {
  ProgramState& p = State_StimBase;
  char name[64] = "";
  switch (Type()) {
    case Zento5x: VersionToName_Z5Panel(State_ZentoTypes.VersionLetter, name); break;
    case Zento70Usb:
    case Zento70: VersionToName_Z7Panel(State_ZentoTypes.VersionLetter, name); break;
    case Zento80Remote:
    case Zento80Local: VersionToName_Z8Ampl(name); break;
    case Zento25: Assign_Strings(name, "Zento25"); break;
    case Zento24: Assign_Strings(name, "Zento24"); break;
    default: Assign_Strings(name, "Pot"); break;
  }
  CopyString_ModDialogUt(name, p.AmplifierName, int32_t(sizeof name), int32_t(sizeof p.AmplifierName));
  CopyString_ModDialogUt(p.AmplifierName, PotName_PotBase, int32_t(sizeof p.AmplifierName),
                         int32_t(sizeof PotName_PotBase));
  // Zento 80 titles add where the amplifier is driven from, for example the name plus " Remote".
  // An unlisted type shows "Potentiostat", although its name is "Pot".
  switch (Type()) {
    case Zento5x:
    case Zento70Usb:
    case Zento70:
    case Zento25:
    case Zento24: Assign_Strings(title, p.AmplifierName); break;
    case Zento80Remote:
      Assign_Strings(title, p.AmplifierName);
      Concat_Strings(title, " Remote");
      break;
    case Zento80Local:
      Assign_Strings(title, p.AmplifierName);
      Concat_Strings(title, " Local");
      break;
    default: Assign_Strings(title, "Potentiostat"); break;
  }
}

}  // namespace potdialog

namespace {

// The window's side of the active amplifier: its cell displays, what only
// the first amplifier has, and the filters it leaves free.
void ShowActiveAmpl(int32_t index) {
  // Any index other than 1 selects the first amplifier's items.
  ICellItem = index == 1 ? ICell2Item_PotDialog : ICell1Item_PotDialog;
  UCellItem = index == 1 ? UCell2Item_PotDialog : UCell1Item_PotDialog;
  const bool first = index == 0;
  // These items are enabled only while the first amplifier is active.
  for (int32_t item : {IRCompItem_PotDialog, IRCompOnItem_PotDialog, IRCompHItem_PotDialog, GentleCCItem_PotDialog})
    Enable(item, first);
  // Entry 2 of the electrode-mode list is enabled only for the first amplifier. Outside the Zento
  // 50 family, so is entry 2 of the amplifier-mode list.
  if (Exists(ElectrModeItem_PotDialog)) EnableItemInList_ModDialogUt(&Dialog_PotBase, ElectrModeItem_PotDialog, 2, first);
  if (!IsZento5x() && Exists(AmplModeItem_PotDialog))
    EnableItemInList_ModDialogUt(&Dialog_PotBase, AmplModeItem_PotDialog, 2, first);
  // On a Zento 50 without an active Kova 6 board, the control-bandwidth items and electrode mode
  // also follow the first amplifier.
  if (IsZento5x() && !Kova6Active())
    for (int32_t item : {CtrlBandwItem_PotDialog, CtrlBandwH2Item_PotDialog, CtrlBandwH1Item_PotDialog,
                         ElectrModeItem_PotDialog})
      Enable(item, first);
  Hook_UpdateAutoFilter_PotDialog();
}

// The window's items and the configuration's channels those of the active
// amplifier: E-cell, I-cell and the current range's scaling read and set the
// inputs of the amplifier the window operates.
void FollowActiveAmpl(int32_t index) {
  const ZentoState& z = State_ZentoTypes;
  ConfigurationRecord& c = Config();
  if (IsZento5x()) {
    ShowHideItems_Pot58();
    SyncPot58Items();
  }
  // Only for AmplKind 0 do the configuration's voltage, current and holding channels take the
  // state's ADC and DAC numbers.
  if (State_StimBase.AmplKind == 0) {
    c.VoltageIn = z.VoltageAdc;
    c.CurrentIn = z.CurrentAdc;
    c.HoldOut = z.StimDac;
  }
  ShowActiveAmpl(index);
}

}  // namespace

void SetActiveAmpl_PotDialog(int32_t index) {
  // Any value other than 1, for example 2 or -1, selects amplifier 0.
  index = index == 1 ? 1 : 0;
  ZentoState& z = State_ZentoTypes;
  ProgramState& p = State_StimBase;
  ConfigurationRecord& c = Config();
  // The family panel swaps the chosen amplifier into State_ZentoTypes first, because every step
  // below reads that state.
  if (IsZento5x())
    SetActiveAmpl_Z5Panel(index);
  else
    SetActiveAmpl_Z7Panel(index);
  FollowActiveAmpl(index);

  // AmplMode 1 gives program mode 4 held at IInitial, and any other mode gives mode 3 at EInitial.
  // SavedHolding then takes the same value.
  if (z.AmplMode == 1) {
    p.AmplifierMode = 4;
    p.HoldingPotential = z.IInitial;
  } else {
    p.AmplifierMode = 3;
    p.HoldingPotential = z.EInitial;
  }
  p.SavedHolding = p.HoldingPotential;

  ParameterChannel& area = c.SealResistance;
  // When the seal-resistance channel's source is 16, its value and stored value take this
  // amplifier's electrode area.
  if (area.source == 16) {
    area.value = z.ElectrodeArea;
    area.storedValue = z.ElectrodeArea;
  }

  // The range, cell modes, holding output and mode configuration are refreshed for the new
  // amplifier, and the charges restart from zero.
  ActivateCurrentRange_PotDialog();
  GetCellModes_PotDialog();
  SetVHold_Amplifier();
  ConfigureMode_PotDialog(true);
  ChargeReset_PotDialog();
  Hook_ClearOld_IOControls();
  Hook_ResetOsciTitle_PotDialog();

  // Heights differ with the Kova 6 board, so an open window reapplies its current view without a
  // redraw and then updates once. A debug window in show-all keeps its size.
  if (Kova6Present() && Dialog_PotBase.isOpen) {
    if (!(DebugOn_PotBase && c.AmplWindMode == 3))
      SetWindow_PotDialog(Value(MonitorItem_PotDialog) != 0.0, Value(TuneItem_PotDialog) != 0.0,
                          Value(ShowAllItem_PotDialog) != 0.0, false);
    Update_ModDialog(&Dialog_PotBase);
  }
  Hook_Update_PotDebug();
}

namespace {

// Which amplifier and board a state is: the family's defaults leave the
// first amplifier's identity in every slot, and the next switch of the
// amplifiers would then file the active amplifier's calibration under the
// other one (the first amplifier read its current and set its potential
// with the second board's scale after a reset).
void KeepSlot(ZentoState& s, const ZentoState& was) {
  s.AmplIndex = was.AmplIndex;
  s.HasSecondAmpl = was.HasSecondAmpl;
  s.IsSecondAmpl = was.IsSecondAmpl;
  s.Z5.ActiveBoard = was.Z5.ActiveBoard;
}

void DefaultStateKeepingSlots() {
  // Copies are taken before GetDefaultState_Z5Panel overwrites the active state and both slots.
  const ZentoState active = State_ZentoTypes;
  const ZentoState slots[2] = {States_ZentoTypes[0], States_ZentoTypes[1]};
  GetDefaultState_Z5Panel();
  KeepSlot(State_ZentoTypes, active);
  // Each slot gets back its own identity, and the active state gets back its own.
  for (int32_t i = 0; i < 2; ++i) KeepSlot(States_ZentoTypes[i], slots[i]);
}

}  // namespace

void DoReset_PotDialog() {
  ProgramState& p = State_StimBase;
  p.HoldingPotential = 0.0;
  p.SavedHolding = 0.0;
  if (IsZento5x()) {
    if (Kova6Active()) {
      Reset_Pot58();
    } else {
      // The two amplifiers are reset one by one only when the Kova 6 board is absent. The second
      // is reset first, so the first ends active.
      const bool two = HasSecond() && !Kova6Present();
      if (two) {
        SetActiveAmpl_Z5Panel(1);
        DefaultStateKeepingSlots();
        LoadTheState_Z5Panel();
      }
      SetActiveAmpl_Z5Panel(0);
      DefaultStateKeepingSlots();
      LoadTheState_Z5Panel();
      // Switching the window to amplifier 1 and back runs SetActiveAmpl_PotDialog's refresh for
      // each and leaves the first amplifier active.
      if (two) {
        SetActiveAmpl_PotDialog(1);
        SetActiveAmpl_PotDialog(0);
      }
    }
  } else if (IsZento70()) {
    // The Zento 70 takes its defaults and then applies them with LoadTheState_Z7Panel.
    GetDefaultState_Z7Panel();
    LoadTheState_Z7Panel();
  } else if (IsZento80()) {
    Reset_Z8Ampl();
  }
  // For every family, the range, cell modes and ADC/DAC values are refreshed, and an open window
  // is redrawn.
  ActivateCurrentRange_PotDialog();
  GetCellModes_PotDialog();
  UpdateAdcAndDacValues_Amplifier();
  if (Dialog_PotBase.isOpen) Update_ModDialog(&Dialog_PotBase);
}

bool ResetAmplifier_PotDialog(bool again) {
  ProgramState& p = State_StimBase;
  p.HoldingPotential = 0.0;
  p.SavedHolding = 0.0;
  bool result;
  if (again) {
    // A repeat initialisation passes false to InitInterface_PotInit; a first one passes true.
    result = InitInterface_PotInit(false);
    // The initialisation leaves the amplifier in its default state, three
    // electrodes among it: the mode the person chose (kept in the settings)
    // goes back on, else a calibration or "Initialize" switched the
    // potentiostat over, and the next quit stored that.
    if (result && (IsZento5x() || IsZento70())) SetElect3_Amplifier();
    if (Dialog_PotBase.isOpen) {
      // For non-Zento models, a nonzero value in either of these two items is set back to 0 with
      // an alert.
      if (!IsZentoAmpl_PotDialog()) {
        CheckOutputMultiplier();
        CheckOutputUweUre();
      }
      // The initialisation may have changed the active amplifier (a Zento 70
      // starts on its disk, a Zento 58 on its potentiostat after its Kova
      // board was calibrated): the window and the channels it reads follow
      // it. With the channels left on the Kova board, its current monitor was
      // scaled by the potentiostat's current range, 0.02 A per volt.
      if (IsZentoAmpl_PotDialog()) FollowActiveAmpl(State_ZentoTypes.AmplIndex == 1 ? 1 : 0);
      ActivateCurrentRange_PotDialog();
      GetCellModes_PotDialog();
      Update_ModDialog(&Dialog_PotBase);
    }
  } else {
    result = InitInterface_PotInit(true);
  }
  // Menus and the debug view are updated whether or not the initialisation succeeded, and its
  // result is returned unchanged.
  UpdateInfo_PotMenus();
  Update_PotMenus();
  Hook_Update_PotDebug();
  return result;
}

void GetCellModes_PotDialog() {
  // Only Zento models have cell modes to show.
  if (!IsZentoAmpl_PotDialog()) return;
  const ZentoState& z = State_ZentoTypes;
  if (IsZento5x()) {
    UpdateZento51Modes();
    if (HasSecond()) {
      if (Kova6Present())
        UpdateZento58Modes();
      else
        UpdateZento52Modes();
    }
    Redraw(ModeList1Item_PotDialog);
    Redraw(ModeList2Item_PotDialog);
  } else {
    // CellMode 0, 1 and 2 light the cell, standby and OCP items respectively, one at a time.
    SetValue(CellItem_PotDialog, z.CellMode == 0 ? 1.0 : 0.0);
    SetValue(StandbyItem_PotDialog, z.CellMode == 1 ? 1.0 : 0.0);
    SetValue(OCPItem_PotDialog, z.CellMode == 2 ? 1.0 : 0.0);
    for (int32_t item : {CellItem_PotDialog, StandbyItem_PotDialog, OCPItem_PotDialog}) Redraw(item);
  }
  // On a remotely driven Zento 80, the external input is enabled only in standby.
  if (Type() == Zento80Remote) Enable(ExtInputItem_PotDialog, z.CellMode == 1);
  // Leaving standby (at the switches or the model's own) makes the open-circuit potential measurable again.
  EnableOCPSet();
  // Scaling counts as valid outside standby. In standby it is valid only with the Kova 6 board
  // active or in debug mode.
  const bool valid = z.CellMode != 1 || Kova6Active() || DebugOn_PotBase;
  ValidateScaling(UCellItem, valid);
  ValidateScaling(ICellItem, valid);
  UpdateAutoZero();
}

// Zeroes both charge timers and the active amplifier's charges, plus the other slot's charges when
// SecondAmplifier_PotDialog names one.
void ChargeReset_PotDialog() {
  QTime_PotBase[0] = 0.0;
  QTime_PotBase[1] = 0.0;
  State_ZentoTypes.AnodicCharge = 0.0;
  State_ZentoTypes.CathodicCharge = 0.0;
  int32_t other = 0;
  if (SecondAmplifier_PotDialog(other)) {
    States_ZentoTypes[other].AnodicCharge = 0.0;
    States_ZentoTypes[other].CathodicCharge = 0.0;
  }
  Redraw(AnodicQItem_PotDialog);
  Redraw(CathodicQItem_PotDialog);
}

// ---------------------------------------------------------------------------
// Start-up and shutdown.

namespace {

// The full height of the window by amplifier type, before the hidden items are taken off.
int32_t FullHeight() {
  const ConfigurationRecord& c = Config();
  switch (Type()) {
    case Zento5x:
      // Zento 50 heights are 442 for one amplifier and 492 for two. With the Kova 6 board the base
      // is 425, plus 122 when the compensation items show and minus 17 when the charge items show,
      // never below 492; for example, 425 + 122 - 17 = 530.
      if (!HasSecond()) return 442;
      if (Kova6Present()) {
        int32_t height = 425;
        if (!c.HideCompItems) height += 122;
        if (!c.HideChargeItems) height -= 17;
        return std::max(height, 492);
      }
      return 492;
    case Zento70Usb:
    // The Zento 70 uses 485, or 521 with a second amplifier, plus 20 with option 5; for example,
    // 541.
    case Zento70: return (HasSecond() ? 521 : 485) + (Z7Option(5) ? 20 : 0);
    case Zento80Remote:
    case Zento80Local: return 357;
    case Zento25:
    case Zento24: return 344;
    default: return 256;
  }
}

void OpeningFailed(ConstStringRef message) {
  Beep_Alert();
  OK_Alert(message);
  Dialog_PotBase.isDone = true;
}

// The amplifier window of a patch-clamp configuration without a potentiostat
// (an amplifier of its own, or none chosen) is not this one: it stays as the
// amplifier interface opens it.
bool (*OtherAmplifierWindow)() = nullptr;

// The configuration names a potentiostat model: the Zento 50 family (whose
// Zento 58 carries the Kova 6 patch-clamp board the patch-clamp program
// drives), the Zento 70 and 80 families, the Zento 25 and 24 and the
// generic one.
bool PotentiostatConfigured() {
  // This relies on the type numbering: every type from Zento70Usb through Generic counts, plus
  // Zento5x.
  const uint8_t type = Settings_Setup.ActiveAmpl;
  return type == Zento5x || (type >= Zento70Usb && type <= Generic);
}

// Only the patch-clamp program without a configured potentiostat hands over to the window
// installed before this module. In every other case, or when there was no earlier window, this
// window opens.
bool InitializeWindow() {
  if (ProgramKind_StimBase == KindPatchClamp_StimBase && !PotentiostatConfigured() && OtherAmplifierWindow != nullptr)
    return OtherAmplifierWindow();
  return Initialize_PotDialog();
}

// The board's items show what its table holds when they are drawn.
void DrawItem(int32_t item) {
  // Items that belong to the Kova 6 table are synchronised from it before they are drawn.
  if (Kova6Present() && Item_Pot58(item) != nullptr) SyncPot58Items();
  Redraw(item);
}

void DrawWindow() {
  SyncPot58Items();
  if (Dialog_PotBase.isOpen) Update_ModDialog(&Dialog_PotBase);
}

void ShowItem(int32_t item, bool show) {
  DialogItem* it = Item(item);
  // Does nothing when the visibility is unchanged. Hiding erases the item on screen before
  // clearing the flag; showing sets the flag before redrawing.
  if (it == nullptr || it->isVisibleItem == show) return;
  if (!show && Dialog_PotBase.isOpen) HideItem_ModDialog(&Dialog_PotBase, item);
  it->isVisibleItem = show;
  if (show) Redraw(item);
}

void MoveItemDown(int32_t item, int32_t y) {
  const DialogItem* it = Item(item);
  // The item only ever moves downward. For example, a top of 100 with y = 140 shifts by 40, while
  // a top of 150 stays put.
  if (it != nullptr && it->frame.top < y) RepositionItem_ModDialogUt(&Dialog_PotBase, item, 0, y - it->frame.top);
}

bool AmplifierOnly() { return AmplOnly_StimBase; }

// Maps the Z8 amplifier's item names to this window's items for its redraw hook.
void RedrawZ8Item(Z8Item item) {
  switch (item) {
    case Z8Item::ControlBandwidth: Redraw(CtrlBandwItem_PotDialog); break;
    case Z8Item::CurrentFilter: Redraw(IFilterItem_PotDialog); break;
    case Z8Item::Overload: Redraw(OverloadDiskItem_PotDialog); break;
    case Z8Item::ExternalInput: Redraw(ExtInputItem_PotDialog); break;
    case Z8Item::RangeList: Redraw(IRangeItem_PotDialog); break;
  }
}

}  // namespace

bool Initialize_PotDialog() {
  ConfigurationRecord& c = Config();
  // An already open window is left as it is and counts as success.
  if (Dialog_PotBase.isOpen) return true;
  // When all dialog layouts are being written, every hidden group is shown first.
  if (WriteAllDialogs_ModDialog) {
    // The stored layout holds every item.
    c.HideCompItems = false;
    c.HideChargeItems = false;
    c.HideDensityItems = false;
  }
  DialogWidth_PotBase = 234;
  ZoomWidth = 234;
  ZoomHeight2_PotBase = 0;
  char title[64] = "";
  SetAmplifierName(title);
  // The patch-clamp program names its amplifier window as its other windows name it.
  if (ProgramKind_StimBase == KindPatchClamp_StimBase) Assign_Strings(title, "Amplifier");

  // For example, a Zento 70 with one amplifier starts at 485. Hiding the charge and density items
  // leaves 383, and amplifier-only mode then leaves 301.
  int32_t height = FullHeight();
  if (c.HideChargeItems) height -= 43;
  if (c.HideDensityItems) height -= 59;
  if (AmplOnly_StimBase) height -= 82;
  if (c.AmplProtocols > 0) ZoomWidth += 162;
  // The zoom height adds 32 for a remote Zento 80 and 54 for a local one.
  int32_t zoomHeight = height + (Type() == Zento80Remote ? 32 : Type() == Zento80Local ? 54 : 0);
  int32_t width = 234;
  // Debug mode widens the window to 699 and raises the height to at least 602 (Zento 50) or 620
  // otherwise; the zoom height then equals the height.
  if (DebugOn_PotBase) {
    ZoomWidth = std::max(ZoomWidth, 699);
    height = std::max(height, IsZento5x() ? 602 : 620);
    width = 699;
    zoomHeight = height;
  }
  // ZoomHeight1 takes the computed height, while ZoomHeight2 stays at the 0 set above.
  ZoomHeight1_PotBase = height;

  // A failure here or in the next step sounds an alert, marks the dialog done and returns false.
  if (!InitializeRecord_ModDialogUt(&Dialog_PotBase, ItemVector_PotBase, true, true, title, "Potentiostat",
                                    c.DialogFont, c.DialogFontSize, LastItem_PotBase, c.AmplLeft, c.AmplTop + height,
                                    width, height, 900)) {
    OpeningFailed("Amplifier Dialog could not be initialized!");
    return false;
  }
  if (!Initialize_ModDialog(&Dialog_PotBase, 0, FillDialog_PotDialog, CreateMenuLists_PotDialog, true, true, false,
                            false, false, "E")) {
    OpeningFailed("Amplifier Dialog could not be opened!");
    return false;
  }
  // The stored view is applied without a redraw; mode 0 leaves the size as built.
  switch (c.AmplWindMode) {
    case 1: SetWindow_PotDialog(true, false, false, false); break;
    case 2: SetWindow_PotDialog(false, true, false, false); break;
    case 3: SetWindow_PotDialog(false, false, true, false); break;
    default: break;
  }
  SetMaxZoom_ModDialogUt(&Dialog_PotBase, c.AmplLeft, c.AmplTop, ZoomWidth, zoomHeight, true, DebugOn_PotBase);

  OverloadTime = 0.0;
  OverloadShown1 = OverloadShown2 = false;
  WasOverload1 = WasOverload2 = false;

  // Drag fields, groups and procedures are bound first, then the Kova 6 procedures, and all values
  // are checked before amplifier 0 is made active and refreshes everything from its state.
  FillDragFields_PotDialog();
  DefineItemGroups();
  FillProcs_PotDialog();
  if (Kova6Present()) FillPot58Procs();
  CheckAllValues_ModDialogUt(&Dialog_PotBase);

  SetActiveAmpl_PotDialog(0);
  ConfigureMode_PotDialog(false);

  if (ConfigMode_ModDialogTools == 1 || ConfigMode_ModDialogTools == 3)
    if (DialogItem* it = Item(WindowSwitchItem_PotDialog)) MoveHideIcon_DialogUt(*it, false);

  // The second amplifier's current display is scaled by its own range.
  if (Kind() == 0 && HasSecond()) {
    // The second amplifier's current display is scaled from the second slot's range, using the Z7
    // or Z5 table. With the Kova 6 board present it is scaled through the board instead, and both
    // of its displays are marked valid.
    const ZentoState& ring = States_ZentoTypes[1];
    double rangeCurrent = 0.0;
    if (!IsZento5x()) {
      SetZ7ICellScaling(ring.Z7.CurrentRange, rangeCurrent, ICell2Item_PotDialog);
    } else if (Kova6Present()) {
      SetZ5CurrentScaling(ICell2Item_PotDialog);
      ValidateScaling(UCell2Item_PotDialog, true);
      ValidateScaling(ICell2Item_PotDialog, true);
    } else {
      SetZ5ICellScaling(ring.Z5.CurrentRange5, rangeCurrent, ICell2Item_PotDialog);
    }
  }

  // The window is shown only when the configuration asks for it; otherwise it stays built but
  // hidden.
  if (c.AmplShow) {
    Show_ModDialog(&Dialog_PotBase);
    Update_ModDialog(&Dialog_PotBase);
  }
  Hook_Update_PotDebug();
  // The layout is stored only after every group was shown above.
  if (WriteAllDialogs_ModDialog) StoreAndAlert_ModDialog(&Dialog_PotBase, "Potentiostat");
  return true;
}

void Shutdown_PotDialog() { Shutdown_ModDialog(&Dialog_PotBase); }

// Resets the window record and the shared window state, then installs the hooks.
void InitModule_PotDialog() {
  ClearRecord_ModDialogUt(&Dialog_PotBase);
  ReadOverTime = 0.0;
  OverloadTime = 0.0;
  OverloadShown1 = OverloadShown2 = false;
  WasOverload1 = WasOverload2 = false;
  ICellItem = ICell1Item_PotDialog;
  UCellItem = UCell1Item_PotDialog;
  LastProcessedItem = 0;
  PotName_PotBase[0] = 0;
  QTime_PotBase[0] = QTime_PotBase[1] = 0.0;
  DebugOn_PotBase = false;

  // Where the amplifier interface, the drivers and the monitor reach the window.
  if (Hook_Initialize_PotDialog != InitializeWindow) OtherAmplifierWindow = Hook_Initialize_PotDialog;
  // The earlier hook is kept as OtherAmplifierWindow only when it is not InitializeWindow itself.
  // This stops a second InitModule_PotDialog call from making InitializeWindow call itself.
  Hook_Initialize_PotDialog = InitializeWindow;
  Hook_ResetAmplifier_PotDialog = ResetAmplifier_PotDialog;
  Hook_SetActiveAmpl_PotDialog = SetActiveAmpl_PotDialog;
  Hook_DoReset_PotDialog = DoReset_PotDialog;
  Hook_ChargeReset_PotDialog = ChargeReset_PotDialog;
  Hook_IsZentoAmpl_PotDialog = IsZentoAmpl_PotDialog;
  Hook_WindowOpen_PotDialog = WindowOpen_PotDialog;
  Hook_DrawItem_PotDialog = DrawItem;
  Hook_DrawItem_PotAuto = DrawItem;
  Hook_DrawWindow_PotDialog = DrawWindow;
  Hook_RedrawItem_PotDialog = RedrawZ8Item;
  Hook_ShowItem_PotDialog = ShowItem;
  Hook_MoveItemDown_PotDialog = MoveItemDown;
  Hook_AmplifierOnly_PotDialog = AmplifierOnly;
  InstallModeHooks();
  InstallReadingHooks();
  InstallRangeHooks();
}
