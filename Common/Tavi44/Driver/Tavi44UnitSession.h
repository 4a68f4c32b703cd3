#pragma once
#include <cstdint>

#include "Common/Tavi44/Driver/Tavi44Unit.h"
#include "Common/Tavi44/Driver/Tavi44UnitBuffer.h"

// The service side of one unit in an open session: lays out the unit's region
// of the session buffer and keeps the unit's FIFOs fed and emptied from the
// rings, guided by the unit's sequence counter; also runs single pulses.

// The smallest and largest ring, in samples: a ring must hold a few 4-frame
// groups of the widest frame, and FIFO sizes read from a unit's EEPROM must
// not size a buffer beyond reason.
constexpr int64_t Tavi44_MINIMUM_RING_SAMPLES = 4096;
constexpr int64_t Tavi44_MAXIMUM_RING_SAMPLES = int64_t(1) << 24;
// Guard samples behind the input ring, command area and slack of a region.
constexpr int32_t Tavi44_INPUT_GUARD_SAMPLES = 2048;
constexpr int32_t Tavi44_REGION_SLACK = 4096;

class Tavi44UnitSession {
 public:
  explicit Tavi44UnitSession(Tavi44Unit* unit) : unit_(unit) {}
  // Lays out the region at current_offset and advances it; false (nothing
  // changed) when the region would exceed the ring limit.
  bool SetupOffsets(Tavi44Unit* unit, int64_t& current_offset, int32_t descriptor_offset, int32_t buffer_samples);
  void SetupPointers(uint8_t* buffer_start) { buffer_.SetupPointers(buffer_start); }

  int32_t SetupAcquisition(int32_t sequence_count, const int32_t* input_slot_1, const int32_t* input_slot_2,
                           const int32_t* output_slot_1, const int32_t* output_slot_2, int32_t interval,
                           int32_t trigger_mode);
  int32_t ContinuousArm();
  int32_t ContinuousStart();
  int32_t ContinuousStop();
  int32_t ContinuousStatus(int32_t keep_mask, int32_t& clipping);
  int32_t ContinuousOutput();
  int32_t ContinuousOutputWrite(int32_t frames, int16_t* data);
  int32_t ContinuousOutputWriteBlock(int32_t bytes, int16_t* data);
  int32_t ContinuousInput();
  int32_t ContinuousInputRead(int32_t frames, int16_t* target);
  int32_t ContinuousInputReadBlock(int32_t bytes, int16_t* target);
  int32_t ContinuousPoll(int32_t keep_mask, int32_t& clipping);
  int32_t Pulse(int32_t write_frames, int32_t read_frames);

  // Whether the unit has been set up since the session opened; a unit
  // without a setup takes no part in arm, start, poll and stop.
  bool IsSetUp() const { return set_up_; }
  Tavi44Unit* GetUnit() { return unit_; }
  Tavi44UnitBuffer* GetUnitBuffer() { return &buffer_; }
  // The largest FIFO transfer in bytes: whole 4-frame groups within 16,384 bytes.
  static int32_t TransferBlockLimit(int32_t frame_bytes);

 private:
  Tavi44Unit* unit_;
  Tavi44UnitBuffer buffer_;
  int64_t sequence_counter_ = 0;
  int64_t output_frames_written_ = 0;
  int64_t input_frames_read_ = 0;
  int32_t output_space_ = 0;
  int32_t input_pending_ = 0;
  int32_t clipping_bits_ = 0;
  bool set_up_ = false;
};
