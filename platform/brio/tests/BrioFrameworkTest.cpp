/*
 * Tests the Brio entry points against the simulated world: each test adds boards to the world,
 * opens them through the entry points, moves simulated time with Advance_SysClock, then checks
 * statuses, FIFO counts and contents, and what the world recorded. The helpers write and read
 * little-endian fields in byte records laid out by the header's offsets. The BrioFramework fixture
 * gives the framework back after every test, and BrioRacks also builds a looped-back racks board
 * and opens it with Brio_OpenDevice. The last test has a pump thread and the main thread share one
 * Brio-3 board.
 */
#include "platform/brio/BrioFramework.h"

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/sim/SimBrio.h"
#include "platform/sim/tests/SimWorldFixture.h"

namespace {

// Brio-3 sequence words: output DAC d and input ADC a; the last slot updates.
uint16_t Brio3Word(int out, int in, bool last) {
  // The output number is shifted to bit 11 and the input number to bit 7, and the last slot also
  // sets bits 15 and 14; for example Brio3Word(1, 1, true) is 0x0800 | 0x0080 | 0xC000 = 0xC880.
  // Numbers are not range-checked, so a large input number would spill into the output bits.
  return static_cast<uint16_t>((out << 11) | (in << 7) | (last ? 0xC000 : 0));
}

// Writes the least significant byte first; casting to uint32_t keeps the shift defined for
// negative values, so 0xA0002 becomes the bytes 02 00 0A 00.
void PutI32(std::vector<uint8_t>& r, size_t at, int32_t v) {
  for (int i = 0; i < 4; ++i) r[at + static_cast<size_t>(i)] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
}
// Low byte first, so the port number 27 becomes the bytes 1B 00.
void PutI16(std::vector<uint8_t>& r, size_t at, int16_t v) {
  r[at] = static_cast<uint8_t>(v);
  r[at + 1] = static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8);
}
// Reads from the highest byte down, shifting each one in, so the bytes 00 08 00 00 give 2048.
int32_t GetI32(const std::vector<uint8_t>& r, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | r[at + static_cast<size_t>(i)];
  return static_cast<int32_t>(v);
}
// Copies the double's bit pattern through memcpy, then stores it low byte first, like the other
// little-endian fields.
void PutF64(std::vector<uint8_t>& r, size_t at, double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof v);
  for (int i = 0; i < 8; ++i) r[at + static_cast<size_t>(i)] = static_cast<uint8_t>(bits >> (8 * i));
}
// Stores the pointer in host width and byte order, which fills the pointer-wide buffer fields (the
// data record is 12 + sizeof(void*) bytes).
void PutPointer(std::vector<uint8_t>& r, size_t at, int16_t* p) { std::memcpy(r.data() + at, &p, sizeof p); }

}  // namespace

class BrioFramework : public SimWorldFixture {
 protected:
  // The framework is restored before the world's own teardown, so a test that removed it does not
  // leave the next test without it.
  void TearDown() override {
    RemoveFramework_BrioFramework(false);
    SimWorldFixture::TearDown();
  }
  // A Brio board opened and initialised through the entry points.
  std::vector<uint8_t> OpenBrio3(int32_t number = 0) {
    std::vector<uint8_t> block(static_cast<size_t>(Brio3_GetStructureSize()));
    EXPECT_EQ(Brio3_Open(block.data(), number), 0);
    EXPECT_EQ(Brio3_Initialize(block.data(), 0), 0);
    return block;
  }
};

// With the framework removed, every kind of entry point answers NotFound, even a rack call with a
// null handle. After it is restored, opening works again; detaching the world makes it absent; and
// a block opened in the old world is refused in the new one.
TEST_F(BrioFramework, RemovedOrWithoutWorldItIsNotFound) {
  AddBoard(SimBoardKind::Brio3);
  std::vector<uint8_t> block(static_cast<size_t>(Brio3_GetStructureSize()));
  EXPECT_TRUE(Present_BrioFramework());
  RemoveFramework_BrioFramework(true);
  EXPECT_FALSE(Present_BrioFramework());
  void* rack = nullptr;
  EXPECT_EQ(Brio3_Open(block.data(), 0), NotFound_BrioFramework);
  EXPECT_EQ(Brio2_Open(block.data(), 0), NotFound_BrioFramework);
  EXPECT_EQ(Brio_OpenDevice(2, 0, 1, rack), NotFound_BrioFramework);
  uint8_t init[InitRecordSize_BrioFramework] = {};
  EXPECT_EQ(Brio_InitDevice(rack, init), NotFound_BrioFramework);
  char text[64];
  // The status text is asked for without any device.
  Brio_GetStatusText(nullptr, NotFound_BrioFramework, text, sizeof text);
  EXPECT_STREQ(text, "Brio Library not found.");
  RemoveFramework_BrioFramework(false);
  EXPECT_EQ(Brio3_Open(block.data(), 0), 0);
  Detach_SimWorld();
  EXPECT_FALSE(Present_BrioFramework());
  // A block of a world that went away is refused once a world is back.
  ASSERT_TRUE(Attach_SimWorld(folder_));
  EXPECT_EQ(Brio3_Stop(block.data()), BadDevice_BrioFramework);
}

