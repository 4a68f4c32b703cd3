#pragma once
#include <cstdint>
#include <span>

// In-place complex FFT of power-of-two length on REAL traces held as
// separate real and imaginary arrays (the chirp stimulus and its response
// go through it).
// No 1/n factor in either direction: forward then reverse gives n times the
// input. The spectrum comes back in natural order, bin k at index k.

// Exponent sign -1. n must be a power of two not above the arrays' length;
// any other n leaves the arrays unchanged.
void Forward_FFTReal(int32_t n, std::span<float> re, std::span<float> im);
// Exponent sign +1, same rules.
void Reverse_FFTReal(int32_t n, std::span<float> re, std::span<float> im);
