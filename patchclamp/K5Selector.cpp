/*
 * Drives the probe selector through 16-bit words sent to its port. In each word, bits 12-13 select
 * the board (or the DAC nibble), bits 8-11 carry the position (or nibble value), 0x40 selects the
 * EEPROM chip with 0x800 as its level, and 0x80 marks a DAC write. The low six bits repeat the
 * current digital outputs so that sending a word leaves them unchanged. Position changes go
 * through the storage module first, so the old position's records are saved before the hardware
 * switches. The hold voltage is written as a DAC value in three nibble words followed by a latch
 * word. The selector's identity string is read from its EEPROM, or from a tell-tale file, and sets
 * the counts of blocks and probes. Words reach the hardware only when SendToHardware_K5Set is set,
 * but the module's mirror variables are updated either way.
 */
#include "patchclamp/K5Selector.h"

#include <cmath>

#include "daq/Brio.h"
#include "daq/VornBoards.h"
#include "daq/VornEEPROM.h"
#include "patchclamp/K5Base.h"
#include "patchclamp/K5Panel.h"
#include "patchclamp/K5Scale.h"
#include "patchclamp/K5Select.h"
#include "patchclamp/K5Set.h"
#include "patchclamp/K5Types.h"
#include "runtime/TermIO.h"
#include "storage/GLP.h"
#include "storage/TellTaleFile.h"

uint8_t SelectorPosition_K5Selector = 0;
uint8_t SelectorBoard_K5Selector = 0;
int32_t SelectorDacUnits_K5Selector = 0;
bool SelectorEEPROM_K5Selector = false;
bool Debug_K5Selector = false;

namespace {

uint16_t Outputs() { return uint16_t(GetDigitalOutState_Brio() & 0x3F); }

// Only the board number's low two bits fit in the word, so board 5 gives the same bits as board 1.
uint16_t BoardBits() { return uint16_t((State_K5Types.ActiveBoard & 3) << 12); }

void SendWord(uint16_t word)
{
  if (SendToHardware_K5Set) SendToKova4Port_VornBoards(State_K5Types.SelectorPort, word);
}

void Dump(uint16_t word)
{
  if (MaxSelectors_K5Base <= 0) return;
  // The digital-output bits are masked out of the dump, because they do not belong to the selector
  // command.
  const uint16_t shown = uint16_t(word & ~0x3F);
  WriteSet16_TermIO(shown, 16);
  if ((word & 0x40) != 0) {
    WriteString_TermIO("   selector_EEPROM: ");
    if ((word & 0x800) != 0)
      WriteString_TermIO("high");
    else
      WriteString_TermIO("low");
    if ((word & 0x80) != 0) WriteString_TermIO(", ERROR: set_dac is set!");
  } else if ((word & 0x80) != 0) {
    WriteString_TermIO("   selector_dac= ");
    WriteInt_TermIO(SelectorDacUnits_K5Selector, 5);
  } else {
    WriteString_TermIO("   selector_pos=");
    WriteInt_TermIO(((word >> 8) & 15) + 1, 2);
    WriteString_TermIO(", board=");
    WriteInt_TermIO(((word >> 12) & 3) + 1, 2);
  }
  WriteLn_TermIO();
}

// std::lround rounds halves away from zero, so 1023.5 becomes 1024 and -0.5 becomes -1.
int32_t RoundAway(double d) { return int32_t(std::lround(d)); }

bool TwoDigits(const char* text, int32_t& value)
{
  if (text[0] < '0' || text[0] > '9' || text[1] < '0' || text[1] > '9') return false;
  value = (text[0] - '0') * 10 + (text[1] - '0');
  return true;
}

// Adapts the EEPROM chip-select setter to the function pointer that the EEPROM reader expects.
void SelectorChipSelect(bool on) { SetSelectorEEPROM_K5Selector(on); }

}  // namespace

bool SetSelector_K5Selector(uint8_t p)
{
  // A position outside 1..MaxSelectors_K5Base is ignored and reported as success. A failed store
  // returns false before any word is sent.
  if (p < 1 || p > MaxSelectors_K5Base) return true;
  if (!ActivateSelector_K5Select(p)) return false;
  SetPosition_K5Selector(p);
  return true;
}

