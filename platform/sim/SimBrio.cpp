/*
 * Simulates two kinds of data-acquisition hardware on top of the simulated world: sequenced boards
 * (Brio-2 and Brio-3) with one output FIFO and one input FIFO, and racks with one FIFO per
 * configured channel. Each device's SimBoardState is guarded by its own mutex, and every public
 * call locks it through WithBoard or WithRack. Nothing runs in the background: calls that read or
 * write FIFOs first run Advance or AdvanceRack, which use the system clock to convert every frame
 * due since the run started. World reads and writes happen under the world mutex, which is always
 * taken after the board mutex. Calls follow the order open, initialize, configure, start, stream,
 * stop.
 */
#include "platform/sim/SimBrio.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <vector>

#include "platform/sim/SimWorldInternal.h"
#include "platform/sys/SysClock.h"

namespace {

// A bounded FIFO of samples.
class Ring {
 public:
  // Allocates at least one slot, so Capacity() is never zero and the wrap arithmetic never divides
  // or indexes into an empty buffer; contents are discarded.
  void Reset(size_t capacity) {
    buffer_.assign(std::max<size_t>(capacity, 1), 0);
    head_ = size_ = 0;
  }
  void Clear() { head_ = size_ = 0; }
  size_t Size() const { return size_; }
  size_t Capacity() const { return buffer_.size(); }
  size_t Room() const { return buffer_.size() - size_; }
  bool Full() const { return size_ == buffer_.size(); }
  // Does not check Full(); callers must check first, or the write overwrites the oldest sample
  // while size_ grows past capacity.
  void Push(int16_t v) {
    size_t at = head_ + size_;
    if (at >= buffer_.size()) at -= buffer_.size();
    buffer_[at] = v;
    ++size_;
  }
  // Does not check for emptiness; callers must know Size() > 0.
  int16_t Pop() {
    const int16_t v = buffer_[head_];
    if (++head_ == buffer_.size()) head_ = 0;
    --size_;
    return v;
  }
  // Copies in at most two runs, up to the end of the buffer and then from index 0; callers must
  // first check n <= Room().
  void PushBlock(const int16_t* src, size_t n) {
    while (n > 0) {
      size_t at = head_ + size_;
      if (at >= buffer_.size()) at -= buffer_.size();
      const size_t run = std::min(n, buffer_.size() - at);
      std::copy_n(src, run, buffer_.begin() + static_cast<std::ptrdiff_t>(at));
      size_ += run;
      src += run;
      n -= run;
    }
  }
  // Mirror of PushBlock: at most two runs starting at head_; callers must first check n <= Size().
  void PopBlock(int16_t* dst, size_t n) {
    while (n > 0) {
      const size_t run = std::min(n, buffer_.size() - head_);
      std::copy_n(buffer_.begin() + static_cast<std::ptrdiff_t>(head_), run, dst);
      head_ += run;
      if (head_ == buffer_.size()) head_ = 0;
      size_ -= run;
      dst += run;
      n -= run;
    }
  }

 private:
  std::vector<int16_t> buffer_;
  size_t head_ = 0, size_ = 0;
};

// One configured rack channel: its direction, the program's port number, the timing passed to
// RackSetChannel, and its own sample FIFO (outputs waiting to play, or inputs waiting to be read).
struct RackChannel {
  bool output = false;
  int32_t port = 0;
  double slotTime = 0.0;
  double offset = 0.0;
  int32_t ticks = 1;
  Ring data;
  int16_t last = 0;
};

constexpr double RackTick = 5e-6;
// What the framework's global configuration asked for; every world starts
// with the racks' own size.
constexpr int32_t DefaultRackFifoBytes = 1048576 * 4;
// Read only by RackOpen_SimBrio, so a change takes effect for racks opened afterwards.
std::atomic<int32_t> RackFifoBytes{DefaultRackFifoBytes};

}  // namespace

// Per-device state for both board families. Fields under the first group serve sequenced boards;
// the rack group serves racks. Every field is accessed only with mutex held.
struct SimBoardState {
  std::mutex mutex;
  int32_t device = -1;
  SimBoardKind kind = SimBoardKind::Brio3;
  int32_t fifoSize = 0;
  bool open = false;
  bool initialized = false;
  // Brio-2 and Brio-3
  double secPerTick = 1e-6;
  int32_t ticks = 0;
  std::vector<uint16_t> sequence;
  bool running = false;
  bool waitingTrigger = false;
  bool outputsOn = false;
  bool stopOnOverflow = true;
  bool stopOnUnderrun = true;
  bool outputsStopped = false;
  double startTime = 0.0;
  int64_t frames = 0;
  Ring out, in, pipeline;
  bool overflow = false;
  int32_t spurious = 0;
  int32_t failing = 0;  // calls still to answer "not responding" (-1: all)
  int64_t played = 0;
  int64_t underruns = 0;
  // Per-input range codes (0..3) set by SetRanges_SimBrio; Convert uses only entries 0..7 to
  // choose the ADC scale.
  uint32_t ranges[22] = {};
  // racks
  int32_t initCalls = 0;
  std::vector<RackChannel> channels;
  bool channelsReady = false;
  int32_t rackFifo = 0;
  bool rackOverflow[2] = {false, false};
};

// Builds the state for one device with nothing open. Brio-3 ticks are 1.25 µs and other kinds 1
// µs.
SimBoardState* NewBoardState_SimBrio(int32_t device, const SimBoardConfig& config) {
  auto* s = new SimBoardState;  // owned by the world's device record
  s->device = device;
  s->kind = config.kind;
  s->secPerTick = config.kind == SimBoardKind::Brio3 ? 1.25e-6 : 1e-6;
  // A configured size wins; otherwise Brio-2 gets 16383 samples, Brio-3 gets 262144 and racks get
  // 1048576 (racks size their FIFOs from rackFifo at open, not from this).
  const int32_t fifo = config.fifo_size > 0 ? config.fifo_size
                       : config.kind == SimBoardKind::Brio2 ? 16383
                       : config.kind == SimBoardKind::Brio3 ? 262144
                                                            : 1048576;
  s->fifoSize = fifo;
  return s;
}

