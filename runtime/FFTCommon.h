#pragma once
#include <atomic>
#include <cmath>
#include <cstddef>
#include <memory>
#include <mutex>

// What the REAL and the LONGREAL transforms (FFTReal, FFTLongReal) share:
// the twiddle tables, the small bit reversal and the build of the butterfly
// loops for the processor. Internal to runtime/: no module exports these.

// On x86-64 the butterfly loops are also built for AVX2 and the better one
// is picked when the program loads; elsewhere the portable build runs.
// (Not under ThreadSanitizer: the loader picks the clone before its runtime is up.)
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#define QUORIX_FFT_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define QUORIX_FFT_CLONES
#endif

namespace fft_common {

// Twiddle factors of the butterfly stage whose half-block is 2^level:
// cos and sin of pi*k/2^level for k = 0..2^level-1, computed directly in
// LONGREAL rather than by a recurrence, so that large transforms keep full
// accuracy. A table is built the first time a transform needs it and kept
// for the rest of the run; every size and both precisions share the tables
// of their stages.
// Layout: cos at [0, half), sin at [half, 2*half).
constexpr int kMaxLevel = 31;
inline std::atomic<const double*> tables[kMaxLevel];
inline std::unique_ptr<double[]> tableStore[kMaxLevel];
inline std::mutex tableLock;

inline const double* Twiddles(int level) {
  const double* t = tables[level].load(std::memory_order_acquire);
  if (t != nullptr) return t;
  std::lock_guard<std::mutex> guard(tableLock);
  t = tables[level].load(std::memory_order_relaxed);
  if (t != nullptr) return t;
  const std::size_t half = std::size_t(1) << level;
  auto store = std::make_unique<double[]>(2 * half);
  const double pi = 3.141592653589793;
  for (std::size_t k = 0; k < half; ++k) {
    const double angle = pi * double(k) / double(half);
    store[k] = std::cos(angle);
    store[half + k] = std::sin(angle);
  }
  tableStore[level] = std::move(store);
  t = tableStore[level].get();
  tables[level].store(t, std::memory_order_release);
  return t;
}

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

}  // namespace fft_common
