#pragma once
#include <cstdint>

#include "runtime/Strings.h"

// Brings a Zento 70 into service: opens the AD/DA interface for it, checks
// that each amplifier answers through its multiplexer, reads its
// identification, loads the calibration scale from its EEPROM or a scale
// file, loads the state into the hardware, and reports the outcome as a
// message and two error numbers. Also the family's module start, the
// defaults, and reopening the interface without the amplifier checks.

// The path of the scale file last used (its folder is kept, its file part
// rebuilt from the serial number).
extern char ScaleFileName_Z7Init[256];
// A scale record was loaded from a file or the EEPROM.
extern bool ScaleFileLoaded_Z7Init;
// "Pot_ScaleFromDisk": the scale comes from the scale file even when the
// amplifier has a large EEPROM.
extern bool ScaleFromDisk_Z7Init;

// The caller's loader of a whole file: 0 with the data's address and size,
// -43 when the file does not exist, 3 when the user declined to locate it,
// any other number for other failures. With locate the user may first find it.
using FileProc_Z7Init = int32_t (*)(StringRef name, uint8_t*& address, int32_t& size, bool locate);

// The gain of the path from a DA to an AD channel for an amplitude in volts
// (the service's measurement, installed by it; without it nothing answers: 0).
using GainProc_Z7Init = double (*)(int32_t dac, int32_t adc, double amplitude);
extern GainProc_Z7Init Hook_Gain_ZentoMeasure;

void InitAllModules_Z7Init();
// The full start-up; returns lastError (0 when all is well).
int32_t InitializeAndCheckForLife_Z7Init(StringRef message, int32_t& firstError, int32_t& lastError,
                                         uint8_t boardType, bool loadScale, FileProc_Z7Init fileProc);
bool InitInterface_Z7Init(uint8_t boardType, bool withAmplifier, bool loadState);
void FinishInitialization_Z7Init(bool assign, char letter);
void LoadDefaults_Z7Init();
// The multiplexer gain of the active amplifier, and whether it is at least 0.1.
double MuxGain_Z7Init();
bool MuxGainResponding_Z7Init();
// Checks a scale image of size bytes and takes the active amplifier's record;
// 0, or Error_ZentoTypes with the conflict in message.
int32_t TakeScale_Z7Init(const uint8_t* data, int32_t size, StringRef message);
