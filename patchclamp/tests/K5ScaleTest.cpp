#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "patchclamp/K5Scale.h"

namespace {

TEST(K5Scale, AddTableStepsUpAndClipsAtItsEnd)
{
  K5ScaleRecord scale;
  DefaultRecord_K5Scale(scale);
  double value = 5000;
  AddLinearize_K5Scale(value, 1.0, scale.CSlowLin);
  EXPECT_EQ(scale.CSlowLin.Index, 1);
  EXPECT_EQ(scale.CSlowLin.Dac, 2952);
  EXPECT_EQ(scale.CSlowLin.Switch, 1);
  EXPECT_DOUBLE_EQ(value, 5000);
  value = 70000;
  AddLinearize_K5Scale(value, 1.0, scale.CSlowLin);
  EXPECT_EQ(scale.CSlowLin.Index, 31);
  EXPECT_EQ(scale.CSlowLin.Dac, 4095);
  EXPECT_DOUBLE_EQ(value, 67583);
}

TEST(K5Scale, MulTableKeepsItsSegmentWithHysteresis)
{
  K5ScaleRecord scale;
  DefaultRecord_K5Scale(scale);
  struct Case {
    double x;
    uint16_t dac, sw, index;
  };
  // 5000 leaves segments 0 and 1; 3500 stays in 2; 2000 falls below the
  // step-down threshold of segment 1 and goes there.
  const Case cases[] = {{5000, 500, 1, 2}, {3500, 350, 1, 2}, {2000, 2000, 3, 1}};
  for (const Case& c : cases) {
    double value = c.x;
    MulLinearize_K5Scale(value, 1.0, scale.GSeriesLin);
    EXPECT_EQ(scale.GSeriesLin.Dac, c.dac) << c.x;
    EXPECT_EQ(scale.GSeriesLin.Switch, c.sw) << c.x;
    EXPECT_EQ(scale.GSeriesLin.Index, c.index) << c.x;
  }
  double tiny = 0.1;
  MulLinearize_K5Scale(tiny, 1.0, scale.GSeriesLin);
  EXPECT_EQ(scale.GSeriesLin.Dac, 0);
  EXPECT_EQ(tiny, 0.0);
}

TEST(K5Scale, TablesReadFromOutsideCannotIndexPastTheirEnds)
{
  K5ScaleRecord scale;
  DefaultRecord_K5Scale(scale);
  scale.CSlowLin.Index = 900;
  scale.CSlowLin.MaxIndex = 900;
  scale.GSeriesLin.Index = 77;
  double value = 1e9;
  AddLinearize_K5Scale(value, 1.0, scale.CSlowLin);
  EXPECT_LE(scale.CSlowLin.Index, 31);
  value = 1e9;
  MulLinearize_K5Scale(value, 1.0, scale.GSeriesLin);
  EXPECT_LE(scale.GSeriesLin.Index, 3);
  // A zero slope gives nothing rather than a division by zero.
  value = 1.0;
  MulLinearize_K5Scale(value, 0.0, scale.RsCompLin);
  EXPECT_EQ(value, 0.0);
}

TEST(K5Scale, DacValueClipsAndReportsWhatIsSet)
{
  double v = 2.0;
  EXPECT_EQ(DacValue(8, v, 171.85), 255);
  EXPECT_DOUBLE_EQ(v, 255 / 171.85);
  v = -1.0;
  EXPECT_EQ(DacValue(12, v, 100), 0);
  EXPECT_EQ(v, 0.0);
  v = 40.95;
  EXPECT_EQ(DacValue(12, v, 100), 4095);
  EXPECT_DOUBLE_EQ(v, 40.95) << "exactly 4095 is inside the span";
  v = 2.5;
  EXPECT_EQ(DacValue(8, v, 1), 3) << "halves away from zero";
}

TEST(K5Scale, Defaults)
{
  K5ScaleRecord scale;
  DefaultRecord_K5Scale(scale);
  // The top of a 12-bit DAC's tables lies two units of the last place above
  // 4095, so that a value of exactly 4095 stays in its segment.
  EXPECT_EQ(0x40AFFE0000000002ull, [] {
    uint64_t bits;
    std::memcpy(&bits, &Dac12Top_K5Scale, 8);
    return bits;
  }());
  EXPECT_GT(Dac12Top_K5Scale, 4095.0);
  // Sixteen C-fast time constants in steps of half a microsecond, 0.5 to
  // 8 us; the step as stored is one unit of the last place above 0.5 us.
  EXPECT_EQ(scale.CFastTau[0], std::nextafter(0.5e-6, 1.0));
  for (int32_t i = 0; i < 16; ++i) EXPECT_DOUBLE_EQ(scale.CFastTau[i], 0.5e-6 * (i + 1)) << i;
  EXPECT_EQ(scale.Range[2].ProbeResistor, 3);
  EXPECT_EQ(scale.Range[1].GainTrimDac, 619);
  EXPECT_EQ(scale.GSeriesLin.Switches[0], 7);
  EXPECT_EQ(scale.RefGainTrimDac, 2550);
}

}  // namespace
