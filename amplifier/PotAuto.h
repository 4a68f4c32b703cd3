#pragma once
#include <cstdint>

#include "potentiostat/ZentoTypes.h"

// The adjustments the potentiostat side makes by itself: the automatic
// current range (with a noise look-ahead before stepping to a more sensitive
// range), the auto zero of the current offset, the automatic filters from one
// bandwidth, and the current range that fits a holding current. They act on
// the active or the second amplifier's state through the family's front
// panel. Nothing is kept between calls.

// Ranges the active amplifier's current for up to 0.6 s; always TRUE.
bool AutoCurrentRange_PotAuto();
// One ranging step from the idle monitor while the window is open, nothing
// acquires, "Pot_AutoRange" is on and no Zento 80 range reply is pending.
void CheckAutoCurrentRange_PotAuto();
void AutoZero_PotAuto();
// Installs the operations where the drivers below call them.
void InitModule_PotAuto();

void SetStimFilter_PotAuto(double bandwidth);
void SetCurrFilterFreq_PotAuto(int32_t amplifier, double bandwidth, bool& changed, bool& notchDone,
                               double& oldFrequency, double& newFrequency);
void SetVmonBandwidth_PotAuto(int32_t amplifier, double bandwidth, bool& notchDone);
// Bandwidth (Hz) to the Zento 50 filter index 0..6.
uint8_t Z5BandwidthToFilter_PotAuto(double bandwidth);
// The Zento 70/80 stimulus filter index for a bandwidth, with or without the
// fine filter set.
uint8_t Z7StimFilterIndex_PotAuto(double bandwidth, bool fineSet);

// Makes the Zento 50 current range fit a holding current (galvanostatic).
void CurrentToCurrentRange_PotAuto(double current, const ZentoState& state, int32_t amplifier);

// The ranging step's direction and whether it moved, exposed for the idle
// monitor's single step. TRUE when the range changed.
bool SingleAutoCurrentRange_PotAuto(double current, bool& up, bool& started);

// What the automatics call of the potentiostat window, the Zento 80 driver,
// the I/O controls and the service panel, installed by their owners. Without
// the window the range list is the front panel's present range, stepping
// moves it one range, and there is no item-selection mode.
extern int32_t (*Hook_RangeListValue_PotDialog)();
extern void (*Hook_StepGain_PotDialog)(bool up, bool force);
extern bool (*Hook_WindowOpen_PotDialog)();
extern bool (*Hook_ItemSelectionMode_ModDialog)();
extern bool (*Hook_RangeReplyPending_Z8Ampl)();
extern void (*Hook_UpdateAll_IOControls)(bool reset);
extern double (*Hook_ScaledAdcInput_Amplifier)(int32_t adc);
extern void (*Hook_SetBreak_ControlDialog)();
extern bool (*Hook_SetAmplCellMode_PotDialog)(int32_t cellMode, int32_t amplMode);
extern void (*Hook_SetZ7CurrentRange_PotDialog)(int32_t range);
extern void (*Hook_AutoZero_PotDebug)();
extern void (*Hook_UpdateCurrentRange_PotDialog)();
extern void (*Hook_Update_PotDebug)();
extern void (*Hook_DrawItem_PotAuto)(int32_t item);
