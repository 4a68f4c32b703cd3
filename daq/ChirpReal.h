#pragma once
#include <cstdint>
#include <span>

// The frequency response of a DA-to-AD path from one broadband stimulus: a
// chirp of n points (n a power of two) with a flat spectrum and a quadratic
// phase, played repeatedly and averaged, transformed into magnitude and
// phase per frequency point with the interface's timing and filter
// corrections undone, divided by a reference, and searched for a phase
// crossing (corner frequency and Q) or a gain ratio (the -3 dB point).
//
// A work array holds four consecutive blocks of n REALs: block 1 real part
// (the averaged response, then the magnitudes), block 2 imaginary part (then
// the phases in degrees), block 3 the chirp template, block 4 the template in
// DAC units during an acquisition. After a transform, point k (1 .. n/2 - 1)
// lies at k / (n * interval) Hz.

void MakeChirp_ChirpReal(int32_t n, std::span<float> work);
// The acquisition buffer holds at least (repeats + 1) * n samples; the DAC
// amplitude the converter really puts out comes back through dacAmplitude.
// FALSE when an averaged value lies beyond +-32000 ADC units, and when there
// is nothing to average (averages or repeats below 1, or arrays too small).
bool AcquireAverage_ChirpReal(int32_t dac, int32_t adc, double amplitude, double& interval, int32_t n,
                              int32_t repeats, int32_t averages, std::span<float> work,
                              std::span<int16_t> buffer, double& dacAmplitude);
// A zero magnitude leaves the phase as it is.
void ConvertToPolar_ChirpReal(double x, double y, double& magnitude, double& phase);
double TimeConstant_ChirpReal(double tau, double omega);
void TransformResponseExt_ChirpReal(int32_t n, double amplitude, double lowestPhase, int32_t dac, int32_t adc,
                                    double interval, std::span<float> re, std::span<float> im,
                                    std::span<float> magnitudes, std::span<float> phases, int32_t divisor);
void TransformResponse_ChirpReal(int32_t n, double amplitude, double lowestPhase, int32_t dac, int32_t adc,
                                 double interval, std::span<float> work);
void TransferFunctionRatioExt_ChirpReal(int32_t n, std::span<float> magnitudes1, std::span<float> phases1,
                                        std::span<const float> magnitudes2, std::span<const float> phases2,
                                        double lowestPhase);
void TransferFunctionRatio_ChirpReal(int32_t n, std::span<float> work1, std::span<const float> work2,
                                     double lowestPhase);
bool FindCornerFrequencyAndQ_ChirpReal(double interval, int32_t n, std::span<const float> response,
                                       double seekPhase, double startFrequency, double& cornerFrequency,
                                       double& q);
bool FindFrequency_ChirpReal(double gainRatio, double interval, int32_t n, std::span<const float> response,
                             double startFrequency, double& frequency);
bool FindMinus3db_ChirpReal(double interval, int32_t n, std::span<const float> response, double startFrequency,
                            double& frequency);
