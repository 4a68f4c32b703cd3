// The self-tests of the multiplexer, the two 16-bit DACs, the stimulus path,
// the electrode and control-amplifier offsets, the control bandwidths, clamp
// gain, IR compensation and the second board's trims.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "ampcalibration/Protocol.h"
#include "ampcalibration/TestIO.h"
#include "appenv/Alert.h"
#include "appenv/Mouse.h"
#include "daq/ADMeasure.h"
#include "daq/VornBoards.h"
#include "potentiostat/Z5Panel.h"
#include "potentiostat/Z5Set.h"
#include "potentiostat/Z5Set_51.h"
#include "potentiostat/ZentoTypes.h"
#include "potservice/Z5MeasureInternal.h"
#include "potservice/Z5Protocol.h"
#include "potservice/ZentoMeasure.h"
#include "runtime/MinSearch.h"

using namespace Z5MeasureInternal;

namespace {

// Short accessors for the shared results record and the amplifier state; MuxAdc and StimDac give
// the ADC channel that reads the multiplexer and the DAC channel that drives the stimulus, as held
// in that state.
Z5TestResults& R() { return Results_Z5Protocol; }
const ZentoState& S() { return State_ZentoTypes; }
int32_t MuxAdc() { return S().MuxAdc; }
int32_t StimDac() { return S().StimDac; }

// Corrected mean and RMS noise of the multiplexer input over the shared Interval and Points; most
// single-point tests below call it right after a settling wait.
void MeanAndNoise(double& mean, double& noise) { CorrectedMeanAndRms(MuxAdc(), Interval, Points, mean, noise); }

// Mean and noise into an offset-DAC entry before its search.
void MeasureOffsetEntry(OffsetDacResult& e, int32_t adc) {
  double mean = 0.0, noise = 0.0;
  CorrectedMeanAndRms(adc, Interval, Points, mean, noise);
  e.Offset.Value = mean;
  e.Noise.Value = noise;
}

// A search result into a single value: its code, or 0 when not found.
void SearchValue(LimitedValue& v, int32_t adc, double target, DacSetter setDac, int32_t kind, bool rising,
                 double settle, bool asVolts) {
  double code = 0.0;
  bool found = false;
  // FindDacValue leaves the code it reached and whether it met target. With asVolts set, the code
  // is rounded to the nearest 16-bit code and turned into volts; otherwise the rounded code itself
  // is stored, so 1234.6 becomes 1235.
  FindDacValue(adc, target, setDac, kind, code, found, rising, settle);
  if (!found)
    v.Value = 0.0;
  else if (asVolts)
    v.Value = Dac16ToVolt_Z5Set(uint16_t(std::lround(code)));
  else
    v.Value = std::round(code);
}

// The multiplexer reads zero at the DAC code; the search through the x100
// needs no other correction.
bool AutoCMR(int32_t dac, int32_t adc, DacSetter setDac, double& code) {
  // Starts at mid-scale 2047 and runs at most 100 passes. Each pass measures the CMR figure at the
  // current code, lets the minimum search propose the next code, and writes it clamped to 0..4095,
  // so a proposal outside that range never reaches the DAC. The search ends when it reports Done,
  // and the result is its Failed flag inverted.
  MinSearchState search;
  Init_MinSearch(0.0, 4095.0, 32.0, 1.0, search);
  code = 2047.0;
  setDac(2047);
  for (int32_t pass = 1; pass <= 100; ++pass) {
    SetWaitOrWatchCursor_Mouse();
    const double figure = CMR_ZentoMeasure(1, dac, 0, adc, 1.0);
    Next_MinSearch(code, figure, search);
    const int32_t rounded = int32_t(std::lround(code));
    setDac(uint16_t(std::clamp(rounded, 0, 4095)));
    if (WriteResults()) {
      WriteLn_TestIO();
      WriteInt_TestIO(pass, 3);
      WriteString_TestIO(": measured CMR =");
      // Printed in mV, so a figure of 0.0012 shows as 1.200.
      WriteRealFixed_TestIO(figure * 1000.0, 9, 3);
      WriteString_TestIO("mV =>  dac-units =");
      WriteInt_TestIO(rounded, 5);
      WriteLn_TestIO();
    }
    if (search.Done) return !search.Failed;
  }
  // Reaching here means 100 passes without Done; the caller then ignores code.
  WriteLine_TestIO("AutoCMR failed: too many iterations.");
  return false;
}

void CMRTest(const char* block, bool first) {
  // Skipped when SecondBoardOnly is false or the run was aborted.
  if (!SecondBoardOnly() || Aborted()) return;
  PutString_Protocol(ConstStringRef(block, int32_t(std::strlen(block))));
  InitHardwareUsual(MuxCurrentFilterIn);
  // Only the CMR1 pass puts the cell into mode 1 with model cell 4; the CMR2 pass leaves the cell
  // setup as it finds it.
  if (first) {
    SetCellMode_Z5Panel(1);
    ModelCell_Z5Set(4);
  }
  // CMR1 drives the stimulus DAC of the first amplifier state and CMR2 that of the current state,
  // and each stores into its own result.
  const int32_t dac = first ? States_ZentoTypes[0].StimDac : StimDac();
  LimitedValue& v = first ? R().CMR1 : R().CMR2;
  Step(0, [&] {
    double code = 2047.0;
    // On failure the result keeps whatever it held before and is not written, but the pausing
    // index is still written.
    if (AutoCMR(dac, MuxAdc(), first ? CMR1Dac_Z5Set : CMR2Dac_Z5Set, code)) {
      v.Value = std::round(code);
      WriteRealValue_Protocol(v);
    }
    WritePausingIndex(0);
  });
}

}  // namespace

