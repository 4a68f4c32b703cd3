#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "platform/sys/SysClock.h"
#include "runtime/Random.h"
#include "runtime/RealTime.h"

namespace {

// The generators as published (Numerical Recipes in C, first edition):
// 1-based tables, single-precision ran1 table and results.
struct PublishedRan1 {
  long ix1 = 0, ix2 = 0, ix3 = 0;
  float r[98] = {};
  int iff = 0;
  float Next(long& idum) {
    const long M1 = 259200, IA1 = 7141, IC1 = 54773;
    const long M2 = 134456, IA2 = 8121, IC2 = 28411;
    const long M3 = 243000, IA3 = 4561, IC3 = 51349;
    const float RM1 = 1.0f / M1, RM2 = 1.0f / M2;
    if (idum < 0 || iff == 0) {
      iff = 1;
      ix1 = (IC1 - idum) % M1;
      ix1 = (IA1 * ix1 + IC1) % M1;
      ix2 = ix1 % M2;
      ix1 = (IA1 * ix1 + IC1) % M1;
      ix3 = ix1 % M3;
      for (int j = 1; j <= 97; j++) {
        ix1 = (IA1 * ix1 + IC1) % M1;
        ix2 = (IA2 * ix2 + IC2) % M2;
        r[j] = (ix1 + ix2 * RM2) * RM1;
      }
      idum = 1;
    }
    ix1 = (IA1 * ix1 + IC1) % M1;
    ix2 = (IA2 * ix2 + IC2) % M2;
    ix3 = (IA3 * ix3 + IC3) % M3;
    const int j = 1 + int((97 * ix3) / M3);
    const float temp = r[j];
    r[j] = (ix1 + ix2 * RM2) * RM1;
    return temp;
  }
};

struct PublishedRan2 {
  long iy = 0, ir[98] = {};
  int iff = 0;
  float Next(long& idum) {
    const long M = 714025, IA = 1366, IC = 150889;
    if (idum < 0 || iff == 0) {
      iff = 1;
      if ((idum = (IC - idum) % M) < 0) idum = -idum;
      for (int j = 1; j <= 97; j++) {
        idum = (IA * idum + IC) % M;
        ir[j] = idum;
      }
      idum = (IA * idum + IC) % M;
      iy = idum;
    }
    const int j = 1 + int(97.0 * iy / M);
    iy = ir[j];
    idum = (IA * idum + IC) % M;
    ir[j] = idum;
    return float(iy) / M;
  }
};

std::vector<double> Draw(int count) {
  std::vector<double> values;
  for (int i = 0; i < count; ++i) values.push_back(Random_Random());
  return values;
}

TEST(Random, BothKindsFollowThePublishedGenerators) {
  // The smallest seeds are the most negative ones inside the contract.
  const int32_t seeds[] = {-1, -12345, -987654321, -(2147483647 - 150889)};
  for (int32_t seed : seeds) {
    PublishedRan1 ran1;
    long idum = seed;
    Init_Random(seed, Ran1Kind_Random);
    for (int i = 0; i < 2000; ++i)
      ASSERT_NEAR(Random_Random(), ran1.Next(idum), 2e-7) << seed << " #" << i;

    PublishedRan2 ran2;
    idum = seed;
    Init_Random(seed, Ran2Kind_Random);
    for (int i = 0; i < 2000; ++i)
      ASSERT_NEAR(Random_Random(), ran2.Next(idum), 2e-7) << seed << " #" << i;
  }
}

TEST(Random, SameSeedSameSequenceWithinUnitInterval) {
  for (uint8_t kind : {Ran1Kind_Random, Ran2Kind_Random}) {
    Init_Random(-1, kind);
    const std::vector<double> first = Draw(5000);
    Init_Random(-1, kind);
    EXPECT_EQ(Draw(5000), first);
    double sum = 0.0;
    for (double v : first) {
      ASSERT_GE(v, 0.0);
      ASSERT_LT(v, 1.0);
      sum += v;
    }
    EXPECT_NEAR(sum / first.size(), 0.5, 0.02);
    Init_Random(-2, kind);
    EXPECT_NE(Draw(5000), first);
  }
}

TEST(Random, UnknownKindGivesMinusOne) {
  Init_Random(-1, 5);
  for (double v : Draw(3)) EXPECT_EQ(v, -1.0);
}

TEST(Random, StatesOutsideThePublishedRangeStayValid) {
  // A large positive seed is ran2's running state as it stands, and ran1
  // drawing after ran2 starts from ran2's larger state; both would overflow
  // 32-bit products.
  Init_Random(-7, Ran2Kind_Random);
  Draw(10);
  Init_Random(2000000000, Ran2Kind_Random);
  for (double v : Draw(500)) {
    ASSERT_GE(v, 0.0);
    ASSERT_LT(v, 1.0);
  }
  Init_Random(3, Ran1Kind_Random);
  for (double v : Draw(500)) {
    ASSERT_GE(v, 0.0);
    ASSERT_LT(v, 1.0);
  }
  Init_Random(INT32_MIN, Ran1Kind_Random);
  for (double v : Draw(500)) {
    ASSERT_GE(v, 0.0);
    ASSERT_LT(v, 1.0);
  }
}

class RandomClock : public ::testing::Test {
 protected:
  void SetUp() override {
    SetVirtual_SysClock(true, 1000.0);
    InitModule_RealTime();
  }
  void TearDown() override { SetVirtual_SysClock(false); }
  // Starts the generator as at program start at time stamp t.
  std::vector<double> StartAt(double t) {
    Resync_RealTime(t - GetTime_RealTime());
    InitModule_Random();
    return Draw(200);
  }
};

TEST_F(RandomClock, ClockSeedGivesValidSequencesThatDifferFromStartToStart) {
  // Present dates (2000 * seconds since 1990 far beyond 32 bits), the first
  // seconds, and dates whose naive 32-bit seed would overflow the set-up.
  const double times[] = {1.1e9, 1.7e9, 5e12, 0.5, 1073741.8235, 2147483.648};
  for (double t : times) {
    const std::vector<double> first = StartAt(t);
    for (double v : first) {
      ASSERT_GE(v, 0.0) << t;
      ASSERT_LT(v, 1.0) << t;
    }
    // A generator stuck on its failure value repeats it.
    EXPECT_GT(std::set<double>(first.begin(), first.end()).size(), 190u) << t;
    EXPECT_EQ(StartAt(t), first) << t;
    EXPECT_NE(StartAt(t + 0.001), first) << t;
  }
}

}  // namespace
