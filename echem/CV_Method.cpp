/*
 * Builds and runs the cyclic voltammetry step of a protocol. CheckParameters_CV_Method tidies the
 * event's parameters and, when asked, builds a two-channel stimulation whose segments ramp between
 * the two reversal potentials; StartSequence_CV_Method adds the analysis that finds the anodic and
 * cathodic peaks and graphs the two monitor traces. With automatic ranging on, the enclosing
 * REPEAT is made endless. After each sweep the largest and smallest current are kept in spare
 * bytes of the event, and after each series the amplifier range is adapted and the loop is rerun
 * or ended. The amplifier ranging states switched at start are held in the globals below and
 * restored once acquisition ends or breaks, and InitModule_CV_Method installs the hooks the run
 * controller and protocol dialog call.
 */
#include "echem/CV_Method.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "acquisition/Continuous.h"
#include "acquisition/StimRun.h"
#include "amplifier/Amplifier.h"
#include "analysis/OnlineBase.h"
#include "analysis/OnlineRun.h"
#include "analysiseditor/OnlineProcs.h"
#include "appenv/Alert.h"
#include "daq/Brio.h"
#include "datafiles/Pulsed.h"
#include "dialogs/DialogUt.h"
#include "dialogs/ModDialog.h"
#include "echem/MethodBase.h"
#include "proteditor/ProtDialog.h"
#include "protocols/ProtRun.h"
#include "protocols/ProtRunProcs.h"
#include "protocols/ProtTree.h"
#include "runtime/RealTime.h"
#include "runtime/TermIO.h"
#include "stimulus/Stim.h"
#include "stimulus/StimDecode.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"

// Ranging states the amplifier had before a start switched them; each Defined flag says the value
// beside it still waits to be restored by ResetAfterAcquisition.
bool OldAutoRanging_CV_Method = false;
bool OldAutoRangingDefined_CV_Method = false;
bool OldStimRanging_CV_Method = false;
bool OldStimRangingDefined_CV_Method = false;
// Range changes made in the current ranging loop; the loop ends once this reaches the amplifier's
// number of current ranges.
int32_t RangePasses_CV_Method = 0;

