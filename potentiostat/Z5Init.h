#pragma once
#include <cstdint>

#include "runtime/Strings.h"

// Bringing a Zento 50 potentiostat into operation: the interface opened,
// the boards initialised, each amplifier checked for life on its
// multiplexer's 10 V reference, the version record read (serial number,
// version letter, second amplifier), the scale read from each board's
// EEPROM, and the state loaded.

// The service measurement module's reading of the multiplexer at its ground
// (zero) and its 10 V reference, installed by it (potservice). Without it
// the multiplexer reads nothing, so an amplifier counts as silent.
extern void (*Hook_MuxZeroAnd10V_Z5Measure)(double& tenVolts, double& zeroVolts, double& rms);

// The error code (0 = success); message holds at most 256 characters.
uint8_t InitializeAndCheckForLife_Z5Init(StringRef message, uint8_t& firstError, uint8_t& error, uint8_t boardType,
                                         bool readScale);
bool InitInterface_Z5Init(uint8_t boardType, bool withAmplifier, bool initBoards);
void LoadDefaults_Z5Init();
void FinishInitialization_Z5Init(bool assign, char letter);
// Measures the selected board's mux gain; TRUE when it is at least 0.1.
bool MuxGainResponding_Z5Init();
// The gain the last measurement found.
double MuxGain_Z5Init();
