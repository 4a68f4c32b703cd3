#pragma once
#include <cstdint>

// The slow second component of a cell's capacitive current: a two-exponential
// fit of the averaged square-wave response, stored as a second capacitance and
// series resistance, and its subtraction from later responses.

constexpr int32_t MaxPoints_K5CSlowFit = 200;

// sums: n (at most 200) half-period differences summed over the cycles;
// amplitude: the stimulus parameter A; dt: sample interval; scale: amperes
// per sum unit; latency: response latency in points. Stores RSeries2 and
// CSlow2 only when both are valid numbers; TRUE then.
bool DoFit_K5CSlowFit(int32_t* sums, int32_t n, double amplitude, double dt, double scale, int32_t latency);
bool DoSubtract_K5CSlowFit(int32_t* sums, int32_t n, double amplitude, double dt, double scale, int32_t latency);
void InitModule_K5CSlowFit();
