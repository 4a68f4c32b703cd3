#pragma once
#include <cstdint>

#include "Common/Tavi44/Driver/Tavi44UnitBuffer.h"

// One unit's region of the session buffer, seen from the caller: copies
// samples between the rings and the caller's per-channel arrays. The caller
// writes only the output write frame and the input read frame.

class Tavi44UnitBufferClient {
 public:
  void Setup(Tavi44UnitDescriptor* descriptor, uint8_t* buffer_start);

  // Frames the caller may write now (one frame always stays empty).
  int32_t DataOutputGetWriteAvailable();
  // Requires 0 < frames <= the write space and an array per output slot.
  void DataOutputWrite(int32_t frames, int16_t* const* data);
  void DataOutputWriteBlock(int32_t frames, int16_t* const* data, int32_t source_offset);
  int32_t DataInputGetReadAvailable();
  // Requires 0 < frames <= the frames available and an array per input slot.
  void DataInputRead(int32_t frames, int16_t* const* data);
  void DataInputReadBlock(int32_t frames, int16_t* const* data, int32_t target_offset);

  int32_t GetOutputSlotCount() const { return descriptor_->output_slot_count; }
  int32_t GetOutputBufferFrames() const { return descriptor_->output_buffer_frames; }
  int32_t GetInputSlotCount() const { return descriptor_->input_slot_count; }
  int32_t GetInputBufferFrames() const { return descriptor_->input_buffer_frames; }
  int32_t GetStatus() const { return Tavi44Descriptor_Load(descriptor_->status); }

 private:
  Tavi44UnitDescriptor* descriptor_ = nullptr;
  int16_t* output_ = nullptr;
  int16_t* input_ = nullptr;
};
