#pragma once
#include <cstdint>

// The stimulus tree: record sizes of its levels (root, sequence, channel,
// segment) in memory, set before any stimulus tree is created, and the
// sequence record as it lies in memory.

constexpr int32_t Levels_Stim = 4;

extern int32_t RamSizes_Stim[Levels_Stim];

// One sequence (level 1), fields in their memory order. A tree record of this
// level is read through this layout; the ".pgf" image is converted field by
// field by the file module.
constexpr int32_t EntryNameLength_Stim = 32;
struct StimulationRecord {
  int32_t Mark;
  char EntryName[EntryNameLength_Stim];  // unique within a pool
  char SecondName[32];
  char AnalysisName[32];
  int32_t DataStartSegment;
  double DataStartTime;
  double SampleInterval;
  double SweepInterval;
  double LeakDelay;
  double FilterFactor;
  int32_t NumberSweeps;
  int32_t NumberLeaks;
  int32_t Averages;
  int32_t AdcChannelCount;
  int32_t DacChannelCount;
  uint8_t TriggerMode;
  bool NoStartWait;
  bool UseScanRates;
  bool HasLockInWave;
  bool HasQuadraticChirp;
  uint8_t LeakCompMode;
  bool ContinuousRedraw;
  uint8_t HtTemplate;
  bool BreakOnNext;
  bool GapFree;
  bool HtMultiChannel;
  bool NotifyOnShow;
  bool Valid;  // memory only: FALSE marks an invalid sequence
};
// The sequence level's memory size (see InitModule_Stim) holds it.
static_assert(sizeof(StimulationRecord) <= 248);

void InitModule_Stim();