void MuxTransfer_Z5Measure() {
  if (Aborted()) return;
  PutString_Protocol("MuxTransfer");
  // Neutral corrections come first: when a measurement below turns out unusable, these defaults
  // stay in force.
  LocMuxGain = 1.0;
  LocMuxOffset = 0.0;
  LocMuxX100Gain = 100.0;
  LocMuxX100Offset = 0.0;
  LocStimScaleFactor[0] = 1.0;
  LocStimScaleOffset[0] = 0.0;
  InitHardware(MuxStimScalingOut, NoStimScale, 2047, 2047, 2047, 2047);
  // A false Step ends the test here and leaves the corrections at their defaults.
  if (!Step(0, [] {
        double ten = 0.0, zero = 0.0, noise = 0.0;
        MuxZeroAnd10V_Z5Measure(ten, zero, noise);
        // The 10 V reference is the span between the two readings, and the multiplexer gain is
        // that span per volt; ten 10.02 and zero 0.02 give TenVRef 10.00 and gain 1.000.
        R().TenVRef.Value = ten - zero;
        SetTransfer(R().MuxTransfer[0], (ten - zero) / 10.0, zero, noise);
        WriteTransfer_Protocol(R().MuxTransfer[0]);
        WritePausingIndex(0);
      }))
    return;
  // A dead multiplexer leaves the correction at its default.
  if (UsableGain(R().MuxTransfer[0].Gain.Value)) {
    // The correction is the inverse gain and negated offset, so gain 1.002 and offset 0.003 become
    // about 0.998 and -0.003.
    LocMuxGain = 1.0 / R().MuxTransfer[0].Gain.Value;
    LocMuxOffset = -R().MuxTransfer[0].Offset.Value;
  }
  // Scale 0 of the stimulus input is measured here, outside any Step, with the new multiplexer
  // correction already set.
  MuxChannel_Z5Set(MuxStimScalingOut);
  StimInScale_Z5Set(0);
  Wait_VornBoards(0.1);
  double mean = 0.0, noise = 0.0;
  MeanAndNoise(mean, noise);
  const double gain = CorrectedGain(StimDac(), MuxAdc(), 5.0, Interval, NoStimScale);
  if (UsableGain(gain)) {
    LocStimScaleFactor[0] = 1.0 / gain;
    LocStimScaleOffset[0] = -mean;
  }
  // The recorded gain is the nominal factor of scale 0 times the measured gain, while the
  // correction uses the measured gain alone.
  SetTransfer(R().StimScale[0], StimInScaleToFactor_Z5Panel(0) * gain, mean, noise);
  for (int32_t i = 1; i <= 3; ++i) {
    if (!Step(i, [i] {
          // Step 1 runs with x1, steps 2 and 3 with the x100 amplifier switched in.
          MuxX100_Z5Set(i >= 2);
          Wait_VornBoards(0.1);
          double offset = 0.0, rms = 0.0, noise = 0.0;
          // Step 2 takes its offset from MuxZeroV, then reselects the stimulus-scaling channel and
          // flushes the board cache before the gain reading.
          if (i == 2) {
            MuxZeroV(offset, rms);
            MuxChannel_Z5Set(MuxStimScalingOut);
            FlushCache_VornBoards();
          } else {
            MeanAndRms_ADMeasure(MuxAdc(), Interval, Points, offset, rms);
          }
          noise = rms;
          // The amplitude shrinks by the expected gain, 8.0 with x1 and 0.08 with x100, so the
          // amplified signal is the same size in both cases.
          const double f = i == 1 ? 1.0 : 100.0;
          const double gain = Gain_ADMeasure(StimDac(), MuxAdc(), 8.0 / f, Interval);
          SetTransfer(R().MuxTransfer[i], gain, offset, noise);
          WriteTransfer_Protocol(R().MuxTransfer[i]);
          WritePausingIndex(i);
        }))
      return;
  }
  // x100 is switched off again before its correction is taken from entry 2; entry 3 is only
  // recorded.
  MuxX100_Z5Set(false);
  WriteLn_Protocol();
  WriteRealScaled_Protocol("10VRef ", R().TenVRef, 1.0, 9, 4);
  if (UsableGain(R().MuxTransfer[2].Gain.Value)) {
    LocMuxX100Gain = 1.0 / R().MuxTransfer[2].Gain.Value;
    LocMuxX100Offset = -R().MuxTransfer[2].Offset.Value;
  }
  PutString_Protocol("StimScaleCorrection");
  WriteTransfer_Protocol(R().StimScale[0]);
}

