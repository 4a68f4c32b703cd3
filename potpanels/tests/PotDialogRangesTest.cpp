#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "amplifier/Amplifier.h"
#include "amplifier/Z8Ampl.h"
#include "appenv/ModMenus.h"
#include "dialogs/tests/DialogWorld.h"
#include "potentiostat/PotBase.h"
#include "potentiostat/Z5Panel.h"
#include "potentiostat/Z7Panel.h"
#include "potentiostat/ZentoTypes.h"
#include "potpanels/PotDialog.h"
#include "potpanels/PotDialogInternal.h"
#include "potpanels/tests/PotWindowInput.h"
#include "storage/Digitizer.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "storage/tests/IOTestFolder.h"

// The current ranges of the potentiostat window: gains of the list entries in
// both directions, the clipping of a chosen or stored range to the hardware,
// stepping, the configuration and AD factor kept in step, the scalings of the
// current items, the filter items under the auto filter and the clipping of
// the holding output.

namespace {

class RangeTables : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = Settings_Setup;
    InitModule_ZentoTypes();
  }
  void TearDown() override { Settings_Setup = saved_; }
  static void Use(uint8_t type, bool booster = false, bool preAmp = false) {
    Settings_Setup.ActiveAmpl = type;
    State_ZentoTypes.BoosterActive = booster;
    State_ZentoTypes.Z7.ExtPreAmpActive = preAmp;
  }
  ConfigurationRecord saved_{};
};

TEST_F(RangeTables, GainToEnumComparesStrictlyPerFamily) {
  struct Case {
    uint8_t type;
    bool booster, preAmp;
    double gain;
    int32_t index;
  };
  const Case cases[] = {
      // A gain equal to a threshold falls to the lower index.
      {3, false, false, 0.9, 2},   {3, false, false, 0.89, 3},  {3, false, false, 9e-7, 8},
      {3, false, false, 1e-7, 9},  {4, false, true, 9e-11, 13}, {4, false, true, 5e-11, 14},
      {3, false, true, 1e-8, 11},  {3, true, true, 1e-8, 0},    {5, false, false, 1e-6, 8},
      {6, true, false, 1e-6, 0},   {1, false, false, 0.9, 2},   {1, false, false, 1.8e-8, 12},
      {1, false, false, 1e-8, 13}, {1, false, false, 9e-6, 9},  {1, true, false, 1e-8, 0},
      {9, false, false, 1.0, 0},   {9, false, false, 0.5, 1},   {7, false, false, 1e-7, 7},
  };
  for (const Case& c : cases) {
    Use(c.type, c.booster, c.preAmp);
    EXPECT_EQ(potdialog::GainToEnum(c.gain), c.index) << int(c.type) << " " << c.gain;
  }
}

TEST_F(RangeTables, EnumToGainOfEveryRangeEntryLeadsBackToIt) {
  struct Case {
    uint8_t type;
    bool preAmp;
    int32_t first, last;
  };
  // Separators and the booster entry are left out: they stand for no range of
  // their own. (The Zento 5x's ranges share gains, so its list is no such round trip.)
  const Case cases[] = {{3, false, 2, 9}, {4, true, 11, 14}, {5, false, 2, 9}, {9, false, 0, 7}};
  for (const Case& c : cases) {
    Use(c.type, false, c.preAmp);
    for (int32_t index = c.first; index <= c.last; ++index)
      EXPECT_EQ(potdialog::GainToEnum(potdialog::EnumToGain(index)), index) << int(c.type) << " " << index;
  }
}

TEST_F(RangeTables, EnumToGainFollowsBoosterAndZento50Ranges) {
  Use(3);
  State_ZentoTypes.Z7.CurrentRange = 13;
  EXPECT_EQ(potdialog::EnumToGain(5), 5.0);
  State_ZentoTypes.Z7.CurrentRange = 12;
  EXPECT_EQ(potdialog::EnumToGain(5), 2.0);
  Use(5, true);
  EXPECT_EQ(potdialog::EnumToGain(4), 10.0);
  Use(1);
  EXPECT_DOUBLE_EQ(potdialog::EnumToGain(4), 1.0 / RealCurrentGain_Z5Panel(2));
  // The separator entry stands for range 1.
  EXPECT_DOUBLE_EQ(potdialog::EnumToGain(1), 1.0 / RealCurrentGain_Z5Panel(1));
}