void DeleteBoardState_SimBrio(SimBoardState* state) { delete state; }

// Restores the rack FIFO size that SetRackFifoBytes_SimBrio may have changed, so one world's
// setting does not leak into the next.
void ResetGlobals_SimBrio() { RackFifoBytes.store(DefaultRackFifoBytes); }

namespace {

// Returns null both for unknown devices and for a kind mismatch, so board calls on a rack (or the
// reverse) fail as a bad device.
SimBoardState* Board(int32_t device, bool racks) {
  SimBoardState* s = BoardState_SimWorld(device);
  if (s == nullptr) return nullptr;
  if ((s->kind == SimBoardKind::Racks) != racks) return nullptr;
  return s;
}

// Scale for a Brio-3 range code: 0 gives 3200, 1 gives 6400, 2 gives 16000, 3 gives 32000. Other
// callers pass 3200 directly.
double UnitsPerVolt(uint32_t code) {
  switch (code) {
    case 1: return 3200.0 * 2;
    case 2: return 3200.0 * 5;
    case 3: return 3200.0 * 10;
    default: return 3200.0;
  }
}

// Samples of the input pipeline before the first conversion: as the
// interface layer counts them for the running sequence.
size_t PipelineOf(const SimBoardState& s) {
  const size_t n = s.sequence.size();
  // Example: a 4-word Brio-3 sequence gives 2*4+3 = 11 delayed samples; a one-word sequence or any
  // Brio-2 gives 5.
  if (s.kind == SimBoardKind::Brio3 && n > 1) return 2 * n + 3;
  return 5;
}

// Decodes the output target from a sequence word. On a Brio-3, bits 11-13 pick DAC 0-3, digital
// channel 9 (code 4) or 8 (code 5); codes 6 and 7 write nothing.
void PlayOutput(SimBoardState& s, uint16_t word, int16_t value, double t) {
  if (s.kind == SimBoardKind::Brio3) {
    const int32_t code = (word >> 11) & 7;
    if (code < 4) WriteDacLocked_SimWorld(s.device, code, value, t);
    else if (code == 4) WriteDigitalLocked_SimWorld(s.device, 9, static_cast<uint16_t>(value), t);
    else if (code == 5) WriteDigitalLocked_SimWorld(s.device, 8, static_cast<uint16_t>(value), t);
  } else if ((word & 0x40) != 0) {
    WriteDigitalLocked_SimWorld(s.device, 8, static_cast<uint16_t>(value), t);
  } else {
    // Brio-2 DACs are numbered in reverse: bits 3-4 equal to 1 (word 0x08) write DAC 2.
    WriteDacLocked_SimWorld(s.device, 3 - ((word >> 3) & 3), value, t);
  }
}

// Decodes the input source. Brio-3 bits 7-10 pick ADC 0-7 at that input's range scale, or digital
// channel 16 for code 8; codes 9-15 read as 0. Brio-2 reads digital 16 when bit 0x20 is set, else
// ADC 7 minus bits 0-2.
int16_t Convert(SimBoardState& s, uint16_t word, double t) {
  if (s.kind == SimBoardKind::Brio3) {
    const int32_t code = (word >> 7) & 15;
    if (code == 8) return static_cast<int16_t>(ReadDigitalLocked_SimWorld(s.device, 16, t));
    if (code > 7) return 0;
    return ReadAdcLocked_SimWorld(s.device, code, t, UnitsPerVolt(s.ranges[code]));
  }
  if ((word & 0x20) != 0) return static_cast<int16_t>(ReadDigitalLocked_SimWorld(s.device, 16, t));
  return ReadAdcLocked_SimWorld(s.device, 7 - (word & 7), t, 3200.0);
}

// The pipeline holds exactly PipelineOf samples (see Start), so pushing then popping delays each
// conversion by that many samples and the first ones the program reads are PipelineJunk_SimBrio.
// When the input FIFO is full the delayed sample is dropped and overflow is latched.
void PushInput(SimBoardState& s, int16_t value) {
  s.pipeline.Push(value);
  const int16_t v = s.pipeline.Pop();
  if (s.in.Full()) {
    s.overflow = true;
    if (s.stopOnOverflow) s.running = false;
    return;
  }
  s.in.Push(v);
}

// Converts every frame that was due by now (board lock held).
void Advance(SimBoardState& s) {
  // No frames elapse before a trigger, with no sequence or ticks, or while the world marks the
  // board dead; frames that would have been due then are not caught up later unless startTime
  // moves.
  if (!s.running || s.waitingTrigger || s.sequence.empty() || s.ticks < 1) return;
  if (BoardConfig_SimWorld(s.device).dead) return;
  const double now = Now_SysClock();
  const size_t len = s.sequence.size();
  const double slot = s.ticks * s.secPerTick;
  const double frameTime = slot * static_cast<double>(len);
  if (now < s.startTime) return;
  // Frame 0 is due at startTime itself, hence the +1; the 1e-9 keeps an exact multiple from
  // rounding down. Example: ticks 10 on a Brio-3 gives a 12.5 µs slot; 4 words give a 50 µs frame;
  // 120 µs after start, floor(2.4)+1 = 3 frames are due.
  const int64_t due = static_cast<int64_t>(std::floor((now - s.startTime) / frameTime + 1e-9)) + 1;
  // Board mutex is already held by the caller; taking the world mutex second keeps the same lock
  // order as every other path here.
  std::lock_guard world(Mutex_SimWorld());
  while (s.frames < due && s.running) {
    const double t0 = s.startTime + static_cast<double>(s.frames) * frameTime;
    const bool outputs = s.outputsOn && !s.outputsStopped;
    // A Brio-2 needs two samples queued to play one, so its last written sample stays in the FIFO
    // until another arrives.
    const size_t need = s.kind == SimBoardKind::Brio2 ? 2 : 1;
    // Without this shortcut a long idle run would loop over every elapsed frame only to overflow;
    // it jumps straight to due, counting each skipped frame as one underrun when outputs are on.
    if ((!outputs || s.out.Size() < need) && s.in.Full()) {
      // Nothing left to play and no room: the rest of the time only overflows.
      if (outputs) s.underruns += due - s.frames;
      s.overflow = true;
      if (s.stopOnOverflow) s.running = false;
      s.frames = due;
      break;
    }
    if (outputs) {
      // Every output sample of a frame is written at the frame start t0. An underrun stops playing
      // for the rest of this frame only; outputsStopped stops it for the run.
      for (size_t k = 0; k < len; ++k) {
        // The Brio-2 plays a sample once the next one is in its FIFO.
        if (s.out.Size() < need) {
          ++s.underruns;
          if (s.stopOnUnderrun) s.outputsStopped = true;
          break;
        }
        PlayOutput(s, s.sequence[k], s.out.Pop(), t0);
        ++s.played;
      }
    }
    // Inputs are sampled at their own slot times within the frame, and the loop stops as soon as
    // an overflow stops the run.
    for (size_t k = 0; k < len && s.running; ++k) {
      PushInput(s, Convert(s, s.sequence[k], t0 + static_cast<double>(k) * slot));
    }
    ++s.frames;
  }
}

// Shared gate for sequenced-board calls: looks up the device, takes its mutex for the whole call,
// and rejects closed boards. While failing is nonzero, each call returns NotResponding instead of
// running f; a positive count is used up one per call, a negative one fails every call.
template <typename F>
int32_t WithBoard(int32_t device, bool needOpen, F f) {
  SimBoardState* s = Board(device, false);
  if (s == nullptr) return BadDevice_SimBrio;
  std::lock_guard lock(s->mutex);
  if (needOpen && !s->open) return BadDevice_SimBrio;
  if (needOpen && s->failing != 0) {
    if (s->failing > 0) --s->failing;
    return NotResponding_SimBrio;
  }
  return f(*s);
}

// Same gate as WithBoard, but accepts only rack devices.
template <typename F>
int32_t WithRack(int32_t device, bool needOpen, F f) {
  SimBoardState* s = Board(device, true);
  if (s == nullptr) return BadDevice_SimBrio;
  std::lock_guard lock(s->mutex);
  if (needOpen && !s->open) return BadDevice_SimBrio;
  if (needOpen && s->failing != 0) {
    if (s->failing > 0) --s->failing;
    return NotResponding_SimBrio;
  }
  return f(*s);
}

}  // namespace

