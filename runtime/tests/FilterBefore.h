#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "runtime/Filter.h"

// The Gaussian filter as it was before the symmetric taps were folded (every
// output summed term by term, past before future), kept for the tests as the
// reference the current filter must match. Its refusal of too few samples
// writes no notebook line here.
namespace filter_before {
// Outputs computed per pass of the inner region: the input they read
// (widened to LONGREAL once) and the taps stay in the first-level cache.
constexpr int32_t kChunk = 1024;
constexpr int32_t kLanes = 4;               // outputs per vector
constexpr int32_t kSums = 8;                // vectors summed side by side
constexpr int32_t kGroup = kLanes * kSums;  // outputs per loop trip

typedef double Long4 __attribute__((vector_size(32)));

// Wide vectors go by reference: by value they would depend on the vector
// ABI of the build.
inline void Load(Long4& v, const double* p) { std::memcpy(&v, p, sizeof v); }

// Adds weight * x[p .. p+31] to the eight running sums.
inline void AddTerm(double weight, const double* p, Long4& s0, Long4& s1, Long4& s2, Long4& s3,
                    Long4& s4, Long4& s5, Long4& s6, Long4& s7) {
  Long4 a0, a1, a2, a3, a4, a5, a6, a7;
  Load(a0, p);
  Load(a1, p + 4);
  Load(a2, p + 8);
  Load(a3, p + 12);
  Load(a4, p + 16);
  Load(a5, p + 20);
  Load(a6, p + 24);
  Load(a7, p + 28);
  s0 += weight * a0;
  s1 += weight * a1;
  s2 += weight * a2;
  s3 += weight * a3;
  s4 += weight * a4;
  s5 += weight * a5;
  s6 += weight * a6;
  s7 += weight * a7;
}

// Starts the eight sums with the centre term.
inline void FirstTerm(double weight, const double* p, Long4& s0, Long4& s1, Long4& s2, Long4& s3,
                      Long4& s4, Long4& s5, Long4& s6, Long4& s7) {
  Load(s0, p);
  Load(s1, p + 4);
  Load(s2, p + 8);
  Load(s3, p + 12);
  Load(s4, p + 16);
  Load(s5, p + 20);
  Load(s6, p + 24);
  Load(s7, p + 28);
  s0 *= weight;
  s1 *= weight;
  s2 *= weight;
  s3 *= weight;
  s4 *= weight;
  s5 *= weight;
  s6 *= weight;
  s7 *= weight;
}

inline void StoreSums(float* dst, const Long4& s, int32_t at) {
  for (int32_t lane = 0; lane < kLanes; ++lane) dst[at + lane] = float(s[lane]);
}

// Outputs of the inner region, where no index leaves the array. Each output
// is summed in LONGREAL in the fixed order centre, then for k = 1, 2, ...
// the past term before the future one; the vector lanes are separate
// outputs, so every output gets exactly the sums of the plain loop.
// x points at the widened input of the first output; count is a multiple of
// kGroup.
inline void InnerOutputs(const double* taps, int32_t c, int32_t future, const double* x, float* dst,
                  int32_t count) {
  const double centre = taps[c];
  const int32_t both = future < c ? future : c;
  for (int32_t i = 0; i < count; i += kGroup) {
    const double* xi = x + i;
    // eight independent sums, so that no addition waits for the one before
    Long4 s0, s1, s2, s3, s4, s5, s6, s7;
    FirstTerm(centre, xi, s0, s1, s2, s3, s4, s5, s6, s7);
    int32_t k = 1;
    for (; k <= both; ++k) {
      AddTerm(taps[c + k], xi - k, s0, s1, s2, s3, s4, s5, s6, s7);
      AddTerm(taps[c - k], xi + k, s0, s1, s2, s3, s4, s5, s6, s7);
    }
    // past terms only, beyond the future samples a delayed filter may use
    for (; k <= c; ++k) AddTerm(taps[c + k], xi - k, s0, s1, s2, s3, s4, s5, s6, s7);
    StoreSums(dst, s0, i);
    StoreSums(dst, s1, i + 4);
    StoreSums(dst, s2, i + 8);
    StoreSums(dst, s3, i + 12);
    StoreSums(dst, s4, i + 16);
    StoreSums(dst, s5, i + 20);
    StoreSums(dst, s6, i + 24);
    StoreSums(dst, s7, i + 28);
  }
}

// One output where indices may leave the array; readPast and readAhead
// give the sample k steps back and ahead under the region's edge rule.
template <typename Past, typename Ahead>
float EdgeOutput(const GaussFilterParams& p, const float* src, int32_t i, int32_t taps,
                 int32_t future, Past readPast, Ahead readAhead) {
  const int32_t c = p.CoefficientCount;
  double sum = p.Coefficients[c] * double(src[i]);
  for (int32_t k = 1; k <= taps; ++k) {
    sum += p.Coefficients[c + k] * double(readPast(i - k));
    if (k <= future) sum += p.Coefficients[c - k] * double(readAhead(i + k));
  }
  return float(sum);
}

inline bool RealParam(const GaussFilterParams& p, const float* src, float* dst, int32_t n) {
  const int32_t c = p.CoefficientCount;
  const int32_t d = p.DelayPoints;
  if (c < 0 || c > MaxCoefficients_Filter || d < 0) return false;
  if (c > n) return false;
  const int32_t last = n - 1;
  if (last < 0) return true;

  // start region: before the array x[0] stands in, unless the caller
  // guarantees valid samples there; past the end x[last]
  const int32_t startEnd = std::min(c, last);
  {
    const int32_t taps = startEnd;
    const int32_t future = std::min(taps, d);
    const bool before = p.ReadBeforeStart;
    auto past = [&](int32_t j) { return j < 0 && !before ? src[0] : src[j]; };
    auto ahead = [&](int32_t j) { return j > last ? src[last] : src[j]; };
    for (int32_t i = 0; i <= startEnd; ++i)
      dst[i] = EdgeOutput(p, src, i, taps, future, past, ahead);
  }

  // inner region: whole groups of outputs through the vector loop, widened
  // chunk by chunk, the odd rest one by one
  const int32_t future = std::min(c, d);
  int32_t i = startEnd + 1;
  const int32_t innerEnd = std::max(i, last - c);
  {
    double x[kChunk + 2 * MaxCoefficients_Filter];
    while (innerEnd - i >= kGroup) {
      const int32_t count = std::min(kChunk, (innerEnd - i) / kGroup * kGroup);
      const int32_t from = i - c;
      const int32_t to = i + count + c;  // exclusive; at most last
      for (int32_t j = from; j < to; ++j) x[j - from] = double(src[j]);
      InnerOutputs(p.Coefficients, c, future, x + c, dst + i, count);
      i += count;
    }
    auto inside = [&](int32_t j) { return src[j]; };
    for (; i < innerEnd; ++i) dst[i] = EdgeOutput(p, src, i, c, future, inside, inside);
  }

  // end region: past the last sample either its mirror image or x[last]
  if (!p.SkipEnd) {
    const bool mirror = p.MirrorAtEnd;
    auto inside = [&](int32_t j) { return src[j]; };
    auto ahead = [&](int32_t j) {
      if (j <= last) return src[j];
      return mirror ? src[2 * last - j] : src[last];
    };
    for (; i <= last; ++i) dst[i] = EdgeOutput(p, src, i, c, future, inside, ahead);
  }

  // the delay: each output moves d samples on, so it depends only on the
  // input up to its own index
  if (p.UseDelay) {
    int32_t j = last;
    for (; j >= d; --j) dst[j] = dst[j - d];
    for (; j >= 0; --j) dst[j] = dst[0];
  }
  return true;
}

}  // namespace filter_before
