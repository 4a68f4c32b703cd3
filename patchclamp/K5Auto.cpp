#include "patchclamp/K5Auto.h"

#include <cmath>
#include <cstring>

#include "daq/ADMeasure.h"
#include "daq/Brio.h"
#include "daq/VornBoards.h"
#include "patchclamp/K5AD.h"
#include "patchclamp/K5Base.h"
#include "patchclamp/K5Panel.h"
#include "patchclamp/K5Scale.h"
#include "patchclamp/K5Error.h"
#include "patchclamp/K5Types.h"
#include "platform/sys/SysClock.h"
#include "runtime/LinSearch.h"

K5CFastTable CFastTable_K5Auto = {};
bool CheckTimeout_K5Auto = true;

double Sample_K5Auto(int32_t adc, int32_t points, bool addMuxOffset)
{
  int32_t total = points + 12;
  if (total < 16) total = 16;
  if (total > 400) total = 400;
  const int32_t n = total - 12;
  int16_t buffer[400] = {};
  double interval = 1e-4;
  Sample_K5AD(adc, interval, std::span<int16_t>(buffer, size_t(total)), total, true);
  double sum = 0;
  for (int32_t i = 10; i < 10 + n; ++i) sum += buffer[i];
  double mean = sum / n;
  if (addMuxOffset) mean += Scale_K5Scale.MuxAdcOffset;
  return AdcRealUnitsToVolts_Brio(adc, mean);
}

double ReadImon_K5Auto(int32_t points)
{
  const K5State& s = State_K5Types;
  const double volts = Sample_K5Auto(s.ImonAdc, points, false);
  return s.CurrentGain != 0 ? volts / s.CurrentGain : 0.0;
}

double ReadVmon_K5Auto(int32_t points)
{
  const K5State& s = State_K5Types;
  if (!s.IsKova5N && !s.HasVmonAdc) {
    const uint8_t mux = s.MuxChannel;
    if (mux != 10) SetMux_K5Panel(10);
    const double volts = Sample_K5Auto(s.MuxAdc, points, true);
    if (mux != 10) SetMux_K5Panel(mux);
    return s.StimDacScale != 0 ? volts / -s.StimDacScale : 0.0;
  }
  return s.VmonFactor * Sample_K5Auto(s.VmonAdc, points, false) - s.VmonOffset;
}

double CSlowFilterDelay_K5Auto() { return State_K5Types.Filter1 == 1 ? 32e-6 : 59e-6; }

void SaveTempState_K5Auto()
{
  const K5State& s = State_K5Types;
  K5BoardState& b = BoardState_K5Base;
  b.SavedCSlowRange = s.CSlowRange;
  b.SavedMux = s.MuxChannel;
  b.SavedFilter1 = s.Filter1;
  b.SavedF2Frequency = s.F2Frequency;
  b.SavedGain = s.Gain;
  b.SavedRsOn = s.RsOn;
  b.SavedRsFraction = s.RsFraction;
  b.SavedStimScale = s.StimScale;
  b.SavedStimFilter = s.StimFilter;
  b.SavedCSlow = s.CSlow;
  b.SavedGSeries = s.GSeries;
  b.TempStateSaved = true;
}

void ResetTempState_K5Auto()
{
  K5BoardState& b = BoardState_K5Base;
  if (!b.TempStateSaved) return;
  SetMux_K5Panel(b.SavedMux);
  SetFilter1_K5Panel(b.SavedFilter1);
  SetF2Frequency_K5Panel(b.SavedF2Frequency);
  SetGain_K5Panel(b.SavedGain);
  SetRsOn_K5Panel(b.SavedRsOn);
  SetRsFraction_K5Panel(b.SavedRsFraction);
  SetStimFilter_K5Panel(b.SavedStimFilter);
  if (State_K5Types.RsOn) SetRsComp_K5Panel(State_K5Types.RsFraction);
  b.TempStateSaved = false;
}

void InitTempState_K5Auto()
{
  K5BoardState& b = BoardState_K5Base;
  b.TempStateSaved = false;
  b.CSlowCycles = 50;
  b.LastCSlowVHold = 0;
  b.VpOffsetLoopGain = 0.001;
  b.VpOffsetTime = 0;
  SaveTempState_K5Auto();
  // Recorded only: nothing was disturbed yet.
  b.TempStateSaved = false;
}

void InitModule_K5Auto()
{
  CheckTimeout_K5Auto = true;
  InitTempState_K5Auto();
  std::memset(&CFastTable_K5Auto, 0, sizeof CFastTable_K5Auto);
}

