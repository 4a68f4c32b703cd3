/*
 * Manages two contiguous heap blocks for acquisition, one holding 16-bit AD buffers and one
 * holding float trace slots, and carves each block into per-buffer pieces. Sizes come either from
 * the pooled stimulation sequence or from equal counts passed in by the continuous path. Both
 * paths fill the size tables, call EnsureBlocks, which reallocates a block only when it is absent
 * or too small, and then call LayOut, which derives every further address from entry 0. Only entry
 * 0 of each pointer table owns memory. The buffer counts are zeroed before allocating and set only
 * after it succeeds.
 */
#include "acquisition/ContAlloc.h"

#include <algorithm>
#include <cstring>

#include "acquisition/MemoryUsage.h"
#include "acquisition/StimRun.h"
#include "runtime/Buffer.h"
#include "runtime/Bytes.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"
#include "appenv/Alert.h"
#include "stimulus/Stim.h"
#include "stimulus/StimDecode.h"

// Entry 0 owns the AD block; later entries point into it and are rebuilt by LayOut.
int16_t* AdcBuffer_ContAlloc[MaxAdcBuffers_ContAlloc];
int32_t AdcSizes_ContAlloc[MaxAdcBuffers_ContAlloc];
// Stays 0 while an allocation is in progress or after one fails, so no buffers are reported in
// use.
int32_t AdcBuffers_ContAlloc = 0;
// Byte size of the block at entry 0, used both to decide whether it must grow and to deallocate
// it.
int32_t AdcTotalBytes_ContAlloc = 0;
// Entry 0 owns the trace block; later entries are byte addresses of slots inside it.
uint8_t* TrcBuffer_ContAlloc[MaxTrcBuffers_ContAlloc];
int32_t TrcSizes_ContAlloc[MaxTrcBuffers_ContAlloc];
int32_t TrcBuffers_ContAlloc = 0;
// Byte size of the trace block, with the same two uses as AdcTotalBytes_ContAlloc.
int32_t TrcTotalBytes_ContAlloc = 0;

