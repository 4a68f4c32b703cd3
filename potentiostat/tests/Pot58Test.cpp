#include <gtest/gtest.h>

#include "patchclamp/K5Init.h"
#include "patchclamp/K5Panel.h"
#include "patchclamp/K5Types.h"
#include "potentiostat/Pot58.h"
#include "potentiostat/PotBase.h"
#include "potentiostat/Z5Panel.h"
#include "potentiostat/ZentoTypes.h"
#include "storage/Setup.h"
#include "platform/sys/tests/Restore.h"

namespace {

// The Zento 58's board without hardware: the engine's state and registers
// only, the ring active.
class Pot58Test : public ::testing::Test {
 protected:
  Restore<ConfigurationRecord> settings{Settings_Setup};
  Restore<PotSettings> potSettings{PotState_PotBase};

  void SetUp() override {
    InitModule_ZentoTypes();
    InitAllModules_Z5Panel();
    AssignVersion_Z5Panel('C');
    SetActiveAmpl_Z5Panel(1);
    ASSERT_TRUE(Kova6_is_Active_Z5Panel());
    FillDragFields_Pot58();
    FillProcs_Pot58();
    CreateMenuLists_Pot58();
  }
};

TEST_F(Pot58Test, StimulusFilterAndStimulusRangeThresholds) {
  const struct {
    double bandwidth;
    bool tenKilohertz;
  } filters[] = {{10100.0, true}, {10101.0, false}, {5000.0, true}, {100000.0, false}};
  for (const auto& c : filters) {
    SetStimFilter_Pot58(c.bandwidth);
    EXPECT_EQ(State_K5Types.StimFilter, c.tenKilohertz) << c.bandwidth;
  }
  State_K5Types.VrefX2 = false;
  EXPECT_FALSE(ChangeStimRange_Pot58(1.0)) << "exactly 1 V keeps +/-1 V";
  EXPECT_TRUE(ChangeStimRange_Pot58(1.0001));
  EXPECT_TRUE(State_K5Types.VrefX2);
}

TEST_F(Pot58Test, CurrentMonitorBandwidthChoosesFilterOne) {
  State_K5Types.ImonBandwidth = 10000.0;
  const int32_t before = State_K5Types.Filter1;
  SetImonBandwidth_Pot58(10400.0);
  EXPECT_EQ(State_K5Types.Filter1, before) << "within 5 % nothing changes";
  SetImonBandwidth_Pot58(50.0);
  EXPECT_EQ(State_K5Types.Filter1, 3) << "Bessel 15 Hz";
  State_K5Types.ImonBandwidth = 50.0;
  SetImonBandwidth_Pot58(50000.0);
  EXPECT_EQ(State_K5Types.Filter1, 0);
}

TEST_F(Pot58Test, GainListValuesAndTheirOrder) {
  Pot58Item* list = Item_Pot58(36);
  ASSERT_NE(list, nullptr);
  list->value = 25;  // counts as 17: range 2, gain index 5
  CharToCurrentRange_Pot58();
  EXPECT_EQ(State_K5Types.CurrentRange, 2);
  EXPECT_EQ(State_K5Types.Gain, 5);
  EXPECT_EQ(list->value, 17);
  // In +/-5 V the range-2 entries are closed, and going there from range 2
  // lands in range 1 with gain index 5.
  State_K5Types.VrefX2 = false;
  list->value = 12;
  list->action();
  EXPECT_EQ(State_K5Types.CurrentRange, 2);
  EXPECT_EQ(list->disabledEntries, 0u);
  State_K5Types.HasVrefX2 = true;  // a board with the doubled reference
  State_K5Types.VrefX2 = true;     // the range the engine took; applied again
  SetVrefX2_Pot58(true);
  EXPECT_EQ(State_K5Types.CurrentRange, 1);
  EXPECT_EQ(State_K5Types.Gain, 5);
  EXPECT_EQ(list->disabledEntries, 0x3F000u);
  EXPECT_EQ(Item_Pot58(45)->value, 0) << "+/-5 V shown";
}

TEST_F(Pot58Test, ItemsArePlacedBelowTheStimulusRange) {
  Settings_Setup.HideCompItems = false;
  Settings_Setup.HideChargeItems = false;
  FillDialog_Pot58();
  const Pot58Item* area = Item_Pot58(47);
  const Pot58Item* cfast = Item_Pot58(54);
  ASSERT_TRUE(area->defined && cfast->defined);
  const int32_t offset = Item_Pot58(46)->y - 138 + 36 - 17 + 23 - 23;
  EXPECT_EQ(Item_Pot58(94)->y, 407 + offset);
  Settings_Setup.HideCompItems = true;
  FillDialog_Pot58();
  EXPECT_EQ(Item_Pot58(96)->y, 388 + offset - 103);
  // What this build leaves out is not placed, whatever the one before placed.
  EXPECT_FALSE(Item_Pot58(54)->defined);
  EXPECT_FALSE(Item_Pot58(94)->defined);
  Settings_Setup.HideChargeItems = true;
  FillDialog_Pot58();
  EXPECT_FALSE(Item_Pot58(44)->defined);
  ShowHideItems_Pot58();
  EXPECT_TRUE(Item_Pot58(61)->visible) << "the board is the active amplifier";
  EXPECT_EQ(Item_Pot58(63)->factor, 1e12);
  EXPECT_EQ(Item_Pot58(55)->steps[0], 53);
}

}  // namespace

namespace {

TEST_F(Pot58Test, AutomaticFiltersCloseTheManualItems) {
  const struct {
    bool configured, wanted;
    uint8_t response, filter1;
    bool manual, filter2;
  } cases[] = {
      {true, true, 0, 0, false, false},   // automatic: nothing by hand
      {true, false, 0, 0, true, true},    // by hand, filter 2 on the current
      {true, false, 0, 3, true, false},   // Bessel 15 Hz leaves no filter 2
      {true, false, 2, 0, true, false},   // bypass
      {true, false, 3, 3, true, true},    // filter 2 on the voltage
      {false, true, 0, 0, true, true},    // the configuration has no automatic filters
  };
  for (const auto& c : cases) {
    Settings_Setup.AutoFilter = c.configured;
    PotState_PotBase.AutoFilterZento58 = c.wanted;
    State_K5Types.F2Response = c.response;
    State_K5Types.Filter1 = c.filter1;
    UpdateAutoFilter_Pot58();
    EXPECT_EQ(Item_Pot58(66)->enabled, c.manual) << int(c.response) << " " << int(c.filter1);
    EXPECT_EQ(Item_Pot58(92)->enabled, c.manual) << int(c.response) << " " << int(c.filter1);
    EXPECT_EQ(Item_Pot58(69)->enabled, c.filter2) << int(c.response) << " " << int(c.filter1);
  }
  EXPECT_FALSE(PotState_PotBase.AutoFilterZento58);
}

}  // namespace
