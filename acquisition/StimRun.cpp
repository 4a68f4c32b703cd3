/*
 * Holds the engine's shared acquisition descriptor and its running flag, and gives every hook the
 * engine calls a default, so that the engine also runs without the continuous, gap-free,
 * trace-buffer, trace-math and higher modules; each such module overwrites its entries when it
 * initialises. The stimrun namespace holds the engine's helpers: alerts, the break, the guard set
 * on the interface during acquisition, the busy test, the tree selection, the copying of channel
 * and trace records into and out of the amplifier's records, sweep removal and solutions.
 * InitModule_StimRun first lets the sibling modules install their hooks, then resets the
 * descriptor.
 */
#include "acquisition/StimRun.h"

#include <algorithm>
#include <cstring>

#include "acquisition/Continuous.h"
#include "acquisition/MemoryUsage.h"
#include "acquisition/StimRunInternal.h"
#include "appenv/Alert.h"
#include "daq/Brio.h"
#include "datafiles/FileIO.h"
#include "datafiles/TreeProcs.h"
#include "runtime/TermIO.h"
#include "stimulus/StimDecode.h"
#include "storage/Digitizer.h"
#include "storage/Setup.h"
#include "amplifier/Kova5n.h"
#include "amplifier/PotAuto.h"
#include "stimulus/StimGen.h"

AcquisitionDescriptor AqDescr_StimRun{};
bool AqRunning_StimRun = false;

namespace {

// Shared defaults for the hooks whose stand-alone answer is a constant FALSE, a constant TRUE or
// doing nothing.
bool No() { return false; }
bool Yes() { return true; }
void Nothing() {}

}  // namespace

// FALSE from the sequence set-up means no continuous path; the sweep set-up still succeeds, so a
// plain sweep goes ahead.
bool (*Hook_SetupSequence_Continuous)() = No;
bool (*Hook_SetupSweep_Continuous)(SeriesRecord*, SweepRecord*) = [](SeriesRecord*, SweepRecord*) { return true; };
bool (*Hook_ReadNow_Continuous)(int32_t) = [](int32_t) { return false; };
bool (*Hook_Stored_Continuous)() = No;
bool (*Hook_Displayed_Continuous)() = No;
void (*Hook_FinishedSequence_Continuous)() = Nothing;
bool (*Hook_Aborted_Continuous)() = No;
bool (*Hook_Running_Continuous)() = No;
// No start-delay samples were read and dropped, so the engine takes nothing off the sweep's start.
int32_t (*Hook_DelayRead_Continuous)() = [] { return int32_t(0); };

// Series set-up and stimulus build succeed, so a series still sets up; the hooks used while a run
// goes on fail.
bool (*Hook_SetupSeries_GapFree)(StringRef) = [](StringRef) { return true; };
bool (*Hook_BuildStimulus_GapFree)() = Yes;
// Every out-parameter is set even on failure, so a caller never reads an unset count or flag.
bool (*Hook_AvailableSamples_GapFree)(int32_t&, bool&, bool&) = [](int32_t& count, bool& running, bool& timeout) {
  count = 0;
  running = false;
  timeout = false;
  return false;
};
bool (*Hook_ReadSamples_GapFree)(int32_t, std::span<int16_t* const>) = [](int32_t, std::span<int16_t* const>) {
  return false;
};
bool (*Hook_SweepStartTime_GapFree)(double&) = [](double&) { return false; };
bool (*Hook_WaitBeforeSweep_GapFree)(double&, double) = [](double&, double) { return false; };
bool (*Hook_StartStimulus_GapFree)(double&) = [](double&) { return false; };
void (*Hook_EndOfSeries_GapFree)() = Nothing;

// A running average then holds one sweep: the average sets up, and no averaging is ever left to
// do.
bool (*Hook_InitAverage_TraceBuffer)(int32_t, bool) = [](int32_t, bool) { return true; };
bool (*Hook_StillAveraging_TraceBuffer)() = No;
void (*Hook_FinishedAverage_TraceBuffer)() = Nothing;
float* (*Hook_StoreAveraged_TraceBuffer)(TraceRecord*) = [](TraceRecord*) -> float* { return nullptr; };

// Reports channel 0 and segment 0, which the descriptor's SwitchSegment reads as no switch, and
// accepts the sequence.
bool (*Hook_SwitchMode_TraceMath)(StimulationRecord*, int32_t&, int32_t&, StringRef) =
    [](StimulationRecord*, int32_t& channel, int32_t& segment, StringRef) {
      channel = 0;
      segment = 0;
      return true;
    };
