#include "acquisition/StimRun.h"

#include <cstring>

#include "acquisition/MemoryUsage.h"
#include "stimulus/StimGen.h"

AcquisitionDescriptor AqDescr_StimRun{};
bool AqRunning_StimRun = false;

namespace {

bool No() { return false; }
bool Yes() { return true; }
void Nothing() {}

}  // namespace

bool (*Hook_SetupSequence_Continuous)() = No;
bool (*Hook_SetupSweep_Continuous)(SeriesRecord*, SweepRecord*) = [](SeriesRecord*, SweepRecord*) { return true; };
bool (*Hook_ReadNow_Continuous)(int32_t) = [](int32_t) { return false; };
bool (*Hook_Stored_Continuous)() = No;
bool (*Hook_Displayed_Continuous)() = No;
void (*Hook_FinishedSequence_Continuous)() = Nothing;
bool (*Hook_Aborted_Continuous)() = No;
bool (*Hook_Running_Continuous)() = No;

bool (*Hook_SetupSeries_GapFree)(StringRef) = [](StringRef) { return true; };
bool (*Hook_BuildStimulus_GapFree)() = Yes;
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

bool (*Hook_InitAverage_TraceBuffer)(int32_t, bool) = [](int32_t, bool) { return true; };
bool (*Hook_StillAveraging_TraceBuffer)() = No;
void (*Hook_FinishedAverage_TraceBuffer)() = Nothing;
float* (*Hook_StoreAveraged_TraceBuffer)(TraceRecord*) = [](TraceRecord*) -> float* { return nullptr; };

bool (*Hook_SwitchMode_TraceMath)(StimulationRecord*, int32_t&, int32_t&, StringRef) =
    [](StimulationRecord*, int32_t& channel, int32_t& segment, StringRef) {
      channel = 0;
      segment = 0;
      return true;
    };
int32_t (*Hook_GetTraceID_TraceMath)(ConstStringRef, StringRef) = [](ConstStringRef, StringRef) { return 0; };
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
bool (*Hook_Compute_TraceMath)(ConstStringRef, int32_t, SweepRecord*, bool, StringRef) =
    [](ConstStringRef, int32_t, SweepRecord*, bool, StringRef) { return true; };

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

void InitModule_StimRun() {
  AqRunning_StimRun = false;
  InitModule_ContAlloc();
  InitModule_MemoryUsage();
  AqDescr_StimRun = AcquisitionDescriptor{};
  InitAqDescr_StimRun();
}

void Shutdown_StimRun() {
  DeallocateTraceAndAdcBuffers_ContAlloc();
  Shutdown_StimGen();
  AqRunning_StimRun = false;
}
