/*
 * Keeps a shadow of the board's 48 registers in SwitchState_K5Set and turns each change into
 * 16-bit command words. Switch setters first change bits through Set1Switch_K5Set or
 * Set4Switches_K5Set, then call SendSwitchValue_K5Set, which packs an even/odd register pair into
 * one data byte. DAC setters store the value and send it at once: one word for an 8-bit DAC, four
 * for a 12-bit DAC. Send prints each word when DebugWrite_K5Set is set and passes it to
 * SendByte_K5AD only when SendToHardware_K5Set is set, so with both false only the shadow changes.
 * InitModule_K5Set resets the shadow and flags; InitHardware_K5Set drives a fixed start-up
 * sequence.
 */
#include "patchclamp/K5Set.h"

#include "daq/Brio.h"
#include "patchclamp/K5AD.h"
#include "patchclamp/K5Base.h"
#include "patchclamp/K5Error.h"
#include "patchclamp/K5Panel.h"
#include "patchclamp/K5Selector.h"
#include "patchclamp/K5Types.h"
#include "runtime/Decode.h"
#include "runtime/TermIO.h"
#include "storage/TellTaleFile.h"

// One entry per register number. Switch entries use bits 0..3; DAC entries hold the last value
// sent. Switch words are built from this shadow, so an entry must always match the board or the
// partner register of a pair is resent wrong.
uint16_t SwitchState_K5Set[Registers_K5Set] = {};
bool DebugWrite_K5Set = false;
bool SendToHardware_K5Set = false;

namespace {

// The two outputs are independent. With debug on and hardware off, the command stream is only
// printed, so it can be inspected without a board.
void Send(uint16_t word)
{
  if (DebugWrite_K5Set) {
    WriteSet16_TermIO(word, 16);
    WriteString_TermIO("   ");
  }
  if (SendToHardware_K5Set) SendByte_K5AD(word);
}

// Upper-case labels mark words that really go to the board; lower-case labels mark words that are
// only printed.
void Label(const char* upper, const char* lower)
{
  WriteString_TermIO(ConstStringRef(SendToHardware_K5Set ? upper : lower, 15));
}

void SetBit(int32_t reg, int32_t bit, bool on) { Set1Switch_K5Set(reg, bit, on); }
// Example: Bit(6, 1) is (6 >> 1) & 1 = 1, so true.
bool Bit(int32_t v, int32_t k) { return ((v >> k) & 1) != 0; }

// The board version letter decides several polarity and register choices below; 0 means no letter
// is known.
char Letter() { return State_K5Types.BoardVersion; }

void AppendInt(StringRef text, int32_t value, int32_t width)
{
  char number[32] = {};
  Integer_Decode(value, number, width);
  Concat_Strings(text, number);
}

// The current-clamp activation step of CCMode_K5Set.
void ActivateCC(bool on)
{
  const char letter = Letter();
  // On boards A, B and P this bit has the opposite polarity, so entering current clamp clears it
  // there and sets it on other boards.
  SetBit(32, 3, (letter == 'A' || letter == 'B' || letter == 'P') ? !on : on);
  SendSwitchValue_K5Set(32);
  // Register 24 bit 3 is driven only on boards that IsKova5Letter_K5Base does not accept.
  if (!IsKova5Letter_K5Base(letter)) {
    SetBit(24, 3, on);
    SendSwitchValue_K5Set(24);
  }
  SetBit(40, 1, !on);
  SendSwitchValue_K5Set(40);
}

}  // namespace

// An out-of-range register is silently ignored. Only bits 0..3 ever reach the board, because
// SwitchValueToSend_K5Set masks each entry with 15.
void Set1Switch_K5Set(int32_t reg, int32_t bit, bool on)
{
  if (reg < 0 || reg >= Registers_K5Set) return;
  if (on)
    SwitchState_K5Set[reg] = uint16_t(SwitchState_K5Set[reg] | (1u << bit));
  else
    SwitchState_K5Set[reg] = uint16_t(SwitchState_K5Set[reg] & ~(1u << bit));
}

