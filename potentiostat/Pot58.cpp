/*
 * Drives one amplifier board's section of a potentiostat dialog through a table of items, each
 * linking a control to the board state in State_K5Types. The table is filled lazily from
 * Definitions. FillDialog places the items, and FillDragFields, FillProcs, CreateMenuLists,
 * FillDialogColors and CloneKeys add number formats, actions, present values, colours and keys. An
 * item's action reads its value and calls the K5Panel setters, after which Update copies the board
 * state to the Zento state and refreshes the scalings. The dialog reaches back through the Hook
 * pointers, which start as no-ops or as this file's own functions and can be reassigned.
 */
#include "potentiostat/Pot58.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "appenv/Alert.h"
#include "daq/Brio.h"
#include "daq/BrioBase.h"
#include "dialogs/ModDialog.h"
#include "patchclamp/K5AD.h"
#include "patchclamp/K5Auto.h"
#include "patchclamp/K5Base.h"
#include "patchclamp/K5Init.h"
#include "patchclamp/K5Panel.h"
#include "patchclamp/K5Scale.h"
#include "patchclamp/K5Types.h"
#include "patchclamp/Kova5Files.h"
#include "potentiostat/PotBase.h"
#include "potentiostat/Z5Panel.h"
#include "potentiostat/Z5Set_58.h"
#include "potentiostat/ZentoTypes.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"

namespace {

// No-op defaults for the hooks below; NoProbe and NoPlace report failure so that their callers
// fall back.
void NoIndex(int32_t) {}
void Nothing() {}
void NoFlag(bool) {}
bool NoProbe(double, double&) { return false; }
int32_t ZentoType() { return 1; }
bool No() { return false; }
bool NoPlace(int32_t, int32_t&, int32_t&, int32_t&, int32_t&) { return false; }
void NoMove(int32_t, int32_t) {}
void NoShow(int32_t, bool) {}

}  // namespace

// Hooks the dialog can reassign. Until then, drawing and window calls do nothing, while the
// stimulus range, reset and auto zero hooks run this file's own functions.
void (*Hook_MoveItemDown_PotDialog)(int32_t, int32_t) = NoMove;
bool (*Hook_ItemPlace_PotDialog)(int32_t, int32_t&, int32_t&, int32_t&, int32_t&) = NoPlace;
void (*Hook_ShowItem_PotDialog)(int32_t, bool) = NoShow;

void (*Hook_UpdateAdcAndDacValues_PotAmplInit)(int32_t) = NoIndex;
void (*Hook_SetEinitLimits_PotDialog)() = Nothing;
void (*Hook_SetAutoFilter_Amplifier)(bool) = NoFlag;
void (*Hook_DrawItem_PotDialog)(int32_t) = NoIndex;
void (*Hook_DrawWindow_PotDialog)() = Nothing;
void (*Hook_DrawEngineering_PotDialog)() = Nothing;
void (*Hook_SetActiveAmpl_PotDialog)(int32_t) = SetActiveAmpl_Z5Panel;
bool (*Hook_AdjustRefGainTrimDac_K5TestProbe)(double, double&) = NoProbe;
void (*Hook_SetStimRange_PotDialog)() = SetStimRange_Pot58;
void (*Hook_ChargeReset_PotDialog)() = Nothing;
void (*Hook_StopAndStandby_PotDialog)() = Nothing;
void (*Hook_SetElectrodArea_PotDialog)() = Nothing;
void (*Hook_DoReset_PotDialog)() = Reset_Pot58;
void (*Hook_AutoZero_PotAuto)() = AutoZero_Pot58;
void (*Hook_FrameElectrodeArea_IOControls)() = Nothing;
// The defaults report amplifier type 1, which MaxStimVolt_Pot58 requires, and not amplifier-only,
// so FillDialog places the auto filter and density items.
int32_t (*Hook_AmplifierType_Amplifier)() = ZentoType;
bool (*Hook_AmplifierOnly_PotDialog)() = No;

// Item storage; slots beyond the Definitions entries keep item 0 and are never returned by
// Item_Pot58.
Pot58Item Items_Pot58[ItemCount_Pot58];

