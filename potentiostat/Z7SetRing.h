/*
 * Declares the ring-amplifier setters. The trailing numbers give accepted code ranges, and setters
 * without one check nothing.
 */
#pragma once
#include <cstdint>

// The setters of the Zento 70's ring (second) amplifier, in the manner of
// the disk's.

void CurrentRange_Z7SetRing(uint8_t code);          // 0..7
void ExtAmplCurrentRange_Z7SetRing(uint8_t code);   // 8..11
void CurrF1Bandwidth_Z7SetRing(uint8_t code);       // 0..3
void VoltageFilter_Z7SetRing(uint8_t code);         // 0..3
// Any code is taken; only 9 sets its bit.
void ControlBandwidth_Z7SetRing(uint8_t code);
void VoltageNotchFilter_Z7SetRing(bool on);
void CurrentNotchFilter_Z7SetRing(bool on);
void CurrF2HighQ_Z7SetRing(bool on);
void Remote_Z7SetRing(bool on);
void ExternalInput_Z7SetRing(uint8_t input);
// Sets and sends two bits, s54 then s60.
void OpenCellPotential_Z7SetRing(bool on);
void WorkingElectrode_Z7SetRing(bool on);
void MuxPathSwitch_Z7SetRing(bool on);
// Channel 0-15; above version letter 'H' bit 3 is stored inverted.
void RingMuxChannel_Z7SetRing(uint8_t channel);
void F2Input_Z7SetRing(uint8_t input);
void CurrOutInput_Z7SetRing(uint8_t input);
void ExternalPreAmplifier_Z7SetRing(bool on);
void TestIntegrator_Z7SetRing(bool on);
void TRangeSwitches_Z7SetRing(uint16_t value);
void CurrF2OffsetDac_Z7SetRing(uint16_t value);
void CurrF2Part1Dacs_Z7SetRing(uint16_t value);
void CurrF2Part2Dacs_Z7SetRing(uint16_t value);
void TFastDacs_Z7SetRing(uint16_t series, uint16_t feedback);
void TSlowDacs_Z7SetRing(uint16_t series, uint16_t feedback);
void StimInOffsetDac_Z7SetRing(uint16_t value);
void OCPPreampOffset_Z7SetRing(uint16_t value);
void OCP_WE_Offset_Z7SetRing(uint16_t value);
void DiffAmpOffsetDac_Z7SetRing(uint16_t value);
void CurrAmpOffsetDac_Z7SetRing(uint16_t value);
void ProbeOffsetDac_Z7SetRing(uint16_t value);
void HFCompDac_Z7SetRing(uint16_t value);
void GainTrimDac_Z7SetRing(uint16_t value);
void CMR1Dac_Z7SetRing(uint16_t value);
void CMR2Dac_Z7SetRing(uint16_t value);
void CMR3Dac_Z7SetRing(uint16_t value);
