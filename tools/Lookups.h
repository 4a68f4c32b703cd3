#pragma once
#include <cstdint>

#include "runtime/Strings.h"
#include "storage/Digitizer.h"

// The range tables that turn an amplifier's telegraph voltage into a gain or a
// bandwidth, and a DA value into volts: one per AD channel, one per DA channel
// and the current-gain table, loaded from small text files (an optional
// "FACTOR = x" line, then "threshold value" lines from the highest threshold
// down), with the built-in tables and defaults of the amplifiers we know.

// At most this many entries per table; the alert says one less, the index of
// the last one.
constexpr int32_t MaxEntries_Lookups = LookupPairs_Digitizer;
// Longest line a table file may hold.
constexpr int32_t MaxLine_Lookups = 255;

// Loads the table file name into table (gain: values in mV/pA become A/V).
// table.loaded := the result. A name not found as given is looked for in the
// default folder; name then becomes the bare file name.
bool LoadTable_Lookups(StringRef name, LookupTable& table, bool isGain);
// Asks for a table file until one loads or the user cancels; TRUE and name :=
// the chosen path when one loaded.
bool SelectAndLoadTable_Lookups(ConstStringRef prompt, StringRef name, LookupTable& table, bool isGain);
// The configuration's CommonPath, "LookupTables:" and the file name of name,
// with ':' made '/'.
void DefaultPath_Lookups(ConstStringRef name, StringRef path);
// value within the smallest and the largest value of the table's entries.
double CheckBounds_Lookups(double value, const LookupTable& table);
// After every hardware initialisation and when the configuration marked the
// tables for reloading; setDefaults gives the amplifier's defaults first.
void LoadAllTables_Lookups(bool setDefaults);

// The built-in tables of the amplifiers that report their gain or bandwidth.
void FillK3GainTable_Lookups(LookupTable& table);
void FillAxon200GainTable_Lookups(LookupTable& table);
void FillAxon200BandwTable_Lookups(LookupTable& table);
void FillZento25GainTable(LookupTable& table);

void InitModule_Lookups();