namespace {

constexpr const char* Prefix = "Cyclic Voltammetry: ";
// Floor for the scan rate after its sign is dropped; smaller, zero or NaN rates are raised to it.
constexpr double MinRate = 1e-6;
// Smallest accepted distance between the two reversal potentials; below it no sequence is built.
constexpr double MinReversal = 0.001;
// Of the current monitor's full scale, where a series breaks off.
constexpr double BreakFraction = 0.95;

// Puts a and b in ascending order when sign is zero or positive, and in descending order when it
// is negative.
void Order(double& a, double& b, double sign) {
  if ((sign >= 0.0 && a > b) || (sign < 0.0 && a < b)) std::swap(a, b);
}

// Zero-fills all eight bytes before copying, so a text shorter than eight characters stays
// terminated; the callers pass single letters.
void SetUnit(char (&unit)[8], const char* text) {
  std::memset(unit, 0, sizeof unit);
  std::memcpy(unit, text, std::strlen(text));
}

// Builds the CV stimulation for the event, or returns null; close reversals, an auto-sample
// failure or a failed finish also set Duration to 0. atStart is true only for a real start, which
// sets the overcurrent break and switches the amplifier's ranging, saving the old states for
// ResetAfterAcquisition.
StimulationRecord* BuildSequence(ProtocolEventRecord* event, bool atStart) {
  ProtCvParams& p = event->P.Cv;
  const double r1 = p.Reversal1, r2 = p.Reversal2, v = p.Rate;
  if (std::fabs(r1 - r2) < MinReversal) {
    OK_Alert("Cyclic Voltammetry: Reversal difference must be >= 1mV.");
    p.Duration = 0.0;
    return nullptr;
  }
  // Six segments, or seven when EndCycle adds a last ramp to the second reversal before the
  // return.
  const int32_t n = p.EndCycle ? 7 : 6;
  // One ramp between the reversals: reversals 0.5 and -0.5 at rate 0.1 give t0 = 10 s.
  const double t0 = std::fabs(r1 - r2) / v;
  // Asks for about 10000 samples per ramp (1 ms for 10 s) and uses the interval
  // CheckSampleInterval_Brio returns; T rounds t0 to a whole number of those intervals, or stays
  // t0 when the interval is not positive.
  const double si = CheckSampleInterval_Brio(t0 / 10000.0);
  const double T = si > 0.0 ? std::round(t0 / si) * si : t0;
  StimulationRecord* s = PrepareSequence_MethodBase(CvName_MethodBase, Prefix);
  if (s == nullptr) return nullptr;
  s->UseScanRates = true;
  s->SampleInterval = si;
  // Each cycle is one sweep; with more than one, they are acquired gap-free.
  s->NumberSweeps = p.Cycles;
  s->NumberLeaks = 0;
  s->FilterFactor = 7.0;
  s->GapFree = p.Cycles > 1;
  if (!SizeSequence_MethodBase(s, 2, n, Prefix, true)) return nullptr;

  // Channel 1 drives the holding output and records the current; a negative configured channel
  // falls back to 0.
  StimChannelRecord* c = Channel_Stim(s, 1);
  c->DacMode = ModeAnalog_Stim;
  c->DacChannel = Settings_Setup.HoldOut >= 0 ? Settings_Setup.HoldOut : 0;
  c->StimToDac = UseStimScale_Stim;
  c->SetLastSegAmpl = p.Keep;
  c->AdcMode = ModeAnalog_Stim;
  c->AdcChannel = Settings_Setup.CurrentIn >= 0 ? Settings_Setup.CurrentIn : 0;
  SetUnit(c->AdcUnit, "A");
  c->BuildInstruction[0] = '\0';
  c->StoreAdc = true;
  // Segment 3 is the first stored ramp, to the second reversal; the peak searches count their
  // YSegmentOffset from it.
  c->RelevantXSegment = 3;
  c->RelevantYSegment = 3;
  c->LinkChannel = 1;
  if (atStart) {
    c->BreakMode = 3;  // "Break if abs>"
    // For example, a monitor maximum of 10 gives a break level of 9.5.
    c->BreakLevel = BreakFraction * MaxImonCurrent_Amplifier();
  } else {
    c->BreakMode = 0;
    c->BreakLevel = 0.0;
  }
  const bool initial = p.UseInitial;
  struct Row {
    uint8_t cls, store;
    double voltage, increment;
  };
  Row rows[7];
  int32_t k = 0;
  // In order: a zero-length step at the start and a ramp to r1 (first sweep only), the stored
  // ramps to r2 and back to r1, an unstored ramp past r1 by its increment, then an optional ramp
  // to r2 and a ramp back to the start (last sweep only). With UseInitial the first and last take
  // the holding potential, so their 0.0 is not used.
  rows[k++] = {Constant_Stim, FirstSweepOnly_Stim, initial ? 0.0 : p.Start, 0.0};
  rows[k++] = {Ramp_Stim, FirstSweepOnly_Stim, r1, p.Reversal1Increment};
  rows[k++] = {Ramp_Stim, Stored_Stim, r2, p.Reversal2Increment};
  rows[k++] = {Ramp_Stim, Stored_Stim, r1, p.Reversal1Increment};
  rows[k++] = {Ramp_Stim, NotStored_Stim, r1 + p.Reversal1Increment, p.Reversal1Increment};
  if (p.EndCycle) rows[k++] = {Ramp_Stim, LastSweepOnly_Stim, r2, p.Reversal2Increment};
  rows[k++] = {Ramp_Stim, LastSweepOnly_Stim, initial ? 0.0 : p.Start, 0.0};
  for (int32_t g = 1; g <= n; ++g) {
    StimSegmentRecord* seg = Segment_Stim(c, g);
    const Row& r = rows[g - 1];
    seg->SegmentClass = r.cls;
    seg->StoreKind = r.store;
    seg->Voltage = r.voltage;
    seg->DeltaVIncrement = r.increment;
    seg->VoltageSource = (initial && (g == 1 || g == n)) ? HoldingSource_Stim : OwnValue_Stim;
    const double previous = g == 1 ? r.voltage : rows[g - 2].voltage;
    if (g == 1) {
      seg->Duration = 0.0;
    } else if (g == 2 || g == n) {
      seg->Duration = std::fabs((r.voltage - previous) / v);
    } else if (g == 5) {
      seg->Duration = std::fabs(p.Reversal1Increment) / v;
    } else {
      seg->Duration = T;
    }
    if (g == 1) {
      seg->ScanRate = 0.0;
      seg->DeltaTIncrement = 0.0;
    } else {
      // Only the magnitude sets a ramp's duration, and our stimulus decoder
      // divides by the rate as it stands: the direction is left to the
      // voltages, the rate kept positive.
      seg->ScanRate = v;
      seg->DeltaTIncrement = p.RateIncrement;
    }
  }
  // Channel 2 only records the voltage monitor, with its DAC off, and takes copies of channel 1's
  // segments and segment settings, so both traces are cut into the same segments.
  StimChannelRecord* e = Channel_Stim(s, 2);
  e->DacMode = ModeOff_Stim;
  e->DacChannel = 0;
  e->StimToDac = 0;
  e->SetLastSegAmpl = false;
  e->AdcMode = ModeAnalog_Stim;
  e->AdcChannel = Settings_Setup.VoltageIn >= 0 ? Settings_Setup.VoltageIn : 0;
  SetUnit(e->AdcUnit, "V");
  e->BuildInstruction[0] = '\0';
  e->StoreAdc = c->StoreAdc;
  e->RelevantXSegment = c->RelevantXSegment;
  e->RelevantYSegment = c->RelevantYSegment;
  e->LinkChannel = c->LinkChannel;
  for (int32_t g = 1; g <= n; ++g) *Segment_Stim(e, g) = *Segment_Stim(c, g);

  // Only a potentiostat gets the automatic sampling setup; a failure there drops the sequence.
  if (ProgramKind_StimBase == KindPotentiostat_StimBase) {
    char error[256] = "";
    if (!SetAutoSample_Amplifier(s, false, true, StringRef(error))) {
      p.Duration = 0.0;
      return nullptr;
    }
  }
  bool oldAuto = false, oldStim = false;
  // Turns automatic ranging off and stimulus ranging to the event's Range, keeping the previous
  // states: a failed finish puts them back at once, a success saves them in the globals.
  if (atStart) {
    oldAuto = SetAutoRanging_Amplifier(false);
    oldStim = SetStimRanging_Amplifier(p.Range);
  }
  if (!FinishSequence_MethodBase(s)) {
    p.Duration = 0.0;
    if (atStart) {
      SetAutoRanging_Amplifier(oldAuto);
      SetStimRanging_Amplifier(oldStim);
    }
    return nullptr;
  }
  // The total length the dialog shows, taken from the finished sequence.
  p.Duration = TotalSeriesDuration_StimDecode(s);
  if (atStart) {
    OldAutoRanging_CV_Method = oldAuto;
    OldStimRanging_CV_Method = oldStim;
    OldAutoRangingDefined_CV_Method = OldStimRangingDefined_CV_Method = true;
  }
  return s;
}

// The running CV event and its owning, endless REPEAT, when automatic
// ranging drives the loop.
ProtocolEventRecord* RangingRepeat(ProtocolEventRecord*& event) {
  // Written before any check, so callers get the running CV event even when no ranging loop is
  // found.
  event = RunningEvent_MethodBase(CvEvent_MethodBase);
  if (event == nullptr || !event->P.Cv.Range) return nullptr;
  ProtocolEventRecord* repeat = OwningRepeat_MethodBase(Run_ProtRun.Index, event, CvName_MethodBase);
  return repeat != nullptr && repeat->P.Repeat.Mode == RepeatInfinite_ProtTree ? repeat : nullptr;
}

// Restores each saved amplifier state once and clears its flag, so later calls do nothing until a
// new start saves states again.
void ResetAfterAcquisition() {
  if (OldAutoRangingDefined_CV_Method) {
    SetAutoRanging_Amplifier(OldAutoRanging_CV_Method);
    OldAutoRangingDefined_CV_Method = false;
  }
  if (OldStimRangingDefined_CV_Method) {
    SetStimRanging_Amplifier(OldStimRanging_CV_Method);
    OldStimRangingDefined_CV_Method = false;
  }
}

// Turns the endless REPEAT into a counted one whose count is the pass already reached, so it ends
// after the current pass.
void EndLoop(ProtocolEventRecord* repeat) {
  repeat->P.Repeat.Mode = RepeatCount_ProtTree;
  repeat->P.Repeat.Count = repeat->P.Repeat.Current;
  RangePasses_CV_Method = 0;
}

// Fractions of a ramp limited to it.
double Bounded(double x) { return std::clamp(std::isfinite(x) ? x : 0.0, 0.0, 1.0); }

}  // namespace

