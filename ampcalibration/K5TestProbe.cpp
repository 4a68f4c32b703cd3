/*
 * Calibrates the probe's reference gain trim DAC and asks the operator to prepare the probe.
 * TrimResponse steps DA-0 by 0.1 V and compares the monitored current before and after the step.
 * AdjustRefGainTrimDac_K5TestProbe runs a linear search over DAC values 0 to 4095 on that
 * difference. CalibrateRefGainTrimDac_K5TestProbe runs it for the extended and then the normal
 * stimulus range, saves each result to the scale file and the state, and writes the response span
 * at DAC 100 and 3995 to the protocol. The prompts check each answer with
 * MK5_SwitchGain_K5TestProbe and repeat until the gain fits or the operator aborts.
 */
#include "ampcalibration/K5TestProbe.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "ampcalibration/Protocol.h"
#include "ampcalibration/TestIO.h"
#include "appenv/Alert.h"
#include "daq/ADMeasure.h"
#include "daq/Brio.h"
#include "daq/BrioBase.h"
#include "daq/VornBoards.h"
#include "patchclamp/K5AD.h"
#include "patchclamp/K5Base.h"
#include "patchclamp/K5Init.h"
#include "patchclamp/K5Panel.h"
#include "patchclamp/K5Scale.h"
#include "patchclamp/K5Set.h"
#include "patchclamp/K5Types.h"
#include "patchclamp/Kova5Files.h"
#include "potentiostat/Pot58.h"
#include "runtime/LinSearch.h"
#include "runtime/TermIO.h"

