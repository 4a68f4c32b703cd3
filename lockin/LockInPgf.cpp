/*
 * Edits the sine or square wave of the pulse-generator editor's current channel through a small
 * dialog. PgfExtension binds TheSequence and TheDASource and saves the channel's editable fields
 * for Cancel. It also points drag items at channel fields and derives the displayed frequency,
 * points per cycle and cycle count. Item actions then write to the channel and refresh the editor
 * through UpdateWindow_PgfBase. In lock-in mode with Checking on, typing points per cycle resets
 * the sequence's sample interval, stretches short segments to one cycle, and clamps skip and
 * average to the cycle count. All procedures share the namespace state, so PgfExtension must run
 * before any item action.
 */
#include "lockin/LockInPgf.h"

#include <cmath>
#include <cstring>
#include <string>

#include "acquisition/TraceBuffer.h"
#include "appenv/Alert.h"
#include "daq/BrioBase.h"
#include "dialogs/DialogUt.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogTools.h"
#include "lockin/LockIn.h"
#include "lockin/LockInCalc.h"
#include "pgfeditor/PgfBase.h"
#include "pgfeditor/PgfDialog.h"
#include "pgfeditor/PgfFill.h"
#include "pgfeditor/PgfProcs.h"
#include "runtime/RealTime.h"
#include "runtime/TermIO.h"
#include "stimulus/CheckStim.h"
#include "stimulus/Stim.h"
#include "stimulus/StimDecode.h"
#include "stimulus/StimGen.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"

DialogRecord Dialog_LockInPgf;
DialogItemPtr ItemVector_LockInPgf[Items_LockInPgf + 1];
bool InPgfExtension_LockInPgf = false;

