/*
 * Keeps a shadow image of the 80 register addresses, turns DAC and switch writes into 16-bit
 * register words, and routes the amplifier-level setters to the disk or ring module. Setters
 * change SwitchState_Z7Set first, through Set1Switch, Set4Switches or the DAC senders, and then
 * SendByte_Z7Set forms each word. That word is echoed when DebugMode_Z7Set is on and reaches the
 * port only when SendToHardware_Z7Set is on. Switch addresses go out in even/odd pairs, so a
 * switch send also carries the neighbour's current image. Routing reads State_ZentoTypes.AmplIndex
 * on every call, so a change of amplifier takes effect at the next setter.
 */
#include "potentiostat/Z7Set.h"

#include <cstring>

#include "daq/VornBoards.h"
#include "potentiostat/Z7SetDisk.h"
#include "potentiostat/Z7SetRing.h"
#include "potentiostat/ZentoTypes.h"
#include "runtime/TermIO.h"

// Indexed by register address. A DAC entry keeps the whole value passed in, though only 8 or 12
// bits go out. A switch entry is cut to four bits by Set4Switches_Z7Set and again by
// SendSwitchValue_Z7Set.
uint16_t SwitchState_Z7Set[Registers_Z7Set] = {};
// Checked on every word in SendByte_Z7Set; InitModule_Z7Set does not reset it.
bool SendToHardware_Z7Set = false;
bool DebugMode_Z7Set = false;

namespace {

// One Map entry. Chip names must stay at most six characters, because IC_Name_Z7Set copies them
// into a seven-byte buffer.
struct Register {
  const char* chip;
  int8_t kind;
};

// Short aliases of the header's kind enum, so that the Map rows stay readable.
constexpr int8_t D8 = DAC8_Z7Set, D12 = DAC12_Z7Set, SW = Switch_Z7Set, FR = Free_Z7Set;

// Chip and kind of every address, the hardware's register map.
constexpr Register Map[Registers_Z7Set] = {
    {"ic62a", D12},  {"ic62b", D12},  {"ic162a", D12}, {"ic162b", D12}, {"ic63a", D12},  {"ic63b", D12},
    {"ic66a", D8},   {"ic66b", D8},   {"ic124", SW},   {"ic125", SW},   {"ic64a", D8},   {"ic64b", D8},
    {"ic70a", D8},   {"ic70b", D8},   {"ic177a", D12}, {"ic177b", D12}, {"ic60a", D12},  {"ic60b", D12},
    {"ic59a", D12},  {"ic59b", D12},  {"ic58a", D12},  {"ic58b", D12},  {"ic57a", D12},  {"ic57b", D12},
    {"ic47", SW},    {"ic48", SW},    {"ic41", SW},    {"ic25", SW},    {"ic26", SW},    {"ic6", SW},
    {"ic32", SW},    {"ic34", SW},    {"ic38", SW},    {"ic40", SW},    {"ic24", SW},    {"ic50", SW},
    {"ic42", SW},    {"ic44", SW},    {"ic45", SW},    {"ic46", SW},    {"free", FR},    {"ic52", SW},
    {"ic160a", D12}, {"ic160b", D12}, {"ic163a", D12}, {"ic163b", D12}, {"ic166a", D8},  {"ic166b", D8},
    {"ic164a", D8},  {"ic164b", D8},  {"ic170a", D8},  {"ic170b", D8},  {"ic126", SW},   {"free", FR},
    {"ic132", SW},   {"ic134", SW},   {"ic138", SW},   {"ic144", SW},   {"ic145", SW},   {"ic146", SW},
    {"ic142", SW},   {"ic152", SW},   {"ic147", SW},   {"ic148", SW},   {"ic103a", D8},  {"ic103b", D8},
    {"ic104a", D8},  {"ic104b", D8},  {"ic106", SW},   {"ic91", SW},    {"ic114a", D8},  {"ic114b", D8},
    {"ic16a", D8},   {"ic16b", D8},   {"ic17a", D8},   {"ic17b", D8},   {"ic15", SW},    {"free", FR},
    {"ic9a", D8},    {"ic9b", D8},
};

// Bit 6 of the active state's Capabilities gates the extra disk rows in WriteState_Z7Set and the
// reset of free address 77 in InitFree_Z7Set.
bool HasCapability6() { return (State_ZentoTypes.Z7.Capabilities & (1u << 6)) != 0; }

// The chip name, "[", the address in 2, "]": shared by both texts.
void WriteAddress(uint16_t address) {
  // Room for the six-character padded name plus its terminator.
  char name[8] = {};
  IC_Name_Z7Set(address, name);
  WriteString_TermIO(name);
  WriteString_TermIO("[");
  WriteCard_TermIO(address, 2);
  WriteString_TermIO("]");
}

// DAC form: the image value of the address, printed with width 5; an address past the map prints
// 0.
void WriteDacText(uint16_t address) {
  WriteAddress(address);
  WriteCard_TermIO(address < Registers_Z7Set ? SwitchState_Z7Set[address] : 0, 5);
}

void WriteSwitchText(uint16_t address) {
  WriteAddress(address);
  // One position per switch A-D: a set bit shows its letter and a clear bit a dash. For example,
  // image 5 (bits 0 and 2) prints " A-C-". Only this address's own nibble is shown, not its pair
  // partner.
  char text[] = " ----";
  const uint16_t v = address < Registers_Z7Set ? SwitchState_Z7Set[address] : 0;
  for (int32_t bit = 0; bit < 4; ++bit)
    if (v & (1u << bit)) text[1 + bit] = char('A' + bit);
  WriteString_TermIO(text);
}

// Free addresses are printed as switches; DAC8, DAC12 and out-of-range (Invalid) addresses use the
// number form.
void WriteText(uint16_t address) {
  if (IC_Kind_Z7Set(address) == Switch_Z7Set || IC_Kind_Z7Set(address) == Free_Z7Set)
    WriteSwitchText(address);
  else
    WriteDacText(address);
}

// One listing row: the left address is always printed as a DAC, the right one by its kind.
void WritePair(uint16_t left, uint16_t right) {
  WriteDacText(left);
  WriteString_TermIO("        ");
  WriteText(right);
  WriteLn_TermIO();
}

}  // namespace

