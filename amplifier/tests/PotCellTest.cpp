/*
 * Checks the monitor and automatic current ranging against a simulated Zento 70 whose disk
 * electrode drives a simulated electrochemical cell on a Brio-3 board. The fixture adds the board,
 * configures the amplifier, attaches the cell and runs the program's hardware start. CellOn then
 * sets a range and switches the cell on. One test drives the periodic task and compares each
 * monitor read with the cell's own potential and current. The other starts from ranges two steps
 * off the needed one and expects auto-ranging to land on it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "amplifier/Amplifier.h"
#include "amplifier/Monitor.h"
#include "amplifier/PotAuto.h"
#include "daq/Brio.h"
#include "daq/VornBoards.h"
#include "platform/sim/SimEchemCell.h"
#include "platform/sim/SimZento70.h"
#include "platform/sys/SysClock.h"
#include "potentiostat/PotBase.h"
#include "potentiostat/Z7Panel.h"
#include "potentiostat/ZentoTypes.h"
#include "potentiostat/tests/PotFixture.h"
#include "storage/StimBase.h"
#include "storage/tests/SetupFileRun.h"

// A Zento 70 on a Brio-3 with a cell on its disk electrode, started through
// the amplifier interface as the program starts it, then left to the main
// loop's periodic task.

namespace {

// Every test relies on SetUp's order: the board exists before the program starts, and the
// simulated cell and Zento are attached before InitializeHardware_Amplifier runs its check for
// life.
class PotCell : public PotFixture {
 protected:
  void SetUp() override {
    PotFixture::SetUp();
    device_ = AddBoard(SimBoardKind::Brio3);
    StartDeliveredProgram();
    InitModules_Amplifier();
    InitModule_Monitor();
    Settings_Setup.ActiveAmpl = 3;
    Settings_Setup.OldAmpl = 3;
    Settings_Setup.ADBoard = Brio3_Brio;
    ActiveAmplToAmplKind_Amplifier();
    // At 0.5 V the steady current is (0.5 - 0.1) / (100 + 900) = 0.4 mA, the value both tests
    // expect.
    SimEchemCellConfig cellConfig;
    cellConfig.rs = 100.0;
    cellConfig.cdl = 10e-6;
    cellConfig.rct = 900.0;
    cellConfig.eoc = 0.1;
    cell_ = Add_SimEchemCell(cellConfig);
    SimZento70Config config;
    config.device = device_;
    config.letter = 'L';
    config.disk.cell = cell_;
    ASSERT_GE(Add_SimZento70(config), 0);
    ASSERT_TRUE(InitializeHardware_Amplifier(true, false));
    // An Idle status after the start shows that the simulated amplifier answered.
    ASSERT_EQ(Status_Brio(), Idle_Brio) << "the check for life failed";
  }
  void TearDown() override {
    Shutdown_Brio();
    Shutdown_Buffer();
    PotFixture::TearDown();
  }
  // The cell on at 0.5 V against the reference (0.4 mA through it) in that range.
  void CellOn(int32_t range) {
    Hook_SetZ7CurrentRange_PotDialog(range);
    ASSERT_EQ(State_ZentoTypes.Z7.CurrentRange, range);
    SetDacReal_Brio(State_ZentoTypes.StimDac, 0.5);
    ASSERT_TRUE(SetCellMode_Z7Panel(0));
    Wait_VornBoards(0.1);  // the double layer charges within a few milliseconds
  }
  // Gives the full-scale current in amperes of a range as the maximum output divided by the
  // current gain, then puts the previous range back so probing changes nothing.
  static double FullScale(int32_t range) {
    const int32_t before = State_ZentoTypes.Z7.CurrentRange;
    SetCurrentRange_Z7Panel(range);
    const double amperes = MaxOutput_Z7Panel() / State_ZentoTypes.CurrentGain;
    SetCurrentRange_Z7Panel(before);
    return amperes;
  }
  int32_t cell_ = -1;
};

TEST_F(PotCell, PeriodicTaskReadsTheCellAtTheMonitorsPace) {
  CellOn(3);
  struct Case {
    double updateDelay;
    double period;
  };
  // With an update delay of 1.0 s, reads still come every 0.3 s, the monitor's own pace; 0.25 s is
  // faster, so it sets the period.
  const Case cases[] = {{0.25, 0.25}, {1.0, 0.3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.updateDelay);
    PotState_PotBase.UpdateDelay = c.updateDelay;
    State_StimBase.MonitorTime = 0.0;
    std::vector<double> reads;
    const double start = Now_SysClock();
    double last = State_StimBase.MonitorTime;
    double longestPass = 0.0;  // reading the interface takes virtual time too
    while (Now_SysClock() - start < 2.0) {
      const double before = Now_SysClock();
      PeriodicTask_Amplifier();
      longestPass = std::max(longestPass, Now_SysClock() - before);
      // A changed MonitorTime marks a fresh ADC read; the readings are checked against the cell at
      // that time.
      if (State_StimBase.MonitorTime != last) {
        last = State_StimBase.MonitorTime;
        reads.push_back(last);
        const double e = State_StimBase.AdcValues[State_ZentoTypes.VoltageAdc] * GetVoltageStimFactor_Z7Panel();
        const double i = Hook_ScaledAdcInput_Amplifier(State_ZentoTypes.CurrentAdc);
        EXPECT_NEAR(e, Potential_SimEchemCell(cell_, last), 1e-3);
        EXPECT_NEAR(i, Current_SimEchemCell(cell_, last), 2e-6);
      }
      Advance_SysClock(0.01);
    }
    ASSERT_GE(reads.size(), 5u);
    EXPECT_LT(longestPass, 0.05);
    for (size_t k = 1; k < reads.size(); ++k) {
      EXPECT_GE(reads[k] - reads[k - 1], c.period - 1e-6) << k;
      // The upper bound allows one 0.01 s pass spacing plus the longest pass, since reading the
      // interface advances virtual time.
      EXPECT_LT(reads[k] - reads[k - 1], c.period + 0.01 + longestPass + 1e-6) << k;
    }
  }
}

TEST_F(PotCell, AutoCurrentRangeEndsInTheRangeTheCellNeeds) {
  PotState_PotBase.AutoRangeMax = 0.9;
  PotState_PotBase.AutoRangeMin = 0.1;
  PotState_PotBase.AutoRangeRMS = 0.0;
  const double current = 0.4e-3;
  int32_t needed = -1;
  // Takes the first of ranges 0 to 11 that keeps 0.4 mA strictly between 10% and 90% of full
  // scale, matching AutoRangeMin and AutoRangeMax.
  for (int32_t r = 0; r <= 11 && needed < 0; ++r) {
    const double full = FullScale(r);
    if (current > 0.1 * full && current < 0.9 * full) needed = r;
  }
  ASSERT_GE(needed, 0);
  // From a range too sensitive (the amplifier overloads) and from one too coarse.
  for (int32_t start : {std::min(needed + 2, 11), std::max(needed - 2, 0)}) {
    SCOPED_TRACE(start);
    ASSERT_NE(start, needed);
    CellOn(start);
    EXPECT_TRUE(AutoCurrentRange_PotAuto());
    EXPECT_EQ(State_ZentoTypes.Z7.CurrentRange, needed);
    EXPECT_NEAR(Hook_ScaledAdcInput_Amplifier(State_ZentoTypes.CurrentAdc), current, 0.05 * current);
    // Puts the cell back in mode 1 after each start, so the next CellOn switches it on from the
    // same state.
    SetCellMode_Z7Panel(1);
  }
}

}  // namespace
