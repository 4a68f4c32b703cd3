/*
 * Checks how the ADC and DAC lists of a channel dialog are named and enabled for different active
 * amplifier types, and for two amplifier states side by side. The fixture switches to the
 * potentiostat program and builds a fresh configuration. It starts the stimulus, interface and
 * amplifier modules and gives each case a newly prepared one-item list dialog. Each test fills
 * that list through the dialog utilities' ADC or DAC list, updates it with or without disabling,
 * and compares the entry texts and the set of enabled entries with a table of cases. TearDown puts
 * back the two menu hooks and the program kind.
 */
#include "amplifier/Amplifier.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "daq/BrioBase.h"
#include "dialogs/DialogUt.h"
#include "dialogs/tests/DialogWorld.h"
#include "potentiostat/ZentoTypes.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"

using namespace world;

namespace {

// The potentiostat program with a Zento 70 whose monitors are on ADC 0 and 1
// and whose stimulus comes from DAC 2, on an interface of 8 ADC and 4 DAC
// channels; the amplifier module started as the program starts it.
class AmplifierChannels : public DialogWorld {
 protected:
  // The channel settings are written after the stimulus and interface modules start and before
  // InitModules_Amplifier runs, so the amplifier's initialisation sees ActiveAmpl 4 with current
  // on ADC 0, voltage on ADC 1 and the stimulus on DAC 2.
  void SetUp() override {
    DialogWorld::SetUp();
    savedKind_ = ProgramKind_StimBase;
    ProgramKind_StimBase = KindPotentiostat_StimBase;
    Settings_Setup = ConfigurationRecord{};
    InitModule_StimBase();
    InitModule_BrioBase();
    Settings_Setup.ActiveAmpl = 4;
    Settings_Setup.AmplBoards = 1;
    Settings_Setup.CurrentIn = 0;
    Settings_Setup.VoltageIn = 1;
    Settings_Setup.HoldOut = 2;
    InitModules_Amplifier();
  }
  // The menu hooks go back to the values the member initialisers captured when the fixture was
  // built, so later tests see the hooks as they were before this fixture.
  void TearDown() override {
    Hook_UpdateAdcMenu_Amplifier = savedAdc_;
    Hook_UpdateDacMenu_Amplifier = savedDac_;
    ProgramKind_StimBase = savedKind_;
    DialogWorld::TearDown();
  }

  // A prepared dialog whose item 1 is a list.
  DialogRecord* ListDialog() {
    // Each call frees the previous dialog's heap and clears the record, so one test can prepare a
    // fresh list once per case without leaking the last one.
    if (dialog_.heap != nullptr) Delete_Buffer(dialog_.heap);
    ClearRecord_ModDialogUt(&dialog_);
    EXPECT_TRUE(InitializeRecord_ModDialogUt(&dialog_, items_, false, false, "Channels", "Channels", 0, 10, 1, 100,
                                             300, 200, 150, 0));
    FillTextField_ModDialogUt(&dialog_, 1, List_ItemKind, "Chan", false, "", 10, 30, 80, 16);
    return &dialog_;
  }
  // List entries are counted from 1 and the entries array from 0; item 1 is the list that
  // ListDialog fills.
  std::string Entry(int32_t n) const { return dialog_.items[1]->specific.list.entries[n - 1].text; }
  // The entries 1..count that are enabled.
  std::vector<int32_t> EnabledEntries(int32_t count) {
    std::vector<int32_t> enabled;
    for (int32_t n = 1; n <= count; ++n)
      if (ItemEnabled_ModDialogUt(&dialog_, 1, n)) enabled.push_back(n);
    return enabled;
  }

  DialogRecord dialog_{};
  DialogItemPtr items_[2];
  uint8_t savedKind_ = 0;
  // These initialisers run when the fixture object is built, before SetUp, so they hold the hooks
  // from before the amplifier modules were started.
  void (*savedAdc_)(DialogRecord*, int32_t, bool) = Hook_UpdateAdcMenu_Amplifier;
  void (*savedDac_)(DialogRecord*, int32_t, bool) = Hook_UpdateDacMenu_Amplifier;
};

}  // namespace

