#include "amplifier/Monitor.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "amplifier/Amplifier.h"
#include "daq/BrioBase.h"
#include "platform/sys/SysClock.h"
#include "platform/sys/SysFiles.h"
#include "potentiostat/PotBase.h"
#include "potentiostat/ZentoTypes.h"
#include "storage/StimBase.h"
#include "storage/tests/IOTestFolder.h"
#include "storage/tests/SetupFileRun.h"

namespace {

std::vector<bool> displays;
void RecordIntegration(bool due) { displays.push_back(due); }

struct Monitor : ::testing::Test {
  IOTestFolder tmp;

  void SetUp() override {
    ::setenv("QUORIX_HOME", tmp.Root().c_str(), 1);
    SetVirtual_SysClock(true, 1000.0);
    AttachDriver_SysClock();
    StartDeliveredProgram();
    InitModules_Amplifier();
    InitModule_BrioBase();
    InitModule_Monitor();
    State_ZentoTypes = ZentoState{};
    State_ZentoTypes.CellMode = 1;  // in standby the switch is not polled
    Settings_Setup.ActiveAmpl = 3;
    Settings_Setup.CurrentIn = 0;
    Settings_Setup.VoltageIn = 1;
    IO_Digitizer.adChannels[1].factor = 1.0;
    State_StimBase.MonitorTime = 0.0;
    displays.clear();
    Hook_Integrate_PotDialog = RecordIntegration;
  }
  void TearDown() override {
    Hook_Integrate_PotDialog = [](bool) {};
    DetachDriver_SysClock();
    SetVirtual_SysClock(false);
    Shutdown_Buffer();
  }

  // Runs passes every 0.01 s for the given time; returns the times (from the
  // first pass) at which the ADCs were read, and those of display refreshes.
  std::vector<double> Run(double seconds, std::vector<double>* shown = nullptr, void (*pass)() = DirectPass) {
    std::vector<double> reads;
    const double start = Now_SysClock();
    for (int i = 0; Now_SysClock() - start < seconds - 1e-9; ++i) {
      State_StimBase.HoldingPotential = i + 1.0;  // a fresh read shows this pass's value
      const size_t before = Count(displays);
      pass();
      if (State_StimBase.AdcValues[0] == i + 1.0) reads.push_back(Now_SysClock() - start);
      if (shown != nullptr && size_t(Count(displays)) > before) shown->push_back(Now_SysClock() - start);
      Advance_SysClock(0.01);
    }
    return reads;
  }

  static void DirectPass() { AllParameters_Monitor(0.0, true, false, false); }

  static int Count(const std::vector<bool>& v) {
    int n = 0;
    for (bool b : v) n += b;
    return n;
  }
};

// Every gap between two events lies within slack of the expected period.
void ExpectPeriod(const std::vector<double>& times, double period, double slack, const char* what) {
  ASSERT_GE(times.size(), 3u) << what;
  EXPECT_EQ(times.front(), 0.0) << what;
  for (size_t i = 1; i < times.size(); ++i) {
    EXPECT_GE(times[i] - times[i - 1], period - 1e-6) << what << " " << i;
    EXPECT_LT(times[i] - times[i - 1], period + slack + 1e-6) << what << " " << i;
  }
}

TEST_F(Monitor, ReadsEveryMinOfPaceAndUpdateDelay) {
  struct Case {
    double updateDelay;
    double readPeriod;
    double displayPeriod;
  };
  // 1.0 s: reads every 0.3 s, displays every 1.0 s; 0.1 s: both every 0.1 s.
  const Case cases[] = {{1.0, 0.3, 1.0}, {0.1, 0.1, 0.1}};
  for (const Case& c : cases) {
    PotState_PotBase.UpdateDelay = c.updateDelay;
    State_StimBase.MonitorTime = 0.0;
    displays.clear();
    std::vector<double> shown;
    const std::vector<double> reads = Run(3.5, &shown);
    // Reads come on the first pass (every 0.01 s) after their time; the
    // displays are refreshed by the first read after theirs.
    ExpectPeriod(reads, c.readPeriod, 0.01, "reads");
    ExpectPeriod(shown, c.displayPeriod, c.readPeriod + 0.01, "displays");
  }
}

// The main loop reaches the monitor only through the amplifier's periodic
// task: at the monitor's own pace while the hardware is idle and may be used.
TEST_F(Monitor, PeriodicTaskOfTheAmplifierRunsTheMonitorWhileIdle) {
  struct Case {
    const char* what;
    bool acquiring;
    bool accessAllowed;
    uint8_t programKind;
    bool fitting;
    bool reads;
  };
  const uint8_t kind = ProgramKind_StimBase;
  const Case cases[] = {
      {"idle", false, true, kind, false, true},
      {"acquiring", true, true, kind, false, false},
      {"hardware access refused", false, false, kind, false, false},
      {"analysis only", false, true, KindAnalysis_StimBase, false, false},
      {"fitting", false, true, kind, true, false},
  };
  ASSERT_NE(kind, KindAnalysis_StimBase);
  PotState_PotBase.UpdateDelay = 1.0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    State_StimBase.Acquiring = c.acquiring;
    State_StimBase.HardwareAccessAllowed = c.accessAllowed;
    State_StimBase.FitAnalysis = c.fitting;
    ProgramKind_StimBase = c.programKind;
    State_StimBase.MonitorTime = 0.0;
    State_StimBase.AdcValues[0] = 0.0;
    displays.clear();
    std::vector<double> shown;
    const std::vector<double> reads = Run(3.5, &shown, PeriodicTask_Amplifier);
    ProgramKind_StimBase = kind;
    State_StimBase.Acquiring = false;
    State_StimBase.HardwareAccessAllowed = true;
    State_StimBase.FitAnalysis = false;
    if (c.reads) {
      ExpectPeriod(reads, 0.3, 0.01, "reads");
      ExpectPeriod(shown, 1.0, 0.31, "displays");
    } else {
      EXPECT_TRUE(reads.empty());
      EXPECT_TRUE(shown.empty());
    }
  }
}

