/*
 * Validates a stimulation sequence and its channels before use, repairing some fields and refusing
 * others with an error text. Check_CheckStim is the entry point: it checks sequence-wide settings
 * and the sample interval, then runs every channel through CheckChannel, which checks time ranges,
 * AD and DA settings and segments and gathers shared state in a ChannelPass. A TimeFigures object
 * caches sequence-wide time figures across that pass and is cleared when a channel's check changes
 * timing. Every refusal goes through Refuse_CheckStim, which writes the global
 * ErrorMessage_CheckStim and, when interactive, shows an alert. Checks from other subsystems come
 * in through the Hook_ function pointers, whose defaults accept everything.
 */
#include "stimulus/CheckStim.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "daq/BrioBase.h"
#include "runtime/Decode.h"
#include "runtime/RealTime.h"
#include "runtime/TermIO.h"
#include "stimulus/CheckStimInternal.h"
#include "stimulus/StimDecode.h"
#include "stimulus/StimGen.h"
#include "storage/Digitizer.h"
#include "storage/Hooks.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"

// Holds the latest composed message; ComposeMessage_CheckStim overwrites it, and Check_CheckStim
// clears it at the start.
char ErrorMessage_CheckStim[257] = "";

namespace {

// Default for Hook_MaxDacVolt_Kova5n: it ignores both arguments and returns the configured maximum
// output volts, or the interface default when the configured value is zero or less.
double InterfaceLimit(int32_t, bool) {
  return State_StimBase.MaxOutVolts > 0.0 ? State_StimBase.MaxOutVolts : MaxOutVolts_BrioBase;
}
// These defaults accept every sequence and channel and leave message texts untouched;
// Check_CheckStim compares the hooks against them to learn whether another subsystem has installed
// its own checks.
bool NoImon(int32_t) { return false; }
bool AcceptSequence(StimulationRecord*, StringRef) { return true; }
bool AcceptPhoto(StimulationRecord*, StimChannelRecord*, bool, StringRef) { return true; }
bool AcceptStim(StimChannelRecord*, StringRef) { return true; }
bool AcceptChannel(StimulationRecord*, StimChannelRecord*, bool) { return true; }
bool AcceptChirp(StimulationRecord*, StimChannelRecord*, bool, StringRef) { return true; }
// Default for Hook_AmplKind_Amplifier; when LeakCompMode is 1, any result other than 3 makes
// GetMinSampleInterval set LeakCompMode to 0.
int32_t NoAmplifier() { return 4; }
void KeepDefaults(StimulationRecord*, StimChannelRecord*) {}

// Upper bound on the traces GetNumberOfTraces_CheckStim may count for one sequence.
constexpr int32_t MaxTraces = 32;
// 2^31 - 1 bytes; the running stimulus size of all channels must stay at or below it.
constexpr double MaxBytes = 2147483647.0;

// Both digital modes count as digital here: a port word and a single bit.
bool IsDigital(const StimChannelRecord* c) {
  return c->DacMode == ModeDigitalPort_Stim || c->DacMode == ModeDigitalBit_Stim;
}

// A segment whose duration is the same in every sweep.
bool FixedDuration(const StimulationRecord* sequence, const StimSegmentRecord* segment) {
  // A duration increment changes the time per sweep. Without scan rates only a factor of exactly 1
  // keeps it fixed; with scan rates the factor is not consulted, and only a ramp counts as
  // varying.
  if (segment->DeltaTIncrement != 0.0) return false;
  if (!sequence->UseScanRates) return segment->DeltaTFactor == 1.0;
  return segment->SegmentClass != Ramp_Stim;
}

// The shortest and longest duration of a timing segment over all sweeps; one
// sweep tells them for a fixed duration, however many sweeps a file claims.
void GetSegTimeRange(StimulationRecord* sequence, StimChannelRecord* timing, StimSegmentRecord* segment,
                     double& shortest, double& longest) {
  // std::min keeps a sweep count of zero or less as it is and turns, for example, 500 into 1.
  const int32_t sweeps = FixedDuration(sequence, segment) ? std::min(sequence->NumberSweeps, 1) : sequence->NumberSweeps;
  SegmentDurationRange_StimDecode(sweeps, sequence, timing, segment, shortest, longest);
}

// Adds a line break only for alerts; non-interactive texts run on as one line.
void Line(StringRef text, bool interactive) {
  if (interactive) Concat_Strings(text, LF_Alert);
}

// The limit is shown truncated in units, thousands or millions: 99999 prints "99999 ", 250000
// prints "250 k", 150000000 prints "150 M".
void WriteLimit(StringRef text, int32_t limit) {
  if (limit > 99999999) {
    Integer_Decode(limit / 1000000, text, 0);
    Concat_Strings(text, " M");
  } else if (limit <= 99999) {
    Integer_Decode(limit, text, 0);
    Concat_Strings(text, " ");
  } else {
    Integer_Decode(limit / 1000, text, 0);
    Concat_Strings(text, " k");
  }
}

void WriteRequested(StringRef text, double r) {
  // Adding just under one before rounding makes the shown figure always exceed r/1000 (or r/1e6),
  // while WriteLimit truncates, so within one unit a request above the limit never prints as the
  // limit's figure: limit 100000 shows "100 k", and request 100001 gives 100.001 + 0.9999, rounded
  // to "101 k".
  constexpr double c = 0.9998999999999999;
  if (r >= 1e8) {
    Integer_Decode(int32_t(std::lround(c + r / 1e6)), text, 0);
    Concat_Strings(text, " M");
  } else if (r <= 99999) {
    Integer_Decode(int32_t(std::lround(r)), text, 0);
    Concat_Strings(text, " ");
  } else {
    Integer_Decode(int32_t(std::lround(c + r / 1000)), text, 0);
    Concat_Strings(text, " k");
  }
}

// Builds a three-line text: the title, then the limit and the requested count, each after a tab
// and both counted in samples.
void TimeRangeError(StringRef message, const char* title, int32_t limit, double requested) {
  Assign_Strings(message, ConstStringRef(title, int32_t(std::strlen(title)) - 1));
  Concat_Strings(message, LF_Alert);
  Concat_Strings(message, "max:");
  Concat_Strings(message, TAB_Alert);
  WriteLimit(message, limit);
  Concat_Strings(message, "samples");
  Concat_Strings(message, LF_Alert);
  Concat_Strings(message, "      requesting:");
  Concat_Strings(message, TAB_Alert);
  WriteRequested(message, requested);
  Concat_Strings(message, "samples");
}

// What the time-range check of a channel takes from the whole sequence: the
// page width and the template length of channel 1, which most channels take
// their timing from. A pass over the channels takes them once, not once per
// channel, and takes them anew after a channel's check changed its timing.
class TimeFigures {
 public:
  // Each figure is computed on first request and kept until Forget.
  explicit TimeFigures(StimulationRecord* sequence) : sequence_(sequence) {}
  double PageWidth() {
    if (!pageKnown_) page_ = PageWidth_StimDecode(sequence_);
    pageKnown_ = true;
    return page_;
  }
  double TemplateLength(StimChannelRecord* timing) {
    // Only channel 1's template length is cached; any other time source is computed afresh on
    // every call.
    if (timing != Channel_Stim(sequence_, 1)) return MaxChannelTemplateLength_StimDecode(sequence_, timing);
    if (!firstKnown_) first_ = MaxChannelTemplateLength_StimDecode(sequence_, timing);
    firstKnown_ = true;
    return first_;
  }
  // Must follow any change to timing, or later channels are checked against stale figures.
  void Forget() { pageKnown_ = firstKnown_ = false; }

