// The checks of lock-in result channels, lock-in stimulus channels and their
// segments, and the defaults a result channel gets when it is accepted.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "amplifier/Kova5n.h"
#include "amplifier/LockInK5.h"
#include "appenv/Alert.h"
#include "runtime/TermIO.h"
#include "lockin/LockIn.h"
#include "lockin/LockInCalc.h"
#include "stimulus/CheckStim.h"
#include "stimulus/Stim.h"
#include "stimulus/StimDecode.h"
#include "storage/Tree.h"

namespace {

// Every caller hands the result straight to an alert or notebook call, inside the full expression
// in which the temporary std::string still exists.
ConstStringRef Text(const std::string& s) { return ConstStringRef(s.c_str(), int32_t(s.size())); }

void Refuse(const std::string& message) { OK_Alert(Text(message)); }

// "Adjust it" (TRUE) or "Cancel".
bool AskAdjust(const std::string& question) {
  // True only when Choice_Alert returns 1, the first button; any other return counts as Cancel.
  return Choice_Alert(Text(question), ConstStringRef("Adjust it"), ConstStringRef("Cancel"), ConstStringRef(""), 1) ==
         1;
}

// std::lround rounds halves away from zero, so 99.5 samples per cycle becomes 100.
int32_t Round(double x) { return int32_t(std::lround(x)); }

// A null channel, or one not recording an analog input, is never a monitor; voltage picks the
// voltage-monitor test, otherwise the current-monitor test.
bool IsMonitor(const StimChannelRecord* c, bool voltage) {
  if (c == nullptr || c->AdcMode != ModeAnalog_Stim) return false;
  return voltage ? IsVmonAdcNumber_Kova5n(c->AdcChannel) : IsImonAdcNumber_Kova5n(c->AdcChannel);
}

// The compression factor of a result channel: the raw samples behind one point.
void SetCompressionFactor(StimulationRecord* sequence, StimChannelRecord* channel) {
  // Clamped on the channel itself, so later reads of LockInAverage also see at least 1.
  if (channel->LockInAverage < 1) channel->LockInAverage = 1;
  // The Avg result keeps one point per raw sample.
  if (channel->AdcChannel == Avg_LockIn) {
    channel->CompressionFactor = 1;
    return;
  }
  int32_t factor = 1;
  // Without a DA source, or with a sample interval of zero or less, the factor stays 1.
  StimChannelRecord* d = GetChannelDASource_StimDecode(channel, sequence);
  if (d != nullptr && sequence->SampleInterval > 0.0) {
    // For example, a 1 ms cycle at 10 µs gives 100 points; with the source's average of 10 the
    // factor is 1000.
    const int32_t perCycle = Round(GetLockInCycle_LockIn(d) / sequence->SampleInterval);
    factor = std::max(d->LockInAverage, int32_t(1)) * perCycle;
  }
  // A per-cycle count of zero or less would give a factor below 1, so 1 is kept.
  channel->CompressionFactor = factor < 1 ? 1 : factor;
}

// One segment value that must be a whole number of averaging periods (or,
// for the factor, a whole number): asks once per check, later mismatches
// follow the first answer.
struct AskState {
  // Becomes false once the user cancels, and stays false for the rest of the check.
  bool result = true;
  // Cleared after the first question, including the points-per-cycle question in PgfCheck_LockIn,
  // so every later mismatch follows that answer.
  bool ask = true;
  // The first answer; it is reused for each later mismatch without asking again.
  bool answer = false;
};

// Distance to the nearest whole number: with tolerance 2e-5, r = 2.00003 is a mismatch and r =
// 2.00001 is not.
bool Mismatch(double r, double tolerance) { return std::fabs(r - std::round(r)) >= tolerance; }

// Silent checks always adjust and never touch the state, so a silent check cannot make the result
// false.
bool Adjusts(AskState& state, bool silent, const std::string& question) {
  if (silent) return true;
  if (state.ask) {
    Beep_Alert();
    state.answer = AskAdjust(question);
    if (!state.answer) state.result = false;
    state.ask = false;
    return state.answer;
  }
  // A later mismatch that follows a Cancel keeps the result false.
  state.result = state.result && state.answer;
  return state.answer;
}

// The question names no segment, so the notebook does, before it is asked
// (or, checked silently, with what the segment became).
void TellSegment(const StimulationRecord* sequence, const StimChannelRecord* timing, int32_t segment,
                 const std::string& what) {
  // The notebook line reads "LockIn: <segment name>: <what>".
  WriteLine_TermIO(Text("LockIn: " + SegmentName_CheckStim(sequence, timing, segment) + ": " + what));
}

// %.6g of the value in milliseconds, so 0.001 s prints as "1 ms" and 0.0125 s as "12.5 ms".
std::string Milliseconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g ms", seconds * 1e3);
  return text;
}

}  // namespace

