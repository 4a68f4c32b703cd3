#include "daq/Tavi44Interface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Common/Tavi44/Driver/Tavi44UnitStatus.h"
#include "Common/Tavi44/Driver/Tavi44Utility.h"
#include "Tavi44Fixture.h"
#include "Tavi44Stream.h"
#include "platform/ui/UiResponder.h"
#include "platform/sys/tests/Restore.h"

// The adapter on simulated units of the world, through its own entry points
// (the AD/DA interface layer calls exactly these for interface kind 3).

namespace {

TEST_F(Tavi44Fixture, OpensTheDeviceWithItsUnitRecordsAndChecksItsVersions) {
  AddUnit(7);
  EXPECT_EQ(SetFIFOLength_Tavi44Interface(70000), 70000);
  EXPECT_EQ(SetFIFOLength_Tavi44Interface(1000), 65536);
  ASSERT_EQ(Open_Tavi44Interface(0, 3), 0) << ErrorText(Open_Tavi44Interface(0, 3));
  EXPECT_TRUE(DriverIsOpen_Tavi44Interface());
  EXPECT_TRUE(DeviceIsOpen_Tavi44Interface());
  int32_t fifo = 0, dacs = 0, adcs = 0, units = 0;
  EXPECT_EQ(GetInfo_Tavi44Interface(fifo, dacs, adcs, units), 0);
  EXPECT_EQ(fifo, 65536);
  EXPECT_EQ(dacs, 4);
  EXPECT_EQ(adcs, 8);
  EXPECT_EQ(units, 1);
  char serial[80] = {};
  GetUnitSerialNumber_Tavi44Interface(1, serial);
  EXPECT_STREQ(serial, "440007010800070");
  GetUnitSerialNumber_Tavi44Interface(2, serial);
  EXPECT_STREQ(serial, "");
  // The units' factory calibration, as the driver reads it from the record.
  for (int32_t i = 0; i < 9; ++i) {
    EXPECT_DOUBLE_EQ(UnitDescr_Tavi44Interface[0].InputScale[i], InputScale_SimTavi44(i + 1));
    EXPECT_DOUBLE_EQ(UnitDescr_Tavi44Interface[0].InputOffset[i], InputOffset_SimTavi44(i + 1));
  }
  EXPECT_DOUBLE_EQ(UnitDescr_Tavi44Interface[0].OutputScale[4], OutputScale_SimTavi44(5));
  char text[256] = {};
  EXPECT_TRUE(ValidateFpgaVersion_Tavi44Interface(text)) << text;
  int32_t driver = 0, firmware = 0, logic = 0;
  EXPECT_EQ(GetVersions_Tavi44Interface(0, driver, firmware, logic), 0);
  EXPECT_EQ(driver, 7);
  EXPECT_EQ(firmware, 8);
  EXPECT_EQ(logic, 16);
  // Units per volt from the calibration, unless the adapter scales itself.
  double dacUpv[14], adcUpv[22];
  std::fill(std::begin(dacUpv), std::end(dacUpv), 3200.0);
  std::fill(std::begin(adcUpv), std::end(adcUpv), 3200.0);
  bool internal = false;
  SetScaling_Tavi44Interface(internal, dacUpv, adcUpv);
  EXPECT_FALSE(internal);
  EXPECT_NEAR(dacUpv[1], 3200.0 * OutputScale_SimTavi44(2) / 0.0003125, 1e-9);
  EXPECT_NEAR(adcUpv[18], 1.0 / InputScale_SimTavi44(9), 1e-9);
  EXPECT_EQ(adcUpv[16], 3200.0);
  Close_Tavi44Interface();
  EXPECT_FALSE(DriverIsOpen_Tavi44Interface());
}

// A potentiostat maps its multiplexer onto ADC 7, which then reads the ninth
// input: the code takes that input's scale, and its own again when unmapped.
TEST_F(Tavi44Fixture, TheMappedMultiplexerCodeTakesTheNinthInputsScale) {
  AddUnit(7);
  ASSERT_EQ(Open_Tavi44Interface(0, 3), 0);
  double dacUpv[14], adcUpv[22];
  std::fill(std::begin(dacUpv), std::end(dacUpv), 3200.0);
  std::fill(std::begin(adcUpv), std::end(adcUpv), 3200.0);
  bool internal = false;
  SetScaling_Tavi44Interface(internal, dacUpv, adcUpv);
  ASSERT_FALSE(internal);
  EXPECT_NEAR(adcUpv[7], 1.0 / InputScale_SimTavi44(8), 1e-9);
  MapMuxAdc_Tavi44Interface(7, -1);
  EXPECT_NEAR(adcUpv[7], 1.0 / InputScale_SimTavi44(9), 1e-9);
  EXPECT_NEAR(adcUpv[6], 1.0 / InputScale_SimTavi44(7), 1e-9) << "the other codes keep theirs";
  MapMuxAdc_Tavi44Interface(-1, -1);
  EXPECT_NEAR(adcUpv[7], 1.0 / InputScale_SimTavi44(8), 1e-9);
  // Closed, the interface no longer writes into the table: it belongs to the next board.
  Close_Tavi44Interface();
  adcUpv[7] = 3200.0;
  MapMuxAdc_Tavi44Interface(7, -1);
  EXPECT_EQ(adcUpv[7], 3200.0);
  MapMuxAdc_Tavi44Interface(-1, -1);
}

TEST_F(Tavi44Fixture, FpgaAndFirmwareVersionsDecide) {
  struct Case {
    int32_t firmware, logic;
    bool good;
    const char* text;
  } cases[] = {{8, 16, true, ""},
               {8, 15, false, "Tavi4+4: incorrect FPGA version (15)"},
               {7, 16, false, "Firmware (7) incompatible with FPGA16)"},
               {3, 255, true, ""}};  // no logic loaded: nothing to check
  int32_t device = 1;
  for (const Case& c : cases) {
    static int32_t firmware, logic;
    firmware = c.firmware;
    logic = c.logic;
    AddUnit(device, 0, 1, [](SimTavi44Config& config) {
      config.firmware_revision = uint8_t(firmware);
      config.logic_revision = uint8_t(logic);
    });
    ASSERT_EQ(Open_Tavi44Interface(0, 0), 0);
    char text[256] = {};
    EXPECT_EQ(ValidateFpgaVersion_Tavi44Interface(text), c.good) << c.firmware << "/" << c.logic;
    EXPECT_STREQ(text, c.text);
    Close_Tavi44Interface();
    DestroyAll_SimTavi44();
    ++device;
  }
}

TEST_F(Tavi44Fixture, DeviceChoiceByStoredSerialNumber) {
  AddUnit(3);
  AddUnit(4);
  // Firmware digits (8, 9) and unit type (14) may differ: after an update
  // the device is still the same.
  char serial[80] = "440004019900041";
  char error[256] = {};
  ASSERT_EQ(CheckDeviceNumber_Tavi44Interface(serial, error), 0) << error;
  EXPECT_STREQ(serial, "440004010800040");
  EXPECT_STREQ(RequestedDeviceSerialNo_Tavi44Interface, "440004010800040");
  EXPECT_FALSE(DriverIsOpen_Tavi44Interface());
  ASSERT_EQ(Open_Tavi44Interface(0, 3), 0);
  char opened[80] = {};
  GetUnitSerialNumber_Tavi44Interface(0, opened);
  EXPECT_STREQ(opened, "440004010800040");
  Close_Tavi44Interface();

  char missing[80] = "440009010800090";
  EXPECT_EQ(CheckDeviceNumber_Tavi44Interface(missing, error), -9);
  EXPECT_EQ(std::string(error).rfind("Device \"440009010800090\" not found, last was \"4400", 0), 0u) << error;

  struct {
    const char *a, *b;
    bool equal;
  } pairs[] = {{"440004010800040", "440004019900042", true},
               {"440004010800040", "440005010800040", false},
               {"440004010800040", "440004010800041", true},
               {"4400040108", "4400040199", true}};
  for (const auto& p : pairs)
    EXPECT_EQ(EqualDeviceNumbers_Tavi44Interface(ConstStringRef(p.a, int32_t(std::strlen(p.a))), ConstStringRef(p.b, int32_t(std::strlen(p.b)))), p.equal)
        << p.a << " " << p.b;
}

TEST_F(Tavi44Fixture, TwoDevicesWithoutStoredSerialAskOnceThenAbortHeadless) {
  AddUnit(3);
  AddUnit(4);
  ClearAnswers_UiResponder();
  char serial[80] = {};
  char error[256] = {};
  // Nobody can disconnect a device headless: one retry, then "Abort".
  EXPECT_EQ(CheckDeviceNumber_Tavi44Interface(serial, error), -5);
  EXPECT_STREQ(error, "Multiple Devices found.");
  EXPECT_STREQ(serial, "");
  EXPECT_FALSE(DriverIsOpen_Tavi44Interface());
  EXPECT_EQ(ErrorText(-5), "Function not supported.");
  // With one device left the choice is made, and remembered.
  DestroyAll_SimTavi44();
  AddUnit(4);
  EXPECT_EQ(CheckDeviceNumber_Tavi44Interface(serial, error), 0) << error;
  EXPECT_STREQ(serial, "440004010800040");
}

TEST_F(Tavi44Fixture, MessagesOfTheAdapterCodes) {
  EXPECT_EQ(ErrorText(-7), "No Device. Please, check power and connections.");
  EXPECT_EQ(ErrorText(-12), "FIFO overflow.");
  EXPECT_EQ(Open_Tavi44Interface(0, 3), -7);  // nothing connected
  DriverVersion_Tavi44Interface = 7;
  ServiceVersion_Tavi44Interface = 7;
  EXPECT_EQ(ErrorText(-10), "Tavi4+4 driver (v7/7) must be at least v7/8.");
  // A two-unit device whose master is missing is not available.
  AddUnit(5, 1, 2);
  EXPECT_EQ(Open_Tavi44Interface(0, 0), 7);
  EXPECT_EQ(ErrorText(7), "Slave unit found, Master unit not available");
}

// A unit whose record claims more units than any device can hold: the
// fixture is the record the simulator's factory writes for unit 1 of device
// 1, its unit count (bytes 100-103) reading 1,819,235,887. The record counts
// as damaged, its device is listed with that error and a table of one slot,
// its EEPROM stays within reach for a repair, and the interface's start is
// refused at once: nothing is sized by that count.
TEST_F(Tavi44Fixture, AUnitCountNoDeviceCanHoldMarksTheRecordDamaged) {
  std::ifstream in(std::string(QUORIX_TEST_DATA) + "/tavi44_unit_count_damaged.rec", std::ios::binary);
  const std::vector<uint8_t> damaged((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(damaged.size(), size_t(Tavi44DeviceInformation_SIZE));
  SimTavi44Unit* unit = AddUnit(1);
  std::vector<uint8_t> eeprom = EEPROM_SimTavi44(unit);
  for (int32_t i = 0; i < Tavi44DeviceInformation_SIZE; ++i) {
    if (i < 100 || i >= 104) {
      ASSERT_EQ(damaged[size_t(i)], eeprom[size_t(Tavi44DeviceInformation_ADDRESS + i)]) << i;
    }
  }
  ASSERT_EQ(Tavi44Utility_GetLE32(damaged.data() + 100), 1819235887u);

  // The unit finds its record damaged in its EEPROM from now on.
  const SimTavi44Config config = DeviceUnit_SimTavi44(base_, 1, 0, 1);
  Destroy_SimTavi44(unit);
  std::copy(damaged.begin(), damaged.end(), eeprom.begin() + Tavi44DeviceInformation_ADDRESS);
  {
    std::ofstream out(config.volume + SimTavi44_EEPROM_FILE, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(eeprom.data()), std::streamsize(eeprom.size()));
  }
  ASSERT_NE(Create_SimTavi44(config), nullptr);

  Tavi44Driver* driver = nullptr;
  ASSERT_EQ(Tavi44_DriverOpen(&driver, 1), 0);
  struct Closing {
    Tavi44Driver*& driver;
    ~Closing() {
      if (driver != nullptr) Tavi44_DriverClose(driver);
    }
  } closing{driver};
  ASSERT_EQ(Tavi44_DriverRefreshConfiguration(driver), 0);
  int32_t devices = 0;
  ASSERT_EQ(Tavi44_DriverGetDeviceCount(driver, &devices), 0);
  ASSERT_EQ(devices, 1);
  int32_t deviceStatus = -1;
  char serial[32] = {};
  ASSERT_EQ(Tavi44_DeviceGetConfiguration(driver, 0, &deviceStatus, serial, int32_t(sizeof serial)), 0);
  EXPECT_EQ(deviceStatus, 3);
  EXPECT_EQ(std::string(serial), config.device_serial_number);
  int32_t units = -1;
  ASSERT_EQ(Tavi44_ServiceGetUnitCount(driver, 0, &units), 0);
  EXPECT_EQ(units, 1);
  int32_t unitStatus = -1;
  ASSERT_EQ(Tavi44_ServiceGetUnitStatus(driver, 0, 0, &unitStatus), 0);
  EXPECT_EQ(unitStatus, 12);
  std::vector<uint8_t> record(size_t{Tavi44DeviceInformation_SIZE});
  ASSERT_EQ(Tavi44_ServiceReadEEPROM(driver, 0, 0, Tavi44DeviceInformation_ADDRESS, Tavi44DeviceInformation_SIZE,
                                     record.data()),
            0);
  EXPECT_EQ(record, damaged);
  Tavi44DeviceHandle none = nullptr;
  EXPECT_EQ(Tavi44_DeviceOpen(driver, 0, 0, &none), 7);
  Tavi44_DriverClose(driver);
  driver = nullptr;

  EXPECT_EQ(Open_Tavi44Interface(0, 0), 7);
  EXPECT_FALSE(DriverIsOpen_Tavi44Interface());
  EXPECT_EQ(ErrorText(7), "Slave unit found, Master unit not available");
}

TEST_F(Tavi44Fixture, SlotLayoutAsTheIntervalComputationSeesIt) {
  struct Case {
    std::vector<int16_t> dacs, adcs;
    bool good;
    int32_t slots;
    std::vector<int32_t> dacSlot, adcSlot;
  } cases[] = {
      {{0, 1}, {0, 1, 2}, true, 2, {1, 1}, {1, 1, 2}},
      {{}, {0, 2, 4, 6, 8}, true, 4, {}, {1, 2, 3, 4, 4}},
      // D of the first unit fills the free row 2; E moves on to a new slot.
      {{}, {0, 2, 4, 6, 16, 17, 1, 3, 5}, true, 7, {}, {1, 2, 3, 4, 4, 5, 5, 6, 7}},
      // The slot index is shared by both units: sixteen inputs need more than eight slots.
      {{}, {0, 2, 4, 6, 8, 10, 12, 14, 16, 17, 9, 11, 13, 15, 18, 19}, false, 0, {}, {}},
      {{}, {0, 2, 4, 6, 16, 17, 16, 17, 16, 17, 16, 17, 16, 17}, false, 0, {}, {}},
  };
  for (const Case& c : cases) {
    int32_t dacSlot[18] = {}, adcSlot[18] = {}, slots = 0;
    bool good = GetSlots_Tavi44Interface(int32_t(c.dacs.size()), int32_t(c.adcs.size()), c.dacs.data(),
                                         c.adcs.data(), dacSlot, adcSlot, slots);
    ASSERT_EQ(good, c.good) << c.adcs.size();
    if (!good) continue;
    EXPECT_EQ(slots, c.slots) << c.adcs.size();
    for (size_t i = 0; i < c.dacSlot.size(); ++i) EXPECT_EQ(dacSlot[i], c.dacSlot[i]) << i;
    for (size_t i = 0; i < c.adcSlot.size(); ++i) EXPECT_EQ(adcSlot[i], c.adcSlot[i]) << i;
  }
  // The start refuses such a list before the driver hears of it.
  AddUnit(1);
  ASSERT_EQ(Open_Tavi44Interface(0, 3), 0);
  const int16_t adcs[] = {0, 2, 4, 6, 16, 17, 16, 17, 16, 17, 16, 17, 16, 17};
  std::vector<std::vector<int16_t>> in(14, std::vector<int16_t>(100));
  int16_t* inData[14];
  for (int32_t k = 0; k < 14; ++k) inData[k] = in[size_t(k)].data();
  bool pulsed = true;
  EXPECT_EQ(StartStimAndSample_Tavi44Interface(0, 14, 0, 100, nullptr, adcs, 1e-4, nullptr, inData, pulsed, false,
                                               false),
            -11);
}

TEST_F(Tavi44Fixture, LoopBackSixtySecondsContinuousNoSampleLost) {
  AddUnit(1);
  ASSERT_EQ(Open_Tavi44Interface(0, 3), 0);
  const std::vector<int16_t> dacs = {0, 1, 2, 3};
  const std::vector<int16_t> adcs = {0, 1, 2, 3};
  StreamResult r = Stream(dacs, adcs, 1e-4, 60.0, 4, {0, 1, 2, 3});
  ASSERT_EQ(r.status, 0) << ErrorText(r.status);
  EXPECT_FALSE(r.overflow);
  EXPECT_EQ(r.read, 600000);
  EXPECT_EQ(r.wrong, 0) << "first at frame " << r.firstWrong;
  // The frames arrive at the sample rate: 60 s and the last polls' lag.
  EXPECT_NEAR(r.elapsed, 60.0, 0.2);
}

TEST_F(Tavi44Fixture, PulsedSweepRunsWithinTheStartAndLongOnesStream) {
  AddUnit(1);
  ASSERT_EQ(Open_Tavi44Interface(0, 3), 0);
  const int16_t dacs[] = {0};
  const int16_t adcs[] = {0};
  std::vector<int16_t> out(500), in(500);
  for (int32_t i = 0; i < 500; ++i) out[size_t(i)] = Wave(0, i);
  int16_t* outData[] = {out.data()};
  int16_t* inData[] = {in.data()};
  bool pulsed = true;
  ASSERT_EQ(StartStimAndSample_Tavi44Interface(1, 1, 500, 500, dacs, adcs, 1e-4, outData, inData, pulsed, false, true),
            0);
  EXPECT_TRUE(pulsed);
  for (int32_t i = 0; i < 500; ++i) ASSERT_NEAR(in[size_t(i)], out[size_t(i)], 4) << i;
  // The caller's output stays as it was: the calibrated copy is the adapter's.
  EXPECT_EQ(out[7], Wave(0, 7));
  // 0.3 s is too long to pulse; an external trigger always streams.
  std::vector<int16_t> longOut(3000), longIn(3000);
  int16_t* longOutData[] = {longOut.data()};
  int16_t* longInData[] = {longIn.data()};
  pulsed = true;
  ASSERT_EQ(StartStimAndSample_Tavi44Interface(1, 1, 3000, 3000, dacs, adcs, 1e-4, longOutData, longInData, pulsed,
                                               false, true),
            0);
  EXPECT_FALSE(pulsed);
  EXPECT_EQ(Stop_Tavi44Interface(), 0);
  pulsed = true;
  ASSERT_EQ(StartStimAndSample_Tavi44Interface(1, 1, 500, 500, dacs, adcs, 1e-4, outData, inData, pulsed, true, true),
            0);
  EXPECT_FALSE(pulsed);
  EXPECT_EQ(Stop_Tavi44Interface(), 0);
  // A sweep longer than the session buffer is refused.
  std::vector<int16_t> huge(70000);
  int16_t* hugeData[] = {huge.data()};
  pulsed = false;
  EXPECT_EQ(StartStimAndSample_Tavi44Interface(1, 1, 70000, 70000, dacs, adcs, 1e-4, hugeData, hugeData, pulsed,
                                               false, true),
            -12);
}

TEST_F(Tavi44Fixture, ReadsAreBoundedByThePolledCountAndAppendsByTheFreeRoom) {
  AddUnit(1);
  ASSERT_EQ(Open_Tavi44Interface(0, 3), 0);
  const int16_t dacs[] = {0};
  const int16_t adcs[] = {0};
  std::vector<int16_t> out(60000), in(60000);
  for (int32_t i = 0; i < 60000; ++i) out[size_t(i)] = Wave(0, i);
  int16_t* outData[] = {out.data()};
  int16_t* inData[] = {in.data()};
  bool pulsed = false;
  AttachDriver_SysClock();
  ASSERT_EQ(StartStimAndSample_Tavi44Interface(1, 1, 60000, 60000, dacs, adcs, 1e-4, outData, inData, pulsed, false,
                                               true),
            0);
  // Before any poll nothing may be read.
  EXPECT_EQ(ReadFromFifo_Tavi44Interface(10, inData), -15);
  Advance_SysClock(0.5);
  int32_t available = 0;
  bool overflow = false;
  ASSERT_EQ(GetReadAvailable_Tavi44Interface(available, overflow), 0);
  ASSERT_GT(available, 1000);
  // One frame more than polled: refused, and nothing was taken.
  EXPECT_EQ(ReadFromFifo_Tavi44Interface(available + 1, inData), -15);
  ASSERT_EQ(ReadFromFifo_Tavi44Interface(available, inData), 0);
  for (int32_t i = 0; i < available; ++i) ASSERT_NEAR(in[size_t(i)], Wave(0, i), 4) << i;
  EXPECT_EQ(ReadFromFifo_Tavi44Interface(1, inData), -15);
  // The room the poll reported is all an append may fill.
  int32_t space = UnitDescr_Tavi44Interface[0].FrameSpace;
  ASSERT_GT(space, 0);
  std::vector<int16_t> more(size_t(space) + 1);
  int16_t* moreData[] = {more.data()};
  EXPECT_EQ(AppendToFifo_Tavi44Interface(space + 1, moreData), -16);
  EXPECT_EQ(AppendToFifo_Tavi44Interface(space, moreData), 0);
  EXPECT_EQ(AppendToFifo_Tavi44Interface(1, moreData), -16);
  EXPECT_EQ(Stop_Tavi44Interface(), 0);
}

// The second unit's inputs lag; the delay marker makes them line up again.
TEST_F(Tavi44Fixture, SlaveLagIsCompensatedByTheDelayMarker) {
  for (bool withMarker : {false, true}) {
    if (withMarker) Marker("Tavi44AdcDelaySlave.On", "3\n");
    InitModule_Tavi44Interface();
    AddUnit(2, 0, 2);
    AddUnit(2, 1, 2, [](SimTavi44Config& config) { config.lag_frames = 3; });
    ASSERT_EQ(Open_Tavi44Interface(0, 3), 0);
    ASSERT_EQ(ActiveUnits_Tavi44Interface, 2);
    int32_t fifo = 0, dacs = 0, adcs = 0, units = 0;
    GetInfo_Tavi44Interface(fifo, dacs, adcs, units);
    EXPECT_EQ(dacs, 8);
    EXPECT_EQ(adcs, 16);
    // Output 1 of each unit (codes 0 and 4) to its input 1 (codes 0 and 8).
    StreamResult r = Stream({0, 4}, {0, 8}, 1e-4, 2.0, 4, {0, 1});
    ASSERT_EQ(r.status, 0) << ErrorText(r.status);
    EXPECT_EQ(r.read, 20000);
    if (withMarker) {
      EXPECT_EQ(r.wrong, 0) << "first at frame " << r.firstWrong;
    }
    else EXPECT_GT(r.wrong, 19000);  // three frames behind throughout
    Close_Tavi44Interface();
    DestroyAll_SimTavi44();
  }
}

TEST_F(Tavi44Fixture, ScaleOffMarkerPassesSamplesUnchanged) {
  Marker("Tavi44_Scale.Off", "");
  InitModule_Tavi44Interface();
  EXPECT_FALSE(ScaleDacData_Tavi44Interface);
  AddUnit(1);
  ASSERT_EQ(Open_Tavi44Interface(0, 3), 0);
  double dacUpv[14], adcUpv[22];
  std::fill(std::begin(dacUpv), std::end(dacUpv), 3200.0);
  std::fill(std::begin(adcUpv), std::end(adcUpv), 3200.0);
  bool internal = false;
  SetScaling_Tavi44Interface(internal, dacUpv, adcUpv);
  EXPECT_TRUE(internal);
  EXPECT_EQ(dacUpv[0], 3200.0);
  const int16_t dacs[] = {0};
  const int16_t adcs[] = {0};
  std::vector<int16_t> out(100, 10000), in(100);
  int16_t* outData[] = {out.data()};
  int16_t* inData[] = {in.data()};
  bool pulsed = true;
  ASSERT_EQ(StartStimAndSample_Tavi44Interface(1, 1, 100, 100, dacs, adcs, 1e-4, outData, inData, pulsed, false, true),
            0);
  // Uncorrected: both converters' hidden errors show.
  SimConverterError o = OutputError_SimTavi44(1), i = InputError_SimTavi44(1);
  double volts = o.gain * 10000.0 / 3200.0 + o.offset;
  EXPECT_NEAR(in[50], 3200.0 * (i.gain * volts + i.offset), 2.0);
  EXPECT_GT(std::abs(in[50] - 10000), 10);
}

TEST_F(Tavi44Fixture, ToneOnTheControlOutputs) {
  SimTavi44Unit* unit = AddUnit(1);
  EXPECT_EQ(SoundOn_Tavi44Interface(1000.0, 0.5), -6);
  ASSERT_EQ(Open_Tavi44Interface(0, 3), 0);
  // Opening switches the tone off: no pitch, full attenuation.
  EXPECT_NEAR(ControlVolts_SimTavi44(unit, 0), 0.0, 1e-9);
  EXPECT_NEAR(ControlVolts_SimTavi44(unit, 1), 5.0, 1.0 / 819.2);
  EXPECT_FALSE(SoundIsOn_Tavi44Interface());
  ASSERT_EQ(SoundOn_Tavi44Interface(1000.0, 0.5), 0);
  EXPECT_TRUE(SoundIsOn_Tavi44Interface());
  EXPECT_NEAR(ControlVolts_SimTavi44(unit, 0), 5.0 * 800.0 / 3800.0, 1.0 / 819.2);
  EXPECT_NEAR(ControlVolts_SimTavi44(unit, 1), 2.5, 1.0 / 819.2);
  // Outside 200 .. 4000 Hz and 0 .. 1 the outputs stay within 0 .. 5 V.
  ASSERT_EQ(SoundOn_Tavi44Interface(9000.0, -1.0), 0);
  EXPECT_NEAR(ControlVolts_SimTavi44(unit, 0), 5.0, 1.0 / 819.2);
  EXPECT_NEAR(ControlVolts_SimTavi44(unit, 1), 5.0, 1.0 / 819.2);
  EXPECT_EQ(SoundOff_Tavi44Interface(), 0);
  EXPECT_FALSE(SoundIsOn_Tavi44Interface());
  EXPECT_NEAR(ControlVolts_SimTavi44(unit, 0), 0.0, 1e-9);
  Close_Tavi44Interface();
  EXPECT_FALSE(SoundIsOn_Tavi44Interface());
}

}  // namespace

namespace {

// Once the unit has played every queued output frame it reports an underrun,
// which ends nothing: inputs of frames that had their stimulus are delivered,
// and so are the frames the run asked for beyond its stimulus (a continuous
// segment, the last output held); later ones are held back.
TEST_F(Tavi44Fixture, InputsAfterTheStimulusRanOutAreHeldBackUnlessAskedFor) {
  AddUnit(1);
  ASSERT_EQ(Open_Tavi44Interface(0, 3), 0);
  const int16_t dacs[] = {0};
  const int16_t adcs[] = {0};
  std::vector<int16_t> out(3000);
  for (int32_t i = 0; i < 3000; ++i) out[size_t(i)] = Wave(0, i);
  int16_t* outData[] = {out.data()};
  AttachDriver_SysClock();
  for (const int32_t asked : {3000, 8000}) {
    std::vector<int16_t> in(20000);
    int16_t* inData[] = {in.data()};
    bool pulsed = false;
    ASSERT_EQ(StartStimAndSample_Tavi44Interface(1, 1, 3000, asked, dacs, adcs, 1e-4, outData, inData, pulsed, false,
                                                 true),
              0);
    int32_t read = 0;
    for (int32_t step = 0; step < 150; ++step) {
      Advance_SysClock(0.01);
      int32_t available = 0;
      bool overflow = false;
      ASSERT_EQ(GetReadAvailable_Tavi44Interface(available, overflow), 0) << step;
      if (available > 0) {
        int16_t* at[] = {in.data() + read};
        ASSERT_EQ(ReadFromFifo_Tavi44Interface(available, at), 0);
        read += available;
      }
    }
    EXPECT_EQ(read, asked);
    for (int32_t i = 0; i < read; ++i) ASSERT_NEAR(in[size_t(i)], out[size_t(std::min(i, 2999))], 4) << asked << " " << i;
    EXPECT_EQ(Stop_Tavi44Interface(), 0);
  }
}

}  // namespace

#include "runtime/TermIO.h"
#include "storage/tests/NotebookLines.h"

namespace {

// "Tavi44WriteFifoCounter.On": the run's channels, which unit paces, and a
// line per poll and per read in the notebook.
TEST_F(Tavi44Fixture, ProgressLinesOfAContinuousRun) {
  InitModule_Buffer();
  InitModule_TermIO();
  EchoToStdout_TermIO = false;
  Marker("Tavi44WriteFifoCounter.On", "");
  InitModule_Tavi44Interface();
  AddUnit(1);
  ASSERT_EQ(Open_Tavi44Interface(0, 3), 0);
  StreamResult r = Stream({0, 8}, {0, 16}, 1e-4, 0.1, 4, {0, 0});
  ASSERT_EQ(r.status, 0) << ErrorText(r.status);
  std::vector<std::string> lines = NotebookLines();
  auto has = [&](const std::string& start) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(start, 0) == 0; });
  };
  EXPECT_TRUE(has("DA: m0 mD"));
  EXPECT_TRUE(has("AD: m0 mD"));
  EXPECT_TRUE(has("FIFO:  read"));
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.find(" ReadFromFifo: ") != std::string::npos; }));
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.find("DA_AD:") != std::string::npos; }));
  Shutdown_Buffer();
}

}  // namespace

