/*
 * Turns amplifier settings into register words for one or two boards that share one command port.
 * Each public setter goes through Target, which picks board 1, board 2 or nothing from
 * SelectedBoard_Z5Set, and refuses board 2 while a Kova6 board is present. The chosen board's
 * setter then updates that board's 64-entry image and calls the Send functions here. These build
 * each word from the image, echo it when DebugMode_Z5Set is on, and put it on the port only when
 * SendToHardware_Z5Set is on. Helpers for setters that sit at the same addresses on both boards
 * come at the end.
 */
#include "potentiostat/Z5Set.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "daq/Brio.h"
#include "daq/VornBoards.h"
#include "potentiostat/Z5SetInternal.h"
#include "potentiostat/Z5Set_51.h"
#include "potentiostat/Z5Set_52.h"
#include "potentiostat/Z5Set_58.h"
#include "potentiostat/ZentoTypes.h"
#include "runtime/TermIO.h"

// Stays 0 until ActiveBoard_Z5Set runs, so until then every dispatched setter does nothing.
uint8_t SelectedBoard_Z5Set = 0;
bool DebugMode_Z5Set = false;
bool SendToHardware_Z5Set = false;

namespace {

// Starts the debug echo with the board number and an element tag. The tag is in capitals when the
// word reaches the port and in lower case when it only changes the image.
void Tag(const char* sent, const char* imageOnly) {
  if (!DebugMode_Z5Set) return;
  WriteCard_TermIO(SelectedBoard_Z5Set, 1);
  const char* tag = SendToHardware_Z5Set ? sent : imageOnly;
  WriteString_TermIO(ConstStringRef(tag, int32_t(std::strlen(tag))));
}

// Echoes the selected board's chip name for the address, followed by the address in brackets.
void WriteAddress(uint16_t address) {
  char name[8] = {};
  IC_Name_Z5Set(address, name);
  WriteString_TermIO(name);
  WriteString_TermIO("[");
  WriteCard_TermIO(address, 2);
  WriteString_TermIO("]");
}

bool Kova6Present() { return State_ZentoTypes.Z5.Kova6Board; }

void Refuse() {
  if (!DebugMode_Z5Set) return;
  WriteString_TermIO("Z5Set: illegal function - Kova6 is active ");
  WriteLn_TermIO();
}

// The board a setter goes to: 1, 2, or 0 (none, or board 2 refused).
int32_t Target() {
  // Board 1 is never refused. Board 2 is refused, with a debug note, while the Kova6 flag is set,
  // and any other selection yields 0.
  if (SelectedBoard_Z5Set == 1) return 1;
  if (SelectedBoard_Z5Set == 2) {
    if (!Kova6Present()) return 2;
    Refuse();
  }
  return 0;
}

// Adds 0.5 and floors. Clip has already made x non-negative, so halves round up: 2046.5 gives
// 2047.
uint16_t Round(double x) { return uint16_t(std::floor(x + 0.5)); }

// A value that is not a number (a calibration gone wrong) counts as 0.
double Clip(double x, double high) { return !(x > 0.0) ? 0.0 : x > high ? high : x; }

// Image of the selected board for register access, or none.
uint16_t* SelectedImage() {
  switch (Target()) {
    case 1: return SwitchState_Z5Set_51;
    case 2: return SwitchState_Z5Set_52;
    default: return nullptr;
  }
}

}  // namespace

// ---- the word and the element kinds ----

uint16_t Word_Z5Set(uint16_t address, uint8_t data) { return uint16_t(data | ((address & 63u) << 8)); }

void SendByte_Z5Set(uint16_t address, uint8_t data) {
  // Address 42 with data 0x12 gives 0x2A12. Address bits above bit 5 are dropped, so 64 would land
  // on 0.
  const uint16_t word = Word_Z5Set(address, data);
  if (DebugMode_Z5Set) {
    WriteSet16_TermIO(word, 16);
    WriteString_TermIO("   ");
  }
  // The echo happens even when nothing is sent, so a debug session with SendToHardware_Z5Set off
  // still shows every word that would have gone out.
  if (SendToHardware_Z5Set) SendToZento70Port_VornBoards(State_ZentoTypes.RegisterPort, word);
}

