// The impedance method's start: the sequence of one frequency, the analysis
// method with its plots, the passes of the owned REPEAT (plain and while
// calibrating) and the ranging given back after a series or a stop.
#include "echem/EIS_Method.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "amplifier/Amplifier.h"
#include "daq/BrioBase.h"
#include "dialogs/DialogUt.h"
#include "echem/MethodBase.h"
#include "echem/MethodDialog.h"
#include "echem/tests/MethodWorld.h"
#include "lockin/LockIn.h"
#include "lockin/LockInCalc.h"
#include "platform/sys/tests/Restore.h"
#include "potentiostat/PotBase.h"
#include "potentiostat/ZentoTypes.h"
#include "runtime/Buffer.h"
#include "runtime/BufferText.h"
#include "stimulus/Stim.h"
#include "storage/Setup.h"
#include "storage/SetupFile.h"

namespace {

class EIS_Method : public MethodWorld {
 protected:
  // The lock-in's block of the configuration file goes with the case.
  Restore<ProcessSettingsProc_SetupFile> lockInBlock_{Hook_ProcessSettings_LockIn};
  void SetUp() override {
    MethodWorld::SetUp();
    InitModule_EIS_Method();
    Settings_Setup.ADBoard = 3;
    Settings_Setup.HoldOut = 0;
    Settings_Setup.CurrentIn = 0;
    Settings_Setup.VoltageIn = 1;
    SecPerTick_BrioBase = 1e-6;
    MinSamplingTime_BrioBase = 5e-6;
    MaxSamplingTime_BrioBase = 1.0;
    State_StimBase.MaxSamplePoints = 500000;
    // The lock-in as the potentiostat program has it while a method runs:
    // installed, with manual calibration, which a measured sine's stimulus
    // trace needs. Its checks then shape the sequence, as they do there.
    InitModules_LockIn();
    Initialize_LockInCalc(false);
    LockInPtr_LockInCalc->Calibration = 2;
  }
  void TearDown() override {
    Shutdown_LockIn();
    MethodWorld::TearDown();
  }
  static ProtEisParams Defaults() {
    ProtEisParams p{};
    p.StartFrequency = 100.0;
    p.EndFrequency = 1.0;
    p.Amplitude = 0.01;
    p.PerDecade = 10;
    p.Cycles = 10;
    p.Skip = 1;
    p.Theoretical = true;
    return p;
  }
  static bool Said(const std::string& text) {
    for (const std::string& line : pgfworld::Lines())
      if (line.find(text) != std::string::npos) return true;
    return false;
  }
};

TEST_F(EIS_Method, SequenceOfOneFrequencyIsASineOnNineChannels) {
  ProtEisParams p = Defaults();
  p.Theoretical = false;
  // Step 0 of the plan: 100 Hz at 50 us, 200 points a cycle; 11 cycles of
  // 10 ms make 110 ms, stretched to the 50 whole periods within 0.5 s.
  StimulationRecord* s = CreateSequence_EIS_Method(p, 0);
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s->EntryName, "EIS");
  EXPECT_STREQ(s->AnalysisName, "EIS");
  EXPECT_NEAR(s->SampleInterval, 5e-5, 1e-12);
  EXPECT_EQ(s->NumberSweeps, 1);
  EXPECT_EQ(s->NumberLeaks, 0);
  EXPECT_EQ(s->FilterFactor, 3.0);
  EXPECT_FALSE(s->ContinuousRedraw);
  EXPECT_TRUE(s->HasLockInWave);
  ASSERT_EQ(Entries_Tree(s), 9);
  for (int32_t n = 1; n <= 9; ++n) {
    const StimChannelRecord* c = Channel_Stim(s, n);
    ASSERT_EQ(Entries_Tree(const_cast<StimChannelRecord*>(c)), 1) << n;
    const StimSegmentRecord* g = Segment_Stim(const_cast<StimChannelRecord*>(c), 1);
    EXPECT_EQ(g->SegmentClass, Sine_Stim) << n;
    EXPECT_EQ(g->VoltageSource, HoldingSource_Stim) << n;
    EXPECT_NEAR(g->Duration, 0.5, 1e-9) << n;
    EXPECT_EQ(c->LinkChannel, 1) << n;
    // The lock-in's result traces keep one point a cycle of 200 samples.
    EXPECT_EQ(c->CompressionFactor, n > 2 ? 200 : 1) << n;
    EXPECT_TRUE(c->StoreAdc) << n;
    if (n > 1) {
      EXPECT_EQ(c->DacMode, ModeOff_Stim) << n;
    }
  }
  const StimChannelRecord* c = Channel_Stim(s, 1);
  EXPECT_EQ(c->DacMode, ModeAnalog_Stim);
  EXPECT_EQ(c->StimToDac, UseStimScale_Stim | LockInStim_Stim);
  EXPECT_EQ(c->SineKind, 2);
  EXPECT_TRUE(c->LockInSine);
  EXPECT_NEAR(c->SineCycle, 0.01, 1e-12);
  EXPECT_EQ(c->SineAmplitude, 0.01);
  EXPECT_EQ(c->LockInSkip, 1);
  EXPECT_EQ(c->LockInAverage, 1);
  EXPECT_EQ(c->LockInVChannel, AmplTrace_to_TraceID_DialogUt(1, false));
  EXPECT_EQ(c->AdcMode, ModeAnalog_Stim);
  EXPECT_STREQ(c->AdcUnit, "A");
  EXPECT_EQ(Channel_Stim(s, 2)->AdcMode, ModeAnalog_Stim);
  EXPECT_EQ(Channel_Stim(s, 2)->AdcChannel, 1);
  EXPECT_STREQ(Channel_Stim(s, 2)->AdcUnit, "V");
  const int32_t kinds[7] = {RealY_LockIn, ImagY_LockIn, AdmitY_LockIn, Phase_LockIn,
                            RealZ_LockIn, ImagZ_LockIn, ImpZ_LockIn};
  for (int32_t n = 3; n <= 9; ++n) {
    EXPECT_EQ(Channel_Stim(s, n)->AdcMode, ModeVirtual_Stim) << n;
    EXPECT_EQ(Channel_Stim(s, n)->AdcChannel, kinds[n - 3]) << n;
    // Each result trace in its unit: siemens, degrees, ohms (Mac Roman).
    const char* unit = n <= 5 ? "S" : n == 6 ? "\xA1" : "\xBD";
    EXPECT_STREQ(Channel_Stim(s, n)->AdcUnit, unit) << n;
  }
  // The theoretical stimulus needs no measured reference; a calibration
  // stores no trace; the last step of the plan is 1 Hz.
  p.Theoretical = true;
  p.Calibration = true;
  s = CreateSequence_EIS_Method(p, 18);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(Channel_Stim(s, 1)->LockInVChannel, 0);
  EXPECT_NEAR(Channel_Stim(s, 1)->SineCycle, 1.0, 1e-9);
  EXPECT_NEAR(Segment_Stim(Channel_Stim(s, 1), 1)->Duration, 11.0, 1e-9);
  for (int32_t n = 1; n <= 9; ++n) EXPECT_FALSE(Channel_Stim(s, n)->StoreAdc) << n;
}