void InitDacAndSubtrDacOffsets_Z5Measure() {
  if (Aborted()) return;
  // Offsets start at zero, and a search that misses its target also stores 0.
  LocInitDacOffset = 0.0;
  LocSubtrDacOffset = 0.0;
  PutString_Protocol("InitDacOffset");
  uint8_t channel = MuxInitDac;
  // On the second amplifier the reference is tied to ground and the init DAC is watched on the
  // counter-electrode channel instead.
  if (S().IsSecondAmpl) {
    RefToGround_Z5Set_51(true);
    channel = MuxCounterElectrode;
  }
  InitHardware(channel, 0, 2047, 2047, 2047, 2047);
  if (!Step(0, [] {
        // Searches the 16-bit init DAC upward for a zero reading and keeps the result in volts for
        // the correction.
        SearchValue(R().InitDacOffset, MuxAdc(), 0.0, InitDacValue_Z5Set, Dac16, true, 0.05, true);
        LocInitDacOffset = R().InitDacOffset.Value;
        WriteRealValue_Protocol(R().InitDacOffset);
        WritePausingIndex(0);
      }))
    return;
  PutString_Protocol("SubtrDacOffset");
  MuxChannel_Z5Set(MuxSubtractionDac);
  Step(1, [] {
    // Same search for the subtraction DAC on its own multiplexer channel.
    SearchValue(R().SubtrDacOffset, MuxAdc(), 0.0, SubtractDacValue_Z5Set, Dac16, true, 0.05, true);
    LocSubtrDacOffset = R().SubtrDacOffset.Value;
    WriteRealValue_Protocol(R().SubtrDacOffset);
    WritePausingIndex(1);
  });
}

void StimScale_Z5Measure() {
  if (Aborted()) return;
  PutString_Protocol("StimScale");
  // All four scales start neutral, so a scale whose gain is unusable keeps factor 1 and offset 0.
  for (int32_t s = 0; s < 4; ++s) {
    LocStimScaleFactor[s] = 1.0;
    LocStimScaleOffset[s] = 0.0;
  }
  InitHardware(MuxStimScalingOut, NoStimScale, 2047, 2047, 2047, 2047);
  for (int32_t s = 0; s < 4; ++s) {
    if (!Step(s, [s] {
          StimInScale_Z5Set(uint8_t(s));
          Wait_VornBoards(0.1);
          double mean = 0.0, noise = 0.0;
          MeanAndNoise(mean, noise);
          const double gain = CorrectedGain(StimDac(), MuxAdc(), 5.0, Interval, NoStimScale);
          if (UsableGain(gain)) {
            LocStimScaleFactor[s] = 1.0 / gain;
            LocStimScaleOffset[s] = -mean;
          }
          // As in MuxTransfer, the record holds the nominal factor times the measured gain, while
          // the correction inverts only the measured gain.
          SetTransfer(R().StimScale[s], StimInScaleToFactor_Z5Panel(s) * gain, mean, noise);
          WriteTransfer_Protocol(R().StimScale[s]);
          WritePausingIndex(s);
        }))
      return;
  }
}