namespace {

K5State& K() { return State_K5Types; }
bool Present() { return Kova6_is_Present_Z5Panel(); }
bool Active() { return Kova6_is_Active_Z5Panel(); }
bool Selecting() { return GetSelectionMode_ModDialog() != 0; }
void Draw(int32_t item) { Hook_DrawItem_PotDialog(item); }

// A missing item reads as 0 and writes to it are dropped, so callers need not check.
double Value(int32_t item) {
  const Pot58Item* i = Item_Pot58(item);
  return i != nullptr ? i->value : 0.0;
}

void SetValue(int32_t item, double v) {
  if (Pot58Item* i = Item_Pot58(item)) i->value = v;
}

void Enable(int32_t item, bool on) {
  if (Pot58Item* i = Item_Pot58(item)) i->enabled = on;
}

// After every change: the ring state follows the board, the holding value
// the board's, and amplifier 1's scalings are recomputed.
void Update() {
  CopyK5StateToZentoState_Z5Set_58();
  if (!Selecting() && Active()) State_StimBase.HoldingPotential = K().Mode == 2 ? K().CCIHold : K().VHold;
  Hook_UpdateAdcAndDacValues_PotAmplInit(1);
}

// The six entries of range 2 only outside +/-5 V and outside current clamp.
void EnableGainEntries() {
  // An entry's value is range × 6 + gain, so bits 12 to 17 are range 2's six entries; they are
  // disabled when VrefX2 is on or Mode is 2.
  if (Pot58Item* i = Item_Pot58(36)) i->disabledEntries = !K().VrefX2 && K().Mode != 2 ? 0u : 0x3F000u;
}

// Range 1 with gain 4 gives entry 10.
void UpdateGain() { SetValue(36, K().CurrentRange * 6 + K().Gain); }

void SetGainRange(int32_t range, int32_t gain) {
  // The gain is lowered before the range switch and raised after it, so during the switch it
  // stands at the lower of the old and new gains.
  if (K().Gain > gain) SetGain_K5Panel(gain);
  if (K().CurrentRange != range) SetRange_K5Panel(range);
  if (K().Gain < gain) SetGain_K5Panel(gain);
  if (!Selecting()) {
    // C-slow range 3 is not kept with current range 2: it drops to 2 and its list is redrawn.
    if (K().CSlowRange == 3 && K().CurrentRange == 2) {
      SetCSlowRange_K5Panel(2);
      SetValue(59, 2);
      Draw(59);
    }
    EnableGainEntries();
  }
  Update();
  UpdateGain();
  Draw(36);
}

void SetGain() {
  // Entry 14 splits into range 2, gain 2.
  const int32_t v = int32_t(Value(36));
  SetGainRange(v / 6, v % 6);
}

void UpdateStimRange() { SetValue(45, K().VrefX2 ? 0 : 1); }

void UpdateFilter2() {
  Pot58Item* i = Item_Pot58(69);
  if (i == nullptr) return;
  // Responses 3 and 4 show the voltage monitor's bandwidth; the others show the current monitor's.
  const double bw = K().F2Response >= 3 ? K().VmonBandwidth : K().ImonBandwidth;
  i->value = bw;
  // Decimals shrink as the value grows: 50 shows 3, 500 shows 2 and 5000 shows 1.
  i->decimals = bw < 100.0 ? 3 : bw < 1000.0 ? 2 : 1;
}

void ApplyFilter2(double bw) {
  const int32_t r = K().F2Response;
  // Responses 0 and 1 set the current filter and 3 and 4 the voltage filter; response 2, Bypass in
  // item 68's list, sets nothing.
  if (r == 0 || r == 1)
    SetF2Bandwidth_K5Panel(bw);
  else if (r == 3 || r == 4)
    SetVmonFilter_K5Panel(bw);
}

void SetFilter2() { ApplyFilter2(Value(69)); }

void SetF2Response() {
  SetF2Response_K5Panel(int32_t(Value(68)));
  if (!Selecting()) {
    const int32_t r = K().F2Response;
    // Outside selection mode the new response gets the bandwidth the board holds for its monitor.
    if (r == 0 || r == 1) SetF2Bandwidth_K5Panel(K().ImonBandwidth);
    else if (r == 3 || r == 4) SetVmonFilter_K5Panel(K().VmonBandwidth);
  }
  UpdateAutoFilter_Pot58();
  UpdateFilter2();
  Hook_DrawWindow_PotDialog();
}

void SetFilter1() {
  SetFilter1_K5Panel(int32_t(Value(92)));
  if (!Selecting()) {
    // Unless Filter1 is entry 3, the Filter2 field is raised to at least 100 before it is applied.
    if (K().Filter1 != 3 && Value(69) < 100.0) SetValue(69, 100.0);
    ApplyFilter2(Value(69));
  }
  UpdateAutoFilter_Pot58();
  UpdateFilter2();
  Hook_DrawWindow_PotDialog();
}

void SetStimFilterOn() { SetStimFilter_K5Panel(Value(66) != 0.0); }

void SetAutoFilterZento58() {
  if (!Present()) return;
  // Turning auto filter off re-enables the manual filter items and redraws the window; turning it
  // on hands control to the amplifier hook.
  PotState_PotBase.AutoFilterZento58 = Value(43) != 0.0;
  if (!PotState_PotBase.AutoFilterZento58) {
    UpdateAutoFilter_Pot58();
    Hook_DrawWindow_PotDialog();
  } else {
    Hook_SetAutoFilter_Amplifier(true);
  }
}

void SetVpOffset() {
  SetVpOffset_K5Panel(Value(49));
  Update();
}

void UpdateTotCFast() { SetValue(54, K().CFast1 + K().CFast2); }
void UpdateCFastTau() { SetValue(53, GetCFastTauReal_K5Panel(K().CFast1, K().CFast2, K().CFastTau)); }

void SetTotCFast() {
  // Setting either C-fast field clears error icon 51 and recomputes the other field from the
  // board.
  SetCFastTot_K5Panel(Value(54));
  SetValue(51, 0);
  UpdateCFastTau();
  Draw(53);
}

void SetCFastTau() {
  SetCFastTauReal_K5Panel(Value(53));
  SetValue(51, 0);
  UpdateTotCFast();
  Draw(54);
}

void UpdateRSeries() {
  Pot58Item* i = Item_Pot58(61);
  if (i == nullptr) return;
  // R-series is shown as 1e-6 / G-series, so G 1e-7 gives 10; with G at 0 the field shows its
  // minimum.
  i->value = K().GSeries != 0.0 ? 1e-6 / K().GSeries : i->minimum;
}

void SetCSlow() {
  SetCSlow_K5Panel(Value(63));
  // Editing C-slow clears the C-slow error icon 57.
  SetValue(57, 0);
}

void SetCSlowRange() {
  SetCSlowRange_K5Panel(int32_t(Value(59)));
  if (!Selecting()) {
    UpdateRSeries();
    SetValue(63, K().CSlow);
    SetValue(57, 0);
    Draw(59);
    Draw(61);
    Draw(63);
  }
}

void SetRSeries() {
  double field = Value(61);
  // An empty field takes the minimum, 0.1 after FillDragFields, so G becomes 1e-5. G-series is
  // always stored, but it is sent to the board only while the C-slow range is not Off.
  if (field == 0.0) field = Item_Pot58(61)->minimum;
  K().GSeries = 1e-6 / field;
  if (K().CSlowRange != 0) SetGSeries_K5Panel(K().GSeries);
}

// The frame of the automatic buttons: highlight, wait cursor, run, error icon.
void AutoCFast() {
  Draw(52);
  const bool ok = CFast_K5Auto();
  UpdateTotCFast();
  UpdateCFastTau();
  Draw(54);
  Draw(53);
  // Error icon 51 shows 1 when the automatic run fails and 0 when it succeeds.
  SetValue(51, ok ? 0 : 1);
  Draw(52);
}

void AutoCSlow() {
  Draw(58);
  const bool wasOff = K().CSlowRange == 0;
  bool ok;
  // Without CSlowAutoKeep the run is given true and the temporary state is reset afterwards; with
  // it, the run is given false and nothing is reset.
  if (!K().CSlowAutoKeep) {
    ok = CSlow_K5Auto(true);
    ResetTempState_K5Auto();
  } else {
    ok = CSlow_K5Auto(false);
  }
  // If C-slow was Off and the run settled on range 1 with a value above range 2's minimum, the
  // range moves up to 2.
  if (wasOff && ok && K().CSlowRange == 1) {
    double cmin = 0.0, gmax = 0.0;
    MinimumCSlow_K5Panel(2, cmin, gmax);
    if (K().CSlow > cmin) SetCSlowRange_K5Panel(2);
  }
  SetValue(59, K().CSlowRange);
  SetValue(63, K().CSlow);
  UpdateRSeries();
  Draw(59);
  Draw(61);
  Draw(63);
  SetValue(57, ok ? 0 : 1);
  Draw(58);
}

void SetCCGain() {
  const int32_t wanted = int32_t(Value(94));
  // Outside selection mode, a real change of CC gain zeroes the CC stimulus scale first.
  if (!Selecting() && wanted != K().CCGain) SetCCStimScale_K5Panel(0);
  SetCCGain_K5Panel(wanted);
  Update();
}

void SetBathSenseItem() {
  // Item 96's value 1 is "3 Electrode Mode" and turns bath sense on.
  K().BathSense = Value(96) != 0.0;
  SetBathSense_Pot58();
}

void SetStimRangeItem() { Hook_SetStimRange_PotDialog(); }
void ChargeReset() { Hook_ChargeReset_PotDialog(); }
void StopAndStandby() { Hook_StopAndStandby_PotDialog(); }
void SetElectrodArea() { Hook_SetElectrodArea_PotDialog(); }
void DoReset() { Hook_DoReset_PotDialog(); }
void AutoZeroItem() { Hook_AutoZero_PotAuto(); }
void FrameElectrodeArea() { Hook_FrameElectrodeArea_IOControls(); }

// Describes one item: its number, key, kind, text (list entries separated by "|") and place as x,
// y, width and height.
struct Definition {
  int32_t item;
  const char* key;
  Pot58ItemKind kind;
  const char* text;
  int32_t x, y, width, height;
};

using K58 = Pot58ItemKind;
// Items 13, 36, 45 and 46 take their places from the window's items 12, 37,
// 102 and 103 (x, y, width and height 0 here); the rows of y1 are placed by
// FillDialog. A caption takes the left column up to the fields at 64 (up to
// the list at 81 and the number at 121 where those start), so that it lies
// beside its row and not under it; the steppers and error icons lie beside
// their automatic buttons.
constexpr Definition Definitions[] = {
    {13, "ModeList2", K58::List, "OCP-2|Potentiostatic|Galvanostatic", 0, 0, 0, 0},
    {36, "IRangeZento58", K58::List,
     "2 \xB5" "A|1 \xB5" "A|500 nA|200 nA|100 nA|50 nA|20 nA|10 nA|5 nA|2 nA|1 nA|500 pA|200 pA|100 pA|50 pA|20 pA|10 pA|5 pA",
     0, 0, 0, 0},
    {45, "StimRange58", K58::List, "+/- 5V|+/- 1V", 0, 0, 0, 0},
    {46, "StimRange58H", K58::Text, "Voltage Range", 0, 0, 0, 0},
    {44, "ChargeResetZento58", K58::Button, "Charge Reset", 119, 156, 111, 17},
    {42, "StopStandbyZento58", K58::Button, "Break + Standby", 3, 0, 112, 0},
    {43, "AutoFilterZento58", K58::Toggle, "Auto Filter", 119, 0, 111, 17},
    {47, "ElectrArea58", K58::Number, " cm2", 121, 176, 108, 15},
    {48, "ElectrArea58H", K58::Text, "Electrode Area", 3, 177, 115, 16},
    {50, "VzeroH", K58::Text, "V-zero", 3, 176, 59, 16},
    {49, "Vzero", K58::Number, " V", 64, 175, 78, 14},
    {41, "AutoZeroZento58", K58::Button, "Auto", 150, 176, 80, 16},
    {56, "CFastH", K58::Text, "C-fast", 3, 217, 59, 35},
    {54, "CFastTot", K58::Number, " pF", 64, 198, 78, 14},
    {53, "CFastTau", K58::Number, " \xB5s", 64, 217, 78, 14},
    {55, "CFast2", K58::Stepper, "<>", 144, 208, 26, 16},
    {52, "AutoCFast", K58::Button, "Auto", 173, 208, 40, 16},
    {51, "CFastError", K58::ErrorIcon, "E", 217, 206, 12, 12},
    {60, "CSlowRangeH", K58::Text, "Range", 3, 241, 59, 15},
    {59, "CSlowRange", K58::List, "Off|30 pF|100 pF|1000 pF", 64, 240, 78, 14},
    {63, "CSlow", K58::Number, " pF", 64, 259, 78, 14},
    {65, "CSlowH", K58::Text, "C-slow", 3, 260, 59, 15},
    {62, "RSeriesH", K58::Text, "R-series", 3, 279, 59, 15},
    {61, "RSeries", K58::Number, " M\xBD", 64, 278, 78, 14},
    {64, "CSlow2", K58::Stepper, "<>", 144, 260, 26, 16},
    {58, "AutoCSlow", K58::Button, "Auto", 173, 260, 40, 16},
    {57, "CSlowError", K58::ErrorIcon, "E", 217, 258, 12, 12},
    {70, "Filter2H", K58::Text, "Filter2", 3, 326, 59, 16},
    {68, "F2Response", K58::List, "I_Bessel|I_Butterworth|Bypass|V_Bessel|V_Butterworth", 64, 325, 99, 14},
    {69, "Filter2", K58::Number, " kHz", 166, 325, 63, 14},
    {93, "Filter1H", K58::Text, "Filter1", 3, 345, 59, 16},
    {92, "Filter1", K58::List, "Bessel 100 kHz|Bessel 30 kHz|Bessel 10 kHz|Bessel 15 Hz", 64, 344, 165, 14},
    {67, "StimFilterH", K58::Text, "Stim.Filter", 3, 368, 76, 16},
    {66, "StimFilter", K58::List, "100 kHz|10 kHz", 81, 367, 78, 14},
    {96, "ElectrModeZento58", K58::List, "2 Electrode Mode|3 Electrode Mode", 4, 388, 144, 14},
    {95, "Reset58", K58::Button, "Reset", 154, 389, 77, 16},
    {94, "CCGain", K58::List, "CC-Range: 1 nA|CC-Range: 10 nA|CC-Range: 100 nA|CC-Range: 1000 nA", 4, 407, 226, 14},
};
// The table has to fit into Items_Pot58.
static_assert(sizeof Definitions / sizeof Definitions[0] <= ItemCount_Pot58);

// The window's own items whose places some of the board's items take (x,
// lower edge, width, height), as the window has placed them; without the
// window these are the places of its standard layout.
struct Place {
  int32_t x, y, width, height;
};
// Asks the dialog first; when it declines, the standard places below are used, and any other item
// gets an empty place.
Place WindowPlace(int32_t item) {
  Place p{};
  if (Hook_ItemPlace_PotDialog(item, p.x, p.y, p.width, p.height)) return p;
  switch (item) {
    case 12: return {3, 41, 112, 17};
    case 37: return {3, 138, 227, 17};
    case 102: return {3, 120, 112, 17};
    case 103: return {119, 120, 111, 17};
    default: return {0, 0, 0, 0};
  }
}

const Definition* DefinitionOf(int32_t item) {
  for (const Definition& d : Definitions)
    if (d.item == item) return &d;
  return nullptr;
}

// Vertical shift that FillDialog adds to every item placed by Define; DefineAt ignores it.
int32_t Offset = 0;

// x and width come from the definition. y and height come from the arguments when they are 0 or
// more, else from the definition, and y then gets Offset added. Items without a definition or a
// table slot are skipped.
void Define(int32_t item, int32_t y = -1, int32_t height = -1) {
  const Definition* d = DefinitionOf(item);
  Pot58Item* i = Item_Pot58(item);
  if (d == nullptr || i == nullptr) return;
  i->x = d->x;
  i->width = d->width;
  i->y = (y >= 0 ? y : d->y) + Offset;
  i->height = height >= 0 ? height : d->height;
  i->defined = true;
}

// Takes a window item's whole place unchanged, without Offset.
void DefineAt(int32_t item, int32_t windowItem) {
  Pot58Item* i = Item_Pot58(item);
  if (i == nullptr) return;
  const Place p = WindowPlace(windowItem);
  i->x = p.x;
  i->y = p.y;
  i->width = p.width;
  i->height = p.height;
  i->defined = true;
}

void Number(int32_t item, int32_t width, int32_t decimals, double increment, double minimum, double maximum,
            double factor) {
  if (Pot58Item* i = Item_Pot58(item)) {
    i->numberWidth = width;
    i->decimals = decimals;
    i->increment = increment;
    i->minimum = minimum;
    i->maximum = maximum;
    i->factor = factor;
  }
}

void Bind(int32_t item, void (*action)(), void (*update)() = nullptr) {
  if (Pot58Item* i = Item_Pot58(item)) {
    i->action = action;
    i->update = update;
  }
}

void InitItems() {
  // Runs once: the first slot's item is nonzero after filling, so later calls return at once.
  if (Items_Pot58[0].item != 0) return;
  size_t n = 0;
  for (const Definition& d : Definitions) {
    Pot58Item& i = Items_Pot58[n++];
    i = Pot58Item{};
    i.item = d.item;
    i.key = d.key;
    i.kind = d.kind;
    i.text = d.text;
  }
}

}  // namespace