namespace {

DialogRecord* const D = &Dialog_LockInPgf;
// The largest finite single-precision float, used as an unbounded drag limit.
constexpr double Max = 3.402823466385288e38;
// Bit of the channel's StimToDac flags, kept set by SetUseForLockIn while either wave kind is 2
// (lock-in).
constexpr uint16_t UseForLockIn = 8;
// StimToDac bit read by AdjustAmplitudeMode; while it is clear the amplitude fields stay in volts.
constexpr uint16_t UseStimScale = 1;

// Item numbers run from 1 (Done) in the order FillDialog fills them; each H item is the title
// label of the field with the same stem.
enum : int32_t {
  DoneItem = 1, CancelItem, CheckItem, ModeItem, ReqFreqItem, CycleItem, TotCyclesItem, PointsItem, AmplItem,
  PosSourceItem, NegAmplItem, NegSourceItem, BaseIncrItem, DurFactorItem, SkipItem, AverageItem, VChannelItem,
  RevItem, SkipH, AverageH, RevH, ReqFreqH, CycleH, TotCyclesH, PointsH, AmplH, NegAmplH, BaseIncrH, DurFactorH
};

// What Cancel puts back.
struct OldParams {
  double VRev, SineCycle, SineAmplitude, SquareCycle, SquarePosAmplitude, SquareNegAmplitude, BaseIncrement,
      DurationFactor;
  int32_t Skip, Average, VChannel;
  uint8_t SineKind, SineAmplSource, SquareKind, SquarePosSource, SquareNegSource;
};

// Set by the editor button that opened the window; it picks the square or sine fields of the
// channel throughout.
bool IsSquareWave = false;
// Both pointers come from the editor's selection in PgfExtension; C() and every helper that uses
// it dereference TheDASource without a check.
StimulationRecord* TheSequence = nullptr;
StimChannelRecord* TheDASource = nullptr;
// Channels in the sequence that share this time source with TheDASource are counted into
// LockInCount.
StimChannelRecord* TimeSource = nullptr;
// Copied from the replay mode at opening; while it is set, structural edits and checking are
// refused.
bool ShowingReplaySeq = false;
// Analog channels counted at opening that share TheDASource's time source; at 2 or more, a changed
// sample interval asks before it is applied.
int32_t LockInCount = 0;
OldParams OldLockInParams{};
// Time of the Checking item's next inversion; the 0 set at opening makes the first blink
// immediate.
double BlinkTime = 0.0;

// The items' own values.
bool Checking = false;
// 0, 1 or 2, the position in the mode list; it is written to the channel's sine or square kind.
uint8_t ModeIndex = 0;
// Frequency typed by the user; the channel stores its reciprocal as the cycle length.
double RequestedFreq = 0.0;
double ActualFreq = 0.0;
int32_t TotalCycles = 0;
int32_t PointsPerCycle = 0;
double PosAmpl = 0.0;
double NegAmpl = 0.0;

ConstStringRef Ref(const char* text) { return ConstStringRef(text, int32_t(std::strlen(text))); }
DialogItem& Item(int32_t item) { return *D->items[item]; }
StimChannelRecord& C() { return *TheDASource; }
// The shared lock-in parameters, read for LMode and Calibration; they are dereferenced unchecked.
LockInParams& P() { return *LockInPtr_LockInCalc; }

// While the framework reports selection mode 1, parameter recomputation and amplitude edits are
// skipped.
bool Tracking() { return GetSelectionMode_ModDialog() == 1; }

void Redraw(int32_t item) {
  if (D->isOpen) UpdateItem_ModDialog(D, item);
}

// Reloads every item from its value address, then repaints only if the window is shown.
void RedrawAll() {
  if (!D->isOpen) return;
  UpdateValues_ModDialog(D);
  if (D->isShown) DoUpdate_ModDialog(D, true);
}

// Halves away from zero, bounded to the counters' range.
int32_t RoundToInt(double value) {
  // NaN also fails the comparison and becomes 0. For example 3e9 gives 2000000000, and -2.5 rounds
  // to -3.
  if (!(std::fabs(value) < 2.0e9)) return value > 0 ? 2000000000 : (value < 0 ? -2000000000 : 0);
  return int32_t(std::lround(value));
}

bool AllowChecking() { return !ShowingReplaySeq && !State_StimBase.PgfReadOnly; }

// A square wave can still use the sine cycle and amplitude when UseSineParameters_LockIn says so
// for the channel.
bool UseSineParameters() { return !IsSquareWave || UseSineParameters_LockIn(TheDASource); }

// Returns a reference so that UpdateParams can write the new cycle length into the right field.
double& CycleField() { return UseSineParameters() ? C().SineCycle : C().SquareCycle; }
double GetCycle() { return CycleField(); }

uint8_t WindowKind() { return IsSquareWave ? C().SquareKind : C().SineKind; }

void SetUseForLockIn() {
  // Both kinds are tested, so switching one wave away from lock-in keeps the flag while the other
  // still uses it.
  if (C().SineKind == 2 || C().SquareKind == 2)
    C().StimToDac |= UseForLockIn;
  else
    C().StimToDac &= uint16_t(~UseForLockIn);
}

// Sums the rounded duration-to-cycle ratio over segments of classes 0, 1, 3 and 4, and returns 0
// unless the wave is lock-in. For example, a 0.1 s segment with a 1 ms cycle adds 100. The sum is
// capped at 1000000 to match the drag ranges.
int32_t NumberOfCycles() {
  if (WindowKind() != 2) return 0;
  int64_t total = 0;
  for (int32_t n = 1; StimSegmentRecord* s = Segment_Stim(TheDASource, n); ++n) {
    const uint8_t k = s->SegmentClass;
    if (k != 0 && k != 1 && k != 3 && k != 4) continue;
    const double cycle = IsSquareWave ? GetSquareCycleDuration_LockIn(TheDASource, s->Duration)
                                      : GetSineCycleDuration_LockIn(TheDASource, s->Duration);
    if (cycle > 0.0) total += RoundToInt(s->Duration / cycle);
  }
  return int32_t(std::min<int64_t>(total, 1000000));
}

// ---- sample interval

bool CheckSampleInterval() {
  // With checks off every interval is accepted. Otherwise the interval is snapped to the nearest
  // one the generator supports, and both the interval check and the lock-in check must pass.
  if (!Checking) return true;
  TheSequence->SampleInterval = NearestSampleInterval_StimGen(TheSequence);
  bool change = false;
  bool changed = false;
  if (CheckSampleInterval_CheckStim(TheSequence, true, change, changed) &&
      PgfCheck_LockIn(TheSequence, TheDASource, false))
    return true;
  // A failed check turns Checking off rather than keeping an interval the checks reject.
  Checking = false;
  Redraw(CheckItem);
  return false;
}

void UpdateSampleInterval() {
  // On a failed check the item's last value is restored and the framework's last selected item is
  // cleared. The editor's sample-interval field is redrawn in either case.
  if (!CheckSampleInterval()) {
    RestoreLastValue_ModDialog(D);
    LastSelectedItem_ModDialog = 0;
  }
  if (Dialog_PgfDialog.isOpen) UpdateItem_ModDialog(&Dialog_PgfDialog, SampleInt_PgfFill);
}

// Lengthens segments of class 3 or 4 that are shorter than one cycle to exactly one cycle, so that
// each holds at least one full cycle. Zero-length segments are left alone. For example, with a 2
// ms cycle a 1.5 ms segment becomes 2 ms.
void CheckCycleLength() {
  const double cycle = GetCycle();
  bool changed = false;
  for (int32_t n = 1; StimSegmentRecord* s = Segment_Stim(TheDASource, n); ++n)
    if ((s->SegmentClass == 3 || s->SegmentClass == 4) && s->Duration > 0.0 && s->Duration < cycle) {
      s->Duration = cycle;
      changed = true;
    }
  if (changed) WriteAlertLine_TermIO(ConstStringRef("Increased segment length to cycle length!"));
}

bool AskModifyInterval() {
  const std::string text = "The change requires that the sample interval should be adapted. But there are " +
                           std::to_string(LockInCount) +
                           " LockIn stimuli and the modified sample interval may conflict with them. \r\r"
                           "Do you want to keep the previous sample interval or modify it? ";
  // TRUE only when the alert answers 2.
  return Choice_Alert(Ref(text.c_str()), ConstStringRef(""), ConstStringRef("Modify"), ConstStringRef("Keep"), 3) ==
         2;
}

// Outside lock-in, the points per cycle come from cycle divided by interval, and the shown
// frequency uses the rounded points. For example, a 1 ms cycle at a 30 µs interval gives 33 points
// and 1/(33·30 µs) ≈ 1010 Hz. In lock-in with modify and Checking, the typed points instead set
// the interval.
void ComputeParams(bool modify) {
  double& interval = TheSequence->SampleInterval;
  if (WindowKind() != 2) {
    PointsPerCycle = interval > 0.0 ? RoundToInt(GetCycle() / interval) : 0;
    ActualFreq = PointsPerCycle > 0 ? 1.0 / (PointsPerCycle * interval) : 0.0;
    return;
  }
  if (modify && Checking) {
    CheckCycleLength();
    int32_t n = PointsPerCycle;
    // With a measured voltage channel chosen in the low byte, points are rounded to the nearest
    // multiple of 4. For example, 33 gives 32 and 34 gives 36.
    if ((C().LockInVChannel & 0xFF) != 0) n = ((n + 2) / 4) * 4;
    if (n < 1) {
      // No interval comes from no points: the typed value goes back.
      modify = false;
      RestoreLastValue_ModDialog(D);
    } else {
      const double newInterval = GetCycle() / n;
      // Both intervals are compared in whole microseconds, so a change below that rounding never
      // raises the question.
      if (LockInCount >= 2 && RoundToInt(1e6 * newInterval) != RoundToInt(1e6 * interval) && !AskModifyInterval()) {
        modify = false;
        RestoreLastValue_ModDialog(D);
      }
      if (modify) {
        interval = newInterval;
        PointsPerCycle = n;
        UpdateSampleInterval();
      }
    }
  }
  // Lock-in shows the exact frequency of the cycle, and the points are recounted from the
  // interval. For example, a 1 ms cycle at 25 µs gives 40 points.
  const double cycle = GetCycle();
  ActualFreq = cycle > 0.0 ? 1.0 / cycle : 0.0;
  PointsPerCycle = interval > 0.0 ? RoundToInt(cycle / interval) : 0;
  TotalCycles = NumberOfCycles();
  int32_t& skip = C().LockInSkip;
  // The upper clamp runs first. With no cycles it yields -1, which the next check lifts to 0.
  if (skip >= TotalCycles) {
    skip = TotalCycles - 1;
    Redraw(SkipItem);
  }
  if (skip < 0) {
    skip = 0;
    Redraw(SkipItem);
  }
  int32_t& average = C().LockInAverage;
  // When TotalCycles is 0 the upper clamp applies and average ends at 0, because the lower bound
  // sits in the else branch.
  if (average > TotalCycles) {
    average = TotalCycles;
    Redraw(AverageItem);
  } else if (average < 1) {
    average = 1;
    Redraw(AverageItem);
  }
}

// With modify, the cycle field is set from the requested frequency, and a requested frequency of 0
// keeps the old cycle. The derived items are then recomputed and redrawn. With Checking, the
// editor window and its stimulus IDs are refreshed as well.
void UpdateParams(bool modify) {
  if (Tracking()) return;
  if (modify) CycleField() = RequestedFreq != 0.0 ? 1.0 / RequestedFreq : CycleField();
  ComputeParams(modify);
  Redraw(CycleItem);
  Redraw(PointsItem);
  Redraw(TotCyclesItem);
  if (Checking) {
    UpdateWindow_PgfBase();
    UpdateAllStimID_PgfProcs();
  }
}

void DoUpdateParams() { UpdateParams(true); }

// With checks active, a failing lock-in check turns Checking off before the recomputation, so
// ComputeParams then leaves the interval alone.
void SetAverage() {
  if (AllowChecking() && Checking && !PgfCheck_LockIn(TheSequence, TheDASource, false)) {
    Checking = false;
    Redraw(CheckItem);
  }
  DoUpdateParams();
}

// ---- kind

void Show(int32_t item, bool shown, bool enabled) {
  // A hidden item is always disabled as well.
  Item(item).isVisibleItem = shown;
  Item(item).isEnabled = shown && enabled;
}

void UpdateSineMode() {
  const uint8_t kind = WindowKind();
  ModeIndex = kind == 2 ? 2 : (kind == 1 ? 1 : 0);
}

// Writes ModeIndex to the sine or square kind and lock-in flag; values above 2 count as 0. Lock-in
// items appear only for kind 2, and the frequency items are hidden for kind 1. Square-only items
// show when the wave is square and not lock-in.
void SetSineMode(bool modify) {
  const uint8_t kind = ModeIndex <= 2 ? ModeIndex : 0;
  const bool lockIn = kind == 2;
  const bool frequency = kind != 1;
  const bool square = kind != 2 && IsSquareWave;
  if (IsSquareWave) {
    C().SquareKind = kind;
    C().LockInSquare = lockIn;
  } else {
    C().SineKind = kind;
    C().LockInSine = lockIn;
  }
  SetUseForLockIn();
  for (int32_t item : {int32_t(TotCyclesItem), int32_t(SkipItem), int32_t(AverageItem), int32_t(RevItem)})
    Show(item, lockIn, true);
  for (int32_t item : {int32_t(TotCyclesH), int32_t(SkipH), int32_t(AverageH), int32_t(RevH)})
    Item(item).isVisibleItem = lockIn;
  Show(CheckItem, lockIn, AllowChecking());
  for (int32_t item : {int32_t(ReqFreqItem), int32_t(PointsItem), int32_t(CycleItem)}) Show(item, frequency, true);
  for (int32_t item : {int32_t(ReqFreqH), int32_t(PointsH), int32_t(CycleH)}) Item(item).isVisibleItem = frequency;
  // The negative amplitude and its source are editable only while the duration factor is in use
  // and below 1.
  const bool negative = square && UseDurationFactor_LockIn(TheDASource) && C().SquareDurationFactor < 1.0;
  Show(DurFactorItem, square, true);
  Show(NegAmplItem, square, negative);
  Show(NegSourceItem, square, negative);
  Item(DurFactorH).isVisibleItem = square;
  Item(NegAmplH).isVisibleItem = square;
  Show(BaseIncrItem, IsSquareWave, true);
  Item(BaseIncrH).isVisibleItem = IsSquareWave;
  // The voltage-channel list is enabled only for LMode 4 with Calibration 2.
  Show(VChannelItem, lockIn, P().LMode == 4 && P().Calibration == 2);
  // The source list is rebound each time, since a square wave may use the sine source field.
  Item(PosSourceItem).valueAddress = UseSineParameters() ? &C().SineAmplSource : &C().SquarePosSource;
  UpdateParams(modify);
}

void DoSetSineMode() {
  // Without edit permission, or while tracking, the channel's kind is not changed; only the redraw
  // runs.
  if (AllowChecking() && !Tracking()) SetSineMode(true);
  RedrawAll();
  UpdateWindow_PgfBase();
}

// ---- amplitudes

void UpdatePosAmpl() {
  PosAmpl = IsSquareWave ? GetSquarePosAmplitude_LockIn(TheDASource) : GetSineAmplitude_LockIn(TheDASource);
}

void UpdateNegAmpl() { NegAmpl = GetSquareNegAmplitude_LockIn(TheDASource); }

bool AmplitudesFixed() { return ShowingReplaySeq || Tracking(); }

// Writes to the sine or square field by the same rule as the cycle. The negative amplitude is
// redrawn because it may mirror the positive one.
void SetPosAmpl() {
  if (AmplitudesFixed()) return;
  if (UseSineParameters())
    C().SineAmplitude = PosAmpl;
  else
    C().SquarePosAmplitude = PosAmpl;
  UpdateWindow_PgfBase();
  Redraw(NegAmplItem);
}

// Mirrors the positive amplitude and source into the negative ones for a symmetric square.
void SymmetricSquare() {
  C().SquareNegAmplitude = C().SquarePosAmplitude;
  C().SquareNegSource = C().SquarePosSource;
}

// Without the duration factor the typed value is dropped, and the negative side copies the
// positive one.
void SetNegAmpl() {
  if (AmplitudesFixed()) return;
  if (UseDurationFactor_LockIn(TheDASource))
    C().SquareNegAmplitude = NegAmpl;
  else
    SymmetricSquare();
  UpdateWindow_PgfBase();
}

void SetPosSource() {
  if (AmplitudesFixed()) return;
  UpdateWindow_PgfBase();
  Redraw(AmplItem);
}

void SetNegSource() {
  if (AmplitudesFixed()) return;
  UpdateWindow_PgfBase();
  Redraw(NegAmplItem);
}

// Without the duration factor, the factor is forced to 0 and the wave made symmetric. With it, the
// negative items are enabled only while the factor is below 1.
void SetDurationFactor() {
  if (AmplitudesFixed()) return;
  if (!UseDurationFactor_LockIn(TheDASource)) {
    C().SquareDurationFactor = 0.0;
    SymmetricSquare();
    Item(NegAmplItem).isEnabled = false;
    Item(NegSourceItem).isEnabled = false;
  } else {
    const bool below = C().SquareDurationFactor < 1.0;
    Item(NegAmplItem).isEnabled = below;
    Item(NegSourceItem).isEnabled = below;
  }
  Redraw(NegAmplItem);
  Redraw(NegSourceItem);
  UpdateWindow_PgfBase();
}

void Drag(int32_t item, uint8_t format, ValueType type, int32_t length, int32_t digits, double step, double min,
          double max, double scale, bool proportional = false) {
  FillDragField_ModDialogUt(D, item, ConstStringRef(""), format, type, length, digits, step, min, max, scale,
                            proportional, 0);
}

// Units of the amplitude items by what the channel drives.
void AdjustAmplitudeMode() {
  // The three branches do not depend on the item, so every pass yields the same unit, and the
  // labels below receive it.
  const bool scaled = (C().StimToDac & UseStimScale) != 0;
  const bool currentClamp = C().AmplMode == 2;
  const uint8_t kind = ProgramKind_StimBase;
  const char* unit = " [V]";
  for (int32_t item : {int32_t(AmplItem), int32_t(NegAmplItem), int32_t(BaseIncrItem)}) {
    if (scaled && currentClamp && (kind == 2 || kind == 3)) {
      unit = " [A]";
      Drag(item, 3, LongRealValue, 9, 7, 1e-16, -20.0, 20.0, 1.0);
    } else if (scaled && currentClamp) {
      unit = " [pA]";
      Drag(item, 1, LongRealValue, 10, 0, 0.001, -Max, Max, 1000.0, true);
    } else if (scaled) {
      unit = " [mV]";
      Drag(item, 1, LongRealValue, 9, 1, 0.001, -10.0, 10.0, 1000.0);
    } else {
      Drag(item, 3, LongRealValue, 8, 7, 0.0001, -10.0, 10.0, 1.0);
    }
  }
  const std::pair<int32_t, const char*> labels[] = {{AmplH, "Peak Ampl."}, {NegAmplH, "Neg. Ampl."},
                                                    {BaseIncrH, "Base Incr."}};
  for (const auto& [label, title] : labels) {
    const std::string text = std::string(title) + unit;
    Assign_Strings(Item(label).text, Ref(text.c_str()));
  }
}

// ---- the framework's procedures

bool Refuse(const char* message) {
  WriteAlertLine_TermIO(Ref(message));
  return true;
}

bool ScanItems(int32_t item) {
  // Done and Cancel always pass.
  if (item == DoneItem || item == CancelItem) return false;
  ProgramState& s = State_StimBase;
  // Skip, average and reversal potential are analysis values, so they pass even while running or
  // read-only; they mark the template modified except during replay.
  if (item == SkipItem || item == AverageItem || item == RevItem) {
    if (!ShowingReplaySeq) s.PgfModified = true;
    return false;
  }
  // Structural items are refused while a protocol runs or data is acquired, during replay, and for
  // read-only templates, in that order.
  if (s.ProtocolRunning || s.Acquiring) return Refuse("Cannot modify pgf-templates: still executing or acquiring... ");
  if (ShowingReplaySeq) return Refuse("Cannot modify a stored pgf-template.");
  if (s.PgfReadOnly) return Refuse("Cannot modify a read-only pgf-template.");
  // Toggling Checking alone does not mark the template modified.
  if (item != CheckItem) s.PgfModified = true;
  return false;
}

// The Checking button blinks while the checks are off.
void AfterFilterEvent(uint8_t&, char&, uint8_t&) {
  if (!Item(CheckItem).isVisibleItem || Checking) return;
  const double now = GetTime_RealTime();
  if (now >= BlinkTime) {
    BlinkTime = now + 0.5;
    InvertItem_ModDialog(D, CheckItem);
  }
}

// For an editable lock-in wave with checks off, the derived values are recomputed without touching
// the interval, and the editor's checking is disabled. The editor's checks then run in either case
// before the window hides as done.
void HandleDone() {
  if (TheDASource != nullptr && AllowChecking() && WindowKind() == 2) {
    if (!Checking) {
      UpdateParams(false);
      CheckingEnabled_PgfBase = false;
    }
    CheckIfSampleMultiple_PgfProcs();
    EnableChecks_PgfProcs();
    UpdateEverything_PgfBase(true);
  }
  D->isDone = true;
  D->isCancelled = false;
  Hide_ModDialog(D);
}

// Closing the window is handled as Done.
bool HideDialog(int32_t) {
  HandleDone();
  return true;
}

void ForceRedraw() { ForceUpdate_ModDialog(D); }

// Code 1 reloads values, 2 reapplies colours only when open, and 3 reapplies the font; every code
// answers TRUE.
bool BroadcastCall(int32_t code) {
  switch (code) {
    case 1: RedrawAll(); break;
    case 2:
      if (D->isOpen) SetColors_DialogUt(D, ForceRedraw);
      break;
    case 3: SetFont_DialogUt(D, ForceRedraw); break;
    default: break;
  }
  return true;
}

// ---- building

void Fill(int32_t item, ItemKind kind, const char* name, const char* text, int32_t x, int32_t y, int32_t width) {
  FillTextField_ModDialogUt(D, item, kind, Ref(name), true, Ref(text), x, y, width, 16);
}

// The label is named after the field with "H" appended, and the field starts 2 pixels right of the
// label.
void Titled(int32_t item, int32_t label, ItemKind kind, const char* name, const char* title, int32_t x, int32_t y,
            int32_t labelWidth, int32_t width) {
  const std::string labelName = std::string(name) + "H";
  Fill(label, Text_ItemKind, labelName.c_str(), title, x, y, labelWidth);
  Fill(item, kind, name, "", x + labelWidth + 2, y, width);
}

void FillDialog() {
  // Frequency and amplitudes on the left, the lock-in counts on the right;
  // the square's negative amplitude and duration factor share rows with
  // lock-in items, which are never shown together.
  Fill(DoneItem, Button_ItemKind, "SineDone", "Done", 4, 24, 60);
  Fill(CancelItem, Button_ItemKind, "SineCancel", "Cancel", 70, 24, 60);
  Fill(CheckItem, Switch_ItemKind, "SineCheck", "Checking", 150, 24, 80);
  Fill(ModeItem, List_ItemKind, "SineMode", "", 4, 44, 275);
  Titled(ReqFreqItem, ReqFreqH, Drag_ItemKind, "SineReqFreq", "Requested Freq.", 4, 64, 86, 54);
  Titled(CycleItem, CycleH, FramedNumber_ItemKind, "SineCycle", "Actual Frequency", 4, 82, 86, 54);
  Titled(PointsItem, PointsH, Drag_ItemKind, "SinePoints", "Points / Cycle", 4, 100, 86, 54);
  Titled(AmplItem, AmplH, Drag_ItemKind, "SineAmpl", "Peak Ampl. [V]", 4, 118, 86, 54);
  Fill(PosSourceItem, List_ItemKind, "PosSource", "", 150, 118, 70);
  Titled(NegAmplItem, NegAmplH, Drag_ItemKind, "NegAmpl", "Neg. Ampl. [V]", 4, 136, 86, 54);
  Fill(NegSourceItem, List_ItemKind, "NegSource", "", 150, 136, 70);
  Titled(BaseIncrItem, BaseIncrH, Drag_ItemKind, "BaseIncr", "Base Incr.", 4, 154, 86, 54);
  Titled(DurFactorItem, DurFactorH, Drag_ItemKind, "DurFactor", "Pos. Dur. Factor", 4, 172, 86, 54);
  Titled(TotCyclesItem, TotCyclesH, FramedNumber_ItemKind, "SineTotCycles", "Total Cycles", 150, 64, 88, 40);
  Titled(SkipItem, SkipH, Drag_ItemKind, "SineSkip", "Cycles to Skip", 150, 82, 88, 40);
  Titled(AverageItem, AverageH, Drag_ItemKind, "SineAverage", "Cycles to Average", 150, 100, 88, 40);
  Titled(RevItem, RevH, Drag_ItemKind, "SineRev", "V-reversal [mV]", 150, 154, 88, 40);
  Fill(VChannelItem, List_ItemKind, "VChannelH", "", 4, 190, 275);
  // The numbers of the left column stand at the right end of their fields:
  // padded from the left, a frequency with its unit (" 1.000 kHz") would
  // push its last letter out of the field. They keep a pixel from the
  // frame, which the last letter would otherwise touch.
  for (int32_t field : {ReqFreqItem, CycleItem, PointsItem, AmplItem, NegAmplItem, BaseIncrItem, DurFactorItem}) {
    D->items[field]->justification = 2;
    D->items[field]->textH = 1;
  }
  // Our screen font runs wider than the one these titles were laid
  // out for: they take one point less.
  for (int32_t title : {ReqFreqH, CycleH, PointsH, AmplH, NegAmplH, BaseIncrH, DurFactorH, TotCyclesH, SkipH, AverageH,
                        RevH}) {
    DialogItem& it = *D->items[title];
    if (it.fontSize > 1) it.fontSize = int16_t(it.fontSize - 1);
  }
}

void CreateMenuLists() {
  CreateMenuList_ModDialogUt(D, ModeItem, "");
  for (const char* e : {"Use as Simple Sinewave: Common Frequency", "Use as Simple Sinewave: Seperate Frequency",
                        "Use as LockIn Sinewave"})
    AddListItem_ModDialogUt(D, ModeItem, Ref(e));
  // Each source list holds "value", "-", then param-1 to param-10, so param-n sits at position n +
  // 2.
  for (int32_t item : {int32_t(PosSourceItem), int32_t(NegSourceItem)}) {
    CreateMenuList_ModDialogUt(D, item, "");
    AddListItem_ModDialogUt(D, item, "value");
    AddListItem_ModDialogUt(D, item, "-");
    for (int32_t n = 1; n <= 10; ++n) AddListItem_ModDialogUt(D, item, Ref(("param-" + std::to_string(n)).c_str()));
  }
  CreateMenuList_ModDialogUt(D, VChannelItem, "");
  // The first voltage-channel entry is the theoretical stimulus; the trace entries follow it.
  AddListItem_ModDialogUt(D, VChannelItem, "Use Theoretical Stimulus");
  AppendTraceMenuList_TraceBuffer(D, VChannelItem, false, "Use ");
}

void Proc(int32_t item, void* address, NoProc_Type action, NoProc_Type update = NoProc_ModDialogUt) {
  FillProcField_ModDialogUt(D, item, address, action, update);
}

// Items given a null address here are bound to channel fields in PgfExtension, or in SetSineMode
// for the positive source. Esc is set as Cancel's key and Return as Done's.
void FillProcs() {
  Proc(DoneItem, nullptr, HandleDone);
  Proc(CancelItem, nullptr, DoCancel_LockInPgf);
  Proc(CheckItem, &Checking, DoUpdateParams);
  Proc(ModeItem, &ModeIndex, DoSetSineMode, UpdateSineMode);
  Proc(ReqFreqItem, &RequestedFreq, DoUpdateParams);
  Proc(CycleItem, &ActualFreq, NoProc_ModDialogUt);
  Proc(TotCyclesItem, &TotalCycles, NoProc_ModDialogUt);
  Proc(PointsItem, &PointsPerCycle, DoUpdateParams);
  Proc(AmplItem, &PosAmpl, SetPosAmpl, UpdatePosAmpl);
  Proc(PosSourceItem, nullptr, SetPosSource);
  Proc(NegAmplItem, &NegAmpl, SetNegAmpl, UpdateNegAmpl);
  Proc(NegSourceItem, nullptr, SetNegSource);
  Proc(BaseIncrItem, nullptr, UpdateWindow_PgfBase);
  Proc(DurFactorItem, nullptr, SetDurationFactor);
  Proc(SkipItem, nullptr, DoUpdateParams);
  Proc(AverageItem, nullptr, SetAverage);
  Proc(VChannelItem, nullptr, NoProc_ModDialogUt);
  Proc(RevItem, nullptr, NoProc_ModDialogUt);
  SetProcs_ModDialog(D, ScanItems, D->resizeProc, D->activateProc, D->deactivateProc, D->beforeFilter,
                     D->refusedFilter, AfterFilterEvent, D->drawProc, HideDialog, BroadcastCall, D->executeGuard);
  SetCommandKey_ModDialogUt(D, CancelItem, 2, char(27), 0, false, true);
  SetCommandKey_ModDialogUt(D, DoneItem, 2, char(13), 0, false, true);
}

void FillDragFields() {
  double minInterval = MinSamplingTime_BrioBase > 0.0 ? MinSamplingTime_BrioBase : 1e-6;
  // The requested frequency is capped at one over the shortest sampling interval, falling back to
  // 1 µs, which gives 1 MHz.
  Drag(ReqFreqItem, 3, LongRealValue, 8, 7, 0.01, 0.01, 1.0 / minInterval, 1.0, true);
  Drag(CycleItem, 3, LongRealValue, 8, 7, 0.0, 0.0, Max, 1.0);
  Drag(TotCyclesItem, 0, Int32Value, 9, 0, 1.0, 0.0, 1000000.0, 1.0);
  Drag(PointsItem, 0, Int32Value, 9, 0, 1.0, 0.0, 1000000.0, 1.0);
  for (int32_t item : {int32_t(ReqFreqItem), int32_t(CycleItem)}) Assign_Strings(Item(item).unit, " Hz");
  // These volt formats are the defaults; AdjustAmplitudeMode reformats the three fields at each
  // opening.
  for (int32_t item : {int32_t(AmplItem), int32_t(NegAmplItem), int32_t(BaseIncrItem)})
    Drag(item, 3, LongRealValue, 8, 7, 0.0, -20.0, 20.0, 1.0);
  Drag(DurFactorItem, 1, LongRealValue, 6, 3, 0.001, 0.0, 1.0, 1.0);
  Drag(SkipItem, 0, Int32Value, 5, 0, 1.0, 0.0, 9998.999999999998, 1.0);
  Drag(AverageItem, 0, Int32Value, 5, 0, 1.0, 1.0, 9998.999999999998, 1.0);
  Drag(RevItem, 1, LongRealValue, 9, 1, 0.001, -10.0, 10.0, 1000.0);
}

// Every field the window may change, kept for Cancel.
void SaveOldParams() {
  const StimChannelRecord& c = C();
  OldLockInParams = {c.LockInVRev,         c.SineCycle,           c.SineAmplitude,  c.SquareCycle,
                     c.SquarePosAmplitude, c.SquareNegAmplitude,  c.SquareBaseIncrement,
                     c.SquareDurationFactor, c.LockInSkip,        c.LockInAverage,  c.LockInVChannel,
                     c.SineKind,           c.SineAmplSource,      c.SquareKind,     c.SquarePosSource,
                     c.SquareNegSource};
}

void RestoreOldParams() {
  StimChannelRecord& c = C();
  const OldParams& o = OldLockInParams;
  c.LockInVRev = o.VRev;
  c.SineCycle = o.SineCycle;
  c.SineAmplitude = o.SineAmplitude;
  c.SquareCycle = o.SquareCycle;
  c.SquarePosAmplitude = o.SquarePosAmplitude;
  c.SquareNegAmplitude = o.SquareNegAmplitude;
  c.SquareBaseIncrement = o.BaseIncrement;
  c.SquareDurationFactor = o.DurationFactor;
  c.LockInSkip = o.Skip;
  c.LockInAverage = o.Average;
  c.LockInVChannel = o.VChannel;
  c.SineKind = o.SineKind;
  c.SineAmplSource = o.SineAmplSource;
  c.SquareKind = o.SquareKind;
  c.SquarePosSource = o.SquarePosSource;
  c.SquareNegSource = o.SquareNegSource;
}

// Refuses without a selected channel. The dialog must exist before the title, the list texts and
// item bindings are set.
void PgfExtension(bool square) {
  TheSequence = GetCurrentSequence_PgfDialog();
  TheDASource = GetCurrentChannel_PgfDialog();
  if (TheSequence == nullptr || TheDASource == nullptr) {
    Beep_Alert();
    OK_Alert(ConstStringRef("No valid channel is selected."));
    return;
  }
  InPgfExtension_LockInPgf = true;
  LastSelectedItem_ModDialog = 0;
  BlinkTime = 0.0;
  TimeSource = GetChannelTimeSource_StimDecode(TheDASource);
  IsSquareWave = square;
  if (!InitDialog_LockInPgf()) {
    Beep_Alert();
    OK_Alert(ConstStringRef("LockIn Parameter dialog not initialized!"));
    return;
  }
  if (square && !UseDurationFactor_LockIn(TheDASource)) {
    C().SquareDurationFactor = 0.0;
    SymmetricSquare();
  }
  SetTitle_ModDialog(D, square ? ConstStringRef("Squarewave Parameters") : ConstStringRef("Sinewave Parameters"));
  const char* const wave = square ? "Squarewave" : "Sinewave";
  const std::string texts[3] = {std::string("Use as Simple ") + wave + ": common frequency",
                                std::string("Use as Simple ") + wave + ": separate frequency",
                                std::string("Use as LockIn ") + wave};
  // Renames the three mode entries for the wave at each opening, replacing the texts
  // CreateMenuLists added.
  for (int32_t n = 1; n <= 3; ++n) ChangeListText_ModDialogUt(D, ModeItem, n, Ref(texts[n - 1].c_str()));
  Show_ModDialog(D);
  BringToFront_ModDialog(D);
  LockInCount = 0;
  for (int32_t n = 1; StimChannelRecord* c = Channel_Stim(TheSequence, n); ++n)
    if (c->DacMode == ModeAnalog_Stim && GetChannelTimeSource_StimDecode(c) == TimeSource) ++LockInCount;
  ShowingReplaySeq = State_StimBase.ReplayMode;
  D->isDone = false;
  D->isCancelled = false;
  // Clearing the voltage channel before SaveOldParams means that Cancel keeps it cleared.
  if (P().Calibration != 2) C().LockInVChannel = 0;
  SaveOldParams();
  StimChannelRecord& c = C();
  Item(BaseIncrItem).valueAddress = &c.SquareBaseIncrement;
  Item(DurFactorItem).valueAddress = &c.SquareDurationFactor;
  Item(RevItem).valueAddress = &c.LockInVRev;
  Item(SkipItem).valueAddress = &c.LockInSkip;
  Item(AverageItem).valueAddress = &c.LockInAverage;
  // Binds the list to one byte of LockInVChannel, picked by LowByteAdr_ModDialogUt; ComputeParams
  // tests the low 8 bits.
  Item(VChannelItem).valueAddress = LowByteAdr_ModDialogUt(&c.LockInVChannel, int32_t(sizeof c.LockInVChannel) - 1);
  Item(NegSourceItem).valueAddress = &c.SquareNegSource;
  Checking = CheckingEnabled_PgfBase && AllowChecking();
  const double cycle = GetCycle();
  RequestedFreq = cycle > 0.0 ? 1.0 / cycle : 0.0;
  // UpdateSineMode runs first so the mode comes from the channel. ComputeParams(false) leaves the
  // interval untouched at opening.
  UpdateSineMode();
  ComputeParams(false);
  SetSineMode(false);
  TotalCycles = NumberOfCycles();
  // The lock-in mode entry is enabled only while the lock-in setting is on.
  EnableItemInList_ModDialogUt(D, ModeItem, 3, Settings_Setup.LockInOn);
  AdjustAmplitudeMode();
  RedrawAll();
}

void ClearInPgfExtension() { InPgfExtension_LockInPgf = false; }
bool InPgfExtension() { return InPgfExtension_LockInPgf; }

}  // namespace