int32_t (*Hook_GetTraceID_TraceMath)(ConstStringRef, StringRef) = [](ConstStringRef, StringRef) { return 0; };
// Without trace math no sequence is allowed onto the continuous path.
bool (*Hook_AllowContinuous_TraceMath)(StimulationRecord*) = [](StimulationRecord*) { return false; };
void (*Hook_GetYRange_TraceMath)(TraceRecord*, ConstStringRef, StringRef) = [](TraceRecord*, ConstStringRef,
                                                                               StringRef) {};
void (*Hook_GetNoCont_TraceMath)(TraceRecord*, ConstStringRef) = [](TraceRecord*, ConstStringRef) {};
void (*Hook_GetName_TraceMath)(TraceRecord*, ConstStringRef, StringRef) = [](TraceRecord*, ConstStringRef,
                                                                             StringRef) {};
void (*Hook_IsParametric_TraceMath)(TraceRecord*, ConstStringRef, StringRef) = [](TraceRecord*, ConstStringRef,
                                                                                  StringRef) {};
void (*Hook_GetTraceKind_TraceMath)(TraceRecord*, ConstStringRef, StringRef) = [](TraceRecord*, ConstStringRef,
                                                                                  StringRef) {};
void (*Hook_CopyYRange_TraceMath)(TraceRecord*, ConstStringRef, StringRef) = [](TraceRecord*, ConstStringRef,
                                                                                StringRef) {};
bool (*Hook_GetFlush_TraceMath)(ConstStringRef) = [](ConstStringRef) { return false; };

// One sweep per average, which matches the RunningAverage value of 1 that InitAqDescr_StimRun
// sets.
int32_t (*Hook_RunningAverage_ControlDialog)() = [] { return int32_t(1); };
void (*Hook_ActivateStore_ControlDialog)() = Nothing;
void (*Hook_WaitingForTrigger_ControlDialog)(bool) = [](bool) {};
void (*Hook_UpdateStatus_ControlDialog)() = Nothing;
// Without a control window nobody could press "Resume": the trigger counts as come.
bool (*Hook_Resume_ControlDialog)() = Yes;
void (*Hook_AbsolutePageNumber_Display)() = Nothing;
void (*Hook_UpdatePageNumber_Display)() = Nothing;
void (*Hook_WriteEvent_ProtRunProcs)(ConstStringRef) = [](ConstStringRef) {};
// Copies the source unchanged, so a comment's macros stay as written.
void (*Hook_InterpretAndAssignComment_ProtMacros)(ConstStringRef, StringRef) = [](ConstStringRef source,
                                                                                  StringRef comment) {
  Assign_Strings(comment, source);
};
bool (*Hook_CopyOnlinePlot_OnlineDialog)(ConstStringRef) = [](ConstStringRef) { return true; };

// The lock-in bit of StimToDac is tested even without the lock-in module, so such channels are
// still recognised; Hook_Verify_LockIn then accepts them.
bool (*Hook_IsLockInStimulus_LockIn)(const StimChannelRecord*) = [](const StimChannelRecord* channel) {
  return (channel->StimToDac & LockInStim_Stim) != 0;
};
bool (*Hook_Verify_LockIn)(StimulationRecord*, StimChannelRecord*, StimChannelRecord*) =
    [](StimulationRecord*, StimChannelRecord*, StimChannelRecord*) { return true; };
void (*Hook_StoreValues_LockIn)(SeriesRecord*, StimulationRecord*) = [](SeriesRecord*, StimulationRecord*) {};
void (*Hook_FillTraceFields_LockIn)(TraceRecord*, StimChannelRecord*) = [](TraceRecord*, StimChannelRecord*) {};
void (*Hook_ComputeSweep_LockIn)(SeriesRecord*, SweepRecord*, StimulationRecord*) = [](SeriesRecord*, SweepRecord*,
                                                                                       StimulationRecord*) {};
void (*Hook_CheckCalibration_LockIn)() = Nothing;
void (*Hook_FillTraceFields_Chirp)(SweepRecord*, TraceRecord*, StimulationRecord*) = [](SweepRecord*, TraceRecord*,
                                                                                        StimulationRecord*) {};
bool (*Hook_ComputeSweep_Chirp)(SeriesRecord*, SweepRecord*, StimulationRecord*, bool) =
    [](SeriesRecord*, SweepRecord*, StimulationRecord*, bool) { return true; };
void (*Hook_NoteOverload_Chirp)(SeriesRecord*, SweepRecord*, StimulationRecord*) = [](SeriesRecord*, SweepRecord*,
                                                                                      StimulationRecord*) {};
