#pragma once
#include <cstdint>

#include "runtime/Strings.h"

// The frame around the Kova self-test and calibration runs: the
// initialisation of the tester modules, the amplifier settings saved and
// restored around a run, the range file's name and version, and the chirp
// check of the board's filter-2 variant.

struct K5TesterSettings {
  bool TesterMode;
  bool TimedRangeSwitch;
  bool Scaling;
};

extern char RangeVersion_K5Tester[40];

void InitAllModules_K5Tester();
void SetStart_K5Tester(K5TesterSettings& saved);
void SetEnd_K5Tester(const K5TesterSettings& saved);
int32_t LastF1Filter_K5Tester();
void MakeRangesName_K5Tester(ConstStringRef prefix, StringRef name);
bool IsF2Orig_K5Tester(double& q);
