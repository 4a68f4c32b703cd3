// The "Spectroscopy Configuration" window and the "Chirpwave Parameters"
// window over the pulse generator editor, driven as the dialog framework
// plays a person's steps back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "echem/Chirp.h"
#include "echem/ChirpDialog.h"
#include "echem/ChirpPgf.h"
#include "pgfeditor/tests/PgfWorld.h"
#include "pgfeditor/PgfProcs.h"
#include "stimulus/StimDecode.h"
#include "storage/Tree.h"

namespace {

// Replays one user step the way the dialog framework plays a recording back. It first stores the
// dialog's last value for the item, then names the dialog and item in a record. The value goes
// into the union member that fits the item: a list index, a 32-bit integer, a long real, or else a
// boolean that is true for any nonzero value. For example, Play(d, Mode, 2) picks the third entry
// of the Mode list.
void Play(DialogRecord* d, int32_t item, double value) {
  DialogItem& it = *d->items[item];
  StoreItemValue_ModDialog(d, item, d->lastValue, false);
  ItemValueRecord step{};
  Assign_Strings(step.dialogName, it.name);
  step.item = int16_t(item);
  if (it.kind == List_ItemKind)
    step.value.words.index = int16_t(value);
  else if (it.valueType == Int32Value)
    step.value.int32 = int32_t(value);
  else if (it.valueType == LongRealValue)
    step.value.longReal = value;
  else
    step.value.boolean = value != 0;
  PlaybackItem_ModDialog(d, step, true);
}

struct ChirpWindows : pgfworld::PgfWorld {
  StimulationRecord* seq = nullptr;
  StimChannelRecord* chn = nullptr;

