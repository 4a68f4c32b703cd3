// Planning and starting a run: channel slots, ticks and compression, the
// Brio-2 and Brio-3 sequence words, the FIFO cache and its prefill, and the
// start on every interface kind.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "daq/ADTimerTask.h"
#include "daq/BrioInternal.h"
#include "daq/Tavi2.h"
#include "daq/Tavi3.h"
#include "daq/Tavi44Interface.h"
#include "daq/Tavi900.h"
#include "runtime/Buffer.h"
#include "runtime/TermIO.h"
#include "runtime/VectorInt.h"

// Repeat factor of the current run, copied from the plan at each start: every stimulus sample is
// written this many times and every input sample is taken this many times, and the read and append
// paths undo or redo it.
int32_t Compression_Brio = 1;
// Channels in the running sequence as set by SetStartConditions. On a Brio-2 or Brio-3 this is the
// padded slot count, not the caller's count.
int32_t ActiveDacChannels_Brio = 1;
int32_t ActiveAdcChannels_Brio = 1;
// The caller's own channel counts from the last start, recorded before any padding or trimming.
// ReadStimAndSample_Brio and AppendToFIFO_Brio refuse a differing non-zero count.
int32_t ActiveDacWriteChan_Brio = 0;
int32_t ActiveAdcReadChan_Brio = 0;
// Scratch block shared by the start, read and append paths, and its capacity in samples. Only
// CreateFifoBuffer_Brio and DeleteFifoBuffer_Brio change them, and any pointer into the block
// becomes invalid when it grows.
int16_t* FifoCache_Brio = nullptr;
int32_t FifoSamples_Brio = 0;
// For the racks, whether a timer thread moves samples into the FIFO. When false,
// GetReadAvailable_Brio asks the rack for the transfer itself.
bool UseTimerThread_Brio = false;
// While set, a run that shows no data is not timed out. It is cleared by the first poll that finds
// samples.
bool WaitingForTrigger_Brio = false;
// Time of the start or of the last poll that found data. The no-data timeout is measured from it.
double LastAvailableTime_Brio = 0.0;
// Length of the sequence last loaded, or -1 when unknown. The -1 forces the next Brio-3 load
// because no length equals it.
int32_t SequenceLength_Brio = -1;
// Set by each sequence load. While it is set, the read-available count leaves out the pipeline,
// and the next ADC read discards those samples first.
bool FIFOReset_Brio = false;
// A first overflow report in this run. A second report ends the run, and SetStartConditions clears
// it at each start.
bool Overflowed_Brio = false;
int32_t PipelineLength_Brio = 0;
uint16_t DacSequence_Brio[MaxSequence_Brio] = {};
uint16_t AdcSequence_Brio[MaxSequence_Brio] = {};
uint16_t SequenceRAM_Brio[MaxSequence_Brio] = {};
// True when the AD-timer task carries the run. Reads, appends and polls then go through its ring
// instead of the board's FIFO.
bool PumpRun_Brio = false;
// Why the run was lost. EndRun only ever raises it, and each start resets it.
std::atomic<uint8_t> RunLost_Brio{LostNothing_Brio};
// Stimulus points per channel of the last start.
int32_t CacheDacPoints_Brio = 0;

