#include "storage/Digitizer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "IOTestFolder.h"
#include "KeepFolders.h"
#include "runtime/Buffer.h"
#include "runtime/TermIO.h"
#include "storage/IOBase.h"
#include "storage/SetupProcs.h"
#include "storage/StimBase.h"
#include "platform/sys/tests/Restore.h"

namespace {

ConstStringRef Ref(const std::string& s) { return ConstStringRef(s.c_str(), int32_t(s.size())); }

// The program as delivered, its defaults made from a cleared configuration
// in a folder of its own.
class Digitizer : public ::testing::Test {
protected:
  void SetUp() override
  {
    InitModule_Buffer();
    InitModule_TermIO();
    EchoToStdout_TermIO = false;
    Initialize_IOBase();
    std::filesystem::create_directory(folder_ / "common");
    ASSERT_EQ(SetDirectory_IOBase(Ref(folder_ / "common/")), NoError_IOBase);
    ProgramKind_StimBase = KindPotentiostat_StimBase;
    AmplOnly_StimBase = true;
    InitModule_StimBase();
    Assign_Strings(ProgramName_StimBase, "Quorix");
    Settings_Setup = ConfigurationRecord{};
    IO_Digitizer = DigitizerRecord{};
    InitSettings_SetupProcs(false);
  }
  void TearDown() override
  {
    SetDirectory_IOBase("");
    Shutdown_Buffer();
  }
  KeepFolders folders_;  // the cases make folders of their own the current one
  IOTestFolder folder_;
};

TEST_F(Digitizer, DefaultsFromAClearedConfiguration)
{
  const DigitizerChannel& da3 = IO_Digitizer.daChannels[3];
  EXPECT_STREQ(da3.name, "Dac-3");
  EXPECT_STREQ(da3.unit, "V");
  EXPECT_EQ(da3.factor, 1.0);
  EXPECT_EQ(da3.offset, 0.0);
  const DigitizerChannel& ad15 = IO_Digitizer.adChannels[15];
  EXPECT_STREQ(ad15.name, "Adc-15");
  EXPECT_STREQ(ad15.unit, "V");
  EXPECT_EQ(ad15.factor, 1.0);
  EXPECT_STREQ(IO_Digitizer.adChannels[0].name, "Adc-0");
  EXPECT_STREQ(IO_Digitizer.daChannels[7].name, "Dac-7");

  for (const DigitizerChannel* c : {&IO_Digitizer.daChannels[0], &IO_Digitizer.daChannels[7],
                                    &IO_Digitizer.adChannels[0], &IO_Digitizer.adChannels[15]}) {
    EXPECT_EQ(c->presentValue, 0.0);
    EXPECT_EQ(c->shownValue, ShownNothing_Setup);
    EXPECT_EQ(c->holdingValue, 0.0);
    EXPECT_EQ(c->holdingMode, 3);
  }
  EXPECT_EQ(IO_Digitizer.lastDigitalIn, 65535);
  EXPECT_EQ(IO_Digitizer.lastDigitalOut, 65535);

  for (const LookupTable& t : IO_Digitizer.adTables) {
    EXPECT_EQ(t.factor, 1.0);
    EXPECT_EQ(t.lastRange, -1);
    EXPECT_FALSE(t.loaded);
  }
  for (const LookupTable& t : IO_Digitizer.daTables) {
    EXPECT_EQ(t.factor, 1.0);
    EXPECT_EQ(t.lastRange, -1);
  }
  EXPECT_EQ(IO_Digitizer.gainTable.lastRange, -1);
  EXPECT_FALSE(IO_Digitizer.gainTable.loaded);

  // The descriptions the table came from.
  const ConfigurationRecord& s = Settings_Setup;
  EXPECT_STREQ(s.AdcTheo[15].name, "Adc-15");
  EXPECT_EQ(s.AdcTheo[15].storedValue, 1.0);
  EXPECT_EQ(s.AdcTheo[15].source, 16);
  EXPECT_FALSE(s.AdcTheo[15].show);
  EXPECT_STREQ(s.DacTheo[3].name, "Dac-3");
  EXPECT_EQ(s.DacTheo[3].tableInUse, 0);
}

// The table follows the descriptions: DA name, unit, factor and offset; AD
// name, unit, the value as factor and the offset. Present and holding values
// start over; what the I/O controls last showed stays.
TEST_F(Digitizer, InitIORecCopiesTheDescriptions)
{
  ConfigurationRecord& s = Settings_Setup;
  Assign_Strings(s.DacTheo[2].name, "Stim-out");
  Assign_Strings(s.DacTheo[2].unit, "mV");
  s.DacTheo[2].factor = 0.001;
  s.DacTheo[2].offset = 0.25;
  Assign_Strings(s.AdcTheo[4].name, "Imon");
  Assign_Strings(s.AdcTheo[4].unit, "A");
  s.AdcTheo[4].factor = 7.0;  // not the AD channel's factor
  s.AdcTheo[4].value = 2.5e-9;
  s.AdcTheo[4].offset = -0.1;
  DigitizerChannel& ad4 = IO_Digitizer.adChannels[4];
  ad4.presentValue = 3.0;
  ad4.shownValue = 4.0;
  ad4.holdingValue = 5.0;
  ad4.holdingMode = 1;

  InitIORec_SetupProcs();
  const DigitizerChannel& da2 = IO_Digitizer.daChannels[2];
  EXPECT_STREQ(da2.name, "Stim-out");
  EXPECT_STREQ(da2.unit, "mV");
  EXPECT_EQ(da2.factor, 0.001);
  EXPECT_EQ(da2.offset, 0.25);
  EXPECT_STREQ(ad4.name, "Imon");
  EXPECT_STREQ(ad4.unit, "A");
  EXPECT_EQ(ad4.factor, 2.5e-9);
  EXPECT_EQ(ad4.offset, -0.1);
  EXPECT_EQ(ad4.presentValue, 0.0);
  EXPECT_EQ(ad4.holdingValue, 0.0);
  EXPECT_EQ(ad4.holdingMode, 3);
  EXPECT_EQ(ad4.shownValue, 4.0);
}

// Resetting the channel definitions: the amplifier's inputs and outputs
// return to none, the AD lookup tables go only when asked, the DA ones always,
// and the I/O controls redraw every value.
TEST_F(Digitizer, InitAdcAndDacResetsDescriptionsAndTable)
{
  ConfigurationRecord& s = Settings_Setup;
  for (bool clearTables : {false, true}) {
    SCOPED_TRACE(clearTables);
    Assign_Strings(s.AdcTheo[1].tableFile, "adc1.tab");
    Assign_Strings(s.AdcTheo[1].name, "Vmon");
    s.AdcTheo[1].source = 3;
    s.AdcInputRanges[1] = 2;
    Assign_Strings(s.DacTheo[0].tableFile, "dac0.tab");
    s.DacTheo[0].tableInUse = 1;
    s.HoldOut = 0;
    s.CurrentIn = 1;
    s.VoltageIn = 2;
    s.VmonInScale = 3.0;
    s.TestTrigBit = 4;
    IO_Digitizer.daChannels[5].shownValue = 1.0;
    IO_Digitizer.daChannels[5].holdingMode = 0;
    IO_Digitizer.lastDigitalOut = 12;

    InitAdcAndDac_SetupProcs(clearTables);
    EXPECT_STREQ(s.AdcTheo[1].tableFile, clearTables ? "" : "adc1.tab");
    EXPECT_STREQ(s.AdcTheo[1].name, "Adc-1");
    EXPECT_EQ(s.AdcTheo[1].source, 16);
    EXPECT_EQ(s.AdcTheo[1].value, 1.0);
    EXPECT_EQ(s.AdcTheo[1].shownValue, ShownNothing_Setup);
    EXPECT_EQ(s.AdcInputRanges[1], 0);
    EXPECT_STREQ(s.DacTheo[0].tableFile, "");
    EXPECT_EQ(s.DacTheo[0].tableInUse, 0);
    EXPECT_EQ(s.HoldOut, -1);
    EXPECT_EQ(s.CurrentIn, -1);
    EXPECT_EQ(s.VoltageIn, -1);
    EXPECT_EQ(s.VmonInScale, 1.0);
    EXPECT_EQ(s.TestTrigBit, 0);
    EXPECT_EQ(IO_Digitizer.daChannels[5].shownValue, ShownNothing_Setup);
    EXPECT_EQ(IO_Digitizer.daChannels[5].holdingMode, 3);
    EXPECT_EQ(IO_Digitizer.lastDigitalOut, 65535);
  }
}

// An amplifier module takes over the reset of its inputs and outputs.
TEST_F(Digitizer, AmplifierHookReplacesTheDefaultReset)
{
  static int calls;
  calls = 0;
  Restore amplifier(Hook_InitAdcAndDac_Amplifier, [] { ++calls; });
  Settings_Setup.HoldOut = 2;
  InitAdcAndDac_SetupProcs(false);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(Settings_Setup.HoldOut, 2);
  EXPECT_STREQ(Settings_Setup.AdcTheo[0].name, "Adc-0");
}

}  // namespace
