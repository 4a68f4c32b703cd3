/*
 * Maps ring-amplifier settings onto the register image in the same manner as the disk setters,
 * using the second amplifier's addresses. Several bits follow the version letter, with separate
 * layouts above 'H' and up to it. Pairs are shared between setters; for example, s57 holds
 * CurrentNotchFilter, CurrOutInput and, above 'H', an external range bit. Each send therefore
 * repeats the others' current bits.
 */
#include "potentiostat/Z7SetRing.h"

#include "potentiostat/Z7SetInternal.h"

namespace {

using namespace z7set;

// Codes 0-3 use s63 (4, 4, 2, 1) with s62 clear, and codes 4-7 use s62 (8, 4, 2, 1) with s63
// clear.
constexpr uint8_t RangeS62[8] = {0, 0, 0, 0, 8, 4, 2, 1};
constexpr uint8_t RangeS63[8] = {4, 4, 2, 1, 0, 0, 0, 0};
constexpr uint8_t F1[4] = {4, 2, 8, 1};

}  // namespace

void CurrentRange_Z7SetRing(uint8_t code) {
  if (Bad(code > 7)) return;
  Bit(8, 2, code != 0);
  Set4Switches_Z7Set(62, RangeS62[code]);
  Set4Switches_Z7Set(63, RangeS63[code]);
  Send(8);
  Send(62);
  Send(63);
}

// Example, code 10 above 'H': s8 bits 1-3 on, s58 bit 3 off, s60 bit 0 off, s57 bit 0 on, and s63
// bit 3 off. Up to 'H', s63 bit 3 is on for codes 10 and 11. Pairs 60 and 57 are sent before 8, 58
// and 63.
void ExtAmplCurrentRange_Z7SetRing(uint8_t code) {
  if (Bad(code < 8 || code > 11)) return;
  const bool x = code == 8 || code == 10;
  Bit(8, 1, x);
  Bit(8, 2, true);
  Bit(8, 3, x);
  Bit(58, 3, code == 11);
  if (Letter() > 'H') {
    Bit(60, 0, code == 8);
    Bit(57, 0, code == 9 || code == 10);
    Bit(63, 3, code == 11);
    Send(60);
    Send(57);
  } else {
    Bit(63, 3, code == 10 || code == 11);
  }
  Send(8);
  Send(58);
  Send(63);
}

void CurrF1Bandwidth_Z7SetRing(uint8_t code) {
  if (Bad(code > 3)) return;
  Set4Switches_Z7Set(52, F1[code]);
  Send(52);
}

// Above 'H', codes 1 and 2 set s59 bit 1 and code 0 sets bit 2. Up to 'H', code 2 sets bit 1 and
// code 1 sets bit 2. Code 3 clears both either way.
void VoltageFilter_Z7SetRing(uint8_t code) {
  if (Bad(code > 3)) return;
  static const uint8_t s9[4] = {4, 2, 1, 8};
  Set4Switches_Z7Set(9, s9[code]);
  if (Letter() > 'H') {
    Bit(59, 1, code == 1 || code == 2);
    Bit(59, 2, code == 0);
  } else {
    Bit(59, 1, code == 2);
    Bit(59, 2, code == 1);
  }
  Send(9);
  Send(59);
}

// No range check: code 9 sets s60 bit 1 and any other code clears it.
void ControlBandwidth_Z7SetRing(uint8_t code) { BitSend(60, 1, code == 9); }
void VoltageNotchFilter_Z7SetRing(bool on) { BitSend(56, 0, !on); }
void CurrentNotchFilter_Z7SetRing(bool on) { BitSend(57, 3, !on); }
void CurrF2HighQ_Z7SetRing(bool on) { BitSend(56, 1, on); }
void Remote_Z7SetRing(bool on) { BitSend(56, 3, on); }