// Replaces all four bits at once instead of changing one, keeping only the low nibble. For
// example, 0x1F is stored as 15.
void Set4Switches_K5Set(int32_t reg, uint16_t value)
{
  if (reg < 0 || reg >= Registers_K5Set) return;
  SwitchState_K5Set[reg] = value & 15;
}

// Puts the address in bits 8..13 and the data in bits 0..7. Example: address 40, data 0x35 gives
// 0x2800 | 0x35 = 0x2835. Address bits above 63 are dropped, so 64 becomes address 0.
uint16_t ByteToSend_K5Set(int32_t address, int32_t data)
{
  return uint16_t((data & 255) | ((address * 256) & 0x3F00));
}

// Switch registers travel in pairs: the even register fills the low nibble and the odd one the
// high nibble. Example: reg 33 gives e = 32 and data = state[33] * 16 + state[32]. Changing either
// register therefore resends both.
uint16_t SwitchValueToSend_K5Set(int32_t reg)
{
  const int32_t e = reg & 0xFE;
  const int32_t data = (SwitchState_K5Set[e + 1] & 15) * 16 + (SwitchState_K5Set[e] & 15);
  return ByteToSend_K5Set(e, data);
}

// The shadow is updated before sending. ByteToSend_K5Set keeps only the low 8 bits of the value,
// and reg is not range-checked here.
void SendDAC8_K5Set(int32_t reg, uint16_t value)
{
  SwitchState_K5Set[reg] = value;
  if (DebugWrite_K5Set) Label("  DAC8     ", "  dac8     ");
  Send(ByteToSend_K5Set(reg, value));
  if (DebugWrite_K5Set) {
    WriteDac_K5Set(reg);
    WriteLn_TermIO();
  }
}

// The 12-bit value goes out as three nibbles, low first, all at the even address. Bits 4-5 carry
// the nibble index and bit 6 is set for an odd register. A fourth word with index 3 (48) follows.
// Example: reg 15, value 0xABC gives address 14 and odd = 64, and the words 0x0E4C, 0x0E5B,
// 0x0E6A, 0x0E70.
void SendDAC12_K5Set(int32_t reg, uint16_t value)
{
  SwitchState_K5Set[reg] = value;
  const int32_t address = reg & 0xFE;
  const int32_t odd = (reg & 1) != 0 ? 64 : 0;
  if (DebugWrite_K5Set) Label("  DAC12    ", "  dac12    ");
  for (int32_t k = 0; k < 3; ++k) {
    Send(ByteToSend_K5Set(address, ((value >> (4 * k)) & 15) + 16 * k + odd));
    if (DebugWrite_K5Set) {
      if (k == 0) WriteDac_K5Set(reg);
      WriteLn_TermIO();
    }
  }
  Send(ByteToSend_K5Set(address, 48 + odd));
  if (DebugWrite_K5Set) WriteLn_TermIO();
}

// The data byte still holds both nibbles of the pair, but the address bits are replaced by reg
// itself. Example: reg 33 is sent with address 0x2100, not 0x2000.
void SendSwitchValue_K5Set(int32_t reg)
{
  if (DebugWrite_K5Set) Label("  SWITCH   ", "  switch   ");
  const uint16_t word = SwitchValueToSend_K5Set(reg);
  Send(uint16_t((word & 0x00FF) | ByteToSend_K5Set(reg, 0)));
  if (DebugWrite_K5Set) {
    WriteSwitch_K5Set(reg);
    WriteLn_TermIO();
  }
}

// Register ranges: 0..13 give 0, 14..23 give 1, 24..46 give 2, 47 gives 3, and anything else gives
// 4.
int32_t IC_Kind_K5Set(int32_t n)
{
  if (n < 0) return 4;
  if (n <= 13) return 0;
  if (n <= 23) return 1;
  if (n <= 46) return 2;
  if (n == 47) return 3;
  return 4;
}

