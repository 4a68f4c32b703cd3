/*
 * Shared helpers for the calibration steps. The k5autocal wrappers record the amplifier state
 * before each gain, mean or time-constant measurement, then log that measurement's data summary
 * under a tag, and the text helpers forward to TestIO. The module-level fault flag is cleared by
 * InitModule and InitialSetup and set by SetError, which stores only the first fault's text, so
 * ErrorAlert shows the earliest fault. The file also holds DAC-value clamping, the stimulus scaler
 * for the doubled reference, a gain measurement that adapts its amplitude, and a bounded wait for
 * the test integrator.
 */
#include "ampcalibration/K5AutoCal.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "ampcalibration/K5AutoCalInternal.h"
#include "ampcalibration/K5TestGraphics.h"
#include "ampcalibration/Protocol.h"
#include "ampcalibration/TestBase.h"
#include "ampcalibration/TestIO.h"
#include "appenv/Alert.h"
#include "appenv/Mouse.h"
#include "daq/ADMeasure.h"
#include "daq/VornBoards.h"
#include "patchclamp/K5AD.h"
#include "patchclamp/K5Base.h"
#include "patchclamp/K5Measure.h"
#include "patchclamp/K5Panel.h"
#include "runtime/RealTime.h"

using namespace k5autocal;

// Set by the first fault and kept until InitModule or InitialSetup clears it; FullHFCompensation
// tests it to skip its later steps.
bool Error_K5AutoCal = false;

namespace k5autocal {

double Gain(int32_t dac, int32_t adc, double amplitude, bool qTestDac, bool qMuxAdc)
{
  // The state is recorded before the measurement, so the log shows the settings the gain was taken
  // under.
  RecordState();
  const double g = Gain_K5Measure(dac, adc, amplitude, qTestDac, qMuxAdc);
  DataArrayInfo_K5Measure("Gain");
  return g;
}

double Mean(int32_t adc, double interval, int32_t points, bool qMuxAdc)
{
  RecordState();
  double mean = 0.0, rms = 0.0;
  MeanAndRms_K5Measure(adc, interval, points, mean, rms, qMuxAdc);
  DataArrayInfo_K5Measure("Mean");
  return mean;
}

bool Tau(int32_t dac, int32_t adc, double amplitude, double interval, double& tau, double& amp)
{
  RecordState();
  double base = 0.0;
  // The fit fills tau and amp; the baseline it also returns stays local, and a failed fit comes
  // back as FALSE.
  const bool ok = TimeConstant_K5Measure(dac, adc, interval, amplitude, 1, tau, amp, base, false, true);
  DataArrayInfo_K5Measure("Time");
  return ok;
}

void RecordState()
{
  // Does nothing unless state recording is switched on in TestBase.
  if (WriteState_TestBase) WriteStateProc_Protocol();
}

// Ref hands TestIO a pointer-and-length view of the string.
void Text(const std::string& text) { WriteString_TestIO(Ref(text)); }
void Line(const std::string& text) { WriteLine_TestIO(Ref(text)); }
void Ln() { WriteLn_TestIO(); }
void Fixed(double value, int32_t width, int32_t decimals) { WriteRealFixed_TestIO(value, width, decimals); }
void Int(int32_t value, int32_t width) { WriteInt_TestIO(value, width); }

}  // namespace k5autocal

void InitModule_K5AutoCal()
{
  Error_K5AutoCal = false;
  // CSlowMeasured starts true, so GSeries can use a stored positive kCSlow when the C-slow step
  // has not failed in this run.
  CSlowMeasured = true;
}

void SetError_K5AutoCal(ConstStringRef text)
{
  // Later faults set the flag but leave the text alone, so the first fault's text is the one
  // reported.
  if (!Error_K5AutoCal) SetErrorText_TestIO(text);
  Error_K5AutoCal = true;
}

void ErrorAlert_K5AutoCal()
{
  std::string text = "Calibration failed - ";
  text += ErrorText_TestIO;
  Beep_Alert();
  OK_Alert(Ref(text));
}

