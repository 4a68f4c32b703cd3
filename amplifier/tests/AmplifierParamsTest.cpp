/*
 * Tests how the amplifier module handles protocol parameters and protocol events. The cases cover
 * parameter names and their parsing from a line, parameter values, the automatic current range,
 * amplifier events, the Zento 50's impedance range steps, and the claiming of monitor traces. The
 * potentiostat window is replaced by hooks: they record each call in Calls, keep the value given
 * to the mode list in ListMode, and serve RangeList as the current-range list, which Step moves.
 * SetUp fixes current 1e-6 A/V, voltage factor 1 with offset 0.5, 10 V full scale, auto-range
 * limits 0.08 and 0.8, a current gain of 1e6, and a correction that divides currents by 0.5.
 * TearDown puts every hook back from Saved.
 */
#include "amplifier/Amplifier.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "daq/BrioBase.h"
#include "dialogs/DialogUt.h"
#include "dialogs/ModDialogUt.h"
#include "amplifier/Monitor.h"
#include "amplifier/PotAuto.h"
#include "potentiostat/Pot58.h"
#include "potentiostat/PotBase.h"
#include "potentiostat/Z5Panel.h"
#include "platform/sys/tests/Restore.h"
#include "potentiostat/tests/PotFixture.h"
#include "runtime/RealTime.h"
#include "storage/Digitizer.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "platform/sys/tests/Restore.h"

namespace {

// What the stand-in window saw.
std::vector<std::string> Calls;
// The mode last given to the mode-list hook; -1 means the hook was not called.
int32_t ListMode = -1;

// A range list whose steps move the current input's factor by ten: the
// stand-in for the potentiostat window's current-range list.
DialogItem RangeList;
// An up step lowers the list value by one and multiplies the current input's factor by ten; a down
// step does the reverse. Each step is logged as "up" or "down".
void Step(bool up, bool) {
  RangeList.value += up ? -1.0 : 1.0;
  IO_Digitizer.adChannels[Settings_Setup.CurrentIn].factor *= up ? 10.0 : 0.1;
  Calls.push_back(up ? "up" : "down");
}

class AmplifierParams : public PotFixture {
 protected:
  // The inputs' last volts are what a case puts there: no monitor pass reads them.
  Restore<bool> hardware{State_StimBase.HardwareAccessAllowed, false};