namespace {

// 1200 points at 100 µs give a 120 ms record, with the step at 60 ms.
constexpr int32_t Points = 1200;
constexpr double Interval = 100e-6;

ConstStringRef Ref(const std::string& s) { return ConstStringRef(s.c_str(), int32_t(s.size())); }

K5State& S() { return State_K5Types; }

void Wait10ms() { Wait_VornBoards(0.01); }

// The probe's response to a 0.1 V step from DA-0: the mean of the second
// quarter (before the step) and of the last quarter (after it).
void TrimResponse(double& left, double& right)
{
  const int32_t dac = 0, adc = S().ImonAdc;
  double volts = 0.1;
  const int32_t units = VoltsToDacUnits_Brio(dac, volts);
  std::vector<int16_t> stimulus(Points, 0);
  // The stimulus is high from point 600 to 1198 and back at 0 on the last point.
  for (int32_t i = Points / 2; i < Points - 1; ++i) stimulus[size_t(i)] = int16_t(units);
  for (int32_t i = 0; i < Points; ++i) DataArray_ADMeasure[i] = stimulus[size_t(i)];
  double interval = Interval;
  StimAndSample_Brio(dac, adc, interval, stimulus, std::span<int16_t>(DataArray_ADMeasure, Points), Points);
  LastPoints_ADMeasure = Points;
  double a = 0.0, b = 0.0;
  // Averages points 300–599 and 900–1199, 300 points each, so the settling right after the step at
  // 600 is left out.
  for (int32_t i = 300; i < 600; ++i) a += DataArray_ADMeasure[i];
  for (int32_t i = 900; i < 1200; ++i) b += DataArray_ADMeasure[i];
  left = AdcRealUnitsToVolts_Brio(adc, a / 300.0);
  right = AdcRealUnitsToVolts_Brio(adc, b / 300.0);
}

void RestoreTrim()
{
  // Puts bath sense and trim back as the amplifier state records them, then waits 10 ms for them
  // to settle.
  SetBathSense_K5Panel(S().BathSense);
  SetRefGainTrim_K5Panel(S().RefGainTrim, S().RefGainTrimDac);
  Wait10ms();
}

// Amplifier kinds above 2 use the MK6 circuit; the others use the MK5.
const char* ModelCircuit() { return AmplKind_K5Base > 2 ? "MK6" : "MK5"; }

// " (2. amplifier, 3. probe)" as far as the amplifier has several boards or
// a selector.
std::string Identification()
{
  std::string text;
  // Example: two active boards with board 1 selected and a selector at position 3 give " (2.
  // amplifier, 3. probe)"; one board and no selector give an empty string.
  if (GetActiveK5Boards_K5Panel() > 1) text += " (" + std::to_string(ActiveBoard_K5Base + 1) + ". amplifier";
  if (MaxSelectors_K5Base > 0) {
    text += text.empty() ? " (" : ", ";
    text += std::to_string(S().SelectorPosition) + ". probe";
  }
  if (!text.empty()) text += ")";
  return text;
}

// A prompt of the calibration's set-up: headless and unscripted, a prompt
// shown again while the measurement disagrees with the answer is answered
// Abort, and so is every prompt while the program quits.
int32_t Prompt(const std::string& text, bool& retried)
{
  Beep_Alert();
  // Callers treat 3, the Continue button, as the go-ahead and any other result as abort.
  return RepeatedChoice_Alert(Ref(text), "Abort", "", "Continue", 3, 1, retried);
}

// The trim registers straight, leaving the amplifier's state as it is: the
// search and the span restore the hardware from it.
void SetTrim(int32_t dac)
{
  RefGainTrimOn_K5Set(true);
  // Values outside 0..4095 are clamped, e.g. -5 gives 0 and 5000 gives 4095.
  RefGainTrimDac_K5Set(uint16_t(std::clamp(dac, 0, 4095)));
}

// The accepted answer switches the interface's cursor spinning on.
bool Accepted()
{
  SpinCursor_BrioBase = true;
  Wait_VornBoards(0.05);
  return true;
}

// Selects the normal or the extended stimulus range; FALSE when the scale of
// the other range cannot be loaded.
bool SelectStimRange(bool extended)
{
  // Only a change of range loads the other range's scale file; when the range already matches, it
  // is set again without loading.
  if (S().VrefX2 != extended) {
    if (!ToggleVrefX2_K5Panel(LoadScaleFile_Kova5Files)) {
      OK_Alert("Changing Stimulus Range: scale file failed to load!");
      return false;
    }
    return true;
  }
  SetVrefX2_K5Panel(extended);
  return true;
}

bool AdjustOneRange(bool extended, LimitedValue& dacResult)
{
  const char* name = extended ? "Ext.Stim.Range" : "Stim.Range";
  double value = 0.0;
  // The trim search runs only when the range could be selected, and it prints its steps at
  // TestWriteMode_ADMeasure 2 or more.
  bool ok = SelectStimRange(extended) && AdjustRefGainTrimDac_K5TestProbe(TestWriteMode_ADMeasure >= 2, value);
  if (ok) {
    // The rounded DAC value goes into the scale record, is saved under the default scale name, and
    // becomes the state's trim.
    Scale_K5Scale.RefGainTrimDac = int16_t(std::lround(value));
    DefaultScaleName_K5Init(ScaleFileName_K5Init, false);
    if (!SaveScaleFile_Kova5Files()) {
      WriteLine_TermIO(Ref(std::string(name) + " scale file failed to store."));
    } else if (ScaleFromDisk_K5Base) {
      WriteLine_TermIO(Ref("Scale file '" + std::string(ScaleFileName_K5Init) + "' saved."));
    } else {
      WriteLine_TermIO(Ref(std::string(name) + " scale record saved."));
    }
    S().RefGainTrimDac = uint16_t(std::lround(value));
    dacResult.Value = value;
  } else {
    // A value of -1 in the protocol marks a range whose trim could not be found; the result is
    // written in both cases.
    dacResult.Value = -1.0;
  }
  WriteLn_Protocol();
  WriteRealValue_Protocol(dacResult);
  return ok;
}

}  // namespace

