#pragma once
#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <cstring>
#include <mutex>
#include <span>

#include "runtime/FFTCommon.h"

// The REAL transform as it was before its butterflies moved to REAL
// arithmetic (rotations widened to LONGREAL, radix-2 stages fused in pairs),
// kept for the tests as the reference the current transform must match.
// The LONGREAL transform's previous form (FFTLongRealBefore.h) shares its
// twiddle tables.
namespace fftreal_before {

using fft_common::BitReverseSmall;
using fft_common::Log2;
using fft_common::Reversed;

// Twiddle factors of the butterfly stage whose half-block is 2^level:
// cos and sin of pi*k/2^level for k = 0..2^level-1, computed directly in
// LONGREAL rather than by a recurrence, so that large transforms keep full
// accuracy. A table is built the first time a transform needs it and kept
// for the rest of the run; every size and both precisions share the tables
// of their stages.
// Layout: cos at [0, half), sin at [half, 2*half).
inline std::atomic<const double*> tables[fft_common::kMaxLevel];
inline std::unique_ptr<double[]> tableStore[fft_common::kMaxLevel];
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

// ---- butterflies ----

// Four lanes of REAL data and of their LONGREAL widening.
typedef float Real4 __attribute__((vector_size(16)));
typedef double Long4 __attribute__((vector_size(32)));

inline Real4 Load(const float* p) {
  Real4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
// Wide vectors go by reference: passing them by value between functions
// would depend on the vector ABI of the build.
inline void LoadLong(Long4& v, const double* p) { std::memcpy(&v, p, sizeof v); }
inline void Store(float* p, Real4 v) { std::memcpy(p, &v, sizeof v); }

// t := w*x with w = c + i*sign*s, in LONGREAL and rounded to REAL. The sine
// comes in already multiplied by the exponent sign (sign*s), negation being
// exact, so one loop serves both directions.
inline void Rotate(const Long4& c, const Long4& s, Real4 xr, Real4 xi, Real4& tr, Real4& ti) {
  // element by element, which the compiler turns into one widening
  // instruction (its generic vector conversion takes a detour)
  const Long4 r = {double(xr[0]), double(xr[1]), double(xr[2]), double(xr[3])};
  const Long4 i = {double(xi[0]), double(xi[1]), double(xi[2]), double(xi[3])};
  tr = __builtin_convertvector(c * r - s * i, Real4);
  ti = __builtin_convertvector(c * i + s * r, Real4);
}

inline void RotateOne(double c, double s, float xr, float xi, float& tr, float& ti) {
  tr = float(c * double(xr) - s * double(xi));
  ti = float(c * double(xi) + s * double(xr));
}

// One radix-2 stage with half-block q over [0, len): the pair (i, i+q) gets
// the twiddle w^k of its offset k in the block. sign is -1.0 or +1.0.
inline void Stage(float* re, float* im, std::size_t len, std::size_t q, const double* w, double sign) {
  const double* wc = w;
  const double* ws = w + q;
  if (q < 4) {
    for (std::size_t b = 0; b < len; b += 2 * q)
      for (std::size_t k = 0; k < q; ++k) {
        float tr, ti;
        RotateOne(wc[k], sign * ws[k], re[b + q + k], im[b + q + k], tr, ti);
        const float ar = re[b + k], ai = im[b + k];
        re[b + q + k] = ar - tr;
        im[b + q + k] = ai - ti;
        re[b + k] = ar + tr;
        im[b + k] = ai + ti;
      }
    return;
  }
  const Long4 sg = {sign, sign, sign, sign};
  for (std::size_t b = 0; b < len; b += 2 * q) {
    float* r0 = re + b;
    float* i0 = im + b;
    float* r1 = re + b + q;
    float* i1 = im + b + q;
    for (std::size_t k = 0; k < q; k += 4) {
      Real4 tr, ti;
      Long4 c, s;
      LoadLong(c, wc + k);
      LoadLong(s, ws + k);
      s *= sg;
      Rotate(c, s, Load(r1 + k), Load(i1 + k), tr, ti);
      const Real4 ar = Load(r0 + k), ai = Load(i0 + k);
      Store(r1 + k, ar - tr);
      Store(i1 + k, ai - ti);
      Store(r0 + k, ar + tr);
      Store(i0 + k, ai + ti);
    }
  }
}

// The first two stages on one block of four points per vector: their
// twiddles are 1 and sign*i, which need no multiplication at all. Lanes are
// combined as x + (+-1)*y, which is exactly x + y or x - y.
struct FirstTurn {
  Real4 re, im;  // a3 * (sign*i) = (-sign*a3i, sign*a3r), in lane 1 and 3
  explicit FirstTurn(double sign) {
    const float s = float(sign);
    re = Real4{1, -s, 1, -s};
    im = Real4{1, s, 1, s};
  }
};

inline void FirstStagesOfBlock(Real4& r, Real4& m, const FirstTurn& turn) {
  const Real4 alternate = {1, -1, 1, -1};
  const Real4 halves = {1, 1, -1, -1};
  // half-block 1: (x0 + x1, x0 - x1, x2 + x3, x2 - x3)
  const Real4 ar = __builtin_shufflevector(r, r, 0, 0, 2, 2) +
                   alternate * __builtin_shufflevector(r, r, 1, 1, 3, 3);
  const Real4 ai = __builtin_shufflevector(m, m, 0, 0, 2, 2) +
                   alternate * __builtin_shufflevector(m, m, 1, 1, 3, 3);
  // half-block 2: (a0 + a2, a1 + t, a0 - a2, a1 - t) with t = a3 * (sign*i)
  const Real4 tr = turn.re * __builtin_shufflevector(ar, ai, 2, 7, 2, 7);
  const Real4 ti = turn.im * __builtin_shufflevector(ai, ar, 2, 7, 2, 7);
  r = __builtin_shufflevector(ar, ar, 0, 1, 0, 1) + halves * tr;
  m = __builtin_shufflevector(ai, ai, 0, 1, 0, 1) + halves * ti;
}

inline void FirstStages(float* re, float* im, std::size_t len, double sign) {
  const FirstTurn turn(sign);
  for (std::size_t b = 0; b < len; b += 4) {
    Real4 r = Load(re + b), m = Load(im + b);
    FirstStagesOfBlock(r, m, turn);
    Store(re + b, r);
    Store(im + b, m);
  }
}

// ---- bit reversal ----

// The index splits into a high, a middle and a low part of kTileBits bits
// at each end; reversing swaps high and low (each reversed) and reverses the
// middle. One middle value m selects a tile of rows (high part) of
// contiguous elements (low part); it trades places with the tile of the
// reversed middle, transposed with both parts reversed. Copying the two
// tiles row by row through a small buffer keeps every memory access
// contiguous, where a swap per element would stride through the whole array.
// The rows are written four points at a time, already through the first two
// stages: a row is whole blocks of four, and vector reads right after scalar
// writes of the same points would stall.
constexpr int kTileBits = 4;
constexpr std::size_t kTile = std::size_t(1) << kTileBits;
constexpr int kTiledFrom = 2 * kTileBits + 2;  // smaller sizes swap point by point

struct Tile {
  float re[kTile][kTile];
  float im[kTile][kTile];
};

inline void WriteTile(const Tile& from, float* re, float* im, std::size_t base, int highShift,
                      const std::size_t (&rev)[kTile], const FirstTurn& turn) {
  for (std::size_t a = 0; a < kTile; ++a) {
    float* rowRe = re + (a << highShift) + base;
    float* rowIm = im + (a << highShift) + base;
    const std::size_t ra = rev[a];
    for (std::size_t b = 0; b < kTile; b += 4) {
      Real4 r = {from.re[rev[b]][ra], from.re[rev[b + 1]][ra], from.re[rev[b + 2]][ra],
                 from.re[rev[b + 3]][ra]};
      Real4 m = {from.im[rev[b]][ra], from.im[rev[b + 1]][ra], from.im[rev[b + 2]][ra],
                 from.im[rev[b + 3]][ra]};
      FirstStagesOfBlock(r, m, turn);
      Store(rowRe + b, r);
      Store(rowIm + b, m);
    }
  }
}

inline void BitReverseAndFirstStages(std::size_t n, float* re, float* im, double sign) {
  const int bits = Log2(n);
  const int middleBits = bits - 2 * kTileBits;
  const int highShift = bits - kTileBits;
  std::size_t rev[kTile];
  for (std::size_t a = 0; a < kTile; ++a) rev[a] = Reversed(a, kTileBits);
  const FirstTurn turn(sign);
  const std::size_t middles = std::size_t(1) << middleBits;
  Tile first, second;
  std::size_t mr = 0;  // the middle reversed, stepped along with m
  for (std::size_t m = 0; m < middles; ++m) {
    if (mr >= m) {
      const std::size_t baseM = m << kTileBits;
      const std::size_t baseR = mr << kTileBits;
      for (std::size_t a = 0; a < kTile; ++a) {
        const std::size_t row = a << highShift;
        std::memcpy(first.re[a], re + row + baseM, sizeof first.re[a]);
        std::memcpy(first.im[a], im + row + baseM, sizeof first.im[a]);
        if (mr != m) {
          std::memcpy(second.re[a], re + row + baseR, sizeof second.re[a]);
          std::memcpy(second.im[a], im + row + baseR, sizeof second.im[a]);
        }
      }
      WriteTile(mr != m ? second : first, re, im, baseM, highShift, rev, turn);
      if (mr != m) WriteTile(first, re, im, baseR, highShift, rev, turn);
    }
    std::size_t bit = middles >> 1;
    while (bit != 0 && (mr & bit) != 0) {
      mr ^= bit;
      bit >>= 1;
    }
    mr |= bit;
  }
}

// Two consecutive radix-2 stages (half-blocks q and 2q, q >= 4) fused into
// one pass over blocks of 4q: the same butterflies in the same arithmetic,
// with half the trips through memory.
inline void DoubleStage(float* re, float* im, std::size_t len, std::size_t q, const double* w1,
                 const double* w2, double sign) {
  const double* c1 = w1;
  const double* s1 = w1 + q;
  const double* c2 = w2;
  const double* s2 = w2 + 2 * q;
  const Long4 sg = {sign, sign, sign, sign};
  for (std::size_t b = 0; b < len; b += 4 * q) {
    float* r0 = re + b;
    float* r1 = re + b + q;
    float* r2 = re + b + 2 * q;
    float* r3 = re + b + 3 * q;
    float* i0 = im + b;
    float* i1 = im + b + q;
    float* i2 = im + b + 2 * q;
    float* i3 = im + b + 3 * q;
    for (std::size_t k = 0; k < q; k += 4) {
      Real4 tr, ti;
      Long4 wc, ws;
      LoadLong(wc, c1 + k);
      LoadLong(ws, s1 + k);
      ws *= sg;
      // half-block q: pairs (0, 1) and (2, 3), both with w_q^k
      const Real4 x0r = Load(r0 + k), x0i = Load(i0 + k);
      Rotate(wc, ws, Load(r1 + k), Load(i1 + k), tr, ti);
      const Real4 a1r = x0r - tr, a1i = x0i - ti;
      const Real4 a0r = x0r + tr, a0i = x0i + ti;
      const Real4 x2r = Load(r2 + k), x2i = Load(i2 + k);
      Rotate(wc, ws, Load(r3 + k), Load(i3 + k), tr, ti);
      const Real4 a3r = x2r - tr, a3i = x2i - ti;
      const Real4 a2r = x2r + tr, a2i = x2i + ti;
      // half-block 2q: pairs (0, 2) with w_2q^k and (1, 3) with w_2q^(k+q)
      LoadLong(wc, c2 + k);
      LoadLong(ws, s2 + k);
      ws *= sg;
      Rotate(wc, ws, a2r, a2i, tr, ti);
      Store(r2 + k, a0r - tr);
      Store(i2 + k, a0i - ti);
      Store(r0 + k, a0r + tr);
      Store(i0 + k, a0i + ti);
      LoadLong(wc, c2 + q + k);
      LoadLong(ws, s2 + q + k);
      ws *= sg;
      Rotate(wc, ws, a3r, a3i, tr, ti);
      Store(r3 + k, a1r - tr);
      Store(i3 + k, a1i - ti);
      Store(r1 + k, a1r + tr);
      Store(i1 + k, a1i + ti);
    }
  }
}

// All stages with half-blocks from 2^fromLevel up to len/2 over [0, len).
inline void Stages(float* re, float* im, std::size_t len, int fromLevel, double sign) {
  int level = fromLevel;
  while ((std::size_t(2) << level) <= len) {
    const std::size_t q = std::size_t(1) << level;
    if ((std::size_t(4) << level) <= len) {
      DoubleStage(re, im, len, q, Twiddles(level), Twiddles(level + 1), sign);
      level += 2;
    } else {
      Stage(re, im, len, q, Twiddles(level), sign);
      level += 1;
    }
  }
}

// Blocks of this many points (both arrays together 64 KB) stay in the
// first-level cache while all their inner stages run.
constexpr std::size_t kCacheBlock = 8192;

// After the bit reversal, each quarter (or half) of a block is transformed
// on its own before the stages that join them; recursing until a block fits
// the cache makes every inner stage run on cached data.
inline void Transform(float* re, float* im, std::size_t len, int fromLevel, double sign) {
  if (len <= kCacheBlock) {
    Stages(re, im, len, fromLevel, sign);
    return;
  }
  const std::size_t quarter = len / 4;
  if (quarter >= kCacheBlock / 2) {
    for (std::size_t part = 0; part < 4; ++part)
      Transform(re + part * quarter, im + part * quarter, quarter, fromLevel, sign);
    const int level = Log2(quarter);
    DoubleStage(re, im, len, quarter, Twiddles(level), Twiddles(level + 1), sign);
  } else {
    const std::size_t half = len / 2;
    Transform(re, im, half, fromLevel, sign);
    Transform(re + half, im + half, half, fromLevel, sign);
    Stage(re, im, len, half, Twiddles(Log2(half)), sign);
  }
}

inline void Run(int32_t n, std::span<float> re, std::span<float> im, double sign) {
  if (n < 1 || (n & (n - 1)) != 0) return;
  const std::size_t len = std::size_t(n);
  if (len > re.size() || len > im.size()) return;
  if (Log2(len) >= kTiledFrom) {
    BitReverseAndFirstStages(len, re.data(), im.data(), sign);
    Transform(re.data(), im.data(), len, 2, sign);
    return;
  }
  BitReverseSmall(len, re.data(), im.data());
  int fromLevel = 0;
  if (len >= 4) {
    FirstStages(re.data(), im.data(), len, sign);
    fromLevel = 2;
  }
  Transform(re.data(), im.data(), len, fromLevel, sign);
}


inline void Forward(int32_t n, std::span<float> re, std::span<float> im) { Run(n, re, im, -1.0); }
inline void Reverse(int32_t n, std::span<float> re, std::span<float> im) { Run(n, re, im, +1.0); }

}  // namespace fftreal_before
