/*
 * Thin wrappers over ADMeasure: each first sets the test-DAC and multiplexer-ADC routing through
 * the panel's change-only setters, then measures. The gain measurement always samples at a 1e-4 s
 * interval.
 */
#include "patchclamp/K5Measure.h"

#include "daq/ADMeasure.h"
#include "patchclamp/K5Panel.h"

double Gain_K5Measure(int32_t dac, int32_t adc, double amplitude, bool qTestDac, bool qMuxAdc)
{
  SetQTestDac_K5Panel(qTestDac);
  SetQMuxAdc_K5Panel(qMuxAdc);
  return Gain_ADMeasure(dac, adc, amplitude, 1e-4);
}

void MeanAndRms_K5Measure(int32_t adc, double interval, int32_t points, double& mean, double& rms, bool qMuxAdc)
{
  SetQMuxAdc_K5Panel(qMuxAdc);
  MeanAndRms_ADMeasure(adc, interval, points, mean, rms);
}

bool TimeConstant_K5Measure(int32_t dac, int32_t adc, double interval, double amplitude, int32_t fitStart,
                            double& tau, double& amp, double& base, bool qTestDac, bool qMuxAdc)
{
  SetQTestDac_K5Panel(qTestDac);
  SetQMuxAdc_K5Panel(qMuxAdc);
  return TimeConstant_ADMeasure(dac, adc, amplitude, interval, fitStart, true, tau, amp, base);
}

void DataArrayInfo_K5Measure(ConstStringRef text) { DataArrayInfo_ADMeasure(text); }
