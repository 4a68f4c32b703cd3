#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "ampcalibration/K5AutoCal.h"
#include "ampcalibration/tests/KovaBoardFixture.h"
#include "ampcalibration/tests/NotebookCapture.h"

namespace {

SimKova6Config Truths()
{
  SimKova6Config c;
  c.probe = SimKova6Config::Probe::shielded;
  c.ref_gain_trim = true;
  c.mux_amp_gain = 1.003;
  c.mux_offset = 0.0042;
  c.stim_scale_b = 131.3;
  c.stim_scale_k = -10.4;
  c.stim_offset = 0.0023;
  c.probe_offset[0] = 0.012, c.probe_offset[1] = -0.007, c.probe_offset[2] = 0.021;
  c.vp_probe_offset = 0.004;
  c.vp_zero = 2051.5;
  c.vp_slope = 10310.0;
  c.vmon_adc = 5;
  c.vmon_gain = 1.002, c.vmon_offset = 0.003;
  c.vmon_x100_gain = 10.07, c.vmon_x100_offset = -0.011;
  return c;
}

class K5AutoCalOffsets : public KovaBoardFixture {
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
    TesterMode_K5Base = false;
    TestWriteMode_ADMeasure = 0;
    KovaBoardFixture::TearDown();
  }
};

// The stimulus scale, the stimulus offset, the probe offsets, the pipette
// offset DAC and the voltage monitor of a board, each null within its
// search's tolerance and each constant within 0.5 %.
TEST_F(K5AutoCalOffsets, TheStepsFindTheNullsAndConstants)
{
  const SimKova6Config t = Truths();
  OpenBoard(t);
  NotebookCapture notebook;
  K5ScaleRecord& k = Scale_K5Scale;
  ASSERT_TRUE(InitialSetup_K5AutoCal()) << ErrorText_TestIO;
  StimScale_K5AutoCal();
  VCStimOffsets_K5AutoCal();
  ProbeOffset_K5AutoCal();
  VpOffset_K5AutoCal();
  VmonGainAndOffset_K5AutoCal();
  EXPECT_FALSE(Error_K5AutoCal) << ErrorText_TestIO;

  EXPECT_NEAR(k.bStimScale, t.stim_scale_b, 1.0);
  EXPECT_NEAR(k.kStimScale, t.stim_scale_k, 0.005 * std::fabs(t.stim_scale_k));
  const double unitsPerVolt = DacUnitsPerVolt_BrioBase[State_K5Types.StimDac];
  EXPECT_NEAR(k.VCStimDacOffset, -t.stim_offset * unitsPerVolt, 4.0);
  for (int r = 0; r < 3; ++r)
    EXPECT_NEAR(k.Range[r].ProbeOffsetDac, 2048.0 - t.probe_offset[r] / t.probe_dac_step, 16.0) << "range " << r;
  EXPECT_NEAR(k.bVpOffset, t.vp_zero, 16.0);
  EXPECT_NEAR(k.kVpOffset, t.vp_slope, 0.005 * t.vp_slope);
  EXPECT_NEAR(k.VmonX100Factor, 0.1 / t.vmon_x100_gain, 0.0005 * 0.1 / t.vmon_x100_gain * 10);
  const double stim = t.stim_offset;  // the stimulus DAC is at 0 V
  EXPECT_NEAR(k.VmonX100Offset,
              (stim * t.vmon_gain + t.vmon_offset) - (stim * t.vmon_x100_gain + t.vmon_x100_offset), 0.001);

  const std::string text = notebook.Text();
  for (const char* line : {"bStimScale:", "kStimScale = ", "StimOffsets: VC ", " VCStimDacOffset =", "  Probe Offset Dac: ",
                           "VpOffset: Estimated probe offset [mV] = ", "  bVpOffset = ", "  kVpOffset = ",
                           " Vmon gain ="})
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  EXPECT_EQ(text.find("Out of range!"), std::string::npos);
  EXPECT_EQ(text.find("No convergence"), std::string::npos);
}

// A probe whose offset the DAC cannot take off: the search ends at the top
// of the DAC, which is what is set and returned.
TEST_F(K5AutoCalOffsets, AProbeOffsetBeyondTheDacEndsAtItsTop)
{
  SimKova6Config t = Truths();
  t.probe_offset[0] = -0.5;  // 3333 DAC units above the middle
  OpenBoard(t);
  SetRange_K5Panel(0);
  EXPECT_EQ(SimpleProbeOffset_K5AutoCal(), 4095);
  FlushCache_VornBoards();
  EXPECT_EQ(Register_SimKova6(board_, 17), 4095);
}

// Without the x100 monitor the factor and offset are the nominal ones,
// nothing measured.
TEST_F(K5AutoCalOffsets, ABoardWithoutTheX100MonitorKeepsTheNominalFactor)
{
  OpenBoard(Truths());
  HardwareVersion_K5Base &= uint16_t(~0x200);
  Scale_K5Scale.VmonX100Factor = 0.5;
  Scale_K5Scale.VmonX100Offset = 0.25;
  NotebookCapture notebook;
  VmonGainAndOffset_K5AutoCal();
  EXPECT_EQ(Scale_K5Scale.VmonX100Factor, 0.01);
  EXPECT_EQ(Scale_K5Scale.VmonX100Offset, 0.0);
  EXPECT_EQ(notebook.Text().find("Vmon gain"), std::string::npos);
}

}  // namespace
