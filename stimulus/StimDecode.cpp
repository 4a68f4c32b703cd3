/*
 * Turns a pulse-generator sequence tree (sequence, channels, segments) into per-sweep figures:
 * segment voltages and durations under their increment rules, holding levels carried from sweep to
 * sweep, sample offsets and counts, sweep and series lengths, and voltage, scan-rate and leak
 * ranges. Values that come from parameters are read from the pool root's Params through the root
 * hook. ChannelScan caches one channel's sweep list and the segment that sets its holding in each
 * kind of sweep, so loops over sweeps that share a scan pay one step per sweep; public functions
 * without a scan argument build a fresh one on each call. Timing follows
 * GetChannelTimeSource_StimDecode, so a channel without its own segment times is measured with
 * channel 1's segments.
 */
#include "stimulus/StimDecode.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "stimulus/PgfPool.h"
#include "storage/ProbeSelector.h"
#include "storage/Tree.h"

// Until the pulsed-data module installs its functions, these defaults give AD channel 0 and no
// trace or sweep facts, so the lookups that need those facts return nothing.
int32_t (*Hook_TraceADChannel_Pulsed)(void*) = [](void*) { return int32_t(0); };
bool (*Hook_TraceFacts_Pulsed)(void*, StimTraceFacts&) = [](void*, StimTraceFacts&) { return false; };
bool (*Hook_SweepFacts_Pulsed)(void*, int32_t, int32_t&, double&) = [](void*, int32_t, int32_t&, double&) {
  return false;
};

namespace {

bool NoResultChannel(const StimChannelRecord*) { return false; }

double SineAmplitude(StimChannelRecord* c) { return VoltageParameter_StimDecode(c->SineAmplitude, c->SineAmplSource); }

double SineCycleDuration(const StimChannelRecord* c, double duration) {
  // SineKind 0 or 2 uses the channel's own cycle length; with any other kind, one cycle spans the
  // whole segment.
  return c->SineKind == 0 || c->SineKind == 2 ? c->SineCycle : duration;
}

// The square uses the lock-in sine parameters when both lock-in kinds are on.
bool SquareUsesSine(const StimChannelRecord* c) { return c->SquareKind == 2 && c->SineKind == 2; }

// A SquareDurationFactor below 0.001 counts as unset, and kind 2 never uses the factor;
// DurationFactor then falls back to half a cycle (0.5).
bool DurationFactorInUse(const StimChannelRecord* c) { return c->SquareKind != 2 && c->SquareDurationFactor >= 0.001; }

double SquareCycleDuration(const StimChannelRecord* c, double duration) {
  if (SquareUsesSine(c)) return c->SineCycle;
  return c->SquareKind == 0 || c->SquareKind == 2 ? c->SquareCycle : duration;
}

double SquarePosAmplitude(StimChannelRecord* c) {
  if (SquareUsesSine(c)) return Hook_GetSineAmplitude_LockIn(c);
  return VoltageParameter_StimDecode(c->SquarePosAmplitude, c->SquarePosSource);
}

double SquareNegAmplitude(StimChannelRecord* c) {
  if (SquareUsesSine(c)) return -Hook_GetSineAmplitude_LockIn(c);
  if (DurationFactorInUse(c)) return VoltageParameter_StimDecode(c->SquareNegAmplitude, c->SquareNegSource);
  // Without a duration factor, the negative level mirrors the positive amplitude, but it is read
  // under the negative level's parameter source.
  return -VoltageParameter_StimDecode(c->SquarePosAmplitude, c->SquareNegSource);
}

double DurationFactor(const StimChannelRecord* c) { return DurationFactorInUse(c) ? c->SquareDurationFactor : 0.5; }

double ChirpAmplitude(StimChannelRecord* c) { return VoltageParameter_StimDecode(c->ChirpAmplitude, c->ChirpAmplSource); }

StimRootRecord* PoolRoot() {
  return Hook_PgfPoolRoot_PgfBase != nullptr ? static_cast<StimRootRecord*>(*Hook_PgfPoolRoot_PgfBase) : nullptr;
}

bool Odd(int32_t n) { return (n & 1) != 0; }

StimChannelRecord* ChannelOf(StimSegmentRecord* segment) {
  return static_cast<StimChannelRecord*>(GetParent_Tree(segment));
}

StimulationRecord* SequenceOf(StimChannelRecord* channel) {
  return static_cast<StimulationRecord*>(GetParent_Tree(channel));
}

// A sequence that is null or has a zero or negative sweep count still counts as one sweep, so
// loops run at least once.
int32_t Sweeps(const StimulationRecord* s) { return s != nullptr && s->NumberSweeps > 0 ? s->NumberSweeps : 1; }

// A factor of 1 with no increment leaves the voltage the same in every sweep under its own rule.
bool NoVoltageIncrement(const StimSegmentRecord* s) { return s->DeltaVFactor == 1.0 && s->DeltaVIncrement == 0.0; }

// The segment's value in sweep n with a given holding level (for the
// relative-to-membrane offset), after the sweep list chose the segment.
double VoltageWithHolding(int32_t n, StimulationRecord* sequence, StimChannelRecord* channel,
                          StimSegmentRecord* segment, double holding) {
  // The parameter read can overwrite segment->Voltage (see VoltageParameter_StimDecode). The
  // holding is added only for channels whose output is relative to the membrane level.
  double v = VoltageParameter_StimDecode(segment->Voltage, segment->VoltageSource);
  if (channel != nullptr && (channel->StimToDac & RelativeToVmemb_Stim) != 0) v += holding;
  return IncrementedValue_StimDecode(n, sequence, v, segment->DeltaVIncrement, segment->DeltaVFactor,
                                     segment->VoltageIncMode);
}

// The plain value of a segment under its increment rule, without holding.
double PlainVoltage(int32_t n, StimulationRecord* sequence, StimSegmentRecord* segment) {
  return IncrementedValue_StimDecode(n, sequence, VoltageParameter_StimDecode(segment->Voltage, segment->VoltageSource),
                                     segment->DeltaVIncrement, segment->DeltaVFactor, segment->VoltageIncMode);
}

// Reads one signed integer at pos, skipping leading blanks.
bool ReadNumber(const char* text, int32_t end, int32_t& pos, int32_t& value) {
  while (pos < end && text[pos] == ' ') ++pos;
  int32_t sign = 1;
  if (pos < end && (text[pos] == '-' || text[pos] == '+')) {
    if (text[pos] == '-') sign = -1;
    ++pos;
  }
  if (pos >= end || text[pos] < '0' || text[pos] > '9') return false;
  // Digits are summed in 64 bits and clamped at the int32 maximum at each step, so overflow never
  // wraps; the sign is applied afterwards, so "-99999999999" gives -2147483647.
  int64_t v = 0;
  while (pos < end && text[pos] >= '0' && text[pos] <= '9') {
    v = std::min<int64_t>(v * 10 + (text[pos] - '0'), std::numeric_limits<int32_t>::max());
    ++pos;
  }
  value = int32_t(sign * v);
  return true;
}

// Characters that may end an item; a range's '-' is handled before this check.
bool Delimiter(char c) { return c == ' ' || c == ')' || c == ','; }

// A channel's "STIMSWP(" list, read once: the items before the first
// malformed one name the sweeps that use the channel's segments; a channel
// without a list uses them in every sweep, one whose list is not closed in none.
struct SweepList {
  // Stays true until a "STIMSWP(" is found. After that only the ranges count, so an unclosed list
  // or one without items matches no sweep.
  bool every = true;
  // A range is stored as written, so a reversed one such as "5-3" matches no sweep in Has.
  std::vector<std::pair<int32_t, int32_t>> ranges;  // first and last sweep of each item