// ---- Brio-2 and Brio-3 ----

int32_t Open_SimBrio(int32_t device) {
  // Opening discards any previous sequence and FIFO contents; a second open without close returns
  // Busy. Ticks and ranges are kept from earlier sessions.
  SimBoardState* s = Board(device, false);
  if (s == nullptr) return NoSuchBoard_SimBrio;
  // Checked before locking, so an unresponsive board stays closed and can be opened once the world
  // reports it responding.
  if (!BoardConfig_SimWorld(device).responding) return NotResponding_SimBrio;
  std::lock_guard lock(s->mutex);
  if (s->open) return Busy_SimBrio;
  s->open = true;
  s->initialized = false;
  s->running = false;
  s->sequence.clear();
  s->out.Reset(static_cast<size_t>(s->fifoSize));
  s->in.Reset(static_cast<size_t>(s->fifoSize));
  return Ok_SimBrio;
}

// Stops any run; a later Open resets the FIFOs.
int32_t Close_SimBrio(int32_t device) {
  return WithBoard(device, true, [](SimBoardState& s) {
    s.open = false;
    s.running = false;
    return Ok_SimBrio;
  });
}

// Only modes 0, 1 and 2 are accepted; initialization stops any run and is required before
// SetSequence, InitializeAcquisition and Start.
int32_t Initialize_SimBrio(int32_t device, int32_t mode) {
  return WithBoard(device, true, [mode](SimBoardState& s) {
    if (mode < 0 || mode > 2) return BadArgument_SimBrio;
    s.initialized = true;
    s.running = false;
    return Ok_SimBrio;
  });
}

// Bypasses the open and failing checks and reports 0 for a closed board or a rack.
int32_t FifoSize_SimBrio(int32_t device) {
  SimBoardState* s = Board(device, false);
  if (s == nullptr) return 0;
  std::lock_guard lock(s->mutex);
  return s->open ? s->fifoSize : 0;
}

int32_t SetTicks_SimBrio(int32_t device, int32_t ticks) {
  return WithBoard(device, true, [ticks](SimBoardState& s) {
    if (ticks < 1) return BadArgument_SimBrio;
    // Frames due so far are converted with the old tick count before the new one takes effect.
    Advance(s);
    s.ticks = ticks;
    return Ok_SimBrio;
  });
}