void IC_Name_K5Set(int32_t n, StringRef text)
{
  static const char* const names[Registers_K5Set] = {
      "IC7A ", "IC7B ", "IC8A ", "IC8B ", "IC34A", "IC34B", "IC25A", "IC25B", "IC56A", "IC56B",
      "IC22A", "IC22B", "IC24A", "IC24B", "IC77A", "IC77B", "IC4A ", "IC4B ", "IC12A", "IC12B",
      "IC50A", "IC50B", "IC41A", "IC41B", "IC75 ", "IC80 ", "IC2  ", "IC14 ", "IC10 ", "IC96 ",
      "IC16 ", "IC18 ", "IC32 ", "IC38 ", "IC51 ", "L1   ", "IC55 ", "IC58 ", "IC45 ", "IC26 ",
      "L3   ", "L4   ", "IC66 ", "IC57 ", "IC88 ", "Ext  ", "L5   ", "free "};
  Assign_Strings(text, ConstStringRef(n >= 0 && n < Registers_K5Set ? names[n] : "???? ", 5));
}

// Example: register 33 holding 5 (bits 0 and 2) gives its name, then "[33]" and " A-C-". Each set
// bit shows its letter A..D and each clear bit shows '-'.
void SwitchToString_K5Set(int32_t n, StringRef text)
{
  IC_Name_K5Set(n, text);
  Concat_Strings(text, "[");
  AppendInt(text, n, 2);
  Concat_Strings(text, "]");
  char bits[6] = " ----";
  // Out-of-range numbers show as all switches off rather than reading past the shadow.
  const uint16_t value = n >= 0 && n < Registers_K5Set ? SwitchState_K5Set[n] : 0;
  for (int32_t k = 0; k < 4; ++k)
    if (Bit(value, k)) bits[1 + k] = char('A' + k);
  Concat_Strings(text, bits);
}

void DacToString_K5Set(int32_t n, StringRef text)
{
  IC_Name_K5Set(n, text);
  Concat_Strings(text, "[");
  AppendInt(text, n, 2);
  Concat_Strings(text, "]");
  AppendInt(text, n >= 0 && n < Registers_K5Set ? SwitchState_K5Set[n] : 0, 5);
}

void WriteSwitch_K5Set(int32_t n)
{
  char text[81] = {};
  SwitchToString_K5Set(n, text);
  WriteString_TermIO(text);
}

void WriteDac_K5Set(int32_t n)
{
  char text[81] = {};
  DacToString_K5Set(n, text);
  WriteString_TermIO(text);
}

// Each row pairs DAC register n with switch register n + 24, so the 24 rows cover all 48
// registers. Selector position and board are shown one-based.
void WriteState_K5Set()
{
  WriteLn_TermIO();
  for (int32_t n = 0; n <= 23; ++n) {
    WriteDac_K5Set(n);
    WriteString_TermIO("        ");
    WriteSwitch_K5Set(n + 24);
    WriteLn_TermIO();
  }
  if (MaxSelectors_K5Base > 0) {
    WriteString_TermIO("Selector_pos= ");
    WriteInt_TermIO(SelectorPosition_K5Selector + 1, 0);
    WriteString_TermIO(", board= ");
    WriteInt_TermIO(SelectorBoard_K5Selector + 1, 0);
    WriteString_TermIO(", DA-units= ");
    WriteInt_TermIO(SelectorDacUnits_K5Selector, 4);
    WriteString_TermIO(", EEPROM= ");
    if (SelectorEEPROM_K5Selector)
      WriteString_TermIO(" TRUE");
    else
      WriteString_TermIO("FALSE");
    WriteLn_TermIO();
  }
}

