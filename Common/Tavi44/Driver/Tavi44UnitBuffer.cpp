/*
 * Lays out one unit's rings for the service side in three steps that must come in order.
 * SetupOffsets records where the descriptor, the rings and the command area lie. SetupPointers
 * turns those offsets into pointers once the buffer exists and copies them into the descriptor.
 * SetupAcquisition then sizes the rings in frames and zeroes their indices for each acquisition.
 * After that the service empties the output ring and fills the input ring, advancing only its own
 * indices.
 */
#include "Common/Tavi44/Driver/Tavi44UnitBuffer.h"

#include <cstring>

void Tavi44UnitBuffer::SetupOffsets(int32_t descriptor_offset, int32_t input_buffer_data_offset,
                                    int32_t input_buffer_data_samples, int32_t input_buffer_padding_samples,
                                    int32_t output_buffer_command_offset, int32_t output_buffer_command_size,
                                    int32_t output_buffer_data_offset, int32_t output_buffer_data_samples) {
  TAVI44_REQUIRE(descriptor_offset >= 0 && input_buffer_data_offset >= 0 && input_buffer_data_samples > 0 &&
                 input_buffer_padding_samples >= 0 && output_buffer_command_offset >= 0 &&
                 output_buffer_command_size > 0 && output_buffer_data_offset > 0 && output_buffer_data_samples > 0);
  _descriptor_offset = descriptor_offset;
  _input_buffer_data_offset = input_buffer_data_offset;
  _input_buffer_data_samples = input_buffer_data_samples;
  _input_buffer_padding_samples = input_buffer_padding_samples;
  _output_buffer_command_offset = output_buffer_command_offset;
  _output_buffer_command_size = output_buffer_command_size;
  _output_buffer_data_offset = output_buffer_data_offset;
  _output_buffer_data_samples = output_buffer_data_samples;
}

void Tavi44UnitBuffer::SetupPointers(uint8_t* buffer_start) {
  descriptor_ = reinterpret_cast<Tavi44UnitDescriptor*>(buffer_start + _descriptor_offset);
  input_ = reinterpret_cast<int16_t*>(buffer_start + _input_buffer_data_offset);
  output_ = reinterpret_cast<int16_t*>(buffer_start + _output_buffer_data_offset);
  command_ = buffer_start + _output_buffer_command_offset;
  // Copying the layout into the shared descriptor lets the caller's side find the same rings from
  // the buffer start alone.
  descriptor_->input_buffer_data_offset = _input_buffer_data_offset;
  descriptor_->input_buffer_data_samples = _input_buffer_data_samples;
  descriptor_->input_buffer_padding_samples = _input_buffer_padding_samples;
  descriptor_->output_buffer_command_offset = _output_buffer_command_offset;
  descriptor_->output_buffer_command_size = _output_buffer_command_size;
  descriptor_->output_buffer_data_offset = _output_buffer_data_offset;
  descriptor_->output_buffer_data_samples = _output_buffer_data_samples;
}

void Tavi44UnitBuffer::SetupAcquisition(int32_t input_active_slot_count, int32_t output_active_slot_count) {
  Tavi44UnitDescriptor* d = descriptor_;
  Tavi44Descriptor_StoreFlag(d->output_underflow_detected, 0);
  Tavi44Descriptor_StoreFlag(d->input_overflow_detected, 0);
  Tavi44Descriptor_Store(d->status, 0);
  d->input_slot_count = input_active_slot_count;
  d->output_slot_count = output_active_slot_count;
  if (output_active_slot_count > 0) {
    d->output_frame_bytes = 2 * output_active_slot_count;
    // Frames per ring are rounded down to a multiple of 4: 1000 samples over 3 slots gives 333,
    // stored as 332 frames.
    d->output_buffer_frames = _output_buffer_data_samples / output_active_slot_count / 4 * 4;
  } else {
    d->output_frame_bytes = 0;
    d->output_buffer_frames = 0;
  }
  if (input_active_slot_count > 0) {
    d->input_frame_bytes = 2 * input_active_slot_count;
    d->input_buffer_frames = _input_buffer_data_samples / input_active_slot_count / 4 * 4;
    // Padding in whole frames plus one: 100 padding samples over 3 slots gives 34 guard frames,
    // which DataInputGetAvailable keeps free ahead of the caller's read index.
    d->input_guard_frames = _input_buffer_padding_samples / input_active_slot_count + 1;
  } else {
    d->input_frame_bytes = 0;
    d->input_buffer_frames = 0;
    d->input_guard_frames = 0;
  }
  // Zeroed slot records have skip 0, so the caller copies every active slot.
  for (int32_t s = 0; s < output_active_slot_count; ++s) std::memset(&d->output_slots[s], 0, sizeof(Tavi44SlotRecord));
  for (int32_t s = 0; s < input_active_slot_count; ++s) std::memset(&d->input_slots[s], 0, sizeof(Tavi44SlotRecord));
  Tavi44Descriptor_Store(d->output_read_frame, 0);
  Tavi44Descriptor_Store(d->output_write_frame, 0);
  Tavi44Descriptor_Store(d->input_write_frame, 0);
  Tavi44Descriptor_Store(d->input_read_frame, 0);
}

