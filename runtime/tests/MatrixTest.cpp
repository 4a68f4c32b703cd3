/*
 * Checks InvertMat_Matrix, which inverts the top-left n×n block of a 26×26 float array in place
 * and returns its determinant. Singular input returns 0. An n outside the accepted range also
 * returns 0, writes one line to the notebook and leaves every byte of the array as it was. Cells
 * outside the block stay untouched in every case.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "NotebookCapture.h"
#include "runtime/Buffer.h"
#include "runtime/Matrix.h"
#include "runtime/TermIO.h"

namespace {

// Gives the 26×26 array a value type, so whole matrices can be copied, compared and stored in case
// tables.
struct Matrix26 {
  float a[26][26];
};

// Every cell starts at 99 and the rows given overwrite only the top-left corner, so comparing all
// 676 cells also proves the cells outside the block were kept.
Matrix26 Make(std::initializer_list<std::initializer_list<float>> rows) {
  Matrix26 m;
  for (auto& row : m.a)
    for (float& v : row) v = 99.0f;  // outside the block: must be ignored and kept
  int i = 0;
  for (auto& row : rows) {
    int j = 0;
    for (float v : row) m.a[i][j++] = v;
    ++i;
  }
  return m;
}

TEST(Matrix, SmallCases) {
  struct Case {
    Matrix26 in;
    int32_t n;
    double determinant;
    Matrix26 out;
  };
  const Case cases[] = {
      {Make({{1, 2}, {3, 4}}), 2, -2.0, Make({{-2, 1}, {1.5f, -0.5f}})},
      {Make({{0, 1}, {1, 0}}), 2, -1.0, Make({{0, 1}, {1, 0}})},
      {Make({{4}}), 1, 4.0, Make({{0.25f}})},
      {Make({{2, 0, 0}, {0, 0, 3}, {0, 5, 0}}), 3, -30.0,
       Make({{0.5f, 0, 0}, {0, 0, 0.2f}, {0, 1.0f / 3.0f, 0}})},
  };
  for (const Case& c : cases) {
    Matrix26 m = c.in;
    // Worked case: for {{1,2},{3,4}} the determinant is 1·4 − 2·3 = −2. The inverse is
    // (1/−2)·{{4,−2},{−3,1}} = {{−2,1},{1.5,−0.5}}.
    EXPECT_DOUBLE_EQ(InvertMat_Matrix(m.a, c.n), c.determinant) << c.n;
    for (int i = 0; i < 26; ++i)
      for (int j = 0; j < 26; ++j) EXPECT_NEAR(m.a[i][j], c.out.a[i][j], 1e-6) << i << "," << j;
  }
}

TEST(Matrix, InverseTimesMatrixIsIdentity) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> d(-1.0f, 1.0f);
  // With a fixed seed the random matrices are the same on every run; n = 25 is the largest size
  // accepted.
  for (int32_t n : {5, 12, 25}) {
    Matrix26 m;
    for (auto& row : m.a)
      for (float& v : row) v = d(rng);
    const Matrix26 original = m;
    EXPECT_NE(InvertMat_Matrix(m.a, n), 0.0);
    double worst = 0.0;
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) {
        double sum = 0.0;
        // The product is summed in double, so only the inverse's own error is measured against the
        // 1e-3 bound.
        for (int k = 0; k < n; ++k) sum += double(original.a[i][k]) * m.a[k][j];
        worst = std::max(worst, std::fabs(sum - (i == j ? 1.0 : 0.0)));
      }
    EXPECT_LT(worst, 1e-3) << n;
  }
}

TEST(Matrix, SingularGivesZero) {
  Matrix26 m = Make({{1, 2}, {2, 4}});
  EXPECT_EQ(InvertMat_Matrix(m.a, 2), 0.0);
  Matrix26 zero = Make({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}});
  EXPECT_EQ(InvertMat_Matrix(zero.a, 3), 0.0);
}

TEST(Matrix, DimensionOutOfRange) {
  NotebookCapture capture;
  for (int32_t n : {26, -1, 1000}) {
    notebook.clear();
    Matrix26 m = Make({{1, 2}, {3, 4}});
    const Matrix26 before = m;
    // 26, −1 and 1000 are all rejected alike.
    EXPECT_EQ(InvertMat_Matrix(m.a, n), 0.0) << n;
    EXPECT_EQ(notebook, std::vector<std::string>{" Matrix- Index out of range!"});
    EXPECT_EQ(std::memcmp(&m, &before, sizeof m), 0);
  }
  Matrix26 m = Make({{5}});
  // n = 0 is accepted: the determinant of an empty block is 1 and no cell changes.
  EXPECT_EQ(InvertMat_Matrix(m.a, 0), 1.0);
  EXPECT_EQ(m.a[0][0], 5.0f);
}

}  // namespace
