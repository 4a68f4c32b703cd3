/*
 * Board 2's register map, its shadow image and one setter per function of the Zento 52's second
 * amplifier. Setters change bits or DAC words in the 64-word image through the shared Z5SetBoard
 * and Z5Set helpers, and then send the affected register. WriteState_Z5Set_52 replays the image to
 * the board. InitHardware_Z5Set_52 brings the board to its defaults with Remote off, deselects
 * board 1, selects board 2, and switches Remote on again only at the end. InitModule_Z5Set_52
 * clears the image and touches no hardware.
 */
#include "potentiostat/Z5Set_52.h"

#include <cstring>

#include "daq/Brio.h"
#include "daq/VornBoards.h"
#include "potentiostat/Z5Set.h"
#include "potentiostat/Z5SetInternal.h"

// One word per register address 0..63, holding the last value set for that address.
uint16_t SwitchState_Z5Set_52[64];

namespace {

// Alias so the shared helpers get this board's image.
uint16_t* const Image = SwitchState_Z5Set_52;

constexpr int8_t D8 = DAC8_Z5Set, D12 = DAC12_Z5Set, D16 = DAC16_Z5Set, SW = Switch_Z5Set, BY = Byte_Z5Set,
                 FR = Free_Z5Set;

// Indexed by register address: each entry gives the chip's name and its kind, and an empty name
// with FR marks an unused address. For example, address 16 is ic94a, a 12-bit DAC, and address 12
// is the switch ic51.
constexpr Z5Element Map[64] = {
    {"", FR},        {"", FR},        {"", FR},       {"", FR},        {"", FR},       {"", FR},
    {"", FR},        {"", FR},        {"", FR},       {"", FR},        {"", FR},       {"", FR},
    {"ic51", SW},    {"", FR},        {"", FR},       {"", FR},        {"ic94a", D12}, {"ic94b", D12},
    {"ic77a", D12},  {"ic77b", D12},  {"", FR},       {"", FR},        {"ic95a", D12}, {"ic95b", D12},
    {"ic123", SW},   {"ic46", SW},    {"", FR},       {"ic50", SW},    {"ic93a", D8},  {"ic93b", D8},
    {"ic55", SW},    {"ic21", SW},    {"ic56", SW},   {"", FR},        {"ic23", SW},   {"ic124", SW},
    {"", FR},        {"ic66", SW},    {"ic24", SW},   {"ic29", SW},    {"", FR},       {"ic47", SW},
    {"ic133a", D16}, {"ic133b", D16}, {"ic134", BY},  {"", FR},        {"", FR},       {"", FR},
    {"ic138", BY},   {"", FR},        {"", FR},       {"", FR},        {"ic63", SW},   {"ic48", SW},
    {"", FR},        {"", FR},        {"", FR},       {"", FR},        {"", FR},       {"", FR},
    {"ic30", SW},    {"ic25", SW},    {"ic57", SW},   {"ic68", SW},
};

// The bit counts from A: 0 is A, 1 is B, 2 is C, 3 is D.
void Switch(uint16_t address, int32_t bit, bool on) { Switch_Z5SetBoard(Image, address, bit, on); }

}  // namespace

// Each 12-bit offset DAC has a fixed Map address: 17 ic94b, 19 ic77b, 23 ic95b, 18 ic77a, 16 ic94a
// and 22 ic95a.
void WorkElectrOffsetDac_Z5Set_52(uint16_t v) { SendDAC12_Z5Set(17, v, Image); }
void VoltageOffsetDac_Z5Set_52(uint16_t v) { SendDAC12_Z5Set(19, v, Image); }
void CurrentOffsetDac_Z5Set_52(uint16_t v) { SendDAC12_Z5Set(23, v, Image); }
void MeasuredVoltageOffsetDac_Z5Set_52(uint16_t v) { SendDAC12_Z5Set(18, v, Image); }
void CMR1Dac_Z5Set_52(uint16_t v) { SendDAC12_Z5Set(16, v, Image); }
void CMR2Dac_Z5Set_52(uint16_t v) { SendDAC12_Z5Set(22, v, Image); }
// Address 28 is ic93a, an 8-bit DAC.
void OCP_Offset_Z5Set_52(uint16_t v) { SendDAC8_Z5Set(28, v, Image); }
// Dac16Kind_to_StateIndex_Z5Set_52 gives the image slots these two use.
void SubtractDacValue_Z5Set_52(uint16_t v) { SubtractDacValue_Z5SetBoard(Image, v); }
void InitDacValue_Z5Set_52(uint16_t v) { InitDacValue_Z5SetBoard(Image, v); }

