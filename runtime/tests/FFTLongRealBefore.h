#pragma once
#include <cstdint>
#include <cstring>
#include <span>

#include "runtime/FFTCommon.h"
#include "runtime/tests/FFTRealBefore.h"

// The LONGREAL transform as it was before its radix-4 stages (radix-2
// stages fused in pairs on the shared LONGREAL tables), kept for the tests
// as the reference the current transform must match.
namespace fftlongreal_before {


using fft_common::BitReverseSmall;
using fft_common::Log2;
using fft_common::Reversed;
using fftreal_before::Twiddles;

// ---- bit reversal ----

// The index splits into a high, a middle and a low part of kTileBits bits
// at each end; reversing swaps high and low (each reversed) and reverses the
// middle. One middle value m selects a tile of rows (high part) of
// contiguous elements (low part); it trades places with the tile of the
// reversed middle, transposed with both parts reversed. Copying the two
// tiles row by row through a small buffer keeps every memory access
// contiguous, where a swap per element would stride through the whole array.
constexpr int kTileBits = 4;
constexpr std::size_t kTile = std::size_t(1) << kTileBits;
constexpr int kTiledFrom = 2 * kTileBits + 2;  // smaller sizes swap point by point

struct Tile {
  double re[kTile][kTile];
  double im[kTile][kTile];
};

inline void WriteTile(const Tile& from, double* re, double* im, std::size_t base, int highShift,
                      const std::size_t (&rev)[kTile]) {
  for (std::size_t a = 0; a < kTile; ++a) {
    double* rowRe = re + (a << highShift) + base;
    double* rowIm = im + (a << highShift) + base;
    const std::size_t ra = rev[a];
    for (std::size_t b = 0; b < kTile; ++b) {
      rowRe[b] = from.re[rev[b]][ra];
      rowIm[b] = from.im[rev[b]][ra];
    }
  }
}

inline void BitReverse(std::size_t n, double* re, double* im) {
  const int bits = Log2(n);
  if (bits < kTiledFrom) {
    BitReverseSmall(n, re, im);
    return;
  }
  const int middleBits = bits - 2 * kTileBits;
  const int highShift = bits - kTileBits;
  std::size_t rev[kTile];
  for (std::size_t a = 0; a < kTile; ++a) rev[a] = Reversed(a, kTileBits);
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
      WriteTile(mr != m ? second : first, re, im, baseM, highShift, rev);
      if (mr != m) WriteTile(first, re, im, baseR, highShift, rev);
    }
    std::size_t bit = middles >> 1;
    while (bit != 0 && (mr & bit) != 0) {
      mr ^= bit;
      bit >>= 1;
    }
    mr |= bit;
  }
}

// ---- butterflies ----

// Four lanes of LONGREAL. Wide vectors go by reference: passing them by
// value between functions would depend on the vector ABI of the build.
typedef double Long4 __attribute__((vector_size(32)));

inline void Load(Long4& v, const double* p) { std::memcpy(&v, p, sizeof v); }
inline void Store(double* p, const Long4& v) { std::memcpy(p, &v, sizeof v); }

// Butterfly of the pair (x0, x1) with twiddle w = c + i*s, where s comes in
// already multiplied by the exponent sign (negation is exact, so one loop
// serves both directions): x0 := x0 + w*x1, x1 := x0 - w*x1.
inline void Butterfly(const Long4& c, const Long4& s, Long4& x0r, Long4& x0i, Long4& x1r,
                      Long4& x1i) {
  const Long4 tr = c * x1r - s * x1i;
  const Long4 ti = c * x1i + s * x1r;
  x1r = x0r - tr;
  x1i = x0i - ti;
  x0r = x0r + tr;
  x0i = x0i + ti;
}

// One radix-2 stage with half-block q over [0, len): the pair (i, i+q) gets
// the twiddle w^k of its offset k in the block. sign is -1.0 or +1.0.
inline void Stage(double* re, double* im, std::size_t len, std::size_t q, const double* w, double sign) {
  const double* wc = w;
  const double* ws = w + q;
  if (q < 4) {
    for (std::size_t b = 0; b < len; b += 2 * q)
      for (std::size_t k = 0; k < q; ++k) {
        const double c = wc[k], s = sign * ws[k];
        const double xr = re[b + q + k], xi = im[b + q + k];
        const double tr = c * xr - s * xi;
        const double ti = c * xi + s * xr;
        const double ar = re[b + k], ai = im[b + k];
        re[b + q + k] = ar - tr;
        im[b + q + k] = ai - ti;
        re[b + k] = ar + tr;
        im[b + k] = ai + ti;
      }
    return;
  }
  const Long4 sg = {sign, sign, sign, sign};
  for (std::size_t b = 0; b < len; b += 2 * q) {
    double* r0 = re + b;
    double* i0 = im + b;
    double* r1 = re + b + q;
    double* i1 = im + b + q;
    for (std::size_t k = 0; k < q; k += 4) {
      Long4 c, s, x0r, x0i, x1r, x1i;
      Load(c, wc + k);
      Load(s, ws + k);
      s *= sg;
      Load(x0r, r0 + k);
      Load(x0i, i0 + k);
      Load(x1r, r1 + k);
      Load(x1i, i1 + k);
      Butterfly(c, s, x0r, x0i, x1r, x1i);
      Store(r0 + k, x0r);
      Store(i0 + k, x0i);
      Store(r1 + k, x1r);
      Store(i1 + k, x1i);
    }
  }
}