void InitDac_Z5Measure() {
  if (Aborted()) return;
  PutString_Protocol("InitDacFactor");
  // Both modes start at the default factor, which is kept when a measured gain is unusable.
  LocInitDacFactor[0] = LocInitDacFactor[1] = 0.9765625;
  InitHardwareUsual(MuxCounterElectrode);
  // The second amplifier is put in standby; otherwise model cell 1 is connected.
  if (S().IsSecondAmpl)
    Standby_Z5Set(true);
  else
    ModelCell_Z5Set(1);
  for (int32_t m = 0; m < 2; ++m) {
    if (!Step(m, [m] {
          AmplMode_Z5Set(uint8_t(m));
          MuxChannel_Z5Set(m == 0 ? MuxCounterElectrode : MuxWorkingElectrodeOut);
          // Uses the control-amplifier offset code for this mode and feedback 0, which
          // ControlAmpOffsetDac_Z5Measure fills in.
          CoAmpOffsetDac_Z5Set(LocCoAmpOffsetDac[m][0]);
          InitDacValue_Z5Set(VoltToDac16_Z5Set(5.0));
          Wait_VornBoards(0.1);
          double mean5 = 0.0, mean0 = 0.0, noise = 0.0;
          MeanAndNoise(mean5, noise);
          InitDacValue_Z5Set(VoltToDac16_Z5Set(0.0));
          Wait_VornBoards(0.1);
          // The noise reported comes from the 0 V reading, which overwrites the one taken at 5 V.
          MeanAndNoise(mean0, noise);
          if (WriteResults()) {
            WriteLn_TestIO();
            WriteString_TestIO("   mean_0V =");
            WriteRealFixed_TestIO(mean0 * 1000.0, 8, 1);
            WriteString_TestIO("mV, mean_5V =");
            WriteRealFixed_TestIO(mean5 * 1000.0, 8, 1);
            WriteString_TestIO("mV, diff =");
            WriteRealFixed_TestIO((mean5 - mean0) * 1000.0, 8, 1);
            WriteString_TestIO("mV");
          }
          // Gain per volt of the init DAC. For example, mean5 -4.9 and mean0 0.1 give -1.0, and
          // mode 0 flips the sign so its factor is 1.0; mode 1 with gain +1.0 also gets 1.0.
          const double gain = (mean5 - mean0) / 5.0;
          SetTransfer(R().InitDacFactor[m], gain, mean0, noise);
          if (UsableGain(gain)) LocInitDacFactor[m] = (m == 0 ? -1.0 : 1.0) / gain;
          WriteTransfer_Protocol(R().InitDacFactor[m]);
          WritePausingIndex(m);
        }))
      return;
  }
}

void StimFilter_Z5Measure() {
  if (Aborted()) return;
  PutString_Protocol("StimFilter");
  LocStimFilterFactor = 1.0;
  LocStimFilterOffset = 0.0;
  InitHardware(MuxStimFilterOut, 0, 2047, 2047, 2047, 2047);
  // Sums over all eight filters give one shared correction: factor 8 over the gain sum and offset
  // minus the mean offset, so gains summing to 7.96 give a factor of about 1.005.
  double gains = 0.0, offsets = 0.0;
  bool usable = true;
  for (int32_t i = 0; i < 8; ++i) {
    double tauInterval = 0, gainInterval = 0, start = 0, settle = 0;
    // Filter i's settle time and intervals come from GetFilterParameters; if that fails, the test
    // ends before the step.
    if (!GetFilterParameters(i, tauInterval, gainInterval, start, settle, false)) return;
    if (!Step(i, [&, i] {
          StimulusFilter_Z5Set(uint8_t(i));
          Wait_VornBoards(settle);
          double mean = 0.0, noise = 0.0;
          CorrectedMeanAndRms(MuxAdc(), gainInterval, Points, mean, noise);
          const double gain = CorrectedGain(StimDac(), MuxAdc(), 5.0, gainInterval, 0);
          SetTransfer(R().StimFilter[i], gain, mean, noise);
          WriteTransfer_Protocol(R().StimFilter[i]);
          WritePausingIndex(i);
        }))
      return;
    gains += R().StimFilter[i].Gain.Value;
    offsets += R().StimFilter[i].Offset.Value;
    // A single unusable filter gain keeps the shared correction at its neutral values.
    usable = usable && UsableGain(R().StimFilter[i].Gain.Value);
  }
  if (usable && UsableGain(gains)) {
    LocStimFilterFactor = 8.0 / gains;
    LocStimFilterOffset = -offsets / 8.0;
  }
}