// The largest current seen in the ranging loop, kept as a double in the first 8 spare bytes of the
// event's CV parameters; Smallest_CV_Method uses the next 8.
double& Largest_CV_Method(ProtocolEventRecord* event) {
  return *reinterpret_cast<double*>(event->P.Cv.pad144);
}
double& Smallest_CV_Method(ProtocolEventRecord* event) {
  return *reinterpret_cast<double*>(event->P.Cv.pad144 + 8);
}

// Normalises the event's parameters in place and returns BuildSequence's result when create is
// set, otherwise null.
StimulationRecord* CheckParameters_CV_Method(ProtocolEventRecord* event, bool create, bool atStart) {
  if (event == nullptr) return nullptr;
  ProtCvParams& p = event->P.Cv;
  if (p.Cycles < 1) p.Cycles = 1;
  // Automatic ranging rules out keeping the last segment's amplitude.
  if (p.Range) p.Keep = false;
  p.Rate = std::fabs(p.Rate);
  // The negated test also catches NaN, which fails every comparison.
  if (!(p.Rate >= MinRate)) {
    OK_Alert("Cyclic Voltammetry: Scan rate must be >= 1us.");
    p.Rate = MinRate;
  }
  // Orders each bound pair along its own ramp: with r1 -0.5 and r2 0.5 the sign for A is positive,
  // so AMin 0.3 and AMax 0.1 swap to 0.1 and 0.3, while C is put in descending order.
  const double d = p.Reversal1 > p.Reversal2 ? 1.0 : -1.0;
  Order(p.AMin, p.AMax, -p.Rate * d);
  Order(p.CMin, p.CMax, p.Rate * d);
  return create ? BuildSequence(event, atStart) : nullptr;
}