  bool Has(int32_t n) const {
    if (every) return true;
    for (const auto& [first, last] : ranges)
      if (n >= first && n <= last) return true;
    return false;
  }
};

// For the list "STIMSWP(1-3, 7)", the first item reads 1, sees '-', reads 3 and stops at ','; the
// second skips the blank, reads 7 and stops at the close. The ranges are then (1,3) and (7,7), so
// Has(2) is true and Has(5) is false. A malformed item such as "2x" ends the parse and keeps only
// the items read before it.
SweepList ReadSweepList(const StimChannelRecord* channel) {
  SweepList list;
  if (channel == nullptr) return list;
  const char* text = channel->BuildInstruction;
  // strnlen is bounded by the field size, so a field filled to all 128 bytes without a terminator
  // is read only up to its end.
  const int32_t length = int32_t(strnlen(text, sizeof channel->BuildInstruction));
  const int32_t at = SearchCap_Strings(ConstStringRef(channel->BuildInstruction), ConstStringRef("STIMSWP("), 0);
  if (at < 0) return list;
  list.every = false;
  // 8 is the length of "STIMSWP(", so reading starts just after the parenthesis.
  int32_t pos = at + 8;
  int32_t close = pos;
  while (close < length && text[close] != ')') ++close;
  // Without a closing ')', every stays false and ranges stays empty, so the channel is active in
  // no sweep.
  if (close >= length) return list;
  while (pos < close) {
    while (pos < close && text[pos] == ' ') ++pos;
    if (pos >= close) break;
    int32_t first = 0;
    if (!ReadNumber(text, close, pos, first)) return list;
    // At the closing position c reads as ')', so the last item needs no delimiter after it.
    char c = pos < close ? text[pos] : ')';
    int32_t last = first;
    if (c == '-') {
      ++pos;
      if (!ReadNumber(text, close, pos, last)) return list;
      c = pos < close ? text[pos] : ')';
    }
    if (!Delimiter(c)) return list;
    list.ranges.emplace_back(first, last);
    // Steps over the delimiter; since blanks and commas are both delimiters, "1,2" and "1 2" read
    // the same.
    if (pos < close) ++pos;
  }
  return list;
}

bool LastSweep(const StimulationRecord* sequence, int32_t n) { return sequence != nullptr && n == sequence->NumberSweeps; }

// The sweeps of one channel as a scan over them sees them: which sweeps its
// list leaves to its segments, and its holding in each sweep (as
// ChannelHolding_StimDecode gives it). The segment that sets the holding
// after a sweep is found once per kind of sweep (the first, the last, any
// other). A holding that replaces the one before is the value of the last
// sweep before n that sets it; one that adds to it (relative to the
// membrane) is carried from sweep to sweep. Either way a scan costs a step
// per sweep, never a walk from the first sweep for every one.
class ChannelScan {
 public:
  ChannelScan(StimulationRecord* sequence, StimChannelRecord* channel, double holding)
      : sequence_(sequence), channel_(channel), base_(holding), list_(ReadSweepList(channel)) {}

  StimChannelRecord* Channel() const { return channel_; }
  double Base() const { return base_; }
  bool EveryActive() const { return list_.every; }
  bool Active(int32_t n) const { return list_.Has(n); }

  // Sweep 1, and every sweep of a channel without SetLastSegAmpl, gets the base holding.
  double Holding(int32_t n) {
    if (channel_ == nullptr || !channel_->SetLastSegAmpl || n < 2) return base_;
    // For a relative channel, each sweep that sets the holding adds its step to the running value.
    // For example, with a base of -70 and a last segment of 10 with no increment, sweep 2 gives
    // -60 and sweep 3 gives -50.
    if ((channel_->StimToDac & RelativeToVmemb_Stim) != 0) {
      // The carried value only moves forward. A request for a sweep earlier than the cached one,
      // or the first request, restarts from sweep 1 with the base.
      if (carriedTo_ < 1 || carriedTo_ > n) {
        carriedTo_ = 1;
        carried_ = base_;
      }
      for (; carriedTo_ < n; ++carriedTo_)
        if (Sets(carriedTo_)) carried_ = Step(carriedTo_, carried_);
      return carried_;
    }
    // Sweeps of one kind all set the holding or none does: from n - 1 down,
    // a kind that does not is passed over at once.
    for (int32_t k = n - 1; k >= 1;) {
      // For an absolute channel, the holding is the step of the nearest earlier sweep that sets
      // it, computed from the base and not from earlier steps.
      if (Sets(k)) return Step(k, base_);
      if (k == 1) break;
      // Reached only when n is past the last sweep; the sweep before it is a middle sweep.
      if (LastSweep(sequence_, k)) {
        --k;
        continue;
      }
      const int32_t last = sequence_ != nullptr ? sequence_->NumberSweeps : 0;
      // All middle sweeps are of k's kind, so the search jumps to the last sweep if that lies
      // below k, and otherwise straight to sweep 1. For example, with 10 sweeps and n = 6, sweep 5
      // is checked and then sweep 1.
      k = last > 1 && last < k ? last : 1;
    }
    return base_;
  }

 private:
  // The last segment of the channel in the template of sweep k.
  StimSegmentRecord* Setter(int32_t k) {
    // The kinds are 0 for a middle sweep, 1 for the first, 2 for the last, and 3 for a one-sweep
    // sequence whose only sweep is both first and last. Each kind's setter is searched once and
    // cached.
    const int32_t kind = (k == 1 ? 1 : 0) + (LastSweep(sequence_, k) ? 2 : 0);
    if (!known_[kind]) {
      known_[kind] = true;
      setters_[kind] = nullptr;
      // Walks back from the last segment and takes the first one that is in this sweep's template,
      // which skips segments stored only in the first or last sweep.
      for (int32_t j = Entries_Tree(channel_); j >= 1; --j) {
        StimSegmentRecord* segment = Segment_Stim(channel_, j);
        if (!SegmentInTemplate_StimDecode(k, sequence_, segment)) continue;
        setters_[kind] = segment;
        break;
      }
    }
    return setters_[kind];
  }
  bool Sets(int32_t k) {
    const StimSegmentRecord* setter = Setter(k);
    // A setter that takes its value from the holding leaves the holding unchanged.
    return setter != nullptr && setter->VoltageSource != HoldingSource_Stim;
  }
  double Step(int32_t k, double h) {
    // In a sweep that the list leaves out, the channel plays segment 1, as VoltageIn does, so
    // segment 1 gives the step.
    StimSegmentRecord* chosen = Active(k) ? Setter(k) : Segment_Stim(channel_, 1);
    return VoltageWithHolding(k, sequence_, channel_, chosen, h);
  }