TEST_F(EIS_Method, AnalysisHasThirteenFunctionsAndFivePlots) {
  ProtocolEventRecord* event = Insert(EisEvent_ProtTree);
  event->P.Eis = Defaults();
  event->P.Eis.Debug = true;
  ASSERT_TRUE(CreateAnalysis_EIS_Method(event));
  MethodRecord* m = Method("EIS");
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(Entries_Tree(m), 13);
  struct Row {
    const char* name;
    uint8_t kind;
    int16_t operand;  // the logarithms' function a
  };
  const Row rows[13] = {{"f", 68, 0},        {"log(f)", 34, 1}, {"AdmitY", 10, 0}, {"log(AdmitY)", 34, 3},
                        {"RealY", 10, 0},    {"ImagY", 10, 0},  {"Phase", 10, 0},  {"RealZ", 10, 0},
                        {"ImagZ", 10, 0},    {"ImpZ", 10, 0},   {"log(ImpZ)", 34, 10}, {"Sine-max", 8, 0},
                        {"Sine-min", 9, 0}};
  const int16_t current = int16_t(AmplTrace_to_TraceID_DialogUt(0, true));
  for (int32_t n = 1; n <= 13; ++n) {
    const FunctionRecord* f = Function(m, n);
    EXPECT_STREQ(f->Name, rows[n - 1].name) << n;
    EXPECT_EQ(f->Kind, rows[n - 1].kind) << n;
    if (rows[n - 1].kind == 34) {
      EXPECT_EQ(f->LeftOperand, rows[n - 1].operand) << n;
    }
  }
  EXPECT_EQ(Function(m, 1)->TraceCount, current);
  EXPECT_EQ(Function(m, 3)->TraceCount, GetTraceIndex_DialogUt(6, AdmitY_LockIn - 1, 4));
  EXPECT_EQ(Function(m, 7)->TraceCount, GetTraceIndex_DialogUt(6, Phase_LockIn - 1, 5));
  EXPECT_EQ(Function(m, 10)->TraceCount, GetTraceIndex_DialogUt(6, ImpZ_LockIn - 1, 8));
  for (int32_t n : {12, 13}) {
    const FunctionRecord* f = Function(m, n);
    EXPECT_EQ(f->TraceCount, current) << n;
    EXPECT_EQ(f->CursorSource, CursorsOfTrace_OnlineBase) << n;
    EXPECT_TRUE(f->Notebook) << "the debug flag writes the extremes";
    EXPECT_TRUE(f->NoFit) << n;
  }
  struct Plot {
    const char* title;
    int16_t x, y;
  };
  const Plot plots[5] = {{"Nyquist Plot (Impedance)", 8, 9},
                         {"Bode Plot (Impedance)", 2, 11},
                         {"Bode Plot (Phase)", 2, 7},
                         {"Nyquist Plot (Admittance)", 5, 6},
                         {"Bode Plot (Admittance)", 2, 4}};
  for (int32_t k = 0; k < 5; ++k) {
    const GraphRecord& g = m->Graphs[k];
    EXPECT_STREQ(g.Header, plots[k].title) << k;
    EXPECT_TRUE(g.Active && g.Overlay && g.OverlaySweeps) << k;
    EXPECT_EQ(g.Entries[0].XFunction, plots[k].x) << k;
    EXPECT_EQ(g.Entries[0].YFunction, plots[k].y) << k;
    EXPECT_TRUE(g.Entries[0].Active && g.Entries[0].TraceColor) << k;
    EXPECT_EQ(g.XScaling.ScaleMode, AutoSweep_OnlineBase) << k;
    EXPECT_EQ(g.YScaling.ScaleMode, AutoSweep_OnlineBase) << k;
    EXPECT_FALSE(g.YScaling.ZeroLine) << k;
    EXPECT_EQ(MasterRoot_OnlineBase->GraphWindow[k], Window1_OnlineBase) << k;
  }
  // Without the debug flag the extremes stay out of the notebook.
  event->P.Eis.Debug = false;
  ASSERT_TRUE(CreateAnalysis_EIS_Method(event));
  EXPECT_FALSE(Function(Method("EIS"), 12)->Notebook);
}

