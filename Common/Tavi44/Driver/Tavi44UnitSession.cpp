/*
 * Lays out one unit's region of the session buffer and moves samples between that region's rings
 * and the unit's FIFOs. SetupOffsets fixes the region, SetupAcquisition derives the frame sizes,
 * and ContinuousArm clears the counters and sends the initialize command. After that, each
 * ContinuousPoll reads the sequence counter, feeds the output FIFO and drains the input FIFO. The
 * counters sequence_counter_, output_frames_written_ and input_frames_read_ are shared across
 * these calls: ContinuousStatus turns their differences into output_space_ and input_pending_,
 * which the output and input passes then use up. Every FIFO move is cut into blocks of whole
 * 4-frame groups, and each block is a transfer-size command followed by the FIFO read or write.
 */
#include "Common/Tavi44/Driver/Tavi44UnitSession.h"

#include <algorithm>

#include "Common/Tavi44/Driver/Tavi44UnitCommand.h"
#include "Common/Tavi44/Driver/Tavi44Utility.h"

namespace {

constexpr int32_t kTransferBlockBytes = 16384;

using BlockTransfer = int32_t (Tavi44UnitSession::*)(int32_t bytes, int16_t* data);

// Moves frames in blocks of at most the transfer limit, each a whole number of frames.
int32_t TransferInBlocks(Tavi44UnitSession& session, BlockTransfer transfer, int32_t frames, int32_t frame_bytes,
                         int16_t* data) {
  // frame_bytes must be positive. Example: 3 samples per frame gives 6 bytes, so a group is 24
  // bytes, 16384 % 24 = 16, and the limit is 16368.
  int32_t limit = Tavi44UnitSession::TransferBlockLimit(frame_bytes);
  int32_t size = frames * frame_bytes;
  uint8_t* position = reinterpret_cast<uint8_t*>(data);
  // When size is an exact multiple of the limit, the last full block is sent here and the tail
  // step is skipped. A failing block returns at once, and the blocks before it have already moved.
  while (size >= limit) {
    int32_t status = (session.*transfer)(limit, reinterpret_cast<int16_t*>(position));
    if (status != Tavi44Status_NoError) return status;
    position += limit;
    size -= limit;
  }
  if (size > 0) return (session.*transfer)(size, reinterpret_cast<int16_t*>(position));
  return Tavi44Status_NoError;
}

using FIFOTransfer = int32_t (Tavi44UnitCommand::*)(Tavi44UnitStatus* unit, int32_t data_size, int32_t transfer_size,
                                                    uint8_t* data);

// One FIFO block either way: announced by the transfer-size command, moved in
// whole transfers.
int32_t TransferBlock(Tavi44Unit* unit, FIFOTransfer transfer, int32_t bytes, int16_t* data) {
  Tavi44UnitStatus* status = unit->GetUnitStatus();
  Tavi44UnitCommand* command = unit->GetUnitCommand();
  // The unit is told the byte count before the data moves, always at address 0.
  int32_t result = command->SetDataTransferSize(status, bytes, 0);
  if (result != Tavi44Status_NoError) return result;
  // The data size stays the real byte count, while the size on the wire is rounded up to whole
  // Tavi44_TRANSFER_SIZE units.
  int32_t size = int32_t(Tavi44Utility_RoundUp(bytes, Tavi44_TRANSFER_SIZE));
  return (command->*transfer)(status, bytes, size, reinterpret_cast<uint8_t*>(data));
}

}  // namespace

int32_t Tavi44UnitSession::TransferBlockLimit(int32_t frame_bytes) {
  return kTransferBlockBytes - kTransferBlockBytes % (4 * frame_bytes);
}