  StimulationRecord* sequence_;
  StimChannelRecord* channel_;
  double base_;
  SweepList list_;
  // Indexed by the kind computed in Setter; false means that kind has not been searched yet.
  bool known_[4] = {};
  StimSegmentRecord* setters_[4] = {};
  // 0 means nothing has been carried yet; Holding then starts from sweep 1.
  int32_t carriedTo_ = 0;
  double carried_ = 0.0;
};

// The holding of sweep n of channel from its base holding: through the
// scan when it scans that channel.
double HoldingIn(ChannelScan* scan, int32_t n, StimulationRecord* sequence, StimChannelRecord* channel, double base) {
  // The cache is used only when the scan is for this very channel. Otherwise each call builds a
  // new scan through ChannelHolding_StimDecode.
  if (scan != nullptr && scan->Channel() == channel) return scan->Holding(n);
  return ChannelHolding_StimDecode(n, sequence, channel, base);
}

// SegmentVoltage_StimDecode within a scan of its channel, whose base is the
// holding argument.
double VoltageIn(ChannelScan& scan, int32_t n, StimulationRecord* sequence, StimSegmentRecord* segment) {
  StimChannelRecord* channel = scan.Channel();
  if (segment == nullptr) return 0.0;
  if (channel != nullptr && !scan.Active(n)) {
    segment = Segment_Stim(channel, 1);
    if (segment == nullptr) return 0.0;
  }
  // A holding-sourced segment outputs the holding of sweep n itself, not its own value.
  if (segment->VoltageSource == HoldingSource_Stim) return scan.Holding(n);
  const double level = channel != nullptr && (channel->StimToDac & RelativeToVmemb_Stim) != 0 ? scan.Holding(n)
                                                                                                : scan.Base();
  return VoltageWithHolding(n, sequence, channel, segment, level);
}

// SegmentDuration_StimDecode, with the holding of a scan-rate ramp taken
// from scan when it scans the channel the duration is asked for.
double DurationIn(int32_t n, StimulationRecord* sequence, StimChannelRecord* channel, StimSegmentRecord* segment,
                  ChannelScan* scan) {
  // The duration has three cases. Without scan rates, it follows the segment's own increment rule.
  // With scan rates, a segment that is not a ramp ignores its factor (1.0). A ramp's duration is
  // its voltage change divided by its incremented rate: from -0.08 to 0.02 at rate 1.0 gives 0.1.
  if (sequence == nullptr || segment == nullptr) return 0.0;
  if (!sequence->UseScanRates)
    return IncrementedValue_StimDecode(n, sequence, DurationParameter_StimDecode(segment->Duration, segment->DurationSource),
                                       segment->DeltaTIncrement, segment->DeltaTFactor, segment->DurationIncMode);
  if (segment->SegmentClass != Ramp_Stim)
    return IncrementedValue_StimDecode(n, sequence, DurationParameter_StimDecode(segment->Duration, segment->DurationSource),
                                       segment->DeltaTIncrement, 1.0, segment->DurationIncMode);
  const double rate =
      IncrementedValue_StimDecode(n, sequence, DurationParameter_StimDecode(segment->ScanRate, segment->DurationSource),
                                  segment->DeltaTIncrement, segment->DeltaTFactor, segment->DurationIncMode);
  // A zero rate gives a zero duration rather than a division by zero.
  if (rate == 0.0) return 0.0;
  // The segment's own channel supplies the previous segment even when a different channel is named
  // for the holding.
  StimChannelRecord* owner = static_cast<StimChannelRecord*>(GetParent_Tree(segment));
  if (channel == nullptr) channel = owner;
  const double holding = channel != nullptr ? HoldingIn(scan, n, sequence, channel, channel->Holding) : 0.0;
  const int32_t entry = GetEntry_Tree(segment);
  // The ramp starts at the holding when it is the first segment or when the one before it takes
  // the holding; otherwise it starts at the previous segment's plain voltage, without the relative
  // offset. If that previous segment cannot be found, the duration is 0.
  double start = holding;
  if (entry > 1) {
    StimSegmentRecord* previous = Segment_Stim(owner, entry - 1);
    if (previous == nullptr) return 0.0;
    if (previous->VoltageSource != HoldingSource_Stim) start = PlainVoltage(n, sequence, previous);
  }
  // The distance is taken as an absolute value, so ramps up and down with the same span last
  // equally long.
  const double end = segment->VoltageSource == HoldingSource_Stim ? holding : PlainVoltage(n, sequence, segment);
  return std::fabs(end - start) / rate;
}

// The sweeps among 1..last (the sequence's sweeps) at which
// IncrementedValue_StimDecode (value v, increment d, factor f, in any
// increment mode) can reach its lowest or highest value, in ascending order
// and sweep 1 first. Over the odd sweeps, and over the even ones, every mode
// moves the exponent k one way from 0 (or holds it once it reaches the sweep
// count) with one sign, and the increment of k is linear, exponential, or
// linear plus exponential with a single turn. So the ends of both runs and
// the sweeps around the turn hold the extremes; with a negative factor only
// the parity of the sweep counts.
void CandidateSweeps(int32_t last, const StimulationRecord* sequence, double v, double d, double f,
                     std::vector<int32_t>& sweeps) {
  // For example, with v = 1, f = 2 and d = -2, a is 2.885 and turn is 1.53, so k = 1 and k = 2 are
  // tried. The increment c = -2k + 2^k - 1 gives 0, -1, -1 and 1 for k = 0..3, so its minimum does
  // lie there.
  sweeps.clear();
  if (last < 1) return;
  // Every sweep that gives k in some mode, with two on either side.
  auto add = [&](int64_t n) {
    for (int64_t m = n - 2; m <= n + 2; ++m)
      if (m >= 1 && m <= last) sweeps.push_back(int32_t(m));
  };
  add(1);
  add(last);
  // d + v * f^k * ln f = 0: where k * d + (f^k - 1) * v turns.
  if (f > 0.0 && f != 1.0 && std::isfinite(f) && v != 0.0) {
    const double lf = std::log(f);
    const double a = -d / (v * lf);
    // When a is not positive or not finite, the slope never turns, turn falls back to 0, and the
    // candidates gather around k = 0.
    const double turn = a > 0.0 && std::isfinite(a) ? std::log(a) / lf : 0.0;
    const int64_t count = sequence != nullptr ? sequence->NumberSweeps : 0;
    // Bounds turn so that the conversion to int64 and the sums below stay in range.
    if (std::isfinite(turn) && std::fabs(turn) < 4e9) {
      for (double rounded : {std::floor(turn), std::ceil(turn)}) {
        const auto k = int64_t(rounded);
        // These invert each mode's map from n to k: Increase has n = k+1, Decrease n = N-k, the
        // interleave modes their neighbours, and Alternate 2k, 2k+1 or 2(N-k).
        for (int64_t n : {k + 1, count - k, k + 2, count - k + 1, 2 * k, 2 * k + 1, 2 * (count - k)}) add(n);
      }
    }
  }
  std::sort(sweeps.begin(), sweeps.end());
  sweeps.erase(std::unique(sweeps.begin(), sweeps.end()), sweeps.end());
}

// The sweeps 1..last, for values no closed form bounds.
void EverySweep(int32_t last, std::vector<int32_t>& sweeps) {
  sweeps.clear();
  for (int32_t n = 1; n <= last; ++n) sweeps.push_back(n);
}

// The sweeps at which a segment's voltage can reach its extremes: where only
// its own increment rule moves it, the candidates of that rule; where the
// holding or the sweep list takes part, every sweep.
void VoltageSweeps(int32_t last, StimulationRecord* sequence, ChannelScan& scan, StimSegmentRecord* segment,
                   std::vector<int32_t>& sweeps) {
  // Expects a scan that has a channel; callers pass scans built on a channel they have already
  // checked.
  const StimChannelRecord* channel = scan.Channel();
  const bool relative = (channel->StimToDac & RelativeToVmemb_Stim) != 0;
  const bool holdingMoves =
      channel->SetLastSegAmpl && (relative || segment->VoltageSource == HoldingSource_Stim);
  // The closed form covers only the segment's own rule. A restricted sweep list, a moving holding
  // or a holding-sourced value makes every sweep a candidate.
  if (!scan.EveryActive() || holdingMoves || segment->VoltageSource == HoldingSource_Stim) {
    EverySweep(last, sweeps);
    return;
  }
  // The base can be added as a constant here, because a relative channel whose holding moves was
  // sent to EverySweep above.
  double v = VoltageParameter_StimDecode(segment->Voltage, segment->VoltageSource);
  if (relative) v += scan.Base();
  CandidateSweeps(last, sequence, v, segment->DeltaVIncrement, segment->DeltaVFactor, sweeps);
}

// Segment times of a channel up to segment last, split at time limit.
struct SegmentTimes {
  double start = 0.0;          // start time of segment last
  double duration = 0.0;       // its duration; 0 when it is not stored
  double notStoredBefore = 0;  // not-stored time of 1..last-1 before the limit
  double notStoredAfter = 0;   // and after it
};

// Each not-stored segment before last is split at the limit: the part before is clamp(limit -
// start, 0, d). For example, with a limit of 5, a segment starting at 3 with d = 4 puts 2 before
// and 2 after. A missing segment gives all zeros.
SegmentTimes TimesOf(int32_t n, StimulationRecord* sequence, StimChannelRecord* channel, int32_t last, double limit,
                     ChannelScan* scan = nullptr) {
  SegmentTimes t;
  double time = 0.0;
  for (int32_t j = 1; j < last; ++j) {
    StimSegmentRecord* segment = Segment_Stim(channel, j);
    if (segment == nullptr) return SegmentTimes{};
    const double d = DurationIn(n, sequence, channel, segment, scan);
    if (!SegmentStored_StimDecode(segment)) {
      const double before = std::clamp(limit - time, 0.0, std::max(d, 0.0));
      t.notStoredBefore += before;
      t.notStoredAfter += d - before;
    }
    time += d;
  }
  StimSegmentRecord* segment = Segment_Stim(channel, last);
  if (segment == nullptr) return SegmentTimes{};
  t.start = time;
  t.duration = SegmentStored_StimDecode(segment) ? DurationIn(n, sequence, channel, segment, scan) : 0.0;
  return t;
}

// DataDelay_StimDecode with channel 1's scan.
double DataDelayIn(int32_t n, StimulationRecord* sequence, double& notStoredBefore, ChannelScan* firstScan) {
  notStoredBefore = 0.0;
  StimChannelRecord* first = Channel_Stim(sequence, 1);
  // The delay is the start of DataStartSegment on channel 1 plus DataStartTime.
  if (sequence == nullptr || sequence->DataStartSegment <= 0 || first == nullptr) return 0.0;
  const SegmentTimes t = TimesOf(n, sequence, first, sequence->DataStartSegment, 0.0, firstScan);
  notStoredBefore = t.notStoredAfter;  // with the limit at 0 every not-stored time lies after it
  const double delay = t.start + sequence->DataStartTime;
  // A delay shorter than one sample interval counts as no delay.
  return delay < sequence->SampleInterval ? 0.0 : delay;
}

// The scans a sweep's timing needs: its timing channel's and channel 1's,
// which places the start of the data.
struct TimingScans {
  // Channel 1 gets its own scan even when it is also the timing source, so the two caches fill
  // separately.
  TimingScans(StimulationRecord* sequence, StimChannelRecord* source)
      : source(sequence, source, source != nullptr ? source->Holding : 0.0),
        first(sequence, Channel_Stim(sequence, 1),
              Channel_Stim(sequence, 1) != nullptr ? Channel_Stim(sequence, 1)->Holding : 0.0) {}
  ChannelScan source;
  ChannelScan first;
};

// The sum of SegmentLength_StimDecode over the timing segments of a channel
// in sweep n, in one pass over them: each segment's start and the time not
// stored before it grow as the segments are passed.
double ChannelLengthIn(int32_t n, StimulationRecord* sequence, StimChannelRecord* source, bool withContinuous,
                       TimingScans& scans) {
  // Only segments from DataStartSegment on count. Each stored segment's start is moved back by the
  // delay and by the not-stored time after it, and a segment that starts before the data loses
  // that part. For example, with a delay of 0.01, a stored segment at 0.005 lasting 0.02 counts
  // 0.015.
  if (sequence == nullptr || source == nullptr) return 0.0;
  double notStored = 0.0;
  const double delay = DataDelayIn(n, sequence, notStored, &scans.first);
  double time = 0.0;
  double notStoredAfter = 0.0;
  double sum = 0.0;
  const int32_t count = Entries_Tree(source);
  for (int32_t j = 1; j <= count; ++j) {
    StimSegmentRecord* segment = Segment_Stim(source, j);
    const double d = DurationIn(n, sequence, source, segment, &scans.source);
    const bool stored = SegmentStored_StimDecode(segment);
    if ((withContinuous || segment->SegmentClass != Continuous_Stim) && sequence->DataStartSegment <= j) {
      double start = time;
      double seconds = stored ? d : 0.0;
      if (seconds > 0.0) start = start - delay - notStoredAfter;
      if (start < 0.0) seconds += start;
      if (seconds < 0.0) seconds = 0.0;
      sum += seconds;
    }
    // Added after the segment is counted, so a not-stored segment never shifts itself; only the
    // part beyond the delay is added.
    if (!stored) notStoredAfter += d - std::clamp(delay - time, 0.0, std::max(d, 0.0));
    time += d;
  }
  return sum;
}

double ChannelLength(int32_t n, StimulationRecord* sequence, StimChannelRecord* channel, bool withContinuous) {
  StimChannelRecord* source = GetChannelTimeSource_StimDecode(channel);
  TimingScans scans(sequence, source);
  return ChannelLengthIn(n, sequence, source, withContinuous, scans);
}

// Output (or, for the cartoon, shown) time of a channel's timing segments.
double ChannelTemplateLength(int32_t n, StimulationRecord* sequence, StimChannelRecord* channel, bool cartoon,
                             bool withContinuous, ChannelScan* scan = nullptr) {
  StimChannelRecord* source = GetChannelTimeSource_StimDecode(channel);
  double sum = 0.0;
  for (int32_t j = 1; j <= Entries_Tree(source); ++j) {
    StimSegmentRecord* segment = Segment_Stim(source, j);
    if (!withContinuous && segment->SegmentClass == Continuous_Stim) continue;
    // The cartoon counts every segment that is not marked not-stored, whatever the sweep. The
    // template counts only the segments in sweep n's template.
    const bool counted = cartoon ? segment->StoreKind != NotStored_Stim : SegmentInTemplate_StimDecode(n, sequence, segment);
    if (counted) sum += DurationIn(n, sequence, source, segment, scan);
  }
  return sum;
}

int32_t LastSweepToScan(StimulationRecord* sequence, StimChannelRecord* channel) {
  // A channel whose durations cannot change between sweeps is measured at sweep 1 only.
  return VariableDuration_StimDecode(sequence, channel) ? Sweeps(sequence) : 1;
}

bool SequenceVariable(StimulationRecord* sequence) {
  for (int32_t c = 1; c <= Entries_Tree(sequence); ++c)
    if (VariableDuration_StimDecode(sequence, Channel_Stim(sequence, c))) return true;
  return false;
}

// The longest template of a timing channel over the sweeps that can differ.
double MostTemplateLength(StimulationRecord* sequence, StimChannelRecord* source, bool cartoon) {
  ChannelScan scan(sequence, source, source->Holding);
  double most = 0.0;
  const int32_t last = LastSweepToScan(sequence, source);
  for (int32_t n = 1; n <= last; ++n)
    most = std::max(most, ChannelTemplateLength(n, sequence, source, cartoon, false, &scan));
  return most;
}

// Channels that follow channel 1's timing share its figures: each timing
// channel of a sequence once.
template <typename Figure>
double MostOverTimingChannels(StimulationRecord* sequence, Figure figure) {
  // Channel 1 and the channels that borrow its timing all resolve to channel 1, which is measured
  // once; a channel with its own segment times is measured as its own source.
  StimChannelRecord* first = Channel_Stim(sequence, 1);
  bool firstDone = false;
  double most = 0.0;
  for (int32_t c = 1; c <= Entries_Tree(sequence); ++c) {
    StimChannelRecord* source = GetChannelTimeSource_StimDecode(Channel_Stim(sequence, c));
    if (source == first) {
      if (firstDone) continue;
      firstDone = true;
    }
    most = std::max(most, figure(source));
  }
  return most;
}

double DisplayAmplitude(const StimChannelRecord* channel, double v) {
  // Only analog DA channels with AmplMode 2 and the stimulus-scale bit are scaled by 1e-9, so 500
  // becomes 5e-7; all others pass through unchanged.
  if (channel->AmplMode == 2 && channel->DacMode == ModeAnalog_Stim && (channel->StimToDac & UseStimScale_Stim) != 0)
    return v * 1e-9;
  return v;
}

}  // namespace

