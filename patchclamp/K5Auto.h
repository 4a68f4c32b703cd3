#pragma once
#include <cstdint>

// Automatic adjustment of the compensation circuits of the active Kova
// board: the C-fast table, the averaged monitor sampling, and the temporary
// copy of the settings an automatic run disturbs.

// Three sections of 769 values (sample interval, then the C-fast 1, C-fast 2
// and tau matrices of 16 x 16 coefficients each).
constexpr int32_t CFastValues_K5Auto = 2307;
constexpr int32_t CFastSection_K5Auto = 769;

struct K5CFastTable {
  float Values[CFastValues_K5Auto];
};

extern K5CFastTable CFastTable_K5Auto;
extern bool CheckTimeout_K5Auto;

// Volts of n averaged points of an ADC (the first 10 and the last 2 of n + 12
// dropped), with the multiplexer offset added when asked.
double Sample_K5Auto(int32_t adc, int32_t points, bool addMuxOffset);
double ReadImon_K5Auto(int32_t points);
double ReadVmon_K5Auto(int32_t points);
double CSlowFilterDelay_K5Auto();
// Switches the recording mode with preparation: a voltage clamp holds at the
// membrane potential found (rounded to 2 mV), a current clamp at the current
// flowing. Always TRUE.
bool SetModeGently_K5Auto(int32_t mode);
// Automatic pipette offset within TimeoutOffset_K5Base seconds: the offset
// that brings the current monitor to zero at the liquid-junction holding.
bool VpOffset_K5Auto();
// Automatic C-fast: both capacitance DACs until the delta charge of a small
// square wave vanishes, then the tau step with the least charge left.
bool CFast_K5Auto();
// Automatic C-slow and G-series from the integrals of a square-wave response;
// with keep the disturbed settings stay for a following run.
bool CSlow_K5Auto(bool keep);
// Current noise in amperes (RMS) of the current monitor.
double MeasureNoise_K5Auto();
void MeasureVariance_K5Auto(int32_t adc, double interval, double& mean, double& variance, bool qMuxAdc);
void SaveTempState_K5Auto();
void ResetTempState_K5Auto();
void InitTempState_K5Auto();
void InitModule_K5Auto();
