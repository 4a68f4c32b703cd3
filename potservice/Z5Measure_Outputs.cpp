// The self-tests of the measuring side: the current-output amplifier, the
// current ranges through the model cells, the current and voltage filters,
// the voltage-output amplifier and the subtraction DAC's factors.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "ampcalibration/Protocol.h"
#include "ampcalibration/TestIO.h"
#include "daq/ADMeasure.h"
#include "daq/BrioBase.h"
#include "daq/VornBoards.h"
#include "potentiostat/Z5Panel.h"
#include "potentiostat/Z5Set.h"
#include "potentiostat/ZentoTypes.h"
#include "potservice/Z5MeasureInternal.h"
#include "potservice/Z5Protocol.h"

using namespace Z5MeasureInternal;

namespace {

// R and S give short access to the shared result record and the instrument state that every test
// in this file reads and writes.
Z5TestResults& R() { return Results_Z5Protocol; }
const ZentoState& S() { return State_ZentoTypes; }

// Maps a current range to its model cell: ranges up to 4 use cell 1, ranges 5 to 7 use cell 2, and
// all higher ranges use cell 3. For example, range 6 gives cell 2.
uint8_t ModelCellOfRange(int32_t r) { return r <= 4 ? 1 : r <= 7 ? 2 : 3; }

// The filter tests of both signal filters differ in the monitor, the test-DAC
// path and the filter switched.
struct FilterTest {
  // Heading written to the protocol before the steps of the test.
  const char* block;
  // True selects the current monitor, test-DAC path 2 and the current filter; false selects the
  // voltage monitor, path 1 and the voltage filter.
  bool current;
};

// For each filter index 0 to 6, sets the bandwidths, switches the filter and waits the settle time
// from that index's parameter row. It then records rest mean and noise and the test-DAC-to-monitor
// gain in the matching result entry. An abort, a rejected parameter row or a Step that returns
// false ends the loop, and later entries keep their earlier values.
void FilterGains(const FilterTest& t) {
  if (Aborted()) return;
  PutString_Protocol(ConstStringRef(t.block, int32_t(std::strlen(t.block))));
  InitHardwareUsual(9);
  TestDacPath_Z5Set(t.current ? 2 : 1);
  const int32_t adc = t.current ? S().CurrentAdc : S().VoltageAdc;
  // On the voltage side of the second amplifier the measured gain is stored negated. The current
  // side is never negated.
  const double sign = !t.current && S().IsSecondAmpl ? -1.0 : 1.0;
  TransferResult* results = t.current ? R().CurrentFilter : R().VoltageFilter;
  for (int32_t i = 0; i < 7; ++i) {
    double tauInterval = 0, gainInterval = 0, start = 0, settle = 0;
    if (!GetFilterParameters(i, tauInterval, gainInterval, start, settle, false)) return;
    // The lambda captures i by value, so each step measures its own filter index.
    if (!Step(i, [&, i] {
          // The bandwidths run two above the filter index. Filter 0 runs with 2, and filter 6 asks
          // for 8, which SetStimAndControlBandwidth clamps to 7.
          SetStimAndControlBandwidth(i + 2);
          if (t.current)
            CurrentFilter_Z5Set(uint8_t(i));
          else
            VoltageFilter_Z5Set(uint8_t(i));
          Wait_VornBoards(settle);
          double mean = 0.0, noise = 0.0;
          // The rest level and noise are read before the gain measurement drives the test DAC.
          CorrectedMeanAndRms(adc, gainInterval, Points, mean, noise);
          const double gain = sign * CorrectedGain(S().TestDac, adc, 5.0, gainInterval, 0);
          SetTransfer(results[i], gain, mean, noise);
          WriteTransfer_Protocol(results[i]);
          WritePausingIndex(i);
        }))
      return;
  }
}

// Same loop as FilterGains, but each filter index gets a step-response time constant and a
// chirp-based corner frequency instead of a gain. MakeChirp fills the chirp buffer once before the
// loop, and GetMinus3db then works on that buffer.
void FilterTaus(const FilterTest& t) {
  if (Aborted()) return;
  PutString_Protocol(ConstStringRef(t.block, int32_t(std::strlen(t.block))));
  InitHardwareUsual(9);
  TestDacPath_Z5Set(t.current ? 2 : 1);
  MakeChirp();
  const int32_t adc = t.current ? S().CurrentAdc : S().VoltageAdc;
  // On the voltage side of the second amplifier the fitted amplitude is stored negated, as the
  // gain is in FilterGains.
  const bool invert = !t.current && S().IsSecondAmpl;
  ExponentialResult* taus = t.current ? R().CurrentFilterFreq : R().VoltageFilterFreq;
  FoQResult* freqs = t.current ? R().CurrentFilterFoQ : R().VoltageFilterFoQ;
  for (int32_t i = 0; i < 7; ++i) {
    double tauInterval = 0, gainInterval = 0, start = 0, settle = 0;
    if (!GetFilterParameters(i, tauInterval, gainInterval, start, settle, false)) return;
    if (!Step(i, [&, i] {
          SetStimAndControlBandwidth(i + 2);
          // The current filter is switched in both variants. The voltage variant also sets the
          // voltage filter to the same index.
          CurrentFilter_Z5Set(uint8_t(i));
          if (!t.current) VoltageFilter_Z5Set(uint8_t(i));
          Wait_VornBoards(settle);
          GetTau(taus[i], S().TestDac, adc, 5.0, tauInterval, 0, i, invert);
          GetMinus3db(freqs[i], S().TestDac, adc, 5.0, tauInterval, start, 0, i);
        }))
      return;
  }
}

// Inclusive range bounds for this instrument's version letter. CurrentRange_Z5Measure skips every
// range outside them.
bool InRanges(int32_t r) {
  return r >= MaxCurrentRange_Z5Panel(S().VersionLetter) && r <= MinCurrentRange_Z5Panel(S().VersionLetter);
}

}  // namespace