  void SetUp() override {
    PotFixture::SetUp();
    saved_ = Settings_Setup;
    // Densities shown, and the values the cases set are the ones read: no
    // board behind them.
    Settings_Setup.HideDensityItems = false;
    State_StimBase.HardwareAccessAllowed = false;
    Calls.clear();
    ListMode = -1;
    Settings_Setup.ActiveAmpl = 3;
    Settings_Setup.CurrentIn = 0;
    Settings_Setup.VoltageIn = 1;
    Settings_Setup.SECM = false;
    Settings_Setup.NotebookDigits = 4;
    IO_Digitizer.adChannels[0].factor = 1e-6;
    IO_Digitizer.adChannels[0].offset = 0.0;
    IO_Digitizer.adChannels[1].factor = 1.0;
    IO_Digitizer.adChannels[1].offset = 0.5;
    // Full scale of 10 V is the reference for the auto-range limits: 0.8 of it is 8 V on top and
    // 0.08 is 0.8 V below.
    MaxInVolts_BrioBase = 10.0;
    PotState_PotBase.AutoRangeMin = 0.08;
    PotState_PotBase.AutoRangeMax = 0.8;
    PotState_PotBase.AutoRange = false;
    PotState_PotBase.ECorrection = 0;
    RangeList = DialogItem{};
    RangeList.value = 5.0;
    // The range-list hook reads RangeList.value back, so the auto-range code sees the list move as
    // Step changes it.
    Hook_RangeListValue_PotDialog = [] { return int32_t(RangeList.value); };
    // These two item slots get the fixture's own items, which the events read and write; TearDown
    // clears the slots again.
    ItemVector_PotBase[39] = &modeItem_;
    ItemVector_PotBase[12] = &listItem_;
    Hook_StepGain_PotDialog = Step;
    Hook_SetStandbyMode_PotDialog = [] { Calls.push_back("standby"); };
    Hook_SetOCPMode_PotDialog = [] { Calls.push_back("ocp"); };
    Hook_SetAmplMode_PotDialog = [] { Calls.push_back("mode"); };
    Hook_SetListModes_PotDialog = [](int32_t mode) { ListMode = mode; };
    Hook_SetRingAmpl_PotDialog = [] { Calls.push_back("ring"); };
    Hook_SetDiskAmpl_PotDialog = [] { Calls.push_back("disk"); };
    Hook_SetInitialPotential_PotDialog = [] { Calls.push_back("einit"); };
    // Dividing by 0.5 makes every current come out per 0.5 cm2, which the value tests expect.
    Hook_CorrectCurrent_PotDialog = [](double& v) { v /= 0.5; };
    Hook_AppendStatusText_ProtDialog = [](ConstStringRef t) { Calls.push_back(t.Chars); };
    // A gain of 1e6 V/A is what turns a current extreme into volts for the auto-range.
    State_ZentoTypes.CurrentGain = 1e6;
  }
  void TearDown() override {
    Settings_Setup = saved_;
    ItemVector_PotBase[39] = ItemVector_PotBase[12] = nullptr;
    Hook_RangeListValue_PotDialog = saved.rangeList;
    Hook_StepGain_PotDialog = saved.step;
    Hook_SetStandbyMode_PotDialog = saved.standby;
    Hook_SetOCPMode_PotDialog = saved.ocp;
    Hook_SetAmplMode_PotDialog = saved.mode;
    Hook_SetListModes_PotDialog = saved.list;
    Hook_SetRingAmpl_PotDialog = saved.ring;
    Hook_SetDiskAmpl_PotDialog = saved.disk;
    Hook_SetInitialPotential_PotDialog = saved.einit;
    Hook_CorrectCurrent_PotDialog = saved.correct;
    Hook_AppendStatusText_ProtDialog = saved.status;
    PotFixture::TearDown();
  }
  // The member initialisers run when the fixture is built, before SetUp replaces the hooks, so
  // TearDown restores the hooks from before this test.
  struct Saved {
    void (*step)(bool, bool) = Hook_StepGain_PotDialog;
    int32_t (*rangeList)() = Hook_RangeListValue_PotDialog;
    void (*standby)() = Hook_SetStandbyMode_PotDialog;
    void (*ocp)() = Hook_SetOCPMode_PotDialog;
    void (*mode)() = Hook_SetAmplMode_PotDialog;
    void (*list)(int32_t) = Hook_SetListModes_PotDialog;
    void (*ring)() = Hook_SetRingAmpl_PotDialog;
    void (*disk)() = Hook_SetDiskAmpl_PotDialog;
    void (*einit)() = Hook_SetInitialPotential_PotDialog;
    void (*correct)(double&) = Hook_CorrectCurrent_PotDialog;
    void (*status)(ConstStringRef) = Hook_AppendStatusText_ProtDialog;
  } saved;
  ConfigurationRecord saved_;
  Restore<bool> hardware_{State_StimBase.HardwareAccessAllowed};
  DialogItem modeItem_{};
  DialogItem listItem_{};
};

TEST_F(AmplifierParams, NamesAndTheirMatchInAProtocolLine) {
  EXPECT_EQ(MaxParamsM1_Amplifier(), 11);
  Settings_Setup.SECM = true;
  EXPECT_EQ(MaxParamsM1_Amplifier(), 15);
  char text[32] = "x";
  ParamMenuName_Amplifier(4, text);
  EXPECT_STREQ(text, "Electr. Area");
  ParamMenuName_Amplifier(16, text);
  EXPECT_STREQ(text, "???");
  AppendParamName_Amplifier(16, text);
  EXPECT_STREQ(text, "???");
  AppendParamName_Amplifier(15, text);
  EXPECT_STREQ(text, "???Piezo-pos");

  struct Case {
    const char* line;
    int32_t start;
    bool found;
    int32_t number;
    int32_t end;
  };
  // A match from the start position returns the parameter's number and moves the position to just
  // past the name, so "TIME 5" gives 11 and ends at 4. "TIMER" matches as a whole as 10, and "X
  // ICELL" from 1 skips the spaces and ends at 8. With no match, number and position are left as
  // they were.
  const Case cases[] = {
      {"TIME 5", 0, true, 11, 4},  {"TIMER", 0, true, 10, 5},          {"X  ICELL", 1, true, 0, 8},
      {"ELECTR.AREA", 0, true, 4, 11}, {"PIEZO-POS", 0, true, 15, 9}, {"VOLTS", 0, false, -1, 0},
      {"TIM", 0, false, -1, 0},
  };
  // Number is preset to -1 and the position to the start, so a failed match can be seen to leave
  // both alone.
  for (const Case& c : cases) {
    int32_t number = -1;
    int32_t position = c.start;
    char line[40];
    std::snprintf(line, sizeof line, "%s", c.line);
    EXPECT_EQ(IsParamName_Amplifier(line, number, position), c.found) << c.line;
    EXPECT_EQ(number, c.number) << c.line;
    EXPECT_EQ(position, c.found ? c.end : c.start) << c.line;
  }
}

// Parameter 1 is the voltage through factor 1 and offset 0.5: 0.25 + 0.5 = 0.75.
TEST_F(AmplifierParams, ValuesOfTheParameters) {
  State_StimBase.AdcValues[0] = 2.0;
  State_StimBase.AdcValues[1] = 0.25;
  double v = -1.0;
  ASSERT_TRUE(GetParam_Amplifier(0, v));
  EXPECT_DOUBLE_EQ(v, 4e-6);  // 2 V at 1 uA/V, per 0.5 cm2
  ASSERT_TRUE(GetParam_Amplifier(1, v));
  EXPECT_DOUBLE_EQ(v, 0.75);
  // Numbers beyond MaxParamsM1, and -1, give FALSE and set the value to 0.
  for (int32_t n : {12, 13, 14, 15, 16, -1}) {
    v = 3.0;
    EXPECT_FALSE(GetParam_Amplifier(n, v)) << n;
    EXPECT_EQ(v, 0.0) << n;
  }
  // Without the window: density per the active electrode area, potential
  // against E-zero.
  Hook_CorrectCurrent_PotDialog = saved.correct;
  Settings_Setup.HideDensityItems = false;
  State_ZentoTypes.ElectrodeArea = 0.25;
  PotState_PotBase.ECorrection = 1;
  State_ZentoTypes.EZero = 0.1;
  ASSERT_TRUE(GetParam_Amplifier(0, v));
  // With the module's own correction: 2e-6 A / 0.25 cm2 = 8e-6, and the potential 0.75 + E-zero
  // 0.1 = 0.85.
  EXPECT_DOUBLE_EQ(v, 8e-6);
  ASSERT_TRUE(GetParam_Amplifier(1, v));
  EXPECT_DOUBLE_EQ(v, 0.85);
  State_ZentoTypes.ElectrodeArea = 0.0;  // no area: the current itself
  ASSERT_TRUE(GetParam_Amplifier(0, v));
  EXPECT_DOUBLE_EQ(v, 2e-6);
  PotState_PotBase.ECorrection = 0;
  Settings_Setup.CurrentIn = -1;  // no current input configured
  EXPECT_FALSE(GetParam_Amplifier(0, v));

  struct Case {
    uint8_t type;
    bool active, other, second;
    double overload;
  };
  // Parameter 2 is 1 when the active amplifier is overloaded, or, for type 3, when a second
  // amplifier exists and is overloaded. An overload of the second state alone counts only when
  // HasSecondAmpl is set, and type 5 gives 0 even with the active amplifier overloaded.
  const Case cases[] = {
      {3, true, false, false, 1.0}, {3, false, true, true, 1.0}, {3, false, true, false, 0.0},
      {1, false, false, true, 0.0}, {5, true, false, false, 0.0},  // the Zento 80 reports no overload here
  };
  for (const Case& c : cases) {
    Settings_Setup.ActiveAmpl = c.type;
    State_ZentoTypes.AmplIndex = 0;
    State_ZentoTypes.Overload = c.active;
    State_ZentoTypes.HasSecondAmpl = c.second;
    States_ZentoTypes[1].Overload = c.other;
    ASSERT_TRUE(GetParam_Amplifier(2, v));
    EXPECT_EQ(v, c.overload) << int(c.type) << c.active << c.other << c.second;
  }

  // Parameter 10 is the time since TimerBase, about 100 s here; parameter 11 is checked only to
  // lie within one day, 0 to 86400 s.
  State_StimBase.TimerBase = GetTime_RealTime() - 100.0;
  ASSERT_TRUE(GetParam_Amplifier(10, v));
  EXPECT_NEAR(v, 100.0, 1.0);
  ASSERT_TRUE(GetParam_Amplifier(11, v));
  EXPECT_GE(v, 0.0);
  EXPECT_LT(v, 86400.0);

  Assign_Strings(Settings_Setup.UserParam1.name, "Flow");
  Assign_Strings(Settings_Setup.UserParam1.unit, "ml");
  Settings_Setup.UserParam1.value = 2.5;
  // User parameter 8 returns its value and writes "name = value unit" once to the status text;
  // number 13 returns FALSE and writes nothing.
  ASSERT_TRUE(GetParamValue_Amplifier(8, v));
  EXPECT_EQ(v, 2.5);
  ASSERT_EQ(Calls.size(), 1u);
  EXPECT_EQ(Calls[0].rfind("Flow = ", 0), 0u) << Calls[0];
  EXPECT_EQ(Calls[0].substr(Calls[0].size() - 2), "ml") << Calls[0];
  EXPECT_NE(Calls[0].find("2.5"), std::string::npos) << Calls[0];
  EXPECT_FALSE(GetParamValue_Amplifier(13, v));
  EXPECT_EQ(Calls.size(), 1u);
}

TEST_F(AmplifierParams, AdaptRangeStepsTowardsTheMeasuredExtremes) {
  struct Case {
    double high, low;  // volts
    int32_t maxSteps;
    std::vector<std::string> steps;
    bool changed;
  };
  // Above 8 V but under full scale, one up step brings 8.5 V to 0.85 V. Beyond full scale, all
  // maxSteps are taken at once. Each down step multiplies the reading by ten, so 0.05 V becomes
  // 0.5 V (still under 0.8 V) and then 5 V, which takes two steps. Readings from 0.8 V up to 8 V
  // change nothing.
  const Case cases[] = {
      {8.0, -1.0, 3, {}, false},             // exactly at the upper limit
      {9.5, 0.0, 3, {"up", "up", "up"}, true},  // beyond full scale: all steps at once
      {0.0, -8.5, 3, {"up"}, true},          // above the limit: one step, then in range
      {0.05, 0.01, 3, {"down", "down"}, true},  // far below: one step per pass
      {2.0, 1.0, 3, {}, false},
  };
  for (const Case& c : cases) {
    Calls.clear();
    // Each case restarts from list value 5 and factor 1e-6, since Step changed both in the case
    // before.
    RangeList.value = 5.0;
    IO_Digitizer.adChannels[0].factor = 1e-6;
    EXPECT_EQ(AdaptRange_Amplifier(c.high, c.low, true, false, true, c.maxSteps), c.changed) << c.high;
    EXPECT_EQ(Calls, c.steps) << c.high;
  }
  // Without stepping only the judgement is made.
  Calls.clear();
  EXPECT_FALSE(AdaptRange_Amplifier(9.5, 0.0, false, false, true, 3));
  EXPECT_TRUE(Calls.empty());
}

TEST_F(AmplifierParams, AdaptRangeFromCurrentsAndItsTrace) {
  CaptureNotebook();
  // Zero limits take their defaults, which are stored back into the settings: 0.08 below and the
  // double just under 0.92 on top.
  PotState_PotBase.AutoRangeMax = 0.0;  // unset limits take their defaults
  PotState_PotBase.AutoRangeMin = 0.0;
  EXPECT_TRUE(AdaptRange_Amplifier(9.5e-6, 0.0, true, true, false, 3));  // 9.5 V at 1 MV/A
  // The stored default upper limit is the double just below 0.92, not 0.92.
  EXPECT_EQ(PotState_PotBase.AutoRangeMax, std::nextafter(0.92, 0.0));
  EXPECT_LT(PotState_PotBase.AutoRangeMax, 0.92);
  EXPECT_EQ(PotState_PotBase.AutoRangeMin, 0.08);
  EXPECT_EQ(Calls, (std::vector<std::string>{"up", "up", "up"}));
  EXPECT_NE(notebook_.find("   limit = "), std::string::npos) << notebook_;
  // The notebook line shows the list value before and after, 5 and 2, and the three steps taken.
  EXPECT_NE(notebook_.find(",  5  2 -> Decrease x 3"), std::string::npos) << notebook_;

  // No current gain: no fraction of full scale can be known.
  Calls.clear();
  State_ZentoTypes.CurrentGain = 0.0;
  EXPECT_FALSE(AdaptRange_Amplifier(9.5e-6, 0.0, true, false, false, 3));
  EXPECT_TRUE(Calls.empty());
  EXPECT_NE(notebook_.find("Current range not adapted"), std::string::npos) << notebook_;
}

TEST_F(AmplifierParams, AmplifierEventOfAProtocol) {
  struct Case {
    uint8_t type;
    uint8_t cellMode, amplMode, mode;
    std::vector<std::string> calls;
    double modeItem;
  };
  // Mode 0 calls standby unless cell mode is already 1, and mode 1 calls OCP unless it is already
  // 2. Mode 2 and 3 call the mode hook and set the mode item to amplifier mode 0 and 1 unless the
  // amplifier is already in that mode. When nothing changes, the item keeps 7. Mode 9 on type 5
  // does nothing.
  const Case cases[] = {
      {3, 0, 0, 0, {"standby"}, 7.0}, {3, 1, 0, 0, {}, 7.0},      {3, 0, 0, 1, {"ocp"}, 7.0},
      {3, 2, 0, 1, {}, 7.0},          {3, 0, 0, 3, {"mode"}, 1.0}, {3, 0, 1, 2, {"mode"}, 0.0},
      {3, 0, 1, 3, {}, 7.0},          {5, 0, 0, 9, {}, 7.0},
  };
  for (const Case& c : cases) {
    Calls.clear();
    Settings_Setup.ActiveAmpl = c.type;
    State_ZentoTypes.CellMode = c.cellMode;
    State_ZentoTypes.AmplMode = c.amplMode;
    modeItem_.value = 7.0;
    AmplEventParams_Amplifier e{};
    e.SetMode = true;
    e.Mode = c.mode;
    ExecuteAmplEvent_Amplifier(e);
    EXPECT_EQ(Calls, c.calls) << int(c.mode);
    EXPECT_EQ(modeItem_.value, c.modeItem) << int(c.mode);
  }

  // The Zento 50 family compares with its mode list; the Zento 58 board's
  // list has no standby entry.
  Settings_Setup.ActiveAmpl = 1;
  struct ListCase {
    bool kova6;
    double present;
    uint8_t mode;
    int32_t set;
  };
  // In the Zento 50 family, value 2 with mode 2 is left alone and mode 3 sets 3. On the Zento 58
  // board, value 1 with mode 2 is left alone, value 2 with mode 2 sets 2, and mode 0 never sets
  // the list.
  const ListCase lists[] = {{false, 2, 2, -1}, {false, 2, 3, 3}, {true, 1, 2, -1}, {true, 1, 0, -1}, {true, 2, 2, 2}};
  for (const ListCase& c : lists) {
    ListMode = -1;
    State_ZentoTypes.IsSecondAmpl = c.kova6;
    State_ZentoTypes.Z5.Kova6Board = c.kova6;
    listItem_.value = c.present;
    ItemVector_PotBase[13] = &listItem_;
    AmplEventParams_Amplifier e{};
    e.SetMode = true;
    e.Mode = c.mode;
    ExecuteAmplEvent_Amplifier(e);
    EXPECT_EQ(ListMode, c.set) << c.kova6 << c.present << int(c.mode);
  }
  ItemVector_PotBase[13] = nullptr;

  // Amplifier choice, E-initial and the automatic range.
  Calls.clear();
  Settings_Setup.ActiveAmpl = 3;
  State_ZentoTypes.IsSecondAmpl = false;
  State_ZentoTypes.HasSecondAmpl = true;
  PotState_PotBase.AutoRange = false;
  State_ZentoTypes.CurrentAdc = 0;
  // The current input reads 9.9 V so that the automatic range has something to step in this event.
  State_StimBase.AdcValues[0] = 9.9;  // near full scale: the automatic range steps up
  AmplEventParams_Amplifier e{};
  e.SelectAmplifier = 1;
  e.Ring = true;
  e.SetEInitial = true;
  e.Potential = 0.35;
  e.AutoCurrentRange = true;
  ExecuteAmplEvent_Amplifier(e);
  // The event is handled in the order: amplifier choice, then E-initial, then the range step.
  // E-initial also becomes the holding potential, and AutoRange is still off afterwards.
  ASSERT_GE(Calls.size(), 3u);
  EXPECT_EQ(Calls[0], "ring");
  EXPECT_EQ(Calls[1], "einit");
  EXPECT_EQ(Calls[2], "up");
  EXPECT_EQ(State_StimBase.HoldingPotential, 0.35);
  EXPECT_FALSE(PotState_PotBase.AutoRange);
  Calls.clear();
  State_ZentoTypes.HasSecondAmpl = false;  // nothing to choose from
  e = AmplEventParams_Amplifier{};
  e.SelectAmplifier = 1;
  ExecuteAmplEvent_Amplifier(e);
  EXPECT_TRUE(Calls.empty());
}

TEST_F(AmplifierParams, ImpedanceRangeStepsOfTheZento50) {
  InitAllModules_Z5Panel();
  Settings_Setup.ActiveAmpl = 1;
  AssignVersion_Z5Panel('C');
  SetActiveAmpl_Z5Panel(0);
  // Version 'C' with amplifier 0 active offers 10 current ranges for impedance steps.
  EXPECT_EQ(EIS_GetCurrentRanges_Amplifier(), 10);

  struct Case {
    uint8_t range;
    bool ok;
    double amplitude;
    double ohms;
  };
  // For step 2 the range code stays, and the amplitude in params[2] and the model-cell resistance
  // follow it. Codes 2 to 6 give 15 mV on 100 Ohm and code 7 gives 1.5 mV on 100 Ohm. Codes 8 and
  // 9 give 15 mV on 10 kOhm, and code 11 gives 15 mV on 1 MOhm. Codes 1 and 12 fail and leave the
  // amplitude at 9.
  const Case cases[] = {{2, true, 0.015, 100.0},   {6, true, 0.015, 100.0},   {7, true, 0.0015, 100.0},
                        {8, true, 0.015, 10000.0}, {9, true, 0.015, 10000.0},
                        // 15 mV on 10 kOhm would give 37.5 V at range 10's gain of 2.5e7 V/A.
                        {10, true, 0.0015, 10000.0}, {11, true, 0.015, 1.0e6},
                        {12, false, 9.0, 0.0},     {1, false, 9.0, 0.0}};
  for (const Case& c : cases) {
    State_ZentoTypes.Z5.CurrentRange5 = c.range;
    State_ZentoTypes.Z5.ModelCell = 0;
    double params[4] = {0.0, 0.0, 9.0, 0.0};
    EXPECT_EQ(EIS_SetCurrentRange_Amplifier(2, params), c.ok) << int(c.range);
    EXPECT_EQ(params[2], c.amplitude) << int(c.range);
    EXPECT_EQ(ModelCellResistance_Amplifier(), c.ohms) << int(c.range);
  }
  // The first step starts from the highest range.
  double params[4] = {};
  EXPECT_TRUE(EIS_SetCurrentRange_Amplifier(1, params));
  EXPECT_EQ(State_ZentoTypes.Z5.CurrentRange5, 2);
  // After step 1 sets code 2, the reported index is the Z5 range index less 2.
  EXPECT_EQ(EIS_GetCurrentRangeIndex_Amplifier(nullptr), State_ZentoTypes.Z5.RangeIndex - 2);

  // Other models step no ranges.
  State_ZentoTypes.IsSecondAmpl = true;
  State_ZentoTypes.Z5.Kova6Board = true;
  EXPECT_EQ(EIS_GetCurrentRanges_Amplifier(), 0);
  EXPECT_FALSE(EIS_SetCurrentRange_Amplifier(2, params));
  EXPECT_EQ(ModelCellResistance_Amplifier(), 1.0);
  Settings_Setup.ActiveAmpl = 3;
  EXPECT_EQ(EIS_GetCurrentRanges_Amplifier(), 0);
  struct Kind {
    uint8_t kind;
    int32_t index;
  };
  State_ZentoTypes.Z7.HardwareRange = 4;
  // For type 3 the range index depends on the amplifier kind: kinds 1 and 4 give the hardware
  // range 4, and kind 7 gives 0. Kinds 0, 5 and 6 give -1.
  for (const Kind k : {Kind{0, -1}, Kind{1, 4}, Kind{4, 4}, Kind{5, -1}, Kind{6, -1}, Kind{7, 0}}) {
    State_ZentoTypes.AmplKind = k.kind;
    EXPECT_EQ(EIS_GetCurrentRangeIndex_Amplifier(nullptr), k.index) << int(k.kind);
  }
}

}  // namespace

