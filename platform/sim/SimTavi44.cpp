#include "platform/sim/SimTavi44.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <cstdio>

#include <sys/mman.h>

#include "Common/Tavi44/Driver/Tavi44DeviceManager.h"
#include "Common/Tavi44/Driver/Tavi44File.h"
#include "Common/Tavi44/Driver/Tavi44Firmware.h"
#include "Common/Tavi44/Driver/Tavi44UnitCommand.h"
#include "Common/Tavi44/Driver/Tavi44UnitStatus.h"
#include "Common/Tavi44/Driver/Tavi44Utility.h"
#include "platform/sys/SysClock.h"
#include "platform/sys/SysFiles.h"
#include "platform/sys/SysMounts.h"
#include "platform/sim/SimWorldInternal.h"

struct SimTavi44Fault_Entry {
  SimTavi44Fault fault;
  int64_t window;
  int32_t count;
};

// A FIFO of samples in one block that grows by doubling: a unit moves
// millions of samples a second through its FIFOs.
class SampleRing {
 public:
  size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  void clear() { head_ = count_ = 0; }
  int16_t front() const { return data_[head_]; }
  void pop_front() {
    head_ = (head_ + 1) & mask_;
    --count_;
  }
  void push_back(int16_t sample) {
    if (count_ == data_.size()) Grow();
    data_[(head_ + count_) & mask_] = sample;
    ++count_;
  }
  void append(const int16_t* samples, size_t n) {
    while (count_ + n > data_.size()) Grow();
    for (size_t i = 0; i < n; ++i) data_[(head_ + count_ + i) & mask_] = samples[i];
    count_ += n;
  }
  // Moves the first n samples to the end of another ring.
  void move_front(size_t n, SampleRing& to) {
    n = std::min(n, count_);
    while (to.count_ + n > to.data_.size()) to.Grow();
    for (size_t i = 0; i < n; ++i) to.data_[(to.head_ + to.count_ + i) & to.mask_] = data_[(head_ + i) & mask_];
    to.count_ += n;
    drop_front(n);
  }
  void drop_front(size_t n) {
    n = std::min(n, count_);
    head_ = (head_ + n) & mask_;
    count_ -= n;
  }
  // Hands the first n samples in order to take(sample) and drops them.
  template <typename Take>
  void take_front(size_t n, Take take) {
    n = std::min(n, count_);
    for (size_t i = 0; i < n; ++i) take(i, data_[(head_ + i) & mask_]);
    drop_front(n);
  }
  // Appends n samples, the i-th being make(i).
  template <typename Make>
  void fill_back(size_t n, Make make) {
    while (count_ + n > data_.size()) Grow();
    for (size_t i = 0; i < n; ++i) data_[(head_ + count_ + i) & mask_] = make(i);
    count_ += n;
  }

 private:
  // Capacities are powers of two, so that a place is an AND away.
  void Grow() {
    std::vector<int16_t> bigger(std::max<size_t>(2 * data_.size(), 4096));
    for (size_t i = 0; i < count_; ++i) bigger[i] = data_[(head_ + i) & mask_];
    data_.swap(bigger);
    mask_ = data_.size() - 1;
    head_ = 0;
  }
  std::vector<int16_t> data_;
  size_t mask_ = 0;
  size_t head_ = 0;
  size_t count_ = 0;
};

namespace {

constexpr size_t kJournalLimit = 4096;
constexpr size_t kJournalBytes = 8192;
constexpr size_t kJournalArena = kJournalLimit * kJournalBytes;

// The room for the journal's bytes: mapped once, in large pages where the
// system gives them, since thousands of small page faults cost a running
// unit more than its transfers.
struct SimTavi44JournalUnmap {
  void operator()(uint8_t* bytes) const { ::munmap(bytes, kJournalArena); }
};

uint8_t* MapJournalBytes() {
  void* bytes = ::mmap(nullptr, kJournalArena, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                       -1, 0);
  if (bytes == MAP_FAILED) return nullptr;
#ifdef MADV_HUGEPAGE
  ::madvise(bytes, kJournalArena, MADV_HUGEPAGE);
#endif
  return static_cast<uint8_t*>(bytes);
}

}  // namespace

struct SimTavi44JournalSlot {
  int64_t sequence = 0;
  bool write = false;
  int64_t offset = 0;
  int32_t size = 0;
  int32_t kept = 0;    // bytes of the block the journal shows
  int32_t stored = 0;  // of them, those before the trailing zeros, kept in the ring
  size_t at = 0;       // where they start in the ring
};

