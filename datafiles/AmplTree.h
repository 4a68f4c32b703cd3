#pragma once
#include <cstdint>

#include "datafiles/Pulsed.h"

struct TreeDescriptor;

// The amplifier-state tree beside the data tree: a root, one series per data
// series that keeps per-amplifier states (found by its AmplStateSeries), and
// one state per amplifier (found by a trace's AmplIndex).

constexpr int32_t Levels_AmplTree = 3;

extern int32_t RamSizes_AmplTree[Levels_AmplTree];

struct AmplRootRecord {
  int32_t Mark;
  int32_t Version;
  char VersionName[32];
  char AmplifierName[32];
  uint8_t AmplifierType;
  uint8_t AmplifierBoard;
  uint8_t ProgramKindCode;  // the program kind + 1
};
static_assert(sizeof(AmplRootRecord) <= 80);

struct AmplSeriesRecord {
  int32_t Mark;
  int32_t SeriesNumber;  // the AmplStateSeries of its data series
};
static_assert(sizeof(AmplSeriesRecord) <= 16);

struct AmplStateRecord {
  int32_t Mark;
  int32_t AmplIndex;
  char StateVersion;  // 2 older records with solution numbers, 1 repaired
  alignas(8) uint8_t LockInParams[96];
  alignas(8) uint8_t AmplifierState[AmplifierStateRamSize_Pulsed];
  int32_t OldInternalSolution;
  int32_t OldExternalSolution;
};
static_assert(sizeof(AmplStateRecord) <= 672);

void InitModule_AmplTree();

// A tree kind "AmplBuf.VN"; FALSE when none was made.
bool DefineTree_AmplTree(TreeDescriptor*& tree);
void FillDefaultRoot_AmplTree(AmplRootRecord* root);
// The amplifier series of a data series of the open set; NIL when none.
AmplSeriesRecord* GetSeries_AmplTree(void* series);
// Its state of amplifier number amplifier (from 1); NIL when none.
AmplStateRecord* GetAmplifierState_AmplTree(void* series, int32_t amplifier);
// Deletes the last amplifier series of the data series with its states.
void DeleteSeries_AmplTree(void* series);
// The notebook line " ".amp"-file swapped. " after a swapped load.
void TreeLoadResult_AmplTree();
