// A started run: the FIFO counts and polls, reading with decompression,
// appending, halting, the blocking stimulate-and-sample and the clipping flags.

#include <algorithm>
#include <cstring>

#include "daq/ADTimerTask.h"
#include "daq/BrioDebug.h"
#include "daq/BrioInternal.h"
#include "daq/Tavi2.h"
#include "daq/Tavi3.h"
#include "daq/Tavi44Interface.h"
#include "daq/Tavi900.h"
#include "platform/sys/SysServices.h"
#include "runtime/Decode.h"
#include "runtime/RealTime.h"
#include "runtime/VectorInt.h"

namespace {

// Seconds a running, untriggered run may show no new input before a poll reports a timeout.
constexpr double NoDataTimeout = 5.0;
// The Brio-3 pipeline is at most 2 x 256 + 3 samples.
constexpr int32_t PipelineScratch = 2 * MaxSequence_Brio + 8;

// The Brio-2 and Brio-3 use the FIFO functions below; the racks and the Tavi44 use their drivers.
bool IsBoard() { return ActiveBoard_Brio == Brio2_Brio || ActiveBoard_Brio == Brio3_Brio; }

// The run ended: its FIFO no longer continues what was read.
void EndRun(uint8_t lost) {
  SetState_Brio(Ended_Brio);
  // A higher loss code is never replaced by a lower one, even when another thread changes it
  // meanwhile. The weak exchange reloads was and retries until it succeeds or was is no longer
  // lower.
  uint8_t was = RunLost_Brio.load();
  while (was < lost && !RunLost_Brio.compare_exchange_weak(was, lost)) {
  }
}

void FifoTrace(ConstStringRef title, int32_t count, const char* tail, bool notebook) {
  // Traces only at debug level 3. The line holds the title with the time, the count in 7 places,
  // the state in 2, and the tail.
  if (DebugStatus_BrioDebug != 3) return;
  char line[256];
  DebugTitleAndTime_BrioDebug(title, line);
  Integer_Decode(count, line, 7);
  Concat_Strings(line, ", ");
  Integer_Decode(Status_Brio(), line, 2);
  Concat_Strings(line, ConstStringRef(tail, int32_t(std::strlen(tail))));
  WriteTrace_Brio(line, notebook);
}

// The region of channel k in the FIFO cache when every channel takes count samples.
int16_t* CacheRegion(int32_t k, int32_t count) { return FifoCache_Brio + int64_t(k) * count; }

}  // namespace