 private:
  StimulationRecord* sequence_;
  // Each flag tells whether the value below it has been computed since construction or the last
  // Forget.
  bool pageKnown_ = false;
  bool firstKnown_ = false;
  double page_ = 0.0;
  double first_ = 0.0;
};

// Gives bytes as the channel's stimulus size and, on failure, an error text. Sample points are the
// page width over the interval, divided by compression; stimulus points are the template length
// over the interval, at 2 bytes each, or 4 when stored as real. Example: a 1 s page at 10 µs with
// factor 2 gives 50000 sample points; a 0.5 s template gives 50000 stimulus points and 100000
// bytes.
bool TimeRange(StimulationRecord* s, StimChannelRecord* c, TimeFigures& figures, StimChannelRecord* timing,
               double& bytes, StringRef message) {
  // Cleared first so every early return leaves zero bytes and an empty message.
  bytes = 0.0;
  Clear_Strings(message);
  // The potentiostat's stimulus ranging picks the range itself.
  if (ProgramKind_StimBase == KindPotentiostat_StimBase && Settings_Setup.Pot_StimRange) return true;
  // A missing sequence or channel, or an interval that is zero, negative or NaN, passes unchecked;
  // the negated comparison is what also catches NaN.
  if (s == nullptr || c == nullptr || !(s->SampleInterval > 0.0)) return true;
  // A compression factor below 1 counts as 1, so the division never uses zero or a negative value.
  const int32_t factor = c->CompressionFactor > 0 ? c->CompressionFactor : 1;
  const double samplePoints = figures.PageWidth() / s->SampleInterval / factor;
  const double stimPoints = figures.TemplateLength(timing) / s->SampleInterval;
  bytes = stimPoints * ((c->CompressionMode & StoreAsReal_Stim) != 0 ? 4.0 : 2.0);
  // Sample points are checked before stimulus points, so only the first limit exceeded is
  // reported.
  if (samplePoints > State_StimBase.MaxSamplePoints) {
    TimeRangeError(message, "Too many sample points:", State_StimBase.MaxSamplePoints, samplePoints);
    return false;
  }
  if (stimPoints > State_StimBase.MaxStimPoints) {
    TimeRangeError(message, "Too many stimulus points:", State_StimBase.MaxStimPoints, stimPoints);
    return false;
  }
  return true;
}

// State shared by CheckChannel across one pass over a sequence's channels.
struct ChannelPass {
  // True for each DAC not yet claimed by an earlier analog channel in this pass; Check_CheckStim
  // fills it with true.
  bool free[DacChannels_BrioBase];
  // Set when any channel has a continuous segment; such a pass may not also use leak pulses.
  bool continuous;
  // Set when any channel with an output uses leak pulses.
  bool leak;
  // Running sum of the channels' stimulus bytes, compared with MaxBytes after each channel.
  double total;
  // The caller's cache of sequence-wide time figures, shared by all channels.
  TimeFigures* figures;
  bool timingChanged;  // the channel's check changed what the figures rest on
};

// The output limit of a channel's levels.
double OutputLimit(StimulationRecord*, StimChannelRecord* c) {
  // Non-analog outputs are limited to 65535; analog outputs with stim scaling ask the hook, whose
  // second argument is whether AmplMode is 2; wavelength and imaging outputs keep 65535.
  double max = 65535.0;
  if (c->DacMode != ModeAnalog_Stim) return max;
  if ((c->StimToDac & UseStimScale_Stim) != 0) return Hook_MaxDacVolt_Kova5n(c->DacChannel, c->AmplMode == 2);
  if ((c->StimToDac & Wavelength_Stim) != 0) return max;
  if ((c->StimToDac & Imaging_Stim) != 0) return max;
  // For plain analog outputs the volt limit is divided by the magnitude of the DAC's scaling
  // factor when the DAC is in range and its factor nonzero: 10 V with a factor of -2 gives 5.
  const double volts = State_StimBase.MaxOutVolts > 0.0 ? State_StimBase.MaxOutVolts : MaxOutVolts_BrioBase;
  double factor = 1.0;
  if (c->DacChannel >= 0 && c->DacChannel < DacChannels_Setup && IO_Digitizer.daChannels[c->DacChannel].factor != 0.0)
    factor = std::fabs(IO_Digitizer.daChannels[c->DacChannel].factor);
  return volts / factor;
}

// Digital channels get a fixed text; analog ones name current or voltage, the direction, and the
// limit with its unit, and above picks the sign written before the limit.
void LevelMessage(StringRef text, const char* prefix, const StimChannelRecord* c, double max, bool above,
                  bool interactive) {
  Assign_Strings(text, ConstStringRef(prefix, int32_t(std::strlen(prefix)) - 1));
  if (IsDigital(c)) {
    Concat_Strings(text, "Amplitude too large, maximum is 65535");
    return;
  }
  // The same test as OutputLimit's hook argument decides whether the limit is a current.
  const bool current = (c->StimToDac & UseStimScale_Stim) != 0 && c->AmplMode == 2;
  Concat_Strings(text, current ? ConstStringRef("Current") : ConstStringRef("Voltage"));
  if (above) {
    Concat_Strings(text, " too large, maximum is:");
    Line(text, interactive);
    Concat_Strings(text, "+ ");
  } else {
    Concat_Strings(text, " too low, minimum is:");
    Line(text, interactive);
    Concat_Strings(text, "- ");
  }
  if (current) {
    Engineering_Decode(1.000000000000001E-9 * max, text, 7);
    Concat_Strings(text, "A");
  } else {
    Engineering_Decode(max, text, 7);
    Concat_Strings(text, "V");
  }
}

// Gives the shortest allowed interval and, through physical, the count GetChannelInfo_StimGen
// returns; the rest applies only when LeakCompMode is 1.
bool GetMinSampleInterval(StimulationRecord* s, bool interactive, double& shortest, int32_t& physical) {
  physical = GetChannelInfo_StimGen(s, true, shortest);
  if (s->LeakCompMode != 1) return true;
  // With another amplifier kind, hardware leak compensation is switched off in the sequence rather
  // than refused.
  if (Hook_AmplKind_Amplifier() != 3) {
    s->LeakCompMode = 0;
    return true;
  }
  int32_t outputs = 0;
  bool bits = false;
  bool leak = false;
  bool special = false;
  // Each analog or digital-port channel counts as one output, and all digital-bit channels
  // together add one more after the loop.
  for (int32_t i = 1; i <= Entries_Tree(s); ++i) {
    StimChannelRecord* c = Channel_Stim(s, i);
    if (c->DacMode == ModeAnalog_Stim || c->DacMode == ModeDigitalPort_Stim) ++outputs;
    if (c->DacMode == ModeDigitalBit_Stim) bits = true;
    if (c->DacMode == ModeAnalog_Stim) {
      leak = leak || c->LeakOn;
      special = special || c->DacChannel == 10 || c->DacChannel == 13;
    }
  }
  if (bits) ++outputs;
  if (!leak) return true;
  // The negative-delay rule and the doubling below apply only when some analog channel actually
  // has leak pulses on.
  if (s->LeakDelay >= 0.0)
    return Refuse_CheckStim(s, 0, "Hardware leak correction requires Leak Delay to be negative.", interactive);
  // Example: two analog outputs, neither on DAC 10 or 13, make an even count, so a 5 µs minimum
  // becomes 10 µs.
  if (!special && outputs % 2 == 0) shortest *= 2.0;
  return true;
}

// Step 6 of the sequence check: the sample interval within the interface's
// limits, or set to a limit when the user agrees.
bool CheckIntervalLimits(StimulationRecord* s, bool interactive, bool& limitSet) {
  double shortest = 0.0;
  int32_t physical = 0;
  if (!GetMinSampleInterval(s, interactive, shortest, physical)) return false;
  // The small tolerances keep an interval that equals a limit up to rounding from being refused;
  // the maximum is 1 s.
  const bool tooShort = s->SampleInterval < 0.99999 * shortest;
  const bool tooLong = s->SampleInterval > 1.00001 * 1.0;
  if (!tooShort && !tooLong) return true;
  char text[200];
  if (tooShort) {
    Assign_Strings(text, "Sample interval too short, minimum is:  ");
    if (interactive) {
      Concat_Strings(text, LF_Alert);
      Concat_Strings(text, TAB_Alert);
    }
    Engineering_Decode(shortest, text, 6);
  } else {
    Assign_Strings(text, "Sample interval too long, maximum is:  ");
    Engineering_Decode(1.0, text, 6);
  }
  Concat_Strings(text, "s for ");
  Integer_Decode(physical, text, 0);
  Concat_Strings(text, " input channels");
  // Composed first so both the alert and a non-interactive caller find the text in
  // ErrorMessage_CheckStim.
  ComposeMessage_CheckStim(s, 0, text, interactive);
  if (!interactive) return false;
  Hook_Beep_Alert();
  const char* set = tooShort ? "Set Min." : "Set Max.";
  // Only the first button, which offers the limit, accepts; any other answer refuses the sequence.
  if (Hook_Choice_Alert(ConstStringRef(ErrorMessage_CheckStim), ConstStringRef(set, int32_t(std::strlen(set)) - 1),
                        ConstStringRef("Cancel"), ConstStringRef(""), 1) != 1)
    return false;
  // limitSet tells Check_CheckStim that the interval was just set to a limit.
  s->SampleInterval = tooShort ? shortest : 1.0;
  limitSet = true;
  return true;
}

bool CheckSegments(StimulationRecord* s, StimChannelRecord* c, int32_t index, ChannelPass& pass, bool interactive,
                   bool autoCorrect, bool& sine, bool& square, bool& chirp, bool& lockInSegment) {
  // Durations come from the channel's time source, which may be another channel; segment j of both
  // is read together.
  StimChannelRecord* timing = GetChannelTimeSource_StimDecode(c);
  const int32_t count = Entries_Tree(c);
  for (int32_t j = 1; j <= count; ++j) {
    StimSegmentRecord* segment = Segment_Stim(c, j);
    StimSegmentRecord* ts = Segment_Stim(timing, j);
    // The walk stops at the end of the shorter of the two segment lists.
    if (segment == nullptr || ts == nullptr) break;
    // A segment may hold at most 1e9 samples: with a 10 µs interval, up to 10000 s.
    const double longest = 1e9 * s->SampleInterval;
    if (ts->Duration > 1.000001 * longest) {
      char text[257] = "Too many points per segment:";
      Concat_Strings(text, TAB_Alert);
      Scientific_Decode(ts->Duration / s->SampleInterval, text, 16);
      Line(text, interactive);
      Concat_Strings(text, "   max is 1'000'000'000, i.e., 1.0E+09 samples.");
      Line(text, interactive);
      Concat_Strings(text, "   max seg. duration: ");
      Engineering_Decode(longest, text, 7);
      Concat_Strings(text, "s  (");
      ToTime_RealTime(longest, text, false);
      Concat_Strings(text, ")");
      ComposeMessage_CheckStim(s, index, text, interactive);
      if (!interactive) return false;
      Hook_Beep_Alert();
      if (Hook_Choice_Alert(ConstStringRef(ErrorMessage_CheckStim), ConstStringRef("Set Max."), ConstStringRef("Cancel"),
                            ConstStringRef(""), 2) != 1)
        return false;
      // The repair writes the time source's segment, which other channels may share, so the pass
      // must recompute its figures.
      ts->Duration = longest;
      pass.timingChanged = true;
    }
    switch (segment->SegmentClass) {
      case Sine_Stim:
      case Square_Stim:
        (segment->SegmentClass == Sine_Stim ? sine : square) = true;
        if ((c->StimToDac & LockInStim_Stim) != 0) lockInSegment = true;
        break;
      case Chirp_Stim:
        // Only a channel that plays its segments is a chirp stimulus. A
        // further channel begins as a copy of the one before it and keeps
        // its chirp fields without a DA of its own: checked against another
        // sample interval, they would refuse a sequence that plays nothing
        // of them.
        if (c->DacMode != ModeOff_Stim && !Hook_CheckChannel_Chirp(s, c, autoCorrect)) return false;
        chirp = true;
        break;
      // Continuous rules in order: last segment only, not the data start segment, a nonzero
      // duration must not vary, it must be stored, and it cannot be the only segment of a channel
      // with an output.
      case Continuous_Stim:
        if (j != count) return Refuse_CheckStim(s, index, "Only last segment can be continuous.", interactive);
        if (j == s->DataStartSegment)
          return Refuse_CheckStim(s, index, "The DataStartSegment cannot be continuous.", interactive);
        if (ts->Duration != 0.0 && (ts->DeltaTFactor != 1.0 || ts->DeltaTIncrement != 0.0))
          return Refuse_CheckStim(s, index, "A continuous segment cannot have a variable duration.", interactive);
        if (segment->StoreKind != Stored_Stim)
          return Refuse_CheckStim(s, index, "A continuous segment must be stored.", interactive);
        if (j == 1 && c->DacMode != ModeOff_Stim)
          return Refuse_CheckStim(s, index, "There must be at least one non-continuous segment to output to a DAC.",
                                  interactive);
        pass.continuous = true;
        break;
      default: break;
    }
    double shortest = 0.0;
    double longestDuration = 0.0;
    GetSegTimeRange(s, timing, ts, shortest, longestDuration);
    // A negative shortest duration over all sweeps, for example from a negative increment, is
    // refused.
    if (shortest < 0.0) return Refuse_CheckStim(s, index, "Segment with negative time encountered.", interactive);
  }
  return true;
}

// Checks one channel in order: time range, photometry hook, the AD side, the DA side, its
// segments, then lock-in and chirp flags, reported levels and repairs. It returns false at the
// first refusal, keeping any repairs made before it; bytes receives the channel's stimulus size,
// and report is cleared once a level warning is shown.
bool CheckChannel(StimulationRecord* s, StimChannelRecord* c, int32_t index, ChannelPass& pass, double& bytes,
                  bool& report, bool interactive, bool autoCorrect) {
  bytes = 0.0;
  // An empty channel is refused before anything reads its segments.
  if (Entries_Tree(c) == 0) return Refuse_CheckStim(s, index, "A channel must have at least 1 segment.", interactive);
  char message[257] = "";
  if (!TimeRange(s, c, *pass.figures, GetChannelTimeSource_StimDecode(c), bytes, message))
    return Refuse_CheckStim(s, index, message, interactive);
  if (!Hook_ValidPhotoChannel_Photometry(s, c, autoCorrect, StringRef(message)))
    return Refuse_CheckStim(s, index, message, interactive);
  // AD side.
  if (c->AdcMode != ModeOff_Stim) {
    // LinkChannel picks the channel whose DA and segments this AD channel is judged against.
    StimChannelRecord* link = Channel_Stim(s, c->LinkChannel);
    if (link == nullptr) return Refuse_CheckStim(s, index, "LINK channel does not exist.", interactive);
    if (c->AdcMode > ModeVirtual_Stim) return Refuse_CheckStim(s, index, "Illegal ADC mode.", interactive);
    if (c->AdcMode == ModeAnalog_Stim) {
      if (c->AdcChannel < 0 || c->AdcChannel >= NumberAdcChannels_BrioBase)
        return Refuse_CheckStim(s, index, "Illegal ADC.", interactive);
      // With autoCorrect the compression factor is reset to 1 instead of refusing.
      if (c->CompressionFactor > 1 && (link->StimToDac & LockInStim_Stim) != 0) {
        if (!autoCorrect)
          return Refuse_CheckStim(s, index, "Compression Factor must be = 1 for a LockIn AD-channel.", interactive);
        c->CompressionFactor = 1;
      }
      if (c->CompressionFactor > 1 && (link->StimToDac & Spectroscopy_Stim) != 0) {
        if (!autoCorrect)
          return Refuse_CheckStim(s, index,
                                  "Compression Factor must be = 1 for an AD-channel linked to a Spectroscopy-DA.",
                                  interactive);
        c->CompressionFactor = 1;
      }
    }
    if (c->AdcMode == ModeVirtual_Stim) {
      // Lock-in and chirp channels on a virtual ADC take their defaults only after passing their
      // own check.
      if (Hook_IsLockInChannel_LockIn(c)) {
        // The lock-in check shows its own alert.
        if (!Hook_ValidLockInChannel_LockIn(s, c, false)) return false;
        Hook_GetStimDefaults_LockIn(s, c);
      } else if (Hook_IsChirpChannel_Chirp(c)) {
        if (!Hook_ValidChirpChannel_Chirp(s, c, false, StringRef(message))) return Refuse_CheckStim(s, index, message, interactive);
        Hook_GetStimDefaults_Chirp(s, c);
      }
    }
    if (c->CompressionFactor < 1) return Refuse_CheckStim(s, index, "Compression Factor must be >= 1.", interactive);
    if ((c->CompressionMode & CompressFilter_Stim) != 0 && c->CompressionFactor > 249)
      return Refuse_CheckStim(s, index, "Compression Factor must be <= 249 when using the digital filter.",
                              interactive);
    // Leak storage needs leak pulses, an analog ADC, an analog DAC on the linked channel, and a
    // stored zero-offset segment there.
    if (c->LeakStoreMode != 0) {
      if (s->NumberLeaks < 1)
        return Refuse_CheckStim(s, index, "Leak correction requires activation of Leak Pulses.", interactive);
      if (c->AdcMode != ModeAnalog_Stim)
        return Refuse_CheckStim(s, index, "Leak correction requires an analog ADC.", interactive);
      if (link->DacMode != ModeAnalog_Stim)
        return Refuse_CheckStim(s, index, "Leak correction requires an analog DAC (see DAC of LINK channel).",
                                interactive);
      if (c->ZeroOffsetSegment < 1)
        return Refuse_CheckStim(s, index, "Zero Offset Segment must exist for a leak pulse.", interactive);
      StimSegmentRecord* zero = Segment_Stim(link, c->ZeroOffsetSegment);
      if (zero == nullptr) return Refuse_CheckStim(s, index, "Zero Offset Segment out of range.", interactive);
      if (!SegmentStored_StimDecode(zero))
        return Refuse_CheckStim(s, index, "Zero Offset Segment cannot be not-stored for a leak pulse.", interactive);
    }
    // The relevant segments index the linked channel's segments, and the Y segment must also be
    // stored.
    if (Segment_Stim(link, c->RelevantXSegment) == nullptr)
      return Refuse_CheckStim(s, index, "Relevant X-Segment out of range.", interactive);
    StimSegmentRecord* y = Segment_Stim(link, c->RelevantYSegment);
    if (y == nullptr) return Refuse_CheckStim(s, index, "Relevant Y-Segment out of range.", interactive);
    if (!SegmentStored_StimDecode(y))
      return Refuse_CheckStim(s, index, "Relevant Y-Segment cannot be in a non-stored Segment.", interactive);
  }
  // DA side.
  double max = 65535.0;
  if (c->DacMode != ModeOff_Stim) {
    if (c->DacMode == ModeAnalog_Stim) {
      const bool listed = c->DacChannel >= 0 && c->DacChannel < NumberDacChannels_BrioBase;
      if (!listed && c->DacChannel != 10 && c->DacChannel != 13)
        return Refuse_CheckStim(s, index, "Illegal DAC.", interactive);
      // free is indexed by the DAC number, so a second analog channel on the same DAC is refused.
      if (!pass.free[c->DacChannel]) return Refuse_CheckStim(s, index, "DAC is already used.", interactive);
      pass.free[c->DacChannel] = false;
      max = OutputLimit(s, c);
      // A photometry output after the first channel is made to keep its own segment timing; that
      // change of time source is why the figures must be recomputed.
      if ((c->StimToDac & UseStimScale_Stim) == 0 && (c->StimToDac & Wavelength_Stim) != 0) {
        if (index > 1 && !c->OwnSegmentTime) {
          c->OwnSegmentTime = true;
          pass.timingChanged = true;
        }
        if (!Hook_ValidStimChannel_Photometry(c, StringRef(message))) return Refuse_CheckStim(s, index, message, interactive);
      }
    } else if (IsDigital(c)) {
      // A scan-rate ramp's duration runs from the holding.
      if (s->UseScanRates) pass.timingChanged = true;
      // Digital outputs get no holding level or leak scaling; these are reset rather than checked.
      c->Holding = 0.0;
      c->LeakSize = 1.0;
      c->LeakAlternate = false;
      c->LeakHolding = 0.0;
      if (c->DacMode == ModeDigitalBit_Stim) {
        if (c->DacBit < 0 || c->DacBit > 15) return Refuse_CheckStim(s, index, "Illegal digital port.", interactive);
        if ((c->StimToDac & FileTemplate_Stim) != 0)
          return Refuse_CheckStim(s, index, "File Template cannot be used with Digital-Bit channels.", interactive);
        // Only the first earlier digital-bit channel is compared; a mismatched leak setting is
        // copied from it and reported, not refused.
        for (int32_t i = 1; i < index; ++i) {
          StimChannelRecord* first = Channel_Stim(s, i);
          if (first->DacMode != ModeDigitalBit_Stim) continue;
          if (first->LeakOn != c->LeakOn) {
            c->LeakOn = first->LeakOn;
            Inform_CheckStim(s, 0, "Leak pulses must be the same for all Digital-Bit channels.", interactive);
          }
          break;
        }
      }
    } else {
      return Refuse_CheckStim(s, index, "Illegal DAC mode.", interactive);
    }
    // Incompatible StimToDac bit combinations follow, each refused with its own text.
    const uint16_t b = c->StimToDac;
    if ((b & UseStimScale_Stim) != 0 && (b & Wavelength_Stim) != 0)
      return Refuse_CheckStim(s, index, "Stim scale cannot be used with photometry.", interactive);
    if ((b & UseStimScale_Stim) != 0 && (b & DacScaling_Stim) != 0)
      return Refuse_CheckStim(s, index, "Stim scale cannot be used with lookup table or equation.", interactive);
    if ((b & DacScaling_Stim) != 0 && IsDigital(c))
      return Refuse_CheckStim(s, index, "Lookup table or equation cannot be used with digital I/O.", interactive);
    if ((b & DacScaling_Stim) != 0 && (b & FileTemplate_Stim) != 0)
      return Refuse_CheckStim(s, index, "Lookup table cannot be used with file templates.", interactive);
    if ((b & DacScaling_Stim) != 0 && (b & RelativeToVmemb_Stim) != 0)
      return Refuse_CheckStim(s, index, "Lookup table cannot be relative.", interactive);
    char level[200];
    // The holding level must lie within plus or minus max; the message's direction follows its
    // sign.
    if (std::fabs(c->Holding) > max) {
      LevelMessage(level, "Holding ", c, max, c->Holding > 0.0, interactive);
      return Refuse_CheckStim(s, index, level, interactive);
    }
    if (c->LeakOn) {
      if (s->NumberLeaks < 1)
        return Refuse_CheckStim(s, index, "Leak correction requires activation of Leak Pulses.", interactive);
      if ((b & FileTemplate_Stim) != 0)
        return Refuse_CheckStim(s, index, "Leak not allowed when loading template from file.", interactive);
      // The leak base is the leak holding, plus the channel's holding when LeakHoldMode is 1:
      // -0.02 with a holding of -0.07 gives -0.09.
      const double base = c->LeakHolding + (c->LeakHoldMode == 1 ? c->Holding : 0.0);
      if (std::fabs(base) > max) {
        LevelMessage(level, "Leak-Holding ", c, max, base > 0.0, interactive);
        return Refuse_CheckStim(s, index, level, interactive);
      }
      pass.leak = true;
    }
  }
  bool sine = false;
  bool square = false;
  bool chirp = false;
  bool lockInSegment = false;
  if (!CheckSegments(s, c, index, pass, interactive, autoCorrect, sine, square, chirp, lockInSegment)) return false;
  // Lock-in and chirp flags.
  if (!sine && c->SineKind == 2) c->SineKind = 0;
  if (!square && c->SquareKind == 2) c->SquareKind = 0;
  // With sine or square segments but neither kind set to 2, the channel loses its lock-in bit.
  if ((sine || square) && c->SineKind != 2 && c->SquareKind != 2) c->StimToDac &= uint16_t(~LockInStim_Stim);
  c->LockInSine = sine && c->SineKind == 2;
  c->LockInSquare = square && c->SquareKind == 2;
  c->QuadraticChirp = chirp && Hook_IsQuadratic_Chirp(c);
  // The sequence flags are only set here; Check_CheckStim clears them before the channel loop.
  if (c->LockInSine || c->LockInSquare) s->HasLockInWave = true;
  if (c->QuadraticChirp) s->HasQuadraticChirp = true;
  // Template levels: reported, never refused.
  if (c->DacMode != ModeOff_Stim && report) {
    // Both extremes start at the holding, so the range always covers it; GetVoltRange_StimDecode
    // widens them.
    double lowest = c->Holding;
    double highest = c->Holding;
    GetVoltRange_StimDecode(s, c, c->Holding, lowest, highest);
    char level[200];
    auto tell = [&](const char* prefix, double v) {
      if (!report) return;
      if (v > max) {
        LevelMessage(level, prefix, c, max, true, interactive);
      } else if (v < -max) {
        LevelMessage(level, prefix, c, max, false, interactive);
      } else {
        return;
      }
      Inform_CheckStim(s, index, level, interactive);
      report = false;
    };
    tell("Segment ", lowest);
    tell("Segment ", highest);
    if (c->LeakOn) {
      // Leak levels scale the excursion from holding by LeakSize, and alternating leaks swing both
      // ways by the larger magnitude. Example: holding -0.07, highest 0.03 and LeakSize 0.25 give
      // 0.025, or -0.025 and 0.025 with alternation, each then shifted by LeakHolding.
      double l1 = (lowest - c->Holding) * c->LeakSize;
      double l2 = (highest - c->Holding) * c->LeakSize;
      if (c->LeakAlternate) {
        const double m = std::max(std::fabs(l1), std::fabs(l2));
        l1 = -m;
        l2 = m;
      }
      tell("Segment Leak-", l1 + c->LeakHolding);
      tell("Segment Leak-", l2 + c->LeakHolding);
    }
  }
  // The analysis program kind skips these, and so does a call that is neither interactive nor
  // auto-correcting.
  if (ProgramKind_StimBase != KindAnalysis_StimBase && (interactive || autoCorrect)) {
    if (lockInSegment && Settings_Setup.LockInOn && !Hook_PgfCheck_LockIn(s, c, autoCorrect)) return false;
    if ((c->StimToDac & LockInStim_Stim) != 0 && !sine && !square) {
      Inform_CheckStim(s, index, "A LockIn Channel must have at least one segment of type Sine or Square.",
                       interactive);
      c->StimToDac &= uint16_t(~LockInStim_Stim);
    }
    if ((c->StimToDac & Spectroscopy_Stim) != 0 && !chirp) {
      Inform_CheckStim(s, index, "A Spectroscopy Channel must have at least one segment of type Chirp.",
                       interactive);
      c->StimToDac &= uint16_t(~Spectroscopy_Stim);
    }
  }
  // Repairs.
  if (c->CompressionFactor < 1) c->CompressionFactor = 1;
  c->CompressionSkip = std::clamp(c->CompressionSkip, 0, c->CompressionFactor - 1);
  if (c->CompressionOffset < -c->CompressionSkip) c->CompressionOffset = -c->CompressionSkip;
  // A channel without an AD gets neutral defaults in its AD fields.
  if (c->AdcMode == ModeOff_Stim) {
    c->CompressionFactor = 1;
    c->CompressionSkip = 0;
    c->CompressionOffset = 0;
    c->LeakStoreMode = 0;
    c->RelevantXSegment = 1;
    c->RelevantYSegment = 1;
    c->LinkChannel = 1;
  }
  // A channel without an output keeps only its stim-scale bit and has its levels zeroed; with scan
  // rates this changes ramp durations, so the figures are recomputed.
  if (c->DacMode == ModeOff_Stim) {
    if (s->UseScanRates) pass.timingChanged = true;
    c->StimToDac &= UseStimScale_Stim;
    c->Holding = 0.0;
    c->LeakOn = false;
    c->LeakHolding = 0.0;
    c->SetLastSegAmpl = false;
    for (int32_t j = 1; j <= Entries_Tree(c); ++j) Segment_Stim(c, j)->Voltage = 0.0;
  }
  return true;
}

// Runs after the channel loop and forces each digital channel's settings and segments into what a
// digital output can play, writing an alert line for each segment whose value is out of range.
void NormaliseDigital(StimulationRecord* s) {
  const int32_t b = State_StimBase.MaxDigOutBit;
  // Mask of the usable port bits: with MaxDigOutBit 7 it is 255.
  const int32_t mask = int32_t((1u << (b + 1)) - 1u);
  for (int32_t i = 1; i <= Entries_Tree(s); ++i) {
    StimChannelRecord* c = Channel_Stim(s, i);
    if (!IsDigital(c)) continue;
    c->StimToDac &= uint16_t(~(UseStimScale_Stim | RelativeToVmemb_Stim | LockInStim_Stim | Spectroscopy_Stim));
    for (int32_t j = 1; j <= Entries_Tree(c); ++j) {
      StimSegmentRecord* g = Segment_Stim(c, j);
      // Only constant and continuous segments remain; every other class becomes constant.
      if (g->SegmentClass != Constant_Stim && g->SegmentClass != Continuous_Stim) g->SegmentClass = Constant_Stim;
      if (g->VoltageSource == HoldingSource_Stim) g->VoltageSource = OwnValue_Stim;
      if (c->DacMode == ModeDigitalBit_Stim) {
        // A bit number above 15 or above the configured maximum zeros the level; otherwise only
        // the sign is kept, as 1, -1 or 0, and increments are removed.
        if (c->DacBit > 15 || c->DacBit > b) {
          WriteAlertLine_TermIO("Digital bit out of range.");
          g->Voltage = 0.0;
        } else if (g->Voltage > 0.0) {
          g->Voltage = 1.0;
        } else if (g->Voltage < 0.0) {
          g->Voltage = -1.0;
        }
        g->VoltageIncMode = 0;
        g->DeltaVIncrement = 0.0;
        g->DeltaVFactor = 1.0;
      } else {
        // A port word is rounded for the comparison and clipped to the mask; a negative word
        // becomes 0.
        if (std::round(g->Voltage) > mask) {
          WriteAlertLine_TermIO("Digital word out of range.");
          g->Voltage = mask;
        }
        if (g->Voltage < 0.0) g->Voltage = 0.0;
      }
    }
  }
}

}  // namespace

