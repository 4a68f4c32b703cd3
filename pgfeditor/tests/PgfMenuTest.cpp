#include <gtest/gtest.h>

#include <cstdio>

#include <string>
#include <vector>

#include "pgfeditor/tests/PgfWorld.h"
#include "platform/ui/UiFileChoice.h"
#include "platform/sys/tests/Restore.h"

// What the items show of the sequence: bindings, enabled and in-use states,
// the labels of the amplifier mode, and that a refresh leaves a pool that is
// only looked at as it was.

using namespace pgfworld;

namespace {

// The ".pgf" walker of the stimulus tests, run on files this program wrote.
std::string Walker(const std::string& arguments) {
  // The folder of test data names this folder's tests; the walker is beside
  // the stimulus tests of the same tree.
  std::string tree = QUORIX_TEST_DATA;
  tree.erase(tree.rfind("pgfeditor/tests/data"));
  const std::string command =
      "/usr/bin/python3 '" + tree + "stimulus/tests/pgf_walker.py' " + arguments + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return "popen failed";
  std::string text;
  char chunk[4096];
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0) text.append(chunk, n);
  pclose(pipe);
  return text;
}


class PgfMenu : public PgfWorld {
 protected:
  StimulationRecord* S() { return Seq(1); }
  StimChannelRecord* C1() { return Chn(S(), 1); }
  static const char* Text(int32_t item) { return Item(item)->text; }
};

class PotentiostatMenu : public PgfMenu {
 protected:
  uint8_t Kind() const override { return KindPotentiostat_StimBase; }
};

bool Unit(StringRef unit) {
  Assign_Strings(unit, "nm");
  return true;
}
void WavelengthUnit(StringRef unit) { Unit(unit); }

}  // namespace

TEST_F(PgfMenu, TheModeLabelsFollowTheChannelsStimulus) {
  struct Case {
    uint16_t stimToDac;
    uint8_t dacMode;
    uint8_t amplMode;
    const char* vhold;
    const char* voltage;
    const char* scanRate;
    const char* incrMode;
    double holdingScale;
  };
  const Case cases[] = {
      {UseStimScale_Stim, 1, 1, "V-membrane [mV]  (display)", "Voltage [mV]", "Scan Rate [V/s]", "V-incr. Mode",
       1000.0},
      {UseStimScale_Stim, 1, 2, "I-membrane [pA]  (display)", "Current [pA]", "Scan Rate [A/s]", "I-incr. Mode",
       1000.0},
      {DacScaling_Stim, 1, 1, "Amplitude  (display)", "Amplitude", "Scan Rate [1/s]", "", 1.0},
      {0, 1, 1, "Voltage [V]  (display)", "Voltage [V]", "Scan Rate [V/s]", "V-incr. Mode", 1.0},
      {Wavelength_Stim, 1, 1, "Wavelength [nm]  (display)", "Wavelength [nm]", "Scan Rate", "", 1.0},
      {0, 2, 1, "Amplitude  (display)", "Amplitude", "Scan Rate [1/s]", "", 1.0},
  };
  {
    Restore unit(Hook_GetUnit_Photometry, WavelengthUnit);
    for (const Case& c : cases) {
      C1()->StimToDac = c.stimToDac;
      C1()->DacMode = c.dacMode;
      C1()->AmplMode = c.amplMode;
      UpdateEverything_PgfBase(false);
      EXPECT_STREQ(Text(VholdH_PgfFill), c.vhold) << c.stimToDac << "/" << int(c.amplMode);
      EXPECT_STREQ(Text(SegRow2_PgfFill), c.voltage) << c.stimToDac << "/" << int(c.amplMode);
      EXPECT_STREQ(Text(SegRow8_PgfFill), c.scanRate) << c.stimToDac << "/" << int(c.amplMode);
      EXPECT_STREQ(Text(SegRow4_PgfFill), c.incrMode) << c.stimToDac << "/" << int(c.amplMode);
      EXPECT_EQ(Item(Vmemb_PgfFill)->scale, c.holdingScale) << c.stimToDac << "/" << int(c.amplMode);
    }
  }
  // Current clamp in the patch-clamp kind: the holding item in pA, unlimited.
  C1()->StimToDac = UseStimScale_Stim;
  C1()->DacMode = ModeAnalog_Stim;
  C1()->AmplMode = 2;
  UpdateEverything_PgfBase(false);
  EXPECT_EQ(Item(Vmemb_PgfFill)->maximum, 3.4028234663852886e38);
  EXPECT_EQ(Item(Vmemb_PgfFill)->maxLength, 10);
  EXPECT_STREQ(VmembrText_PgfBase, "I-memb");
}