bool Tavi44UnitSession::SetupOffsets(Tavi44Unit* unit, int64_t& current_offset, int32_t descriptor_offset,
                                     int32_t buffer_samples) {
  if (!TAVI44_REQUIRE(unit != nullptr && current_offset >= 0 && descriptor_offset >= 0 && buffer_samples >= 0))
    return false;
  unit_ = unit;
  int32_t input_fifo = 0;
  int32_t output_fifo = 0;
  unit->GetFIFODepth(input_fifo, output_fifo);
  // The ring size in samples is the largest of the caller's request, both FIFO depths and the
  // minimum, so either FIFO's contents fit in its ring.
  int64_t n = std::max({int64_t(buffer_samples), int64_t(input_fifo), int64_t(output_fifo), Tavi44_MINIMUM_RING_SAMPLES});
  if (n > Tavi44_MAXIMUM_RING_SAMPLES) return false;
  int64_t c = current_offset;
  // Region layout: the input ring of n samples plus its guard samples (2 bytes each), then the
  // 512-byte pulse command area, then the output ring of n samples, then slack. For n = 4096:
  // command = c + 12288, output = c + 12800, end = c + 25088.
  int64_t command = c + 2 * (Tavi44_INPUT_GUARD_SAMPLES + n);
  int64_t output = command + Tavi44_PULSE_COMMAND_SIZE;
  int64_t end = c + 4 * n + Tavi44_PULSE_COMMAND_SIZE + 2 * Tavi44_INPUT_GUARD_SAMPLES + Tavi44_REGION_SLACK;
  // All offsets are passed on as 32-bit values, so a region ending past INT32_MAX is refused and
  // current_offset is left unchanged.
  if (end > INT32_MAX) return false;
  buffer_.SetupOffsets(descriptor_offset, int32_t(c), int32_t(n), Tavi44_INPUT_GUARD_SAMPLES, int32_t(command),
                       Tavi44_PULSE_COMMAND_SIZE, int32_t(output), int32_t(n));
  current_offset = end;
  return true;
}

int32_t Tavi44UnitSession::SetupAcquisition(int32_t sequence_count, const int32_t* input_slot_1,
                                            const int32_t* input_slot_2, const int32_t* output_slot_1,
                                            const int32_t* output_slot_2, int32_t interval, int32_t trigger_mode) {
  Tavi44UnitStatus* status = unit_->GetUnitStatus();
  int32_t result = status->SetupAcquisition(sequence_count, input_slot_1, input_slot_2, output_slot_1, output_slot_2,
                                            interval, trigger_mode);
  // On failure the ring sizes and counters keep their previous values.
  if (result != Tavi44Status_NoError) return result;
  // More than 16 samples per frame in one direction cannot come from 8
  // entries of two slots each; the ring setup relies on it.
  buffer_.SetupAcquisition(status->acquisition_input_frame_samples, status->acquisition_output_frame_samples);
  sequence_counter_ = 0;
  output_frames_written_ = 0;
  input_frames_read_ = 0;
  output_space_ = 0;
  input_pending_ = 0;
  set_up_ = true;
  return Tavi44Status_NoError;
}

int32_t Tavi44UnitSession::ContinuousArm() {
  Tavi44UnitStatus* status = unit_->GetUnitStatus();
  sequence_counter_ = 0;
  output_frames_written_ = 0;
  input_frames_read_ = 0;
  // Starts one frame below the output FIFO's capacity. A unit with no output has 0 FIFO frames,
  // which gives -1 here, clamped to 0.
  output_space_ = std::max(status->output_fifo_frames - 1, 0);
  input_pending_ = 0;
  clipping_bits_ = 0;
  return unit_->GetUnitCommand()->ContinuousInitialize(status);
}

int32_t Tavi44UnitSession::ContinuousStart() {
  // The output FIFO is filled from the ring before the start command, so the unit starts with
  // samples already queued.
  int32_t result = ContinuousOutput();
  if (result != Tavi44Status_NoError) return result;
  return unit_->GetUnitCommand()->ContinuousStart(unit_->GetUnitStatus());
}

int32_t Tavi44UnitSession::ContinuousStop() {
  return unit_->GetUnitCommand()->ContinuousStop(unit_->GetUnitStatus());
}