// Type 4 names ADC 0 and 1 after the monitors and ADC 7 after the multiplexer, and disabling
// removes exactly those three entries (1, 2 and 8) from the enabled set. Entry 9 keeps its plain
// name.
TEST_F(AmplifierChannels, TheAdcListNamesThePotentiostatsMonitorsAndTheMultiplexer) {
  struct Case {
    uint8_t amplifier;
    bool disable;
    const char* names[8];
    std::vector<int32_t> enabled;
  };
  const Case cases[] = {
      {4, false, {"I-mon", "E-mon", "AD-2", "AD-3", "AD-4", "AD-5", "AD-6", "Mux"}, {1, 2, 3, 4, 5, 6, 7, 8}},
      {4, true, {"I-mon", "E-mon", "AD-2", "AD-3", "AD-4", "AD-5", "AD-6", "Mux"}, {3, 4, 5, 6, 7}},
      // A Zento 80 assigns no channels of its own: only its monitor names stay.
      {5, true, {"I-mon", "E-mon", "AD-2", "AD-3", "AD-4", "AD-5", "AD-6", "AD-7"}, {1, 2, 3, 4, 5, 6, 7, 8}},
  };
  // The list is rebuilt for every case, so names and enabling from the previous case cannot carry
  // over.
  for (const Case& c : cases) {
    Settings_Setup.ActiveAmpl = c.amplifier;
    AdcList_DialogUt(ListDialog(), 1, false, false);
    UpdateAdcMenu_DialogUt(&dialog_, 1, false, false, c.disable);
    for (int32_t n = 1; n <= 8; ++n) EXPECT_EQ(Entry(n), c.names[n - 1]) << int(c.amplifier) << c.disable;
    EXPECT_EQ(Entry(9), "AD-8");
    // The interface has no ADC 8 to 15.
    EXPECT_EQ(EnabledEntries(16), c.enabled) << int(c.amplifier) << c.disable;
  }
}

// DAC 2 is HoldOut, so entry 3 is the stimulus output. Under type 3, disabling takes that entry
// out; under type 5 it keeps the name but stays enabled.
TEST_F(AmplifierChannels, TheDacListNamesTheStimulusOutput) {
  struct Case {
    uint8_t amplifier;
    bool disable;
    const char* third;
    std::vector<int32_t> enabled;
  };
  const Case cases[] = {
      {3, false, "Stim-out", {1, 2, 3, 4}},
      {3, true, "Stim-out", {1, 2, 4}},
      {5, true, "Stim-out", {1, 2, 3, 4}},  // named by the dialogs, not disabled by the amplifier
  };
  for (const Case& c : cases) {
    Settings_Setup.ActiveAmpl = c.amplifier;
    DacList_DialogUt(ListDialog(), 1, false, false, false, false, false);
    UpdateDacMenu_DialogUt(&dialog_, 1, false, false, false, false, false, c.disable);
    EXPECT_EQ(Entry(3), c.third);
    EXPECT_EQ(Entry(1), "DA-0");
    // The interface has DAC 0 to 3 only.
    EXPECT_EQ(EnabledEntries(8), c.enabled) << int(c.amplifier) << c.disable;
  }
}

// The names come from each amplifier state's own ADC and DAC numbers. Slot 0 gives entries 1, 2
// and 7 (ADC 0, 1 and 6), and slot 1 gives entries 3, 4 and 8, where its multiplexer code 18 lands
// on ADC 7. The stimuli are DAC 2 and 3, so with disabling only entries 1 and 2 remain enabled.
TEST_F(AmplifierChannels, TwoAmplifiersNameTheirMonitorsAndStimuliEach) {
  Settings_Setup.ActiveAmpl = 1;
  Settings_Setup.AmplBoards = 2;
  State_ZentoTypes = ZentoState{};
  State_ZentoTypes.HasSecondAmpl = true;
  const int16_t adcs[2][3] = {{0, 1, 6}, {2, 3, 18}};  // 18: the multiplexer behind ADC 7
  for (int slot = 0; slot < 2; ++slot) {
    States_ZentoTypes[slot] = ZentoState{};
    States_ZentoTypes[slot].CurrentAdc = adcs[slot][0];
    States_ZentoTypes[slot].VoltageAdc = adcs[slot][1];
    States_ZentoTypes[slot].MuxAdc = adcs[slot][2];
    States_ZentoTypes[slot].StimDac = int16_t(slot == 0 ? 2 : 3);
  }
  AdcList_DialogUt(ListDialog(), 1, false, false);
  UpdateAdcMenu_DialogUt(&dialog_, 1, false, false, false);
  const char* const names[] = {"Imon-1", "Emon-1", "Imon-2", "Emon-2", "AD-4", "AD-5", "Mux", "Mux"};
  for (int32_t n = 1; n <= 8; ++n) EXPECT_EQ(Entry(n), names[n - 1]) << n;
  DacList_DialogUt(ListDialog(), 1, false, false, false, false, false);
  UpdateDacMenu_DialogUt(&dialog_, 1, false, false, false, false, false, true);
  EXPECT_EQ(Entry(3), "Stim-1");
  EXPECT_EQ(Entry(4), "Stim-2");
  EXPECT_EQ(EnabledEntries(8), (std::vector<int32_t>{1, 2}));
  // HasSecondAmpl lives in the shared Zento state, so it is cleared here to keep it from reaching
  // later tests.
  State_ZentoTypes.HasSecondAmpl = false;
}