struct SimTavi44Unit {
  SimTavi44Config config;
  int32_t handle = 0;
  std::string device_file;  // as the driver names it: the system's form
  std::string eeprom_file;  // as the file layer takes it: the program's form
  std::mutex lock;  // guards everything below
  bool open = false;
  std::vector<uint8_t> eeprom;
  // Transfer-size block.
  int32_t pending_size = -1;  // bytes of the next FIFO transfer, -1 none
  int32_t eeprom_address = 0;
  bool write_enable = false;
  // Settings.
  int32_t input_frame_samples = 0;
  int32_t output_frame_samples = 0;
  double frame_period = 0.0;  // seconds, 0 when there is no sequence
  uint8_t control = 0;
  // Acquisition.
  bool running = false;
  bool waiting_trigger = false;
  double start_time = 0.0;
  int64_t counter = 0;
  int64_t pulse_frames = -1;  // frames of a running pulse, -1 continuous
  uint8_t status_bits = 0;
  uint8_t clipping = 0;
  SampleRing input_fifo;
  SampleRing output_fifo;
  std::vector<int16_t> played;
  int32_t control_words[2] = {0, 0};
  // The journal is a ring of fixed slots, the oldest entry at journal_head
  // once every slot is taken. The written bytes follow one another in a ring
  // of their own (journal_bytes, made at the first write, the next at
  // journal_bytes_head) large enough for the most the slots can hold, so
  // that a new block never reaches the bytes of an entry still journaled.
  std::vector<SimTavi44JournalSlot> journal;
  size_t journal_head = 0;
  std::unique_ptr<uint8_t, SimTavi44JournalUnmap> journal_bytes;
  size_t journal_bytes_head = 0;
  std::vector<SimTavi44Fault_Entry> faults;
  bool flush_fails = false;
  // In a world: the device, the sequence of the settings, and the frames on
  // their way to the input FIFO (the sequence counter delay and the lag).
  int32_t world = -1;
  uint16_t entries[Tavi44_MAXIMUM_SEQUENCE_COUNT] = {};
  int32_t entry_count = 0;
  SampleRing pipeline;  // whole frames
};