void SineExtension_LockInPgf() { PgfExtension(false); }

void SquareExtension_LockInPgf() { PgfExtension(true); }

void DoCancel_LockInPgf() {
  // Restores fields only when opened for a channel. SetUseForLockIn then makes the flag follow the
  // restored kinds.
  if (InPgfExtension_LockInPgf && TheDASource != nullptr) {
    RestoreOldParams();
    SetUseForLockIn();
  }
  D->isDone = true;
  D->isCancelled = true;
  InPgfExtension_LockInPgf = false;
  if (D->isOpen) Hide_ModDialog(D);
}

bool InitDialog_LockInPgf() {
  // With the editor's sine button present, the window opens 180 pixels left of that button's right
  // edge and 27 above its top; otherwise at 200, 120.
  if (D->isOpen) return true;
  // Beside the editor's "Sine Wave" button when the editor is there.
  int32_t left = 200;
  int32_t top = 120;
  if (Dialog_PgfDialog.isOpen && Dialog_PgfDialog.items != nullptr &&
      Dialog_PgfDialog.items[SineWave_PgfFill] != nullptr) {
    const GfxRect& f = Dialog_PgfDialog.items[SineWave_PgfFill]->frame;
    LocalToGlobal_ModDialogTools(&Dialog_PgfDialog, f.right, f.top, left, top);
    left -= 180;
    top -= 27;
  }
  const ConfigurationRecord& s = Settings_Setup;
  if (!InitializeRecord_ModDialogUt(D, ItemVector_LockInPgf, true, true, "Sinewave Parameters", "Sinewave",
                                    s.DialogFont, s.DialogFontSize, Items_LockInPgf, left, top + 208, 283, 208, 0))
    return false;
  if (!Initialize_ModDialog(D, 2, FillDialog, CreateMenuLists, true, true, false, false, false, "Sinewave"))
    return false;
  D->isFrontOnly = true;
  FillProcs();
  FillDragFields();
  if (WriteAllDialogs_ModDialog) StoreAndAlert_ModDialog(D, "Sinewave");
  return true;
}

// Clears the channel bindings and installs the hooks through which the editor reaches this window.
void InitModule_LockInPgf() {
  InPgfExtension_LockInPgf = false;
  TheSequence = nullptr;
  TheDASource = nullptr;
  ClearRecord_ModDialogUt(D);
  Hook_SineExtension_LockInPgf = SineExtension_LockInPgf;
  Hook_SquareExtension_LockInPgf = SquareExtension_LockInPgf;
  Hook_InPgfExtension_LockInPgf = InPgfExtension;
  Hook_ClearInPgfExtension_LockInPgf = ClearInPgfExtension;
  Hook_DoCancel_LockInPgf = DoCancel_LockInPgf;
}

void Shutdown_LockInPgf() { Shutdown_ModDialog(D); }