  // Leaves chn as the only analog DAC channel, with segment 2 a chirp and every other segment
  // constant and with durations that do not grow (increment 0, factor 1).
  void SetUp() override {
    pgfworld::PgfWorld::SetUp();
    Settings_Setup.SpectroscopyOn = true;
    Settings_Setup.ShownTraces = 3;
    InitModules_Chirp();
    ASSERT_TRUE(Initialize_Chirp());
    seq = GetCurrentSequence_PgfDialog();
    chn = GetCurrentChannel_PgfDialog();
    ASSERT_NE(chn, nullptr);
    // Pgf world channels are numbered from 1; the loop ends when Chn returns null.
    for (int32_t n = 1; StimChannelRecord* c = pgfworld::Chn(seq, n); ++n)
      if (c != chn && c->DacMode == ModeAnalog_Stim) c->DacMode = ModeOff_Stim;
    chn->DacMode = ModeAnalog_Stim;
    chn->ChirpAmplitude = 0.01;
    for (int32_t n = 1; StimSegmentRecord* s = pgfworld::Seg(chn, n); ++n) {
      s->SegmentClass = n == 2 ? Chirp_Stim : Constant_Stim;
      s->DeltaTIncrement = 0.0;
      s->DeltaTFactor = 1.0;
    }
    CheckingEnabled_PgfBase = false;
  }
  void TearDown() override {
    Shutdown_Chirp();
    pgfworld::PgfWorld::TearDown();
  }
  // Gives segment 2 exactly points samples; for example, 10e-6 s and 1000 points make a 10 ms
  // chirp.
  void Chirp(double interval, int32_t points) {
    seq->SampleInterval = interval;
    pgfworld::Seg(chn, 2)->Duration = points * interval;
  }
  // Clears the recorded UI questions, then runs the editor's Chirpwave item action as a click
  // would.
  void Open() {
    Reset_UiResponder();
    Dialog_PgfDialog.items[ChirpWave_PgfFill]->actionProc();
  }
};

// Item numbers of Dialog_ChirpPgf, counting from 1.
enum : int32_t { Done = 1, Cancel, Check, Mode, Start, StartShow, End, EndShow, MinPoints, Ampl, Source, Skip, PreChirp };

TEST_F(ChirpWindows, SpectroscopyChirpDefaultsFromTheSegment) {
  Chirp(10e-6, 1000);
  chn->ChirpKind = LinearKind_Chirp;
  chn->ChirpStartFreq = 10.0;
  chn->ChirpEndFreq = 1000.0;
  Open();
  ASSERT_TRUE(Dialog_ChirpPgf.isShown);
  // Entry 2 of Mode is spectroscopy. The expected end frequency 50000 Hz equals 1/(2·10 µs), and
  // the start 50 Hz equals 1/(2·10 ms).
  Play(&Dialog_ChirpPgf, Mode, 2);
  EXPECT_EQ(chn->ChirpKind, SpectroscopyKind_Chirp);
  EXPECT_DOUBLE_EQ(chn->ChirpEndFreq, 50000.0);
  EXPECT_DOUBLE_EQ(chn->ChirpStartFreq, 50.0);
  EXPECT_EQ(chn->ChirpMinPoints, 2.0);
  EXPECT_NE(chn->StimToDac & Spectroscopy_Stim, 0);
  // The frequencies are shown, not edited; skip and pre-chirp appear.
  EXPECT_TRUE(Dialog_ChirpPgf.items[StartShow]->isVisibleItem);
  EXPECT_FALSE(Dialog_ChirpPgf.items[Start]->isVisibleItem);
  EXPECT_TRUE(Dialog_ChirpPgf.items[Skip]->isVisibleItem);
  chn->ChirpStartFreq = 77.0;
  Play(&Dialog_ChirpPgf, Mode, 2);  // chosen again: the frequencies stay
  EXPECT_EQ(chn->ChirpStartFreq, 77.0);
  struct Case {
    double typed, kept;
  };
  // In each case the kept count is the typed one raised to the next power of two at or above it: 5
  // gives 8, 2 stays 2, and 17 gives 32.
  for (const Case c : {Case{5, 8}, Case{2, 2}, Case{17, 32}}) {
    Play(&Dialog_ChirpPgf, MinPoints, c.typed);
    EXPECT_EQ(chn->ChirpMinPoints, c.kept) << c.typed;
  }
}

TEST_F(ChirpWindows, LinearChirpMinPointsSetTheHigherFrequency) {
  Chirp(100e-6, 1000);
  chn->ChirpKind = LinearKind_Chirp;
  chn->ChirpStartFreq = 10.0;
  chn->ChirpEndFreq = 1000.0;
  Open();
  // With 100 µs samples, the higher frequency of 1000 Hz has 1/(1000·100e-6) = 10 points a cycle.
  EXPECT_NEAR(chn->ChirpMinPoints, 10.0, 1e-9);
  EXPECT_FALSE(Dialog_ChirpPgf.items[Skip]->isVisibleItem);
  // Twenty points a cycle at 100 µs makes the higher frequency 1/(20·100e-6) = 500 Hz, and the
  // start frequency does not move.
  Play(&Dialog_ChirpPgf, MinPoints, 20.0);
  EXPECT_NEAR(chn->ChirpEndFreq, 500.0, 1e-9);
  EXPECT_EQ(chn->ChirpStartFreq, 10.0);
}

TEST_F(ChirpWindows, CancelRestoresTheFieldsAndTheFlags) {
  Chirp(10e-6, 1024);
  chn->ChirpKind = LinearKind_Chirp;
  chn->StimToDac = LockInStim_Stim;
  chn->ChirpStartFreq = 10.0;
  chn->ChirpEndFreq = 1000.0;
  chn->ChirpSkip = 0;
  Open();
  Play(&Dialog_ChirpPgf, Mode, 2);
  EXPECT_EQ(chn->StimToDac, Spectroscopy_Stim);  // the lock-in use gave way
  Play(&Dialog_ChirpPgf, Skip, 3);
  // Cancel puts back every field and StimToDac flag changed since Open, and leaves the editor
  // extension.
  Play(&Dialog_ChirpPgf, Cancel, 1);
  EXPECT_EQ(chn->ChirpKind, LinearKind_Chirp);
  EXPECT_EQ(chn->ChirpStartFreq, 10.0);
  EXPECT_EQ(chn->ChirpEndFreq, 1000.0);
  EXPECT_EQ(chn->ChirpSkip, 0);
  EXPECT_EQ(chn->StimToDac, LockInStim_Stim);
  EXPECT_FALSE(InPgfExtension_ChirpPgf);
  EXPECT_FALSE(Dialog_ChirpPgf.isShown);
}

TEST_F(ChirpWindows, DoneSwitchesOffResultsOfAChannelNoLongerSpectroscopy) {
  Chirp(10e-6, 1024);
  chn->ChirpKind = SpectroscopyKind_Chirp;
  chn->StimToDac = Spectroscopy_Stim;
  // A result channel linked to a recording channel that this one drives.
  while (Entries_Tree(seq) < 3) ASSERT_NE(Create_Tree(GetCurrentTree_PgfProcs(), seq), nullptr);
  StimChannelRecord* recording = pgfworld::Chn(seq, 2);
  // Links recording channel 2 to chn by chn's tree entry.
  recording->LinkChannel = GetEntry_Tree(chn);
  StimChannelRecord* result = pgfworld::Chn(seq, 3);
  // Channel 3 is a virtual result that computes ImpZ from channel 2.
  result->AdcMode = ModeVirtual_Stim;
  result->AdcChannel = ImpZ_Chirp;
  result->LinkChannel = 2;
  result->CompressionMode = StoreAsReal_Stim;
  Open();
  // Mode entry 0 clears the spectroscopy flag at once; the result channel is only switched off on
  // Done.
  Play(&Dialog_ChirpPgf, Mode, 0);
  EXPECT_EQ(chn->StimToDac & Spectroscopy_Stim, 0);
  Play(&Dialog_ChirpPgf, Done, 1);
  EXPECT_EQ(result->AdcMode, ModeOff_Stim);
  EXPECT_EQ(result->AdcChannel, 0);
  EXPECT_EQ(result->CompressionMode, 0);
}

TEST_F(ChirpWindows, AChannelWithoutChirpSegmentsRefusesTheWindow) {
  pgfworld::Seg(chn, 2)->SegmentClass = Constant_Stim;
  Open();
  EXPECT_FALSE(Dialog_ChirpPgf.isShown);
  ASSERT_FALSE(Asked_UiResponder().empty());
  EXPECT_EQ(Asked_UiResponder().back().message, "This channel has no Chirp segments.");
}

// Item numbers of Dialog_Chirp; RefMeasured through LogFactor run on from 9, so they are 10 to 14.
enum : int32_t { ParentList = 3, ModeList = 5, RefCorrection = 9, RefMeasured, RefGiven, RefResistor, LogOn, LogFactor };

TEST_F(ChirpWindows, SpectroscopyWindowItems) {
  Configure_Chirp();
  DialogRecord* d = &Dialog_Chirp;
  ASSERT_TRUE(d->isShown);
  ChirpSettings& s = ChirpSettings_Chirp;
  s.RefElementResistor = 0.0;
  // Turning the correction on while the resistor is 0 sets it to 10000, the default.
  Play(d, RefCorrection, 1);
  EXPECT_TRUE(s.RefElementCorrection);
  EXPECT_EQ(s.RefElementResistor, 10000.0);
  EXPECT_TRUE(d->items[RefMeasured]->isEnabled);
  EXPECT_FALSE(d->items[RefResistor]->isEnabled);  // the measured resistance is used
  Play(d, RefGiven, 1);
  EXPECT_TRUE(s.RefElementUseRes);
  EXPECT_TRUE(d->items[RefResistor]->isEnabled);
  Play(d, RefMeasured, 0);  // its click stores FALSE into the shared flag, as recorded
  EXPECT_FALSE(s.RefElementUseRes);
  EXPECT_FALSE(d->items[RefResistor]->isEnabled);
  Play(d, RefCorrection, 0);
  for (int32_t item : {RefMeasured, RefGiven, RefResistor}) EXPECT_FALSE(d->items[item]->isEnabled) << item;

  s.LogCompFactor = 0.5;
  Play(d, LogOn, 1);
  // Enabling compression raises the 0.5 factor to 2.0.
  EXPECT_EQ(s.LogCompFactor, 2.0);
  EXPECT_TRUE(d->items[LogFactor]->isEnabled);
  Play(d, LogOn, 0);
  EXPECT_FALSE(d->items[LogFactor]->isEnabled);

  // Three listed traces: entries 0..2, "-", "All".
  Play(d, ParentList, 4);
  // Entry 4 is "All", which is stored as -1.
  EXPECT_EQ(s.ParentTrace, -1);
  UpdateValues_ModDialog(d);
  Play(d, ParentList, 0);
  EXPECT_EQ(s.ParentTrace, 0);
  // "None", "-", three traces, "-", four buffers.
  Play(d, ModeList, 0);
  EXPECT_EQ(s.CorrectionMode, 0);
  // Entries: 0 is None, 1 is "-", 2 to 4 are traces, 5 is "-" and 6 to 9 are buffers. Index 7, the
  // second buffer, is stored as 34; index 3, the second trace, is stored as 2.
  Play(d, ModeList, 2 + 3 + 2);
  EXPECT_EQ(s.CorrectionMode, 34);
  Play(d, ModeList, 3);
  EXPECT_EQ(s.CorrectionMode, 2);
}

TEST_F(ChirpWindows, ConfiguringWithTheOptionOffRefuses) {
  Settings_Setup.SpectroscopyOn = false;
  Configure_Chirp();
  ASSERT_FALSE(Asked_UiResponder().empty());
  EXPECT_EQ(Asked_UiResponder().back().message,
            "The Spectroscopy Option in the Configuration Window has not been activated yet!");
}

}  // namespace
