#include "runtime/FFTLongReal.h"

#include <cstring>

#include "runtime/FFTCommon.h"

namespace {

using fft_common::BitReverseSmall;
using fft_common::Log2;
using fft_common::Reversed;

// ---- first two stages ----

// The first two stages on one block of four points, from (r, m) into
// (outR, outM): their twiddles are 1 and -i (the exponent sign being -1),
// which need no multiplication at all.
inline void FirstStagesOfBlock(const double (&r)[4], const double (&m)[4], double* outR,
                               double* outM) {
  const double a0r = r[0] + r[1], a0i = m[0] + m[1];
  const double a1r = r[0] - r[1], a1i = m[0] - m[1];
  const double a2r = r[2] + r[3], a2i = m[2] + m[3];
  const double a3r = r[2] - r[3], a3i = m[2] - m[3];
  outR[0] = a0r + a2r;
  outM[0] = a0i + a2i;
  outR[2] = a0r - a2r;
  outM[2] = a0i - a2i;
  outR[1] = a1r + a3i;  // a3 * (-i) = (a3i, -a3r)
  outM[1] = a1i - a3r;
  outR[3] = a1r - a3i;
  outM[3] = a1i + a3r;
}

void FirstStages(double* re, double* im, std::size_t len) {
  for (std::size_t b = 0; b < len; b += 4) {
    const double r[4] = {re[b], re[b + 1], re[b + 2], re[b + 3]};
    const double m[4] = {im[b], im[b + 1], im[b + 2], im[b + 3]};
    FirstStagesOfBlock(r, m, re + b, im + b);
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
// The rows are written already through the first two stages: a row is whole
// blocks of four.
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
    for (std::size_t b = 0; b < kTile; b += 4) {
      const double r[4] = {from.re[rev[b]][ra], from.re[rev[b + 1]][ra], from.re[rev[b + 2]][ra],
                           from.re[rev[b + 3]][ra]};
      const double m[4] = {from.im[rev[b]][ra], from.im[rev[b + 1]][ra], from.im[rev[b + 2]][ra],
                           from.im[rev[b + 3]][ra]};
      FirstStagesOfBlock(r, m, rowRe + b, rowIm + b);
    }
  }
}

// n >= 4.
void BitReverseAndFirstStages(std::size_t n, double* re, double* im) {
  const int bits = Log2(n);
  if (bits < kTiledFrom) {
    BitReverseSmall(n, re, im);
    FirstStages(re, im, n);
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

// Four lanes of LONGREAL; the twiddle tables in runs of four.
typedef double Long4 __attribute__((vector_size(32)));
constexpr std::size_t kLanes = 4;
fft_common::TableCache<double> radix2Tables;
fft_common::TableCache<double> radix4Tables;

// q >= 4, exponent sign -1.
QUORIX_FFT_CLONES
void Radix4Stage(double* re, double* im, std::size_t len, int level) {
  const double* table = fft_common::Radix4Table(radix4Tables, level, kLanes);
  fft_common::Radix4Loop<true, double, Long4>(re, im, len, std::size_t(1) << level, table);
}

QUORIX_FFT_CLONES
void Radix2Stage(double* re, double* im, std::size_t len, int level) {
  const double* table = fft_common::Radix2Table(radix2Tables, level, kLanes);
  fft_common::Radix2Loop<true, double, Long4>(re, im, len, std::size_t(1) << level, table);
}

// The stages after the first two over [0, len), len >= 4. An odd stage out
// goes first, the radix-4 stages follow.
void Stages(double* re, double* im, std::size_t len) {
  const int levels = Log2(len);
  int level = 2;
  if ((levels - level) % 2 != 0) Radix2Stage(re, im, len, level++);
  for (; level + 2 <= levels; level += 2) Radix4Stage(re, im, len, level);
}

// Blocks of this many points (both arrays together 32 KB) stay in the
// first-level cache while all their inner stages run.
constexpr std::size_t kCacheBlock = 2048;

// After the bit reversal and the first two stages, each quarter (or half) of a block is transformed
// on its own before the stage that joins them; recursing until a block fits
// the cache makes every inner stage run on cached data.
void Transform(double* re, double* im, std::size_t len) {
  if (len <= kCacheBlock) {
    Stages(re, im, len);
    return;
  }
  const std::size_t quarter = len / 4;
  if (quarter >= kCacheBlock / 2) {
    for (std::size_t part = 0; part < 4; ++part)
      Transform(re + part * quarter, im + part * quarter, quarter);
    Radix4Stage(re, im, len, Log2(quarter));
  } else {
    const std::size_t half = len / 2;
    Transform(re, im, half);
    Transform(re + half, im + half, half);
    Radix2Stage(re, im, len, Log2(half));
  }
}

void Run(int32_t n, std::span<double> re, std::span<double> im) {
  if (n < 1 || (n & (n - 1)) != 0) return;
  const std::size_t len = std::size_t(n);
  if (len > re.size() || len > im.size()) return;
  if (len < 4) {
    if (len == 2) {  // one butterfly, twiddle 1
      const double r0 = re[0], i0 = im[0];
      re[0] = r0 + re[1];
      im[0] = i0 + im[1];
      re[1] = r0 - re[1];
      im[1] = i0 - im[1];
    }
    return;
  }
  BitReverseAndFirstStages(len, re.data(), im.data());
  Transform(re.data(), im.data(), len);
}

}  // namespace

void Forward_FFTLongReal(int32_t n, std::span<double> re, std::span<double> im) {
  Run(n, re, im);
}