int32_t Tavi44UnitSession::ContinuousStatus(int32_t keep_mask, int32_t& clipping) {
  Tavi44UnitStatus* status = unit_->GetUnitStatus();
  int64_t counter = 0;
  uint8_t bits = 0;
  uint8_t clip = 0;
  int32_t result = unit_->GetUnitCommand()->ContinuousStatus(status, counter, bits, clip);
  if (result != Tavi44Status_NoError) return result;
  sequence_counter_ = counter;
  // Clipping bits build up across polls. The caller sees all bits gathered since they were last
  // cleared, and only the bits in keep_mask carry over; with a mask of 0, each poll reports only
  // the bits the unit just sent.
  clipping_bits_ |= clip;
  clipping = clipping_bits_;
  clipping_bits_ &= keep_mask;
  bool has_input = status->acquisition_input_frame_samples > 0;
  bool has_output = status->acquisition_output_frame_samples > 0;
  // Lost samples are always reported through the region status, whether the
  // unit said so or the counters show it.
  if ((bits & Tavi44StatusBit_INPUT_OVERFLOW) && has_input) {
    buffer_.SetInputOverflowDetected();
    buffer_.SetStatus(Tavi44Status_InputOverflow);
  }
  if ((bits & Tavi44StatusBit_OUTPUT_UNDERFLOW) && has_output) {
    buffer_.SetOutputUnderflowDetected();
    buffer_.SetStatus(Tavi44Status_OutputUnderflow);
  }
  if (has_input && !buffer_.IsInputOverflowDetected()) {
    // Frames counted by the unit but not yet read. Example: counter 1000, read 900, 512 FIFO
    // frames, delay 3: f = 100, so input_pending_ = 97. At 512 or more frames the FIFO may have
    // overrun, so overflow is flagged and f is clamped.
    int32_t f = int32_t(sequence_counter_ - input_frames_read_);
    if (f >= status->input_fifo_frames) {
      buffer_.SetInputOverflowDetected();
      buffer_.SetStatus(Tavi44Status_InputOverflow);
      f = status->input_fifo_frames;
    }
    // The last frames counted are still on their way into the FIFO.
    f -= status->sequence_counter_delay;
    input_pending_ = std::max(f, 0);
  }
  if (has_output && !buffer_.IsOutputUnderflowDetected()) {
    // Frames written but not yet consumed by the unit. Below 1, the unit has used up everything
    // written. Example: 1000 FIFO frames, 1200 written, counter 900: a = 300 and the space is 700.
    int32_t a = int32_t(output_frames_written_ - sequence_counter_);
    if (a < 1) {
      buffer_.SetOutputUnderflowDetected();
      buffer_.SetStatus(Tavi44Status_OutputUnderflow);
      output_space_ = 0;
    } else {
      output_space_ = status->output_fifo_frames - a;
    }
  }
  // While the underflow flag is set, no space is offered, so ContinuousOutput writes nothing.
  if (buffer_.IsOutputUnderflowDetected()) output_space_ = 0;
  return Tavi44Status_NoError;
}

int32_t Tavi44UnitSession::ContinuousOutput() {
  if (unit_->GetUnitStatus()->acquisition_output_frame_samples < 1) return Tavi44Status_NoError;
  bool wrap = false;
  do {
    int16_t* data = nullptr;
    int32_t available = buffer_.DataOutputGetFramesAvailable(data, wrap);
    // Writes go in whole 4-frame groups. Example: 10 frames available and 7 frames of space give
    // 4.
    int32_t frames = std::min(available, output_space_) / 4 * 4;
    if (frames < 1) return Tavi44Status_NoError;
    if (buffer_.IsOutputUnderflowDetected()) return Tavi44Status_OutputUnderflow;
    int32_t result = ContinuousOutputWrite(frames, data);
    if (result != Tavi44Status_NoError) return result;
    output_frames_written_ += frames;
    // The ring and the counters advance only after the FIFO write succeeds, so a failed write
    // leaves the frames in the ring.
    buffer_.DataOutputRead(frames);
    output_space_ -= frames;
  } while (wrap && output_space_ > 0);
  return Tavi44Status_NoError;
}