namespace {

constexpr size_t kPlayedLimit = size_t(1) << 23;

std::mutex gLock;  // guards the list of units
std::vector<std::unique_ptr<SimTavi44Unit>> gUnits;
int32_t gNextHandle = 1;
std::atomic<int64_t> gTransfers{0};

SimTavi44Unit* FindByHandle(int32_t handle) {
  std::lock_guard<std::mutex> guard(gLock);
  for (auto& unit : gUnits)
    if (unit->handle == handle) return unit.get();
  return nullptr;
}

// The newest unit serving that device file.
SimTavi44Unit* FindByFile(const char* name) {
  std::lock_guard<std::mutex> guard(gLock);
  for (auto it = gUnits.rbegin(); it != gUnits.rend(); ++it)
    if ((*it)->device_file == name) return it->get();
  return nullptr;
}

// --- EEPROM ---

void BuildEEPROM(SimTavi44Unit& unit) {
  const SimTavi44Config& c = unit.config;
  unit.eeprom.assign(SimTavi44_EEPROM_SIZE, c.blank_eeprom ? 0xFF : 0x00);
  if (c.blank_eeprom) return;
  const uint8_t* image = nullptr;
  int32_t length = 0;
  uint32_t checksum = 0;
  int32_t version = 0;
  Get_Tavi44Firmware(image, length, checksum, version);
  std::memcpy(unit.eeprom.data(), image, size_t(length));
  Tavi44DeviceInformation record{};
  Tavi44Utility_CopyText(record.unit_serial_number, sizeof record.unit_serial_number, c.unit_serial_number.c_str());
  Tavi44Utility_CopyText(record.device_serial_number, sizeof record.device_serial_number,
                         c.device_serial_number.c_str());
  Tavi44Utility_CopyText(record.description, sizeof record.description, c.description.c_str());
  record.model = c.model;
  record.revision = c.revision;
  record.production = c.production;
  record.unit_count = c.unit_count;
  record.unit_index = c.unit_index;
  record.input_fifo_size = c.input_fifo_size;
  record.output_fifo_size = c.output_fifo_size;
  record.sequence_counter_delay = c.sequence_counter_delay;
  for (int32_t i = 0; i < 9; ++i) {
    record.input_calibration_scale[i] = CalibrationScale_SimTavi44(c.input_error[i]);
    record.input_calibration_offset[i] = InputCalibrationOffset_SimTavi44(c.input_error[i]);
  }
  for (int32_t i = 0; i < 5; ++i) {
    record.output_calibration_scale[i] = CalibrationScale_SimTavi44(c.output_error[i]);
    record.output_calibration_offset[i] = OutputCalibrationOffset_SimTavi44(c.output_error[i]);
  }
  record.firmware = c.firmware;
  Tavi44Utility_CopyText(record.EEPROM_version, sizeof record.EEPROM_version, c.eeprom_version.c_str());
  Pack_Tavi44DeviceInformation(record, unit.eeprom.data() + Tavi44DeviceInformation_ADDRESS);
}

bool LoadEEPROM(SimTavi44Unit& unit) {
  int16_t reference = 0;
  if (Open_SysFiles(unit.eeprom_file.c_str(), ReadAccess_SysFiles, reference) != NoErr_SysFiles) return false;
  std::vector<uint8_t> bytes(SimTavi44_EEPROM_SIZE);
  int32_t count = SimTavi44_EEPROM_SIZE;
  int16_t result = Read_SysFiles(reference, count, bytes.data());
  Close_SysFiles(reference);
  if (result != NoErr_SysFiles || count != SimTavi44_EEPROM_SIZE) return false;
  unit.eeprom = std::move(bytes);
  return true;
}

void SaveEEPROM(SimTavi44Unit& unit) {
  char temp[1024];
  int16_t reference = 0;
  if (CreateTemporary_SysFiles(unit.eeprom_file.c_str(), temp, sizeof temp - 1, reference) != NoErr_SysFiles) return;
  int32_t count = SimTavi44_EEPROM_SIZE;
  int16_t result = Write_SysFiles(reference, count, unit.eeprom.data());
  if (result == NoErr_SysFiles) result = Flush_SysFiles(reference);
  Close_SysFiles(reference);
  if (result == NoErr_SysFiles) ReplaceFile_SysFiles(temp, unit.eeprom_file.c_str());
  else Delete_SysFiles(temp);
}

// --- Acquisition ---

int32_t CountInputs(uint16_t entry) {
  int32_t n = 0;
  if ((entry & 7) >= 4) ++n;
  if (((entry >> 3) & 7) >= 4) ++n;
  if (entry & 0x40) ++n;
  if (entry & 0x80) ++n;
  return n;
}

int32_t CountOutputs(uint16_t entry) { return (((entry >> 8) & 0xF) != 7) + (((entry >> 12) & 0xF) != 7); }

void ClearAcquisition(SimTavi44Unit& unit) {
  unit.pending_size = -1;
  unit.running = false;
  unit.waiting_trigger = false;
  unit.counter = 0;
  unit.pulse_frames = -1;
  unit.status_bits = 0;
  unit.input_fifo.clear();
  unit.output_fifo.clear();
  unit.pipeline.clear();
}

void TakeSettings(SimTavi44Unit& unit, const uint8_t* record) {
  ClearAcquisition(unit);
  int32_t entries = 0;
  unit.input_frame_samples = 0;
  unit.output_frame_samples = 0;
  for (int32_t k = 1; k <= Tavi44_MAXIMUM_SEQUENCE_COUNT; ++k) {
    uint16_t entry = Tavi44Utility_GetLE16(record + 26 - 2 * k);
    if (entry == 0xFFFF) break;
    unit.entries[entries] = entry;
    ++entries;
    unit.input_frame_samples += CountInputs(entry);
    unit.output_frame_samples += CountOutputs(entry);
  }
  int32_t count = Tavi44Utility_GetLE16(record + 8);
  int64_t ticks = entries + (count >= 1 ? count - 1 : 0);
  unit.entry_count = entries;
  unit.frame_period = ticks * unit.config.timer_unit * 1.0e-6;
  unit.control = record[34];
}

// The world ports of the unit's digital words D and E.
int32_t OutputPort(const SimTavi44Unit& unit, bool e) { return (unit.config.unit_index == 1 ? 11 : 8) + (e ? 1 : 0); }
int32_t InputPort(const SimTavi44Unit& unit, bool e) { return (unit.config.unit_index == 1 ? 19 : 16) + (e ? 1 : 0); }

// One output field of a sequence entry: 0..4 the analog outputs and T, 5 D, 6 E, 7 none.
void PutOutput(SimTavi44Unit& unit, int32_t field, int16_t sample, double t) {
  if (field <= 4) WriteDacLocked_SimWorld(unit.world, field, sample, t);
  else if (field <= 6) WriteDigitalLocked_SimWorld(unit.world, OutputPort(unit, field == 6), uint16_t(sample), t);
}

// The samples of one frame of a world unit: per entry the first input row,
// then the second (a digital word takes the row its analog partner leaves).
// The converters of a unit's sequence when every one is plain (see
// SimWorldInternal.h): the unit's frames then read and write them without
// the world's lookups.
struct SimTavi44PlainConverters {
  SimPlainInput_SimWorld inputs[9];
  SimPlainOutput_SimWorld outputs[5];
};

// The AD channel of a sequence entry's second input row.
int32_t SecondChannel(const SimTavi44Unit& unit, int32_t second) {
  return second == 7 ? ((unit.control & 0x20) != 0 ? 7 : 8) : 2 * (second - 4) + 1;
}

bool ResolvePlain(const SimTavi44Unit& unit, SimTavi44PlainConverters& plain) {
  for (int32_t k = 0; k < unit.entry_count; ++k) {
    const uint16_t entry = unit.entries[k];
    if ((entry & 0xC0) != 0) return false;  // digital words
    const int32_t first = entry & 7;
    const int32_t second = (entry >> 3) & 7;
    if (first >= 4 && !PlainInputLocked_SimWorld(unit.world, 2 * (first - 4), plain.inputs[2 * (first - 4)]))
      return false;
    if (second >= 4) {
      const int32_t channel = SecondChannel(unit, second);
      if (!PlainInputLocked_SimWorld(unit.world, channel, plain.inputs[channel])) return false;
    }
    for (int32_t field : {(entry >> 8) & 0xF, (entry >> 12) & 0xF}) {
      if (field == 5 || field == 6) return false;
      if (field <= 4 && !PlainOutputLocked_SimWorld(unit.world, field, plain.outputs[field])) return false;
    }
  }
  return true;
}

void AcquireFrame(SimTavi44Unit& unit, double t, std::vector<int16_t>& frame, const SimTavi44PlainConverters* plain) {
  for (int32_t k = 0; k < unit.entry_count; ++k) {
    uint16_t entry = unit.entries[k];
    int32_t first = entry & 7;
    int32_t second = (entry >> 3) & 7;
    // The digital words waiting for a row: D before E on the first unit; on
    // the second, E takes the first row and D the second.
    int32_t words[2];
    int32_t waiting = 0;
    const bool second_unit = unit.config.unit_index == 1;
    if ((entry & 0x80) && second_unit) words[waiting++] = InputPort(unit, true);
    if (entry & 0x40) words[waiting++] = InputPort(unit, false);
    if ((entry & 0x80) && !second_unit) words[waiting++] = InputPort(unit, true);
    int32_t next = 0;
    if (first >= 4)
      frame.push_back(plain != nullptr ? ReadPlainInput_SimWorld(plain->inputs[2 * (first - 4)], 3200.0)
                                       : ReadAdcLocked_SimWorld(unit.world, 2 * (first - 4), t, 3200.0));
    else if (next < waiting) frame.push_back(int16_t(ReadDigitalLocked_SimWorld(unit.world, words[next++], t)));
    if (second >= 4) {
      int32_t channel = SecondChannel(unit, second);
      frame.push_back(plain != nullptr ? ReadPlainInput_SimWorld(plain->inputs[channel], 3200.0)
                                       : ReadAdcLocked_SimWorld(unit.world, channel, t, 3200.0));
    }
    while (next < waiting) frame.push_back(int16_t(ReadDigitalLocked_SimWorld(unit.world, words[next++], t)));
  }
}

// One frame of a world unit; the caller holds the world's lock.
void RunWorldFrame(SimTavi44Unit& unit, std::vector<int16_t>& frame, const SimTavi44PlainConverters* plain) {
  double t = unit.start_time + double(unit.counter) * unit.frame_period;
  if (unit.output_frame_samples > 0) {
    if (unit.output_fifo.size() >= size_t(unit.output_frame_samples)) {
      for (int32_t k = 0; k < unit.entry_count; ++k) {
        for (int32_t field : {(unit.entries[k] >> 8) & 0xF, (unit.entries[k] >> 12) & 0xF}) {
          if (field == 7) continue;
          int16_t sample = unit.output_fifo.front();
          unit.output_fifo.pop_front();
          if (plain != nullptr && field <= 4)
            WritePlainOutput_SimWorld(plain->outputs[field], sample);
          else
            PutOutput(unit, field, sample, t);
        }
      }
    } else {
      unit.status_bits |= Tavi44StatusBit_OUTPUT_UNDERFLOW;
    }
  }
  if (unit.input_frame_samples > 0) {
    const size_t samples = size_t(unit.input_frame_samples);
    frame.clear();
    AcquireFrame(unit, t, frame, plain);
    frame.resize(samples);
    // The second unit starts late by its lag: what it hands on first is what
    // its inputs saw at the start.
    if (unit.counter == 0)
      for (int32_t i = 0; i < unit.config.lag_frames; ++i) unit.pipeline.append(frame.data(), samples);
    unit.pipeline.append(frame.data(), samples);
    if (unit.counter >= unit.config.sequence_counter_delay && unit.pipeline.size() >= samples) {
      size_t capacity = size_t(unit.config.input_fifo_size / unit.input_frame_samples * unit.input_frame_samples);
      if (unit.input_fifo.size() + samples <= capacity) {
        unit.pipeline.move_front(samples, unit.input_fifo);
      } else {
        unit.status_bits |= Tavi44StatusBit_INPUT_OVERFLOW;
        unit.pipeline.drop_front(samples);
      }
    }
  }
  ++unit.counter;
}

void RunFrame(SimTavi44Unit& unit) {
  if (unit.output_frame_samples > 0) {
    if (unit.output_fifo.size() >= size_t(unit.output_frame_samples)) {
      for (int32_t s = 0; s < unit.output_frame_samples; ++s) {
        if (unit.played.size() < kPlayedLimit) unit.played.push_back(unit.output_fifo.front());
        unit.output_fifo.pop_front();
      }
    } else {
      unit.status_bits |= Tavi44StatusBit_OUTPUT_UNDERFLOW;
    }
  }
  // A frame's samples reach the FIFO after the sequence counter delay.
  int64_t arriving = unit.counter - unit.config.sequence_counter_delay;
  if (unit.input_frame_samples > 0 && arriving >= 0) {
    size_t capacity = size_t(unit.config.input_fifo_size / unit.input_frame_samples * unit.input_frame_samples);
    if (unit.input_fifo.size() + size_t(unit.input_frame_samples) <= capacity) {
      for (int32_t s = 0; s < unit.input_frame_samples; ++s)
        unit.input_fifo.push_back(InputSample_SimTavi44(&unit, arriving, s));
    } else {
      unit.status_bits |= Tavi44StatusBit_INPUT_OVERFLOW;
    }
  }
  ++unit.counter;
}

// Runs the frames that are due by now.
void Advance(SimTavi44Unit& unit) {
  if (!unit.running || unit.frame_period <= 0.0) return;
  const double now = Now_SysClock();
  int64_t due = int64_t(std::floor((now - unit.start_time) / unit.frame_period + 1.0e-9));
  // The difference of two times a thousand seconds into the time base keeps
  // fewer bits than a frame's fraction needs: a frame is due once its time,
  // counted as a pulse's end is, has come (else a pulse woken at its end
  // would lose its last frame and read zeros in its place).
  while (unit.start_time + double(due + 1) * unit.frame_period <= now) ++due;
  if (unit.pulse_frames >= 0) due = std::min(due, unit.pulse_frames);
  if (unit.world >= 0 && unit.counter < due) {
    // One hold of the world's lock for the whole batch of frames.
    std::lock_guard<std::recursive_mutex> world(Mutex_SimWorld());
    std::vector<int16_t> frame;
    frame.reserve(Tavi44_MAXIMUM_FRAME_SAMPLES);
    SimTavi44PlainConverters converters;
    const SimTavi44PlainConverters* plain = ResolvePlain(unit, converters) ? &converters : nullptr;
    while (unit.counter < due) RunWorldFrame(unit, frame, plain);
    unit.clipping |= uint8_t(TakeClippingLocked_SimWorld(unit.world) & 0xFF);
  }
  while (unit.counter < due) RunFrame(unit);
  if (unit.pulse_frames >= 0 && unit.counter >= unit.pulse_frames) unit.running = false;
}

void Start(SimTavi44Unit& unit) {
  unit.running = true;
  unit.waiting_trigger = false;
  unit.start_time = Now_SysClock();
}

void TakePulse(SimTavi44Unit& unit, const uint8_t* block, int32_t size) {
  TakeSettings(unit, block);
  int32_t output_bytes = int32_t(Tavi44Utility_GetLE32(block + 4));
  output_bytes = std::clamp(output_bytes, 0, size - Tavi44_PULSE_COMMAND_SIZE);
  for (int32_t i = 0; i + 1 < output_bytes; i += 2)
    unit.output_fifo.push_back(int16_t(Tavi44Utility_GetLE16(block + Tavi44_PULSE_COMMAND_SIZE + i)));
  unit.pulse_frames = Tavi44Utility_GetLE32(block + 26);
  Start(unit);
}

// The bytes of a FIFO transfer that carry data: those the transfer-size
// command announced, or the whole transfer without one.
int32_t TakePendingSize(SimTavi44Unit& unit, int32_t size) {
  int32_t bytes = unit.pending_size >= 0 ? std::min(unit.pending_size, size) : size;
  unit.pending_size = -1;
  return bytes;
}

void ReadFIFO(SimTavi44Unit& unit, std::unique_lock<std::mutex>& lock, int32_t size, uint8_t* data) {
  if (unit.running && unit.pulse_frames >= 0) {
    double end = unit.start_time + double(unit.pulse_frames) * unit.frame_period;
    lock.unlock();
    SleepUntil_SysClock(end);
    lock.lock();
  }
  Advance(unit);
  int32_t bytes = TakePendingSize(unit, size);
  std::memset(data, 0, size_t(size));
  // Little-endian words, as Tavi44Utility_PutLE16 puts them, one block at a time.
  unit.input_fifo.take_front(size_t(std::max(bytes, 0) / 2), [data](size_t i, int16_t sample) {
    data[2 * i] = uint8_t(uint16_t(sample));
    data[2 * i + 1] = uint8_t(uint16_t(sample) >> 8);
  });
}

void WriteFIFO(SimTavi44Unit& unit, int32_t size, const uint8_t* data) {
  Advance(unit);
  int32_t bytes = TakePendingSize(unit, size);
  // What the FIFO has no room for is lost.
  const size_t room = unit.output_fifo.size() < size_t(std::max(unit.config.output_fifo_size, 0))
                          ? size_t(unit.config.output_fifo_size) - unit.output_fifo.size()
                          : 0;
  unit.output_fifo.fill_back(std::min(size_t(std::max(bytes, 0) / 2), room), [data](size_t i) {
    return int16_t(uint16_t(data[2 * i] | (data[2 * i + 1] << 8)));
  });
}

void ReadStatus(SimTavi44Unit& unit, uint8_t* data) {
  Advance(unit);
  Tavi44Utility_PutLE64(data, uint64_t(unit.counter));
  data[8] = uint8_t(unit.status_bits | (unit.running ? Tavi44StatusBit_RUNNING : 0));
  data[9] = unit.clipping;
  unit.clipping = 0;
}

void Operate(SimTavi44Unit& unit, const uint8_t* block) {
  switch (block[0]) {
    case Tavi44Operation_START:
      Advance(unit);
      if (block[1] & 0x02) Start(unit);
      else if (block[1] & 0x04) unit.waiting_trigger = true;
      break;
    case Tavi44Operation_STOP:
      Advance(unit);
      unit.running = false;
      unit.waiting_trigger = false;
      break;
    case Tavi44Operation_RESET:
      ClearAcquisition(unit);
      break;
    default:
      break;
  }
}

void ReadSignature(SimTavi44Unit& unit, uint8_t* data) {
  std::memcpy(data, unit.config.bad_signature ? "VQRN" : "VORN", 4);
  Tavi44Utility_PutLE16(data + 4, uint16_t(Tavi44DeviceInformation_ADDRESS));
  Tavi44Utility_PutLE16(data + 6, uint16_t(Tavi44DeviceInformation_SIZE));
  Tavi44Utility_PutLE16(data + 8, uint16_t(unit.config.timer_unit));
  data[10] = unit.config.firmware_revision;
  data[11] = unit.config.logic_revision;
}

// --- Faults and journal ---

// The fault that hits this transfer, if any, used up by one.
bool TakeFault(SimTavi44Unit& unit, bool write, int64_t address, SimTavi44Fault& fault) {
  for (auto it = unit.faults.begin(); it != unit.faults.end(); ++it) {
    bool writeFault = it->fault != SimTavi44Fault::ReadError && it->fault != SimTavi44Fault::ShortRead;
    if (writeFault != write || (it->window >= 0 && it->window != address)) continue;
    fault = it->fault;
    if (--it->count <= 0) unit.faults.erase(it);
    return true;
  }
  return false;
}

void Record(SimTavi44Unit& unit, bool write, int64_t address, int32_t size, const uint8_t* data) {
  // A running unit journals every transfer: the slots and the room for their
  // bytes are taken once, so that a transfer costs its copy and no block of
  // its own (which, thousands of them, cost more than the transfer itself).
  if (unit.journal.capacity() == 0) unit.journal.reserve(kJournalLimit);
  size_t index;
  if (unit.journal.size() < kJournalLimit) {
    index = unit.journal.size();
    unit.journal.emplace_back();
  } else {
    index = unit.journal_head;
    unit.journal_head = (unit.journal_head + 1) % kJournalLimit;
  }
  SimTavi44JournalSlot& slot = unit.journal[index];
  slot.sequence = gTransfers.fetch_add(1);
  slot.write = write;
  slot.offset = address;
  slot.size = size;
  slot.kept = slot.stored = 0;
  if (write && size > 0) {
    // Untouched until written: only the pages the blocks reach cost memory,
    // and a command block is mostly the zeros behind its few words.
    if (!unit.journal_bytes) unit.journal_bytes.reset(MapJournalBytes());
    if (!unit.journal_bytes) return;  // no room: the entry keeps its size alone
    const size_t kept = std::min(size_t(size), kJournalBytes);
    size_t stored = kept;
    while (stored > 0 && data[stored - 1] == 0) --stored;
    const size_t at = unit.journal_bytes_head;
    const size_t first = std::min(stored, kJournalArena - at);
    std::memcpy(unit.journal_bytes.get() + at, data, first);
    std::memcpy(unit.journal_bytes.get(), data + first, stored - first);
    unit.journal_bytes_head = (at + stored) % kJournalArena;
    slot.kept = int32_t(kept);
    slot.stored = int32_t(stored);
    slot.at = at;
  }
}

// --- Backend ---

bool Serves(const char* name) { return FindByFile(name) != nullptr; }

int32_t OpenUnit(const char* name, int32_t& handle) {
  SimTavi44Unit* found = FindByFile(name);
  if (found == nullptr) return Tavi44Status_OpenFailed;
  std::lock_guard<std::mutex> guard(found->lock);
  if (found->open) return Tavi44Status_InUse;
  found->open = true;
  handle = found->handle;
  return Tavi44Status_NoError;
}

int32_t ReadAt(int32_t handle, int64_t address, int32_t size, uint8_t* data) {
  SimTavi44Unit* unit = FindByHandle(handle);
  if (unit == nullptr) return -1;
  std::unique_lock<std::mutex> lock(unit->lock);
  Record(*unit, false, address, size, data);
  SimTavi44Fault fault;
  bool faulty = TakeFault(*unit, false, address, fault);
  if (faulty && fault == SimTavi44Fault::ReadError) return -1;
  if (address == Tavi44Window_FIFO) {
    ReadFIFO(*unit, lock, size, data);
  } else {
    std::memset(data, 0, size_t(size));
    if (address == Tavi44Window_CONTROL_STATUS) ReadStatus(*unit, data);
    else if (address == Tavi44Window_COMMAND_SIGNATURE) ReadSignature(*unit, data);
    else if (address == Tavi44Window_EEPROM)
      for (int32_t i = 0; i < std::min(size, Tavi44_SERVICE_EEPROM_BLOCK_SIZE); ++i)
        data[i] = unit->eeprom[size_t((unit->eeprom_address + i) % SimTavi44_EEPROM_SIZE)];
  }
  return faulty ? size / 2 : size;
}

// Applies a written block; a window without a command takes nothing.
void Apply(SimTavi44Unit& unit, int64_t address, int32_t size, const uint8_t* data) {
  if (address == Tavi44Window_FIFO) {
    WriteFIFO(unit, size, data);
  } else if (address == Tavi44Window_PULSE) {
    TakePulse(unit, data, size);
  } else if (address == Tavi44Window_CONTROL_STATUS) {
    Operate(unit, data);
  } else if (address == Tavi44Window_SETTINGS) {
    TakeSettings(unit, data);
  } else if (address == Tavi44Window_CONTROL_OUTPUT) {
    int32_t word = data[0] * 256 + data[1];
    unit.control_words[(word >> 12) & 1] = word;
  } else if (address == Tavi44Window_TRANSFER_SIZE) {
    // A size of 0 announces an EEPROM transfer, not a FIFO one.
    int32_t bytes = int32_t(Tavi44Utility_GetLE32(data));
    unit.pending_size = bytes > 0 ? bytes : -1;
    unit.eeprom_address = Tavi44Utility_GetLE16(data + 4);
    unit.write_enable = data[6] != 0;
  } else if (address == Tavi44Window_EEPROM && unit.write_enable) {
    for (int32_t i = 0; i < std::min(size, Tavi44_SERVICE_EEPROM_BLOCK_SIZE); ++i)
      unit.eeprom[size_t((unit.eeprom_address + i) % SimTavi44_EEPROM_SIZE)] = data[i];
    SaveEEPROM(unit);
  }
}

int32_t WriteAt(int32_t handle, int64_t address, int32_t size, const uint8_t* data) {
  SimTavi44Unit* unit = FindByHandle(handle);
  if (unit == nullptr) return -1;
  std::lock_guard<std::mutex> guard(unit->lock);
  Record(*unit, true, address, size, data);
  SimTavi44Fault fault;
  bool faulty = TakeFault(*unit, true, address, fault);
  unit->flush_fails = faulty && fault == SimTavi44Fault::FlushError;
  if (faulty && fault == SimTavi44Fault::WriteError) return -1;
  if (faulty && fault == SimTavi44Fault::ShortWrite) return size / 2;
  if (!(faulty && fault == SimTavi44Fault::DroppedWrite)) Apply(*unit, address, size, data);
  return size;
}

// The fault of the last write shows at the flush that follows it.
bool Flush(int32_t handle) {
  SimTavi44Unit* unit = FindByHandle(handle);
  if (unit == nullptr) return false;
  std::lock_guard<std::mutex> guard(unit->lock);
  bool fails = unit->flush_fails;
  unit->flush_fails = false;
  return !fails;
}

void CloseUnit(int32_t handle) {
  SimTavi44Unit* unit = FindByHandle(handle);
  if (unit == nullptr) return;
  std::lock_guard<std::mutex> guard(unit->lock);
  unit->open = false;
  ClearAcquisition(*unit);
}

const Tavi44FileBackend kBackend = {Serves, OpenUnit, ReadAt, WriteAt, Flush, CloseUnit};

void ListMounts(std::vector<std::string>& mount_points) {
  ListSystem_SysMounts(mount_points);
  std::lock_guard<std::mutex> guard(gLock);
  for (auto& unit : gUnits) mount_points.push_back(unit->config.volume);
}

// The volume is a folder the system names (UTF-8, a mount point as the
// driver sees it); the file layer takes the program's names and converts
// them itself. So the system's name is converted here, once: handing it on
// as it stands would convert it a second time and name another folder
// wherever it holds a letter outside ASCII.
bool MakeFolders(const std::string& osVolume) {
  std::string volume;
  if (!FromOSPath_SysFiles(osVolume, volume)) return false;
  std::string path;
  for (const char* part : {"", "/DAQM", "/DAQM/VORN"}) {
    path = volume + part;
    FileInfo_SysFiles info{};
    if (GetInfo_SysFiles(path.c_str(), info) == NoErr_SysFiles && info.IsFolder) continue;
    if (CreateFolder_SysFiles(path.c_str()) != NoErr_SysFiles) return false;
  }
  // The device file itself, as a real volume shows it.
  std::string data = volume + Tavi44_DEVICE_FILE;
  FileInfo_SysFiles info{};
  if (GetInfo_SysFiles(data.c_str(), info) != NoErr_SysFiles || !info.Exists) Create_SysFiles(data.c_str());
  return true;
}

}  // namespace

