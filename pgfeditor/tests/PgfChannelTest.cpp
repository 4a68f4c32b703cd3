/*
 * Exercises the channel rows of the pulse generator editor through the PgfWorld fixture. Each test
 * drives dialog items as a user would, by choosing list entries, marking menu entries, acting on
 * items or typing numbers. It then checks the first sequence's channel records, the list values
 * and item texts, and the alert lines and questions the responder collected. Tests read and set
 * the editor's globals, such as CheckingEnabled_PgfBase, ChnScrollOffset_PgfBase,
 * ActiveChnIndex_PgfBase and Settings_Setup. Answers to prompts are queued with AnswerText or
 * AnswerButton before the action that asks, and hooks are replaced with Restore objects declared
 * in the test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pgfeditor/tests/PgfWorld.h"
#include "stimulus/CheckStim.h"
#include "platform/sys/tests/Restore.h"

// Channel editing: rows made and removed by their DA and AD lists, what each
// choice assigns, the exclusions among the stimulus options, compression,
// leaks, links and the rows' scrolling.

using namespace pgfworld;

namespace {

// Shortcuts onto sequence 1. Row(r, k) is the item of column k in visible row r, and row r shows
// channel ChnScrollOffset_PgfBase + r, so with offset 1 row 1 shows Ch-2.
class PgfChannel : public PgfWorld {
 protected:
  StimulationRecord* S() { return Seq(1); }
  StimChannelRecord* C(int32_t n) { return Chn(S(), n); }
  static int32_t Row(int32_t r, int32_t k) { return ChnItem_PgfFill(r, k); }
  // Channel n + 1 made by the AD list of the first empty row.
  void AddRecordingChannel(uint8_t adc) { EXPECT_TRUE(Choose(Row(Channels() + 1, ChanAD_PgfFill), adc)); }
  // The channel count is the number of entries in the sequence's tree.
  int32_t Channels() { return Entries_Tree(S()); }
};

// Installed as the lock-in link hook; it refuses every channel.
bool RefuseLink(StimulationRecord*, StimChannelRecord*, bool) { return false; }

}  // namespace

TEST_F(PgfChannel, AnADChoiceInTheEmptyRowMakesARecordingChannelLinkedToTheFirst) {
  // With one channel, row 2 is the empty row, and entry 1 of its AD list makes channel 2.
  EXPECT_TRUE(Choose(Row(2, ChanAD_PgfFill), 1));
  ASSERT_EQ(Channels(), 2);
  StimChannelRecord* c = C(2);
  EXPECT_EQ(c->AdcMode, ModeAnalog_Stim);
  EXPECT_EQ(c->AdcChannel, 1);
  EXPECT_EQ(c->LinkChannel, 1);
  EXPECT_EQ(c->DacMode, ModeOff_Stim);
  EXPECT_EQ(c->StimToDac, 0);
  // The entry's text names the unit: "V-mon" records volts.
  EXPECT_STREQ(c->AdcUnit, "V");
  EXPECT_EQ(ListValue(Row(2, ChanAD_PgfFill)), 1);
  // 9 is the DA list's value for a channel whose DA is off.
  EXPECT_EQ(ListValue(Row(2, ChanDA_PgfFill)), 9);
  EXPECT_STREQ(Item(Row(2, Chan_PgfFill))->text, "Ch-2");
  // Made by the DA list, a channel records nothing.
  EXPECT_TRUE(Choose(Row(3, ChanDA_PgfFill), 2));
  ASSERT_EQ(Channels(), 3);
  EXPECT_EQ(C(3)->DacMode, ModeAnalog_Stim);
  EXPECT_EQ(C(3)->DacChannel, 2);
  EXPECT_EQ(C(3)->AdcMode, ModeOff_Stim);
}

TEST_F(PgfChannel, BothListsOffDeleteAChannelButNeverTheFirst) {
  AddRecordingChannel(1);
  AddRecordingChannel(2);
  ASSERT_EQ(Channels(), 3);
  // Channel 3's DA is already off, so choosing entry 17 turns its AD off as well and the channel
  // goes.
  EXPECT_TRUE(Choose(Row(3, ChanAD_PgfFill), 17));
  EXPECT_EQ(Channels(), 2);
  // For channel 1 both lists are set off in turn. The second choice is refused with a question,
  // and the AD stays analog.
  EXPECT_TRUE(Choose(Row(1, ChanDA_PgfFill), 9));
  EXPECT_TRUE(Choose(Row(1, ChanAD_PgfFill), 17));
  EXPECT_EQ(Channels(), 2);
  EXPECT_EQ(Questions().back(), "You cannot delete the first channel");
  EXPECT_EQ(C(1)->AdcMode, ModeAnalog_Stim);
}

TEST_F(PgfChannel, AThirtyThirdChannelIsRefused) {
  // 31 copies of channel 1 fill the sequence to 32 channels.
  for (int32_t n = 2; n <= 32; ++n) ASSERT_TRUE(Copy_Tree(PgfPoolTree_PgfBase, C(1), S(), n));
  for (int32_t n = 2; n <= 32; ++n) C(n)->DacMode = ModeOff_Stim;
  EXPECT_TRUE(Act(PageDownChan_PgfFill));
  // Offset 29 puts channels 30..32 in rows 1..3, so row 4 is the empty row, and the choice there
  // is refused.
  EXPECT_EQ(ChnScrollOffset_PgfBase, 29);
  EXPECT_TRUE(Choose(Row(4, ChanAD_PgfFill), 3));
  EXPECT_EQ(Channels(), 32);
  EXPECT_EQ(Lines().back(), "Number of channels is limited to 32");
  // All 32 can still be selected.
  EXPECT_TRUE(Act(Row(3, Chan_PgfFill)));
  EXPECT_EQ(ActiveChnIndex_PgfBase, 32);
}

TEST_F(PgfChannel, ADAChannelOrDigitalPortTakenByAnotherIsRefused) {
  AddRecordingChannel(1);
  AddRecordingChannel(2);
  // One attempt per entry: alert is the first question expected, or nullptr when none is checked,
  // and kindAfter is channel 2's DacMode afterwards.
  struct Case {
    uint8_t firstDac;  // channel 1's DA list choice
    uint8_t choice;    // channel 2's
    const char* alert;
    uint8_t kindAfter;
  };
  const Case cases[] = {
      {0, 0, "DA-0 is already used!", ModeOff_Stim},
      {0, 1, nullptr, ModeAnalog_Stim},
      {11, 13, "Digital port is already used.", ModeOff_Stim},
      {16, 11, "Cannot use all digital ports: Dig-3 is already used!", ModeOff_Stim},
      {16, 16, nullptr, ModeDigitalBit_Stim},
  };
  for (const Case& c : cases) {
    // Each case starts from a channel 2 that uses no DA.
    C(2)->DacMode = ModeOff_Stim;
    EXPECT_TRUE(Choose(Row(1, ChanDA_PgfFill), c.firstDac));
    // Cleared after channel 1's choice, so Questions holds only what channel 2's choice asked.
    Reset_UiResponder();
    EXPECT_TRUE(Choose(Row(2, ChanDA_PgfFill), c.choice));
    std::vector<std::string> asked = Questions();
    if (c.alert != nullptr) {
      ASSERT_FALSE(asked.empty()) << int(c.choice);
      EXPECT_EQ(asked.front(), c.alert);
    }
    EXPECT_EQ(C(2)->DacMode, c.kindAfter) << int(c.firstDac) << " " << int(c.choice);
  }
}

TEST_F(PgfChannel, TheStimulusOptionsExcludeEachOther) {
  AddRecordingChannel(1);
  EXPECT_TRUE(Choose(Row(2, ChanDA_PgfFill), 1));
  StimChannelRecord* c = C(2);
  c->StimToDac = UseStimScale_Stim | DacScaling_Stim | LockInStim_Stim | Spectroscopy_Stim | UseReserved_Stim;
  c->LeakOn = true;
  // The rules themselves, without the sequence check's repairs.
  CheckingEnabled_PgfBase = false;
  UpdateEverything_PgfBase(false);
  // Marking entry 4 leaves only Wavelength_Stim, clears LeakOn, and sets the unit to nm and
  // OwnSegmentTime.
  EXPECT_TRUE(Mark(Row(2, ChanStimID_PgfFill), 4));
  EXPECT_EQ(c->StimToDac, Wavelength_Stim);
  EXPECT_FALSE(c->LeakOn);
  EXPECT_STREQ(c->DacUnit, "nm");
  EXPECT_TRUE(c->OwnSegmentTime);
  // Imaging takes the wavelength's place; StimScale then DA-Scaling.
  struct Case {
    uint16_t before;
    int32_t bit;
    uint16_t after;
  };
  // Each case starts from one option and marks one entry, and the option that entry excludes goes:
  // DacScaling plus entry 0 leaves UseStimScale alone. Entry 1 on StimScale only adds
  // RelativeToVmemb.
  const Case cases[] = {
      {Wavelength_Stim, 7, Imaging_Stim},
      {DacScaling_Stim, 0, UseStimScale_Stim},
      {UseStimScale_Stim, 5, DacScaling_Stim},
      {LockInStim_Stim, 6, Spectroscopy_Stim},
      {Spectroscopy_Stim, 3, LockInStim_Stim},
      {UseStimScale_Stim, 1, UseStimScale_Stim | RelativeToVmemb_Stim},
  };
  for (const Case& k : cases) {
    c->StimToDac = k.before;
    EXPECT_TRUE(Mark(Row(2, ChanStimID_PgfFill), k.bit));
    EXPECT_EQ(c->StimToDac, k.after) << k.before << " + bit " << k.bit;
  }
}

TEST_F(PgfChannel, CompressionKeepsSkipAndOffsetInRange) {
  StimChannelRecord* c = C(1);
  // With a factor of 4 the largest skip is 3, and the lowest offset is minus the skip.
  c->CompressionFactor = 4;
  UpdateEverything_PgfBase(false);
  const int32_t menu = Row(1, ChanCompM_PgfFill);
  // The text queued here answers the prompt the next mark opens: a skip of 5 is held at 3, and an
  // offset of -5 at -3.
  AnswerText("5");
  EXPECT_TRUE(Mark(menu, 6));
  EXPECT_EQ(c->CompressionSkip, 3);
  EXPECT_EQ(Lines().back(), " ## Skip must be < Compression! ## ");
  AnswerText("-5");
  EXPECT_TRUE(Mark(menu, 7));
  EXPECT_EQ(c->CompressionOffset, -3);
  EXPECT_EQ(Lines().back(), " ## Offset must be >= -Skip! ## ");
  // Mean, 4-byte storage and the digital filter by their marks.
  EXPECT_TRUE(Mark(menu, 1));
  EXPECT_TRUE((c->CompressionMode & CompressMean_Stim) != 0);
  EXPECT_TRUE(Mark(menu, 4));
  EXPECT_TRUE((c->CompressionMode & StoreAsReal_Stim) != 0);
  EXPECT_TRUE(Mark(menu, 9));
  EXPECT_TRUE((c->CompressionMode & CompressFilter_Stim) != 0);
  // The defaults keep the digital filter as marked.
  EXPECT_TRUE(Mark(menu, 11));
  EXPECT_EQ(c->CompressionMode, CompressFilter_Stim);
  EXPECT_EQ(c->CompressionSkip, 0);
  // A digital input stays single sample.
  c->AdcMode = ModeDigitalPort_Stim;
  UpdateEverything_PgfBase(false);
  EXPECT_TRUE(Mark(menu, 1));
  EXPECT_EQ(c->CompressionMode & CompressMean_Stim, 0);
  EXPECT_EQ(Lines().back(), " ## Cannot compute mean for digital inputs! ## ");
}

TEST_F(PgfChannel, AVirtualTracesMenuOffersOnlyItsBuildInstructions) {
  // AD entry 19 makes a virtual channel, which stores reals.
  AddRecordingChannel(19);
  StimChannelRecord* c = C(2);
  EXPECT_EQ(c->AdcMode, ModeVirtual_Stim);
  EXPECT_EQ(c->CompressionMode, StoreAsReal_Stim);
  const int32_t menu = Row(2, ChanCompM_PgfFill);
  // None of these compression entries can be chosen for a virtual channel.
  for (int32_t entry : {2, 3, 5, 6, 8, 9, 11, 13})
    EXPECT_FALSE(ItemEnabled_ModDialogUt(&Dialog_PgfDialog, menu, entry)) << entry;
  // Entry 15 shows the build instruction, or "  empty" before there is one.
  EXPECT_STREQ(Item(menu)->specific.list.entries[15].text, "  empty");
  // Build instructions that compute: stored; a wrong one asks again or cancels.
  AnswerText("2*3");
  EXPECT_TRUE(Mark(menu, 13));
  EXPECT_STREQ(c->BuildInstruction, "2*3");
  EXPECT_STREQ(Item(menu)->specific.list.entries[15].text, "2*3");
  // An instruction that does not compute asks Repeat or Cancel; cancelling keeps the instruction
  // stored before.
  AnswerText("2*(");
  AnswerButton(3);  // Cancel
  EXPECT_TRUE(Mark(menu, 14));
  EXPECT_STREQ(c->BuildInstruction, "2*3");
  EXPECT_EQ(Asked_UiResponder().back().buttons, (std::vector<std::string>{"Repeat", "Cancel"}));
}

TEST_F(PgfChannel, AResultFailingItsLinkTestWithCheckingOnIsNotAssigned) {
  // LockIn is configured, and the link hook refuses every channel while refuse exists.
  Settings_Setup.LockInOn = true;
  UpdateLockIn_PgfFill();
  Restore refuse(Hook_ValidLockInChannel_LockIn, RefuseLink);
  // In the empty row the new channel goes again.
  EXPECT_TRUE(Choose(Row(2, ChanAD_PgfFill), 49));
  EXPECT_EQ(Channels(), 1);
  // An existing channel keeps what it had.
  AddRecordingChannel(2);
  // Entry 49 on an existing channel with checking on leaves AdcMode, AdcChannel and the list value
  // as they were.
  EXPECT_TRUE(Choose(Row(2, ChanAD_PgfFill), 49));
  EXPECT_EQ(C(2)->AdcMode, ModeAnalog_Stim);
  EXPECT_EQ(C(2)->AdcChannel, 2);
  EXPECT_EQ(ListValue(Row(2, ChanAD_PgfFill)), 2);
  // Checking off: the choice is made all the same.
  CheckingEnabled_PgfBase = false;
  EXPECT_TRUE(Choose(Row(2, ChanAD_PgfFill), 49));
  // With checking off the refusal no longer applies: entry 49 gives a virtual channel on AD
  // channel 7.
  EXPECT_EQ(C(2)->AdcMode, ModeVirtual_Stim);
  EXPECT_EQ(C(2)->AdcChannel, 7);
}

TEST_F(PgfChannel, FeaturesNotConfiguredRefuseTheirEntries) {
  Settings_Setup.LockInOn = false;
  Settings_Setup.SpectroscopyOn = false;
  Settings_Setup.PhotoKind = 0;
  Settings_Setup.ImagingKind = 0;
  // Each entry belongs to a feature switched off above. Choosing it asks exactly its alert and
  // leaves channel 1's AD analog and its list at 0.
  struct Case {
    uint8_t entry;
    const char* alert;
  };
  const Case cases[] = {
      {40, "\"Spectroscopy\" is not active in the Configuration!"},
      {50, "\"LockIn\" is not active in the Configuration!"},
      {64, "No Photometry/Imaging device has been specified in the Configuration!"},
  };
  for (const Case& c : cases) {
    Reset_UiResponder();
    EXPECT_TRUE(Choose(Row(1, ChanAD_PgfFill), c.entry));
    EXPECT_EQ(Questions(), std::vector<std::string>{c.alert});
    EXPECT_EQ(C(1)->AdcMode, ModeAnalog_Stim);
    EXPECT_EQ(ListValue(Row(1, ChanAD_PgfFill)), 0);
  }
}

TEST_F(PgfChannel, TheRowsScrollAndTheRelevantChannelBecomesCurrent) {
  AddRecordingChannel(2);
  for (int32_t n = 3; n <= 6; ++n) ASSERT_TRUE(Copy_Tree(PgfPoolTree_PgfBase, C(2), S(), n));
  UpdateEverything_PgfBase(false);
  ASSERT_EQ(Channels(), 6);
  // A trace-side item of a row makes the channel it links to current, a
  // stimulus-side one the row's own channel.
  C(3)->LinkChannel = 1;
  EXPECT_TRUE(Act(Row(4, Chan_PgfFill)));
  EXPECT_EQ(ActiveChnIndex_PgfBase, 4);
  // Row 3 is channel 3, which links to channel 1, so its store item makes channel 1 current.
  EXPECT_TRUE(Act(Row(3, ChanStore_PgfFill), [this] { C(3)->StoreAdc = false; }));
  EXPECT_EQ(ActiveChnIndex_PgfBase, 1);
  EXPECT_TRUE(Act(Row(3, ChanDAUnit_PgfFill)));
  EXPECT_EQ(ActiveChnIndex_PgfBase, 3);
  // Selecting channel 2 while the rows show 2..5 shows rows 1..4.
  ChnScrollOffset_PgfBase = 1;
  UpdateEverything_PgfBase(false);
  EXPECT_STREQ(Item(Row(1, Chan_PgfFill))->text, "Ch-2");
  EXPECT_TRUE(Act(Row(1, Chan_PgfFill)));
  EXPECT_EQ(ActiveChnIndex_PgfBase, 2);
  EXPECT_EQ(ChnScrollOffset_PgfBase, 0);
  // Page down with six channels makes the last channel current and scrolls to offset 3, so row 1
  // shows channel 4.
  EXPECT_TRUE(Act(PageDownChan_PgfFill));
  EXPECT_EQ(ActiveChnIndex_PgfBase, 6);
  EXPECT_EQ(ChnScrollOffset_PgfBase, 3);
  // Page up goes back to channel 1 and offset 0.
  EXPECT_TRUE(Act(PageUpChan_PgfFill));
  EXPECT_EQ(ActiveChnIndex_PgfBase, 1);
  EXPECT_EQ(ChnScrollOffset_PgfBase, 0);
  // Typed channel numbers beyond the last go to the end.
  EXPECT_TRUE(Type(SetChan_PgfFill, 4));
  EXPECT_EQ(ActiveChnIndex_PgfBase, 4);
  // 30 is past the sixth and last channel, so channel 6 becomes current.
  EXPECT_TRUE(Type(SetChan_PgfFill, 30));
  EXPECT_EQ(ActiveChnIndex_PgfBase, 6);
}

TEST_F(PgfChannel, LeakPulsesGetTheirDefaultsAndGoWithTheirNumber) {
  StimChannelRecord* c = C(1);
  S()->NumberLeaks = 0;
  UpdateEverything_PgfBase(false);
  // Switching a leak on while NumberLeaks is 0 gives 4 leak pulses at size 0.25.
  EXPECT_TRUE(Act(Row(1, ChanLeakOn_PgfFill), [c] { c->LeakOn = true; }));
  EXPECT_EQ(S()->NumberLeaks, 4);
  EXPECT_EQ(c->LeakSize, 0.25);
  c->LeakStoreMode = 1;
  // Typing 0 leaks switches the channel's leak off and sets LeakStoreMode back to 0.
  EXPECT_TRUE(Type(LeakNo_PgfFill, 0));
  EXPECT_FALSE(c->LeakOn);
  EXPECT_EQ(c->LeakStoreMode, 0);
}
