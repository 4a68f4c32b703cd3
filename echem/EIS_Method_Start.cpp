// The impedance method's start: the nine-channel sequence "EIS" of one
// frequency, the analysis method "EIS" with its Nyquist and Bode plots, the
// per-pass run under the owned REPEAT, and the ranging restored after it.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "acquisition/StimRun.h"
#include "amplifier/Amplifier.h"
#include "analysis/OnlineBase.h"
#include "analysis/OnlineRun.h"
#include "analysiseditor/OnlineProcs.h"
#include "appenv/Alert.h"
#include "datafiles/FileIO.h"
#include "dialogs/DialogUt.h"
#include "dialogs/ModDialog.h"
#include "echem/EIS_Method.h"
#include "echem/MethodBase.h"
#include "echem/MethodDialog.h"
#include "lockin/LockIn.h"
#include "lockin/LockInCalc.h"
#include "lockin/LockInDialog.h"
#include "protocols/ProtBase.h"
#include "protocols/ProtRun.h"
#include "protocols/ProtRunProcs.h"
#include "protocols/ProtTree.h"
#include "runtime/Buffer.h"
#include "runtime/BufferText.h"
#include "runtime/RealTime.h"
#include "runtime/TermIO.h"
#include "stimulus/Stim.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"

// Set on the first pass of a run (for a calibration only on the first range), so the remaining
// time covers the whole run.
double StartTime_EIS_Method = 0.0;

namespace {

constexpr const char* Prefix = "Impedance Spectroscopy: ";
// Channel 1 plays the sine and reads current, channel 2 reads voltage, channels 3 to 9 hold the
// lock-in results.
constexpr int32_t Channels = 9;
constexpr int32_t Functions = 13;
// The lock-in results of channels 3 to 9, in this order.
constexpr int32_t ResultKinds[7] = {RealY_LockIn, ImagY_LockIn, AdmitY_LockIn, Phase_LockIn,
                                    RealZ_LockIn, ImagZ_LockIn, ImpZ_LockIn};

ConstStringRef Ref(const char* text) { return ConstStringRef(text, int32_t(std::strlen(text))); }

void Alert(const char* what) {
  char text[256];
  std::snprintf(text, sizeof text, "%s%s", Prefix, what);
  OK_Alert(Ref(text));
}

// Zero-fills the unit and copies at most seven characters, so it is always terminated.
void SetUnit(char (&unit)[8], const char* text) {
  std::memset(unit, 0, sizeof unit);
  std::strncpy(unit, text, sizeof unit - 1);
}

// True only for a REPEAT event whose owner string equals owner.
bool Owned(const ProtocolEventRecord* repeat, const char* owner) {
  return repeat != nullptr && repeat->Type == RepeatEvent_ProtTree &&
         Equal_Strings(ConstStringRef(repeat->P.Repeat.Owner), Ref(owner));
}

// The REPEAT before the event at index (0-based) at the event's level;
// index := the REPEAT's own index.
ProtocolEventRecord* PreviousRepeat(int32_t& index, const ProtocolEventRecord* event) {
  // Without a protocol or the search hook there is no REPEAT to find.
  if (event == nullptr || Protocol_ProtBase == nullptr || Hook_FindPreviousEvent_ProtProcs == nullptr) return nullptr;
  bool sweep = false;
  return Hook_FindPreviousEvent_ProtProcs(index, event->Level, RepeatEvent_ProtTree, false, false, false, sweep);
}

// The calibration text buffer, made afresh with one empty line per frequency.
bool PrepareCalibrationBuffer(int32_t lines) {
  // Any earlier buffer under the calibration name is dropped, so the lines start empty.
  if (BufferDescriptor* old = Lookup_Buffer(Ref(CalibrationBuffer_EIS_Method))) Delete_Buffer(old);
  BufferDescriptor* buffer = Create_Buffer(Ref(CalibrationBuffer_EIS_Method), BufferOrganization::text);
  if (buffer == nullptr) {
    Alert("EIS_Calibration buffer failed to be created.");
    return false;
  }
  // One empty line per played frequency; each range pass then adds a pair to line i through
  // AddCalibrationValues_EIS_Method.
  for (int32_t i = 0; i < lines; ++i) Append_BufferText(buffer, ConstStringRef("", 0));
  if (RecordCount_BufferText(buffer) != lines) {
    Delete_Buffer(buffer);
    Alert("EIS_Calibration buffer failed to be initialized.");
    return false;
  }
  return true;
}

// Gives back only settings that StartSequence_EIS_Method saved, and clears each flag so a second
// call changes nothing.
void ResetAfterAcquisition() {
  if (OldAutoRangingDefined_EIS_Method) {
    SetAutoRanging_Amplifier(OldAutoRanging_EIS_Method);
    OldAutoRangingDefined_EIS_Method = false;
  }
  if (OldStimRangingDefined_EIS_Method) {
    SetStimRanging_Amplifier(OldStimRanging_EIS_Method);
    OldStimRangingDefined_EIS_Method = false;
  }
}

// The current event's length text in the protocol window's result field.
void ShowTotLength(const ProtocolEventRecord* event) {
  char text[80];
  GetTotLength_EIS_Method(event, StringRef(text));
  // The status text is emptied first, so the field shows only the new length.
  StatusText_ProtRun[0] = '\0';
  Hook_AppendStatusText_ProtDialog(Ref(text));
}

}  // namespace

