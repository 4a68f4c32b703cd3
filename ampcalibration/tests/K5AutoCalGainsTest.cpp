#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "ampcalibration/K5AutoCal.h"
#include "ampcalibration/tests/KovaBoardFixture.h"
#include "ampcalibration/tests/NotebookCapture.h"

namespace {

// A board whose paths all differ from the default scale, as a real one does.
SimKova6Config Truths()
{
  SimKova6Config c;
  c.probe = SimKova6Config::Probe::shielded;
  c.mux_amp_gain = 1.003;
  c.mux_offset = 0.0042;
  c.stim_gain = 0.1012;
  c.cfast_unit = 1e-12 / 172.3;
  c.cfast1_switch_units[0] = 203, c.cfast1_switch_units[1] = 398, c.cfast1_switch_units[2] = 805;
  c.cfast2_switch_units[0] = 197, c.cfast2_switch_units[1] = 405, c.cfast2_switch_units[2] = 790,
  c.cfast2_switch_units[3] = 1610;
  c.cslow_k = 10300.0;
  const double slow[5] = {2040, 4110, 8170, 16400, 32700};
  for (int i = 0; i < 5; ++i) c.cslow_switch_units[i] = slow[i];
  // The C-slow model membrane settles within a few samples of the gain
  // measurements, as a board's does.
  c.gseries_k = 0.25;
  c.gseries_factor[7] = 0.305, c.gseries_factor[3] = 1.0, c.gseries_factor[1] = 10.2, c.gseries_factor[0] = 98.0;
  c.rs_fraction_k = 166.0;
  c.gleak_k = 415.0;
  c.gleak_factor = 9.6;
  c.rs_k = 21000.0;
  c.rs_factor = 4.8;
  return c;
}

double Units(uint32_t code, const double* weights, int bits)
{
  double u = 0;
  for (int i = 0; i < bits; ++i)
    if ((code >> i) & 1) u += weights[i];
  return u;
}

class K5AutoCalGains : public KovaBoardFixture {
 protected:
  void SetUp() override
  {
    KovaBoardFixture::SetUp();
    InitModule_K5AutoCal();
    TesterMode_K5Base = true;
    TestWriteMode_ADMeasure = 1;
  }
  void TearDown() override
  {
    ForceVrefX2_K5Base = false;
    TesterMode_K5Base = false;
    TestWriteMode_ADMeasure = 0;
    KovaBoardFixture::TearDown();
  }
  static void Near(double value, double truth, double relative, const char* what)
  {
    EXPECT_NEAR(value, truth, std::fabs(truth) * relative) << what;
  }
};

// The whole first part of the calibration on a 'Y' board with a shielded
// probe: every constant and table comes back as the board's truth.
TEST_F(K5AutoCalGains, TheStepsRecoverTheBoardsTruths)
{
  const SimKova6Config t = Truths();
  OpenBoard(t);
  NotebookCapture notebook;
  K5ScaleRecord& k = Scale_K5Scale;
  ASSERT_TRUE(InitialSetup_K5AutoCal()) << ErrorText_TestIO;
  Near(k.MuxAmpGain, t.mux_amp_gain, 0.001, "multiplexer amplifier");
  EXPECT_NEAR(k.AdcOffset, t.mux_offset, 0.0005);
  Near(k.StimDacGain, t.stim_gain * t.mux_amp_gain, 0.002, "stimulus DAC");

  CFast1_K5AutoCal();
  CFast2_K5AutoCal();
  CSlow_K5AutoCal();
  GSeries_K5AutoCal();
  RsFraction_K5AutoCal();
  GLeak_K5AutoCal();
  EXPECT_FALSE(Error_K5AutoCal) << ErrorText_TestIO;

  Near(k.kCFastAmp, 172.3, 0.005, "kCFastAmp");
  for (int i = 1; i <= k.CFast1Lin.MaxIndex; ++i)
    Near(k.CFast1Lin.Add[i], Units(k.CFast1Lin.Switches[i], t.cfast1_switch_units, 3), 0.005, "CFast1Lin");
  for (int i = 1; i <= k.CFast2Lin.MaxIndex; ++i)
    Near(k.CFast2Lin.Add[i], Units(k.CFast2Lin.Switches[i], t.cfast2_switch_units, 4), 0.005, "CFast2Lin");
  Near(k.kCSlow, t.cslow_k, 0.005, "kCSlow");
  for (int i = 1; i <= k.CSlowLin.MaxIndex; ++i)
    Near(k.CSlowLin.Add[i], Units(k.CSlowLin.Switches[i], t.cslow_switch_units, 5), 0.005, "CSlowLin");
  Near(k.kGSeries, t.gseries_k, 0.005, "kGSeries");
  for (int i = 0; i <= k.GSeriesLin.MaxIndex; ++i)
    Near(k.GSeriesLin.Factor[i], t.gseries_factor[k.GSeriesLin.Switches[i]], 0.005, "GSeriesLin");
  Near(k.kRsFraction, t.rs_fraction_k, 0.005, "kRsFraction");
  Near(k.kGLeak, t.gleak_k, 0.005, "kGLeak");
  Near(k.GLeakLin.Factor[1], t.gleak_factor, 0.005, "GLeakLin");

  const std::string text = notebook.Text();
  for (const char* line : {"MuxAmp gain = 1.003", "StimDac gain = 0.10", "kCFastAmp = ", "CFast1Lin.Add[]:",
                           "CFast2Lin.Add[]:", "CSlowLin.Add[]:", "kCSlow = ", "kGSeries = ", "GSeriesLin.Factor[]:",
                           " Starting tau (ms)", " kRsFraction = ", "GLGain0 = ", "GLGain1 = ", "kGLeak = "})
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  EXPECT_EQ(text.find("not monotonic"), std::string::npos);
  EXPECT_EQ(text.find("out of range"), std::string::npos);
}

// The Rs compensation of a board without the reference gain trim.
TEST_F(K5AutoCalGains, RsCompensationOfAnOlderBoard)
{
  SimKova6Config t = Truths();
  t.ref_gain_trim = false;
  OpenBoard(t, 'T');
  ASSERT_TRUE(InitialSetup_K5AutoCal()) << ErrorText_TestIO;
  RsComp_K5AutoCal();
  Near(Scale_K5Scale.kRs, t.rs_k, 0.005, "kRs");
  Near(Scale_K5Scale.RsCompLin.Factor[1], t.rs_factor, 0.005, "RsCompLin");
  EXPECT_FALSE(Error_K5AutoCal);
}

// With the extended reference forced, the stimulus of the set-up is a fifth
// and the path's gain five times larger: the product still reads 0.1.
TEST_F(K5AutoCalGains, TheForcedExtendedReferenceScalesTheStimulus)
{
  SimKova6Config t = Truths();
  OpenBoard(t);
  ForceVrefX2_K5Base = true;
  ASSERT_TRUE(InitialSetup_K5AutoCal()) << ErrorText_TestIO;
  Near(Scale_K5Scale.StimDacGain, 5 * t.stim_gain * t.mux_amp_gain, 0.002, "stimulus DAC, extended");
}

// A leak circuit that hardly answers: the step's fault, and the scale keeps
// its constant. (The same fault is what something on the probe input gives,
// by which the sequence knows the probe is not free.)
TEST_F(K5AutoCalGains, ADeadLeakCircuitIsAFault)
{
  SimKova6Config t = Truths();
  t.gleak_k = 1e5;
  OpenBoard(t);
  NotebookCapture notebook;
  const double before = Scale_K5Scale.kGLeak;
  GLeak_K5AutoCal();
  EXPECT_TRUE(Error_K5AutoCal);
  EXPECT_STREQ(ErrorText_TestIO, "kGLeak could not be assigned.");
  EXPECT_NE(notebook.Text().find("kGLeak could not be assigned; GLGain= "), std::string::npos);
  EXPECT_EQ(Scale_K5Scale.kGLeak, before);
}

// A C-slow circuit that hardly answers: the fault is the C-slow step's, its
// constant stays, and the series conductance is not computed from it.
TEST_F(K5AutoCalGains, ADeadCSlowCircuitLeavesItsConstantAndSkipsTheSeriesConductance)
{
  SimKova6Config t = Truths();
  t.cslow_k = 2000.0;  // gain 0.05 at full scale
  OpenBoard(t);
  NotebookCapture notebook;
  Scale_K5Scale.StimDacGain = 0.1;
  const double kCSlow = Scale_K5Scale.kCSlow, kGSeries = Scale_K5Scale.kGSeries;
  CSlow_K5AutoCal();
  EXPECT_TRUE(Error_K5AutoCal);
  EXPECT_STREQ(ErrorText_TestIO, "CSlow gain is too low.");
  GSeries_K5AutoCal();
  EXPECT_STREQ(ErrorText_TestIO, "CSlow gain is too low.") << "the first fault's text stays";
  EXPECT_EQ(Scale_K5Scale.kCSlow, kCSlow);
  EXPECT_EQ(Scale_K5Scale.kGSeries, kGSeries);
  EXPECT_NE(notebook.Text().find("CSlow gain is too low.  Should be 0.25; is:"), std::string::npos);
  EXPECT_NE(notebook.Text().find("kGSeries not measured"), std::string::npos);
}

}  // namespace