// Hook defaults; another subsystem may assign its own function, which Check_CheckStim detects by
// comparing the pointers with these defaults.
double (*Hook_MaxDacVolt_Kova5n)(int32_t, bool) = InterfaceLimit;
bool (*Hook_IsImonAdc_Kova5n)(int32_t) = NoImon;
bool (*Hook_CheckStimulus_GapFree)(StimulationRecord*, StringRef) = AcceptSequence;
bool (*Hook_ValidPhotoChannel_Photometry)(StimulationRecord*, StimChannelRecord*, bool, StringRef) = AcceptPhoto;
bool (*Hook_ValidStimChannel_Photometry)(StimChannelRecord*, StringRef) = AcceptStim;
bool (*Hook_ValidLockInChannel_LockIn)(StimulationRecord*, StimChannelRecord*, bool) = AcceptChannel;
bool (*Hook_ValidChirpChannel_Chirp)(StimulationRecord*, StimChannelRecord*, bool, StringRef) = AcceptChirp;
bool (*Hook_CheckChannel_Chirp)(StimulationRecord*, StimChannelRecord*, bool) = AcceptChannel;
bool (*Hook_PgfCheck_LockIn)(StimulationRecord*, StimChannelRecord*, bool) = AcceptChannel;
int32_t (*Hook_AmplKind_Amplifier)() = NoAmplifier;
void (*Hook_GetStimDefaults_LockIn)(StimulationRecord*, StimChannelRecord*) = KeepDefaults;
void (*Hook_GetStimDefaults_Chirp)(StimulationRecord*, StimChannelRecord*) = KeepDefaults;