// Returns FIFO samples ready to read. A closed device or any failure returns the FIFO length
// instead, and a failure also ends the run.
int32_t GetReadAvailable_Brio() {
  if (!IsOpen_Brio()) return FIFOLength_BrioBase;
  if (Result_Brio != 0) {
    EndRun(LostFailure_Brio);
    return FIFOLength_BrioBase;
  }
  bool overflow = false;
  int32_t count = 0;
  switch (ActiveBoard_Brio) {
    case Brio2_Brio:
      Result_Brio = Tavi2_GetFIFOOverflow(BrioData_Brio, overflow);
      break;
    case Brio3_Brio:
      Result_Brio = Tavi3_GetFIFOOverflow(BrioData_Brio, overflow);
      break;
    case Tavi900_Brio:
      Result_Brio = Tavi900_GetFIFOOverflow(BrioData_Brio, overflow);
      // The rack's samples reach the FIFO only when asked for.
      if (!UseTimerThread_Brio && Result_Brio == 0) Result_Brio = Tavi900_TransferToFIFO(BrioData_Brio);
      break;
    case Tavi44_Brio:
      Result_Brio = GetReadAvailable_Tavi44Interface(count, overflow);
      break;
    default:
      Result_Brio = Failed_Brio;
      break;
  }
  if (Result_Brio != 0) {
    ReportError_Brio();
    EndRun(LostFailure_Brio);
    return FIFOLength_BrioBase;
  }
  const bool overflowNow = overflow;
  bool known = false;
  // The Tavi44 ends the run on its first overflow. The other kinds end it on the second, report a
  // full FIFO, and skip the fill query.
  if (overflow) {
    if (ActiveBoard_Brio == Tavi44_Brio) {
      EndRun(LostOverflow_Brio);
    } else if (Overflowed_Brio) {
      EndRun(LostOverflow_Brio);
      count = FIFOLength_BrioBase;
      known = true;
    } else {
      // The boards report one spurious overflow now and then: only a second
      // report in the same run ends it.
      Overflowed_Brio = true;
    }
  }
  // The boards leave out one sample and, until the first read discards it, the pipeline. 100
  // waiting with a pipeline of 5 give 94, and 99 after that read. The result can be negative.
  if (!known) {
    int32_t waiting = 0;
    switch (ActiveBoard_Brio) {
      case Brio2_Brio:
        Result_Brio = Tavi2_GetFIFOReadAvailable(BrioData_Brio, waiting);
        count = waiting - 1 - (FIFOReset_Brio ? PipelineLength_Brio : 0);
        break;
      case Brio3_Brio:
        Result_Brio = Tavi3_GetFIFOReadAvailable(BrioData_Brio, waiting);
        count = waiting - 1 - (FIFOReset_Brio ? PipelineLength_Brio : 0);
        break;
      case Tavi900_Brio:
        Result_Brio = Tavi900_GetFIFOReadAvailable(BrioData_Brio, count);
        break;
      // The Tavi44 count came with its overflow query.
      default:
        break;
    }
  }
  if (DebugStatus_BrioDebug == 3) {
    char tail[40] = "";
    if (overflowNow) Concat_Strings(tail, ", overflow");
    if (Overflowed_Brio) Concat_Strings(tail, ", overflowed");
    FifoTrace("GetReadAvailable ", count, tail, true);
  }
  if (Result_Brio != 0) {
    ReportError_Brio();
    EndRun(LostFailure_Brio);
    return FIFOLength_BrioBase;
  }
  return count;
}

// Reports input samples per channel that can be read, whether the run is still going, and whether
// it has gone too long without data. False means the device failed.
bool AvailableStimAndSample_Brio(int32_t& available, bool& running, bool& timeout) {
  DeliverReports_Brio();
  if (PumpRun_Brio) {
    // The pump's thread may end the run at any moment: the state is taken
    // before the ring's count, so a run that ended meanwhile is reported at
    // the next poll, whose count then holds everything it delivered.
    running = Status_Brio() == Acquiring_Brio;
    bool overflow = false;
    available = GetAvailableData_ADTimerTask(overflow);
    // A ring overflow ends the run as a failure, but only while it is still acquiring.
    if (overflow && Status_Brio() == Acquiring_Brio) EndRun(LostFailure_Brio);
    DeliverReports_Brio();
  } else {
    available = GetReadAvailable_Brio();
    running = Status_Brio() == Acquiring_Brio;
  }
  // A board's count holds every channel and every repeat, so 80 samples from 4 channels at
  // compression 2 make 10. The other kinds count per channel and only compression divides them.
  // There a negative count is clamped to 0 first.
  int32_t divisor = Compression_Brio;
  if (IsBoard()) {
    divisor *= ActiveAdcChannels_Brio;
  } else if (available < 0) {
    available = 0;
  }
  available /= std::max(divisor, 1);
  timeout = false;
  if (running) {
    const double now = Now_Brio();
    if (available >= 1) {
      LastAvailableTime_Brio = now;
      WaitingForTrigger_Brio = false;
    } else if (!WaitingForTrigger_Brio) {
      // A clock that went back restarts the wait instead of timing out.
      if (now < LastAvailableTime_Brio) LastAvailableTime_Brio = now;
      timeout = now - LastAvailableTime_Brio > NoDataTimeout;
    }
  }
  return Result_Brio == 0;
}

