// Segment editing in the pulse generator editor: the class popup with its list
// commands, the store popup of an empty column, the rules that keep a
// sequence well formed, and the increment-mode popups.
#include <algorithm>

#include "appenv/Alert.h"
#include "appenv/InputDialog.h"
#include "dialogs/ModDialog.h"
#include "pgfeditor/PgfBase.h"
#include "pgfeditor/PgfDialogInternal.h"
#include "pgfeditor/PgfFill.h"
#include "pgfeditor/PgfProcs.h"
#include "stimulus/CheckStim.h"
#include "stimulus/PgfPool.h"
#include "stimulus/StimDecode.h"

using namespace pgfeditor;

namespace {

// Popup values from 7 upward are list commands; values below 7 are segment classes, which is how
// DoInsertDelete_PgfProcs tells the two apart and why InsertSegmentInChannel only copies a class
// value of 6 or less into a new segment.
constexpr uint8_t InsertEntry = 7;
constexpr uint8_t DuplicateEntry = 8;
constexpr uint8_t DeleteEntry = 9;
constexpr uint8_t DuplicateManyEntry = 10;
constexpr uint8_t DeleteManyEntry = 11;
// Upper bound, one day in seconds, for the duration given to a stretched continuous segment.
constexpr double OneDay = 86400.00000000001;

// The column (1..6) of a segment-table item.
int32_t Column(int32_t item) { return (item - 32) / 14; }

void Alert(const char* text) { OK_Alert(Ref(text)); }

// Used for continuous segments and for zero-length ramps under scan rates: the factor becomes
// neutral (1), and the increment and scan rate are cleared.
void WithoutScanRate(StimSegmentRecord* s) {
  s->DeltaTFactor = 1.0;
  s->DeltaTIncrement = 0.0;
  s->ScanRate = 0.0;
}

// The continuous segment must be the channel's last; alone it cannot stimulate.
bool AllowContinuousSegment(StimulationRecord* sequence, StimChannelRecord* channel, int32_t p) {
  // A continuous segment is allowed only at the last position or one past it. Example: with 3
  // segments, p = 2 is refused, while p = 3 (change the last) and p = 4 (append) pass.
  const int32_t e = Segments(channel);
  if (p < e) {
    RestoreLastValue_ModDialog(D());
    Alert("Continuous segment must be last one!");
    return false;
  }
  // A lone continuous first segment in a channel that is not off is refused when other channels
  // exist; in a single-channel sequence the channel is switched off instead.
  if (p == 1 && channel->DacMode != ModeOff_Stim) {
    if (Channels(sequence) > 1) {
      RestoreLastValue_ModDialog(D());
      Alert("No stimulation possible in a template with only continuous segment!");
      return false;
    }
    channel->DacMode = ModeOff_Stim;
  }
  // A segment shorter than the default page width is lengthened to 2.5e8 sample intervals, capped
  // at one day. Example: a 1e-5 s interval gives 2500 s.
  if (StimSegmentRecord* s = Segment_Stim(channel, p)) {
    if (DefPageWidth_StimDecode(sequence) > s->Duration)
      s->Duration = std::min(OneDay, 2.5e8 * sequence->SampleInterval);
  }
  return true;
}

// A null segment is refused without an alert, so a command on an empty column does nothing.
bool AllowDuplicate(const StimSegmentRecord* segment) {
  if (segment == nullptr) return false;
  if (segment->SegmentClass == Continuous_Stim) {
    Beep_Alert();
    Alert("There cannot be more than one continuous segment !");
    return false;
  }
  return true;
}

// Inserts at k a copy of the channel's segment at the source index.
bool InsertSegmentByIndex(StimChannelRecord* channel, int32_t k, int32_t source) {
  TreeDescriptor* tree = GetCurrentTree_PgfProcs();
  StimSegmentRecord* from = Segment_Stim(channel, source);
  if (from == nullptr) {
    Alert("Error finding Segment");
    return false;
  }
  if (!Copy_Tree(tree, from, channel, k)) {
    Alert("Error creating Segment");
    return false;
  }
  return true;
}

// If a segment exists at p, the new one goes in front of it and copies from it. Otherwise it is
// appended and copies from the current last segment. The source is copied into a local before the
// tree is changed, and a duplicate is filled from that copy.
bool InsertSegmentInChannel(StimulationRecord* sequence, StimChannelRecord* channel, int32_t p, bool duplicate,
                            uint8_t segmentClass) {
  if (segmentClass == Continuous_Stim && !AllowContinuousSegment(sequence, channel, p)) return false;
  // Nothing may follow a continuous segment, so an insert whose predecessor is continuous is
  // refused.
  StimSegmentRecord* before = Segment_Stim(channel, p - 1);
  if (before != nullptr && before->SegmentClass == Continuous_Stim) {
    Beep_Alert();
    Alert("Cannot append a segment after a continuous segment!");
    return false;
  }
  TreeDescriptor* tree = GetCurrentTree_PgfProcs();
  const bool inFront = Segment_Stim(channel, p) != nullptr;
  StimSegmentRecord* source = inFront ? Segment_Stim(channel, p) : Segment_Stim(channel, Segments(channel));
  StimSegmentRecord copy{};
  if (source != nullptr) copy = *source;
  void* made = inFront ? Insert_Tree(tree, channel, p) : Create_Tree(tree, channel);
  if (made == nullptr) return false;
  auto* segment = static_cast<StimSegmentRecord*>(made);
  if (duplicate && source != nullptr) {
    *segment = copy;
  } else {
    // A class of 7 or more, such as InsertEntry, leaves the class set by the defaults.
    FillDefaultStimSegment_PgfPool(sequence, segment);
    if (segmentClass <= 6) segment->SegmentClass = segmentClass;
  }
  // With scan rates, a new ramp placed in front of an existing segment (not the first) starts with
  // zero duration and no scan rate.
  if (sequence->UseScanRates && !duplicate && segmentClass == Ramp_Stim && inFront && p > 1) {
    segment->Duration = 0.0;
    WithoutScanRate(segment);
  }
  if (segmentClass == Chirp_Stim) Hook_CheckChannel_Chirp(sequence, channel, true);
  return true;
}

// A channel with its own segment time is edited alone. Otherwise every channel sharing segment
// time gets the insert at the same p, which keeps their segment lists aligned. Only the edited
// channel takes the requested class; the others get constant segments, except when the class is
// continuous. The first failure returns false, and inserts already made in other channels stay.
bool InsertSegmentInSequence(StimulationRecord* sequence, StimChannelRecord* channel, int32_t p, bool duplicate,
                             uint8_t segmentClass) {
  if (channel->OwnSegmentTime) {
    if (!InsertSegmentInChannel(sequence, channel, p, duplicate, segmentClass)) return false;
  } else {
    for (int32_t n = Channels(sequence); n >= 1; --n) {
      StimChannelRecord* c = Channel_Stim(sequence, n);
      if (c->OwnSegmentTime) continue;
      const uint8_t k = c == channel || segmentClass == Continuous_Stim ? segmentClass : Constant_Stim;
      if (!InsertSegmentInChannel(sequence, c, p, duplicate, k)) return false;
    }
  }
  if (!CheckingEnabled_PgfBase) return true;
  return Check_CheckStim(GetCurrentTree_PgfProcs(), sequence, FirstCheck_PgfBase, true, false);
}

void DeleteSegmentFromChannel(StimChannelRecord* channel, int32_t p) {
  void* segment = Get_Tree(channel, p);
  if (segment != nullptr) Delete_Tree(GetCurrentTree_PgfProcs(), segment);
}

bool DeleteSegmentFromSequence(StimulationRecord* sequence, StimChannelRecord* channel, StimSegmentRecord* segment) {
  // The count comes from the channel that supplies the segment time, so the last remaining segment
  // can never be deleted.
  if (Segments(GetChannelTimeSource_StimDecode(channel)) < 2) {
    Alert("You cannot delete all segments of a Stimulus channel!");
    return false;
  }
  const int32_t p = GetEntry_Tree(segment);
  if (channel->OwnSegmentTime) {
    DeleteSegmentFromChannel(channel, p);
  } else {
    // As with inserts, a shared-time delete removes position p from every channel that shares
    // segment time.
    for (int32_t n = 1; n <= Channels(sequence); ++n) {
      StimChannelRecord* c = Channel_Stim(sequence, n);
      if (!c->OwnSegmentTime) DeleteSegmentFromChannel(c, p);
    }
  }
  if (!CheckingEnabled_PgfBase) return true;
  // A local false flag is passed here instead of FirstCheck_PgfBase.
  bool first = false;
  return Check_CheckStim(GetCurrentTree_PgfProcs(), sequence, first, true, false);
}

// Asks for m consecutive segments starting at p and a repeat count r, then duplicates that block r
// times.
void InsertMultipleSegsInSequence(StimulationRecord* sequence, StimChannelRecord* channel, int32_t p) {
  int32_t m = 0;
  int32_t r = 0;
  if (!Two_InputDialog("Consecutive Segments to duplicate:", "     How many", &m, Int32_InputDialog,
                       "     How often", &r, Int32_InputDialog))
    return;
  if (m < 1 || r < 1) return;
  // The product is formed in 64 bits, so large inputs cannot overflow before the comparison.
  if (int64_t(m) * r > 100 && !YesNo_Alert("Are you sure you want to insert more than 100 segments?", false)) return;
  if (Segment_Stim(channel, p) == nullptr || Segment_Stim(channel, p + m - 1) == nullptr) {
    Alert("You cannot duplicate non-existent Segments");
    return;
  }
  // Each step inserts a copy of the segment at p+m-1 in front of p, and the block shifts right by
  // one. Example with A B C and m = 3: the steps copy C, then B, then A, giving A B C A B C after
  // one pass.
  for (int32_t pass = 0; pass < r; ++pass) {
    for (int32_t k = 0; k < m; ++k) {
      bool ok = true;
      if (channel->OwnSegmentTime) {
        ok = InsertSegmentByIndex(channel, p, p + m - 1);
      } else {
        for (int32_t n = Channels(sequence); n >= 1 && ok; --n) {
          StimChannelRecord* c = Channel_Stim(sequence, n);
          if (!c->OwnSegmentTime) ok = InsertSegmentByIndex(c, p, p + m - 1);
        }
      }
      // On a failed copy, checking is switched off and the remaining passes are skipped.
      if (!ok) {
        CheckingEnabled_PgfBase = false;
        return;
      }
    }
  }
}

// The wave parameters a new sine, square or chirp segment needs.
void WaveDefaults(StimChannelRecord* channel, const StimSegmentRecord* segment) {
  // Channel wave settings are filled only while still unset (zero or below). Square and sine
  // cycles start at the segment's duration, and amplitudes start at 0.01.
  switch (segment->SegmentClass) {
    case Square_Stim:
      if (channel->SquareCycle <= 0.0) {
        channel->SquareCycle = segment->Duration;
        channel->SquareKind = 0;
        channel->SquarePosAmplitude = 0.01;
        channel->SquareNegAmplitude = 0.0;
        channel->SquareBaseIncrement = 0.0;
        channel->SquareDurationFactor = 0.0;
        channel->SquarePosSource = 0;
        channel->SquareNegSource = 0;
      }
      break;
    case Chirp_Stim:
      if (channel->ChirpAmplitude <= 0.0) {
        channel->ChirpAmplitude = 0.01;
        channel->ChirpSkip = 0;
        channel->ChirpKind = 0;
        channel->ChirpAmplSource = 0;
      }
      break;
    case Sine_Stim:
      if (channel->SineCycle <= 0.0) {
        channel->SineCycle = segment->Duration;
        channel->SineKind = 0;
        channel->SineAmplitude = 0.01;
        channel->SineAmplSource = 0;
      }
      break;
    default: break;
  }
}

// The increment-mode popups: with the second factor mark the stored mode is
// the factor-on-increment form.
void DoSetIncMode(int32_t which) {
  // Mode encoding: 0–4 are plain entries 0–4, 5–9 are the same entries with the second mark, and
  // 10/11 are entry 5 without/with it.
  if (GetSelectionMode_ModDialog() == 1) return;
  const int32_t item = LastSelectedItem_ModDialog;
  StimChannelRecord* channel = GetCurrentChannel_PgfDialog();
  // For the duration mode of a channel sharing segment time, the segment is read from the channel
  // at ChnScrollOffset_PgfBase + 1.
  if (which == 1 && channel != nullptr && !channel->OwnSegmentTime)
    channel = Channel_Stim(GetCurrentSequence_PgfDialog(), ChnScrollOffset_PgfBase + 1);
  StimSegmentRecord* segment = Segment_Stim(channel, SegScrollOffset_PgfBase + Column(item));
  if (segment == nullptr) return;
  // A reference, so the assignments below write straight into the segment.
  uint8_t& mode = which == 0 ? segment->VoltageIncMode : segment->DurationIncMode;
  uint8_t oldEntry = 0;
  uint16_t oldMarks = 0;
  IncModeToChar_PgfProcs(mode, oldEntry, oldMarks);
  const uint8_t entry = ListValue(item);
  const uint16_t marks = ListMarks(item);
  const bool second = (marks & 2) != 0;
  // A new entry is looked up directly. Example: entry 2 with the second mark gives 7, and entry 5
  // without it gives 10. Entries above 5 fall back to 0 or 5.
  if (entry != oldEntry) {
    static const uint8_t plain[] = {0, 1, 2, 3, 4, 10};
    static const uint8_t onIncrement[] = {5, 6, 7, 8, 9, 11};
    if (entry <= 5)
      mode = second ? onIncrement[entry] : plain[entry];
    else
      mode = second ? 5 : 0;
  } else if (second && (oldMarks & 2) == 0) {
    // Same entry with the second mark newly set: the mode is shifted, for example 3 to 8 or 10 to
    // 11.
    if (mode <= 4)
      mode = uint8_t(mode + 5);
    else if (mode == 10)
      mode = 11;
  } else {
    // Otherwise the shift is removed, for example 8 to 3 or 11 to 10.
    if (mode >= 5 && mode <= 9)
      mode = uint8_t(mode - 5);
    else if (mode == 11)
      mode = 10;
  }
}

}  // namespace