int32_t SetSequence_SimBrio(int32_t device, int32_t length, const uint16_t* words) {
  return WithBoard(device, true, [&](SimBoardState& s) {
    // Both kinds accept 1 to 256 words.
    const int32_t max = s.kind == SimBoardKind::Brio2 ? 16 * 16 : 256;
    if (length < 1 || length > max || words == nullptr) return BadArgument_SimBrio;
    if (!s.initialized) return NotInitialized_SimBrio;
    s.sequence.assign(words, words + length);
    return Ok_SimBrio;
  });
}

// Stops the run and empties both FIFOs; output data must be written after this and before Start.
int32_t InitializeAcquisition_SimBrio(int32_t device) {
  return WithBoard(device, true, [](SimBoardState& s) {
    if (!s.initialized) return NotInitialized_SimBrio;
    s.running = false;
    s.out.Clear();
    s.in.Clear();
    s.overflow = false;
    return Ok_SimBrio;
  });
}

// Resets the run counters and timing, then primes the input pipeline. Start does not clear the
// FIFOs, so output samples written before it are played from the first frame.
int32_t Start_SimBrio(int32_t device, bool extTrigger, bool outputEnable, bool stopOnOverflow, bool stopOnUnderrun) {
  const int32_t status = WithBoard(device, true, [&](SimBoardState& s) {
    if (!s.initialized || s.sequence.empty() || s.ticks < 1) return NotInitialized_SimBrio;
    s.running = true;
    s.waitingTrigger = extTrigger;
    s.outputsOn = outputEnable;
    s.stopOnOverflow = stopOnOverflow;
    s.stopOnUnderrun = stopOnUnderrun;
    s.outputsStopped = false;
    s.overflow = false;
    s.startTime = Now_SysClock();
    s.frames = 0;
    s.played = 0;
    s.underruns = 0;
    const size_t p = PipelineOf(s);
    // Capacity p+1 leaves room for the push in PushInput before its pop, keeping exactly p samples
    // held.
    s.pipeline.Reset(p + 1);
    for (size_t i = 0; i < p; ++i) s.pipeline.Push(PipelineJunk_SimBrio);
    return Ok_SimBrio;
  });
  // Called after the board lock is released, only on success.
  if (status == Ok_SimBrio) BeginRun_SimWorld(device);
  return status;
}

int32_t WriteFifo_SimBrio(int32_t device, int32_t count, const int16_t* buffer) {
  return WithBoard(device, true, [&](SimBoardState& s) {
    if (count < 0 || (count > 0 && buffer == nullptr)) return BadArgument_SimBrio;
    Advance(s);
    // All or nothing: after advancing frees played samples, a write that does not fit entirely is
    // rejected and nothing is queued.
    if (static_cast<size_t>(count) > s.out.Room()) return FifoFull_SimBrio;
    s.out.PushBlock(buffer, static_cast<size_t>(count));
    return Ok_SimBrio;
  });
}

int32_t ReadFifo_SimBrio(int32_t device, int32_t count, int16_t* buffer) {
  return WithBoard(device, true, [&](SimBoardState& s) {
    if (count < 0 || (count > 0 && buffer == nullptr)) return BadArgument_SimBrio;
    Advance(s);
    // All or nothing: fewer available samples than requested returns FifoEmpty and reads nothing.
    if (static_cast<size_t>(count) > s.in.Size()) return FifoEmpty_SimBrio;
    s.in.PopBlock(buffer, static_cast<size_t>(count));
    return Ok_SimBrio;
  });
}

int32_t ReadAvailable_SimBrio(int32_t device, int32_t& count) {
  // Cleared first so a failing call reports zero.
  count = 0;
  return WithBoard(device, true, [&](SimBoardState& s) {
    Advance(s);
    count = static_cast<int32_t>(s.in.Size());
    return Ok_SimBrio;
  });
}

int32_t Clipping_SimBrio(int32_t device, bool& clipping) {
  clipping = false;
  return WithBoard(device, true, [&](SimBoardState& s) {
    Advance(s);
    // Nonzero clipping bits from the world for this device count as clipping.
    clipping = TakeClipping_SimWorld(s.device) != 0;
    return Ok_SimBrio;
  });
}

int32_t Overflow_SimBrio(int32_t device, bool& overflow) {
  overflow = false;
  return WithBoard(device, true, [&](SimBoardState& s) {
    Advance(s);
    overflow = s.overflow;
    // Each pending injected overflow makes one call report true without touching the real overflow
    // flag.
    if (s.spurious > 0) {
      --s.spurious;
      overflow = true;
    }
    return Ok_SimBrio;
  });
}

int32_t Stop_SimBrio(int32_t device) {
  return WithBoard(device, true, [](SimBoardState& s) {
    // Advancing first converts the frames due up to this moment before the run ends.
    Advance(s);
    s.running = false;
    return Ok_SimBrio;
  });
}

int32_t SetRanges_SimBrio(int32_t device, const uint32_t* ranges) {
  return WithBoard(device, true, [&](SimBoardState& s) {
    if (ranges == nullptr || s.kind != SimBoardKind::Brio3) return BadArgument_SimBrio;
    // All 22 entries are validated before any is stored, so a bad entry leaves the old ranges
    // intact.
    for (int32_t i = 0; i < 22; ++i) {
      if (ranges[i] > 3) return BadArgument_SimBrio;
    }
    // Frames already due are converted with the old ranges.
    Advance(s);
    std::copy_n(ranges, 22, s.ranges);
    return Ok_SimBrio;
  });
}

// ---- racks ----

