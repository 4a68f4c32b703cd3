#pragma once
#include <cstdint>

#include "runtime/Strings.h"

// The register layer of the Zento 70 family: 80 register addresses, each an
// 8-bit DAC, one half of a dual 12-bit DAC, a group of four switches, or free.
// It keeps a shadow image of every address (nothing is ever read back),
// turns each write into 16-bit register words for the command port and can
// echo every word to the notebook. The word format is also the Zento 50's.

constexpr int32_t Registers_Z7Set = 80;

// The last value written to every address; switch groups in bits 0-3 (A-D).
extern uint16_t SwitchState_Z7Set[Registers_Z7Set];
// FALSE: writes update the image and the echo only.
extern bool SendToHardware_Z7Set;
// TRUE: every word and every DAC or switch write is echoed to the notebook.
extern bool DebugMode_Z7Set;

enum : int32_t { DAC8_Z7Set = 0, DAC12_Z7Set = 1, Switch_Z7Set = 2, Free_Z7Set = 3, Invalid_Z7Set = 4 };

// The register word of an address and a data byte: data in bits 0-7, address
// bits 0-5 in bits 8-13, address bit 6 in bit 15.
uint16_t Word_Z7Set(uint16_t address, uint8_t data);
// Forms the word, echoes it and sends it to the active state's register port.
void SendByte_Z7Set(uint16_t address, uint8_t data);
void SendDAC8_Z7Set(uint16_t address, uint16_t value);
// The two halves of a dual DAC share the even address: three nibble words and
// a latch, bit 6 of the data naming half b.
void SendDAC12_Z7Set(uint16_t address, uint16_t value);
// Change a switch group in the image only.
void Set1Switch_Z7Set(uint16_t address, int32_t bit, bool on);
void Set4Switches_Z7Set(uint16_t address, uint16_t nibble);
// Sends the switch pair (even address p and p+1) that contains address.
void SendSwitchValue_Z7Set(uint16_t address);
// The register map as data: kind 0..4 and the six-character chip name.
int32_t IC_Kind_Z7Set(uint16_t address);
void IC_Name_Z7Set(uint16_t address, StringRef text);
// The image of the active amplifier's registers as a listing in the notebook.
void WriteState_Z7Set();
// Writes 0 to the free addresses 40, 53 and, with capability bit 6, 77.
void InitFree_Z7Set();
// Debug echo off, image all zero; nothing is sent.
void InitModule_Z7Set();

// Switches the EEPROM select line of the disk amplifier (ic38 switch A),
// whichever amplifier is active.
void EEPROMSelect_Z7Set(bool on);

// Routing setters: the disk or ring amplifier's setter by the active
// state's AmplIndex.
void CurrentRange_Z7Set(uint8_t code);
void ExtAmplCurrentRange_Z7Set(uint8_t code);
void CurrF1Bandwidth_Z7Set(uint8_t code);
void VoltageFilter_Z7Set(uint8_t code);
void Remote_Z7Set(bool on);
void ExternalInput_Z7Set(uint8_t input);
void F2Input_Z7Set(uint8_t input);
void CurrOutInput_Z7Set(uint8_t input);
void ExternalPreAmplifier_Z7Set(bool on);
void VoltageNotchFilter_Z7Set(bool on);
void CurrentNotchFilter_Z7Set(bool on);
void TestIntegrator_Z7Set(bool on);
void CurrF2OffsetDac_Z7Set(uint16_t value);
void CurrF2Part1Dacs_Z7Set(uint16_t value);
void CurrF2Part2Dacs_Z7Set(uint16_t value);
void CurrF2HighQ_Z7Set(bool on);
void DiffAmpOffsetDac_Z7Set(uint16_t value);
void CurrAmpOffsetDac_Z7Set(uint16_t value);
void ProbeOffsetDac_Z7Set(uint16_t value);
void HFCompDac_Z7Set(uint16_t value);
void GainTrimDac_Z7Set(uint16_t value);
void TFastDacs_Z7Set(uint16_t series, uint16_t feedback);
void TSlowDacs_Z7Set(uint16_t series, uint16_t feedback);
void TRangeSwitches_Z7Set(uint16_t value);
// The disk's setter; nothing while the ring is active.
void StimFilter_Z7Set(uint8_t code);
void StimFilterValue_Z7Set(uint16_t value);
void StimFilterBypass_Z7Set(bool on);
void AmplMode_Z7Set(uint8_t mode);
void ElectrodeMode_Z7Set(uint8_t mode);
void ProbeSpeed_Z7Set(bool on);
void CurrAmpGainDac_Z7Set(uint16_t value);
void GalSlow_Z7Set(bool on);
void CoAmpOffsetDac_Z7Set(uint16_t value);
void UweUreOffsetDac_Z7Set(uint16_t value);
void RefElectrodeOffsetDac_Z7Set(uint16_t value);
void VpOffsetDac_Z7Set(uint16_t value);
void StimInScale_Z7Set(uint8_t code);
void VoltageOutScale_Z7Set(uint8_t code);
void ClampGainIntegrator_Z7Set(uint16_t value);
void ClampGainValue_Z7Set(uint16_t value);
void TestDacToStimInput_Z7Set(bool on);
// Disk, then ring; nothing while the ring is active.
void ControlBandwidth_Z7Set(uint8_t code);
// Disk multiplexer path := NOT on, then ring multiplexer path := on.
void RingMuxPathOn_Z7Set(bool on);