void WorkingElectrode_Z5Set_52(bool on) { Switch(30, 0, on); }
void EEPROMSelect_Z5Set_52(bool on) { Switch(32, 0, on); }
void Remote_Z5Set_52(bool on) { Switch(32, 3, on); }
void OpenCellPotential_Z5Set_52(bool on) { Switch(27, 3, on); }
void OCP_GalMode_Z5Set_52(bool on) { Switch(27, 3, on); }
void VoltageSubtractOn_Z5Set_52(bool on) { Switch(35, 0, on); }
void CurrentSubtractOn_Z5Set_52(bool on) { Switch(35, 1, on); }
// Inverted: enabling the mux ADC opens 35.D.
void EnableMuxAdc_Z5Set_52(bool on) { Switch(35, 3, !on); }
void MuxX100_Z5Set_52(bool on) { Switch(27, 2, on); }

// Only mode 1 closes 34.A and 27.B together; modes 0, 2 and any other value open both.
void AmplMode_Z5Set_52(uint8_t mode) {
  const bool g = mode == 1;
  Switch(34, 0, g);
  Switch(27, 1, g);
}

void MuxChannel_Z5Set_52(uint8_t channel) { MuxChannel_Z5SetBoard(Image, channel); }

void ActiveBoard_Z5Set_52(uint8_t board) {
  Set4Switches_Z5SetBoard(Image, 12, board == 2 ? 14 : 15);
  // The group is set in the image first and then sent as a whole.
  SendSwitchValue_Z5Set(12, Image);
}

void Feedback_Z5Set_52(uint8_t index) { Feedback_Z5SetBoard(Image, index); }
void CurrentOutputAmplifierGain_Z5Set_52(uint8_t index) { CurrentOutputAmplifierGain_Z5SetBoard(Image, index); }

void VoltageOutputAmplifierGain_Z5Set_52(uint8_t index) {
  // 52.B, 24.A, 24.B
  static const bool rows[4][3] = {{true, true, false}, {false, true, false}, {false, false, true}, {false, false, false}};
  // An index that InRange_Z5SetBoard rejects leaves the image and the board untouched. Each group
  // is sent only after all its bits are set. For example, index 1 opens 52.B, closes 24.A and
  // opens 24.B.
  if (!InRange_Z5SetBoard(index, 3)) return;
  Set1Switch_Z5SetBoard(Image, 52, 1, rows[index][0]);
  Set1Switch_Z5SetBoard(Image, 24, 0, rows[index][1]);
  Set1Switch_Z5SetBoard(Image, 24, 1, rows[index][2]);
  SendSwitchValue_Z5Set(52, Image);
  SendSwitchValue_Z5Set(24, Image);
}

void ModelCell_Z5Set_52(uint8_t index) {
  static const uint8_t groups[5] = {0, 7, 4, 6, 5};  // A, B, C as bits 0..2
  if (!InRange_Z5SetBoard(index, 4)) return;
  // Bit i of the entry drives switch 25 bit i. Index 2 gives 4, binary 100, so A and B open and C
  // closes. Index 1 gives 7, which closes all three.
  for (int32_t i = 0; i < 3; ++i) Set1Switch_Z5SetBoard(Image, 25, i, (groups[index] >> i) & 1);
  SendSwitchValue_Z5Set(25, Image);
}

void StimInScale_Z5Set_52(uint8_t index) { StimInScale_Z5SetBoard(Image, index); }
void TestDacPath_Z5Set_52(uint8_t path) { TestDacPath_Z5SetBoard(Image, path); }
void MuxOutPath_Z5Set_52(uint8_t path) { MuxOutPath_Z5SetBoard(Image, path); }
void StimulusFilter_Z5Set_52(uint8_t index) { StimulusFilter_Z5SetBoard(Image, index); }
void CurrentFilter_Z5Set_52(uint8_t index) { CurrentFilter_Z5SetBoard(Image, index); }
void VoltageFilter_Z5Set_52(uint8_t index) { VoltageFilter_Z5SetBoard(Image, index); }

// Addresses of 64 and above read as 0, and writes to them are dropped.
uint16_t GetSwitchState_Z5Set_52(uint16_t address) { return address < 64 ? Image[address] : 0; }

void SetSwitchState_Z5Set_52(uint16_t address, uint16_t value) {
  if (address < 64) Image[address] = value;
}