namespace {

// Rack ports as the world numbers them (the program's channel numbers).
int32_t RackOutputPort(int32_t port) {
  // Digital output ports 8-13 map to world digital channels; unknown ports give -1.
  switch (port) {
    case 8: return 10;   // fast port
    case 9: return 9;    // amplifier port
    case 10: return 8;   // user port: the digital word
    case 11: return 13;
    case 12: return 12;
    case 13: return 11;
    default: return -1;
  }
}

// Digital input ports 26-31 map to world digital channels; unknown ports give -1.
int32_t RackInputPort(int32_t port) {
  switch (port) {
    case 26: return 18;
    case 27: return 16;
    case 28: return 17;
    case 29: return 21;
    case 30: return 19;
    case 31: return 20;
    default: return -1;
  }
}

// Analog ports scale with the rack count; digital ports above 10 (outputs) or 28 (inputs) need a
// second rack. Example with one rack: outputs 0-3, 8, 9, 10 and inputs 0-7, 26, 27, 28.
bool ValidRackPort(const SimBoardState& s, bool output, int32_t port) {
  const int32_t racks = BoardConfig_SimWorld(s.device).racks;
  if (output) return (port >= 0 && port < 4 * racks) || (RackOutputPort(port) >= 0 && (port < 11 || racks > 1));
  return (port >= 0 && port < 8 * racks) || (RackInputPort(port) >= 0 && (port < 29 || racks > 1));
}

// Rack index 0 or 1 of a port: four DACs and eight ADCs per rack, digital ports 11-13 and 29-31 on
// the second.
int32_t RackOf(bool output, int32_t port) {
  if (output) return port < 8 ? port / 4 : (port >= 11 ? 1 : 0);
  return port < 26 ? port / 8 : (port >= 29 ? 1 : 0);
}

// Ports below 8 are DACs; others go to the mapped digital channel. Caller holds the world mutex.
void RackPut(SimBoardState& s, int32_t port, int16_t value, double t) {
  if (port < 8) WriteDacLocked_SimWorld(s.device, port, value, t);
  else WriteDigitalLocked_SimWorld(s.device, RackOutputPort(port), static_cast<uint16_t>(value), t);
}

// Ports below 26 are ADCs at the fixed 3200 scale; others read the mapped digital channel. Caller
// holds the world mutex.
int16_t RackGet(SimBoardState& s, int32_t port, double t) {
  if (port < 26) return ReadAdcLocked_SimWorld(s.device, port, t, 3200.0);
  return static_cast<int16_t>(ReadDigitalLocked_SimWorld(s.device, RackInputPort(port), t));
}

// Linear search; RackSetChannel rejects duplicates, so at most one channel matches a direction and
// port.
RackChannel* FindChannel(SimBoardState& s, bool output, int32_t port) {
  for (RackChannel& c : s.channels) {
    if (c.output == output && c.port == port) return &c;
  }
  return nullptr;
}

// Total samples waiting in all input FIFOs, compared against rackFifo as the shared capacity.
size_t InputsHeld(const SimBoardState& s) {
  size_t n = 0;
  for (const RackChannel& c : s.channels) {
    if (!c.output) n += c.data.Size();
  }
  return n;
}

// Rack counterpart of Advance. One frame plays one sample per output channel and takes one sample
// per input channel. Overflow only sets per-rack flags and never stops the run.
void AdvanceRack(SimBoardState& s) {
  if (!s.running || s.waitingTrigger || s.channels.empty()) return;
  if (BoardConfig_SimWorld(s.device).dead) return;
  const RackChannel& first = s.channels.front();
  // Every channel runs at the first channel's slotTime*ticks; the other channels' timing only
  // contributes their offsets. A zero or NaN interval produces no frames.
  const double interval = first.slotTime * first.ticks;
  if (!(interval > 0.0)) return;
  const double now = Now_SysClock();
  if (now < s.startTime) return;
  // Same due formula as Advance; example: 100 µs interval, 350 µs after start gives floor(3.5)+1 =
  // 4 frames.
  const int64_t due = static_cast<int64_t>(std::floor((now - s.startTime) / interval + 1e-9)) + 1;
  std::lock_guard world(Mutex_SimWorld());
  // Only this loop adds inputs while it runs, so what they hold is counted
  // once and kept up to date here rather than counted again per sample.
  size_t held = InputsHeld(s);
  // When every channel is a plain analog converter, nothing the frames do
  // can change the world, and the converters are looked up once.
  const size_t n = s.channels.size();
  std::vector<SimPlainInput_SimWorld> inputs(n);
  std::vector<SimPlainOutput_SimWorld> outputs(n);
  bool plain = true;
  // Stops at the first channel that is digital or not plain; then the cached handles are not used
  // for any channel.
  for (size_t k = 0; k < n && plain; ++k) {
    const RackChannel& c = s.channels[k];
    plain = c.output ? c.port < 8 && PlainOutputLocked_SimWorld(s.device, c.port, outputs[k])
                     : c.port < 26 && PlainInputLocked_SimWorld(s.device, c.port, inputs[k]);
  }
  while (s.frames < due) {
    const double t0 = s.startTime + static_cast<double>(s.frames) * interval;
    bool anyOutput = false;
    for (size_t k = 0; k < n; ++k) {
      RackChannel& c = s.channels[k];
      // Output channels with no queued data are skipped and leave the world unchanged for this
      // frame; with outputs disabled nothing plays.
      if (!c.output || !s.outputsOn || c.data.Size() == 0) continue;
      anyOutput = true;
      c.last = c.data.Pop();
      if (plain)
        WritePlainOutput_SimWorld(outputs[k], c.last);
      else
        RackPut(s, c.port, c.last, t0 + c.offset);
      ++s.played;
    }
    // Once the input FIFOs are full and no output is playing, every remaining frame would only
    // overflow, so the loop jumps to due after flagging every rack that has an input channel.
    if (!anyOutput && held >= static_cast<size_t>(s.rackFifo)) {
      // Full and nothing to play: the rest of the time only overflows.
      for (const RackChannel& c : s.channels) {
        if (!c.output) s.rackOverflow[RackOf(false, c.port)] = true;
      }
      s.frames = due;
      break;
    }
    for (size_t k = 0; k < n; ++k) {
      RackChannel& c = s.channels[k];
      if (c.output) continue;
      const int16_t v = plain ? ReadPlainInput_SimWorld(inputs[k], 3200.0) : RackGet(s, c.port, t0 + c.offset);
      // A sample is dropped when either the shared budget or the channel's own ring is full; only
      // its rack's overflow flag records it.
      if (held >= static_cast<size_t>(s.rackFifo) || c.data.Full()) {
        s.rackOverflow[RackOf(false, c.port)] = true;
      } else {
        c.data.Push(v);
        ++held;
      }
    }
    ++s.frames;
  }
}

}  // namespace

