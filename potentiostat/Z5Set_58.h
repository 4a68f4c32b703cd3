#pragma once
#include <cstdint>

#include "runtime/Strings.h"

// The Zento 58's second amplifier, a Kova 6 patch-clamp board driven by the
// patch-clamp engine: its check for life through the engine (calibration
// from the board's EEPROM only), the mapping of the engine's state onto the
// ring's potentiostat state, and its selection on the shared register bus.

// Called by the Zento 50 check for life with the ring active; flag is unused.
uint8_t InitializeAndCheckForLife_Z5Set_58(StringRef message, uint8_t& firstError, uint8_t& lastError, bool flag);
void CopyK5StateToZentoState_Z5Set_58();
void WriteState_Z5Set_58();
bool Clipping_Z5Set_58();
void ActivateBoard_Z5Set_58();
void InactivateBoard_Z5Set_58();
void Shutdown_Z5Set_58();
void InitModule_Z5Set_58();