void StimFilterTau_Z5Measure() {
  if (Aborted()) return;
  PutString_Protocol("StimFilterFreq");
  InitHardwareUsual(MuxStimFilterOut);
  MakeChirp();
  for (int32_t i = 0; i < 8; ++i) {
    double tauInterval = 0, gainInterval = 0, start = 0, settle = 0;
    if (!GetFilterParameters(i, tauInterval, gainInterval, start, settle, false)) return;
    if (!Step(i, [&, i] {
          StimulusFilter_Z5Set(uint8_t(i));
          Wait_VornBoards(settle);
          GetTau(R().StimFilterFreq[i], StimDac(), MuxAdc(), 5.0, tauInterval, 0, i, false);
          GetMinus3db(R().StimFilterFoQ[i], StimDac(), MuxAdc(), 5.0, tauInterval, start, 0, i);
        }))
      return;
  }
}

void WorkingElectrode_Z5Measure() {
  if (Aborted()) return;
  LocInternalGround = 0.0;
  // Offset codes start at mid-scale 2047, which stays for any feedback whose search does not
  // succeed.
  for (uint16_t& c : LocWorkElectrOffsetDac) c = 2047;
  InitHardware(MuxReferenceOut, NoStimScale, 2047, 2047, 2047, 2047);
  PutString_Protocol("InternalGround");
  RefToGround_Z5Set(true);
  Wait_VornBoards(0.1);
  if (!Step(-1, [] {
        double mean = 0.0, noise = 0.0;
        MeanAndNoise(mean, noise);
        // With the reference tied to ground, this reading is the internal ground, later used as
        // the target of the working-electrode and control-amplifier offset searches.
        R().InternalGround.Value = mean;
        LocInternalGround = mean;
        WriteRealValue_Protocol(R().InternalGround);
        WritePausingIndex(-1);
      }))
    return;
  PutString_Protocol("WorkingElectrodeOffsetDac");
  RefToGround_Z5Set(false);
  RefToWE_Z5Set(true);
  MuxChannel_Z5Set(MuxWorkingElectrodeOut);
  for (int32_t f = 0; f < 3; ++f) {
    if (!Step(f, [f] {
          Feedback_Z5Set(uint8_t(f));
          Wait_VornBoards(0.1);
          OffsetDacResult& e = R().WorkingElectrodeOffsetDac[f];
          MeasureOffsetEntry(e, MuxAdc());
          // Searches the 12-bit working-electrode offset DAC upward until the output reads the
          // internal ground; only a set Flag copies the found code into the correction.
          FindDacValueInto(e, MuxAdc(), LocInternalGround, WorkElectrOffsetDac_Z5Set, Dac12, true, 0.1);
          if (e.Flag) LocWorkElectrOffsetDac[f] = uint16_t(std::lround(e.Dac.Value));
          WriteOffsetDac_Protocol(e);
          WritePausingIndex(f);
        }))
      return;
  }
}