// Input 2 sets s58 bit 1 and input 1 sets bit 2, the other way round from the disk's s30.
void ExternalInput_Z7SetRing(uint8_t input) {
  Bit(58, 1, input == 2);
  Bit(58, 2, input == 1);
  Send(58);
}

void OpenCellPotential_Z7SetRing(bool on) {
  BitSend(54, 2, on);
  BitSend(60, 3, on);
}

void WorkingElectrode_Z7SetRing(bool on) { BitSend(59, 0, on); }
void MuxPathSwitch_Z7SetRing(bool on) { BitSend(54, 3, on); }

// Low nibble of channel into s61, with bit 3 inverted above 'H'.
void RingMuxChannel_Z7SetRing(uint8_t channel) {
  Set4Switches_Z7Set(61, channel & 15);
  if (Letter() > 'H') Bit(61, 3, (channel & 8) == 0);
  Send(61);
}

void F2Input_Z7SetRing(uint8_t input) {
  Bit(55, 0, input == 2);
  Bit(55, 2, input == 0);
  Bit(55, 3, input == 1);
  Send(55);
}

void CurrOutInput_Z7SetRing(uint8_t input) {
  Bit(57, 1, input == 0);
  Bit(57, 2, input == 1);
  Send(57);
}

void ExternalPreAmplifier_Z7SetRing(bool on) { BitSend(58, 0, on); }

// Both bits are set before either pair is sent.
void TestIntegrator_Z7SetRing(bool on) {
  Bit(55, 1, on);
  Bit(60, 2, on);
  Send(55);
  Send(60);
}

void TRangeSwitches_Z7SetRing(uint16_t value) {
  Bit(76, 2, (value & 1) != 0);
  Bit(76, 3, (value & 2) != 0);
  Send(76);
}

void CurrF2OffsetDac_Z7SetRing(uint16_t value) { SendDAC8_Z7Set(46, value); }
void CurrF2Part1Dacs_Z7SetRing(uint16_t value) {
  SendDAC8_Z7Set(48, value);
  SendDAC8_Z7Set(49, value);
}
void CurrF2Part2Dacs_Z7SetRing(uint16_t value) {
  SendDAC8_Z7Set(50, value);
  SendDAC8_Z7Set(51, value);
}
void TFastDacs_Z7SetRing(uint16_t series, uint16_t feedback) {
  SendDAC8_Z7Set(73, series);
  SendDAC8_Z7Set(72, feedback);
}
void TSlowDacs_Z7SetRing(uint16_t series, uint16_t feedback) {
  SendDAC8_Z7Set(75, series);
  SendDAC8_Z7Set(74, feedback);
}
void StimInOffsetDac_Z7SetRing(uint16_t value) { SendDAC8_Z7Set(47, value); }
void OCPPreampOffset_Z7SetRing(uint16_t value) { SendDAC8_Z7Set(78, value); }
void OCP_WE_Offset_Z7SetRing(uint16_t value) { SendDAC8_Z7Set(79, value); }
// The DAC12 setters share pairs 2/3, 14/15, 42/43 and 44/45, and the even address is the first
// half.
void DiffAmpOffsetDac_Z7SetRing(uint16_t value) { SendDAC12_Z7Set(2, value); }
void CurrAmpOffsetDac_Z7SetRing(uint16_t value) { SendDAC12_Z7Set(43, value); }
void ProbeOffsetDac_Z7SetRing(uint16_t value) { SendDAC12_Z7Set(42, value); }
void HFCompDac_Z7SetRing(uint16_t value) { SendDAC12_Z7Set(44, value); }
void GainTrimDac_Z7SetRing(uint16_t value) { SendDAC12_Z7Set(45, value); }
void CMR1Dac_Z7SetRing(uint16_t value) { SendDAC12_Z7Set(14, value); }
void CMR2Dac_Z7SetRing(uint16_t value) { SendDAC12_Z7Set(15, value); }
void CMR3Dac_Z7SetRing(uint16_t value) { SendDAC12_Z7Set(3, value); }
