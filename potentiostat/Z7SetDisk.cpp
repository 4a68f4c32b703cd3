/*
 * Maps each disk-amplifier setting onto switch bits and DAC writes in the shared register image,
 * through the z7set helpers. Switch setters change bits in SwitchState_Z7Set first and then send
 * the pairs they touched. A pair word carries both nibbles, so bits owned by other setters on the
 * same pair go out again unchanged; for example, s37 is shared by ElectrodeMode, CurrOutInput and
 * CurrentNotchFilter. Table setters check their code with Bad before touching anything. Some bits
 * follow the version letter, changing above 'H' and from 'L' on.
 */
#include "potentiostat/Z7SetDisk.h"

#include "potentiostat/Z7SetInternal.h"

namespace {

using namespace z7set;

// Indexed by range code 0-7. Codes 0-4 hold s24 at 8 while s25 steps through 5, 5, 3, 1, 0. Codes
// 5-7 clear s25 and move s24 to 4, 2, 1.
constexpr uint8_t RangeS24[8] = {8, 8, 8, 8, 8, 4, 2, 1};
constexpr uint8_t RangeS25[8] = {5, 5, 3, 1, 0, 0, 0, 0};
// Bandwidth code 0-3 to a single bit of s28: 0 is C, 1 is B, 2 is D, 3 is A.
constexpr uint8_t F1[4] = {4, 2, 8, 1};

}  // namespace

// Example, code 5: s34 bit 2 on, s24 = 4, s25 = 0. Send(24) and Send(25) both emit the 24/25 pair
// word, so it goes out twice.
void CurrentRange_Z7SetDisk(uint8_t code) {
  if (Bad(code > 7)) return;
  Bit(34, 2, code != 0);
  Set4Switches_Z7Set(24, RangeS24[code]);
  Set4Switches_Z7Set(25, RangeS25[code]);
  Send(34);
  Send(24);
  Send(25);
}

// Only the bits named here change, so s25 keeps bits 0-2 from the last CurrentRange. Example, code
// 10: s34 bits 1 and 2 on, s38 bit 3 off, s25 bit 3 on, and above 'H' s38 bit 1 on.
void ExtAmplCurrentRange_Z7SetDisk(uint8_t code) {
  if (Bad(code < 8 || code > 11)) return;
  Bit(34, 1, code == 8 || code == 10);
  Bit(34, 2, true);
  Bit(38, 3, code == 11);
  Bit(25, 3, code == 10 || code == 11);
  if (Letter() > 'H') Bit(38, 1, code == 9 || code == 10);
  Send(34);
  Send(38);
  Send(25);
}

void CurrF1Bandwidth_Z7SetDisk(uint8_t code) {
  if (Bad(code > 3)) return;
  Set4Switches_Z7Set(28, F1[code]);
  Send(28);
}

// s39 bit 2 is on for codes 0-2 and off for 3; s27 gets one bit, for example code 1 gives 2 (B).
void VoltageFilter_Z7SetDisk(uint8_t code) {
  if (Bad(code > 3)) return;
  static const uint8_t s27[4] = {4, 2, 1, 8};
  Bit(39, 2, code != 3);
  Set4Switches_Z7Set(27, s27[code]);
  Send(27);
  Send(39);
}

// Code 0 selects D; codes 1-3 select A, B and C.
void StimFilter_Z7SetDisk(uint8_t code) {
  if (Bad(code > 3)) return;
  static const uint8_t s29[4] = {8, 1, 2, 4};
  Set4Switches_Z7Set(29, s29[code]);
  Send(29);
}

// Address 21 is the odd half of pair 20/21, so its words go to 20 with data bit 6 set.
void StimFilterValue_Z7SetDisk(uint16_t value) { SendDAC12_Z7Set(21, value); }
void StimFilterBypass_Z7SetDisk(bool on) { BitSend(35, 2, on); }

// Codes 0-1 set s26 A or B with s36 clear, and 2-5 set one bit of s36. Code 6 sets s26 D, 7 and 9
// set s26 C, and 8 clears both. s26 goes out first.
void ControlBandwidth_Z7SetDisk(uint8_t code) {
  if (Bad(code > 9)) return;
  static const uint8_t s36[10] = {0, 0, 1, 2, 4, 8, 0, 0, 0, 0};
  static const uint8_t s26[10] = {1, 2, 0, 0, 0, 0, 8, 4, 0, 4};
  Set4Switches_Z7Set(36, s36[code]);
  Set4Switches_Z7Set(26, s26[code]);
  Send(26);
  Send(36);
}

// Inverted: turning a notch filter on clears its bit.
void VoltageNotchFilter_Z7SetDisk(bool on) { BitSend(38, 2, !on); }
void CurrentNotchFilter_Z7SetDisk(bool on) { BitSend(37, 3, !on); }
void CurrF2HighQ_Z7SetDisk(bool on) { BitSend(32, 1, on); }
void Remote_Z7SetDisk(bool on) { BitSend(32, 3, on); }

// Input 2 sets s30 bit 2, and input 1 sets bit 1 only before 'L'. Any other input clears the bits
// it may change.
void ExternalInput_Z7SetDisk(uint8_t input) {
  // From 'L' on, s30.b1 is the test-DAC path.
  if (Letter() < 'L') Bit(30, 1, input == 1);
  Bit(30, 2, input == 2);
  Send(30);
}

void Cell_Z7SetDisk(bool on) { BitSend(33, 0, on); }
void Standby_Z7SetDisk(bool on) { BitSend(33, 1, on); }
void OpenCellPotential_Z7SetDisk(bool on) { BitSend(33, 2, on); }
void AmplMode_Z7SetDisk(uint8_t mode) { BitSend(33, 3, mode == 1); }
void WorkingElectrode_Z7SetDisk(bool on) { BitSend(39, 0, on); }
void ElectrodeMode_Z7SetDisk(uint8_t mode) { BitSend(37, 0, mode == 0); }