// Sets up nine analysis functions and one graph for the event's method; returns false only when
// the method cannot be prepared.
bool CreateAnalysis_CV_Method(const ProtocolEventRecord* event) {
  const ProtCvParams& p = event->P.Cv;
  FunctionRecord* f[9] = {};
  MethodRecord* method = PrepareAnalysis_MethodBase(CvName_MethodBase, 9, f, Prefix, false);
  if (method == nullptr) return false;
  const int16_t current = int16_t(AmplTrace_to_TraceID_DialogUt(0, true));
  const int16_t potential = int16_t(AmplTrace_to_TraceID_DialogUt(1, false));
  const bool pot = ProgramKind_StimBase == KindPotentiostat_StimBase;
  const double r1 = p.Reversal1, r2 = p.Reversal2;
  struct Named {
    const char* name;
    uint8_t kind;
  };
  const Named named[9] = {{"I-mon", 39},    {pot ? "E-mon" : "V-mon", 39}, {"", 6},
                         {"I-Peak_a", 8},  {"E-Peak_a", 104},             {"I-Peak_c", 9},
                         {"E-Peak_c", 103}, {"CV-max", 8},                {"CV-min", 9}};
  for (int32_t i = 0; i < 9; ++i) {
    // Each function starts from the defaults of its own kind: the two
    // curves ("Trace") take their cursors from the whole trace, so that the
    // graph shows both ramps of the cycle, not the first one alone.
    FillDefaultFunction_OnlineProcs(f[i], named[i].kind);
    f[i]->Kind = named[i].kind;
    Assign_Strings(f[i]->Name, ConstStringRef(named[i].name, int32_t(std::strlen(named[i].name))));
    // Every function starts on the current trace; only the second is moved to the potential trace.
    f[i]->TraceCount = current;
  }
  f[1]->TraceCount = potential;
  f[0]->NoFit = f[1]->NoFit = false;
  f[2]->Notebook = true;
  // The peaks: each searches one of the two stored ramps between bounds
  // given as fractions of that ramp.
  auto peak = [&](FunctionRecord* g, bool anodic) {
    g->Baseline = p.BaselineCursors ? BaselineCursors_OnlineBase : BaselineZero_OnlineBase;
    g->CursorSource = 0;
    g->NoFit = false;
    g->Notebook = true;
    // With r1 -0.5, r2 0.5, AMin 0.1 and AMax 0.3, the ramp to r2 (offset 0) reaches 0.1 at (-0.5
    // - 0.1) / (-1) = 0.6 of its length and 0.3 at 0.8. Bounded turns non-finite values into 0 and
    // clamps to 0..1.
    if (anodic) {
      if (r2 > r1) {
        g->YSegmentOffset = 0;
        g->LeftBound = Bounded((r1 - p.AMin) / (r1 - r2));
        g->RightBound = Bounded((r1 - p.AMax) / (r1 - r2));
      } else {
        g->YSegmentOffset = 1;
        g->LeftBound = Bounded((r2 - p.AMin) / (r2 - r1));
        g->RightBound = Bounded((r2 - p.AMax) / (r2 - r1));
      }
    } else if (r2 > r1) {
      g->YSegmentOffset = 1;
      g->LeftBound = Bounded((p.CMin - r2) / (r1 - r2));
      g->RightBound = Bounded((p.CMax - r2) / (r1 - r2));
    } else {
      g->YSegmentOffset = 0;
      g->LeftBound = Bounded((p.CMin - r1) / (r2 - r1));
      g->RightBound = Bounded((p.CMax - r1) / (r2 - r1));
    }
  };
  // Copies the peak function's trace, baseline, cursors, bounds and segment so the position looks
  // at the same stretch, with the potential as right operand; index 4 and 6 are the numbers of
  // f[3] and f[5] counted from one.
  auto position = [&](FunctionRecord* g, const FunctionRecord* of, uint8_t index) {
    g->RightOperand = potential;
    g->TraceCount = of->TraceCount;
    g->Baseline = of->Baseline;
    g->CursorSource = of->CursorSource;
    g->NoFit = of->NoFit;
    g->LeftBound = of->LeftBound;
    g->RightBound = of->RightBound;
    g->YSegmentOffset = of->YSegmentOffset;
    g->Notebook = true;
    g->CursorCopy = index;
  };
  peak(f[3], true);
  position(f[4], f[3], 4);
  peak(f[5], false);
  position(f[6], f[5], 6);
  // CV-max and CV-min use cursor source 1 and no fit, and go to the notebook only in debug mode;
  // their results are read back after each sweep.
  for (FunctionRecord* g : {f[7], f[8]}) {
    g->NoFit = true;
    g->Notebook = DebugOn_Amplifier();
    g->CursorSource = 1;
  }
  // One graph overlays all sweeps, plotting function 1 against function 2 in trace colour, with
  // both axes scaled automatically per sweep and drawn with a zero line and labels.
  GraphRecord& graph = method->Graphs[0];
  Assign_Strings(graph.Header, "Cyclic Voltammetry");
  graph.Active = graph.Overlay = graph.OverlaySweeps = true;
  EntryRecord& e = graph.Entries[0];
  e.YFunction = 1;
  e.XFunction = 2;
  e.Color[0] = e.Color[1] = e.Color[2] = 0;
  e.MarkerKind = 0;
  e.Active = true;
  e.TraceColor = true;
  graph.XScaling.Min = 0.0;
  graph.XScaling.Max = 1.0;
  for (ScalingRecord* s : {&graph.XScaling, &graph.YScaling}) {
    s->ScaleMode = AutoSweep_OnlineBase;
    s->ZeroLine = s->Nice = s->Labels = true;
  }
  FinishAnalysis_MethodBase(method, 9);
  return true;
}

