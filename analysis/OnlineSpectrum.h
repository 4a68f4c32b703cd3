#pragma once
#include <cstdint>

// Power spectral density of a range of trace samples for the spectrum kinds
// "Freq" and "Dens" of a parametric entry: blocks of a power-of-two length
// (at most 1024) are transformed, their one-sided densities averaged, and
// both axes delivered as decimal logarithms for a log-log plot.

constexpr int32_t MaxPoints_OnlineSpectrum = 1024;

// Block length N for n samples: 1024 above 1023, else the largest power of
// two not above n, but at least 8. A spectrum needs N >= 16.
int32_t GetInputPointsPerSpectrum_OnlineSpectrum(int32_t n);
// N / 2: the values per axis.
int32_t GetOutputPointsPerSpectrum_OnlineSpectrum(int32_t n);
// out[k] := log10((k + 1) / (N dt)) for k < N / 2, at most capacity values;
// the number written (0 for a NIL vector or N < 16).
int32_t ComputeFrequency_OnlineSpectrum(double* out, int32_t capacity, const float* samples, int32_t n, double dt);
// out[k] := log10 of the block-averaged one-sided density 2 dt/N |X(k+1)|^2
// (no window, no detrend, the Nyquist bin doubled like the others), at most
// capacity values; the number written (0 for a NIL vector or no spectrum).
int32_t ComputeDensity_OnlineSpectrum(double* out, int32_t capacity, const float* samples, int32_t n, double dt);