namespace {

// Rack port numbers of the digital channels, from the framework's first
// digital output and input ports (fast, amplifier, user port; fast, user,
// amplifier port); rack 2's come 3 later.
int32_t RackDigOut = 8;
// SetRackPorts_Brio replaces these defaults from the rack driver's first digital ports. The
// amplifier and user outputs follow the first output by one and two, and the user and amplifier
// inputs follow the first input likewise.
int32_t RackDigIn = 26;
int32_t RackAmplOut = 9;
int32_t RackUserOut = 10;
int32_t RackUserIn = 27;
int32_t RackAmplIn = 28;
constexpr int32_t Rack2Offset = 3;

// A rack run has at most this many channels, outputs first.
constexpr int32_t MaxRackChannels = 47;

// Longest slot or sequence time in seconds. Anything longer is cut to this and made up by
// compression: a 0.2 s slot becomes 0.05 s with compression lround(0.2 / 0.05) = 4.
constexpr double LongestSlot = 0.05;

// Buffer object that owns the block FifoCache_Brio points into.
BufferDescriptor* FifoBuffer = nullptr;

// What algorithm "interval and compression" gives for one run.
struct Plan {
  // Slots in one pass of the sequence.
  int32_t slots = 1;
  // On a board, the time of one slot. On a rack, one pass of all slots at one tick each.
  double slotTime = 0.0;
  // Uncompressed time of one sequence: slotTime x ticks on the racks, slots x slotTime on the
  // boards.
  double sequenceInterval = 0.0;
  // On a board, the ticks of one slot. On a rack, how many slot passes make up one sequence, at
  // least 1.
  int32_t ticks = 0;
  int32_t compression = 1;
  // One-based slot of each rack channel. Zero on the boards, which do not assign slots.
  int32_t dacSlot[MaxSequence_Brio] = {};
  int32_t adcSlot[MaxSequence_Brio] = {};
};

// The Brio-2 and Brio-3 run from sequence RAM and the FIFO functions here; the racks and the
// Tavi44 go through their own drivers.
bool IsBoard() { return ActiveBoard_Brio == Brio2_Brio || ActiveBoard_Brio == Brio3_Brio; }

// Two outputs share a slot; inputs take the first slot whose converter group
// is free, and a taken slot also blocks its group pair in the slot before.
bool GetBrio900ChannelSlots(int32_t nDac, int32_t nAdc, const int32_t* dacPorts, const int32_t* adcPorts,
                            int32_t* dacSlots, int32_t* adcSlots, int32_t& slotCount) {
  // Outputs count separately on the two converter sides: ports up to 3 and the rack-1 amplifier
  // and user outputs on side 0, all others on side 1. Three outputs on side 0 get slots 1, 1, 2.
  int32_t counter[2] = {0, 0};
  for (int32_t i = 0; i < nDac; ++i) {
    const int32_t port = dacPorts[i];
    const int32_t c = (port <= 3 || port == RackAmplOut || port == RackUserOut) ? 0 : 1;
    dacSlots[i] = counter[c] / 2 + 1;
    ++counter[c];
  }
  // Slots the outputs need, rounded up from the busier side: 3 outputs give (3 + 1) / 2 = 2.
  int32_t highest = (std::max(counter[0], counter[1]) + 1) / 2;
  constexpr int32_t Slots = 22;
  // Occupancy of 22 slots by 4 converter groups. An input that finds no free slot fails the whole
  // plan.
  bool taken[Slots][4] = {};
  for (int32_t i = 0; i < nAdc; ++i) {
    const int32_t port = adcPorts[i];
    int32_t slot = -1;
    int32_t group = 0;
    // Analog input ports take the group port / 4, so port 5 uses group 1, and they take the first
    // slot where that group is free.
    if (port < 16) {
      group = port / 4;
      for (int32_t s = 0; s < Slots && slot < 0; ++s) {
        if (!taken[s][group]) slot = s;
      }
    } else {
      // The digital input ports: rack 1's on the converter groups 0 and 1,
      // rack 2's on the groups 2 and 3, so every port gets a slot inside the table.
      const int32_t base = port <= RackAmplIn ? 0 : 2;
      for (int32_t s = 0; s < Slots && slot < 0; ++s) {
        if (!taken[s][base]) {
          slot = s;
          group = base;
        } else if (!taken[s][base + 1]) {
          slot = s;
          group = base + 1;
        }
      }
    }
    if (slot < 0) return false;
    taken[slot][group] = true;
    // An input in slot 2, group 3 also marks groups 2 and 3 of slot 1 as taken. An input in slot 0
    // blocks nothing before it.
    if (slot > 0) {
      const int32_t pair = group & ~1;
      taken[slot - 1][pair] = true;
      taken[slot - 1][pair + 1] = true;
    }
    // Stored one-based, and the slot count becomes the highest slot any input took, when that
    // exceeds the outputs' slots.
    adcSlots[i] = slot + 1;
    highest = std::max(highest, slot + 1);
  }
  slotCount = highest;
  return true;
}

// Turns channel codes into rack port numbers through the mappings and the current rack ports.
void ToPorts(int32_t nDac, int32_t nAdc, const uint16_t* dac, const uint16_t* adc, int32_t* dacPorts,
             int32_t* adcPorts) {
  for (int32_t i = 0; i < nDac; ++i) dacPorts[i] = ConvertToBrio900DacValue_Brio(dac[i]);
  for (int32_t i = 0; i < nAdc; ++i) adcPorts[i] = ConvertToBrio900AdcValue_Brio(adc[i]);
}

// The Tavi44 interface takes the channel codes as 16-bit signed values.
void ToTaviList(int32_t n, const uint16_t* list, int16_t* out) {
  for (int32_t i = 0; i < n; ++i) out[i] = int16_t(list[i]);
}

// Turns a wanted sample interval into a plan. On success the interval is replaced by the one
// achieved, compression x sequenceInterval. On false, when a rack run has too many channels or no
// slot layout fits, the interval is left as it was.
bool DoGetIntervalAndCompression(int32_t slots, int32_t nDac, int32_t nAdc, const uint16_t* dac, const uint16_t* adc,
                                 double& interval, Plan& plan) {
  plan.compression = 1;
  if (ActiveBoard_Brio == Tavi900_Brio || ActiveBoard_Brio == Tavi44_Brio) {
    if (nDac > MaxRackChannels || nAdc > MaxRackChannels) return false;
    int32_t count = 0;
    if (ActiveBoard_Brio == Tavi900_Brio) {
      int32_t dacPorts[MaxRackChannels];
      int32_t adcPorts[MaxRackChannels];
      ToPorts(nDac, nAdc, dac, adc, dacPorts, adcPorts);
      if (!GetBrio900ChannelSlots(nDac, nAdc, dacPorts, adcPorts, plan.dacSlot, plan.adcSlot, count)) return false;
    } else {
      int16_t dacList[MaxRackChannels];
      int16_t adcList[MaxRackChannels];
      ToTaviList(nDac, dac, dacList);
      ToTaviList(nAdc, adc, adcList);
      if (!GetSlots_Tavi44Interface(nDac, nAdc, dacList, adcList, plan.dacSlot, plan.adcSlot, count)) return false;
    }
    // Rack slot counts of 3, 6, 7 and 9 are raised to 4, 8, 8 and 10, and every other count is
    // kept.
    if (count == 3) {
      count = 4;
    } else if (count == 6 || count == 7) {
      count = 8;
    } else if (count == 9) {
      count = 10;
    }
    if (count < 1) count = 1;
    plan.slots = count;
    plan.slotTime = SecPerTick_BrioBase * count;
    double sequence = interval;
    // An interval shorter than one pass of the slots becomes that pass. An interval above
    // LongestSlot becomes a 0.05 s sequence repeated lround(interval / 0.05) times. One in between
    // is kept.
    if (plan.slotTime > interval) {
      sequence = plan.slotTime;
    } else if (interval > LongestSlot) {
      sequence = LongestSlot;
      plan.compression = int32_t(std::lround(interval / LongestSlot));
    }
    // The sequence is rounded to whole slot passes, so sequenceInterval is always a multiple of
    // slotTime.
    plan.ticks = int32_t(std::lround(sequence / plan.slotTime));
    if (plan.ticks < 1) plan.ticks = 1;
    plan.sequenceInterval = plan.slotTime * plan.ticks;
  } else {
    // A board's slot count defaults to the larger channel count rounded up by
    // PhysicalChannels_Brio, so 3 channels give 4 slots.
    if (slots <= 0) slots = PhysicalChannels_Brio(nDac, nAdc);
    plan.slots = slots;
    // Example: 0.4 s over 2 slots gives 0.2 s, which becomes compression 4 with 0.05 s slots. The
    // achieved interval is then 4 x 2 x 0.05 = 0.4 s.
    double slotTime = interval / slots;
    if (slotTime < MinSamplingTime_BrioBase) {
      slotTime = MinSamplingTime_BrioBase;
    } else if (slotTime > LongestSlot) {
      plan.compression = int32_t(std::lround(slotTime / LongestSlot));
      slotTime = LongestSlot;
    }
    // SecondsToTicks_Brio also clamps to the longest sampling time and rounds the slot to whole
    // ticks in place, so the stored slot time is the one the board really runs.
    plan.ticks = SecondsToTicks_Brio(slotTime);
    plan.slotTime = slotTime;
    plan.sequenceInterval = slots * slotTime;
  }
  if (plan.compression < 1) plan.compression = 1;
  interval = plan.compression * plan.sequenceInterval;
  return true;
}

// Copies a list into a sequence-sized array; missing entries take entry 0.
int32_t CopyList(std::span<const uint16_t> list, int32_t n, uint16_t* out) {
  n = std::clamp<int32_t>(n, 0, MaxSequence_Brio);
  const uint16_t first = list.empty() ? 0 : list[0];
  for (int32_t i = 0; i < MaxSequence_Brio; ++i) out[i] = i < int32_t(list.size()) ? list[i] : first;
  return n;
}

uint16_t Brio3Word(uint16_t dac, uint16_t adc, bool dacOn, bool last) {
  uint16_t word = 0;
  if (adc >= 16) {
    word |= uint16_t(8u << 7);
  } else {
    word |= uint16_t((AdcMappings_Brio[adc] & 15u) << 7);
  }
  uint16_t out = 7;
  if (dacOn) {
    if (dac <= 7) {
      out = DacMappings_Brio[dac] & 7u;
    } else if (dac == 9) {
      out = 4;
    } else {
      out = 5;
    }
  }
  word |= uint16_t(out << 11);
  if (last) {
    word |= 0x4000;
    if (dacOn) word |= 0x8000;
  }
  return word;
}

// Brio-2 sequence word. Bits 0..2 hold 7 minus the ADC mapping, or bit 5 for codes 16 and up. Bits
// 3..4 hold 3 minus the DAC mapping, or bit 6 for codes 8 and up. ADC mapping 2 thus gives 5 in
// the low bits.
uint16_t Brio2Word(uint16_t dac, uint16_t adc) {
  uint16_t word = 0;
  if (adc >= 16) {
    word |= 0x20;
  } else {
    word |= uint16_t((7 - AdcMappings_Brio[adc]) & 7);
  }
  if (dac >= 8) {
    word |= 0x40;
  } else {
    word |= uint16_t(((3 - DacMappings_Brio[dac]) & 3) << 3);
  }
  return word;
}

// Initializes the acquisition first and stops at once on failure, before any sequence state
// changes. The dac and adc arrays must hold at least length entries.
void SetSequence(int32_t length, int32_t nDac, int32_t nAdc, const uint16_t* dac, const uint16_t* adc, bool dacOn) {
  if (!IsOpen_Brio()) return;
  if (!IsBoard()) {
    NotAllowed_Brio("SetSequence");
    return;
  }
  Result_Brio = ActiveBoard_Brio == Brio2_Brio ? Tavi2_InitializeAcquisition(BrioData_Brio)
                                               : Tavi3_InitializeAcquisition(BrioData_Brio);
  if (Result_Brio != 0) {
    ReportError_Brio();
    return;
  }
  // Taken before SequenceLength_Brio is overwritten, so a changed length always forces the Brio-3
  // load.
  const bool sameLength = length == SequenceLength_Brio;
  SequenceLength_Brio = length;
  FIFOReset_Brio = true;
  // Counts below 1 are raised to 1 so entries beyond the given channels repeat entry 0.
  if (nDac < 1) nDac = 1;
  if (nAdc < 1) nAdc = 1;
  for (int32_t i = 0; i < length; ++i) {
    DacSequence_Brio[i] = i < nDac ? dac[i] : dac[0];
    AdcSequence_Brio[i] = i < nAdc ? adc[i] : adc[0];
  }
  if (ActiveBoard_Brio == Brio3_Brio) {
    // The Brio-3 is loaded only when the length or any word differs from what the RAM copy holds.
    // The Brio-2 below is loaded every time.
    bool changed = !sameLength;
    for (int32_t i = 0; i < length; ++i) {
      const uint16_t word = Brio3Word(DacSequence_Brio[i], AdcSequence_Brio[i], dacOn, i == length - 1);
      if (word != SequenceRAM_Brio[i]) changed = true;
      SequenceRAM_Brio[i] = word;
    }
    if (changed) {
      Result_Brio = Tavi3_SetSequence(BrioData_Brio, length, SequenceRAM_Brio);
      // A failed load leaves the board's sequence unknown: load it again next time.
      if (Result_Brio != 0) SequenceLength_Brio = -1;
    }
  } else {
    for (int32_t i = 0; i < length; ++i) SequenceRAM_Brio[i] = Brio2Word(DacSequence_Brio[i], AdcSequence_Brio[i]);
    Result_Brio = Tavi2_SetSequence(BrioData_Brio, length, SequenceRAM_Brio);
  }
  if (Result_Brio != 0) ReportError_Brio();
}

// Called after the board setup, so its state follows the Result_Brio that setup left. Acquiring
// follows success, Ended follows failure, and the overflow report is cleared for the new run.
void SetStartConditions(int32_t nDac, int32_t nAdc) {
  ActiveDacChannels_Brio = nDac;
  ActiveAdcChannels_Brio = nAdc;
  PipelineLength_Brio = PipelineFor_Brio(nDac, nAdc);
  if (IsOpen_Brio()) {
    if (Result_Brio == 0) {
      SetState_Brio(Acquiring_Brio);
      Overflowed_Brio = false;
    } else {
      SetState_Brio(Ended_Brio);
    }
  }
}

// Brio-2 and Brio-3: the sampling interval, then the start. FALSE when the
// board refused; the failure stays in the result and ends the run.
bool StartBoard(int32_t ticks, uint16_t mode) {
  if (!IsBoard()) {
    NotAllowed_Brio("Start_Brio2and3_Acquisition");
    return false;
  }
  // Only a run that SetStartConditions left acquiring is started, so a failed sequence load or
  // prefill also fails here.
  if (Status_Brio() != Acquiring_Brio) return false;
  const bool trigger = (mode & ModeExtTrigger_Brio) != 0;
  const bool dacOn = (mode & ModeDacOn_Brio) != 0;
  // The mode carries "no stop" flags, so a clear bit means stop on overflow or underrun.
  const bool stopOnOverflow = (mode & ModeNoStopOnOverflow_Brio) == 0;
  const bool stopOnUnderrun = (mode & ModeNoStopOnUnderrun_Brio) == 0;
  if (ActiveBoard_Brio == Brio2_Brio) {
    Result_Brio = Tavi2_SetSamplingInterval(BrioData_Brio, ticks);
    if (Result_Brio == 0) Result_Brio = Tavi2_Start(BrioData_Brio, trigger, dacOn, stopOnOverflow, stopOnUnderrun);
  } else {
    Result_Brio = Tavi3_SetSamplingInterval(BrioData_Brio, ticks, 0);
    if (Result_Brio == 0) Result_Brio = Tavi3_Start(BrioData_Brio, trigger, dacOn, stopOnOverflow, stopOnUnderrun);
  }
  if (Result_Brio == 0) return true;
  ReportError_Brio();
  return false;
}

// Each sample of src repeated compression times.
void ExpandChannel(const int16_t* src, int16_t* dst, int32_t points, int32_t compression) {
  // dst must hold points x compression samples. Points a, b, c with compression 2 become a a b b c
  // c.
  for (int32_t i = 0; i < points; ++i) Set_VectorInt(dst + int64_t(i) * compression, compression, src[i]);
}

}  // namespace