// Fills the table first, so a lookup works before any other setup call, then searches it in order;
// item 0 never matches.
Pot58Item* Item_Pot58(int32_t item) {
  InitItems();
  for (Pot58Item& i : Items_Pot58)
    if (i.item == item && i.item != 0) return &i;
  return nullptr;
}

// ---- operations ----

void FinishInitialization_Pot58() {
  // Runs only with the board present and a Brio status of 0. The board is then forced to version
  // 'Y', with the hardware version derived from it, before the reset.
  if (!Present() || Status_Brio() != 0) return;
  SetKovaType_K5AD(5, 3);
  MapActiveBoard_K5Base = 1;
  BoardVersion_K5Base = 'Y';
  K().BoardVersion = 'Y';
  uint16_t hardware = HardwareVersion_K5Base;
  BoardVersionToHardwareVersion_K5Init('Y', hardware);
  ForceState_K5Init(hardware, 'Y');
  Reset_Pot58();
}

bool ProcessSettings_Pot58(bool) { return true; }

// Clears both holds, resets the panel and sets CC gain entry 1 before updating.
void Reset_Pot58() {
  if (!Present()) return;
  K().VHold = 0.0;
  K().CCIHold = 0.0;
  Reset_K5Panel();
  SetCCGain_K5Panel(1);
  Update();
}

