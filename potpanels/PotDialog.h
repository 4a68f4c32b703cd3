#pragma once
#include <cstdint>

#include "dialogs/DialogUt.h"
#include "dialogs/ModDialogUt.h"
#include "runtime/Strings.h"

// The potentiostat control window ("Potentiostat"): the program's main window
// in amplifier-only mode. Its record and item vector are the potentiostat
// core's (Dialog_PotBase, ItemVector_PotBase); this module defines the items
// per amplifier type, binds them to the active amplifier's state, and carries
// their handlers: modes, stimulus range and filters, open-circuit potential,
// overload and charge, views and refusals, current ranges, start-up.

// ---------------------------------------------------------------------------
// Item numbers. Numbers 1 to 145 are this window's own items except 13, 36,
// 41 to 70 and 92 to 96 (the Zento 58 board's panel); 146 and up belong to the
// engineering panel. An item the present model does not use stays empty.

constexpr int32_t DragFrameItem_PotDialog = 1;
constexpr int32_t MonitorItem_PotDialog = 2;
constexpr int32_t TuneItem_PotDialog = 3;
constexpr int32_t ShowAllItem_PotDialog = 4;
constexpr int32_t Amplifier1Item_PotDialog = 5;
constexpr int32_t Amplifier2Item_PotDialog = 6;
constexpr int32_t CellItem_PotDialog = 7;
constexpr int32_t StandbyItem_PotDialog = 8;
constexpr int32_t OCPSetItem_PotDialog = 9;  // "OCPSet", or "OCPSet1" beside "OCPSet2"
constexpr int32_t OCPSet2Item_PotDialog = 10;
constexpr int32_t OCPItem_PotDialog = 11;
constexpr int32_t ModeList1Item_PotDialog = 12;
constexpr int32_t ModeList2Item_PotDialog = 13;
constexpr int32_t OverloadDiskItem_PotDialog = 14;
constexpr int32_t OverloadRingItem_PotDialog = 15;
constexpr int32_t UCell1Item_PotDialog = 16;
constexpr int32_t UCell1HItem_PotDialog = 17;
constexpr int32_t UCell2Item_PotDialog = 18;
constexpr int32_t UCell2HItem_PotDialog = 19;
constexpr int32_t ICell1Item_PotDialog = 20;
constexpr int32_t ICell1HItem_PotDialog = 21;
constexpr int32_t ICell2Item_PotDialog = 22;
constexpr int32_t ICell2IItem_PotDialog = 23;
constexpr int32_t AnodicQItem_PotDialog = 24;
constexpr int32_t AnodicQH2Item_PotDialog = 25;
constexpr int32_t AnodicQH1Item_PotDialog = 26;
constexpr int32_t CathodicQItem_PotDialog = 27;
constexpr int32_t CathodicQH2Item_PotDialog = 28;
constexpr int32_t CathodicQH1Item_PotDialog = 29;
constexpr int32_t InitUItem_PotDialog = 30;
constexpr int32_t InitUHItem_PotDialog = 31;
constexpr int32_t InitDensityItem_PotDialog = 32;
constexpr int32_t InitDensityHItem_PotDialog = 33;
constexpr int32_t IDensityItem_PotDialog = 34;
constexpr int32_t IDensityHItem_PotDialog = 35;
constexpr int32_t IRangeItem_PotDialog = 37;
constexpr int32_t IRangeHItem_PotDialog = 38;
constexpr int32_t AmplModeItem_PotDialog = 39;
constexpr int32_t AmplModeHItem_PotDialog = 40;
constexpr int32_t IdcItem_PotDialog = 71;
constexpr int32_t SubtractionValueItem_PotDialog = 72;
constexpr int32_t SubtractionActiveItem_PotDialog = 73;
constexpr int32_t IdcHItem_PotDialog = 74;
constexpr int32_t StopStandbyItem_PotDialog = 75;
constexpr int32_t AutoFilterItem_PotDialog = 76;
constexpr int32_t ChargeResetItem_PotDialog = 77;
constexpr int32_t ElectrAreaItem_PotDialog = 78;
constexpr int32_t ElectrAreaHItem_PotDialog = 79;
constexpr int32_t CtrlBandwItem_PotDialog = 80;
constexpr int32_t CtrlBandwH2Item_PotDialog = 81;
constexpr int32_t CtrlBandwH1Item_PotDialog = 82;
constexpr int32_t InVoltBandwItem_PotDialog = 83;
constexpr int32_t InVoltBandwIItem_PotDialog = 84;
constexpr int32_t OutVoltBandwItem_PotDialog = 85;
constexpr int32_t OutVoltBandwIItem_PotDialog = 86;
constexpr int32_t IFilterItem_PotDialog = 87;
constexpr int32_t IFilterRespItem_PotDialog = 88;
constexpr int32_t IFilterHItem_PotDialog = 89;
constexpr int32_t NotchItem_PotDialog = 90;
constexpr int32_t NotchHItem_PotDialog = 91;
constexpr int32_t IRCompItem_PotDialog = 97;
constexpr int32_t IRCompOnItem_PotDialog = 98;
constexpr int32_t IRCompHItem_PotDialog = 99;
constexpr int32_t ExtInputItem_PotDialog = 100;
constexpr int32_t ExtInputHItem_PotDialog = 101;
constexpr int32_t StimRangeItem_PotDialog = 102;
constexpr int32_t StimRangeHItem_PotDialog = 103;
constexpr int32_t OutMultiplItem_PotDialog = 104;
constexpr int32_t OutMultiplHItem_PotDialog = 105;
constexpr int32_t OutputUweItem_PotDialog = 106;
constexpr int32_t OutputUweHItem_PotDialog = 107;
constexpr int32_t ResetItem_PotDialog = 108;
constexpr int32_t ElectrModeItem_PotDialog = 109;
constexpr int32_t GentleCCItem_PotDialog = 110;
constexpr int32_t AutoRangeItem_PotDialog = 111;
constexpr int32_t AutoRangeMaxItem_PotDialog = 112;
constexpr int32_t AutoRangeMaxHItem_PotDialog = 113;
constexpr int32_t AutoRangeMinItem_PotDialog = 114;
constexpr int32_t AutoRangeMinHItem_PotDialog = 115;
constexpr int32_t AutoRangeRMSItem_PotDialog = 116;
constexpr int32_t AutoRangeRMSHItem_PotDialog = 117;
constexpr int32_t AutoZeroItem_PotDialog = 118;
constexpr int32_t ProtAssignItem_PotDialog = 119;
constexpr int32_t Protocol0Item_PotDialog = 120;  // "Protocol0" .. "Protocol23": items 120 .. 143
constexpr int32_t MaxProtocols_PotDialog = 24;
constexpr int32_t ProtocolHItem_PotDialog = 144;
constexpr int32_t WindowSwitchItem_PotDialog = 145;
constexpr int32_t LastOwnItem_PotDialog = 145;