void DoInsertDelete_PgfProcs() {
  // Acts only in selection mode 3.
  if (GetSelectionMode_ModDialog() != 3) return;
  const int32_t item = LastSelectedItem_ModDialog;
  StimulationRecord* sequence = GetCurrentSequence_PgfDialog();
  StimChannelRecord* channel = GetCurrentChannel_PgfDialog();
  if (sequence == nullptr || channel == nullptr) return;
  const int32_t p = SegScrollOffset_PgfBase + Column(item);
  StimSegmentRecord* s = Segment_Stim(channel, p);
  const uint8_t v = ListValue(item);
  // An existing segment with a class chosen: the popup has already stored the new class in the
  // segment, so only the follow-up rules run here.
  if (s != nullptr && v < InsertEntry) {
    if (v == Continuous_Stim) {
      if (!AllowContinuousSegment(sequence, channel, p)) return;
      // Shared segment time: position p becomes continuous in every sharing channel.
      if (!channel->OwnSegmentTime) {
        for (int32_t n = 1; n <= Channels(sequence); ++n) {
          StimChannelRecord* c = Channel_Stim(sequence, n);
          StimSegmentRecord* g = c->OwnSegmentTime ? nullptr : Segment_Stim(c, p);
          if (g == nullptr) continue;
          g->SegmentClass = Continuous_Stim;
          if (sequence->UseScanRates) WithoutScanRate(g);
        }
      }
    }
    if (sequence->UseScanRates) {
      if (v == Continuous_Stim) WithoutScanRate(s);
      if (v == Ramp_Stim && p > 1) {
        // The class popup holds the new class already; the old one decides.
        const uint8_t chosen = s->SegmentClass;
        RestoreLastValue_ModDialog(D());
        if (s->SegmentClass != Ramp_Stim) {
          s->Duration = 0.0;
          WithoutScanRate(s);
        }
        s->SegmentClass = chosen;
      }
    }
    if (v == Chirp_Stim) Hook_CheckChannel_Chirp(sequence, channel, true);
  } else {
    // For list commands, the popup's previous value is restored before the command changes the
    // tree. An empty column with a class chosen also lands here and reaches the default case.
    RestoreLastValue_ModDialog(D());
    switch (v) {
      // Passing InsertEntry as the class keeps the default class from the pool.
      case InsertEntry: InsertSegmentInSequence(sequence, channel, p, false, InsertEntry); break;
      case DuplicateEntry:
        if (AllowDuplicate(s)) InsertSegmentInSequence(sequence, channel, p, true, InsertEntry);
        break;
      case DeleteEntry:
        if (s != nullptr) DeleteSegmentFromSequence(sequence, channel, s);
        break;
      case DuplicateManyEntry:
        if (AllowDuplicate(s)) InsertMultipleSegsInSequence(sequence, channel, p);
        break;
      case DeleteManyEntry:
        if (s != nullptr) {
          int32_t count = 0;
          // Deletes repeatedly at p, since later segments move into p after each delete. The loop
          // stops when no segment is left there or a delete is refused.
          One_InputDialog("Segments to delete:", "    How many", &count, Int32_InputDialog);
          while (count > 0) {
            StimSegmentRecord* at = Segment_Stim(channel, p);
            if (at == nullptr || !DeleteSegmentFromSequence(sequence, channel, at)) break;
            --count;
          }
        }
        break;
      // Inserts a segment of class v, for example when a class is picked on an empty column.
      default: InsertSegmentInSequence(sequence, channel, p, false, v); break;
    }
    // After a command, the wave defaults are checked against the channel's last segment.
    s = Segment_Stim(channel, Segments(channel));
  }
  if (s != nullptr) WaveDefaults(channel, s);
}

