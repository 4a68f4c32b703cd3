/*
 * Tests the Gaussian filter's setup and its filtering against two references, a plain loop defined
 * here and the earlier filter in filter_before. SetGaussFilterParam_Filter fills a zeroed
 * GaussFilterParams record with taps, count and delay, may change fc, and writes notebook lines
 * that NotebookCapture collects. RealParam_Filter then filters with that record under the flags
 * ReadBeforeStart, MirrorAtEnd, SkipEnd and UseDelay, which the comparison tests set after the
 * setup call. The last test goes through the module's global record with InitModule_Filter,
 * SetGaussFilter_Filter and Real_Filter.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "NotebookCapture.h"
#include "runtime/Buffer.h"
#include "runtime/Filter.h"
#include "runtime/TermIO.h"
#include "runtime/tests/FilterBefore.h"

namespace {

// Adds all 2 * CoefficientCount + 1 taps, indices 0 through 2c with the centre at c; a normalised
// filter gives 1.
double TapSum(const GaussFilterParams& p) {
  double sum = 0.0;
  for (int k = 0; k <= 2 * p.CoefficientCount; ++k) sum += p.Coefficients[k];
  return sum;
}

// Zeroes every byte, so all flags start false and all counts at zero before the setup call fills
// the record.
GaussFilterParams Fresh() {
  GaussFilterParams p;
  std::memset(&p, 0, sizeof p);
  return p;
}

// The filter as the plain loop over every output: the reference for the
// fast inner region and the edge rules.
std::vector<float> Reference(const GaussFilterParams& p, const float* src, int32_t n,
                             std::vector<float> dst) {
  // taps is the number of past terms an output sums; future terms stop at min(taps, d). start
  // marks the start region, where a sample past the end never mirrors and takes x[last].
  const int32_t c = p.CoefficientCount, d = p.DelayPoints, last = n - 1;
  auto output = [&](int32_t i, int32_t taps, bool start) {
    double sum = p.Coefficients[c] * src[i];
    for (int32_t k = 1; k <= taps; ++k) {
      int32_t back = i - k;
      // Without ReadBeforeStart an index before the array reads x[0]; with it, src[back] reads
      // before src, so the tests leave room in front of src.
      if (back < 0 && !p.ReadBeforeStart) back = 0;
      sum += p.Coefficients[c + k] * src[back];
      if (k <= std::min(taps, d)) {
        int32_t ahead = i + k;
        // Mirroring reflects about the last sample: with last = 9, ahead = 11 reads x[7].
        if (ahead > last) ahead = (!start && p.MirrorAtEnd) ? 2 * last - ahead : last;
        sum += p.Coefficients[c - k] * src[ahead];
      }
    }
    return float(sum);
  };
  // The start region has at most as many past taps as samples exist: with c = 3 and n = 4 it
  // covers all four outputs, each with 3 taps.
  const int32_t startEnd = std::min(c, last);
  int32_t i = 0;
  for (; i <= startEnd; ++i) dst[i] = output(i, startEnd, true);
  // The inner region stops c short of last, so i + c never passes the end here.
  for (; i < last - c; ++i) dst[i] = output(i, c, false);
  // With SkipEnd the last outputs are never written and keep whatever dst held, the 7.0f or 9.0f
  // fill the tests pass in.
  if (!p.SkipEnd)
    for (; i <= last; ++i) dst[i] = output(i, c, false);
  if (p.UseDelay) {
    // Going downward reads each dst[j - d] before it is overwritten; with d = 10, dst[10] takes
    // the old dst[0] and dst[0..9] all take dst[0].
    for (int32_t j = last; j >= 0; --j) dst[j] = j >= d ? dst[j - d] : dst[0];
  }
  return dst;
}

TEST(Filter, TapCountsAndShapes) {
  struct Case {
    double fc;
    int32_t count;
  };
  // Each corner frequency paired with the taps per side the setup must return.
  const Case cases[] = {{0.5, 1}, {0.25, 1}, {0.2, 2}, {0.1, 4}, {0.01, 46}};
  for (const Case& c : cases) {
    GaussFilterParams p = Fresh();
    double fc = c.fc;
    EXPECT_EQ(SetGaussFilterParam_Filter(p, fc, 0.0, false), c.count) << c.fc;
    EXPECT_EQ(p.CoefficientCount, c.count);
    // Without a delay, DelayPoints equals the tap count.
    EXPECT_EQ(p.DelayPoints, c.count);
    EXPECT_EQ(fc, c.fc);
    EXPECT_NEAR(TapSum(p), 1.0, 1e-14) << c.fc;
    // The test's sigma, from which both tap shapes below are checked.
    const double sigma = 0.132505 / c.fc;
    const double s2 = sigma * sigma;
    // With one tap a side the taps are s2/2, 1 - s2, s2/2 rather than Gaussian samples; for fc =
    // 0.5, sigma is 0.26501 and s2 about 0.0702, so the centre is about 0.930.
    if (c.count == 1) {
      EXPECT_DOUBLE_EQ(p.Coefficients[0], s2 / 2);
      EXPECT_DOUBLE_EQ(p.Coefficients[1], 1 - s2);
      EXPECT_DOUBLE_EQ(p.Coefficients[2], s2 / 2);
    } else {
      for (int k = 1; k <= c.count; ++k) {
        const double g = std::exp(-0.5 * k * k / s2);
        // Each tap relative to the centre must be exp(-k^2 / (2 s2)), and the two sides must be
        // equal.
        EXPECT_NEAR(p.Coefficients[c.count + k] / p.Coefficients[c.count], g, 1e-12);
        EXPECT_EQ(p.Coefficients[c.count - k], p.Coefficients[c.count + k]);
      }
    }
  }
}

TEST(Filter, TooManyTapsAreCappedAndFcRaised) {
  NotebookCapture capture;
  GaussFilterParams p = Fresh();
  double fc = 0.001;  // 3.5*sigma = 463.8
  // The request is capped at 249 taps a side and fc is raised to 0.004216, written back through
  // the reference.
  EXPECT_EQ(SetGaussFilterParam_Filter(p, fc, 0.0, false), 249);
  EXPECT_EQ(fc, 0.004216);
  EXPECT_NEAR(TapSum(p), 1.0, 1e-13);
  EXPECT_EQ(notebook, std::vector<std::string>{"Filter: Too many coefficients:    463"});
  // the taps are those of the raised fc, still 249 on each side
  const double s2 = std::pow(0.132505 / 0.004216, 2);
  // Checks tap 100 against the Gaussian of the raised fc: exp(-0.5 * 100^2 / s2) = exp(-5000 /
  // s2).
  EXPECT_NEAR(p.Coefficients[249 + 100] / p.Coefficients[249], std::exp(-5000.0 / s2), 1e-12);

  notebook.clear();
  // 3.5 * 0.132505 / fc is 249.5 here; the setup accepts it as 249 taps, leaves fc as given and
  // writes nothing.
  fc = 3.5 * 0.132505 / 249.5;  // just 249
  EXPECT_EQ(SetGaussFilterParam_Filter(p, fc, 0.0, false), 249);
  EXPECT_EQ(fc, 3.5 * 0.132505 / 249.5);
  EXPECT_TRUE(notebook.empty());
}

TEST(Filter, IllegalDelayFactorKeepsTheTaps) {
  NotebookCapture capture;
  GaussFilterParams p = Fresh();
  double fc = 0.1;
  // A valid setup first, so the refused call has earlier taps to leave in place.
  ASSERT_EQ(SetGaussFilterParam_Filter(p, fc, 0.0, false), 4);
  const GaussFilterParams before = p;
  // A delay factor of 0 with the delay on returns 0 and logs a message, yet UseDelay stays true,
  // DelayFactor 0, and the count and taps stay byte for byte as they were.
  EXPECT_EQ(SetGaussFilterParam_Filter(p, fc, 0.0, true), 0);
  EXPECT_EQ(notebook, std::vector<std::string>{"GaussFilter: Illegal DelayFactor."});
  EXPECT_TRUE(p.UseDelay);
  EXPECT_EQ(p.DelayFactor, 0.0);
  EXPECT_EQ(p.CoefficientCount, 4);
  EXPECT_EQ(std::memcmp(p.Coefficients, before.Coefficients, sizeof p.Coefficients), 0);
}

// A corner frequency of 0 or less would make infinite or NaN taps.
TEST(Filter, CornerFrequencyNotAboveZeroIsRefused) {
  NotebookCapture capture;
  // Zero, negative and NaN are all refused; NaN cannot be caught by comparing with zero.
  for (double bad : {0.0, -0.1, std::nan("")}) {
    GaussFilterParams p = Fresh();
    double fc = 0.1;
    SetGaussFilterParam_Filter(p, fc, 0.0, false);
    const GaussFilterParams before = p;
    notebook.clear();
    fc = bad;
    // Refused with 0 even though the delay arguments are valid, and the record's bytes compare
    // equal to the copy taken before.
    EXPECT_EQ(SetGaussFilterParam_Filter(p, fc, 2.0, true), 0) << bad;
    EXPECT_EQ(notebook, std::vector<std::string>{"GaussFilter: Illegal corner frequency."});
    EXPECT_EQ(std::memcmp(&p, &before, sizeof p), 0);
  }
}

TEST(Filter, NarrowFilterSwitchesDelayOff) {
  GaussFilterParams p = Fresh();
  double fc = 0.5;
  // With one tap a side the requested delay is switched off: UseDelay false, factor 0, DelayPoints
  // left at 1.
  EXPECT_EQ(SetGaussFilterParam_Filter(p, fc, 3.0, true), 1);
  EXPECT_FALSE(p.UseDelay);
  EXPECT_EQ(p.DelayFactor, 0.0);
  EXPECT_EQ(p.DelayPoints, 1);
}

TEST(Filter, DelayCompensatedFilterIsCausal) {
  GaussFilterParams p = Fresh();
  double fc = 0.02;  // sigma 6.6, 23 taps a side
  ASSERT_EQ(SetGaussFilterParam_Filter(p, fc, 5.0, true), 23);
  // With a delay, DelayPoints is no longer the tap count but the value given in the comment.
  EXPECT_EQ(p.DelayPoints, 10);  // TRUNC(1/(5*0.02))
  // Indices 0 to 12 hold future offsets 23 down to 11 and must be zero; index 14, offset 9, must
  // be positive.
  for (int k = 0; k < 13; ++k) EXPECT_EQ(p.Coefficients[k], 0.0) << k;
  EXPECT_GT(p.Coefficients[14], 0.0);
  EXPECT_NEAR(TapSum(p), 1.0, 1e-14);

  std::vector<float> src(300, 0.0f), dst(300, -1.0f);
  // A unit impulse far from both edges, so no edge rule touches its response.
  src[150] = 1.0f;
  ASSERT_TRUE(RealParam_Filter(p, src.data(), dst.data(), 300));
  double sum = 0.0;
  for (int i = 0; i < 300; ++i) {
    if (i < 150) {
      // The tapered future side plus the delay shift leave nothing before the impulse.
      EXPECT_EQ(dst[i], 0.0f) << i;  // nothing before the impulse
    }
    sum += dst[i];
  }
  // The taps sum to 1, so the response to a unit impulse sums to 1 within float rounding.
  EXPECT_NEAR(sum, 1.0, 1e-6);
}

TEST(Filter, ConstantStaysConstantAtBothEdges) {
  GaussFilterParams p = Fresh();
  double fc = 0.05;
  ASSERT_GT(SetGaussFilterParam_Filter(p, fc, 0.0, false), 1);
  std::vector<float> src(100, 3.0f), dst(100, 0.0f);
  ASSERT_TRUE(RealParam_Filter(p, src.data(), dst.data(), 100));
  // With the default flags every edge sample out of range reads x[0] or x[last], and the taps sum
  // to 1, so a constant stays constant up to float rounding.
  for (int i = 0; i < 100; ++i) EXPECT_NEAR(dst[i], 3.0f, 2e-6) << i;
}

// fc is where the response has fallen to 1/sqrt(2).
TEST(Filter, SineAtCornerFrequencyIsDamped) {
  GaussFilterParams p = Fresh();
  double fc = 0.01;
  ASSERT_EQ(SetGaussFilterParam_Filter(p, fc, 0.0, false), 46);
  const int n = 2000;
  std::vector<float> src(n), dst(n);
  // A sine at fc itself, with a period of 100 samples.
  for (int i = 0; i < n; ++i) src[i] = float(std::sin(2.0 * 3.141592653589793 * 0.01 * i));
  ASSERT_TRUE(RealParam_Filter(p, src.data(), dst.data(), n));
  float peak = 0.0f;
  // Outputs within 200 samples of either end are left out, so only the inner region decides the
  // peak.
  for (int i = 200; i < 1800; ++i) peak = std::max(peak, std::fabs(dst[i]));
  EXPECT_NEAR(peak, std::sqrt(0.5), 2e-3);
}

TEST(Filter, MoreTapsThanSamples) {
  NotebookCapture capture;
  GaussFilterParams p = Fresh();
  double fc = 0.1;
  ASSERT_EQ(SetGaussFilterParam_Filter(p, fc, 0.0, false), 4);
  float src[4] = {1, 2, 3, 4};
  float dst[4] = {9, 9, 9, 9};
  // 4 taps on 3 samples is refused with a message and dst keeps its fill.
  EXPECT_FALSE(RealParam_Filter(p, src, dst, 3));
  EXPECT_EQ(notebook,
            std::vector<std::string>{"GaussFilter: More Filter Coefficients than Data Points."});
  for (float v : dst) EXPECT_EQ(v, 9.0f);
  // as many taps as samples: the whole array is the start region, 3 taps a side
  EXPECT_TRUE(RealParam_Filter(p, src, dst, 4));
  // The plain loop run on the same fill, compared for exact equality.
  const std::vector<float> expected = Reference(p, src, 4, std::vector<float>(4, 9.0f));
  EXPECT_EQ(std::vector<float>(dst, dst + 4), expected);
}

// Index of the first output further than `relative` from the expected one
// (relative to it), or -1.
int32_t FirstApart(const std::vector<float>& got, const std::vector<float>& expected,
                   double relative) {
  // The negated comparison counts a NaN as apart, and an expected value of 0 needs an exact 0.
  for (std::size_t i = 0; i < got.size(); ++i)
    if (!(std::fabs(double(got[i]) - double(expected[i])) <= relative * std::fabs(expected[i])))
      return int32_t(i);
  return -1;
}

// Every combination of the edge flags and the delay, on lengths that leave
// partial vector groups and several chunks, against the plain loop. A
// delayed filter sums in the plain loop's order and gives the same REAL
// results; a symmetric one adds the two samples of a tap first, which moves
// a result by LONGREAL rounding only.
TEST(Filter, MatchesPlainLoopWithEveryEdgeRule) {
  // A fixed seed keeps the input, and therefore any failure, the same on every run.
  std::mt19937 rng(17);
  std::uniform_real_distribution<float> d(-1.0f, 1.0f);
  // 300 samples in front of src leave room for ReadBeforeStart; the widest filter here has 249
  // taps.
  const int32_t before = 300;
  std::vector<float> buffer(before + 5000);
  for (float& v : buffer) v = d(rng);
  const float* src = buffer.data() + before;
  struct Setup {
    double fc;
    double delayFactor;
    bool useDelay;
  };
  const Setup setups[] = {{0.001, 0, false}, {0.02, 5.0, true}, {0.05, 0, false}, {0.3, 0, false}};
  for (const Setup& s : setups) {
    for (int flags = 0; flags < 8; ++flags) {
      // n = 7 is shorter than the widest filter, which exercises the refusal.
      for (int32_t n : {4999, 1200, 260, 7}) {
        GaussFilterParams p = Fresh();
        double fc = s.fc;
        // Collects the cap and refusal messages so they reach no notebook.
        NotebookCapture quiet;
        SetGaussFilterParam_Filter(p, fc, s.delayFactor, s.useDelay);
        p.ReadBeforeStart = flags & 1;
        p.MirrorAtEnd = flags & 2;
        p.SkipEnd = flags & 4;
        std::vector<float> dst(n, 7.0f);
        const bool ok = RealParam_Filter(p, src, dst.data(), n);
        // The filter must refuse exactly when the tap count exceeds the sample count.
        ASSERT_EQ(ok, p.CoefficientCount <= n);
        if (!ok) continue;
        const std::vector<float> expected = Reference(p, src, n, std::vector<float>(n, 7.0f));
        if (s.useDelay)  // tapered on the near side, so summed as before
          ASSERT_EQ(dst, expected) << "fc " << s.fc << " flags " << flags << " n " << n;
        else
          ASSERT_EQ(FirstApart(dst, expected, 1e-6), -1)
              << "fc " << s.fc << " flags " << flags << " n " << n;
      }
    }
  }
}

// The filter against the one it replaced (every tap summed on its own), on
// random input with every edge rule: the widest filter, a short one, the
// three-tap one, a delayed one whose taps stay symmetric and one whose
// near side is tapered.
TEST(Filter, MatchesPreviousFilter) {
  std::mt19937 rng(29);
  std::uniform_real_distribution<float> d(-1.0f, 1.0f);
  // Room in front of src for the widest filter's taps under ReadBeforeStart.
  const int32_t before = MaxCoefficients_Filter;
  std::vector<float> buffer(before + 200'000);
  for (float& v : buffer) v = d(rng);
  const float* src = buffer.data() + before;
  struct Setup {
    double fc;
    double delayFactor;
    bool useDelay;
    int32_t n;
  };
  // The first setup gives 249 taps a side, the widest the setup allows, over 200 000 samples.
  const Setup setups[] = {{3.5 * 0.132505 / 249.5, 0, false, 200'000},
                          {0.05, 0, false, 20'000},
                          {0.4, 0, false, 20'000},
                          {0.01, 2.0, true, 20'000},
                          {0.02, 5.0, true, 20'000}};
  for (const Setup& s : setups) {
    GaussFilterParams p = Fresh();
    double fc = s.fc;
    ASSERT_GT(SetGaussFilterParam_Filter(p, fc, s.delayFactor, s.useDelay), 0) << s.fc;
    // The same record serves all eight flag combinations; only the flags change.
    for (int flags = 0; flags < 8; ++flags) {
      p.ReadBeforeStart = flags & 1;
      p.MirrorAtEnd = flags & 2;
      p.SkipEnd = flags & 4;
      std::vector<float> dst(s.n, 7.0f), expected(s.n, 7.0f);
      ASSERT_TRUE(RealParam_Filter(p, src, dst.data(), s.n));
      // The earlier filter runs on the same record and input, into its own output.
      ASSERT_TRUE(filter_before::RealParam(p, src, expected.data(), s.n));
      EXPECT_EQ(FirstApart(dst, expected, 1e-6), -1)
          << "fc " << s.fc << " taps " << p.CoefficientCount << " flags " << flags;
    }
  }
}

TEST(Filter, ModuleRecord) {
  // Sets every flag so the test can see InitModule_Filter clear them.
  FilterParameters_Filter.ReadBeforeStart = true;
  FilterParameters_Filter.MirrorAtEnd = true;
  FilterParameters_Filter.SkipEnd = true;
  InitModule_Filter();
  EXPECT_FALSE(FilterParameters_Filter.ReadBeforeStart);
  EXPECT_FALSE(FilterParameters_Filter.MirrorAtEnd);
  EXPECT_FALSE(FilterParameters_Filter.SkipEnd);
  double fc = 0.1;
  // Sets up the global record, as the next line checks.
  EXPECT_EQ(SetGaussFilter_Filter(fc, 0.0, false), 4);
  EXPECT_EQ(FilterParameters_Filter.CoefficientCount, 4);
  std::vector<float> src(50, 2.0f), dst(50, 0.0f);
  // Filters with the global record; with cleared flags a constant 2 stays 2.
  EXPECT_TRUE(Real_Filter(src.data(), dst.data(), 50));
  for (float v : dst) EXPECT_NEAR(v, 2.0f, 1e-6);
}

}  // namespace
