// The calibration sequence of one unit: the defaults, the probe check, the
// steps in their order, the high-frequency compensation and the filter-1
// bandwidths, the label; the extended stimulus range; the pipette offsets.
#include <algorithm>
#include <cstring>
#include <string>

#include "ampcalibration/K5AutoCal.h"
#include "ampcalibration/K5AutoCalInternal.h"
#include "ampcalibration/K5CalHF.h"
#include "ampcalibration/K5TestUt.h"
#include "ampcalibration/Protocol.h"
#include "ampcalibration/TestIO.h"
#include "appenv/Alert.h"
#include "appenv/Mouse.h"
#include "patchclamp/K5Auto.h"
#include "patchclamp/K5Base.h"
#include "patchclamp/K5Panel.h"
#include "patchclamp/K5Select.h"
#include "patchclamp/K5Selector.h"
#include "patchclamp/K5Set.h"
#include "runtime/RealTime.h"
#include "runtime/Strings.h"

using namespace k5autocal;

namespace {

// The steps without the high-frequency part; FALSE when the initial set-up
// fails or the operator asks to abort between steps.
bool DoCalibrateNoHF()
{
  // A failed initial set-up prints its error text on a new line, and no step runs.
  if (!InitialSetup_K5AutoCal()) {
    Ln();
    Line(std::string(ErrorText_TestIO));
    return false;
  }
  void (*const steps[])() = {CFast1_K5AutoCal,        CFast2_K5AutoCal,        CSlow_K5AutoCal,
                             GSeries_K5AutoCal,       RsComp_K5AutoCal,        RsFraction_K5AutoCal,
                             GLeak_K5AutoCal,         Filter2_K5AutoCal,       StimScale_K5AutoCal,
                             VCStimOffsets_K5AutoCal, CCStimOffsets_K5AutoCal, ProbeOffset_K5AutoCal,
                             VpOffset_K5AutoCal,      VmonGainAndOffset_K5AutoCal, InjectionCapacitors_K5AutoCal};
  for (auto step : steps) {
    // Boards with the reference gain trim have no Rs compensation of their own.
    if (step == RsComp_K5AutoCal && HasRefGainTrim_K5Panel()) continue;
    step();
    // The abort request is read only after a step returns, so a step that has started always
    // finishes. An error inside a step does not stop the loop; the errors of all steps are
    // reported only at the end.
    if (DoAbort_K5AutoCal()) return false;
  }
  return !Error_K5AutoCal;
}

// TRUE when the unit's extended reference is on, or when Calib_VrefX2_K5AutoCal forces it for its
// run.
bool ExtendedReference() { return S().VrefX2 || ForceVrefX2_K5Base; }

}  // namespace

// The label is title/board/selector, plus /Ext with the extended reference, cut to 15 characters
// and zero-padded. For example, title AB, board 1, selector 3 gives AB/1/3/Ext.
void SetATag_K5AutoCal(ConstStringRef tag)
{
  (void)tag;  // the label is always made from the unit
  std::string label = Title_K5Base;
  label += "/" + std::to_string(ActiveBoard_K5Base) + "/" + std::to_string(SelectorPosition_K5Selector);
  if (ExtendedReference()) label += "/Ext";
  if (label.size() > 15) label.resize(15);
  std::memset(K().ScaleTag, 0, sizeof K().ScaleTag);
  std::memcpy(K().ScaleTag, label.data(), label.size());
}