namespace {

// An input driven beyond its range: bit 4u + b for input b + 1 of unit u,
// cleared by reading.
TEST_F(Tavi44Fixture, ClippedInputIsReportedOnce) {
  AddUnit(1);
  ASSERT_EQ(Open_Tavi44Interface(0, 3), 0);
  uint16_t clipped = 0xFFFF;
  ASSERT_EQ(ReadClippingAndClear_Tavi44Interface(clipped), 0);
  EXPECT_EQ(clipped, 0);
  // Output 2 at full scale; input 2's gain above 1 takes it past the range.
  const int16_t dacs[] = {1};
  const int16_t adcs[] = {1};
  std::vector<int16_t> out(200, 32767), in(200);
  int16_t* outData[] = {out.data()};
  int16_t* inData[] = {in.data()};
  bool pulsed = true;
  ASSERT_EQ(StartStimAndSample_Tavi44Interface(1, 1, 200, 200, dacs, adcs, 1e-4, outData, inData, pulsed, false, true),
            0);
  ASSERT_TRUE(pulsed);
  ASSERT_EQ(ReadClippingAndClear_Tavi44Interface(clipped), 0);
  EXPECT_EQ(clipped, 1u << 1);
  ASSERT_EQ(ReadClippingAndClear_Tavi44Interface(clipped), 0);
  EXPECT_EQ(clipped, 0);
}

}  // namespace