namespace {

StimChannelRecord* Channel(StimulationRecord* sequence, int32_t entry) {
  return static_cast<StimChannelRecord*>(Get_Tree(sequence, entry));
}

// Floor for the AD block: MaxStimPoints x MaxStimTraces 16-bit samples, multiplied in 64 bits so
// the product cannot wrap. For example, 10000 points x 4 traces gives 80000 bytes.
int64_t MinimumAdcBytes() {
  return int64_t(State_StimBase.MaxStimPoints) * State_StimBase.MaxStimTraces * 2;
}

// Floor for the trace block at 128 bytes per sample point, the same as 32 slots of 4-byte points
// without their slot extras.
int64_t MinimumTraceBytes() { return int64_t(State_StimBase.MaxSamplePoints) * 128; }

// Sizes recorded per AD buffer in counting order; stops counting sizes past the
// table but keeps counting buffers, so that too many are refused.
int64_t AdcBufferPoints(StimulationRecord* sequence, int32_t& count) {
  count = 0;
  int64_t sum = 0;
  bool digital = false;
  const int32_t channels = Entries_Tree(sequence);
  // Stored channels are counted in the first pass and non-stored ones in the second, so buffer
  // order is stored channels first.
  for (int pass = 0; pass < 2; ++pass) {
    const bool stored = pass == 0;
    for (int32_t i = 1; i <= channels; ++i) {
      StimChannelRecord* channel = Channel(sequence, i);
      if (channel->StoreAdc != stored) continue;
      const uint8_t kind = channel->AdcMode;
      bool takes = kind == ModeAnalog_Stim;
      // All digital port and bit channels share one buffer: only the first digital channel met, in
      // either pass, takes it.
      if ((kind == ModeDigitalPort_Stim || kind == ModeDigitalBit_Stim) && !digital) {
        takes = true;
        digital = true;
      }
      if (!takes) continue;
      StimChannelRecord* source = GetChannelDASource_StimDecode(channel, sequence);
      // A channel with no DA source gets no buffer and adds no points.
      if (source == nullptr) continue;
      const int32_t points = MaxChannelTemplatePoints_StimDecode(sequence, source);
      if (count < MaxAdcBuffers_ContAlloc) AdcSizes_ContAlloc[count] = points;
      ++count;
      sum += points;
    }
  }
  // The sum is in samples; the caller doubles it to get bytes.
  return sum;
}

// Trace buffers in the order the sweep set-up creates the trace records.
int64_t TraceBufferBytes(StimulationRecord* sequence, int32_t& count) {
  count = 0;
  int64_t bytes = 0;
  const int32_t channels = Entries_Tree(sequence);
  // Adds `buffers` slots for one channel, each of 4 x points + SlotExtra bytes. For example, 1000
  // points give 4064 bytes per slot.
  auto add = [&](StimulationRecord* seq, StimChannelRecord* channel, int32_t buffers) {
    StimChannelRecord* source = GetChannelDASource_StimDecode(channel, seq);
    if (source == nullptr) return;
    const int32_t points = MaxChannelPoints_StimDecode(seq, source, channel);
    for (int32_t b = 0; b < buffers; ++b) {
      if (count < MaxTrcBuffers_ContAlloc) TrcSizes_ContAlloc[count] = points;
      ++count;
      bytes += 4 * int64_t(points) + SlotExtra_ContAlloc;
    }
  };
  // A negative leak count counts as no leaks.
  const int32_t leaks = std::max(sequence->NumberLeaks, 0);
  // The four passes run in this order: stored recorded channels, stored analog leak traces,
  // non-stored recorded channels, then the remaining analog leak traces. LeakStoreMode 2 adds one
  // slot per leak, so 3 leaks give 1 + 3 = 4 slots for that channel's leak trace.
  for (int32_t i = 1; i <= channels; ++i) {
    StimChannelRecord* c = Channel(sequence, i);
    if (c->StoreAdc && c->AdcMode >= 1 && c->AdcMode <= 4) add(sequence, c, 1);
  }
  for (int32_t i = 1; i <= channels; ++i) {
    StimChannelRecord* c = Channel(sequence, i);
    if (c->StoreAdc && c->AdcMode == ModeAnalog_Stim && (c->LeakStoreMode == 1 || c->LeakStoreMode == 2))
      add(sequence, c, 1 + (c->LeakStoreMode == 2 ? leaks : 0));
  }
  for (int32_t i = 1; i <= channels; ++i) {
    StimChannelRecord* c = Channel(sequence, i);
    if (!c->StoreAdc && c->AdcMode >= 1 && c->AdcMode <= 4) add(sequence, c, 1);
  }
  for (int32_t i = 1; i <= channels; ++i) {
    StimChannelRecord* c = Channel(sequence, i);
    // Catches leak traces of non-stored analog channels in any non-zero mode, and those of stored
    // channels in mode 3, which the second pass skipped.
    if (c->AdcMode == ModeAnalog_Stim && c->LeakStoreMode != 0 && (!c->StoreAdc || c->LeakStoreMode == 3))
      add(sequence, c, 1 + (c->LeakStoreMode == 2 ? leaks : 0));
  }
  return bytes;
}

// Frees only the block at entry 0, using its recorded size. Entries 1 and up are cleared by
// EnsureBlocks or InitModule_ContAlloc, not here.
void ReleaseTraceBlock() {
  void* block = TrcBuffer_ContAlloc[0];
  if (block != nullptr) Deallocate_Buffer(State_StimBase.ScratchHeap, TrcTotalBytes_ContAlloc, block);
  TrcBuffer_ContAlloc[0] = nullptr;
  TrcTotalBytes_ContAlloc = 0;
}

void ReleaseAdcBlock() {
  void* block = AdcBuffer_ContAlloc[0];
  if (block != nullptr) Deallocate_Buffer(State_StimBase.ScratchHeap, AdcTotalBytes_ContAlloc, block);
  AdcBuffer_ContAlloc[0] = nullptr;
  AdcTotalBytes_ContAlloc = 0;
}

// Refuses sizes above INT32_MAX because the heap call takes a 32-bit size. The block comes back
// zero-filled. The total is written only on success, so after a release it stays 0 on failure.
bool AllocateBlock(int64_t bytes, void*& block, int32_t& total) {
  block = nullptr;
  if (bytes > INT32_MAX) return false;
  Allocate_Buffer(State_StimBase.ScratchHeap, int32_t(bytes), block);
  if (block == nullptr) return false;
  SetArray_Bytes(block, int32_t(bytes), 0);
  total = int32_t(bytes);
  return true;
}

// Grows whichever block is too small (the trace block is returned first).
bool EnsureBlocks(int64_t adcBytes, int64_t traceBytes, ConstStringRef adcText, ConstStringRef traceText) {
  const bool traceShort = TrcBuffer_ContAlloc[0] == nullptr || TrcTotalBytes_ContAlloc < traceBytes;
  const bool adcShort = AdcBuffer_ContAlloc[0] == nullptr || AdcTotalBytes_ContAlloc < adcBytes;
  // Both short blocks are freed before anything is allocated. A block that is large enough is kept
  // with its old contents.
  if (traceShort) ReleaseTraceBlock();
  if (adcShort) ReleaseAdcBlock();
  // Entries past 0 are cleared because LayOut rebuilds them from the new counts.
  std::fill(AdcBuffer_ContAlloc + 1, AdcBuffer_ContAlloc + MaxAdcBuffers_ContAlloc, nullptr);
  std::fill(TrcBuffer_ContAlloc + 1, TrcBuffer_ContAlloc + MaxTrcBuffers_ContAlloc, nullptr);
  if (adcShort) {
    void* block = nullptr;
    // If the AD block fails, a short trace block has already been freed and stays unallocated.
    if (!AllocateBlock(adcBytes, block, AdcTotalBytes_ContAlloc)) {
      ErrorAlert_MemoryUsage(adcText);
      return false;
    }
    AdcBuffer_ContAlloc[0] = static_cast<int16_t*>(block);
  }
  if (traceShort) {
    void* block = nullptr;
    if (!AllocateBlock(traceBytes, block, TrcTotalBytes_ContAlloc)) {
      ErrorAlert_MemoryUsage(traceText);
      return false;
    }
    TrcBuffer_ContAlloc[0] = static_cast<uint8_t*>(block);
  }
  return true;
}

// Each entry is the previous one plus the previous buffer's size. AD arithmetic is on int16_t, so
// sizes count samples; trace arithmetic is on bytes. For example, AD sizes 1000 and 500 put entry
// 1 at entry 0 + 1000 samples, and a 1000-point trace slot puts the next slot 4064 bytes further
// on.
void LayOut() {
  for (int32_t i = 1; i < AdcBuffers_ContAlloc; ++i)
    AdcBuffer_ContAlloc[i] = AdcBuffer_ContAlloc[i - 1] + AdcSizes_ContAlloc[i - 1];
  for (int32_t i = 1; i < TrcBuffers_ContAlloc; ++i)
    TrcBuffer_ContAlloc[i] = TrcBuffer_ContAlloc[i - 1] + 4 * int64_t(TrcSizes_ContAlloc[i - 1]) + SlotExtra_ContAlloc;
}

}  // namespace

