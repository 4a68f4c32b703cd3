/*
 * Sets the test-DAC and multiplexer-ADC routing on the panel, then runs the generic averaged chirp
 * acquisition with the other arguments passed on unchanged; the routing stays set after the call.
 */
#include "ampcalibration/K5ChirpReal.h"

#include "daq/ChirpReal.h"
#include "patchclamp/K5Panel.h"

bool AcquireAverage_K5ChirpReal(int32_t dac, int32_t adc, double amplitude, double& interval, int32_t points,
                                int32_t repetitions, int32_t averages, std::span<float> chirp,
                                std::span<int16_t> samples, double& dacAmplitude, bool qTestDac, bool qMuxAdc)
{
  SetQTestDac_K5Panel(qTestDac);
  SetQMuxAdc_K5Panel(qMuxAdc);
  return AcquireAverage_ChirpReal(dac, adc, amplitude, interval, points, repetitions, averages, chirp, samples,
                                  dacAmplitude);
}