// Builds the sequence of nominal step step: one segment of the step duration on each of the nine
// channels. Returns null when the sine has no valid interval or any building step fails.
StimulationRecord* CreateSequence_EIS_Method(const ProtEisParams& p, int32_t step) {
  const EisPlan_EIS_Method plan = GetFrequencyRangeProperties_EIS_Method(p.StartFrequency, p.EndFrequency, p.PerDecade);
  const EisSine_EIS_Method sine = GetSineProperties_EIS_Method(NominalFrequency_EIS_Method(plan, step));
  if (!(sine.dt > 0.0)) return nullptr;
  const double duration = StepDuration_EIS_Method(p, sine);
  StimulationRecord* s = PrepareSequence_MethodBase(EisName_MethodBase, Prefix);
  if (s == nullptr) return nullptr;
  s->ContinuousRedraw = false;
  s->SampleInterval = sine.dt;
  s->NumberSweeps = 1;
  s->NumberLeaks = 0;
  s->FilterFactor = 3.0;
  if (!SizeSequence_MethodBase(s, Channels, 1, Prefix, false)) return nullptr;
  for (int32_t n = 1; n <= Channels; ++n) {
    StimChannelRecord* c = Channel_Stim(s, n);
    c->CompressionFactor = 1;
    c->LinkChannel = 1;
    c->CompressionOffset = 0;
    c->CompressionSkip = 0;
    c->CompressionMode = 0;
    // The series of a calibration only feed the table.
    if (p.Calibration) c->StoreAdc = false;
    StimSegmentRecord* g = Segment_Stim(c, 1);
    g->SegmentClass = Sine_Stim;
    g->Voltage = 0.0;
    g->VoltageSource = HoldingSource_Stim;
    g->Duration = duration;
    if (n == 1) {
      c->DacMode = ModeAnalog_Stim;
      c->DacChannel = int16_t(Settings_Setup.HoldOut >= 0 ? Settings_Setup.HoldOut : 0);
      c->StimToDac = UseStimScale_Stim | LockInStim_Stim;
      c->SineKind = 2;
      c->SineCycle = sine.T;
      c->SineAmplitude = p.Amplitude;
      c->SineAmplSource = OwnValue_Stim;
      c->LockInSkip = p.Skip;
      c->LockInAverage = 1;
      // With Theoretical set the lock-in voltage channel is 0; otherwise it is the trace of
      // amplifier trace 1.
      c->LockInVChannel = p.Theoretical ? 0 : AmplTrace_to_TraceID_DialogUt(1, false);
      c->AdcMode = ModeAnalog_Stim;
      c->AdcChannel = int16_t(Settings_Setup.CurrentIn >= 0 ? Settings_Setup.CurrentIn : 0);
      SetUnit(c->AdcUnit, "A");
      continue;
    }
    c->DacMode = ModeOff_Stim;
    c->DacChannel = 0;
    c->StimToDac = 0;
    if (n == 2) {
      c->AdcMode = ModeAnalog_Stim;
      c->AdcChannel = int16_t(Settings_Setup.VoltageIn >= 0 ? Settings_Setup.VoltageIn : 0);
      SetUnit(c->AdcUnit, "V");
    } else {
      // Channel 3 gets RealY and so on, up to channel 9 with ImpZ.
      const int32_t kind = ResultKinds[n - 3];
      c->AdcMode = ModeVirtual_Stim;
      c->AdcChannel = int16_t(kind);
      // Only the phase channel gets a unit.
      SetUnit(c->AdcUnit, kind == Phase_LockIn ? Unit_LockIn(Phase_LockIn, false) : "");
    }
  }
  return FinishSequence_MethodBase(s) ? s : nullptr;
}