void SetAmplMode_Pot58() {
  if (!Active()) return;
  const ZentoState& z = State_ZentoTypes;
  // The holds start from the Zento initial values. Cell mode 2 gives Mode 2, AmplMode 0 gives Mode
  // 1, and any other AmplMode gives Mode 2.
  K().VHold = z.EInitial;
  K().CCIHold = z.IInitial;
  if (z.CellMode == 2) {
    K().CCIHold = 0.0;
    SetMode_K5Panel(2);
  } else if (z.AmplMode == 0) {
    // With TakeOverOnModeSwitch, Mode 1 is reached through SetModeGently_K5Auto; without it,
    // directly.
    if (z.TakeOverOnModeSwitch)
      SetModeGently_K5Auto(1);
    else
      SetMode_K5Panel(1);
  } else {
    // With TakeOverOnModeSwitch, Mode 2 is reached gently and keeps the initial current hold;
    // otherwise the hold is zeroed first.
    if (z.TakeOverOnModeSwitch) {
      SetModeGently_K5Auto(2);
    } else {
      K().CCIHold = 0.0;
      SetMode_K5Panel(2);
    }
  }
  EnableGainEntries();
  Update();
}

void SetInitialPotential_Pot58() {
  // Skipped when the board is inactive or AmplMode is 1.
  if (!Active() || State_ZentoTypes.AmplMode == 1) return;
  SetVHold_K5Panel(State_ZentoTypes.EInitial);
  Update();
}

