/*
 * Tests the sample rings inside one unit region of a session buffer. It covers the session's
 * layout size, frame counts derived from slots per frame, and the output ring that the client
 * fills and the service drains in groups of four frames. It also covers the input ring that the
 * service fills and the client reads across the ring end. Region lays out the rings by hand and
 * connects a service-side Tavi44UnitBuffer and a client-side Tavi44UnitBufferClient to the same
 * bytes.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Common/Tavi44/Driver/Tavi44UnitBuffer.h"
#include "Common/Tavi44/Driver/Tavi44UnitBufferClient.h"
#include "Common/Tavi44/Driver/Tavi44UnitSession.h"
#include "Common/Tavi44/Driver/Tavi44Utility.h"

namespace {

// One unit region of a session buffer built by hand: the descriptor at 0,
// rings of the given sample counts behind it.
struct Region {
  Region(int32_t input_samples, int32_t output_samples, int32_t inputs, int32_t outputs) {
    int32_t input_offset = 1024;
    // The input ring starts at byte 1024. It holds its samples plus the 2048 further samples
    // passed to SetupOffsets, at 2 bytes each. The 512-byte command area follows, then the output
    // ring. With 64 input samples, command = 1024 + 2*(64+2048) = 5248 and output = 5760.
    int32_t command = input_offset + 2 * (input_samples + 2048);
    int32_t output = command + 512;
    // The byte array runs 4096 bytes past the end of the output ring.
    bytes.assign(size_t(output + 2 * output_samples + 4096), 0);
    service.SetupOffsets(0, input_offset, input_samples, 2048, command, 512, output, output_samples);
    service.SetupPointers(bytes.data());
    service.SetupAcquisition(inputs, outputs);
    // The client is set up from the descriptor, so this has to come after the service has filled
    // it in.
    client.Setup(service.GetDescriptor(), bytes.data());
  }
  std::vector<uint8_t> bytes;
  Tavi44UnitBuffer service;
  Tavi44UnitBufferClient client;
};

TEST(Tavi44Ring, LayoutOfARegionTakesTheLargestSize) {
  Tavi44Unit unit(nullptr);
  unit.GetUnitStatus()->input_fifo_size = 65536;
  unit.GetUnitStatus()->output_fifo_size = 1024;
  Tavi44UnitSession session(&unit);
  int64_t offset = 100;
  ASSERT_TRUE(session.SetupOffsets(&unit, offset, 0, 1000));
  EXPECT_EQ(offset - 100, 270848);
  // FIFO sizes from the EEPROM beyond any sensible ring are refused, not wrapped.
  unit.GetUnitStatus()->output_fifo_size = 0x7FFFFFFF;
  int64_t huge = 100;
  EXPECT_FALSE(session.SetupOffsets(&unit, huge, 0, 0));
  // A refused layout leaves the offset at its starting value of 100.
  EXPECT_EQ(huge, 100);
  // Tiny FIFOs still get a ring that moves whole groups of frames.
  unit.GetUnitStatus()->input_fifo_size = 1;
  unit.GetUnitStatus()->output_fifo_size = 1;
  int64_t small = 0;
  ASSERT_TRUE(session.SetupOffsets(&unit, small, 0, 0));
  EXPECT_EQ(small, 4 * Tavi44_MINIMUM_RING_SAMPLES + 8704);
}

TEST(Tavi44Ring, FramesAndGuardFollowTheSlotCount) {
  Region r(65536, 65536, 3, 0);
  // 65536 samples over 3 slots is 21845 frames. The expected 21844 is the largest multiple of four
  // not above that.
  EXPECT_EQ(r.client.GetInputBufferFrames(), 21844);
  EXPECT_EQ(r.service.GetDescriptor()->input_guard_frames, 683);
  EXPECT_EQ(r.client.GetOutputBufferFrames(), 0);
  // With no output slots the output ring has no frames and nothing can be written.
  EXPECT_EQ(r.client.DataOutputGetWriteAvailable(), 0);
  Region none(4096, 4096, 0, 2);
  EXPECT_EQ(none.client.GetInputBufferFrames(), 0);
  EXPECT_EQ(none.client.DataInputGetReadAvailable(), 0);
  EXPECT_EQ(Tavi44UnitSession::TransferBlockLimit(4), 16384);
  EXPECT_EQ(Tavi44UnitSession::TransferBlockLimit(6), 16368);
}

TEST(Tavi44Ring, OutputRingKeepsOneFrameFreeAndServiceSeesGroupsOfFour) {
  Region r(64, 16, 1, 2);  // output ring of 8 frames of 2 slots
  ASSERT_EQ(r.client.GetOutputBufferFrames(), 8);
  // One frame of the eight is always left free, so 7 can be written.
  EXPECT_EQ(r.client.DataOutputGetWriteAvailable(), 7);
  int16_t a[7] = {1, 2, 3, 4, 5, 6, 7}, b[7] = {-1, -2, -3, -4, -5, -6, -7};
  int16_t* data[2] = {a, b};
  r.client.DataOutputWrite(7, data);
  int16_t* ring = nullptr;
  bool wrap = true;
  // Seven frames are written, but the service only sees the first whole group of four. Frames are
  // interleaved, so ring[6] is frame 3, first slot, holding 4.
  EXPECT_EQ(r.service.DataOutputGetFramesAvailable(ring, wrap), 4);
  EXPECT_FALSE(wrap);
  EXPECT_EQ(ring[0], 1);
  EXPECT_EQ(ring[1], -1);
  EXPECT_EQ(ring[6], 4);
}

TEST(Tavi44Ring, OutputWriteSplitsAtTheRingEnd) {
  Region r(64, 16, 1, 2);
  int16_t seed[6] = {}, seed2[6] = {};
  int16_t* fill[2] = {seed, seed2};
  r.client.DataOutputWrite(6, fill);
  int16_t* ring = nullptr;
  bool wrap = false;
  ASSERT_EQ(r.service.DataOutputGetFramesAvailable(ring, wrap), 4);
  r.service.DataOutputRead(4);
  // The service moves whole groups only; take the other two frames too.
  r.service.DataOutputRead(2);
  ASSERT_EQ(r.client.DataOutputGetWriteAvailable(), 7);  // read = write = 6
  int16_t a[5] = {10, 11, 12, 13, 14}, b[5] = {20, 21, 22, 23, 24};
  int16_t* data[2] = {a, b};
  // The five frames fill frames 6 and 7, then wrap to frames 0, 1 and 2, which leaves the write
  // position at 3.
  r.client.DataOutputWrite(5, data);
  EXPECT_EQ(r.service.GetDescriptor()->output_write_frame, 3);
  const int16_t* samples = reinterpret_cast<const int16_t*>(r.bytes.data() +
                                                            r.service.GetDescriptor()->output_buffer_data_offset);
  EXPECT_EQ(samples[12], 10);  // frame 6
  EXPECT_EQ(samples[15], 21);  // frame 7, second slot
  EXPECT_EQ(samples[0], 12);   // frame 0 holds the caller's sample 2
  EXPECT_EQ(samples[5], 24);   // frame 2, second slot: sample 4
  // Only frames 6 and 7 lie before the ring end. Two frames are less than a group, so 0 is
  // reported and wrap is set.
  ASSERT_EQ(r.service.DataOutputGetFramesAvailable(ring, wrap), 0);  // 2 to the end: below a group
  EXPECT_TRUE(wrap);
}

TEST(Tavi44Ring, InputRingHandsFramesOverInOrderAcrossTheEnd) {
  Region r(24, 64, 2, 0);  // input ring of 12 frames of 2 slots, 1025 guard frames
  ASSERT_EQ(r.client.GetInputBufferFrames(), 12);
  int16_t next = 0;
  std::vector<int16_t> got0, got1;
  for (int round = 0; round < 10; ++round) {
    int32_t frames = 0;
    bool wrap = false;
    // The service asks for room for up to 8 frames and gets back a contiguous span, which may be
    // shorter where the ring ends. Each frame is then written as the interleaved pair (next,
    // -next).
    int16_t* target = r.service.DataInputGetAvailable(8, frames, wrap);
    for (int32_t f = 0; f < frames; ++f) {
      target[2 * f] = next;
      target[2 * f + 1] = int16_t(-next);
      ++next;
    }
    if (frames > 0) r.service.DataInputWrite(frames);
    int32_t available = r.client.DataInputGetReadAvailable();
    if (available > 0) {
      std::vector<int16_t> s0(static_cast<size_t>(available)), s1(static_cast<size_t>(available));
      int16_t* data[2] = {s0.data(), s1.data()};
      r.client.DataInputRead(available, data);
      got0.insert(got0.end(), s0.begin(), s0.end());
      got1.insert(got1.end(), s1.begin(), s1.end());
    }
  }
  // More than 24 frames means the 12-frame ring was passed more than twice.
  ASSERT_GT(got0.size(), 24u);  // went around the ring more than twice
  for (size_t i = 0; i < got0.size(); ++i) {
    ASSERT_EQ(got0[i], int16_t(i));
    // The negation is done in int16_t, the same way the writer stored it.
    ASSERT_EQ(got1[i], int16_t(-int16_t(i)));
  }
}

TEST(Tavi44Utility, InterleavedCopiesStepThroughFrames) {
  int16_t source[3] = {1, 2, 3};
  int16_t frames[6] = {};
  // Starting at frames + 1 with step 2 fills the odd places, which are the second slot of each
  // two-slot frame.
  Tavi44Utility_InterleavedWrite(3, source, frames + 1, 2);
  EXPECT_EQ(frames[1], 1);
  EXPECT_EQ(frames[3], 2);
  EXPECT_EQ(frames[5], 3);
  int16_t back[3] = {};
  Tavi44Utility_InterleavedRead(3, frames + 1, back, 2);
  EXPECT_EQ(back[2], 3);
}

}  // namespace