void SetPosition_K5Selector(uint8_t p)
{
  const int32_t index = GetSelectorIndex_K5Select(p);
  const uint16_t word = uint16_t(BoardBits() | ((index & 15) << 8) | Outputs());
  SendWord(word);
  // Holds the zero-based index. For example, p = 3 is stored as 2 and sent as 0x200 in bits 8-11.
  SelectorPosition_K5Selector = uint8_t(index);
  SelectorBoard_K5Selector = State_K5Types.ActiveBoard;
  if (Debug_K5Selector) {
    WriteString_TermIO(" ProbeSelector: board = ");
    WriteInt_TermIO(State_K5Types.ActiveBoard, 0);
    WriteString_TermIO(", position = ");
    WriteInt_TermIO(index, 0);
    WriteLn_TermIO();
  }
  if (DebugWrite_K5Set) Dump(word);
}

void SetSelectorEEPROM_K5Selector(bool on)
{
  SelectorEEPROM_K5Selector = on;
  const uint16_t word = uint16_t(BoardBits() | 0x40 | (on ? 0x800 : 0) | Outputs());
  SendWord(word);
  if (DebugWrite_K5Set) Dump(word);
}

double ClipSelectorHold_K5Selector(double v)
{
  if (v < -2.047) return -2.047;
  if (v > 2.048) return 2.048;
  return v;
}

void SetSelectorVHold_K5Selector(double v)
{
  const K5State& s = State_K5Types;
  if (s.SelectorPosition == 0) return;
  const K5ScaleRecord& k = Scale_K5Scale;
  // VpOffsetRange has three entries, so any range above 2 uses the last one.
  const int32_t range = s.CurrentRange <= 2 ? s.CurrentRange : 2;
  // This expands to kVpOffset·VpOffset + bVpOffset + kVpOffset·VpOffsetRange[range], which is the
  // offset DAC setting. Its distance from mid-scale 2048, divided by 10240, is then added to the
  // hold voltage.
  const int32_t units =
      RoundAway(k.kVpOffset * (s.VpOffset + k.bVpOffset / k.kVpOffset + k.VpOffsetRange[range]));
  const double h = ClipSelectorHold_K5Selector(v + (units - 2048) / 10240.0);
  // The voltage is converted around mid-scale: v = 0.1 with units = 2048 gives h = 0.1 and d =
  // 2048 − 1024 = 1024.
  const int32_t d = RoundAway(2048 - 10240 * h);
  SelectorDacUnits_K5Selector = d;
  const uint16_t outputs = Outputs();
  // The value is sent low nibble first, with the nibble's index in bits 12-13. d = 1024 (0x400)
  // goes out as nibbles 0, 0 and 4, and the fourth word, with index 3, latches the value.
  for (int32_t k4 = 0; k4 < 3; ++k4) SendWord(uint16_t((k4 << 12) | (((d >> (4 * k4)) & 15) << 8) | 0x80 | outputs));
  const uint16_t latch = uint16_t((3 << 12) | 0x80 | outputs);
  SendWord(latch);
  if (DebugWrite_K5Set) Dump(latch);
}