// Follows the chain result channel → LINK channel l (the monitor input) → l's LINK channel d,
// which must be a lock-in stimulus; with fix set, some faults are repaired after the alert instead
// of failing.
bool ValidLockInChannel_LockIn(StimulationRecord* sequence, StimChannelRecord* channel, bool fix) {
  const LockInParams& p = *LockInPtr_LockInCalc;
  StimChannelRecord* l = Channel_Stim(sequence, channel->LinkChannel);
  // The monitor rule applies only with the extended fields, a calibration other than manual (2)
  // and ParentTrace 0.
  if (ExtendedFields_LockInCalc && p.Calibration != 2 && p.ParentTrace == 0) {
    // AmplMode 2 is current clamp, so the link must then be a voltage monitor; otherwise it must
    // be a current monitor.
    const bool currentClamp = channel->AmplMode == 2;
    if (!IsMonitor(l, currentClamp)) {
      bool found = false;
      if (fix) {
        const int32_t channels = Entries_Tree(sequence);
        // Channels are numbered from 1; the search stops at the first monitor of the needed kind,
        // and the channel is relinked to it.
        for (int32_t i = 1; i <= channels && !found; ++i)
          if (IsMonitor(Channel_Stim(sequence, i), currentClamp)) {
            channel->LinkChannel = i;
            l = Channel_Stim(sequence, i);
            found = true;
          }
      }
      // Reached without fix, or with fix when no channel of the sequence is a suitable monitor.
      if (!found) {
        Refuse(currentClamp ? "The LINK channel of LockIn trace must point to a voltage channel!"
                            : "The LINK channel of a LockIn trace must point to a current channel!");
        return false;
      }
    }
  }
  StimChannelRecord* d = l != nullptr ? Channel_Stim(sequence, l->LinkChannel) : nullptr;
  if (l == nullptr || d == nullptr || !IsLockInStimulus_LockIn(d)) {
    Refuse("\"use for LockIn\" is not set in LINK channel of the ADC channel!");
    return false;
  }
  // A LockInVChannel of 0 means no second input trace, so nothing more is checked.
  if (d->LockInVChannel == 0) return true;
  // With fix, the second trace is dropped and the channel accepted once the alert has been shown.
  if (p.Calibration != 2) {
    Refuse("\"Stimulus trace\" allowed only with manual calibration.");
    if (!fix) return false;
    d->LockInVChannel = 0;
    return true;
  }
  // With fix, a skip of zero or less becomes 1.
  if (d->LockInSkip <= 0) {
    Refuse("\"LockIn_Skip\" must be > 0 when using second input trace.");
    if (!fix) return false;
    d->LockInSkip = 1;
  }
  return true;
}

