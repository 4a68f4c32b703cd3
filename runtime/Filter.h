#pragma once
#include <cstdint>

// Digital Gaussian low-pass filter of REAL traces, given by its corner
// frequency as a fraction of the sampling rate, optionally made causal by a
// delay compensation. Used chunk by chunk by the trace display (hence the
// edge flags), by the data file's and the vector routines' filtering and by
// online analysis.

// The taps and edge handling of one filter; callers embed it at the start of
// their own per-channel records.
struct GaussFilterParams {
  // Tap C + k weights the sample k steps back, tap C - k the sample k steps
  // ahead (C = CoefficientCount); taps 0..2C are used.
  double Coefficients[499];
  double DelayFactor;        // of the delay-compensated variant; 0.0 when not used
  int32_t CoefficientCount;  // taps on each side of the centre, at most 249
  int32_t DelayPoints;       // future samples used and the output shift; C without delay
  bool UseDelay;
  bool ReadBeforeStart;  // the C samples in front of the array are valid and read
  bool MirrorAtEnd;      // past the last sample the data are mirrored about it
  bool SkipEnd;          // the last C + 1 outputs are not computed
};

constexpr int32_t MaxCoefficients_Filter = 249;

extern GaussFilterParams FilterParameters_Filter;

// Computes the taps for corner frequency fc (times the sample interval).
// Returns CoefficientCount, or 0 when refused: a delay factor <= 0 with
// useDelay ("GaussFilter: Illegal DelayFactor."; the record keeps its taps
// with the new UseDelay and DelayFactor), or an fc that is not above 0
// ("GaussFilter: Illegal corner frequency."; the record is unchanged).
// More than 249 taps per side are capped at 249 and fc is raised to
// 0.004216, with a notebook line giving the count asked for.
int32_t SetGaussFilterParam_Filter(GaussFilterParams& params, double& fc, double delayFactor,
                                   bool useDelay);
// Filters n samples from src into dst, which must not overlap. FALSE with a
// notebook line when there are more taps per side than samples, and FALSE
// for a record that was never set up (tap count outside 0..249); dst is then
// untouched. The edge flags are the caller's to set after the set-up.
bool RealParam_Filter(const GaussFilterParams& params, const float* src, float* dst, int32_t n);
int32_t SetGaussFilter_Filter(double& fc, double delayFactor, bool useDelay);
bool Real_Filter(const float* src, float* dst, int32_t n);
// Clears the three edge flags of FilterParameters_Filter.
void InitModule_Filter();
