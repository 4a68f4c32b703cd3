/*
 * Builds a square-wave voltammetry acquisition for a protocol event. CheckParameters corrects the
 * rate, cycle time Tau, sampling limits and peak windows in place. BuildSequence then lays out six
 * channels: the current and potential monitors; forward and reverse currents averaged to one value
 * per cycle; their virtual difference; and a mean trace. Each channel has a square segment
 * followed by a constant segment. CreateAnalysis plots I-diff against the mean and adds up to two
 * peak pairs. The remaining functions are editor handlers: they turn a shown frequency or
 * increment into Tau, keep the limits 0.02 apart, and re-run the check. InitModule installs them
 * as hooks.
 */
#include "echem/SqVoltammetry.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "acquisition/StimRun.h"
#include "amplifier/Amplifier.h"
#include "analysis/OnlineBase.h"
#include "appenv/Alert.h"
#include "daq/Brio.h"
#include "datafiles/Pulsed.h"
#include "dialogs/DialogUt.h"
#include "dialogs/ModDialog.h"
#include "echem/MethodBase.h"
#include "proteditor/ProtDialog.h"
#include "protocols/ProtRunProcs.h"
#include "protocols/ProtTree.h"
#include "stimulus/Stim.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"

namespace {

constexpr const char* StimPrefix = "Square Wave Voltammetry: ";
// The analysis and the decoding alerts have always been spelt so.
constexpr const char* Prefix = "Square Wave Voltametry: ";
// The smallest Tau accepted before steps are counted.
constexpr double MinTau = 0.0005;
// Tau is always reset to 100 sample intervals, and the compressed channels average that many
// samples into one stored value.
constexpr int32_t SamplesPerCycle = 100;

ConstStringRef Text(const char* s) { return ConstStringRef(s, int32_t(std::strlen(s))); }

// The unit is zero-filled and then copied without its terminator, so the text must be shorter than
// the 8 bytes; callers pass "A" or "V".
void SetUnit(char (&unit)[8], const char* text) {
  std::memset(unit, 0, sizeof unit);
  std::memcpy(unit, text, std::strlen(text));
}

// Appends n in decimal, for example 12 as "12".
void AppendNumber(StringRef text, int64_t n) {
  char number[24];
  std::snprintf(number, sizeof number, "%lld", static_cast<long long>(n));
  Concat_Strings(text, ConstStringRef(number));
}

// The trace index of k = 0..5: the active amplifier's current and potential
// monitors, then the square-wave traces.
int32_t TraceKind_to_TraceID(int32_t k) {
  // The monitors of amplifier a are looked up at indices 2a and 2a+1, and the square-wave traces
  // at 0 to 3.
  const int32_t a = State_StimBase.ActiveAmplifier;
  const int32_t index = k < 2 ? GetTraceIndex_DialogUt(AmplMonitor_TcKind, 2 * a + k, k)
                              : GetTraceIndex_DialogUt(SqVoltammetry_TcKind, k - 2, k);
  // If no trace index is found, the fallback is k+1.
  return index < 0 ? k + 1 : index;
}

// For nameIndex 0 and trace 3, this appends ;Name="I-forward",Tcount=3,TcKind(11,0).
void AppendTraceIdAndKind(StringRef text, int32_t nameIndex, int32_t trace) {
  Concat_Strings(text, ";Name=\"");
  AppendName_SqVoltammetry(nameIndex, text);
  Concat_Strings(text, "\",Tcount=");
  AppendNumber(text, trace);
  Concat_Strings(text, ",TcKind(11,");
  AppendNumber(text, nameIndex);
  Concat_Strings(text, ")");
}

// Raises from to start, keeps to at least 0.001 above from, then caps to at end. For example, with
// a range of 0 to 1, a window of -0.2 to -0.1 becomes 0 to 0.001.
void LeftBound(double& from, double& to, double start, double end) {
  from = std::max(from, start);
  if (from + 0.001 > to) to = from + 0.001;
  to = std::min(to, end);
}
// The mirror of LeftBound: caps to at end, keeps from at least 0.001 below it, then raises from to
// start.
void RightBound(double& from, double& to, double start, double end) {
  to = std::min(to, end);
  if (from > to - 0.001) from = to - 0.001;
  from = std::max(from, start);
}

// Both peak windows inside the scan, one bound of each kept while the other moves.
void LimitPeaks(ProtSqrVoltammParams& p, bool leftFirst) {
  // The windows are absolute potentials, so they are limited to the range between From and To
  // whichever way the scan runs.
  const double lo = std::min(p.From, p.To), hi = std::max(p.From, p.To);
  for (int32_t pass = 0; pass < 2; ++pass) {
    // With leftFirst, the from-sides are enforced in the first pass and the to-sides in the
    // second; otherwise the order is reversed.
    if ((pass == 0) == leftFirst) {
      LeftBound(p.Peak1From, p.Peak1To, lo, hi);
      LeftBound(p.Peak2From, p.Peak2To, lo, hi);
    } else {
      RightBound(p.Peak1From, p.Peak1To, lo, hi);
      RightBound(p.Peak2From, p.Peak2To, lo, hi);
    }
  }
}

// ramp is the length of the square segment (steps*Tau), si is the sample interval, and tau is one
// cycle.
StimulationRecord* BuildSequence(ProtocolEventRecord* event, double ramp, double si, double tau) {
  ProtSqrVoltammParams& p = event->P.SqrVoltamm;
  // Each cycle is one sweep, so the count is raised to at least 1 in the event itself.
  if (p.Cycles < 1) p.Cycles = 1;
  StimulationRecord* s = PrepareSequence_MethodBase(SwvName_MethodBase, StimPrefix);
  if (s == nullptr) return nullptr;
  s->SampleInterval = si;
  s->NumberSweeps = p.Cycles;
  s->NumberLeaks = 0;
  s->FilterFactor = 3.0;
  s->GapFree = true;
  if (!SizeSequence_MethodBase(s, 6, 2, StimPrefix, false)) return nullptr;
  int32_t id[6];
  for (int32_t k = 0; k < 6; ++k) id[k] = TraceKind_to_TraceID(k);
  const double left = p.LeftLimit, right = p.RightLimit;
  // Compression skip from the sampling limits. For example, with left 0.2 and right 0.8, skip =
  // round(100*(1-0.3)) = 70, and the offsets below are -round(50*1.2) = -60 for channel 3 and
  // -round(50*0.2) = -10 for channel 4.
  const int32_t skip = int32_t(std::lround(100.0 * (1.0 - (right - left) / 2.0)));
  for (int32_t n = 1; n <= 6; ++n) {
    StimChannelRecord* c = Channel_Stim(s, n);
    c->CompressionFactor = 1;
    c->CompressionSkip = 0;
    c->CompressionOffset = 0;
    c->CompressionMode = 0;
    c->RelevantXSegment = 1;
    c->RelevantYSegment = 1;
    c->LinkChannel = 1;
    c->LeakOn = false;
    c->DacMode = ModeOff_Stim;
    c->AdcMode = ModeAnalog_Stim;
    StringRef build(c->BuildInstruction);
    Clear_Strings(build);
    // Channels 1, 3, 4 and 5 carry current in A, and 2 and 6 carry voltage in V; a negative setup
    // input falls back to channel 0.
    const bool current = n == 1 || n == 3 || n == 4 || n == 5;
    c->AdcChannel = int16_t(current ? std::max<int16_t>(Settings_Setup.CurrentIn, 0)
                                    : std::max<int16_t>(Settings_Setup.VoltageIn, 0));
    SetUnit(c->AdcUnit, current ? "A" : "V");
    // Channels 3 to 6 store one real mean per 100 samples, which is one value per cycle.
    if (n >= 3) {
      c->CompressionFactor = SamplesPerCycle;
      c->CompressionMode = StoreAsReal_Stim | CompressMean_Stim;
    }
    switch (n) {
      case 1:
        // The stimulus: a square of +-amplitude on a staircase of one step per cycle.
        c->DacMode = ModeAnalog_Stim;
        c->DacChannel = Settings_Setup.HoldOut >= 0 ? Settings_Setup.HoldOut : 0;
        // The stimulus uses the stimulus scale and, when the event is relative, is taken relative
        // to the membrane potential.
        c->StimToDac = uint16_t(UseStimScale_Stim | (p.Relative ? RelativeToVmemb_Stim : 0));
        c->SetLastSegAmpl = p.Keep;
        c->SquareKind = 0;
        c->SquareCycle = tau;
        c->SquarePosAmplitude = p.Amplitude;
        c->SquareNegAmplitude = -p.Amplitude;
        c->SquareDurationFactor = 0.5;
        // The staircase rises by tau*Rate per cycle. For example, Tau 0.01 and Rate 0.1 give a
        // 0.001 step.
        c->SquareBaseIncrement = tau * p.Rate;
        c->StoreAdc = p.IMon;
        Concat_Strings(build, ";Tcount=");
        AppendNumber(build, id[0]);
        Concat_Strings(build, ",Flush");
        break;
      case 2:
        c->StoreAdc = p.EMon;
        Concat_Strings(build, ";Tcount=");
        AppendNumber(build, id[1]);
        break;
      case 3:
      case 4:
        // Forward and reverse currents are stored only when their event flags ask for them.
        c->StoreAdc = n == 3 ? p.IForw : p.IRev;
        c->CompressionSkip = skip;
        c->CompressionOffset =
            -int32_t(std::lround(50.0 * ((n == 3 ? 2.0 : 1.0) - right)));
        // Name indices 0 and 1 give I-forward and I-reverse, with trace ids id[2] and id[3].
        AppendTraceIdAndKind(build, n - 3, id[n - 1]);
        break;
      case 5:
        // Channel 5 is virtual: its instruction subtracts the reverse trace from the forward
        // trace, is named I-diff, and takes its y range from the current monitor id[0].
        c->AdcMode = ModeVirtual_Stim;
        c->AdcChannel = Kind_SqVoltammetry;
        c->StoreAdc = true;
        Concat_Strings(build, "T");
        AppendNumber(build, id[2]);
        Concat_Strings(build, "-T");
        AppendNumber(build, id[3]);
        AppendTraceIdAndKind(build, 2, id[4]);
        Concat_Strings(build, ",Yrange(");
        AppendNumber(build, id[0]);
        Concat_Strings(build, ",1)");
        break;
      // Channel 6 is named E-mean or V-mean and takes its y range from the potential monitor
      // id[1].
      default:
        c->StoreAdc = true;
        AppendTraceIdAndKind(build, 3, id[5]);
        Concat_Strings(build, ",Yrange(");
        AppendNumber(build, id[1]);
        Concat_Strings(build, ",1)");
        break;
    }
    StimSegmentRecord* first = Segment_Stim(c, 1);
    StimSegmentRecord* last = Segment_Stim(c, 2);
    first->SegmentClass = Square_Stim;
    first->Voltage = p.From;
    first->Duration = ramp;
    first->ScanRate = p.Rate;
    first->StoreKind = Stored_Stim;
    // The closing segment has zero duration and only fixes the level at To.
    last->SegmentClass = Constant_Stim;
    last->Voltage = p.To;
    last->Duration = 0.0;
    last->ScanRate = 0.0;
    last->StoreKind = Stored_Stim;
    // With Alternate, both segments get factor -1 and opposite increments of the scan span
    // (From-To and To-From); otherwise the factor is 1 with no increment.
    if (p.Alternate) {
      first->DeltaVFactor = last->DeltaVFactor = -1.0;
      first->DeltaVIncrement = p.From - p.To;
      last->DeltaVIncrement = p.To - p.From;
    } else {
      first->DeltaVFactor = last->DeltaVFactor = 1.0;
      first->DeltaVIncrement = last->DeltaVIncrement = 0.0;
    }
  }
  return FinishSequence_MethodBase(s) ? s : nullptr;
}

}  // namespace

