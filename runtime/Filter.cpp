#include "runtime/Filter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "runtime/LongMath.h"
#include "runtime/TermIO.h"

GaussFilterParams FilterParameters_Filter;

namespace {

// (Not under ThreadSanitizer: the loader picks the clone before its runtime is up.)
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#define QUORIX_FILTER_CLONES __attribute__((target_clones("avx2", "default")))
#define QUORIX_FILTER_WIDE
#else
#define QUORIX_FILTER_CLONES
#endif

// Outputs computed per pass of the inner region: the input they read
// (widened to LONGREAL once) and the taps stay in the first-level cache.
constexpr int32_t kChunk = 1024;
constexpr int32_t kSums = 8;    // vectors summed side by side
constexpr int32_t kGroup = 64;  // outputs per group: a multiple of every kSums * lanes

typedef double Long4 __attribute__((vector_size(32)));
typedef double Long8 __attribute__((vector_size(64)));

// Wide vectors go by reference: by value they would depend on the vector
// ABI of the build.
template <typename V>
[[gnu::always_inline]] inline void Load(V& v, const double* p) {
  std::memcpy(&v, p, sizeof v);
}

template <typename V, int32_t Sums>
[[gnu::always_inline]] inline void StoreSums(float* dst, const V (&s)[Sums]) {
  constexpr int32_t lanes = sizeof(V) / sizeof(double);
  for (int32_t j = 0; j < Sums; ++j)
    for (int32_t lane = 0; lane < lanes; ++lane) dst[j * lanes + lane] = float(s[j][lane]);
}

// Outputs of the inner region, where no index leaves the array, for taps
// that differ on the two sides (a delayed filter). Each output is summed in
// LONGREAL in the fixed order centre, then for k = 1, 2, ... the past term
// before the future one; the vector lanes are separate outputs, so every
// output gets exactly the sums of the plain loop. x points at the widened
// input of the first output; count is a multiple of kGroup.
QUORIX_FILTER_CLONES
void InnerOutputs(const double* taps, int32_t c, int32_t future, const double* x, float* dst,
                  int32_t count) {
  constexpr int32_t lanes = 4;
  const double centre = taps[c];
  const int32_t both = future < c ? future : c;
  for (int32_t i = 0; i < count; i += kSums * lanes) {
    const double* xi = x + i;
    // independent sums, so that no addition waits for the one before
    Long4 s[kSums];
#pragma GCC unroll 8
    for (int32_t j = 0; j < kSums; ++j) {
      Load(s[j], xi + j * lanes);
      s[j] *= centre;
    }
    int32_t k = 1;
    for (; k <= both; ++k) {
      const double past = taps[c + k], ahead = taps[c - k];
#pragma GCC unroll 8
      for (int32_t j = 0; j < kSums; ++j) {
        Long4 a, b;
        Load(a, xi + j * lanes - k);
        Load(b, xi + j * lanes + k);
        s[j] += past * a;
        s[j] += ahead * b;
      }
    }
    // past terms only, beyond the future samples a delayed filter may use
    for (; k <= c; ++k) {
      const double past = taps[c + k];
#pragma GCC unroll 8
      for (int32_t j = 0; j < kSums; ++j) {
        Long4 a;
        Load(a, xi + j * lanes - k);
        s[j] += past * a;
      }
    }
    StoreSums(dst + i, s);
  }
}

// The same outputs for a symmetric filter (tap c - k equal to tap c + k):
// the sample k steps back and the one k steps ahead are added first, then
// weighted once, which halves the multiplications and the additions into
// the sums. The REAL results are those of the plain loop within LONGREAL
// rounding.
// Loads, not arithmetic, bound such a loop, so the taps go in runs of
// k = r, r + lanes, r + 2 lanes, ...: one step on moves every vector of
// samples back by one place (the samples k + lanes back of vector j are
// those k back of vector j - 1), and each step loads two vectors where a
// plain step loads two per sum.
template <typename V, int32_t Sums>
[[gnu::always_inline]] inline void FoldedGroups(const double* taps, int32_t c, const double* x,
                                                float* dst, int32_t count) {
  constexpr int32_t lanes = sizeof(V) / sizeof(double);
  const double centre = taps[c];
  for (int32_t i = 0; i < count; i += Sums * lanes) {
    const double* xi = x + i;
    V s[Sums];
#pragma GCC unroll 8
    for (int32_t j = 0; j < Sums; ++j) {
      Load(s[j], xi + j * lanes);
      s[j] *= centre;
    }
    for (int32_t r = 1; r <= lanes && r <= c; ++r) {
      V past[Sums], ahead[Sums];  // the samples k back and k ahead of each vector
#pragma GCC unroll 8
      for (int32_t j = 0; j < Sums; ++j) {
        Load(past[j], xi + j * lanes - r);
        Load(ahead[j], xi + j * lanes + r);
      }
      // Vector j's samples sit in past[(j - phase) % Sums] and
      // ahead[(j + phase) % Sums], the phase advancing by one a step: the
      // places turn instead of the vectors moving, and the new vector takes
      // the place of the one dropped.
      int32_t k = r;
      auto step = [&]<int32_t Phase>() __attribute__((always_inline)) -> bool {
        const double weight = taps[c + k];
#pragma GCC unroll 8
        for (int32_t j = 0; j < Sums; ++j)
          s[j] += weight * (past[(j - Phase + Sums) % Sums] + ahead[(j + Phase) % Sums]);
        k += lanes;
        if (k > c) return false;
        Load(past[(2 * Sums - Phase - 1) % Sums], xi - k);
        Load(ahead[Phase], xi + (Sums - 1) * lanes + k);
        return true;
      };
      [&]<int32_t... Phase>(std::integer_sequence<int32_t, Phase...>) __attribute__((always_inline)) {
        while ((step.template operator()<Phase>() && ...)) {
        }
      }(std::make_integer_sequence<int32_t, Sums>());
    }
    StoreSums(dst + i, s);
  }
}

QUORIX_FILTER_CLONES
void FoldedOutputs(const double* taps, int32_t c, const double* x, float* dst, int32_t count) {
  FoldedGroups<Long4, 4>(taps, c, x, dst, count);
}

#ifdef QUORIX_FILTER_WIDE
// Where the processor has them, eight LONGREAL lanes per vector.
[[gnu::target("avx512f")]] void FoldedOutputsWide(const double* taps, int32_t c, const double* x,
                                                  float* dst, int32_t count) {
  FoldedGroups<Long8, 8>(taps, c, x, dst, count);
}

bool HasWideVectors() {
  static const bool wide = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") != 0;
  }();
  return wide;
}
#endif