// Inverted, and ignored up to version letter 'H'.
void MuxPathSwitch_Z7SetDisk(bool on) {
  if (Letter() > 'H') BitSend(35, 3, !on);
}

// Example, channel 9: s41 = 9. Above 'H' bit 3 is stored inverted, giving 1; up to 'H' it stays 9.
void MuxChannel_Z7SetDisk(uint8_t channel) {
  Set4Switches_Z7Set(41, channel & 15);
  if (Letter() > 'H') Bit(41, 3, (channel & 8) == 0);
  Send(41);
}

// One-hot over s31 bits 0, 2 and 3 for inputs 2, 0 and 1. Other values clear all three, and bit 1
// (test integrator) is kept.
void F2Input_Z7SetDisk(uint8_t input) {
  Bit(31, 0, input == 2);
  Bit(31, 2, input == 0);
  Bit(31, 3, input == 1);
  Send(31);
}

void CurrOutInput_Z7SetDisk(uint8_t input) {
  Bit(37, 1, input == 0);
  Bit(37, 2, input == 1);
  Send(37);
}

void ExternalPreAmplifier_Z7SetDisk(bool on) { BitSend(38, 0, on); }

void TestIntegrator_Z7SetDisk(bool on) {
  BitSend(31, 1, on);
  BitSend(35, 1, on);
}

// Value bits 0 and 1 go to s68 bits 2 and 3; value 2 clears bit 2 and sets bit 3. The pair word
// also carries s69.
void TRangeSwitches_Z7SetDisk(uint16_t value) {
  Bit(68, 2, (value & 1) != 0);
  Bit(68, 3, (value & 2) != 0);
  Send(68);
}

void ProbeSpeed_Z7SetDisk(bool on) { BitSend(69, 1, on); }
void EEPROMSelect_Z7SetDisk(bool on) { BitSend(32, 0, on); }
void GalSlow_Z7SetDisk(bool on) { BitSend(32, 2, on); }
void IRCompensationOn_Z7SetDisk(bool on) { BitSend(30, 3, on); }
void TestDacToStimInput_Z7SetDisk(bool on) { BitSend(30, 1, on); }

// Code 0 sets both bits, code 1 clears s39 bit 1, and code 2 clears s34 bit 0. Each bit is sent as
// soon as it is set.
void StimInScale_Z7SetDisk(uint8_t code) {
  BitSend(39, 1, code != 1);
  BitSend(34, 0, code != 2);
}

// Code 0 clears both bits, code 1 sets s39 bit 3, and code 2 sets s35 bit 0.
void VoltageOutScale_Z7SetDisk(uint8_t code) {
  BitSend(39, 3, code == 1);
  BitSend(35, 0, code == 2);
}

void CurrBooster_Z7SetDisk(bool on) { BitSend(34, 3, !on); }

void CurrF2OffsetDac_Z7SetDisk(uint16_t value) { SendDAC8_Z7Set(6, value); }
void CurrAmpGainDac_Z7SetDisk(uint16_t value) { SendDAC8_Z7Set(7, value); }
void CurrF2Part1Dacs_Z7SetDisk(uint16_t value) {
  SendDAC8_Z7Set(10, value);
  SendDAC8_Z7Set(11, value);
}
void CurrF2Part2Dacs_Z7SetDisk(uint16_t value) {
  SendDAC8_Z7Set(12, value);
  SendDAC8_Z7Set(13, value);
}
// Series at 65 is written before feedback at 64.
void TFastDacs_Z7SetDisk(uint16_t series, uint16_t feedback) {
  SendDAC8_Z7Set(65, series);
  SendDAC8_Z7Set(64, feedback);
}
void TSlowDacs_Z7SetDisk(uint16_t series, uint16_t feedback) {
  SendDAC8_Z7Set(67, series);
  SendDAC8_Z7Set(66, feedback);
}
void ClampGainIntegrator_Z7SetDisk(uint16_t value) { SendDAC8_Z7Set(70, value); }
void ClampGainValue_Z7SetDisk(uint16_t value) { SendDAC8_Z7Set(71, value); }
// The DAC12 setters share pairs 0/1, 4/5, 16/17, 18/19, 20/21 and 22/23, and the even address is
// the first half.
void IRCompensationOffsetDac_Z7SetDisk(uint16_t value) { SendDAC12_Z7Set(0, value); }
void IRCompensationGainDac_Z7SetDisk(uint16_t value) { SendDAC12_Z7Set(20, value); }
void DiffAmpOffsetDac_Z7SetDisk(uint16_t value) { SendDAC12_Z7Set(1, value); }
void CurrAmpOffsetDac_Z7SetDisk(uint16_t value) { SendDAC12_Z7Set(17, value); }
void CoAmpOffsetDac_Z7SetDisk(uint16_t value) { SendDAC12_Z7Set(18, value); }
void UweUreOffsetDac_Z7SetDisk(uint16_t value) { SendDAC12_Z7Set(19, value); }
void RefElectrodeOffsetDac_Z7SetDisk(uint16_t value) { SendDAC12_Z7Set(22, value); }
void VpOffsetDac_Z7SetDisk(uint16_t value) { SendDAC12_Z7Set(23, value); }
void ProbeOffsetDac_Z7SetDisk(uint16_t value) { SendDAC12_Z7Set(16, value); }
void HFCompDac_Z7SetDisk(uint16_t value) { SendDAC12_Z7Set(4, value); }
void GainTrimDac_Z7SetDisk(uint16_t value) { SendDAC12_Z7Set(5, value); }
