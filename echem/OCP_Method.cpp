/*
 * Builds the acquisition sequence, online analysis and hooks for an open-circuit potential event:
 * one sweep that records the voltage input with no stimulus. StartSequence checks and clamps the
 * event, builds the sequence, and puts the amplifier into OCP mode. It then adds the method store
 * entry and the analysis, and finally switches stimulus ranging off, saving the previous setting
 * in the two module globals. After each sweep, a finite analysis result can be passed to the
 * amplifier as its OCP value. After the series or a break, RestoreRanging puts the saved setting
 * back once. InitModule clears the saved state and installs the hooks.
 */
#include "echem/OCP_Method.h"

#include <cmath>
#include <cstring>

#include "acquisition/StimRun.h"
#include "amplifier/Amplifier.h"
#include "analysis/OnlineBase.h"
#include "analysis/OnlineRun.h"
#include "daq/Brio.h"
#include "dialogs/DialogUt.h"
#include "dialogs/ModDialog.h"
#include "echem/MethodBase.h"
#include "appenv/Alert.h"
#include "proteditor/ProtDialog.h"
#include "protocols/ProtRunProcs.h"
#include "protocols/ProtTree.h"
#include "stimulus/Stim.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"

// The ranging setting that SetStimRanging_Amplifier returned when a start switched ranging off; it
// is only meaningful while the Defined flag below is true.
bool OldStimRanging_OCP_Method = false;
// Set by a successful start and cleared by RestoreRanging, so a series end followed by a break
// restores the setting only once.
bool OldStimRangingDefined_OCP_Method = false;

namespace {

constexpr const char* Prefix = "Open Circuit Potential: ";
// Lower limit for the event's duration; CheckParameters raises shorter or NaN durations to it.
constexpr double MinDuration = 0.001;
// Beyond this the sweep continues as a continuous segment.
constexpr double ConstantPart = 10.0;

// The sample interval is whatever CheckSampleInterval_Brio accepts for duration/1000, and the
// duration is rounded to whole intervals. For example, if it accepts 0.025 for a 25 s event, t =
// round(25/0.025)*0.025 = 25, which exceeds ConstantPart, so the channel gets segments of 10 and
// 15.
StimulationRecord* BuildSequence(const ProtocolEventRecord* event) {
  StimulationRecord* s = PrepareSequence_MethodBase(OcpName_MethodBase, Prefix);
  if (s == nullptr) return nullptr;
  const double duration = event->P.Ocp.Duration;
  const double si = CheckSampleInterval_Brio(duration / 1000.0);
  double t = si > 0.0 ? std::round(duration / si) * si : duration;
  // The negated test also catches NaN, and a duration shorter than half an interval that rounds to
  // 0; both fall back to the unrounded duration.
  if (!(t > 0.0)) t = duration;
  const bool split = t > ConstantPart;
  s->SampleInterval = si;
  s->NumberSweeps = 1;
  s->NumberLeaks = 0;
  s->FilterFactor = 7.0;
  s->GapFree = false;
  s->BreakOnNext = true;
  // One channel with one or two segments; if sizing fails, no sequence is returned.
  if (!SizeSequence_MethodBase(s, 1, split ? 2 : 1, Prefix, false)) return nullptr;
  StimChannelRecord* c = Channel_Stim(s, 1);
  c->DacMode = 0;
  c->DacChannel = 0;
  c->StimToDac = 0;
  // A negative (unset) voltage input in the setup falls back to ADC channel 0.
  c->AdcChannel = Settings_Setup.VoltageIn >= 0 ? Settings_Setup.VoltageIn : 0;
  c->AdcMode = 1;
  c->StoreAdc = true;
  // The unit is zero-filled first, so copying the one letter without its terminator still leaves a
  // terminated "V".
  std::memset(c->AdcUnit, 0, sizeof c->AdcUnit);
  std::memcpy(c->AdcUnit, "V", 1);
  c->CompressionFactor = 1;
  c->CompressionMode = 0;
  c->LinkChannel = 1;
  c->RelevantXSegment = 1;
  c->RelevantYSegment = 1;
  c->CompressionSkip = 0;
  c->CompressionOffset = 0;
  c->LeakOn = false;
  c->BuildInstruction[0] = '\0';
  for (int32_t g = 1; g <= (split ? 2 : 1); ++g) {
    StimSegmentRecord* seg = Segment_Stim(c, g);
    seg->SegmentClass = g == 1 ? 0 : 2;  // constant, then continuous
    seg->Voltage = 0.0;
    seg->ScanRate = 0.0;
    seg->StoreKind = Stored_Stim;
    // The segment durations always add up to t, whether split or not.
    seg->Duration = split ? (g == 1 ? ConstantPart : t - ConstantPart) : t;
  }
  // Auto sampling is only set in the potentiostat program; a failure shows its error text and
  // abandons the sequence.
  if (ProgramKind_StimBase == KindPotentiostat_StimBase) {
    char error[256] = "";
    if (!SetAutoSample_Amplifier(s, false, true, StringRef(error))) {
      OK_Alert(ConstStringRef(error));
      return nullptr;
    }
  }
  return FinishSequence_MethodBase(s) ? s : nullptr;
}

// Does nothing unless a start has saved a setting, so the series-end and break hooks can both call
// it safely.
void RestoreRanging() {
  if (!OldStimRangingDefined_OCP_Method) return;
  SetStimRanging_Amplifier(OldStimRanging_OCP_Method);
  OldStimRangingDefined_OCP_Method = false;
}

}  // namespace