// Reads count samples for each of the caller's inputs. nAdc 0 stands for the count given at the
// start. Only the started channels that were real, not padding, are handed out.
bool ReadStimAndSample_Brio(int32_t nAdc, int32_t count, bool halt, std::span<int16_t* const> buffers) {
  if (!IsOpen_Brio() || count < 1) return true;
  if (nAdc != 0 && nAdc != ActiveAdcReadChan_Brio) {
    Fail_Brio("ReadStimAndSample: conflicting numbers of ADC.");
    return false;
  }
  const int32_t delivered = std::min(ActiveAdcReadChan_Brio, ActiveAdcChannels_Brio);
  if (int32_t(buffers.size()) < delivered) {
    Fail_Brio("Coding error.");
    return false;
  }
  // Halting first leaves the run's FIFO contents in place for this read.
  if (halt) Halt_Brio();
  const int32_t compression = Compression_Brio;
  if (IsBoard() && PumpRun_Brio) {
    // The pump's ring holds good samples only: it stops taking any at an overflow.
    int32_t n = count;
    // The pump undoes the compression itself, with the same averaging rule.
    ReadData_ADTimerTask(n, compression, CompressAverage_Brio, ActiveAdcChannels_Brio, delivered, buffers);
    DeliverReports_Brio();
    if (n == count) return true;
    // Fewer samples than asked for are in the ring: the read-out failed.
    Fail_Brio("AD-timer task error.");
    return false;
  }
  if (RunLost_Brio != LostNothing_Brio) {
    // What the FIFO holds after a real overflow or a failure does not follow
    // what was read before: it is never handed out as good data.
    if (RunLost_Brio == LostOverflow_Brio) Fail_Brio("FIFO overflow.");
    return false;
  }
  if (IsBoard()) {
    // In the board's FIFO each output sample is group interleaved samples. With group 1 the read
    // goes straight into the caller's buffer.
    const int32_t group = compression * ActiveAdcChannels_Brio;
    if (group == 1) {
      ReadFromAdcFIFO_Brio(buffers[0], count);
      return Result_Brio == 0;
    }
    const int64_t total = int64_t(count) * group;
    if (total > INT32_MAX / 2 || !CreateFifoBuffer_Brio(int32_t(total))) return false;
    ReadFromAdcFIFO_Brio(FifoCache_Brio, int32_t(total));
    if (Result_Brio != 0) return false;
    // Channel k takes every group-th sample from position k: with 2 channels at compression 3,
    // channel 1 gets samples 1, 7, 13. When averaging, the first CompressAverage_Brio samples of
    // each repeat run are averaged instead.
    for (int32_t k = 0; k < delivered; ++k) {
      if (compression < 2 || CompressAverage_Brio == 1) {
        CopySkip_VectorInt(FifoCache_Brio + k, buffers[k], count, group, 1);
      } else {
        CompressData_Brio(FifoCache_Brio + k, buffers[k], count, compression, CompressAverage_Brio,
                          ActiveAdcChannels_Brio);
      }
    }
    return true;
  }
  if (ActiveBoard_Brio != Tavi900_Brio && ActiveBoard_Brio != Tavi44_Brio) {
    Fail_Brio("Coding error.");
    return false;
  }
  // Every channel its own region of the cache: channels nobody reads land there too.
  const int64_t perChannel = int64_t(compression) * count;
  const int64_t total = perChannel * ActiveAdcChannels_Brio;
  if (total > INT32_MAX / 2) {
    Fail_Brio("Coding error.");
    return false;
  }
  // The cache is needed only for compression or for channels nobody reads.
  const bool needCache = compression > 1 || ActiveAdcChannels_Brio > delivered;
  if (needCache && !CreateFifoBuffer_Brio(int32_t(total))) return false;
  int16_t* list[2 * AdcChannels_BrioBase + 32];
  // At most the list's capacity of channels is passed to the driver.
  const int32_t channels = std::min<int32_t>(ActiveAdcChannels_Brio, int32_t(std::size(list)));
  for (int32_t k = 0; k < channels; ++k) {
    list[k] = (k < delivered && compression < 2) ? buffers[k] : CacheRegion(k, int32_t(perChannel));
  }
  if (ActiveBoard_Brio == Tavi900_Brio) {
    Result_Brio = Tavi900_ReadStimAndSample(BrioData_Brio, channels, int32_t(perChannel), halt, list);
  } else {
    Result_Brio = ReadFromFifo_Tavi44Interface(int32_t(perChannel), list);
  }
  if (Result_Brio != 0) {
    ReportError_Brio();
    return false;
  }
  // Each repeat run in a region shrinks to one sample. Below CompressAverage_Brio 2 the first
  // sample is kept; otherwise the first samples of the run are averaged.
  if (compression > 1) {
    for (int32_t k = 0; k < delivered; ++k) {
      if (CompressAverage_Brio < 2) {
        CopySkip_VectorInt(list[k], buffers[k], count, compression, 1);
      } else {
        CompressData_Brio(list[k], buffers[k], count, compression, CompressAverage_Brio, 1);
      }
    }
  }
  return true;
}