bool AdjustRefGainTrimDac_K5TestProbe(bool verbose, double& value)
{
  // The value stays NaN when the unit has no trim or the search does not finish within 100 steps.
  value = std::numeric_limits<double>::quiet_NaN();
  if (!HasRefGainTrim_K5Panel()) return false;
  // The search starts from the stored trim, or from 1 when the stored trim is 0.
  double x = S().RefGainTrimDac > 0 ? double(S().RefGainTrimDac) : 1.0;
  LinSearchState search{};
  // The search bounds 0 to 4095 match the range that SetTrim clamps to.
  Init_LinSearch(0.0, 4095.0, 128.0, 1.0, 128.0, search);
  BathSense_K5Set(true);
  SetTrim(int32_t(std::lround(x)));
  bool found = false;
  for (int32_t i = 1; i <= 100; ++i) {
    Wait10ms();
    double left = 0.0, right = 0.0;
    TrimResponse(left, right);
    // The search takes the before-minus-after difference at the current x and returns the next DAC
    // value to try, which is applied before the next measurement.
    Next_LinSearch(x, left - right, search);
    SetTrim(int32_t(std::lround(x)));
    if (verbose) {
      WriteInt_TestIO(i, 3);
      WriteString_TestIO(": dac-units =");
      WriteInt_TestIO(int32_t(std::lround(x)), 5);
      WriteString_TestIO(" => left =");
      WriteEngineering_TestIO(left, 9, 8);
      WriteString_TestIO(", right =");
      WriteEngineering_TestIO(right, 9, 8);
      WriteLn_TestIO();
    }
    if (search.Done) {
      value = x;
      // A search that ran into a limit found no zero crossing: its value is
      // not a trim setting.
      found = !search.Failed;
      break;
    }
  }
  // Bath sense and trim are restored from the state whether or not the search succeeded.
  RestoreTrim();
  return found;
}

// Measures in the normal stimulus range; each result is after minus before, the opposite sign of
// the search's difference. Example: 0.02 V before and 0.05 V after the step give 0.03.
void RefGainTrimDacMinMax_K5TestProbe(double& at3995, double& at100)
{
  at3995 = at100 = 0.0;
  if (!HasRefGainTrim_K5Panel()) return;
  double left = 0.0, right = 0.0;
  VrefX2_K5Set(false);
  BathSense_K5Set(true);
  SetTrim(100);
  Wait10ms();
  TrimResponse(left, right);
  at100 = right - left;
  SetTrim(3995);
  Wait10ms();
  TrimResponse(left, right);
  at3995 = right - left;
  // The state values restore trim, bath sense and stimulus range after both measurements.
  SetRefGainTrim_K5Panel(S().RefGainTrim, S().RefGainTrimDac);
  SetBathSense_K5Panel(S().BathSense);
  VrefX2_K5Set(S().VrefX2);
  Wait10ms();
}

bool CalibrateRefGainTrimDac_K5TestProbe(K5TestResults& results)
{
  PutString_Protocol("RefGainTrimDac");
  Reset_K5Panel();
  LoadTheState_K5Panel();
  // Both ranges are always tried, extended first and normal last, and the span is measured even
  // when one fails; only the return value reflects a failure.
  const bool extended = AdjustOneRange(true, results.RefGainTrimDac[1]);
  const bool normal = AdjustOneRange(false, results.RefGainTrimDac[0]);
  PutString_Protocol("RefGainTrimSpan");
  double at3995 = 0.0, at100 = 0.0;
  RefGainTrimDacMinMax_K5TestProbe(at3995, at100);
  // RefGainTrimSpan[0] holds the response at DAC 3995, and [1] holds the response at DAC 100.
  results.RefGainTrimSpan[0].Value = at3995;
  results.RefGainTrimSpan[1].Value = at100;
  WriteLn_Protocol();
  WriteRealValue_Protocol(results.RefGainTrimSpan[0]);
  WriteLn_Protocol();
  WriteRealValue_Protocol(results.RefGainTrimSpan[1]);
  Flush_Protocol();
  return extended && normal;
}

bool RequestRefGainTrimDac_K5TestProbe()
{
  const std::string text =
      "Please connect: \r- The MK6 model circuit to the external probe.\r"
      "- The special BNC cable from DA-0 to the red probe input.\r"
      "- The cable of the model cell to the red probe input.\r\r"
      "Set the probe switch to the 10 MOhm position.";
  bool retried = false;
  // Only a Continue answer counts; no measurement checks this set-up.
  return Prompt(text, retried) == 3;
}