// Measures the current output amplifier at each of its four gains through test-DAC path 2 with
// feedback 1. The test amplitude is 5.0/k, so the amplified output keeps the same size at every
// gain. Gain, mean and noise are then scaled by 2/k; for a factor of 10 the amplitude is 0.5 and
// all three values are multiplied by 0.2.
void CurrentOutputAmplifier_Z5Measure() {
  if (Aborted()) return;
  PutString_Protocol("CurrentOutputAmplifier");
  // The offset DACs start at the working codes: feedback 0 for the work-electrode DAC, CoAmp mode
  // 0 with feedback 1, range 2 for the current DAC and gain 0 for the voltage DAC.
  InitHardware(9, 0, LocWorkElectrOffsetDac[0], LocCoAmpOffsetDac[0][1], LocCurrentOffsetDac[2],
               LocVoltageOffsetDac[0]);
  Feedback_Z5Set(1);
  TestDacPath_Z5Set(2);
  for (int32_t g = 0; g < 4; ++g) {
    if (!Step(g, [g] {
          const double k = CurrOutAmplGainToFactor_Z5Panel(g);
          CurrentOutputAmplifierGain_Z5Set(uint8_t(g));
          Wait_VornBoards(0.1);
          double mean = 0.0, noise = 0.0;
          CorrectedMeanAndRms(S().CurrentAdc, Interval, Points, mean, noise);
          const double gain = CorrectedGain(S().TestDac, S().CurrentAdc, 5.0 / k, Interval, 0);
          SetTransfer(R().CurrentOutputAmplifier[g], gain * 2.0 / k, mean * 2.0 / k, noise * 2.0 / k);
          WriteTransfer_Protocol(R().CurrentOutputAmplifier[g]);
          WritePausingIndex(g);
        }))
      return;
  }
}