// Example: address 70 with data 0x12. 70 & 63 = 6 gives 0x0600, and 70 >= 64 adds 0x8000, so the
// word is 0x8612. Bit 14 stays clear for every address below 128.
uint16_t Word_Z7Set(uint16_t address, uint8_t data) {
  return uint16_t(data | ((address & 63u) << 8) | (address >= 64 ? 0x8000u : 0u));
}

// The echo comes before the port write and happens even with SendToHardware_Z7Set off, so words
// can be checked without hardware.
void SendByte_Z7Set(uint16_t address, uint8_t data) {
  const uint16_t word = Word_Z7Set(address, data);
  if (DebugMode_Z7Set) {
    WriteSet16_TermIO(word, 16);
    WriteString_TermIO("   ");
  }
  if (SendToHardware_Z7Set) SendToZento70Port_VornBoards(State_ZentoTypes.RegisterPort, word);
}

// The image keeps all 16 bits, while only the low byte goes out; 300 is stored as 300 and sent as
// 44. The debug text follows the send.
void SendDAC8_Z7Set(uint16_t address, uint16_t value) {
  if (address < Registers_Z7Set) SwitchState_Z7Set[address] = value;
  SendByte_Z7Set(address, uint8_t(value & 0xFF));
  if (DebugMode_Z7Set) {
    WriteDacText(address);
    WriteLn_TermIO();
  }
}

// Example: address 21, value 0xABC. This gives p = 20 and s = 64, and data bytes 76, 91, 106 and
// then the latch 112. Bits 4-5 of each byte pick the slot: 0, 1 and 2 for the nibbles from low to
// high, 3 for the latch. Bits above 11 stay in the image but are never sent.
void SendDAC12_Z7Set(uint16_t address, uint16_t value) {
  if (address < Registers_Z7Set) SwitchState_Z7Set[address] = value;
  const uint16_t p = address & 0xFE;
  const uint8_t s = (address & 1) ? 64 : 0;
  SendByte_Z7Set(p, uint8_t((value & 15) + s));
  if (DebugMode_Z7Set) {
    WriteDacText(address);
    WriteLn_TermIO();
  }
  // The debug text of the address comes only after the first word; the later words get just a line
  // break.
  SendByte_Z7Set(p, uint8_t(((value >> 4) & 15) + s + 16));
  if (DebugMode_Z7Set) WriteLn_TermIO();
  SendByte_Z7Set(p, uint8_t(((value >> 8) & 15) + s + 32));
  if (DebugMode_Z7Set) WriteLn_TermIO();
  SendByte_Z7Set(p, uint8_t(48 + s));
  if (DebugMode_Z7Set) WriteLn_TermIO();
}