// Sizes outside 4096 bytes to 1 GiB are ignored silently.
void SetRackFifoBytes_SimBrio(int32_t bytes) {
  if (bytes >= 4096 && bytes <= (1 << 30)) RackFifoBytes.store(bytes);
}

int32_t RackOpen_SimBrio(int32_t device) {
  SimBoardState* s = Board(device, true);
  if (s == nullptr) return NoSuchBoard_SimBrio;
  if (!BoardConfig_SimWorld(device).responding) return NotResponding_SimBrio;
  std::lock_guard lock(s->mutex);
  if (s->open) return Busy_SimBrio;
  s->open = true;
  s->initialized = false;
  s->running = false;
  s->initCalls = 0;
  s->channels.clear();
  s->channelsReady = false;
  const int32_t configured = BoardConfig_SimWorld(device).fifo_size;
  // A configured world size is taken as samples; otherwise the byte setting is divided by 4, so
  // the default gives 1048576 samples.
  s->rackFifo = configured > 0 ? configured : RackFifoBytes.load() / 4;
  return Ok_SimBrio;
}

int32_t RackClose_SimBrio(int32_t device) {
  return WithRack(device, true, [](SimBoardState& s) {
    s.open = false;
    s.running = false;
    return Ok_SimBrio;
  });
}

int32_t RackInitialize_SimBrio(int32_t device, int32_t syncCode, uint32_t& master, uint32_t& slave) {
  master = slave = 0;
  return WithRack(device, true, [&](SimBoardState& s) {
    if (syncCode < 0 || syncCode > 2) return BadArgument_SimBrio;
    const SimBoardConfig c = BoardConfig_SimWorld(device);
    ++s.initCalls;
    // Simulates a flaky optical link: with link_failures 2, calls 1 and 2 fail and call 3
    // succeeds; a negative value fails every call. initCalls is reset only by RackOpen, and bad
    // sync codes are not counted.
    if (c.link_failures < 0 || s.initCalls <= c.link_failures) return OpticalLink_SimBrio;
    s.initialized = true;
    master = c.serial1;
    slave = c.racks > 1 ? c.serial2 : 0;
    return Ok_SimBrio;
  });
}

// Outputs are zeroed first so failures report zeros; four DACs and eight ADCs per rack.
int32_t RackInfo_SimBrio(int32_t device, int32_t& fifoSamples, int32_t& dacs, int32_t& adcs) {
  fifoSamples = dacs = adcs = 0;
  return WithRack(device, true, [&](SimBoardState& s) {
    if (!s.initialized) return NotInitialized_SimBrio;
    const int32_t racks = BoardConfig_SimWorld(device).racks;
    fifoSamples = s.rackFifo;
    dacs = 4 * racks;
    adcs = 8 * racks;
    return Ok_SimBrio;
  });
}

// Stops the run and discards channels and their queued data; channels must be set and updated
// again before starting.
int32_t RackResetChannels_SimBrio(int32_t device) {
  return WithRack(device, true, [](SimBoardState& s) {
    AdvanceRack(s);
    s.running = false;
    s.channels.clear();
    s.channelsReady = false;
    return Ok_SimBrio;
  });
}

int32_t RackSetChannel_SimBrio(int32_t device, bool output, int32_t port, double slotTime, double timeOffset,
                               int32_t ticks) {
  return WithRack(device, true, [&](SimBoardState& s) {
    if (!s.initialized) return NotInitialized_SimBrio;
    // The negated comparisons also reject NaN times. At most 47 channels, and a second channel
    // with the same direction and port is rejected.
    if (!ValidRackPort(s, output, port) || ticks < 1 || !(slotTime > 0.0) || slotTime > 1.0 ||
        !(timeOffset >= 0.0) || timeOffset > 1.0 || s.channels.size() >= 47 || FindChannel(s, output, port))
      return BadArgument_SimBrio;
    RackChannel c;
    c.output = output;
    c.port = port;
    c.slotTime = slotTime;
    c.offset = timeOffset;
    c.ticks = ticks;
    s.channels.push_back(std::move(c));
    s.channelsReady = false;
    return Ok_SimBrio;
  });
}

// Must follow the last RackSetChannel before any FIFO call or start. Each output gets an equal
// share of rackFifo among outputs, each input among inputs, at least 1024: 1048576 samples over 3
// outputs gives 349525 each. Existing queued data and overflow flags are discarded.
int32_t RackUpdateChannels_SimBrio(int32_t device) {
  return WithRack(device, true, [](SimBoardState& s) {
    if (s.channels.empty()) return BadArgument_SimBrio;
    // The FIFO is shared by the outputs of the run, and by its inputs.
    size_t outputs = 0;
    for (const RackChannel& c : s.channels) outputs += c.output ? 1 : 0;
    const size_t inputs = s.channels.size() - outputs;
    for (RackChannel& c : s.channels) {
      const size_t share = static_cast<size_t>(s.rackFifo) / std::max<size_t>(1, c.output ? outputs : inputs);
      c.data.Reset(std::max<size_t>(1024, share));
    }
    s.rackOverflow[0] = s.rackOverflow[1] = false;
    s.channelsReady = true;
    return Ok_SimBrio;
  });
}