// ---- shared with the other topics ----

int32_t SecondsToTicks_Brio(double& time) {
  // The time is clamped into the board's sampling range, then rounded to whole ticks, and the
  // exact time of those ticks is written back. The caller's value therefore changes, for example
  // from 2.4 ticks' worth to 2 ticks' worth.
  if (time < MinSamplingTime_BrioBase) {
    time = MinSamplingTime_BrioBase;
  } else if (time > MaxSamplingTime_BrioBase) {
    time = MaxSamplingTime_BrioBase;
  }
  const int32_t ticks = int32_t(std::lround(time / SecPerTick_BrioBase));
  time = ticks * SecPerTick_BrioBase;
  return ticks;
}

// Samples the FIFO delivers ahead of real data. The Brio-2 always has 5. The Brio-3 has 2n + 3 for
// n channels, so 4 channels give 11, with 5 for one channel or none. Any other board has 0.
int32_t PipelineFor_Brio(int32_t nDac, int32_t nAdc) {
  switch (ActiveBoard_Brio) {
    case Brio2_Brio:
      return 5;
    case Brio3_Brio: {
      const int32_t n = std::max(nDac, nAdc);
      return n > 1 ? 2 * n + 3 : 5;
    }
    default:
      return 0;
  }
}

bool CreateFifoBuffer_Brio(int32_t samples) {
  // Never fewer than 16384 samples, and an existing block that is large enough is kept, so the
  // cache never shrinks. Growing deletes the old block first, so its contents are lost.
  samples = std::max(samples, 16384);
  if (FifoCache_Brio != nullptr && samples <= FifoSamples_Brio) return true;
  DeleteFifoBuffer_Brio();
  // DacChannels_BrioBase extra samples beyond the request give writes past the last sample room. A
  // size above INT32_MAX bytes leaves the cache null and takes the failure path.
  const int64_t bytes = (int64_t(samples) + DacChannels_BrioBase) * int64_t(sizeof(int16_t));
  if (bytes <= INT32_MAX) {
    FifoBuffer = Create_Buffer("FifoCache", BufferOrganization::block);
    void* address = nullptr;
    if (FifoBuffer != nullptr) AllocateBlock_Buffer(FifoBuffer, int32_t(bytes), address);
    FifoCache_Brio = static_cast<int16_t*>(address);
  }
  // On any failure the buffer and its counters are all reset, so the next call allocates afresh.
  if (FifoCache_Brio == nullptr) {
    DeleteFifoBuffer_Brio();
    WriteAlertLine_TermIO("  ## CreateFifoBuffer failed. ##  ");
    return false;
  }
  FifoSamples_Brio = samples;
  return true;
}