// Two-bit code in bits 2 and 3 of register 40. For example, v = 2 sets bit 3 only.
void ProbeResistor_K5Set(int32_t v)
{
  SetBit(40, 2, Bit(v, 0));
  SetBit(40, 3, Bit(v, 1));
  SendSwitchValue_K5Set(40);
}
void ProbeSpeed_K5Set(bool on) { SetBit(40, 0, on); SendSwitchValue_K5Set(40); }
// Inverted: turning bath sense on clears bit 0.
void BathSense_K5Set(bool on) { SetBit(29, 0, !on); SendSwitchValue_K5Set(29); }
void CFastHigh_K5Set(bool on) { SetBit(29, 2, on); SendSwitchValue_K5Set(29); }
void VrefX2_K5Set(bool on) { SetBit(29, 3, on); SendSwitchValue_K5Set(29); }
void F2ImonBypass_K5Set(bool on) { SetBit(29, 1, on); SendSwitchValue_K5Set(29); }
// Bits 0 and 1 are always written as opposites, so exactly one of the two paths is selected.
void TestDacToProbeOut_K5Set(bool on)
{
  SetBit(26, 0, !on);
  SetBit(26, 1, on);
  SendSwitchValue_K5Set(26);
}
void TRangeSwitches_K5Set(int32_t v)
{
  SetBit(26, 2, Bit(v, 0));
  SetBit(26, 3, Bit(v, 1));
  SendSwitchValue_K5Set(26);
}
void HFCompSwitches_K5Set(int32_t v)
{
  SetBit(27, 0, Bit(v, 0));
  SetBit(27, 1, Bit(v, 1));
  SendSwitchValue_K5Set(27);
}
void TestDacToOutputAmp_K5Set(bool on)
{
  SetBit(27, 2, !on);
  SetBit(27, 3, on);
  SendSwitchValue_K5Set(27);
}
// One-hot code, with i masked to 0..3. For example, i = 5 selects bit 1. All other bits of
// register 28 are cleared.
void Filter1_K5Set(int32_t i)
{
  Set4Switches_K5Set(28, uint16_t(1u << (i & 3)));
  SendSwitchValue_K5Set(28);
}
void OutputFilter_K5Set(int32_t v)
{
  SetBit(30, 0, Bit(v, 0));
  SetBit(30, 1, Bit(v, 1));
  SendSwitchValue_K5Set(30);
}
void TestDacOutAmpShunt_K5Set(bool on) { SetBit(30, 3, on); SendSwitchValue_K5Set(30); }

// The gain is split over two registers. Bit 2 of register 30 is high for gains 1, 2 and 4 and low
// for 10, 20 and 40. Bits 0 and 1 of register 31 follow the same 1/2/4 pattern in both decades.
// Any other gain sets error 25 and changes nothing. Registers 30 and 31 form one pair, so two
// words carry the same data byte.
void OutputAmpGain_K5Set(int32_t g)
{
  bool b0, b1, b2;
  switch (g) {
    case 1: b0 = false, b1 = false, b2 = true; break;
    case 2: b0 = true, b1 = false, b2 = true; break;
    case 4: b0 = true, b1 = true, b2 = true; break;
    case 10: b0 = false, b1 = false, b2 = false; break;
    case 20: b0 = true, b1 = false, b2 = false; break;
    case 40: b0 = true, b1 = true, b2 = false; break;
    default: Error_K5Error = 25; return;
  }
  SetBit(31, 0, b0);
  SetBit(31, 1, b1);
  SetBit(30, 2, b2);
  SendSwitchValue_K5Set(30);
  SendSwitchValue_K5Set(31);
}

void Filter2Source_K5Set(bool a, bool b, bool c)
{
  SetBit(31, 2, a);
  SetBit(31, 3, b);
  SetBit(44, 2, c);
  SendSwitchValue_K5Set(31);
  SendSwitchValue_K5Set(44);
}
// One-hot: s = 0 sets bit 2, s = 1 bit 1 and s = 2 bit 0. Any other value clears all three.
void StimSource_K5Set(int32_t s)
{
  SetBit(32, 0, s == 2);
  SetBit(32, 1, s == 1);
  SetBit(32, 2, s == 0);
  SendSwitchValue_K5Set(32);
}
void StimFilter_K5Set(bool on) { SetBit(33, 2, on); SendSwitchValue_K5Set(33); }
void VmonX100_K5Set(bool on) { SetBit(33, 0, on); SendSwitchValue_K5Set(33); }
// Acts only on boards C and D. It drives the same bit as VmonX100_K5Set with inverted polarity, so
// whichever of the two is called last decides that bit.
void CCFastSpeed_K5Set(bool on)
{
  if (Letter() != 'C' && Letter() != 'D') return;
  SetBit(33, 0, !on);
  SendSwitchValue_K5Set(33);
}
void ExtCCStim_K5Set(bool on) { SetBit(24, 1, on); SendSwitchValue_K5Set(24); }

