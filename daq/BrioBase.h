#pragma once
#include <cstdint>

#include "runtime/Strings.h"

// The limits and shared state of the AD/DA interface, kept as module
// variables so that every module can read them without calling the
// interface: conversion factors, volt limits, channel counts, the sequence
// clock, the FIFO length, the sampling limits and the digital output word.

constexpr int32_t AdcChannels_BrioBase = 22;
constexpr int32_t DacChannels_BrioBase = 14;

extern double AdcUnitsPerVolt_BrioBase[AdcChannels_BrioBase];
extern double DacUnitsPerVolt_BrioBase[DacChannels_BrioBase];
extern double MaxInVolts_BrioBase;
extern double MinInVolts_BrioBase;
extern double MaxOutVolts_BrioBase;
extern double MinOutVolts_BrioBase;
extern int32_t NumberDacChannels_BrioBase;
extern int32_t NumberAdcChannels_BrioBase;
extern int32_t NumberDigOutChannels_BrioBase;
extern int32_t NumberDigInChannels_BrioBase;
extern double SecPerTick_BrioBase;
extern int32_t FIFOLength_BrioBase;
extern double MinSamplingTime_BrioBase;
extern double MaxSamplingTime_BrioBase;
// The word last put on the digital output, with the command port's control bits.
extern uint16_t DigitalOutState_BrioBase;
extern char ErrorText_BrioBase[256];
// Interface errors are also written to the notebook as alert lines.
extern bool WriteToTermIO_BrioBase;
// The blocking stimulate-and-sample advances the wait cursor while it waits.
extern bool SpinCursor_BrioBase;
// Set by a calibration while it measures: its waits and its blocking runs of
// the interface then end at once while the program is quitting, so that the
// quit does not wait minutes for measurements nobody will use; the
// calibration's own abort test then ends the run, storing nothing.
extern bool QuitEndsRuns_BrioBase;
// TRUE when a wait or a blocking run is to end now (QuitEndsRuns_BrioBase set
// and the program quitting).
bool RunsEnded_BrioBase();

// Every variable to its default: 3200 units per volt, -10.24 .. 10.2396875 V,
// 4 DAC and 8 ADC channels, one digital word each way, 1 us ticks, a FIFO of
// 16384 samples, 5 us .. 50 ms per sequence slot.
void InitModule_BrioBase();
// "Brio-2" (0), "Brio-3" (1), "Tavi 900" (2), "Tavi 4+4" (3), "No AD-Board"
// (4); any other kind appends "???" to the text as it stands.
void ToInterfaceName_BrioBase(uint8_t kind, StringRef text);
