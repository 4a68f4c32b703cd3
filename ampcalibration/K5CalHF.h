#pragma once
#include <cstdint>

#include "ampcalibration/K5Protocol.h"

// The high-frequency compensation of the medium and high current ranges:
// the two time constants and four amplitudes that make the compensated step
// response flat, found by least-squares scans over a grid of time constants
// and a simplex on the hardware, judged by the peak deviation from the
// ideal step.

extern int32_t DefNumCycles_K5CalHF;

bool Initialize_K5CalHF();
bool CompleteCalibration_K5CalHF(K5HFResults& results, bool medium, bool high);
void WriteResults_K5CalHF(const K5HFResults& results);
void Shutdown_K5CalHF();
void InitModule_K5CalHF();