void AppendName_SqVoltammetry(int32_t index, StringRef name) {
  static const char* const names[] = {"I-forward", "I-reverse", "I-diff", "E-mean", "I-sub"};
  const char* text = "-";
  // Indices outside 0 to 4 append "-".
  if (index >= 0 && index <= 4) text = names[index];
  // The mean is a potential in the potentiostat program, a voltage elsewhere.
  if (index == 3 && ProgramKind_StimBase != KindPotentiostat_StimBase) text = "V-mean";
  Concat_Strings(name, Text(text));
}

StimulationRecord* CheckParameters_SqVoltammetry(ProtocolEventRecord* event, bool create) {
  if (event == nullptr) return nullptr;
  ProtSqrVoltammParams& p = event->P.SqrVoltamm;
  // Both are forced on at every check, since channel 5 and the analysis are built from them.
  p.IDiff = true;
  p.EMean = true;
  // A zero rate prompts for a new one; a reply of zero or a non-finite value resets the rate to 0
  // and abandons the check.
  while (p.Rate == 0.0) {
    p.Rate = Real_Alert("Scan Rate cannot be zero", 0.0);
    if (p.Rate == 0.0 || !std::isfinite(p.Rate)) {
      p.Rate = 0.0;
      return nullptr;
    }
  }
  double si = 0.0, steps = 0.0;
  // Each attempt fits a whole number of cycles into the scan. For example, From 0, To 0.5, Rate
  // 0.1 and Tau 0.01 give T = 5 and steps = 500. If 0.0001 is accepted as the interval, Tau = 0.01
  // and Rate = 0.5/(500*0.01) = 0.1.
  for (int32_t attempt = 0; attempt < 3; ++attempt) {
    const double T = std::fabs((p.To - p.From) / p.Rate);
    p.Tau = std::max(p.Tau, MinTau);
    steps = std::round(T / p.Tau);
    if (steps >= 1.0) p.Tau = T / steps;
    si = CheckSampleInterval_Brio(p.Tau / SamplesPerCycle);
    p.Tau = SamplesPerCycle * si;
    // The rate takes the sign of To-From, so a descending scan gets a negative rate.
    if (steps >= 1.0) p.Rate = (p.To - p.From) / (steps * p.Tau);
    if (std::isfinite(p.Rate) && p.Rate != 0.0 && std::isfinite(p.Tau) && p.Tau > 0.0 && steps >= 1.0) break;
    // No whole step fits: a rate and a range that surely do.
    p.Rate = 1.0;
    // From the second failed attempt onward, the range is also replaced. Tau then equals
    // span/Rate, for example 0.1, so the next pass finds exactly one step.
    if (attempt >= 1) {
      p.From = 0.0;
      p.To = 0.1;
    }
    p.Tau = std::fabs(p.From - p.To) / p.Rate;
  }
  // The limits are fractions of a cycle, clamped and kept at least 0.02 apart; the peak windows
  // are then brought inside the scan.
  p.LeftLimit = std::clamp(p.LeftLimit, 0.0, 0.98);
  p.RightLimit = std::clamp(p.RightLimit, 0.02, 1.0);
  if (p.LeftLimit + 0.02 > p.RightLimit) p.RightLimit = p.LeftLimit + 0.02;
  LimitPeaks(p, true);
  return create ? BuildSequence(event, steps * p.Tau, si, p.Tau) : nullptr;
}