// Builds "Error in sequence "<name>", channel-<n>: <text>"; a channel of 0 or less drops the
// channel part, and interactive texts start the body on a new line.
void ComposeMessage_CheckStim(StimulationRecord* s, int32_t channel, ConstStringRef text, bool interactive) {
  Assign_Strings(ErrorMessage_CheckStim, "Error in sequence \"");
  if (s != nullptr) Concat_Strings(ErrorMessage_CheckStim, ConstStringRef(s->EntryName));
  Concat_Strings(ErrorMessage_CheckStim, "\"");
  if (channel > 0) {
    Concat_Strings(ErrorMessage_CheckStim, ", channel-");
    Integer_Decode(channel, ErrorMessage_CheckStim, 0);
  }
  Concat_Strings(ErrorMessage_CheckStim, ": ");
  if (interactive) Concat_Strings(ErrorMessage_CheckStim, LF_Alert);
  Concat_Strings(ErrorMessage_CheckStim, text);
}

// Non-interactive calls only leave the text in ErrorMessage_CheckStim.
void Inform_CheckStim(StimulationRecord* s, int32_t channel, ConstStringRef text, bool interactive) {
  ComposeMessage_CheckStim(s, channel, text, interactive);
  if (!interactive) return;
  Hook_Beep_Alert();
  Hook_Choice_Alert(ConstStringRef(ErrorMessage_CheckStim), ConstStringRef(""), ConstStringRef(""), ConstStringRef("OK"), 3);
}

