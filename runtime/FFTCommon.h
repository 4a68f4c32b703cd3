#pragma once
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>
#include <mutex>

// What the REAL and the LONGREAL transforms (FFTReal, FFTLongReal) share:
// the twiddle tables, the small bit reversal, the radix-4 and radix-2
// butterfly loops and their build for the processor. Internal to runtime/:
// no module exports these.

// On x86-64 the butterfly loops are also built for AVX2 and the better one
// is picked when the program loads; elsewhere the portable build runs.
// (Not under ThreadSanitizer: the loader picks the clone before its runtime is up.)
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#define QUORIX_FFT_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define QUORIX_FFT_CLONES
#endif

namespace fft_common {

constexpr int kMaxLevel = 31;

inline int Log2(std::size_t n) {
  int level = 0;
  while ((std::size_t(1) << level) < n) ++level;
  return level;
}

// ---- bit reversal ----

inline std::size_t Reversed(std::size_t x, int bits) {
  std::size_t r = 0;
  for (int b = 0; b < bits; ++b) {
    r = (r << 1) | (x & 1);
    x >>= 1;
  }
  return r;
}

// Point by point, for the sizes too small for the tiled reversal.
template <typename T>
void BitReverseSmall(std::size_t n, T* re, T* im) {
  std::size_t j = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (j > i) {
      const T r = re[i];
      re[i] = re[j];
      re[j] = r;
      const T m = im[i];
      im[i] = im[j];
      im[j] = m;
    }
    std::size_t m = n >> 1;
    while (m > 1 && j >= m) {
      j -= m;
      m >>= 1;
    }
    j += m;
  }
}


// ---- twiddle tables ----

// A transform's butterflies run in its own precision on twiddles of that
// precision, each computed in LONGREAL and rounded once. A table is laid out
// in the order the loop of its stage reads it: for each run of `lanes`
// offsets k (all q of them when q is smaller), the cos and sin rows of each
// rotation, so that one stage streams through one table.
//   radix 2, half-block q:  cos, sin of pi*k/q
//   radix 4, quarter q:     cos, sin of pi*j*k/(2q) for j = 1, 2, 3
// A table is built the first time a size needs it and kept for the run;
// building takes a lock, reading a built one does not.
template <typename T>
struct TableCache {
  std::atomic<const T*> tables[kMaxLevel];
  std::unique_ptr<T[]> store[kMaxLevel];
  std::mutex lock;
};

// rotations: 1 for radix 2, 3 for radix 4; rotation j has the angle
// pi*j*k/halfTurn.
template <typename T>
const T* StageTable(TableCache<T>& cache, int level, int rotations, double halfTurn,
                    std::size_t maxLanes) {
  const T* t = cache.tables[level].load(std::memory_order_acquire);
  if (t != nullptr) return t;
  std::lock_guard<std::mutex> guard(cache.lock);
  t = cache.tables[level].load(std::memory_order_relaxed);
  if (t != nullptr) return t;
  const std::size_t q = std::size_t(1) << level;
  const std::size_t lanes = q < maxLanes ? q : maxLanes;
  auto store = std::make_unique<T[]>(2 * std::size_t(rotations) * q);
  const double pi = 3.141592653589793;
  T* out = store.get();
  for (std::size_t k0 = 0; k0 < q; k0 += lanes)
    for (int j = 1; j <= rotations; ++j) {
      for (std::size_t k = k0; k < k0 + lanes; ++k)
        *out++ = T(std::cos(pi * double(std::size_t(j) * k) / halfTurn));
      for (std::size_t k = k0; k < k0 + lanes; ++k)
        *out++ = T(std::sin(pi * double(std::size_t(j) * k) / halfTurn));
    }
  cache.store[level] = std::move(store);
  t = cache.store[level].get();
  cache.tables[level].store(t, std::memory_order_release);
  return t;
}

template <typename T>
const T* Radix2Table(TableCache<T>& cache, int level, std::size_t maxLanes) {
  return StageTable(cache, level, 1, double(std::size_t(1) << level), maxLanes);
}
template <typename T>
const T* Radix4Table(TableCache<T>& cache, int level, std::size_t maxLanes) {
  return StageTable(cache, level, 3, double(std::size_t(2) << level), maxLanes);
}

// ---- butterflies ----

// Vectors go by reference: passing them by value between functions would
// depend on the vector ABI of the build.
template <typename V, typename T>
[[gnu::always_inline]] inline void LoadV(V& v, const T* p) {
  std::memcpy(&v, p, sizeof v);
}
template <typename V, typename T>
[[gnu::always_inline]] inline void StoreV(T* p, const V& v) {
  std::memcpy(p, &v, sizeof v);
}