// The only board sits at USB number 65537. Number 0 and the wrong board family are both refused, a
// second block on the same board gets Busy, and once the first block is closed the board can be
// opened again.
TEST_F(BrioFramework, OpensOnlyBoardsThatExistOnce) {
  AddBoard(SimBoardKind::Brio3, 65537);
  std::vector<uint8_t> a(64), b(64);
  EXPECT_EQ(Brio3_Open(a.data(), 0), NoSuchBoard_BrioFramework);
  EXPECT_EQ(Brio2_Open(a.data(), 65537), NoSuchBoard_BrioFramework);
  EXPECT_EQ(Brio3_Open(a.data(), 65537), 0);
  EXPECT_EQ(Brio3_Open(b.data(), 65537), Busy_BrioFramework);
  EXPECT_EQ(Brio2_Stop(a.data()), BadDevice_BrioFramework);  // a Brio-3 block is no Brio-2's
  EXPECT_EQ(Brio3_Close(a.data()), 0);
  EXPECT_EQ(Brio3_Stop(a.data()), BadDevice_BrioFramework);
  EXPECT_EQ(Brio3_Open(b.data(), 65537), 0);
  // A board without power or cable does not answer.
  const int32_t quiet = AddBoard(SimBoardKind::Brio2, 1);
  SetResponding_SimWorld(quiet, false);
  EXPECT_EQ(Brio2_Open(a.data(), 1), NotResponding_BrioFramework);
  char text[64];
  Brio2_GetStatusText(a.data(), NotResponding_BrioFramework, text, sizeof text);
  EXPECT_STREQ(text, "Board not responding.");
}

// Two slots per frame, one for each output/input pair, with 100 frames queued before Start. With
// loopback, input channel 0 returns output 0's samples and input channel 1 returns output 1's plus
// the 32-unit converter error, after `pipeline` junk samples.
TEST_F(BrioFramework, Brio3LoopBackDeliversThePipelineThenTheStimulusInTime) {
  const int32_t board = AddBoard(SimBoardKind::Brio3);
  LoopBack_SimWorld(board);
  SetConverterError_SimWorld(board, true, 1, {1.0, 0.01});  // 32 units on output 1
  auto block = OpenBrio3();
  void* d = block.data();
  const uint16_t seq[] = {Brio3Word(0, 0, false), Brio3Word(1, 1, true)};
  ASSERT_EQ(Brio3_InitializeAcquisition(d), 0);
  ASSERT_EQ(Brio3_SetSequence(d, 2, seq), 0);
  ASSERT_EQ(Brio3_SetSamplingInterval(d, 8, 0), 0);  // 10 us per slot, 20 us per frame
  const int frames = 100;
  std::vector<int16_t> out(2 * frames);
  for (int f = 0; f < frames; ++f) {
    out[2 * f] = static_cast<int16_t>(f * 100);
    out[2 * f + 1] = static_cast<int16_t>(-f * 50);
  }
  ASSERT_EQ(Brio3_WriteFIFO(d, static_cast<int32_t>(out.size()), out.data()), 0);
  ASSERT_EQ(Brio3_Start(d, false, true, true, true), 0);
  int32_t count = -1;
  ASSERT_EQ(Brio3_GetFIFOReadAvailable(d, count), 0);
  EXPECT_EQ(count, 2);  // the first frame converts at the start
  // 9.5 frame times after the start, frames 0 through 9 have converted: the one at time zero plus
  // nine more, 2 samples each, which gives 20.
  Advance_SysClock(20e-6 * 9.5);
  ASSERT_EQ(Brio3_GetFIFOReadAvailable(d, count), 0);
  EXPECT_EQ(count, 20);  // frames 0..9
  Advance_SysClock(20e-6 * frames);
  // The test expects 2 * 2 + 3 = 7 samples of PipelineJunk_SimBrio ahead of the first looped-back
  // sample.
  const int32_t pipeline = 2 * 2 + 3;
  ASSERT_EQ(Brio3_GetFIFOReadAvailable(d, count), 0);
  ASSERT_GE(count, pipeline + 2 * frames);
  std::vector<int16_t> in(static_cast<size_t>(pipeline + 2 * frames));
  ASSERT_EQ(Brio3_ReadFIFO(d, static_cast<int32_t>(in.size()), in.data()), 0);
  for (int i = 0; i < pipeline; ++i) EXPECT_EQ(in[static_cast<size_t>(i)], PipelineJunk_SimBrio);
  for (int f = 0; f < frames; ++f) {
    ASSERT_EQ(in[static_cast<size_t>(pipeline + 2 * f)], out[static_cast<size_t>(2 * f)]) << f;
    ASSERT_EQ(in[static_cast<size_t>(pipeline + 2 * f + 1)], out[static_cast<size_t>(2 * f + 1)] + 32) << f;
  }
  EXPECT_EQ(Played_SimBrio(board), 2 * frames);
  // Reading more than is there is refused and takes nothing.
  std::vector<int16_t> more(100000);
  EXPECT_EQ(Brio3_ReadFIFO(d, 100000, more.data()), FifoEmpty_BrioFramework);
  // The outputs hold their last sample once the stimulus is played.
  EXPECT_EQ(DacVolts_SimWorld(board, 0), 9900 / 3200.0);
  bool overflow = true;
  ASSERT_EQ(Brio3_GetFIFOOverflow(d, overflow), 0);
  EXPECT_FALSE(overflow);
}