// A monitor trace is claimed for the amplifier that recorded it: kind 2 x
// its index for the current, +1 for the voltage; anything else is left alone.
TEST_F(AmplifierParams, MonitorTracesAreClaimedForTheirOwnAmplifier) {
  struct Case {
    uint16_t flags;
    int32_t amplIndex;
    bool claimed;
    int32_t enumerator;
  };
  // With active amplifier 0, flag 8 gives 2 x index and flag 16 gives 2 x index + 1. Index -1
  // gives 1 here, the same as index 0, and flag 0 is not claimed, so the enumerator keeps 77.
  const Case cases[] = {{8, 1, true, 2}, {16, 1, true, 3}, {8, 0, true, 0}, {16, -1, true, 1}, {0, 1, false, 77}};
  State_StimBase.ActiveAmplifier = 0;
  for (const Case& c : cases) {
    TcTraceFields_DialogUt t{};
    t.flags = c.flags;
    t.amplIndex = c.amplIndex;
    t.tcEnumerator = 77;
    EXPECT_EQ(Trace_to_TcAmplKind_Amplifier(nullptr, t), c.claimed) << c.flags << " " << c.amplIndex;
    EXPECT_EQ(t.tcEnumerator, c.enumerator) << c.flags << " " << c.amplIndex;
    // The trace kind is checked only for claimed traces; an unclaimed trace's kind is not
    // examined.
    if (c.claimed) {
      EXPECT_EQ(t.tcKind, AmplMonitor_TcKind);
    }
  }
}