void (*Hook_FillTraceFields_SqVoltammetry)(TraceRecord*, StimulationRecord*) = [](TraceRecord*, StimulationRecord*) {};

// Leaves the sequence as it is and accepts it.
bool (*Hook_AdjustStimulus_Photometry)(StimulationRecord*, StringRef) = [](StimulationRecord*, StringRef) {
  return true;
};
void (*Hook_AdviseAdjust_Photometry)(StimulationRecord*) = [](StimulationRecord*) {};
void (*Hook_FillTraceFields_Photometry)(SeriesRecord*, SweepRecord*, TraceRecord*, StimulationRecord*,
                                        StimChannelRecord*) = [](SeriesRecord*, SweepRecord*, TraceRecord*,
                                                                 StimulationRecord*, StimChannelRecord*) {};
void (*Hook_ImagingSweepStart_Photometry)() = Nothing;
// Every imaging step reports its sweep or series as acquired or processed, so the engine never
// waits on a camera.
bool (*Hook_ImagingSweepAcquired_Photometry)(bool) = [](bool) { return true; };
bool (*Hook_ImagingSeriesAcquired_Photometry)() = Yes;
void (*Hook_ImagingStopAcquisition_Photometry)() = Nothing;
bool (*Hook_ImagingProcessData_Photometry)(bool) = [](bool) { return true; };
// Reports zero computed points, so the caller has no photometry trace to take.
void (*Hook_ComputePhotoTraces_Photometry)(StimulationRecord*, StimChannelRecord*, SeriesRecord*, SweepRecord*,
                                           TraceRecord*, int32_t&, bool) =
    [](StimulationRecord*, StimChannelRecord*, SeriesRecord*, SweepRecord*, TraceRecord*, int32_t& points, bool) {
      points = 0;
    };

void (*Hook_AfterSweepAcquisition_CV_Method)() = Nothing;
void (*Hook_AfterSweepAcquisition_EIS_Method)() = Nothing;
void (*Hook_AfterSweepAcquisition_OCP_Method)() = Nothing;
void (*Hook_AfterSweepAcquisition_SqVoltammetry)() = Nothing;
void (*Hook_AfterSeriesAcquisition_CV_Method)() = Nothing;
void (*Hook_AfterSeriesAcquisition_EIS_Method)() = Nothing;
void (*Hook_AfterSeriesAcquisition_OCP_Method)() = Nothing;
void (*Hook_AfterSeriesAcquisition_SqVoltammetry)() = Nothing;

void (*Hook_Close_StelCommIO)() = Nothing;
// The external-trace read and the solution entry succeed, so a sweep is not refused for them.
bool (*Hook_ReadExternalTraces_StelCommIO)(SeriesRecord*, SweepRecord*, StimulationRecord*, bool) =
    [](SeriesRecord*, SweepRecord*, StimulationRecord*, bool) { return true; };
bool (*Hook_AddSolution_SolFile)(int32_t, int32_t, bool) = [](int32_t, int32_t, bool) { return true; };
void (*Hook_ResetDigs_IOControls)() = Nothing;
void (*Hook_UpdateDigitals_IOControls)(uint16_t) = [](uint16_t) {};
void (*Hook_GetSeriesParam_SECMProcs)(SeriesRecord*) = [](SeriesRecord*) {};
void (*Hook_GetParam_SECMProcs)(TraceRecord*, int32_t) = [](TraceRecord*, int32_t) {};

