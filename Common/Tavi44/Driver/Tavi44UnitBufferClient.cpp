/*
 * Caller side of one unit's rings. Setup takes the ring offsets from the descriptor that the
 * service side filled in SetupPointers, so it must run after that. Each write or read checks the
 * space, splits at the ring's end into at most two blocks, and copies between per-slot arrays and
 * interleaved frames. Only then does it publish the caller's own index with a release store.
 */
#include "Common/Tavi44/Driver/Tavi44UnitBufferClient.h"

void Tavi44UnitBufferClient::Setup(Tavi44UnitDescriptor* descriptor, uint8_t* buffer_start) {
  if (!TAVI44_REQUIRE(descriptor != nullptr && buffer_start != nullptr)) return;
  descriptor_ = descriptor;
  output_ = reinterpret_cast<int16_t*>(buffer_start + descriptor->output_buffer_data_offset);
  input_ = reinterpret_cast<int16_t*>(buffer_start + descriptor->input_buffer_data_offset);
}

int32_t Tavi44UnitBufferClient::DataOutputGetWriteAvailable() {
  int32_t frames_in_ring = descriptor_->output_buffer_frames;
  if (frames_in_ring < 1) return 0;
  int32_t r = Tavi44Descriptor_Load(descriptor_->output_read_frame);
  // One frame always stays free so that equal indices mean empty: with 332 frames and both indices
  // at 0, 331 frames may be written.
  int32_t free = r - descriptor_->output_write_frame - 1;
  return free < 0 ? free + frames_in_ring : free;
}

void Tavi44UnitBufferClient::DataOutputWriteBlock(int32_t frames, int16_t* const* data, int32_t source_offset) {
  Tavi44UnitDescriptor* d = descriptor_;
  int32_t slots = d->output_slot_count;
  int32_t w = d->output_write_frame;
  for (int32_t s = 0; s < slots; ++s) {
    if (d->output_slots[s].skip) continue;
    // Sample i of slot s lies at (w + i) * slots + s. Skipped slots keep whatever the ring already
    // held.
    Tavi44Utility_InterleavedWrite(frames, data[s] + source_offset, output_ + int64_t(w) * slots + s, slots);
  }
  w += frames;
  // The index can only reach the end exactly, because DataOutputWrite splits a write at the ring's
  // end.
  if (w >= d->output_buffer_frames) w = 0;
  // The samples are in place before the service may see the new index.
  Tavi44Descriptor_Store(d->output_write_frame, w);
}

void Tavi44UnitBufferClient::DataOutputWrite(int32_t frames, int16_t* const* data) {
  if (!TAVI44_REQUIRE(frames > 0 && frames <= DataOutputGetWriteAvailable() && data != nullptr)) return;
  int32_t to_end = descriptor_->output_buffer_frames - descriptor_->output_write_frame;
  // With 332 frames, w at 320 and 20 frames, 12 frames go to the ring's end and 8, taken from
  // source offset 12, go to its start.
  if (frames > to_end) {
    DataOutputWriteBlock(to_end, data, 0);
    DataOutputWriteBlock(frames - to_end, data, to_end);
  } else {
    DataOutputWriteBlock(frames, data, 0);
  }
}

int32_t Tavi44UnitBufferClient::DataInputGetReadAvailable() {
  // The acquire load makes the service's samples before its write index visible here.
  int32_t w = Tavi44Descriptor_Load(descriptor_->input_write_frame);
  int32_t frames = w - descriptor_->input_read_frame;
  return frames < 0 ? frames + descriptor_->input_buffer_frames : frames;
}

void Tavi44UnitBufferClient::DataInputReadBlock(int32_t frames, int16_t* const* data, int32_t target_offset) {
  Tavi44UnitDescriptor* d = descriptor_;
  int32_t slots = d->input_slot_count;
  int32_t r = d->input_read_frame;
  for (int32_t s = 0; s < slots; ++s) {
    if (d->input_slots[s].skip) continue;
    Tavi44Utility_InterleavedRead(frames, input_ + int64_t(r) * slots + s, data[s] + target_offset, slots);
  }
  r += frames;
  if (r >= d->input_buffer_frames) r = 0;
  // The samples are copied out before the service may overwrite them.
  Tavi44Descriptor_Store(d->input_read_frame, r);
}

void Tavi44UnitBufferClient::DataInputRead(int32_t frames, int16_t* const* data) {
  if (!TAVI44_REQUIRE(frames > 0 && frames <= DataInputGetReadAvailable() && data != nullptr)) return;
  int32_t to_end = descriptor_->input_buffer_frames - descriptor_->input_read_frame;
  // Same split as for output, with the second block landing at target offset to_end.
  if (frames > to_end) {
    DataInputReadBlock(to_end, data, 0);
    DataInputReadBlock(frames - to_end, data, to_end);
  } else {
    DataInputReadBlock(frames, data, 0);
  }
}
