#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "ampcalibration/K5ChirpReal.h"
#include "ampcalibration/K5Generator.h"
#include "ampcalibration/tests/KovaBoardFixture.h"
#include "daq/ChirpReal.h"

namespace {

using K5GeneratorTest = KovaBoardFixture;

// The multiplexer's register pair 40/41 switched from its ground (channel 5)
// to the test DAC (channel 13) at a chosen sample: the record shows the
// ground before that sample and the test DAC's volts after it, wherever the
// switch is put.
TEST_F(K5GeneratorTest, TheSwitchShowsAtItsSample)
{
  OpenBoard(SimKova6Config{});
  const K5State& s = State_K5Types;
  SetMux_K5Panel(5);
  SetDacReal_Brio(s.TestDac, 2.0);
  FlushCache_VornBoards();
  for (const int32_t at : {4, 17}) {
    SetMux_K5Panel(5);
    FlushCache_VornBoards();
    // Filled with the bottom of the range, neither level: every sample is measured.
    std::vector<int16_t> record(RecordPoints_K5Generator, INT16_MIN);
    // Register 40's high nibble is register 41, the multiplexer channel.
    SwitchTimeCourse_K5Generator(40, at, 13 << 4, s.MuxAdc, 10e-6, RecordPoints_K5Generator, record);
    for (int32_t i = 0; i < RecordPoints_K5Generator; ++i) {
      const double volts = AdcUnitsToVolts_Brio(s.MuxAdc, record[size_t(i)]);
      if (i < at) {
        EXPECT_NEAR(volts, 0.0, 0.01) << "switch at " << at << ", sample " << i;
      } else if (i > at) {
        EXPECT_NEAR(volts, 2.0, 0.02) << "switch at " << at << ", sample " << i;
      }
    }
  }
  // A switch index outside the record switches nothing: the ground stays.
  SetMux_K5Panel(5);
  FlushCache_VornBoards();
  std::vector<int16_t> record(RecordPoints_K5Generator, INT16_MIN);
  SwitchTimeCourse_K5Generator(40, RecordPoints_K5Generator, 13 << 4, s.MuxAdc, 10e-6, RecordPoints_K5Generator,
                               record);
  for (int16_t v : record) EXPECT_NEAR(AdcUnitsToVolts_Brio(s.MuxAdc, v), 0.0, 0.01);
}

// A chirp through the test DAC's path to filter 1 (multiplexer channel 7),
// with the test DAC and multiplexer routing the acquisition asks for: the
// transformed response falls by 3 dB at the filter's hidden corner (within
// two bins), and the routing stays as asked.
TEST_F(K5GeneratorTest, TheChirpFindsTheFilterCorner)
{
  SimKova6Config c;
  c.f1_corner[2] = 8.7e3;
  OpenBoard(c);
  const K5State& s = State_K5Types;
  SetTestDacPath_K5Panel(1);
  SetMux_K5Panel(7);
  SetFilter1_K5Panel(2);
  constexpr int32_t n = 256;
  std::vector<float> chirp(n * 4, 0.0f);
  std::vector<int16_t> samples(n * 16, 0);
  MakeChirp_ChirpReal(n, chirp);
  double interval = 5e-6, dacAmplitude = 0.0;
  ASSERT_TRUE(AcquireAverage_K5ChirpReal(s.TestDac, s.MuxAdc, 3.0, interval, n, 4, 1, chirp, samples, dacAmplitude,
                                         true, true));
  EXPECT_TRUE(s.QTestDac);
  EXPECT_TRUE(s.QMuxAdc);
  EXPECT_GT(dacAmplitude, 0.0);
  TransformResponse_ChirpReal(n, dacAmplitude, -270.0, s.TestDac, s.MuxAdc, interval, chirp);
  double corner = 0.0;
  ASSERT_TRUE(FindMinus3db_ChirpReal(interval, n, chirp, 5000.0, corner));
  EXPECT_NEAR(corner, c.f1_corner[2], 2 / (n * interval));
}

}  // namespace