// An address past the map, or a bit outside 0-3, is ignored without setting an error. Nothing is
// sent, so a Send of the pair must follow.
void Set1Switch_Z7Set(uint16_t address, int32_t bit, bool on) {
  if (address >= Registers_Z7Set || bit < 0 || bit > 3) return;
  if (on)
    SwitchState_Z7Set[address] |= uint16_t(1u << bit);
  else
    SwitchState_Z7Set[address] &= uint16_t(~(1u << bit));
}

// Only the low four bits are kept, so 0x1F stores 15; image only.
void Set4Switches_Z7Set(uint16_t address, uint16_t nibble) {
  if (address < Registers_Z7Set) SwitchState_Z7Set[address] = nibble & 15;
}

// Example: address 25 with image[24] = 8 and image[25] = 5 gives p = 24 and data 8 | 5 << 4 =
// 0x58. Either address of a pair sends the same word. A partner past the map counts as 0.
void SendSwitchValue_Z7Set(uint16_t address) {
  const uint16_t p = address & 0xFE;
  const uint16_t low = p < Registers_Z7Set ? SwitchState_Z7Set[p] & 15 : 0;
  const uint16_t high = p + 1 < Registers_Z7Set ? SwitchState_Z7Set[p + 1] & 15 : 0;
  SendByte_Z7Set(p, uint8_t(low | (high << 4)));
  if (DebugMode_Z7Set) {
    WriteSwitchText(address);
    WriteLn_TermIO();
  }
}

// Any address at or past Registers_Z7Set reports Invalid_Z7Set.
int32_t IC_Kind_Z7Set(uint16_t address) { return address < Registers_Z7Set ? int32_t(Map[address].kind) : int32_t(Invalid_Z7Set); }

void IC_Name_Z7Set(uint16_t address, StringRef text) {
  char name[7] = "????  ";
  if (address < Registers_Z7Set) {
    const size_t n = std::strlen(Map[address].chip);
    std::memset(name, ' ', 6);
    std::memcpy(name, Map[address].chip, n);
  }
  Assign_Strings(text, name);
}

// The ring listing is chosen by State_ZentoTypes.IsSecondAmpl, not by the AmplIndex that routes
// the setters.
void WriteState_Z7Set() {
  WriteLn_TermIO();
  if (State_ZentoTypes.IsSecondAmpl) {
    static const uint16_t pairs[][2] = {{78, 51}, {79, 14}, {72, 15}, {73, 76}, {74, 8},  {75, 9},
                                        {42, 52}, {43, 54}, {2, 55},  {3, 56},  {44, 60}, {45, 57},
                                        {48, 58}, {49, 59}, {46, 62}, {47, 63}, {50, 61}};
    for (const auto& p : pairs) WritePair(p[0], p[1]);
    return;
  }
  // Disk listing: 18 rows, then free address 53 alone. With capability bit 6 come five more rows
  // and then DAC 71 alone.
  static const uint16_t pairs[][2] = {{22, 29}, {23, 34}, {20, 27}, {21, 28}, {18, 30}, {19, 31},
                                      {16, 32}, {17, 33}, {0, 26},  {1, 36},  {4, 37},  {5, 38},
                                      {10, 39}, {11, 24}, {6, 25},  {7, 35},  {12, 41}, {13, 40}};
  for (const auto& p : pairs) WritePair(p[0], p[1]);
  WriteSwitchText(53);
  WriteLn_TermIO();
  // Without capability bit 6 the listing ends after address 53.
  if (!HasCapability6()) return;
  static const uint16_t extra[][2] = {{64, 69}, {65, 68}, {66, 40}, {67, 53}, {70, 77}};
  for (const auto& p : extra) WritePair(p[0], p[1]);
  WriteDacText(71);
  WriteLn_TermIO();
}

// Each send also carries the other nibble of its pair from the image: 40 goes with 41, 53 with 52,
// and 77 with 76. Those neighbours go out again unchanged.
void InitFree_Z7Set() {
  SwitchState_Z7Set[40] = 0;
  SendSwitchValue_Z7Set(40);
  SwitchState_Z7Set[53] = 0;
  SendSwitchValue_Z7Set(53);
  if (HasCapability6()) {
    SwitchState_Z7Set[77] = 0;
    SendSwitchValue_Z7Set(77);
  }
}

// SendToHardware_Z7Set keeps its value.
void InitModule_Z7Set() {
  DebugMode_Z7Set = false;
  std::memset(SwitchState_Z7Set, 0, sizeof SwitchState_Z7Set);
}

