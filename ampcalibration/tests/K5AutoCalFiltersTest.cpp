#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "ampcalibration/K5AutoCal.h"
#include "ampcalibration/K5CCTest.h"
#include "ampcalibration/K5Generator.h"
#include "ampcalibration/tests/KovaBoardFixture.h"
#include "ampcalibration/tests/NotebookCapture.h"
#include "patchclamp/K5AD.h"

namespace {

SimKova6Config Truths()
{
  SimKova6Config c;
  c.probe = SimKova6Config::Probe::shielded;
  c.ref_gain_trim = true;
  c.mux_amp_gain = 1.003;
  c.mux_offset = 0.0042;
  c.vmon_adc = 5;
  return c;
}

class K5AutoCalFilters : public KovaBoardFixture {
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

// Filter 2: the offset DACs of both monitors null within the search's
// tolerance, the two sections' constants come within a chirp bin, and the
// kind follows the filter's Q.
TEST_F(K5AutoCalFilters, Filter2FindsItsOffsetsAndSections)
{
  struct Case {
    bool old;
    double k1, k2;
    uint8_t kind;
    double s;
  };
  const Case cases[] = {{false, 0.0102, 0.0097, 2, 50.0}, {true, 0.00102, 0.00105, 1, 5.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.old ? "older filter" : "newer filter");
    SimKova6Config t = Truths();
    t.f2_old = c.old;
    t.f2_k[0] = c.k1, t.f2_k[1] = c.k2;
    OpenBoard(t);
    NotebookCapture notebook;
    ASSERT_TRUE(InitialSetup_K5AutoCal()) << ErrorText_TestIO;
    Filter2_K5AutoCal();
    const K5ScaleRecord& k = Scale_K5Scale;
    EXPECT_EQ(k.F2CalibKind, c.kind);
    EXPECT_NEAR(k.F2OffsetDac[0], t.f2_zero[0] + t.mux_offset / t.f2_offset_step, 4.0);
    EXPECT_NEAR(k.F2OffsetDac[1], t.f2_zero[1], 4.0);
    // A chirp bin at 20 us and 256 points is 195 Hz.
    const double bin = 1.0 / (256 * 20e-6);
    const double f1 = c.s / c.k1, f2 = c.s / c.k2;
    EXPECT_NEAR(c.s / k.F2Var[1].kSection1, f1, bin) << notebook.Text();
    EXPECT_NEAR(c.s / k.F2Var[1].kSection2, f2, bin) << notebook.Text();
    EXPECT_DOUBLE_EQ(k.F2Var[0].kSection1, 1.417 * k.F2Var[1].kSection1);
    EXPECT_DOUBLE_EQ(k.F2Var[0].kSection2, 1.589 * k.F2Var[1].kSection2);
    EXPECT_EQ(notebook.Text().find("no convergence"), std::string::npos) << notebook.Text();
    EXPECT_EQ(notebook.Text().find("Error"), std::string::npos) << notebook.Text();
    Clear_SimKova6();
  }
}

// Without the extended stimulus range the voltage monitor's offset DAC
// takes the current monitor's value, nothing measured.
TEST_F(K5AutoCalFilters, WithoutTheExtendedRangeTheVmonOffsetIsTheImonOne)
{
  OpenBoard(Truths());
  HardwareVersion_K5Base &= uint16_t(~0x4000);
  State_K5Types.HasVrefX2 = false;
  NotebookCapture notebook;
  ASSERT_TRUE(InitialSetup_K5AutoCal());
  Filter2_K5AutoCal();
  EXPECT_EQ(Scale_K5Scale.F2OffsetDac[1], Scale_K5Scale.F2OffsetDac[0]);
  EXPECT_EQ(notebook.Text().find("Filter2 Offset Dac Vmon:"), std::string::npos);
}

// Filter 1's bandwidth per setting within a chirp bin (5 us, 256 points),
// for corners up to a tenth of the sampling rate (above, the simulated
// converter's smoothing makes them read some per cent low).
TEST_F(K5AutoCalFilters, F1BandwidthMeasuresEachSetting)
{
  SimKova6Config t = Truths();
  t.f1_corner[0] = 19.7e3, t.f1_corner[1] = 14.3e3, t.f1_corner[2] = 8.1e3;
  OpenBoard(t);
  NotebookCapture notebook;
  F1Bandwidth_K5AutoCal();
  const double bin = 1.0 / (256 * 5e-6);
  for (int f = 0; f <= 2; ++f)
    EXPECT_NEAR(Scale_K5Scale.ReservedValues[f], t.f1_corner[f], bin) << "setting " << f << notebook.Text();
  // The 'Y' board's last setting (15 Hz) is not measured.
  EXPECT_EQ(Scale_K5Scale.ReservedValues[3], 0.0);
  EXPECT_NE(notebook.Text().find("Filter 1 Bandwidth:"), std::string::npos);
}

// The injection capacitors within 1 %; a 1 pF reading out of range is a
// step fault and stores the nominal 1 pF (0.319 pF for the smallest).
TEST_F(K5AutoCalFilters, InjectionCapacitorsAreMeasuredAndCheckedForRange)
{
  SimKova6Config t = Truths();
  OpenBoard(t);
  {
    NotebookCapture notebook;
    ASSERT_TRUE(InitialSetup_K5AutoCal());
    InjectionCapacitors_K5AutoCal();
    EXPECT_FALSE(Error_K5AutoCal) << ErrorText_TestIO << notebook.Text();
    // Kept by C-slow range: 1 the 0.3 pF, 2 the 1 pF, 3 the 10 pF; range 0 has none.
    EXPECT_EQ(Scale_K5Scale.InjCap[0], 0.0);
    EXPECT_NEAR(Scale_K5Scale.InjCap[2], t.inj_cap[0], 0.01 * t.inj_cap[0]) << notebook.Text();
    EXPECT_NEAR(Scale_K5Scale.InjCap[3], t.inj_cap[1], 0.01 * t.inj_cap[1]);
    EXPECT_DOUBLE_EQ(Scale_K5Scale.InjCap[1], 0.319 * Scale_K5Scale.InjCap[2]);
  }
  Clear_SimKova6();
  t.inj_cap[0] = 5e-12;
  OpenBoard(t);
  InitModule_K5AutoCal();
  NotebookCapture notebook;
  ASSERT_TRUE(InitialSetup_K5AutoCal());
  InjectionCapacitors_K5AutoCal();
  EXPECT_TRUE(Error_K5AutoCal);
  EXPECT_STREQ(ErrorText_TestIO, "Injection Capacitor: Measured value out of range.");
  EXPECT_DOUBLE_EQ(Scale_K5Scale.InjCap[2], 1e-12);
  EXPECT_DOUBLE_EQ(Scale_K5Scale.InjCap[1], 0.319e-12);
  EXPECT_NE(notebook.Text().find(" -> Injection Capacitor: Measured value out of range."), std::string::npos);
}

// Newer boards: each current-clamp gain's offset DAC nulls within the
// search's tolerance, and the step ends in voltage clamp.
TEST_F(K5AutoCalFilters, NewCCStimOffsetsNullEachGainAndEndInVoltageClamp)
{
  SimKova6Config t = Truths();
  OpenBoard(t);
  ASSERT_NE(HardwareVersion_K5Base & 0x100, 0);
  NotebookCapture notebook;
  ASSERT_TRUE(InitialSetup_K5AutoCal());
  CCStimOffsets_K5AutoCal();
  for (int g = 0; g < 4; ++g)
    EXPECT_NEAR(Scale_K5Scale.CCOffsetDac[g], t.cc_zero[g] + Scale_K5Scale.AdcOffset / t.cc_dac_step, 16.0)
        << "gain " << g << notebook.Text();
  EXPECT_EQ(State_K5Types.Mode, 1);
  for (const char* name : {" CC1pA", " CC10pA", " CC100pA", " CC1000pA"})
    EXPECT_NE(notebook.Text().find(name), std::string::npos) << name;
}

// Older boards (a 'D': no current-clamp offset DAC): switching current clamp
// on through register 32 at point 11 lets the open input run away on
// multiplexer channel 10 unless the stimulus DAC sits at the board's null;
// the bisections of both scales find that null within a DAC unit.
TEST_F(K5AutoCalFilters, OldCCStimOffsetsFindTheStimulusNullFromTheSwitchTimeCourse)
{
  SimKova6Config t = Truths();
  t.ref_gain_trim = false;
  t.old_cc = true;
  t.old_cc_null = -0.0492;
  OpenBoard(t, 'R');
  ForceState_K5Init(62, 'D');
  ASSERT_EQ(HardwareVersion_K5Base & 0x100, 0);
  NotebookCapture notebook;
  const int32_t dac = State_K5Types.StimDac;
  const double null = t.old_cc_null * DacUnitsPerVolt_BrioBase[dac];

  // The time course itself: flat before the switch, then running away with
  // the sign of the stimulus against the null, saturated at point 30 far off
  // it (so point 12 judges), small near it.
  InitHardware_K5Set();
  SetMux_K5Panel(10);
  const uint16_t word = uint16_t((SwitchValueToSend_K5Set(32) & ~0xF) | 12);
  struct Case {
    double offNull;  // DAC units from the null
    int sign;        // of the response after the switch
    bool saturated;  // point 30 at the rail
  };
  const Case cases[] = {{400, -1, true}, {-400, 1, true}, {2, -1, false}, {-2, 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offNull);
    SetDac_K5AD(dac, int16_t(std::lround(null + c.offNull)), false);
    int16_t record[RecordPoints_K5Generator] = {};
    SwitchTimeCourse_K5Generator(32, 11, word & 0xFF, State_K5Types.MuxAdc, 20e-3, RecordPoints_K5Generator, record);
    CCMode_K5Set(false);
    EXPECT_LT(std::abs(record[10] - record[5]), 20) << "voltage clamp before the switch";
    EXPECT_EQ(record[12] > record[11], c.sign > 0) << record[11] << " " << record[12];
    EXPECT_EQ(record[30] > record[11], c.sign > 0) << record[11] << " " << record[30];
    EXPECT_EQ(std::abs(record[30] / 2) >= 15000, c.saturated) << record[30];
    EXPECT_EQ(ResponseValue_K5CCTest(record) > 0, c.sign > 0);
  }

  CCStimOffsets_K5AutoCal();
  EXPECT_NEAR(Scale_K5Scale.CCStimDacOffset[0], null, 1.0) << notebook.Text();
  EXPECT_NEAR(Scale_K5Scale.CCStimDacOffset[1], null, 1.0) << notebook.Text();
  for (const char* name : {" CCx1", " CCx10", " CCStimDacOffset = "})
    EXPECT_NE(notebook.Text().find(name), std::string::npos) << name;
}

// The older method judges the switch's time course by point 30, or by
// point 12 when point 30 is saturated.
TEST(K5CCTest, ResponseValueFallsBackToPoint12WhenPoint30Saturates)
{
  struct Case {
    int16_t p12, p30;
    int32_t expected;
  };
  const Case cases[] = {{7, 29999, 29999}, {7, 30000, 7}, {7, -30000, 7}, {7, -29999, -29999}, {-5, 2, 2}};
  for (const Case& c : cases) {
    int16_t record[32] = {};
    record[12] = c.p12;
    record[30] = c.p30;
    EXPECT_EQ(ResponseValue_K5CCTest(record), c.expected) << c.p30;
  }
}

}  // namespace
