#pragma once
#include <cstdint>

// The Zento 58's Kova 6 patch-clamp board as the potentiostat window's
// second amplifier: its items (gain list, stimulus range, V-zero, C-fast,
// C-slow, R-series, filters, electrode mode, current-clamp gain, reset) with
// their lists, limits and handlers, and what the rest of the system needs to
// treat the board like a potentiostat amplifier: holding values, mode,
// output limits, scalings, automatic filters, stimulus range, range stepping
// and auto zero. Everything acts on the engine's state; the window itself
// (its drawing and its own handlers) is reached through the hooks below.

// One item of the board in the potentiostat window.
enum class Pot58ItemKind : uint8_t { List, Text, Button, Toggle, Number, ErrorIcon, Stepper };

struct Pot58Item {
  int32_t item = 0;             // item number of the potentiostat window
  const char* key = "";
  Pot58ItemKind kind = Pot58ItemKind::Text;
  const char* text = "";        // label, unit of a number, or the list's texts separated by '|'
  int32_t x = 0, y = 0, width = 0, height = 0;  // y the lower edge, the vertical offset added
  bool defined = false;         // FillDialog placed it
  bool enabled = true;
  bool visible = true;
  double value = 0.0;           // list index, number or flag
  // Number fields: display width and decimals, increment, limits, display factor.
  int32_t numberWidth = 0, decimals = 0;
  double increment = 0.0, minimum = 0.0, maximum = 0.0, factor = 1.0;
  bool framed = false;          // buttons 52 and 58
  uint32_t disabledEntries = 0; // list entries (bit 0 the first) that cannot be chosen
  int32_t steps[2] = {0, 0};    // the items a stepper steps
  int32_t colourOf = 0;         // error icons take the colours of this button
  int32_t keyFrom = 0;          // the potentiostat item whose command keys it takes
  void (*action)() = nullptr;   // what a change of the item does
  void (*update)() = nullptr;   // what shows the engine's value in it
  void (*draw)() = nullptr;     // an item that draws itself (the electrode area)
};

constexpr int32_t ItemCount_Pot58 = 40;
extern Pot58Item Items_Pot58[ItemCount_Pot58];
// The item of that number, or null.
Pot58Item* Item_Pot58(int32_t item);

// The potentiostat window's side (built with it); the defaults do what a
// window that is not there needs: nothing to draw, nothing to apply.
extern void (*Hook_UpdateAdcAndDacValues_PotAmplInit)(int32_t index);
extern void (*Hook_SetEinitLimits_PotDialog)();
extern void (*Hook_SetAutoFilter_Amplifier)(bool on);
extern void (*Hook_DrawItem_PotDialog)(int32_t item);
extern void (*Hook_DrawWindow_PotDialog)();
extern void (*Hook_DrawEngineering_PotDialog)();
extern void (*Hook_SetActiveAmpl_PotDialog)(int32_t index);
extern bool (*Hook_AdjustRefGainTrimDac_K5TestProbe)(double x, double& value);
extern void (*Hook_SetStimRange_PotDialog)();
extern void (*Hook_ChargeReset_PotDialog)();
extern void (*Hook_StopAndStandby_PotDialog)();
extern void (*Hook_SetElectrodArea_PotDialog)();
extern void (*Hook_DoReset_PotDialog)();
extern void (*Hook_AutoZero_PotAuto)();
extern void (*Hook_FrameElectrodeArea_IOControls)();
// The window moves its item down to start at y when it starts above; shows
// or hides one of its own items.
extern void (*Hook_MoveItemDown_PotDialog)(int32_t item, int32_t y);
extern void (*Hook_ShowItem_PotDialog)(int32_t item, bool show);
// The place (x, lower edge, width, height) the window gave one of its own
// items; FALSE without the window or the item.
extern bool (*Hook_ItemPlace_PotDialog)(int32_t item, int32_t& x, int32_t& y, int32_t& width, int32_t& height);
// The amplifier type of the amplifier interface (1 the Zento 50 family).
extern int32_t (*Hook_AmplifierType_Amplifier)();
// The window's amplifier-only mode and whether its engineering panel is on.
extern bool (*Hook_AmplifierOnly_PotDialog)();

void FinishInitialization_Pot58();
bool ProcessSettings_Pot58(bool write);
void Reset_Pot58();
void SetAmplMode_Pot58();
void SetInitialPotential_Pot58();
void SetInitialCurrent_Pot58();
void SetHolding_Pot58(double value);
double MaxOutput_Pot58();
bool MaxStimVolt_Pot58(int32_t dacChannel, bool currentClamp, double& volts);
void GetVoltageStimScale_Pot58(double& scale, double& offset);
void GetCurrentStimScale_Pot58(double& scale, double& offset);
void GetVoltageReadScale_Pot58(double& scale, double& offset);
void GetCurrentReadScale_Pot58(double& scale, double& offset);
// The slow capacitance and its series conductance the board compensates;
// both 0 while C-slow is off (its range "Off", or current clamp, which
// switches it off).
void GetCSlowCompensation_Pot58(double& cslow, double& gseries);
double GetVCStimDacScale_Pot58();
double GetCCStimDacScale_Pot58();
bool NextCurrentRangeGain_Pot58(double& g0, double& g1);
void SetStimRangeByVolt_Pot58(double volts, bool& changed);
void SetVrefX2_Pot58(bool on);
void SetStimRange_Pot58();
bool ChangeStimRange_Pot58(double volts);
void SetVmonBandwidth_Pot58(double bandwidth);
void SetImonBandwidth_Pot58(double bandwidth);
void SetStimFilter_Pot58(double bandwidth);
void UpdateAutoFilter_Pot58();
void AutoZero_Pot58();
void AdjustRefGainTrimDac_Pot58(double x);
void SetBathSense_Pot58();
// The gain list: entry v is range v div 6 and gain index v mod 6.
int32_t GainToEnum_Pot58(double ampsPerVolt);
double EnumToGain_Pot58(int32_t entry);
// Applies the gain list's value (above 17 counts as 17).
void CharToCurrentRange_Pot58();
void FillDialog_Pot58();
void FillDragFields_Pot58();
void FillProcs_Pot58();
void CreateMenuLists_Pot58();
void FillDialogColors_Pot58();
void CloneKeys_Pot58();
void ShowHideItems_Pot58();