namespace {

// The unit's digital words and its monitor input are the world's: D and E
// out on ports 8 and 9, in from ports 16 and 17, M from whatever drives its net.
TEST_F(Tavi44Fixture, DigitalWordsAndMonitorInputMeetTheWorld) {
  SimTavi44Unit* unit = AddUnit(1);
  const int32_t device = WorldDevice_SimTavi44(unit);
  ASSERT_GE(device, 0);
  const int32_t monitor = Net_SimWorld("amplifier monitor");
  ConnectInput_SimWorld(device, 8, monitor);
  DriveNet_SimWorld(monitor, 1.25);
  SetDigitalInput_SimWorld(device, 16, 0xFFFF, 0x1234);
  SetDigitalInput_SimWorld(device, 17, 0xFFFF, 0x00A5);
  ASSERT_EQ(Open_Tavi44Interface(0, 3), 0);
  const int16_t dacs[] = {8, 9};
  const int16_t adcs[] = {16, 18, 17, 2};
  std::vector<int16_t> d(100, 0x0F0F), e(100, 0x3C3C);
  std::vector<std::vector<int16_t>> in(4, std::vector<int16_t>(100));
  int16_t* outData[] = {d.data(), e.data()};
  int16_t* inData[] = {in[0].data(), in[1].data(), in[2].data(), in[3].data()};
  bool pulsed = true;
  ASSERT_EQ(StartStimAndSample_Tavi44Interface(2, 4, 100, 100, dacs, adcs, 1e-4, outData, inData, pulsed, false, true),
            0);
  ASSERT_TRUE(pulsed);
  EXPECT_EQ(DigitalOut_SimWorld(device, 8), 0x0F0F);
  EXPECT_EQ(DigitalOut_SimWorld(device, 9), 0x3C3C);
  EXPECT_EQ(uint16_t(in[0][50]), 0x1234);
  EXPECT_EQ(uint16_t(in[2][50]), 0x00A5);
  // The monitor input, calibrated: 1.25 V at 3200 units per volt.
  EXPECT_NEAR(in[1][50], 4000, 4);
}

}  // namespace

