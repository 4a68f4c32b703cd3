/*
 * Checks the shared Zento state module. It covers error codes turned into text appended to a
 * caller's buffer, and the defaults InitModule_ZentoTypes writes over any earlier contents. It
 * also covers SyncState_ZentoTypes, which copies the shared values from the active state into one
 * slot. The last checks cover the patch-clamp board test and the layout that keeps both model
 * parts at one address.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "daq/BrioBase.h"
#include "potentiostat/PotBase.h"
#include "potentiostat/ZentoTypes.h"
#include "runtime/Strings.h"

namespace {

std::string Text() {
  // The buffer starts with "E: ", so each result reads as that prefix followed by the message.
  char text[40] = "E: ";
  ErrorText_ZentoTypes(text);
  return text;
}

TEST(ZentoTypesTest, ErrorTextsAppendAndUnknownCodesSayUnknow) {
  InitModule_ZentoTypes();
  const struct {
    uint8_t code;
    const char* text;
  } cases[] = {{0, "E: no error"},        {2, "E: unknow error"},    {3, "E: no SCALE file loaded"},
               {4, "E: no mux-gain"},     {5, "E: mux-gain not OK"}, {10, "E: unknown version (faulty?)"},
               {15, "E: AD/DA-board not initialized"},             {19, "E: not implemented"},
               {20, "E: unknow error"},   {255, "E: unknow error"}};
  for (const auto& c : cases) {
    Error_ZentoTypes = c.code;
    EXPECT_EQ(Text(), c.text) << int(c.code);
  }
  Assign_Strings(ErrorText_BrioBase, "board gone");
  Error_ZentoTypes = 1;
  EXPECT_EQ(Text(), "E: board gone");
  // The caller's capacity holds.
  Error_ZentoTypes = 18;
  // A 12-byte buffer keeps 11 characters: the 3-character prefix and the first 8 of the message.
  char small[12] = "E: ";
  ErrorText_ZentoTypes(small);
  EXPECT_STREQ(small, "E: fatal er");
}

TEST(ZentoTypesTest, InitGivesTheDefaultsAndTheDelays) {
  // Filling the state with a nonzero byte pattern shows that each checked field is written by init
  // rather than left over.
  std::memset(&State_ZentoTypes, 0x5A, sizeof State_ZentoTypes);
  // Error and delay start at other values; init must restore 0, 2.0 and an offset timeout of 5.0.
  Error_ZentoTypes = 7;
  CellActivateDelay_ZentoTypes = 0;
  InitModule_ZentoTypes();
  const ZentoState& s = State_ZentoTypes;
  EXPECT_EQ(s.ElectrodeArea, 1.0);
  EXPECT_EQ(s.PH, 7.0);
  EXPECT_TRUE(s.RelativeMode);
  EXPECT_EQ(s.AmplName[0], 0);
  EXPECT_EQ(s.VersionLetter, 0);
  EXPECT_EQ(s.Z7.Capabilities, 0);
  EXPECT_EQ(s.EInitial, 0.0);
  EXPECT_EQ(Error_ZentoTypes, 0);
  EXPECT_EQ(CellActivateDelay_ZentoTypes, 2.0);
  EXPECT_EQ(OffsetTimeout_ZentoTypes, 5.0);
}

TEST(ZentoTypesTest, SyncCopiesTheSharedValuesAndFixesTheSlotsRoles) {
  InitModule_ZentoTypes();
  // The slots are zeroed and given opposite roles, so the test sees the sync reassign them: slot 0
  // ends false and slot 1 true.
  std::memset(States_ZentoTypes, 0, sizeof States_ZentoTypes);
  States_ZentoTypes[0].IsSecondAmpl = true;
  States_ZentoTypes[1].IsSecondAmpl = false;
  States_ZentoTypes[0].EInitial = 0.3;  // not shared
  ZentoState& s = State_ZentoTypes;
  s.VersionLetter = 'N';
  s.OCP = 0.12;
  s.PH = 4.5;
  s.EZero = 0.2;
  s.RelativeMode = false;
  s.EZeroMode = 2;
  s.RefElectrode = 'C';
  s.HasSecondAmpl = true;
  s.TakeOverOnModeSwitch = true;
  s.EInitial = 0.9;
  // Slot 0 takes the shared values and AmplIndex 1 but keeps its own EInitial of 0.3. Slot 1 is
  // not written.
  SyncState_ZentoTypes(0, 1);
  const ZentoState& d = States_ZentoTypes[0];
  EXPECT_EQ(d.VersionLetter, 'N');
  EXPECT_EQ(d.OCP, 0.12);
  EXPECT_EQ(d.PH, 4.5);
  EXPECT_EQ(d.EZero, 0.2);
  EXPECT_FALSE(d.RelativeMode);
  EXPECT_EQ(d.EZeroMode, 2);
  EXPECT_EQ(d.RefElectrode, 'C');
  EXPECT_TRUE(d.HasSecondAmpl);
  EXPECT_TRUE(d.TakeOverOnModeSwitch);
  EXPECT_EQ(d.EInitial, 0.3);
  EXPECT_EQ(d.AmplIndex, 1);
  EXPECT_FALSE(d.IsSecondAmpl);
  EXPECT_TRUE(States_ZentoTypes[1].IsSecondAmpl);
  EXPECT_EQ(States_ZentoTypes[1].VersionLetter, 0) << "only the named slot takes the values";
}

TEST(ZentoTypesTest, OnlyASecondAmplifierMarkedAsBoardIsThePatchClampBoard) {
  // The result is true only when both IsSecondAmpl and Z5.Kova6Board are set.
  ZentoState s{};
  s.IsSecondAmpl = true;
  EXPECT_FALSE(IsKova6Board_ZentoTypes(s));
  s.Z5.Kova6Board = true;
  EXPECT_TRUE(IsKova6Board_ZentoTypes(s));
  s.IsSecondAmpl = false;
  EXPECT_FALSE(IsKova6Board_ZentoTypes(s));
}

TEST(ZentoTypesTest, TheTwoFamiliesShareTheModelPart) {
  // Both variants live in one record copied as one block.
  ZentoState s{};
  // Z7 and Z5 start at one address, and the slot array is exactly two states in size.
  EXPECT_EQ(static_cast<void*>(&s.Z7), static_cast<void*>(&s.Z5));
  EXPECT_EQ(sizeof States_ZentoTypes, 2 * sizeof(ZentoState));
}

}  // namespace
