/*
 * Holds board 1's register image and map, and implements its setters. Each setter writes an
 * element through the shared Send functions or the Z5SetBoard helpers, which update
 * SwitchState_Z5Set_51 and build the words from it. Map gives each of the 64 addresses its chip
 * and kind, used for register access by address and for debug names. InitHardware_Z5Set_51 selects
 * the board, puts each element into a start state and ends with Remote on and a flush.
 * InitModule_Z5Set_51 only clears the image.
 */
#include "potentiostat/Z5Set_51.h"

#include <cstring>

#include "daq/Brio.h"
#include "daq/VornBoards.h"
#include "potentiostat/Z5Set.h"
#include "potentiostat/Z5SetInternal.h"

uint16_t SwitchState_Z5Set_51[64];

namespace {

uint16_t* const Image = SwitchState_Z5Set_51;

constexpr int8_t D8 = DAC8_Z5Set, D12 = DAC12_Z5Set, D16 = DAC16_Z5Set, SW = Switch_Z5Set, BY = Byte_Z5Set,
                 FR = Free_Z5Set;

// Dual 12-bit DACs sit at 16..23, and the 16-bit DAC halves at 42 and 43 with their data bytes at
// 44 and 48. The 8-bit DACs are at 54 and 55, and entries with an empty name are free.
constexpr Z5Element Map[64] = {
    {"", FR},       {"", FR},       {"", FR},        {"", FR},        {"", FR},      {"", FR},
    {"", FR},       {"", FR},       {"", FR},        {"", FR},        {"", FR},      {"", FR},
    {"", FR},       {"", FR},       {"ic11", SW},    {"", FR},        {"ic95a", D12}, {"ic95b", D12},
    {"ic78a", D12}, {"ic78b", D12}, {"ic97a", D12},  {"ic97b", D12},  {"ic96a", D12}, {"ic96b", D12},
    {"ic122", SW},  {"ic13", SW},   {"ic60", SW},    {"ic17", SW},    {"", FR},      {"", FR},
    {"ic57", SW},   {"ic46", SW},   {"ic44", SW},    {"ic90", SW},    {"ic45", SW},  {"ic123", SW},
    {"ic61", SW},   {"ic66", SW},   {"ic47", SW},    {"ic52", SW},    {"", FR},      {"ic14", SW},
    {"ic129a", D16}, {"ic129b", D16}, {"ic130", BY}, {"", FR},        {"", FR},      {"", FR},
    {"ic135", BY},  {"", FR},       {"", FR},        {"", FR},        {"ic63", SW},  {"ic15", SW},
    {"ic91a", D8},  {"ic91b", D8},  {"", FR},        {"", FR},        {"", FR},      {"", FR},
    {"ic53", SW},   {"ic48", SW},   {"ic58", SW},    {"ic68", SW},
};

// Changes one bit in the image and sends the whole pair word that holds it.
void Switch(uint16_t address, int32_t bit, bool on) { Switch_Z5SetBoard(Image, address, bit, on); }

}  // namespace

// Each 12-bit DAC half is chosen by address: odd addresses 17, 19 and 23 are b halves, and even
// addresses 18, 20 and 22 are a halves of their chips.
void WorkElectrOffsetDac_Z5Set_51(uint16_t v) { SendDAC12_Z5Set(17, v, Image); }
void CoAmpOffsetDac_Z5Set_51(uint16_t v) { SendDAC12_Z5Set(18, v, Image); }
void VoltageOffsetDac_Z5Set_51(uint16_t v) { SendDAC12_Z5Set(19, v, Image); }
void IRCompGainDac_Z5Set_51(uint16_t v) { SendDAC12_Z5Set(20, v, Image); }
void IRCompOffsetDac_Z5Set_51(uint16_t v) { SendDAC12_Z5Set(22, v, Image); }
void CurrentOffsetDac_Z5Set_51(uint16_t v) { SendDAC12_Z5Set(23, v, Image); }
// The 8-bit clamp-gain DAC receives only the low byte of v.
void ClampGainDac_Z5Set_51(uint16_t v) { SendDAC8_Z5Set(55, v, Image); }
void SubtractDacValue_Z5Set_51(uint16_t v) { SubtractDacValue_Z5SetBoard(Image, v); }
void InitDacValue_Z5Set_51(uint16_t v) { InitDacValue_Z5SetBoard(Image, v); }

