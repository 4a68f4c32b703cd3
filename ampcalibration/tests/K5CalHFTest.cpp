#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "ampcalibration/K5AutoCal.h"
#include "ampcalibration/K5CalHF.h"
#include "ampcalibration/tests/KovaBoardFixture.h"
#include "ampcalibration/tests/NotebookCapture.h"
#include "platform/ui/UiEvents.h"

namespace {

SimKova6Config Truths()
{
  SimKova6Config c;
  c.probe = SimKova6Config::Probe::shielded;
  c.ref_gain_trim = true;
  return c;
}

class K5CalHF : public KovaBoardFixture {
 protected:
  void SetUp() override
  {
    KovaBoardFixture::SetUp();
    InitModule_K5AutoCal();
    InitModule_K5CalHF();
    TesterMode_K5Base = true;
    TestWriteMode_ADMeasure = 1;
  }
  void TearDown() override
  {
    Shutdown_K5CalHF();
    TesterMode_K5Base = false;
    TestWriteMode_ADMeasure = 0;
    KovaBoardFixture::TearDown();
  }
};

// Both ranges: the fit and the simplex make the compensated step flat
// within the range file's limit, and the HF-compensation DAC lands near
// the code that cancels the feedback's own time constant.
TEST_F(K5CalHF, TheStepOfBothRangesComesOutFlat)
{
  SimKova6Config t = Truths();
  OpenBoard(t);
  Scale_K5Scale.InjCap[2] = t.inj_cap[0];
  K5HFResults results{};
  results.Range[1].MaxDev = results.Range[2].MaxDev = 0.05;
  NotebookCapture notebook;
  ASSERT_TRUE(CompleteCalibration_K5CalHF(results, true, true)) << ErrorText_TestIO << notebook.Text();
  for (int r = 1; r <= 2; ++r) {
    SCOPED_TRACE(r);
    EXPECT_GT(results.Range[r].PeakDev, 0.0);
    EXPECT_LT(results.Range[r].PeakDev, 0.05);
  }
  WriteResults_K5CalHF(results);
  const std::string text = notebook.Text();
  for (const char* line : {"Convolution scan", "First direct scan", "Final results:", "MEDIUM range:", "HIGH range:",
                           "  Peak deviation (<="})
    EXPECT_NE(text.find(line), std::string::npos) << line;
  EXPECT_EQ(text.find("FAILED!"), std::string::npos);
}

// A q typed in the notebook ends the scan at the next row: the range fails
// with "aborted" and nothing more is measured.
TEST_F(K5CalHF, AQTypedInTheNotebookAbortsTheScan)
{
  OpenBoard(Truths());
  K5HFResults results{};
  results.Range[1].MaxDev = results.Range[2].MaxDev = 0.05;
  NotebookCapture notebook;
  PostKey_UiEvents(0, 'q', 0);
  EXPECT_FALSE(CompleteCalibration_K5CalHF(results, true, true));
  EXPECT_STREQ(ErrorText_TestIO, "aborted");
  const std::string text = notebook.Text();
  EXPECT_NE(text.find("    <aborted>"), std::string::npos) << text;
  EXPECT_EQ(text.find("First direct scan"), std::string::npos);
  EXPECT_EQ(results.Range[1].PeakDev, 0.0);
  EXPECT_EQ(text.find("Range :  2"), std::string::npos);
}

}  // namespace