void SendDAC8_Z5Set(uint16_t address, uint16_t value, uint16_t* image) {
  // The image keeps the whole value; an address of 64 or more is sent but not stored.
  if (address < Registers_Z5Set) image[address] = value;
  Tag("-DAC8     ", "-dac8     ");
  // An 8-bit DAC takes only the low byte, so 300 goes out as 44.
  SendByte_Z5Set(address, uint8_t(value & 0xFF));
  if (DebugMode_Z5Set) {
    WriteDac_Z5Set(address, image);
    WriteLn_TermIO();
  }
}

void SendDAC12_Z5Set(uint16_t address, uint16_t value, uint16_t* image) {
  if (address < Registers_Z5Set) image[address] = value;
  Tag("-DAC12    ", "-dac12    ");
  // Both halves of a dual 12-bit DAC share the even address p, and s (64) marks the odd half. The
  // value goes out as three nibbles tagged 0, 16 and 32, then a closing byte 48 + s. For example,
  // 2047 at address 17 sends 79, 95, 103 and 112, all to address 16.
  const uint16_t p = address & 0xFE;
  const uint8_t s = (address & 1) ? 64 : 0;
  SendByte_Z5Set(p, uint8_t((value & 15) + s));
  SendByte_Z5Set(p, uint8_t(((value >> 4) & 15) + s + 16));
  SendByte_Z5Set(p, uint8_t(((value >> 8) & 15) + s + 32));
  SendByte_Z5Set(p, uint8_t(48 + s));
  if (DebugMode_Z5Set) {
    WriteDac_Z5Set(address, image);
    WriteLn_TermIO();
  }
}

void SendDAC16_Z5Set(uint16_t address, uint16_t value, uint16_t lowAddress, uint16_t highAddress,
                     uint16_t* image) {
  // The image holds the full value at the DAC address and its two bytes at the shared byte
  // registers. Those byte entries therefore show whichever 16-bit value was loaded last.
  if (address < Registers_Z5Set) image[address] = value;
  if (lowAddress < Registers_Z5Set) image[lowAddress] = value & 0xFF;
  if (highAddress < Registers_Z5Set) image[highAddress] = value >> 8;
  Tag("-DAC16    ", "-dac16    ");
  // Both data bytes go out before the word to the DAC address itself, which carries 0. For
  // example, 32768 sends 0 to address 44, 128 to address 48, then 0 to 42 or 43.
  SendByte_Z5Set(lowAddress, uint8_t(value & 0xFF));
  SendByte_Z5Set(highAddress, uint8_t(value >> 8));
  SendByte_Z5Set(address, 0);
  if (DebugMode_Z5Set) {
    WriteDac_Z5Set(address, image);
    WriteLn_TermIO();
  }
}

void SendSwitchValue_Z5Set(uint16_t address, uint16_t* image) {
  // A switch register holds two 4-bit groups: the even address p in the low nibble and p + 1 in
  // the high nibble, each taken from the image. Image 5 at 32 and 2 at 33 send 0x25 to address 32,
  // so changing either group also resends its neighbour's state.
  const uint16_t p = address & 0xFE;
  const uint16_t low = p < Registers_Z5Set ? image[p] & 15 : 0;
  const uint16_t high = p + 1 < Registers_Z5Set ? image[p + 1] & 15 : 0;
  Tag("-SWITCH   ", "-switch   ");
  SendByte_Z5Set(p, uint8_t(low | (high << 4)));
  if (DebugMode_Z5Set) {
    WriteSwitch_Z5Set(address, image);
    WriteLn_TermIO();
  }
}

// ---- conversions ----

uint16_t VoltToDac16_Z5Set(double volts) { return ClipToDac16Range_Z5Set(32768.0 + volts * 3200.0); }