// The first two stages together: their twiddles are 1 and sign*i, which
// need no multiplication at all.
inline void FirstStages(double* re, double* im, std::size_t len, double sign) {
  for (std::size_t b = 0; b < len; b += 4) {
    double* r = re + b;
    double* m = im + b;
    const double a0r = r[0] + r[1], a0i = m[0] + m[1];
    const double a1r = r[0] - r[1], a1i = m[0] - m[1];
    const double a2r = r[2] + r[3], a2i = m[2] + m[3];
    const double a3r = r[2] - r[3], a3i = m[2] - m[3];
    // a3 * (sign*i)
    const double tr = sign > 0 ? -a3i : a3i;
    const double ti = sign > 0 ? a3r : -a3r;
    r[0] = a0r + a2r;
    m[0] = a0i + a2i;
    r[2] = a0r - a2r;
    m[2] = a0i - a2i;
    r[1] = a1r + tr;
    m[1] = a1i + ti;
    r[3] = a1r - tr;
    m[3] = a1i - ti;
  }
}

// Two consecutive radix-2 stages (half-blocks q and 2q, q >= 4) fused into
// one pass over blocks of 4q: the same butterflies in the same arithmetic,
// with half the trips through memory.
inline void DoubleStage(double* re, double* im, std::size_t len, std::size_t q, const double* w1,
                 const double* w2, double sign) {
  const double* c1 = w1;
  const double* s1 = w1 + q;
  const double* c2 = w2;
  const double* s2 = w2 + 2 * q;
  const Long4 sg = {sign, sign, sign, sign};
  for (std::size_t b = 0; b < len; b += 4 * q) {
    double* r[4];
    double* m[4];
    for (std::size_t p = 0; p < 4; ++p) {
      r[p] = re + b + p * q;
      m[p] = im + b + p * q;
    }
    for (std::size_t k = 0; k < q; k += 4) {
      Long4 xr[4], xi[4], c, s;
      for (std::size_t p = 0; p < 4; ++p) {
        Load(xr[p], r[p] + k);
        Load(xi[p], m[p] + k);
      }
      // half-block q: pairs (0, 1) and (2, 3), both with w_q^k
      Load(c, c1 + k);
      Load(s, s1 + k);
      s *= sg;
      Butterfly(c, s, xr[0], xi[0], xr[1], xi[1]);
      Butterfly(c, s, xr[2], xi[2], xr[3], xi[3]);
      // half-block 2q: pairs (0, 2) with w_2q^k and (1, 3) with w_2q^(k+q)
      Load(c, c2 + k);
      Load(s, s2 + k);
      s *= sg;
      Butterfly(c, s, xr[0], xi[0], xr[2], xi[2]);
      Load(c, c2 + q + k);
      Load(s, s2 + q + k);
      s *= sg;
      Butterfly(c, s, xr[1], xi[1], xr[3], xi[3]);
      for (std::size_t p = 0; p < 4; ++p) {
        Store(r[p] + k, xr[p]);
        Store(m[p] + k, xi[p]);
      }
    }
  }
}

// All stages with half-blocks from 2^fromLevel up to len/2 over [0, len).
inline void Stages(double* re, double* im, std::size_t len, double sign) {
  int level = 0;
  if (len >= 4) {
    FirstStages(re, im, len, sign);
    level = 2;
  }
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
constexpr std::size_t kCacheBlock = 4096;

// After the bit reversal, each quarter (or half) of a block is transformed
// on its own before the stages that join them; recursing until a block fits
// the cache makes every inner stage run on cached data.
inline void Transform(double* re, double* im, std::size_t len, double sign) {
  if (len <= kCacheBlock) {
    Stages(re, im, len, sign);
    return;
  }
  const std::size_t quarter = len / 4;
  if (quarter >= kCacheBlock / 2) {
    for (std::size_t part = 0; part < 4; ++part)
      Transform(re + part * quarter, im + part * quarter, quarter, sign);
    const int level = Log2(quarter);
    DoubleStage(re, im, len, quarter, Twiddles(level), Twiddles(level + 1), sign);
  } else {
    const std::size_t half = len / 2;
    Transform(re, im, half, sign);
    Transform(re + half, im + half, half, sign);
    Stage(re, im, len, half, Twiddles(Log2(half)), sign);
  }
}

inline void Run(int32_t n, std::span<double> re, std::span<double> im, double sign) {
  if (n < 1 || (n & (n - 1)) != 0) return;
  const std::size_t len = std::size_t(n);
  if (len > re.size() || len > im.size()) return;
  BitReverse(len, re.data(), im.data());
  Transform(re.data(), im.data(), len, sign);
}


inline void Forward(int32_t n, std::span<double> re, std::span<double> im) { Run(n, re, im, -1.0); }

}  // namespace fftlongreal_before
