#pragma once

// The idle monitor of the amplifier parameters: how often it reads them, and
// whether the marker file "Monitor.On" switched its notebook report on.

// Seconds between two readings.
extern double UpdateDelay_Monitor;
// The marker file "Monitor.On" exists.
extern bool MarkerOn_Monitor;

// The update delay from the potentiostat settings (0.25 s when none is set)
// and the marker-file switch.
void InitModule_Monitor();
