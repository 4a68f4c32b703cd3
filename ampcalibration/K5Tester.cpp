/*
 * Frames the Kova tester runs. InitAllModules_K5Tester builds the range version string and then
 * initialises the tester modules in a fixed order. SetStart_K5Tester and SetEnd_K5Tester bracket a
 * run: the first saves tester mode, timed range switching and scaling into the caller's record and
 * forces values for the run, and the second restores them from that record. IsF2Orig_K5Tester
 * measures the Q of filter 2 from two chirp acquisitions. It uses module-level vectors for its
 * responses and samples.
 */
#include "ampcalibration/K5Tester.h"

#include <vector>

#include "ampcalibration/K5AutoCal.h"
#include "ampcalibration/K5CalHF.h"
#include "ampcalibration/K5ChirpReal.h"
#include "ampcalibration/K5Generator.h"
#include "ampcalibration/K5MakeAuto.h"
#include "ampcalibration/K5TestExternal.h"
#include "ampcalibration/K5TestGraphics.h"
#include "ampcalibration/K5TestUt.h"
#include "ampcalibration/Protocol.h"
#include "ampcalibration/SpectrumReal.h"
#include "ampcalibration/TestBase.h"
#include "ampcalibration/TestIO.h"
#include "daq/Brio.h"
#include "daq/ChirpReal.h"
#include "daq/VornBoards.h"
#include "patchclamp/K5Base.h"
#include "patchclamp/K5Panel.h"
#include "patchclamp/K5Set.h"
#include "patchclamp/K5Types.h"
#include "patchclamp/Kova5Base.h"

// Holds "Version " followed by the software version, set by InitAllModules_K5Tester.
char RangeVersion_K5Tester[40] = {};

namespace {

// The reference response and the filter response of the filter-2 check, and
// their acquisition buffer.
std::vector<float> Reference(1026), Response(4098);
// Raw ADC samples, used by both acquisitions of IsF2Orig_K5Tester.
std::vector<int16_t> Samples(4098);

}  // namespace

void InitAllModules_K5Tester()
{
  Assign_Strings(RangeVersion_K5Tester, "Version ");
  Concat_Strings(RangeVersion_K5Tester, SoftwareVersion_Kova5Base);
  InitModule_SpectrumReal();
  InitModule_K5TestExternal();
  InitModule_K5Generator();
  InitModule_K5TestGraphics();
  InitModule_TestBase();
  InitModule_K5TestUt();
  InitModule_K5MakeAuto();
  InitModule_K5CalHF();
  InitModule_K5AutoCal();
  InitModule_Protocol();
}

void SetStart_K5Tester(K5TesterSettings& saved)
{
  // The protocol's state writer becomes the amplifier's, and SetEnd_K5Tester does not put it back.
  WriteStateProc_Protocol = WriteState_K5Set;
  saved.TesterMode = TesterMode_K5Base;
  saved.TimedRangeSwitch = TimedRangeSwitch_K5Base;
  TesterMode_K5Base = true;
  // During a run tester mode is on, timed range switching is off and scaling is enabled, whatever
  // they were before.
  TimedRangeSwitch_K5Base = false;
  saved.Scaling = ScalingIsEnabled_Brio();
  EnableScaling_Brio(true);
}

void SetEnd_K5Tester(const K5TesterSettings& saved)
{
  EnableScaling_Brio(saved.Scaling);
  TesterMode_K5Base = saved.TesterMode;
  TimedRangeSwitch_K5Base = saved.TimedRangeSwitch;
}

// The last filter-1 index used: 2 on boards with a reference gain trim, 3 otherwise.
int32_t LastF1Filter_K5Tester() { return HasRefGainTrim_K5Panel() ? 2 : 3; }

void MakeRangesName_K5Tester(ConstStringRef prefix, StringRef name)
{
  Assign_Strings(name, prefix);
  Concat_Strings(name, SoftwareVersion_Kova5Base);
  // Every dot becomes 'x', including any in the prefix. For example, prefix "Ranges" and version
  // "5.1" give "Ranges5x1.KOVA".
  for (int32_t i = 0; i < Length_Strings(name); ++i)
    if (name.Chars[i] == '.') name.Chars[i] = 'x';
  Concat_Strings(name, ".KOVA");
}

bool IsF2Orig_K5Tester(double& q)
{
  // N chirp points at the 10 µs interval that every chirp call below receives.
  constexpr int32_t N = 256;
  constexpr double Start = 6000.0;  // 0.6 x 10 kHz
  double interval = 10e-6;
  q = 0.0;
  InitHardware_K5Set();
  MakeChirp_ChirpReal(N, Reference);
  MakeChirp_ChirpReal(N, Response);
  K5State& s = State_K5Types;
  // The amplifier is put into one fixed state and given 1 s to settle before either acquisition.
  SetGain_K5Panel(0);
  F2Part1Dacs_K5Set(100);
  F2Part2Dacs_K5Set(100);
  Filter2HighQ_K5Set(true);
  SetF2Source_K5Panel(0);
  SetTestDacPath_K5Panel(2);
  SetFilter1_K5Panel(0);
  SetMux_K5Panel(8);
  Wait_VornBoards(1.0);
  double dacAmplitude = 0.0, fo = 0.0, refQ = 0.0;
  // The reference is taken at the multiplexer ADC. A failed acquisition is reported, but the check
  // goes on.
  if (!AcquireAverage_K5ChirpReal(s.TestDac, s.MuxAdc, 3.0, interval, N, 15, 1, Reference, Samples, dacAmplitude,
                                  true, true)) {
    WriteLn_TestIO();
    WriteString_TestIO("Saturation in Chirp.Acquire");
  }
  TransformResponse_ChirpReal(N, dacAmplitude, -270.0, s.TestDac, s.MuxAdc, interval, Reference);
  if (!FindCornerFrequencyAndQ_ChirpReal(interval, N, Reference, -90.0, Start, fo, refQ)) {
    WriteLn_TestIO();
    WriteString_TestIO("Error in FindCornerFrequencyAndQ");
  }
  // The response is taken at s.ImonAdc and inverted sample by sample before its transform.
  AcquireAverage_K5ChirpReal(s.TestDac, s.ImonAdc, 3.0, interval, N, 15, 1, Response, Samples, dacAmplitude, true,
                             false);
  for (int32_t i = 0; i < N; ++i) Response[size_t(i)] = -Response[size_t(i)];
  TransformResponse_ChirpReal(N, dacAmplitude, -90.0, s.TestDac, s.ImonAdc, interval, Response);
  // The ratio to the reference response is what the corner search works on. It finds fo and q,
  // starting from 6 kHz.
  TransferFunctionRatio_ChirpReal(N, Response, Reference, -270.0);
  if (!FindCornerFrequencyAndQ_ChirpReal(interval, N, Response, -90.0, Start, fo, q)) {
    WriteLn_TestIO();
    WriteString_TestIO("Error in FindCornerFrequencyAndQ");
  }
  // TRUE when the measured q is below 1.
  return q < 1.0;
}
