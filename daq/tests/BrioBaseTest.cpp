/*
 * Checks that module initialisation resets the interface's scales, voltage limits, channel counts,
 * FIFO length and digital output to fixed defaults, and how interface kinds turn into names.
 */
#include "daq/BrioBase.h"

#include <gtest/gtest.h>

#include <string>

TEST(BrioBase, DefaultsSpanTheSixteenBitRangeAtThirtyTwoHundredUnitsPerVolt) {
  // Off-default values are set first, so the expectations below show that InitModule_BrioBase
  // overwrites them.
  MaxInVolts_BrioBase = 0.0;
  AdcUnitsPerVolt_BrioBase[AdcChannels_BrioBase - 1] = 1.0;
  DigitalOutState_BrioBase = 0xFFFF;
  InitModule_BrioBase();
  EXPECT_DOUBLE_EQ(AdcUnitsPerVolt_BrioBase[AdcChannels_BrioBase - 1], 3200.0);
  EXPECT_DOUBLE_EQ(DacUnitsPerVolt_BrioBase[0], 3200.0);
  // The largest and smallest converter words give back these volts.
  EXPECT_DOUBLE_EQ(MaxInVolts_BrioBase * 3200.0, 32767.0);
  // The smallest word, -32768, divided by 3200 units per volt gives -10.24 V.
  EXPECT_DOUBLE_EQ(MinOutVolts_BrioBase, -10.24);
  EXPECT_EQ(NumberAdcChannels_BrioBase, 8);
  EXPECT_EQ(NumberDacChannels_BrioBase, 4);
  EXPECT_EQ(FIFOLength_BrioBase, 16384);
  EXPECT_EQ(DigitalOutState_BrioBase, 0);
  EXPECT_TRUE(WriteToTermIO_BrioBase);
}

TEST(BrioBase, InterfaceNames) {
  struct Case {
    uint8_t kind;
    const char* before;
    const char* name;
  };
  const Case cases[] = {
      {0, "x", "Brio-2"}, {3, "", "Tavi 4+4"}, {4, "old", "No AD-Board"},
      // An unknown kind keeps the text and appends "???".
      {7, "B", "B???"},
  };
  for (const Case& c : cases) {
    char text[40];
    Assign_Strings(text, ConstStringRef(c.before, 39));
    // Known kinds replace the text with their name.
    ToInterfaceName_BrioBase(c.kind, text);
    EXPECT_EQ(std::string(text), c.name) << int(c.kind);
  }
}
