/*
 * Declares the disk-amplifier setters. The trailing numbers give the code range each table setter
 * accepts; setters without one take any value.
 */
#pragma once
#include <cstdint>

// The setters of the Zento 70's disk (first) amplifier: each turns one
// logical value into the switch bits and DAC writes of the register layer,
// sending the pairs it touched in the hardware's order. A table setter given
// a code outside its table sets error 17 and changes nothing.

void CurrentRange_Z7SetDisk(uint8_t code);          // 0..7
// Changes only its named bits, on top of what CurrentRange_Z7SetDisk left in s25 and s34.
void ExtAmplCurrentRange_Z7SetDisk(uint8_t code);   // 8..11
void CurrF1Bandwidth_Z7SetDisk(uint8_t code);       // 0..3
void VoltageFilter_Z7SetDisk(uint8_t code);         // 0..3
void StimFilter_Z7SetDisk(uint8_t code);            // 0..3
void StimFilterValue_Z7SetDisk(uint16_t value);
void StimFilterBypass_Z7SetDisk(bool on);
// ControlBandwidth_Z7Set calls this before the ring's setter of the same name.
void ControlBandwidth_Z7SetDisk(uint8_t code);      // 0..9
void VoltageNotchFilter_Z7SetDisk(bool on);
void CurrentNotchFilter_Z7SetDisk(bool on);
void CurrF2HighQ_Z7SetDisk(bool on);
void Remote_Z7SetDisk(bool on);
// Input 1 reaches s30 bit 1 only below version letter 'L'.
void ExternalInput_Z7SetDisk(uint8_t input);
void Cell_Z7SetDisk(bool on);
void Standby_Z7SetDisk(bool on);
void OpenCellPotential_Z7SetDisk(bool on);
void AmplMode_Z7SetDisk(uint8_t mode);
void WorkingElectrode_Z7SetDisk(bool on);
void ElectrodeMode_Z7SetDisk(uint8_t mode);
// The argument is stored inverted in s35 bit 3; there is no effect up to letter 'H'.
void MuxPathSwitch_Z7SetDisk(bool on);
// Channel 0-15; above 'H' bit 3 is stored inverted.
void MuxChannel_Z7SetDisk(uint8_t channel);
void F2Input_Z7SetDisk(uint8_t input);
void CurrOutInput_Z7SetDisk(uint8_t input);
void ExternalPreAmplifier_Z7SetDisk(bool on);
void TestIntegrator_Z7SetDisk(bool on);
void TRangeSwitches_Z7SetDisk(uint16_t value);
void ProbeSpeed_Z7SetDisk(bool on);
void EEPROMSelect_Z7SetDisk(bool on);
void GalSlow_Z7SetDisk(bool on);
void IRCompensationOn_Z7SetDisk(bool on);
void TestDacToStimInput_Z7SetDisk(bool on);
// Code 0 sets both bits it uses; codes 1 and 2 each clear one.
void StimInScale_Z7SetDisk(uint8_t code);
void VoltageOutScale_Z7SetDisk(uint8_t code);
void CurrBooster_Z7SetDisk(bool on);
void CurrF2OffsetDac_Z7SetDisk(uint16_t value);
void CurrAmpGainDac_Z7SetDisk(uint16_t value);
void CurrF2Part1Dacs_Z7SetDisk(uint16_t value);
void CurrF2Part2Dacs_Z7SetDisk(uint16_t value);
void TFastDacs_Z7SetDisk(uint16_t series, uint16_t feedback);
void TSlowDacs_Z7SetDisk(uint16_t series, uint16_t feedback);
void ClampGainIntegrator_Z7SetDisk(uint16_t value);
void ClampGainValue_Z7SetDisk(uint16_t value);
void IRCompensationOffsetDac_Z7SetDisk(uint16_t value);
void IRCompensationGainDac_Z7SetDisk(uint16_t value);
void DiffAmpOffsetDac_Z7SetDisk(uint16_t value);
void CurrAmpOffsetDac_Z7SetDisk(uint16_t value);
void CoAmpOffsetDac_Z7SetDisk(uint16_t value);
void UweUreOffsetDac_Z7SetDisk(uint16_t value);
void RefElectrodeOffsetDac_Z7SetDisk(uint16_t value);
void VpOffsetDac_Z7SetDisk(uint16_t value);
void ProbeOffsetDac_Z7SetDisk(uint16_t value);
void HFCompDac_Z7SetDisk(uint16_t value);
void GainTrimDac_Z7SetDisk(uint16_t value);
