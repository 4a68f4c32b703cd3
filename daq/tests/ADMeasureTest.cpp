#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "daq/BrioBase.h"
#include "daq/tests/SimBoardFixture.h"
#include "runtime/TermIO.h"
#include "platform/sys/tests/Restore.h"

namespace {

class ADMeasureTest : public SimBoardFixture {};

TEST_F(ADMeasureTest, TheSquareWaveTemplate)
{
  std::vector<int16_t> t(1202, 77);
  MakeSquareWave_ADMeasure(1000, 50, 10, t.data(), 1201);
  struct Case {
    int32_t index;
    int16_t value;
  };
  const Case cases[] = {{0, 0},       {1, 500},     {49, 500},    {50, -1000},  {99, -1000},  {100, 1000},
                        {149, 1000}, {1050, -1000}, {1149, 1000}, {1150, -500}, {1198, -500}, {1199, 0},
                        {1200, 77},  {1201, 77}};
  for (const Case& c : cases) EXPECT_EQ(t[size_t(c.index)], c.value) << c.index;

  // Too short for the whole construction: the last block is cut at the limit
  // and the last complete block (a copy of the period) ends with 0.
  std::vector<int16_t> shortT(1181, 77);
  MakeSquareWave_ADMeasure(1000, 50, 10, shortT.data(), 1180);
  EXPECT_EQ(shortT[1149], 0);
  EXPECT_EQ(shortT[1150], -500);
  EXPECT_EQ(shortT[1179], -500);
  EXPECT_EQ(shortT[1180], 77);
  // Negative odd amplitude: A div 2 truncates toward zero.
  MakeSquareWave_ADMeasure(-7, 50, 10, t.data(), 1201);
  EXPECT_EQ(t[1], -3);
  EXPECT_EQ(t[1150], 3);
}

TEST_F(ADMeasureTest, TheSineWaveTemplate)
{
  std::vector<int16_t> t(402, 77);
  MakeSineWave_ADMeasure(1000, 50, 2, t.data(), 401);
  EXPECT_EQ(t[0], 0);
  EXPECT_EQ(t[49], 0);
  EXPECT_EQ(t[50], 0);
  EXPECT_EQ(t[75], -1000);
  EXPECT_EQ(t[125], 1000);
  EXPECT_EQ(t[51], -int16_t(std::trunc(1000 * std::sin(M_PI / 50))));
  EXPECT_EQ(t[175], -1000) << "the second period";
  EXPECT_EQ(t[349], 0) << "the last copy ends with 0";
  EXPECT_EQ(t[401], 77);
  // A period longer than the template: zeros only.
  MakeSineWave_ADMeasure(1000, 300, 2, t.data(), 401);
  for (int i = 0; i < 401; ++i) ASSERT_EQ(t[size_t(i)], 0);
}

TEST_F(ADMeasureTest, AveragingAndPeakAmplitude)
{
  // The 1200-point response of a gain-0.5 path, and samples beyond 1099 that
  // must not count.
  std::vector<int16_t> wave(1202);
  MakeSquareWave_ADMeasure(1000, 50, 10, wave.data(), 1201);
  std::vector<int16_t> data(1202);
  for (size_t i = 0; i < data.size(); ++i) data[i] = int16_t(i < 1100 ? wave[i] / 2 : 30000);
  std::vector<int32_t> sums(1202);
  std::vector<int16_t> avg(1202);
  AverageCycles_ADMeasure(50, 10, data.data(), 1201, sums.data(), 1201, avg.data(), 1201);
  EXPECT_EQ(avg[0], 500);
  EXPECT_EQ(avg[50], -500);
  EXPECT_EQ(sums[99], -5000);
  EXPECT_DOUBLE_EQ(PeakAmplitude_ADMeasure(avg.data(), 1201, 50, 40), 500.0);
  EXPECT_EQ(PeakAmplitude_ADMeasure(avg.data(), 1201, 50, 51), 0.0);
  EXPECT_EQ(PeakAmplitude_ADMeasure(avg.data(), 1201, 50, 0), 0.0);
  AverageCycles_ADMeasure(50, 0, data.data(), 1201, sums.data(), 1201, avg.data(), 1201);
  EXPECT_EQ(avg[0], 32767);
}

TEST_F(ADMeasureTest, TimeConstantFromTheSumsOfASquareWave)
{
  // Sums of 10 averaged periods of an RC response with tau 8 samples around
  // a base of 100 units: the step of +-A every half period.
  const double tau = 8.0, A = 2000.0, base = 100.0;
  std::vector<int32_t> sums(1202);
  for (int k = 0; k < 100; ++k) {
    const int j = k % 50;
    const double sign = k < 50 ? 1.0 : -1.0;
    const double v = base + sign * A * (1.0 - 2.0 * std::exp(-j / tau));
    sums[size_t(k)] = int32_t(std::lround(10.0 * v));
  }
  double fitTau = 0, amplitude = 0, fitBase = 0;
  ASSERT_TRUE(GetTauFromSquareWave_ADMeasure(1, 50, 10, 1e-4, true, sums.data(), 1201, fitTau, amplitude, fitBase));
  EXPECT_NEAR(fitTau, tau, 0.1);
  // The difference of the two half periods of a rising step is negative.
  EXPECT_NEAR(amplitude, -A, 0.05 * A);

  // A flat response has no time constant.
  std::vector<int32_t> flat(1202, 500);
  EXPECT_FALSE(GetTauFromSquareWave_ADMeasure(1, 50, 10, 1e-4, true, flat.data(), 1201, fitTau, amplitude, fitBase));
  EXPECT_EQ(fitTau, 1e6);
  EXPECT_FALSE(GetTauFromSquareWave_ADMeasure(1, 50, 10, 1e-4, false, flat.data(), 1201, fitTau, amplitude, fitBase));
  EXPECT_EQ(fitTau, 0.0);
}

// The fit reads only the averaged period (2h sums): a slow response that has
// not crossed its mid level by a quarter period would need sums beyond it,
// where stale values of an earlier measurement lie.
TEST_F(ADMeasureTest, TheTauFitStaysInTheAveragedPeriod)
{
  std::vector<int32_t> sums(1202, 0);
  for (int k = 0; k < 100; ++k) {
    const int j = k % 50;
    const double sign = k < 50 ? 1.0 : -1.0;
    sums[size_t(k)] = int32_t(std::lround(10.0 * sign * 2000.0 * (1.0 - 2.0 * std::exp(-j / 4000.0))));
  }
  // Beyond the period: garbage that would make a plausible fit.
  for (size_t k = 100; k < sums.size(); ++k) sums[k] = 123456;
  double tau = 0, amplitude = 0, base = 0;
  EXPECT_FALSE(GetTauFromSquareWave_ADMeasure(0, 50, 10, 1e-4, true, sums.data(), 1201, tau, amplitude, base));
  EXPECT_EQ(amplitude, 0.0);
}

// A swing across most of the 16-bit range: the deviations from the mean do
// not fit 16 bits, and the RMS must still be the swing's.
TEST_F(ADMeasureTest, RmsOfAFullRangeSwing)
{
  Open(SimBoardKind::Brio3);
  // A level at the bottom of the range with one sample at the top: the mean
  // is -31366.3 (truncated -31366), the top sample deviates by 63366.
  std::vector<int16_t> samples(100, -32000);
  samples.push_back(32000);
  double sumSquares = 100.0 * 634.0 * 634.0 + 63366.0 * 63366.0;
  double mean = 0, rms = 0;
  ComputeMeanAndRms_ADMeasure(0, samples.data(), int32_t(samples.size()), mean, rms);
  EXPECT_NEAR(rms * AdcUnitsPerVolt_BrioBase[0], std::sqrt(sumSquares / 100.0), 1.0);
  EXPECT_EQ(samples[0], -634) << "a deviation that fits is kept in place";
  EXPECT_EQ(samples[100], 32767) << "one that does not is held at the end of the range";
  // Two samples requested: one is evaluated, and one sample has no RMS.
  double m2 = 1, r2 = 1;
  int16_t one[1] = {1234};
  ComputeMeanAndRms_ADMeasure(0, one, 1, m2, r2);
  EXPECT_EQ(r2, 0.0);
}

// The timing corrections measured for each interface (seconds): DA-to-AD
// delay, input and output filter time constants, sample correction; no
// board and any unknown kind have none.
TEST_F(ADMeasureTest, CorrectionsPerInterfaceKind)
{
  struct Case {
    uint8_t kind;
    double delay, inputTau, outputTau, sample;
  };
  const Case cases[] = {
      {0, -1.1e-6, 0.0, 0.45e-6, -1.0},      // Brio-2
      {1, -1.5e-6, 1.1e-6, 0.45e-6, -1.0},   // Brio-3
      {2, 3.2e-6, 1.1e-6, 0.45e-6, -1.0},    // Tavi 900
      {3, -4.65e-6, 0.15e-6, 0.4e-6, -1.0},  // Tavi 4+4
      {4, 0.0, 0.0, 0.0, 0.0},
      {7, 0.0, 0.0, 0.0, 0.0},
  };
  for (const Case& c : cases) {
    double d = 9.0, in = 9.0, out = 9.0, s = 9.0;
    GetCorrections_ADMeasure(c.kind, d, in, out, s);
    EXPECT_DOUBLE_EQ(d, c.delay) << int(c.kind);
    EXPECT_DOUBLE_EQ(in, c.inputTau) << int(c.kind);
    EXPECT_DOUBLE_EQ(out, c.outputTau) << int(c.kind);
    EXPECT_DOUBLE_EQ(s, c.sample) << int(c.kind);
  }
}

struct GainCase {
  SimBoardKind kind;
  double dacGain, adcGain, amplitude, expected;
};

class ADMeasureGainTest : public SimBoardFixture, public ::testing::WithParamInterface<GainCase> {};

TEST_P(ADMeasureGainTest, GainRecoversTheBoardsHiddenLoopGain)
{
  static GainCase current;
  current = GetParam();
  // Every converter with the same hidden errors: the loop from output 0 to
  // input 0 has their product as its gain, whatever the board's channel map.
  Open(current.kind, [](SimBoardConfig& config) {
    for (int i = 0; i < MaxConverters_SimWorld; ++i) {
      config.dac[i] = SimConverterError{current.dacGain, 0.013};
      config.adc[i] = SimConverterError{current.adcGain, -0.02};
    }
    config.noise = 0.002;
  });
  const double gain = Gain_ADMeasure(0, 0, current.amplitude, 1e-4);
  EXPECT_NEAR(gain, current.expected, 2e-3);
  EXPECT_EQ(LastPoints_ADMeasure, 1200);
}

INSTANTIATE_TEST_SUITE_P(
    Boards, ADMeasureGainTest,
    ::testing::Values(GainCase{SimBoardKind::Brio3, 1.02, 0.97, 1.0, 1.02 * 0.97},
                      GainCase{SimBoardKind::Brio2, 0.995, 1.004, 2.0, 0.995 * 1.004},
                      GainCase{SimBoardKind::Racks, 1.011, 0.989, 0.5, 1.011 * 0.989},
                      // Beyond the output range the divisor is what the DAC puts out.
                      GainCase{SimBoardKind::Brio3, 1.0, 0.5, 15.0, 0.5}));

TEST_F(ADMeasureTest, ZeroAmplitudeAndPointLimits)
{
  EXPECT_EQ(Gain_ADMeasure(0, 0, 0.0, 1e-4), 1e-10);
  EXPECT_EQ(LastPoints_ADMeasure, 0) << "nothing acquired";
  double tau = 0, amp = 1, base = 1;
  EXPECT_FALSE(TimeConstant_ADMeasure(0, 0, 0.0, 1e-4, 1, true, tau, amp, base));
  EXPECT_EQ(tau, 1e-6);
  EXPECT_EQ(amp, 0.0);

  Open(SimBoardKind::Brio3);
  double mean = 1, rms = 1;
  MeanAndRms_ADMeasure(0, 1e-4, 1, mean, rms);
  EXPECT_EQ(mean, 0.0);
  EXPECT_EQ(rms, 0.0);
  MeanAndRms_ADMeasure(0, 1e-4, 5000, mean, rms);
  EXPECT_EQ(LastPoints_ADMeasure, 1202);
}

TEST_F(ADMeasureTest, MeansRmsAndVarianceOfANoisyLevel)
{
  Open(SimBoardKind::Brio3, [](SimBoardConfig& config) { config.noise = 0.003; });
  SetDacReal_Brio(1, 1.5);
  double mean = 0, rms = 0;
  MeanAndRms_ADMeasure(1, 1e-4, 1000, mean, rms);
  EXPECT_NEAR(mean, 1.5, 1e-3);
  EXPECT_NEAR(rms, 0.003, 0.0006);
  EXPECT_NEAR(SampleMean_ADMeasure(1), 1.5, 2e-3);
  double m1 = 0, m2 = 0;
  SetDacReal_Brio(0, -0.5);
  Sample2Means_ADMeasure(0, 1, m1, m2);
  EXPECT_NEAR(m1, -0.5, 2e-3);
  EXPECT_NEAR(m2, 1.5, 2e-3);
  double within = 0, between = 0;
  Variance_ADMeasure(1, 1e-4, within, between);
  const double units = 0.003 * 3200.0;
  EXPECT_NEAR(within, units * units, 0.2 * units * units);
  EXPECT_LT(between, within);

  Shutdown_Brio();
  EXPECT_EQ(SampleMean_ADMeasure(1), 0.0) << "no ready interface";
}

std::string Notebook;
void Capture(ConstStringRef text, bool, bool lineEnd)
{
  if (lineEnd)
    Notebook += '\n';
  else
    Notebook.append(text.Chars, size_t(Length_Strings(text)));
}

TEST_F(ADMeasureTest, DataArrayInfoOnlyAtTestLevel2)
{
  Restore output(Output_TermIO, Capture);
  LastPoints_ADMeasure = 3;
  DataArray_ADMeasure[0] = 5;
  DataArray_ADMeasure[1] = 32767;
  DataArray_ADMeasure[2] = -4;
  for (uint8_t level : {uint8_t(0), uint8_t(1), uint8_t(3)}) {
    TestWriteMode_ADMeasure = level;
    Notebook.clear();
    DataArrayInfo_ADMeasure("x");
    EXPECT_EQ(Notebook, "") << int(level);
  }
  TestWriteMode_ADMeasure = 2;
  Notebook.clear();
  DataArrayInfo_ADMeasure("gain");
  EXPECT_EQ(Notebook, "         DataArrayInfo - gain:  points=     3,  max=  32767,  min=     -4 overflow \n");
}

}  // namespace