TEST_F(EIS_Method, TheViewersCopyToAnalysisBuildsTheEisMethod) {
  ASSERT_EQ(Method("EIS"), nullptr);
  TheEvent_MethodDialog = ProtocolEventRecord{};
  TheEvent_MethodDialog.Type = EisEvent_MethodBase;
  TheEvent_MethodDialog.P.Eis = Defaults();
  CopyToAnalysis_MethodDialog();
  ASSERT_NE(Method("EIS"), nullptr);
  EXPECT_EQ(Entries_Tree(Method("EIS")), 13);
}

TEST_F(EIS_Method, StartRefusesWithoutItsOwnedRepeat) {
  ProtocolEventRecord* event = Insert(EisEvent_ProtTree);
  event->P.Eis = Defaults();
  ProtocolEventRecord* repeat = GetEvent_ProtBase(Protocol_ProtBase, CurrentEvent_ProtBase - 1);
  ASSERT_EQ(repeat->Type, RepeatEvent_ProtTree);
  ASSERT_STREQ(repeat->P.Repeat.Owner, "EIS");
  repeat->P.Repeat.Owner[0] = 'X';
  int32_t entry = 0;
  EXPECT_EQ(StartSequence_EIS_Method(event, entry), nullptr);
  EXPECT_TRUE(Said("Impedance Spectroscopy: preceding owned REPEAT event not found."));
  EXPECT_FALSE(OldAutoRangingDefined_EIS_Method);
}

