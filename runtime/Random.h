#pragma once
#include <cstdint>

// Uniform pseudo-random numbers for the formula evaluator and the remote
// login key: the shuffled linear-congruential generators ran1 (kind 0) and
// ran2 (kind 1), chosen when the generator is seeded.

constexpr uint8_t Ran1Kind_Random = 0;
constexpr uint8_t Ran2Kind_Random = 1;

// Stores seed and kind; a negative seed rebuilds the shuffle table on the
// next draw, a seed of 0 or more goes on from the present state.
void Init_Random(int32_t seed, uint8_t kind);
// The next number of the selected kind, uniform in [0, 1); -1.0 for an
// unknown kind.
double Random_Random();
// Seeds kind ran1 from the clock, so that each start draws other numbers.
void InitModule_Random();
