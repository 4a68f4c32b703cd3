#pragma once
#include <cstdint>

#include "potentiostat/ZentoTypes.h"
#include "runtime/Strings.h"

// The software front panel of the Zento 70 family. So far: its tables of
// version letters and current ranges, which the state images need.

// "Zento71", "Zento79", "Zento74" or "Zento70" by the letter, with "_USB" for
// the letters I to N or when the active state's board is the USB interface.
void VersionToName_Z7Panel(char letter, StringRef name);
// The letters A to N.
bool KnownVersion_Z7Panel(char letter);
// The capability bits and whether a ring amplifier is present, by the letter.
uint16_t Capabilities_Z7Panel(char letter);
bool HasSecondAmpl_Z7Panel(char letter);
// Capabilities, second amplifier, channels, test DAC, current gain and ports
// of a state from its letter; nothing unless its AmplKind is 1 to 4.
void VersionToStateFields_Z7Panel(ZentoState& state);
// Current-range tables: text, monitor gain (V/A), largest galvanostatic current (A).
void DecodeCurrentGain_Z7Panel(int32_t range, StringRef text);
double RealCurrentGain_Z7Panel(int32_t range);
double MaxOutput_Z7Panel(int32_t range);
// 0 10 Hz, 1 100 Hz, 2 1 kHz, any other 1 MHz (100 kHz with the pre-amplifier in use).
double VoltageFilterToBandidth_Z7Panel(int32_t filter, bool extPreAmp);