// The order matters. Switching off undoes the activation step before the mode bits of register 33
// change. Switching on changes the mode bits first and activates afterwards.
void CCMode_K5Set(bool on)
{
  if (!on) ActivateCC(on);
  SetBit(33, 1, !on);
  SetBit(33, 3, on);
  SendSwitchValue_K5Set(33);
  if (on) ActivateCC(on);
}

// Does nothing for letter 0, C or Z. On A, B and P the two-bit code is split: v bit 1 goes to
// register 32 bit 3, which ActivateCC also writes, and v bit 0 goes to register 33 bit 0. Board D
// takes v bit 0 directly; every other letter takes it inverted.
void CCScale_K5Set(int32_t v)
{
  const char letter = Letter();
  if (letter == 0 || letter == 'C' || letter == 'Z') return;
  if (letter == 'A' || letter == 'B' || letter == 'P') {
    SetBit(32, 3, Bit(v, 1));
    SendSwitchValue_K5Set(32);
    SetBit(33, 0, Bit(v, 0));
    SendSwitchValue_K5Set(33);
  } else if (letter == 'D') {
    SetBit(24, 0, Bit(v, 0));
    SendSwitchValue_K5Set(24);
  } else {
    SetBit(24, 0, !Bit(v, 0));
    SendSwitchValue_K5Set(24);
  }
}