StimulationRecord* CheckParameters_OCP_Method(ProtocolEventRecord* event, bool create) {
  if (event == nullptr) return nullptr;
  // Written as a negated comparison so that NaN is also replaced by MinDuration; the corrected
  // value stays in the event.
  if (!(event->P.Ocp.Duration >= MinDuration)) event->P.Ocp.Duration = MinDuration;
  // With create false, only the event is corrected, and nullptr means nothing went wrong.
  return create ? BuildSequence(event) : nullptr;
}

// Makes three functions: the mean over the last 5% of the sweep, noted in the notebook; the
// monitor trace; and its time axis. The graph entry plots function 2 (the trace) against function
// 3 (time), which are 1-based positions in f.
bool CreateAnalysis_OCP_Method(const ProtocolEventRecord* event) {
  FunctionRecord* f[3] = {};
  MethodRecord* method = PrepareAnalysis_MethodBase(OcpName_MethodBase, 3, f, Prefix, true);
  if (method == nullptr) return false;
  const int16_t trace = int16_t(AmplTrace_to_TraceID_DialogUt(0, false));
  const bool pot = ProgramKind_StimBase == KindPotentiostat_StimBase;
  f[0]->Kind = 10;  // mean
  Assign_Strings(f[0]->Name, "OCP-value");
  // Bounds are fractions of the sweep, so for a 25 s sweep the mean covers 23.75 to 25.
  f[0]->LeftBound = 0.95;
  f[0]->RightBound = 1.0;
  f[0]->Notebook = true;
  f[0]->CursorSource = 1;
  f[1]->Kind = 39;  // trace
  Assign_Strings(f[1]->Name, pot ? "E-mon" : "V-mon");
  f[1]->NoFit = false;
  f[2]->Kind = 47;  // time axis of the trace
  Assign_Strings(f[2]->Name, "time");
  f[2]->NoFit = false;
  for (FunctionRecord* g : f) g->TraceCount = trace;
  GraphRecord& graph = method->Graphs[0];
  Assign_Strings(graph.Header, "Open Circuit Potential");
  graph.Active = graph.Overlay = graph.OverlaySweeps = true;
  EntryRecord& e = graph.Entries[0];
  e.YFunction = 2;
  e.XFunction = 3;
  e.Color[0] = e.Color[1] = e.Color[2] = 0;
  e.MarkerKind = 0;
  e.Active = true;
  e.TraceColor = true;
  graph.XScaling.Min = 0.0;
  // The x axis is fixed to the event's duration as entered, not to the rounded length t.
  graph.XScaling.Max = event->P.Ocp.Duration;
  graph.XScaling.ScaleMode = Fixed_OnlineBase;
  graph.YScaling.ScaleMode = AutoSweep_OnlineBase;
  graph.XScaling.ZeroLine = graph.XScaling.Nice = graph.XScaling.Labels = false;
  graph.YScaling.ZeroLine = false;
  graph.YScaling.Nice = graph.YScaling.Labels = true;
  FinishAnalysis_MethodBase(method, 3);
  return true;
}

StimulationRecord* StartSequence_OCP_Method(const ProtocolEventRecord* constEvent, int32_t& entry) {
  entry = 0;
  // The start corrects the event's parameters in place, as the editor shows them.
  auto* event = const_cast<ProtocolEventRecord*>(constEvent);
  Hook_ActivateStore_ControlDialog();
  SetAutoFilter_Amplifier(true);
  StimulationRecord* s = CheckParameters_OCP_Method(event, true);
  if (s == nullptr) return nullptr;
  // The editor is refreshed only outside a running protocol, so it shows the corrected duration.
  if (!State_StimBase.ProtocolRunning) UpdateValues_ModDialog(&Dialog_ProtDialog);
  if (!SetOCPMode_Amplifier()) return nullptr;
  if (!AddEntry_MethodBase(event, Prefix, entry)) return nullptr;
  if (!CreateAnalysis_OCP_Method(event)) return nullptr;
  // Ranging is switched off only after every step that can fail, so an abandoned start leaves
  // nothing for RestoreRanging to undo.
  OldStimRanging_OCP_Method = SetStimRanging_Amplifier(false);
  OldStimRangingDefined_OCP_Method = true;
  return s;
}

void AfterSweepAcquisition_OCP_Method() {
  const ProtocolEventRecord* event = RunningEvent_MethodBase(OcpEvent_MethodBase);
  // Runs only while an OCP event is running and that event asks for its value to be set.
  if (event == nullptr || !event->P.Ocp.SetOcp) return;
  const double value = GetLastResult_OnlineRun(1);
  // A non-finite result leaves the amplifier's OCP value unchanged.
  if (std::isfinite(value)) SetOCPValue_Amplifier(value);
}

void CheckInput_OCP_Method() {
  // The lambda drops the sequence, because the pane check only needs the event's parameters
  // corrected.
  CheckPane_MethodBase(OcpEvent_MethodBase,
                       [](ProtocolEventRecord* event, bool create) { CheckParameters_OCP_Method(event, create); });
}

void AfterSeriesAcquisition_OCP_Method() { RestoreRanging(); }
void AfterBreak_OCP_Method() { RestoreRanging(); }

// Clears any saved ranging so that a stale setting is never restored, then installs the five
// hooks.
void InitModule_OCP_Method() {
  OldStimRanging_OCP_Method = false;
  OldStimRangingDefined_OCP_Method = false;
  Hook_StartSequence_OCP_Method = StartSequence_OCP_Method;
  Hook_AfterSweepAcquisition_OCP_Method = AfterSweepAcquisition_OCP_Method;
  Hook_AfterSeriesAcquisition_OCP_Method = AfterSeriesAcquisition_OCP_Method;
  Hook_AfterBreak_OCP_Method = AfterBreak_OCP_Method;
  Hook_CheckInput_OCP_Method = CheckInput_OCP_Method;
}
