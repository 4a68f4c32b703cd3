#pragma once
#include <cstdint>

#include "dialogs/ModDialogUt.h"
#include "runtime/Strings.h"
#include "tools/Solution.h"

// The solution base (the user's library of solutions, a ".sol" file named by
// "SolBaseFile") and its life cycle, the per-sweep copy of the solutions in
// use into the data file's own solution tree, and the look-ups by which the
// I/O control window, the solution changer, the analysis and the browsers
// find solutions.

struct TreeDescriptor;

// The editor window ("Solution"); built at start-up.
extern DialogRecord Dialog_SolFile;

// Start-up: builds the editor window, switches the base off without a board,
// loads the base when it is active. FALSE stops the start-up.
bool Initialize_SolFile();
void Shutdown_SolFile();
void InitAllModules_SolFile();
// After the configuration window changed "SolBaseOn"; FALSE: the caller
// restores the previous setting.
bool Activate_SolFile();
// Lets the user choose another base file.
bool ChangeFile_SolFile();
// Opens the editor on the base (loads it first when needed).
void Edit_SolFile();
// Saves the base; FALSE when refused, cancelled or failed.
bool Save_SolFile();
// Saves the base to its file ("SolBaseFile") without asking; FALSE when
// refused or failed.
bool SaveToFile_SolFile();

// At every sweep start: copies the internal and external solution into the
// data file's tree; FALSE keeps the sweep from starting.
bool AddSolution_SolFile(int32_t internalIndex, int32_t externalIndex, bool verbose);
bool AddOneSolution_SolFile(int32_t index, bool verbose);
// Whether a sweep can record solution number index: FALSE only while the
// base is active and loaded and lacks it (0 and below stand for none).
bool BaseHolds_SolFile(int32_t index);

// Look-ups; record := NIL when not found.
bool Locate_SolFile(void* root, int32_t index, SolutionRecord*& record);
bool GetDataEntry_SolFile(int32_t index, SolutionRecord*& record);
bool GetBaseEntry_SolFile(int32_t index, SolutionRecord*& record);
// The base solution at position (1 = first): the I/O control window and the
// solution changer build their solution lists with it.
bool GetEntry_SolFile(int32_t position, SolutionRecord*& record);
// The number of solutions in the base; 0 when none is loaded.
int32_t BaseEntries_SolFile();

// A data file's solution tree ("SolBuf.VN") and its fresh root.
bool DefineSolTree_SolFile(TreeDescriptor*& tree);
void DefaultSolRoot_SolFile(void* root);
// " Solution Base swapped. " after a byte-swapped load.
void TreeLoadResult_SolFile();
// Opens the editor on one solution of the data file's tree.
void EditSolution_SolFile(ConstStringRef title, int32_t index, bool readOnly);
