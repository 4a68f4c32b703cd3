#pragma once
#include <cstdint>

#include "dialogs/ModDialogUt.h"

// The solution changer, as far as the configuration needs it now: its entries
// (which solution each one switches to and through which output) and the
// stored entry count, kept in the configuration file.

// One entry; entry 0 is the "Off" entry, with an output but no solution.
struct SolChangerEntry {
  double volts;          // DAC voltage, -10.24 to 10.24 V
  int32_t solIndex;      // the solution base index this entry switches to
  int16_t digital;       // output word for the "Dig-out (word)" kind, 0 to 65535
  uint8_t kind;          // 0..7 DAC channel, 9 off, 11 the digital word, 13..28 digital line 0..15
  bool internal;         // the solution becomes the internal one, else the external one
};

constexpr int32_t EntryCount_SolChanger = 17;
constexpr uint8_t KindOff_SolChanger = 9;

extern SolChangerEntry Entries_SolChanger[EntryCount_SolChanger];
// "SolChanger_Solutions": the entry count the user chose; 0 when none was stored.
extern int32_t StoredCount_SolChanger;

// Reads (toDisk FALSE) or writes "SolChanger_Solutions" and the five indexed
// keys of each of the 17 entries; always TRUE.
bool ProcessSettings_SolChanger(bool toDisk);
// The defaults (every entry zero and off, nothing stored), the window's
// record cleared, and the settings procedure installed for the configuration
// file.
void InitModule_SolChanger();

// The "Solution Changer" window.
extern DialogRecord Dialog_SolChanger;
// Builds the window (hidden); TRUE when it exists.
bool Initialize_SolChanger();
void Shutdown_SolChanger();
// Brings the window to front, built when needed; with the solution base off
// an alert says that it must be activated first.
void ToFront_SolChanger();
