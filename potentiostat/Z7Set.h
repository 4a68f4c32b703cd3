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