// Adds count points per output to a running stimulus, compressed like the start. last marks the
// final block.
bool AppendToFIFO_Brio(int32_t nDac, int32_t count, bool last, std::span<int16_t* const> buffers) {
  if (!IsOpen_Brio()) return false;
  if (ActiveDacChannels_Brio == 0) {
    Fail_Brio("No active DAC.");
    return false;
  }
  if (nDac != 0 && nDac != ActiveDacWriteChan_Brio) {
    Fail_Brio("AppendToFIFO: conflicting numbers of DAC.");
    return false;
  }
  if (buffers.empty() || int32_t(buffers.size()) < std::min(ActiveDacWriteChan_Brio, ActiveDacChannels_Brio)) {
    Fail_Brio("Coding error.");
    return false;
  }
  const int32_t compression = Compression_Brio;
  const int64_t perChannel = int64_t(compression) * count;
  int16_t* list[MaxSequence_Brio];
  const int32_t channels = std::min<int32_t>(ActiveDacChannels_Brio, MaxSequence_Brio);
  if (!IsBoard()) {
    const int64_t total = perChannel * channels;
    if (total > INT32_MAX / 2 || count < 1) {
      Fail_Brio("No DAC data to append.");
      return false;
    }
    if (compression > 1 && !CreateFifoBuffer_Brio(int32_t(total))) return false;
    // On the racks, outputs beyond the given buffers reuse the last buffer, and with compression
    // each is expanded into its own cache region.
    for (int32_t k = 0; k < channels; ++k) {
      list[k] = buffers[std::min<int32_t>(k, int32_t(buffers.size()) - 1)];
      if (compression > 1) {
        int16_t* region = CacheRegion(k, int32_t(perChannel));
        for (int32_t i = 0; i < count; ++i) Set_VectorInt(region + int64_t(i) * compression, compression, list[k][i]);
        list[k] = region;
      }
    }
    if (ActiveBoard_Brio == Tavi900_Brio) {
      Result_Brio = Tavi900_AppendToFIFO(BrioData_Brio, channels, int32_t(perChannel), last, list);
    } else {
      Result_Brio = AppendToFifo_Tavi44Interface(int32_t(perChannel), list);
    }
    if (Result_Brio != 0) {
      ReportError_Brio();
      return false;
    }
    return true;
  }
  const int64_t total = perChannel * channels;
  if (total < 1) {
    Fail_Brio("No DAC data to append.");
    return false;
  }
  if (total > INT32_MAX / 2) {
    Fail_Brio("Coding error.");
    return false;
  }
  // On the boards, padded slots beyond the caller's outputs repeat buffer 0, as at the start.
  for (int32_t k = 0; k < channels; ++k) list[k] = k < ActiveDacWriteChan_Brio ? buffers[k] : buffers[0];
  const std::span<int16_t* const> padded(list, channels);
  if (PumpRun_Brio) {
    // The pump interleaves and queues the samples itself, so nothing goes to the FIFO here.
    if (!AppendData_ADTimerTask(count, compression, channels, padded)) {
      Fail_Brio("AD-timer task error.");
      return false;
    }
    return true;
  }
  if (!CreateFifoBuffer_Brio(int32_t(total))) return false;
  // The samples are interleaved into the cache and written in one block, and last reaches the
  // Brio-2's extra sample.
  FillDacCache_Brio(channels, count, compression, padded, 0, FifoCache_Brio);
  WriteToDacFIFO_Brio(FifoCache_Brio, int32_t(total), last);
  return Result_Brio == 0;
}

void Halt_Brio() {
  const uint8_t state = Status_Brio();
  // An idle device is left alone, so calling this twice stops the board only once.
  if (state == Acquiring_Brio || state == Ended_Brio) ForceHalt_Brio();
}