int32_t Tavi44UnitBuffer::DataOutputGetFramesAvailable(int16_t*& data, bool& wrap) {
  Tavi44UnitDescriptor* d = descriptor_;
  int32_t r = d->output_read_frame;  // our own index
  int32_t w = Tavi44Descriptor_Load(d->output_write_frame);
  int32_t frames = w - r;
  wrap = false;
  // A negative difference means the caller has wrapped, so only the frames up to the ring's end
  // are offered, with wrap set. With 332 frames, r at 300 and w at 20, 32 frames are offered.
  if (frames < 0) {
    frames = d->output_buffer_frames - r;
    wrap = true;
  }
  data = output_ + int64_t(r) * d->output_slot_count;
  // Rounded down to a multiple of 4, so 10 ready frames give 8; equal indices give 0.
  return frames / 4 * 4;
}

void Tavi44UnitBuffer::DataOutputRead(int32_t frames) {
  if (!TAVI44_REQUIRE(frames > 0)) return;
  Tavi44UnitDescriptor* d = descriptor_;
  // frames must not run past the ring's end. Landing exactly on the end resets the index to 0, as
  // 300 + 32 does in a 332-frame ring.
  int32_t r = d->output_read_frame + frames;
  if (r >= d->output_buffer_frames) r = 0;
  Tavi44Descriptor_Store(d->output_read_frame, r);
}

int16_t* Tavi44UnitBuffer::DataInputGetAvailable(int32_t maximum_frames, int32_t& transfer_frames, bool& wrap) {
  Tavi44UnitDescriptor* d = descriptor_;
  int32_t m = maximum_frames / 4 * 4;
  int32_t w = d->input_write_frame;  // our own index
  int32_t r = Tavi44Descriptor_Load(d->input_read_frame);
  // A positive distance means the service is behind the caller's read index. It may fill up to
  // that index, less one frame and the guard frames.
  int32_t distance = r - w;
  int32_t space;
  wrap = false;
  if (distance > 0) {
    space = distance - 1 - d->input_guard_frames;
    if (space < 0) space = 0;
  } else {
    // Otherwise space runs to the ring's end. With r above 0, more space waits at the start
    // (wrap). With r at 0, one frame stays empty so that w never reaches r.
    space = d->input_buffer_frames - w;
    if (r > 0) wrap = true;
    else space -= 1;
  }
  space = space / 4 * 4;
  // A request that fits clears wrap, because no second piece is needed. With w at 300, r at 100
  // and 332 frames, 32 frames are free: a maximum of 16 transfers 16, and a maximum of 64
  // transfers 32 with wrap set.
  if (m <= space) {
    transfer_frames = m;
    wrap = false;
  } else {
    transfer_frames = space;
  }
  return input_ + int64_t(w) * d->input_slot_count;
}

void Tavi44UnitBuffer::DataInputWrite(int32_t frames) {
  if (!TAVI44_REQUIRE(frames > 0)) return;
  Tavi44UnitDescriptor* d = descriptor_;
  int32_t frames_in_ring = d->input_buffer_frames;
  int32_t w = d->input_write_frame + frames;
  // The modulo wraps the index into the ring. The release store publishes the samples already
  // written at the old position.
  if (frames_in_ring > 0) w %= frames_in_ring;
  Tavi44Descriptor_Store(d->input_write_frame, w);
}

void Tavi44UnitBuffer::SetOutputUnderflowDetected() { Tavi44Descriptor_StoreFlag(descriptor_->output_underflow_detected, 1); }
bool Tavi44UnitBuffer::IsOutputUnderflowDetected() { return Tavi44Descriptor_LoadFlag(descriptor_->output_underflow_detected) != 0; }
void Tavi44UnitBuffer::SetInputOverflowDetected() { Tavi44Descriptor_StoreFlag(descriptor_->input_overflow_detected, 1); }
bool Tavi44UnitBuffer::IsInputOverflowDetected() { return Tavi44Descriptor_LoadFlag(descriptor_->input_overflow_detected) != 0; }
void Tavi44UnitBuffer::SetStatus(int32_t code) { Tavi44Descriptor_Store(descriptor_->status, code); }
int32_t Tavi44UnitBuffer::DataOutputGetFramesCapacity() { return descriptor_->output_buffer_frames; }
int32_t Tavi44UnitBuffer::DataInputGetFramesCapacity() { return descriptor_->input_buffer_frames; }