// Resets the pointer and size along with the buffer, so a later CreateFifoBuffer_Brio never keeps
// a stale block.
void DeleteFifoBuffer_Brio() {
  if (FifoBuffer != nullptr) Delete_Buffer(FifoBuffer);
  FifoBuffer = nullptr;
  FifoCache_Brio = nullptr;
  FifoSamples_Brio = 0;
}

void SetRackPorts_Brio() {
  // The driver fills the first digital input and output ports, and the other rack ports follow
  // from them.
  Tavi900_GetDigChanOffsets(RackDigIn, RackDigOut);
  RackAmplOut = RackDigOut + 1;
  RackUserOut = RackDigOut + 2;
  RackUserIn = RackDigIn + 1;
  RackAmplIn = RackDigIn + 2;
}

// Channels 0..7 go through the DAC mapping. 9 is the amplifier output of rack 1, or of rack 2 with
// the second ports. 11 and 12 are rack 2's user and amplifier outputs. Every other code, 8 and 10
// included, goes to rack 1's user output.
int32_t ConvertToBrio900DacValue_Brio(int32_t channel) {
  if (channel >= 0 && channel <= 7) return DacMappings_Brio[channel];
  switch (channel) {
    case 9:
      return UseSecondKovaPorts_Brio ? RackAmplOut + Rack2Offset : RackAmplOut;
    case 11:
      return RackUserOut + Rack2Offset;
    case 12:
      return RackAmplOut + Rack2Offset;
    default:
      return RackUserOut;
  }
}