void SetInitialCurrent_Pot58() {
  if (!Active() || K().Mode != 2) return;
  // A nonzero cell mode holds 0 current and takes its current gain from the Zento state.
  if (State_ZentoTypes.CellMode != 0) {
    SetCCIHold_K5Panel(0.0);
    K().CurrentGain = State_ZentoTypes.CurrentGain;
  } else {
    SetCCIHold_K5Panel(State_ZentoTypes.IInitial);
  }
  Update();
}

void SetHolding_Pot58(double value) {
  if (K().Mode == 2)
    SetCCIHold_K5Panel(value);
  else
    SetVHold_K5Panel(value);
}

double MaxOutput_Pot58() {
  // In Mode 2 the result is the maximum output volts over the current gain, or 0 when the gain is
  // 0. Otherwise the divisor is 2 with VrefX2 and 10 without, so a maximum of 10 gives 5 or 1.
  if (K().Mode == 2) return K().CurrentGain != 0.0 ? MaxOutVolts_BrioBase / K().CurrentGain : 0.0;
  return MaxOutVolts_BrioBase / (K().VrefX2 ? 2.0 : 10.0);
}

bool MaxStimVolt_Pot58(int32_t dacChannel, bool currentClamp, double& volts) {
  // Answers only for amplifier type 1, a present board and the stimulus DAC; otherwise it returns
  // false and leaves volts untouched.
  if (Hook_AmplifierType_Amplifier() != 1 || !Present() || dacChannel != K().StimDac) return false;
  static const double ccFactors[4] = {1.0, 0.1, 0.01, 0.001};
  const double max = State_StimBase.MaxOutVolts;
  if (!currentClamp) {
    volts = K().StimDacScale != 0.0 ? max / K().StimDacScale : 0.0;
  } else {
    // The low two bits of CC gain pick a factor from 1 down to 0.001. volts is the maximum over
    // the CC scale times that factor, or 0 when the divisor is 0.
    const double divisor = K().CCStimDacScale * ccFactors[K().CCGain & 3];
    volts = divisor != 0.0 ? max / divisor : 0.0;
  }
  return true;
}

namespace {
double UnitsPerVolt(int32_t dac) {
  // Falls back to 3200 for a channel out of range or one with no units per volt set.
  return dac >= 0 && dac < DacChannels_BrioBase && DacUnitsPerVolt_BrioBase[dac] != 0.0 ? DacUnitsPerVolt_BrioBase[dac]
                                                                                        : 3200.0;
}
}  // namespace