// Unknown or input ports, or channels not yet updated, report NotInitialized; otherwise all or
// nothing like WriteFifo_SimBrio.
int32_t RackWriteOutput_SimBrio(int32_t device, int32_t port, int32_t count, const int16_t* buffer) {
  return WithRack(device, true, [&](SimBoardState& s) {
    RackChannel* c = FindChannel(s, true, port);
    if (!s.channelsReady || c == nullptr) return NotInitialized_SimBrio;
    if (count < 0 || (count > 0 && buffer == nullptr)) return BadArgument_SimBrio;
    AdvanceRack(s);
    if (static_cast<size_t>(count) > c->data.Room()) return FifoFull_SimBrio;
    c->data.PushBlock(buffer, static_cast<size_t>(count));
    return Ok_SimBrio;
  });
}

// All or nothing from one input channel's FIFO.
int32_t RackReadInput_SimBrio(int32_t device, int32_t port, int32_t count, int16_t* buffer) {
  return WithRack(device, true, [&](SimBoardState& s) {
    RackChannel* c = FindChannel(s, false, port);
    if (!s.channelsReady || c == nullptr) return NotInitialized_SimBrio;
    if (count < 0 || (count > 0 && buffer == nullptr)) return BadArgument_SimBrio;
    AdvanceRack(s);
    if (static_cast<size_t>(count) > c->data.Size()) return FifoEmpty_SimBrio;
    c->data.PopBlock(buffer, static_cast<size_t>(count));
    return Ok_SimBrio;
  });
}

// Only input channels are counted; output ports report NotInitialized.
int32_t RackAvailable_SimBrio(int32_t device, int32_t port, int32_t& count) {
  count = 0;
  return WithRack(device, true, [&](SimBoardState& s) {
    RackChannel* c = FindChannel(s, false, port);
    if (!s.channelsReady || c == nullptr) return NotInitialized_SimBrio;
    AdvanceRack(s);
    count = static_cast<int32_t>(c->data.Size());
    return Ok_SimBrio;
  });
}

// Channel FIFOs and overflow flags are kept, so outputs queued before start play from frame 0.
int32_t RackStart_SimBrio(int32_t device, bool extTrigger, bool outputsEnabled) {
  const int32_t status = WithRack(device, true, [&](SimBoardState& s) {
    if (!s.channelsReady) return NotInitialized_SimBrio;
    s.running = true;
    s.waitingTrigger = extTrigger;
    s.outputsOn = outputsEnabled;
    s.startTime = Now_SysClock();
    s.frames = 0;
    s.played = 0;
    return Ok_SimBrio;
  });
  if (status == Ok_SimBrio) BeginRun_SimWorld(device);
  return status;
}

int32_t RackState_SimBrio(int32_t device, uint32_t& state) {
  state = 0;
  return WithRack(device, true, [&](SimBoardState& s) {
    AdvanceRack(s);
    // Overflow flags are sticky: only RackUpdateChannels clears them. Rack 0 sets bit 16, rack 1
    // bit 20.
    if (s.rackOverflow[0]) state |= 0x10000;
    if (s.rackOverflow[1]) state |= 0x100000;
    return Ok_SimBrio;
  });
}

int32_t RackClipping_SimBrio(int32_t device, uint32_t& clipping) {
  clipping = 0;
  return WithRack(device, true, [&](SimBoardState& s) {
    AdvanceRack(s);
    const uint32_t bits = TakeClipping_SimWorld(s.device);
    for (int32_t i = 0; i < 16; ++i) {
      // World clip bits come in pairs: bits 0-7 fold into result bits 0-3 and bits 8-15 into bits
      // 16-19. Example: world bit 5 sets bit 2, world bit 9 sets bit 16.
      if ((bits & (1u << i)) != 0) clipping |= i < 8 ? 1u << (i / 2) : 1u << (16 + (i - 8) / 2);
    }
    return Ok_SimBrio;
  });
}

// Writes one value immediately, independent of any run; the value is truncated to 16 bits.
int32_t RackSetValue_SimBrio(int32_t device, int32_t port, int32_t value) {
  return WithRack(device, true, [&](SimBoardState& s) {
    if (!s.initialized) return NotInitialized_SimBrio;
    if (!ValidRackPort(s, true, port)) return BadArgument_SimBrio;
    std::lock_guard world(Mutex_SimWorld());
    RackPut(s, port, static_cast<int16_t>(value), Now_SysClock());
    return Ok_SimBrio;
  });
}

int32_t RackGetValue_SimBrio(int32_t device, int32_t port, int32_t& value) {
  value = 0;
  return WithRack(device, true, [&](SimBoardState& s) {
    if (!s.initialized) return NotInitialized_SimBrio;
    if (!ValidRackPort(s, false, port)) return BadArgument_SimBrio;
    std::lock_guard world(Mutex_SimWorld());
    const int16_t v = RackGet(s, port, Now_SysClock());
    // Analog values keep their sign; digital words are zero-extended, so a digital read of -1
    // returns 65535.
    value = port < 26 ? v : static_cast<uint16_t>(v);
    return Ok_SimBrio;
  });
}

