#include <gtest/gtest.h>

#include <cmath>

#include "runtime/Simplex.h"

namespace {

float Bowl(const float* p) {
  return 1.0f + (p[0] - 1.0f) * (p[0] - 1.0f) + 2.0f * (p[1] - 2.0f) * (p[1] - 2.0f) +
         (p[2] + 3.0f) * (p[2] + 3.0f);
}

TEST(Simplex, StartSimplexIsBuiltRelativeToTheLastVector) {
  Stepsize_Simplex = 0.0f;  // below 1e-8: taken as 0.1
  ASSERT_TRUE(Init_Simplex(2));
  EXPECT_EQ(State_Simplex, 1);
  EXPECT_FLOAT_EQ(Stepsize_Simplex, 0.1f);
  const float px = 0.1f * (1.0f + std::sqrt(3.0f)) / (1.414213f * 2.0f);
  const float qx = 0.1f * (std::sqrt(3.0f) - 1.0f) / (1.414213f * 2.0f);
  EXPECT_FLOAT_EQ(PX_Simplex, px);
  EXPECT_FLOAT_EQ(QX_Simplex, qx);

  float par[2] = {2.0f, 4.0f};
  Next_Simplex(par, 10.0f);  // start vector
  EXPECT_EQ(State_Simplex, 2);
  EXPECT_FLOAT_EQ(par[0], 2.0f + px * 2.0f);
  EXPECT_FLOAT_EQ(par[1], 4.0f + qx * 4.0f);
  const float v1[2] = {par[0], par[1]};
  Next_Simplex(par, 9.0f);  // vertex 1; vertex 2 is offset by vertex 1's coordinates
  EXPECT_EQ(State_Simplex, 2);
  EXPECT_FLOAT_EQ(par[0], 2.0f + qx * v1[0]);
  EXPECT_FLOAT_EQ(par[1], 4.0f + px * v1[1]);
  Next_Simplex(par, 11.0f);  // vertex 2: the simplex is complete, reflection proposed
  EXPECT_EQ(State_Simplex, 3);
  EXPECT_EQ(high_Simplex, 2);
  EXPECT_EQ(low_Simplex, 1);
  EXPECT_FALSE(ConvCheck_Simplex);
  // reflection of the worst vertex through the centroid of the other two
  EXPECT_FLOAT_EQ(par[0], (2.0f + v1[0]) - Simp_Simplex[2][0]);
  EXPECT_FLOAT_EQ(par[1], (4.0f + v1[1]) - Simp_Simplex[2][1]);
}

TEST(Simplex, MinimisesABowl) {
  Stepsize_Simplex = 0.2f;
  ASSERT_TRUE(Init_Simplex(3));
  float par[3] = {3.0f, -1.0f, 1.0f};
  for (int calls = 0; calls < 600; ++calls) Next_Simplex(par, Bowl(par));
  float c[3];
  Centroid_Simplex(c);
  EXPECT_NEAR(c[0], 1.0f, 1e-3);
  EXPECT_NEAR(c[1], 2.0f, 1e-3);
  EXPECT_NEAR(c[2], -3.0f, 1e-3);
  EXPECT_NEAR(Resl_Simplex[low_Simplex], 1.0f, 1e-5);
}

// The vertex store holds 20 vertices of 20 coordinates: 19 parameters at most.
TEST(Simplex, TooManyOrNoParametersAreRefused) {
  for (int32_t m : {0, -1, 20, 100}) {
    EXPECT_FALSE(Init_Simplex(m)) << m;
    float par[25];
    for (int k = 0; k < 25; ++k) par[k] = float(k);
    Next_Simplex(par, 1.0f);
    for (int k = 0; k < 25; ++k) EXPECT_EQ(par[k], float(k));
  }
  EXPECT_TRUE(Init_Simplex(19));
  float par[19];
  for (float& p : par) p = 1.0f;
  Next_Simplex(par, 1.0f);
  EXPECT_EQ(State_Simplex, 2);
  // a vector shorter than the parameter count is not touched
  float shortPar[5] = {1, 1, 1, 1, 1};
  Next_Simplex(shortPar, 1.0f);
  for (float p : shortPar) EXPECT_EQ(p, 1.0f);
}

}  // namespace