// Same scheme for inputs: 0..15 through the ADC mapping, 17 for the amplifier input of either
// rack, 19 and 20 for rack 2's user and amplifier inputs, and anything else to rack 1's user
// input.
int32_t ConvertToBrio900AdcValue_Brio(int32_t channel) {
  if (channel >= 0 && channel <= 15) return AdcMappings_Brio[channel];
  switch (channel) {
    case 17:
      return UseSecondKovaPorts_Brio ? RackAmplIn + Rack2Offset : RackAmplIn;
    case 19:
      return RackUserIn + Rack2Offset;
    case 20:
      return RackAmplIn + Rack2Offset;
    default:
      return RackUserIn;
  }
}

// Rack 1's outputs are channels 0..3, 8 and 10, plus 9 unless the second ports are in use.
bool DacOnRack1_Brio(int32_t channel) {
  return (channel >= 0 && channel <= 3) || channel == 8 || channel == 10 || (channel == 9 && !UseSecondKovaPorts_Brio);
}

// Rack 1's inputs are channels 0..7, 16 and 18, plus 17 unless the second ports are in use.
bool AdcOnRack1_Brio(int32_t channel) {
  return (channel >= 0 && channel <= 7) || channel == 16 || channel == 18 ||
         (channel == 17 && !UseSecondKovaPorts_Brio);
}

// ---- exported ----

int32_t PhysicalChannels_Brio(int32_t nDac, int32_t nAdc) {
  // The larger count is rounded up to 1, 2, 4, 5, 8, 10, 16 or 20, so 3 gives 4, 6 gives 8 and 12
  // gives 16. Counts above 20 stay as they are, and no channels give 1.
  const int32_t n = std::max(nDac, nAdc);
  if (n <= 0) return 1;
  for (const int32_t step : {1, 2, 4, 5, 8, 10, 16, 20}) {
    if (n <= step) return step;
  }
  return n;
}

double CheckSampleInterval_Brio(double interval) {
  // The interval comes back clamped and rounded to whole ticks.
  SecondsToTicks_Brio(interval);
  return interval;
}

bool GetIntervalAndCompression_Brio(int32_t slots, int32_t nDac, int32_t nAdc, std::span<const uint16_t> dacList,
                                    std::span<const uint16_t> adcList, double& interval, double& slotTime,
                                    int32_t& compression) {
  uint16_t dac[MaxSequence_Brio];
  uint16_t adc[MaxSequence_Brio];
  // The lists are copied so entries past their ends repeat entry 0, the same way the start sees
  // them.
  nDac = CopyList(dacList, nDac, dac);
  nAdc = CopyList(adcList, nAdc, adc);
  Plan plan;
  if (!DoGetIntervalAndCompression(slots, nDac, nAdc, dac, adc, interval, plan)) return false;
  slotTime = plan.slotTime;
  compression = plan.compression;
  return true;
}

int32_t MaxStartPoints_Brio(int32_t nDac, int32_t nAdc, std::span<const uint16_t> dacList,
                            std::span<const uint16_t> adcList, double interval) {
  // The pump carries a Brio-2's or Brio-3's run past its FIFO.
  if (IsBoard() && AllowTimerTask_Brio) return INT32_MAX;
  uint16_t dac[MaxSequence_Brio];
  uint16_t adc[MaxSequence_Brio];
  nDac = CopyList(dacList, nDac, dac);
  nAdc = CopyList(adcList, nAdc, adc);
  // A run without inputs records one, as the start gives it.
  if (nAdc < 1) {
    nAdc = 1;
    adc[0] = 0;
  }
  Plan plan;
  // A failed plan falls back to the defaults: one slot, compression 1.
  if (!DoGetIntervalAndCompression(0, nDac, nAdc, dac, adc, interval, plan)) plan = Plan{};
  // A board's FIFO holds every slot interleaved, and the other kinds are sized by the larger
  // channel count. A FIFO of length L with 4 slots and compression 2 thus gives L / 8 points, and
  // never fewer than 1.
  const int64_t channels = IsBoard() ? std::max(plan.slots, 1) : std::max({nDac, nAdc, int32_t(1)});
  const int64_t points = FIFOLength_BrioBase / (channels * std::max(plan.compression, 1));
  return int32_t(std::clamp<int64_t>(points, 1, INT32_MAX));
}

