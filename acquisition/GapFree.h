#pragma once
#include <cstdint>
#include <span>

#include "runtime/Strings.h"
#include "storage/IOBase.h"

// Gap-free acquisition: a series whose sweeps, leak pulses, running-average
// repeats and the waits between them run as one uninterrupted stimulus and
// recording. Before the run the whole DA stimulus is written into a temporary
// file; while it runs, each pass feeds the interface's FIFO from that file and
// writes the AD data that come back into the same place, and the engine takes
// each pulse's samples out of the file. Main thread only.

struct StimulationRecord;

// One DA pulse of the run (every leak and main pulse of every repeat of every
// sweep, in output order): where it starts, its points and the holding samples
// that follow it. Entry i+1 begins at Start + Samples + Wait of entry i.
struct AqBlock {
  int32_t Start;
  int32_t Samples;
  int32_t Wait;
};

constexpr int32_t TransferChannels_GapFree = 22;  // the interface's channel-table size
constexpr int32_t BlockTableStep_GapFree = 1024;  // the block table grows in these
// Seconds of one main-loop pass the sweeps that have arrived may take, a
// tick: the rest waits for the next pass, and the window answers in between.
constexpr double PassBudget_GapFree = 1.0 / 60.0;

// The run's state; only this module writes it.
extern char TempFileName_GapFree[256];  // empty until the file was first made
extern ByteFile TempFileHandle_GapFree;
extern bool GapFreeAcquisition_GapFree;  // a run is built and going on
extern double AqStartTime_GapFree;       // the run's first sample; 0.0 while there is none
extern double AqInterval_GapFree;        // the run's sample interval
extern int32_t ChannelBlockSize_GapFree; // samples per channel in one file block; 0 until chosen
extern int16_t* TransferBuffer_GapFree[TransferChannels_GapFree];
extern AqBlock* AqBlockSequence_GapFree;
extern int32_t AqBlockLength_GapFree;   // the block table's capacity in entries
extern int32_t AqOutputBlock_GapFree;   // entries written by the build
extern int32_t AqInputBlock_GapFree;    // entry of the pulse now acquired
extern int32_t SamplesBeforeSweep_GapFree;
extern int32_t AquiredSeriesSamples_GapFree;
extern int32_t TransferedSamples_GapFree;
extern int32_t ActiveDacChannels_GapFree;
extern int32_t ActiveAdcChannels_GapFree;
extern int32_t ActiveChannels_GapFree;
extern bool ActiveDacEnabled_GapFree;
extern int32_t OldAfterStimPoints_GapFree;
extern bool TriggerPending_GapFree;
extern int32_t DacExcessSamples_GapFree;  // holding appended after the last sweep
extern int32_t ReadSamplesCount_GapFree;
extern int32_t DebugWrite_GapFree;  // debug log level from "GapFreeWrite.On"
extern bool DebugInitialized_GapFree;

// Sample numbers of the DA write (build), DA read and AD write (run) positions.
int64_t TotalDacSamplesWritten_GapFree();
int64_t TotalDacSamplesRead_GapFree();
int64_t TotalAdcSamplesWritten_GapFree();

// The pool sequence runs gap-free: its flag set, no demo, and more than one
// sweep, a leak pulse or a running average of 2 or more.
bool IsGapFree_GapFree();
// Refuses sequences gap-free acquisition cannot run, writing the reason.
bool CheckStimulus_GapFree(StimulationRecord* sequence, StringRef message);
// Series set-up: the pool sequence's check.
bool SetupSeries_GapFree(StringRef message);
// Sweep set-up: writes the run's whole DA stimulus into the temporary file.
bool BuildStimulus_GapFree();
// Sweep start of every pulse: the first starts the interface and gives the
// run's start time; the others position the read-out on their data.
bool StartStimulus_GapFree(double& startTime);
// Waits for the planned time of sweep 2 and later, keeping the data moving.
bool WaitBeforeSweep_GapFree(double& now, double earliest);
// One transfer pass; count := the current pulse's samples in the file not yet read.
bool AvailableSamples_GapFree(int32_t& count, bool& running, bool& timeout);
// count samples of every AD channel of the current pulse into buffers.
bool ReadSamples_GapFree(int32_t count, std::span<int16_t* const> buffers);
// The current pulse's first sample on the run's time base.
bool SweepStartTime_GapFree(double& time);
bool IsAcquiring_GapFree();
void EndOfSeries_GapFree();
// Main-loop tick while a run goes on: a transfer pass (a failed one breaks
// the series), then the run controller's sweep loop for every pulse whose
// samples have all come in, as long as the pass's budget lasts.
void PeriodicTask_GapFree();
// The last pass ran out of its budget with sweeps still waiting: the main
// loop wants the next pass at once rather than after a tick's sleep, or a run
// whose sweeps take most of a core falls behind the interface by the sleeps.
bool Behind_GapFree();

// Sets the state's start values and installs this module's procedures in the
// engine, the template generator, the sequence checker and the monitor.
void InitModule_GapFree();
// Closes and deletes the temporary file.
void Shutdown_GapFree();
// Deletes the temporary files in the temporary folder that programs ended by a
// crash left behind; those of running programs stay.
void RemoveStaleTempFiles_GapFree();

// The run controller's step of its sweep loop, installed by it: a gap-free
// pass runs it once more for each pulse that has come in. The default has no
// run controller to call.
extern void (*Hook_NextProtocol_ProtRun)();

// The batch link's question whether a channel of the sequence takes its trace
// from a slave program. The default answers from the build instructions ("SLAVE").
extern bool (*Hook_HasExternalTraces_StelCommIO)(StimulationRecord* sequence);
