#pragma once
#include <atomic>
#include <cstdint>

#include "Common/Tavi44/Driver/Tavi44Utility.h"

// One unit's region of the session buffer, seen from the service side: the
// input ring the service fills from the unit's FIFO, the command area, and the
// output ring it empties into the FIFO. The descriptor at the buffer's start
// is the one record both sides share; each side writes only its own ring
// index, published with release and read with acquire, so ring copies need no
// lock even while the polling thread runs.

struct Tavi44SlotRecord {
  uint8_t skip;
  uint8_t reserved[7];
};

struct Tavi44UnitDescriptor {
  uint8_t output_underflow_detected;
  uint8_t input_overflow_detected;
  int32_t status;
  int32_t output_slot_count;
  int32_t output_frame_bytes;
  int32_t output_buffer_frames;
  int32_t output_read_frame;   // written by the service
  int32_t output_write_frame;  // written by the caller
  int32_t input_slot_count;
  int32_t input_frame_bytes;
  int32_t input_buffer_frames;
  int32_t input_guard_frames;
  int32_t input_write_frame;  // written by the service
  int32_t input_read_frame;   // written by the caller
  int32_t input_buffer_data_offset;
  int32_t input_buffer_data_samples;
  int32_t input_buffer_padding_samples;
  int32_t output_buffer_command_offset;
  int32_t output_buffer_command_size;
  int32_t output_buffer_data_offset;
  int32_t output_buffer_data_samples;
  Tavi44SlotRecord output_slots[Tavi44_MAXIMUM_FRAME_SAMPLES];
  Tavi44SlotRecord input_slots[Tavi44_MAXIMUM_FRAME_SAMPLES];
};

// Shared fields of the descriptor, between the caller's thread and the polling thread.
inline int32_t Tavi44Descriptor_Load(int32_t& field) {
  return std::atomic_ref<int32_t>(field).load(std::memory_order_acquire);
}
inline void Tavi44Descriptor_Store(int32_t& field, int32_t value) {
  std::atomic_ref<int32_t>(field).store(value, std::memory_order_release);
}
inline uint8_t Tavi44Descriptor_LoadFlag(uint8_t& field) {
  return std::atomic_ref<uint8_t>(field).load(std::memory_order_acquire);
}
inline void Tavi44Descriptor_StoreFlag(uint8_t& field, uint8_t value) {
  std::atomic_ref<uint8_t>(field).store(value, std::memory_order_release);
}

class Tavi44UnitBuffer {
 public:
  void SetupOffsets(int32_t descriptor_offset, int32_t input_buffer_data_offset, int32_t input_buffer_data_samples,
                    int32_t input_buffer_padding_samples, int32_t output_buffer_command_offset,
                    int32_t output_buffer_command_size, int32_t output_buffer_data_offset,
                    int32_t output_buffer_data_samples);
  void SetupPointers(uint8_t* buffer_start);
  // Both in 0..16, at least one above 0.
  void SetupAcquisition(int32_t input_active_slot_count, int32_t output_active_slot_count);

  // Output ring, service side: frames ready (a multiple of 4) at data; wrap
  // tells that more wait at the ring's start.
  int32_t DataOutputGetFramesAvailable(int16_t*& data, bool& wrap);
  void DataOutputRead(int32_t frames);
  // Input ring, service side: where a transfer of at most maximum_frames goes.
  int16_t* DataInputGetAvailable(int32_t maximum_frames, int32_t& transfer_frames, bool& wrap);
  void DataInputWrite(int32_t frames);

  void SetOutputUnderflowDetected();
  bool IsOutputUnderflowDetected();
  void SetInputOverflowDetected();
  bool IsInputOverflowDetected();
  void SetStatus(int32_t code);
  int32_t DataOutputGetFramesCapacity();
  int32_t DataInputGetFramesCapacity();
  int16_t* DataInputGetBuffer() { return input_; }
  uint8_t* GetOutputCommand() { return command_; }
  Tavi44UnitDescriptor* GetDescriptor() { return descriptor_; }

 private:
  int32_t _descriptor_offset = 0;
  int32_t _input_buffer_data_offset = 0;
  int32_t _input_buffer_data_samples = 0;
  int32_t _input_buffer_padding_samples = 0;
  int32_t _output_buffer_command_offset = 0;
  int32_t _output_buffer_command_size = 0;
  int32_t _output_buffer_data_offset = 0;
  int32_t _output_buffer_data_samples = 0;
  Tavi44UnitDescriptor* descriptor_ = nullptr;
  int16_t* input_ = nullptr;
  int16_t* output_ = nullptr;
  uint8_t* command_ = nullptr;
};
