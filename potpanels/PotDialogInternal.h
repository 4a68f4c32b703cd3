#pragma once
#include <cstdint>
#include <vector>

#include "dialogs/ModDialogUt.h"
#include "potentiostat/PotBase.h"
#include "potentiostat/ZentoTypes.h"
#include "potpanels/PotDialog.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"

// What the sources of the potentiostat window share: its state, the tests on
// the amplifier type, small item helpers and the shape of the handler table.
// The program state's holding value, mode and last value are HoldingPotential,
// AmplifierMode (3 potentiostatic, 4 galvanostatic) and SavedHolding.
namespace potdialog {

// ---------------------------------------------------------------------------
// Module state.

extern int32_t ICellItem;        // the active amplifier's I-cell display (20 or 22)
extern int32_t UCellItem;        // its E-cell display (16 or 18)
extern int32_t ZoomWidth;        // width of the "Show All" view
extern double ReadOverTime;      // last time the overload bits were read
extern double OverloadTime;      // last time the overload marks blinked
extern bool OverloadShown1;
extern bool OverloadShown2;
extern bool WasOverload1;
extern bool WasOverload2;
extern int32_t LastProcessedItem;  // the amplifier item last let through by the refusal check; 0 none

// ---------------------------------------------------------------------------
// Amplifier type and its families, as the configuration says ("ActiveAmpl").

constexpr int32_t Zento5x = 1;
constexpr int32_t Zento70Usb = 3;
constexpr int32_t Zento70 = 4;
constexpr int32_t Zento80Remote = 5;
constexpr int32_t Zento80Local = 6;
constexpr int32_t Zento25 = 7;
constexpr int32_t Zento24 = 8;
constexpr int32_t Generic = 9;

// Any code that names no model of its own (none chosen, undefined) is the generic potentiostat.
inline int32_t Type() {
  const int32_t type = Settings_Setup.ActiveAmpl;
  return type == Zento5x || (type >= Zento70Usb && type <= Zento24) ? type : Generic;
}
inline bool IsZento5x() { return Type() == Zento5x; }
inline bool IsZento70() { return Type() == Zento70Usb || Type() == Zento70; }
inline bool IsZento80() { return Type() == Zento80Remote || Type() == Zento80Local; }
// The program state's amplifier kind: 0 register-controlled, 1 serial, 4 no computer control.
inline int32_t Kind() { return State_StimBase.AmplKind; }
inline ZentoState& S() { return State_ZentoTypes; }
inline bool HasSecond() { return State_ZentoTypes.HasSecondAmpl; }
// The Zento 58's Kova 6 board is the second amplifier / is the active one.
bool Kova6Present();
bool Kova6Active();
// Bit b of the Zento 70's capability set ("Z7Options").
inline bool Z7Option(int32_t bit) { return (State_ZentoTypes.Z7.Capabilities & (1u << bit)) != 0; }
// No AD/DA board: the configured board kind is 4.
bool NoBoard();
bool ChargeHidden();
bool DensityHidden();

// ---------------------------------------------------------------------------
// Items of Dialog_PotBase.

// The item, or null when the number is out of range or the item is empty.
DialogItem* Item(int32_t item);
bool Exists(int32_t item);
double Value(int32_t item);
void SetValue(int32_t item, double value);
void Enable(int32_t item, bool enabled);
void Redraw(int32_t item);
void SetLabel(int32_t item, ConstStringRef text);
// TRUE while the user is still choosing in an open popup list (selection mode 1).
bool Tracking();

// ---------------------------------------------------------------------------
// The handler table: one row per item and family of types. The value is what
// the item shows and edits (null: its own value); action runs after a change,
// update before the value is drawn, draw draws the item itself.

constexpr uint16_t TypeBit(int32_t type) { return uint16_t(1u << type); }
constexpr uint16_t AllTypes = 0x3FE;  // 1..9
constexpr uint16_t Controlled = TypeBit(1) | TypeBit(3) | TypeBit(4) | TypeBit(5) | TypeBit(6);
constexpr uint16_t Zento70Types = TypeBit(3) | TypeBit(4);
constexpr uint16_t Zento80Types = TypeBit(5) | TypeBit(6);
constexpr uint16_t Uncontrolled = TypeBit(7) | TypeBit(8) | TypeBit(9);

struct HandlerRow {
  int32_t item;
  uint16_t types;
  void* value;
  NoProc_Type action;
  NoProc_Type update;
  ItemProc_Type draw;
};

// ---------------------------------------------------------------------------
// Handlers of the topic sources (the names their Parts give).

// Views, refusals, window procedures (PotDialog.cpp).
void ShowMonitorItems();
void ShowTuneItems();
void ShowAllItems();
bool IsAmplifierItem(int32_t item);
bool CheckItems(int32_t item);
void DisallowChanges(int32_t item, ConstStringRef message);
void CheckOutputMultiplier();
void CheckOutputUweUre();
void SwitchToWindow();
void SetAmplifierName(StringRef title);

// Items, lists, colours (PotDialog_Window.cpp).
void FillZento80SoftPanel();
void FillProtocolItems(int32_t x, int32_t& y);
void DefineItemGroups();
void FillDialogColors();
// The Zento 58 board's items: their number fields and handlers, and the window's
// items brought in line with the board's table (values, enabling, visibility).
void FillPot58Procs();
void SyncPot58Items();

// Modes (PotDialog_Modes.cpp).
void SetZento51Modes();
void SetZento52Modes();
void SetZento58Modes();
void UpdateZento51Modes();
void UpdateZento52Modes();
void UpdateZento58Modes();
void UpdateAmplMode();
void SetControlBandwidth();
void UpdateControlBandwidth();
void DoSetInitialPotential();
void SetInitDensity();
void UpdateCurrentDensity();
void SetIDensity();
void GetZ8CurrBandwidth();
void SetZ8CurrBandwidth();

// Stimulus (PotDialog_Stimulus.cpp).
void SetZ7StimFilter();
void UpdateZ7StimFilter();
void SetZ5StimFilter();
void SetZ7VoltageBandwidth();
void SetZ5InputBandwidth();
void SetZ7CurrFilterFreq();
void SetZ7CurrFilterResp();
void SetNotchFilters();
void SetIRCompensation();
void ToggleIRCompensation();
void SetZ7ElectrodeMode();
void SetZ5ElectrodeMode();
void SetExternalInput();
void SetSubtractionActive();
void SetSubtractionValue();
void UpdateSubtractionValue();
void SetAutoFilter();

// Open-circuit potential, amplifier choice, protocols (PotDialog_Ocp.cpp).
void MeasureOCP1();
void MeasureOCP2();
void DrawOCPItems(int32_t item);
void UpdateActiveAmpl();
void UpdateAutoZero();
void LocalModeError();
void AssignProtocol();
void ExecuteProtocol();

// Modes, stimulus and open-circuit potential: the Zento 58 board's
// items this window's handlers touch, the current-range item in use, the
// automatic subtraction and one open-circuit reading.
constexpr int32_t Pot58IRangeItem = 36;           // the board's gain list
constexpr int32_t Pot58ElectrodeAreaItem = 47;    // the board's electrode-area field
// 36 while the Kova 6 board is the active amplifier, else 37.
int32_t GetIRangeItem();
// Buttons 9 and 10 ("Set", "OCP-Set") enabled only in potentiostatic mode outside standby.
void EnableOCPSet();
// After the subtraction was switched or the initial value changed: measures
// and sets the subtraction value while it is active, then waits 6 / B s.
void Z5AutoSubtraction();
// The mean of 500 samples 0.4 ms apart on adc, scaled to volts by the
// channel's factor and offset. FALSE (the notebook says why) when the
// interface could not sample.
bool MeasureOCPValue(int32_t adc, double& ocp);
// The operations of the modes, the stimulus handlers and the open-circuit
// potential installed where amplifier/ and potentiostat/ call them
// (InitModule_PotDialog runs it).
void InstallModeHooks();
// The handler-table rows of the items these handlers serve, bound after the
// window's own rows (the local Zento 80's refusals come last), and what the
// rows cannot say (an item that shows a value but cannot be operated).
std::vector<HandlerRow> ModeHandlerRows();
void FinishModeHandlers();

// Readings (PotDialog_Readings.cpp).
void ValidateScaling(int32_t item, bool valid);

// Ranges (PotDialog_Ranges.cpp).
void SetZ5CurrentScaling(int32_t item);
void SetZ5ICellScaling(int32_t range, double& rangeCurrent, int32_t item);
void SetZ7ICellScaling(int32_t range, double& rangeCurrent, int32_t item);
// (A range current of 0: the range has no fixed scaling, or is not in the table.)
// List entry to gain (A/V of monitor output) and back, for the present family.
double EnumToGain(int32_t index);
int32_t GainToEnum(double gain);
// An index read from a stored state (a range, a filter, a mode) names a list
// entry only when it lies in 0..count - 1; any other index gives fallback.
constexpr int32_t BoundedIndex(int32_t index, int32_t count, int32_t fallback) {
  return index >= 0 && index < count ? index : fallback;
}
// Sets a list item's index when it names one of its entries; FALSE, and the
// item unchanged, for an index that does not.
bool SetListIndex(int32_t item, int32_t index);
// What the automatics and the Zento 80 driver ask of the range list: its
// index (the front panel's range while the window has none), setting it, and
// the booster entry's text.
int32_t RangeListValue();
void SetRangeListValue(int32_t index);
void SetBoosterEntry(ConstStringRef text);
// The operations of the readings and of the ranges installed where amplifier/
// calls them (InitModule_PotDialog runs both).
void InstallReadingHooks();
void InstallRangeHooks();

}  // namespace potdialog