// This is the inverse of VoltToDac16_Z5Set: 1.0 V maps to 35968 and back. Code 0 is -10.24 V and
// 65535 is 10.2396875 V, and volts beyond that range clip to the ends.
double Dac16ToVolt_Z5Set(uint16_t code) { return (double(code) - 32768.0) / 3200.0; }

// Each clips to 0..2^n-1 and then rounds, so 4095.4 gives 4095 and 12.5 gives 13.
uint16_t ClipToDac8Range_Z5Set(double x) { return Round(Clip(x, 255.0)); }
uint16_t ClipToDac12Range_Z5Set(double x) { return Round(Clip(x, 4095.0)); }
uint16_t ClipToDac16Range_Z5Set(double x) { return Round(Clip(x, 65535.0)); }

// ---- boards ----

void ActiveBoard_Z5Set(uint8_t board) {
  // Set before the switch writes so that their debug echo carries the new board number. The board
  // being left is always deselected before the other is selected.
  SelectedBoard_Z5Set = board;
  if (board == 2) {
    ActiveBoard_Z5Set_51(0);
    ActiveBoard_Z5Set_52(2);
  } else if (board == 1) {
    ActiveBoard_Z5Set_52(0);
    ActiveBoard_Z5Set_51(1);
  } else {
    ActiveBoard_Z5Set_51(0);
    ActiveBoard_Z5Set_52(0);
  }
}

// Sends a setter to whichever board Target picks. It does nothing when no board is selected or
// board 2 is refused.
#define Z5_BOTH(Name, T)                     \
  void Name##_Z5Set(T v) {                   \
    switch (Target()) {                      \
      case 1: Name##_Z5Set_51(v); break;     \
      case 2: Name##_Z5Set_52(v); break;     \
      default: break;                        \
    }                                        \
  }
// For functions that only board 1 has: with board 2 selected, the call is dropped without an
// error.
#define Z5_ONE(Name, T) \
  void Name##_Z5Set(T v) { \
    if (Target() == 1) Name##_Z5Set_51(v); \
  }
// For functions that only board 2 has: with board 1 selected, nothing happens.
#define Z5_TWO(Name, T) \
  void Name##_Z5Set(T v) { \
    if (Target() == 2) Name##_Z5Set_52(v); \
  }

Z5_BOTH(WorkElectrOffsetDac, uint16_t)
Z5_BOTH(VoltageOffsetDac, uint16_t)
Z5_BOTH(CurrentOffsetDac, uint16_t)
Z5_ONE(CoAmpOffsetDac, uint16_t)
Z5_ONE(IRCompGainDac, uint16_t)
Z5_ONE(IRCompOffsetDac, uint16_t)
Z5_ONE(ClampGainDac, uint16_t)
Z5_TWO(MeasuredVoltageOffsetDac, uint16_t)
Z5_TWO(CMR1Dac, uint16_t)
Z5_TWO(CMR2Dac, uint16_t)
Z5_TWO(OCP_Offset, uint16_t)
Z5_BOTH(SubtractDacValue, uint16_t)
Z5_BOTH(InitDacValue, uint16_t)
Z5_BOTH(Feedback, uint8_t)
Z5_BOTH(CurrentOutputAmplifierGain, uint8_t)
Z5_BOTH(VoltageOutputAmplifierGain, uint8_t)
Z5_BOTH(MuxOutPath, uint8_t)
Z5_BOTH(TestDacPath, uint8_t)
Z5_BOTH(ModelCell, uint8_t)
Z5_ONE(ControlBandwidth, uint8_t)
Z5_BOTH(CurrentFilter, uint8_t)
Z5_BOTH(VoltageFilter, uint8_t)
Z5_BOTH(StimulusFilter, uint8_t)
Z5_BOTH(WorkingElectrode, bool)
Z5_BOTH(StimInScale, uint8_t)
Z5_BOTH(EEPROMSelect, bool)
Z5_ONE(IRCompensationOn, bool)
Z5_ONE(ElectrodeMode, uint8_t)
Z5_BOTH(Remote, bool)
Z5_ONE(Cell, bool)
Z5_ONE(Standby, bool)
Z5_BOTH(OpenCellPotential, bool)
Z5_TWO(OCP_GalMode, bool)
Z5_ONE(OCP_RingOn, bool)
Z5_BOTH(AmplMode, uint8_t)
Z5_BOTH(VoltageSubtractOn, bool)
Z5_BOTH(CurrentSubtractOn, bool)
Z5_ONE(ClampGainOn, bool)
Z5_ONE(StimToCE, bool)
Z5_ONE(RefToWE, bool)
Z5_ONE(RefToGround, bool)
Z5_BOTH(MuxX100, bool)
Z5_ONE(BoosterActive, bool)
Z5_BOTH(MuxChannel, uint8_t)
Z5_BOTH(EnableMuxAdc, bool)