void ControlAmpOffsetDac_Z5Measure() {
  if (!FirstBoardOnly() || Aborted()) return;
  PutString_Protocol("CoAmpOffsetPerUnit");
  for (auto& row : LocCoAmpOffsetDac)
    for (uint16_t& c : row) c = 2047;
  // Relies on the working-electrode offset code for feedback 0 from WorkingElectrode_Z5Measure.
  InitHardware(MuxReferenceOut, 0, LocWorkElectrOffsetDac[0], 2047, 2047, 2047);
  CoAmpOffsetDac_Z5Set(1023);
  Wait_VornBoards(0.1);
  double m1 = 0.0, noise = 0.0;
  MeanAndNoise(m1, noise);
  CoAmpOffsetDac_Z5Set(3070);
  Wait_VornBoards(0.1);
  if (!Step(-1, [m1] {
        double m2 = 0.0, n = 0.0;
        MeanAndNoise(m2, n);
        // Readings at codes 1023 and 3070 lie 2047 codes apart, so -0.5 and 0.5 give 1/2047, about
        // 0.000489 per code.
        R().CoAmpOffsetPerUnit.Value = (m2 - m1) / 2047.0;
        WriteRealValue_Protocol(R().CoAmpOffsetPerUnit);
        WritePausingIndex(-1);
      }))
    return;
  for (int32_t m = 0; m < 2; ++m) {
    PutString_Protocol(m == 0 ? ConstStringRef("ControlAmpOffsetDac_Pot") : ConstStringRef("ControlAmpOffsetDac_Gal"));
    AmplMode_Z5Set(uint8_t(m));
    for (int32_t f = 0; f < 3; ++f) {
      // For each mode and feedback, the matching model cell and working-electrode offset are set,
      // and the control-amplifier offset restarts at mid-scale before the search for internal
      // ground.
      if (!Step(f, [m, f] {
            Feedback_Z5Set(uint8_t(f));
            ModelCell_Z5Set(uint8_t(f + 1));
            WorkElectrOffsetDac_Z5Set(LocWorkElectrOffsetDac[f]);
            CoAmpOffsetDac_Z5Set(2047);
            Wait_VornBoards(0.1);
            OffsetDacResult& e = m == 0 ? R().ControlAmpOffsetDac_Pot[f] : R().ControlAmpOffsetDac_Gal[f];
            MeasureOffsetEntry(e, MuxAdc());
            FindDacValueInto(e, MuxAdc(), LocInternalGround, CoAmpOffsetDac_Z5Set, Dac12, true, 0.1);
            if (e.Flag) LocCoAmpOffsetDac[m][f] = uint16_t(std::lround(e.Dac.Value));
            WriteOffsetDac_Protocol(e);
            WritePausingIndex(f);
          }))
        return;
    }
  }
}

void ControlAmplifierTau_Z5Measure() {
  if (!FirstBoardOnly() || Aborted()) return;
  PutString_Protocol("ControlAmplifierFreq");
  InitHardwareUsual(MuxCounterElectrode);
  // Reference grounded, open-cell potential on and standby off, the same setup ClampGain uses.
  RefToGround_Z5Set(true);
  OpenCellPotential_Z5Set(true);
  Standby_Z5Set(false);
  MakeChirp();
  for (int32_t i = 0; i < 8; ++i) {
    double tauInterval = 0, gainInterval = 0, start = 0, settle = 0;
    if (!GetFilterParameters(i, tauInterval, gainInterval, start, settle, true)) return;
    if (!Step(i, [&, i] {
          SetStimAndControlBandwidth(i + 2);
          ControlBandwidth_Z5Set(uint8_t(i));
          Wait_VornBoards(settle);
          GetTau(R().ControlAmplifierFreq[i], StimDac(), MuxAdc(), 5.0, tauInterval, 0, i, false);
          GetMinus3db(R().ControlAmplifierFoQ[i], StimDac(), MuxAdc(), 5.0, tauInterval, start, 0, i);
        }))
      return;
  }
}

void ClampGain_Z5Measure() {
  if (!FirstBoardOnly() || Aborted()) return;
  PutString_Protocol("ClampGain");
  InitHardwareUsual(MuxCounterElectrode);
  RefToGround_Z5Set(true);
  OpenCellPotential_Z5Set(true);
  Standby_Z5Set(false);
  for (int32_t i = 0; i < 9; ++i) {
    if (!Step(i, [i] {
          // Step 0 turns clamp gain off with code 0; steps 1 to 8 use 32i-16, that is 16, 48 and
          // so on up to 272.
          const uint16_t c = i == 0 ? 0 : uint16_t(32 * i - 16);
          ClampGainDac_Z5Set(c);
          ClampGainOn_Z5Set(i > 0);
          Wait_VornBoards(0.1);
          double mean = 0.0, noise = 0.0;
          MeanAndNoise(mean, noise);
          const double gain = CorrectedGain(StimDac(), MuxAdc(), 0.1, Interval, 0);
          SetTransfer(R().ClampGain[i], gain, mean, noise);
          WriteTransfer_Protocol(R().ClampGain[i]);
          WritePausingIndex(i);
          if (WriteResults()) {
            WriteString_TestIO(",   GainDac = ");
            WriteInt_TestIO(c, 5);
          }
        }))
      return;
  }
}

