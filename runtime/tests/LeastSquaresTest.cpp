/*
 * Tests Fit_LeastSquares, which fits one coefficient per basis column to the data and leaves the
 * normal matrix's determinant in Determinant_LeastSquares, and ComputeFittedFunction_LeastSquares,
 * which rebuilds the curve from the coefficients. Basis samples each function at x = 0 to n - 1
 * into a float column and hands the fit a list of column pointers. The tests cover exact fits, a
 * singular matrix, too many functions and fewer columns than the count announces.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "NotebookCapture.h"
#include "runtime/Buffer.h"
#include "runtime/LeastSquares.h"
#include "runtime/TermIO.h"

namespace {

// The pointers are taken only after every column is pushed, since columns may reallocate while it
// grows.
struct Basis {
  std::vector<std::vector<float>> columns;
  std::vector<const float*> pointers;
  Basis(int n, std::initializer_list<double (*)(double)> fs) {
    for (auto f : fs) {
      std::vector<float> col(n);
      for (int i = 0; i < n; ++i) col[i] = float(f(double(i)));
      columns.push_back(col);
    }
    for (auto& c : columns) pointers.push_back(c.data());
  }
};

double One(double) { return 1.0; }
double X(double x) { return x; }
double X2(double x) { return x * x / 10.0; }
double Twice(double) { return 2.0; }

TEST(LeastSquares, FitsALine) {
  const int n = 20;
  Basis basis(n, {One, X});
  std::vector<float> data(n);
  for (int i = 0; i < n; ++i) data[i] = 3.0f - 0.5f * i;
  float coefficients[2] = {0, 0};
  Fit_LeastSquares(2, basis.pointers, data.data(), n, coefficients);
  EXPECT_NEAR(coefficients[0], 3.0f, 1e-4);
  EXPECT_NEAR(coefficients[1], -0.5f, 1e-5);
  // For the basis 1 and x the determinant is n * sum(x^2) - sum(x)^2: with n = 20, 20 * 2470 -
  // 190^2 = 13300.
  EXPECT_NEAR(Determinant_LeastSquares,
              n * (n * (n - 1) * (2 * n - 1) / 6.0) - std::pow(n * (n - 1) / 2.0, 2), 1.0);
}

TEST(LeastSquares, FitsThreeFunctionsAndRebuildsTheCurve) {
  const int n = 30;
  Basis basis(n, {One, X, X2});
  std::vector<float> data(n);
  // Exactly 1 + 0.25 x - 2 * X2(x), so the third coefficient is -2.
  for (int i = 0; i < n; ++i) data[i] = float(1.0 + 0.25 * i - 2.0 * i * i / 10.0);
  float coefficients[3];
  Fit_LeastSquares(3, basis.pointers, data.data(), n, coefficients);
  EXPECT_NEAR(coefficients[0], 1.0f, 2e-3);
  EXPECT_NEAR(coefficients[1], 0.25f, 2e-4);
  EXPECT_NEAR(coefficients[2], -2.0f, 2e-4);
  // The 123 fill shows that every output is written.
  std::vector<float> fitted(n, 123.0f);
  ComputeFittedFunction_LeastSquares(3, basis.pointers, n, coefficients, fitted.data());
  for (int i = 0; i < n; ++i) EXPECT_NEAR(fitted[i], data[i], 2e-3) << i;
}

// Two proportional basis functions: the normal matrix is singular. The fit
// must not hand back numbers from a half-inverted matrix.
TEST(LeastSquares, SingularMatrixGivesNaN) {
  const int n = 10;
  Basis basis(n, {One, Twice});
  std::vector<float> data(n, 4.0f);
  float coefficients[2] = {1.0f, 1.0f};
  Fit_LeastSquares(2, basis.pointers, data.data(), n, coefficients);
  // A singular matrix yields a determinant of 0 and NaN for each coefficient.
  EXPECT_EQ(Determinant_LeastSquares, 0.0);
  EXPECT_TRUE(std::isnan(coefficients[0]));
  EXPECT_TRUE(std::isnan(coefficients[1]));
}

// 26 or more functions do not fit the 26 x 26 normal matrix (the inversion
// takes 25 at most): refused with the inversion's message, nothing written
// past the matrix.
TEST(LeastSquares, TooManyFunctionsAreRefused) {
  NotebookCapture capture;
  const int n = 40;
  std::vector<float> column(n, 1.0f), data(n, 1.0f);
  std::vector<const float*> functions(40, column.data());
  // 26 is the first count the matrix cannot take, 40 the largest this column list allows.
  for (int32_t count : {26, 40}) {
    notebook.clear();
    // One slot past the largest count, still 5 afterwards, shows nothing is written beyond count.
    std::vector<float> coefficients(41, 5.0f);
    Fit_LeastSquares(count, functions, data.data(), n, coefficients);
    EXPECT_EQ(Determinant_LeastSquares, 0.0);
    EXPECT_EQ(notebook, std::vector<std::string>{" Matrix- Index out of range!"});
    for (int k = 0; k < count; ++k) EXPECT_TRUE(std::isnan(coefficients[k])) << k;
    EXPECT_EQ(coefficients[count], 5.0f);
  }
  // fewer functions passed than announced
  float coefficients[3] = {5, 5, 5};
  // A count of 3 with two columns also gives a zero determinant and a NaN third coefficient.
  Fit_LeastSquares(3, std::span<const float* const>(functions).first(2), data.data(), n,
                   coefficients);
  EXPECT_EQ(Determinant_LeastSquares, 0.0);
  EXPECT_TRUE(std::isnan(coefficients[2]));
}

}  // namespace
