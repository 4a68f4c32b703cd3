#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "ampcalibration/K5AutoCal.h"
#include "ampcalibration/K5CalHF.h"
#include "ampcalibration/Protocol.h"
#include "ampcalibration/tests/KovaBoardFixture.h"
#include "ampcalibration/tests/NotebookCapture.h"
#include "storage/GLP.h"

namespace {

// A 'Y' board (bits 0x100, 0x200, 0x4000) whose circuits all differ from
// the default scale, with a shielded probe.
SimKova6Config Truths()
{
  SimKova6Config c;
  c.probe = SimKova6Config::Probe::shielded;
  c.ref_gain_trim = true;
  c.mux_amp_gain = 1.003;
  c.mux_offset = 0.0042;
  c.stim_gain = 0.1012;
  c.cfast_unit = 1e-12 / 172.3;
  c.cslow_k = 10300.0;
  c.gseries_k = 0.25;
  c.gseries_factor[7] = 0.305, c.gseries_factor[3] = 1.0, c.gseries_factor[1] = 10.2, c.gseries_factor[0] = 98.0;
  c.rs_fraction_k = 166.0;
  c.gleak_k = 415.0;
  c.stim_scale_b = 131.3;
  c.stim_scale_k = -10.4;
  c.stim_offset = 0.0023;
  c.probe_offset[0] = 0.012, c.probe_offset[1] = -0.007, c.probe_offset[2] = 0.021;
  c.vp_zero = 2051.5;
  c.vp_slope = 10310.0;
  c.vmon_adc = 5;
  c.vmon_x100_gain = 10.07;
  return c;
}

std::string KovaTestOffFile() { return std::string(std::getenv("QUORIX_HOME")) + "/KovaTest.Off"; }

class K5AutoCalSequence : public KovaBoardFixture {
 protected:
  void SetUp() override
  {
    KovaBoardFixture::SetUp();
    InitModule_K5AutoCal();
    InitModule_K5CalHF();
    InitModule_Protocol();
    std::remove(KovaTestOffFile().c_str());
    glp_ = Check_GLP;
    Check_GLP = false;
    TesterMode_K5Base = true;
    TestWriteMode_ADMeasure = 1;
    results_ = {};
    results_.Range[1].MaxDev = results_.Range[2].MaxDev = 0.05;
  }
  void TearDown() override
  {
    std::remove(KovaTestOffFile().c_str());
    Check_GLP = glp_;
    Shutdown_K5CalHF();
    ForceVrefX2_K5Base = false;
    TesterMode_K5Base = false;
    TestWriteMode_ADMeasure = 0;
    KovaBoardFixture::TearDown();
  }
  bool glp_ = false;
  K5HFResults results_{};
};

// The whole calibration of both stimulus ranges: it succeeds, and what it
// stored matches the board's hidden values.
TEST_F(K5AutoCalSequence, TheWholeCalibrationRecoversTheBoard)
{
  const SimKova6Config t = Truths();
  OpenBoard(t);
  ASSERT_EQ(HardwareVersion_K5Base & 0x4300, 0x4300);
  NotebookCapture notebook;
  const K5ScaleRecord& k = Scale_K5Scale;
  ASSERT_TRUE(CalibAll_NoVrefX2_K5AutoCal(results_)) << ErrorText_TestIO << notebook.Text();
  EXPECT_FALSE(Error_K5AutoCal);
  EXPECT_NEAR(k.MuxAmpGain, t.mux_amp_gain, 0.005 * t.mux_amp_gain);
  EXPECT_NEAR(k.kCFastAmp, 172.3, 0.005 * 172.3);
  EXPECT_NEAR(k.kCSlow, t.cslow_k, 0.005 * t.cslow_k);
  EXPECT_NEAR(k.kGSeries, t.gseries_k, 0.005 * t.gseries_k);
  EXPECT_NEAR(k.kGLeak, t.gleak_k, 0.005 * t.gleak_k);
  EXPECT_NEAR(k.kStimScale, t.stim_scale_k, 0.005 * std::fabs(t.stim_scale_k));
  EXPECT_NEAR(k.F2OffsetDac[0], t.f2_zero[0] + k.AdcOffset / t.f2_offset_step, 4.0);
  for (int g = 0; g < 4; ++g) EXPECT_NEAR(k.CCOffsetDac[g], t.cc_zero[g] + k.AdcOffset / t.cc_dac_step, 16.0) << g;
  EXPECT_NEAR(k.InjCap[2], t.inj_cap[0], 0.01 * t.inj_cap[0]);
  EXPECT_NEAR(k.InjCap[3], t.inj_cap[1], 0.01 * t.inj_cap[1]);
  for (int r = 1; r <= 2; ++r) {
    EXPECT_GT(results_.Range[r].PeakDev, 0.0) << r;
    EXPECT_LT(results_.Range[r].PeakDev, 0.05) << r;
  }
  // Filter 1's corners beyond a sixth of the sampling rate read low; its
  // middle setting lies within two bins.
  EXPECT_NEAR(k.ReservedValues[2], t.f1_corner[2], 2 / (256 * 5e-6));
  EXPECT_EQ(k.CalibADBoard, ADBoard_K5Base);
  EXPECT_FALSE(k.CalibVrefX2);
  EXPECT_NE(std::string(k.CalibDate), "03-Mar-2026");
  // The label: title, board, selector position (15 characters at most).
  EXPECT_EQ(std::string(k.ScaleTag), (std::string(Title_K5Base) + "/0/0").substr(0, 15));
  const std::string text = notebook.Text();
  EXPECT_NE(text.find("HF-CALIBRATION:"), std::string::npos);
  EXPECT_NE(text.find("Filter 1 Bandwidth:"), std::string::npos);

  const double cslow = k.kCSlow;
  ASSERT_TRUE(Calib_VrefX2_K5AutoCal()) << ErrorText_TestIO;
  EXPECT_TRUE(k.CalibVrefX2);
  EXPECT_EQ(std::string(k.ScaleTag), (std::string(Title_K5Base) + "/0/0/Ext").substr(0, 15));
  EXPECT_FALSE(ForceVrefX2_K5Base);
  EXPECT_NEAR(k.kCSlow, cslow, 0.01 * cslow) << "the extended range starts from the normal one's scale";
}

// Something on the probe input (the leak step faults): the operator is
// asked to remove it; Abort ends the calibration and leaves the report's
// error count as it was.
TEST_F(K5AutoCalSequence, SomethingOnTheProbeAsksAbortOrRetry)
{
  SimKova6Config t = Truths();
  t.gleak_k = 1e5;  // the leak circuit hardly answers, as with a load on the input
  OpenBoard(t);
  TestErrors_Protocol = 3;
  PushButton_UiResponder(2);  // Abort
  NotebookCapture notebook;
  EXPECT_FALSE(CalibAll_NoVrefX2_K5AutoCal(results_));
  EXPECT_EQ(TestErrors_Protocol, 3);
  ASSERT_FALSE(Asked_UiResponder().empty());
  const auto& q = Asked_UiResponder().front();
  EXPECT_EQ(q.message, "It seems that there is something connected to the head stage. Remove it and try again!");
  EXPECT_EQ(q.buttons, (std::vector<std::string>{"Abort", "Retry"}));
  EXPECT_EQ(notebook.Text().find("HF-CALIBRATION:"), std::string::npos);
}

// With "KovaTest.Off" nothing is measured: the defaults replace the scale
// only when the question is answered so, and the run does not succeed by
// default.
TEST_F(K5AutoCalSequence, KovaTestOffKeepsTheScaleUnlessAsked)
{
  OpenBoard(Truths());
  std::ofstream(KovaTestOffFile()) << "";
  Scale_K5Scale.kCSlow = 12345.0;
  NotebookCapture notebook;
  EXPECT_FALSE(CalibAll_NoVrefX2_K5AutoCal(results_));
  EXPECT_EQ(Scale_K5Scale.kCSlow, 12345.0) << "kept by the default answer";
  ASSERT_FALSE(Asked_UiResponder().empty());
  EXPECT_EQ(Asked_UiResponder().back().buttons, (std::vector<std::string>{"Keep", "Replace"}));

  PushButton_UiResponder(3);  // Replace
  ASSERT_TRUE(CalibAll_NoVrefX2_K5AutoCal(results_));
  K5ScaleRecord defaults;
  DefaultRecord_K5Scale(defaults);
  EXPECT_EQ(Scale_K5Scale.kCSlow, defaults.kCSlow);
  EXPECT_NE(std::string(Scale_K5Scale.CalibDate), "");
  EXPECT_NE(std::string(Scale_K5Scale.ScaleTag), "");
  EXPECT_EQ(notebook.Text().find("Filter 1 Bandwidth:"), std::string::npos) << "nothing measured";
}

}  // namespace