bool CreateAnalysis_SqVoltammetry(const ProtocolEventRecord* event) {
  const ProtSqrVoltammParams& p = event->P.SqrVoltamm;
  // Peaks 0 gives two functions, 3 gives two peak pairs (six), and any other value gives one pair
  // (four).
  const int32_t count = p.Peaks == 0 ? 2 : p.Peaks == 3 ? 6 : 4;
  FunctionRecord* f[6] = {};
  MethodRecord* method = PrepareAnalysis_MethodBase(SwvName_MethodBase, count, f, Prefix, true);
  if (method == nullptr) return false;
  const bool pot = ProgramKind_StimBase == KindPotentiostat_StimBase;
  const int16_t diff = int16_t(TraceKind_to_TraceID(4)), mean = int16_t(TraceKind_to_TraceID(5));
  f[0]->Kind = 39;
  Assign_Strings(f[0]->Name, "I-diff");
  f[0]->TraceCount = diff;
  f[1]->Kind = 39;
  Assign_Strings(f[1]->Name, pot ? "E-mean" : "V-mean");
  f[1]->TraceCount = mean;
  f[0]->NoFit = f[1]->NoFit = false;
  const double span = p.To - p.From;
  // Each pair holds an E-peak function (kind 53, paired with the mean trace) and an I-peak
  // function (kind 7), both on the difference trace; the suffixes 1 and 2 are added only when
  // there are two pairs.
  for (int32_t pair = 0; pair < (count - 2) / 2; ++pair) {
    FunctionRecord* e = f[2 + 2 * pair];
    FunctionRecord* i = f[3 + 2 * pair];
    const char* suffix = count == 6 ? (pair == 0 ? "1" : "2") : "";
    Assign_Strings(e->Name, pot ? "E-peak" : "V-peak");
    Concat_Strings(e->Name, Text(suffix));
    Assign_Strings(i->Name, "I-peak");
    Concat_Strings(i->Name, Text(suffix));
    e->Kind = 53;
    e->RightOperand = mean;
    i->Kind = 7;
    for (FunctionRecord* g : {e, i}) {
      g->CursorSource = 1;
      g->NoFit = false;
      g->Notebook = true;
      g->TraceCount = diff;
      g->Baseline = 0;
    }
    // Peaks 1 uses automatic bounds over the whole sweep; otherwise a window becomes fractions of
    // the span. For example, with From 0, To 0.5 and Peak1 0.1 to 0.2, the bounds are 0.2 to 0.4.
    if (p.Peaks == 1) {
      e->Baseline = AutoBounds_OnlineBase;
      e->LeftBound = 0.0;
      e->RightBound = 1.0;
    } else {
      const double from = pair == 0 ? p.Peak1From : p.Peak2From, to = pair == 0 ? p.Peak1To : p.Peak2To;
      e->LeftBound = span != 0.0 ? (from - p.From) / span : 0.0;
      e->RightBound = span != 0.0 ? (to - p.From) / span : 1.0;
    }
    i->LeftBound = e->LeftBound;
    i->RightBound = e->RightBound;
    // This is 3 or 5, the 1-based position of the pair's E-peak function.
    i->CursorCopy = uint8_t(3 + 2 * pair);
  }
  GraphRecord& graph = method->Graphs[0];
  Assign_Strings(graph.Header, "Square Wave Voltammogram");
  graph.Active = graph.Overlay = graph.OverlaySweeps = true;
  EntryRecord& entry = graph.Entries[0];
  // Plots function 1, I-diff, against function 2, the mean.
  entry.YFunction = 1;
  entry.XFunction = 2;
  entry.Color[0] = entry.Color[1] = entry.Color[2] = 0;
  entry.MarkerKind = 0;
  entry.Active = true;
  entry.TraceColor = true;
  for (ScalingRecord* s : {&graph.XScaling, &graph.YScaling}) {
    s->ScaleMode = AutoSweep_OnlineBase;
    s->ZeroLine = s->Nice = s->Labels = true;
  }
  FinishAnalysis_MethodBase(method, count);
  return true;
}