// Time of each channel's sample within one sequence. Only as many entries are written as the
// shorter of the channel count and the span allows.
bool GetOffsets_Brio(int32_t slots, int32_t nDac, int32_t nAdc, std::span<const uint16_t> dacList,
                     std::span<const uint16_t> adcList, double& interval, std::span<double> dacOffsets,
                     std::span<double> adcOffsets) {
  uint16_t dac[MaxSequence_Brio];
  uint16_t adc[MaxSequence_Brio];
  nDac = CopyList(dacList, nDac, dac);
  nAdc = CopyList(adcList, nAdc, adc);
  Plan plan;
  if (!DoGetIntervalAndCompression(slots, nDac, nAdc, dac, adc, interval, plan)) return false;
  const int32_t dacCount = std::min<int32_t>(nDac, int32_t(dacOffsets.size()));
  const int32_t adcCount = std::min<int32_t>(nAdc, int32_t(adcOffsets.size()));
  for (int32_t i = 0; i < dacCount; ++i) {
    switch (ActiveBoard_Brio) {
      case Brio3_Brio:
        // On the Brio-3 every output has offset 0 and every input slotTime minus the achieved
        // interval, which is zero or negative.
        dacOffsets[i] = 0.0;
        break;
      case Brio2_Brio:
        // On the Brio-2 channel i sits i slot times into the sequence, since sequenceInterval /
        // slots is the slot time.
        dacOffsets[i] = i * plan.sequenceInterval / plan.slots;
        break;
      default:
        // On the racks each slot is one tick, so slot s starts s - 1 ticks in.
        dacOffsets[i] = plan.dacSlot[i] >= 1 ? SecPerTick_BrioBase * (plan.dacSlot[i] - 1) : 0.0;
        break;
    }
  }
  for (int32_t i = 0; i < adcCount; ++i) {
    switch (ActiveBoard_Brio) {
      case Brio3_Brio:
        adcOffsets[i] = plan.slotTime - interval;
        break;
      case Brio2_Brio:
        adcOffsets[i] = i * plan.sequenceInterval / plan.slots;
        break;
      default:
        adcOffsets[i] = plan.adcSlot[i] >= 1 ? SecPerTick_BrioBase * (plan.adcSlot[i] - 1) : 0.0;
        break;
    }
  }
  // True only when the achieved interval is positive.
  return interval > 0.0;
}

// Interleaves channel k into destination at positions k, k + channels, and so on, starting offset
// samples into each source. With compression each sample is repeated compression times in
// consecutive frames: two channels with compression 2 give a0 b0 a0 b0 a1 b1. A null source leaves
// its positions untouched. destination must hold channels x points x compression samples.
void FillDacCache_Brio(int32_t channels, int32_t points, int32_t compression, std::span<int16_t* const> buffers,
                       int32_t offset, int16_t* destination) {
  if (destination == nullptr || channels < 1 || points < 1) return;
  for (int32_t k = 0; k < channels && k < int32_t(buffers.size()); ++k) {
    const int16_t* src = buffers[k];
    if (src == nullptr) continue;
    src += offset;
    int16_t* dst = destination + k;
    if (compression >= 2) {
      for (int32_t i = 0; i < points; ++i) {
        const int16_t value = src[i];
        for (int32_t c = 0; c < compression; ++c) {
          *dst = value;
          dst += channels;
        }
      }
    } else if (channels == 1) {
      Copy_VectorInt(src, dst, points);
    } else {
      CopySkip_VectorInt(src, dst, points, 1, channels);
    }
  }
}