namespace stimrun {

// The text goes into the notebook's alert line and also into a modal OK alert.
void StopAlert(ConstStringRef text) {
  WriteAlertLine_TermIO(text);
  OK_Alert(text);
}

namespace {
// Installed on the interface by InstallGuard while acquiring; a guarded call made in that time
// only leaves this line in the notebook.
void GuardAcquisition() { WriteAlertLine_TermIO(ConstStringRef("\"GuardAcquisition\" called during acquisition")); }
}  // namespace

// Sets the control window's break, then the run status directly.
void PressBreak() {
  Hook_SetBreak_ControlDialog();
  // Headless there is no window whose switch writes the run status.
  State_StimBase.ControlStatus = StatusBreak_StimBase;
}

void InstallGuard() { SetGuard_Brio(GuardAcquisition, true); }

// Removes the guard and clears the running flag; Halt_StimRun calls it after halting the
// interface.
void ResetState() {
  SetGuard_Brio(GuardAcquisition, false);
  AqRunning_StimRun = false;
}

// The slow path does not go through the interface's status, so it answers from the engine's own
// flag; the other paths count any status at or beyond Acquiring_Brio as busy.
bool BrioIsBusy() {
  if (AqDescr_StimRun.Slow) return AqRunning_StimRun;
  return Status_Brio() >= Acquiring_Brio;
}

// Selects the last node that SearchLast_Tree finds for 3, or failing that for 1; with no data
// tree, or no node found, the selection stays as it is.
void ResetTreeSelection() {
  void* root = State_StimBase.Trees.DataRoot;
  if (root == nullptr) return;
  void* node = SearchLast_Tree(root, 3);
  if (node == nullptr) node = SearchLast_Tree(root, 1);
  if (node != nullptr) NewSelection_TreeProcs(node, true);
}

// The channel as the amplifier reads it, for the sweep and the continuous
// path alike. Relative to the holding means the channel's own flag: a segment
// that merely takes the holding as its level is absolute. The monitor tests
// fill in which input the channel reads, so that the amplifier undoes its
// display correction on the right one.
AmplChannel_Kova5n AmplChannelOf(const StimChannelRecord* c) {
  AmplChannel_Kova5n a{};
  a.DacChannel = c->DacChannel;
  a.DacMode = c->DacMode;
  a.AmplMode = c->AmplMode;
  a.AdcChannel = c->AdcChannel;
  a.AdcMode = c->AdcMode;
  // AdcFactor is taken only for an ADC within 0..AdcChannels_Setup-1; any other index keeps the 0
  // from value initialisation.
  if (c->AdcChannel >= 0 && c->AdcChannel < AdcChannels_Setup) a.AdcFactor = IO_Digitizer.adChannels[c->AdcChannel].factor;
  a.BreakMode = c->BreakMode;
  a.BreakLevel = c->BreakLevel;
  a.RelativeToHolding = (c->StimToDac & RelativeToVmemb_Stim) != 0;
  // A factor of 0 or below counts as 1, for example -2 gives 1; only a factor of 2 or more marks
  // the channel as compressed.
  a.CompressionFactor = std::max<int32_t>(1, c->CompressionFactor);
  a.Compressed = c->CompressionFactor > 1;
  // The two tests are run for what they write into a: the voltage-monitor test runs only when the
  // channel is not a current monitor.
  if (!IsImonAdc_Kova5n(a)) IsVmonAdc_Kova5n(a);
  return a;
}

AmplTrace_Kova5n AmplTraceOf(const TraceRecord* t) {
  AmplTrace_Kova5n a{};
  a.AmplIndex = uint8_t(t->AmplIndex);
  a.RecordingMode = t->RecordingMode;
  a.Holding = t->Holding;
  a.Bandwidth = t->Bandwidth;
  a.CellPotential = t->CellPotential;
  a.SealResistance = t->SealResistance;
  a.PipetteResistance = t->PipetteResistance;
  a.CSlow = t->CSlow;
  a.GSeries = t->GSeries;
  a.ExternalSolution = t->ExternalSolution;
  a.SampleInterval = t->XInterval;
  // FromAmplTrace writes back neither SampleInterval, StoredFactor, IsCurrent nor IsVoltage;
  // DataKind comes back whole from Flags.
  a.DataFactor = t->DataFactor;
  a.DataOffset = t->DataOffset;
  a.StoredFactor = t->DataScaler;
  a.IsCurrent = (t->DataKind & CurrentMonitor_Pulsed) != 0;
  a.IsVoltage = (t->DataKind & VoltageMonitor_Pulsed) != 0;
  a.Flags = t->DataKind;
  return a;
}

void FromAmplTrace(const AmplTrace_Kova5n& a, TraceRecord* t) {
  t->AmplIndex = char(a.AmplIndex);
  t->RecordingMode = a.RecordingMode;
  t->Holding = a.Holding;
  t->Bandwidth = a.Bandwidth;
  t->CellPotential = a.CellPotential;
  t->SealResistance = a.SealResistance;
  t->PipetteResistance = a.PipetteResistance;
  t->CSlow = a.CSlow;
  t->GSeries = a.GSeries;
  t->ExternalSolution = a.ExternalSolution;
  t->DataFactor = a.DataFactor;
  t->DataOffset = a.DataOffset;
  t->DataKind = a.Flags;
}

// Copies the trace into the amplifier's record, lets the amplifier fill it from the channel and
// the ADC, and writes the result back into the trace.
void FillTraceParams(TraceRecord* trace, const StimChannelRecord* channel, int32_t adc) {
  AmplTrace_Kova5n a = AmplTraceOf(trace);
  FillTraceParams_Kova5n(a, AmplChannelOf(channel), adc);
  FromAmplTrace(a, trace);
}

// RemoveSweep_FileIO takes void* references, so the descriptor's pointers go through locals and
// are cast back; afterwards the descriptor points to whatever records the removal left.
void RemoveSweep() {
  AcquisitionDescriptor& d = AqDescr_StimRun;
  void* group = d.Group;
  void* series = d.Series;
  void* sweep = d.Sweep;
  void* stim = d.FileStim;
  RemoveSweep_FileIO(State_StimBase.Trees.DataRoot, group, series, sweep, stim, true);
  d.Group = static_cast<GroupRecord*>(group);
  d.Series = static_cast<SeriesRecord*>(series);
  d.Sweep = static_cast<SweepRecord*>(sweep);
  d.FileStim = static_cast<StimulationRecord*>(stim);
}

bool AddSolutions() {
  // When ShowSol is 2 the amplifier adds the solutions; otherwise the solution file takes the
  // first internal and external entries.
  if (Settings_Setup.ShowSol == 2) return AddSolutions_Kova5n();
  return Hook_AddSolution_SolFile(Settings_Setup.IntSols[0], Settings_Setup.ExtSols[0], true);
}

}  // namespace stimrun

