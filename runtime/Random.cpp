#include "runtime/Random.h"

#include "runtime/LongMath.h"
#include "runtime/RealTime.h"
#include "runtime/TermIO.h"

namespace {

// ran1: three congruential sequences, the third choosing the table slot.
constexpr int64_t M1 = 259200, A1 = 7141, C1 = 54773;
constexpr int64_t M2 = 134456, A2 = 8121, C2 = 28411;
constexpr int64_t M3 = 243000, A3 = 4561, C3 = 51349;
// ran2: one sequence shuffled through a table of its own outputs.
constexpr int64_t M = 714025, A = 1366, C = 150889;
constexpr int32_t TableSize = 97;

// The most negative seed whose set-up stays in 32 bits for both kinds; the
// clock seed is kept within it.
constexpr int64_t SeedRange = 2147483647 - C;

// The state is kept in 64 bits: the published generators assume products
// below 2^31, which a positive seed handed to ran2, or ran1 drawing after ran2
// left its larger state in ix1, would exceed. For seeds inside the contract
// the results are the published ones.
int64_t seed = 0;
uint8_t GenType = Ran1Kind_Random;
int64_t ix1 = 0, ix2 = 0, ix3 = 0;
double r[TableSize] = {};
int64_t ir[TableSize] = {};
double rm1 = 0.0, rm2 = 0.0, rm = 0.0;

double Ran1() {
  if (seed < 0) {
    ix1 = (C1 - seed) % M1;
    ix1 = (A1 * ix1 + C1) % M1;
    ix2 = ix1 % M2;
    ix1 = (A1 * ix1 + C1) % M1;
    ix3 = ix1 % M3;
    for (int32_t j = 0; j < TableSize; ++j) {
      ix1 = (A1 * ix1 + C1) % M1;
      ix2 = (A2 * ix2 + C2) % M2;
      r[j] = (double(ix1) + double(ix2) * rm2) * rm1;
    }
    seed = 1;
  }
  ix1 = (A1 * ix1 + C1) % M1;
  ix2 = (A2 * ix2 + C2) % M2;
  ix3 = (A3 * ix3 + C3) % M3;
  const int64_t j = (TableSize * ix3) / M3;
  // Guards the table; with 64-bit states no seed can drive it negative.
  if (j < 0 || j >= TableSize) {
    WriteString_TermIO("Pause in RAN1");
    return 0.0;
  }
  const double result = r[j];
  r[j] = (double(ix1) + double(ix2) * rm2) * rm1;
  return result;
}

double Ran2() {
  if (seed < 0) {
    seed = (C - seed) % M;
    for (int32_t j = 0; j < TableSize; ++j) {
      seed = (A * seed + C) % M;
      ir[j] = seed;
    }
    seed = (A * seed + C) % M;
    ix1 = seed;
  }
  const int64_t j = (TableSize * ix1) / M;
  if (j < 0 || j >= TableSize) {
    WriteString_TermIO("Pause in RAN2");
    return -1.0;
  }
  ix1 = ir[j];
  const double result = double(ix1) * rm;
  seed = (A * seed + C) % M;
  ir[j] = seed;
  return result;
}

}  // namespace

void Init_Random(int32_t newSeed, uint8_t kind) {
  seed = newSeed;
  GenType = kind;
  rm1 = 3.858024691358025e-6;
  rm2 = 7.437377283274827e-6;
  rm = 1.400511186583103e-6;
}

double Random_Random() {
  switch (GenType) {
    case Ran1Kind_Random:
      return Ran1();
    case Ran2Kind_Random:
      return Ran2();
    default:
      return -1.0;
  }
}

void InitModule_Random() {
  // Two thousand times the seconds since 1990 is far beyond 32 bits for any
  // present date; folding it into 1..SeedRange keeps a new seed for every
  // half millisecond of start time while the set-up arithmetic stays in range.
  const int64_t ticks = Trunc64_LongMath(2000.0 * GetTime_RealTime());
  int64_t folded = ticks % SeedRange;
  if (folded < 0) folded += SeedRange;
  Init_Random(static_cast<int32_t>(-(folded + 1)), Ran1Kind_Random);
}