TEST_F(PotentiostatMenu, ThePotentiostatNamesPotentialAndCurrent) {
  C1()->AmplMode = 2;
  UpdateEverything_PgfBase(false);
  EXPECT_STREQ(Text(VholdH_PgfFill), "I-initial [A]  (display)");
  EXPECT_STREQ(Text(SegRow5_PgfFill), "I-fact./incr. [A]");
  EXPECT_STREQ(Text(SegRow4_PgfFill), "I-incr. Mode");
  EXPECT_EQ(Item(Vmemb_PgfFill)->maximum, 50.0);
  C1()->AmplMode = 1;
  UpdateEverything_PgfBase(false);
  EXPECT_STREQ(Text(VholdH_PgfFill), "E-initial [V]  (display)");
  EXPECT_STREQ(Text(SegRow4_PgfFill), "E-incr. Mode");
  EXPECT_STREQ(VmembrText_PgfBase, "E-init");
}

TEST_F(PgfMenu, ColumnsBeyondTheLastSegmentShowNothingAndOnlyTheNextOneTakesAClass) {
  UpdateEverything_PgfBase(false);
  EXPECT_TRUE(Item(SegItem_PgfFill(4, Class_PgfFill))->isEnabled);
  EXPECT_EQ(ListValue(SegItem_PgfFill(4, Class_PgfFill)), 0);
  EXPECT_FALSE(Item(SegItem_PgfFill(5, Class_PgfFill))->isEnabled);
  EXPECT_FALSE(Item(SegItem_PgfFill(6, Class_PgfFill))->isEnabled);
  for (int32_t k : {Ampl_PgfFill, Dur_PgfFill, Vinc_PgfFill, Tfact_PgfFill}) {
    const DialogItem* it = Item(SegItem_PgfFill(5, k));
    EXPECT_EQ(it->valueAddress, &it->value) << k;
    EXPECT_EQ(it->zeroText, 2) << k;
  }
  // A channel without a stimulus takes no voltages.
  C1()->DacMode = ModeOff_Stim;
  UpdateEverything_PgfBase(false);
  EXPECT_FALSE(Item(SegItem_PgfFill(1, Ampl_PgfFill))->isEnabled);
  EXPECT_TRUE(Item(SegItem_PgfFill(1, Dur_PgfFill))->isEnabled);
  // The first channel row without a DA output keeps StimScale only.
  EXPECT_EQ(C1()->StimToDac, UseStimScale_Stim);
}

TEST_F(PgfMenu, TheCurrentChannelStepsBackToTheLastOne) {
  ActiveChnIndex_PgfBase = 5;
  UpdateEverything_PgfBase(false);
  EXPECT_EQ(ActiveChnIndex_PgfBase, 1);
  EXPECT_EQ(GetCurrentChannel_PgfDialog(), C1());
}

TEST_F(PgfMenu, ASequenceThatIsNotContinuousLosesItsBreakSettings) {
  S()->BreakOnNext = true;
  C1()->BreakMode = 2;
  State_StimBase.PgfModified = false;
  UpdateEverything_PgfBase(false);
  EXPECT_FALSE(S()->BreakOnNext);
  EXPECT_EQ(C1()->BreakMode, 0);
  EXPECT_FALSE(Item(CondBreakH_PgfFill)->isEnabled);
  EXPECT_TRUE(State_StimBase.PgfModified);
  // A continuous one keeps them, marked.
  Seg(C1(), 3)->SegmentClass = Continuous_Stim;
  S()->BreakOnNext = true;
  C1()->BreakMode = 2;
  UpdateEverything_PgfBase(false);
  EXPECT_TRUE(Item(CondBreakH_PgfFill)->isEnabled);
  EXPECT_EQ(ListValue(CondBreakH_PgfFill), 2);
  EXPECT_EQ(*Item(CondBreakH_PgfFill)->specific.list.markSet, (1 << 2) | (1 << 5));
  // Choosing Break on "next" off keeps the channel's mode.
  EXPECT_TRUE(Mark(CondBreakH_PgfFill, 5));
  EXPECT_FALSE(S()->BreakOnNext);
  EXPECT_EQ(C1()->BreakMode, 2);
  EXPECT_TRUE(Mark(CondBreakH_PgfFill, 3));
  EXPECT_EQ(C1()->BreakMode, 3);
}

TEST_F(PgfMenu, TheLeakRangeIsShownForAChannelWithLeaks) {
  C1()->LeakOn = true;
  C1()->LeakSize = -0.25;
  Seg(C1(), 2)->Voltage = 0.04;
  UpdateEverything_PgfBase(false);
  EXPECT_EQ(std::string(Text(LeakMax_PgfFill)).rfind("(min / max = ", 0), 0u);
  EXPECT_NE(std::string(Text(LeakMax_PgfFill)).find("V / "), std::string::npos);
  EXPECT_EQ(Item(LeakHold_PgfFill)->valueAddress, &C1()->LeakHolding);
  C1()->LeakOn = false;
  UpdateEverything_PgfBase(false);
  EXPECT_STREQ(Text(LeakMax_PgfFill), "");
  EXPECT_NE(Item(LeakHold_PgfFill)->valueAddress, &C1()->LeakHolding);
}