StimulationRecord* StartSequence_CV_Method(const ProtocolEventRecord* constEvent, int32_t& entry) {
  // Set first, so it is defined on every failure return.
  entry = 0;
  // Const is dropped because the parameters are corrected in place and the loop writes its
  // extremes into the event.
  auto* event = const_cast<ProtocolEventRecord*>(constEvent);
  Hook_ActivateStore_ControlDialog();
  SetAutoFilter_Amplifier(true);
  StimulationRecord* s = CheckParameters_CV_Method(event, true, true);
  if (s == nullptr) return nullptr;
  // Shows the corrected parameters in the protocol dialog when no protocol is running.
  if (!State_StimBase.ProtocolRunning) UpdateValues_ModDialog(&Dialog_ProtDialog);
  ProtocolEventRecord* repeat = OwningRepeat_MethodBase(CurrentIndex_MethodBase(), event, CvName_MethodBase);
  // Current below 2 means the loop's first pass, or a pass restarted by AfterSeriesAcquisition
  // setting Current to 0.
  if (repeat != nullptr && repeat->P.Repeat.Current < 2) {
    // A loop that is not running yet starts counting its range changes.
    if (repeat->P.Repeat.Mode != RepeatInfinite_ProtTree) RangePasses_CV_Method = 0;
    // The extremes start at the opposite limits, so the first finite sweep value replaces them.
    Largest_CV_Method(event) = -std::numeric_limits<double>::max();
    Smallest_CV_Method(event) = std::numeric_limits<double>::max();
    repeat->P.Repeat.Count = 1;
    // With Range on, the loop runs until AfterSeriesAcquisition ends it; otherwise it runs once.
    repeat->P.Repeat.Mode = event->P.Cv.Range ? RepeatInfinite_ProtTree : RepeatCount_ProtTree;
  }
  // On failure, the amplifier states switched by the build are put back.
  if (!AddEntry_MethodBase(event, Prefix, entry) || !CreateAnalysis_CV_Method(event)) {
    ResetAfterAcquisition();
    return nullptr;
  }
  return s;
}

