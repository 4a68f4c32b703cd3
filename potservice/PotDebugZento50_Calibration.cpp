// The Zento 50 calibration run of the amplifier menu: the test chain per
// amplifier against Selftest_1x0.ZN5, the choice when limits are violated,
// the record stored in the EEPROM and the amplifier re-initialised.
#include <cstring>
#include <utility>

#include "ampcalibration/K5CalibMenu.h"
#include "ampcalibration/Protocol.h"
#include "ampcalibration/TestIO.h"
#include "amplifier/Amplifier.h"
#include "appenv/Alert.h"
#include "appenv/MacEnv.h"
#include "appenv/Mouse.h"
#include "daq/ADMeasure.h"
#include "daq/BrioBase.h"
#include "potentiostat/PotBase.h"
#include "potentiostat/Z5EEPROM.h"
#include "potentiostat/Z5Panel.h"
#include "potentiostat/Z5Scale.h"
#include "potentiostat/ZentoTypes.h"
#include "potpanels/PotDialog.h"
#include "potpanels/PotMenus.h"
#include "potservice/PotDebugZento50.h"
#include "potservice/PotDebugZento50Internal.h"
#include "potservice/Z5Measure.h"
#include "potservice/Z5Protocol.h"
#include "runtime/Strings.h"
#include "runtime/TermIO.h"
#include "storage/Setup.h"
#include "storage/SetupProcs.h"

using namespace PotDebugZento50Internal;

namespace {

// To the notebook, with a beep and an alert.
void Announce(ConstStringRef text) {
  WriteLine_TermIO(text);
  Beep_Alert();
  OK_Alert(text);
}

void NameAnd(StringRef text, const char* tail) {
  Assign_Strings(text, ConstStringRef(State_ZentoTypes.AmplName, 15));
  Concat_Strings(text, ConstStringRef(tail, int32_t(std::strlen(tail))));
}

// The person's amplifier state while a calibration works on the board's
// default state (three electrodes among it). A run to its end or an abort
// re-initialises the amplifier afterwards, which puts the stored electrode
// mode back on; a quit does not, and the configuration it stores, in the
// middle of the run or after it, would take the calibration's state for the
// person's.
struct KeptState {
  ZentoState active;
  ZentoState copies[2];
};
KeptState Kept{};
void (*TakeSettings)() = nullptr;

void SwapKept() {
  std::swap(State_ZentoTypes, Kept.active);
  std::swap(States_ZentoTypes[0], Kept.copies[0]);
  std::swap(States_ZentoTypes[1], Kept.copies[1]);
}

// What the configuration takes from the amplifier, taken from the person's
// state while the calibration's is in place.
void SettingsOfThePerson() {
  SwapKept();
  TakeSettings();
  SwapKept();
}

class PersonsState {
 public:
  PersonsState() {
    Kept = KeptState{State_ZentoTypes, {States_ZentoTypes[0], States_ZentoTypes[1]}};
    TakeSettings = Hook_GetSettings_Amplifier;
    Hook_GetSettings_Amplifier = SettingsOfThePerson;
  }
  ~PersonsState() { Hook_GetSettings_Amplifier = TakeSettings; }
  PersonsState(const PersonsState&) = delete;
  PersonsState& operator=(const PersonsState&) = delete;

  void PutBack() {
    State_ZentoTypes = Kept.active;
    States_ZentoTypes[0] = Kept.copies[0];
    States_ZentoTypes[1] = Kept.copies[1];
  }
};

}  // namespace

bool DoWriteScale_PotDebugZento50(StringRef errorText) {
  // A value that is not a number would make every later reading wrong.
  if (!IsFiniteScale_Z5Measure(Scale_Z5Scale)) {
    Assign_Strings(errorText, "the scale holds a value that is not a number.");
    return false;
  }
  Scales_Z5Scale[State_ZentoTypes.AmplIndex == 1 ? 1 : 0] = Scale_Z5Scale;
  return WriteScale_Z5EEPROM(Scale_Z5Scale, errorText);
}

