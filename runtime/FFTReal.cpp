#include "runtime/FFTReal.h"

#include <cstring>

#include "runtime/FFTCommon.h"

namespace {

using fft_common::BitReverseSmall;
using fft_common::Log2;
using fft_common::Radix2Loop;
using fft_common::Radix4Loop;
using fft_common::Reversed;

// ---- vectors ----

// Four and eight lanes of REAL data. Wide vectors go by reference: passing
// them by value between functions would depend on the vector ABI of the build.
typedef float Real4 __attribute__((vector_size(16)));
typedef float Real8 __attribute__((vector_size(32)));

inline Real4 Load(const float* p) {
  Real4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline void Store(float* p, Real4 v) { std::memcpy(p, &v, sizeof v); }

// Twiddle tables of REAL, in runs of eight lanes.
constexpr std::size_t kLanes = 8;
fft_common::TableCache<float> radix2Tables;
fft_common::TableCache<float> radix4Tables;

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

QUORIX_FFT_CLONES
void FirstStages(float* re, float* im, std::size_t len, double sign) {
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

QUORIX_FFT_CLONES
void BitReverseAndFirstStages(std::size_t n, float* re, float* im, double sign) {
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

// q >= 4: eight lanes from q = 8 on, four below.
QUORIX_FFT_CLONES
void Radix4Stage(float* re, float* im, std::size_t len, int level, bool forward) {
  const std::size_t q = std::size_t(1) << level;
  const float* table = fft_common::Radix4Table(radix4Tables, level, kLanes);
  if (q >= kLanes) {
    if (forward)
      Radix4Loop<true, float, Real8>(re, im, len, q, table);
    else
      Radix4Loop<false, float, Real8>(re, im, len, q, table);
  } else if (forward) {
    Radix4Loop<true, float, Real4>(re, im, len, q, table);
  } else {
    Radix4Loop<false, float, Real4>(re, im, len, q, table);
  }
}

QUORIX_FFT_CLONES
void Radix2Stage(float* re, float* im, std::size_t len, int level, bool forward) {
  const std::size_t q = std::size_t(1) << level;
  const float* table = fft_common::Radix2Table(radix2Tables, level, kLanes);
  if (q >= kLanes) {
    if (forward)
      Radix2Loop<true, float, Real8>(re, im, len, q, table);
    else
      Radix2Loop<false, float, Real8>(re, im, len, q, table);
  } else if (forward) {
    Radix2Loop<true, float, Real4>(re, im, len, q, table);
  } else {
    Radix2Loop<false, float, Real4>(re, im, len, q, table);
  }
}

// All stages with half-blocks from 4 up to len/2 over [0, len), the first
// two stages being done. An odd stage out goes first, at half-block 4, so
// that the radix-4 stages from 8 on run on full vectors.
void Stages(float* re, float* im, std::size_t len, bool forward) {
  const int levels = Log2(len);
  int level = 2;
  if ((levels - level) % 2 != 0) Radix2Stage(re, im, len, level++, forward);
  for (; level + 2 <= levels; level += 2) Radix4Stage(re, im, len, level, forward);
}

// Blocks of this many points (both arrays together 32 KB) stay in the
// first-level cache while all their inner stages run.
constexpr std::size_t kCacheBlock = 4096;

// After the bit reversal and the first two stages, each quarter (or half)
// of a block is transformed on its own before the stage that joins them;
// recursing until a block fits the cache makes every inner stage run on
// cached data.
void Transform(float* re, float* im, std::size_t len, bool forward) {
  if (len <= kCacheBlock) {
    Stages(re, im, len, forward);
    return;
  }
  const std::size_t quarter = len / 4;
  if (quarter >= kCacheBlock / 2) {
    for (std::size_t part = 0; part < 4; ++part)
      Transform(re + part * quarter, im + part * quarter, quarter, forward);
    Radix4Stage(re, im, len, Log2(quarter), forward);
  } else {
    const std::size_t half = len / 2;
    Transform(re, im, half, forward);
    Transform(re + half, im + half, half, forward);
    Radix2Stage(re, im, len, Log2(half), forward);
  }
}

void Run(int32_t n, std::span<float> re, std::span<float> im, bool forward) {
  if (n < 1 || (n & (n - 1)) != 0) return;
  const std::size_t len = std::size_t(n);
  if (len > re.size() || len > im.size()) return;
  const double sign = forward ? -1.0 : 1.0;
  if (len < 4) {
    if (len == 2) {  // one butterfly, twiddle 1
      const float r0 = re[0], i0 = im[0];
      re[0] = r0 + re[1];
      im[0] = i0 + im[1];
      re[1] = r0 - re[1];
      im[1] = i0 - im[1];
    }
    return;
  }
  if (Log2(len) >= kTiledFrom) {
    BitReverseAndFirstStages(len, re.data(), im.data(), sign);
  } else {
    BitReverseSmall(len, re.data(), im.data());
    FirstStages(re.data(), im.data(), len, sign);
  }
  Transform(re.data(), im.data(), len, forward);
}

}  // namespace

void Forward_FFTReal(int32_t n, std::span<float> re, std::span<float> im) { Run(n, re, im, true); }

void Reverse_FFTReal(int32_t n, std::span<float> re, std::span<float> im) { Run(n, re, im, false); }