TEST_F(PgfMenu, APoolOnlyLookedAtSavesUnchanged) {
  // The pool as the program writes it, of two sequences of two channels.
  ASSERT_TRUE(Copy_Tree(PgfPoolTree_PgfBase, C1(), S(), 2));
  Chn(S(), 2)->DacMode = ModeOff_Stim;
  Chn(S(), 2)->StimToDac = 0;
  Chn(S(), 2)->AdcChannel = 1;
  for (int32_t n = 4; n <= 8; ++n) ASSERT_TRUE(Copy_Tree(PgfPoolTree_PgfBase, Seg(C1(), 1), C1(), n));
  ASSERT_TRUE(Copy_Tree(PgfPoolTree_PgfBase, S(), PgfPoolRoot_PgfBase, 2));
  Assign_Strings(Seq(2)->EntryName, "Two");
  // Written, and read back as every load reads it (checking each sequence),
  // the pool is the program's own.
  const std::string made = folder / "made.pgf";
  Assign_Strings(Settings_Setup.PgfFile, ConstStringRef(made.c_str(), int32_t(made.size())));
  ASSERT_TRUE(Save_PgfPool());
  ASSERT_TRUE(Load_PgfPool());
  const std::string first = folder / "first.pgf";
  Assign_Strings(Settings_Setup.PgfFile, ConstStringRef(first.c_str(), int32_t(first.size())));
  ASSERT_TRUE(Save_PgfPool());
  AnswerButton(0);
  PushAnswer_UiFileChoice(first);
  ASSERT_TRUE(Act(Load_PgfFill));

  // Every view, both sequences, rows and pages, every picture mode, the
  // listing and the copy.
  for (int32_t tab : {CondensedView_PgfFill, CartoonView_PgfFill, FullView_PgfFill}) ASSERT_TRUE(Act(tab));
  for (int32_t seq : {Seq0_PgfFill + 2, Seq0_PgfFill}) {
    ASSERT_TRUE(Act(seq));
    for (int32_t r : {2, 1}) ASSERT_TRUE(Act(ChnItem_PgfFill(r, Chan_PgfFill)));
    for (int32_t page : {RightSeg_PgfFill, EndSeg_PgfFill, BeginSeg_PgfFill}) ASSERT_TRUE(Act(page));
    for (uint8_t mode = 0; mode <= 6; ++mode) ASSERT_TRUE(Choose(PictMode_PgfFill, mode));
    ASSERT_TRUE(Act(List_PgfFill));
    ToClipboard_PgfDialog();
  }
  const std::string second = folder / "second.pgf";
  Assign_Strings(Settings_Setup.PgfFile, ConstStringRef(second.c_str(), int32_t(second.size())));
  ASSERT_TRUE(Save_PgfPool());
  const std::string a = ReadFileText(first);
  const std::string b = ReadFileText(second);
  ASSERT_EQ(a.size(), b.size());
  size_t at = 0;
  while (at < a.size() && a[at] == b[at]) ++at;
  EXPECT_EQ(at, a.size()) << "the files differ from byte " << at;

  // An edit changes the 8 bytes of its own field only, and Undo puts the
  // file's bytes back.
  ASSERT_TRUE(Act(Seq0_PgfFill));
  ASSERT_TRUE(Type(SegItem_PgfFill(2, Ampl_PgfFill), 0.0125));
  const std::string third = folder / "third.pgf";
  Assign_Strings(Settings_Setup.PgfFile, ConstStringRef(third.c_str(), int32_t(third.size())));
  ASSERT_TRUE(Save_PgfPool());
  const std::string c = ReadFileText(third);
  ASSERT_EQ(c.size(), a.size());
  std::vector<size_t> changed;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != c[i]) changed.push_back(i);
  ASSERT_FALSE(changed.empty());
  EXPECT_LT(changed.back() - changed.front(), 8u);
  double stored = 0.0;
  std::memcpy(&stored, c.data() + changed.back() - 7, 8);
  EXPECT_EQ(stored, 0.0125);
  // Read field by field without the program's code: the one field that
  // differs is the voltage (offset 8) of the second segment (record 5: root,
  // sequence, channel, segments 1 and 2).
  EXPECT_EQ(Walker("diff '" + first + "' '" + third + "'"), "3 5 8\n");
  EXPECT_EQ(Walker("diff '" + first + "' '" + second + "'"), "same\n");
  AnswerButton(0);
  ASSERT_TRUE(Act(Undo_PgfFill));
  const std::string fourth = folder / "fourth.pgf";
  Assign_Strings(Settings_Setup.PgfFile, ConstStringRef(fourth.c_str(), int32_t(fourth.size())));
  ASSERT_TRUE(Save_PgfPool());
  EXPECT_TRUE(ReadFileText(fourth) == a);
}