// The defaults treat no channel as a lock-in or chirp channel and read the lock-in and chirp
// figures from the channel's own fields through the helpers above.
bool (*Hook_IsLockInChannel_LockIn)(const StimChannelRecord*) = NoResultChannel;
bool (*Hook_IsChirpChannel_Chirp)(const StimChannelRecord*) = NoResultChannel;
bool (*Hook_IsQuadratic_Chirp)(const StimChannelRecord*) = NoResultChannel;
double (*Hook_GetSineAmplitude_LockIn)(StimChannelRecord*) = SineAmplitude;
double (*Hook_GetSineCycleDuration_LockIn)(const StimChannelRecord*, double) = SineCycleDuration;
double (*Hook_GetSquareCycleDuration_LockIn)(const StimChannelRecord*, double) = SquareCycleDuration;
double (*Hook_GetSquarePosAmplitude_LockIn)(StimChannelRecord*) = SquarePosAmplitude;
double (*Hook_GetSquareNegAmplitude_LockIn)(StimChannelRecord*) = SquareNegAmplitude;
double (*Hook_GetDurationFactor_LockIn)(const StimChannelRecord*) = DurationFactor;
double (*Hook_GetAmplitude_Chirp)(StimChannelRecord*) = ChirpAmplitude;

int32_t Points_StimDecode(double duration, double interval) {
  // A zero, negative or NaN interval gives 0 points, as does a non-finite ratio.
  if (!(interval > 0.0)) return 0;
  const double x = std::round(duration / interval);
  if (!std::isfinite(x)) return 0;
  // Rounds to the nearest count (0.01 / 0.0001 gives 100) and clamps it to the int32 range.
  return int32_t(std::clamp(x, -2147483648.0, 2147483647.0));
}

// When source names p1..p10 (2..11) and a pool root exists, the parameter is also written into
// value, so the record keeps the last value read; source 4, for example, reads Params[2]. Other
// sources return value unchanged.
double VoltageParameter_StimDecode(double& value, int32_t source) {
  StimRootRecord* root = PoolRoot();
  if (root != nullptr && source >= FirstParam_Stim && source <= LastParam_Stim) value = root->Params[source - FirstParam_Stim];
  return value;
}

// Only a value read from a parameter is clamped at 0; a segment's own negative value passes
// through.
double DurationParameter_StimDecode(double& value, int32_t source) {
  StimRootRecord* root = PoolRoot();
  if (root != nullptr && source >= FirstParam_Stim && source <= LastParam_Stim) {
    value = root->Params[source - FirstParam_Stim];
    if (value < 0.0) value = 0.0;
  }
  return value;
}

double IncrementedValue_StimDecode(int32_t n, const StimulationRecord* sequence, double v, double d, double f,
                                   uint8_t mode) {
  // A null sequence gives 0 for every sweep.
  if (sequence == nullptr) return 0.0;
  const int32_t N = sequence->NumberSweeps;
  bool subtract = false;
  // A negative factor with no increment flips the sign on even sweeps. Otherwise the factor's size
  // is used, n is reduced to 1 or 2 by parity, and the change is subtracted. For example, with f =
  // -1, d = 0.01 and v = 0, odd sweeps give 0 and even sweeps give -0.01.
  if (f < 0.0) {
    if (d == 0.0) return Odd(n) ? v : -v;
    subtract = true;
    f = -f;
    n = Odd(n) ? 1 : 2;
  }
  bool logarithmic = false;
  int32_t m = mode;
  // Modes 5..9 are the logarithmic forms of 0..4, and 11 is the logarithmic form of 10; any mode
  // above 11 is treated as Increase.
  if (m >= 5 && m <= 9) {
    m -= 5;
    logarithmic = true;
  } else if (m == LogToggle_Stim) {
    m = Toggle_Stim;
    logarithmic = true;
  } else if (m > LogToggle_Stim) {
    m = Increase_Stim;
  }
  int32_t k = 0;
  // k is the number of steps taken in sweep n: Increase takes n-1 and Decrease takes N-n.
  switch (m) {
    case Increase_Stim: k = n - 1; break;
    case Decrease_Stim: k = N - n; break;
    case InterleavePlus_Stim:
    case InterleaveMinus_Stim: {
      // Interleave swaps each even sweep with the following odd one. With N = 6, sweeps 1..6 give
      // j = 1, 3, 2, 5, 4, 6, so InterleavePlus uses k = 0, 2, 1, 4, 3, 5.
      const int32_t j = n <= 1 ? 1 : Odd(n) ? n - 1 : N <= n ? N : n + 1;
      k = m == InterleavePlus_Stim ? j - 1 : N - j;
      break;
    }
    // With N = 6, Alternate gives sweeps 1..6 k = 0, 5, 1, 4, 2, 3, alternating between the low
    // and high ends.
    case Alternate_Stim: k = Odd(n) ? n / 2 : N - n / 2; break;
    // Toggle steps every second sweep and subtracts on odd sweeps: sweeps 1..4 give +0, +d, -d,
    // +2d.
    default:  // toggle
      k = n / 2;
      if (Odd(n)) subtract = true;
      break;
  }
  double c = 0.0;
  // A factor of 1 is linear. The logarithmic modes give d·f^(k-1), so f = 2 and d = 1 give 1, 2,
  // 4, 8. The other modes give k·d + (f^k - 1)·v, which is v·f^k once added to v when d = 0.
  if (k != 0) {
    if (f == 1.0)
      c = k * d;
    else if (logarithmic)
      c = std::pow(f, double(k - 1)) * d;  // 0^0 is 1
    else
      c = k * d + (std::pow(f, double(k)) - 1.0) * v;
  }
  return subtract ? v - c : v + c;
}