TEST_F(BrioFramework, Brio3InputRangesScaleTheConversion) {
  const int32_t board = AddBoard(SimBoardKind::Brio3);
  LoopBack_SimWorld(board);
  auto block = OpenBrio3();
  void* d = block.data();
  // Only inputs 0 and 1 get range codes, 3 and 1; the other 20 stay at code 0. Code 4 is outside
  // 0..3, so the second SetRange is refused.
  uint32_t ranges[22] = {3, 1};
  ASSERT_EQ(Brio3_SetRange(d, ranges), 0);
  ranges[5] = 4;
  EXPECT_EQ(Brio3_SetRange(d, ranges), BadArgument_BrioFramework);
  const uint16_t seq[] = {Brio3Word(0, 0, false), Brio3Word(1, 1, true)};
  Brio3_InitializeAcquisition(d);
  Brio3_SetSequence(d, 2, seq);
  Brio3_SetSamplingInterval(d, 4, 0);
  const int16_t out[] = {320, 320};  // 0.1 V on both
  Brio3_WriteFIFO(d, 2, out);
  Brio3_Start(d, false, true, true, true);
  Advance_SysClock(1e-3);
  std::vector<int16_t> in(9);
  // Nine samples are the 7 pipeline samples plus one frame of two, so in[7] is input 0 and in[8]
  // is input 1.
  ASSERT_EQ(Brio3_ReadFIFO(d, 9, in.data()), 0);
  EXPECT_EQ(in[7], 3200);  // +-1.024 V range: 32000 units per volt
  // 0.1 V times 6400 units per volt gives 640.
  EXPECT_EQ(in[8], 640);   // +-5.12 V range
}

// One slot drives the digital output and reads the digital input. Ten words are written, but a
// sample only plays once the next one is queued, so nine are played and captured.
TEST_F(BrioFramework, Brio2PlaysASampleOnceTheNextIsThereAndLatchesCommandWords) {
  const int32_t board = AddBoard(SimBoardKind::Brio2);
  std::vector<uint8_t> block(64);
  void* d = block.data();
  ASSERT_EQ(Brio2_Open(d, 0), 0);
  ASSERT_EQ(Brio2_Initialize(d), 0);
  const uint16_t seq[] = {0x0040 | 0x0020};  // digital output and digital input
  Brio2_InitializeAcquisition(d);
  Brio2_SetSequence(d, 1, seq);
  Brio2_SetSamplingInterval(d, 5);
  // Capture starts before Start, so the run that is played is recorded.
  StartCapture_SimWorld();
  // Two Kova words: d, w1, w1 strobed, w1, w2, w2 strobed, w2, d without bit 10, s; and one more sample.
  const uint16_t s = 0x4000, dd = 0xC000;
  const uint16_t w1 = 0xC111, w2 = 0xC222;
  const uint16_t words[] = {dd, w1, uint16_t(w1 & ~0x4000), w1, w2, uint16_t(w2 & ~0x4000), w2, uint16_t(dd & ~0x0400), s, s};
  Brio2_WriteFIFO(d, 10, reinterpret_cast<const int16_t*>(words));
  Brio2_Start(d, false, true, true, true);
  Advance_SysClock(1e-3);
  int32_t count = 0;
  Brio2_GetFIFOReadAvailable(d, count);
  EXPECT_EQ(Played_SimBrio(board), 9);
  const auto runs = CapturedRuns_SimWorld();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].port, 8);
  // The run is seen on port 8 and holds exactly the first nine words in order.
  EXPECT_EQ(runs[0].samples, std::vector<uint16_t>(words, words + 9));
  const auto latched = CapturedWords_SimWorld();
  ASSERT_EQ(latched.size(), 2u);
  // Each latched value is the word with bit 14 cleared: 0xC111 & ~0x4000 = 0x8111, and in the same
  // way 0x8222.
  EXPECT_EQ(latched[0].word, 0x8111);
  EXPECT_EQ(latched[1].word, 0x8222);
}