void WorkingElectrode_Z5Set_51(bool on) { Switch(30, 0, on); }
void EEPROMSelect_Z5Set_51(bool on) { Switch(32, 0, on); }
void IRCompensationOn_Z5Set_51(bool on) { Switch(32, 1, on); }
// Only mode 1 sets the switch; every other mode clears it.
void ElectrodeMode_Z5Set_51(uint8_t mode) { Switch(32, 2, mode == 1); }
void Remote_Z5Set_51(bool on) { Switch(32, 3, on); }
void Cell_Z5Set_51(bool on) { Switch(33, 0, on); }
void Standby_Z5Set_51(bool on) { Switch(33, 1, on); }
void OpenCellPotential_Z5Set_51(bool on) { Switch(33, 2, on); }
void OCP_RingOn_Z5Set_51(bool on) { Switch(37, 3, on); }
void VoltageSubtractOn_Z5Set_51(bool on) { Switch(35, 0, on); }
void CurrentSubtractOn_Z5Set_51(bool on) { Switch(35, 1, on); }
// EnableMuxAdc, RefToGround, RefToWE and BoosterActive pass the inverse of on, so true clears
// their bit and false sets it.
void EnableMuxAdc_Z5Set_51(bool on) { Switch(35, 3, !on); }
void ClampGainOn_Z5Set_51(bool on) { Switch(52, 0, on); }
void StimToCE_Z5Set_51(bool on) { Switch(27, 0, on); }
void MuxX100_Z5Set_51(bool on) { Switch(27, 2, on); }
void RefToGround_Z5Set_51(bool on) { Switch(27, 3, !on); }
void RefToWE_Z5Set_51(bool on) { Switch(24, 0, !on); }
void BoosterActive_Z5Set_51(bool on) { Switch(34, 3, !on); }

void AmplMode_Z5Set_51(uint8_t mode) {
  // Mode 1 sets both switches and any other mode clears them. They sit in different pairs, so two
  // words go out.
  const bool g = mode == 1;
  Switch(33, 3, g);
  Switch(27, 1, g);
}

void MuxChannel_Z5Set_51(uint8_t channel) { MuxChannel_Z5SetBoard(Image, channel); }

void ActiveBoard_Z5Set_51(uint8_t board) {
  // Nibble 14 (bit 0 clear) selects the board, and 15 deselects it.
  Set4Switches_Z5SetBoard(Image, 14, board == 1 ? 14 : 15);
  SendSwitchValue_Z5Set(14, Image);
}

void Feedback_Z5Set_51(uint8_t index) { Feedback_Z5SetBoard(Image, index); }
void CurrentOutputAmplifierGain_Z5Set_51(uint8_t index) { CurrentOutputAmplifierGain_Z5SetBoard(Image, index); }

void VoltageOutputAmplifierGain_Z5Set_51(uint8_t index) {
  // Index 0 sets B, C and D; 1 sets C and D; 2 sets D; 3 sets none. Bit 0 of register 52, the
  // clamp-gain switch, is kept.
  static const uint8_t rows[4] = {7, 6, 4, 0};  // B, C, D as bits 0..2
  if (!InRange_Z5SetBoard(index, 3)) return;
  for (int32_t i = 0; i < 3; ++i) Set1Switch_Z5SetBoard(Image, 52, 1 + i, (rows[index] >> i) & 1);
  SendSwitchValue_Z5Set(52, Image);
}

void ModelCell_Z5Set_51(uint8_t index) {
  if (!InRange_Z5SetBoard(index, 3)) return;
  // A bit is set whenever its number plus one differs from index, so 0 sets all three bits and 2
  // clears only bit 1.
  for (int32_t i = 0; i < 3; ++i) Set1Switch_Z5SetBoard(Image, 25, i, index != i + 1);
  SendSwitchValue_Z5Set(25, Image);
}

void StimInScale_Z5Set_51(uint8_t index) { StimInScale_Z5SetBoard(Image, index); }
void TestDacPath_Z5Set_51(uint8_t path) { TestDacPath_Z5SetBoard(Image, path); }
void MuxOutPath_Z5Set_51(uint8_t path) { MuxOutPath_Z5SetBoard(Image, path); }

void ControlBandwidth_Z5Set_51(uint8_t index) {
  // Turns on one switch across registers 26 and 36 per index. Index 5 sets 36 to 8 and 26 to 0,
  // while index 6 sets 26 to 8.
  static const uint8_t groups[8][2] = {{4, 0}, {1, 0}, {0, 1}, {0, 2}, {0, 4}, {0, 8}, {8, 0}, {2, 0}};
  if (!InRange_Z5SetBoard(index, 7)) return;
  Set4Switches_Z5SetBoard(Image, 26, groups[index][0]);
  Set4Switches_Z5SetBoard(Image, 36, groups[index][1]);
  SendSwitchValue_Z5Set(26, Image);
  SendSwitchValue_Z5Set(36, Image);
}

void StimulusFilter_Z5Set_51(uint8_t index) { StimulusFilter_Z5SetBoard(Image, index); }
void CurrentFilter_Z5Set_51(uint8_t index) { CurrentFilter_Z5SetBoard(Image, index); }
void VoltageFilter_Z5Set_51(uint8_t index) { VoltageFilter_Z5SetBoard(Image, index); }

uint16_t GetSwitchState_Z5Set_51(uint16_t address) { return address < 64 ? Image[address] : 0; }

void SetSwitchState_Z5Set_51(uint16_t address, uint16_t value) {
  if (address < 64) Image[address] = value;
}

bool SendValueToBoard_Z5Set_51(uint16_t address, uint16_t value) {
  return SendValueToBoard_Z5SetBoard(Map, Image, address, value);
}