// Calibrates each current range allowed by the version in two passes that must run in this order.
// Pass 0 finds the current offset DAC code. Pass 1 uses that code to measure the range's gain
// through its model cell.
void CurrentRange_Z5Measure() {
  if (Aborted()) return;
  // Resets the working values of all 12 ranges to neutral. A range whose search fails in pass 0
  // then keeps mid-scale 2047, and a failed gain keeps factor 1.0 and offset 0.0.
  for (int32_t r = 0; r < 12; ++r) {
    LocCurrentOffsetDac[r] = 2047;
    LocCurrentOutFactor[r] = 1.0;
    LocCurrentOutOffset[r] = 0.0;
  }
  InitHardware(9, 0, LocWorkElectrOffsetDac[0], LocCoAmpOffsetDac[0][0], 2047, 2047);
  CurrentFilter_Z5Set(1);
  const int32_t adc = S().CurrentAdc;
  for (int32_t pass = 0; pass < 2; ++pass) {
    PutString_Protocol(pass == 0 ? ConstStringRef("CurrentOffsetDac") : ConstStringRef("CurrentOutFactor"));
    for (int32_t r = 0; r < 12; ++r) {
      if (!InRanges(r)) continue;
      if (!Step(r, [pass, r, adc] {
            int32_t range = r;
            uint8_t f = 0, g = 0;
            // Turns the range into a feedback index f and an output amplifier gain g. A copy of r
            // is passed because the range is taken by reference.
            CurrentRangeToFactors_Z5Panel(range, f, g);
            const uint8_t cell = ModelCellOfRange(r);
            WorkElectrOffsetDac_Z5Set(LocWorkElectrOffsetDac[f]);
            CoAmpOffsetDac_Z5Set(LocCoAmpOffsetDac[0][f]);
            CurrentOffsetDac_Z5Set(pass == 0 ? 2047 : LocCurrentOffsetDac[r]);
            ControlBandwidth_Z5Set(4);
            StimulusFilter_Z5Set(3);
            ModelCell_Z5Set(cell);
            // Sets the amplifier gain to 0 before the feedback change and to g only after a settle
            // wait.
            CurrentOutputAmplifierGain_Z5Set(0);
            Feedback_Z5Set(f);
            Wait_VornBoards(0.1);
            CurrentOutputAmplifierGain_Z5Set(g);
            Wait_VornBoards(0.1);
            double mean = 0.0, noise = 0.0;
            CorrectedMeanAndRms(adc, 0.5e-3, Points, mean, noise);
            if (pass == 0) {
              OffsetDacResult& e = R().CurrentOffsetDac[r];
              e.Offset.Value = mean;
              e.Noise.Value = noise;
              // Searches the 12-bit current offset DAC, falling direction, 0.1 s settle, for a 0 V
              // reading at the current ADC.
              FindDacValueInto(e, adc, 0.0, CurrentOffsetDac_Z5Set, Dac12, false, 0.1);
              WriteOffsetDac_Protocol(e);
              // Only a code the search found replaces the mid-scale default.
              if (e.Flag) LocCurrentOffsetDac[r] = uint16_t(std::lround(e.Dac.Value));
            } else {
              // Uses stimulus scale 2 when the amplifier factor exceeds 90, otherwise scale 0. The
              // gain is corrected for that scale, and scale 0 is restored after the step.
              const uint8_t s = CurrOutAmplGainToFactor_Z5Panel(g) > 90.0 ? 2 : 0;
              SetStimDacScaleAndOffset(s);
              // The expected gain is the range's real current gain over the model cell's ohms. The
              // amplitude is chosen so the expected output is half of MaxOutVolts; for an expected
              // gain of 2 the amplitude is MaxOutVolts/4.
              const double expected = RealCurrentGain_Z5Panel(r) / ModelCellToOhm_Z5Panel(cell);
              const double amplitude = 0.5 * MaxOutVolts_BrioBase / expected;
              const double measured = CorrectedGain(S().StimDac, adc, amplitude, 0.5e-3, s);
              // The stored gain is measured over expected, so an exact range reports 1.0.
              SetTransfer(R().CurrentOutFactor[r], measured / expected, mean, noise);
              WriteTransfer_Protocol(R().CurrentOutFactor[r]);
              // The working factor is the inverse of that ratio and the offset is the negated rest
              // mean. Both are set only for a usable gain.
              if (UsableGain(measured)) {
                LocCurrentOutFactor[r] = expected / measured;
                LocCurrentOutOffset[r] = -mean;
              }
              SetStimDacScaleAndOffset(0);
            }
            WritePausingIndex(r);
          }))
        return;
    }
  }
}