// t := w*x with w = c + i*sign*s; the exponent sign is the forward
// transform's (-1) or the reverse one's (+1), chosen at compile time so that
// no loop multiplies by it.
template <bool Forward, typename V>
[[gnu::always_inline]] inline void Rotate(const V& c, const V& s, const V& xr, const V& xi, V& tr,
                                          V& ti) {
  if constexpr (Forward) {
    tr = c * xr + s * xi;
    ti = c * xi - s * xr;
  } else {
    tr = c * xr - s * xi;
    ti = c * xi + s * xr;
  }
}

// One radix-4 stage over [0, len): in each block of 4q the quarters hold
// the transforms of the points 4m, 4m+2, 4m+1 and 4m+3 (the bit-reversed
// order); with W = exp(sign*i*pi/(2q)) they join into the transform of the
// block as
//   X[k]    = A + B + (C + D)        X[k+2q] = A + B - (C + D)
//   X[k+q]  = A - B + sign*i(C - D)  X[k+3q] = A - B - sign*i(C - D)
// where A, B, C, D are the quarters at k rotated by 1, W^2k, W^k, W^3k.
template <bool Forward, typename T, typename V>
[[gnu::always_inline]] inline void Radix4Loop(T* re, T* im, std::size_t len, std::size_t q,
                                              const T* table) {
  constexpr std::size_t lanes = sizeof(V) / sizeof(T);
  for (std::size_t b = 0; b < len; b += 4 * q) {
    T* r0 = re + b;
    T* r1 = r0 + q;
    T* r2 = r1 + q;
    T* r3 = r2 + q;
    T* i0 = im + b;
    T* i1 = i0 + q;
    T* i2 = i1 + q;
    T* i3 = i2 + q;
    const T* w = table;
    for (std::size_t k = 0; k < q; k += lanes, w += 6 * lanes) {
      V c, s, xr, xi, ar, ai, br, bi, cr, ci, dr, di;
      LoadV(ar, r0 + k);
      LoadV(ai, i0 + k);
      LoadV(c, w + 2 * lanes);  // W^2k
      LoadV(s, w + 3 * lanes);
      LoadV(xr, r1 + k);
      LoadV(xi, i1 + k);
      Rotate<Forward>(c, s, xr, xi, br, bi);
      LoadV(c, w);  // W^k
      LoadV(s, w + lanes);
      LoadV(xr, r2 + k);
      LoadV(xi, i2 + k);
      Rotate<Forward>(c, s, xr, xi, cr, ci);
      LoadV(c, w + 4 * lanes);  // W^3k
      LoadV(s, w + 5 * lanes);
      LoadV(xr, r3 + k);
      LoadV(xi, i3 + k);
      Rotate<Forward>(c, s, xr, xi, dr, di);
      const V sumR = ar + br, sumI = ai + bi;
      const V difR = ar - br, difI = ai - bi;
      const V cdSumR = cr + dr, cdSumI = ci + di;
      const V cdDifR = cr - dr, cdDifI = ci - di;
      StoreV(r0 + k, V(sumR + cdSumR));
      StoreV(i0 + k, V(sumI + cdSumI));
      StoreV(r2 + k, V(sumR - cdSumR));
      StoreV(i2 + k, V(sumI - cdSumI));
      // sign*i*(C - D) is (cdDifI, -cdDifR) forward, (-cdDifI, cdDifR) in reverse
      if constexpr (Forward) {
        StoreV(r1 + k, V(difR + cdDifI));
        StoreV(i1 + k, V(difI - cdDifR));
        StoreV(r3 + k, V(difR - cdDifI));
        StoreV(i3 + k, V(difI + cdDifR));
      } else {
        StoreV(r1 + k, V(difR - cdDifI));
        StoreV(i1 + k, V(difI + cdDifR));
        StoreV(r3 + k, V(difR + cdDifI));
        StoreV(i3 + k, V(difI - cdDifR));
      }
    }
  }
}

// One radix-2 stage with half-block q: X[k] = A + w^k B, X[k+q] = A - w^k B.
template <bool Forward, typename T, typename V>
[[gnu::always_inline]] inline void Radix2Loop(T* re, T* im, std::size_t len, std::size_t q,
                                              const T* table) {
  constexpr std::size_t lanes = sizeof(V) / sizeof(T);
  for (std::size_t b = 0; b < len; b += 2 * q) {
    T* r0 = re + b;
    T* r1 = r0 + q;
    T* i0 = im + b;
    T* i1 = i0 + q;
    const T* w = table;
    for (std::size_t k = 0; k < q; k += lanes, w += 2 * lanes) {
      V c, s, xr, xi, ar, ai, tr, ti;
      LoadV(c, w);
      LoadV(s, w + lanes);
      LoadV(xr, r1 + k);
      LoadV(xi, i1 + k);
      Rotate<Forward>(c, s, xr, xi, tr, ti);
      LoadV(ar, r0 + k);
      LoadV(ai, i0 + k);
      StoreV(r0 + k, V(ar + tr));
      StoreV(i0 + k, V(ai + ti));
      StoreV(r1 + k, V(ar - tr));
      StoreV(i1 + k, V(ai - ti));
    }
  }
}

}  // namespace fft_common