void LowGainCClamp_K5Set(bool on) { SetBit(44, 0, on); SendSwitchValue_K5Set(44); }
void GentleSwitch_K5Set(bool on) { SetBit(44, 1, on); SendSwitchValue_K5Set(44); }
// Only indices 1..5 select a code; 0 and out-of-range values clear the register. For example, i =
// 3 gives 8, which is bit 3 only.
void CCTrackTau_K5Set(int32_t i)
{
  static const uint16_t codes[6] = {0, 14, 12, 8, 13, 9};
  Set4Switches_K5Set(25, i >= 1 && i <= 5 ? codes[i] : 0);
  SendSwitchValue_K5Set(25);
}
void CCTrackDac_K5Set(uint16_t v) { SendDAC12_K5Set(14, v); }
void CCOffsetDac_K5Set(uint16_t v) { SendDAC12_K5Set(15, v); }
void VpOffsetDac_K5Set(uint16_t v) { SendDAC12_K5Set(16, v); }
void ProbeOffsetDac_K5Set(uint16_t v) { SendDAC12_K5Set(17, v); }
void HFCompDac_K5Set(uint16_t v) { SendDAC12_K5Set(18, v); }
void GainTrimDac_K5Set(uint16_t v) { SendDAC12_K5Set(19, v); }
void CSlowDac_K5Set(uint16_t v) { SendDAC12_K5Set(20, v); }
void GSeriesDac_K5Set(uint16_t v) { SendDAC12_K5Set(21, v); }
void GLeakDac_K5Set(uint16_t v) { SendDAC12_K5Set(22, v); }
// Register 23 is shared: it is the Rs compensation DAC on boards other than Y and the reference
// gain trim DAC on Y. The setter that does not fit the board does nothing.
void RsCompDac_K5Set(uint16_t v)
{
  if (Letter() != 'Y') SendDAC12_K5Set(23, v);
}
void RefGainTrimDac_K5Set(uint16_t v)
{
  if (Letter() == 'Y') SendDAC12_K5Set(23, v);
}
// The first argument goes to the odd register and is sent first.
void TFastDacs_K5Set(uint16_t a, uint16_t b)
{
  SendDAC8_K5Set(1, a);
  SendDAC8_K5Set(0, b);
}
void TSlowDacs_K5Set(uint16_t a, uint16_t b)
{
  SendDAC8_K5Set(3, a);
  SendDAC8_K5Set(2, b);
}
void StimScaleDacs_K5Set(uint16_t a, uint16_t b)
{
  SendDAC8_K5Set(4, a);
  SendDAC8_K5Set(5, b);
}
void F2OffsetDac_K5Set(uint16_t v) { SendDAC8_K5Set(6, v); }
void CSlowFractionDac_K5Set(uint16_t v) { SendDAC8_K5Set(7, v); }
void CFastAmp2Dac_K5Set(uint16_t v) { SendDAC8_K5Set(8, v); }
void CFastAmp1Dac_K5Set(uint16_t v) { SendDAC8_K5Set(9, v); }
// Both DACs of the pair receive the same value.
void F2Part1Dacs_K5Set(uint16_t v)
{
  SendDAC8_K5Set(10, v);
  SendDAC8_K5Set(11, v);
}
void F2Part2Dacs_K5Set(uint16_t v)
{
  SendDAC8_K5Set(12, v);
  SendDAC8_K5Set(13, v);
}
// Five-bit code: the low nibble fills register 34 and bit 4 goes to bit 0 of register 35. For
// example, v = 0x13 gives register 34 = 3 with bit 0 of register 35 set.
void CSlowSwitches_K5Set(int32_t v)
{
  SetBit(35, 0, Bit(v, 4));
  Set4Switches_K5Set(34, uint16_t(v & 15));
  SendSwitchValue_K5Set(34);
  SendSwitchValue_K5Set(35);
}
// Three bits over two registers: v bits 0 and 1 go to register 42, and v bit 2 goes to bit 3 of
// register 43.
void CSlowInjCaps_K5Set(int32_t v)
{
  SetBit(42, 0, Bit(v, 0));
  SetBit(42, 1, Bit(v, 1));
  SetBit(43, 3, Bit(v, 2));
  SendSwitchValue_K5Set(42);
  SendSwitchValue_K5Set(43);
}
void GSeriesSwitches_K5Set(int32_t v)
{
  SetBit(35, 1, Bit(v, 0));
  SetBit(35, 2, Bit(v, 1));
  SetBit(35, 3, Bit(v, 2));
  SendSwitchValue_K5Set(35);
}
void CFastTau2Switches_K5Set(int32_t v)
{
  // Set4Switches_K5Set keeps only the low nibble of v.
  Set4Switches_K5Set(36, uint16_t(v));
  SendSwitchValue_K5Set(36);
}
void CFastAmp2Switches_K5Set(int32_t v)
{
  Set4Switches_K5Set(37, uint16_t(v));
  SendSwitchValue_K5Set(37);
}
void CFastAmp1Switches_K5Set(int32_t v)
{
  SetBit(43, 2, Bit(v, 2));
  SetBit(43, 1, Bit(v, 1));
  SetBit(43, 0, Bit(v, 0));
  SendSwitchValue_K5Set(43);
}
void GLeakSwitch_K5Set(int32_t v) { SetBit(38, 0, Bit(v, 0)); SendSwitchValue_K5Set(38); }
void RsCompSwitch_K5Set(int32_t v) { SetBit(38, 2, Bit(v, 0)); SendSwitchValue_K5Set(38); }
// Bit 1 of register 38 is shared: it means Rs compensation on boards other than Y and reference
// gain trim on Y.
void RsCompOn_K5Set(bool on)
{
  if (Letter() == 'Y') return;
  SetBit(38, 1, on);
  SendSwitchValue_K5Set(38);
}
void RefGainTrimOn_K5Set(bool on)
{
  if (Letter() != 'Y') return;
  SetBit(38, 1, on);
  SendSwitchValue_K5Set(38);
}
void RsCompSlow_K5Set(bool on) { SetBit(38, 3, on); SendSwitchValue_K5Set(38); }
void Filter2HighQ_K5Set(bool on) { SetBit(39, 0, on); SendSwitchValue_K5Set(39); }
void MuxGainx64_K5Set(bool on) { SetBit(39, 1, on); SendSwitchValue_K5Set(39); }
void TestIntegratorSource_K5Set(int32_t v)
{
  SetBit(39, 2, Bit(v, 0));
  SetBit(39, 3, Bit(v, 1));
  SendSwitchValue_K5Set(39);
}
void TestIntInjCaps_K5Set(int32_t v)
{
  SetBit(42, 2, Bit(v, 0));
  SetBit(42, 3, Bit(v, 1));
  SendSwitchValue_K5Set(42);
}
void MuxChannel_K5Set(int32_t v)
{
  Set4Switches_K5Set(41, uint16_t(v));
  SendSwitchValue_K5Set(41);
}
// One-hot latch for boards 0..3. Any other value releases all four.
void K5BoardLatch_K5Set(int32_t b)
{
  Set4Switches_K5Set(46, b >= 0 && b < 4 ? uint16_t(1u << b) : 0);
  SendSwitchValue_K5Set(46);
}
void TestDacOut_K5Set(bool on) { SetBit(45, 0, on); SendSwitchValue_K5Set(45); }
// Inverted: turning it on clears bit 2.
void QMuxAdc_K5Set(bool on) { SetBit(45, 2, !on); SendSwitchValue_K5Set(45); }
// Bit 3 is also driven by EEPROMDataPath_K5Set, so the later call decides it.
void ExtensionEEPROMSelect_K5Set(bool on)
{
  SetBit(45, 1, !on);
  SetBit(45, 3, on);
  SendSwitchValue_K5Set(45);
}
void EEPROMDataPath_K5Set(bool on) { SetBit(45, 3, on); SendSwitchValue_K5Set(45); }
void EEPROMSelect_K5Set(bool on)
{
  // The select line has inverted polarity when EEPROMKind is 2.
  SetBit(24, 2, State_K5Types.EEPROMKind == 2 ? !on : on);
  SendSwitchValue_K5Set(24);
}
void InitFree_K5Set()
{
  Set4Switches_K5Set(47, 0);
  SendSwitchValue_K5Set(47);
}