// Parses the channel's list on every call; a null channel is active in every sweep.
bool SweepActive_StimDecode(const StimChannelRecord* channel, int32_t n) {
  return channel == nullptr || ReadSweepList(channel).Has(n);
}

double ChannelHolding_StimDecode(int32_t n, StimulationRecord* sequence, StimChannelRecord* channel, double h) {
  // A null channel means channel 1 of the sequence.
  if (channel == nullptr) channel = Channel_Stim(sequence, 1);
  if (channel == nullptr || !channel->SetLastSegAmpl || n < 2) return h;
  // Builds a new scan each time; loops over sweeps that reuse a ChannelScan avoid that repeated
  // walk.
  return ChannelScan(sequence, channel, h).Holding(n);
}

double SegmentVoltage_StimDecode(int32_t n, StimulationRecord* sequence, StimChannelRecord* channel,
                                 StimSegmentRecord* segment, double holding) {
  if (segment == nullptr) return 0.0;
  if (channel != nullptr && !SweepActive_StimDecode(channel, n)) {
    segment = Segment_Stim(channel, 1);
    if (segment == nullptr) return 0.0;
  }
  // A holding-sourced segment outputs the holding of sweep n.
  if (segment->VoltageSource == HoldingSource_Stim) return ChannelHolding_StimDecode(n, sequence, channel, holding);
  // The holding argument is passed as the level, but VoltageWithHolding adds it only for a
  // relative channel, so other channels get the segment's plain value.
  const double level = channel != nullptr && (channel->StimToDac & RelativeToVmemb_Stim) != 0
                           ? ChannelHolding_StimDecode(n, sequence, channel, holding)
                           : holding;
  return VoltageWithHolding(n, sequence, channel, segment, level);
}

double SegmentTemplateVoltage_StimDecode(int32_t n, StimulationRecord* sequence, StimChannelRecord* channel,
                                         StimSegmentRecord* segment, double holding, bool keepLastSegAmpl) {
  if (channel == nullptr) return 0.0;
  const bool saved = channel->SetLastSegAmpl;
  // Writes the flag on the shared channel record for the duration of the call, so the holding
  // stays at the argument; it is restored afterwards.
  if (!keepLastSegAmpl) channel->SetLastSegAmpl = false;
  const double v = SegmentVoltage_StimDecode(n, sequence, channel, segment, holding);
  channel->SetLastSegAmpl = saved;
  return v;
}

double SegmentBaseSign_StimDecode(int32_t n, const StimulationRecord* sequence, const StimSegmentRecord* segment) {
  if (segment == nullptr) return 1.0;
  // Runs the increment rule with v = 0 and d = 1 to see whether sweep n adds or subtracts. With a
  // factor of -1, sweep 1 gives +1 and sweep 2 gives -1; in Toggle mode, sweep 3 gives -1.
  return IncrementedValue_StimDecode(n, sequence, 0.0, 1.0, segment->DeltaVFactor, segment->VoltageIncMode) >= 0.0
             ? 1.0
             : -1.0;
}

double SegmentDuration_StimDecode(int32_t n, StimulationRecord* sequence, StimChannelRecord* channel,
                                  StimSegmentRecord* segment) {
  // Builds no scan, so a ramp's holding is worked out afresh on each call.
  return DurationIn(n, sequence, channel, segment, nullptr);
}

void SegmentDurationRange_StimDecode(int32_t last, StimulationRecord* sequence, StimChannelRecord* channel,
                                     StimSegmentRecord* segment, double& shortest, double& longest) {
  shortest = 0.0;
  longest = 0.0;
  // Null inputs or no sweeps give a range of 0 to 0.
  if (sequence == nullptr || segment == nullptr || last < 1) return;
  std::vector<int32_t> sweeps;
  StimChannelRecord* owner = ChannelOf(segment);
  StimChannelRecord* scanned = channel != nullptr ? channel : owner;
  ChannelScan scan(sequence, scanned, scanned != nullptr ? scanned->Holding : 0.0);
  // Reading the duration parameter below may write it into segment->Duration, as
  // VoltageParameter_StimDecode does for voltages.
  if (sequence->UseScanRates && segment->SegmentClass == Ramp_Stim) {
    // A scan-rate ramp's duration follows the increments of two voltages and
    // its rate at once: every sweep is looked at.
    EverySweep(last, sweeps);
  } else {
    // Matches DurationIn, which ignores the factor for segments that are not ramps when scan rates
    // are on.
    const double factor = sequence->UseScanRates ? 1.0 : segment->DeltaTFactor;
    CandidateSweeps(last, sequence, DurationParameter_StimDecode(segment->Duration, segment->DurationSource),
                    segment->DeltaTIncrement, factor, sweeps);
  }
  for (int32_t n : sweeps) {
    const double d = DurationIn(n, sequence, channel, segment, &scan);
    // Sweep 1 is always first in the sorted candidates, so it seeds both bounds before the
    // comparisons begin.
    shortest = n == 1 ? d : std::min(shortest, d);
    longest = n == 1 ? d : std::max(longest, d);
  }
}

bool SegmentStored_StimDecode(const StimSegmentRecord* segment) {
  return segment != nullptr && segment->StoreKind == Stored_Stim;
}

bool SegmentInTemplate_StimDecode(int32_t n, const StimulationRecord* sequence, const StimSegmentRecord* segment) {
  if (segment == nullptr) return false;
  // Segments stored only in the first or last sweep belong to that sweep's template alone;
  // NotStored and Stored segments are in every sweep's template.
  if (segment->StoreKind == FirstSweepOnly_Stim) return n == 1;
  if (segment->StoreKind == LastSweepOnly_Stim) return sequence != nullptr && n == sequence->NumberSweeps;
  return true;
}

StimChannelRecord* GetChannelTimeSource_StimDecode(StimChannelRecord* channel) {
  // Channel 1 and channels with their own segment times are their own source. Any other channel
  // borrows channel 1, and keeps itself if the sequence has no channel 1.
  if (channel == nullptr || channel->OwnSegmentTime || GetEntry_Tree(channel) == 1) return channel;
  StimChannelRecord* first = Channel_Stim(SequenceOf(channel), 1);
  return first != nullptr ? first : channel;
}

StimChannelRecord* GetTraceADSource_StimDecode(void* trace, StimulationRecord* stimulation) {
  if (trace == nullptr || stimulation == nullptr) return nullptr;
  // The channel entry comes from the trace's AD channel number through the pulsed-data hook.
  return Channel_Stim(stimulation, Hook_TraceADChannel_Pulsed(trace));
}

StimChannelRecord* GetTraceDASource_StimDecode(void* trace, StimulationRecord* stimulation) {
  StimTraceFacts facts{};
  if (trace == nullptr || stimulation == nullptr || !Hook_TraceFacts_Pulsed(trace, facts)) return nullptr;
  StimChannelRecord* channel = Channel_Stim(stimulation, facts.daChannel);
  // A lock-in or chirp result trace names a result channel, so one link leads to the channel that
  // stimulates it.
  if (channel != nullptr && (facts.lockInResult || facts.chirpResult))
    channel = Channel_Stim(stimulation, channel->LinkChannel);
  return channel;
}