#undef Z5_BOTH
#undef Z5_ONE
#undef Z5_TWO

// ---- register access ----

uint16_t GetSwitchState_Z5Set(uint16_t address) {
  // Returns 0 both when no board is selected and when the address is out of range, which a caller
  // cannot tell from a cleared entry.
  const uint16_t* image = SelectedImage();
  return image != nullptr && address < Registers_Z5Set ? image[address] : 0;
}

void SetSwitchState_Z5Set(uint16_t address, uint16_t value) {
  uint16_t* image = SelectedImage();
  // Changes the image only. Nothing is sent until a later write resends that switch pair.
  if (image != nullptr && address < Registers_Z5Set) image[address] = value;
}

bool SendValueToBoard_Z5Set(uint16_t address, uint16_t value) {
  // Returns false when no board is targeted. Otherwise it returns the board's result, which is
  // false only for an address of 64 or more.
  switch (Target()) {
    case 1: return SendValueToBoard_Z5Set_51(address, value);
    case 2: return SendValueToBoard_Z5Set_52(address, value);
    default: return false;
  }
}

int32_t IC_Kind_Z5Set(uint16_t address) {
  // Reads the selection directly instead of calling Target, so a refused board 2 yields None_Z5Set
  // without the debug note.
  if (SelectedBoard_Z5Set == 1) return IC_Kind_Z5Set_51(address);
  if (SelectedBoard_Z5Set == 2 && !Kova6Present()) return IC_Kind_Z5Set_52(address);
  return None_Z5Set;
}

void IC_Name_Z5Set(uint16_t address, StringRef text) {
  if (SelectedBoard_Z5Set == 1)
    IC_Name_Z5Set_51(address, text);
  else if (SelectedBoard_Z5Set == 2 && !Kova6Present())
    IC_Name_Z5Set_52(address, text);
  else
    Assign_Strings(text, "????  ");
}

// A result of 0 also stands for no board, and 0 is not a DAC16 address.
uint16_t Dac16Kind_to_StateIndex_Z5Set(int32_t kind) {
  if (SelectedBoard_Z5Set == 1) return Dac16Kind_to_StateIndex_Z5Set_51(kind);
  if (SelectedBoard_Z5Set == 2 && !Kova6Present()) return Dac16Kind_to_StateIndex_Z5Set_52(kind);
  return 0;
}

void InitHardware_Z5Set() {
  // When no board is targeted, the interface DACs are still zeroed and the cache is still flushed.
  ZeroDacs_Brio();
  switch (Target()) {
    case 1: InitHardware_Z5Set_51(); break;
    case 2: InitHardware_Z5Set_52(); break;
    default: break;
  }
  FlushCache_VornBoards();
}

void InitModule_Z5Set() {
  // Leaves no board selected and the port off, so setters reach nothing until ActiveBoard_Z5Set
  // and SendToHardware_Z5Set are set.
  DebugMode_Z5Set = false;
  SendToHardware_Z5Set = false;
  SelectedBoard_Z5Set = 0;
}

// ---- debug echo ----