// With a 1000-sample FIFO and one slot every 10 us, nobody reads, so the FIFO fills.
TEST_F(BrioFramework, OverflowIsReportedWhileItLastsAndOnceWhenSpurious) {
  SimBoardConfig config;
  config.kind = SimBoardKind::Brio3;
  config.fifo_size = 1000;
  const int32_t board = AddBoard_SimWorld(config);
  auto block = OpenBrio3();
  void* d = block.data();
  const uint16_t seq[] = {Brio3Word(7, 0, true)};
  Brio3_InitializeAcquisition(d);
  Brio3_SetSequence(d, 1, seq);
  Brio3_SetSamplingInterval(d, 8, 0);
  EXPECT_EQ(Brio3_GetFIFOSize(d), 1000);
  SpuriousOverflow_SimBrio(board);
  // Outputs are disabled, so no stimulus is queued; stopOnOverflow is set.
  ASSERT_EQ(Brio3_Start(d, false, false, true, true), 0);
  bool overflow = false;
  // The injected overflow is reported by the first read and cleared by it.
  Brio3_GetFIFOOverflow(d, overflow);
  EXPECT_TRUE(overflow);  // the spurious one
  Brio3_GetFIFOOverflow(d, overflow);
  EXPECT_FALSE(overflow);
  // 999 more sample times plus the sample at the start make exactly 1000 samples, which fills the
  // FIFO without overflowing it.
  Advance_SysClock(10e-6 * 999);
  Brio3_GetFIFOOverflow(d, overflow);
  EXPECT_FALSE(overflow);
  EXPECT_TRUE(IsRunning_SimBrio(board));
  // Five more sample times overflow it. The flag then reads true on each call while the overflow
  // lasts, the board stops, and the count stays at the FIFO size.
  Advance_SysClock(10e-6 * 5);
  for (int i = 0; i < 2; ++i) {
    Brio3_GetFIFOOverflow(d, overflow);
    EXPECT_TRUE(overflow);
  }
  EXPECT_FALSE(IsRunning_SimBrio(board));  // stopped on overflow
  int32_t count = 0;
  Brio3_GetFIFOReadAvailable(d, count);
  EXPECT_EQ(count, 1000);
  // A long wait without reading costs no time: the board only overflows.
  Brio3_Start(d, false, false, false, true);
  Advance_SysClock(3600.0);
  Brio3_GetFIFOOverflow(d, overflow);
  EXPECT_TRUE(overflow);
  EXPECT_TRUE(IsRunning_SimBrio(board));
}

