// The "Sinewave Parameters" window over the pulse generator editor, driven as
// the dialog framework plays a person's steps back: kinds, points per cycle
// and the sample interval of a lock-in wave, bounds, refusals, Cancel.
#include "lockin/LockInPgf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "lockin/LockIn.h"
#include "lockin/LockInCalc.h"
#include "pgfeditor/tests/PgfWorld.h"
#include "stimulus/StimDecode.h"

namespace {

DialogRecord* const D = &Dialog_LockInPgf;

enum : int32_t {
  Done = 1, Cancel, Check, Mode, ReqFreq, Actual, TotCycles, Points, Ampl, PosSource, NegAmpl, NegSource, BaseIncr,
  DurFactor, Skip, Average, VChannel, Rev
};

struct LockInPgfWindow : pgfworld::PgfWorld {
  StimulationRecord* seq = nullptr;
  StimChannelRecord* chn = nullptr;

  void SetUp() override {
    pgfworld::PgfWorld::SetUp();
    Settings_Setup.LockInOn = true;
    InitModules_LockIn();
    Initialize_LockInCalc(false);
    seq = GetCurrentSequence_PgfDialog();
    chn = GetCurrentChannel_PgfDialog();
    ASSERT_NE(chn, nullptr);
    // One analog output with a 1 ms sine over 10 ms of sine segments, 100 us samples.
    for (int32_t n = 1; StimChannelRecord* c = pgfworld::Chn(seq, n); ++n)
      if (c != chn && c->DacMode == ModeAnalog_Stim) c->DacMode = ModeOff_Stim;
    chn->DacMode = ModeAnalog_Stim;
    seq->SampleInterval = 100e-6;
    chn->SineCycle = 1e-3;
    chn->SineAmplitude = 0.01;
    chn->SineKind = 2;
    chn->LockInSine = true;
    chn->LockInSkip = 1;
    chn->LockInAverage = 2;
    for (int32_t n = 1; StimSegmentRecord* s = pgfworld::Seg(chn, n); ++n) {
      s->SegmentClass = 3;
      s->Duration = n == 1 ? 10e-3 : 0.0;
      s->DeltaTIncrement = 0.0;
      s->DeltaTFactor = 1.0;
    }
    CheckingEnabled_PgfBase = true;
    P().LMode = 4;
    P().Calibration = 2;
  }
  void TearDown() override {
    Shutdown_LockIn();
    pgfworld::PgfWorld::TearDown();
  }
  static LockInParams& P() { return *LockInPtr_LockInCalc; }

  void Open(bool square = false) {
    Reset_UiResponder();
    pgfworld::Lines().clear();
    if (square)
      Dialog_PgfDialog.items[SquareWave_PgfFill]->actionProc();
    else
      Dialog_PgfDialog.items[SineWave_PgfFill]->actionProc();
    ASSERT_TRUE(D->isShown);
  }
  // A step as the macro interpreter plays it: the item's value kept for a
  // restore, then the new value applied and the action run.
  void Play(int32_t item, double value) {
    DialogItem& it = *D->items[item];
    StoreItemValue_ModDialog(D, item, D->lastValue, false);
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
    PlaybackItem_ModDialog(D, step, true);
  }
  bool NotebookSays(const std::string& line) {
    for (const std::string& l : pgfworld::Lines())
      if (l.find(line) != std::string::npos) return true;
    return false;
  }
};

TEST_F(LockInPgfWindow, PointsPerCycleOfALockInWave) {
  // With a stimulus trace chosen the points go to the nearest multiple of 4.
  struct Case {
    int32_t trace;
    int32_t typed;
    int32_t points;
  };
  const Case cases[] = {{3, 9, 8}, {3, 10, 12}, {0, 9, 9}, {0, 10, 10}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.typed);
    seq->SampleInterval = 100e-6;
    chn->LockInVChannel = k.trace;
    Open();
    EXPECT_EQ(*static_cast<uint8_t*>(D->items[VChannel]->valueAddress), k.trace);
    EXPECT_EQ(*static_cast<int32_t*>(D->items[Points]->valueAddress), 10);
    Play(Points, k.typed);
    EXPECT_EQ(*static_cast<int32_t*>(D->items[Points]->valueAddress), k.points);
    // The board's 1 us clock realises the nearest whole microsecond.
    EXPECT_NEAR(seq->SampleInterval, 1e-3 / k.points, 0.5e-6);
    EXPECT_TRUE(pgfworld::Questions().empty());
    Play(Done, 1);
  }
}

