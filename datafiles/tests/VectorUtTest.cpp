/*
 * Tests the vector utilities: format conversion with factor, offset, rounding and saturation; bit
 * setting in digital word vectors; block compression of samples; and the zero offset over part of
 * a stimulus segment. The fixture hands StimBase a 4096-float scratch vector for the paths that
 * convert through it. TearDown clears the pointer again before the vector is freed.
 */
#include "datafiles/VectorUt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "datafiles/Pulsed.h"
#include "runtime/Buffer.h"
#include "stimulus/Stim.h"
#include "storage/Tree.h"
#include "runtime/TermIO.h"
#include "storage/StimBase.h"
#include "storage/tests/NotebookLines.h"

namespace {

class VectorUt : public ::testing::Test {
 protected:
  void SetUp() override {
    InitModule_Buffer();
    InitModule_TermIO();
    EchoToStdout_TermIO = false;
    InitModule_StimBase();
    scratch.assign(4096, 0.0f);
    State_StimBase.ScratchVector = scratch.data();
    // The size is in bytes: 4096 floats give 16384.
    State_StimBase.ScratchSize = int32_t(scratch.size() * sizeof(float));
  }
  void TearDown() override {
    State_StimBase.ScratchVector = nullptr;
    State_StimBase.ScratchSize = 0;
  }
  std::vector<float> scratch;
};

TEST_F(VectorUt, ConversionsRoundTruncateAndSaturate) {
  struct Case {
    const char* name;
    uint8_t from, to;
    double in, factor, offset, out;
  };
  // Integer sources are truncated toward zero: -7 x 0.5 = -3.5 becomes -3. Real sources round half
  // away from zero, so 2.5 becomes 3 and -2.5 becomes -3. 1000 x 40 = 40000 saturates at 32767,
  // and 100 x 0.5 + 1 = 51 shows the offset is added after the factor.
  const Case cases[] = {
      {"int32 beyond int16 saturates", Int32_VectorUt, Int16_VectorUt, 70000, 1, 0, 32767},
      {"and below", Int32_VectorUt, Int16_VectorUt, -70000, 1, 0, -32768},
      {"real32 2.5 to int32", Real32_VectorUt, Int32_VectorUt, 2.5, 1, 0, 3},
      {"real32 -2.5 to int32", Real32_VectorUt, Int32_VectorUt, -2.5, 1, 0, -3},
      {"int32 -7 x 0.5 truncated", Int32_VectorUt, Int32_VectorUt, -7, 0.5, 0, -3},
      {"int16 scaled to int16", Int16_VectorUt, Int16_VectorUt, 1000, 40, 0, 32767},
      {"real64 huge to int32", Real64_VectorUt, Int32_VectorUt, 1e12, 1, 0, 2147483647},
      {"int16 to real64 scaled", Int16_VectorUt, Real64_VectorUt, 100, 0.5, 1, 51},
      {"real64 to real32", Real64_VectorUt, Real32_VectorUt, 0.25, 4, 0, 1},
  };
  for (const Case& c : cases) {
    double in64 = c.in;
    float in32 = float(c.in);
    // Only the source kind is made from c.in: 70000 or 1e12 in the other kinds would not fit.
    int32_t inInt32 = c.from == Int32_VectorUt ? int32_t(c.in) : 0;
    int16_t inInt16 = c.from == Int16_VectorUt ? int16_t(c.in) : 0;
    const void* source = c.from == Int16_VectorUt   ? static_cast<const void*>(&inInt16)
                         : c.from == Int32_VectorUt ? static_cast<const void*>(&inInt32)
                         : c.from == Real32_VectorUt ? static_cast<const void*>(&in32)
                                                     : static_cast<const void*>(&in64);
    double out64 = 0;
    float out32 = 0;
    int32_t outInt32 = 0;
    int16_t outInt16 = 0;
    void* destination = c.to == Int16_VectorUt   ? static_cast<void*>(&outInt16)
                        : c.to == Int32_VectorUt ? static_cast<void*>(&outInt32)
                        : c.to == Real32_VectorUt ? static_cast<void*>(&out32)
                                                  : static_cast<void*>(&out64);
    // One value each; the last argument stays false, since true with an int16 destination is
    // refused below.
    ASSERT_TRUE(ConvertFormat_VectorUt(c.from, c.to, source, destination, 1, c.factor, c.offset, false)) << c.name;
    const double out = c.to == Int16_VectorUt ? outInt16 : c.to == Int32_VectorUt ? outInt32 : c.to == Real32_VectorUt ? out32 : out64;
    EXPECT_EQ(out, c.out) << c.name;
  }
  int16_t untouched = 5;
  const float one = 1.0f;
  // A refused call returns false and leaves the destination as it was.
  EXPECT_FALSE(ConvertFormat_VectorUt(Real32_VectorUt, Int16_VectorUt, &one, &untouched, 1, 1, 0, true));
  EXPECT_EQ(untouched, 5);
  EXPECT_EQ(NotebookLines().back(), "Error: \"int16\" RAM-format not supported.");
  // 7 is none of the four kind codes used here.
  EXPECT_FALSE(ConvertFormat_VectorUt(7, Real32_VectorUt, &one, &untouched, 1, 1, 0, false));
  EXPECT_EQ(NotebookLines().back(), "Error: unknown data-format of source.");
  EXPECT_FALSE(ConvertFormat_VectorUt(Real32_VectorUt, Real32_VectorUt, nullptr, &untouched, 1, 1, 0, false));
}

TEST_F(VectorUt, BitsInDigitalVectors) {
  uint16_t v[3] = {0x00F0, 0x00F0, 0x00F0};
  // A zero third argument leaves all three words at 0x00F0.
  SetBit_VectorUt(v, 3, 0, 0);
  EXPECT_EQ(v[0], 0x00F0);
  // SetBits with zeros clears the words.
  SetBits_VectorUt(v, 3, 0, 0);
  EXPECT_EQ(v[1], 0);
  SetBit_VectorUt(v, 3, 65535, 0x0101);
  EXPECT_EQ(v[2], 0x0101);
  // Only the first two words are touched: bit 0 is cleared in the first, turning 0x0101 into
  // 0x0100, while the third keeps 0x0101.
  SetBit_VectorUt(v, 2, uint16_t(~0x0001), 0);
  EXPECT_EQ(v[0], 0x0100);
  EXPECT_EQ(v[2], 0x0101);
}

TEST_F(VectorUt, Compression) {
  const float samples[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  float out[4] = {-1, -1, -1, -1};
  // Blocks of 3 are averaged: (1 + 2 + 3) / 3 = 2 and (7 + 8 + 9) / 3 = 8.
  Compress_VectorUt(samples, out, 10, 3, 0, 1.0, 0.0, 0, Real32_VectorUt, false, false, false);
  EXPECT_EQ(out[0], 2.0f);
  EXPECT_EQ(out[2], 8.0f);
  EXPECT_EQ(out[3], -1.0f);  // 10 div 3 values only
  Compress_VectorUt(samples, out, 10, 3, 1, 2.0, 1.0, 0, Real32_VectorUt, false, false, false);
  EXPECT_EQ(out[0], 4.0f);  // mean of 1 and 2, x 2 + 1
  // With the second flag set, the block 4, 5, 6 gives 4 instead of its mean 5.
  Compress_VectorUt(samples, out, 10, 3, 0, 1.0, 0.0, 0, Real32_VectorUt, false, true, false);
  EXPECT_EQ(out[1], 4.0f);
  const int16_t words[6] = {0x0F3, 1, 2, 0x10C, 4, 5};
  // With the mask 0x00F, 0x0F3 and 0x10C give 3 and 12, the low four bits of each block's first
  // word.
  Compress_VectorUt(words, out, 6, 3, 0, 1.0, 0.0, 0x00F, Int16_VectorUt, false, false, false);
  EXPECT_EQ(out[0], 3.0f);
  EXPECT_EQ(out[1], 12.0f);
  // With the first flag set the mask 0x0F0 is not applied to the value: the whole word 0x0F3 comes
  // through, not 0x0F0.
  Compress_VectorUt(words, out, 6, 3, 0, 1.0, 0.0, 0x0F0, Int16_VectorUt, true, false, false);
  EXPECT_EQ(out[0], float(0x0F3));
  // The analog int16 path converts through the scratch vector; with filtering
  // a constant stays constant away from the ends.
  const std::vector<int16_t> flat(200, 100);
  std::vector<float> compressed(20, 0.0f);
  // 200 samples of 100 in blocks of 10 give 20 values of 100 x 0.5 = 50; a middle one is checked.
  Compress_VectorUt(flat.data(), compressed.data(), 200, 10, 0, 0.5, 0.0, 0, Int16_VectorUt, false, false, true);
  EXPECT_NEAR(compressed[10], 50.0f, 0.5f);
}

// The zero offset of a trace over a part of its zero segment: segments of
// 1 ms and 2 ms at 0.1 ms, the second one the zero segment.
TEST_F(VectorUt, ZeroOffsetOverTheZeroSegment) {
  InitModule_Pulsed();
  InitModule_Stim();
  TreeDescriptor* stim = Define_Tree("ZeroStim.VN", Levels_Stim, RamSizes_Stim, RamSizes_Stim, nullptr, nullptr, nullptr);
  void* root = Create_Tree(stim, nullptr);
  auto* s = static_cast<StimulationRecord*>(Create_Tree(stim, root));
  s->SampleInterval = 1e-4;
  s->NumberSweeps = 1;
  auto* c = static_cast<StimChannelRecord*>(Create_Tree(stim, s));
  c->DacMode = ModeAnalog_Stim;
  // At 0.1 ms the 1 ms segment spans samples 0..9 and the 2 ms zero segment spans samples 10..29.
  for (double duration : {1e-3, 2e-3}) {
    auto* g = static_cast<StimSegmentRecord*>(Create_Tree(stim, c));
    g->StoreKind = Stored_Stim;
    g->Duration = duration;
    g->DeltaTFactor = g->DeltaVFactor = 1.0;
  }
  std::vector<float> samples(30);
  for (int32_t i = 0; i < 30; ++i) samples[size_t(i)] = float(i);
  // A NaN inside the averaged range, which the mean has to skip.
  samples[12] = std::nanf("");
  TraceRecord trace{};
  trace.DAChannel = 1;
  trace.XInterval = 1e-4;
  trace.SampleBuffer = samples.data();
  trace.LoadedPoints = 30;
  // A start value no average of these non-negative samples can give, so a call that changes
  // nothing shows.
  trace.ZeroOffset = -1.0;
  // The first half of the zero segment: samples 10..19, the NaN left out.
  ComputeZeroData_VectorUt(nullptr, &trace, s, 2, 0.0, 0.5);
  EXPECT_DOUBLE_EQ(trace.ZeroOffset, (10 + 11 + 13 + 14 + 15 + 16 + 17 + 18 + 19) / 9.0);
  // Partly beyond the loaded samples: only the loaded part.
  trace.LoadedPoints = 22;
  // The second half is samples 20..29; with 22 loaded only 20 and 21 count, (20 + 21) / 2 = 20.5.
  ComputeZeroData_VectorUt(nullptr, &trace, s, 2, 0.5, 1.0);
  EXPECT_DOUBLE_EQ(trace.ZeroOffset, 20.5);
  // Wholly beyond: unchanged.
  trace.LoadedPoints = 15;
  // With 15 loaded none of samples 20..29 is present, so the earlier 20.5 stays.
  ComputeZeroData_VectorUt(nullptr, &trace, s, 2, 0.5, 1.0);
  EXPECT_DOUBLE_EQ(trace.ZeroOffset, 20.5);
  Shutdown_Tree(stim);
}

}  // namespace