void ForceHalt_Brio() {
  if (!IsOpen_Brio()) return;
  // The pump is stopped and its reports delivered before the board stops. The state is idle
  // afterwards even when the stop call failed, and that failure stays in Result_Brio.
  Stop_ADTimerTask();
  DeliverReports_Brio();
  switch (ActiveBoard_Brio) {
    case Brio2_Brio:
      Result_Brio = Tavi2_Stop(BrioData_Brio);
      break;
    case Brio3_Brio:
      Result_Brio = Tavi3_Stop(BrioData_Brio);
      break;
    case Tavi900_Brio:
      Result_Brio = Tavi900_Stop(BrioData_Brio);
      break;
    case Tavi44_Brio:
      Result_Brio = Stop_Tavi44Interface();
      break;
    default:
      break;
  }
  SetState_Brio(Idle_Brio);
}

// Blocking run: it starts a complete, non-continuous run, asking for immediate reading, then waits
// for every input sample, or every stimulus sample when there are no inputs, and reads them. Every
// failure on the way halts the run.
bool PolyStimAndSample_Brio(int32_t nDac, int32_t nAdc, int32_t dacPoints, int32_t adcPoints, uint16_t mode,
                            std::span<const uint16_t> dacList, std::span<const uint16_t> adcList, double& interval,
                            std::span<int16_t* const> dacBuffers, std::span<int16_t* const> adcBuffers) {
  const bool noInput = int64_t(nAdc) * adcPoints <= 0;
  if (RunsEnded_BrioBase()) return false;
  bool immediate = true;
  if (!StartStimAndSample_Brio(nDac, nAdc, dacPoints, adcPoints, mode, dacList, adcList, interval, dacBuffers,
                               adcBuffers, immediate, true, false)) {
    return false;
  }
  if (!immediate) {
    // The wait is for the whole count: for stimulus points when nothing is recorded, otherwise for
    // input points.
    const int32_t target = noInput ? dacPoints : adcPoints;
    for (;;) {
      int32_t available = 0;
      bool running = false;
      bool timeout = false;
      if (!AvailableStimAndSample_Brio(available, running, timeout)) {
        Halt_Brio();
        return false;
      }
      if (available >= target) break;
      if (!running) {
        Fail_Brio("Acquisition Failed.");
        Halt_Brio();
        return false;
      }
      if (timeout) {
        Fail_Brio("Acquisition Timeout.");
        Halt_Brio();
        return false;
      }
      if (SpinCursor_BrioBase) SpinWaitCursor_Brio();
      if (RunsEnded_BrioBase()) {
        Halt_Brio();
        return false;
      }
      // Sleep about as long as the missing samples take, so the poll neither
      // spins nor lets the FIFO run full (a timed wait would spin through
      // spans this short, and the monitor reads the inputs this way at idle).
      const double missing = double(target - std::max(available, 0)) * interval;
      SleepSeconds(std::clamp(missing, 1e-4, 0.01));
    }
  }
  // An immediate run already holds its data, and a run without inputs has nothing to read, so both
  // only halt.
  if (immediate || noInput) {
    Halt_Brio();
    return true;
  }
  return ReadStimAndSample_Brio(nAdc, adcPoints, true, adcBuffers);
}

// Returns clipping flags and clears them on the device. A board gives one bit, a rack 8 bits, and
// the Tavi44 its 16. Any failure returns 0.
uint32_t ReadClippingAndClear_Brio() {
  if (!IsOpen_Brio()) return 0;
  Flush_Brio();
  uint32_t result = 0;
  switch (ActiveBoard_Brio) {
    case Brio2_Brio:
    case Brio3_Brio: {
      bool clipping = false;
      Result_Brio = ActiveBoard_Brio == Brio2_Brio ? Tavi2_IsClipping(BrioData_Brio, clipping)
                                                   : Tavi3_IsClipping(BrioData_Brio, clipping);
      if (clipping) result = 1;
      break;
    }
    case Tavi900_Brio: {
      uint32_t word = 0;
      Result_Brio = Tavi900_GetClipping(BrioData_Brio, word);
      // The low four bits of each half-word are packed side by side: word 0x00030005 gives 0x35.
      result = (word & 0xFu) | (((word >> 16) & 0xFu) << 4);
      break;
    }
    case Tavi44_Brio: {
      uint16_t clipped = 0;
      Result_Brio = ReadClippingAndClear_Tavi44Interface(clipped);
      result = clipped;
      break;
    }
    default:
      break;
  }
  if (Result_Brio != 0) {
    ReportError_Brio();
    return 0;
  }
  return result;
}