int32_t IC_Kind_Z5Set_51(uint16_t address) { return address < 64 ? int32_t(Map[address].kind) : int32_t(None_Z5Set); }

void IC_Name_Z5Set_51(uint16_t address, StringRef text) { IC_Name_Z5SetBoard(Map, address, text); }

uint16_t Dac16Kind_to_StateIndex_Z5Set_51(int32_t kind) {
  // Kind 0 is the subtract DAC and kind 1 the init DAC; any other kind gives 0.
  return kind == 0 ? SubtractDac_Z5Set : kind == 1 ? InitDac_Z5Set : 0;
}

void WriteState_Z5Set_51() {
  // Each row prints a DAC and a switch register side by side. The next table prints two switch
  // registers per row, then register 34 alone.
  static const uint8_t dacSwitch[9][2] = {{42, 31}, {43, 38}, {18, 61}, {19, 39}, {55, 60},
                                          {17, 30}, {22, 62}, {23, 26}, {20, 36}};
  static const uint8_t twoSwitches[6][2] = {{14, 52}, {25, 37}, {41, 63}, {53, 33}, {27, 24}, {32, 35}};
  for (const auto& p : dacSwitch) Write_Dac_Switch_Z5Set(p[0], p[1], Image);
  for (const auto& p : twoSwitches) Write_Swi_Switch_Z5Set(p[0], p[1], Image);
  Write_Switch_____Z5Set(34, Image);
}

void InitHardware_Z5Set_51() {
  ZeroDacs_Brio();
  // The board is selected and Remote turned off before anything else is written. Remote goes back
  // on only after each element has its start value.
  ActiveBoard_Z5Set_51(1);
  Remote_Z5Set_51(false);
  // These DACs have no setter, so they are zeroed by address.
  SendDAC8_Z5Set(54, 0, Image);
  SendDAC12_Z5Set(21, 0, Image);
  SendDAC12_Z5Set(16, 0, Image);
  // Register 12 is free in the map but gets all four switches on.
  Set4Switches_Z5SetBoard(Image, 12, 15);
  SendSwitchValue_Z5Set(12, Image);
  // Addresses marked free in the map; each is set to 0 and its pair resent.
  static const uint8_t free[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 13, 28, 29, 15,
                                 40, 45, 46, 47, 49, 50, 51, 56, 57, 58, 59};
  ClearFree_Z5SetBoard(Image, free, int32_t(sizeof free));
  // Both 16-bit DACs start at 32768, which is 0 V on the VoltToDac16_Z5Set scale, and the offset
  // DACs start at 2047.
  InitDacValue_Z5Set_51(32768);
  SubtractDacValue_Z5Set_51(32768);
  WorkElectrOffsetDac_Z5Set_51(2047);
  CoAmpOffsetDac_Z5Set_51(2047);
  VoltageOffsetDac_Z5Set_51(2047);
  IRCompGainDac_Z5Set_51(0);
  IRCompOffsetDac_Z5Set_51(2047);
  CurrentOffsetDac_Z5Set_51(2047);
  ClampGainDac_Z5Set_51(0);
  Feedback_Z5Set_51(0);
  CurrentOutputAmplifierGain_Z5Set_51(0);
  VoltageOutputAmplifierGain_Z5Set_51(0);
  MuxOutPath_Z5Set_51(0);
  TestDacPath_Z5Set_51(0);
  ModelCell_Z5Set_51(0);
  // Start values: bandwidth 5, filter index 4 for each filter, mux channel 9, standby on and both
  // subtract switches on.
  ControlBandwidth_Z5Set_51(5);
  CurrentFilter_Z5Set_51(4);
  VoltageFilter_Z5Set_51(4);
  StimulusFilter_Z5Set_51(4);
  WorkingElectrode_Z5Set_51(false);
  StimInScale_Z5Set_51(0);
  EEPROMSelect_Z5Set_51(false);
  IRCompensationOn_Z5Set_51(false);
  ElectrodeMode_Z5Set_51(0);
  Cell_Z5Set_51(false);
  Standby_Z5Set_51(true);
  OpenCellPotential_Z5Set_51(false);
  OCP_RingOn_Z5Set_51(false);
  AmplMode_Z5Set_51(0);
  VoltageSubtractOn_Z5Set_51(true);
  CurrentSubtractOn_Z5Set_51(true);
  ClampGainOn_Z5Set_51(false);
  RefToGround_Z5Set_51(false);
  StimToCE_Z5Set_51(false);
  RefToWE_Z5Set_51(false);
  MuxX100_Z5Set_51(false);
  BoosterActive_Z5Set_51(false);
  MuxChannel_Z5Set_51(9);
  EnableMuxAdc_Z5Set_51(true);
  Remote_Z5Set_51(true);
  FlushCache_VornBoards();
}

// Clears the image only, with no word sent, so nothing reaches the board until
// InitHardware_Z5Set_51 or a setter runs.
void InitModule_Z5Set_51() { std::memset(SwitchState_Z5Set_51, 0, sizeof SwitchState_Z5Set_51); }