TEST_F(BrioFramework, DeadBoardOpensButNeverCountsAndTriggerWaits) {
  const int32_t board = AddBoard(SimBoardKind::Brio3);
  auto block = OpenBrio3();
  void* d = block.data();
  const uint16_t seq[] = {Brio3Word(7, 0, true)};
  Brio3_InitializeAcquisition(d);
  Brio3_SetSequence(d, 1, seq);
  Brio3_SetSamplingInterval(d, 80, 0);  // 100 us
  // The external trigger is requested, so a whole second passes with nothing converted.
  ASSERT_EQ(Brio3_Start(d, true, false, true, true), 0);
  Advance_SysClock(1.0);
  int32_t count = -1;
  Brio3_GetFIFOReadAvailable(d, count);
  EXPECT_EQ(count, 0);  // waits for its trigger
  Trigger_SimBrio(board);
  Advance_SysClock(0.01);
  Brio3_GetFIFOReadAvailable(d, count);
  // At 100 us per sample, 0.01 s after the trigger gives the sample at the trigger plus 100 more,
  // which is 101.
  EXPECT_EQ(count, 101);
  // A dead board still accepts set-up and Start and returns success, but its count stays at zero.
  SetDead_SimWorld(board, true);
  Brio3_InitializeAcquisition(d);
  ASSERT_EQ(Brio3_Start(d, false, false, true, true), 0);
  Advance_SysClock(1.0);
  Brio3_GetFIFOReadAvailable(d, count);
  EXPECT_EQ(count, 0);
  char text[64];
  // A capacity of 8 leaves room for 7 characters and the terminator.
  Brio3_GetStatusText(d, 1, text, 8);  // bounded by the capacity
  EXPECT_EQ(std::strlen(text), 7u);
}

class BrioRacks : public BrioFramework {
 protected:
  // The racks board gets its rack count and link-failure count from the config, is looped back,
  // and is kept in board_ for the world calls; the device is opened as kind 2, number 0, flags 1.
  // If opening fails, the EXPECT records it and the returned handle stays null.
  void* OpenRacks(int32_t racks, int32_t linkFailures = 0) {
    SimBoardConfig config;
    config.kind = SimBoardKind::Racks;
    config.racks = racks;
    config.link_failures = linkFailures;
    board_ = AddBoard_SimWorld(config);
    EXPECT_GE(board_, 0);
    LoopBack_SimWorld(board_);
    void* device = nullptr;
    EXPECT_EQ(Brio_OpenDevice(2, 0, 1, device), 0);
    return device;
  }
  int32_t board_ = -1;
};

TEST_F(BrioRacks, FifoSizeAskedForHoldsUntilTheNextWorld) {
  uint8_t config[GlobalConfigSize_BrioFramework] = {};
  // The FIFO size is a little-endian byte count at offset 0, so byte 2 set to 1 gives 0x10000 =
  // 65536 bytes, which is 16384 int16 samples.
  config[2] = 0x01;  // 65536 bytes: 16384 samples
  ASSERT_EQ(Brio_GlobalConfig(config), 0);
  config[2] = 0;
  // A size of zero bytes is refused.
  EXPECT_EQ(Brio_GlobalConfig(config), BadArgument_BrioFramework);  // no FIFO at all
  std::vector<uint8_t> info(DeviceInfoSize_BrioFramework);
  void* device = OpenRacks(1);
  uint8_t init[InitRecordSize_BrioFramework] = {};
  ASSERT_EQ(Brio_InitDevice(device, init), 0);
  ASSERT_EQ(Brio_GetDeviceInfo(device, info.data()), 0);
  // The device info reports twice the sample count, 2 * 16384.
  EXPECT_EQ(GetI32(info, 12), 2 * 16384);
  Detach_SimWorld();
  ASSERT_TRUE(Attach_SimWorld(folder_));
  device = OpenRacks(1);
  ASSERT_EQ(Brio_InitDevice(device, init), 0);
  ASSERT_EQ(Brio_GetDeviceInfo(device, info.data()), 0);
  // In a freshly attached world the size asked for earlier is gone and the info shows the default,
  // 2 * 1048576.
  EXPECT_EQ(GetI32(info, 12), 2 * 1048576);
}

TEST_F(BrioRacks, OpticalLinkFailsAsOftenAsTheWorldSaysOrForever) {
  struct Case {
    int32_t failures;
    int32_t attempts;
    bool up;
  };
  // Each case is {failures, expected InitDevice calls, link up}: 0 failures succeed on the first
  // call, 3 failures succeed on the fourth, and -1 keeps failing for all 11 calls the loop allows.
  const Case cases[] = {{0, 1, true}, {3, 4, true}, {-1, 11, false}};
  for (const Case& c : cases) {
    // Re-attaching gives each case a new world, so the init-call count and failure budget start
    // fresh.
    Detach_SimWorld();
    ASSERT_TRUE(Attach_SimWorld(folder_));
    void* device = OpenRacks(2, c.failures);
    // The sync code at offset 0 is 2.
    uint8_t init[InitRecordSize_BrioFramework] = {2};
    int32_t status = -1;
    int32_t attempts = 0;
    for (; attempts < 11; ++attempts) {
      status = Brio_InitDevice(device, init);
      if (status != OpticalLink_BrioFramework) break;
    }
    EXPECT_EQ(status == 0, c.up) << c.failures;
    EXPECT_EQ(RackInitCalls_SimBrio(board_), c.attempts) << c.failures;
    uint32_t master = 1, slave = 1;
    Brio_GetSerialNumbers(device, 0, master, slave);
    // The serial numbers are only filled in when the link came up; otherwise both are set to zero.
    EXPECT_EQ(master, c.up ? 0x03480001u : 0u);
    EXPECT_EQ(slave, c.up ? 0x03480002u : 0u);
    char text[64];
    Brio_GetStatusText(device, OpticalLink_BrioFramework, text, sizeof text);
    EXPECT_STREQ(text, "Optical link not working.");
  }
}

