/*
 * Converts sample vectors between int16, int32, real32 and real64 with a linear scale, sets bit
 * patterns in 16-bit words, reduces a vector by an integer factor into floats, and computes a
 * trace's zero offset. ConvertFormat_VectorUt checks its arguments and dispatches on the source
 * type to Convert. Convert sends integer targets through ScaleToInteger and Saturated, and real
 * targets through Widen plus the runtime scaling calls. Compress_VectorUt uses the shared scratch
 * vector of State_StimBase for int16 or filtered input, so that buffer and ScratchSize must be set
 * before analog compression; without room it returns with the destination unchanged.
 */
#include "datafiles/VectorUt.h"

#include <algorithm>
#include <cstring>
#include <cmath>
#include <limits>

#include "appenv/Alert.h"
#include "datafiles/Pulsed.h"
#include "runtime/Filter.h"
#include "runtime/TermIO.h"
#include "runtime/VectorInt.h"
#include "runtime/VectorLongReal.h"
#include "runtime/VectorReal.h"
#include "stimulus/StimDecode.h"
#include "storage/StimBase.h"

namespace {

// NaN becomes 0, and every other value is clamped to the target's range before the cast, so the
// cast never overflows; for example 40000.0 into int16 gives 32767, and -1e12 into int32 gives
// -2147483648.
template <typename Target>
Target Saturated(double x) {
  constexpr double lo = double(std::numeric_limits<Target>::min());
  constexpr double hi = double(std::numeric_limits<Target>::max());
  if (std::isnan(x)) return 0;
  return Target(std::clamp(x, lo, hi));
}

// Each element is scaled in double precision, then rounded (std::round, halves away from zero) or
// truncated toward zero, then saturated; with factor 0.5 and offset 0 a source 3 gives 1.5, stored
// as 2 when nearest and 1 otherwise.
template <typename Target, typename Source>
void ScaleToInteger(const Source* src, Target* dst, int32_t n, double factor, double offset, bool nearest) {
  for (int32_t i = 0; i < n; ++i) {
    const double x = double(src[i]) * factor + offset;
    dst[i] = Saturated<Target>(nearest ? std::round(x) : std::trunc(x));
  }
}

template <typename Target, typename Source>
void Widen(const Source* src, Target* dst, int32_t n) {
  for (int32_t i = 0; i < n; ++i) dst[i] = Target(src[i]);
}

// Writes the text as an alert line and returns false, so a check can end with return Error(...);
// the length passed is strlen minus one.
bool Error(const char* text) {
  WriteAlertLine_TermIO(ConstStringRef(text, int32_t(std::strlen(text)) - 1));
  return false;
}

// Only Int16_VectorUt selects int16; any other target reaching here is written as int32.
template <typename Source>
void ToIntegers(uint8_t to, const Source* src, void* dst, int32_t n, double factor, double offset, bool nearest) {
  if (to == Int16_VectorUt)
    ScaleToInteger(src, static_cast<int16_t*>(dst), n, factor, offset, nearest);
  else
    ScaleToInteger(src, static_cast<int32_t*>(dst), n, factor, offset, nearest);
}

// The source is first widened element by element into the destination, which is then passed as
// both input and output of the scaling call, so the destination must hold n elements of the target
// type.
template <typename Source>
void ToReals(uint8_t to, const Source* src, void* dst, int32_t n, double factor, double offset) {
  if (to == Real32_VectorUt) {
    auto* d = static_cast<float*>(dst);
    Widen(src, d, n);
    Scale_VectorReal(d, d, n, factor, offset);
  } else {
    auto* d = static_cast<double*>(dst);
    Widen(src, d, n);
    Scale_VectorLongReal(d, d, n, factor, offset);
  }
}

// Targets 0 and 1 are the integer formats. Integer sources pass nearest as false, so they
// truncate, while real sources round to nearest.
template <typename Source>
void Convert(uint8_t to, const Source* src, void* dst, int32_t n, double factor, double offset, bool fromInteger) {
  if (to <= Int32_VectorUt)
    ToIntegers(to, src, dst, n, factor, offset, !fromInteger);
  else
    ToReals(to, src, dst, n, factor, offset);
}

}  // namespace