TEST_F(Monitor, MarkerFileSwitchesTheMonitorOff) {
  char folder[256] = {};
  ASSERT_EQ(UserFolder_SysFiles(folder, 255), NoErr_SysFiles);
  std::ofstream(std::string(folder) + "Monitor.Off") << "";
  InitModule_Monitor();
  EXPECT_FALSE(UpdateAllEnabled_Monitor);
  EXPECT_TRUE(Run(1.0).empty());
  EXPECT_TRUE(displays.empty());
}

TEST_F(Monitor, WithoutInterfaceTheVoltageShowsTheHolding) {
  IO_Digitizer.adChannels[1].factor = 0.5;
  State_StimBase.HoldingPotential = 0.2;
  AllAdc_Monitor();
  EXPECT_DOUBLE_EQ(State_StimBase.AdcValues[1] * IO_Digitizer.adChannels[1].factor, 0.2);
  EXPECT_DOUBLE_EQ(State_StimBase.AdcValues[0], 0.2);

  Settings_Setup.ActiveAmpl = 1;  // a Zento 50 without its patch-clamp board reads nothing
  AllAdc_Monitor();
  EXPECT_EQ(State_StimBase.AdcValues[0], 0.0);
  EXPECT_EQ(State_StimBase.AdcValues[1], 0.0);
}

TEST_F(Monitor, LookupTakesTheFirstThresholdBelowTheValue) {
  LookupTable t{1.0, {}, 2, true};
  for (int i = 0; i < LookupPairs_Digitizer; ++i) {
    t.entries[i].threshold = 10.0 - i;  // thresholds 10, 9, 8, ...
    t.entries[i].value = 100.0 + i;
  }
  EXPECT_EQ(Lookup_Monitor(t, 10.5), 100.0);
  EXPECT_EQ(Lookup_Monitor(t, 9.5), 101.0);
  EXPECT_EQ(Lookup_Monitor(t, 8.5), 102.0);  // 10 and 9 are not below 8.5
  EXPECT_EQ(Lookup_Monitor(t, 8.0), 103.0);  // none below: the pair after the last counted one
  t.lastRange = 1000;                        // a table claiming more than it holds
  EXPECT_EQ(Lookup_Monitor(t, -1000.0), 100.0 + LookupPairs_Digitizer - 1);
  t.lastRange = -5;
  EXPECT_EQ(Lookup_Monitor(t, 50.0), 100.0);
}

TEST_F(Monitor, ParameterChannelSources) {
  ParameterChannel p{};
  const LookupTable none{1.0, {}, -1, false};
  State_StimBase.AdcValues[2] = 0.5;
  p.source = 2;
  p.factor = 4.0;
  p.offset = 1.0;
  Evaluate_Monitor(p, none);
  EXPECT_DOUBLE_EQ(p.value, 3.0);
  EXPECT_DOUBLE_EQ(p.storedValue, 3.0);
  p.source = 16;
  p.storedValue = 7.0;
  Evaluate_Monitor(p, none);
  EXPECT_DOUBLE_EQ(p.value, 7.0);
  p.source = 17;
  Evaluate_Monitor(p, none);
  EXPECT_EQ(p.value, 0.0);
}

}  // namespace
