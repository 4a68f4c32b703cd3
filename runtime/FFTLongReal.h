#pragma once
#include <cstdint>
#include <span>

// In-place complex FFT of power-of-two length on LONGREAL blocks held as
// separate real and imaginary arrays, forward only (the online spectrum
// analysis). Unscaled, spectrum in natural order, bin k at index k.

// Exponent sign -1. n must be a power of two not above the arrays' length;
// any other n leaves the arrays unchanged.
void Forward_FFTLongReal(int32_t n, std::span<double> re, std::span<double> im);
