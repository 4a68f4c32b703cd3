/*
 * Runs four blocking measurements on the Brio AD/DA interface: a search that moves a trim DAC
 * until an AD channel averages zero, a pass-through gain, a common-mode figure from a sine
 * averaged over cycles, and the noise of the active current channel. All of them report trouble
 * through Error_ZentoTypes, and the shared sample buffers of ADMeasure carry the data from one
 * step to the next. InitModule_ZentoMeasure has to run before drivers call the gain measurement
 * through Hook_Gain_ZentoMeasure.
 */
#include "potservice/ZentoMeasure.h"

#include <cmath>
#include <span>

#include "appenv/Mouse.h"
#include "daq/ADMeasure.h"
#include "daq/Brio.h"
#include "daq/BrioBase.h"
#include "potentiostat/Z7Init.h"
#include "potentiostat/ZentoTypes.h"
#include "runtime/LinSearch.h"
#include "runtime/RealTime.h"

namespace {

// The result CMR_ZentoMeasure returns when no figure can be measured, as its header states.
constexpr double Worst = 3.4028234663852886e38;
// Samples per reading, and the stimulus length in CMR_ZentoMeasure.
constexpr int32_t SearchPoints = 1200;
constexpr int32_t HalfPeriod = 50;
constexpr int32_t Cycles = 10;

}  // namespace

// Each pass samples 1200 points, feeds the mean of their later half to the line search and writes
// the rounded new guess to the DAC. The loop stops when the search is done, on a sampling error,
// at the deadline, or after maxValue / 20 passes. Example: maxValue 4095 allows 204 passes. Every
// exit falls through to the cursor restore, so the cursor shape is always put back.
bool AdjustOffset_ZentoMeasure(uint16_t& dacValue, int32_t adc, SendProc_ZentoMeasure send, int32_t maxValue,
                               bool reverse) {
  const uint8_t shape = GetCursorShape_Mouse();
  Error_ZentoTypes = NoError_ZentoTypes;
  const double deadline = GetTime_RealTime() + OffsetTimeout_ZentoTypes;
  LinSearchState search{};
  Init_LinSearch(0.0, double(maxValue), 20.0, 1.0, 200.0, search);
  const int32_t limit = maxValue / 20;
  // A DAC at 0 starts the search at 1. It is moved to 1 and sent, so that the hardware matches the
  // first point the search is given.
  double x = dacValue > 0 ? double(dacValue) : 1.0;
  if (dacValue == 0) {
    dacValue = 1;
    if (send != nullptr) send();
  }
  int32_t iterations = 0;
  bool result = false;
  for (;;) {
    SetWaitCursor_Mouse();
    ++iterations;
    double interval = 0.0001;
    // No samples, no reading: a search on stale numbers would claim a null.
    if (!Sample_Brio(adc, interval, std::span<int16_t>(DataArray_ADMeasure, SearchPoints), SearchPoints)) {
      Error_ZentoTypes = MeasureError_ZentoTypes;
      break;
    }
    double sum = 0.0;
    // Only indices 600 to 1199 are summed; the first half, taken right after the DAC moved, is
    // left out.
    for (int32_t i = SearchPoints / 2; i < SearchPoints; ++i) sum += DataArray_ADMeasure[i];
    double mean = sum / (SearchPoints / 2);
    // reverse turns a path that reads the wrong sign into one the search can treat like any other.
    if (reverse) mean = -mean;
    Next_LinSearch(x, mean, search);
    const double rounded = std::round(x);
    // The guess is clamped into the uint16_t range before it is stored. Example: -0.4 rounds to -0
    // and becomes 0, and 70000 becomes 65535.
    dacValue = uint16_t(rounded < 0.0 ? 0.0 : rounded > 65535.0 ? 65535.0 : rounded);
    if (send != nullptr) send();
    if (search.Done) {
      // A search that ended but failed returns false with Error_ZentoTypes left at no error.
      result = !search.Failed;
      break;
    }
    if (GetTime_RealTime() > deadline) {
      Error_ZentoTypes = Timeout_ZentoTypes;
      break;
    }
    if (iterations > limit) {
      Error_ZentoTypes = MeasureError_ZentoTypes;
      break;
    }
  }
  SetCursorShape_Mouse(shape);
  return result;
}