StimChannelRecord* GetChannelDASource_StimDecode(StimChannelRecord* channel, StimulationRecord* stimulation) {
  if (channel == nullptr || stimulation == nullptr) return nullptr;
  // For a lock-in or chirp channel the DA source is two links away; for any other channel it is
  // one.
  StimChannelRecord* linked = Channel_Stim(stimulation, channel->LinkChannel);
  if (linked != nullptr && (Hook_IsLockInChannel_LockIn(channel) || Hook_IsChirpChannel_Chirp(channel)))
    return Channel_Stim(stimulation, linked->LinkChannel);
  return linked;
}

// For example, an interval of 1e-4 and a factor of 5 give 2000.
double SampleIntervalToBandwidth_StimDecode(double interval, double factor) { return 1.0 / (interval * factor); }

double DataDelay_StimDecode(int32_t n, StimulationRecord* sequence, double& notStoredBefore) {
  return DataDelayIn(n, sequence, notStoredBefore, nullptr);
}

int32_t DelaySamples_StimDecode(int32_t n, StimulationRecord* sequence) {
  if (sequence == nullptr) return 0;
  double notStored = 0.0;
  return Points_StimDecode(DataDelay_StimDecode(n, sequence, notStored), sequence->SampleInterval);
}

void SegmentPoints_StimDecode(int32_t n, StimulationRecord* sequence, StimChannelRecord* channel, double interval,
                              int32_t last, int32_t& start, int32_t& count) {
  start = 0;
  count = 0;
  // If the data starts after segment last, both results are 0.
  if (sequence == nullptr || channel == nullptr || sequence->DataStartSegment > last) return;
  double notStored = 0.0;
  const double dataStart = DataDelay_StimDecode(n, sequence, notStored);
  double time = 0.0;
  double stored = 0.0;
  double lastPart = 0.0;
  for (int32_t j = 1; j <= last; ++j) {
    StimSegmentRecord* segment = Segment_Stim(channel, j);
    if (segment == nullptr) break;
    const double d = SegmentDuration_StimDecode(n, sequence, channel, segment);
    // The part of each segment after the data start: with a data start of 0.01, a stored segment
    // at 0 lasting 0.005 gives 0, and a following stored one lasting 0.02 gives 0.015.
    const double part = std::max(0.0, std::min(d, time + d - dataStart));
    time += d;
    // Not-stored segments advance the time but add no points.
    if (!SegmentStored_StimDecode(segment)) continue;
    if (j == last)
      lastPart = part;
    else
      stored += part;
  }
  // With an interval of 0.001, that example gives start 0 and count 15.
  start = Points_StimDecode(stored, interval);
  count = Points_StimDecode(lastPart, interval);
}

void SegmentSamples_StimDecode(int32_t n, StimulationRecord* sequence, StimChannelRecord* channel, int32_t last,
                               int32_t& start, int32_t& count) {
  start = 0;
  count = 0;
  if (sequence == nullptr || channel == nullptr) return;
  double sum = 0.0;
  // Only template segments count here, and not-stored ones are included, unlike
  // SegmentPoints_StimDecode.
  for (int32_t j = 1; j < last; ++j) {
    StimSegmentRecord* segment = Segment_Stim(channel, j);
    if (segment == nullptr) return;
    if (SegmentInTemplate_StimDecode(n, sequence, segment)) sum += SegmentDuration_StimDecode(n, sequence, channel, segment);
  }
  StimSegmentRecord* segment = Segment_Stim(channel, last);
  const double d = SegmentInTemplate_StimDecode(n, sequence, segment)
                       ? SegmentDuration_StimDecode(n, sequence, channel, segment)
                       : 0.0;
  double notStored = 0.0;
  // The template time before segment last, less the data delay, is the start in samples; it can be
  // negative when the segment starts before the data.
  start = Points_StimDecode(sum - DataDelay_StimDecode(n, sequence, notStored), sequence->SampleInterval);
  count = Points_StimDecode(d, sequence->SampleInterval);
  // A negative start trims the segment's count by the samples that lie before the data, and the
  // start becomes 0.
  if (start < 0) {
    count += start;
    start = 0;
  }
}

void SegmentLength_StimDecode(int32_t n, StimulationRecord* sequence, StimChannelRecord* channel, double interval,
                              int32_t segment, int32_t& startPoint, double& seconds) {
  startPoint = 0;
  seconds = 0.0;
  if (sequence == nullptr || channel == nullptr || sequence->DataStartSegment > segment) return;
  double notStored = 0.0;
  const double delay = DataDelay_StimDecode(n, sequence, notStored);
  // With the limit at the delay, only not-stored time after the delay moves the segment's start
  // back.
  const SegmentTimes t = TimesOf(n, sequence, channel, segment, delay);
  double s = t.start;
  double d = t.duration;
  // The same shift as in ChannelLengthIn: a segment beginning before the data keeps only the part
  // after it, and one lying wholly before the data ends with no length.
  if (d > 0.0) s = s - delay - t.notStoredAfter;
  if (s < 0.0) {
    d += s;
    s = 0.0;
  }
  if (d < 0.0) {
    s = 0.0;
    d = 0.0;
  }
  startPoint = Points_StimDecode(s, interval);
  seconds = d;
}

int32_t ChannelPoints_StimDecode(int32_t n, StimulationRecord* sequence, StimChannelRecord* segmentChannel,
                                 StimChannelRecord* adChannel) {
  if (sequence == nullptr || segmentChannel == nullptr || adChannel == nullptr) return 0;
  int32_t start = 0;
  int32_t count = 0;
  // AD samples are spaced CompressionFactor sample intervals apart, and start plus count is the
  // number of points up to the end of the last segment.
  SegmentPoints_StimDecode(n, sequence, segmentChannel, adChannel->CompressionFactor * sequence->SampleInterval,
                           Entries_Tree(segmentChannel), start, count);
  return start + count;
}

bool VariableDuration_StimDecode(StimulationRecord* sequence, StimChannelRecord* channel) {
  StimChannelRecord* source = GetChannelTimeSource_StimDecode(channel);
  if (sequence == nullptr || source == nullptr) return false;
  for (int32_t j = 1; j <= Entries_Tree(source); ++j) {
    const StimSegmentRecord* s = Segment_Stim(source, j);
    // Any time increment or time factor makes the durations vary between sweeps.
    if (s->DeltaTFactor != 1.0 || s->DeltaTIncrement != 0.0) return true;
    // With scan rates, a ramp whose voltages change between sweeps also changes its duration.
    if (sequence->UseScanRates && s->SegmentClass == Ramp_Stim && !NoVoltageIncrement(s)) return true;
  }
  return false;
}

int32_t MaxChannelPoints_StimDecode(StimulationRecord* sequence, StimChannelRecord* segmentChannel,
                                    StimChannelRecord* adChannel) {
  int32_t most = 0;
  for (int32_t n = 1; n <= LastSweepToScan(sequence, segmentChannel); ++n)
    most = std::max(most, ChannelPoints_StimDecode(n, sequence, segmentChannel, adChannel));
  return most;
}

int32_t MaxSweepPoints_StimDecode(StimulationRecord* sequence) {
  if (sequence == nullptr) return 0;
  // Sequences whose durations never vary are measured at sweep 1 only.
  const int32_t sweeps = SequenceVariable(sequence) ? Sweeps(sequence) : 1;
  int32_t most = 0;
  for (int32_t n = 1; n <= sweeps; ++n) {
    for (int32_t c = 1; c <= Entries_Tree(sequence); ++c) {
      StimChannelRecord* channel = Channel_Stim(sequence, c);
      // Each channel is paired with the channel its link names, which supplies the segments.
      StimChannelRecord* linked = Channel_Stim(sequence, channel->LinkChannel);
      // The scan ends at the first channel whose link does not resolve, and later channels are not
      // counted.
      if (linked == nullptr) break;
      most = std::max(most, ChannelPoints_StimDecode(n, sequence, linked, channel));
    }
  }
  return most;
}

double SweepLength_StimDecode(int32_t n, StimulationRecord* sequence) {
  double most = 0.0;
  for (int32_t c = 1; c <= Entries_Tree(sequence); ++c)
    most = std::max(most, ChannelLength(n, sequence, Channel_Stim(sequence, c), true));
  return most;
}

double MaxSweepLength_StimDecode(StimulationRecord* sequence) {
  if (sequence == nullptr) return 0.0;
  const int32_t sweeps = SequenceVariable(sequence) ? Sweeps(sequence) : 1;
  double most = 0.0;
  for (int32_t n = 1; n <= sweeps; ++n) most = std::max(most, SweepLength_StimDecode(n, sequence));
  return most;
}

double PageWidth_StimDecode(StimulationRecord* sequence) {
  // Each timing source gets one TimingScans shared across its sweeps, so its holding steps are
  // reused.
  return MostOverTimingChannels(sequence, [sequence](StimChannelRecord* source) {
    TimingScans scans(sequence, source);
    double most = 0.0;
    const int32_t last = LastSweepToScan(sequence, source);
    for (int32_t n = 1; n <= last; ++n)
      most = std::max(most, ChannelLengthIn(n, sequence, source, false, scans));
    return most;
  });
}