void FillTraceParams_StimRun(TraceRecord* trace, const StimChannelRecord* channel, int32_t adc) {
  stimrun::FillTraceParams(trace, channel, adc);
}

void Halt_StimRun() {
  Halt_Brio();
  stimrun::ResetState();
}

// PageWidth_StimDecode takes a non-const sequence, hence the const_cast. A page narrower than one
// sample interval falls back to the default width; for example an interval of 0.01 s with a width
// of 0.005 s gives DefPageWidth_StimDecode.
double GetPageWidth_StimRun(const StimulationRecord* stimulation) {
  auto* sequence = const_cast<StimulationRecord*>(stimulation);
  const double width = PageWidth_StimDecode(sequence);
  if (sequence->SampleInterval > width) return DefPageWidth_StimDecode(sequence);
  return width;
}

// Only the fields listed here are reset; others, such as RepeatStartTime, SlowValues, the channel
// tables, SwitchChannel, HasLockIn and MethodName, keep their values. RunningAverage and
// ProbeIndex start at 1, not 0.
void InitAqDescr_StimRun() {
  AcquisitionDescriptor& d = AqDescr_StimRun;
  d.NextSweepTime = 0.0;
  d.SweepStartTime = 0.0;
  d.SweepEndTime = 0.0;
  d.SweepDuration = 0.0;
  d.DemoStartTime = 0.0;
  d.PoolStim = nullptr;
  d.FileStim = nullptr;
  d.Group = nullptr;
  d.Series = nullptr;
  d.Sweep = nullptr;
  d.SweepNumber = 0;
  d.LeakIndex = 0;
  d.RunningAverage = 1;
  d.MainPoints = 0;
  d.LeakPoints = 0;
  d.SweepPoints = 0;
  d.DemoSamples = 0;
  d.PulseKind = PulseNone_StimRun;
  d.SweepRead = false;
  d.StartNextEarly = false;
  d.ImagingState = 0;
  d.NextPending = false;
  d.WaitTrigger = false;
  d.Stored = false;
  d.Interactive = false;
  d.Demo = false;
  d.Slow = false;
  d.Immediate = false;
  d.ReadTimeout = false;
  d.ProbeMode = 0;
  d.ProbeIndex = 1;
  d.ProbeCount = 0;
  d.MethodEntry = 0;
  std::memset(d.ChannelTrace, 0, sizeof d.ChannelTrace);
  std::memset(d.DaBuffers, 0, sizeof d.DaBuffers);
  std::memset(d.AdBuffers, 0, sizeof d.AdBuffers);
  std::memset(d.DaEndHolding, 0, sizeof d.DaEndHolding);
}

// The sibling modules install their hooks first; the descriptor is then value-initialised, which
// zeroes even the fields InitAqDescr_StimRun skips, and is then set to idle.
void InitModule_StimRun() {
  AqRunning_StimRun = false;
  InitModule_ContAlloc();
  InitModule_MemoryUsage();
  InitModule_Continuous();
  AqDescr_StimRun = AcquisitionDescriptor{};
  InitAqDescr_StimRun();
}

// Frees the trace and ADC buffers, shuts the stimulus generator down and clears the running flag.
void Shutdown_StimRun() {
  DeallocateTraceAndAdcBuffers_ContAlloc();
  Shutdown_StimGen();
  AqRunning_StimRun = false;
}