void WriteDac_Z5Set(uint16_t address, const uint16_t* image) {
  WriteAddress(address);
  // An address of 64 or more prints 0 instead of reading past the image.
  WriteCard_TermIO(address < Registers_Z5Set ? image[address] : 0, 5);
}

void WriteSwitch_Z5Set(uint16_t address, const uint16_t* image) {
  WriteAddress(address);
  // Bits 0..3 show as the letters A..D and cleared bits as dashes, so 5 prints " A-C-".
  char text[] = " ----";
  const uint16_t v = address < Registers_Z5Set ? image[address] : 0;
  for (int32_t bit = 0; bit < 4; ++bit)
    if (v & (1u << bit)) text[1 + bit] = char('A' + bit);
  WriteString_TermIO(text);
}

void Write_Dac_Switch_Z5Set(uint16_t dac, uint16_t sw, const uint16_t* image) {
  WriteDac_Z5Set(dac, image);
  WriteString_TermIO("        ");
  WriteSwitch_Z5Set(sw, image);
  WriteLn_TermIO();
}

void Write_Swi_Switch_Z5Set(uint16_t switch1, uint16_t switch2, const uint16_t* image) {
  WriteSwitch_Z5Set(switch1, image);
  WriteString_TermIO("        ");
  WriteSwitch_Z5Set(switch2, image);
  WriteLn_TermIO();
}

void Write_Switch_____Z5Set(uint16_t sw, const uint16_t* image) {
  WriteSwitch_Z5Set(sw, image);
  WriteLn_TermIO();
}

void WriteState_Z5Set() {
  // The dump switches the selection so that WriteAddress names chips from the right board's map.
  // The caller's selection is restored at the end.
  const uint8_t previous = SelectedBoard_Z5Set;
  SelectedBoard_Z5Set = 1;
  WriteLn_TermIO();
  if (State_ZentoTypes.HasSecondAmpl) {
    WriteString_TermIO("Ampl-1: ");
    WriteLn_TermIO();
  }
  WriteState_Z5Set_51();
  if (State_ZentoTypes.HasSecondAmpl) {
    SelectedBoard_Z5Set = 2;
    // With a Kova6 board present, the second image is dumped by the Zento 58 code instead of
    // through the board-2 map.
    if (Kova6Present()) {
      WriteString_TermIO("Kova6:  ");
      WriteState_Z5Set_58();
    } else {
      WriteString_TermIO("Ampl-2: ");
      WriteLn_TermIO();
      WriteState_Z5Set_52();
    }
  }
  SelectedBoard_Z5Set = previous;
}

// ---- what both boards share ----

void Set1Switch_Z5SetBoard(uint16_t* image, uint16_t address, int32_t bit, bool on) {
  // An address of 64 or more, or a bit outside 0..3, is ignored without an error.
  if (address >= Registers_Z5Set || bit < 0 || bit > 3) return;
  if (on)
    image[address] |= uint16_t(1u << bit);
  else
    image[address] &= uint16_t(~(1u << bit));
}

void Set4Switches_Z5SetBoard(uint16_t* image, uint16_t address, uint16_t nibble) {
  // Only the low four bits are kept, so 18 stores 2.
  if (address < Registers_Z5Set) image[address] = nibble & 15;
}

void Switch_Z5SetBoard(uint16_t* image, uint16_t address, int32_t bit, bool on) {
  // The image is changed first because the pair word is built from it.
  Set1Switch_Z5SetBoard(image, address, bit, on);
  SendSwitchValue_Z5Set(address, image);
}

bool InRange_Z5SetBoard(int32_t value, int32_t highest) {
  // Negative values fail too. The error is recorded, and callers return without touching the
  // image.
  if (value >= 0 && value <= highest) return true;
  Error_ZentoTypes = RangeError_ZentoTypes;
  return false;
}