namespace {

// A unit that stops answering: the poll reports the communication error, and
// the next start opens the device again before it runs.
TEST_F(Tavi44Fixture, CommunicationErrorReopensAtTheNextStart) {
  SimTavi44Unit* unit = AddUnit(1);
  ASSERT_EQ(Open_Tavi44Interface(0, 3), 0);
  const int16_t dacs[] = {0};
  const int16_t adcs[] = {0};
  std::vector<int16_t> out(3000, 1000), in(3000);
  int16_t* outData[] = {out.data()};
  int16_t* inData[] = {in.data()};
  bool pulsed = false;
  AttachDriver_SysClock();
  ASSERT_EQ(StartStimAndSample_Tavi44Interface(1, 1, 3000, 3000, dacs, adcs, 1e-4, outData, inData, pulsed, false,
                                               true),
            0);
  // One status read fails (the driver's own poll sleeps 80 ms: it is ours).
  InjectFault_SimTavi44(unit, SimTavi44Fault::ReadError, 0xA00000, 1);
  Advance_SysClock(0.01);
  int32_t available = 0;
  bool overflow = false;
  EXPECT_EQ(GetReadAvailable_Tavi44Interface(available, overflow), 18);
  EXPECT_TRUE(FileIOFailed_Tavi44Interface);
  Stop_Tavi44Interface();
  DetachDriver_SysClock();
  // The unit answers again; the next run starts on a freshly opened device.
  ClearJournal_SimTavi44(unit);
  pulsed = true;
  ASSERT_EQ(StartStimAndSample_Tavi44Interface(1, 1, 100, 100, dacs, adcs, 1e-4, outData, inData, pulsed, false, true),
            0);
  EXPECT_FALSE(FileIOFailed_Tavi44Interface);
  // Opening again made the driver read the unit's signature anew.
  std::vector<SimTavi44Transfer> journal = Journal_SimTavi44(unit);
  EXPECT_TRUE(std::any_of(journal.begin(), journal.end(),
                          [](const SimTavi44Transfer& t) { return !t.write && t.offset == 0x800000; }));
  EXPECT_FALSE(FileIOFailed_Tavi44Interface);
  EXPECT_NEAR(in[50], 1000, 4);
}

}  // namespace

