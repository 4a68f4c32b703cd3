#pragma once
#include <cstdint>

#include "runtime/Strings.h"

// Measurements on the amplifier: each first routes the shared test DAC and
// multiplexer ADC of a Zededi to the active board. Also the one-line
// description of amplifier and interface (module Kova5Menus).

double Gain_K5Measure(int32_t dac, int32_t adc, double amplitude, bool qTestDac, bool qMuxAdc);
void MeanAndRms_K5Measure(int32_t adc, double interval, int32_t points, double& mean, double& rms, bool qMuxAdc);
bool TimeConstant_K5Measure(int32_t dac, int32_t adc, double interval, double amplitude, int32_t fitStart,
                            double& tau, double& amp, double& base, bool qTestDac, bool qMuxAdc);
void DataArrayInfo_K5Measure(ConstStringRef text);