bool CalibAll_NoVrefX2_K5AutoCal(K5HFResults& results)
{
  SetErrorText_TestIO("");
  Error_K5AutoCal = false;
  // A copy of the whole scale taken before the defaults load; the abort and keep paths restore it.
  const K5ScaleRecord before = K();
  SetCFastHigh_K5Panel(false);
  SetVrefX2_K5Panel(false);
  LoadDefaults_K5Scale();
  char date[32] = {};
  ToAltDate_RealTime(GetTime_RealTime(), date, false, false);
  std::memset(K().CalibDate, 0, sizeof K().CalibDate);
  // At most one byte less than the zeroed field is copied, so the stored date always ends in a
  // zero byte.
  std::memcpy(K().CalibDate, date, std::min(std::strlen(date), sizeof K().CalibDate - 1));
  if (!Initialize_K5CalHF()) {
    ErrorAlert_K5AutoCal();
    return false;
  }
  // The counters are saved because the head-stage check below resets them on each try. They are
  // restored after it, so the check's failures do not count.
  const int32_t testErrors = TestErrors_Protocol;
  const bool error = Error_K5AutoCal;
  K().CalibADBoard = ADBoard_K5Base;
  K().CalibVrefX2 = ExtendedReference();

  bool retried = false;
  // The leak measurement doubles as the head-stage check and repeats until it passes. Any answer
  // other than 2 restores the saved scale and counter and ends the run.
  for (;;) {
    TestErrors_Protocol = 0;
    Error_K5AutoCal = false;
    GLeak_K5AutoCal();
    if (!Error_K5AutoCal) break;
    const int32_t answer = RepeatedChoice_Alert(
        "It seems that there is something connected to the head stage. Remove it and try again!", "Abort", "Retry",
        "", 2, 1, retried);
    if (answer != 2) {
      TestErrors_Protocol = testErrors;
      K() = before;
      return false;
    }
  }
  TestErrors_Protocol = testErrors;
  Error_K5AutoCal = error;

  // With test execution off nothing is measured, and the defaults already loaded stay only on
  // answer 2 (Replace).
  const bool execute = ExecuteTests_K5TestUt();
  if (!execute) {
    // Nothing is measured: the defaults would replace a good calibration,
    // so they do so only when asked for.
    const int32_t answer = Choice_Alert(
        "No calibration is measured (\"KovaTest.Off\"). Replace the scale by the default values?", "Keep", "Replace",
        "", 1);
    if (answer != 2) {
      K() = before;
      SetErrorText_TestIO("Nothing measured: the scale is kept.");
      Line(std::string(ErrorText_TestIO));
      return false;
    }
  } else if (!DoCalibrateNoHF()) {
    ErrorAlert_K5AutoCal();
    return false;
  }
  Ln();
  Ln();
  Line("HF-CALIBRATION:");
  Ln();
  Ln();
  // Compensation and filter-1 bandwidth are measured only when tests execute; the header is
  // printed in both cases.
  if (execute) {
    FullHFCompensation_K5AutoCal(results);
    F1Bandwidth_K5AutoCal();
  }
  SetATag_K5AutoCal("");
  InitHardware_K5Set();
  if (Error_K5AutoCal) {
    ErrorAlert_K5AutoCal();
    return false;
  }
  return true;
}

// A unit without the extended reference counts as done. The previous force flag is restored on
// both return paths.
bool Calib_VrefX2_K5AutoCal()
{
  if (!S().HasVrefX2) return true;
  const bool saved = ForceVrefX2_K5Base;
  ForceVrefX2_K5Base = true;
  // With test execution off the steps are skipped, yet the label is still remade and CalibVrefX2
  // is set.
  if (ExecuteTests_K5TestUt() && !DoCalibrateNoHF()) {
    ForceVrefX2_K5Base = saved;
    ErrorAlert_K5AutoCal();
    return false;
  }
  SetATag_K5AutoCal("");
  K().CalibVrefX2 = true;
  ForceVrefX2_K5Base = saved;
  InitHardware_K5Set();
  return true;
}

bool VpOffsets_K5AutoCal(bool freeze, bool load)
{
  if (freeze) FreezeScale_K5Select();
  SetWaitCursor_Mouse();
  GetDefaultState_K5Panel();
  if (load) LoadScaleAndCFast_K5Select();
  // The offsets are zeroed first, so when a range fails, that range and every later one keep 0.
  for (double& v : K().VpOffsetRange) v = 0.0;
  LoadTheState_K5Panel();
  static const int32_t gains[3] = {5, 5, 0};
  for (int32_t range = 0; range < 3; ++range) {
    SetRange_K5Panel(range);
    SetGain_K5Panel(gains[range]);
    // A failure returns at once, which skips the closing freeze or unfreeze.
    if (!VpOffset_K5Auto()) return false;
    K().VpOffsetRange[range] = S().VpOffset;
  }
  if (load)
    FreezeScale_K5Select();
  else if (freeze)
    UnfreezeAll_K5Select();
  return true;
}