// Reads at most a FIFO's length of samples from a board.
void ReadFromAdcFIFO_Brio(int16_t* buffer, int32_t count) {
  if (!IsOpen_Brio() || count < 1 || buffer == nullptr) return;
  if (!IsBoard()) {
    NotAllowed_Brio("ReadFromAdcFIFO");
    return;
  }
  count = std::min(count, FIFOLength_BrioBase);
  if (DebugStatus_BrioDebug == 3) FifoTrace("ReadFromAdcFIFO  ", count, FIFOReset_Brio ? ", FIFOReset" : "", false);
  // The first read after a sequence load throws away the pipeline samples into scratch. Both flags
  // are cleared even when that read fails, so it is done once.
  if (FIFOReset_Brio) {
    int16_t pipeline[PipelineScratch];
    const int32_t n = std::clamp(PipelineLength_Brio, 0, PipelineScratch);
    if (n > 0) {
      Result_Brio = ActiveBoard_Brio == Brio2_Brio ? Tavi2_ReadFIFO(BrioData_Brio, n, pipeline)
                                                   : Tavi3_ReadFIFO(BrioData_Brio, n, pipeline);
    }
    PipelineLength_Brio = 0;
    FIFOReset_Brio = false;
    if (Result_Brio != 0) {
      ReportError_Brio();
      return;
    }
  }
  Result_Brio = ActiveBoard_Brio == Brio2_Brio ? Tavi2_ReadFIFO(BrioData_Brio, count, buffer)
                                               : Tavi3_ReadFIFO(BrioData_Brio, count, buffer);
  if (Result_Brio != 0) ReportError_Brio();
}

// Writes at most a FIFO's length of samples to a board. On a Brio-2 the last block takes one
// sample more, so the buffer must hold a sample past count; the FIFO cache keeps extra samples for
// that.
void WriteToDacFIFO_Brio(const int16_t* buffer, int32_t count, bool last) {
  if (!IsOpen_Brio() || count < 1 || buffer == nullptr) return;
  if (!IsBoard()) {
    NotAllowed_Brio("WriteToDacFIFO");
    return;
  }
  if (DebugStatus_BrioDebug == 3) {
    FifoTrace("WriteToDacFIFO   ", count, count > FIFOLength_BrioBase ? ", Count > FIFOLength" : "", false);
  }
  count = std::min(count, FIFOLength_BrioBase);
  if (ActiveBoard_Brio == Brio2_Brio) {
    // The Brio-2 plays a block out only with the sample after it.
    if (last) ++count;
    Result_Brio = Tavi2_WriteFIFO(BrioData_Brio, count, buffer);
  } else {
    Result_Brio = Tavi3_WriteFIFO(BrioData_Brio, count, buffer);
  }
  if (Result_Brio != 0) ReportError_Brio();
}

// Each of the count outputs is the average of the first min(compression, average) samples of a
// repeat run, taken channels apart. An average below 1 keeps the first sample. With compression 4
// and average 2, samples 10 and 13 give 11, because the division truncates.
void CompressData_Brio(const int16_t* source, int16_t* destination, int32_t count, int32_t compression, int32_t average,
                       int32_t channels) {
  if (destination == nullptr || source == nullptr) return;
  const int32_t n = std::max(std::min(compression, average), 1);
  const int64_t step = int64_t(compression) * channels;
  for (int32_t i = 0; i < count; ++i) {
    const int16_t* group = source + i * step;
    int32_t sum = 0;
    for (int32_t j = 0; j < n; ++j) sum += group[int64_t(j) * channels];
    destination[i] = int16_t(sum / n);
  }
}