void GetVoltageStimScale_Pot58(double& scale, double& offset) {
  scale = K().StimDacScale;
  // The offset in DAC units divided by units per volt gives volts.
  offset = Scale_K5Scale.VCStimDacOffset / UnitsPerVolt(K().StimDac);
}

void GetCurrentStimScale_Pot58(double& scale, double& offset) {
  const double cc = GetCCStimScale_K5Panel();
  scale = cc != 0.0 ? 1.0 / cc : 0.0;
  // The offset is kept per CC gain entry and indexed by CCGain & 3.
  offset = Scale_K5Scale.CCStimDacOffset[K().CCGain & 3] / UnitsPerVolt(K().StimDac);
}

void GetVoltageReadScale_Pot58(double& scale, double& offset) {
  scale = K().VmonFactor;
  offset = K().VmonOffset;
}

void GetCurrentReadScale_Pot58(double& scale, double& offset) {
  scale = K().CurrentGain != 0.0 ? 1.0 / K().CurrentGain : 0.0;
  offset = 0.0;
}

void GetCSlowCompensation_Pot58(double& cslow, double& gseries) {
  // The board keeps its C-slow and G-series when the range goes to "Off":
  // only the range says whether they are compensated.
  const bool on = K().CSlowRange != 0;
  cslow = on ? K().CSlow : 0.0;
  gseries = on ? K().GSeries : 0.0;
}

double GetVCStimDacScale_Pot58() { return K().StimDacScale; }

double GetCCStimDacScale_Pot58() { return K().CCStimDacScale * GetCCStimScale_K5Panel(); }

bool NextCurrentRangeGain_Pot58(double& g0, double& g1) {
  g0 = K().CurrentGain;
  // Takes the entry after the present one. Entry 17 has no successor, since 18 / 6 = 3 is past
  // range 2; entry 5 gives range 1, gain 0.
  const int32_t next = int32_t(Value(36)) + 1;
  if (next / 6 > 2) return false;
  g1 = GetCurrentGain_K5Panel(next / 6, next % 6);
  return true;
}

void SetVrefX2_Pot58(bool on) {
  // An unchanged flag is only reapplied. A change goes through the toggle, which loads a scale
  // file and raises an alert when that fails.
  if (K().VrefX2 == on) {
    SetVrefX2_K5Panel(on);
  } else if (!ToggleVrefX2_K5Panel(LoadScaleFile_Kova5Files)) {
    OK_Alert("Changing Stimulus Range: scale file failed to load!");
  }
  // VrefX2 disables range 2's entries, so current range 2 moves to range 1, gain 5, which is entry
  // 11, the last entry below them.
  if (K().VrefX2 && K().CurrentRange == 2)
    SetGainRange(1, 5);
  else
    EnableGainEntries();
  Update();
  UpdateStimRange();
  Hook_SetEinitLimits_PotDialog();
  Hook_DrawWindow_PotDialog();
}

void SetStimRange_Pot58() {
  // Item 45's value 0 is "+/- 5V", which means VrefX2 on.
  if (!Selecting()) SetVrefX2_Pot58(Value(45) == 0.0);
}

bool ChangeStimRange_Pot58(double volts) {
  // Above 1 V, VrefX2 is wanted, so 2.5 V with VrefX2 off sets it and returns true. Only the flag
  // changes; nothing is sent to the board.
  const bool want = volts > 1.0;
  if (K().VrefX2 == want) return false;
  K().VrefX2 = want;
  return true;
}

void SetStimRangeByVolt_Pot58(double volts, bool& changed) {
  const bool want = volts > 1.0;
  if (want == K().VrefX2) return;
  // changed is only ever set to true, so the caller has to clear it first.
  changed = true;
  const int32_t former = State_ZentoTypes.AmplIndex;
  const bool wasActive = former == 1;
  // The switch always runs with amplifier 1 active. If another amplifier was active it is restored
  // afterwards; if amplifier 1 was already active, item 45 is simply redrawn.
  if (!wasActive) Hook_SetActiveAmpl_PotDialog(1);
  SetVrefX2_Pot58(want);
  if (wasActive)
    Draw(45);
  else
    Hook_SetActiveAmpl_PotDialog(former);
}

void SetVmonBandwidth_Pot58(double bandwidth) {
  if (K().F2Response != 3 && K().F2Response != 4) return;
  const double present = K().VmonBandwidth;
  // Only V responses 3 and 4 are affected, and changes within 5% are ignored: at 1000, a request
  // for 1040 does nothing.
  if (present != 0.0 && std::fabs(bandwidth - present) / present <= 0.05) return;
  SetVmonFilter_K5Panel(bandwidth);
  UpdateFilter2();
  Draw(69);
}

void SetImonBandwidth_Pot58(double bandwidth) {
  const double present = K().ImonBandwidth;
  if (present != 0.0 && std::fabs(bandwidth - present) / present <= 0.05) return;
  // Filter1 becomes entry 3 at 50 or below, 0 above 45000, 1 above 15000 and 2 otherwise; above
  // 15000 the response becomes 2, Bypass. For example, 20000 gives Filter1 entry 1 and Bypass.
  const int32_t filter1 = bandwidth <= 50.0 ? 3 : bandwidth > 45000.0 ? 0 : bandwidth > 15000.0 ? 1 : 2;
  const int32_t response = bandwidth > 15000.0 ? 2 : K().F2Response;
  if (filter1 != K().Filter1) {
    SetFilter1_K5Panel(filter1);
    SetValue(92, filter1);
    UpdateAutoFilter_Pot58();
    Draw(92);
  }
  if (K().Filter1 < 3 && K().F2Response < 2) {
    if (response != K().F2Response) SetF2Response_K5Panel(response);
    SetF2Bandwidth_K5Panel(bandwidth);
  }
  SetValue(68, K().F2Response);
  UpdateFilter2();
  Draw(68);
  Draw(69);
}