SimTavi44Unit* Create_SimTavi44(const SimTavi44Config& config) {
  if (config.volume.empty() || !MakeFolders(config.volume)) return nullptr;
  auto unit = std::make_unique<SimTavi44Unit>();
  unit->config = config;
  if (config.default_errors) {
    for (int32_t i = 0; i < 9; ++i) unit->config.input_error[i] = InputError_SimTavi44(i + 1);
    for (int32_t i = 0; i < 5; ++i) unit->config.output_error[i] = OutputError_SimTavi44(i + 1);
  }
  if (IsAttached_SimWorld()) {
    unit->world = AddDevice_SimWorld("Tavi 4+4 " + config.unit_serial_number, 5, 9);
    if (unit->world >= 0) {
      for (int32_t i = 0; i < 9; ++i) SetConverterError_SimWorld(unit->world, false, i, unit->config.input_error[i]);
      for (int32_t i = 0; i < 5; ++i) SetConverterError_SimWorld(unit->world, true, i, unit->config.output_error[i]);
      SetNoise_SimWorld(unit->world, config.noise);
    }
  }
  unit->device_file = config.volume + Tavi44_DEVICE_FILE;
  FromOSPath_SysFiles(config.volume + SimTavi44_EEPROM_FILE, unit->eeprom_file);
  if (unit->config.fresh_eeprom || !LoadEEPROM(*unit)) {
    BuildEEPROM(*unit);
    SaveEEPROM(*unit);
  }
  SimTavi44Unit* created = unit.get();
  bool first = false;
  {
    std::lock_guard<std::mutex> guard(gLock);
    unit->handle = gNextHandle++;
    first = gUnits.empty();
    gUnits.push_back(std::move(unit));
  }
  // Outside our lock: the driver asks our backend while holding its own.
  if (first) {
    RegisterBackend_Tavi44File(&kBackend);
    SetProvider_SysMounts(ListMounts);
  }
  return created;
}