bool SetModeGently_K5Auto(int32_t mode)
{
  ResetTempState_K5Auto();
  K5State& s = State_K5Types;
  if (mode != 2) {
    double v = ReadVmon_K5Auto(500);
    if (v < -0.2 || v > 0.1) v = 0.0;
    s.VHold = std::round(v / 0.002) * 0.002;
  } else {
    const int32_t target = (s.CurrentRange == 0 && s.HasLowGainCC) ? 0 : 1;
    if (s.CurrentRange < target) {
      SetGain_K5Panel(0);
      SetRange_K5Panel(target);
    } else if (s.CurrentRange > target) {
      SetRange_K5Panel(target);
      SetGain_K5Panel(5);
    }
    s.CCIHold = ReadImon_K5Auto(500);
  }
  SetMode_K5Panel(mode);
  return true;
}

void MeasureVariance_K5Auto(int32_t adc, double interval, double& mean, double& variance, bool qMuxAdc)
{
  SetQMuxAdc_K5Panel(qMuxAdc);
  double withinBlock = 0, blockMeans = 0;
  Variance_ADMeasure(adc, interval, withinBlock, blockMeans);
  mean = SampleMean_ADMeasure(adc);
  variance = withinBlock;
}

double MeasureNoise_K5Auto()
{
  ResetTempState_K5Auto();
  const K5State& s = State_K5Types;
  double mean = 0, variance = 0;
  MeasureVariance_K5Auto(s.ImonAdc, 1e-4, mean, variance, false);
  const double units = std::sqrt(variance > 0 ? variance : 0.0);
  const double volts = AdcRealUnitsToVolts_Brio(s.ImonAdc, units) - AdcRealUnitsToVolts_Brio(s.ImonAdc, 0.0);
  return s.CurrentGain != 0 ? volts / s.CurrentGain : 0.0;
}

namespace {

int16_t Response[4801];

// One adjustment of the pipette offset with the loop gain as the first step.
bool AdjustOffset(double loopGain, double deadline)
{
  K5State& s = State_K5Types;
  const K5ScaleRecord& k = Scale_K5Scale;
  const double r = 0.0003125 / (s.StimDacScale != 0 ? s.StimDacScale : 10.0);
  if (loopGain < r) loopGain = r;
  if (loopGain > 20 * r) loopGain = 20 * r;
  if (k.kVpOffset == 0) return false;
  const double lo = -k.bVpOffset / k.kVpOffset, hi = (4095 - k.bVpOffset) / k.kVpOffset;
  const int32_t rounds = int32_t((hi - lo) / loopGain);
  LinSearchState search;
  Init_LinSearch(lo, hi, loopGain, r, 200 * r, search);
  double x = s.VpOffset;
  for (int32_t round = 0; round < rounds; ++round) {
    double interval = 20e-6;
    Sample_K5AD(s.ImonAdc, interval, std::span<int16_t>(Response, 4800), 4800, true);
    double sum = 0;
    for (int32_t i = 2400; i < 4800; ++i) sum += Response[i];
    Next_LinSearch(x, sum / 2400.0, search);
    SetVpOffset_K5Panel(x);
    if (search.Done) return !search.Failed;
    if (CheckTimeout_K5Auto && Now_SysClock() > deadline) {
      Error_K5Error = 18;
      return false;
    }
  }
  return false;
}

}  // namespace

bool VpOffset_K5Auto()
{
  ResetTempState_K5Auto();
  K5State& s = State_K5Types;
  const uint8_t filter1 = s.Filter1, gain = s.Gain, mux = s.MuxChannel;
  const double f2 = s.F2Frequency, vpOffset = s.VpOffset, gLeak = s.GLeak;
  const double deadline = Now_SysClock() + TimeoutOffset_K5Base;
  SetGLeak_K5Panel(0);
  SetGain_K5Panel(0);
  SetFilter1_K5Panel(2);
  SetMux_K5Panel(14);
  SetVHold_K5Panel(-s.VLiquidJunction);
  bool ok = AdjustOffset(s.CurrentGain != 0 ? 2e7 / s.CurrentGain : 0.0, deadline);
  if (gain != 0) {
    SetGain_K5Panel(gain);
    if (ok) ok = AdjustOffset(s.CurrentGain != 0 ? 2e7 / s.CurrentGain : 0.0, deadline);
  }
  BoardState_K5Base.VpOffsetLoopGain = s.CurrentGain != 0 ? 2e7 / s.CurrentGain : 0.0;
  SetMux_K5Panel(mux);
  SetFilter1_K5Panel(filter1);
  SetF2Frequency_K5Panel(f2);
  SetGLeak_K5Panel(gLeak);
  if (!ok) SetVpOffset_K5Panel(vpOffset);
  BoardState_K5Base.VpOffsetTime = Now_SysClock();
  FlushCache_VornBoards();
  return ok;
}