// Follows the same order as the OCP start, but without an amplifier mode change or any ranging to
// restore.
StimulationRecord* StartSequence_SqVoltammetry(const ProtocolEventRecord* constEvent, int32_t& entry) {
  entry = 0;
  auto* event = const_cast<ProtocolEventRecord*>(constEvent);
  Hook_ActivateStore_ControlDialog();
  SetAutoFilter_Amplifier(true);
  StimulationRecord* s = CheckParameters_SqVoltammetry(event, true);
  if (s == nullptr) return nullptr;
  if (!State_StimBase.ProtocolRunning) UpdateValues_ModDialog(&Dialog_ProtDialog);
  if (!AddEntry_MethodBase(event, Prefix, entry)) return nullptr;
  if (!CreateAnalysis_SqVoltammetry(event)) return nullptr;
  return s;
}

// Cycles times the time to cross the span; a zero rate gives 0 instead of dividing.
double GetTotLength_SqVoltammetry(const ProtocolEventRecord* event) {
  if (event == nullptr || event->P.SqrVoltamm.Rate == 0.0) return 0.0;
  const ProtSqrVoltammParams& p = event->P.SqrVoltamm;
  return p.Cycles * std::fabs((p.From - p.To) / p.Rate);
}
double GetWaveFrequence_SqVoltammetry(const ProtocolEventRecord* event) {
  if (event == nullptr || !(event->P.SqrVoltamm.Tau > 0.0)) return 0.0;
  return 1.0 / event->P.SqrVoltamm.Tau;
}
// The staircase step per cycle, signed like the rate.
double GetPotIncrement_SqVoltammetry(const ProtocolEventRecord* event) {
  return event == nullptr ? 0.0 : event->P.SqrVoltamm.Tau * event->P.SqrVoltamm.Rate;
}

