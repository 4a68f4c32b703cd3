// The calibration: a series checked against it, the external calibration
// through a known resistor, the series that measures the PL phase, and the
// clean-up at the end of every series.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "amplifier/LockInK5.h"
#include "appenv/Alert.h"
#include "display/ControlDialog.h"
#include "dialogs/ModDialog.h"
#include "lockin/LockInCalcInternal.h"
#include "protocols/ProtRun.h"
#include "stimulus/Stim.h"
#include "stimulus/StimDecode.h"
#include "runtime/TermIO.h"
#include "storage/StimBase.h"

namespace {

// Checks a series against the calibration in use, starts the external calibration and PL-phase
// series, and reacts to a change of calibration mode and to the end of every series.
// ExternalCalibration_LockInCalc and SetPLPhase_LockInCalc set ExecutionMode_LockInCalc, together
// with CalibrationFlag_LockInCalc or PLPhaseComp_LockInCalc, before the series starts, because the
// computation run during that series reads these flags. If the start fails, they clear the flags
// again. CheckCalibration_LockInCalc runs at the end of every series. It accepts a finished
// external calibration, then clears all three flags and the memory of which series was reported
// uncalibrated, so the next series starts from a clean state.
int32_t Round(double x) { return int32_t(std::lround(x)); }

void HideAndShowControl() {
  Hide_ModDialog(&Dialog_LockIn);
  BringToFront_ModDialog(&Dialog_ControlDialog);
}

void ShowInstructions() {
  Beep_Alert();
  Big_Alert(ConstStringRef("Before calibrating, you should adjust Voffset to zero and turn off capacitance compensation."),
            ConstStringRef("         Recommended settings:\rresistor: 10 MOhm,"),
            ConstStringRef("V-membrane: -40mV  (1mV if gain=50mV/pA)\rSinew. Amplitude: 20mV  (1mV if gain=50mV/pA)"),
            ConstStringRef("Sinewave Duration:  >= 100ms"));
}

}  // namespace

// Accepts at once when the lock-in is off, when D has no sine or square stimulus, or while an
// external calibration runs. Otherwise it computes points per cycle n from the lock-in cycle and
// the sample interval. A cycle of 1 ms at 10 µs gives n = 100.
bool ValidSeries_LockInCalc(StimulationRecord* sequence, StimChannelRecord* d, StimChannelRecord* p,
                            const void* amplifierState, bool amplifierValues, bool quiet, int32_t amplifierIndex) {
  LockInParams& params = *LockInPtr_LockInCalc;
  LockInCriticalParams& critical = CriticalParams_LockInCalc;
  if (params.LMode == 0 || !(d->LockInSine || d->LockInSquare) || CalibrationFlag_LockInCalc) return true;
  const double t = GetLockInCycle_LockIn(d);
  const int32_t n = sequence->SampleInterval > 0.0 ? Round(t / sequence->SampleInterval) : 0;
  bool calibrationValid = true;
  if (d->LockInVChannel >= 1) {
    if (params.Calibration != 2) {
      d->LockInVChannel = 0;
      Beep_Alert();
      OK_Alert(ConstStringRef("\"Stimulus trace\" allowed only with manual calibration."));
      return false;
    }
    // The stimulus-trace path reads the measured stimulus a quarter cycle back, at n/4 samples.
    // For example, 1 ms at 10 µs gives 100 points and passes, while 1 ms at 30 µs gives 33 points
    // and is refused.
    if (n % 4 != 0) {
      Beep_Alert();
      OK_Alert(ConstStringRef("\"Stimulus trace\" requires that points-per-cycle is a multiple of 4."));
      return false;
    }
  }
  // Calculated mode: a calculated calibration is dropped when the points per cycle or the cycle it
  // was made for differ. A cycle change also drops the PL values and asks for the PL phase to be
  // recomputed, unless a PL measurement is already pending.
  if (params.Calibration == 1) {
    if (critical.CalcInterval <= 0.0 || n != Round(critical.CalcCycle / critical.CalcInterval))
      critical.CalcCalibValid = false;
    if (std::fabs(critical.CalcCycle - t) >= 1e-6) {
      critical.CalcCalibValid = false;
      critical.PLValid = false;
      if (PLPhaseComp_LockInCalc == 0) PLPhaseComp_LockInCalc = 2;
    }
  }
  // Cycles closer than 1e-6 s count as equal.
  if (std::fabs(params.Cycle - t) >= 1e-6) {
    calibrationValid = false;
    if (params.Calibration == 0) {
      critical.PLValid = false;
      if (PLPhaseComp_LockInCalc == 0) PLPhaseComp_LockInCalc = 2;
      if (!quiet) {
        // Not quiet: the mode switches to Calculated here. Because measured is read afterwards, at
        // 313, this series is then accepted rather than refused. In quiet mode the mode stays
        // Measured and the series is refused.
        params.Calibration = 1;
        critical.CalcCalibValid = false;
      }
      Beep_Alert();
      char selected[64], calibrated[64];
      // The frequency is 1/T rounded, for example 1 ms gives 1000 Hz. A non-positive cycle prints
      // 0.
      std::snprintf(selected, sizeof selected, "Selected Sine Frequency:    %d Hz", t > 0.0 ? Round(1.0 / t) : 0);
      std::snprintf(calibrated, sizeof calibrated, "Calibrated Sine Frequency: %d Hz",
                    params.Cycle > 0.0 ? Round(1.0 / params.Cycle) : 0);
      Big_Alert(ConstStringRef("LockIn ERROR in Sine Frequency. "), ConstStringRef(selected, 63),
                ConstStringRef(calibrated, 63), quiet ? ConstStringRef("") : ConstStringRef("Calculated Calibration is used!"));
    }
  }
  critical.CalibValid = calibrationValid;
  const bool measured = params.Calibration == 0;
  if (measured && !calibrationValid) return false;
  // Without amplifier values, nothing more is checked.
  if (!amplifierValues) return true;
  if (!ValidK5Params_LockInK5(amplifierState)) return false;
  (void)p;
  (void)amplifierIndex;
  return measured ? calibrationValid : true;
}