// Returns false so that a check can refuse and return in one statement.
bool Refuse_CheckStim(StimulationRecord* s, int32_t channel, ConstStringRef text, bool interactive) {
  Inform_CheckStim(s, channel, text, interactive);
  return false;
}

// Each analog channel uses one DAC, and all digital channels together use one: 3 analog and 2
// digital-bit channels need 4, refused when that exceeds MaxStimTraces.
bool DacChannelNumber_CheckStim(StimulationRecord* s, bool interactive) {
  if (s == nullptr) return false;
  int32_t count = 0;
  bool digital = false;
  for (int32_t i = 1; i <= Entries_Tree(s); ++i) {
    StimChannelRecord* c = Channel_Stim(s, i);
    if (c->DacMode > ModeDigitalBit_Stim) return Refuse_CheckStim(s, i, "illegal DAC assignment.", true);
    if (c->DacMode == ModeAnalog_Stim) ++count;
    if (IsDigital(c)) digital = true;
  }
  if (digital) ++count;
  if (count <= State_StimBase.MaxStimTraces) return true;
  char text[160] = "Too many DAC channels:";
  Line(text, interactive);
  Concat_Strings(text, "   required:  ");
  Integer_Decode(count, text, 0);
  Line(text, interactive);
  Concat_Strings(text, "   allocated: ");
  Integer_Decode(State_StimBase.MaxStimTraces, text, 0);
  return Refuse_CheckStim(s, 0, text, interactive);
}

