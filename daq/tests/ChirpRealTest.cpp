#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "daq/ChirpReal.h"
#include "daq/tests/SimBoardFixture.h"
#include "runtime/FFTReal.h"

namespace {

constexpr int32_t N = 256;

class ChirpRealTest : public SimBoardFixture {};

TEST_F(ChirpRealTest, TheTemplateHasAFlatSpectrum)
{
  std::vector<float> work(4 * N + 2, 5.0f);
  MakeChirp_ChirpReal(N, work);
  std::vector<float> re(work.begin() + 2 * N, work.begin() + 3 * N), im(N, 0.0f);
  Forward_FFTReal(N, re, im);
  EXPECT_NEAR(std::hypot(re[0], im[0]), 0.0, 1e-4);
  for (int32_t k = 1; k < N; ++k) ASSERT_NEAR(std::hypot(re[size_t(k)], im[size_t(k)]), std::sqrt(128.0), 1e-3) << k;
  // Its phase is quadratic: -360 k^2 / n degrees at point k.
  for (int32_t k : {1, 3, 17, 100}) {
    const double phase = std::arg(std::complex<double>(re[size_t(k)], im[size_t(k)])) * 180.0 / M_PI;
    double expected = std::fmod(-360.0 * k * k / N, 360.0);
    double diff = std::remainder(phase - expected, 360.0);
    EXPECT_NEAR(diff, 0.0, 0.05) << k;
  }
  EXPECT_EQ(work[size_t(4 * N)], 5.0f) << "nothing beyond the four blocks";
}

TEST_F(ChirpRealTest, PolarForm)
{
  struct Case {
    double x, y, magnitude, phase;
  };
  const Case cases[] = {
      {1, 0, 1, 0}, {0, 1, 1, -270}, {-1, 0, 1, -180}, {0, -1, 1, -90}, {1, 1, std::sqrt(2.0), -315},
  };
  for (const Case& c : cases) {
    double m = 0, p = 0;
    ConvertToPolar_ChirpReal(c.x, c.y, m, p);
    EXPECT_NEAR(m, c.magnitude, 1e-12);
    EXPECT_NEAR(std::remainder(p - c.phase, 360.0), 0.0, 1e-9) << c.x << "," << c.y;
    EXPECT_LE(p, 0.0);
    EXPECT_GE(p, -360.0);
  }
  double m = 5, p = -123;
  ConvertToPolar_ChirpReal(0, 0, m, p);
  EXPECT_EQ(m, 0.0);
  EXPECT_EQ(p, -123.0) << "a zero keeps its phase";
  EXPECT_NEAR(TimeConstant_ChirpReal(1e-3, 1e3), 1.0 / std::sqrt(2.0), 1e-12);
}

// The stimulus itself as the response: only the DAC's hold is left, which
// the transform undoes in phase (half a sample) and magnitude (sinc).
TEST_F(ChirpRealTest, TheStimulusAsItsOwnResponse)
{
  const double a = 1000.0, interval = 1e-5;
  std::vector<float> work(4 * N);
  MakeChirp_ChirpReal(N, work);
  for (int32_t i = 0; i < N; ++i) work[size_t(i)] = float(work[size_t(2 * N + i)] * a);
  TransformResponse_ChirpReal(N, a, -270.0, 0, 0, interval, work);
  const double delay = GetDacToAdcPhase_ADMeasure(0, 0, interval);
  for (int32_t k = 1; k < N / 2; ++k) {
    const double x = M_PI * k / N;
    ASSERT_NEAR(work[size_t(k)], x / std::sin(x), 1e-3) << k;
    const double w = k * 2.0 * M_PI / (N * interval);
    double expected = 180.0 * k / N - 180.0 / M_PI * w * delay;
    ASSERT_NEAR(std::remainder(work[size_t(N + k)] - expected, 360.0), 0.0, 0.02) << k;
    EXPECT_GE(work[size_t(N + k)], -270.0);
    EXPECT_LT(work[size_t(N + k)], 90.0);
  }
}

// A second-order low-pass of known corner and Q, written as a transformed
// response: magnitude and phase per point.
std::vector<float> LowPass(double f0, double q, double interval, double gain = 1.0)
{
  std::vector<float> r(4 * N, 0.0f);
  for (int32_t k = 1; k < N / 2; ++k) {
    const double f = k / (N * interval);
    const std::complex<double> s(0.0, f / f0);
    const std::complex<double> h = gain / (1.0 + s / q + s * s);
    r[size_t(k)] = float(std::abs(h));
    double phase = std::arg(h) * 180.0 / M_PI;
    while (phase < -270.0) phase += 360.0;
    while (phase >= 90.0) phase -= 360.0;
    r[size_t(N + k)] = float(phase);
  }
  return r;
}

TEST_F(ChirpRealTest, CornerFrequencyQAndMinus3db)
{
  const double interval = 1e-5;  // points 390.6 Hz apart
  struct Case {
    double f0, q;
  };
  const Case cases[] = {{2000.0, 0.8}, {5000.0, 0.577}, {12000.0, 1.3}};
  for (const Case& c : cases) {
    const std::vector<float> r = LowPass(c.f0, c.q, interval);
    double f = 0, q = 0;
    ASSERT_TRUE(FindCornerFrequencyAndQ_ChirpReal(interval, N, r, -90.0, 1000.0, f, q));
    EXPECT_NEAR(f, c.f0, 0.02 * c.f0) << c.f0;
    EXPECT_NEAR(q, c.q, 0.03 * c.q) << c.f0;
  }
  // A first-order low-pass reaches 0.707 of its low-frequency gain at its
  // corner; the point is interpolated between the two around it.
  std::vector<float> first(4 * N, 0.0f);
  const double fc = 3000.0;
  for (int32_t k = 1; k < N / 2; ++k) {
    const double f = k / (N * interval);
    first[size_t(k)] = float(2.0 / std::sqrt(1.0 + (f / fc) * (f / fc)));
    first[size_t(N + k)] = float(-std::atan(f / fc) * 180.0 / M_PI);
  }
  double f3 = 0;
  ASSERT_TRUE(FindMinus3db_ChirpReal(interval, N, first, 500.0, f3));
  // Point 1 is already a little below the gain at DC, and 0.707 is not quite
  // 1/sqrt(2): the interpolated point lies within a tenth of a point.
  const double g1 = first[1] / 2.0;
  const double expected = fc * std::sqrt(1.0 / (0.707 * g1 * 0.707 * g1) - 1.0);
  EXPECT_NEAR(f3, expected, 0.1 / (N * interval));

  // A phase that never reaches the seek phase: FALSE, results still written.
  std::vector<float> flat(4 * N, 0.0f);
  for (int32_t k = 1; k < N / 2; ++k) {
    flat[size_t(k)] = 1.0f;
    flat[size_t(N + k)] = -10.0f;
  }
  double f = -1, q = -1;
  EXPECT_FALSE(FindCornerFrequencyAndQ_ChirpReal(interval, N, flat, -90.0, 1000.0, f, q));
  EXPECT_GT(f, 0.0);
  EXPECT_FALSE(FindMinus3db_ChirpReal(interval, N, flat, 1000.0, f));
  EXPECT_LE(f, (N / 2 - 1) / (N * interval)) << "never beyond the last written point";
}

TEST_F(ChirpRealTest, RatioOnlyOverTheWrittenPoints)
{
  std::vector<float> a(4 * N, 0.0f), b(4 * N, 0.0f);
  for (int32_t k = 1; k < N / 2; ++k) {
    a[size_t(k)] = 4.0f;
    a[size_t(N + k)] = -200.0f;
    b[size_t(k)] = 2.0f;
    b[size_t(N + k)] = 100.0f;
  }
  a[0] = 7.0f;
  a[size_t(N / 2)] = 9.0f;  // point 0 and n/2 of the reference stay 0
  TransferFunctionRatio_ChirpReal(N, a, b, -270.0);
  EXPECT_EQ(a[0], 7.0f);
  EXPECT_EQ(a[size_t(N / 2)], 9.0f);
  for (int32_t k = 1; k < N / 2; ++k) {
    ASSERT_FLOAT_EQ(a[size_t(k)], 2.0f);
    ASSERT_FLOAT_EQ(a[size_t(N + k)], 60.0f) << "-300 brought into [-270, 90)";
  }
}

TEST_F(ChirpRealTest, AcquireAverageThroughALoopedBackBoard)
{
  Open(SimBoardKind::Brio3);
  std::vector<float> work(4 * N + 2);
  std::vector<int16_t> buffer(5 * N);
  MakeChirp_ChirpReal(N, work);
  double interval = 1e-5, dacAmplitude = 0;
  ASSERT_TRUE(AcquireAverage_ChirpReal(0, 0, 1.0, interval, N, 4, 2, work, buffer, dacAmplitude));
  EXPECT_GT(dacAmplitude, 1000.0);
  // The loop passes the chirp: the averaged response follows the template,
  // one sample later (the record is moved for the AD latency of 0).
  double dot = 0, norm = 0;
  for (int32_t i = 1; i < N; ++i) {
    dot += work[size_t(i)] * work[size_t(2 * N + i - 1)];
    norm += work[size_t(2 * N + i - 1)] * work[size_t(2 * N + i - 1)];
  }
  EXPECT_GT(dot / norm, 0.5 * dacAmplitude);
  TransformResponse_ChirpReal(N, dacAmplitude, -180.0, 0, 0, interval, work);
  // The loop's gain (the board's converters carry their hidden errors) at
  // every low frequency alike.
  EXPECT_NEAR(work[1], 1.0, 0.1);
  for (int32_t k = 2; k < N / 8; ++k) ASSERT_NEAR(work[size_t(k)] / work[1], 1.0, 0.03) << k;

  // Beyond the clipping threshold: FALSE, the average still in block 1.
  MakeChirp_ChirpReal(N, work);
  EXPECT_FALSE(AcquireAverage_ChirpReal(0, 0, 60.0, interval, N, 4, 1, work, buffer, dacAmplitude));
  // Nothing to average is refused.
  MakeChirp_ChirpReal(N, work);
  EXPECT_FALSE(AcquireAverage_ChirpReal(0, 0, 1.0, interval, N, 4, 0, work, buffer, dacAmplitude));
  EXPECT_FALSE(AcquireAverage_ChirpReal(0, 0, 1.0, interval, N, 8, 1, work, buffer, dacAmplitude))
      << "a buffer too small for the repeats";
}

}  // namespace