int32_t Tavi44UnitSession::ContinuousOutputWrite(int32_t frames, int16_t* data) {
  int32_t frame_bytes = unit_->GetUnitStatus()->acquisition_output_frame_samples * 2;
  return TransferInBlocks(*this, &Tavi44UnitSession::ContinuousOutputWriteBlock, frames, frame_bytes, data);
}

int32_t Tavi44UnitSession::ContinuousOutputWriteBlock(int32_t bytes, int16_t* data) {
  return TransferBlock(unit_, &Tavi44UnitCommand::FIFOWrite, bytes, data);
}

int32_t Tavi44UnitSession::ContinuousInput() {
  if (unit_->GetUnitStatus()->acquisition_input_frame_samples < 1) return Tavi44Status_NoError;
  bool wrap = false;
  do {
    int32_t frames = 0;
    // Asks the ring for room for up to input_pending_ frames; at a wrap the room ends at the
    // ring's end and the rest comes on the next pass.
    int16_t* target = buffer_.DataInputGetAvailable(input_pending_, frames, wrap);
    if (frames < 1) return Tavi44Status_NoError;
    int32_t result = ContinuousInputRead(frames, target);
    if (result != Tavi44Status_NoError) return result;
    input_frames_read_ += frames;
    buffer_.DataInputWrite(frames);
    input_pending_ -= frames;
  } while (wrap && input_pending_ > 0);
  return Tavi44Status_NoError;
}

int32_t Tavi44UnitSession::ContinuousInputRead(int32_t frames, int16_t* target) {
  int32_t frame_bytes = unit_->GetUnitStatus()->acquisition_input_frame_samples * 2;
  // TransferBlockLimit divides by the frame size, so a zero frame size is refused here.
  if (!TAVI44_REQUIRE(frame_bytes > 0)) return Tavi44Status_InvalidReadCount;
  return TransferInBlocks(*this, &Tavi44UnitSession::ContinuousInputReadBlock, frames, frame_bytes, target);
}

int32_t Tavi44UnitSession::ContinuousInputReadBlock(int32_t bytes, int16_t* target) {
  return TransferBlock(unit_, &Tavi44UnitCommand::FIFORead, bytes, target);
}

int32_t Tavi44UnitSession::ContinuousPoll(int32_t keep_mask, int32_t& clipping) {
  int32_t result = ContinuousStatus(keep_mask, clipping);
  // The status read comes first so the space and pending counts are current. The first failure
  // skips the later steps and is stored as the region's status.
  if (result == Tavi44Status_NoError) result = ContinuousOutput();
  if (result == Tavi44Status_NoError) result = ContinuousInput();
  if (result != Tavi44Status_NoError) buffer_.SetStatus(result);
  return result;
}

int32_t Tavi44UnitSession::Pulse(int32_t write_frames, int32_t read_frames) {
  if (!TAVI44_REQUIRE(write_frames >= 0 && write_frames <= buffer_.DataOutputGetFramesCapacity() &&
                      read_frames >= 0 && read_frames <= buffer_.DataInputGetFramesCapacity()))
    return read_frames > buffer_.DataInputGetFramesCapacity() ? Tavi44Status_PulseReadCount
                                                               : Tavi44Status_PulseWriteCount;
  Tavi44UnitStatus* status = unit_->GetUnitStatus();
  // The device also reads the frames still on their way in. Example: 100 frames with a delay of 3
  // reads 103, and all 103 are written into the input ring.
  int32_t device_read_frames = read_frames > 0 ? read_frames + status->sequence_counter_delay : 0;
  int32_t result = unit_->GetUnitCommand()->Pulse(status, write_frames, buffer_.GetOutputCommand(), device_read_frames,
                                                  reinterpret_cast<uint8_t*>(buffer_.DataInputGetBuffer()));
  if (result == Tavi44Status_NoError && device_read_frames > 0) buffer_.DataInputWrite(device_read_frames);
  return result;
}
