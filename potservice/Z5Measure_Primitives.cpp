// The measuring primitives of the Zento 50 self-tests: the common test
// setting, readings corrected with the working calibration, the DAC value
// search, filter parameters, time constants and corner frequencies.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "ampcalibration/Protocol.h"
#include "ampcalibration/TestIO.h"
#include "appenv/Alert.h"
#include "appenv/Mouse.h"
#include "daq/ADMeasure.h"
#include "daq/Brio.h"
#include "daq/ChirpReal.h"
#include "daq/VornBoards.h"
#include "potentiostat/Z5Panel.h"
#include "potentiostat/Z5Set.h"
#include "potentiostat/ZentoTypes.h"
#include "potservice/Z5MeasureInternal.h"
#include "runtime/LinSearch.h"

namespace Z5MeasureInternal {

// Chirp buffer shared by MakeChirp and GetMinus3db. Only the first 1024 entries are handed on.
float ChirpRealArray[1025];
// Integer buffer for chirp acquisition, passed whole.
int16_t ChirpIntArray[4097];

namespace {

const ZentoState& S() { return State_ZentoTypes; }

}  // namespace

// Every test checks this at its start and returns at once when it is true.
bool Aborted() { return DoAbortProc_Z5Measure(); }
bool FirstBoardOnly() { return !S().IsSecondAmpl; }
bool SecondBoardOnly() { return S().IsSecondAmpl; }

// Rejects NaN, infinity and magnitudes at or below 1e-9, so a gain that passes can be inverted.
bool UsableGain(double g) { return std::isfinite(g) && std::fabs(g) > 1e-9; }

// NaN marks the value as failed. The error counter rises only when not in compare mode.
void FailValue(LimitedValue& v) {
  v.Value = std::nan("");
  if (!DoCompare_Protocol) ++TestErrors_Protocol;
}

// All three values are stored in every case; only an unusable gain is marked failed.
void SetTransfer(TransferResult& r, double gain, double offset, double noise) {
  r.Gain.Value = gain;
  r.Offset.Value = offset;
  r.Noise.Value = noise;
  if (!UsableGain(gain)) FailValue(r.Gain);
}

// Puts the hardware in a known state for a test. The X100 flag is cleared first so mux corrections
// use the normal gain. The subtract switches follow the stored state, the init and subtract DACs
// return to their calibrated offset voltages, and a 1 s wait follows.
void InitHardware(uint8_t muxChannel, uint8_t stimScale, uint16_t weDac, uint16_t coAmpDac, uint16_t currentDac,
                  uint16_t voltageDac) {
  LocMuxX100Active = false;
  InitHardware_Z5Set();
  MuxChannel_Z5Set(muxChannel);
  VoltageSubtractOn_Z5Set(S().Z5.VoltageSubtractOn);
  CurrentSubtractOn_Z5Set(S().Z5.CurrentSubtractOn);
  WorkElectrOffsetDac_Z5Set(weDac);
  CoAmpOffsetDac_Z5Set(coAmpDac);
  CurrentOffsetDac_Z5Set(currentDac);
  VoltageOffsetDac_Z5Set(voltageDac);
  SetStimDacScaleAndOffset(stimScale);
  InitDacValue_Z5Set(VoltToDac16_Z5Set(LocInitDacOffset));
  SubtractDacValue_Z5Set(VoltToDac16_Z5Set(LocSubtrDacOffset));
  Wait_VornBoards(1.0);
}

// Usual offsets: feedback 0 for the work-electrode and CoAmp DACs, range 2 for the current DAC and
// gain 0 for the voltage DAC.
void InitHardwareUsual(uint8_t muxChannel) {
  InitHardware(muxChannel, 0, LocWorkElectrOffsetDac[0], LocCoAmpOffsetDac[0][0], LocCurrentOffsetDac[2],
               LocVoltageOffsetDac[0]);
}

void SetStimDacScaleAndOffset(uint8_t stimScale) {
  StimInScale_Z5Set(stimScale);
  SetStimDacOffset(stimScale);
}

// Drives the stimulus DAC to (scale offset + filter offset) times the scale factor and the panel
// factor. NoStimScale or any scale above 3 leaves the DAC untouched. CorrectedGain, GetTau and
// GetMinus3db call it after measuring with the DAC.
void SetStimDacOffset(uint8_t stimScale) {
  if (stimScale == NoStimScale || stimScale > 3) return;
  SetDacReal_Brio(S().StimDac, (LocStimScaleOffset[stimScale] + LocStimFilterOffset) *
                                   LocStimScaleFactor[stimScale] * StimInScaleToFactor_Z5Panel(stimScale));
}

// The offset is added before the gain is applied. With gain 1.01 and offset -0.002, a reading of
// 1.0 becomes 1.00798.
void CorrectOffsetForMux(double& v) {
  if (LocMuxX100Active)
    v = LocMuxX100Gain * (v + LocMuxX100Offset);
  else
    v = LocMuxGain * (v + LocMuxOffset);
}

void CorrectGainForMux(double& g) { g *= LocMuxX100Active ? LocMuxX100Gain : LocMuxGain; }

void CorrectGainForStimDac(double& g, uint8_t stimScale) {
  if (stimScale > 3) return;
  g *= LocStimFilterFactor * LocStimScaleFactor[stimScale];
}

// Only readings from the mux ADC are corrected; noise is never corrected.
void CorrectedMeanAndRms(int32_t adc, double interval, int32_t n, double& mean, double& rms) {
  MeanAndRms_ADMeasure(adc, interval, n, mean, rms);
  if (adc == S().MuxAdc) CorrectOffsetForMux(mean);
}

// Measures the gain, restores the stimulus DAC offset, then applies the mux correction when
// reading through the mux and the stimulus correction when driving the stimulus DAC with a real
// scale.
double CorrectedGain(int32_t dac, int32_t adc, double amplitude, double interval, uint8_t stimScale) {
  double g = Gain_ADMeasure(dac, adc, amplitude, interval);
  SetStimDacOffset(stimScale);
  if (adc == S().MuxAdc) CorrectGainForMux(g);
  if (dac == S().StimDac && stimScale != NoStimScale) CorrectGainForStimDac(g, stimScale);
  return g;
}

// Linear search of a DAC code over 0 to the full scale of the DAC kind, starting from the caller's
// dacValue. The error passed on is the reading minus the target, negated when rising is false.
// Coarse steps are upper/32 (about 128 codes on a 12-bit DAC) and fine steps upper/256. An unknown
// kind returns false without touching found.
bool DoFindDacValue(int32_t adc, double target, DacSetter setDac, int32_t dacKind, double& dacValue, bool& found,
                    bool rising, double settle, int32_t& iterations, bool fine) {
  iterations = 0;
  const double s = rising ? 1.0 : -1.0;
  double upper;
  switch (dacKind) {
    case Dac8: upper = 255.0; break;
    case Dac12: upper = 4095.0; break;
    case Dac16: upper = 65535.0; break;
    default: return false;
  }
  LinSearchState search;
  Init_LinSearch(0.0, upper, fine ? upper / 256.0 : upper / 32.0, 1.0, upper / 32.0, search);
  const bool detail = WriteResults();
  // While X100 is active the printed difference is scaled by 10 instead of 1000.
  const double mvFactor = LocMuxX100Active ? 10.0 : 1000.0;
  int32_t code = 0;
  do {
    SetWaitOrWatchCursor_Mouse();
    // Each code is rounded and masked to 16 bits before it is written.
    code = int32_t(std::lround(dacValue)) & 0xFFFF;
    setDac(uint16_t(code));
    Wait_VornBoards(settle);
    double mean = 0.0, rms = 0.0;
    CorrectedMeanAndRms(adc, Interval, Points, mean, rms);
    Next_LinSearch(dacValue, s * (mean - target), search);
    ++iterations;
    if (detail) {
      WriteLn_TestIO();
      WriteInt_TestIO(iterations, 3);
      WriteString_TestIO(",   target = ");
      WriteRealFixed_TestIO(target * 1000.0, 9, 3);
      WriteString_TestIO("mV, difference = ");
      WriteRealFixed_TestIO((mean - target) * mvFactor, 9, 3);
      WriteString_TestIO("mV =>  dac-units = ");
      WriteInt_TestIO(code, 6);
    }
  } while (!search.Done && iterations <= 100);
  // The loop stops after 101 readings at most. A search still running then, or one reported as
  // failed, leaves found false.
  found = search.Done && !search.Failed && iterations <= 100;
  if (detail) {
    WriteLn_TestIO();
    WriteString_TestIO("   iterations =");
    WriteInt_TestIO(iterations, 3);
    WriteString_TestIO(", DacUnits = ");
    WriteInt_TestIO(int32_t(std::lround(dacValue)), 6);
    if (!found) WriteString_TestIO(" FAILED");
  }
  return found;
}

// Sets the start code (mid-scale 127 or 2047, or for 16 bits the code of the target, negated when
// rising) and runs a coarse search. For a target below 1 mV on the mux ADC, with the X100 option
// on, a fine search follows under X100. If that fine search fails, the coarse code is restored and
// written. Found stays true after the refinement because the coarse search succeeded.
void FindDacValue(int32_t adc, double target, DacSetter setDac, int32_t dacKind, double& dacValue, bool& found,
                  bool rising, double settle) {
  switch (dacKind) {
    case Dac8: dacValue = 127.0; break;
    case Dac12: dacValue = 2047.0; break;
    case Dac16: dacValue = VoltToDac16_Z5Set(rising ? -target : target); break;
    default: return;
  }
  if (WriteResults()) WriteLn_TestIO();
  int32_t iterations = 0;
  DoFindDacValue(adc, target, setDac, dacKind, dacValue, found, rising, settle, iterations, false);
  if (found && UseMuxX100forOffsets_Z5Measure && adc == S().MuxAdc && std::fabs(target) < 0.001) {
    const double coarse = dacValue;
    LocMuxX100Active = true;
    MuxX100_Z5Set(true);
    bool fineFound = false;
    if (!DoFindDacValue(adc, target, setDac, dacKind, dacValue, fineFound, rising, settle, iterations, true)) {
      dacValue = coarse;
      setDac(uint16_t(std::lround(coarse)) & 0xFFFF);
    }
    found = true;
    MuxX100_Z5Set(false);
    LocMuxX100Active = false;
  }
}

// Stores the code and a flag of 1 or 0 in the entry. The offset and noise fields are left as they
// are.
void FindDacValueInto(OffsetDacResult& entry, int32_t adc, double target, DacSetter setDac, int32_t dacKind,
                      bool rising, double settle) {
  double code = 0.0;
  bool found = false;
  FindDacValue(adc, target, setDac, dacKind, code, found, rising, settle);
  entry.Dac.Value = code;
  entry.Flag = found ? 1 : 0;
}

// Looks up the timing row of a filter or bandwidth index. For example, index 1 gives tau 100 µs,
// gain 250 µs, settle 10 ms and a start of 300 for a filter or 50 for a bandwidth. An index
// outside 0 to 7 raises an alert and returns false, which stops the calling test.
bool GetFilterParameters(int32_t index, double& tauInterval, double& gainInterval, double& startFrequency,
                         double& settleTime, bool isControlBandwidth) {
  struct Row {
    double tau, gain, settle, bandwidthStart, filterStart;
  };
  static const Row rows[8] = {
      {4e-3, 10e-3, 0.1, 15, 10},       {100e-6, 250e-6, 0.01, 50, 300},  {40e-6, 50e-6, 2e-3, 500, 1000},
      {10e-6, 50e-6, 2e-3, 1500, 3000}, {5e-6, 50e-6, 2e-3, 5000, 10000}, {5e-6, 50e-6, 2e-3, 15000, 30000},
      {5e-6, 50e-6, 2e-3, 50000, 75000}, {5e-6, 50e-6, 2e-3, 50000, 75000}};
  if (index < 0 || index > 7) {
    OK_Alert("Range Error");
    return false;
  }
  const Row& r = rows[index];
  tauInterval = r.tau;
  gainInterval = r.gain;
  settleTime = r.settle;
  startFrequency = isControlBandwidth ? r.bandwidthStart : r.filterStart;
  return true;
}

// Fits the step response, stores tau, amplitude (negated when invert is set) and base, then
// restores the stimulus offset before writing.
void GetTau(ExponentialResult& result, int32_t dac, int32_t adc, double amplitude, double interval,
            uint8_t stimScale, int32_t stepIndex, bool invert) {
  Wait_VornBoards(0.1);
  double tau = 0.0, amp = 0.0, base = 0.0;
  const bool ok = TimeConstant_ADMeasure(dac, adc, amplitude, interval, 1, false, tau, amp, base);
  result.Tau.Value = tau;
  result.Amp.Value = invert ? -amp : amp;
  result.Base.Value = base;
  // A path too fast for the interval has no time constant to fit: 0 (a dead
  // path fails the gain measured beside it).
  if (!ok || !std::isfinite(tau)) result.Tau.Value = 0.0;
  if (!std::isfinite(amp)) result.Amp.Value = 0.0;
  if (!std::isfinite(base)) result.Base.Value = 0.0;
  SetStimDacOffset(stimScale);
  WriteExponential_Protocol(result);
  WritePausingIndex(stepIndex);
}

// Builds a 256-point chirp into the first 1024 entries of the shared buffer.
void MakeChirp() { MakeChirp_ChirpReal(256, std::span<float>(ChirpRealArray, 1024)); }

// Acquires 15 averaged chirp responses, transforms them and searches the -3 dB corner from
// startFrequency. Acquisition may change sampleInterval, and the transform and the search use that
// changed value. Q is always stored as 1.0.
void GetMinus3db(FoQResult& result, int32_t dac, int32_t adc, double amplitude, double interval,
                 double startFrequency, uint8_t stimScale, int32_t stepIndex) {
  const std::span<float> work(ChirpRealArray, 1024);
  double dacAmplitude = 0.0;
  double sampleInterval = interval;
  const bool acquired = AcquireAverage_ChirpReal(dac, adc, amplitude, sampleInterval, 256, 15, 1, work,
                                                 std::span<int16_t>(ChirpIntArray, 4097), dacAmplitude);
  if (!acquired) {
    WriteLn_TestIO();
    WriteString_TestIO("Error in Chirp Acquire");
  }
  SetStimDacOffset(stimScale);
  TransformResponse_ChirpReal(256, dacAmplitude, -270.0, dac, adc, sampleInterval, work);
  result.Q.Value = 1.0;
  double fo = 0.0;
  const bool cornered = FindMinus3db_ChirpReal(sampleInterval, 256, work, startFrequency, fo);
  result.Fo.Value = fo;
  if (!cornered) {
    WriteLn_TestIO();
    WriteString_TestIO("Error in FindMinus3db");
  }
  // A clipped or failed chirp is no result; a response without a corner in
  // the band the interval covers gives 0.
  if (!acquired || dacAmplitude == 0.0)
    FailValue(result.Fo);
  else if (!cornered || !std::isfinite(fo))
    result.Fo.Value = 0.0;
  WriteFQ_Protocol(result);
  WritePausingIndex(stepIndex);
}

// Any index outside 0 to 7 is clamped to 7.
void SetStimAndControlBandwidth(int32_t index) {
  const uint8_t i = index >= 0 && index <= 7 ? uint8_t(index) : 7;
  StimulusFilter_Z5Set(i);
  ControlBandwidth_Z5Set(i);
}

// Reads the mux at analog ground, uncorrected, after flushing the board cache.
void MuxZeroV(double& mean, double& rms) {
  MuxChannel_Z5Set(MuxAGND);
  FlushCache_VornBoards();
  MeanAndRms_ADMeasure(S().MuxAdc, Interval, Points, mean, rms);
}

// Test write modes above 1 enable the detail lines of searches and steps.
bool WriteResults() { return TestWriteMode_ADMeasure > 1; }

// Prints the step index only while pausing is active and only for non-negative indices.
void WritePausingIndex(int32_t stepIndex) {
  if (!PausingProc_Z5Measure() || stepIndex < 0) return;
  WriteString_TestIO("  --");
  WriteInt_TestIO(stepIndex, 2);
  WriteString_TestIO("-- ");
}

}  // namespace Z5MeasureInternal