double Gain_ZentoMeasure(int32_t dac, int32_t adc, double amplitude) {
  // Sampling interval 0.0001, the same one AdjustOffset_ZentoMeasure uses.
  return Gain_ADMeasure(dac, adc, amplitude, 0.0001);
}

double CMR_ZentoMeasure(int32_t dacCount, int32_t dac1, int32_t dac2, int32_t adc, double amplitude) {
  // Keeps an error set earlier and marks a measurement error only when none is set yet.
  const auto impossible = [] {
    if (Error_ZentoTypes == NoError_ZentoTypes) Error_ZentoTypes = MeasureError_ZentoTypes;
    return Worst;
  };
  if (amplitude == 0.0) return impossible();
  double volts = amplitude;
  const int32_t units = VoltsToDacUnits_Brio(dac1, volts);
  MakeSineWave_ADMeasure(units, HalfPeriod, Cycles, StimArray_ADMeasure, ArrayHigh_ADMeasure);
  // The last stimulus point is forced to 0, so the DAC ends the run at zero.
  StimArray_ADMeasure[SearchPoints - 1] = 0;
  // Any dacCount other than 2 drives only dac1, and both stimulus pointers name the same sine.
  const int32_t count = dacCount == 2 ? 2 : 1;
  const uint16_t dacs[2] = {uint16_t(dac1), uint16_t(dac2)};
  const uint16_t adcs[1] = {uint16_t(adc)};
  int16_t* stim[2] = {StimArray_ADMeasure, StimArray_ADMeasure};
  int16_t* data[1] = {DataArray_ADMeasure};
  double interval = 0.001;
  if (!PolyStimAndSample_Brio(count, 1, SearchPoints, SearchPoints, ModeDacOn_Brio,
                              std::span<const uint16_t>(dacs, size_t(count)), std::span<const uint16_t>(adcs, 1),
                              interval, std::span<int16_t* const>(stim, size_t(count)),
                              std::span<int16_t* const>(data, 1)))
    return impossible();
  AverageCycles_ADMeasure(HalfPeriod, Cycles, DataArray_ADMeasure, ArrayHigh_ADMeasure, SumArray_ADMeasure,
                          ArrayHigh_ADMeasure, AvgArray_ADMeasure, ArrayHigh_ADMeasure);
  double squares = 0.0;
  // Sums the squares of the 100 averaged points of one period (2 × HalfPeriod).
  for (int32_t i = 0; i < 2 * HalfPeriod; ++i) squares += double(AvgArray_ADMeasure[i]) * AvgArray_ADMeasure[i];
  // Divides by the expected AD units of the drive amplitude, so a channel that rejects the common
  // mode well gives a small figure. A non-finite result, for example after a zero unit count,
  // becomes the Worst value.
  const double figure = std::sqrt(squares) / (AdcUnitsPerVolt_BrioBase[adc] * amplitude);
  return std::isfinite(figure) ? figure : impossible();
}

double Noise_ZentoMeasure() {
  const ZentoState& s = State_ZentoTypes;
  // Without a valid AD channel or a nonzero gain there is nothing to scale, so the result is 0.
  if (s.CurrentAdc < 0 || s.CurrentAdc >= AdcChannels_BrioBase || s.CurrentGain == 0.0) return 0.0;
  double variance = 0.0, blockMeans = 0.0;
  Variance_ADMeasure(s.CurrentAdc, 0.0001, variance, blockMeans);
  // The standard deviation in AD units becomes volts, and then the quotient by CurrentGain.
  return std::sqrt(variance) / (s.CurrentGain * AdcUnitsPerVolt_BrioBase[s.CurrentAdc]);
}

void InitModule_ZentoMeasure() { Hook_Gain_ZentoMeasure = Gain_ZentoMeasure; }