bool IsSWVTrace_SqVoltammetry(const TraceRecord* trace) {
  return trace != nullptr && (trace->DataKind & ComputedTrace_Pulsed) != 0 &&
         (trace->SourceNumber == Kind_SqVoltammetry || trace->SourceNumber == SubKind_SqVoltammetry);
}

void FillTraceFields_SqVoltammetry(TraceRecord* trace, StimulationRecord* sequence) {
  if (!IsSWVTrace_SqVoltammetry(trace) || sequence == nullptr) return;
  // The stimulus channel is the trace's DA channel, or channel 1 when that is not positive; the
  // trace gets the square's frequency.
  const StimChannelRecord* source = Channel_Stim(sequence, trace->DAChannel > 0 ? trace->DAChannel : 1);
  if (source != nullptr && source->SquareCycle > 0.0) trace->TraceAuxReals[0] = 1.0 / source->SquareCycle;
}

// ---------------------------------------------------------------------------
// The editor's pane.

namespace {

constexpr uint8_t Swv = SwvEvent_MethodBase;

void Check(ProtocolEventRecord* event, bool create) { CheckParameters_SqVoltammetry(event, create); }

// Ignored in selection mode 1; otherwise the windows are limited and the editor's events are
// refreshed.
void CheckCursor(bool leftFirst) {
  ProtocolEventRecord* event = PaneEvent_MethodBase(Swv);
  if (GetSelectionMode_ModDialog() == 1 || event == nullptr) return;
  LimitPeaks(event->P.SqrVoltamm, leftFirst);
  UpdateEvents_ProtDialog(true);
}

}  // namespace

