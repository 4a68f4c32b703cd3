/*
 * Tests of the Zento 70 start-up check and panel operations against simulated hardware. Each test
 * adds a simulated amplifier to a simulated interface: a Brio-3 by default, a Brio-2, or a Tavi
 * 4+4 unit for the USB editions. It then runs InitializeAndCheckForLife_Z7Init, which reports a
 * message plus first and last result codes and fills State_ZentoTypes and the scales, either from
 * the amplifier's EEPROM or from the file loader passed in. The fixture's Add attaches a
 * configuration to whatever device_ is current. OnTavi44 replaces device_ with a Tavi unit and
 * reroutes the multiplexer input and the EEPROM bit. Check runs the check for boardType_ with no
 * file available. Tests that need another interface detach the world, attach a new folder and
 * reinitialise the modules before adding anything.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "daq/ADMeasure.h"
#include "daq/Brio.h"
#include "daq/VornBoards.h"
#include "potentiostat/Z7Set.h"
#include "Common/Tavi44/Driver/Tavi44DeviceManager.h"
#include "daq/Tavi44Interface.h"
#include "platform/sim/SimEchemCell.h"
#include "platform/sim/SimTavi44.h"
#include "platform/sim/SimZento70.h"
#include "platform/sys/SysClock.h"
#include "potentiostat/Z7Init.h"
#include "potentiostat/Z7Panel.h"
#include "potentiostat/Z7Scale.h"
#include "potentiostat/tests/PotFixture.h"
#include "potentiostat/Z7Files.h"
#include "potservice/ZentoMeasure.h"

namespace {

// Nothing on disk: the scale has to come from the EEPROM.
int32_t NoFile(StringRef, uint8_t*& address, int32_t& size, bool locate) {
  address = nullptr;
  size = 0;
  // A locate request and a plain load fail with different codes; neither case hands out bytes.
  return locate ? 3 : -43;
}

// A Brio-3 with a simulated Zento 70 on its command port, the family's
// modules at their start and the service's measurements installed.
class Zento70Life : public PotFixture {
 protected:
  void SetUp() override {
    PotFixture::SetUp();
    // Every reading gets a small noise; the tolerances below leave room for it.
    device_ = AddBoard(SimBoardKind::Brio3, [](SimBoardConfig& c) { c.noise = 0.0003; });
    InitAllModules_Z7Init();
    InitModule_ZentoMeasure();
    InitState_Z7Panel();
  }
  int32_t Add(SimZento70Config config) {
    // The amplifier goes on whichever device is current, which OnTavi44 or a re-attached world may
    // have changed.
    config.device = device_;
    const int32_t id = Add_SimZento70(config);
    EXPECT_GE(id, 0);
    return id;
  }
  void TearDown() override {
    Shutdown_Brio();
    Shutdown_Tavi44Interface();
    DestroyAll_SimTavi44();
    PotFixture::TearDown();
  }
  // The USB editions hang on a Tavi 4+4 unit: its ninth input is the
  // multiplexer, its digital input bit 12 the EEPROM's data-out.
  SimZento70Config OnTavi44(SimZento70Config config) {
    // Points the device manager's second volume prefix at the simulated unit's folder under base_
    // before the Tavi interface initialises.
    std::snprintf(VolumePrefixes_Tavi44DeviceManager[1], sizeof VolumePrefixes_Tavi44DeviceManager[1], "%s",
                  (base_ + "/VORN Tavi44").c_str());
    InitModule_Tavi44Interface();
    SimTavi44Config unitConfig = DeviceUnit_SimTavi44(base_, 1, 0, 1);
    unitConfig.fresh_eeprom = true;
    SimTavi44Unit* unit = Create_SimTavi44(unitConfig);
    EXPECT_NE(unit, nullptr);
    // From here, Add and the board type refer to the Tavi unit instead of the Brio-3 the fixture
    // set up.
    device_ = WorldDevice_SimTavi44(unit);
    LoopBack_SimWorld(device_);
    boardType_ = Tavi44_Brio;
    // Input 8 is the ninth, counting from zero.
    config.mux_adc = 8;
    config.eeprom_do_bit = 12;
    return config;
  }
  std::string Check(int32_t& first, int32_t& last) {
    char message[256] = {};
    // Runs with the fixture's current board type and the loader that never finds a scale file, so
    // the scale can only come from the EEPROM.
    InitializeAndCheckForLife_Z7Init(message, first, last, boardType_, true, NoFile);
    return message;
  }
  uint8_t boardType_ = Brio3_Brio;
};

TEST_F(Zento70Life, CheckForLifeTakesTheScaleFromTheEEPROM) {
  struct Case {
    char letter;
    const char* message;
    bool ring;
  };
  // 'N' reports as Zento74 and carries a second (ring) amplifier; 'L' reports as Zento70 with one.
  const Case cases[] = {{'N', "Zento74 initialized.", true}, {'L', "Zento70 initialized.", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.letter);
    // Each case tears the interfaces down and attaches its own world folder, so the unit and
    // EEPROM of the previous letter are gone before the modules are reinitialised.
    Shutdown_Brio();
    Shutdown_Tavi44Interface();
    DestroyAll_SimTavi44();
    Detach_SimWorld();
    ASSERT_TRUE(Attach_SimWorld(base_ + "/world" + c.letter));
    InitAllModules_Z7Init();
    InitModule_ZentoMeasure();
    InitState_Z7Panel();
    SimZento70Config config;
    config.letter = c.letter;
    config.serial = "654321";
    config = OnTavi44(config);
    Add(config);
    int32_t first = -1, last = -1;
    EXPECT_EQ(Check(first, last), c.message);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, 0);
    EXPECT_TRUE(ScaleFileLoaded_Z7Init);
    EXPECT_EQ(State_ZentoTypes.VersionLetter, c.letter);
    EXPECT_STREQ(State_ZentoTypes.SerialNumber, "654321");
    EXPECT_EQ(State_ZentoTypes.HasSecondAmpl, c.ring);
    EXPECT_EQ(State_ZentoTypes.AmplIndex, 0);
    // These are the simulator's factory trims for amplifier 0; the loaded scale must hold the same
    // numbers, and amplifier 1's trims must land in the second scale slot.
    const SimZento70Trims disk = FactoryTrims_SimZento70(config, 0);
    EXPECT_EQ(Scale_Z7Scale.CurrAmpOffset[3], disk.curr_amp_offset[3]);
    EXPECT_EQ(Scale_Z7Scale.CoAmpOffset[0][0], disk.command_offset);
    if (c.ring) {
      const SimZento70Trims ring = FactoryTrims_SimZento70(config, 1);
      EXPECT_EQ(Scales_Z7Scale[1].DiffAmpOffset[5], ring.diff_amp_offset[5]);
      EXPECT_EQ(Scales_Z7Scale[1].StimInOffset, ring.command_offset);
    }
  }
}

// The Brio-2's one output word frames every command with bit 15, the bit
// that elsewhere carries the seventh address bit: the EEPROM's select
// (address 32) and the registers must still be reached.
TEST_F(Zento70Life, OnABrio2TheFramingBitIsNoAddressBit) {
  // A fresh world holding a Brio-2 replaces the fixture's Brio-3.
  Detach_SimWorld();
  ASSERT_TRUE(Attach_SimWorld(base_ + "/brio2"));
  device_ = AddBoard(SimBoardKind::Brio2, [](SimBoardConfig& c) { c.noise = 0.0003; });
  boardType_ = Brio2_Brio;
  InitState_Z7Panel();
  SimZento70Config config;
  config.letter = 'L';
  config.serial = "246810";
  const int32_t id = Add(config);
  int32_t first = -1, last = -1;
  EXPECT_EQ(Check(first, last), "Zento70 initialized.");
  EXPECT_EQ(first, 0);
  EXPECT_EQ(last, 0);
  EXPECT_TRUE(ScaleFileLoaded_Z7Init);
  EXPECT_STREQ(State_ZentoTypes.SerialNumber, "246810");
  EXPECT_EQ(Scale_Z7Scale.CurrAmpOffset[3], FactoryTrims_SimZento70(config, 0).curr_amp_offset[3]);
  // An 8-bit DAC below 64 lands on its own address, not 64 above it.
  SendDAC8_Z7Set(47, 0xA5);
  // The board writes are flushed so that the simulator's register holds the value before it is
  // read back.
  FlushCache_VornBoards();
  EXPECT_EQ(Register_SimZento70(id, 47), 0xA5);
  // A small EEPROM answers through the clipping flag there.
  Detach_SimWorld();
  ASSERT_TRUE(Attach_SimWorld(base_ + "/brio2small"));
  device_ = AddBoard(SimBoardKind::Brio2);
  InitState_Z7Panel();
  // EEPROM kind 1 holds only the identification, so the serial is read while no scale is.
  config.eeprom = 1;
  config.serial = "135791";
  Add(config);
  EXPECT_EQ(Check(first, last), "No SCALE file loaded.");
  EXPECT_EQ(State_ZentoTypes.Z7.EEPROMKind, 1);
  EXPECT_STREQ(State_ZentoTypes.SerialNumber, "135791");
}

TEST_F(Zento70Life, ASmallEEPROMHoldsOnlyTheIdentification) {
  SimZento70Config config;
  config.letter = 'G';
  config.serial = "112233";
  config.eeprom = 1;
  Add(config);
  int32_t first = -1, last = -1;
  // The identification from the small EEPROM reaches the state, but with no scale the first code
  // is NoScaleFile_ZentoTypes.
  EXPECT_EQ(Check(first, last), "No SCALE file loaded.");
  EXPECT_EQ(State_ZentoTypes.Z7.EEPROMKind, 1);
  EXPECT_STREQ(State_ZentoTypes.SerialNumber, "112233");
  EXPECT_EQ(State_ZentoTypes.VersionLetter, 'G');
  EXPECT_EQ(first, NoScaleFile_ZentoTypes);
}

TEST_F(Zento70Life, AnUncalibratedEEPROMSaysItIsEmpty) {
  SimZento70Config config;
  config.letter = 'L';
  // Without a factory scale the EEPROM is blank. The check then reports it empty, sets the last
  // code to the missing-scale value and leaves CalibrationState at 1.
  config.factory_scale = false;
  Add(OnTavi44(config));
  int32_t first = -1, last = -1;
  EXPECT_EQ(Check(first, last), "Zento70: Reading Scale from EEPROM failed, is empty");
  EXPECT_EQ(last, NoScaleFile_ZentoTypes);
  EXPECT_FALSE(ScaleFileLoaded_Z7Init);
  EXPECT_EQ(State_ZentoTypes.CalibrationState, 1);
}

// The scale from a file (the setting "Pot_ScaleFromDisk"): what the loader
// serves decides the outcome.
struct Served {
  // ServeFile takes no context, so what it serves and what it was asked for live in this global,
  // which each case resets.
  std::vector<uint8_t> bytes;
  bool exists = true;
  std::vector<std::pair<std::string, bool>> asked;  // name, locate
};
Served ServedFile;

int32_t ServeFile(StringRef name, uint8_t*& address, int32_t& size, bool locate) {
  // Every request is logged with its name and locate flag, so the test can check the first name
  // asked for and whether the last request was a locate.
  ServedFile.asked.emplace_back(name.Chars, locate);
  if (!ServedFile.exists) return locate ? 3 : -43;
  // The pointer refers into the vector, which stays unchanged until the next case resets
  // ServedFile.
  address = ServedFile.bytes.data();
  size = int32_t(ServedFile.bytes.size());
  return 0;
}

TEST_F(Zento70Life, ScaleFileFromDisk) {
  SimZento70Config config;
  config.letter = 'G';
  config.serial = "135790";
  Add(config);
  struct Case {
    int32_t size;  // 0: no file anywhere
    const char* message;
    int32_t last;
  };
  // A 316-byte file is accepted. A 640-byte file has the wrong length and gives last code 11. With
  // no file at all the last code is 3, and the final request is a locate.
  const Case cases[] = {{316, "Zento70 initialized.", 0},
                        {640, "This is not a Zento70 scale file (file length mismatch).", 11},
                        {0, "No SCALE file loaded.", 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // The factory's scale, as a file.
    InitModule_Z7Scale();
    Z7ScaleRecord scale = Scale_Z7Scale;
    std::memcpy(scale.SerialNumber, "135790", 6);
    scale.VersionLetter = 'G';
    // A marker that differs from the factory scale: finding 2222 after the check proves the scale
    // came from the file.
    scale.CurrAmpOffset[4] = 2222;
    ServedFile = Served{};
    // The file is written into 640 zeroed bytes and then cut to the case's size; the no-file case
    // keeps 316 bytes but reports them absent.
    ServedFile.bytes.assign(640, 0);
    State_ZentoTypes.HasSecondAmpl = false;
    ScaleToFile_Z7Files(scale, ServedFile.bytes.data());
    ServedFile.bytes.resize(size_t(c.size == 0 ? 316 : c.size));
    ServedFile.exists = c.size != 0;
    InitState_Z7Panel();
    // The setting is global, so it is cleared again after the loop.
    ScaleFromDisk_Z7Init = true;
    int32_t first = -1, last = -1;
    char message[256] = {};
    InitializeAndCheckForLife_Z7Init(message, first, last, Brio3_Brio, true, ServeFile);
    EXPECT_STREQ(message, c.message);
    EXPECT_EQ(last, c.last);
    ASSERT_FALSE(ServedFile.asked.empty());
    // The last 12 characters of the first name asked for are "SC", the serial and ".ZN7".
    EXPECT_EQ(ServedFile.asked.front().first.substr(ServedFile.asked.front().first.size() - 12), "SC135790.ZN7");
    if (c.last == 0) {
      EXPECT_EQ(Scale_Z7Scale.CurrAmpOffset[4], 2222);
      EXPECT_EQ(State_ZentoTypes.CalibrationState, 2);
    }
    if (c.size == 0) {
      EXPECT_TRUE(ServedFile.asked.back().second) << "the user is asked to find it at last";
    }
  }
  ScaleFromDisk_Z7Init = false;
}

TEST_F(Zento70Life, RingWithUnreasonableMuxGainIsNamed) {
  SimZento70Config config;
  config.letter = 'K';
  // The ring amplifier's multiplexer gain of 0.5 makes the check fail on that amplifier, with
  // first and last code 5 and a message naming RING.
  config.ring.mux_gain = 0.5;
  Add(OnTavi44(config));
  int32_t first = -1, last = -1;
  EXPECT_EQ(Check(first, last), "Zento74 malfunction: Mux-gain is unreasonable. RING");
  EXPECT_EQ(first, 5);
  EXPECT_EQ(last, 5);
}

TEST_F(Zento70Life, SilentAmplifierIsErrorFourAndNeverSuccess) {
  SimZento70Config config;
  config.letter = 'G';
  // A disk amplifier with zero multiplexer gain does not respond: the first code is
  // NoMuxGain_ZentoTypes, and the last is never the success code 0.
  config.disk.mux_gain = 0.0;
  Add(config);
  int32_t first = -1, last = -1;
  EXPECT_EQ(Check(first, last), "Zento70 NOT responding! Please, check power and connections.");
  EXPECT_EQ(first, NoMuxGain_ZentoTypes);
  EXPECT_NE(last, 0);
  // Without an identification either, the check stops at the string.
  Detach_SimWorld();
  ASSERT_TRUE(Attach_SimWorld(base_ + "/silent"));
  device_ = AddBoard(SimBoardKind::Brio3);
  InitState_Z7Panel();
  // With no EEPROM the message carries an error number, so only its prefix is checked.
  config.eeprom = 0;
  Add(config);
  const std::string message = Check(first, last);
  EXPECT_EQ(first, NoMuxGain_ZentoTypes);
  EXPECT_EQ(message.rfind("Zento70 NOT responding (error ", 0), 0u) << message;
  EXPECT_NE(last, 0);
}

TEST_F(Zento70Life, InterfaceThatDoesNotOpenChecksNothing) {
  int32_t first = -1, last = -1;
  char message[256] = {};
  // No Tavi 900 racks in this world.
  InitializeAndCheckForLife_Z7Init(message, first, last, Tavi900_Brio, true, NoFile);
  // Only the failure prefix of the message is checked; both codes are BrioError_ZentoTypes.
  EXPECT_EQ(std::string(message).rfind("Zento70 initialization failed: ", 0), 0u) << message;
  EXPECT_EQ(first, BrioError_ZentoTypes);
  EXPECT_EQ(last, BrioError_ZentoTypes);
}

// The cell on at 0.5 V: what the monitors say against what the cell does.
TEST_F(Zento70Life, MonitorsMatchTheCellWithTheFactoryScaleOnly) {
  // At steady state Rs 100 Ω plus Rct 900 Ω give 1000 Ω, so at 0.5 V against an open-circuit 0.1 V
  // the cell carries (0.5 - 0.1) / 1000 = 0.4 mA.
  SimEchemCellConfig cellConfig;
  cellConfig.rs = 100.0;
  cellConfig.cdl = 10e-6;
  cellConfig.rct = 900.0;
  cellConfig.eoc = 0.1;
  SimZento70Config config;
  config.letter = 'L';
  config.disk.cell = Add_SimEchemCell(cellConfig);
  config = OnTavi44(config);
  Add(config);
  int32_t first = -1, last = -1;
  ASSERT_EQ(Check(first, last), "Zento70 initialized.");
  // One measurement sets range 3, a 0.5 V command and the cell on, then waits and samples both
  // means. It converts them to volts and amps with the present stimulus factor and current gain,
  // compares them with the simulated cell at the same instant, and finally puts the cell back to
  // mode 1.
  const auto measure = [&](double& eError, double& iError, double& cellE, double& cellI) {
    SetCurrentRange_Z7Panel(3);
    SetDacReal_Brio(State_ZentoTypes.StimDac, 0.5);
    // On failure, ASSERT_TRUE inside the lambda returns from the lambda only; the test then goes
    // on with whatever the outputs hold.
    ASSERT_TRUE(SetCellMode_Z7Panel(0));
    Wait_VornBoards(0.1);  // the double layer charges within a few milliseconds
    double current = 0.0, voltage = 0.0;
    Sample2Means_ADMeasure(State_ZentoTypes.CurrentAdc, State_ZentoTypes.VoltageAdc, current, voltage);
    const double now = Now_SysClock();
    const double e = voltage * GetVoltageStimFactor_Z7Panel();
    const double i = current / State_ZentoTypes.CurrentGain;
    cellE = Potential_SimEchemCell(config.disk.cell, now);
    cellI = Current_SimEchemCell(config.disk.cell, now);
    eError = e - cellE;
    iError = i - cellI;
    SetCellMode_Z7Panel(1);
  };
  double eError = 0, iError = 0;
  double e = 0, i = 0;
  measure(eError, iError, e, i);
  // Within what the unit's own converters leave after their calibration.
  EXPECT_NEAR(e, 0.5, 1e-3);
  EXPECT_NEAR(i, (e - 0.1) / 1000.0, 1e-8);
  EXPECT_NEAR(eError, 0.0, 5e-4);
  EXPECT_NEAR(iError, 0.0, 2e-7);  // 0.4 mA through the cell
  // The default scale leaves the hidden offsets of range 3 in the readings.
  LoadDefaults_Z7Scale();
  Scales_Z7Scale[0] = Scale_Z7Scale;
  LoadTheState_Z7Panel();
  measure(eError, iError, e, i);
  // Range 3's offset and gain error, untrimmed.
  EXPECT_NEAR(iError, config.disk.current_offset[3] / 1000.0 + i * (config.disk.current_gain[3] - 1.0), 2e-7);
  EXPECT_GT(std::fabs(eError), 1e-3);
}

TEST_F(Zento70Life, GalvanostaticModeDrivesTheCurrent) {
  SimEchemCellConfig cellConfig;
  cellConfig.rs = 100.0;
  cellConfig.cdl = 10e-6;
  cellConfig.rct = 900.0;
  cellConfig.eoc = 0.1;
  SimZento70Config config;
  config.letter = 'L';
  config.disk.cell = Add_SimEchemCell(cellConfig);
  Add(OnTavi44(config));
  int32_t first = -1, last = -1;
  ASSERT_EQ(Check(first, last), "Zento70 initialized.");
  SetCurrentRange_Z7Panel(3);
  SetAmplMode_Z7Panel(1);
  EXPECT_EQ(State_ZentoTypes.AmplMode, 1);
  // In mode 1 the largest output is 0.01, the 10 mA range.
  EXPECT_EQ(MaxOutput_Z7Panel(), 0.01);
  // 0.2 V of command in the 10 mA range (1000 V/A) is 0.2 mA.
  SetDacReal_Brio(State_ZentoTypes.StimDac, 0.2);
  ASSERT_TRUE(SetCellMode_Z7Panel(0));
  Wait_VornBoards(0.2);  // 20 time constants of Rct x Cdl
  double current = 0.0, voltage = 0.0;
  Sample2Means_ADMeasure(State_ZentoTypes.CurrentAdc, State_ZentoTypes.VoltageAdc, current, voltage);
  const double i = Current_SimEchemCell(config.disk.cell, Now_SysClock());
  EXPECT_NEAR(i, 0.2e-3, 2e-6);
  // At steady state the cell's potential is 0.1 V plus 0.2 mA times 1000 Ω, which is 0.3 V.
  EXPECT_NEAR(Potential_SimEchemCell(config.disk.cell, Now_SysClock()), 0.1 + i * 1000.0, 1e-4);
  EXPECT_NEAR(current / State_ZentoTypes.CurrentGain, i, 5e-7);  // the unit's converters: 0.5 mV
  EXPECT_NEAR(voltage, 0.1 + i * 1000.0, 5e-4);
}

TEST_F(Zento70Life, SensesAndStatusThroughTheMultiplexer) {
  SimZento70Config config;
  config.letter = 'N';
  config.booster = 2;
  // The front-panel standby is on and amplifier 1 reports an overload; the booster kind is 2.
  config.manual_standby = true;
  config.overload[1] = true;
  const int32_t id = Add(OnTavi44(config));
  int32_t first = -1, last = -1;
  Check(first, last);
  EXPECT_EQ(State_ZentoTypes.BoosterPresent, 2);
  EXPECT_TRUE(GetManualStandby_Z7Panel());
  EXPECT_FALSE(SetCellMode_Z7Panel(0)) << "the front panel's switch holds the cell in standby";
  EXPECT_EQ(State_ZentoTypes.CellMode, 1);
  // Releasing the simulated switch lets the same call put the cell on.
  SetManualStandby_SimZento70(id, false);
  EXPECT_TRUE(SetCellMode_Z7Panel(0));
  EXPECT_EQ(State_ZentoTypes.CellMode, 0);
  // Reading digital input 16 and passing it to Overload_Z7Panel fills each amplifier's Overload
  // flag.
  EXPECT_TRUE(Overload_Z7Panel(ReadDigital_Brio(16)));
  EXPECT_FALSE(States_ZentoTypes[0].Overload);
  EXPECT_TRUE(States_ZentoTypes[1].Overload);
  // Range 13 uses gain 0.2 and switches the booster in, which drives bit 3 of register 34 low.
  SetCurrentRange_Z7Panel(13);
  EXPECT_EQ(State_ZentoTypes.Z7.CurrentRange, 13);
  EXPECT_EQ(State_ZentoTypes.CurrentGain, 0.2);
  EXPECT_TRUE(State_ZentoTypes.BoosterActive);
  EXPECT_EQ(Register_SimZento70(id, 34) & 8, 0) << "booster switch on (active low)";
}

// The multiplexer's test channels read their voltage, on the USB unit (whose
// ninth input carries the multiplexer) as on a board.
TEST_F(Zento70Life, MultiplexerTestChannelsReadTheirVolts) {
  SimZento70Config config;
  config.letter = 'N';
  config.preamp = true;
  Add(OnTavi44(config));
  int32_t first = -1, last = -1;
  Check(first, last);
  double volts = 0.0;
  // Each call passes a window around the expected reading and returns the volts measured on that
  // channel.
  EXPECT_TRUE(MuxChannelIsHigh_Z7Panel(10, 4.0, 6.0, volts));
  EXPECT_NEAR(volts, 5.0, 0.01) << "the high-voltage supply";
  EXPECT_TRUE(MuxChannelIsHigh_Z7Panel(5, -7.0, -4.0, volts));
  EXPECT_NEAR(volts, -5.5, 0.01) << "the pre-amplifier's sense";
}

}  // namespace