// Checks one channel with fresh figures, so nothing cached by an earlier call is reused.
bool CheckTimeRange_CheckStim(StimulationRecord* s, StimChannelRecord* c, StimChannelRecord* timing, double& bytes,
                              StringRef message) {
  TimeFigures figures(s);
  return TimeRange(s, c, figures, timing, bytes, message);
}

// One cache serves all channels, so the page width and channel 1's template length are computed
// once; the first failing channel stops the walk and leaves its message.
bool SequenceTimeRange_CheckStim(StimulationRecord* s, StringRef message) {
  Clear_Strings(message);
  TimeFigures figures(s);
  for (int32_t i = 1; i <= Entries_Tree(s); ++i) {
    StimChannelRecord* c = Channel_Stim(s, i);
    double bytes = 0.0;
    if (!TimeRange(s, c, figures, GetChannelTimeSource_StimDecode(c), bytes, message)) return false;
  }
  return true;
}

// Each channel with an ADC mode from analog to virtual gives one trace; an analog channel that
// stores leaks adds one, plus one per leak pulse with LeakStoreMode 2 and StoreAdc. Example: 4
// leaks give 1 + 1 + 4 = 6.
int32_t GetNumberOfTraces_CheckStim(StimulationRecord* s) {
  int32_t count = 0;
  for (int32_t i = 1; i <= Entries_Tree(s); ++i) {
    StimChannelRecord* c = Channel_Stim(s, i);
    if (c->AdcMode < ModeAnalog_Stim || c->AdcMode > ModeVirtual_Stim) continue;
    ++count;
    if (c->AdcMode == ModeAnalog_Stim && c->LeakStoreMode != 0) {
      ++count;
      if (c->StoreAdc && c->LeakStoreMode == 2) count += s->NumberLeaks;
    }
  }
  return count;
}

