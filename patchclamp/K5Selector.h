#pragma once
#include <cstdint>

#include "runtime/Strings.h"

// The probe selector: up to fifteen probes switched onto a board, driven by
// words on its own digital port (position, a 12-bit holding DAC, the line of
// its small EEPROM, which holds the selector's description text).

extern uint8_t SelectorPosition_K5Selector;
extern uint8_t SelectorBoard_K5Selector;
extern int32_t SelectorDacUnits_K5Selector;
extern bool SelectorEEPROM_K5Selector;
extern bool Debug_K5Selector;

// False when the position's records cannot be had (error 27); nothing is sent then.
bool SetSelector_K5Selector(uint8_t p);
void SetPosition_K5Selector(uint8_t p);
void SetSelectorEEPROM_K5Selector(bool on);
void SetSelectorVHold_K5Selector(double v);
double ClipSelectorHold_K5Selector(double v);
// Reads the selector's text: serial number, version, blocks and probes. A
// marker file "KovaSelector.On" stands in for the EEPROM unless calibrations
// are enforced. False with the message on a faulty text.
bool ReadSelectorText_K5Selector(int32_t& blocks, int32_t& probes, StringRef message);
bool ActivateSelector_K5Selector(StringRef message);
void ClearSelector_K5Selector();