#include "runtime/Buffer.h"

namespace {

SimTavi44Unit* gUnplugged = nullptr;

// The user unplugs the second device, then answers "Repeat".
int32_t UnplugAndRepeat(ConstStringRef message, ConstStringRef, ConstStringRef, ConstStringRef button3, int32_t) {
  EXPECT_EQ(std::string(message.Chars).rfind("Multiple Tavi 4+4 Devices found.", 0), 0u);
  EXPECT_STREQ(button3.Chars, "Repeat");
  ClearAnswers_UiResponder();
  if (gUnplugged != nullptr) Destroy_SimTavi44(gUnplugged);
  gUnplugged = nullptr;
  return 3;
}

TEST_F(Tavi44Fixture, RepeatAfterDisconnectingKeepsTheOneDeviceLeft) {
  AddUnit(3);
  gUnplugged = AddUnit(4);
  Restore choice(Choice_Buffer, UnplugAndRepeat);
  PushButton_UiResponder(3);  // someone is there to answer
  char serial[80] = {};
  char error[256] = {};
  EXPECT_EQ(CheckDeviceNumber_Tavi44Interface(serial, error), 0) << error;
  EXPECT_EQ(gUnplugged, nullptr);
  EXPECT_STREQ(serial, "440003010800030");
  EXPECT_STREQ(RequestedDeviceSerialNo_Tavi44Interface, "440003010800030");
  EXPECT_FALSE(DriverIsOpen_Tavi44Interface());
}

}  // namespace

