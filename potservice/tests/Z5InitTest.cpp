/*
 * Tests identification, messages and scale handling of Zento 5x amplifiers on a simulated Brio-3
 * with typical hidden errors and a resistive cell on each board. AddZento builds the simulated
 * amplifier, letting a callback alter its errors, and Check runs initialise-and-check into the
 * fixture's message and error codes. Monitors reads the active amplifier's two monitor ADCs
 * through its read scales, so that readings can be compared with the cell's true potential and
 * current. The tests cover model names, the DAC word protocol, failures, marker-file versions,
 * automatic subtraction and EEPROM record round trips.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "daq/ADMeasure.h"
#include "daq/VornBoards.h"
#include "platform/sim/SimEchemCell.h"
#include "platform/sim/SimWorld.h"
#include "platform/sim/SimZento5x.h"
#include "potentiostat/Z5EEPROM.h"
#include "potentiostat/Z5Init.h"
#include "potentiostat/Z5Panel.h"
#include "potentiostat/Z5Scale.h"
#include "potentiostat/Z5Set.h"
#include "potentiostat/tests/PotFixture.h"
#include "potservice/Z5Measure.h"

namespace {

class Z5InitTest : public PotFixture {
 protected:
  void SetUp() override {
    PotFixture::SetUp();
    InitModule_Z5Measure();
    InitAllModules_Z5Panel();
  }
  // A Zento 5x with typical hidden errors and a cell on each board, on a Brio-3.
  int32_t AddZento(int32_t boards, char letter, void (*adjust)(SimZento5xConfig&) = nullptr) {
    AddBoard(SimBoardKind::Brio3);
    // device_ is the first Brio-3 found in the simulated world.
    device_ = FindBoard_SimWorld(SimBoardKind::Brio3, 0);
    SimZento5xConfig c;
    c.device = device_;
    c.boards = boards;
    c.letter = letter;
    c.serial = "523817";
    c.errors[0] = TypicalErrors_SimZento5x(0);
    c.errors[1] = TypicalErrors_SimZento5x(1);
    SimEchemCellConfig cell;
    cell.rs = 100.0;
    cell.cdl = 0.0;
    cell.rct = 10000.0;
    cell.eoc = 0.0;
    // Each cell has Rs 100 plus Rct 10000, with no double-layer capacitance, so a steady current
    // is E/10100: for example, 0.5 V gives about 49.5 µA.
    for (int32_t b = 0; b < boards; ++b) cells_[b] = c.cell[b] = Add_SimEchemCell(cell);
    // The callback sees the typical errors and the cells already in place, so it can override
    // either.
    if (adjust != nullptr) adjust(c);
    config_ = c;
    return Add_SimZento5x(c);
  }
  uint8_t Check(bool readScale = true) {
    return InitializeAndCheckForLife_Z5Init(message_, first_, last_, 1, readScale);
  }
  // E and I of the active amplifier from its monitors through its read scales.
  void Monitors(double& e, double& i) {
    double current = 0, voltage = 0, factor = 0, offset = 0;
    Sample2Means_ADMeasure(State_ZentoTypes.CurrentAdc, State_ZentoTypes.VoltageAdc, current, voltage);
    GetVoltageReadScale_Z5Panel(State_ZentoTypes.AmplIndex, factor, offset);
    // Potential and current are each a raw mean times the read scale's factor plus its offset,
    // taken for the amplifier AmplIndex names.
    e = voltage * factor + offset;
    GetCurrentReadScale_Z5Panel(State_ZentoTypes.AmplIndex, factor, offset);
    i = current * factor + offset;
  }

  char message_[256] = {};
  uint8_t first_ = 0, last_ = 0;
  int32_t cells_[2] = {-1, -1};
  SimZento5xConfig config_;
};

TEST_F(Z5InitTest, AZento52IsIdentifiedAndTakesItsScaleFromEachBoard) {
  ASSERT_GE(AddZento(2, 'B'), 0);
  EXPECT_EQ(Check(), 0) << message_;
  EXPECT_STREQ(message_, "Zento52_USB initialized.");
  EXPECT_EQ(first_, 0);
  EXPECT_EQ(State_ZentoTypes.VersionLetter, 'B');
  EXPECT_STREQ(State_ZentoTypes.SerialNumber, "523817");
  EXPECT_TRUE(State_ZentoTypes.HasSecondAmpl);
  EXPECT_EQ(State_ZentoTypes.CalibrationState, 2);
  EXPECT_EQ(State_ZentoTypes.AmplIndex, 0) << "the disk is active afterwards";
  EXPECT_NEAR(Scales_Z5Scale[0].MuxGain, 1.0 / config_.errors[0].mux_gain, 1e-12);
  EXPECT_NEAR(Scales_Z5Scale[1].MuxGain, 1.0 / config_.errors[1].mux_gain, 1e-12);
  // MuxGain_Z5Init() is expected to be within 3% of 1.0 once the EEPROM scales are applied.
  EXPECT_NEAR(MuxGain_Z5Init(), 1.0, 0.03);
}

// The driver sends a 12-bit DAC value a nibble a word and latches it with a
// fourth; the board takes the whole value into the register the odd bit names,
// and nothing before the latch.
TEST_F(Z5InitTest, TwelveBitDacValuesReachTheBoardWhole) {
  const int32_t id = AddZento(1, 'A');
  ASSERT_GE(id, 0);
  ASSERT_EQ(Check(), 0) << message_;
  uint16_t image[64] = {};
  const struct {
    uint16_t address, value;
  } cases[] = {{17, 0xABC}, {20, 0x5A3}, {17, 0x001}, {22, 0xFFF}};
  for (const auto& c : cases) {
    SendDAC12_Z5Set(c.address, c.value, image);
    FlushCache_VornBoards();
    EXPECT_EQ(Register_SimZento5x(id, 1, c.address), c.value) << c.address;
  }
  // The register's value before the unlatched nibble, to show that the nibble alone changes
  // nothing.
  const uint16_t before = Register_SimZento5x(id, 1, 20);
  SendByte_Z5Set(20, 0x07);  // a nibble without its latch
  FlushCache_VornBoards();
  EXPECT_EQ(Register_SimZento5x(id, 1, 20), before);
  EXPECT_EQ(Register_SimZento5x(id, 1, 21), 0) << "the even address leaves the odd half alone";
}

TEST_F(Z5InitTest, WithTheEepromScaleTheMonitorsShowTheCell) {
  ASSERT_GE(AddZento(1, 'A'), 0);
  ASSERT_EQ(Check(), 0) << message_;
  SetCurrentRange_Z5Panel(5);
  State_ZentoTypes.EInitial = 0.5;
  UpdateInitDac_Z5Panel();
  ASSERT_TRUE(SetCellMode_Z5Panel(0));
  double e = 0, i = 0;
  Monitors(e, i);
  const double t = Now_SysClock();
  EXPECT_NEAR(e, Potential_SimEchemCell(cells_[0], t), 0.5e-3);
  EXPECT_NEAR(i, Current_SimEchemCell(cells_[0], t), 0.5e-6);
  EXPECT_NEAR(i, 0.5 / 10100.0, 1e-6);

  // With the default scale the boards' hidden offsets show.
  InitModule_Z5Scale();
  State_ZentoTypes.EInitial = 0.5;
  UpdateInitDac_Z5Panel();
  Monitors(e, i);
  EXPECT_GT(std::fabs(e - Potential_SimEchemCell(cells_[0], Now_SysClock())), 1e-3);
}

TEST_F(Z5InitTest, ASilentAmplifierFailsWithNoMuxGain) {
  // A mux gain of zero makes the amplifier answer nothing, which is reported as NoMuxGain.
  ASSERT_GE(AddZento(1, 'A', [](SimZento5xConfig& c) { c.errors[0].mux_gain = 0.0; }), 0);
  EXPECT_NE(Check(), 0);
  EXPECT_EQ(first_, NoMuxGain_ZentoTypes);
  EXPECT_STREQ(message_, "Zento50_USB NOT responding! Please, check power and connections.")
      << "a one-amplifier model keeps the family's name";
}

TEST_F(Z5InitTest, AFailingRingIsNamed) {
  // Only the second board's mux gain is off, by a factor of 0.5, so the message names the RING.
  ASSERT_GE(AddZento(2, 'B', [](SimZento5xConfig& c) { c.errors[1].mux_gain = 0.5; }), 0);
  EXPECT_EQ(Check(), MuxGainNotOK_ZentoTypes);
  EXPECT_EQ(first_, MuxGainNotOK_ZentoTypes);
  EXPECT_STREQ(message_, "Zento52_USB malfunction: Mux-gain is unreasonable. RING");
}

TEST_F(Z5InitTest, WithoutReadingTheScaleItStaysAtItsDefaults) {
  ASSERT_GE(AddZento(1, 'A'), 0);
  EXPECT_EQ(Check(false), 0) << message_;
  // Without reading the scale, the calibration state is 1 rather than 2, and MuxGain keeps its
  // default of 1.0.
  EXPECT_EQ(State_ZentoTypes.CalibrationState, 1);
  EXPECT_EQ(Scale_Z5Scale.MuxGain, 1.0);
}

TEST_F(Z5InitTest, VersionFromTheMarkerFileWithoutTheEeprom) {
  ASSERT_GE(AddZento(1, 'A'), 0);
  Marker("Zento50Version.On", "654321B\n");
  Check(false);
  EXPECT_EQ(State_ZentoTypes.VersionLetter, 'B');
  EXPECT_STREQ(State_ZentoTypes.SerialNumber, "654321");
  // A version of the wrong length: the amplifier answers (its mux gain is
  // sound), so the faulty string is the first error and the last.
  Marker("Zento50Version.On", "65432B\n");
  EXPECT_EQ(Check(false), EEPROMStringFaulty_ZentoTypes);
  EXPECT_EQ(first_, EEPROMStringFaulty_ZentoTypes);
  EXPECT_EQ(last_, EEPROMStringFaulty_ZentoTypes);
  EXPECT_EQ(State_ZentoTypes.VersionLetter, 'B');
  EXPECT_STREQ(State_ZentoTypes.SerialNumber, "");
  EXPECT_STREQ(message_, "Zento52_USB NOT responding (error 6). Please, check power and connections.");
}

TEST_F(Z5InitTest, AutomaticSubtractionTakesThePresentCurrent) {
  ASSERT_GE(AddZento(1, 'A'), 0);
  ASSERT_EQ(Check(), 0) << message_;
  SetCurrentRange_Z5Panel(5);
  State_ZentoTypes.EInitial = 0.2;
  UpdateInitDac_Z5Panel();
  SetCellMode_Z5Panel(0);
  SetSubtractionActive_Z5Panel(true);
  // 0.2 V over 10100 ohms is about 19.8 µA, which both subtraction values must hold.
  ComputeAutoSubtraction_Z5Measure(0.0);
  EXPECT_NEAR(State_ZentoTypes.Z5.PotSubtractionValue, 0.2 / 10100.0, 0.5e-6);
  EXPECT_NEAR(State_ZentoTypes.Z5.SubtractionValue, 0.2 / 10100.0, 0.5e-6);
  double e = 0, i = 0;
  Monitors(e, i);
  EXPECT_NEAR(i, 0.2 / 10100.0, 0.5e-6) << "the reading still shows the cell";
  // The subtraction took the dc current off the monitor itself (range 5:
  // 5 kohm, 20 uA are 0.1 V there): what is left is the monitor's offset.
  double monitor = 0, voltage = 0;
  Sample2Means_ADMeasure(State_ZentoTypes.CurrentAdc, State_ZentoTypes.VoltageAdc, monitor, voltage);
  EXPECT_NEAR(monitor, 0.0, 0.005) << "the monitor is emptied, not doubled";
}

}  // namespace

namespace {

TEST_F(Z5InitTest, RecordsWrittenToTheSelectedBoardsEepromReadBack) {
  ASSERT_GE(AddZento(2, 'B'), 0);
  ASSERT_EQ(Check(), 0) << message_;
  char message[256] = {};
  // At ten characters this is too long for a version; "777777B", at seven characters, is accepted.
  EXPECT_FALSE(WriteVersion_Z5EEPROM("5238170BXY", message));
  EXPECT_STREQ(message, "Zento51: Version string too long");
  // The ring's board: its own EEPROM, not the disk's.
  SetActiveAmpl_Z5Panel(1);
  ASSERT_TRUE(WriteVersion_Z5EEPROM("777777B", message)) << message;
  Z5ScaleRecord scale = Scale_Z5Scale;
  scale.CurrentOutFactor[7] = 1.0421;
  // WriteScale_Z5EEPROM takes the record by reference and fills in its checksum, which the next
  // check reads.
  scale.LittleEndian = false;
  ASSERT_TRUE(WriteScale_Z5EEPROM(scale, message)) << message;
  EXPECT_NE(scale.Checksum, 0u) << "the record leaves with its checksum";
  Z5ScaleRecord back{};
  ASSERT_TRUE(ReadScale_Z5EEPROM(back, message)) << message;
  EXPECT_EQ(back.CurrentOutFactor[7], 1.0421);
  // Ten characters hold the seven-character version and its terminating null.
  char version[10] = {};
  ASSERT_TRUE(ReadVersion_Z5EEPROM(version, message)) << message;
  EXPECT_STREQ(version, "777777B");
  SetActiveAmpl_Z5Panel(0);
  ASSERT_TRUE(ReadVersion_Z5EEPROM(version, message)) << message;
  EXPECT_STREQ(version, "523817B") << "the disk's board kept its own";
}

}  // namespace

namespace {

TEST_F(Z5InitTest, AnUnreadableVersionIsAFailureWithItsCode) {
  const int32_t id = AddZento(1, 'A');
  ASSERT_GE(id, 0);
  // A wholly erased EEPROM holds no version record: never taken for success.
  const int32_t chip = EEPROM_SimZento5x(id, 1);
  ASSERT_GE(chip, 0);
  // The whole chip is set to 0xFF, keeping its size, so no version record can be read.
  SetEEPROMContents_SimWorld(chip, std::vector<uint8_t>(EEPROMContents_SimWorld(chip).size(), 0xFF));
  EXPECT_EQ(Check(), EEPROMStringFaulty_ZentoTypes);
  EXPECT_EQ(first_, EEPROMStringFaulty_ZentoTypes);
  // A failed identification stands for a Zento 52, by whose name it reports.
  EXPECT_STREQ(message_, "Zento52_USB NOT responding (error 6). Please, check power and connections.");
  EXPECT_EQ(State_ZentoTypes.VersionLetter, 'B');
  EXPECT_STREQ(State_ZentoTypes.SerialNumber, "");
}

}  // namespace