void CurrentFilter_Z5Measure() { FilterGains({"CurrentFilter", true}); }
void CurrentFilterTau_Z5Measure() { FilterTaus({"CurrentFilterFreq", true}); }
void VoltageFilter_Z5Measure() { FilterGains({"VoltageFilter", false}); }
void VoltageFilterTau_Z5Measure() { FilterTaus({"VoltageFilterFreq", false}); }

// Runs two passes over the four voltage output amplifier gains. Pass 0 has the reference grounded
// and model cell 0, and it searches each gain's offset DAC code for a 0 V reading. Pass 1 has the
// reference released and model cell 1, and it measures the stimulus-DAC gain with the code from
// pass 0 applied.
void VoltageOutputAmplifier_Z5Measure() {
  if (Aborted()) return;
  // All four codes start at mid-scale, so a gain whose search fails keeps 2047 for pass 1 and for
  // the record.
  for (uint16_t& c : LocVoltageOffsetDac) c = 2047;
  InitHardware(9, 0, LocWorkElectrOffsetDac[0], LocCoAmpOffsetDac[0][0], 2047, 2047);
  const int32_t adc = S().VoltageAdc;
  for (int32_t pass = 0; pass < 2; ++pass) {
    if (pass == 0) {
      PutString_Protocol("OffsetVoltageAmplifierDac");
      RefToGround_Z5Set(true);
      ModelCell_Z5Set(0);
    } else {
      PutString_Protocol("VoltageOutputAmplifier");
      RefToGround_Z5Set(false);
      ModelCell_Z5Set(1);
    }
    for (int32_t g = 0; g < 4; ++g) {
      if (!Step(g, [pass, g, adc] {
            const double h = VoltOutAmplGainToFactor_Z5Panel(g);
            VoltageOutputAmplifierGain_Z5Set(uint8_t(g));
            VoltageOffsetDac_Z5Set(LocVoltageOffsetDac[g]);
            Wait_VornBoards(0.1);
            double mean = 0.0, noise = 0.0;
            CorrectedMeanAndRms(adc, Interval, Points, mean, noise);
            if (pass == 0) {
              OffsetDacResult& e = R().OffsetVoltageAmplifierDac[g];
              e.Offset.Value = mean;
              e.Noise.Value = noise;
              // This search runs in the rising direction, unlike the current offset search.
              FindDacValueInto(e, adc, 0.0, VoltageOffsetDac_Z5Set, Dac12, true, 0.1);
              if (e.Flag) LocVoltageOffsetDac[g] = uint16_t(std::lround(e.Dac.Value));
              WriteOffsetDac_Protocol(e);
            } else {
              // The amplitude 5*h is scaled by the gain factor. The stored gain is h times the
              // measured gain, and the working factor is its inverse; for h=10 and a measured 0.1
              // the factor is 1.0.
              const double gain = CorrectedGain(S().StimDac, adc, 5.0 * h, Interval, 0);
              SetTransfer(R().VoltageOutputAmplifier[g], h * gain, mean, noise);
              if (UsableGain(gain)) LocVoltageOutFactor[g] = 1.0 / (h * gain);
              WriteTransfer_Protocol(R().VoltageOutputAmplifier[g]);
            }
            WritePausingIndex(g);
          }))
        return;
    }
  }
}