double MK5_SwitchGain_K5TestProbe()
{
  InitHardware_K5Set();
  Wait10ms();
  const int32_t dac = S().StimDac, adc = S().ImonAdc;
  double volts = 1.0;
  const int32_t units = VoltsToDacUnits_Brio(dac, volts);
  MakeSquareWave_ADMeasure(units, 50, 10, DataArray_ADMeasure, ArrayHigh_ADMeasure);
  DataArray_ADMeasure[1200] = 0;
  const std::vector<int16_t> stimulus(DataArray_ADMeasure, DataArray_ADMeasure + 1200);
  double interval = 0.5e-3;
  // Records 1200 points at 0.5 ms (0.6 s) of a 1 V square wave from the stimulus DAC on the
  // current monitor.
  StimAndSample_K5AD(dac, adc, interval, stimulus, std::span<int16_t>(DataArray_ADMeasure, 1200), 1200, false, false);
  LastPoints_ADMeasure = 1200;
  AverageCycles_ADMeasure(50, 10, DataArray_ADMeasure, ArrayHigh_ADMeasure, SumArray_ADMeasure, ArrayHigh_ADMeasure,
                          AvgArray_ADMeasure, ArrayHigh_ADMeasure);
  const double peak = PeakAmplitude_ADMeasure(AvgArray_ADMeasure, ArrayHigh_ADMeasure, 50, 25);
  // The gain is the averaged peak in volts per volt of stimulus. Callers take 3 or more as the 10
  // MOhm position and below 0.24 as an empty, shielded input. Example: a 3.2 V peak gives 3.2,
  // which is accepted.
  const double gain = volts == 0.0 ? 0.0 : AdcRealUnitsToVolts_Brio(adc, peak) / volts;
  if (TestWriteMode_ADMeasure >= 3) {
    WriteLn_TermIO();
    WriteString_TermIO("MK5_SwitchGain: ");
    WriteRealFixed_TermIO(gain, 8, 3);
    WriteLn_TermIO();
  }
  return gain;
}

bool Request10MOhmResistor_K5TestProbe()
{
  std::string text = std::string("Please connect the ") + ModelCircuit() +
                     " Model Circuit and set the switch to the 10 MOhm position" + Identification() + ".";
  bool retried = false;
  for (;;) {
    // The prompt repeats with a corrective message until the gain reaches 3 or the operator does
    // not continue.
    if (Prompt(text, retried) != 3) return false;
    if (MK5_SwitchGain_K5TestProbe() >= 3.0) return Accepted();
    text = "The switch does not seem to be in the 10 MOhm position.\r\rPlease set the switch to the 10 MOhm position:";
  }
}

bool RequestRemoveAndShield_K5TestProbe(bool announce, bool allProbes)
{
  const std::string remove = allProbes ? "Please remove anything from ALL probes and shield ALL probe inputs"
                                       : "Please remove anything from the probe and shield the probe input";
  const std::string id = Identification();
  std::string text = remove + id + ":";
  if (announce) text += std::string("\r\rYou will need the ") + ModelCircuit() + " Model Circuit shortly.";
  bool retried = false;
  for (;;) {
    // Repeats until the gain drops below 0.24 or the operator does not continue.
    if (Prompt(text, retried) != 3) return false;
    if (MK5_SwitchGain_K5TestProbe() < 0.24) return Accepted();
    text = "Something seems to be connected to the probe input" + id + ". \r\r" + remove + id + ":";
  }
}

void InitModule_K5TestProbe()
{
  // The hook receives verbose as a number; any nonzero value turns on the trim search's printout.
  Hook_AdjustRefGainTrimDac_K5TestProbe = [](double verbose, double& value) {
    return AdjustRefGainTrimDac_K5TestProbe(verbose != 0.0, value);
  };
}
