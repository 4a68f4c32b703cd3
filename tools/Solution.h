#pragma once
#include <cstdint>

// The solution tree: a root, the solutions as its children and each
// solution's chemical ingredients below it. The solution base (the user's
// library, "SolBaseBuf.VN") and a data file's own tree ("SolBuf.VN") are
// both of this kind.

constexpr int32_t Levels_Solution = 3;
constexpr int32_t RootLevel_Solution = 0;
constexpr int32_t SolutionLevel_Solution = 1;
constexpr int32_t ChemicalLevel_Solution = 2;

struct SolutionRootRecord {
  int16_t Version;    // 1
  char BaseFile[80];  // data file: the base the solutions came from; the base itself: empty
};

struct SolutionRecord {
  int32_t Index;          // unique within one tree; the base keeps them ascending
  char Name[80];          // "Normal Frog Ringer"
  double Value;           // the property named by ValueName, e.g. free Ca in mol/l
  char ValueName[30];     // "Free Ca"
  double PH;
  char PHCompound[30];    // "NaOH"
  double Osmolarity;      // Osmol
};

struct ChemicalRecord {
  double Concentration;   // mol/l
  char Name[30];          // "NaCl"
};

// The editor shows and copies at most this many chemicals of a solution.
constexpr int32_t MaxChemicals_Solution = 12;

// The memory size of each level's record.
extern int32_t RamSizes_Solution[Levels_Solution];

void InitModule_Solution();