void Destroy_SimTavi44(SimTavi44Unit* unit) {
  bool last = false;
  {
    std::lock_guard<std::mutex> guard(gLock);
    gUnits.erase(std::remove_if(gUnits.begin(), gUnits.end(), [unit](auto& u) { return u.get() == unit; }),
                 gUnits.end());
    last = gUnits.empty();
  }
  if (last) {
    UnregisterBackend_Tavi44File(&kBackend);
    SetProvider_SysMounts(nullptr);
  }
}

void DestroyAll_SimTavi44() {
  {
    std::lock_guard<std::mutex> guard(gLock);
    gUnits.clear();
  }
  UnregisterBackend_Tavi44File(&kBackend);
  SetProvider_SysMounts(nullptr);
}

SimConverterError InputError_SimTavi44(int32_t channel) {
  return {1.0 + 0.002 * channel * (channel % 2 == 0 ? 1 : -1), 0.0015 * channel - 0.006};
}

SimConverterError OutputError_SimTavi44(int32_t channel) {
  return {1.0 - 0.0015 * channel * (channel % 2 == 0 ? -1 : 1), 0.004 - 0.002 * channel};
}

// An output makes gain x code / 3200 + offset volts: sending
// sample x 3200 x scale - 3200 x offset makes sample / 3200 volts.
// An input converts 3200 x (gain x volts + offset): raw x 3200 x scale +
// 3200 x offset gives back 3200 x volts.
double CalibrationScale_SimTavi44(SimConverterError error) { return 0.0003125 / error.gain; }
double InputCalibrationOffset_SimTavi44(SimConverterError error) { return -error.offset / error.gain; }
double OutputCalibrationOffset_SimTavi44(SimConverterError error) { return error.offset / error.gain; }