bool StartStimAndSample_Brio(int32_t nDac, int32_t nAdc, int32_t dacPoints, int32_t adcPoints, uint16_t mode,
                             std::span<const uint16_t> dacList, std::span<const uint16_t> adcList, double& interval,
                             std::span<int16_t* const> dacBuffers, std::span<int16_t* const> adcBuffers,
                             bool& immediate, bool complete, bool continuous) {
  if (!IsOpen_Brio()) return false;
  // Any earlier run is halted, the guard callback is run, the device is flushed, and the pump and
  // loss state are reset before anything is checked. A refused start thus never leaves an older
  // run going.
  ForceHalt_Brio();
  if (GuardProc_Brio != nullptr) GuardProc_Brio();
  Flush_Brio();
  PumpRun_Brio = false;
  RunLost_Brio = LostNothing_Brio;
  // Immediate reading is asked for only when allowed. The flag is cleared and set again only by a
  // path that really read immediately.
  const bool wantImmediate = immediate && AllowImmediateRead_Brio;
  immediate = false;
  if (nDac < 0 || nAdc < 0 || nDac > MaxSequence_Brio || nAdc > MaxSequence_Brio) {
    Fail_Brio("Coding error.");
    return false;
  }
  // The caller's counts are recorded before the rack trimming and board padding below change nDac
  // and nAdc.
  ActiveAdcReadChan_Brio = nAdc;
  ActiveDacWriteChan_Brio = nDac;
  uint16_t dac[MaxSequence_Brio];
  uint16_t adc[MaxSequence_Brio];
  CopyList(dacList, nDac, dac);
  CopyList(adcList, nAdc, adc);
  int16_t* dacBufs[MaxSequence_Brio];
  int16_t* adcBufs[MaxSequence_Brio];
  for (int32_t i = 0; i < MaxSequence_Brio; ++i) {
    // Outputs beyond the given buffers reuse buffer 0, while inputs beyond them get none.
    dacBufs[i] = i < int32_t(dacBuffers.size()) ? dacBuffers[i] : (dacBuffers.empty() ? nullptr : dacBuffers[0]);
    adcBufs[i] = i < int32_t(adcBuffers.size()) ? adcBuffers[i] : nullptr;
  }
  const bool racks = ActiveBoard_Brio == Tavi900_Brio;
  const bool tavi = ActiveBoard_Brio == Tavi44_Brio;
  if (racks || tavi) {
    // On the racks, outputs with no points are dropped, and trailing entries equal to entry 0 are
    // trimmed: the list 3, 5, 3 becomes 3, 5.
    if (int64_t(nDac) * dacPoints <= 0) nDac = 0;
    while (nDac > 1 && dac[nDac - 1] == dac[0]) --nDac;
    while (nAdc > 1 && adc[nAdc - 1] == adc[0]) --nAdc;
    // A run without inputs still records one channel for as many points as the stimulus, into no
    // buffer. That channel is 0, or 8 on the racks when every output is on rack 2.
    if (int64_t(nAdc) * adcPoints <= 0) {
      nAdc = 1;
      adcPoints = dacPoints;
      adc[0] = 0;
      adcBufs[0] = nullptr;
      if (racks) {
        bool rack1 = false;
        for (int32_t i = 0; i < nDac; ++i) rack1 = rack1 || DacOnRack1_Brio(dac[i]);
        if (nDac > 0 && !rack1) adc[0] = 8;
      } else {
        int16_t list[MaxRackChannels];
        const int32_t n = std::min(nDac, MaxRackChannels);
        ToTaviList(n, dac, list);
        for (int32_t unit = 0; unit < ActiveUnits_Brio; ++unit) {
          if (UnitHasActiveDac_Tavi44Interface(unit, n, list)) {
            // On the Tavi44 the recorded input is the first channel of the first unit with an
            // active output, with the channels split evenly over the units.
            adc[0] = uint16_t((NumberAdcChannels_BrioBase / std::max(ActiveUnits_Brio, 1)) * unit);
            break;
          }
        }
      }
    }
  }
  Plan plan;
  // A failed plan refuses the start with the earlier run already halted.
  if (!DoGetIntervalAndCompression(0, nDac, nAdc, dac, adc, interval, plan)) return false;
  Compression_Brio = plan.compression;
  if (IsBoard()) {
    if (plan.slots > MaxSequence_Brio) {
      Fail_Brio("Coding error.");
      return false;
    }
    // Every board slot needs an output and an input entry, so the lists and output buffers are
    // padded with entry 0 and both counts become the slot count.
    for (int32_t i = nDac; i < plan.slots; ++i) {
      dac[i] = dac[0];
      dacBufs[i] = dacBufs[0];
    }
    for (int32_t i = nAdc; i < plan.slots; ++i) adc[i] = adc[0];
    nDac = nAdc = plan.slots;
  }
  // Totals count every channel's compressed samples in 64 bits: 2 channels of 1000 points at
  // compression 4 make 8000.
  const int64_t adcPerChannel64 = int64_t(Compression_Brio) * adcPoints;
  const int64_t dacPerChannel64 = int64_t(Compression_Brio) * dacPoints;
  int64_t adcTotal = nAdc * adcPerChannel64;
  int64_t dacTotal = nDac * dacPerChannel64;
  // Without stimulus samples the DAC mode bit is cleared. With the DAC off there are no outputs
  // and no complete stimulus, and with it on every output needs a buffer.
  if (dacTotal <= 0) mode &= uint16_t(~ModeDacOn_Brio);
  if ((mode & ModeDacOn_Brio) == 0) {
    nDac = 0;
    dacTotal = 0;
    complete = false;
  } else {
    for (int32_t i = 0; i < nDac; ++i) {
      if (dacBufs[i] == nullptr) {
        Fail_Brio("Coding error.");
        return false;
      }
    }
  }
  if (adcTotal < 0) adcTotal = 0;
  const int64_t maxTotal64 = std::max(adcTotal, dacTotal);
  // Both totals must stay within INT32_MAX / 2 before they are narrowed to 32 bits.
  if (maxTotal64 > INT32_MAX / 2) {
    Fail_Brio("FIFO overflow.");
    return false;
  }
  const int32_t maxTotal = int32_t(maxTotal64);
  int32_t adcPerChannel = int32_t(adcPerChannel64);
  const int32_t dacPerChannel = int32_t(dacPerChannel64);
  // The prefill is the whole stimulus when it fits the FIFO. Otherwise it is the whole frames that
  // fit, for example 999 for a 1000-sample FIFO and 3 outputs, and the stimulus is no longer
  // complete because the rest comes later.
  int32_t prefill = int32_t(dacTotal);
  bool usePump = false;
  if (maxTotal > FIFOLength_BrioBase) {
    // Without the pump nothing keeps a longer run going: it would end in an
    // overflow after the first FIFO fill, so it is refused at once.
    if (!IsBoard() || !AllowTimerTask_Brio) {
      Fail_Brio("FIFO overflow.");
      return false;
    }
    usePump = true;
  }
  if (prefill > FIFOLength_BrioBase) {
    complete = false;
    prefill = (FIFOLength_BrioBase / std::max(nDac, 1)) * nDac;
  }
  // The cache is needed for a board's interleaving and for any expansion. It is sized for the
  // larger of the two totals.
  if ((IsBoard() || Compression_Brio > 1) && !CreateFifoBuffer_Brio(maxTotal)) return false;
  CacheDacPoints_Brio = dacPoints;
  const bool trigger = (mode & ModeExtTrigger_Brio) != 0;
  const bool dacOn = (mode & ModeDacOn_Brio) != 0;
  bool boardFailed = false;

  if (IsBoard()) {
    // SetSequence runs the board's acquisition initialization, and the prefill is written only
    // after it.
    SetSequence(plan.slots, nDac, nAdc, dac, adc, dacOn);
    if (prefill > 0) {
      // The whole stimulus is interleaved into the cache, but only the prefill samples are
      // written.
      FillDacCache_Brio(nDac, dacPoints, Compression_Brio, std::span<int16_t* const>(dacBufs, nDac), 0, FifoCache_Brio);
      // The cache always has room for the two extra samples. For one output they repeat the last
      // sample. For two outputs they repeat the last frame, copying positions 0 and 1 to 2 and 3.
      if (ActiveBoard_Brio == Brio3_Brio && complete && prefill <= 2) {
        // The Brio-3 needs two samples beyond a tiny complete stimulus to play it out.
        if (nDac == 1) {
          FifoCache_Brio[prefill] = FifoCache_Brio[prefill - 1];
          FifoCache_Brio[prefill + 1] = FifoCache_Brio[prefill - 1];
        } else {
          FifoCache_Brio[prefill] = FifoCache_Brio[prefill - 2];
          FifoCache_Brio[prefill + 1] = FifoCache_Brio[prefill - 1];
        }
        prefill += 2;
      }
      WriteToDacFIFO_Brio(FifoCache_Brio, prefill, complete);
    }
    // With the pump the board is started only after the pump is running, further down.
    SetStartConditions(nDac, nAdc);
    if (!usePump && !StartBoard(plan.ticks, mode)) boardFailed = true;
  } else if (racks) {
    // buffers holds the outputs first, then the inputs. Compressed outputs are expanded into their
    // own cache regions, dacPerChannel samples apart.
    int16_t* buffers[2 * MaxRackChannels];
    for (int32_t i = 0; i < nDac; ++i) {
      buffers[i] = dacBufs[i];
      if (Compression_Brio > 1) {
        buffers[i] = FifoCache_Brio + int64_t(i) * dacPerChannel;
        ExpandChannel(dacBufs[i], buffers[i], dacPoints, Compression_Brio);
      }
    }
    int32_t dacPorts[MaxRackChannels];
    int32_t adcPorts[MaxRackChannels];
    ToPorts(nDac, nAdc, dac, adc, dacPorts, adcPorts);
    bool rack1 = false;
    bool rack2 = false;
    for (int32_t i = 0; i < nDac; ++i) (DacOnRack1_Brio(dac[i]) ? rack1 : rack2) = true;
    // Immediate reading is used only when the outputs do not span both racks.
    bool useImmediate = wantImmediate && !(rack1 && rack2);
    // The rack records at least as many samples per channel as it plays.
    if (adcPerChannel < dacPerChannel) adcPerChannel = dacPerChannel;
    // Input buffers are passed only for an immediate read. Otherwise the samples are fetched later
    // through ReadStimAndSample_Brio.
    for (int32_t i = 0; i < nAdc; ++i) buffers[nDac + i] = useImmediate ? adcBufs[i] : nullptr;
    Result_Brio = Tavi900_StartStimAndSample(
        BrioData_Brio, nDac, nAdc, dacPerChannel, adcPerChannel, trigger, Tavi900_ExtTriggerMode_Brio, dacOn, complete,
        dacPorts, adcPorts, plan.dacSlot, plan.adcSlot, plan.slotTime, plan.ticks, plan.ticks, buffers, useImmediate);
    if (Result_Brio != 0) {
      ReportError_Brio();
      return false;
    }
    // An immediate run needs no timer thread. A complete one uses it only when interval x maxTotal
    // reaches 1.0, and an incomplete or continuous one always does.
    if (useImmediate) {
      immediate = true;
      UseTimerThread_Brio = false;
    } else if (complete) {
      UseTimerThread_Brio = interval * maxTotal >= 1.0;
    } else {
      UseTimerThread_Brio = true;
    }
    SetStartConditions(nDac, nAdc);
  } else if (tavi) {
    int16_t* buffers[MaxRackChannels];
    for (int32_t i = 0; i < nDac; ++i) {
      buffers[i] = dacBufs[i];
      if (Compression_Brio > 1) {
        buffers[i] = FifoCache_Brio + int64_t(i) * dacPerChannel;
        ExpandChannel(dacBufs[i], buffers[i], dacPoints, Compression_Brio);
      }
    }
    int16_t dacCodes[MaxRackChannels];
    int16_t adcCodes[MaxRackChannels];
    ToTaviList(nDac, dac, dacCodes);
    ToTaviList(nAdc, adc, adcCodes);
    // With the second ports, the rack-1 amplifier codes 9 and 17 are sent as the rack-2 codes 12
    // and 20.
    if (UseSecondKovaPorts_Brio) {
      for (int32_t i = 0; i < nDac; ++i) {
        if (dacCodes[i] == 9) dacCodes[i] = 12;
      }
      for (int32_t i = 0; i < nAdc; ++i) {
        if (adcCodes[i] == 17) adcCodes[i] = 20;
      }
    }
    // The interface may clear the immediate flag when it does not read at once.
    immediate = wantImmediate;
    UseTimerThread_Brio = false;
    Result_Brio =
        StartStimAndSample_Tavi44Interface(nDac, nAdc, dacPerChannel, adcPerChannel, dacCodes, adcCodes,
                                           plan.slotTime * plan.ticks, buffers, adcBufs, immediate, trigger, dacOn);
    if (Result_Brio != 0) {
      immediate = false;
      ReportError_Brio();
      return false;
    }
    SetStartConditions(nDac, nAdc);
    // An immediate run has already delivered its data, so the state drops back to idle.
    if (immediate && Status_Brio() > Idle_Brio) SetState_Brio(Idle_Brio);
  } else {
    return false;
  }

  if (usePump) {
    // The pump works on the FIFO cache with the full input and output totals, the prefill already
    // written, and one frame of Compression_Brio x nAdc input samples.
    const int32_t code = Start_ADTimerTask(FifoCache_Brio, int32_t(adcTotal), int32_t(dacTotal), prefill,
                                           FifoSamples_Brio, Compression_Brio * nAdc, plan.slotTime, continuous);
    if (code != 0) {
      static const char texts[4][36] = {"Timer thread: mutex error.", "Timer thread failed to start.",
                                        "Timer thread: allocation error.", "Timer thread error."};
      // Codes -1, -2 and -3 pick the first three texts, and any other failure code the generic
      // one: -2 gives "failed to start".
      Fail_Brio(texts[(code >= -3 && code <= -1) ? -code - 1 : 3]);
      SetState_Brio(Ended_Brio);
      return false;
    }
    PumpRun_Brio = true;
    if (!StartBoard(plan.ticks, mode)) boardFailed = true;
  }
  // The no-data clock starts now. A triggered run is not timed out until its first data arrives.
  LastAvailableTime_Brio = Now_Brio();
  WaitingForTrigger_Brio = trigger;
  if (boardFailed) {
    // The board never ran: the caller learns it now, not from a later poll.
    if (PumpRun_Brio) Stop_ADTimerTask();
    if (IsOpen_Brio()) SetState_Brio(Ended_Brio);
    return false;
  }
  // Success means an immediate read finished or the run is still acquiring.
  return immediate || Status_Brio() == Acquiring_Brio;
}
