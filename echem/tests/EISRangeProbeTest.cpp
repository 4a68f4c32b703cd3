// The current-range probe before the first frequency of an impedance plan:
// it plays the start frequency on a looped-back board, judges the second
// cycle and adapts the range, and gives up after as many passes as the
// potentiostat has ranges.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "amplifier/Amplifier.h"
#include "amplifier/PotAuto.h"
#include "daq/tests/BrioFixture.h"
#include "echem/EIS_Method.h"
#include "platform/sys/tests/Restore.h"
#include "potentiostat/PotBase.h"
#include "potentiostat/Z5PanelInternal.h"
#include "potentiostat/Z5Scale.h"
#include "potentiostat/ZentoTypes.h"
#include "protocols/ProtTree.h"
#include "runtime/TermIO.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"

namespace {

int32_t Range = 0;
int32_t Steps = 0;
std::vector<std::string> Notebook;
std::string Pending;
void Capture(ConstStringRef text, bool, bool lineEnd) {
  if (lineEnd)
    Notebook.push_back(std::exchange(Pending, std::string()));
  else
    Pending.append(text.Chars, size_t(Length_Strings(text)));
}

class EISRangeProbe : public BrioFixture {
 protected:
  // What the cases set, given back when each ends.
  Restore<TermIOOutputProc> output_{Output_TermIO};
  Restore<ConfigurationRecord> settings_{Settings_Setup};
  Restore<PotSettings> pot_{PotState_PotBase};
  Restore<Z5ScaleRecord> scale_{ScaleOf_Z5Panel(0)};
  Restore<int32_t (*)()> rangeList_{Hook_RangeListValue_PotDialog};
  Restore<void (*)(bool, bool)> stepGain_{Hook_StepGain_PotDialog};

  void SetUp() override {
    BrioFixture::SetUp();
    InitModule_TermIO();
    EchoToStdout_TermIO = false;
    Notebook.clear();
    Output_TermIO = Capture;
    InitModule_StimBase();
    std::memset(&Settings_Setup, 0, sizeof Settings_Setup);
    Settings_Setup.ADBoard = uint8_t(SimBoardKind::Brio3);
    Settings_Setup.ActiveAmpl = 1;  // a Zento 5x: ten ranges for impedance
    Settings_Setup.HoldOut = 0;
    Settings_Setup.CurrentIn = 0;  // looped back from the stimulus output
    Open(SimBoardKind::Brio3);
    // The Zento's stimulus input at unit gain: a volt of stimulus is a volt
    // at the stimulus DAC.
    Z5ScaleRecord& scale = ScaleOf_Z5Panel(0);
    scale.StimFilterFactor = 1.0;
    scale.StimFilterOffset = 0.0;
    scale.StimScaleFactor[0] = 1.0;
    scale.StimScaleOffset[0] = 0.0;
    Range = 0;
    Steps = 0;
    Hook_RangeListValue_PotDialog = [] { return Range; };
    Hook_StepGain_PotDialog = [](bool up, bool) {
      Range += up ? -1 : 1;
      ++Steps;
    };
    params.StartFrequency = 1000.0;
    params.EndFrequency = 1.0;
    params.Amplitude = 1.0;  // +-1 V at the looped-back input: a tenth of full scale
    params.PerDecade = 10;
    params.Cycles = 10;
    params.Skip = 1;
    params.Range = true;
  }
  void TearDown() override { BrioFixture::TearDown(); }
  ProtEisParams params{};
};

TEST_F(EISRangeProbe, StopsWhenTheRangeFitsOrAfterAsManyPassesAsRanges) {
  ASSERT_EQ(EIS_GetCurrentRanges_Amplifier(), 10);
  struct Case {
    double min, max;  // the potentiostat's limits, fractions of full scale
    bool alert;
  };
  // Any current fits the wide limits; none fits limits no cycle can reach
  // on a board whose input does not follow the range.
  const Case cases[] = {{1e-12, 0.92, false}, {0.9, 0.91, true}};
  for (const Case& c : cases) {
    PotState_PotBase.AutoRangeMin = c.min;
    PotState_PotBase.AutoRangeMax = c.max;
    Notebook.clear();
    Steps = 0;
    EXPECT_TRUE(DoAutoRangingBeforeSeries_EIS_Method(params));
    bool alerted = false;
    for (const std::string& line : Notebook)
      alerted = alerted ||
                line.find("Impedance Spectroscopy: automatic ranging stopped after 10 passes.") != std::string::npos;
    EXPECT_EQ(alerted, c.alert) << c.min;
    if (c.alert) {
      EXPECT_GE(Steps, 10) << "each pass stepped the range";
    } else {
      EXPECT_EQ(Steps, 0);
    }
  }
}

}  // namespace
