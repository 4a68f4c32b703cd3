#pragma once
#include <atomic>
#include <cstdint>

#include "daq/Brio.h"
#include "daq/BrioBase.h"

// What the sources of the interface module share: its module variables (the
// main thread owns them; the pump thread reads the state and, under the pump's
// mutex, the FIFO run variables) and the steps several topics use.

// ---- the open board ----
extern uint8_t ActiveBoard_Brio;
extern std::atomic<uint8_t> BrioState_Brio;
// The board block (Brio-2, Brio-3) or the rack device handle.
extern void* BrioData_Brio;
extern std::atomic<int32_t> Result_Brio;
extern bool Tavi900_LibLoaded_Brio;
extern int32_t BoardNumber_Brio;
extern int32_t RequestFifoLength_Brio;
extern int32_t LCA_Mode_Brio;
extern int32_t Tavi900_SyncMode_Brio;
extern int32_t Tavi900_ExtTriggerMode_Brio;
extern uint32_t MasterSerialNumber_Brio;
extern uint32_t SlaveSerialNumber_Brio;
extern bool Rack1IsTavi900_Brio;
extern bool Rack2IsTavi900_Brio;
extern int32_t ActiveUnits_Brio;
extern bool UseSecondKovaPorts_Brio;
extern void (*GuardProc_Brio)();
extern bool AllowImmediateRead_Brio;
extern bool AllowTimerTask_Brio;
extern bool WriteReadCounter_Brio;
extern int32_t CompressAverage_Brio;
extern bool CallFlush_Brio;

// ---- channel maps, ranges, scaling ----
extern uint16_t DacMappings_Brio[DacChannels_BrioBase];
extern uint16_t AdcMappings_Brio[AdcChannels_BrioBase];
extern uint32_t AdcRanges_Brio[AdcChannels_BrioBase];
extern bool InternalScaling_Brio;
extern bool RemapAdc1_Brio;
extern bool RemapAdc2_Brio;
// Scratch of the single-value reads and of ZeroDacs_Brio: 22 channels x 18 samples.
constexpr int32_t AdcBufferSamples_Brio = 400;
extern int16_t AdcBuffer_Brio[AdcBufferSamples_Brio];

// ---- the run ----
extern int32_t Compression_Brio;
extern int32_t ActiveDacChannels_Brio;
extern int32_t ActiveAdcChannels_Brio;
extern int32_t ActiveDacWriteChan_Brio;
extern int32_t ActiveAdcReadChan_Brio;
// The FIFO cache: FifoSamples_Brio + NumberDacChannels_BrioBase samples.
extern int16_t* FifoCache_Brio;
extern int32_t FifoSamples_Brio;
extern bool UseTimerThread_Brio;
extern bool WaitingForTrigger_Brio;
extern double LastAvailableTime_Brio;
extern int32_t SequenceLength_Brio;
extern bool FIFOReset_Brio;
extern bool Overflowed_Brio;
extern int32_t PipelineLength_Brio;
extern uint16_t DacSequence_Brio[MaxSequence_Brio];
extern uint16_t AdcSequence_Brio[MaxSequence_Brio];
extern uint16_t SequenceRAM_Brio[MaxSequence_Brio];
// The running Brio-2/Brio-3 run goes through the pump: its samples are read
// from the pump's ring even after the pump was stopped by a halt.
extern bool PumpRun_Brio;
// The running run ended by a failure or a real overflow: what the FIFO holds
// now is not the continuation of what was read, so nothing more is delivered.
constexpr uint8_t LostNothing_Brio = 0;
constexpr uint8_t LostFailure_Brio = 1;
constexpr uint8_t LostOverflow_Brio = 2;
extern std::atomic<uint8_t> RunLost_Brio;
// Samples per channel the FIFO cache was sized for at the start (room of an append).
extern int32_t CacheDacPoints_Brio;

// ---- shared steps ----
// The command cache is flushed unless the command port inhibited that once.
void Flush_Brio();
// Result_Brio as text after the kind's prefix, in ErrorText_BrioBase and the notebook.
void ReportError_Brio();
void ReportErrorString_Brio(ConstStringRef text);
// Reports made on the pump thread wait for the main thread, which owns the
// notebook; this hands them on.
void DeliverReports_Brio();
// Result_Brio := -1 and the text reported.
void Fail_Brio(ConstStringRef text);
// "<name>" not allowed.
void NotAllowed_Brio(ConstStringRef name);
void SetScalingFactors_Brio();
void RemapAdc_Brio();
// Units per volt of every ADC channel from its Brio-3 range code.
void ApplyRanges_Brio();
int32_t SecondsToTicks_Brio(double& time);
int32_t PipelineFor_Brio(int32_t nDac, int32_t nAdc);
bool IsOpen_Brio();
void SetState_Brio(uint8_t state);
// The current time base of the interface, s.
double Now_Brio();
// The wait cursor advances when it is shown.
void SpinWaitCursor_Brio();
// The racks' digital port numbers as the framework numbers them.
void SetRackPorts_Brio();
// Rack ports of the program's channel numbers.
int32_t ConvertToBrio900DacValue_Brio(int32_t channel);
int32_t ConvertToBrio900AdcValue_Brio(int32_t channel);
bool DacOnRack1_Brio(int32_t channel);
bool AdcOnRack1_Brio(int32_t channel);
// Ensures the FIFO cache holds at least samples (+ the DAC channels); FALSE
// with the alert line when it cannot be made.
bool CreateFifoBuffer_Brio(int32_t samples);
void DeleteFifoBuffer_Brio();
// A trace line to the debug log (written only while it writes), and to the
// notebook when asked and on the main thread.
void WriteTrace_Brio(ConstStringRef line, bool notebook);