// Only inside a ranging loop: folds this sweep's largest and smallest current into the event's
// extremes.
void AfterSweepAcquisition_CV_Method() {
  ProtocolEventRecord* event = nullptr;
  if (RangingRepeat(event) == nullptr) return;
  double largest, smallest;
  // After a data break the sweep's own extremes are not used; twice the monitor's maximum in both
  // directions is taken instead.
  if (DataBreak_Continuous()) {
    largest = 2.0 * MaxImonCurrent_Amplifier();
    smallest = -largest;
  } else {
    largest = GetLastResult_OnlineRun(8);
    smallest = GetLastResult_OnlineRun(9);
  }
  // Non-finite results are skipped.
  if (std::isfinite(largest)) Largest_CV_Method(event) = std::max(Largest_CV_Method(event), largest);
  if (std::isfinite(smallest)) Smallest_CV_Method(event) = std::min(Smallest_CV_Method(event), smallest);
}

// At series end inside a ranging loop, asks the amplifier to adapt its range to the extremes. A
// change marks the series as not stored, prefixes its label with '#' when data is stored, and
// reruns the loop until the passes reach the number of ranges; no change ends the loop. The
// amplifier states are restored in every case.
void AfterSeriesAcquisition_CV_Method() {
  ProtocolEventRecord* event = nullptr;
  if (ProtocolEventRecord* repeat = RangingRepeat(event)) {
    const double largest = Largest_CV_Method(event), smallest = Smallest_CV_Method(event);
    // With no finite sweep the extremes stay at their opposite limits, largest < smallest, so no
    // range change is tried and the loop ends.
    const bool changed = std::isfinite(largest) && std::isfinite(smallest) &&
                         largest >= smallest && AdaptRange_Amplifier(largest, smallest, true, event->P.Cv.Debug, false, 3);
    if (changed) {
      TreeHandle& h = State_StimBase.Trees;
      if (h.Series != nullptr) {
        SetStore_Tree(h.Series, false);
        auto* series = reinterpret_cast<SeriesRecord*>(h.Series);
        // Checking for '#' keeps a label from gaining a second prefix on later passes.
        if (State_StimBase.StoreData && series->Label[0] != '#') {
          char label[32];
          Assign_Strings(label, "#");
          Concat_Strings(label, ConstStringRef(series->Label));
          Assign_Strings(series->Label, ConstStringRef(label));
        }
      }
      // A cell whose currents fit no range would have the loop run forever.
      int32_t ranges = EIS_GetCurrentRanges_Amplifier();
      // When the amplifier reports no ranges, 12 passes are allowed; with 12, the twelfth change
      // ends the loop.
      if (ranges < 1) ranges = 12;
      if (++RangePasses_CV_Method >= ranges) {
        char line[128];
        std::snprintf(line, sizeof line, "Cyclic Voltammetry: automatic ranging stopped after %d passes.",
                      int(RangePasses_CV_Method));
        WriteAlertLine_TermIO(ConstStringRef(line));
        EndLoop(repeat);
      } else {
        // Current 0 makes the REPEAT run this series again, and StartSequence sees it as a
        // restart.
        repeat->P.Repeat.Current = 0;
      }
    } else {
      EndLoop(repeat);
    }
  }
  ResetAfterAcquisition();
}

