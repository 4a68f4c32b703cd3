#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "ampcalibration/K5Protocol.h"
#include "ampcalibration/K5TestProbe.h"
#include "ampcalibration/tests/KovaBoardFixture.h"
#include "ampcalibration/tests/NotebookCapture.h"
#include "potentiostat/Pot58.h"

namespace {

using Probe = SimKova6Config::Probe;

// The operator at the prompts: what they put at the probe input before
// pressing Continue (item 4 of the choice), and how often they were asked.
struct Operator {
  static inline int32_t board = -1;
  static inline Probe puts = Probe::model;
  static inline int32_t asked = 0;
  static ModalAnswer Answer(ModalQuestion&)
  {
    ++asked;
    SetProbe_SimKova6(board, puts);
    ModalAnswer a{};
    a.item = 4;
    a.confirmed = true;
    return a;
  }
};

class K5TestProbeTest : public KovaBoardFixture {
 protected:
  void TearDown() override
  {
    Install_UiResponder(ModalResponder{nullptr});
    TestWriteMode_ADMeasure = 0;
    KovaBoardFixture::TearDown();
  }
  SimKova6Config Board(Probe probe)
  {
    SimKova6Config c;
    c.ref_gain_trim = true;
    c.probe = probe;
    return c;
  }
  void Operate(Probe puts)
  {
    Operator::board = board_;
    Operator::puts = puts;
    Operator::asked = 0;
    Install_UiResponder(ModalResponder{Operator::Answer});
  }
};

// The search drives the trim registers alone: the amplifier's state keeps
// its settings, and the hardware is given them back.
TEST_F(K5TestProbeTest, TheTrimSearchFindsTheZeroCrossingAndKeepsTheState)
{
  const SimKova6Config c = Board(Probe::model);
  OpenBoard(c);
  SetBathSense_K5Panel(false);
  SetRefGainTrim_K5Panel(false, 0);
  TestWriteMode_ADMeasure = 1;
  NotebookCapture notebook;
  double value = 0.0;
  ASSERT_TRUE(AdjustRefGainTrimDac_K5TestProbe(true, value));
  EXPECT_NEAR(value, c.trim_zero[0], 1.0);
  EXPECT_FALSE(State_K5Types.RefGainTrim);
  EXPECT_EQ(State_K5Types.RefGainTrimDac, 0);
  EXPECT_FALSE(State_K5Types.BathSense);
  FlushCache_VornBoards();
  EXPECT_EQ(Register_SimKova6(board_, 38) & 2, 0) << "trim off again";
  EXPECT_EQ(Register_SimKova6(board_, 23), 0);
  EXPECT_EQ(Register_SimKova6(board_, 29) & 1, 1) << "bath sense off again";
  const std::string text = notebook.Text();
  EXPECT_EQ(text.rfind("  1: dac-units =", 0), 0u) << text;
  EXPECT_NE(text.find(" => left ="), std::string::npos);
  EXPECT_NE(text.find(", right ="), std::string::npos);
}

TEST_F(K5TestProbeTest, ABoardWithoutTheTrimIsNotTouched)
{
  SimKova6Config c = Board(Probe::model);
  c.ref_gain_trim = false;
  OpenBoard(c, 'T');
  FlushCache_VornBoards();
  const int64_t words = Words_SimKova6(board_);
  double value = 0.0;
  EXPECT_FALSE(AdjustRefGainTrimDac_K5TestProbe(false, value));
  EXPECT_TRUE(std::isnan(value));
  FlushCache_VornBoards();
  EXPECT_EQ(Words_SimKova6(board_), words);
}

// A reference gain the trim cannot bring to 1: the response does not cross
// zero and the search runs into its limit, which is no trim setting.
TEST_F(K5TestProbeTest, ASearchThatFindsNoCrossingFails)
{
  SimKova6Config c = Board(Probe::model);
  c.trim_zero[0] = 5000.0;
  OpenBoard(c);
  double value = 0.0;
  EXPECT_FALSE(AdjustRefGainTrimDac_K5TestProbe(false, value));
}

// The span of the trim with the doubled reference off, which is given back.
TEST_F(K5TestProbeTest, TheSpanIsMeasuredInTheNormalRange)
{
  const SimKova6Config c = Board(Probe::model);
  OpenBoard(c);
  SetVrefX2_K5Panel(true);
  ASSERT_TRUE(State_K5Types.VrefX2);
  double at3995 = 0.0, at100 = 0.0;
  RefGainTrimDacMinMax_K5TestProbe(at3995, at100);
  EXPECT_GT(at100, 0.0);
  EXPECT_LT(at3995, 0.0);
  EXPECT_NEAR(at100 / at3995, (c.trim_zero[0] - 100) / (c.trim_zero[0] - 3995), 0.02);
  FlushCache_VornBoards();
  EXPECT_EQ(Register_SimKova6(board_, 29) & 8, 8) << "doubled reference restored";
}

// Both ranges adjusted to their own zero crossings and saved; the normal
// range stays selected; the report holds both.
TEST_F(K5TestProbeTest, TheCalibrationAdjustsBothStimulusRanges)
{
  const SimKova6Config c = Board(Probe::model);
  OpenBoard(c);
  NotebookCapture notebook;
  K5TestResults results{};
  ASSERT_TRUE(CalibrateRefGainTrimDac_K5TestProbe(results)) << notebook.Text();
  EXPECT_NEAR(results.RefGainTrimDac[1].Value, c.trim_zero[1], 1.0);
  EXPECT_NEAR(results.RefGainTrimDac[0].Value, c.trim_zero[0], 1.0);
  EXPECT_EQ(Scale_K5Scale.RefGainTrimDac, std::lround(results.RefGainTrimDac[0].Value));
  EXPECT_EQ(State_K5Types.RefGainTrimDac, std::lround(results.RefGainTrimDac[0].Value));
  EXPECT_FALSE(State_K5Types.VrefX2);
  EXPECT_GT(results.RefGainTrimSpan[1].Value, 0.0);
  EXPECT_LT(results.RefGainTrimSpan[0].Value, 0.0);
  EXPECT_NE(notebook.Text().find("Ext.Stim.Range scale record saved."), std::string::npos) << notebook.Text();
  EXPECT_NE(notebook.Text().find("Stim.Range scale record saved."), std::string::npos);
}

// The board controls of the Zento 58 adjust the trim through the hook.
TEST_F(K5TestProbeTest, TheZento58AdjustsThroughTheHook)
{
  const SimKova6Config c = Board(Probe::model);
  OpenBoard(c);
  InitModule_K5TestProbe();
  double value = 0.0;
  ASSERT_TRUE(Hook_AdjustRefGainTrimDac_K5TestProbe(0.0, value));
  EXPECT_NEAR(value, c.trim_zero[0], 1.0);
}

// The prompts hold until the measurement through the model circuit agrees
// with the operator's answer.
TEST_F(K5TestProbeTest, PromptsEndWhenTheProbeIsAsAsked)
{
  OpenBoard(Board(Probe::pipette));
  Operate(Probe::model);
  EXPECT_TRUE(Request10MOhmResistor_K5TestProbe());
  EXPECT_EQ(Operator::asked, 1);
  ASSERT_FALSE(Asked_UiResponder().empty());
  EXPECT_EQ(Asked_UiResponder().back().message,
            "Please connect the MK6 Model Circuit and set the switch to the 10 MOhm position.");
  EXPECT_EQ(Asked_UiResponder().back().buttons, (std::vector<std::string>{"Abort", "Continue"}));

  Operate(Probe::shielded);
  EXPECT_TRUE(RequestRemoveAndShield_K5TestProbe(true, false));
  EXPECT_EQ(Operator::asked, 1);
  EXPECT_EQ(Asked_UiResponder().back().message,
            "Please remove anything from the probe and shield the probe input:\r\r"
            "You will need the MK6 Model Circuit shortly.");
}

// Nobody there to change the probe: the prompt is shown once more with its
// second text, then answered Abort, which the notebook is told.
TEST_F(K5TestProbeTest, HeadlessAPromptThatIsNotMetIsAbortedAfterOneRepeat)
{
  OpenBoard(Board(Probe::shielded));
  std::vector<std::string> noted;
  static std::vector<std::string>* lines = nullptr;
  lines = &noted;
  const auto saved = Hook_WriteAlertLine_TermIO;
  Hook_WriteAlertLine_TermIO = [](const std::string& line) { lines->push_back(line); };
  const size_t before = Asked_UiResponder().size();
  EXPECT_FALSE(Request10MOhmResistor_K5TestProbe());
  Hook_WriteAlertLine_TermIO = saved;
  ASSERT_EQ(Asked_UiResponder().size(), before + 2);
  EXPECT_EQ(Asked_UiResponder().back().message,
            "The switch does not seem to be in the 10 MOhm position.\r\rPlease set the switch to the 10 MOhm position:");
  bool told = false;
  for (const std::string& line : noted) told = told || line == "No answer to \"Continue\" again: \"Abort\" taken.";
  EXPECT_TRUE(told);
}

// A bench that follows the questions (a person at a window has no other
// hands): answered Continue, the prompts find the probe as they asked, one
// after the other; answered Abort, nothing changes at the probe.
TEST_F(K5TestProbeTest, AFollowingBenchDoesWhatThePromptsAsk)
{
  SimKova6Config c = Board(Probe::pipette);
  c.probe_follows = true;
  OpenBoard(c);
  const size_t before = Asked_UiResponder().size();
  EXPECT_TRUE(RequestRemoveAndShield_K5TestProbe(true, false));
  EXPECT_TRUE(Request10MOhmResistor_K5TestProbe());
  EXPECT_TRUE(RequestRemoveAndShield_K5TestProbe(false, false));
  EXPECT_EQ(Asked_UiResponder().size(), before + 3) << "each met at its first asking";

  Install_UiResponder(ModalResponder{[](ModalQuestion& q) {
    ModalAnswer a{};
    for (size_t i = 0; i < q.items.size(); ++i)
      if (q.items[i].text == "Abort") a.item = int16_t(i + 1);
    a.items = q.items;
    return a;
  }});
  EXPECT_FALSE(Request10MOhmResistor_K5TestProbe());
  Install_UiResponder(ModalResponder{nullptr});
  EXPECT_TRUE(RequestRemoveAndShield_K5TestProbe(false, false)) << "still shielded";
}

}  // namespace