double DefPageWidth_StimDecode(StimulationRecord* sequence) {
  if (sequence == nullptr) return 0.0;
  int32_t m = 1;
  // The largest compression factor of any channel sets how much time 1000 samples cover.
  for (int32_t c = 1; c <= Entries_Tree(sequence); ++c) m = std::max(m, Channel_Stim(sequence, c)->CompressionFactor);
  const double wanted = 1000.0 * sequence->SampleInterval * m;
  // Picks the smallest width that holds 1000 compressed samples: an interval of 1e-4 with a factor
  // of 2 wants 0.2 and gets 1.0; anything above 10000 is capped at 10000.
  for (double width : {1.0, 10.0, 100.0, 1000.0, 10000.0})
    if (width >= wanted) return width;
  return 10000.0;
}

double SweepTemplateLength_StimDecode(int32_t n, StimulationRecord* sequence) {
  double most = 0.0;
  for (int32_t c = 1; c <= Entries_Tree(sequence); ++c)
    most = std::max(most, ChannelTemplateLength(n, sequence, Channel_Stim(sequence, c), false, false));
  return most;
}

int32_t SweepTemplatePoints_StimDecode(int32_t n, StimulationRecord* sequence) {
  if (sequence == nullptr) return 0;
  return Points_StimDecode(SweepTemplateLength_StimDecode(n, sequence), sequence->SampleInterval);
}

double MaxChannelTemplateLength_StimDecode(StimulationRecord* sequence, StimChannelRecord* channel) {
  if (sequence == nullptr || channel == nullptr) return 0.0;
  return MostTemplateLength(sequence, GetChannelTimeSource_StimDecode(channel), false);
}

int32_t MaxChannelTemplatePoints_StimDecode(StimulationRecord* sequence, StimChannelRecord* channel) {
  if (sequence == nullptr) return 0;
  return Points_StimDecode(MaxChannelTemplateLength_StimDecode(sequence, channel), sequence->SampleInterval);
}

double MaxSweepTemplateLength_StimDecode(StimulationRecord* sequence) {
  return MostOverTimingChannels(sequence, [sequence](StimChannelRecord* source) {
    return MostTemplateLength(sequence, source, false);
  });
}

double PGF_CartoonLength_StimDecode(StimulationRecord* sequence) {
  return MostOverTimingChannels(sequence, [sequence](StimChannelRecord* source) {
    return MostTemplateLength(sequence, source, true);
  });
}

int32_t TotalSweepSamples_StimDecode(int32_t n, StimulationRecord* sequence) {
  if (sequence == nullptr) return 0;
  double most = 0.0;
  for (int32_t c = 1; c <= Entries_Tree(sequence); ++c)
    most = std::max(most, ChannelTemplateLength(n, sequence, Channel_Stim(sequence, c), false, true));
  // The longest channel, continuous segments included, converted to samples.
  return Points_StimDecode(most, sequence->SampleInterval);
}

int32_t TotalSeriesSamples_StimDecode(StimulationRecord* sequence) {
  int32_t most = 0;
  // Every sweep is looked at, whether or not the durations vary.
  for (int32_t n = 1; n <= Sweeps(sequence); ++n) most = std::max(most, TotalSweepSamples_StimDecode(n, sequence));
  return most;
}

double TotalSeriesDuration_StimDecode(StimulationRecord* sequence) {
  if (sequence == nullptr) return 0.0;
  double sum = 0.0;
  for (int32_t n = 1; n <= sequence->NumberSweeps; ++n) sum += SweepTemplateLength_StimDecode(n, sequence);
  // The sweep templates plus the pauses between them: 3 sweeps of 0.1 with an interval of 1 give
  // 2.3.
  return sum + (sequence->NumberSweeps - 1) * sequence->SweepInterval;
}

double MinSweepInterval_StimDecode(StimulationRecord* sequence) {
  if (sequence == nullptr) return 0.0;
  // Every sweep except the last is looked at; a one-sweep sequence looks at sweep 1.
  const int32_t last = sequence->NumberSweeps > 1 ? sequence->NumberSweeps - 1 : 1;
  int32_t most = 0;
  for (int32_t n = 1; n <= last; ++n) most = std::max(most, TotalSweepSamples_StimDecode(n, sequence));
  return most * sequence->SampleInterval;
}

int32_t MaxCondPoints_StimDecode(int32_t n, StimulationRecord* sequence) {
  if (sequence == nullptr) return 0;
  int32_t most = 0;
  for (int32_t c = 1; c <= Entries_Tree(sequence); ++c) {
    StimChannelRecord* channel = Channel_Stim(sequence, c);
    double notStored = 0.0;
    for (int32_t j = 1; j <= Entries_Tree(channel); ++j) {
      StimSegmentRecord* segment = Segment_Stim(channel, j);
      // Not-stored time is summed per channel over all its segments, and the channel with the most
      // sets the result.
      if (!SegmentStored_StimDecode(segment)) notStored += SegmentDuration_StimDecode(n, sequence, channel, segment);
    }
    most = std::max(most, Points_StimDecode(notStored, sequence->SampleInterval));
  }
  return most;
}

void GetVoltRange_StimDecode(StimulationRecord* sequence, StimChannelRecord* channel, double h, double& min,
                             double& max) {
  if (sequence == nullptr || channel == nullptr) return;
  // Null inputs leave min and max as the caller set them.
  const int32_t N = Sweeps(sequence);
  // One scan with the caller's holding h serves every segment and sweep, so holding steps are
  // computed once per sweep.
  ChannelScan scan(sequence, channel, h);
  std::vector<int32_t> sweeps;
  // The range starts at the holding of sweep 1, which is the base h.
  min = max = scan.Holding(1);
  double p = 0.0;
  double q = 0.0;
  bool sine = false;
  bool chirp = false;
  for (int32_t j = 1; j <= Entries_Tree(channel); ++j) {
    StimSegmentRecord* segment = Segment_Stim(channel, j);
    sine = sine || segment->SegmentClass == Sine_Stim;
    chirp = chirp || segment->SegmentClass == Chirp_Stim;
    // A segment whose value cannot change between sweeps and whose holding stays fixed is looked
    // at in sweep 1 only.
    const bool once = !channel->SetLastSegAmpl &&
                      (segment->VoltageSource == HoldingSource_Stim || NoVoltageIncrement(segment));
    if (once)
      EverySweep(1, sweeps);
    else
      VoltageSweeps(N, sequence, scan, segment, sweeps);
    // The square's bounds p and q do not depend on the sweep, so a sweep left
    // out can only give levels within those of the sweeps looked at.
    for (int32_t n : sweeps) {
      const double v = VoltageIn(scan, n, sequence, segment);
      min = std::min(min, v);
      max = std::max(max, v);
      if (segment->SegmentClass != Square_Stim) continue;
      const double cycle = Hook_GetSquareCycleDuration_LockIn(channel, segment->Duration);
      // w is the number of whole cycles in the segment: a duration of 0.1 with a cycle of 0.02
      // gives 5, and w times the base increment is the largest shift the square's base reaches.
      const double w = cycle > 0.0 ? std::round(segment->Duration / cycle) : 0.0;
      // A negative or NaN factor flips the sign between odd and even sweeps, so with more than one
      // sweep both signs are tried.
      const int32_t signs = !(segment->DeltaVFactor >= 0.0) && N > 1 ? 2 : 1;
      for (int32_t s = 1; s <= signs; ++s) {
        // The square's base shift goes with the sign of the sweep; a positive shift raises the
        // upper level and a negative one lowers the lower level.
        const double b = w * channel->SquareBaseIncrement * SegmentBaseSign_StimDecode(s, sequence, segment);
        const double pos = Hook_GetSquarePosAmplitude_LockIn(channel);
        const double neg = Hook_GetSquareNegAmplitude_LockIn(channel);
        if (b >= 0.0) {
          p = std::max(p, pos + b);
          q = std::min(q, neg);
        } else {
          p = std::max(p, pos);
          q = std::min(q, neg + b);
        }
        min = std::min(min, v - std::fabs(q));
        max = std::max(max, v + std::fabs(p));
      }
    }
  }
  // The sine or chirp amplitude widens the extremes found over all segments; when a sine is
  // present, p and q are reset to its amplitude first.
  if (sine || chirp) {
    if (sine) {
      p = Hook_GetSineAmplitude_LockIn(channel);
      q = -p;
    }
    if (chirp) {
      const double a = std::fabs(Hook_GetAmplitude_Chirp(channel));
      p = std::max(p, a);
      q = std::min(q, -a);
    }
    max = std::max(max, max + p);
    min = std::min(min, min + q);
  }
  // The holding that the last sweep leaves also falls within the range.
  const double last = scan.Holding(N);
  min = std::min(min, last);
  max = std::max(max, last);
}