double InputScale_SimTavi44(int32_t channel) { return CalibrationScale_SimTavi44(InputError_SimTavi44(channel)); }
double InputOffset_SimTavi44(int32_t channel) { return InputCalibrationOffset_SimTavi44(InputError_SimTavi44(channel)); }
double OutputScale_SimTavi44(int32_t channel) { return CalibrationScale_SimTavi44(OutputError_SimTavi44(channel)); }
double OutputOffset_SimTavi44(int32_t channel) {
  return OutputCalibrationOffset_SimTavi44(OutputError_SimTavi44(channel));
}

SimTavi44Config DeviceUnit_SimTavi44(const std::string& base, int32_t device, int32_t unitIndex, int32_t unitCount) {
  SimTavi44Config config;
  char serial[32];
  auto make = [&](int32_t index) {
    int32_t type = unitCount <= 1 ? 0 : (index == 0 ? 1 : 2);
    std::snprintf(serial, sizeof serial, "44%04d%02d%02d%04d%d", device % 10000, config.revision % 100,
                  config.firmware % 100, device % 10000, type);
    return std::string(serial);
  };
  config.volume = base + "/VORN Tavi44 " + std::to_string(device) + "-" + std::to_string(unitIndex + 1);
  config.production = device % 10000;
  config.input_fifo_size = 262136;
  config.output_fifo_size = 262136;
  config.unit_count = unitCount;
  config.unit_index = unitIndex;
  config.unit_serial_number = make(unitIndex);
  config.device_serial_number = make(0);
  return config;
}