TEST_F(BrioRacks, InfoVersionsAndSingleValues) {
  uint8_t config[GlobalConfigSize_BrioFramework] = {};
  // Byte 1 set to 0x10 gives 0x1000 = 4096 bytes, which is 1024 samples, so the info below reports
  // 2048.
  config[1] = 0x10;  // 4096 bytes: 1024 samples
  ASSERT_EQ(Brio_GlobalConfig(config), 0);
  void* device = OpenRacks(2);
  uint8_t init[InitRecordSize_BrioFramework] = {};
  ASSERT_EQ(Brio_InitDevice(device, init), 0);
  std::vector<uint8_t> info(DeviceInfoSize_BrioFramework);
  ASSERT_EQ(Brio_GetDeviceInfo(device, info.data()), 0);
  EXPECT_EQ(GetI32(info, 12), 2048);
  EXPECT_EQ(GetI32(info, 40), 8);
  EXPECT_EQ(GetI32(info, 44), 16);
  std::vector<uint8_t> version(VersionRecordSize_BrioFramework);
  ASSERT_EQ(Brio_GetVersions(device, version.data(), nullptr, nullptr), 0);
  EXPECT_EQ(GetI32(version, 0), 19);
  EXPECT_EQ(GetI32(version, 4), 1);
  // Output 5 (rack 2) looped to input 5; the user port read back through input 27.
  std::vector<uint8_t> records(3 * DataRecordSize_BrioFramework);
  PutI16(records, 0, 1);
  PutI16(records, 4, 5);
  PutI32(records, 8, 1600);
  PutI16(records, DataRecordSize_BrioFramework + 4, 5);
  PutI16(records, 2 * DataRecordSize_BrioFramework + 4, 27);
  AddRell5_SimWorld(board_);
  // 0x8000 is put on digital port 8 at the current time, and input 27 then reads back as 0x4000.
  WriteDigital_SimWorld(board_, 8, 0x8000, Now_SysClock());
  ASSERT_EQ(Brio_AsyncIO(device, 3, records.data()), 0);
  EXPECT_EQ(GetI32(records, DataRecordSize_BrioFramework + 8), 1600);
  EXPECT_EQ(GetI32(records, 2 * DataRecordSize_BrioFramework + 8), 0x4000);
  // Only the first record is passed, and its port 40 makes the whole call fail.
  PutI16(records, 4, 40);  // no such port
  EXPECT_EQ(Brio_AsyncIO(device, 1, records.data()), BadArgument_BrioFramework);
}

