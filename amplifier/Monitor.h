#pragma once
#include <cstdint>

#include "storage/Digitizer.h"
#include "storage/Setup.h"

// The idle monitor of the amplifier parameters: while nothing acquires it
// reads all ADC channels at a fixed pace, turns the configuration's parameter
// channels into values, refreshes the potentiostat window and the I/O
// controls, watches the manual standby switch and the overload, and drives
// the window's charge integration.

// Seconds between two reads of the ADCs; 0.3 at start.
extern double UpdateParamsDelay_Monitor;
// FALSE when the marker file "Monitor.Off" existed at start-up.
extern bool UpdateAllEnabled_Monitor;

void InitModule_Monitor();
// The monitor pass; time, b and c have no effect, read asks for a fresh
// reading of the ADCs.
void AllParameters_Monitor(double time, bool read, bool b, bool c);
// Reads all ADC channels and the digital inputs once.
void AllAdc_Monitor();
// Evaluates the "LockInExtPhase" parameter channel.
void DoExtPhase_Monitor();

// One parameter channel's value from its source (an ADC reading, the kept
// value or the amplifier), through its lookup table when it has one.
void Evaluate_Monitor(ParameterChannel& channel, const LookupTable& table);
// The result of a lookup table for a value: the first of the entries
// 0..lastRange whose threshold is below the value, else entry lastRange + 1,
// never one beyond the table.
double Lookup_Monitor(const LookupTable& table, double value);

// What the monitor calls of the potentiostat window, the I/O controls and the acquisition, installed by their owners. The
// defaults are the headless behaviour: the standby by the front panel, no
// window to refresh, no gap-free recording running.
extern void (*Hook_SetStandbyMode_PotDialog)();
extern void (*Hook_Refresh_IOControls)();
extern void (*Hook_Integrate_PotDialog)(bool display);
extern bool (*Hook_IsAcquiring_GapFree)();