// While calibrating, a plan runs per current range: the first range sets the
// REPEATs, the buffer and the analysis; each pass of the owned REPEAT plays
// the next distinct frequency and adds one method entry; the ranging saved at
// the start comes back after the series.
TEST_F(EIS_Method, CalibrationPassesWalkThePlanOnePerFrequency) {
  Settings_Setup.ActiveAmpl = 1;
  ASSERT_EQ(EIS_GetCurrentRanges_Amplifier(), 10);
  // Calibrate's layout: REPEAT "EIS_Calibrate" around the owned REPEAT "EIS".
  ProtocolEventRecord* calibration = Insert(RepeatEvent_ProtTree);
  ASSERT_NE(calibration, nullptr);
  const int32_t calibrationIndex = CurrentEvent_ProtBase;
  std::memset(calibration->P.Repeat.Owner, 0, sizeof calibration->P.Repeat.Owner);
  std::strcpy(calibration->P.Repeat.Owner, "EIS_Calibrate");
  ProtocolEventRecord* event = Insert(EisEvent_ProtTree);
  const int32_t eventIndex = CurrentEvent_ProtBase;
  ProtEisParams p = Defaults();
  p.Calibration = true;
  p.StartFrequency = 10.0;
  p.EndFrequency = 1.0;
  event->P.Eis = p;
  ProtocolEventRecord* repeat = GetEvent_ProtBase(Protocol_ProtBase, eventIndex - 1);
  ASSERT_STREQ(repeat->P.Repeat.Owner, "EIS");
  calibration = GetEvent_ProtBase(Protocol_ProtBase, calibrationIndex);
  ASSERT_EQ(calibration->Level + 1, repeat->Level) << "the owned REPEAT sits inside the calibration's";
  calibration->P.Repeat.Current = 1;
  int32_t m = 0;
  double total = 0.0;
  DoGetTotLength_EIS_Method(event->P.Eis, false, m, total);
  ASSERT_EQ(m, 10);
  LockInPtr_LockInCalc->PhaseRange180 = false;
  static std::string shown;
  const auto savedStatus = Hook_AppendStatusText_ProtDialog;
  Hook_AppendStatusText_ProtDialog = [](ConstStringRef t) { shown.assign(t.Chars, size_t(Length_Strings(t))); };
  double last = 0.0;
  for (int32_t pass = 1; pass <= m; ++pass) {
    repeat->P.Repeat.Current = pass;
    int32_t entry = 0;
    StimulationRecord* s = StartSequence_EIS_Method(event, entry);
    ASSERT_NE(s, nullptr) << pass;
    EXPECT_EQ(entry, pass);
    EXPECT_EQ(Entry(pass).rfind("EIS", 0), 0u) << Entry(pass);
    const double f = event->P.Eis.LastFrequency;
    EXPECT_NEAR(1.0 / Channel_Stim(s, 1)->SineCycle, f, 1e-9 * f);
    if (pass > 1) {
      EXPECT_LT(f, last) << "the plan runs downwards";
    }
    last = f;
    EXPECT_EQ(event->P.Eis.FrequencyNumber, pass);
    EXPECT_EQ(event->P.Eis.RangeNumber, 1);
    // Before a run the protocol window's result field gives ranges x frequencies.
    EXPECT_EQ(shown.rfind("10 x 10 -> ", 0), 0u) << shown;
    EXPECT_TRUE(OldAutoRangingDefined_EIS_Method);
    EXPECT_TRUE(OldStimRangingDefined_EIS_Method);
    AfterSeriesAcquisition_EIS_Method();
    EXPECT_FALSE(OldAutoRangingDefined_EIS_Method);
    EXPECT_FALSE(OldStimRangingDefined_EIS_Method);
  }
  EXPECT_NEAR(last, 1.0, 1e-3);
  EXPECT_EQ(repeat->P.Repeat.Count, m);
  EXPECT_EQ(calibration->P.Repeat.Count, 10) << "one plan per current range";
  EXPECT_EQ(event->P.Eis.StepCount, 10);
  EXPECT_EQ(event->P.Eis.Amplitude, 0.015) << "the calibration step's amplitude";
  EXPECT_TRUE(LockInPtr_LockInCalc->PhaseRange180) << "raw phases are measured over 0..180";
  EXPECT_EQ(calibration->P.Bytes[PhaseRangeByte_EIS_Method], 0) << "the range to give back";
  BufferDescriptor* buffer = Lookup_Buffer(ConstStringRef("EIS_Calibrate"));
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(RecordCount_BufferText(buffer), m);
  ASSERT_NE(Method("EIS"), nullptr);
  // A pass beyond the plan is refused with the notebook line.
  repeat->P.Repeat.Current = m + 1;
  int32_t entry = 0;
  EXPECT_EQ(StartSequence_EIS_Method(event, entry), nullptr);
  EXPECT_TRUE(Said("Impedance Spectroscopy: LocFreqIndex >= LocTotCount..."));
  // Without the enclosing calibration REPEAT a calibration does not start.
  calibration->P.Repeat.Owner[0] = 'X';
  repeat->P.Repeat.Current = 1;
  EXPECT_EQ(StartSequence_EIS_Method(event, entry), nullptr);
  EXPECT_TRUE(Said("Impedance Spectroscopy: preceding REPEAT EIS_Calibration event not found."));
  Settings_Setup.ActiveAmpl = 0;
  Hook_AppendStatusText_ProtDialog = savedStatus;
}