int16_t InputSample_SimTavi44(const SimTavi44Unit* unit, int64_t frame, int32_t slot) {
  uint64_t x = uint64_t(frame) * 0x9E3779B97F4A7C15ull + uint64_t(slot) * 0xBF58476D1CE4E5B9ull +
               uint64_t(unit != nullptr ? unit->config.unit_index : 0) * 0x94D049BB133111EBull;
  x ^= x >> 31;
  return int16_t(uint16_t(x >> 17));
}

std::vector<SimTavi44Transfer> Journal_SimTavi44(SimTavi44Unit* unit) {
  std::lock_guard<std::mutex> guard(unit->lock);
  std::vector<SimTavi44Transfer> entries;
  entries.reserve(unit->journal.size());
  for (size_t i = 0; i < unit->journal.size(); ++i) {
    const size_t index = (unit->journal_head + i) % unit->journal.size();
    const SimTavi44JournalSlot& slot = unit->journal[index];
    std::vector<uint8_t> bytes(size_t(slot.kept), 0);
    const size_t first = std::min(size_t(slot.stored), kJournalArena - slot.at);
    if (slot.stored > 0) {
      std::memcpy(bytes.data(), unit->journal_bytes.get() + slot.at, first);
      std::memcpy(bytes.data() + first, unit->journal_bytes.get(), size_t(slot.stored) - first);
    }
    entries.push_back(SimTavi44Transfer{slot.sequence, slot.write, slot.offset, slot.size, std::move(bytes)});
  }
  return entries;
}

