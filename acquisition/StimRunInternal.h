#pragma once
#include <cstddef>
#include <cstdint>

#include "acquisition/StimRun.h"
#include "amplifier/Kova5n.h"
#include "datafiles/Pulsed.h"
#include "runtime/Strings.h"
#include "stimulus/Stim.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"

// What the engine's sources share: the steps one topic calls in another and
// small accessors of the records.

namespace stimrun {

// Fixed-size texts handed through procedure variables.
template <std::size_t N> StringRef Out(char (&text)[N]) { return StringRef(text, int32_t(N) - 1); }
template <std::size_t N> ConstStringRef In(const char (&text)[N]) { return ConstStringRef(text, int32_t(N) - 1); }

inline StimChannelRecord* Channel(StimulationRecord* sequence, int32_t entry) {
  return static_cast<StimChannelRecord*>(Get_Tree(sequence, entry));
}
inline int32_t Channels(StimulationRecord* sequence) { return sequence == nullptr ? 0 : Entries_Tree(sequence); }
inline TraceRecord* TraceAt(SweepRecord* sweep, int32_t position) {
  return static_cast<TraceRecord*>(Get_Tree(sweep, position));
}
inline int32_t Traces(SweepRecord* sweep) { return sweep == nullptr ? 0 : Entries_Tree(sweep); }
inline bool BreakPending() { return State_StimBase.ControlStatus == StatusBreak_StimBase; }
inline double SampleInterval() {
  const AcquisitionDescriptor& d = AqDescr_StimRun;
  if (d.FileStim != nullptr) return d.FileStim->SampleInterval;
  return d.PoolStim != nullptr ? d.PoolStim->SampleInterval : 0.0;
}
inline int32_t AdSlots() { return AqDescr_StimRun.FileStim == nullptr ? 0 : AqDescr_StimRun.FileStim->AdcChannelCount; }
inline int32_t DaSlots() { return AqDescr_StimRun.FileStim == nullptr ? 0 : AqDescr_StimRun.FileStim->DacChannelCount; }

// The alert of a series that cannot go on: notebook alert line and OK alert.
void StopAlert(ConstStringRef text);
// The interface's error text in an alert with a beep, and Break pressed.
void InterfaceError();
// Presses Break in the control window: the run status becomes "break".
void PressBreak();
// Guard off, AqRunning FALSE.
void ResetState();
// Installs the guard the AD/DA layer calls when it is re-entered during a sweep.
void InstallGuard();
// Busy: slow mode AqRunning, else the interface acquiring (status 2 or more).
bool BrioIsBusy();
// Selects the last sweep of the data tree, else its last group.
void ResetTreeSelection();
// The series set-up before the first sweep.
bool SetupSeries(StringRef label, bool& removed, bool correctInterval);
// Adds the solutions of the sweep (at every start).
bool AddSolutions();
// One pulse of the sweep: prepares, starts and records its times.
bool DoStartSweep(int32_t leakIndex, uint8_t pulseKind, bool firstSweep, double& startTime, double earliestStart);
// The read-out of a complete pulse.
bool StopSweep(bool last, double now);
// Samples available of the running pulse (demo, slow, immediate, gap-free, interface).
bool GetAvailableData(int32_t& count, double now, bool& running, bool& timeout);
// End potential, clipping, amplifier mode after a pulse.
void UpdateAmplifierSettings();
// Returns a DA channel (0..7) to its present value.
void ResetDac(int32_t dac);
// The inverted-leak rule of a channel for the current leak pulse.
bool InvertedLeak(const StimChannelRecord* channel);

// The amplifier's view of a channel and of a trace.
AmplChannel_Kova5n AmplChannelOf(const StimChannelRecord* channel);
AmplTrace_Kova5n AmplTraceOf(const TraceRecord* trace);
void FromAmplTrace(const AmplTrace_Kova5n& ampl, TraceRecord* trace);
// The amplifier fills a measured trace's fields.
void FillTraceParams(TraceRecord* trace, const StimChannelRecord* channel, int32_t adc);

// Removes the running sweep from the data tree and file (RemoveSweep_FileIO),
// keeping the descriptor's group, series, sweep and stimulus in step.
void RemoveSweep();

}  // namespace stimrun
