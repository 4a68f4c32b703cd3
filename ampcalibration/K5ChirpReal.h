#pragma once
#include <cstdint>
#include <span>

// The chirp acquisition of the Kova calibration with the Zededi test-DAC and
// multiplexer-ADC routing chosen first.

bool AcquireAverage_K5ChirpReal(int32_t dac, int32_t adc, double amplitude, double& interval, int32_t points,
                                int32_t repetitions, int32_t averages, std::span<float> chirp,
                                std::span<int16_t> samples, double& dacAmplitude, bool qTestDac, bool qMuxAdc);