bool ConvertFormat_VectorUt(uint8_t from, uint8_t to, const void* source, void* destination, int32_t n,
                            double factor, double offset, bool toMemory) {
  // Null buffers fail without an alert. Integer targets are refused when toMemory is set, then
  // both formats must lie within 0..3. An empty or negative count succeeds without writing
  // anything.
  if (source == nullptr || destination == nullptr) return false;
  if (toMemory && to == Int16_VectorUt) return Error("Error: \"int16\" RAM-format not supported.");
  if (toMemory && to == Int32_VectorUt) return Error("Error: \"int32\" RAM-format not supported.");
  if (from > Real64_VectorUt) return Error("Error: unknown data-format of source.");
  if (to > Real64_VectorUt) return Error("Error: unknown data-format of target");
  if (n < 1) return true;
  // Int16 to int16 is the one integer-to-integer case that rounds: a source 3 with factor 0.5
  // gives 1.5, stored as 1 from int32 to int32 but as 2 from int16 to int16.
  switch (from) {
    case Int16_VectorUt:
      // int16 to int16 takes the nearest integer, as real sources do.
      if (to == Int16_VectorUt)
        ScaleToInteger(static_cast<const int16_t*>(source), static_cast<int16_t*>(destination), n, factor, offset, true);
      else
        Convert(to, static_cast<const int16_t*>(source), destination, n, factor, offset, true);
      break;
    case Int32_VectorUt: Convert(to, static_cast<const int32_t*>(source), destination, n, factor, offset, true); break;
    case Real32_VectorUt: Convert(to, static_cast<const float*>(source), destination, n, factor, offset, false); break;
    default: Convert(to, static_cast<const double*>(source), destination, n, factor, offset, false); break;
  }
  return true;
}

// Skips both zero-value cases: mask 65535 with value 0 would change nothing, but mask 0 with value
// 0 would clear every word in SetBits_VectorUt, which SetBit_VectorUt therefore leaves as it was.
void SetBit_VectorUt(uint16_t* v, int32_t n, uint16_t mask, uint16_t value) {
  if (v == nullptr || n < 1) return;
  if ((mask == 0 || mask == 65535) && value == 0) return;
  SetBits_VectorUt(v, n, mask, value);
}

// Keeps the bits set in mask, then ORs in value, so bits of value end up set whatever the mask;
// word 0x00F3 with mask 0xFF0F and value 0x0020 gives 0x0023.
void SetBits_VectorUt(uint16_t* v, int32_t n, uint16_t mask, uint16_t value) {
  if (v == nullptr || n < 1) return;
  for (int32_t i = 0; i < n; ++i) v[i] = uint16_t((v[i] & mask) | value);
}