// Always the disk setter, even while AmplIndex selects the ring.
void EEPROMSelect_Z7Set(bool on) { EEPROMSelect_Z7SetDisk(on); }

namespace {
// A non-zero AmplIndex selects the ring amplifier.
bool RingActive() { return State_ZentoTypes.AmplIndex != 0; }
}  // namespace

// This and each routed setter below test RingActive on every call and pass the argument through
// unchanged. Range checks and error codes belong to the chosen module.
void CurrentRange_Z7Set(uint8_t code) {
  if (RingActive())
    CurrentRange_Z7SetRing(code);
  else
    CurrentRange_Z7SetDisk(code);
}

void ExtAmplCurrentRange_Z7Set(uint8_t code) {
  if (RingActive())
    ExtAmplCurrentRange_Z7SetRing(code);
  else
    ExtAmplCurrentRange_Z7SetDisk(code);
}

void CurrF1Bandwidth_Z7Set(uint8_t code) {
  if (RingActive())
    CurrF1Bandwidth_Z7SetRing(code);
  else
    CurrF1Bandwidth_Z7SetDisk(code);
}

void VoltageFilter_Z7Set(uint8_t code) {
  if (RingActive())
    VoltageFilter_Z7SetRing(code);
  else
    VoltageFilter_Z7SetDisk(code);
}

void Remote_Z7Set(bool on) {
  if (RingActive())
    Remote_Z7SetRing(on);
  else
    Remote_Z7SetDisk(on);
}

void ExternalInput_Z7Set(uint8_t input) {
  if (RingActive())
    ExternalInput_Z7SetRing(input);
  else
    ExternalInput_Z7SetDisk(input);
}

void F2Input_Z7Set(uint8_t input) {
  if (RingActive())
    F2Input_Z7SetRing(input);
  else
    F2Input_Z7SetDisk(input);
}

void CurrOutInput_Z7Set(uint8_t input) {
  if (RingActive())
    CurrOutInput_Z7SetRing(input);
  else
    CurrOutInput_Z7SetDisk(input);
}

void ExternalPreAmplifier_Z7Set(bool on) {
  if (RingActive())
    ExternalPreAmplifier_Z7SetRing(on);
  else
    ExternalPreAmplifier_Z7SetDisk(on);
}

void VoltageNotchFilter_Z7Set(bool on) {
  if (RingActive())
    VoltageNotchFilter_Z7SetRing(on);
  else
    VoltageNotchFilter_Z7SetDisk(on);
}

void CurrentNotchFilter_Z7Set(bool on) {
  if (RingActive())
    CurrentNotchFilter_Z7SetRing(on);
  else
    CurrentNotchFilter_Z7SetDisk(on);
}

void TestIntegrator_Z7Set(bool on) {
  if (RingActive())
    TestIntegrator_Z7SetRing(on);
  else
    TestIntegrator_Z7SetDisk(on);
}

void CurrF2OffsetDac_Z7Set(uint16_t value) {
  if (RingActive())
    CurrF2OffsetDac_Z7SetRing(value);
  else
    CurrF2OffsetDac_Z7SetDisk(value);
}

void CurrF2Part1Dacs_Z7Set(uint16_t value) {
  if (RingActive())
    CurrF2Part1Dacs_Z7SetRing(value);
  else
    CurrF2Part1Dacs_Z7SetDisk(value);
}

void CurrF2Part2Dacs_Z7Set(uint16_t value) {
  if (RingActive())
    CurrF2Part2Dacs_Z7SetRing(value);
  else
    CurrF2Part2Dacs_Z7SetDisk(value);
}

void CurrF2HighQ_Z7Set(bool on) {
  if (RingActive())
    CurrF2HighQ_Z7SetRing(on);
  else
    CurrF2HighQ_Z7SetDisk(on);
}

void DiffAmpOffsetDac_Z7Set(uint16_t value) {
  if (RingActive())
    DiffAmpOffsetDac_Z7SetRing(value);
  else
    DiffAmpOffsetDac_Z7SetDisk(value);
}

void CurrAmpOffsetDac_Z7Set(uint16_t value) {
  if (RingActive())
    CurrAmpOffsetDac_Z7SetRing(value);
  else
    CurrAmpOffsetDac_Z7SetDisk(value);
}

void ProbeOffsetDac_Z7Set(uint16_t value) {
  if (RingActive())
    ProbeOffsetDac_Z7SetRing(value);
  else
    ProbeOffsetDac_Z7SetDisk(value);
}

