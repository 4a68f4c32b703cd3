/*
 * Checks and repairs sample timing for one stimulus sequence, and aligns segment timing between
 * its channels. CheckSampleInterval_CheckStim first walks the DA channels that keep their own
 * timing, then the AD side through each channel's link channel. Each channel is measured by
 * FaultySampleInterval, may be offered a repair through AskFix or AskChange, and is repaired by
 * DoFixSampleInterval. One CheckState per call carries lock-in period replacement from one channel
 * to the next. SyncTimeSegments_CheckStim copies channel 1's timing to dependent channels, and the
 * Compute* functions derive IsFixed and ParamDependent from segment increments.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "daq/BrioBase.h"
#include "runtime/Decode.h"
#include "runtime/TermIO.h"
#include "stimulus/CheckStim.h"
#include "stimulus/CheckStimInternal.h"
#include "stimulus/PgfPool.h"
#include "stimulus/StimDecode.h"
#include "stimulus/StimGen.h"
#include "storage/Hooks.h"
#include "storage/Tree.h"

// Sample-interval and segment-timing checks: durations in whole samples,
// channels without own timing following channel 1, and the fixed flags.

namespace {

// Both ends of the parameter range count as parameters.
bool IsParameter(int32_t source) { return source >= FirstParam_Stim && source <= LastParam_Stim; }

// Per-channel sample count: points is the sample count of the running duration sum, first is the
// index of the first segment counted (0 if none), and notMultiple records that some duration is
// not a whole number of samples.
struct Count {
  int32_t points = 0;
  int32_t first = 0;
  bool notMultiple = false;
};

// Shared by every FaultySampleInterval call of one check, so lock-in channels are compared with
// each other.
struct CheckState {
  int32_t conflicts = 0;
  // A lock-in channel without own timing has set the segments it shares
  // with channel 1 to its period: a later one can only conflict with it.
  bool lockInReplaced = false;
};

// The lock-in period of a channel in whole samples (at least 4), written
// back into the field it came from; 0 without one.
double LockInPeriod(StimulationRecord* s, StimChannelRecord* c) {
  // Only the first sine or square segment that has lock-in enabled gives the period. A square
  // segment uses SineCycle when LockInSine is also set. A period shorter than 4 samples becomes 4
  // samples, e.g. 2e-4 s at 5e-5 s.
  for (int32_t j = 1; j <= Entries_Tree(c); ++j) {
    StimSegmentRecord* g = Segment_Stim(c, j);
    double* field = nullptr;
    if (g->SegmentClass == Sine_Stim && c->LockInSine) field = &c->SineCycle;
    if (g->SegmentClass == Square_Stim && c->LockInSquare) field = c->LockInSine ? &c->SineCycle : &c->SquareCycle;
    if (field == nullptr) continue;
    const int32_t P = std::max(4, Points_StimDecode(*field, s->SampleInterval));
    *field = P * s->SampleInterval;
    return *field;
  }
  return 0.0;
}

// A duration the lock-in period changed is told, never changed unseen.
void TellReplaced(const StimulationRecord* s, const StimChannelRecord* timing, int32_t segment, double from,
                  double to) {
  // Durations are shown in milliseconds with up to 6 significant digits.
  char durations[80];
  std::snprintf(durations, sizeof durations, " changed from %.6g ms to %.6g ms, whole LockIn cycles ##  ", from * 1e3,
                to * 1e3);
  const std::string line = "  ## LockIn: " + SegmentName_CheckStim(s, timing, segment) + durations;
  WriteAlertLine_TermIO(ConstStringRef(line.c_str(), int32_t(line.size())));
}

// Sums the durations of the timing channel's segments, stopping at the first continuous segment or
// where either channel runs out of segments. For a DA pass with lock-in, it first snaps those
// durations to whole periods.
void FaultySampleInterval(StimulationRecord* s, StimChannelRecord* c, bool lockIn, Count& count, CheckState& state) {
  const double si = s->SampleInterval;
  const double period = lockIn && (c->StimToDac & LockInStim_Stim) != 0 ? LockInPeriod(s, c) : 0.0;
  StimChannelRecord* timing = GetChannelTimeSource_StimDecode(c);
  // With own timing a channel sets its own segments to its period; without,
  // the first lock-in channel of the check sets the segments it shares with
  // channel 1 (all of them, not only the first), and a later one whose
  // period they do not fit conflicts with it.
  const bool replaces = period > 0.0 && (c->OwnSegmentTime || !state.lockInReplaced);
  // The first lock-in channel without own timing claims channel 1's shared segments. Setting
  // conflicts to 1 makes any later mismatching channel raise it above 1, which triggers the
  // conflict warning.
  if (period > 0.0 && !c->OwnSegmentTime && !state.lockInReplaced) {
    state.lockInReplaced = true;
    state.conflicts = 1;
  }
  double sum = 0.0;
  for (int32_t j = 1;; ++j) {
    StimSegmentRecord* g = Segment_Stim(c, j);
    StimSegmentRecord* t = Segment_Stim(timing, j);
    if (g == nullptr || t == nullptr || g->SegmentClass == Continuous_Stim) break;
    if (count.first == 0) count.first = j;
    if (period > 0.0) {
      // Example: a 10 ms duration with a 3 ms period gives 9 ms. The 1 ms difference is at least
      // half a sample, so the change is reported.
      const double multiple = std::round(t->Duration / period) * period;
      const bool off = std::fabs(t->Duration - multiple) >= 0.5 * si;
      if (replaces) {
        if (off) TellReplaced(s, timing, j, t->Duration, multiple);
        t->Duration = multiple;
      } else if (off) {
        ++state.conflicts;
      }
    }
    const int32_t n = Points_StimDecode(t->Duration, si);
    sum += t->Duration;
    // The count comes from the running sum rather than adding n each time. If it differs from the
    // previous count plus this segment's own count, rounding shows that this duration is not a
    // whole number of samples.
    const int32_t points = Points_StimDecode(sum, si);
    if (!count.notMultiple) {
      // A nonzero duration shorter than one sample is flagged directly; the 1e-15 bound leaves
      // zero durations alone.
      if (si > 1.0001 * t->Duration && 1.0001 * t->Duration > 1e-15)
        count.notMultiple = true;
      // Durations from a file may be far beyond any sample count: both
      // counts are clamped, so their sum is taken in 64 bits.
      else if (points != int64_t(count.points) + n)
        count.notMultiple = true;
    }
    count.points = points;
  }
}

// With fixFirst, the given segment becomes 2 intervals long. With toMultiples, every shared
// duration is rounded to whole intervals: at 5e-5 s, 1.2e-4 s becomes 1e-4 s. A duration that
// rounds to 0 becomes one interval if it is at least 1% of MinSamplingTime_BrioBase, else 0. If
// the total is still under one interval, the first stored segment gets one interval.
void DoFixSampleInterval(StimChannelRecord* c, double interval, int32_t segment, bool fixFirst, bool toMultiples) {
  StimChannelRecord* timing = GetChannelTimeSource_StimDecode(c);
  if (fixFirst) {
    StimSegmentRecord* t = Segment_Stim(timing, segment);
    if (t != nullptr) t->Duration = 2.0 * interval;
  }
  if (!toMultiples) return;
  double sum = 0.0;
  for (int32_t j = 1; Segment_Stim(c, j) != nullptr && Segment_Stim(timing, j) != nullptr; ++j) {
    StimSegmentRecord* t = Segment_Stim(timing, j);
    double d = std::round(t->Duration / interval) * interval;
    if (d == 0.0) d = t->Duration >= 0.01 * MinSamplingTime_BrioBase ? interval : 0.0;
    t->Duration = d;
    sum += d;
  }
  if (sum >= interval) return;
  for (int32_t j = 1; j <= Entries_Tree(c); ++j) {
    if (Segment_Stim(c, j)->StoreKind != Stored_Stim) continue;
    StimSegmentRecord* t = Segment_Stim(timing, j);
    if (t != nullptr) t->Duration = interval;
    return;
  }
}

// Dropping the text's last character removes its trailing space. The question ends "fix  N.
// segment ?". When not interactive it returns false, leaving the message in
// ErrorMessage_CheckStim. The message is prefixed with the sequence and channel only when titled.
// Returns true only for the first button, "Fix"; the second button is the default.
bool AskFix(StimulationRecord* s, int32_t channel, const char* text, int32_t segment, bool interactive, bool titled) {
  char message[200];
  Assign_Strings(message, ConstStringRef(text, int32_t(std::strlen(text)) - 1));
  if (interactive) Concat_Strings(message, LF_Alert);
  Concat_Strings(message, "fix  ");
  Integer_Decode(segment, message, 0);
  Concat_Strings(message, ". segment ?");
  if (titled)
    ComposeMessage_CheckStim(s, channel, message, interactive);
  else
    Assign_Strings(ErrorMessage_CheckStim, message);
  if (!interactive) return false;
  Hook_Beep_Alert();
  return Hook_Choice_Alert(ConstStringRef(ErrorMessage_CheckStim), ConstStringRef("Fix"), ConstStringRef("Cancel"), ConstStringRef(""),
                           2) == 1;
}

// Always interactive; "Change" is the default button.
bool AskChange(StimulationRecord* s, int32_t channel, const char* text) {
  char message[200];
  Assign_Strings(message, ConstStringRef(text, int32_t(std::strlen(text)) - 1));
  Concat_Strings(message, "Change durations accordingly?");
  ComposeMessage_CheckStim(s, channel, message, true);
  Hook_Beep_Alert();
  return Hook_Choice_Alert(ConstStringRef(ErrorMessage_CheckStim), ConstStringRef("Change"), ConstStringRef("Cancel"),
                           ConstStringRef(""), 1) == 1;
}

}  // namespace

// change is in-out: interactively it takes the user's single answer, otherwise the caller's value
// decides whether non-multiples are repaired. changed is set when any duration was rewritten.
// Returns false when a repair is refused; s == nullptr also gives false.
bool CheckSampleInterval_CheckStim(StimulationRecord* s, bool interactive, bool& change, bool& changed) {
  if (s == nullptr) return false;
  CheckState state;
  bool fixOffered = false;
  bool asked = false;
  // DA side.
  for (int32_t i = 1; i <= Entries_Tree(s); ++i) {
    StimChannelRecord* c = Channel_Stim(s, i);
    // Other channels follow channel 1's timing, so checking channel 1 covers them.
    if (i > 1 && !(c->OwnSegmentTime && c->DacMode != ModeOff_Stim)) continue;
    Count count;
    FaultySampleInterval(s, c, true, count, state);
    const bool isShort = c->DacMode != ModeOff_Stim && count.points < 2;
    if (isShort) {
      // The fix is offered once per call; later short channels are repaired without asking.
      if (!fixOffered) {
        if (!AskFix(s, i, "There must be at least 2 points per DA channel: ", count.first, interactive, true))
          return false;
        fixOffered = true;
      }
    } else if (count.notMultiple) {
      if (interactive && !asked) {
        change = AskChange(s, i, "Durations must be multiple of Sample Interval. ");
        asked = true;
      }
      if (!change) return false;
    }
    if (isShort || count.notMultiple) {
      changed = true;
      DoFixSampleInterval(c, s->SampleInterval, count.first, isShort, count.notMultiple);
    }
  }
  if (state.conflicts > 1)
    WriteAlertLine_TermIO("There are multiple LockIn Channels with conflicting Segment durations. ");
  // AD side.
  for (int32_t i = 1; i <= Entries_Tree(s); ++i) {
    StimChannelRecord* c = Channel_Stim(s, i);
    // An AD trace is timed by the segments of its link channel; channels without a link, or with
    // AD off or virtual, are skipped.
    StimChannelRecord* link = Channel_Stim(s, c->LinkChannel);
    if (link == nullptr || c->AdcMode == ModeOff_Stim || c->AdcMode == ModeVirtual_Stim) continue;
    const int32_t factor = c->CompressionFactor > 0 ? c->CompressionFactor : 1;
    Count count;
    FaultySampleInterval(s, link, false, count, state);
    // Compression keeps one point in factor samples, e.g. 100 samples with factor 3 give 33
    // points.
    count.points /= factor;
    const bool isShort =
        count.points < 1 && link->DacMode != ModeOff_Stim && (link->StimToDac & Wavelength_Stim) == 0;
    if (isShort) {
      if (!fixOffered) {
        if (!AskFix(s, i, "There must be at least 1 point per trace: ", count.first, interactive, false)) return false;
        fixOffered = true;
      }
    } else if (count.notMultiple) {
      if (interactive && !asked) {
        change = AskChange(s, i, "Durations should be multiple of Sample-Interval * Compression. ");
        asked = true;
      }
      if (!change) return false;
    }
    if (isShort || count.notMultiple) {
      changed = true;
      // Durations become multiples of the compressed interval, e.g. 5e-5 s × 3 = 1.5e-4 s.
      DoFixSampleInterval(link, factor * s->SampleInterval, count.first, isShort, count.notMultiple);
    }
  }
  return true;
}

// Returns true when the interval is within 5e-7 s of the nearest one the generator can produce.
// Otherwise it notes the change in the notebook, adopts the nearest interval and returns false.
bool CorrectSampleInterval_CheckStim(StimulationRecord* s) {
  if (s == nullptr) return true;
  const double nearest = NearestSampleInterval_StimGen(s);
  if (std::fabs(nearest - s->SampleInterval) < 5.000000000000001E-7) return true;
  char line[160] = "  ## Sampling Interval changed from ";
  Engineering_Decode(s->SampleInterval, line, 8);
  Concat_Strings(line, "s to ");
  Engineering_Decode(nearest, line, 8);
  Concat_Strings(line, "s ##  ");
  WriteAlertLine_TermIO(line);
  s->SampleInterval = nearest;
  return false;
}

// Without a tree, nothing is changed; it only reports whether channel 1 exists.
bool SyncTimeSegments_CheckStim(TreeDescriptor* tree, StimulationRecord* s, bool interactive) {
  StimChannelRecord* first = Channel_Stim(s, 1);
  if (first == nullptr) return false;
  for (int32_t i = 2; tree != nullptr && i <= Entries_Tree(s); ++i) {
    StimChannelRecord* c = Channel_Stim(s, i);
    if (c->OwnSegmentTime) continue;
    for (int32_t j = 1;; ++j) {
      StimSegmentRecord* model = Segment_Stim(first, j);
      if (model == nullptr) {
        // Each deletion lowers Entries_Tree(c), which ends this loop.
        while (Entries_Tree(c) >= j) {
          void* surplus = Get_Tree(c, j);
          Delete_Tree(tree, surplus);
        }
        break;
      }
      StimSegmentRecord* g = Segment_Stim(c, j);
      if (g == nullptr) {
        g = static_cast<StimSegmentRecord*>(Create_Tree(tree, c));
        if (g == nullptr) return Refuse_CheckStim(s, i, "Segments could not be synchronized.", interactive);
        FillDefaultStimSegment_PgfPool(s, g);
        // New segments hold the holding voltage, so only the copied timing gives them a shape.
        g->VoltageSource = HoldingSource_Stim;
      }
      g->StoreKind = model->StoreKind;
      g->Duration = model->Duration;
      g->DurationSource = model->DurationSource;
      g->DurationIncMode = model->DurationIncMode;
      g->DeltaTFactor = model->DeltaTFactor;
      g->DeltaTIncrement = model->DeltaTIncrement;
      g->ScanRate = model->ScanRate;
      // A dependent segment follows a continuous model. A continuous segment whose model is not
      // continuous falls back to constant.
      if (model->SegmentClass == Continuous_Stim)
        g->SegmentClass = Continuous_Stim;
      else if (g->SegmentClass == Continuous_Stim)
        g->SegmentClass = Constant_Stim;
    }
  }
  // Channel 1 stays, so a sequence keeps a channel.
  for (int32_t i = Entries_Tree(s); tree != nullptr && i > 1; --i) {
    void* c = Get_Tree(s, i);
    const auto* channel = static_cast<StimChannelRecord*>(c);
    if (channel->DacMode != ModeOff_Stim || channel->AdcMode != ModeOff_Stim) break;
    Delete_Tree(tree, c);
  }
  return true;
}

// A channel is fixed when no sweep differs from the first: no increment of
// a duration (scan rates included) or of a voltage that is not the holding.
void ComputeChannelIsFixed_CheckStim(StimulationRecord* s, StimChannelRecord* c) {
  if (s == nullptr || c == nullptr) return;
  c->IsFixed = false;
  c->ParamDependent = false;
  // Setting the last segment's amplitude alone makes the channel non-fixed.
  bool fixed = !c->SetLastSegAmpl;
  for (int32_t j = 1; j <= Entries_Tree(c); ++j) {
    const StimSegmentRecord* g = Segment_Stim(c, j);
    // Parameter voltages count only for channels whose DA is on; parameter durations count for any
    // channel.
    if (IsParameter(g->DurationSource) || (c->DacMode != ModeOff_Stim && IsParameter(g->VoltageSource)))
      c->ParamDependent = true;
    if (g->DeltaTIncrement != 0.0 || g->DeltaTFactor != 1.0) fixed = false;
    if (g->VoltageSource != HoldingSource_Stim && (g->DeltaVIncrement != 0.0 || g->DeltaVFactor != 1.0))
      fixed = false;
  }
  c->IsFixed = fixed;
}

void ComputeStimFixed_CheckStim(StimulationRecord* s) {
  for (int32_t i = 1; i <= Entries_Tree(s); ++i) ComputeChannelIsFixed_CheckStim(s, Channel_Stim(s, i));
}

void ComputeFixed_CheckStim(void* root) {
  for (int32_t i = 1; i <= Entries_Tree(root); ++i) ComputeStimFixed_CheckStim(Sequence_Stim(root, i));
}

bool ContinuousSegmentInSequence_CheckStim(StimulationRecord* s) {
  for (int32_t i = 1; i <= Entries_Tree(s); ++i) {
    StimChannelRecord* c = Channel_Stim(s, i);
    // Only each channel's last segment is tested for the continuous class.
    const StimSegmentRecord* last = Segment_Stim(c, Entries_Tree(c));
    if (last != nullptr && last->SegmentClass == Continuous_Stim) return true;
  }
  return false;
}

// Turns leaks off on channels whose DA is off, and returns whether any DA-on channel keeps leaks.
// With clear and none left, it zeroes NumberLeaks and every channel's LeakStoreMode.
bool CheckForLeak_CheckStim(StimulationRecord* s, bool clear) {
  if (s == nullptr) return false;
  bool any = false;
  for (int32_t i = 1; i <= Entries_Tree(s); ++i) {
    StimChannelRecord* c = Channel_Stim(s, i);
    if (!c->LeakOn) continue;
    if (c->DacMode != ModeOff_Stim)
      any = true;
    else
      c->LeakOn = false;
  }
  if (clear && !any) {
    s->NumberLeaks = 0;
    for (int32_t i = 1; i <= Entries_Tree(s); ++i) Channel_Stim(s, i)->LeakStoreMode = 0;
  }
  return any;
}

void SetDigitalLeaks_CheckStim(StimulationRecord* s, bool leakOn, bool interactive) {
  for (int32_t i = 1; i <= Entries_Tree(s); ++i) {
    StimChannelRecord* c = Channel_Stim(s, i);
    if (c->DacMode != ModeDigitalBit_Stim || c->LeakOn == leakOn) continue;
    // The message is issued once for every digital-bit channel that differs.
    Inform_CheckStim(s, 0, "Leak pulses must be the same for all Digital-Bit channels.", interactive);
    c->LeakOn = leakOn;
  }
}

std::string SegmentName_CheckStim(const StimulationRecord* sequence, const StimChannelRecord* timing,
                                  int32_t segment) {
  std::string name = "segment " + std::to_string(segment);
  if (const int32_t channel = GetEntry_Tree(const_cast<StimChannelRecord*>(timing)); channel > 1)
    name += " of channel " + std::to_string(channel);
  // strnlen keeps the name within EntryName, even when it fills the array without a terminator.
  return name + " of \"" + std::string(sequence->EntryName, strnlen(sequence->EntryName, sizeof sequence->EntryName)) +
         "\"";
}