void CheckInput_SqVoltammetry() { CheckPane_MethodBase(Swv, Check); }

void CheckWaveFrequence_SqVoltammetry() {
  ProtocolEventRecord* event = PaneEvent_MethodBase(Swv);
  // Item 320 holds the frequency; a positive finite value becomes Tau = 1/f, and the full check
  // then rounds it to whole samples and steps.
  DialogItem* item = Dialog_ProtDialog.items != nullptr ? Dialog_ProtDialog.items[320] : nullptr;
  if (GetSelectionMode_ModDialog() == 1 || event == nullptr || item == nullptr) return;
  const double f = ItemValue_MethodBase(item);
  if (f > 0.0 && std::isfinite(f)) event->P.SqrVoltamm.Tau = 1.0 / f;
  CheckInput_SqVoltammetry();
}

void UpdateWaveFrequence_SqVoltammetry() {
  if (ProtocolEventRecord* event = PaneEvent_MethodBase(Swv))
    SetItemValue_MethodBase(ShownItem_MethodBase(320), GetWaveFrequence_SqVoltammetry(event));
}

void CheckPotIncrement_SqVoltammetry() {
  ProtocolEventRecord* event = PaneEvent_MethodBase(Swv);
  DialogItem* item = Dialog_ProtDialog.items != nullptr ? Dialog_ProtDialog.items[321] : nullptr;
  if (GetSelectionMode_ModDialog() == 1 || event == nullptr || item == nullptr) return;
  ProtSqrVoltammParams& p = event->P.SqrVoltamm;
  // Item 321 holds the potential increment. For example, 0.002 at rate 0.1 gives Tau 0.02; a zero
  // rate yields a non-finite value, which is dropped.
  const double tau = ItemValue_MethodBase(item) / p.Rate;
  if (tau > 0.0 && std::isfinite(tau)) p.Tau = tau;
  CheckInput_SqVoltammetry();
}