TEST_F(BrioRacks, NormalRunThroughChannelRecordsAndImmediateScan) {
  void* device = OpenRacks(1);
  uint8_t init[InitRecordSize_BrioFramework] = {};
  ASSERT_EQ(Brio_InitDevice(device, init), 0);
  // One output (port 2) and one input (port 2), 20 us per sample.
  std::vector<uint8_t> channels(2 * ChannelInfoSize_BrioFramework);
  // Record 0 is output port 2 (kinds 2) and record 1 is input port 2 (kinds 1), each with magic 33
  // and a 5 us slot. Four slots per sample gives 20 us per sample.
  for (int i = 0; i < 2; ++i) {
    const size_t at = static_cast<size_t>(i) * ChannelInfoSize_BrioFramework;
    PutI32(channels, at + 4, i == 0 ? 1 : 0);
    PutI32(channels, at + 8, 2);
    PutI32(channels, at + 16, i == 0 ? 2 : 1);
    PutI32(channels, at + 44, 33);
    PutF64(channels, at + 48, 5e-6);
    PutI32(channels, at + 80, 4);
  }
  // The channels are reset, then set, then updated, in that order, before any data is queued.
  ASSERT_EQ(Brio_ResetChannels(device), 0);
  ASSERT_EQ(Brio_SetChannels(device, 2, channels.data()), 0);
  ASSERT_EQ(Brio_UpdateChannels(device), 0);
  std::vector<int16_t> out(50);
  for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<int16_t>(i * 10);
  std::vector<uint8_t> data(DataRecordSize_BrioFramework);
  // Output data record: direction 1, start flags 6, port 2, 50 samples taken from out.
  PutI16(data, 0, 1);
  PutI16(data, 2, 6);
  PutI16(data, 4, 2);
  PutI32(data, 8, 50);
  PutPointer(data, 12, out.data());
  ASSERT_EQ(Brio_ReadWriteFIFO(device, 1, data.data()), 0);
  std::vector<uint8_t> start(StartRecordSize_BrioFramework);
  // Outputs are enabled at offset 4, and offset 16 carries 0xA0002 as the header's start record
  // describes.
  PutI32(start, 4, 1);
  PutI32(start, 16, 0xA0002);
  ASSERT_EQ(Brio_Start(device, start.data()), 0);
  // 49 sample times after the start make 50 samples, counting the one taken at the start.
  Advance_SysClock(20e-6 * 49);
  std::vector<uint8_t> query(DataRecordSize_BrioFramework);
  PutI16(query, 4, 2);
  ASSERT_EQ(Brio_GetDataAvailable(device, 1, query.data()), 0);
  EXPECT_EQ(GetI32(query, 8), 50);
  std::vector<int16_t> in(50);
  std::vector<uint8_t> read(DataRecordSize_BrioFramework);
  PutI16(read, 4, 2);
  PutI32(read, 8, 50);
  PutPointer(read, 12, in.data());
  ASSERT_EQ(Brio_ReadWriteFIFO(device, 1, read.data()), 0);
  EXPECT_EQ(in, out);
  std::vector<uint8_t> state(StateRecordSize_BrioFramework);
  PutI32(state, 0, 16);
  ASSERT_EQ(Brio_GetState(device, state.data()), 0);
  // 0x110000 covers both racks' overflow bits, and neither may be set.
  EXPECT_EQ(GetI32(state, 8) & 0x110000, 0);
  ASSERT_EQ(Brio_Stop(device, nullptr), 0);

  // The same as an immediate scan: the whole run inside the call.
  std::vector<int16_t> scanned(50, -1);
  std::vector<uint8_t> scan(2 * ScanRecordSize_BrioFramework);
  // Scan record 0 outputs out on port 3 and record 1 reads port 3 into scanned, each with 50
  // samples at 4 × 5 us = 20 us.
  PutI32(scan, 0, 1);
  PutI32(scan, 4, 3);
  PutI32(scan, 20, 50);
  PutI32(scan, 24, 4);
  PutPointer(scan, 28, out.data());
  PutI32(scan, ScanRecordSize_BrioFramework + 4, 3);
  PutI32(scan, ScanRecordSize_BrioFramework + 20, 50);
  PutI32(scan, ScanRecordSize_BrioFramework + 24, 4);
  PutPointer(scan, ScanRecordSize_BrioFramework + 28, scanned.data());
  const double before = Now_SysClock();
  ASSERT_EQ(Brio_SingleScan(device, 2, scan.data()), 0);
  EXPECT_EQ(scanned, out);
  // The call itself moves the clock by exactly 50 × 20 us = 1 ms.
  EXPECT_NEAR(Now_SysClock() - before, 50 * 20e-6, 1e-9);
}