// Validates the whole sequence in order: channel counts, HT template rules, the sample interval,
// the data start, each channel, continuous acquisition, the gap-free hook, digital normalisation
// and the trace count, then time segment syncing. Valid is set only when all of these pass;
// reportLevels is cleared after the first level warning.
bool Check_CheckStim(TreeDescriptor* tree, StimulationRecord* s, bool& reportLevels, bool interactive,
                     bool autoCorrect) {
  if (s == nullptr) return false;
  // Valid stays false on every early return and becomes true only at the end.
  s->Valid = false;
  Clear_Strings(ErrorMessage_CheckStim);
  const int32_t channels = Entries_Tree(s);
  if (channels == 0) return Refuse_CheckStim(s, 0, "A Sequence must have at least 1 Channel.", interactive);
  if (!DacChannelNumber_CheckStim(s, interactive)) return false;
  // Below the potentiostat kind, HT templates are limited when probes exist and dropped when there
  // are none.
  if (s->HtTemplate != 0 && ProgramKind_StimBase < KindPotentiostat_StimBase) {
    if (Settings_Setup.Probes > 0) {
      if (!s->HtMultiChannel && channels > 1)
        return Refuse_CheckStim(s, 0, "A HT-Template cannot have more than one channel.", interactive);
      if (Channel_Stim(s, 1)->LeakStoreMode == 2)
        return Refuse_CheckStim(s, 0, "A HT-Template cannot store each leak.", interactive);
    } else {
      s->HtTemplate = 0;
    }
  }
  StimChannelRecord* first = Channel_Stim(s, 1);
  // Channel 1 is reset here; CheckChannel only sets OwnSegmentTime on later channels.
  first->OwnSegmentTime = false;
  bool limitSet = false;
  if (!CheckIntervalLimits(s, interactive, limitSet)) return false;
  // These three checks are skipped when the interval was just set to a limit.
  if (!limitSet) {
    if (s->NumberSweeps < 1) return Refuse_CheckStim(s, 0, "Negative number of sweeps.", interactive);
    if (s->DataStartSegment < 0) return Refuse_CheckStim(s, 0, "Negative DataStartSegment.", interactive);
    if (s->DataStartTime < 0.0) return Refuse_CheckStim(s, 0, "Negative DataStartTime.", interactive);
  }
  // A data start shorter than one sample is dropped, and a data start segment of 1 becomes 0.
  if (s->SampleInterval > s->DataStartTime) {
    s->DataStartTime = 0.0;
    if (s->DataStartSegment < 2) s->DataStartSegment = 0;
  }
  if (s->DataStartSegment > 0) {
    StimSegmentRecord* start = Segment_Stim(first, s->DataStartSegment);
    if (start == nullptr) return Refuse_CheckStim(s, 0, "DataStartSegment does not exist.", interactive);
    // The data start is rounded to whole samples: 1.23 ms at a 0.1 ms interval becomes 1.2 ms. It
    // must then begin at least one sample before the end of the segment's shortest duration.
    s->DataStartTime = s->SampleInterval * std::round(s->DataStartTime / s->SampleInterval);
    double shortest = 0.0;
    double longest = 0.0;
    GetSegTimeRange(s, first, start, shortest, longest);
    if (s->DataStartTime > shortest - s->SampleInterval)
      return Refuse_CheckStim(s, 0, "DataStartTime begins after DataStartSegment.", interactive);
  }
  // Value-initialised so the flags, the total and timingChanged start at false or zero before the
  // DAC flags are filled.
  ChannelPass pass{};
  std::fill(std::begin(pass.free), std::end(pass.free), true);
  TimeFigures figures(s);
  pass.figures = &figures;
  // The checks other subsystems install may repair a channel's timing.
  const bool ownChecks =
      Hook_ValidPhotoChannel_Photometry == AcceptPhoto && Hook_ValidStimChannel_Photometry == AcceptStim &&
      Hook_ValidLockInChannel_LockIn == AcceptChannel && Hook_ValidChirpChannel_Chirp == AcceptChirp &&
      Hook_CheckChannel_Chirp == AcceptChannel && Hook_PgfCheck_LockIn == AcceptChannel &&
      Hook_GetStimDefaults_LockIn == KeepDefaults && Hook_GetStimDefaults_Chirp == KeepDefaults;
  s->HasLockInWave = false;
  s->HasQuadraticChirp = false;
  for (int32_t i = 1; i <= channels; ++i) {
    double bytes = 0.0;
    if (!CheckChannel(s, Channel_Stim(s, i), i, pass, bytes, reportLevels, interactive, autoCorrect)) return false;
    // With only the default checks, the figures are kept until a channel changes timing; an
    // installed check may change timing without saying so, so they are then dropped after every
    // channel.
    if (pass.timingChanged || !ownChecks) figures.Forget();
    pass.timingChanged = false;
    pass.total += bytes;
    // The total is checked after each channel, so the refusal names the channel that crossed 2^31
    // - 1 bytes.
    if (pass.total > MaxBytes) {
      char text[200] = "Total size of stimulus =  ";
      Engineering_Decode(pass.total, text, 6);
      Concat_Strings(text, "Bytes. ");
      Line(text, interactive);
      Concat_Strings(text, "It exceeds the maximum of 2 GBytes.");
      return Refuse_CheckStim(s, i, text, interactive);
    }
  }
  if (pass.continuous) {
    if (pass.leak)
      return Refuse_CheckStim(s, 0, "No P/n leak correction during continuous acquisition.", interactive);
    s->ContinuousRedraw = false;
  }
  char message[257] = "";
  if (!Hook_CheckStimulus_GapFree(s, StringRef(message))) return Refuse_CheckStim(s, 0, message, interactive);
  // Digital normalisation runs after the channel checks and before the traces are counted.
  NormaliseDigital(s);
  const int32_t traces = GetNumberOfTraces_CheckStim(s);
  if (traces > MaxTraces) {
    char text[160] = "Too many Traces:";
    Line(text, interactive);
    Concat_Strings(text, "   required: ");
    Integer_Decode(traces, text, 0);
    Line(text, interactive);
    Concat_Strings(text, "   maximum:  ");
    Integer_Decode(MaxTraces, text, 0);
    return Refuse_CheckStim(s, 0, text, interactive);
  }
  if (!SyncTimeSegments_CheckStim(tree, s, interactive)) return false;
  ComputeStimFixed_CheckStim(s);
  if (s->HtTemplate != 0 && ProgramKind_StimBase == KindPotentiostat_StimBase) {
    for (int32_t i = 1; i <= Entries_Tree(s); ++i) {
      StimChannelRecord* c = Channel_Stim(s, i);
      // With the default imon hook no channel changes here.
      if (Hook_IsImonAdc_Kova5n(c->AdcChannel)) c->CompressionMode |= StoreAsReal_Stim;
    }
  }
  s->Valid = true;
  return true;
}