TEST_F(LockInPgfWindow, NoPointsPerCycleKeepsTheSampleInterval) {
  // No points per cycle would mean an infinite sample interval: the typed
  // value goes back and the sequence keeps its interval. With a stimulus
  // trace chosen 1 rounds to 0 points as well.
  struct Case {
    int32_t trace;
    int32_t typed;
  };
  const Case cases[] = {{0, 0}, {3, 0}, {3, 1}, {0, -4}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.typed);
    seq->SampleInterval = 100e-6;
    chn->LockInVChannel = k.trace;
    Open();
    Play(Points, k.typed);
    EXPECT_EQ(seq->SampleInterval, 100e-6);
    EXPECT_EQ(*static_cast<int32_t*>(D->items[Points]->valueAddress), 10);
    EXPECT_TRUE(std::isfinite(seq->SampleInterval));
    Play(Done, 1);
  }
}

TEST_F(LockInPgfWindow, StimulusTraceClearedUnlessCalibrationIsManual) {
  P().Calibration = 0;
  chn->LockInVChannel = 3;
  Open();
  EXPECT_EQ(chn->LockInVChannel, 0);
  Play(Points, 9);
  EXPECT_EQ(*static_cast<int32_t*>(D->items[Points]->valueAddress), 9);
  EXPECT_FALSE(D->items[VChannel]->isEnabled);
  Play(Cancel, 1);
  EXPECT_EQ(chn->LockInVChannel, 0);
}

TEST_F(LockInPgfWindow, CancelRestoresEveryField) {
  for (bool square : {false, true}) {
    SCOPED_TRACE(square);
    chn->SineKind = 0;
    chn->SquareKind = 0;
    // Neither wave a lock-in wave before: what the sine's turn flagged does
    // not hide what the square's does.
    chn->LockInSine = false;
    chn->LockInSquare = false;
    chn->SquareCycle = 2e-3;
    chn->SquarePosAmplitude = 0.02;
    chn->SquareDurationFactor = 0.3;
    chn->StimToDac = 0;
    const StimChannelRecord before = *chn;
    Open(square);
    Play(Mode, 2);  // lock-in wave
    EXPECT_NE(chn->StimToDac & 8, 0);
    EXPECT_EQ(square ? chn->SquareKind : chn->SineKind, 2);
    Play(ReqFreq, 250.0);
    EXPECT_DOUBLE_EQ(square ? chn->SquareCycle : chn->SineCycle, 4e-3);
    Play(Ampl, 0.05);
    Play(Skip, 0);
    Play(Average, 1);
    Play(Rev, 0.04);
    Play(PosSource, 3);
    if (square) {
      Play(BaseIncr, 0.001);
      Play(DurFactor, 0.0);
    }
    ASSERT_NE(std::memcmp(&before, chn, sizeof before), 0);
    Play(Cancel, 1);
    EXPECT_FALSE(InPgfExtension_LockInPgf);
    EXPECT_FALSE(D->isShown);
    EXPECT_TRUE(D->isCancelled);
    // The lock-in flag of the wave the window made a lock-in wave stays
    // (Cancel gives back the saved fields, which do not hold it); every
    // other field is as before.
    StimChannelRecord expected = before;
    (square ? expected.LockInSquare : expected.LockInSine) = true;
    EXPECT_EQ(std::memcmp(&expected, chn, sizeof expected), 0);
    EXPECT_EQ(chn->StimToDac & 8, 0);
  }
}

TEST_F(LockInPgfWindow, DoneKeepsTheChangesAndTheEditorClearsTheFlag) {
  chn->SineKind = 0;
  Open();
  Play(Mode, 2);
  // Checking switched off here switches the editor's checks off too.
  Play(Check, 0);
  Play(Done, 1);
  EXPECT_FALSE(CheckingEnabled_PgfBase);
  EXPECT_FALSE(D->isShown);
  EXPECT_FALSE(D->isCancelled);
  EXPECT_EQ(chn->SineKind, 2);
  EXPECT_NE(chn->StimToDac & 8, 0);
  EXPECT_TRUE(InPgfExtension_LockInPgf);
  EXPECT_TRUE(Hook_InPgfExtension_LockInPgf());
  Hook_ClearInPgfExtension_LockInPgf();
  EXPECT_FALSE(InPgfExtension_LockInPgf);
}

