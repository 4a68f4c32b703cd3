// The interface frame and the planning of runs: kinds, opening with its
// version check and counting test, the error texts, and what a run is made of
// (slots, ticks, compression, ranges, maps).

#include <cmath>
#include <string>

#include "daq/BrioInternal.h"
#include "daq/tests/BrioFixture.h"
#include "platform/brio/BrioFramework.h"
#include "platform/sim/SimBrio.h"
#include "storage/SetupProcs.h"

namespace {

using BrioFrame = BrioFixture;

TEST_F(BrioFrame, NoBoardRefusesWithItsTextAndEveryOperationStaysNeutral) {
  EXPECT_FALSE(InitInterface_Brio(NoBoard_Brio));
  EXPECT_EQ(Error(), "Unknown AD/DA-board. ?");
  EXPECT_EQ(Status_Brio(), Closed_Brio);
  EXPECT_EQ(Hook_Status_Brio(), 0);
  EXPECT_EQ(ReadAdc_Brio(0), 0);
  EXPECT_EQ(ReadClippingAndClear_Brio(), 0u);
  // Closed, a sampling gives zeros and a stimulus comes back as it went out;
  // neither counts as a run.
  int16_t out[4] = {1, -2, 3, 4};
  int16_t in[4] = {9, 9, 9, 9};
  double interval = 1e-4;
  EXPECT_FALSE(Sample_Brio(0, interval, in, 4));
  EXPECT_EQ(in[0], 0);
  EXPECT_EQ(in[3], 0);
  EXPECT_FALSE(StimAndSample_Brio(0, 0, interval, out, in, 4));
  EXPECT_EQ(in[1], -2);
  EXPECT_EQ(in[3], 4);
  SetDigital_Brio(8, 0x1234);
  EXPECT_EQ(ReadDigitalIO_Brio(), 0x1234);
  double volts[2] = {1.0, 1.0};
  uint16_t digital[1] = {0};
  EXPECT_TRUE(ReadAll_Brio(volts, digital, 1e-5));
  EXPECT_EQ(digital[0], 0x1234);
  EXPECT_EQ(volts[1], 0.0);
}

TEST_F(BrioFrame, WithoutTheFrameworkTheBoardsReportTheMissingLibrary) {
  struct Case {
    uint8_t kind;
    int32_t number;
    const char* text;
  };
  const Case cases[] = {
      {Brio2_Brio, 0, "Brio-2[PCI-0] error: Brio Library not found. Please, check driver installation."},
      {Brio3_Brio, 4, "Brio-3[USB-1] error: Brio Library not found. Please, check driver installation."},
      {Tavi900_Brio, 0, "Tavi 900 error: Brio Library not found. Please, check driver installation."},
  };
  RemoveFramework_BrioFramework(true);
  for (const Case& c : cases) {
    SetBoardNumber_Brio(c.number);
    EXPECT_FALSE(InitInterface_Brio(c.kind));
    EXPECT_EQ(Error(), c.text);
    EXPECT_EQ(Status_Brio(), Closed_Brio);
  }
  RemoveFramework_BrioFramework(false);
}

TEST_F(BrioFrame, OpensEachFrameworkKindWithItsLimits) {
  struct Case {
    SimBoardKind kind;
    double tick;
    int32_t fifo;
  };
  const Case cases[] = {
      {SimBoardKind::Brio2, 1e-6, 16383}, {SimBoardKind::Brio3, 1.25e-6, 262144}, {SimBoardKind::Racks, 5e-6, 1048576}};
  for (const Case& c : cases) {
    Open(c.kind);
    EXPECT_EQ(Status_Brio(), Idle_Brio);
    EXPECT_EQ(Hook_Status_Brio(), 1);
    EXPECT_EQ(GetBoardType_Brio(), uint8_t(c.kind));
    EXPECT_DOUBLE_EQ(SecPerTick_BrioBase, c.tick);
    EXPECT_EQ(FIFOLength_BrioBase, c.fifo);
    // The kind changes only while the interface is closed.
    SetBoardType_Brio(Tavi44_Brio);
    EXPECT_EQ(GetBoardType_Brio(), uint8_t(c.kind));
    Shutdown_Brio();
    EXPECT_EQ(Status_Brio(), Closed_Brio);
  }
}

TEST_F(BrioFrame, BoardNumbersFromThreeOnAreUsbBoards) {
  // Board number 4 is the second USB board, which the framework counts from 65536.
  AddBoard(SimBoardKind::Brio3, [](SimBoardConfig& c) { c.number = 65537; });
  SetBoardNumber_Brio(4);
  EXPECT_TRUE(InitInterface_Brio(Brio3_Brio)) << Error();
  Shutdown_Brio();
  // No board at number 1: the error names it with its tag.
  SetBoardNumber_Brio(1);
  EXPECT_FALSE(InitInterface_Brio(Brio3_Brio));
  EXPECT_EQ(Error().rfind("Brio-3[PCI-1] error: ", 0), 0u) << Error();
}

TEST_F(BrioFrame, Brio3KeepsItsInputRangesOtherKindsClearThem) {
  SetBoardType_Brio(Brio3_Brio);
  EXPECT_EQ(SetInputRange_Brio(4, 2), 2);
  EXPECT_DOUBLE_EQ(AdcUnitsPerVolt_BrioBase[4], 16000.0);
  SetBoardType_Brio(Brio3_Brio);
  EXPECT_EQ(AdcRanges_Brio[4], 2u);
  EXPECT_DOUBLE_EQ(AdcUnitsPerVolt_BrioBase[4], 16000.0);
  SetBoardType_Brio(Brio2_Brio);
  EXPECT_EQ(AdcRanges_Brio[4], 0u);
  EXPECT_DOUBLE_EQ(AdcUnitsPerVolt_BrioBase[4], 3200.0);
  EXPECT_EQ(SetInputRange_Brio(4, 2), 0);
}

TEST_F(BrioFrame, DriverVersionCheck) {
  struct Case {
    int32_t major, minor;
    const char* marker;  // "BrioVersion.On" content, or nullptr
    const char* text;    // nullptr: opens
  };
  const Case cases[] = {
      {19, 1, nullptr, nullptr},
      {18, 40, nullptr, "Brio-3[PCI-0] error: Brio driver (v18x40) must be at least v19x1."},
      {18, 40, "18.5", "Brio-3[PCI-0] error: Brio driver (v18x40) must be at least v18x50."},
      {18, 60, "18.5", nullptr},
      {-1, -1, nullptr, nullptr},
      {10001, 0, nullptr,
       "Brio-3[PCI-0] error: Present Brio driver (v10001x0) is incompatible. It cannot be newer than v10000."},
  };
  for (const Case& c : cases) {
    Detach_SimWorld();
    ASSERT_TRUE(Attach_SimWorld(base_ + "/world"));
    SimBoardConfig config;
    config.kind = SimBoardKind::Brio3;
    config.driver_major = c.major;
    config.driver_minor = c.minor;
    ASSERT_GE(AddBoard_SimWorld(config), 0);
    for (const std::string& marker : markers_) std::filesystem::remove(marker);
    if (c.marker != nullptr) Marker("BrioVersion.On", c.marker);
    EXPECT_EQ(InitInterface_Brio(Brio3_Brio), c.text == nullptr) << c.major << "x" << c.minor;
    if (c.text != nullptr) {
      EXPECT_EQ(Error(), c.text);
    }
    Shutdown_Brio();
  }
}

TEST_F(BrioFrame, ABoardThatDoesNotCountIsClosedAgain) {
  const int32_t device = AddBoard(SimBoardKind::Brio3, [](SimBoardConfig& c) { c.dead = true; });
  const double t0 = Now_SysClock();
  EXPECT_FALSE(InitInterface_Brio(Brio3_Brio));
  EXPECT_EQ(Error(), "Brio-3[PCI-0] error: not incrementing. Please, check power and connections.");
  EXPECT_EQ(Status_Brio(), Closed_Brio);
  // The test waited its one second for the count, no longer.
  EXPECT_NEAR(Now_SysClock() - t0, 1.0, 0.05);
  // Once it runs again, the next initialisation opens it.
  SetDead_SimWorld(device, false);
  EXPECT_TRUE(InitInterface_Brio(Brio3_Brio)) << Error();
}

TEST_F(BrioFrame, RacksRetryTheOpticalLinkElevenTimesOverASecond) {
  const int32_t device = AddBoard(SimBoardKind::Racks, [](SimBoardConfig& c) { c.link_failures = -1; });
  const double t0 = Now_SysClock();
  EXPECT_FALSE(InitInterface_Brio(Tavi900_Brio));
  EXPECT_EQ(Error(), "Tavi 900 error: Optical link not working. Please, check power and connections.");
  EXPECT_NEAR(Now_SysClock() - t0, 1.0, 0.01);
  EXPECT_EQ(Status_Brio(), Closed_Brio);
  // Two failures, then the link comes up: the racks open.
  SetLinkFailures_SimWorld(device, 2);
  EXPECT_TRUE(InitInterface_Brio(Tavi900_Brio)) << Error();
  EXPECT_EQ(RackInitCalls_SimBrio(device), 3);
}

TEST_F(BrioFrame, TwoRacksReportTwoUnitsAndTheirSerialNumbers) {
  AddBoard(SimBoardKind::Racks, [](SimBoardConfig& c) {
    c.racks = 2;
    c.serial1 = 0x03480007;  // 840 in the upper half: a Tavi 900
    c.serial2 = 0x12345678;  // a Brio-900
  });
  ASSERT_TRUE(InitInterface_Brio(Tavi900_Brio)) << Error();
  EXPECT_EQ(GetActiveUnits_Brio(), 2);
  EXPECT_EQ(NumberAdcChannels_BrioBase, 16);
  char text[40] = "x";
  EXPECT_FALSE(GetBrio900SerialNumber_Brio(false, text));
  EXPECT_STREQ(text, "");
  EXPECT_TRUE(GetBrio900SerialNumber_Brio(true, text));
  EXPECT_STREQ(text, "419896");  // 0x12345678 = 305419896
  // Only rack 1, a Tavi 900, has its inputs reordered.
  EXPECT_EQ(AdcMappings_Brio[1], 4);
  EXPECT_EQ(AdcMappings_Brio[9], 9);
}

TEST_F(BrioFrame, MarkerOptions) {
  AddBoard(SimBoardKind::Brio3);
  Marker("BrioAqAvMax.On", "0");
  Marker("BrioAllowTimerTask.Off", "");
  ASSERT_TRUE(InitInterface_Brio(Brio3_Brio)) << Error();
  EXPECT_EQ(CompressAverage_Brio, 1);
  EXPECT_FALSE(AllowTimerTask_Brio);
  EXPECT_TRUE(AllowImmediateRead_Brio);
  EXPECT_TRUE(SetBoardMode_Brio(2));
  EXPECT_FALSE(SetBoardMode_Brio(3));
  Set_Tavi900_Options_Brio(2 | 4);
  EXPECT_EQ(Tavi900_SyncMode_Brio, 2);
  EXPECT_EQ(Tavi900_ExtTriggerMode_Brio, 1);
}

TEST(BrioPlan, PhysicalChannels) {
  struct Case {
    int32_t nDac, nAdc, slots;
  };
  const Case cases[] = {{3, 7, 8}, {0, 0, 1}, {1, 1, 1}, {2, 3, 4}, {5, 1, 5}, {9, 2, 10}, {17, 0, 20}, {21, 3, 21}};
  for (const Case& c : cases) EXPECT_EQ(PhysicalChannels_Brio(c.nDac, c.nAdc), c.slots) << c.nDac << "," << c.nAdc;
}

TEST_F(BrioFrame, IntervalTicksAndCompression) {
  struct Case {
    SimBoardKind kind;
    int32_t nDac, nAdc;
    double requested;
    double slotTime, interval;
    int32_t compression, ticks;
  };
  const Case cases[] = {
      // A Brio-2 at 0.2 s: one slot of 0.05 s, four hardware samples per delivered one.
      {SimBoardKind::Brio2, 1, 1, 0.2, 0.05, 0.2, 4, 50000},
      {SimBoardKind::Brio2, 2, 2, 1e-4, 5e-5, 1e-4, 1, 50},
      // Below the shortest slot the slot becomes 5 us.
      {SimBoardKind::Brio3, 4, 4, 1e-5, 5e-6, 2e-5, 1, 4},
      {SimBoardKind::Brio3, 1, 1, 1e-5, 1e-5, 1e-5, 1, 8},
  };
  for (const Case& c : cases) {
    Open(c.kind);
    const uint16_t dac[4] = {0, 1, 2, 3};
    const uint16_t adc[4] = {0, 1, 2, 3};
    double interval = c.requested;
    double slotTime = 0.0;
    int32_t compression = 0;
    ASSERT_TRUE(GetIntervalAndCompression_Brio(0, c.nDac, c.nAdc, dac, adc, interval, slotTime, compression));
    EXPECT_NEAR(slotTime, c.slotTime, 1e-12);
    EXPECT_NEAR(interval, c.interval, 1e-12);
    EXPECT_EQ(compression, c.compression);
    EXPECT_EQ(std::lround(slotTime / SecPerTick_BrioBase), c.ticks);
    Shutdown_Brio();
  }
}

TEST_F(BrioFrame, RackSlotsRoundUpAndEveryDigitalInputGetsASlot) {
  Open(SimBoardKind::Racks, [](SimBoardConfig& c) { c.racks = 2; });
  // Five outputs of rack 1 need three slots, which run as four of 5 us.
  const uint16_t dac[5] = {0, 1, 2, 3, 9};
  const uint16_t adc[1] = {0};
  double interval = 12e-6;
  double slotTime = 0.0;
  int32_t compression = 0;
  ASSERT_TRUE(GetIntervalAndCompression_Brio(0, 5, 1, dac, adc, interval, slotTime, compression));
  EXPECT_NEAR(slotTime, 20e-6, 1e-12);
  EXPECT_NEAR(interval, 20e-6, 1e-12);
  // Rack 2's digital inputs (user and amplifier port) take slots in the
  // table like rack 1's: a run over all digital inputs plans and starts.
  const uint16_t inputs[4] = {16, 17, 19, 20};
  double offsets[4] = {};
  double none[1] = {};
  interval = 1e-4;
  ASSERT_TRUE(GetOffsets_Brio(0, 0, 4, dac, inputs, interval, std::span<double>(none, 0), offsets));
  for (const double offset : offsets) {
    EXPECT_GE(offset, 0.0);
    EXPECT_LT(offset, 22 * 5e-6);
  }
  int16_t samples[4][10] = {};
  int16_t* buffers[4] = {samples[0], samples[1], samples[2], samples[3]};
  EXPECT_TRUE(PolyStimAndSample_Brio(0, 4, 0, 10, 0, dac, inputs, interval, std::span<int16_t* const>(), buffers))
      << Error();
}

TEST_F(BrioFrame, Brio3SequenceIsPaddedAndItsPipelineFollowsTheSlots) {
  Open(SimBoardKind::Brio3);
  const uint16_t dac[2] = {0, 1};
  const uint16_t adc[3] = {0, 1, 2};
  int16_t out[2][8] = {};
  int16_t in[3][8] = {};
  int16_t* dacBuffers[2] = {out[0], out[1]};
  int16_t* adcBuffers[3] = {in[0], in[1], in[2]};
  double interval = 1e-4;
  bool immediate = false;
  ASSERT_TRUE(StartStimAndSample_Brio(2, 3, 8, 8, ModeDacOn_Brio, dac, adc, interval, dacBuffers, adcBuffers, immediate,
                                      true, false));
  EXPECT_EQ(ActiveDacChannels_Brio, 4);
  EXPECT_EQ(ActiveAdcChannels_Brio, 4);
  EXPECT_EQ(PipelineLength_Brio, 11);
  EXPECT_EQ(DacSequence_Brio[3], 0);
  EXPECT_EQ(AdcSequence_Brio[3], 0);
  // Last slot: both update bits, output 1 and input 2 in the middle slots.
  EXPECT_EQ(SequenceRAM_Brio[3] & 0xC000, 0xC000);
  EXPECT_EQ((SequenceRAM_Brio[1] >> 11) & 7, 1);
  EXPECT_EQ((SequenceRAM_Brio[2] >> 7) & 15, 2);
  Halt_Brio();
}

TEST_F(BrioFrame, VoltsToUnitsStayInsideTheConverter) {
  struct Case {
    double unitsPerVolt, volts;
    int32_t units;
    double back;
  };
  const Case cases[] = {
      {3200.0, 12.0, 32767, 32767.0 / 3200.0},
      {3200.0, 10.24, 32767, 10.2396875},
      {3200.0, -11.0, -32768, -10.24},
      {3200.0, 1.0, 3200, 1.0},
      {3200.0, -0.00015625, -1, -1.0 / 3200.0},  // half a unit rounds away from zero
      // A calibrated channel with more units per volt: inside the volt limits
      // but beyond the converter, the word clamps instead of wrapping.
      {32000.0, 5.0, 32767, 32767.0 / 32000.0},
      {32000.0, -5.0, -32768, -32768.0 / 32000.0},
  };
  for (const Case& c : cases) {
    DacUnitsPerVolt_BrioBase[1] = c.unitsPerVolt;
    double volts = c.volts;
    EXPECT_EQ(VoltsToDacUnits_Brio(1, volts), c.units) << c.volts;
    EXPECT_DOUBLE_EQ(volts, c.back);
  }
}

TEST_F(BrioFrame, SingleValuesOnEveryFrameworkKind) {
  for (const SimBoardKind kind : {SimBoardKind::Brio2, SimBoardKind::Brio3, SimBoardKind::Racks}) {
    const int32_t device = Open(kind);
    SetDacReal_Brio(0, 1.0);
    SetDacReal_Brio(1, -2.5);
    EXPECT_EQ(ReadAdc_Brio(0), 3200) << int(kind);
    EXPECT_NEAR(ReadAdcReal_Brio(1), -2.5, 1e-9) << int(kind);
    double volts[3] = {};
    uint16_t digital[2] = {};
    ASSERT_TRUE(ReadAll_Brio(volts, digital, 1e-5)) << Error();
    EXPECT_NEAR(volts[0], 1.0, 1e-9);
    EXPECT_NEAR(volts[1], -2.5, 1e-9);
    SetDigValue_Brio(0x0123);
    EXPECT_EQ(DigitalOut_SimWorld(device, 8), 0x0123) << int(kind);
    Shutdown_Brio();
  }
}

TEST_F(BrioFrame, Brio3RangesRemapAndIdleOutputs) {
  const int32_t device = Open(SimBoardKind::Brio3);
  SetDacReal_Brio(0, 1.0);
  SetDacReal_Brio(1, -2.5);
  // Input range 3 on input 2: ten times the units per volt.
  EXPECT_EQ(SetInputRange_Brio(2, 3), 3);
  EXPECT_DOUBLE_EQ(AdcUnitsPerVolt_BrioBase[2], 32000.0);
  SetDacReal_Brio(2, 0.5);
  EXPECT_EQ(ReadAdc_Brio(2), 16000);
  EXPECT_NEAR(ReadAdcReal_Brio(2), 0.5, 1e-9);
  // Remapped, program input 1 reads hardware input 4, which sees output 0 here.
  Wire_SimWorld(device, 0, device, 4);
  EXPECT_NEAR(ReadAdcReal_Brio(1), -2.5, 1e-9);
  SetRemap_Brio(true, false);
  EXPECT_NEAR(ReadAdcReal_Brio(1), 1.0, 1e-9);
  // The digital word goes out on port 8 and is kept.
  SetDigValue_Brio(0x0123);
  EXPECT_EQ(DigitalOut_SimWorld(device, 8), 0x0123);
  EXPECT_EQ(GetDigitalOutState_Brio(), 0x0123);
  // Idle outputs: analog 0, the command port's strobe high.
  EXPECT_TRUE(ZeroDacs_Brio());
  EXPECT_EQ(DigitalOut_SimWorld(device, 9), 0x4000);
  EXPECT_EQ(DigitalOut_SimWorld(device, 8), 0);
  EXPECT_EQ(ReadAdc_Brio(0), 0);
}

TEST_F(BrioFrame, Brio2IdleWordKeepsTheStrobeHigh) {
  const int32_t device = Open(SimBoardKind::Brio2);
  EXPECT_TRUE(ZeroDacs_Brio());
  EXPECT_EQ(DigitalOutState_BrioBase, 0x4000);
  EXPECT_EQ(DigitalOut_SimWorld(device, 8), 0x4000);
}

TEST_F(BrioFrame, ClippedInputsAsOneBitSet) {
  // Two Brio-900 racks (inputs not reordered); 12 V on inputs 0 and 4 of
  // rack 1 and 10 and 14 of rack 2: their input pairs 0 and 2 of each rack.
  const int32_t device = Open(SimBoardKind::Racks, [](SimBoardConfig& c) {
    c.racks = 2;
    c.serial1 = 0x00010001;
    c.serial2 = 0x00010002;
  });
  const uint16_t inputs[4] = {0, 4, 10, 14};
  for (const uint16_t input : inputs) {
    const int32_t net = Net_SimWorld("over" + std::to_string(input));
    ConnectInput_SimWorld(device, input, net);
    DriveNet_SimWorld(net, 12.0);
  }
  EXPECT_EQ(ReadClippingAndClear_Brio(), 0u);
  int16_t samples[4][10] = {};
  int16_t* buffers[4] = {samples[0], samples[1], samples[2], samples[3]};
  double interval = 1e-4;
  ASSERT_TRUE(PolyStimAndSample_Brio(0, 4, 0, 10, 0, inputs, inputs, interval, std::span<int16_t* const>(), buffers))
      << Error();
  EXPECT_EQ(samples[3][9], 32767);
  // Rack 1's pairs in bits 0-3, rack 2's in bits 4-7; reading clears them.
  EXPECT_EQ(ReadClippingAndClear_Brio(), 0xA5u);
  EXPECT_EQ(ReadClippingAndClear_Brio(), 0u);
}

TEST_F(BrioFrame, Brio3ReportsAnyClippedInputInBitZero) {
  Open(SimBoardKind::Brio3);
  SetInputRange_Brio(1, 3);
  SetDacReal_Brio(1, 2.0);  // 64000 units at ten times the units per volt
  EXPECT_EQ(ReadAdc_Brio(1), 32767);
  EXPECT_EQ(ReadClippingAndClear_Brio(), 1u);
  EXPECT_EQ(ReadClippingAndClear_Brio(), 0u);
}

TEST(BrioPlan, CompressionAveragesTheFirstSamplesOfEachGroup) {
  // Two channels interleaved, compression 4: channel 0's groups are 1,3,5,7 and 10,-3,-4,99.
  const int16_t source[16] = {1, 0, 3, 0, 5, 0, 7, 0, 10, 0, -3, 0, -4, 0, 99, 0};
  struct Case {
    int32_t average;
    int16_t first, second;
  };
  const Case cases[] = {{2, 2, 3}, {3, 3, 1}, {4, 4, 25}, {9, 4, 25}};
  for (const Case& c : cases) {
    int16_t out[2] = {};
    CompressData_Brio(source, out, 2, 4, c.average, 2);
    EXPECT_EQ(out[0], c.first) << c.average;
    EXPECT_EQ(out[1], c.second) << c.average;
  }
}

}  // namespace