// The sequence name is cut at its field size by strnlen, because the name need not end in a zero
// byte. Each requirement follows a CR, and the caller splits the text at these CRs.
std::string Requirements_LockInCalc(const StimulationRecord* sequence) {
  std::string text = "\"";
  if (sequence != nullptr)
    text += std::string(sequence->EntryName, strnlen(sequence->EntryName, sizeof sequence->EntryName));
  text += "\" is not a valid calibration sequence!";
  for (const char* line :
       {"- 1. Channel must have \"Use for LockIn\" on", "- 1. Segment must be a Sine Segment",
        "- 1. Segment must be stored", "- Start Segment must be zero",
        "- \"No wait before 1. Sweep\" must be active", "- Number of Sweeps = 1"}) {
    text += '\r';
    text += line;
  }
  return text;
}

bool ValidCalibrationSequence_LockInCalc(StimulationRecord* sequence, bool verbose) {
  StimChannelRecord* first = sequence != nullptr ? Channel_Stim(sequence, 1) : nullptr;
  bool valid = false;
  // A valid calibration sequence needs its first channel to be a lock-in stimulus. Its first
  // stored segment with points, found from segment 1 of sweep 1, must be a sine on a sine channel
  // or a square on a square channel.
  if (first != nullptr && sequence->HasLockInWave && IsLockInStimulus_LockIn(first)) {
    StimSegmentRecord* segment = nullptr;
    int32_t number = 1, points = 0, start = 0;
    uint8_t segmentClass = 0;
    if (GetNextSegment_LockInCalc(sequence, first, first, segment, 1, number, points, start, segmentClass))
      valid = (segmentClass == Sine_Stim && first->LockInSine) || (segmentClass == Square_Stim && first->LockInSquare);
  }
  if (!valid && verbose) {
    Beep_Alert();
    Choice_Alert(ConstStringRef("There has to be at least one stored Sine Segment in the 1. Channel for a calibration!"),
                 ConstStringRef("OK"), ConstStringRef(""), ConstStringRef(""), 1);
    // The one-line alert leaves the person guessing; the notebook keeps what
    // a calibration sequence needs.
    const std::string text = Requirements_LockInCalc(sequence);
    // The bound start <= size lets the last piece after the final CR be written. The loop ends
    // when start passes one beyond the text.
    for (size_t start = 0; start <= text.size();) {
      size_t end = text.find('\r', start);
      if (end == std::string::npos) end = text.size();
      const std::string line = text.substr(start, end - start);
      WriteLine_TermIO(ConstStringRef(line.c_str(), int32_t(line.size())));
      start = end + 1;
    }
  }
  return valid;
}

