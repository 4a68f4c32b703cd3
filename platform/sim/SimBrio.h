#pragma once
#include <cstdint>

#include "platform/sim/SimWorld.h"

// The board models behind the driver framework (platform/brio): the Brio-2
// and Brio-3 boards (sequence RAM, sampling clock, input and output FIFOs,
// the input pipeline, overflow, underrun, trigger, input ranges, clipping)
// and the racks (channel set-up, per-channel FIFOs, optical link, immediate
// scans, single values). A board runs on the program's time base: whatever
// call looks at it first brings it up to the present, converting the samples
// that were due. Each board has its own lock; calls may come from any thread.
//
// Boards are named by their world device id. Every operation returns a
// framework status (the values of BrioFramework.h, restated here).

constexpr int32_t Ok_SimBrio = 0;
constexpr int32_t NotResponding_SimBrio = 1;
constexpr int32_t NoSuchBoard_SimBrio = 2;
constexpr int32_t BadDevice_SimBrio = 3;
constexpr int32_t BadArgument_SimBrio = 4;
constexpr int32_t NotInitialized_SimBrio = 5;
constexpr int32_t Busy_SimBrio = 6;
constexpr int32_t FifoFull_SimBrio = 7;
constexpr int32_t FifoEmpty_SimBrio = 8;
constexpr int32_t OpticalLink_SimBrio = static_cast<int32_t>(0x8A513000u);

// The value the input pipeline holds before the first conversion reaches
// the FIFO: the first samples of a run are this, never data.
constexpr int16_t PipelineJunk_SimBrio = 0x5A5A;

// ---- Brio-2 and Brio-3 ----
int32_t Open_SimBrio(int32_t device);
int32_t Close_SimBrio(int32_t device);
int32_t Initialize_SimBrio(int32_t device, int32_t mode);
int32_t FifoSize_SimBrio(int32_t device);
int32_t SetTicks_SimBrio(int32_t device, int32_t ticks);
int32_t SetSequence_SimBrio(int32_t device, int32_t length, const uint16_t* words);
int32_t InitializeAcquisition_SimBrio(int32_t device);
int32_t Start_SimBrio(int32_t device, bool extTrigger, bool outputEnable, bool stopOnOverflow, bool stopOnUnderrun);
int32_t WriteFifo_SimBrio(int32_t device, int32_t count, const int16_t* buffer);
int32_t ReadFifo_SimBrio(int32_t device, int32_t count, int16_t* buffer);
int32_t ReadAvailable_SimBrio(int32_t device, int32_t& count);
int32_t Clipping_SimBrio(int32_t device, bool& clipping);
int32_t Overflow_SimBrio(int32_t device, bool& overflow);
int32_t Stop_SimBrio(int32_t device);
int32_t SetRanges_SimBrio(int32_t device, const uint32_t* ranges);

// ---- racks ----
// The FIFO size (bytes, 4 per sample) the next opened rack device gets.
void SetRackFifoBytes_SimBrio(int32_t bytes);
int32_t RackOpen_SimBrio(int32_t device);
int32_t RackClose_SimBrio(int32_t device);
int32_t RackInitialize_SimBrio(int32_t device, int32_t syncCode, uint32_t& master, uint32_t& slave);
int32_t RackInfo_SimBrio(int32_t device, int32_t& fifoSamples, int32_t& dacs, int32_t& adcs);
int32_t RackResetChannels_SimBrio(int32_t device);
int32_t RackSetChannel_SimBrio(int32_t device, bool output, int32_t port, double slotTime, double timeOffset,
                               int32_t ticks);
int32_t RackUpdateChannels_SimBrio(int32_t device);
int32_t RackWriteOutput_SimBrio(int32_t device, int32_t port, int32_t count, const int16_t* buffer);
int32_t RackReadInput_SimBrio(int32_t device, int32_t port, int32_t count, int16_t* buffer);
int32_t RackAvailable_SimBrio(int32_t device, int32_t port, int32_t& count);
int32_t RackStart_SimBrio(int32_t device, bool extTrigger, bool outputsEnabled);
// The state word (bits 0x10000 / 0x100000: FIFO overflow of rack 1 / 2).
int32_t RackState_SimBrio(int32_t device, uint32_t& state);
// The clipping word (bits 0-3 rack 1, 16-19 rack 2, one per input pair), cleared.
int32_t RackClipping_SimBrio(int32_t device, uint32_t& clipping);
int32_t RackSetValue_SimBrio(int32_t device, int32_t port, int32_t value);
int32_t RackGetValue_SimBrio(int32_t device, int32_t port, int32_t& value);
struct SimScanChannel {
  bool output;
  int32_t port;
  int32_t count;
  double interval;  // s
  int16_t* buffer;
};
int32_t RackSingleScan_SimBrio(int32_t device, int32_t n, const SimScanChannel* channels);
int32_t RackStop_SimBrio(int32_t device);
int32_t RackDriverVersion_SimBrio(int32_t device, int32_t& major, int32_t& minor);

// ---- for tests ----
// The external trigger arrives: a board started on trigger runs from now.
void Trigger_SimBrio(int32_t device);
// The input FIFO overflows now, as when the computer did not read in time:
// a board that stops on overflow stops.
void CauseOverflow_SimBrio(int32_t device);
// The next count calls on the open board answer "not responding" (a cable
// pulled, the board gone); -1: every call until set to 0 again.
void FailCalls_SimBrio(int32_t device, int32_t count);
// The next overflow query reports an overflow once, as boards do now and then.
void SpuriousOverflow_SimBrio(int32_t device);
bool IsRunning_SimBrio(int32_t device);
// Whether the program holds the board (or rack) open.
bool IsOpen_SimBrio(int32_t device);
// Output samples played since the start, and times the output FIFO ran empty
// while the outputs were running.
int64_t Played_SimBrio(int32_t device);
int64_t Underruns_SimBrio(int32_t device);
// Initialisations the rack device was asked for since it was opened.
int32_t RackInitCalls_SimBrio(int32_t device);
