#pragma once
#include <cstdint>
#include <string>

#include "patchclamp/K5Scale.h"
#include "patchclamp/K5Types.h"
#include "runtime/Strings.h"

// What the sources of K5AutoCal share: the channels of the engine's state,
// the measurement calls of the steps and the test-output helpers.

namespace k5autocal {

inline K5State& S() { return State_K5Types; }
inline K5ScaleRecord& K() { return Scale_K5Scale; }
inline ConstStringRef Ref(const std::string& s) { return ConstStringRef(s.c_str(), int32_t(s.size())); }

// Square-wave gain at 100 us per sample, with the test DAC and multiplexer
// ADC routing of a Zededi; its data summary under "Gain".
double Gain(int32_t dac, int32_t adc, double amplitude, bool qTestDac, bool qMuxAdc);
// Mean of the multiplexer (or another) ADC; its data summary under "Mean".
double Mean(int32_t adc, double interval, int32_t points, bool qMuxAdc = true);
// Time constant of the stimulus path to the multiplexer ADC (s); its
// amplitude through amp; FALSE when the fit fails.
bool Tau(int32_t dac, int32_t adc, double amplitude, double interval, double& tau, double& amp);
// The C-slow step measured kCSlow in this run (the series-conductance step
// divides by it).
extern bool CSlowMeasured;
// The amplifier state before a measurement, when state recording is on.
void RecordState();

void Text(const std::string& text);
void Line(const std::string& text);
void Ln();
void Fixed(double value, int32_t width, int32_t decimals);
void Int(int32_t value, int32_t width);

}  // namespace k5autocal
