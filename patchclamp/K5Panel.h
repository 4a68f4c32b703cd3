#pragma once
#include <cstdint>

#include "patchclamp/K5Types.h"

// The software front panel of a Kova board: every setting of the active
// board, programmed through the register setters and kept in State_K5Types
// as actually set (after limits and conversions), so that loading the state
// again reproduces the hardware. Derived values, channel assignment, board
// selection and the whole-state operations live here too.

// State record, derived values, channel assignment.
void InitializeState_K5Panel(K5State& state, uint8_t board, uint8_t eepromKind, uint8_t selector, bool vrefX2,
                             bool cfastHigh, bool refGainTrimOn);
void FillDerivedFields_K5Panel(K5State& state);
void CopyK5BaseFields_K5Panel();
void FillAdcAndDac_K5Panel(K5State& state);
double GetCurrentGain_K5Panel(int32_t range, int32_t gain);
double GetF1Bandwidth(int32_t filter1);
double GetStimFilterHz(bool on);
double GetRsTau(bool rsOn, bool rsSlow, int32_t filter1);
double Get_StimDacScale();
double Get_VrefX2_Factor_K5Panel(bool on);
bool HasRefGainTrim_K5Panel();

// Current range, gain, filters and monitors.
void SetRange_K5Panel(int32_t range);
void SetGain_K5Panel(int32_t gain);
void SetFilter1_K5Panel(int32_t filter);
void SetF2Source_K5Panel(int32_t source);
void SetF2Response_K5Panel(int32_t response);
void SetF2Frequency_K5Panel(double frequency);
void SetF2Bandwidth_K5Panel(double bandwidth);
void SetVmonFilter_K5Panel(double frequency);
void SetFilter2Dacs_K5Panel(double& frequency, int32_t response);
void SetMux_K5Panel(int32_t channel);
void SetMuxGain_K5Panel(bool on);
void SetVmonX100_K5Panel(bool on);
void SetBathSense_K5Panel(bool on);
int32_t GetMuxAdcOffset_K5Panel();

// Series resistance, capacitance and leak compensation.
void SetRsOn_K5Panel(bool on);
void SetRsFraction_K5Panel(double fraction);
void SetRsValue_K5Panel(double ohms);
void SetRsSlow_K5Panel(bool on);
void SetRsComp_K5Panel(double fraction);
void SetRefGainTrim_K5Panel(bool on, int32_t dac);
void SetCFastHigh_K5Panel(bool on);
void ToggleCFastRange_K5Panel();
void SetCFast1_K5Panel(double c);
void SetCFast2_K5Panel(double c);
void SetCFastTau_K5Panel(double tau);
double GetCFastTauReal_K5Panel(double c1, double c2, double tau);
void SetCFastTauReal_K5Panel(double tau);
void SetCFastTot_K5Panel(double c);
void SetCSlowRange_K5Panel(int32_t range);
void SetCSlow_K5Panel(double c);
void SetGSeries_K5Panel(double g);
void MinimumCSlow_K5Panel(int32_t range, double& cmin, double& gmax);
void SetGLeak_K5Panel(double g);

// Stimulus, holding, recording mode and current clamp.
void SetMode_K5Panel(int32_t mode);
void SetVHold_K5Panel(double v);
void SetVpOffset_K5Panel(double v);
void SetVLiquidJunction_K5Panel(double v);
void SetStimScale_K5Panel(double s);
void SetStimFilter_K5Panel(bool on);
void SetVrefX2_K5Panel(bool on);
bool ToggleVrefX2_K5Panel(bool (*check)());
void SetTestRange_K5Panel(int32_t range);
void SetTestDacPath_K5Panel(int32_t path);
uint8_t GetExtStimPath_K5Panel();
int32_t GetStimDacOffset_K5Panel();
double GetCCStimScale_K5Panel();
void SetCCRange_K5Panel(int32_t range, bool withHold);
void SetCCGain_K5Panel(int32_t gain);
void SetCCStimScale_K5Panel(double s);
void SetCCIHold_K5Panel(double i);
void SetCCCFast_K5Panel(bool on);
void SetCCSpeed_K5Panel(int32_t speed);
void SetCCTrackTau_K5Panel(int32_t index);
void SetCCTrackHold_K5Panel(double v);

// Board selection, shared channels, clipping and state load.
void SetK5Board_K5Panel(uint8_t board);
void SetK5BoardLatch_K5Panel(uint8_t board);
uint8_t GetBoardToSet_K5Panel(uint8_t board);
int32_t GetActiveK5Boards_K5Panel();
bool IsZededi_K5Panel();
void MapMuxAdc_K5Panel(bool on);
void StartClippingSkipCount_K5Panel(uint8_t board);
void SetTestDacOut_K5Panel(bool on);
void SetQTestDac_K5Panel(bool on);
void SetQMuxAdc_K5Panel(bool on);
void Flush_K5Panel();
uint16_t ReadClipping_K5Panel();
bool IsClipping_K5Panel();
void SetSelector_K5Panel(uint8_t position);
void GetDefaultState_K5Panel();
void LoadTheState_K5Panel();
// The state load without setting the board first (the selector change).
void LoadStateWithoutBoard_K5Panel();
void Reset_K5Panel();
void InitModule_K5Panel();