TEST_F(EIS_Method, AStopGivesBackTheRanging) {
  // The amplifier as a run leaves it (automatic ranging off, stimulus
  // ranging on), with automatic ranging on and stimulus ranging off before.
  Restore<bool> autoRange(PotState_PotBase.AutoRange, false);
  Restore<bool> stimRange(Settings_Setup.Pot_StimRange, true);
  OldAutoRanging_EIS_Method = true;
  OldStimRanging_EIS_Method = false;
  OldAutoRangingDefined_EIS_Method = true;
  OldStimRangingDefined_EIS_Method = true;
  AfterBreak_EIS_Method();
  EXPECT_TRUE(PotState_PotBase.AutoRange);
  EXPECT_FALSE(Settings_Setup.Pot_StimRange);
  // Given back once: a second stop leaves the ranging as it finds it.
  PotState_PotBase.AutoRange = false;
  Settings_Setup.Pot_StimRange = true;
  AfterBreak_EIS_Method();
  EXPECT_FALSE(PotState_PotBase.AutoRange);
  EXPECT_TRUE(Settings_Setup.Pot_StimRange);
}

TEST_F(EIS_Method, LengthTexts) {
  ProtocolEventRecord* event = Insert(EisEvent_ProtTree);
  event->P.Eis = Defaults();
  char text[80];
  GetTotLength_EIS_Method(event, StringRef(text));
  // 19 steps of 100..1 Hz, all distinct.
  EXPECT_EQ(std::string(text).rfind("19 -> ", 0), 0u) << text;
  event->P.Eis.StartFrequency = 1e6;
  event->P.Eis.EndFrequency = 1e-6;
  event->P.Eis.PerDecade = 100;  // over 1000 nominal steps
  GetTotLength_EIS_Method(event, StringRef(text));
  EXPECT_STREQ(text, "--:--:--");
  GetTotLength_EIS_Method(nullptr, StringRef(text));
  EXPECT_STREQ(text, "--:--:--");
}

}  // namespace