bool DoCalibrateZento50_PotDebugZento50(uint8_t amplifier) {
  if (amplifier == 1 && State_ZentoTypes.HasSecondAmpl) {
    SetActiveAmpl_Z5Panel(1);
  } else if (!DoInitZento50_PotDebugZento50()) {
    return false;
  }
  char rangeFile[64] = {}, rangePath[256] = {};
  RangeFile(CalibRangesPrefix_Z5Protocol, rangeFile, rangePath);
  if (!Read_Z5Protocol(rangePath)) {
    char text[160] = "Cannot calibrate without \"";
    Concat_Strings(text, rangeFile);
    Concat_Strings(text, "\" file.");
    OK_Alert(text);
    return false;
  }
  const uint8_t level = TestWriteMode_ADMeasure;
  const bool compare = DoCompare_Protocol, limits = ShowLimits_Protocol, errorsOnly = ErrorsOnly_Protocol;
  TestErrors_Protocol = 0;
  Clear_Strings(ErrorText_TestIO);
  if (!DebugOn_PotBase) TestWriteMode_ADMeasure = 0;
  InitializeTestConditions();
  // The measurements end at once when the program quits.
  QuitEndsRuns_BrioBase = true;
  DoTestAll_PotDebugZento50(true);
  QuitEndsRuns_BrioBase = false;

  bool result = false, store = true, kept = false;
  char text[256] = {};
  if (DoAbort_PotDebugZento50()) {
    // A chain ended early (the panel's Abort, the program quitting) measured
    // part of the board only: that is no calibration, and the board keeps
    // the scale it has.
    Announce("Calibration aborted.");
    store = false;
  } else if (TestErrors_Protocol > 0) {
    NameAnd(text, " failed to calibrate.");
    Announce(text);
    DoCompare_Protocol = true;
    ShowLimits_Protocol = false;
    ErrorsOnly_Protocol = false;
    char report[128] = {};
    DefaultProtocolName_PotDebugZento50(report);
    Write_Z5Protocol(report, false, false, 0);
    const int32_t choice = Choice_Alert("Calibration failed! Test Report is written to disk.\rDiscard calibration data?",
                                        "Discard", "Keep", "", 1);
    store = kept = choice == 2;
  }
  if (store) {
    if (!ExtractCalibrationParameters_Z5Measure()) {
      Announce(ErrorText_TestIO);
    } else {
      char error[256] = {};
      if (!DoWriteScale_PotDebugZento50(error)) {
        Assign_Strings(text, "Writing scale to EEPROM failed: ");
        Concat_Strings(text, error);
      } else if (kept) {
        Assign_Strings(text, "Scale successfully written to EEPROM.");
      } else {
        NameAnd(text, " was successfully calibrated.");
        result = true;
      }
      Announce(text);
    }
  }
  TestWriteMode_ADMeasure = level;
  DoCompare_Protocol = compare;
  ShowLimits_Protocol = limits;
  ErrorsOnly_Protocol = errorsOnly;
  UpdateInfo_PotMenus();
  return result;
}

void CalibrateZento50_PotDebugZento50() {
  if (Settings_Setup.BatchCommKind != 0) {
    OK_Alert("Cannot calibrate while \"Batch Control\" is enabled.");
    return;
  }
  PersonsState persons;
  bool result = true, done = false;
  // Once the program quits (a signal while a question is open or a board is
  // measured), nothing more is asked or calibrated.
  const auto yes = [](ConstStringRef question) { return !Quitting_MacEnv() && YesNo_Alert(question, true); };
  if (yes("Calibrate amplifier 1 ?")) {
    result = DoCalibrateZento50_PotDebugZento50(0);
    done = true;
  }
  if (State_ZentoTypes.HasSecondAmpl) {
    if (Kova6_is_Present_Z5Panel()) {
      if (yes("Calibrate amplifier 2 ?")) {
        SetActiveAmpl_PotDialog(1);
        Zento58Calibration_K5CalibMenu();
        done = true;
      }
    } else if (result && yes("Calibrate amplifier 2 ?")) {
      result = DoCalibrateZento50_PotDebugZento50(1);
      done = true;
    }
  }
  // A program that quits puts the amplifier to rest in its shutdown and
  // initialises it at the next start: the seconds of an initialisation now
  // would only keep the quit waiting.
  if (done && !Quitting_MacEnv()) {
    result = ResetAmplifier_PotDialog(true);
    SetVHold_Amplifier();
    if (Hook_ResetDacs_IOControls != nullptr) Hook_ResetDacs_IOControls();
    char text[160] = {};
    if (result) {
      NameAnd(text, " has been re-initialized.");
      WriteLine_TermIO(text);
    } else {
      NameAnd(text, " failed be initialize.");
      Announce(text);
    }
  } else if (done) {
    // The quit's shutdown puts the board to rest, and the next start
    // initialises it from the configuration the quit stores.
    persons.PutBack();
  }
  RedrawWindow();
  SetArrowCursor_Mouse();
}