// Channels that are not lock-in stimuli pass untouched; a missing timing source fails. Each
// non-continuous segment's duration and Delta t-Increment are rounded to whole averaging periods,
// and its Delta t-Factor to a whole number, each at least one; the user is asked only once.
bool PgfCheck_LockIn(StimulationRecord* sequence, StimChannelRecord* channel, bool silent) {
  if (!IsLockInStimulus_LockIn(channel)) return true;
  StimChannelRecord* timing = GetChannelTimeSource_StimDecode(channel);
  if (timing == nullptr) return false;
  const double interval = sequence->SampleInterval;
  // A sample interval of zero or less gives 0 points per cycle, which is refused below.
  const int32_t perCycle = interval > 0.0 ? Round(GetLockInCycle_LockIn(channel) / interval) : 0;
  if (perCycle <= 0) {
    if (!silent) {
      Beep_Alert();
      Refuse("LockIn: zero points per cycle!");
    }
    return false;
  }
  if (channel->LockInAverage < 1) channel->LockInAverage = 1;
  AskState state;
  // A silent check neither asks this nor shortens the cycle.
  if (perCycle > MaxPointsPerCycle_LockIn && !silent) {
    state.ask = false;
    char text[160];
    std::snprintf(text, sizeof text,
                  "Too many sine points per cycle for Lock In! Max = %d points. Do you want to adjust it?",
                  int(MaxPointsPerCycle_LockIn));
    if (AskAdjust(text)) {
      // The cycle becomes exactly MaxPointsPerCycle_LockIn samples long.
      const double cycle = MaxPointsPerCycle_LockIn * interval;
      if (channel->LockInSquare)
        channel->SquareCycle = cycle;
      else
        channel->SineCycle = cycle;
      state.answer = true;
    } else {
      state.answer = false;
      state.result = false;
    }
  }
  const int32_t segments = Entries_Tree(timing);
  for (int32_t i = 1; i <= segments; ++i) {
    auto* g = static_cast<StimSegmentRecord*>(Get_Tree(timing, i));
    if (g->SegmentClass == Continuous_Stim) continue;
    // The averaging period, for example an average of 10 × a 1 ms cycle = 10 ms.
    const double period = channel->LockInAverage * GetLockInCycle_LockIn(channel);
    if (period <= 0.0) {
      Beep_Alert();
      Refuse("Duration must be > 0s for a Sine-Cycle.");
      return false;
    }
    const std::string cycles = channel->LockInAverage > 1
                                   ? std::to_string(channel->LockInAverage) + " sine cycles (" + Milliseconds(period) + ")"
                                   : "the sine cycle (" + Milliseconds(period) + ")";
    // A 25 ms segment gives r = 2.5; std::round makes it 3, so the segment becomes 30 ms.
    const double r = g->Duration / period;
    if (Mismatch(r, 2e-5)) {
      const std::string question = std::string("Segment Duration is not an integer multiple of the sine cycle") +
                                   (channel->LockInAverage > 1 ? " * average" : "") +
                                   ". Do you want to adjust it?";
      // The max keeps at least one period: a 3 ms segment gives r = 0.3, which rounds to 0, so it
      // becomes 10 ms.
      const double adjusted = std::max(std::round(r) * period, period);
      TellSegment(sequence, timing, i,
                  "its duration " + Milliseconds(g->Duration) + " is not a multiple of " + cycles +
                      (silent ? ", set to " + Milliseconds(adjusted) : std::string()));
      // The notebook line is written before the question, so it appears even when the user
      // cancels.
      if (Adjusts(state, silent, question)) g->Duration = adjusted;
    }
    // An increment of 0 gives ri = 0, which matches, so a segment without an increment keeps 0.
    const double ri = g->DeltaTIncrement / period;
    if (Mismatch(ri, 1e-5)) {
      const double adjusted = std::max(std::round(ri) * period, period);
      TellSegment(sequence, timing, i,
                  "its Delta t-Increment " + Milliseconds(g->DeltaTIncrement) + " is not a multiple of " + cycles +
                      (silent ? ", set to " + Milliseconds(adjusted) : std::string()));
      if (Adjusts(state, silent,
                  "Delta t-Increment is not an integer multiple of the sine cycle. Do you want to adjusted it?"))
        g->DeltaTIncrement = adjusted;
    }
    // The factor is checked as a number, not against the period: 1.5 becomes 2, and 0.3 becomes 1
    // through the max.
    if (Mismatch(g->DeltaTFactor, 1e-5)) {
      const double adjusted = std::max(std::round(g->DeltaTFactor), 1.0);
      char factor[32];
      std::snprintf(factor, sizeof factor, "%g", g->DeltaTFactor);
      TellSegment(sequence, timing, i,
                  std::string("its Delta t-Factor ") + factor + " is not a whole number" +
                      (silent ? ", set to " + std::to_string(int32_t(adjusted)) : std::string()));
      if (Adjusts(state, silent,
                  "Delta t-Factor is not an integer multiple of the sine cycle. Do you want to adjusted it?"))
        g->DeltaTFactor = adjusted;
    }
  }
  // False when any question was answered with Cancel.
  return state.result;
}

bool Verify_LockIn(StimulationRecord* sequence, StimChannelRecord* daChannel, StimChannelRecord* channel) {
  // Calculated calibration (1) is refused in current clamp (AmplMode 2), before anything is
  // changed.
  if (daChannel->AmplMode == 2 && LockInPtr_LockInCalc->Calibration == 1) {
    Beep_Alert();
    Refuse("LockIn: \"Calculated Calibration\" not allowed in current clamp mode.");
    return false;
  }
  // Only lock-in result channels get a compression factor here; the DA channel is always updated
  // before CheckSeries_LockInK5 decides.
  if (IsLockInChannel_LockIn(channel)) SetCompressionFactor(sequence, channel);
  UpdateVrevAndSkip_LockInCalc(daChannel);
  return CheckSeries_LockInK5(nullptr);
}

void GetStimDefaults_LockIn(StimulationRecord* sequence, StimChannelRecord* channel) {
  channel->LeakStoreMode = 0;
  channel->CompressionMode = 1;
  channel->CompressionSkip = 0;
  channel->CompressionOffset = 0;
  SetCompressionFactor(sequence, channel);
  // The unit follows the result kind and the clamp mode, and is truncated to fit AdcUnit.
  std::snprintf(channel->AdcUnit, sizeof channel->AdcUnit, "%s", Unit_LockIn(channel->AdcChannel, channel->AmplMode == 2));
  char* text = channel->BuildInstruction;
  // Text before the first semicolon is removed and the semicolon kept, so "abc;def" becomes
  // ";def"; text with no semicolon, or starting with one, is left unchanged.
  const char* semicolon = std::strchr(text, ';');
  if (semicolon != nullptr && semicolon > text) {
    const size_t from = size_t(semicolon - text);
    // memmove allows the overlapping copy, and the +1 moves the terminating zero as well.
    std::memmove(text, text + from, std::strlen(text + from) + 1);
  }
}