// Store popup of an empty column: inserts a default segment there and scrolls right on success.
void DoCheckStore_PgfProcs() {
  const int32_t item = LastSelectedItem_ModDialog;
  StimulationRecord* sequence = GetCurrentSequence_PgfDialog();
  StimChannelRecord* channel = GetCurrentChannel_PgfDialog();
  if (sequence == nullptr || channel == nullptr) return;
  const int32_t p = SegScrollOffset_PgfBase + Column(item);
  if (Segment_Stim(channel, p) != nullptr) return;
  RestoreLastValue_ModDialog(D());
  if (InsertSegmentInSequence(sequence, channel, p, false, InsertEntry)) DoRightSegScroll_PgfProcs();
}

// Inverse of the encoding in DoSetIncMode: mark 1 is plain and mark 2 is the second form. Values
// above 11 read as entry 0 plain.
void IncModeToChar_PgfProcs(uint8_t mode, uint8_t& entry, uint16_t& marks) {
  if (mode <= 4) {
    entry = mode;
    marks = 1;
  } else if (mode <= 9) {
    entry = uint8_t(mode - 5);
    marks = 2;
  } else if (mode == 10) {
    entry = 5;
    marks = 1;
  } else if (mode == 11) {
    entry = 5;
    marks = 2;
  } else {
    entry = 0;
    marks = 1;
  }
}

// Edits the segment's VoltageIncMode; DoSetTIncMode_PgfProcs below edits DurationIncMode.
void DoSetVIncMode_PgfProcs() { DoSetIncMode(0); }
void DoSetTIncMode_PgfProcs() { DoSetIncMode(1); }