void Folded(const double* taps, int32_t c, const double* x, float* dst, int32_t count) {
#ifdef QUORIX_FILTER_WIDE
  if (HasWideVectors()) {
    FoldedOutputsWide(taps, c, x, dst, count);
    return;
  }
#endif
  FoldedOutputs(taps, c, x, dst, count);
}

bool Symmetric(const GaussFilterParams& p, int32_t future) {
  const int32_t c = p.CoefficientCount;
  if (future != c) return false;
  for (int32_t k = 1; k <= c; ++k)
    if (p.Coefficients[c - k] != p.Coefficients[c + k]) return false;
  return true;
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

ConstStringRef Text(const char* text) {
  return ConstStringRef(text, int32_t(std::strlen(text)) - 1);
}

}  // namespace

int32_t SetGaussFilterParam_Filter(GaussFilterParams& p, double& fc, double delayFactor,
                                   bool useDelay) {
  // sigma = 0.132505/fc: a corner frequency of 0 or less (or NaN) has no
  // filter; the taps would be infinite or NaN.
  if (!(fc > 0.0)) {
    WriteLine_TermIO(Text("GaussFilter: Illegal corner frequency."));
    return 0;
  }
  p.UseDelay = useDelay;
  if (useDelay) {
    p.DelayFactor = delayFactor;
    if (!(delayFactor > 0.0)) {  // NaN included
      WriteLine_TermIO(Text("GaussFilter: Illegal DelayFactor."));
      return 0;
    }
  } else {
    p.DelayPoints = 0;
  }
  double sigma = 0.132505 / fc;
  double s2 = sigma * sigma;
  int32_t c;
  if (sigma < 0.62) {
    // narrower than a sample: three taps, and nothing to delay
    c = 1;
    p.Coefficients[1] = 1.0 - s2;
    p.Coefficients[0] = s2 / 2.0;
    p.Coefficients[2] = s2 / 2.0;
    p.UseDelay = false;
    p.DelayFactor = 0.0;
  } else {
    c = Trunc_LongMath(3.5 * sigma);
    if (c > MaxCoefficients_Filter) {
      WriteString_TermIO(Text("Filter: Too many coefficients: "));
      WriteCard_TermIO(uint32_t(c), 6);
      WriteLn_TermIO();
      c = MaxCoefficients_Filter;
      // the raised corner frequency goes back to the caller, who reports it
      fc = 0.004216;
      sigma = 0.132505 / fc;
      s2 = sigma * sigma;
    }
    const double a = -0.5 / s2;
    p.Coefficients[c] = 1.0;
    double total = 0.5;
    for (int32_t k = 1; k <= c; ++k) {
      const double g = std::exp(double(k) * double(k) * a);
      p.Coefficients[c + k] = g;
      p.Coefficients[c - k] = g;
      total += g;
    }
    for (int32_t k = 0; k <= 2 * c; ++k) p.Coefficients[k] /= 2.0 * total;
  }
  p.CoefficientCount = c;
  if (p.UseDelay) {
    p.DelayPoints = Trunc_LongMath(1.0 / (p.DelayFactor * fc));
    const int32_t l = c - p.DelayPoints;
    if (l >= 1) {
      for (int32_t k = 0; k < l; ++k) p.Coefficients[k] = 0.0;
      if (l == 1) {
        p.Coefficients[1] *= 0.5;
      } else {
        for (int32_t k = 0; k < l; ++k)
          p.Coefficients[l + k] *= 0.5 - 0.5 * std::cos(double(k) * 3.14159 / double(l - 1));
      }
    }
    double sum = 0.0;
    for (int32_t k = 0; k <= 2 * c; ++k) sum += p.Coefficients[k];
    for (int32_t k = 0; k <= 2 * c; ++k) p.Coefficients[k] /= sum;
  } else {
    p.DelayPoints = c;
  }
  return c;
}