bool AllocateAdcAndTraceBuffers_ContAlloc() {
  StimulationRecord* sequence = AqDescr_StimRun.PoolStim;
  if (sequence == nullptr) return false;
  int32_t adcs = 0;
  int32_t traces = 0;
  std::fill(std::begin(AdcSizes_ContAlloc), std::end(AdcSizes_ContAlloc), 0);
  std::fill(std::begin(TrcSizes_ContAlloc), std::end(TrcSizes_ContAlloc), 0);
  // Bytes are 2 x the summed samples, but never below the floor. For example, two buffers of 5000
  // samples need 20000 bytes.
  const int64_t adcBytes = std::max(2 * AdcBufferPoints(sequence, adcs), MinimumAdcBytes());
  // Checked after the sum, so an overflowing count is refused rather than silently truncated.
  if (adcs > MaxAdcBuffers_ContAlloc) {
    OK_Alert(ConstStringRef("Too many AD-Channels!"));
    return false;
  }
  const int64_t traceBytes = std::max(TraceBufferBytes(sequence, traces), MinimumTraceBytes());
  if (traces > MaxTrcBuffers_ContAlloc) {
    OK_Alert(ConstStringRef("Too many Traces!"));
    return false;
  }
  // Zeroed before EnsureBlocks so that a failed allocation leaves no buffers in use.
  AdcBuffers_ContAlloc = 0;
  TrcBuffers_ContAlloc = 0;
  if (!EnsureBlocks(adcBytes, traceBytes, ConstStringRef("Adc Buffers could not be allocated."),
                    ConstStringRef("Trace Buffers could not be allocated.")))
    return false;
  AdcBuffers_ContAlloc = adcs;
  TrcBuffers_ContAlloc = traces;
  LayOut();
  return true;
}