// Performs a finite scan under the board lock, then sleeps outside it until the scan's simulated
// end. A streaming run is advanced and stopped first.
int32_t RackSingleScan_SimBrio(int32_t device, int32_t n, const SimScanChannel* channels) {
  double end = 0.0;
  const int32_t status = WithRack(device, true, [&](SimBoardState& s) {
    if (!s.initialized) return NotInitialized_SimBrio;
    if (n < 1 || n > 47 || channels == nullptr) return BadArgument_SimBrio;
    int32_t steps = 0;
    for (int32_t i = 0; i < n; ++i) {
      const SimScanChannel& c = channels[i];
      if (!ValidRackPort(s, c.output, c.port) || c.count < 0 || c.count > 1024 || !(c.interval > 0.0) ||
          c.interval > 1.0 || (c.count > 0 && c.buffer == nullptr))
        return BadArgument_SimBrio;
      steps = std::max(steps, c.count);
    }
    AdvanceRack(s);
    s.running = false;
    const double t0 = Now_SysClock();
    std::lock_guard world(Mutex_SimWorld());
    BeginRun_SimWorld(device);
    // Every channel steps at the first channel's interval; their own intervals are only validated.
    const double interval = channels[0].interval;
    // At each step all outputs are written before all inputs are read at the same instant t, so an
    // input sees outputs written in that step.
    for (int32_t k = 0; k < steps; ++k) {
      const double t = t0 + k * interval;
      for (int32_t i = 0; i < n; ++i) {
        const SimScanChannel& c = channels[i];
        if (c.output && k < c.count) RackPut(s, c.port, c.buffer[k], t);
      }
      for (int32_t i = 0; i < n; ++i) {
        const SimScanChannel& c = channels[i];
        if (!c.output && k < c.count) c.buffer[k] = RackGet(s, c.port, t);
      }
    }
    // Example: 3 steps at 1 ms end 3 ms after t0.
    end = t0 + steps * interval;
    return Ok_SimBrio;
  });
  // The run takes its time; the call returns when it is over.
  if (status == Ok_SimBrio) SleepUntil_SysClock(end);
  return status;
}

// Advancing first delivers frames due up to now; FIFO contents are kept.
int32_t RackStop_SimBrio(int32_t device) {
  return WithRack(device, true, [](SimBoardState& s) {
    AdvanceRack(s);
    s.running = false;
    return Ok_SimBrio;
  });
}

// Works on any existing device, open or not, and reports the versions from its world config.
int32_t RackDriverVersion_SimBrio(int32_t device, int32_t& major, int32_t& minor) {
  major = minor = 0;
  if (BoardState_SimWorld(device) == nullptr) return BadDevice_SimBrio;
  const SimBoardConfig c = BoardConfig_SimWorld(device);
  major = c.driver_major;
  minor = c.driver_minor;
  return Ok_SimBrio;
}

// ---- for tests ----

void Trigger_SimBrio(int32_t device) {
  SimBoardState* s = BoardState_SimWorld(device);
  if (s == nullptr) return;
  std::lock_guard lock(s->mutex);
  // Starting the clock at trigger time makes frame 0 due then; a trigger when not running or not
  // waiting is ignored.
  if (s->running && s->waitingTrigger) {
    s->waitingTrigger = false;
    s->startTime = Now_SysClock();
  }
}

// On racks only rack 0's flag is set. On boards, due frames are converted first, then the overflow
// is latched as a real one.
void CauseOverflow_SimBrio(int32_t device) {
  SimBoardState* s = BoardState_SimWorld(device);
  if (s == nullptr) return;
  std::lock_guard lock(s->mutex);
  if (s->kind == SimBoardKind::Racks) {
    s->rackOverflow[0] = true;
  } else {
    Advance(*s);
    s->overflow = true;
    if (s->stopOnOverflow) s->running = false;
  }
}

void FailCalls_SimBrio(int32_t device, int32_t count) {
  SimBoardState* s = BoardState_SimWorld(device);
  if (s == nullptr) return;
  std::lock_guard lock(s->mutex);
  // A positive count fails that many gated calls; a negative one fails all of them until reset to
  // 0.
  s->failing = count;
}

void SpuriousOverflow_SimBrio(int32_t device) {
  SimBoardState* s = BoardState_SimWorld(device);
  if (s == nullptr) return;
  std::lock_guard lock(s->mutex);
  // Each call queues one extra true answer from Overflow_SimBrio.
  ++s->spurious;
}

bool IsRunning_SimBrio(int32_t device) {
  SimBoardState* s = BoardState_SimWorld(device);
  if (s == nullptr) return false;
  std::lock_guard lock(s->mutex);
  // Advancing first lets an overflow that stopped the run be reported as not running.
  if (s->kind == SimBoardKind::Racks) AdvanceRack(*s);
  else Advance(*s);
  return s->running;
}

int64_t Played_SimBrio(int32_t device) {
  SimBoardState* s = BoardState_SimWorld(device);
  if (s == nullptr) return 0;
  std::lock_guard lock(s->mutex);
  // Not advanced here, so the count reflects only frames converted by earlier calls.
  return s->played;
}

int64_t Underruns_SimBrio(int32_t device) {
  SimBoardState* s = BoardState_SimWorld(device);
  if (s == nullptr) return 0;
  std::lock_guard lock(s->mutex);
  // Like Played_SimBrio, counts only frames already advanced.
  return s->underruns;
}

int32_t RackInitCalls_SimBrio(int32_t device) {
  SimBoardState* s = BoardState_SimWorld(device);
  if (s == nullptr) return 0;
  std::lock_guard lock(s->mutex);
  // Counts rack initialize attempts since the last RackOpen, including ones that failed the link
  // check.
  return s->initCalls;
}

bool IsOpen_SimBrio(int32_t device) {
  SimBoardState* s = BoardState_SimWorld(device);
  if (s == nullptr) return false;
  std::lock_guard lock(s->mutex);
  // Reads the flag directly, bypassing the failing injection.
  return s->open;
}