// The configuration's window-switch entry of this window.
constexpr int32_t WindowSwitchEntry_PotDialog = 78;

// The item groups: 1 items 5..38, 2 items 39..91, 3 items 92..145, 4 the engineering panel.
constexpr int32_t Group1First_PotDialog = 5;
constexpr int32_t Group2First_PotDialog = 39;
constexpr int32_t Group3First_PotDialog = 92;
constexpr int32_t Group4First_PotDialog = 146;

// ---------------------------------------------------------------------------
// What the window asks of the higher subsystems; the defaults stand for a
// program without them: no engineering panel, no Copy procedure in the Edit
// menu, no I/O controls. (The window-switch list's are in dialogs/DialogUt.h.)

extern void (*Hook_FillItemFields_PotDebug)();
extern void (*Hook_FillDragFields_PotDebug)();
extern void (*Hook_CreateMenuLists_PotDebug)();
extern void (*Hook_FillProcs_PotDebug)();
extern void (*Hook_SetHighColors_PotDebug)();
extern void (*Hook_SetCopyPasteProcs_CopyToClipboard)(bool copyAllowed, NoProc_Type copyProc, bool pasteAllowed,
                                                      NoProc_Type pasteProc);
extern void (*Hook_ClearOld_IOControls)();

// ---------------------------------------------------------------------------
// Items, lists, number fields and colours (PotDialog_Window.cpp).

void FillDialog_PotDialog();
void FillDragFields_PotDialog();
void CreateMenuLists_PotDialog();
// Gives one item the high colour red; the engineering panels use it too.
void SetHighColor_PotDialog(int32_t item);

// ---------------------------------------------------------------------------
// Handler table, views, refusals, window procedures (PotDialog.cpp).

void FillProcs_PotDialog();
// Sets the view (monitor, tuning, show all, or none: the size stays) and records it as "AmplWindMode".
void SetWindow_PotDialog(bool monitor, bool tuning, bool all, bool redraw);
// The computer-controlled types 1, 3, 4, 5 and 6.
bool IsZentoAmpl_PotDialog();

// ---------------------------------------------------------------------------
// Active amplifier, reset, start-up (PotDialog.cpp).