bool DoAbort_K5AutoCal()
{
  // FALSE when no abort was requested; otherwise the error text becomes "Aborted", but
  // Error_K5AutoCal is not set.
  if (!Abort_K5TestGraphics(false)) return false;
  SetErrorText_TestIO("Aborted");
  return true;
}

double Dac12Val_K5AutoCal(double& x)
{
  // NaN becomes 0, and the result is a whole number from 0 to 4095, for example 4200.3 gives 4095
  // and 17.5 gives 18; x is overwritten as well as returned.
  x = std::round(std::clamp(std::isnan(x) ? 0.0 : x, 0.0, 4095.000000000001));
  return x;
}

double Dac8Val_K5AutoCal(double& x)
{
  // The same clamping for 8-bit values: NaN becomes 0, and the result is rounded into the range 0
  // to 255.
  x = std::round(std::clamp(std::isnan(x) ? 0.0 : x, 0.0, 255.0));
  return x;
}

// Returns 1 unless the doubled reference is forced, and then the reciprocal of the panel's VrefX2
// factor; the steps multiply their stimulus amplitudes by it.
double StimScaler_K5AutoCal() { return ForceVrefX2_K5Base ? 1.0 / Get_VrefX2_Factor_K5Panel(true) : 1.0; }

double AutoGain_K5AutoCal(double expected)
{
  double g = expected;
  // The amplitude follows the gain: ten passes are plenty for any gain that
  // holds still, and a gain that keeps jumping must not hold the run.
  for (int32_t pass = 1; pass <= 10; ++pass) {
    // The amplitude aims for an output of 5 V. A gain of 2 gives amplitude 2.5, so the output is
    // 2.5 × 2 = 5. A gain smaller than 1 in magnitude uses the maximum of 8.0; for example an
    // expected gain of 0.25 gives 8.0.
    const double amplitude = std::fabs(g) >= 1.0 ? std::fabs(5.0 / g) : 8.0;
    RecordState();
    g = Gain_K5Measure(S().StimDac, S().MuxAdc, amplitude, false, true);
    // A non-finite gain ends the loop with a fault and a gain of 0, which callers such as CFast2
    // and CSlow then reject through their lower limits.
    if (!std::isfinite(g)) {
      SetError_K5AutoCal("AutoGain: the gain is not a number.");
      g = 0.0;
      break;
    }
    // At full amplitude a small gain cannot drive the output any higher, so the value is kept.
    if (amplitude == 8.0 && std::fabs(g) < 1.0) break;
    const double level = std::fabs(amplitude * g);
    // The loop stops once the output level lies between 3 and 7 V. Amplitude 2.5 with gain 1.8
    // gives 4.5 and stops. Gain 4 gives 10, so the next pass uses amplitude 1.25.
    if (level >= 3.0 && level < 7.0) break;
  }
  DataArrayInfo_K5Measure("Gain");
  const double mux = K().MuxAmpGain;
  // The reading passed through the multiplexer amplifier, so its gain from InitialSetup is divided
  // out; a zero or non-finite gain leaves g as measured.
  return mux == 0.0 || !std::isfinite(mux) ? g : g / mux;
}

void WaitForIntegrator_K5AutoCal()
{
  // The multiplexer channel is saved here and restored at the end, so the caller keeps its
  // routing.
  const uint8_t previous = S().MuxChannel;
  SetMux_K5Panel(4);
  double reading = ReadAdcReal_K5AD(S().MuxAdc, true);
  // Waits only when channel 4 reads more than 2 V in magnitude. It polls every 0.1 s and gives up
  // after 10 s. A timeout is only printed and does not set a fault.
  if (std::fabs(reading) > 2.0) {
    Text("waiting for the test integrator to settle..");
    const double start = GetTime_RealTime();
    bool late = false;
    while (std::fabs(reading) > 2.0) {
      SetWaitCursor_Mouse();
      if (GetTime_RealTime() - start > 10.0) {
        late = true;
        break;
      }
      Wait_VornBoards(0.1);
      reading = ReadAdcReal_K5AD(S().MuxAdc, true);
    }
    Text(late ? "..did not settle!" : "done.");
    Ln();
  }
  SetMux_K5Panel(previous);
}