void SetStimFilter_Pot58(double bandwidth) {
  // The filter is on, item 66's entry 1, at 10100 or below; nothing happens when the board already
  // matches.
  const bool on = bandwidth <= 10100.0;
  if (on == K().StimFilter) return;
  SetStimFilter_K5Panel(on);
  SetValue(66, on ? 1 : 0);
  Draw(66);
}

void UpdateAutoFilter_Pot58() {
  if (!Present()) return;
  // When the setup has auto filter off, the board's auto filter is forced off too.
  if (!Settings_Setup.AutoFilter) PotState_PotBase.AutoFilterZento58 = false;
  const bool manual = !PotState_PotBase.AutoFilterZento58;
  Enable(66, manual);
  Enable(92, manual);
  const int32_t r = K().F2Response;
  Enable(69, r == 2 ? false : (r == 0 || r == 1) ? manual && K().Filter1 != 3 : manual);
}

void AutoZero_Pot58() {
  // Not in Mode 2. Zeroes the hold, lets VpOffset_K5Auto find the offset, and shows it in item 49.
  if (K().Mode == 2) return;
  SetVHold_K5Panel(0.0);
  VpOffset_K5Auto();
  Update();
  Hook_SetInitialPotential_PotDialog();
  SetValue(49, K().VpOffset);
  Draw(30);
  Draw(49);
}

void AdjustRefGainTrimDac_Pot58(double x) {
  double value = 0.0;
  // A probe that returns true sets the rounded trim in both the board state and the scale; the
  // bath sense setting is reapplied either way.
  if (Hook_AdjustRefGainTrimDac_K5TestProbe(x, value)) {
    K().RefGainTrimDac = uint16_t(std::lround(value));
    Scale_K5Scale.RefGainTrimDac = int16_t(K().RefGainTrimDac);
  }
  SetBathSense_Pot58();
  Hook_DrawWindow_PotDialog();
}

void SetBathSense_Pot58() {
  SetBathSense_K5Panel(K().BathSense);
  SetRefGainTrim_K5Panel(K().BathSense, K().RefGainTrimDac);
  Hook_DrawEngineering_PotDialog();
}

namespace {
// Amps per volt for each of the 18 gain entries, with entry 0 the largest.
constexpr double Gains[18] = {2e-7,  1e-7,  5e-8,  2e-8,  1e-8,  5e-9,  2e-9,  1e-9,  5e-10,
                              2e-10, 1e-10, 5e-11, 2e-11, 1e-11, 5e-12, 2e-12, 1e-12, 5e-13};
}  // namespace

int32_t GainToEnum_Pot58(double ampsPerVolt) {
  // Returns the first entry whose gain is at most the value divided by 0.9. For example, 1.9e-7
  // reaches 0.9 × 2e-7 = 1.8e-7 and gives 0, while 1.7e-7 gives 1. Anything under 0.9 × 1e-12 =
  // 9e-13 gives 17.
  for (int32_t i = 0; i < 17; ++i)
    if (ampsPerVolt >= 0.9 * Gains[i]) return i;
  return 17;
}

// Clamps the entry to 0..17.
double EnumToGain_Pot58(int32_t entry) { return Gains[entry < 0 ? 0 : entry > 17 ? 17 : entry]; }

void CharToCurrentRange_Pot58() {
  int32_t v = int32_t(Value(36));
  if (v > 17) v = 17;
  if (v < 0) v = 0;
  SetGainRange(v / 6, v % 6);
}

// ---- window construction ----

void FillDialog_Pot58() {
  const ConfigurationRecord& settings = Settings_Setup;
  // What the switches leave out now is not placed, whatever an earlier build placed.
  for (Pot58Item& i : Items_Pot58) {
    i.defined = false;
    i.x = i.y = i.width = i.height = 0;
  }
  Offset = 0;
  // The four board items that share the window's places are placed first; item 13 then moves right
  // of window item 12's place by its width plus 5.
  DefineAt(13, 12);
  if (Pot58Item* i = Item_Pot58(13)) i->x += i->width + 5;
  DefineAt(36, 37);
  DefineAt(45, 102);
  DefineAt(46, 103);
  const Pot58Item* h = Item_Pot58(46);
  // The rows follow item 46. With the standard layout it sits at 120, so Offset is -18.
  Offset = h->y - 138;
  int32_t y1 = 156, h1 = 17;
  // Charge Reset takes row 156 and moves the next row to 175 with height 36; without it, that row
  // sits at 156 with height 17.
  if (!settings.HideChargeItems) {
    Define(44, 156);
    y1 = 175;
    h1 = 36;
  }
  Define(42, y1, h1);
  const bool amplifierOnly = Hook_AmplifierOnly_PotDialog();
  if (!amplifierOnly) Define(43, y1);
  // Later rows move down by the extra height, which is 19 when the charge items are shown.
  Offset += h1 - 17;
  if (!amplifierOnly && !settings.HideDensityItems) {
    Define(47);
    Define(48);
    Offset += 23;
  }
  for (int32_t item : {50, 49, 41}) Define(item);
  if (!settings.HideCompItems) {
    for (int32_t item : {56, 54, 53, 55, 52, 51, 60, 59, 63, 65, 62, 61, 64, 58, 57}) Define(item);
  } else {
    // Without the compensation block, its 103 pixels are taken out of Offset.
    Offset -= 103;
  }
  Offset -= 23;
  for (int32_t item : {70, 68, 69, 93, 92, 67, 66, 96, 95}) Define(item);
  if (!settings.HideCompItems)
    Define(94);
  else
    Offset -= 19;
  const Pot58Item* last = Item_Pot58(settings.HideCompItems ? 96 : 94);
  // The bottom is 3 below the last placed item's y. Item 145 is moved there, and outside debug the
  // bottom also becomes ZoomHeight2.
  const int32_t b = last->y + 3;
  if (Pot58Item* i = Item_Pot58(67)) YposTuning2_PotBase = i->y + 2;
  if (!DebugOn_PotBase) ZoomHeight2_PotBase = b;
  Hook_MoveItemDown_PotDialog(145, b);
}