TEST_F(LockInPgfWindow, CountsBoundedByTheTotalCycles) {
  struct Case {
    double duration;
    int32_t skip, average, total, skipAfter, averageAfter;
  };
  // Without cycles the average first drops to 0; the opening computes twice
  // (once more when it sets the kind), and the second pass lifts it to 1.
  const Case cases[] = {{3e-3, 5, 7, 3, 2, 3}, {0.0, 5, 7, 0, 0, 1}, {10e-3, 2, 0, 10, 2, 1}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.total);
    pgfworld::Seg(chn, 1)->Duration = k.duration;
    chn->LockInSkip = k.skip;
    chn->LockInAverage = k.average;
    // Without checks: the editor's own checks would raise the average again.
    CheckingEnabled_PgfBase = false;
    Open();
    EXPECT_EQ(*static_cast<int32_t*>(D->items[TotCycles]->valueAddress), k.total);
    EXPECT_EQ(chn->LockInSkip, k.skipAfter);
    EXPECT_EQ(chn->LockInAverage, k.averageAfter);
    Play(Done, 1);
  }
}

TEST_F(LockInPgfWindow, ShortSegmentLengthenedToTheCycle) {
  pgfworld::Seg(chn, 1)->Duration = 0.5e-3;
  Open();
  Play(Points, 10);
  EXPECT_DOUBLE_EQ(pgfworld::Seg(chn, 1)->Duration, 1e-3);
  EXPECT_TRUE(NotebookSays("Increased segment length to cycle length!"));
}

TEST_F(LockInPgfWindow, SimpleKinds) {
  chn->SineKind = 0;
  chn->StimToDac = 8;
  Open();
  EXPECT_EQ(chn->StimToDac & 8, 0);  // no lock-in wave left on the channel
  EXPECT_FALSE(D->items[Skip]->isVisibleItem);
  EXPECT_FALSE(D->items[TotCycles]->isVisibleItem);
  EXPECT_FALSE(D->items[Check]->isVisibleItem);
  // Kind 0: points per cycle follow the cycle and the interval.
  Play(Points, 17);
  EXPECT_EQ(*static_cast<int32_t*>(D->items[Points]->valueAddress), 10);
  EXPECT_DOUBLE_EQ(seq->SampleInterval, 100e-6);
  EXPECT_NEAR(*static_cast<double*>(D->items[Actual]->valueAddress), 1000.0, 1e-9);
  // Kind 1: no frequency items at all.
  Play(Mode, 1);
  EXPECT_EQ(chn->SineKind, 1);
  EXPECT_FALSE(D->items[ReqFreq]->isVisibleItem);
  EXPECT_FALSE(D->items[Points]->isVisibleItem);
  EXPECT_FALSE(D->items[Actual]->isVisibleItem);
  EXPECT_FALSE(D->items[Rev]->isVisibleItem);
  // The lock-in kind only while the configuration offers lock-in.
  EXPECT_TRUE(ItemEnabled_ModDialogUt(D, Mode, 3));
  Play(Done, 1);
  Settings_Setup.LockInOn = false;
  Open();
  EXPECT_FALSE(ItemEnabled_ModDialogUt(D, Mode, 3));
}

TEST_F(LockInPgfWindow, SquareWithoutDurationFactorIsSymmetric) {
  chn->SquareKind = 0;
  chn->SquarePosAmplitude = 0.02;
  chn->SquarePosSource = 0;
  chn->SquareNegSource = 5;
  chn->SquareNegAmplitude = 0.07;
  chn->SquareDurationFactor = 0.0005;
  Open(true);
  EXPECT_STREQ(D->items[0]->text, "Squarewave Parameters");
  EXPECT_DOUBLE_EQ(chn->SquareDurationFactor, 0.0);
  EXPECT_DOUBLE_EQ(chn->SquareNegAmplitude, 0.02);
  EXPECT_EQ(chn->SquareNegSource, 0);
  EXPECT_TRUE(D->items[NegAmpl]->isVisibleItem);
  EXPECT_FALSE(D->items[NegAmpl]->isEnabled);
  EXPECT_FALSE(D->items[NegSource]->isEnabled);
  EXPECT_TRUE(D->items[BaseIncr]->isVisibleItem);
  // A factor in use gives the negative amplitude its own value.
  Play(DurFactor, 0.25);
  EXPECT_TRUE(D->items[NegAmpl]->isEnabled);
  Play(NegAmpl, -0.03);
  EXPECT_DOUBLE_EQ(chn->SquareNegAmplitude, -0.03);
  Play(Done, 1);
  Open(false);
  EXPECT_STREQ(D->items[0]->text, "Sinewave Parameters");
  EXPECT_FALSE(D->items[BaseIncr]->isVisibleItem);
}