namespace {

// Switches A..D of a group from a row of flags.
void SetBits(uint16_t* image, uint16_t address, int32_t firstBit, const bool* on, int32_t n) {
  // Flag on[i] drives bit firstBit + i, so three flags starting at bit 1 set bits 1, 2 and 3.
  for (int32_t i = 0; i < n; ++i) Set1Switch_Z5SetBoard(image, address, firstBit + i, on[i]);
}

// One row per filter index: the four-switch values for the first and second group, and the two
// switches on register 53.
struct SignalFilter {
  uint8_t first, second;
  bool a, b;
};
// Both signal filters: first group, second group and the two switches of 53.
constexpr SignalFilter SignalFilters[7] = {{0, 15, false, false}, {8, 15, false, false}, {0, 15, false, true},
                                           {4, 0, false, false},  {2, 0, false, false},  {1, 0, false, false},
                                           {0, 0, true, false}};

// Index 3 with the current-filter addresses sets 60 to 4, 39 to 0, and clears bits 0 and 1 of 53.
// Register 53 goes out first, then both groups. Addresses 60 and 61 share one pair word, as do 38
// and 39, so each send also repeats the other filter's image state.
void SignalFilter(uint16_t* image, uint8_t i, uint16_t first, uint16_t second, int32_t bit53) {
  if (!InRange_Z5SetBoard(i, 6)) return;
  const auto& f = SignalFilters[i];
  Set4Switches_Z5SetBoard(image, first, f.first);
  Set4Switches_Z5SetBoard(image, second, f.second);
  Set1Switch_Z5SetBoard(image, 53, bit53, f.a);
  Set1Switch_Z5SetBoard(image, 53, bit53 + 1, f.b);
  SendSwitchValue_Z5Set(53, image);
  SendSwitchValue_Z5Set(first, image);
  SendSwitchValue_Z5Set(second, image);
}

}  // namespace

void Feedback_Z5SetBoard(uint16_t* image, uint8_t f) {
  if (!InRange_Z5SetBoard(f, 2)) return;
  // Index 0 sets bit 3, index 1 sets bit 2, and index 2 clears both. Bits 0 and 1 of register 24
  // are left as they are.
  Set1Switch_Z5SetBoard(image, 24, 2, f == 1);
  Set1Switch_Z5SetBoard(image, 24, 3, f == 0);
  SendSwitchValue_Z5Set(24, image);
}

void CurrentOutputAmplifierGain_Z5SetBoard(uint16_t* image, uint8_t g) {
  // Each row drives bits 0..2 of register 37, and bit 3 is not touched.
  static const bool rows[4][3] = {{true, false, false}, {true, false, true}, {false, true, true}, {false, false, true}};
  if (!InRange_Z5SetBoard(g, 3)) return;
  SetBits(image, 37, 0, rows[g], 3);
  SendSwitchValue_Z5Set(37, image);
}

void StimInScale_Z5SetBoard(uint16_t* image, uint8_t s) {
  // Bits 1..3 of register 30 are driven, and bit 0 is not touched.
  static const bool rows[4][3] = {{true, false, true}, {false, false, true}, {true, false, false}, {true, true, true}};
  if (!InRange_Z5SetBoard(s, 3)) return;
  SetBits(image, 30, 1, rows[s], 3);
  SendSwitchValue_Z5Set(30, image);
}

void TestDacPath_Z5SetBoard(uint16_t* image, uint8_t p) {
  // Drives bits 0 and 1 of register 31; MuxOutPath uses bits 2 and 3 of the same register.
  static const bool rows[3][2] = {{false, false}, {false, true}, {true, false}};
  if (!InRange_Z5SetBoard(p, 2)) return;
  SetBits(image, 31, 0, rows[p], 2);
  SendSwitchValue_Z5Set(31, image);
}

void MuxOutPath_Z5SetBoard(uint16_t* image, uint8_t p) {
  // The first two flags of a row go to bits 1 and 2 of register 34, and the last two to bits 2 and
  // 3 of register 31. Path 1 therefore sets bit 2 of 34 and bit 3 of 31.
  static const bool rows[3][4] = {{false, true, true, false}, {false, true, false, true}, {true, false, true, false}};
  if (!InRange_Z5SetBoard(p, 2)) return;
  SetBits(image, 34, 1, rows[p], 2);
  SetBits(image, 31, 2, rows[p] + 2, 2);
  SendSwitchValue_Z5Set(34, image);
  SendSwitchValue_Z5Set(31, image);
}

