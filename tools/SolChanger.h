#pragma once
#include <cstdint>

#include "dialogs/ModDialogUt.h"
#include "runtime/Strings.h"

struct ProtocolEventRecord;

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
// The number of active entries: the "Off" entry and n - 1 solutions, 2..17.
extern int32_t ActiveCount_SolChanger;
// Item numbers.
constexpr int32_t ControlItem_SolChanger = 1;
constexpr int32_t ConfigureItem_SolChanger = 2;
constexpr int32_t SetItem_SolChanger(int32_t r) { return 3 + r; }
constexpr int32_t SolIndexItem_SolChanger(int32_t r) { return 20 + r; }
constexpr int32_t SolListItem_SolChanger(int32_t r) { return 37 + r; }
constexpr int32_t SolIndexHItem_SolChanger = 54;
constexpr int32_t SolListHItem_SolChanger = 55;
constexpr int32_t DacKindItem_SolChanger(int32_t r) { return 56 + r; }
constexpr int32_t DacVoltItem_SolChanger(int32_t r) { return 73 + r; }
constexpr int32_t DigValueItem_SolChanger(int32_t r) { return 90 + r; }
constexpr int32_t InternalItem_SolChanger(int32_t r) { return 107 + r; }
constexpr int32_t SolutionCountItem_SolChanger = 124;
constexpr int32_t SolutionHItem_SolChanger(int32_t r) { return 125 + r; }
constexpr int32_t WindowSwitchItem_SolChanger = 142;
// Output kinds of an entry.
constexpr uint8_t LastDacKind_SolChanger = 7;
constexpr uint8_t DigitalWordKind_SolChanger = 11;
constexpr uint8_t FirstDigitalLineKind_SolChanger = 13;
constexpr uint8_t LastDigitalLineKind_SolChanger = 28;

extern DialogRecord Dialog_SolChanger;
// Builds the window (hidden); TRUE when it exists.
bool Initialize_SolChanger();
void Shutdown_SolChanger();
// Brings the window to front, built when needed; with the solution base off
// an alert says that it must be activated first.
void ToFront_SolChanger();
// Switches entry r on and the others off; r > 0 makes its solution the
// current internal or external one. Refused with a notebook line, nothing
// switched, while a series is acquired or when the solution base lacks the
// entry's solution; the "Set" chosen before stays the one shown.
void SetEntry_SolChanger(int32_t r);
// Rebuilds the solution list of every active entry from the solution base.
void UpdateSolutionMenus_SolChanger();
// The protocol event "SolChanger": the entry number, a marker flag and text.
// FALSE when the entry's solution is missing from the solution base:
// nothing is switched and no marker added, and errorText says why.
bool ExecuteEvent_SolChanger(const ProtocolEventRecord* event, StringRef errorText);