// The checks run in order, and any refusal returns before a flag is set: mode "Sine + dc", a
// stored first segment, a duration warning below 0.099 s, the amplifier's own check, the
// instructions, and a confirmation.
void ExternalCalibration_LockInCalc(StimulationRecord* sequence) {
  LockInParams& p = *LockInPtr_LockInCalc;
  if (p.LMode != 1) {
    Beep_Alert();
    OK_Alert(ConstStringRef("Please select the LockIn Mode \"Sine + dc\"!"));
    return;
  }
  StimChannelRecord* first = Channel_Stim(sequence, 1);
  StimSegmentRecord* segment = first != nullptr ? Segment_Stim(first, 1) : nullptr;
  if (segment == nullptr || !SegmentStored_StimDecode(segment)) {
    Beep_Alert();
    OK_Alert(ConstStringRef("\"Non-stored\" segments cannot be used."));
    return;
  }
  if (SegmentDuration_StimDecode(1, sequence, first, segment) < 0.099) {
    Beep_Alert();
    if (!YesNo_Alert(ConstStringRef("Segment Duration should be > 100 ms for a calibration. Continue anyway?"), true))
      return;
  }
  if (!CheckExternalCalibParams_LockInK5(nullptr)) return;
  ShowInstructions();
  if (!YesNo_Alert(ConstStringRef("A new external calibration will be performed. Do you want to continue?"), true))
    return;
  // Interval, cycle and the amplifier state are written into the settings before the ADC check at
  // 392, so a refusal there still leaves them changed.
  p.Interval = sequence->SampleInterval;
  p.Cycle = GetLockInCycle_LockIn(first);
  GetK5LStateParams_LockInK5(&p);
  GetLockInParams_LockInK5(&p);
  if (first->AdcMode != ModeAnalog_Stim) {
    OK_Alert(ConstStringRef("The 1. trace must use an analog ADC"));
    return;
  }
  HideAndShowControl();
  // Set before StartSeq_ProtRun, because the computation of the calibration series reads them.
  // They are reset if the series cannot start.
  ExecutionMode_LockInCalc = 1;
  CalibrationFlag_LockInCalc = true;
  p.ReadChannel = first->AdcChannel;
  if (!StartSeq_ProtRun(sequence, false, true)) {
    ExecutionMode_LockInCalc = 0;
    CalibrationFlag_LockInCalc = false;
  }
}

// PLPhaseComp 1 makes SetupPWLinear measure and store the PL phase and then refuse, so the series
// yields the phase and no results.
void SetPLPhase_LockInCalc(StimulationRecord* sequence) {
  HideAndShowControl();
  ExecutionMode_LockInCalc = 2;
  PLPhaseComp_LockInCalc = 1;
  if (!StartSeq_ProtRun(sequence, false, true)) {
    ExecutionMode_LockInCalc = 0;
    PLPhaseComp_LockInCalc = 0;
  }
}

// Switching to Calculated drops the calculated calibration so that it is computed again. Switching
// to Measured reloads the amplifier's lock-in values.
void InternalCalibration_LockInCalc() {
  const uint8_t mode = LockInPtr_LockInCalc->Calibration;
  if (mode == 1) {
    CriticalParams_LockInCalc.CalcCalibValid = false;
    // Told at the choice, before anything is computed with it.
    if (!CalculatesCalibration_LockInK5()) {
      Beep_Alert();
      OK_Alert(ConstStringRef(CalculatedUncalibrated_LockInCalc));
    }
  } else if (mode == 0)
    GetLockInParams_LockInK5(LockInPtr_LockInCalc);
}

void CheckCalibration_LockInCalc() {
  // Below status 4 a calibration series is taken as done. Mode 1 marks the measured calibration
  // valid and reloads its values.
  if (State_StimBase.ControlStatus < 4) {
    if (ExecutionMode_LockInCalc == 1) {
      CriticalParams_LockInCalc.CalibValid = true;
      GetLockInParams_LockInK5(LockInPtr_LockInCalc);
      BringToFront_ModDialog(&Dialog_LockIn);
    } else if (ExecutionMode_LockInCalc == 2) {
      BringToFront_ModDialog(&Dialog_LockIn);
    }
  }
  // The flags are cleared whatever the status, so an aborted series leaves no calibration mode
  // behind.
  ExecutionMode_LockInCalc = 0;
  PLPhaseComp_LockInCalc = 0;
  CalibrationFlag_LockInCalc = false;
  lockincalc::ForgetUncalibratedSeries();
}