void CurrentFilter_Z5SetBoard(uint16_t* image, uint8_t i) { SignalFilter(image, i, 60, 39, 0); }

void VoltageFilter_Z5SetBoard(uint16_t* image, uint8_t i) { SignalFilter(image, i, 61, 38, 2); }

void StimulusFilter_Z5SetBoard(uint16_t* image, uint8_t i) {
  // Exactly one switch across the two groups is on for each index. Indexes 0..2 use register 63,
  // indexes 3..6 use register 62, and index 7 uses bit 3 of 63. Index 4 sets 62 to 4 and 63 to 0.
  static const uint8_t groups[8][2] = {{0, 4}, {0, 2}, {0, 1}, {8, 0}, {4, 0}, {2, 0}, {1, 0}, {0, 8}};
  if (!InRange_Z5SetBoard(i, 7)) return;
  Set4Switches_Z5SetBoard(image, 62, groups[i][0]);
  Set4Switches_Z5SetBoard(image, 63, groups[i][1]);
  SendSwitchValue_Z5Set(62, image);
  SendSwitchValue_Z5Set(63, image);
}

void MuxChannel_Z5SetBoard(uint16_t* image, uint8_t c) {
  // The channel is masked to four bits instead of range-checked, so 17 selects channel 1 without
  // an error.
  Set4Switches_Z5SetBoard(image, 41, c & 15);
  SendSwitchValue_Z5Set(41, image);
}

void SubtractDacValue_Z5SetBoard(uint16_t* image, uint16_t v) {
  // Bit 2 of register 35 is cleared for the subtract DAC and set for the init DAC, and its pair
  // word goes out before the 16-bit load.
  Switch_Z5SetBoard(image, 35, 2, false);
  SendDAC16_Z5Set(SubtractDac_Z5Set, v, Dac16Low_Z5Set, Dac16High_Z5Set, image);
}

void InitDacValue_Z5SetBoard(uint16_t* image, uint16_t v) {
  Switch_Z5SetBoard(image, 35, 2, true);
  SendDAC16_Z5Set(InitDac_Z5Set, v, Dac16Low_Z5Set, Dac16High_Z5Set, image);
}

bool SendValueToBoard_Z5SetBoard(const Z5Element* map, uint16_t* image, uint16_t address, uint16_t value) {
  // The element kind from the board's map picks the write. Switch, free and other kinds store the
  // raw value and resend the pair, while a byte register is sent without touching the image.
  if (address >= Registers_Z5Set) return false;
  switch (map[address].kind) {
    case DAC8_Z5Set: SendDAC8_Z5Set(address, value, image); break;
    case DAC12_Z5Set: SendDAC12_Z5Set(address, value, image); break;
    case DAC16_Z5Set: SendDAC16_Z5Set(address, value, Dac16Low_Z5Set, Dac16High_Z5Set, image); break;
    case Byte_Z5Set: SendByte_Z5Set(address, uint8_t(value & 0xFF)); break;
    default:
      image[address] = value;
      SendSwitchValue_Z5Set(address, image);
      break;
  }
  return true;
}

void IC_Name_Z5SetBoard(const Z5Element* map, uint16_t address, StringRef text) {
  char name[7] = "????  ";
  if (address < Registers_Z5Set) {
    const char* chip = map[address].kind == Free_Z5Set ? "free" : map[address].chip;
    std::memset(name, ' ', 6);
    std::memcpy(name, chip, std::min<size_t>(std::strlen(chip), 6));
  }
  Assign_Strings(text, name);
}

void ClearFree_Z5SetBoard(uint16_t* image, const uint8_t* addresses, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    // Addresses in the list are used unchecked and must be below 64.
    image[addresses[i]] = 0;
    SendSwitchValue_Z5Set(addresses[i], image);
  }
}