TEST_F(RangeTables, HoldingOutputIsClippedToTheModelsLargestOutput) {
  Use(3);
  State_ZentoTypes.Z7.VoltageRange = 0;
  ASSERT_DOUBLE_EQ(MaxOutput_Z7Panel(), 10.24);
  struct Case {
    uint8_t type;
    double value, clipped;
  };
  const Case cases[] = {{3, 12.0, 10.24}, {3, -12.0, -10.24}, {4, 5.0, 5.0}, {6, -10.24, -10.24}, {9, 12.0, 12.0}};
  for (const Case& c : cases) {
    Use(c.type);
    double value = c.value;
    ClipOutput_PotDialog(value);
    EXPECT_DOUBLE_EQ(value, c.clipped) << int(c.type) << " " << c.value;
  }
  Use(1);
  const double limit = MaxOutput_Z5Panel();
  double value = limit + 1.0;
  ClipOutput_PotDialog(value);
  EXPECT_DOUBLE_EQ(value, limit);
}

TEST(BoundedIndex, OnlyIndexesOfTheListNameAnEntry) {
  EXPECT_EQ(potdialog::BoundedIndex(0, 4, 9), 0);
  EXPECT_EQ(potdialog::BoundedIndex(3, 4, 9), 3);
  EXPECT_EQ(potdialog::BoundedIndex(4, 4, 9), 9);
  EXPECT_EQ(potdialog::BoundedIndex(-1, 4, 9), 9);
  EXPECT_EQ(potdialog::BoundedIndex(200, 0, 1), 1);
}

// The window of a model as its start-up finds it, on a headless screen
// without hardware.
class RangesWindow : public world::DialogWorld {
 protected:
  IOTestFolder folder;
  std::string savedHome;
  ConfigurationRecord saved_{};