bool ReadSelectorText_K5Selector(int32_t& blocks, int32_t& probes, StringRef message)
{
  // The defaults stay as the result when no Brio answers. In that case the function returns true
  // without reading anything.
  blocks = K5Boards_K5Base;
  probes = MaxSelectors_K5Base;
  Debug_K5Selector = false;
  Clear_Strings(message);
  char text[129] = {};
  // A tell-tale file, when present and GLP is not enforced, replaces the EEPROM read and also
  // turns on the debug output.
  if (!Enforce_GLP && Exists_TellTaleFile("KovaSelector.On")) {
    FirstLine_TellTaleFile("KovaSelector.On", text);
    Debug_K5Selector = true;
  } else {
    if (Status_Brio() == 0) return true;
    // The selector's chip answers on the digital input word beside its port.
    const int32_t port = State_K5Types.SelectorPort;
    if (!ReadStringFromEEPROM_VornEEPROM(text, SelectorChipSelect, false, true, 3, port + 8, port)) {
      Assign_Strings(message, "Selector EEPROM Read Error");
      return false;
    }
  }
  // The string must be exactly 12 characters: six characters of selector number, one version
  // character, two digits for blocks, an 'x', and two digits for probes. For example, …A02x04
  // gives 2 blocks and 4 probes.
  if (Length_Strings(text) != 12) {
    Assign_Strings(message, "Empty Selector");
    if (IsKova5N_K5Base) {
      Concat_Strings(message, "-");
      char number[8] = {};
      // The board number is shown 1-based, so board 0 appears as "-1".
      number[0] = char('1' + State_K5Types.ActiveBoard);
      Concat_Strings(message, number);
    }
    Concat_Strings(message, " EEPROM");
    return false;
  }
  if (text[9] != 'x') {
    Assign_Strings(message, "Faulty Selector EEPROM string (1)");
    return false;
  }
  Substring_Strings(SelectorNumber_K5Base, text, 0, 6);
  SelectorVersion_K5Base = text[6];
  int32_t readBlocks = 0, readProbes = 0;
  // A blocks count of 0 would leave the per-board rereading without a divisor.
  if (!TwoDigits(text + 7, readBlocks) || readBlocks == 0) {
    Assign_Strings(message, "Faulty Selector EEPROM string (2)");
    return false;
  }
  // Positions beyond 15 have no storage slot: 16 probes and more are refused.
  if (!TwoDigits(text + 10, readProbes)) {
    Assign_Strings(message, "Faulty Selector EEPROM string (3)");
    return false;
  }
  if (readProbes >= 16) {
    Assign_Strings(message, "Faulty Selector EEPROM string (4)");
    return false;
  }
  blocks = readBlocks;
  probes = readProbes;
  if (Debug_K5Selector) {
    WriteString_TermIO(" ProbeSelector: blocks = ");
    WriteInt_TermIO(blocks, 0);
    WriteString_TermIO(", probes = ");
    WriteInt_TermIO(probes, 0);
    WriteLn_TermIO();
  }
  return true;
}

bool ActivateSelector_K5Selector(StringRef message)
{
  const uint8_t noted = State_K5Types.ActiveBoard;
  // The selector string is read through board 0 first, and the active board is restored at the
  // end.
  SetK5Board_K5Panel(0);
  int32_t blocks = 0, probes = 0;
  bool ok = ReadSelectorText_K5Selector(blocks, probes, message);
  if (ok) {
    if (probes > MaxSelectors_K5Base) MaxSelectors_K5Base = probes;
    if (MaxSelectors_K5Base > 0) {
      // Once a selector is present, the digital lines are cut to 13 inputs and 5 outputs.
      if (MaxDigBitIn_K5Base > 13) MaxDigBitIn_K5Base = 13;
      if (MaxDigBitOut_K5Base > 5) MaxDigBitOut_K5Base = 5;
    }
    SetSelector_K5Panel(1);
  }
  for (int32_t b = 1; b < K5Boards_K5Base; ++b) {
    SetK5Board_K5Panel(uint8_t(b));
    // The string is reread on every board whose number is a multiple of the block count. For
    // example, 2 blocks reread it on boards 2, 4 and 6. Every board other than 0 is set to
    // position 1 whatever the outcome.
    if (ok && blocks > 0 && b % blocks == 0) {
      int32_t moreBlocks = 0, moreProbes = 0;
      ok = ReadSelectorText_K5Selector(moreBlocks, moreProbes, message);
      if (ok && moreProbes > MaxSelectors_K5Base) MaxSelectors_K5Base = moreProbes;
    }
    SetSelector_K5Panel(1);
  }
  if (State_K5Types.ActiveBoard != noted) SetK5Board_K5Panel(noted);
  // The result is that of the last read made, so a later failure overrides an earlier success.
  return ok;
}

void ClearSelector_K5Selector()
{
  // Only the mirror variables are reset; no word is sent to the selector.
  SelectorPosition_K5Selector = 0;
  SelectorBoard_K5Selector = 0;
  SelectorDacUnits_K5Selector = 0;
  SelectorEEPROM_K5Selector = false;
}