namespace {

// The second unit's D and E share a slot (E in the first row, D in the
// second) and come from its own ports 19 and 20.
TEST_F(Tavi44Fixture, SecondUnitsDigitalWordsShareASlot) {
  AddUnit(2, 0, 2);
  SimTavi44Unit* second = AddUnit(2, 1, 2);
  const int32_t device = WorldDevice_SimTavi44(second);
  SetDigitalInput_SimWorld(device, 19, 0xFFFF, 0x0D0D);
  SetDigitalInput_SimWorld(device, 20, 0xFFFF, 0x0E0E);
  ASSERT_EQ(Open_Tavi44Interface(0, 3), 0);
  ASSERT_EQ(ActiveUnits_Tavi44Interface, 2);
  const int16_t adcs[] = {19, 20};
  int32_t dacSlot[1] = {}, adcSlot[2] = {}, slots = 0;
  ASSERT_TRUE(GetSlots_Tavi44Interface(0, 2, nullptr, adcs, dacSlot, adcSlot, slots));
  EXPECT_EQ(adcSlot[0], 1);
  EXPECT_EQ(adcSlot[1], 1);
  std::vector<std::vector<int16_t>> in(2, std::vector<int16_t>(100));
  int16_t* inData[] = {in[0].data(), in[1].data()};
  bool pulsed = true;
  ASSERT_EQ(StartStimAndSample_Tavi44Interface(0, 2, 0, 100, nullptr, adcs, 1e-4, nullptr, inData, pulsed, false, false),
            0);
  EXPECT_EQ(uint16_t(in[0][50]), 0x0D0D);
  EXPECT_EQ(uint16_t(in[1][50]), 0x0E0E);
}

}  // namespace

namespace {

// Pulsed on two units, unit by unit: the first unit's input that nobody reads
// must not land on the calibrated stimulus the second unit has still to play.
TEST_F(Tavi44Fixture, PulsedSecondUnitPlaysItsStimulusIntact) {
  AddUnit(2, 0, 2);
  AddUnit(2, 1, 2);
  ASSERT_EQ(Open_Tavi44Interface(0, 3), 0);
  const int16_t dacs[] = {4};
  const int16_t adcs[] = {0, 8};
  std::vector<int16_t> out(500), in(500);
  for (int32_t i = 0; i < 500; ++i) out[size_t(i)] = Wave(1, i);
  int16_t* outData[] = {out.data()};
  int16_t* inData[] = {nullptr, in.data()};
  bool pulsed = true;
  ASSERT_EQ(StartStimAndSample_Tavi44Interface(1, 2, 500, 500, dacs, adcs, 1e-4, outData, inData, pulsed, false, true),
            0);
  ASSERT_TRUE(pulsed);
  for (int32_t i = 0; i < 500; ++i) ASSERT_NEAR(in[size_t(i)], out[size_t(i)], 4) << i;
}

}  // namespace