// The run controller ends every series through its stop, so the passes of
// the ranging loop are not counted afresh here.
void AfterBreak_CV_Method() { ResetAfterAcquisition(); }

// Writes the event's duration as time text, or "--:--:--" when there is no event, no positive
// duration, or the conversion yields nothing.
void GetTotLength_CV_Method(const ProtocolEventRecord* event, StringRef text) {
  Clear_Strings(text);
  if (event != nullptr && event->P.Cv.Duration > 0.0)
    ToTime_RealTime(event->P.Cv.Duration, text, event->P.Cv.Duration < 60.0);
  if (Length_Strings(text) == 0) Assign_Strings(text, "--:--:--");
}

void CheckInput_CV_Method() {
  const bool checked = CheckPane_MethodBase(
      CvEvent_MethodBase, [](ProtocolEventRecord* event, bool create) { CheckParameters_CV_Method(event, create, false); });
  if (checked) EnableItems_CV_Method();
}

void EnableItems_CV_Method() {
  ProtocolEventRecord* event = PaneEvent_MethodBase(CvEvent_MethodBase);
  DialogRecord& d = Dialog_ProtDialog;
  // Items beyond lastItem, of unknown kind or not visible are left alone.
  if (event == nullptr || !d.isOpen || d.items == nullptr) return;
  const ProtCvParams& p = event->P.Cv;
  auto enable = [&d](int32_t item, bool on) {
    DialogItem* it = item <= d.lastItem ? d.items[item] : nullptr;
    if (it != nullptr && it->kind != NotKnown_ItemKind && it->isVisibleItem) it->isEnabled = on;
  };
  enable(350, !p.UseInitial);
  enable(362, !p.Range);
  enable(363, !p.Keep);
  // These three items are enabled only when there is more than one cycle.
  for (int32_t item : {354, 355, 356}) enable(item, p.Cycles > 1);
}

void UpdateTotLength_CV_Method() {
  ProtocolEventRecord* event = PaneEvent_MethodBase(CvEvent_MethodBase);
  DialogItem* item = ShownItem_MethodBase(367);
  // Nothing to update when the pane has no event or item 367 is not shown.
  if (event == nullptr || item == nullptr) return;
  GetTotLength_CV_Method(event, StringRef(item->text, 79));
}

// Clears the saved amplifier states and the pass count, then installs the hooks through which the
// run controller and protocol dialog reach this method.
void InitModule_CV_Method() {
  OldAutoRanging_CV_Method = OldAutoRangingDefined_CV_Method = false;
  OldStimRanging_CV_Method = OldStimRangingDefined_CV_Method = false;
  RangePasses_CV_Method = 0;
  Hook_StartSequence_CV_Method = StartSequence_CV_Method;
  Hook_AfterSweepAcquisition_CV_Method = AfterSweepAcquisition_CV_Method;
  Hook_AfterSeriesAcquisition_CV_Method = AfterSeriesAcquisition_CV_Method;
  Hook_AfterBreak_CV_Method = AfterBreak_CV_Method;
  Hook_CheckInput_CV_Method = CheckInput_CV_Method;
  Hook_EnableItems_CV_Method = EnableItems_CV_Method;
  Hook_UpdateTotLength_CV_Method = UpdateTotLength_CV_Method;
}