TEST_F(LockInPgfWindow, AmplitudeUnitsByChannel) {
  struct Case {
    uint16_t stimToDac;
    uint8_t amplMode;
    uint8_t kind;
    const char* label;
    double scale;
  };
  const Case cases[] = {{0, 0, KindPatchClamp_StimBase, "Peak Ampl. [V]", 1.0},
                        {1, 0, KindPatchClamp_StimBase, "Peak Ampl. [mV]", 1000.0},
                        {1, 2, KindPatchClamp_StimBase, "Peak Ampl. [pA]", 1000.0},
                        {1, 2, KindPotentiostat_StimBase, "Peak Ampl. [A]", 1.0}};
  const uint8_t kind = ProgramKind_StimBase;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.label);
    chn->StimToDac = k.stimToDac;
    chn->AmplMode = k.amplMode;
    ProgramKind_StimBase = k.kind;
    Open();
    EXPECT_STREQ(D->items[26]->text, k.label);
    EXPECT_DOUBLE_EQ(D->items[Ampl]->scale, k.scale);
    Play(Done, 1);
  }
  ProgramKind_StimBase = kind;
}

TEST_F(LockInPgfWindow, TwoLockInOutputsAskBeforeTheIntervalChanges) {
  // A second channel made as a person makes it, then driving DA 1 on the same timing.
  ASSERT_TRUE(Choose(ChnItem_PgfFill(2, ChanAD_PgfFill), 2));
  seq = GetCurrentSequence_PgfDialog();
  chn = GetCurrentChannel_PgfDialog();
  StimChannelRecord* other = pgfworld::Chn(seq, 2);
  ASSERT_NE(other, nullptr);
  ASSERT_NE(other, chn);
  other->DacMode = ModeAnalog_Stim;
  other->DacChannel = 1;
  ASSERT_EQ(GetChannelTimeSource_StimDecode(other), GetChannelTimeSource_StimDecode(chn));
  Open();
  pgfworld::AnswerButton(4);  // "Keep"
  Play(ReqFreq, 500.0);
  // The question comes first; the editor's own checks of the new cycle follow.
  ASSERT_FALSE(pgfworld::Questions().empty());
  EXPECT_EQ(pgfworld::Questions()[0].rfind("The change requires that the sample interval should be adapted. But there "
                                           "are 2 LockIn stimuli",
                                           0),
            0u);
  EXPECT_DOUBLE_EQ(seq->SampleInterval, 100e-6);
  EXPECT_DOUBLE_EQ(chn->SineCycle, 2e-3);
  EXPECT_EQ(*static_cast<int32_t*>(D->items[Points]->valueAddress), 20);
  EXPECT_DOUBLE_EQ(*static_cast<double*>(D->items[ReqFreq]->valueAddress), 1000.0);
  // "Modify" takes the interval that gives the typed points; the cycle comes
  // from the requested frequency again, which "Keep" put back to 1 kHz.
  Reset_UiResponder();
  pgfworld::AnswerButton(3);  // "Modify"
  Play(Points, 40);
  ASSERT_FALSE(pgfworld::Questions().empty());
  EXPECT_EQ(pgfworld::Questions()[0].rfind("The change requires", 0), 0u);
  // (the stimulus checks fit the cycle to whole samples afterwards)
  EXPECT_NEAR(chn->SineCycle, 1e-3, 0.02e-3);
  // Two DA outputs: the board realises whole multiples of 2 us.
  EXPECT_NEAR(seq->SampleInterval, 25e-6, 1e-6);
}

TEST_F(LockInPgfWindow, RefusedWhileAcquiring) {
  Open();
  State_StimBase.Acquiring = true;
  Play(Ampl, 0.5);
  EXPECT_DOUBLE_EQ(chn->SineAmplitude, 0.01);
  EXPECT_TRUE(NotebookSays("Cannot modify pgf-templates: still executing or acquiring... "));
  Play(Skip, 3);
  EXPECT_EQ(chn->LockInSkip, 3);
  State_StimBase.Acquiring = false;
  State_StimBase.PgfReadOnly = true;
  Play(Ampl, 0.5);
  EXPECT_DOUBLE_EQ(chn->SineAmplitude, 0.01);
  EXPECT_TRUE(NotebookSays("Cannot modify a read-only pgf-template."));
  State_StimBase.PgfReadOnly = false;
  Play(Ampl, 0.5);
  EXPECT_DOUBLE_EQ(chn->SineAmplitude, 0.5);
}

}  // namespace