void ClearJournal_SimTavi44(SimTavi44Unit* unit) {
  std::lock_guard<std::mutex> guard(unit->lock);
  unit->journal.clear();
  unit->journal_head = 0;
  unit->journal_bytes_head = 0;
}

std::vector<int16_t> PlayedOutput_SimTavi44(SimTavi44Unit* unit) {
  std::lock_guard<std::mutex> guard(unit->lock);
  Advance(*unit);
  return unit->played;
}

int64_t SequenceCounter_SimTavi44(SimTavi44Unit* unit) {
  std::lock_guard<std::mutex> guard(unit->lock);
  Advance(*unit);
  return unit->counter;
}

bool IsRunning_SimTavi44(SimTavi44Unit* unit) {
  std::lock_guard<std::mutex> guard(unit->lock);
  Advance(*unit);
  return unit->running;
}

int32_t ControlWord_SimTavi44(SimTavi44Unit* unit, int32_t channel) {
  std::lock_guard<std::mutex> guard(unit->lock);
  return unit->control_words[channel & 1];
}

double ControlVolts_SimTavi44(SimTavi44Unit* unit, int32_t channel) {
  // 12 bits over 0 .. 5 V, as the driver converts them.
  return double(ControlWord_SimTavi44(unit, channel) & 0xFFF) / 819.2;
}

int32_t WorldDevice_SimTavi44(SimTavi44Unit* unit) { return unit->world; }

std::vector<uint8_t> EEPROM_SimTavi44(SimTavi44Unit* unit) {
  std::lock_guard<std::mutex> guard(unit->lock);
  return unit->eeprom;
}

std::string DeviceFile_SimTavi44(const SimTavi44Unit* unit) { return unit->device_file; }

void InjectFault_SimTavi44(SimTavi44Unit* unit, SimTavi44Fault fault, int64_t window, int32_t count) {
  if (count < 1) return;
  std::lock_guard<std::mutex> guard(unit->lock);
  unit->faults.push_back({fault, window, count});
}

void SetClipping_SimTavi44(SimTavi44Unit* unit, uint8_t bits) {
  std::lock_guard<std::mutex> guard(unit->lock);
  unit->clipping |= bits;
}

void Trigger_SimTavi44(SimTavi44Unit* unit) {
  std::lock_guard<std::mutex> guard(unit->lock);
  if (unit->waiting_trigger) Start(*unit);
}