// Thirteen functions and five graphs; the operands of the logarithm rows and the plot axes are
// 1-based positions in rows, so log(f) takes 1, the row f, and the Nyquist impedance plot uses 8
// and 9, RealZ and ImagZ.
bool CreateAnalysis_EIS_Method(const ProtocolEventRecord* event) {
  if (event == nullptr) return false;
  FunctionRecord* f[Functions] = {};
  MethodRecord* method = PrepareAnalysis_MethodBase(EisName_MethodBase, Functions, f, Prefix, false);
  if (method == nullptr) return false;
  const int16_t current = int16_t(AmplTrace_to_TraceID_DialogUt(0, true));
  auto result = [](int32_t kind, int32_t n) { return int16_t(GetTraceIndex_DialogUt(6, kind - 1, n)); };
  struct Row {
    const char* name;
    uint8_t kind;
    int16_t trace;    // for the means and extremes
    int16_t operand;  // for the logarithms
  };
  const Row rows[Functions] = {
      {"f", 68, current, 0},
      {"log(f)", 34, 0, 1},
      {"AdmitY", 10, result(AdmitY_LockIn, 4), 0},
      {"log(AdmitY)", 34, 0, 3},
      {"RealY", 10, result(RealY_LockIn, 2), 0},
      {"ImagY", 10, result(ImagY_LockIn, 3), 0},
      {"Phase", 10, result(Phase_LockIn, 5), 0},
      {"RealZ", 10, result(RealZ_LockIn, 6), 0},
      {"ImagZ", 10, result(ImagZ_LockIn, 7), 0},
      {"ImpZ", 10, result(ImpZ_LockIn, 8), 0},
      {"log(ImpZ)", 34, 0, 10},
      {"Sine-max", 8, current, 0},
      {"Sine-min", 9, current, 0},
  };
  for (int32_t i = 0; i < Functions; ++i) {
    FillDefaultFunction_OnlineProcs(f[i], rows[i].kind);
    f[i]->Kind = rows[i].kind;
    Assign_Strings(f[i]->Name, Ref(rows[i].name));
    // Rows of kind 34 refer to another row through their operand; all other rows read a trace.
    if (rows[i].kind == 34)
      f[i]->LeftOperand = rows[i].operand;
    else
      f[i]->TraceCount = rows[i].trace;
  }
  // Sine-max and Sine-min, functions 12 and 13, the numbers StartSequence_EIS_Method reads back to
  // adapt the range; they go to the notebook only in debug mode.
  for (FunctionRecord* g : {f[11], f[12]}) {
    g->CursorSource = CursorsOfTrace_OnlineBase;
    g->Notebook = event->P.Eis.Debug;
    g->NoFit = true;
  }
  struct Plot {
    const char* title;
    int16_t x, y;
  };
  const Plot plots[5] = {{"Nyquist Plot (Impedance)", 8, 9},
                         {"Bode Plot (Impedance)", 2, 11},
                         {"Bode Plot (Phase)", 2, 7},
                         {"Nyquist Plot (Admittance)", 5, 6},
                         {"Bode Plot (Admittance)", 2, 4}};
  for (int32_t k = 0; k < 5; ++k) {
    GraphRecord& graph = method->Graphs[k];
    Assign_Strings(graph.Header, Ref(plots[k].title));
    graph.Active = graph.Overlay = graph.OverlaySweeps = true;
    EntryRecord& e = graph.Entries[0];
    e.XFunction = plots[k].x;
    e.YFunction = plots[k].y;
    e.Active = true;
    e.TraceColor = true;
    e.Color[0] = e.Color[1] = e.Color[2] = 0;
    for (ScalingRecord* s : {&graph.XScaling, &graph.YScaling}) {
      s->ScaleMode = AutoSweep_OnlineBase;
      s->ZeroLine = false;
      s->Nice = s->Labels = true;
    }
    // Fixed limits on X, set after the scaling modes.
    graph.XScaling.Min = 0.0;
    graph.XScaling.Max = 1.0;
  }
  // The shared step put graph 1 into an analysis window; the plots go with it.
  for (OnlineRootRecord* root : {OnlineRoot_OnlineBase, MasterRoot_OnlineBase}) {
    if (root == nullptr) continue;
    for (int32_t k = 1; k < 5; ++k)
      if (root->GraphWindow[k] != Window1_OnlineBase && root->GraphWindow[k] != Window2_OnlineBase)
        root->GraphWindow[k] = Window1_OnlineBase;
  }
  FinishAnalysis_MethodBase(method, Functions);
  return true;
}

