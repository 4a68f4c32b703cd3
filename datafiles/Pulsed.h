#pragma once
#include <cstdint>

// The data tree: its levels root, group, series, sweep, trace and their
// record sizes in memory, set before any data tree is created, and the sweep
// record as it lies in memory.

constexpr int32_t Levels_Pulsed = 5;

extern int32_t RamSizes_Pulsed[Levels_Pulsed];

// One sweep (level 3), fields in their memory order.
struct SweepRecord {
  int32_t Mark;
  char Label[32];
  int32_t SweepAuxInt;
  int32_t StimCount;  // entry (from 1) of its stimulation record in the set's stimulus tree
  int32_t SweepCount;
  double Time;
  double Timer;
  double User1;
  double User2;
  double PipettePressure;
  double RmsNoise;
  double DAHolding[16];
  double Temperature;
  double SweepCarryReal;  // memory only
  int32_t OldInternalSolution;
  int32_t OldExternalSolution;
  uint16_t DigitalIn;
  uint16_t DigitalOut;
  uint16_t SweepFlags;
  bool Acquiring;  // memory only
};
// The sweep level's memory size (see InitModule_Pulsed) holds it.
static_assert(sizeof(SweepRecord) <= 288);

void InitModule_Pulsed();