void UpdatePotIncrement_SqVoltammetry() {
  if (ProtocolEventRecord* event = PaneEvent_MethodBase(Swv))
    SetItemValue_MethodBase(ShownItem_MethodBase(321), GetPotIncrement_SqVoltammetry(event));
}

void CheckSampleLeft_SqVoltammetry() {
  ProtocolEventRecord* event = PaneEvent_MethodBase(Swv);
  if (GetSelectionMode_ModDialog() == 1 || event == nullptr) return;
  ProtSqrVoltammParams& p = event->P.SqrVoltamm;
  // Pushes the right limit up to keep the 0.02 gap; the full check then clamps both limits.
  if (p.LeftLimit + 0.02 > p.RightLimit) p.RightLimit = p.LeftLimit + 0.02;
  CheckInput_SqVoltammetry();
}

void CheckSampleRight_SqVoltammetry() {
  ProtocolEventRecord* event = PaneEvent_MethodBase(Swv);
  if (GetSelectionMode_ModDialog() == 1 || event == nullptr) return;
  ProtSqrVoltammParams& p = event->P.SqrVoltamm;
  // Pushes the left limit down to keep the 0.02 gap; the full check then clamps it at 0.
  if (p.RightLimit - 0.02 < p.LeftLimit) p.LeftLimit = p.RightLimit - 0.02;
  CheckInput_SqVoltammetry();
}

void CheckCursorLeft_SqVoltammetry() { CheckCursor(true); }
void CheckCursorRight_SqVoltammetry() { CheckCursor(false); }

void SetCycles_SqVoltammetry() {
  // Changing the cycle count only needs the editor's events refreshed.
  if (PaneEvent_MethodBase(Swv) != nullptr) UpdateEvents_ProtDialog(true);
}

void UpdateTotLength_SqVoltammetry() {
  if (ProtocolEventRecord* event = PaneEvent_MethodBase(Swv))
    SetItemValue_MethodBase(ShownItem_MethodBase(335), GetTotLength_SqVoltammetry(event));
}

// These three hooks are installed but do no per-sweep, per-series or break work for this method.
void AfterSweepAcquisition_SqVoltammetry() {}
void AfterSeriesAcquisition_SqVoltammetry() {}
void AfterBreak_SqVoltammetry() {}

// Installs every entry point that acquisition and the editor pane reach through hooks.
void InitModule_SqVoltammetry() {
  Hook_AppendName_SqVoltammetry = AppendName_SqVoltammetry;
  Hook_StartSequence_SqVoltammetry = StartSequence_SqVoltammetry;
  Hook_FillTraceFields_SqVoltammetry = FillTraceFields_SqVoltammetry;
  Hook_AfterSweepAcquisition_SqVoltammetry = AfterSweepAcquisition_SqVoltammetry;
  Hook_AfterSeriesAcquisition_SqVoltammetry = AfterSeriesAcquisition_SqVoltammetry;
  Hook_AfterBreak_SqVoltammetry = AfterBreak_SqVoltammetry;
  Hook_CheckInput_SqVoltammetry = CheckInput_SqVoltammetry;
  Hook_CheckWaveFrequence_SqVoltammetry = CheckWaveFrequence_SqVoltammetry;
  Hook_UpdateWaveFrequence_SqVoltammetry = UpdateWaveFrequence_SqVoltammetry;
  Hook_CheckPotIncrement_SqVoltammetry = CheckPotIncrement_SqVoltammetry;
  Hook_UpdatePotIncrement_SqVoltammetry = UpdatePotIncrement_SqVoltammetry;
  Hook_CheckSampleLeft_SqVoltammetry = CheckSampleLeft_SqVoltammetry;
  Hook_CheckSampleRight_SqVoltammetry = CheckSampleRight_SqVoltammetry;
  Hook_CheckCursorLeft_SqVoltammetry = CheckCursorLeft_SqVoltammetry;
  Hook_CheckCursorRight_SqVoltammetry = CheckCursorRight_SqVoltammetry;
  Hook_SetCycles_SqVoltammetry = SetCycles_SqVoltammetry;
  Hook_UpdateTotLength_SqVoltammetry = UpdateTotLength_SqVoltammetry;
}