#include "daq/tests/Tavi44Fixture.h"

namespace {

class ADMeasureTavi44Test : public Tavi44Fixture {
 protected:
  void TearDown() override
  {
    Shutdown_Brio();
    Tavi44Fixture::TearDown();
  }
};

void BigErrors(SimTavi44Config& config)
{
  config.default_errors = false;
  config.output_error[0] = SimConverterError{1.02, 0.01};
  config.input_error[0] = SimConverterError{0.97, -0.02};
}

TEST_F(ADMeasureTavi44Test, GainSeesTheUnitsCalibratedLoopOrItsHiddenErrors)
{
  ASSERT_NE(AddUnit(0, 0, 1, BigErrors), nullptr);
  InitModule_BrioBase();
  InitModule_Brio();
  InitModule_ADMeasure();
  ASSERT_TRUE(InitInterface_Brio(Tavi44_Brio)) << ErrorText_BrioBase;
  // Calibrated, the loop is what the program asks for.
  EXPECT_NEAR(Gain_ADMeasure(0, 0, 1.0, 1e-4), 1.0, 2e-3);
  // Without the unit's calibration its converters' own errors show.
  Shutdown_Brio();
  Marker("Tavi44_Scale.Off", "");
  InitModule_Tavi44Interface();
  ASSERT_TRUE(InitInterface_Brio(Tavi44_Brio)) << ErrorText_BrioBase;
  EXPECT_NEAR(Gain_ADMeasure(0, 0, 1.0, 1e-4), 1.02 * 0.97, 2e-3);
}

}  // namespace