bool SendValueToBoard_Z5Set_52(uint16_t address, uint16_t value) {
  return SendValueToBoard_Z5SetBoard(Map, Image, address, value);
}

// Addresses beyond the map give None_Z5Set.
int32_t IC_Kind_Z5Set_52(uint16_t address) { return address < 64 ? int32_t(Map[address].kind) : int32_t(None_Z5Set); }

void IC_Name_Z5Set_52(uint16_t address, StringRef text) { IC_Name_Z5SetBoard(Map, address, text); }

uint16_t Dac16Kind_to_StateIndex_Z5Set_52(int32_t kind) {
  // Kind 0 maps to the subtract DAC's slot, kind 1 to the init DAC's slot, and any other kind to
  // 0.
  return kind == 0 ? SubtractDac_Z5Set : kind == 1 ? InitDac_Z5Set : 0;
}

void WriteState_Z5Set_52() {
  // Each dacSwitch pair holds a DAC address of Map and a switch address. Across both tables, every
  // switch address of Map appears exactly once.
  static const uint8_t dacSwitch[9][2] = {{42, 60}, {43, 25}, {18, 41}, {19, 53}, {28, 27},
                                          {16, 12}, {17, 30}, {22, 32}, {23, 62}};
  static const uint8_t twoSwitches[5][2] = {{31, 52}, {34, 37}, {38, 63}, {61, 24}, {39, 35}};
  for (const auto& p : dacSwitch) Write_Dac_Switch_Z5Set(p[0], p[1], Image);
  for (const auto& p : twoSwitches) Write_Swi_Switch_Z5Set(p[0], p[1], Image);
}

void InitHardware_Z5Set_52() {
  // Remote goes off before any default is written, and on again only after the last one.
  ZeroDacs_Brio();
  Remote_Z5Set_52(false);
  // The 8-bit DAC at 29 (ic93b) has no setter, so it is zeroed directly.
  SendDAC8_Z5Set(29, 0, Image);
  // Group 14 belongs to board 1, and 15 is its deselected value.
  Set4Switches_Z5SetBoard(Image, 14, 15);
  SendSwitchValue_Z5Set(14, Image);
  static const uint8_t free[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 13, 20, 21, 26, 28, 29,
                                 15, 33, 36, 40, 45, 46, 47, 49, 50, 51, 54, 55, 56, 57, 58, 59};
  // The entries are uint8_t, so sizeof gives the count, 34.
  ClearFree_Z5SetBoard(Image, free, int32_t(sizeof free));
  ActiveBoard_Z5Set_52(2);
  // 32768 is the middle of the 16-bit range, and 2047 is just below the middle of the 12-bit range
  // 0..4095.
  InitDacValue_Z5Set_52(32768);
  SubtractDacValue_Z5Set_52(32768);
  WorkElectrOffsetDac_Z5Set_52(2047);
  VoltageOffsetDac_Z5Set_52(2047);
  CurrentOffsetDac_Z5Set_52(2047);
  Feedback_Z5Set_52(0);
  CurrentOutputAmplifierGain_Z5Set_52(0);
  VoltageOutputAmplifierGain_Z5Set_52(0);
  MuxOutPath_Z5Set_52(0);
  TestDacPath_Z5Set_52(0);
  ModelCell_Z5Set_52(0);
  CurrentFilter_Z5Set_52(4);
  VoltageFilter_Z5Set_52(4);
  StimulusFilter_Z5Set_52(4);
  WorkingElectrode_Z5Set_52(false);
  StimInScale_Z5Set_52(0);
  EEPROMSelect_Z5Set_52(false);
  OpenCellPotential_Z5Set_52(false);
  OCP_GalMode_Z5Set_52(false);
  AmplMode_Z5Set_52(0);
  VoltageSubtractOn_Z5Set_52(true);
  CurrentSubtractOn_Z5Set_52(true);
  MuxX100_Z5Set_52(false);
  MuxChannel_Z5Set_52(9);
  EnableMuxAdc_Z5Set_52(true);
  MeasuredVoltageOffsetDac_Z5Set_52(2047);
  OCP_Offset_Z5Set_52(127);
  CMR1Dac_Z5Set_52(2047);
  CMR2Dac_Z5Set_52(2047);
  Remote_Z5Set_52(true);
  // The board cache is flushed once every default is in.
  FlushCache_VornBoards();
}

void InitModule_Z5Set_52() { std::memset(SwitchState_Z5Set_52, 0, sizeof SwitchState_Z5Set_52); }