void GetScanrateRange_StimDecode(StimulationRecord* sequence, StimChannelRecord* channel, double h, double& min,
                                 double& max) {
  if (sequence == nullptr || channel == nullptr) return;
  // The largest finite double, so the first rate found replaces both bounds.
  constexpr double Huge = 1.797693134862314e308;
  min = Huge;
  max = -Huge;
  bool ramp = false;
  // Voltages use the caller's holding h, while durations use the channel's own holding, as
  // SegmentDuration_StimDecode does.
  ChannelScan levels(sequence, channel, h);
  ChannelScan durations(sequence, channel, channel->Holding);
  for (int32_t j = 1; j <= Entries_Tree(channel); ++j) {
    StimSegmentRecord* segment = Segment_Stim(channel, j);
    if (segment->SegmentClass != Ramp_Stim) continue;
    ramp = true;
    StimSegmentRecord* previous = Segment_Stim(channel, j - 1);
    const bool once = !channel->SetLastSegAmpl &&
                      (segment->VoltageSource == HoldingSource_Stim || NoVoltageIncrement(segment));
    for (int32_t n = 1; n <= (once ? 1 : Sweeps(sequence)); ++n) {
      const double d = DurationIn(n, sequence, channel, segment, &durations);
      // Ramps with no positive duration in a sweep give no rate there.
      if (!(d > 0.0)) continue;
      // The rate is signed: the change from the previous segment's voltage, or from the holding
      // when there is none, divided by the duration.
      const double from = previous != nullptr ? VoltageIn(levels, n, sequence, previous) : levels.Holding(n);
      const double rate = (VoltageIn(levels, n, sequence, segment) - from) / d;
      min = std::min(min, rate);
      max = std::max(max, rate);
    }
  }
  if (!ramp) min = max = 0.0;
}

void GetLeakRange_StimDecode(StimulationRecord* sequence, StimChannelRecord* channel, double& min, double& max) {
  if (sequence == nullptr || channel == nullptr) return;
  double lowest = channel->Holding;
  double highest = channel->Holding;
  bool any = false;
  ChannelScan scan(sequence, channel, channel->Holding);
  std::vector<int32_t> sweeps;
  for (int32_t j = 1; j <= Entries_Tree(channel); ++j) {
    StimSegmentRecord* segment = Segment_Stim(channel, j);
    if (segment->VoltageSource == HoldingSource_Stim) continue;
    if (NoVoltageIncrement(segment))
      EverySweep(1, sweeps);
    else
      VoltageSweeps(Sweeps(sequence), sequence, scan, segment, sweeps);
    for (int32_t n : sweeps) {
      const double v = VoltageIn(scan, n, sequence, segment);
      lowest = any ? std::min(lowest, v) : v;
      highest = any ? std::max(highest, v) : v;
      any = true;
    }
  }
  // Leak pulses are the segment voltages' offsets from the holding, scaled by LeakSize;
  // holding-sourced segments are skipped.
  double lo = channel->LeakSize * (lowest - channel->Holding);
  double hi = channel->LeakSize * (highest - channel->Holding);
  // Alternating leaks with more than one leak use both signs, so lo = -2 with hi = 5 becomes -5 to
  // 5.
  if (channel->LeakAlternate && sequence->NumberLeaks > 1) {
    hi = std::max(hi, -lo);
    lo = std::min(lo, -hi);
  }
  // LeakHoldMode 1 places the leak holding relative to the channel's holding; other modes use it
  // as an absolute level.
  const double base = channel->LeakHoldMode == 1 ? channel->LeakHolding + channel->Holding : channel->LeakHolding;
  min = lo + base;
  max = hi + base;
}

bool IndexToAmplitude_StimDecode(void* trace, StimulationRecord* sequence, int32_t n, int32_t index,
                                 double& amplitude, StringRef unit) {
  // On failure the amplitude is NaN and the unit is empty.
  amplitude = std::numeric_limits<double>::quiet_NaN();
  Assign_Strings(unit, "");
  StimChannelRecord* channel = GetTraceDASource_StimDecode(trace, sequence);
  StimTraceFacts facts{};
  if (channel == nullptr || channel->DacMode == ModeOff_Stim || !Hook_TraceFacts_Pulsed(trace, facts)) return false;
  Assign_Strings(unit, ConstStringRef(channel->DacUnit));
  const double interval = facts.xInterval;
  StimSegmentRecord* found = nullptr;
  int32_t start = 0;
  int32_t count = 0;
  for (int32_t j = 1; j <= Entries_Tree(channel); ++j) {
    // The segment whose stored samples contain index is found with the trace's own x interval.
    SegmentPoints_StimDecode(n, sequence, channel, interval, j, start, count);
    if (count > 0 && index >= start && index < start + count) {
      found = Segment_Stim(channel, j);
      break;
    }
  }
  if (found == nullptr) return false;
  double v = SegmentVoltage_StimDecode(n, sequence, channel, found, channel->Holding);
  const double duration = SegmentDuration_StimDecode(n, sequence, channel, found);
  // The time within the segment, taking its stored samples to end at its end. For example, with a
  // duration of 0.02, an interval of 0.001, start 0, count 15 and index 10, t is 0.015.
  const double t = duration - interval * (start + count - index);
  if (found->SegmentClass == Sine_Stim) {
    // P is one cycle in samples; the sample's place in the cycle gives the sine phase.
    const int32_t P = Points_StimDecode(Hook_GetSineCycleDuration_LockIn(channel, duration), interval);
    if (P > 0)
      v += std::sin((Points_StimDecode(t, interval) % P) * 2.0 * M_PI / P) * Hook_GetSineAmplitude_LockIn(channel);
  } else if (found->SegmentClass == Square_Stim) {
    const int32_t P = Points_StimDecode(Hook_GetSquareCycleDuration_LockIn(channel, duration), interval);
    if (P > 0) {
      // w counts the whole cycles already passed, and the base increment grows with it.
      const int32_t w = int32_t(std::trunc(t / interval)) / P;
      const int32_t i = Points_StimDecode(t, interval) % P;
      const double sign = SegmentBaseSign_StimDecode(n, sequence, found);
      const double b = channel->SquareBaseIncrement * w * sign;
      // With P = 20 and a factor of 0.5, samples 10..19 of each cycle take the negative level and
      // samples 0..9 the positive one.
      if (channel->SquareDurationFactor < 1.0 &&
          Points_StimDecode(P * Hook_GetDurationFactor_LockIn(channel), 1.0) <= i)
        v = Hook_GetSquareNegAmplitude_LockIn(channel) * sign + v + b;
      else
        v = Hook_GetSquarePosAmplitude_LockIn(channel) * sign + v + b;
    }
  } else if (found->SegmentClass == Ramp_Stim) {
    // A ramp runs linearly from the previous segment's voltage, or from the holding for the first
    // segment, up to its own voltage.
    const int32_t entry = GetEntry_Tree(found);
    const double from = entry > 1 ? SegmentVoltage_StimDecode(n, sequence, channel, Segment_Stim(channel, entry - 1),
                                                              channel->Holding)
                                  : ChannelHolding_StimDecode(n, sequence, channel, channel->Holding);
    // A ramp of zero duration keeps its end voltage.
    if (duration > 0.0) v = (v - from) * t / duration + from;
  }
  amplitude = DisplayAmplitude(channel, v);
  return true;
}

double SegmentAmplitude_StimDecode(void* sweep, void* trace, StimulationRecord* sequence, StimSegmentRecord* segment) {
  StimChannelRecord* channel = GetTraceDASource_StimDecode(trace, sequence);
  if (channel == nullptr) return 0.0;
  int32_t sweepCount = 1;
  double daHolding = channel->Holding;
  double holding = channel->Holding;
  // Only analog DA channels numbered below 16 ask the sweep for a DA holding; -1 asks for none.
  const int32_t da = channel->DacMode == ModeAnalog_Stim && channel->DacChannel < 16 ? channel->DacChannel : -1;
  // The sweep facts supply the sweep number used below, and a DA holding that replaces the
  // channel's holding only for such analog channels.
  if (Hook_SweepFacts_Pulsed(sweep, da, sweepCount, daHolding) && da >= 0) holding = daHolding;
  return DisplayAmplitude(channel, SegmentVoltage_StimDecode(sweepCount, sequence, channel, segment, holding));
}

double OldTraceHolding_StimDecode(void* trace, int32_t n, StimulationRecord* sequence) {
  StimChannelRecord* channel = GetTraceDASource_StimDecode(trace, sequence);
  if (channel == nullptr) return 0.0;
  // The holding of sweep n after the steps of the earlier sweeps, in display units.
  return DisplayAmplitude(channel, ChannelHolding_StimDecode(n, sequence, channel, channel->Holding));
}

void InitModule_StimDecode() {
  // Lets other modules compute template voltages through the hook without depending on this file.
  Hook_SegmentTemplateVoltage_StimDecode = SegmentTemplateVoltage_StimDecode;
}