void FillDragFields_Pot58() {
  // The arguments are field width, decimals, step, minimum, maximum and factor; the pF fields use
  // factor 1e12 and the kHz field 0.001.
  Number(47, 9, 2, 0.0, 1e-18, 3.402823466385288e38, 1.0);
  Number(49, 9, 3, 0.0001, -0.2, 0.2, 1.0);
  Number(61, 10, 1, 0.1, 0.1, 9999.9, 1.0);
  Number(63, 10, 2, 1e-13, 0.0, 9.999e-10, 1e12);
  Number(54, 9, 2, 1e-14, 1e-14, 2e-10, 1e12);
  Number(53, 8, 2, 1e-8, 0.0, 8e-6, 1e6);
  Number(69, 9, 1, 1.0, 1.0, 100000.0, 0.001);
}

void FillProcs_Pot58() {
  Bind(36, SetGain, UpdateGain);
  Bind(45, SetStimRangeItem, UpdateStimRange);
  Bind(44, ChargeReset);
  Bind(42, StopAndStandby);
  Bind(43, SetAutoFilterZento58);
  Bind(47, SetElectrodArea);
  Item_Pot58(47)->draw = FrameElectrodeArea;
  Bind(49, SetVpOffset);
  Bind(41, AutoZeroItem);
  Bind(54, SetTotCFast, UpdateTotCFast);
  Bind(53, SetCFastTau, UpdateCFastTau);
  Bind(52, AutoCFast);
  // The error icons run the same automatic procedure as their buttons.
  Bind(51, AutoCFast);
  Bind(59, SetCSlowRange);
  Bind(63, SetCSlow);
  Bind(61, SetRSeries, UpdateRSeries);
  Bind(58, AutoCSlow);
  Bind(57, AutoCSlow);
  Bind(68, SetF2Response);
  Bind(69, SetFilter2, UpdateFilter2);
  Bind(92, SetFilter1);
  Bind(66, SetStimFilterOn);
  Bind(96, SetBathSenseItem);
  Bind(95, DoReset);
  Bind(94, SetCCGain);
  Item_Pot58(52)->framed = true;
  Item_Pot58(58)->framed = true;
  // Each stepper steps the two fields beside it.
  Item_Pot58(55)->steps[0] = 53;
  Item_Pot58(55)->steps[1] = 54;
  Item_Pot58(64)->steps[0] = 61;
  Item_Pot58(64)->steps[1] = 63;
}

void CreateMenuLists_Pot58() {
  // The list texts are part of the item table; the window makes its menus
  // from them. The present values go in with them.
  UpdateGain();
  UpdateStimRange();
  SetValue(59, K().CSlowRange);
  SetValue(68, K().F2Response);
  SetValue(92, K().Filter1);
  SetValue(66, K().StimFilter ? 1 : 0);
  SetValue(96, K().BathSense ? 1 : 0);
  SetValue(94, K().CCGain);
  SetValue(43, PotState_PotBase.AutoFilterZento58 ? 1 : 0);
}

void FillDialogColors_Pot58() {
  // Each error icon takes its colour from its automatic button.
  Item_Pot58(51)->colourOf = 52;
  Item_Pot58(57)->colourOf = 58;
}

void CloneKeys_Pot58() {
  // Each board item takes its key from the paired window item.
  static const int32_t pairs[6][2] = {{36, 37}, {41, 118}, {45, 102}, {95, 108}, {42, 75}, {44, 77}};
  for (const auto& p : pairs) Item_Pot58(p[0])->keyFrom = p[1];
}

void ShowHideItems_Pot58() {
  if (!Present()) return;
  // The board's items are shown only while the Zento state names the second amplifier; the
  // window's items 37, 71 to 91 and 97 to 118 are shown otherwise.
  const bool board = State_ZentoTypes.IsSecondAmpl;
  for (Pot58Item& i : Items_Pot58)
    if (i.item == 36 || (i.item >= 41 && i.item <= 70) || (i.item >= 92 && i.item <= 96)) i.visible = board;
  Hook_ShowItem_PotDialog(37, !board);
  for (int32_t item = 71; item <= 91; ++item) Hook_ShowItem_PotDialog(item, !board);
  for (int32_t item = 97; item <= 118; ++item) Hook_ShowItem_PotDialog(item, !board);
}