bool RealParam_Filter(const GaussFilterParams& p, const float* src, float* dst, int32_t n) {
  const int32_t c = p.CoefficientCount;
  const int32_t d = p.DelayPoints;
  if (c < 0 || c > MaxCoefficients_Filter || d < 0) return false;
  if (c > n) {
    WriteLine_TermIO(Text("GaussFilter: More Filter Coefficients than Data Points."));
    return false;
  }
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
    const bool folded = Symmetric(p, future);
    while (innerEnd - i >= kGroup) {
      const int32_t count = std::min(kChunk, (innerEnd - i) / kGroup * kGroup);
      const int32_t from = i - c;
      const int32_t to = i + count + c;  // exclusive; at most last
      for (int32_t j = from; j < to; ++j) x[j - from] = double(src[j]);
      if (folded)
        Folded(p.Coefficients, c, x + c, dst + i, count);
      else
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

int32_t SetGaussFilter_Filter(double& fc, double delayFactor, bool useDelay) {
  return SetGaussFilterParam_Filter(FilterParameters_Filter, fc, delayFactor, useDelay);
}

bool Real_Filter(const float* src, float* dst, int32_t n) {
  return RealParam_Filter(FilterParameters_Filter, src, dst, n);
}

void InitModule_Filter() {
  FilterParameters_Filter.ReadBeforeStart = false;
  FilterParameters_Filter.MirrorAtEnd = false;
  FilterParameters_Filter.SkipEnd = false;
}
