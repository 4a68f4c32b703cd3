/*
 * Derives sweep timing from a generation-8 stimulus tree. IncrementedValue_StimDecodeV8 turns a
 * sweep number into a step count under the sequence's increment mode and applies the increment
 * rule. SegmentDuration_StimDecodeV8 uses it for each segment's length,
 * GetSegmentIndex_StimDecodeV8 sums those lengths into a sample start and count, and
 * DataDelay_StimDecodeV8 places the first trigger on them. GetAdcChannels_StimDecodeV8 counts
 * channels from the trigger outputs alone.
 */
#include "stimulus/StimDecodeV8.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "stimulus/StimDecode.h"
#include "storage/Tree.h"

namespace {

const StimSegmentRecordV8* SegmentV8(void* stimulation, int32_t n) {
  return static_cast<const StimSegmentRecordV8*>(Get_Tree(stimulation, n));
}

bool Odd(int32_t n) { return (n & 1) != 0; }

// Point counts of a damaged file can each be at the limit of INT32; their
// sums and differences stay within it.
int32_t Clamped(int64_t points) { return int32_t(std::clamp<int64_t>(points, INT32_MIN, INT32_MAX)); }

}  // namespace

double IncrementedValue_StimDecodeV8(int32_t s, const StimulationRecordV8* st, double value, double increment,
                                     double factor) {
  if (st == nullptr) return value;
  const int32_t N = st->NumberSweeps;
  int32_t n = 0;
  switch (st->IncrementMode) {
    case 1: n = N - s; break;
    case 2:
    case 3: {
      const int32_t m = s <= 1 ? 1 : Odd(s) ? s - 1 : N > s ? s + 1 : N;
      n = st->IncrementMode == 3 ? N - m : m - 1;
      break;
    }
    case 4: n = Odd(s) ? s / 2 : N - s / 2; break;
    default: n = s - 1; break;
  }
  // Step 0 keeps the stored value in every mode, even for a non-positive factor.
  if (n == 0) return value;
  const double x = n;
  // A factor of 1 adds the increment n times: value 10, increment 2 and n = 2 give 14.
  if (factor == 1.0) return value + increment * x;
  // A zero or negative factor has no logarithm, so it leaves the value as stored. Otherwise the
  // exponential flag adds increment·factor^(n-1), and without the flag the result is
  // value·factor^n + n·increment.
  if (factor <= 0.0) return value;
  if (st->ExponentialIncrement) return value + increment * std::exp(std::log(factor) * (x - 1.0));
  return value * std::exp(std::log(factor) * x) + increment * x;
}

double SegmentDuration_StimDecodeV8(int32_t sweep, const StimulationRecordV8* st, const StimSegmentRecordV8* g) {
  if (st == nullptr || g == nullptr) return 0.0;
  if ((st->StimFlags & ScanRateMode_StimV8) == 0)
    return IncrementedValue_StimDecodeV8(sweep, st, g->Duration, g->DeltaTIncrement, g->DeltaTFactor);
  // In scan-rate mode a segment of a class other than 1 grows only linearly. Class 1 takes its
  // length from the voltage step to the previous segment, divided by a rate kept in DeltaTFactor.
  if (g->SegmentClass != 1) return IncrementedValue_StimDecodeV8(sweep, st, g->Duration, g->DeltaTIncrement, 1.0);
  const double rate = IncrementedValue_StimDecodeV8(sweep, st, g->DeltaTFactor, g->DeltaTIncrement, 1.0);
  const int32_t entry = GetEntry_Tree(const_cast<StimSegmentRecordV8*>(g));
  const StimSegmentRecordV8* previous =
      entry > 1 ? SegmentV8(GetParent_Tree(const_cast<StimSegmentRecordV8*>(g)), entry - 1) : nullptr;
  // The first segment and a zero rate have no step to time, so they give 0. Voltages 50 and -50 at
  // rate 0.5 give 200.
  if (rate == 0.0 || previous == nullptr) return 0.0;
  const double here = IncrementedValue_StimDecodeV8(sweep, st, g->Voltage, g->DeltaVIncrement, g->DeltaVFactor);
  const double before =
      IncrementedValue_StimDecodeV8(sweep, st, previous->Voltage, previous->DeltaVIncrement, previous->DeltaVFactor);
  return std::fabs((here - before) / rate);
}

void GetSegmentIndex_StimDecodeV8(int32_t sweep, StimulationRecordV8* st, int32_t segmentNumber, int32_t& start,
                                  int32_t& length) {
  start = 0;
  length = 0;
  if (st == nullptr || segmentNumber < 1) return;
  double sum = 0.0;
  double last = 0.0;
  for (int32_t j = 1; j <= segmentNumber; ++j) {
    const StimSegmentRecordV8* g = SegmentV8(st, j);
    if (g == nullptr) return;
    last = SegmentDuration_StimDecodeV8(sweep, st, g);
    // Class 2 segments still set the length but add nothing to the running end.
    if (g->SegmentClass != 2) sum += last;
  }
  // Start is the rounded end minus the rounded length, so start + length is the rounded end. With
  // interval 1 and lengths 2.4 and 3.4, the end is 6, the length 3 and the start 3.
  length = Points_StimDecode(last, st->SampleInterval);
  start = Clamped(int64_t(Points_StimDecode(sum, st->SampleInterval)) - length);
}

int32_t DataDelay_StimDecodeV8(int32_t sweep, StimulationRecordV8* st) {
  // Without a trigger there is no delay. Otherwise the delay is the first trigger's segment start
  // plus its trigger time, in samples.
  if (st == nullptr || st->TriggerCount <= 0) return 0;
  int32_t start = 0;
  int32_t length = 0;
  GetSegmentIndex_StimDecodeV8(sweep, st, st->Triggers[0].TriggerSegment, start, length);
  return Clamped(int64_t(start) + Points_StimDecode(st->Triggers[0].TriggerTime, st->SampleInterval));
}

int32_t GetAdcChannels_StimDecodeV8(const StimulationRecordV8* st) {
  if (st == nullptr) return 1;
  // The record holds three triggers: a larger count names no more of them.
  const int32_t triggers = std::clamp<int32_t>(st->TriggerCount, 0, TriggersV8_StimV8);
  int32_t outputs[TriggersV8_StimV8] = {};
  int32_t distinct = 0;
  for (int32_t i = 0; i < triggers; ++i) {
    // Codes 0..3 each count as their own output, and 5..12 all count as one shared output. Code 4
    // and codes above 12 are skipped. Codes 2, 7 and 9 give outputs 2 and 4, so 3 channels.
    const int32_t code = st->Triggers[i].TriggerOutput[0] & 0xFF;
    int32_t output = -1;
    if (code >= 0 && code <= 3) output = code;
    if (code >= 5 && code <= 12) output = 4;
    if (output < 0) continue;
    bool seen = false;
    for (int32_t k = 0; k < distinct; ++k) seen = seen || outputs[k] == output;
    if (!seen) outputs[distinct++] = output;
  }
  return 1 + distinct;
}