// Runs once per pass of the owning REPEAT "EIS". The first pass sizes the REPEAT to the distinct
// frequencies and resets the step state; later passes adapt the range from the last sweep. Then
// the next distinct frequency is chosen, corrected, built and returned, with auto-ranging off and
// stimulus ranging on until ResetAfterAcquisition gives them back.
StimulationRecord* StartSequence_EIS_Method(const ProtocolEventRecord* constEvent, int32_t& entry) {
  entry = 0;
  // The parameters carry the step state from pass to pass, so the event is written through.
  auto* event = const_cast<ProtocolEventRecord*>(constEvent);
  if (event == nullptr) return nullptr;
  ProtEisParams& p = event->P.Eis;
  SetAutoFilter_Amplifier(true);
  CheckParameters_EIS_Method(p);
  if (!p.Calibration) Hook_ActivateStore_ControlDialog();
  int32_t index = CurrentIndex_MethodBase();
  ProtocolEventRecord* repeat = PreviousRepeat(index, event);
  if (!Owned(repeat, EisName_MethodBase)) {
    Alert("preceding owned REPEAT event not found.");
    return nullptr;
  }
  p.FrequencyNumber = repeat->P.Repeat.Current;
  bool buildAnalysis = false;
  // A counter of 0 or 1 marks the first pass; it is then set to 1 and the count to m, the number
  // of distinct frequencies.
  if (repeat->P.Repeat.Current <= 1) {
    int32_t m = 0;
    double total = 0.0;
    DoGetTotLength_EIS_Method(p, false, m, total);
    if (m < 1) return nullptr;
    const EisPlan_EIS_Method plan = GetFrequencyRangeProperties_EIS_Method(p.StartFrequency, p.EndFrequency, p.PerDecade);
    repeat->P.Repeat.Current = 1;
    repeat->P.Repeat.Count = m;
    p.StepCount = plan.n;
    // -1, so the first increment below lands on step 0.
    p.StepIndex = -1;
    p.LastFrequency = 0.0;
    UpdateRepeatCounter_ProtRun(CurrentEvent_ProtBase, repeat);
    int32_t first = repeat->P.Repeat.Current;
    if (p.Calibration) {
      // Searched from the EIS REPEAT's index, this finds the outer REPEAT that counts the ranges.
      ProtocolEventRecord* calibration = PreviousRepeat(index, repeat);
      if (!Owned(calibration, CalibrationBuffer_EIS_Method)) {
        Alert("preceding REPEAT EIS_Calibration event not found.");
        return nullptr;
      }
      ProtRepeatParams& r = calibration->P.Repeat;
      // The current range follows the outer REPEAT's counter.
      if (!EIS_SetCurrentRange_Amplifier(r.Current, &p.StartFrequency)) {
        Alert("this amplifier does not support EIS_Calibration.");
        return nullptr;
      }
      // Only the first range pass saves the phase range and lays out the buffer; later ranges
      // append to the same lines.
      if (r.Current <= 1) {
        r.Count = EIS_GetCurrentRanges_Amplifier();
        r.Mode = RepeatCount_ProtTree;
        // The phase range to give back when the calibration ends.
        calibration->P.Bytes[PhaseRangeByte_EIS_Method] = LockInPtr_LockInCalc->PhaseRange180 ? 1 : 0;
        buildAnalysis = true;
        if (!PrepareCalibrationBuffer(m)) return nullptr;
      }
      p.RangeNumber = r.Current;
      first = r.Current;
    } else {
      buildAnalysis = true;
      if (LockInPtr_LockInCalc->LMode == 4 && p.Table) LoadCalibration_EIS_Method(nullptr);
    }
    if (p.Range) DoAutoRangingBeforeSeries_EIS_Method(p);
    // For a calibration first is the range number, so later ranges keep the start time of range 1.
    if (first <= 1) StartTime_EIS_Method = GetTime_RealTime();
  } else {
    // Functions 12 and 13 are the previous sweep's sine maximum and minimum.
    AdaptRange_Amplifier(GetLastResult_OnlineRun(12), GetLastResult_OnlineRun(13), p.Range, p.Debug, false, 1);
  }
  EisSine_EIS_Method sine{};
  const EisPlan_EIS_Method plan = GetFrequencyRangeProperties_EIS_Method(p.StartFrequency, p.EndFrequency, p.PerDecade);
  // Skips nominal steps whose played frequency equals the previous one, as
  // DoGetTotLength_EIS_Method does, so m passes reach m distinct frequencies; LastFrequency 0 lets
  // step 0 through.
  do {
    ++p.StepIndex;
    if (p.StepIndex >= p.StepCount || p.StepIndex >= plan.n) {
      WriteAlertLine_TermIO(Ref("Impedance Spectroscopy: LocFreqIndex >= LocTotCount..."));
      return nullptr;
    }
    sine = GetSineProperties_EIS_Method(NominalFrequency_EIS_Method(plan, p.StepIndex));
  } while (sine.f == p.LastFrequency);
  p.LastFrequency = sine.f;
  // A calibration measures with the 180 phase range and a neutral correction of phase 0 and factor
  // 1; other runs take the table's correction for this frequency.
  if (p.Calibration) {
    LockInPtr_LockInCalc->PhaseRange180 = true;
    if (Dialog_LockIn.isOpen) UpdateValues_ModDialog(&Dialog_LockIn);
    UpdateManualCorrection_LockInDialog(0.0, 1.0);
  } else {
    GetCalibrationCorrection_EIS_Method(p, sine.f, EIS_GetCurrentRangeIndex_Amplifier(nullptr));
  }
  StimulationRecord* s = CreateSequence_EIS_Method(p, p.StepIndex);
  if (s == nullptr) return nullptr;
  if (!AddEntry_MethodBase(event, Prefix, entry)) return nullptr;
  if (buildAnalysis) {
    if (!CreateAnalysis_EIS_Method(event)) return nullptr;
    if (!p.Calibration && !NewExperiment_FileIO()) {
      Alert("Creating group failed.");
      return nullptr;
    }
  }
  ShowTotLength(event);
  // The old settings are kept so AfterSeriesAcquisition_EIS_Method and AfterBreak_EIS_Method can
  // give them back.
  OldAutoRanging_EIS_Method = SetAutoRanging_Amplifier(false);
  OldAutoRangingDefined_EIS_Method = true;
  OldStimRanging_EIS_Method = SetStimRanging_Amplifier(true);
  OldStimRangingDefined_EIS_Method = true;
  return s;
}