void HFCompDac_Z7Set(uint16_t value) {
  if (RingActive())
    HFCompDac_Z7SetRing(value);
  else
    HFCompDac_Z7SetDisk(value);
}

void GainTrimDac_Z7Set(uint16_t value) {
  if (RingActive())
    GainTrimDac_Z7SetRing(value);
  else
    GainTrimDac_Z7SetDisk(value);
}

void TFastDacs_Z7Set(uint16_t series, uint16_t feedback) {
  if (RingActive())
    TFastDacs_Z7SetRing(series, feedback);
  else
    TFastDacs_Z7SetDisk(series, feedback);
}

void TSlowDacs_Z7Set(uint16_t series, uint16_t feedback) {
  if (RingActive())
    TSlowDacs_Z7SetRing(series, feedback);
  else
    TSlowDacs_Z7SetDisk(series, feedback);
}

void TRangeSwitches_Z7Set(uint16_t value) {
  if (RingActive())
    TRangeSwitches_Z7SetRing(value);
  else
    TRangeSwitches_Z7SetDisk(value);
}

// These setters exist only for the disk. While the ring is active, the call is dropped with no
// error and no image change.
void StimFilter_Z7Set(uint8_t code) {
  if (!RingActive()) StimFilter_Z7SetDisk(code);
}

void StimFilterValue_Z7Set(uint16_t value) {
  if (!RingActive()) StimFilterValue_Z7SetDisk(value);
}

void StimFilterBypass_Z7Set(bool on) {
  if (!RingActive()) StimFilterBypass_Z7SetDisk(on);
}

void AmplMode_Z7Set(uint8_t mode) {
  if (!RingActive()) AmplMode_Z7SetDisk(mode);
}

void ElectrodeMode_Z7Set(uint8_t mode) {
  if (!RingActive()) ElectrodeMode_Z7SetDisk(mode);
}

void ProbeSpeed_Z7Set(bool on) {
  if (!RingActive()) ProbeSpeed_Z7SetDisk(on);
}

void CurrAmpGainDac_Z7Set(uint16_t value) {
  if (!RingActive()) CurrAmpGainDac_Z7SetDisk(value);
}

void GalSlow_Z7Set(bool on) {
  if (!RingActive()) GalSlow_Z7SetDisk(on);
}

void CoAmpOffsetDac_Z7Set(uint16_t value) {
  if (!RingActive()) CoAmpOffsetDac_Z7SetDisk(value);
}

void UweUreOffsetDac_Z7Set(uint16_t value) {
  if (!RingActive()) UweUreOffsetDac_Z7SetDisk(value);
}

void RefElectrodeOffsetDac_Z7Set(uint16_t value) {
  if (!RingActive()) RefElectrodeOffsetDac_Z7SetDisk(value);
}

void VpOffsetDac_Z7Set(uint16_t value) {
  if (!RingActive()) VpOffsetDac_Z7SetDisk(value);
}

void StimInScale_Z7Set(uint8_t code) {
  if (!RingActive()) StimInScale_Z7SetDisk(code);
}

void VoltageOutScale_Z7Set(uint8_t code) {
  if (!RingActive()) VoltageOutScale_Z7SetDisk(code);
}

void ClampGainIntegrator_Z7Set(uint16_t value) {
  if (!RingActive()) ClampGainIntegrator_Z7SetDisk(value);
}

void ClampGainValue_Z7Set(uint16_t value) {
  if (!RingActive()) ClampGainValue_Z7SetDisk(value);
}

void TestDacToStimInput_Z7Set(bool on) {
  if (!RingActive()) TestDacToStimInput_Z7SetDisk(on);
}

// While the ring is active nothing happens. Otherwise the disk runs first, and only codes 0-9 go
// on to the ring. The ring's setter has no range check of its own and sets its bit only for code
// 9.
void ControlBandwidth_Z7Set(uint8_t code) {
  if (RingActive()) return;
  if (code > 9) {
    // The disk's table refuses it; the ring is left alone as well.
    ControlBandwidth_Z7SetDisk(code);
    return;
  }
  ControlBandwidth_Z7SetDisk(code);
  ControlBandwidth_Z7SetRing(code);
}

// The disk setter inverts its argument again, so s35 bit 3 and s54 bit 3 both end equal to on. The
// disk part takes effect only above version letter 'H'.
void RingMuxPathOn_Z7Set(bool on) {
  MuxPathSwitch_Z7SetDisk(!on);
  MuxPathSwitch_Z7SetRing(on);
}