TEST_F(BrioRacks, OverflowAndClippingWordsPerRack) {
  uint8_t config[GlobalConfigSize_BrioFramework] = {};
  config[1] = 0x10;  // 1024 samples
  Brio_GlobalConfig(config);
  void* device = OpenRacks(2);
  uint8_t init[InitRecordSize_BrioFramework] = {};
  ASSERT_EQ(Brio_InitDevice(device, init), 0);
  std::vector<uint8_t> channels(ChannelInfoSize_BrioFramework);
  // The only channel is input 9 on rack 2, with its direction field left at zero; one 5 us slot
  // per sample means one second produces 200000 samples, far more than 1024.
  PutI32(channels, 8, 9);  // input 9: rack 2
  PutF64(channels, 48, 5e-6);
  PutI32(channels, 80, 1);
  Brio_ResetChannels(device);
  ASSERT_EQ(Brio_SetChannels(device, 1, channels.data()), 0);
  ASSERT_EQ(Brio_UpdateChannels(device), 0);
  std::vector<uint8_t> start(StartRecordSize_BrioFramework);
  ASSERT_EQ(Brio_Start(device, start.data()), 0);
  Advance_SysClock(1.0);
  std::vector<uint8_t> state(StateRecordSize_BrioFramework);
  PutI32(state, 0, 16);
  ASSERT_EQ(Brio_GetState(device, state.data()), 0);
  // Only rack 2's overflow bit, 0x100000, is set, because rack 1 has no channel.
  EXPECT_EQ(static_cast<uint32_t>(GetI32(state, 8)) & 0x110000u, 0x100000u);
  // Inputs 0, 5 and 13 clip: bits 0, 2 and 18 of the clipping word.
  for (int32_t input : {0, 5, 13}) {
    // Each input is wired to its own net driven at 12 V, and ReadAdc makes the board convert it
    // once.
    const int32_t net = Net_SimWorld("hot " + std::to_string(input));
    ConnectInput_SimWorld(board_, input, net);
    DriveNet_SimWorld(net, 12.0);
    ReadAdc_SimWorld(board_, input, Now_SysClock());
  }
  // Request 32 asks for the clipping word at offset 12 instead of the state word.
  PutI32(state, 0, 32);
  ASSERT_EQ(Brio_GetState(device, state.data()), 0);
  EXPECT_EQ(static_cast<uint32_t>(GetI32(state, 12)), (1u << 0) | (1u << 2) | (1u << 18));
  ASSERT_EQ(Brio_GetState(device, state.data()), 0);
  EXPECT_EQ(GetI32(state, 12), 0);  // cleared by the reading
}

// The pump thread reads the FIFO while the main thread appends, sets outputs
// and moves time: every sample arrives once, in order.
TEST_F(BrioFramework, PumpThreadAndMainThreadShareTheBoard) {
  const int32_t board = AddBoard(SimBoardKind::Brio3);
  LoopBack_SimWorld(board);
  auto block = OpenBrio3();
  void* d = block.data();
  // One slot at 10 us per sample, with 20000 samples of i % 30000 and the first 1000 queued before
  // Start.
  const uint16_t seq[] = {Brio3Word(0, 0, true)};
  Brio3_InitializeAcquisition(d);
  Brio3_SetSequence(d, 1, seq);
  Brio3_SetSamplingInterval(d, 8, 0);  // 10 us
  const int32_t total = 20000;
  std::vector<int16_t> out(total);
  for (int32_t i = 0; i < total; ++i) out[static_cast<size_t>(i)] = static_cast<int16_t>(i % 30000);
  Brio3_WriteFIFO(d, 1000, out.data());
  Brio3_Start(d, false, true, true, true);
  std::atomic<bool> done{false};
  std::vector<int16_t> in;
  std::thread pump([&] {
    std::vector<int16_t> chunk(4096);
    while (true) {
      // Seen before the count is asked: once done, the count holds everything.
      const bool finished = done.load();
      int32_t count = 0;
      if (Brio3_GetFIFOReadAvailable(d, count) != 0) break;
      // This caps the read at the chunk buffer's 4096 samples.
      count = std::min<int32_t>(count, 4096);
      if (count > 0 && Brio3_ReadFIFO(d, count, chunk.data()) == 0) in.insert(in.end(), chunk.begin(), chunk.begin() + count);
      // Leaving only on an empty pass after done was seen means no sample is left behind in the
      // FIFO.
      if (finished && count == 0) break;
    }
  });
  int32_t written = 1000;
  // Each pass queues up to 500 samples, writes the digital port from the main thread, and moves
  // time by 500 sample periods. A refused block does not advance `written`, so it is tried again
  // after time has moved.
  while (written < total) {
    const int32_t n = std::min<int32_t>(500, total - written);
    if (Brio3_WriteFIFO(d, n, out.data() + written) == 0) written += n;
    WriteDigital_SimWorld(board, 8, static_cast<uint16_t>(written), Now_SysClock());
    Advance_SysClock(500 * 10e-6);
  }
  Advance_SysClock(0.1);  // the rest of the stimulus and the pipeline
  done.store(true);
  pump.join();
  ASSERT_GE(in.size(), static_cast<size_t>(total + 5));
  // Input sample 5 + i must equal output sample i, so the first five inputs come before the
  // stimulus. `in` is only read after join, so the threads never touch it at the same time.
  for (int32_t i = 0; i < total; ++i) ASSERT_EQ(in[static_cast<size_t>(5 + i)], out[static_cast<size_t>(i)]) << i;
  EXPECT_EQ(Underruns_SimBrio(board), 1);  // only after the last sample
}