void AfterSeriesAcquisition_EIS_Method() { ResetAfterAcquisition(); }

// Refreshes the length only while a protocol runs and the editor is shown.
void UpdateTimeTic_EIS_Method() {
  if (!State_StimBase.ProtocolRunning || !Hook_EditorShown_ProtDialog()) return;
  if (const ProtocolEventRecord* event = RunningEvent_MethodBase(EisEvent_MethodBase)) ShowTotLength(event);
}

void AfterBreak_EIS_Method() { ResetAfterAcquisition(); }

// Before a run: "m -> time", preceded by "ranges x " for a calibration, whose time is multiplied
// by the range count. During a run: "frequency of m", preceded by "range of ranges - " for a
// calibration, then " - remaining time" and " ...". No countable frequency gives "--:--:--".
void GetTotLength_EIS_Method(const ProtocolEventRecord* event, StringRef text) {
  Clear_Strings(text);
  int32_t m = 0;
  double total = 0.0;
  if (event != nullptr) DoGetTotLength_EIS_Method(event->P.Eis, false, m, total);
  if (m < 1) {
    Assign_Strings(text, "--:--:--");
    return;
  }
  const ProtEisParams& p = event->P.Eis;
  const int32_t ranges = EIS_GetCurrentRanges_Amplifier();
  char number[32], time[32];
  if (p.Calibration) total *= ranges;
  if (!State_StimBase.ProtocolRunning) {
    if (p.Calibration) {
      std::snprintf(number, sizeof number, "%d x ", int(ranges));
      Concat_Strings(text, Ref(number));
    }
    std::snprintf(number, sizeof number, "%d -> ", int(m));
    Concat_Strings(text, Ref(number));
    ToTime_RealTime(total, StringRef(time), false);
    Concat_Strings(text, Ref(time));
    return;
  }
  if (p.Calibration) {
    std::snprintf(number, sizeof number, "%d of %d - ", int(p.RangeNumber), int(ranges));
    Concat_Strings(text, Ref(number));
  }
  std::snprintf(number, sizeof number, "%d of %d", int(p.FrequencyNumber), int(m));
  Concat_Strings(text, Ref(number));
  // Time left is the planned total less the time since StartTime_EIS_Method; it is shown only
  // while at least one second remains.
  const double remaining = total - (GetTime_RealTime() - StartTime_EIS_Method);
  if (remaining >= 1.0) {
    ToTime_RealTime(remaining, StringRef(time), false);
    Concat_Strings(text, Ref(" - "));
    Concat_Strings(text, Ref(time));
  }
  Concat_Strings(text, Ref(" ..."));
}
