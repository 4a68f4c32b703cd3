#include <gtest/gtest.h>

#include <string>

#include "potentiostat/Z7Panel.h"
#include "potentiostat/ZentoTypes.h"

namespace {

TEST(Z7PanelTest, VersionLettersGiveNameCapabilitiesAndChannels) {
  InitModule_ZentoTypes();
  const struct {
    char letter;
    uint8_t board;
    const char* name;
    uint16_t caps;
    bool ring;
  } cases[] = {{'A', 0, "Zento71", 28, false},    {'B', 3, "Zento79_USB", 13, false},
               {'E', 0, "Zento74", 26, true},     {'K', 0, "Zento74_USB", 26, true},
               {'L', 0, "Zento71_USB", 250, false}, {'M', 0, "Zento79_USB", 235, false},
               {'N', 0, "Zento74_USB", 250, true}, {'Z', 0, "Zento70", 26, false}};
  for (const auto& c : cases) {
    State_ZentoTypes.BoardType = c.board;
    char name[16] = {};
    VersionToName_Z7Panel(c.letter, name);
    EXPECT_STREQ(name, c.name) << c.letter;
    ZentoState s{};
    s.VersionLetter = c.letter;
    s.AmplKind = 1;
    s.Z7.CurrentRange = 3;
    VersionToStateFields_Z7Panel(s);
    EXPECT_EQ(s.Z7.Capabilities, c.caps) << c.letter;
    EXPECT_EQ(s.HasSecondAmpl, c.ring) << c.letter;
    EXPECT_EQ(s.TestDac, c.board == 3 ? 10 : 0);
    EXPECT_EQ(s.CurrentGain, 1000.0);
    EXPECT_EQ(s.StatusInput, 1);
  }
  InitModule_Z7Panel();
  for (char letter : {'A', 'N'}) EXPECT_TRUE(KnownVersion_Z7Panel(letter)) << letter;
  for (char letter : {'O', ',', ' '}) EXPECT_FALSE(KnownVersion_Z7Panel(letter)) << letter;
}

TEST(Z7PanelTest, ChannelAssignmentFollowsLetterAndAmplifier) {
  InitModule_ZentoTypes();
  const struct {
    char letter;
    uint8_t index;
    int16_t stim, volt, curr;
  } cases[] = {{'N', 0, 3, 5, 6}, {'N', 1, 2, 3, 4}, {'E', 0, 0, 0, 1}, {'E', 1, 1, 2, 3}, {'C', 0, 3, 5, 6}};
  for (const auto& c : cases) {
    ZentoState s{};
    s.VersionLetter = c.letter;
    s.AmplKind = 2;
    s.AmplIndex = c.index;
    VersionToStateFields_Z7Panel(s);
    EXPECT_EQ(s.StimDac, c.stim) << c.letter << int(c.index);
    EXPECT_EQ(s.VoltageAdc, c.volt) << c.letter << int(c.index);
    EXPECT_EQ(s.CurrentAdc, c.curr) << c.letter << int(c.index);
    EXPECT_EQ(s.StatusInput, 0);
    EXPECT_EQ(s.MuxAdc, 7);
  }
  ZentoState none{};
  none.VersionLetter = 'N';
  none.AmplKind = 5;
  VersionToStateFields_Z7Panel(none);
  EXPECT_EQ(none.Z7.Capabilities, 0) << "only the register-controlled kinds";
}

TEST(Z7PanelTest, RangeAndFilterTables) {
  char text[8];
  DecodeCurrentGain_Z7Panel(13, text);
  EXPECT_STREQ(text, "50A");
  DecodeCurrentGain_Z7Panel(14, text);
  EXPECT_STREQ(text, "???");
  EXPECT_EQ(RealCurrentGain_Z7Panel(11), 1e11);
  EXPECT_EQ(RealCurrentGain_Z7Panel(12), 0.5);
  EXPECT_EQ(MaxCurrent_Z7Panel(0), 2.0);
  EXPECT_EQ(MaxCurrent_Z7Panel(-1), 2.0);
  EXPECT_EQ(VoltageFilterToBandidth_Z7Panel(0, true), 10.0);
  EXPECT_EQ(VoltageFilterToBandidth_Z7Panel(2, false), 1e3);
  EXPECT_EQ(VoltageFilterToBandidth_Z7Panel(3, false), 1e6);
  EXPECT_EQ(VoltageFilterToBandidth_Z7Panel(3, true), 100e3);
}

}  // namespace