void SetActiveAmpl_PotDialog(int32_t index);
void DoReset_PotDialog();
// Initialises interface and amplifier again (again) or for the first time; TRUE when that succeeded.
bool ResetAmplifier_PotDialog(bool again);
void GetCellModes_PotDialog();
void ChargeReset_PotDialog();
// Creates and opens the window; FALSE (after the alert) when it cannot.
bool Initialize_PotDialog();
void Shutdown_PotDialog();
// Clears the window's state and installs its operations where amplifier/ and potentiostat/ call them.
void InitModule_PotDialog();
// The window exists.
bool WindowOpen_PotDialog();

// ---------------------------------------------------------------------------
// Cell and amplifier modes, control bandwidth, initial values (PotDialog_Modes.cpp).

bool SetAmplCellMode_PotDialog(int32_t cellMode, int32_t amplMode);
void SetCellMode_PotDialog();
void SetOCPMode_PotDialog();
void SetStandbyMode_PotDialog();
void SetListModes_PotDialog(int32_t index);
void UpdateCellModes_PotDialog();
void SetAmplMode_PotDialog();
void ActivateAmplMode_PotDialog();
void ConfigureMode_PotDialog(bool redraw);
void SetEinitLimits_PotDialog();
void SetInitialPotential_PotDialog();
void UpdateInitDensity_PotDialog();
void UpdateCurrentRange_PotDialog();
void StopAndStandby_PotDialog();
void ResetOsciTitle_PotDialog();

// ---------------------------------------------------------------------------
// Stimulus range, filters, IR compensation, subtraction, electrode area (PotDialog_Stimulus.cpp).

void SetStimRange_PotDialog();
void DoSetStimRange_PotDialog(double volts);
void SetIFilterLimits_PotDialog();
void SetElectrodArea_PotDialog();
void UpdateElectrodeArea_PotDialog();

// ---------------------------------------------------------------------------
// Open-circuit potential, amplifier choice, auto zero, protocols (PotDialog_Ocp.cpp).

void MeasureOCP_PotDialog();
void SetOCP_PotDialog(double ocp);
void SetDiskAmpl_PotDialog();
void SetRingAmpl_PotDialog();
// TRUE when the amplifier kind is 0 and there is a second amplifier; other is the one not active.
bool SecondAmplifier_PotDialog(int32_t& other);

// ---------------------------------------------------------------------------
// What the modes, stimulus and open-circuit handlers call of the subsystems
// above, installed by their owners when they initialise. The defaults are
// what the program does without them: no protocol to stop, no oscilloscope
// to retitle or erase, the electrode area taken straight into the states,
// no offset measurement for the subtraction, no protocol pool (every name is
// reported as not found, with the pool's alerts) and no control window to
// run a protocol (only an empty name succeeds).
extern void (*Hook_StopSeq_ProtRun)();
extern void (*Hook_SetTitle_OsciDialog)(void* series);
extern void (*Hook_Erase_Display)(bool all, bool grids);
extern void (*Hook_FlushTraces_Display)();
extern void (*Hook_UpdateElectrodeArea_IOControls)();
extern void (*Hook_ComputeAutoSubtraction_Z5Measure)(double extra);
// alertMode 2 reports a name not found in an OK alert, 1 as a notebook alert line.
extern bool (*Hook_FindProtocolByName_ProtProcs)(ConstStringRef name, int32_t& protocol, int32_t alertMode);
extern bool (*Hook_ExecuteNonblockingProtocol_ControlDialog)(ConstStringRef name, ConstStringRef prefix, bool log,
                                                             StringRef message);

// ---------------------------------------------------------------------------
// Overload watch, cell readings, charge, corrections (PotDialog_Readings.cpp).

void CheckOverload_PotDialog(bool timed);
void Integrate_PotDialog(bool update);
void CorrectCurrent_PotDialog(double& current);
void UndoCorrectCurrent_PotDialog(double& current);
void CorrectVoltage_PotDialog(double& potential);
void UndoCorrectVoltage_PotDialog(double& potential);
void ShowValue_PotDialog(int32_t item, double value, bool redraw);

// ---------------------------------------------------------------------------
// Current ranges, gains, scalings (PotDialog_Ranges.cpp).

void SetCurrentRange_PotDialog();
void ResyncCurrentRange_PotDialog();
void StepGain_PotDialog(bool up, bool force);
void ActivateCurrentRange_PotDialog();
void UpdateICellScaling_PotDialog();
void ClipOutput_PotDialog(double& value);
void UpdateAutoFilter_PotDialog();
void SetZ7CurrentRange_PotDialog(int32_t range);