// Calibrates the 16-bit subtraction DAC. Mode 0 reads the current ADC at ranges 2, 5 and 8, one
// per feedback line. Mode 1 reads the voltage ADC at one feedback. For each step it finds the
// codes that bring the reading to +5 V and to -5 V, derives the codes per volt and turns them into
// the factor.
void SubtrDac_Z5Measure() {
  if (Aborted()) return;
  PutString_Protocol("SubtrDacFactor");
  InitHardwareUsual(9);
  static const char* const Lines[3] = {"   Feedback = 50Ohm   ", "   Feedback = 5kOhm   ", "   Feedback = 500kOhm "};
  static const int32_t Ranges[3] = {2, 5, 8};
  for (int32_t m = 0; m < 2; ++m) {
    AmplMode_Z5Set(uint8_t(m));
    // Both modes start from their own CoAmp code for feedback 0. Each step then sets mode 0's code
    // for its feedback.
    CoAmpOffsetDac_Z5Set(LocCoAmpOffsetDac[m][0]);
    const int32_t adc = m == 0 ? S().CurrentAdc : S().VoltageAdc;
    const int32_t feedbacks = m == 0 ? 3 : 1;
    for (int32_t f = 0; f < feedbacks; ++f) {
      if (!Step(f, [m, f, adc] {
            WriteLn_Protocol();
            WriteString_Protocol(ConstStringRef(Lines[f], int32_t(std::strlen(Lines[f]))));
            int32_t r = Ranges[f];
            uint8_t fb = 0, g = 0;
            CurrentRangeToFactors_Z5Panel(r, fb, g);
            CurrentOutputAmplifierGain_Z5Set(0);
            Feedback_Z5Set(fb);
            CurrentOutputAmplifierGain_Z5Set(g);
            WorkElectrOffsetDac_Z5Set(LocWorkElectrOffsetDac[fb]);
            CoAmpOffsetDac_Z5Set(LocCoAmpOffsetDac[0][fb]);
            CurrentOffsetDac_Z5Set(LocCurrentOffsetDac[r]);
            Wait_VornBoards(0.05);
            double up = 0.0, down = 0.0;
            bool upFound = false, downFound = false;
            FindDacValue(adc, 5.0, SubtractDacValue_Z5Set, Dac16, up, upFound, false, 0.05);
            // The -5 V search runs only after the +5 V search succeeds.
            if (upFound) FindDacValue(adc, -5.0, SubtractDacValue_Z5Set, Dac16, down, downFound, false, 0.05);
            const bool detail = WriteResults();
            if (upFound && downFound) {
              // For example, up=20000 and down=52000 give 3200 units per volt, and so a gain of
              // exactly 1.
              const double unitsPerVolt = (down - up) / 10.0;
              const double gain = 3200.0 / unitsPerVolt;
              LimitedValue& v = R().SubtrDacFactor[m][f];
              // Mode 0 divides the range's real gain by the measured gain and by that range's
              // working output factor. Mode 1 uses the voltage output factor of gain 0.
              v.Value = m == 0 ? RealCurrentGain_Z5Panel(r) / gain / LocCurrentOutFactor[r]
                               : (1.0 / gain) / LocVoltageOutFactor[0];
              // Equal codes for both targets: no path, no factor.
              if (!std::isfinite(v.Value) || unitsPerVolt == 0.0) FailValue(v);
              if (detail) {
                WriteLn_TestIO();
                WriteString_TestIO("   units(+5V)=");
                WriteRealFixed_TestIO(up, 8, 1);
                WriteString_TestIO(", units(-5V)=");
                WriteRealFixed_TestIO(down, 8, 1);
                WriteString_TestIO(", units_per_volt=");
                WriteRealFixed_TestIO(unitsPerVolt, 8, 1);
                WriteString_TestIO(", gain=");
                WriteRealFixed_TestIO(gain, 7, 3);
                WriteLn_TestIO();
              }
              WriteRealValue_Protocol(v);
              WritePausingIndex(f);
            } else if (detail) {
              WriteLn_TestIO();
              WriteString_TestIO("   units(+5V)=");
              WriteRealFixed_TestIO(up, 8, 1);
              if (upFound) {
                WriteString_TestIO(", units(-5V)=");
                WriteRealFixed_TestIO(down, 8, 1);
              }
              WriteString_TestIO(" FAILED");
              WriteLn_TestIO();
            }
          }))
        return;
    }
  }
  // Mode 1 measures only feedback 0, so its value, failed or not, is copied to the other two
  // feedback entries.
  for (int32_t f = 1; f < 3; ++f) R().SubtrDacFactor[1][f].Value = R().SubtrDacFactor[1][0].Value;
}