void IRCompGain_Z5Measure() {
  if (!FirstBoardOnly() || Aborted()) return;
  PutString_Protocol("IRCompFixOffset");
  int32_t range = 2;
  uint8_t feedback = 0, gain = 0;
  CurrentRangeToFactors_Z5Panel(range, feedback, gain);
  // Range 2 chooses the feedback and output gain; the offsets set here come from the
  // working-electrode, control-amplifier, current and voltage offset tests, which should have run
  // before.
  InitHardware(MuxIRCompensation, 0, LocWorkElectrOffsetDac[feedback], LocCoAmpOffsetDac[0][feedback],
               LocCurrentOffsetDac[2], LocVoltageOffsetDac[0]);
  Feedback_Z5Set(feedback);
  CurrentOutputAmplifierGain_Z5Set(gain);
  ModelCell_Z5Set(1);
  Wait_VornBoards(0.1);
  if (!Step(-1, [] {
        // The IR-compensation offset is kept as a raw 12-bit code, not in volts.
        SearchValue(R().IRCompFixOffset, MuxAdc(), 0.0, IRCompOffsetDac_Z5Set, Dac12, true, 0.1, false);
        WriteRealValue_Protocol(R().IRCompFixOffset);
        WritePausingIndex(-1);
      }))
    return;
  PutString_Protocol("IRCompGain");
  for (int32_t i = 0; i < 8; ++i) {
    if (!Step(i, [i] {
          // Codes 0, 512 and so on up to 3584 step through the gain DAC; the stored gain is the
          // measured gain divided by 0.5.
          const uint16_t c = uint16_t(512 * i);
          IRCompGainDac_Z5Set(c);
          Wait_VornBoards(0.1);
          double mean = 0.0, noise = 0.0;
          MeanAndNoise(mean, noise);
          const double g = CorrectedGain(StimDac(), MuxAdc(), 1.0, Interval, 0);
          R().IRCompGain[i].Gain.Value = g / 0.5;
          R().IRCompGain[i].Offset.Value = mean;
          R().IRCompGain[i].Noise.Value = noise;
          // Code 0 may truly give no gain; a failed acquisition may not.
          if (!std::isfinite(g) || g == 1e-10) FailValue(R().IRCompGain[i].Gain);
          WriteTransfer_Protocol(R().IRCompGain[i]);
          if (WriteResults()) {
            WriteString_TestIO(",   GainDac = ");
            WriteInt_TestIO(c, 5);
          }
          WritePausingIndex(i);
        }))
      return;
  }
}

void CMR1_Z5Measure() { CMRTest("CMR1", true); }
void CMR2_Z5Measure() { CMRTest("CMR2", false); }

void MeasuredVoltOffDac_Z5Measure() {
  if (!SecondBoardOnly() || Aborted()) return;
  PutString_Protocol("MeasuredVoltOffDac");
  InitHardware(MuxVoltageFilterOut, 0, 2047, 2047, 2047, 2047);
  if (!SetCellMode_Z5Panel(2)) {
    OK_Alert("OCP could not be set.");
    return;
  }
  // The reference is grounded on the first amplifier's board, then the second amplifier's board is
  // made active for the search.
  ActiveBoard_Z5Set(AmplifierToBoard_Z5Panel(0));
  RefToGround_Z5Set(true);
  ActiveBoard_Z5Set(AmplifierToBoard_Z5Panel(1));
  Step(-1, [] {
    // Searches falling rather than rising for a zero reading and stores the code.
    SearchValue(R().MeasuredVoltOffDac, MuxAdc(), 0.0, MeasuredVoltageOffsetDac_Z5Set, Dac12, false, 0.05, false);
    WriteRealValue_Protocol(R().MeasuredVoltOffDac);
    WritePausingIndex(-1);
  });
}

void OCP_OffsetDac_Z5Measure() {
  if (!SecondBoardOnly() || Aborted()) return;
  PutString_Protocol("OCPOffsetDac");
  InitHardware(MuxWorkingElectrodeOut, 0, 2047, 2047, 2047, 2047);
  if (!SetCellMode_Z5Panel(2)) {
    OK_Alert("OCP could not be set.");
    return;
  }
  Step(-1, [] {
    // The 8-bit OCP offset DAC is searched falling for zero, and the result is stored as a code.
    SearchValue(R().OCPOffsetDac, MuxAdc(), 0.0, OCP_Offset_Z5Set, Dac8, false, 0.05, false);
    WriteRealValue_Protocol(R().OCPOffsetDac);
    WritePausingIndex(-1);
  });
}