// Gives every buffer the same size. Trace count is capped at 32 and AD count is clamped to 0..22;
// adcPoints counts 16-bit units. For example, 3 traces of 1000 points need (4000 + 64) x 3 = 12192
// bytes, raised to MinimumTraceBytes if that is larger.
bool AllocateBuffers_ContAlloc(int32_t traces, int32_t adcs, int32_t tracePoints, int32_t adcPoints) {
  if (traces < 1) return false;
  traces = std::min(traces, MaxTrcBuffers_ContAlloc);
  adcs = std::clamp(adcs, 0, MaxAdcBuffers_ContAlloc);
  const int64_t adcBytes = std::max(int64_t(adcPoints) * 2 * adcs, MinimumAdcBytes());
  const int64_t traceBytes = std::max((int64_t(tracePoints) * 4 + SlotExtra_ContAlloc) * traces, MinimumTraceBytes());
  std::fill(std::begin(AdcSizes_ContAlloc), std::end(AdcSizes_ContAlloc), 0);
  std::fill(std::begin(TrcSizes_ContAlloc), std::end(TrcSizes_ContAlloc), 0);
  AdcBuffers_ContAlloc = 0;
  TrcBuffers_ContAlloc = 0;
  if (!EnsureBlocks(adcBytes, traceBytes, ConstStringRef("Continuous Adc Buffers could not be allocated."),
                    ConstStringRef("Continuous Trace Buffers could not be allocated.")))
    return false;
  // Sizes are written only after both blocks exist, so LayOut spaces the buffers by them.
  std::fill(AdcSizes_ContAlloc, AdcSizes_ContAlloc + adcs, adcPoints);
  std::fill(TrcSizes_ContAlloc, TrcSizes_ContAlloc + traces, tracePoints);
  AdcBuffers_ContAlloc = adcs;
  TrcBuffers_ContAlloc = traces;
  LayOut();
  return true;
}

int32_t AdcBufCount_ContAlloc() { return AdcBuffers_ContAlloc; }

// After a layout, entries at or past the count are null, except entry 0, which holds the block
// whenever one exists.
int16_t* AdcBufferAdr_ContAlloc(int32_t index) {
  if (index < 0 || index >= MaxAdcBuffers_ContAlloc) return nullptr;
  return AdcBuffer_ContAlloc[index];
}

int16_t* const* AdcBufArray_ContAlloc() { return AdcBuffer_ContAlloc; }

// Positions are 1-based. Samples begin SlotLead (16) bytes into the slot, which leaves 48 bytes of
// the 64-byte extra after them.
float* TrcBufferAdr_ContAlloc(int32_t position) {
  if (position < 1 || position > MaxTrcBuffers_ContAlloc) return nullptr;
  uint8_t* slot = TrcBuffer_ContAlloc[position - 1];
  return slot == nullptr ? nullptr : reinterpret_cast<float*>(slot + SlotLead_ContAlloc);
}

// Counts sample bytes only, without the slot extra; an unused position gives 0 because its size is
// zeroed.
int32_t AllocatedBytes_ContAlloc(int32_t position) {
  if (position < 1 || position > MaxTrcBuffers_ContAlloc) return 0;
  return 4 * TrcSizes_ContAlloc[position - 1];
}

// Frees both blocks first, because InitModule_ContAlloc only clears the tables and frees nothing.
void DeallocateTraceAndAdcBuffers_ContAlloc() {
  ReleaseTraceBlock();
  ReleaseAdcBlock();
  InitModule_ContAlloc();
}

void InitModule_ContAlloc() {
  std::fill(std::begin(AdcBuffer_ContAlloc), std::end(AdcBuffer_ContAlloc), nullptr);
  std::fill(std::begin(AdcSizes_ContAlloc), std::end(AdcSizes_ContAlloc), 0);
  std::fill(std::begin(TrcBuffer_ContAlloc), std::end(TrcBuffer_ContAlloc), nullptr);
  std::fill(std::begin(TrcSizes_ContAlloc), std::end(TrcSizes_ContAlloc), 0);
  AdcBuffers_ContAlloc = 0;
  AdcTotalBytes_ContAlloc = 0;
  TrcBuffers_ContAlloc = 0;
  TrcTotalBytes_ContAlloc = 0;
}