  void SetUp() override {
    if (const char* home = std::getenv("QUORIX_HOME")) savedHome = home;
    ::setenv("QUORIX_HOME", folder.Root().c_str(), 1);
    world::DialogWorld::SetUp();
    world::InstallNotebook(false);
    saved_ = Settings_Setup;
    InitModule_StimBase();
    InitModule_ModMenus();
    InitModules_Amplifier();
    InitModule_ZentoTypes();
    InitModule_PotDialog();
    Settings_Setup.AmplShow = true;
    Settings_Setup.AmplWindMode = 0;
    Settings_Setup.AmplProtocols = 0;
    Settings_Setup.HideChargeItems = true;
    Settings_Setup.HideDensityItems = false;
    Settings_Setup.Pot_StimRange = false;
    Settings_Setup.AutoFilter = false;
    Settings_Setup.CurrentIn = 6;
    AmplOnly_StimBase = false;
    ProgramKind_StimBase = KindPotentiostat_StimBase;
  }
  void TearDown() override {
    Shutdown_PotDialog();
    Settings_Setup = saved_;
    world::DialogWorld::TearDown();
    ::setenv("QUORIX_HOME", savedHome.c_str(), 1);
  }
  static void Open(uint8_t type, char letter) {
    potinput::StartedModel(type, letter);
    ASSERT_TRUE(Initialize_PotDialog());
  }
  // The user's choice of a range list entry.
  static void Choose(int32_t index) {
    potdialog::SetValue(IRangeItem_PotDialog, index);
    SetCurrentRange_PotDialog();
  }
  static int32_t Shown() { return int32_t(potdialog::Value(IRangeItem_PotDialog)); }
  static bool Said(const std::string& line) {
    const std::vector<std::string> lines = world::NotebookLines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
  static size_t Lines() { return world::NotebookLines().size(); }
};

TEST_F(RangesWindow, AZento70RangeChoiceIsClippedToItsPreAmplifier) {
  Open(3, 'L');
  struct Case {
    uint8_t cell;
    bool present;
    int32_t index, range, shown;
    std::vector<std::string> said;
  };
  const Case cases[] = {
      // Cell on: the pre-amplifier cannot be switched in.
      {0, true, 12, 7, 9, {"The Zento71_USB must be in Standby mode to ", "   activate the external pre-amplifier. "}},
      {1, false, 12, 7, 9,
       {"No external pre-amplifier is connected and active! ", "   Please, connect one and perform a \"Reset\". "}},
      {1, true, 12, 9, 12, {}},
      {0, false, 5, 3, 5, {}},
      // The booster entry without a booster, and the separators, stand for "1 A".
      {0, false, 0, 1, 3, {}},
      {0, false, 10, 1, 3, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    ZentoState& z = State_ZentoTypes;
    z.CellMode = c.cell;
    z.Z7.ExtPreAmpPresent = c.present;
    z.Z7.ExtPreAmpActive = false;
    const size_t before = Lines();
    Choose(c.index);
    EXPECT_EQ(z.Z7.CurrentRange, c.range);
    EXPECT_EQ(Shown(), c.shown);
    EXPECT_EQ(z.Z7.ExtPreAmpActive, c.range >= 8 && c.range <= 11);
    EXPECT_EQ(Lines() - before, c.said.size());
    for (const std::string& line : c.said) EXPECT_TRUE(Said(line)) << line;
  }
}

TEST_F(RangesWindow, StoredRangesAreBoundedAndABoosterRangeNeedsTheBooster) {
  struct Case {
    uint8_t type;
    char letter;
    int32_t stored, range, shown;
  };
  const Case cases[] = {{3, 'L', 13, 0, 2}, {3, 'L', 12, 0, 2}, {3, 'L', 200, 7, 9}, {3, 'L', 4, 4, 6},
                        {1, 'B', 12, 2, 4}, {1, 'B', 200, 8, 10}, {1, 'B', 11, 11, 13}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " " + std::to_string(c.stored));
    Open(c.type, c.letter);
    ZentoState& z = State_ZentoTypes;
    z.BoosterActive = false;
    if (c.type == 1)
      z.Z5.CurrentRange5 = uint8_t(c.stored);
    else
      z.Z7.CurrentRange = uint8_t(c.stored);
    ActivateCurrentRange_PotDialog();
    EXPECT_EQ(c.type == 1 ? z.Z5.CurrentRange5 : z.Z7.CurrentRange, c.range);
    EXPECT_EQ(Shown(), c.shown);
    Shutdown_PotDialog();
  }
}

TEST_F(RangesWindow, SteppingSkipsDisabledEntriesAndAppliesOnlyWhatMovedOrIsForced) {
  Open(1, 'B');
  ZentoState& z = State_ZentoTypes;
  ActivateCurrentRange_PotDialog();
  Choose(4);  // "100 mA"
  ASSERT_EQ(z.Z5.CurrentRange5, 2);
  // "2 A" and "1 A" are no Zento 5x ranges, and no booster is connected.
  StepGain_PotDialog(true, false);
  EXPECT_EQ(Shown(), 4);
  EXPECT_EQ(z.Z5.CurrentRange5, 2);
  z.BoosterPresent = 1;
  ActivateCurrentRange_PotDialog();
  StepGain_PotDialog(true, false);
  EXPECT_EQ(Shown(), 0);
  EXPECT_EQ(z.Z5.CurrentRange5, 12);
  EXPECT_TRUE(z.BoosterActive);
  // Down one entry at a time, then beyond the last: the range stays, and is
  // applied again only when forced.
  StepGain_PotDialog(false, false);
  EXPECT_EQ(Shown(), 4);
  EXPECT_EQ(z.Z5.CurrentRange5, 2);
  Choose(13);
  z.Z5.CurrentRange5 = 5;
  StepGain_PotDialog(false, false);
  EXPECT_EQ(Shown(), 13);
  EXPECT_EQ(z.Z5.CurrentRange5, 5);
  StepGain_PotDialog(false, true);
  EXPECT_EQ(z.Z5.CurrentRange5, 11);
}

TEST_F(RangesWindow, TheRangesGainReachesTheConfigurationAndTheAdChannel) {
  Open(3, 'L');
  ConfigurationRecord& c = Settings_Setup;
  c.IGain.source = 17;  // from the amplifier
  Choose(5);            // "10 mA": 1 mA/V
  EXPECT_DOUBLE_EQ(c.IGain.value, 1e-3);
  EXPECT_DOUBLE_EQ(c.IGain.storedValue, 1e-3);
  EXPECT_DOUBLE_EQ(c.AdcTheo[6].value, 1e-3);
  EXPECT_DOUBLE_EQ(IO_Digitizer.adChannels[6].factor, 1e-3);
  Shutdown_PotDialog();
  // The generic potentiostat's range field holds the gain itself: its
  // default and the AD channel follow it.
  Settings_Setup.ActiveAmpl = 9;
  ActiveAmplToAmplKind_Amplifier();
  ASSERT_TRUE(Initialize_PotDialog());
  potdialog::SetValue(IRangeItem_PotDialog, 2e-3);
  ResyncCurrentRange_PotDialog();
  EXPECT_DOUBLE_EQ(c.IGain.value, 2e-3);
  EXPECT_DOUBLE_EQ(c.IGain.storedValue, 2e-3);
  EXPECT_DOUBLE_EQ(IO_Digitizer.adChannels[6].factor, 2e-3);
}

TEST_F(RangesWindow, CurrentItemsShowTheRangesUnitsAndDigits) {
  Open(3, 'L');
  const DialogItem* cell = potdialog::Item(ICell1Item_PotDialog);
  ASSERT_NE(cell, nullptr);
  struct Case {
    int32_t index;
    const char* unit;
    double factor;
    int32_t digits;
  };
  const Case cases[] = {{2, " A", 1.0, 2}, {4, " mA", 1e3, 1}, {7, " \xB5" "A", 1e6, 1}, {9, " \xB5" "A", 1e6, 3}};
  for (const Case& c : cases) {
    Choose(c.index);
    EXPECT_STREQ(cell->unit, c.unit) << c.index;
    EXPECT_EQ(cell->scale, c.factor) << c.index;
    EXPECT_EQ(cell->digits, c.digits) << c.index;
    EXPECT_EQ(cell->numberFormat, 1) << c.index;
  }
  // Galvanostatic: I-initial is limited to ten times the range current.
  Choose(7);  // 100 uA: 1e-4 A at 10 V
  State_ZentoTypes.AmplMode = 1;
  UpdateICellScaling_PotDialog();
  const DialogItem* initial = potdialog::Item(InitUItem_PotDialog);
  EXPECT_STREQ(initial->unit, " A");
  EXPECT_DOUBLE_EQ(initial->minimum, -1e-3);
  EXPECT_DOUBLE_EQ(initial->maximum, 1e-3);
  EXPECT_DOUBLE_EQ(initial->specific.drag.resolution, 1e-7);
}

TEST_F(RangesWindow, StimulusRangingShowsZento5xCurrentsInEngineeringNotation) {
  Open(1, 'A');
  Settings_Setup.Pot_StimRange = true;
  UpdateICellScaling_PotDialog();
  for (int32_t item : {ICell1Item_PotDialog, IDensityItem_PotDialog, InitDensityItem_PotDialog, IdcItem_PotDialog}) {
    const DialogItem* it = potdialog::Item(item);
    ASSERT_NE(it, nullptr) << item;
    EXPECT_EQ(it->numberFormat, 3) << item;
    EXPECT_EQ(it->digits, 7) << item;
    EXPECT_STREQ(it->unit, " A") << item;
  }
  Settings_Setup.Pot_StimRange = false;
  State_ZentoTypes.Z5.CurrentRange5 = 7;
  UpdateICellScaling_PotDialog();
  const DialogItem* cell = potdialog::Item(ICell1Item_PotDialog);
  EXPECT_EQ(cell->numberFormat, 1);
  EXPECT_EQ(cell->digits, 2);
  EXPECT_EQ(cell->scale, 1e6);
}

TEST_F(RangesWindow, TheAutoFilterHoldsTheFilterItems) {
  Open(3, 'N');
  ZentoState& z = State_ZentoTypes;
  struct Case {
    bool automatic;
    uint8_t response, amplifier;
    bool voltage, current, stimulus, stimulusCaption;
  };
  const Case cases[] = {{false, 0, 0, true, true, true, true},
                        {true, 0, 0, false, false, false, true},
                        {false, 2, 0, true, false, true, true},
                        {false, 0, 1, true, true, false, false}};
  for (const Case& c : cases) {
    Settings_Setup.AutoFilter = c.automatic;
    z.Z7.CurrFilterResponse = c.response;
    z.AmplIndex = c.amplifier;
    UpdateAutoFilter_PotDialog();
    EXPECT_EQ(potdialog::Item(InVoltBandwItem_PotDialog)->isEnabled, c.voltage);
    EXPECT_EQ(potdialog::Item(NotchItem_PotDialog)->isEnabled, c.voltage);
    EXPECT_EQ(potdialog::Item(IFilterRespItem_PotDialog)->isEnabled, c.voltage);
    EXPECT_EQ(potdialog::Item(IFilterItem_PotDialog)->isEnabled, c.current);
    EXPECT_EQ(potdialog::Item(OutVoltBandwItem_PotDialog)->isEnabled, c.stimulus);
    EXPECT_EQ(potdialog::Item(OutVoltBandwIItem_PotDialog)->isEnabled, c.stimulusCaption);
  }
  // A model without filters of its own keeps no auto filter.
  Shutdown_PotDialog();
  Settings_Setup.ActiveAmpl = 9;
  Settings_Setup.AutoFilter = true;
  ActiveAmplToAmplKind_Amplifier();
  ASSERT_TRUE(Initialize_PotDialog());
  UpdateAutoFilter_PotDialog();
  EXPECT_FALSE(Settings_Setup.AutoFilter);
}

TEST_F(RangesWindow, TheZento80sRangeListFollowsItsRangeAndBooster) {
  ZentoState& z = State_ZentoTypes;
  struct Case {
    char letter;  // 'B' and 'D' have the 50 A booster range
    uint8_t booster;
    bool boosterEntry, twoAmps, oneAmp;
  };
  const Case cases[] = {{'A', 0, false, true, true}, {'A', 1, true, false, true}, {'B', 0, false, false, true},
                        {'B', 2, true, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, c.letter) + std::to_string(c.booster));
    z.VersionLetter = c.letter;
    z.BoosterPresent = c.booster;
    Open(5, c.letter);
    ResyncCurrentRange_PotDialog();
    EXPECT_EQ(ItemEnabled_ModDialogUt(&Dialog_PotBase, IRangeItem_PotDialog, 0 + 1), c.boosterEntry);
    EXPECT_EQ(ItemEnabled_ModDialogUt(&Dialog_PotBase, IRangeItem_PotDialog, 2 + 1), c.twoAmps);
    EXPECT_EQ(ItemEnabled_ModDialogUt(&Dialog_PotBase, IRangeItem_PotDialog, 3 + 1), c.oneAmp);
    Shutdown_PotDialog();
  }
  // The driver shows the range it reports: ranges 0..7 as entries 2..9, a
  // booster range as entry 0, whose text names the booster.
  Open(5, 'A');
  z.Z7.CurrentRange = 4;
  UpdateIRange_Z8Ampl();
  EXPECT_EQ(Shown(), 6);
  z.Z7.CurrentRange = 13;
  UpdateIRange_Z8Ampl();
  EXPECT_EQ(Shown(), 0);
  const char fifty[] = "50 A";
  Hook_SetBoosterEntry_PotDialog(ConstStringRef(fifty, 4));
  EXPECT_STREQ(potdialog::Item(IRangeItem_PotDialog)->specific.list.entries[0].text, "50 A");
}

}  // namespace

namespace {

// A Zento 80 whose amplifier kind is not yet the serial one (the type was
// set and the kind not brought in line with it): a chosen range goes to the
// serial driver, whose reply resynchronises the window once, for either
// mode of the model.
TEST_F(RangesWindow, AZento80RangeGoesToItsDriverBeforeItsKindIsTheSerialOne) {
  struct Case {
    uint8_t type;
    uint8_t range;  // what the model's state holds afterwards
  };
  const Case cases[] = {{5, 4}, {6, 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.type));
    Open(c.type, 'A');
    State_ZentoTypes.Z7.CurrentRange = 7;
    State_StimBase.AmplKind = 0;
    Choose(6);  // "1 mA": range 4
    EXPECT_EQ(State_ZentoTypes.Z7.CurrentRange, c.range);
    ResyncCurrentRange_PotDialog();
    EXPECT_EQ(State_ZentoTypes.Z7.CurrentRange, c.range);
    Shutdown_PotDialog();
  }
}

}  // namespace