// Zeroes the Brio DACs and deselects the EEPROM first. It then forces the register 24 and register
// 32 bits used by current clamp low before the clamp setters run. The panel's default state is
// loaded between two groups of setters, so the settings after it are sent last. VrefX2 follows
// ForceVrefX2_K5Base, while CFastHigh is only ever turned on here.
void InitHardware_K5Set()
{
  ZeroDacs_Brio();
  EEPROMSelect_K5Set(false);
  EEPROMDataPath_K5Set(false);
  SetBit(24, 2, false);
  SetBit(24, 3, false);
  SendSwitchValue_K5Set(24);
  SetBit(32, 3, false);
  SendSwitchValue_K5Set(32);
  ExtCCStim_K5Set(false);
  CCTrackTau_K5Set(0);
  CCTrackDac_K5Set(2047);
  StimSource_K5Set(0);
  CCMode_K5Set(false);
  CCScale_K5Set(0);
  MuxGainx64_K5Set(false);
  CSlowDac_K5Set(4080);
  CSlowSwitches_K5Set(0);
  TestDacOutAmpShunt_K5Set(false);
  GetDefaultState_K5Panel();
  LoadTheState_K5Panel();
  StimFilter_K5Set(false);
  HFCompDac_K5Set(1024);
  GainTrimDac_K5Set(1024);
  ProbeOffsetDac_K5Set(2048);
  TFastDacs_K5Set(128, 255);
  TSlowDacs_K5Set(128, 255);
  HFCompSwitches_K5Set(0);
  TRangeSwitches_K5Set(0);
  F2Part1Dacs_K5Set(30);
  F2Part2Dacs_K5Set(30);
  Filter2HighQ_K5Set(false);
  F2OffsetDac_K5Set(128);
  VrefX2_K5Set(ForceVrefX2_K5Base);
  if (ForceCFastHigh_K5Base) CFastHigh_K5Set(true);
}

// No word goes to the board until SendToHardware_K5Set is set elsewhere. Debug printing is on only
// if the tell-tale file K5Debug.On exists and holds a number below 1.
void InitModule_K5Set()
{
  SendToHardware_K5Set = false;
  DebugWrite_K5Set = Exists_TellTaleFile("K5Debug.On") && Number_TellTaleFile("K5Debug.On") < 1.0;
  for (uint16_t& r : SwitchState_K5Set) r = 0;
}
