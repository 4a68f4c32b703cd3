#pragma once
#include <cstdint>

#include "runtime/Strings.h"

// Serial EEPROMs of the amplifiers and potentiostats, driven bit by bit over
// the AD/DA interface's digital lines: clock, data-in and chip select are bits
// of an output word, data-out comes back as an input bit (or, on a Brio-2, as
// the clipping flag of an analog input). The large, paged EEPROM holds the
// version and scale records; the small, byte-wide one holds version strings
// and the probe selector's name.

// The caller's procedure that routes the lines to the EEPROM (on TRUE) and
// releases them (on FALSE), through the amplifier's command port.
using SelectProc_VornEEPROM = void (*)(bool on);

// Error of the last operation, 0 when none:
constexpr uint8_t NotReady_VornEEPROM = 1;       // data-out not high within 0.1 s
constexpr uint8_t CacheMisuse_VornEEPROM = 2;    // line cache misused, empty or overfull
constexpr uint8_t NotOpen_VornEEPROM = 3;        // the AD/DA interface is not open
constexpr uint8_t TransferFailed_VornEEPROM = 4; // stimulate-and-sample failed
constexpr uint8_t PageDiffers_VornEEPROM = 5;    // a page read back differs
constexpr uint8_t StringDiffers_VornEEPROM = 6;  // a string read back differs
constexpr uint8_t BadAddress_VornEEPROM = 7;     // page address not a multiple of 256
constexpr uint8_t PageTooLarge_VornEEPROM = 8;   // more than 256 bytes for one page
extern uint8_t Error_VornEEPROM;

// Line words of one transaction: each word is output for two samples.
constexpr int32_t CacheSize_VornEEPROM = 8352;

// size a multiple of 256; message empty on success.
bool WritePagesToEEPROM_VornEEPROM(int32_t startPage, const uint8_t* data, int32_t size,
                                   SelectProc_VornEEPROM select, int32_t lineKind,
                                   int32_t readChannel, int32_t writeChannel, StringRef message);
bool ReadPagesFromEEPROM_VornEEPROM(int32_t startPage, uint8_t* data, int32_t size,
                                    SelectProc_VornEEPROM select, int32_t lineKind,
                                    int32_t readChannel, int32_t writeChannel, StringRef message);
// One page (at most 256 bytes) at a byte address that is a multiple of 256.
bool WritePageToEEPROM_VornEEPROM(int32_t address, const uint8_t* data, int32_t size,
                                  SelectProc_VornEEPROM select, int32_t lineKind,
                                  int32_t readChannel, int32_t writeChannel);
bool ReadPageFromEEPROM_VornEEPROM(int32_t address, uint8_t* data, int32_t size,
                                   SelectProc_VornEEPROM select, int32_t lineKind,
                                   int32_t readChannel, int32_t writeChannel);
bool ReadStringFromEEPROM_VornEEPROM(StringRef text, SelectProc_VornEEPROM select,
                                     bool selectPerByte, bool stopAtFirstNul, int32_t lineKind,
                                     int32_t readChannel, int32_t writeChannel);
// A version string of at most 9 characters, read until two reads agree.
bool ReadVersionString_VornEEPROM(StringRef text, SelectProc_VornEEPROM select,
                                  bool selectPerByte, int32_t lineKind, int32_t readChannel,
                                  int32_t writeChannel);
bool WriteStringToEEPROM_VornEEPROM(ConstStringRef text, SelectProc_VornEEPROM select,
                                    bool selectPerByte, bool stopAtFirstNul, int32_t lineKind,
                                    int32_t readChannel, int32_t writeChannel);
void InitModule_VornEEPROM();