void Compress_VectorUt(const void* source, float* destination, int32_t n, int32_t factor, int32_t leftOut,
                       double scale, double offset, uint16_t mask, uint8_t format, bool add, bool pick, bool filter) {
  // Needs factor above leftOut so that each group averages at least one sample. Only n / factor
  // results are written; with n 10 and factor 3, three results come from samples 0..8 and sample 9
  // is dropped.
  if (source == nullptr || destination == nullptr || n < 1 || factor < 1 || factor <= leftOut) return;
  if (format != Int16_VectorUt && format != Real32_VectorUt) {
    OK_Alert(ConstStringRef("Compress: illegal data format"));
    return;
  }
  const int32_t results = n / factor;
  const auto* words = static_cast<const int16_t*>(source);
  const auto* reals = static_cast<const float*>(source);
  // A nonzero mask selects the digital path, which ignores scale, offset, leftOut, pick and
  // filter.
  if (mask != 0) {
    // Digital traces: the first sample of each group, its bits masked.
    for (int32_t r = 0; r < results; ++r) {
      const int64_t at = int64_t(r) * factor;
      if (format == Int16_VectorUt) {
        const int32_t word = words[at];
        // Mask 65535 without add copies the word unchanged, sign included. Otherwise the word is
        // masked, and with add it is ORed into the integer part of what the destination already
        // holds.
        int32_t value = mask == 65535 && !add ? word : (word & mask);
        if (add) value |= int32_t(destination[r]);
        destination[r] = float(value);
      } else if (mask == 65535 && !add) {
        destination[r] = reals[at];
      } else {
        // Real samples are truncated to int32 before masking.
        int32_t value = int32_t(mask) & int32_t(reals[at]);
        if (add) value |= int32_t(destination[r]);
        destination[r] = float(value);
      }
    }
    return;
  }
  // Analog path: the shared scratch vector takes the converted or filtered samples, and room
  // counts it in floats.
  auto* scratch = static_cast<float*>(State_StimBase.ScratchVector);
  const int64_t room = State_StimBase.ScratchSize / int64_t(sizeof(float));
  // Real32 input without filtering is averaged straight from the source.
  const float* samples = format == Real32_VectorUt ? reals : nullptr;
  if (filter && factor >= 2) {
    // The corner passed is 1 / factor, e.g. 0.25 for factor 4. The scratch layout is c zeros, the
    // n samples, c zeros, then n filtered floats, which is the 2n + 2c floats the room check asks
    // for; with no scratch or too little room nothing is written.
    double corner = 1.0 / factor;
    const int32_t c = SetGaussFilter_Filter(corner, 0.0, false);
    if (scratch == nullptr || int64_t(n) * 2 + 2 * int64_t(c) > room) return;
    std::fill(scratch, scratch + c, 0.0f);
    if (format == Int16_VectorUt)
      Float_VectorInt(words, scratch + c, n);
    else
      std::copy(reals, reals + n, scratch + c);
    std::fill(scratch + c + n, scratch + 2 * c + n, 0.0f);
    float* filtered = scratch + 2 * c + n;
    Real_Filter(scratch + c, filtered, n);
    samples = filtered;
  } else if (format == Int16_VectorUt) {
    if (scratch == nullptr || n > room) return;
    Float_VectorInt(words, scratch, n);
    samples = scratch;
  }
  // pick averages only the first sample of each group; otherwise the first factor - leftOut
  // samples are averaged, three with factor 4 and leftOut 1. The mean is scaled and offset, and
  // with add it is summed onto the destination's existing value.
  const int32_t used = pick ? 1 : factor - leftOut;
  for (int32_t r = 0; r < results; ++r) {
    const float* group = samples + int64_t(r) * factor;
    double sum = 0.0;
    for (int32_t i = 0; i < used; ++i) sum += group[i];
    const double value = sum / used * scale + offset;
    destination[r] = add ? float(destination[r] + value) : float(value);
  }
}

void ComputeZeroData_VectorUt(void* sweep, void* trace, void* stimulation, int32_t zeroSegment, double startFraction,
                              double endFraction) {
  // Without a zero segment, a trace, or a DA channel found for the trace, ZeroOffset stays as it
  // was.
  if (zeroSegment <= 0 || trace == nullptr) return;
  auto* s = static_cast<StimulationRecord*>(stimulation);
  StimChannelRecord* channel = GetTraceDASource_StimDecode(trace, s);
  if (channel == nullptr) return;
  auto* t = static_cast<TraceRecord*>(trace);
  // The sweep's count is passed to the segment lookup; without a sweep, 1 is used.
  const int32_t n = sweep != nullptr ? static_cast<SweepRecord*>(sweep)->SweepCount : 1;
  int32_t start = 0;
  int32_t count = 0;
  SegmentPoints_StimDecode(n, s, channel, t->XInterval, zeroSegment, start, count);
  // The segment's points are narrowed to the fraction range: start 100 and count 200 with
  // fractions 0.25 and 0.75 give start 150 and count 100. The count is then cut to the loaded
  // points, and an empty range or a missing sample buffer leaves ZeroOffset unchanged.
  start += int32_t(count * startFraction);
  count = int32_t((endFraction - startFraction) * count);
  if (start < 0) start = 0;
  count = std::min(count, t->LoadedPoints - start);
  if (count <= 0 || t->SampleBuffer == nullptr) return;
  double sum = 0.0;
  int32_t valid = 0;
  // NaN samples are skipped; if all of them are NaN, the offset becomes NaN.
  for (int32_t i = start; i < start + count; ++i) {
    if (std::isnan(t->SampleBuffer[i])) continue;
    sum += t->SampleBuffer[i];
    ++valid;
  }
  t->ZeroOffset = valid > 0 ? sum / valid : std::numeric_limits<double>::quiet_NaN();
}
